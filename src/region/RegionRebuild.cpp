// The present flags of countries and regions derived from the installed roads, for data sets whose
// region files carry none: the countries named by the grids' Link Jurisdiction records, then a few
// small countries (whose roads may share their neighbours' grids) probed at one point each.
#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "grid/GridBlob.h"
#include "grid/GridIndex.h"
#include "grid/GridModule.h"
#include "grid/GridRef.h"
#include "grid/LinkJurisdictionRecord.h"
#include "grid/NodeCoordsRecord.h"
#include "region/RegionTables.h"

namespace region {

namespace {

// The grids of this index level are read for the countries they hold.
constexpr uint32_t kRebuildLevel = 2;
constexpr uint32_t kLevelShift = 30;
// Added to the ids of the index: the grids holding the road links.
constexpr uint32_t kRoadLayerBit = 0x10000000;

struct Probe {
    int32_t region;
    uint32_t levelBits;
    int32_t country;
    // Signed micro-degrees.
    int32_t longitude;
    int32_t latitude;
};

// In this order, each only when its region was marked by a grid.
constexpr Probe kProbes[] = {
    {4, 0x40000000, 23, -64742063, 32314775},  {4, 0, 82, -67278039, 76511965},
    {4, 0x40000000, 174, -66055161, 18250142}, {4, 0x40000000, 20, -88359700, 16735316},
    {3, 0x40000000, 5, 1522397, 42507755},     {3, 0x40000000, 80, -5353289, 36145152},
    {3, 0x40000000, 121, 9525569, 47140091},   {3, 0x40000000, 141, 7417629, 43733380},
    {3, 0x40000000, 186, 12442496, 43939416},  {3, 0x40000000, 229, 12451302, 41904134},
    {2, 0x40000000, 92, 114177669, 22277312},  {2, 0x40000000, 192, 103849876, 1289861},
};

template <class Record> Record* Entry(OwnedPtrArray<Record>& table, int32_t index) {
    return index < 0 ? nullptr : table.GetAt(uint32_t(index));
}

} // namespace

void RegionTables::RebuildFromMapData() {
    GridIndexSet* set = GetGridIndexes();
    GridIndex* index = set != nullptr ? set->ForLevel(kRebuildLevel << kLevelShift) : nullptr;
    if (index == nullptr) return;
    CDynArray<uint32_t> ids{64};
    if (index->CollectGridIds(ids, kRoadLayerBit) == 0 || ids.Count() == 0) return;
    MarkPresentFromGrids(ids.Data(), ids.Count());
    rebuiltFromGrids = int32_t(ids.Count());
    if (m_gridDirectory[0] == 0 || !m_writeFiles) return;
    WriteCountryFile(m_gridDirectory);
    WriteRegionFile(m_gridDirectory);
}

void RegionTables::MarkPresentFromGrids(const uint32_t* ids, uint32_t count) {
    for (uint32_t i = 0; i < regions.Count(); ++i)
        if (RegionRecord* r = regions.GetAt(i)) r->present = r->current = false;
    for (uint32_t i = 0; i < countries.Count(); ++i)
        if (CountryRecord* c = countries.GetAt(i)) c->present = false;
    // Links of one country come in runs, across grids too: one comparison passes most records.
    int32_t last = -1;
    for (uint32_t i = 0; ids != nullptr && i < count; ++i) {
        GridRef grid;
        if (grid.Open(ids[i]) != 1) continue;
        LinkJurisdictionView view;
        if (grid.BindTable(view) != kGridDone) continue;
        for (int32_t row = 0; row <= view.MaxIndex(); ++row) {
            const int32_t g = view.Get(row).country;
            const CountryRecord* known = Entry(countries, g);
            const bool skip = g == 0 || (known != nullptr && known->present) || g == last;
            last = g;
            if (skip) continue;
            const int32_t m = ConvertCode(nullptr, g, kSpaceRegion, kSpaceCountry);
            if (m <= 0) continue;
            if (RegionRecord* r = Entry(regions, m)) r->present = true;
            if (CountryRecord* c = Entry(countries, g)) c->present = true;
        }
    }
    for (const Probe& probe : kProbes) {
        const RegionRecord* r = Entry(regions, probe.region);
        if (r != nullptr && r->present) ProbeCountry(probe.levelBits, probe.country, probe.longitude, probe.latitude);
    }
    presentCountryCount = presentRegionCount = 0;
    for (uint32_t i = 0; i < countries.Count(); ++i)
        if (const CountryRecord* c = countries.GetAt(i); c != nullptr && c->present) ++presentCountryCount;
    for (uint32_t i = 0; i < regions.Count(); ++i)
        if (const RegionRecord* r = regions.GetAt(i); r != nullptr && r->present) ++presentRegionCount;
}

void RegionTables::ProbeCountry(uint32_t levelBits, int32_t code, int32_t longitude, int32_t latitude) {
    CountryRecord* country = Entry(countries, code);
    if (country == nullptr || country->present) return;
    if (HasRoadDataAt(levelBits, longitude, latitude) == 1) country->present = true;
}

int32_t RegionTables::HasRoadDataAt(uint32_t levelBits, int32_t longitude, int32_t latitude) const {
    GridIndexSet* set = GetGridIndexes();
    const GridIndex* index = set != nullptr ? set->ForLevel(levelBits) : nullptr;
    if (index == nullptr) return 0;
    uint32_t cell = index->GridIdAtPoint(longitude, latitude);
    if (cell == GridRef::kNoGrid) return 0;
    if (levelBits != 0) cell += kRoadLayerBit;
    GridRef grid;
    if (grid.Open(cell) != 1) return 0;
    NodeCoordsView view;
    if (grid.BindTable(view) != kGridDone) return 0;
    return view.MaxIndex() != -1 ? 1 : 0;
}

} // namespace region
