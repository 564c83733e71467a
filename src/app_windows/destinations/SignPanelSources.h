// The two lists of the driving screen's sign panel: "RouteShieldDS", the route shields of the sign the
// panel shows (at most four, each with its direction and modifier names), and "SignArrowsDS", the
// arrow strip of a junction sign. The panel hands the shields over with SetShields and the arrow count
// with SetArrowCount whenever its sign changes.
//
// User-interface thread.
#pragma once

#include <cstdint>

#include "grid/RouteNumRecord.h"
#include "widgets/UIDataSource.h"

namespace signsources {
constexpr uint32_t kMaxShields = 4;
// An attribute word above this carries a direction in its top four bits.
constexpr uint32_t kDirectionFree = 0x0FFFFFFF;
constexpr uint32_t kDirectionShift = 28;
constexpr uint32_t kModifierShift = 16;
constexpr uint32_t kModifierMask = 0xFF;
constexpr uint32_t kValueMask = 0xFFFF;
// A value at least this carries a modifier.
constexpr uint32_t kModifiedValue = 10000;
// Single letters are part of the shield's own text, not a modifier line.
constexpr int32_t kModifierMinChars = 2;
// The arrow strip's frame of a sign arrow.
constexpr int32_t kArrowFrame = 32;

// The direction name of an attribute word ("" for none and for indexes past the table).
const char* DirectionName(uint32_t attribute);
// The modifier name of an attribute word ("" for none and for indexes past the table).
const char* ModifierName(uint32_t attribute);
} // namespace signsources

class RouteShieldDS final : public UIDataSource {
public:
    explicit RouteShieldDS(uint32_t eventId);
    ~RouteShieldDS() override;
    // The first four entries (each its number word and attribute word) painted in the style.
    void SetShields(const RouteNumRecord* entries, uint32_t count, uint8_t style);
    uint32_t GetCount() override;
    // A row with a widget whose "shield" is a route-shield widget; other rows stay as they are.
    void FillRow(uint32_t index, DSItem& item) override;

    uint32_t ShieldCount() const { return m_count; }
    const RouteNumRecord* Entries() const { return m_entries; }
    uint8_t Style() const { return m_style; }
    bool AnyDirection() const { return m_anyDirection; }

private:
    RouteNumRecord m_entries[signsources::kMaxShields] = {};
    uint32_t m_count = 0;
    uint8_t m_style = 0;
    bool m_anyDirection = false;
};

class SignArrowsDS final : public UIDataSource {
public:
    explicit SignArrowsDS(uint32_t eventId);
    ~SignArrowsDS() override;
    // The sign's arrows; the rows load again.
    void SetArrowCount(uint32_t count);
    uint32_t ArrowCount() const { return m_count; }
    uint32_t GetCount() override;
    void FillRow(uint32_t index, DSItem& item) override;

private:
    uint32_t m_count = 0;
};
