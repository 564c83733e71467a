// Layout styles: where a widget's two icons and its text go. A widget's "drawtype" names the declaration
// "guimain\<name>", which gives the drawing style of the text, the icons' anchors and offsets and the
// text's placement, offsets and insets; lengths are scaled to the screen when the style is loaded.
//
// The registry is shared by every widget of the user-interface thread, without a lock. Entry 0 is
// "default"; indices stay valid while the registry lives. The widget base's class-wide count owns it:
// the first widget makes it, the last one frees it.
#pragma once

#include <cstdint>

#include "dqorutil/CWideString.h"
#include "dqorutil/OwnedPtrArray.h"

// Anchor bits: N 1, else S 2; W 4, else E 8; none centres.
namespace StyleAnchor {
constexpr uint8_t kNorth = 1;
constexpr uint8_t kSouth = 2;
constexpr uint8_t kWest = 4;
constexpr uint8_t kEast = 8;
} // namespace StyleAnchor

namespace TextPlacement {
constexpr int32_t kBelowIcon = 0;
constexpr int32_t kAboveIcon = 1;
constexpr int32_t kLeftOfIcon = 2;
constexpr int32_t kRightOfIcon = 3;
constexpr int32_t kWhole = 4;
} // namespace TextPlacement

struct WidgetStyle {
    CWideString name;
    CWideString textStyle;
    int32_t textPlacement = TextPlacement::kWhole;
    uint8_t icon1Anchor = 0;
    uint8_t icon2Anchor = 0;
    uint8_t textAnchor = 0;
    int32_t icon1OffsetX = 0;
    int32_t icon1OffsetY = 0;
    int32_t icon2OffsetX = 0;
    int32_t icon2OffsetY = 0;
    int32_t textOffsetX = 0;
    int32_t textOffsetY = 0;
    int32_t textPaddingX = 0;
    int32_t textPaddingY = 0;

    // Reads the declaration "guimain\" + name (the default declaration's values when it is missing).
    void Load(const CWideString& styleName);
};

// The anchor bits of a key's text: upper-case letters as written.
uint8_t ParseAnchorBits(const CWideString& text);

class WidgetStyleTable {
public:
    static constexpr uint32_t kGrowBy = 8;

    // Made on first use, with "default" at entry 0.
    static WidgetStyleTable& Instance();
    // Frees the registry (the last widget's going).
    static void Discard();

    // The entry of that exact name, loaded and appended when missing; -1 only when memory ran out.
    int32_t FindOrLoad(const CWideString& name);
    // Entry index; beyond the entries, entry 0.
    const WidgetStyle& Get(int32_t index) const;
    void ReloadAll();
    uint32_t Count() const { return m_styles.Count(); }

private:
    WidgetStyleTable();
    OwnedPtrArray<WidgetStyle> m_styles{kGrowBy};
    WidgetStyle m_fallback;
};
