// The list sources of the steps after a street is chosen, each over its own street detail engine:
// the house-number source turns a typed number into at most two choices (the street as a whole and
// the exact or nearest number), the candidate source lists the locations behind one such choice and
// shows them on the map as numbered points, and the intersection source lists the streets crossing
// the chosen one. They are sources of a CResultList: Search runs on its search worker and delivers
// through its listener.
//
// Threads: a source is made on the caller's thread and searched on the list's worker. The candidate
// source is also read by the map through NumberedPointSource; its lock guards the entries against a
// search walking them. The items carry copies of what they show and outlive their source.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "dqorutil/CResultEntry.h"
#include "dqorutil/StopRecord.h"
#include "dqorutil/TypeAheadSource.h"
#include "geocode/address/StreetDetail.h"
#include "map/NumberedPointSource.h"

namespace StreetDetailList {
constexpr int32_t kStopItemKind = 1;
constexpr int32_t kHouseNumberItemKind = 5;
constexpr int32_t kHouseNumberSourceKind = 6;
constexpr int32_t kCandidateSourceKind = 7;
constexpr int32_t kIntersectionSourceKind = 8;
constexpr int32_t kIntersectionValue = 70;
// Typed and shown texts are compared as at most this many 8-bit characters.
constexpr int32_t kCompareChars = 255;

// The leading decimal digits of text (0 without any), saturating at the largest 32-bit number.
uint32_t ReadHouseNumber(const CWideString& text);
// Whether shown (UTF-8) contains typed, both reduced to the 8-bit code page, ASCII letters without
// case; an empty typed text is contained in everything.
bool ContainsTyped(const std::string& shown, const CWideString& typed);
} // namespace StreetDetailList

struct CandidateEntry {
    uint32_t row = 0;
    std::string text; // UTF-8
    StopRecord stop{};
    // Where the distance order is measured from, micro-degrees.
    int32_t referenceLongitude = 0;
    int32_t referenceLatitude = 0;
};

struct HouseNumberGroup {
    uint32_t number = 0; // 0: the street's area rows
    std::vector<CandidateEntry> entries;
};

// A result that stands for one location (kind 1).
class StopResultItem final : public CResultEntry {
public:
    StopResultItem(const CWideString& name, const CWideString& detail, int32_t value, const StopRecord& stop);
    // Another kind by kind; then text, then position.
    int IsSameAs(const CResultEntry& other) const override;

    StopRecord stop;

private:
    ResultMatchInfo m_info;
};

// One house-number choice (kind 5), with its own copy of the group.
class HouseNumberItem final : public CResultEntry {
public:
    HouseNumberItem(const CWideString& name, int32_t value, const HouseNumberGroup& group);
    // Another kind by kind; then number, entry count, and the entries' rows in order.
    int IsSameAs(const CResultEntry& other) const override;

    HouseNumberGroup group;

private:
    ResultMatchInfo m_info;
};

class HouseNumberSource final : public TypeAheadSource {
public:
    explicit HouseNumberSource(const StreetDetailRequest& request, const GeoPlaceSources& sources = {});
    void Destroy() override;
    void Preload() override {}
    void Search(const CWideString& text) override;

    // The groups of the rows built for the typed number (0: none typed).
    void BuildGroups(uint32_t typed);
    CWideString GetGroupText(const HouseNumberGroup& group) const;

    const std::vector<HouseNumberGroup>& Groups() const { return m_groups; }
    const StreetDetail& Engine() const { return m_engine; }

private:
    StreetDetail m_engine;
    std::vector<HouseNumberGroup> m_groups;
    uint32_t m_typed = 0;
    std::string m_street;
    int32_t m_refLongitude = 0;
    int32_t m_refLatitude = 0;
};

class IntersectionSource final : public TypeAheadSource {
public:
    struct Entry {
        std::string text; // UTF-8
        StopRecord stop{};
    };

    explicit IntersectionSource(const StreetDetailRequest& request, const GeoPlaceSources& sources = {});
    void Destroy() override;
    void Preload() override {}
    void Search(const CWideString& text) override;

    const std::vector<Entry>& Entries() const { return m_entries; }

private:
    StreetDetail m_engine;
    std::vector<Entry> m_entries;
};

// The locations behind one house-number choice.
class SearchListSource final : public NumberedPointSource, public TypeAheadSource {
public:
    explicit SearchListSource(const HouseNumberGroup& group);
    void Destroy() override;
    void Preload() override {}
    void Search(const CWideString& text) override;

    // Entry i's location ({0, 0} past the end) and the count; read them between LockPoints and
    // UnlockPoints while a search may refill the entries.
    GeoPoint PointAt(uint32_t i) const;
    uint32_t PointCount() const;
    void LockPoints() { m_lock.lock(); }
    void UnlockPoints() { m_lock.unlock(); }

    // What the map's numbered-point drawer reads: the same points under the same lock; the current
    // entry is the map's own choice; taps on the points are not tested.
    int GetPoint(GeoPoint* out, int32_t index, void* context) override;
    int32_t GetCount() override { return int32_t(PointCount()); }
    int32_t GetCurrent() override { return m_current; }
    void SetCurrent(int32_t index) override { m_current = index; }
    void Lock(void*) override { LockPoints(); }
    void Unlock() override { UnlockPoints(); }
    uint32_t AcceptsTap(RectPoint, MapHitInfo*, uint32_t) override { return 0; }
    uint32_t TapResult(int32_t, int32_t) override { return 0; }

    const HouseNumberGroup& Group() const { return m_group; }

private:
    std::mutex m_lock;
    HouseNumberGroup m_group;
    int32_t m_current = -1;
};
