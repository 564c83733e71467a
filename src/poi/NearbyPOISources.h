// The places of interest a street list also offers: those near the chosen place whose name holds the
// typed text (the name source) or whose category's name begins with it (the category source). Each
// source owns a search over all sets, run on the list's search worker within 10 miles of the working
// record's position, without widening, at most "POI\StandardResultsLimit" results.
//
// Threads: made on the caller's thread, searched on the list's worker; the search is the source's own.
#pragma once

#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "dqorutil/CResultEntry.h"
#include "dqorutil/TypeAheadSource.h"
#include "poi/POICategory.h"
#include "poi/POISearch.h"

class POISearchWrapper;
class POISetManager;

namespace NearbyPOI {
constexpr int32_t kItemKind = 2;
constexpr int32_t kNameSourceKind = 9;
constexpr int32_t kCategorySourceKind = 10;
constexpr int32_t kNameValue = 60;
constexpr int32_t kCategoryValue = 50;
constexpr double kRadiusMiles = 10.0;
// The category source ignores texts of up to this many characters.
constexpr uint32_t kCategoryMinChars = 3;
} // namespace NearbyPOI

// The ids of the categories under tree (recursively) whose own name begins with text, compared with
// case and accents folded.
void CollectMatchingCategoryIds(const POICategoryRef& tree, const CWideString& text, CDynArray<uint16_t>& out);

class POIItem final : public CResultEntry {
public:
    POIItem(const CWideString& name, const CWideString& icon, int32_t value, int32_t poiIndex, int32_t setId);
    // Another kind by kind; the same POI 0; else by set id, then POI index.
    int IsSameAs(const CResultEntry& other) const override;

    int32_t poiIndex;
    int32_t setId;

private:
    ResultMatchInfo m_info;
};

class NearbyPOISource : public TypeAheadSource {
public:
    void Destroy() override;
    void Preload() override {}
    ~NearbyPOISource() override;

    POISearchWrapper* SearchObject() const { return m_search; }

protected:
    NearbyPOISource(POISetManager* manager, int32_t kind, int32_t x, int32_t y);
    // Runs the prepared search around the position and delivers its results with value.
    void RunAndDeliver(int32_t value);

    POISetManager* m_manager;
    POISearchWrapper* m_search = nullptr;
    int32_t m_x, m_y;
};

class POINameSource final : public NearbyPOISource {
public:
    POINameSource(POISetManager* manager, int32_t x, int32_t y);
    void Search(const CWideString& text) override;
};

class POICategorySource final : public NearbyPOISource {
public:
    POICategorySource(POISetManager* manager, int32_t x, int32_t y);
    void Search(const CWideString& text) override;
};
