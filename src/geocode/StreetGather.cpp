// The two gatherers of a street search job's candidates: over the links of the city's admin areas
// (city-link mode) or over every link of the place's grid cells, deciding what lies inside from the
// links' postcodes or, for a postcode point, from their distance to it.
#include <cstring>

#include "dqorutil/EncodingConversion.h"
#include "dqorutil/Polyline.h"
#include "dqorutil/TextCompare.h"
#include "geocode/StreetListCache.h"
#include "geocode/StreetSearchJob.h"
#include "grid/AdminLinkRangeRecord.h"
#include "grid/GridRef.h"
#include "grid/LinkInfoRecord.h"
#include "grid/LinkJurisdictionRecord.h"
#include "grid/LinkRouteNumRecord.h"
#include "grid/NameInfoRecord.h"
#include "grid/PostalCodeRecord.h"
#include "grid/RouteNumRecord.h"
#include "grid/StreetNamesRecord.h"
#include "link/LinkShape.h"
#include "link/NearestLink.h"
#include "link/StreetNames.h"
#include "region/RegionCodes.h"
#include "region/RegionModule.h"
#include "region/RegionTables.h"

namespace {

// Each grid of the job is opened once per entry, with these bits joined to its id.
constexpr uint32_t kLayers[] = {0, StreetSearch::kShadowLayerBits};
constexpr uint32_t kRouteSlots = 3;
// Grids without a Postal Code table count every link as inside in these jurisdictions.
constexpr int32_t kAllInsideJurisdictions[] = {223, 99};
// Widths a short Postal Code row is padded to with '0' before it is looked up again.
constexpr int32_t kPaddedWidths[] = {4, 5};

// The tables of one grid a gatherer reads.
struct GridTables {
    explicit GridTables(const GridRef& grid)
        : linkInfo(grid), nameInfo(grid), names(grid), linkRoutes(grid), routes(grid), postcodes(grid),
          jurisdictions(grid), adminRanges(grid) {}
    LinkInfoView linkInfo;
    NameInfoView nameInfo;
    StreetNamesView names;
    LinkRouteNumView linkRoutes;
    RouteNumView routes;
    PostalCodeView postcodes;
    LinkJurisdictionView jurisdictions;
    AdminLinkRangeView adminRanges;
};

// A stored code may fill its field without a terminator, so the length is capped at the field
// size.
int32_t PostcodeLength(const char* text) {
    return int32_t(strnlen(text, PostalCodeRecord::kSize));
}

// Per Name Info row of one grid: 0 not yet recorded, else 1 + its candidate's position.
class NameMap {
public:
    int32_t Get(uint32_t row) const { return row < m_slots.Count() ? m_slots.AtOrDefault(row) : 0; }
    void Set(uint32_t row, int32_t value) {
        if (row >= m_slots.Count()) {
            // Grows by half beyond the need: row 9 asks for 15 slots. If that fails the row stays
            // unrecorded, and the next link with this name appends it again.
            const uint32_t want = row + 1 + (row + 1) / 2;
            if (m_slots.SetCount(want) == 0) return;
        }
        m_slots[row] = value;
    }
    // Name rows are numbered per grid, so each scan clears the map before its first link.
    void Clear() { m_slots.ResetStorage(); }

private:
    CDynArray<int32_t> m_slots{StreetSearch::kSmallGrowBy};
};

// Records the names of one link; tmpl holds its in-area bit, layer, cell and jurisdiction.
void RecordNames(StreetSearchJob& job, const GridTables& t, const LinkInfoRecord& info,
                 const StreetMatch& tmpl, NameMap& nameMap, const StreetNameSources& sources) {
    for (uint32_t k = 0; k < info.NameCount(); ++k) {
        const uint32_t row = uint32_t(info.firstName) + k;
        // A name shared by many links is recorded once per grid. Its in-area bit is only ever
        // raised, so one link inside the area is enough, whatever the order of the links.
        if (const int32_t at = nameMap.Get(row)) {
            StreetMatch& recorded = job.matches[uint32_t(at - 1)];
            if (tmpl.InArea() && !recorded.InArea()) recorded.SetInArea(true);
            continue;
        }
        const NameInfoRecord name = t.nameInfo.Get(int32_t(row));
        uint8_t header[StreetNameLimits::kHeaderWithLength] = {};
        StreetName_ReadHeader(name.NameReference(), t.names, header, sources);
        StreetMatch m = tmpl;
        // The key joins the masked start of the name's header with the in-area bit of the current
        // link.
        m.key = (LoadU32(header) & StreetMatch::kKeyMask) | (tmpl.key & StreetMatch::kInAreaBit);
        m.nameOffset = name.NameReference();
        m.prefix = name.prefix;
        m.suffix = name.suffix;
        m.type = name.streetType;
        // Name candidates carry route code 0, while AddRoute refuses rows whose code is 0, so this
        // field tells the two kinds apart.
        m.routeCode = 0;
        std::memset(m.routePrefix, 0, sizeof m.routePrefix);
        if (job.matches.Append(m) == CDynArray<StreetMatch>::kFailed) continue;
        // The count after the append equals position + 1, which is the form the map stores. A
        // failed append skips this, so a later link can try again.
        nameMap.Set(row, int32_t(job.matches.Count()));
    }
}

bool HasRoutes(const LinkRouteNumRecord& r) {
    for (uint32_t s = 0; s < kRouteSlots; ++s)
        if (r.routeRows[s] != 0) return true;
    return false;
}

// The frame both gatherers share: the cache, then the scan, then order and codes.
template <class ScanGrid> void Gather(StreetSearchJob& job, ScanGrid scan) {
    job.matches.ResetStorage();
    job.results.Clear();
    job.ForgetNames();
    bool fromCache = job.useCache && StreetListCache::Read(job, job.query) != 0;
    if (!fromCache) {
        for (uint32_t n = 0; n < job.grids.Count() && !job.Cancelled(); ++n) {
            for (uint32_t layer : kLayers) {
                if (job.Cancelled()) break;
                GridRef grid = Link_OpenGrid(job.Sources().links, layer | job.grids.AtOrDefault(n));
                if (!grid.HasGrid()) continue;
                StreetMatch tmpl;
                tmpl.layer = layer;
                // The candidate remembers the position in job.grids, not the grid id; together
                // with the layer it leads back to its grid.
                tmpl.cell = uint16_t(n);
                scan(grid, tmpl);
            }
        }
        // Must stay ahead of the cache write, or a partly scanned list would be stored as the full
        // answer.
        if (job.Cancelled()) return;
        if (job.matches.Count() > 0) {
            StreetMatches_SortUnique(job.matches);
            // Short lists are not stored; they are gathered anew each time.
            if (job.useCache && job.matches.Count() > StreetSearch::kCacheThreshold)
                StreetListCache::Write(job, job.query);
        }
    }
    if (job.Cancelled()) return;
    // Taken from the final list, so that cached and freshly scanned lists give the same kind of
    // result. An empty list leaves both at 0.
    job.maxPrefixCode = job.maxTypeCode = 0;
    for (uint32_t i = 0; i < job.matches.Count(); ++i) {
        const StreetMatch& m = job.matches.AtOrDefault(i);
        job.maxPrefixCode = std::max<int32_t>(job.maxPrefixCode, m.prefix);
        job.maxTypeCode = std::max<int32_t>(job.maxTypeCode, m.type);
    }
}

} // namespace

// Opens the grid anew from its id. A link with fewer than two shape points has no segment to
// measure and counts as not near, as does a grid that cannot be opened.
bool Geo_IsLinkNearPoint(uint32_t gridId, int32_t link, int32_t x, int32_t y,
                         const NearestLinkSources& sources) {
    GridRef grid = Link_OpenGrid(sources, gridId);
    if (!grid.HasGrid()) return false;
    CDynArray<GeoPoint> points{StreetSearch::kSmallGrowBy};
    if (Link_GetShapePoints(points, grid, link, nullptr) < 2) return false;
    GeoPoint nearest{};
    // Both sides are squared distances, so no root is taken; a link exactly at the limit is out.
    return NearestSegment(points.Data(), int32_t(points.Count()), x, y, &nearest) <
           StreetSearch::kNearLinkSquared;
}

// A link with no postcode rows matches any text. Otherwise one of its rows must hold a code that
// agrees with the text over the code's whole length, ignoring case.
bool Geo_LinkPostcodeMatches(const char* text, const uint8_t* row, const PostalCodeView& codes) {
    const LinkJurisdictionRecord j = LinkJurisdictionRecord::Read(row);
    if (j.postalCodeRow1 == 0 && j.postalCodeRow2 == 0) return true;
    for (uint8_t r : {j.postalCodeRow1, j.postalCodeRow2}) {
        // Row 0 stands for "no code" here, so a link with one row filled is judged by that row
        // alone.
        if (r == 0) continue;
        const PostalCodeRecord code = codes.Get(r);
        char stored[PostalCodeRecord::kSize + 1] = {};
        std::memcpy(stored, code.text, PostalCodeRecord::kSize);
        const int32_t n = NarrowToWideLength(stored, -1);
        if (n == 0) continue;
        // The length test keeps a text shorter than the stored code from matching.
        if (text && CompareNoCaseN(text, stored, n) == 0 && NarrowToWideLength(text, -1) >= n) return true;
    }
    return false;
}

// The set belongs to the whole gather, not to one grid as the name map does, so a route is checked
// against those found in earlier grids too.
void StreetSearchJob::AddRoute(uint32_t r, const RouteNumView& routes, const StreetMatch& tmpl,
                               RouteNumberSet& set) {
    if (r == 0) return;
    const RouteNumRecord row = routes.Get(int32_t(r));
    if (row.code == 0) return;
    StreetMatch m;
    // Routes have no name header, so the row number of the route takes its place in the key.
    m.key = (tmpl.key & StreetMatch::kInAreaBit) | (r & StreetMatch::kKeyMask);
    m.cell = tmpl.cell;
    m.layer = tmpl.layer;
    m.jurisdiction = tmpl.jurisdiction;
    std::memcpy(m.routePrefix, row.prefix, sizeof m.routePrefix);
    m.routeCode = uint32_t(row.code);
    if (set.Find(m)) return;
    // Entered in the set only once it is in the list; after a failed append the next link with
    // this route tries again.
    if (matches.Append(m) != CDynArray<StreetMatch>::kFailed) set.Insert(m);
}

// The postcode never drops a link: it only decides the in-area bit. A null or empty postcode puts
// all links of the city's areas inside.
void StreetSearchJob::GatherCityLinks(const char* postcode) {
    RouteNumberSet routeSet;
    NameMap nameMap;
    const bool filter = postcode && postcode[0];
    const int32_t wanted = filter ? PostcodeLength(postcode) : 0;
    Gather(*this, [&](const GridRef& grid, StreetMatch& tmpl) {
        GridTables t(grid);
        nameMap.Clear();
        // Compares length and bytes exactly, with no case folding and no padding, unlike the
        // lookups in GatherGrids.
        auto rowMatches = [&](uint8_t row) {
            if (!filter || row == 0) return false;
            const PostalCodeRecord code = t.postcodes.Get(row);
            return PostcodeLength(code.text) == wanted &&
                   std::memcmp(code.text, postcode, size_t(wanted)) == 0;
        };
        // Merge of the grid's ranges with cityAreas, both needing ascending area ids; the walk
        // over the areas restarts for each grid. On a match only the range moves on, so ranges 5,
        // 7, 7 against areas 7, 9 skip the first and take both others.
        uint32_t a = 0;
        const int32_t rows = t.adminRanges.MaxIndex() + 1;
        for (int32_t r = 0; r < rows && a < cityAreas.Count() && !Cancelled();) {
            const AdminLinkRangeRecord range = t.adminRanges.Get(r);
            const uint32_t area = cityAreas.AtOrDefault(a);
            if (range.areaId < area) {
                ++r;
                continue;
            }
            if (range.areaId > area) {
                ++a;
                continue;
            }
            for (uint32_t k = 0; k < range.linkCount && !Cancelled(); ++k) {
                const int32_t link = int32_t(range.firstLink) + int32_t(k);
                const LinkInfoRecord info = t.linkInfo.Get(link);
                const LinkRouteNumRecord routes = t.linkRoutes.Get(link);
                const bool names = info.NameCount() != 0, hasRoutes = HasRoutes(routes);
                if (!names && !hasRoutes) continue;
                const LinkJurisdictionRecord j = t.jurisdictions.Get(link);
                tmpl.jurisdiction = j.country;
                // The template is reused from link to link, so jurisdiction and in-area bit must
                // be set anew before the names and routes copy them.
                tmpl.SetInArea(!filter || rowMatches(j.postalCodeRow1) || rowMatches(j.postalCodeRow2));
                RecordNames(*this, t, info, tmpl, nameMap, m_sources.names);
                if (hasRoutes && !positionMode)
                    for (uint32_t s = 0; s < kRouteSlots; ++s)
                        AddRoute(routes.routeRows[s], t.routes, tmpl, routeSet);
            }
            ++r;
        }
    });
}

// In position mode the square supplies the point, its centre, and links away from it are dropped.
// Otherwise the square has no effect, and the postcodes only set the in-area bit.
void StreetSearchJob::GatherGrids(const GridRect* square) {
    RouteNumberSet routeSet;
    NameMap nameMap;
    PostcodeSet wanted(int32_t(2 * postcodes.Count() + 1));
    for (uint32_t i = 0; i < postcodes.Count(); ++i) {
        const char* text = postcodes.AtOrDefault(i).text;
        wanted.Add(text, int32_t(strnlen(text, PostcodeText::kBytes)), int32_t(i));
    }
    int32_t stateCode = 0;
    if (const region::RegionTables* tables =
            m_sources.links.tables ? m_sources.links.tables : GetRegionTables())
        stateCode = std::max(
            0, tables->FindJurisdiction(nullptr, query.State, region::kFormAbbrev, region::kSpaceState));
    // Without a filter every candidate is inside. That covers position mode, an empty list and a
    // list of one empty postcode.
    const bool filter = !positionMode && postcodes.Count() > 0 &&
                        !(postcodes.Count() == 1 && postcodes.AtOrDefault(0).text[0] == 0);
    bool allInsideWithoutTable = false;
    for (int32_t code : kAllInsideJurisdictions)
        allInsideWithoutTable = allInsideWithoutTable || stateCode == code;
    char zip[StopRecord::kZipUnits * 3 + 1] = {};
    WideToNarrow(query.Zip, -1, zip, sizeof zip);
    int32_t cx = 0, cy = 0;
    if (square) {
        cx = (square->minX + square->maxX) / 2;
        cy = (square->minY + square->maxY) / 2;
    }
    Gather(*this, [&](const GridRef& grid, StreetMatch& tmpl) {
        GridTables t(grid);
        nameMap.Clear();
        // Each postcode row is judged once per grid, so the link loop only looks up a flag by row
        // number.
        CDynArray<uint8_t> rowFlags{StreetSearch::kSmallGrowBy};
        bool rowZeroEmpty = false;
        const bool haveTable = t.postcodes.IsBound() && t.postcodes.RecordCount() > 0;
        if (filter && haveTable) {
            const int32_t rows = t.postcodes.MaxIndex() + 1;
            rowFlags.SetCount(uint32_t(rows));
            for (int32_t r = 0; r < rows; ++r) {
                const PostalCodeRecord code = t.postcodes.Get(r);
                const int32_t n = PostcodeLength(code.text);
                if (n == 0) {
                    // An empty row 0 means that links pointing to it twice carry no postcode;
                    // linkInside then counts them as inside.
                    if (r == 0) rowZeroEmpty = true;
                    continue;
                }
                bool found = wanted.Find(code.text, n);
                // Restores leading zeros missing from the stored code: "501" is tried as "0501"
                // and then as "00501". A code already as long as the width is not padded, and the
                // first hit ends the search.
                for (int32_t width : kPaddedWidths) {
                    if (found || n >= width) continue;
                    char padded[PostcodeText::kBytes] = {};
                    std::memset(padded, '0', size_t(width - n));
                    std::memcpy(padded + (width - n), code.text, size_t(n));
                    found = wanted.Find(padded, width);
                }
                rowFlags[uint32_t(r)] = found ? 1 : 0;
            }
        }
        auto linkInside = [&](const LinkJurisdictionRecord& j) {
            if (!filter) return true;
            // With no codes to compare, the jurisdiction of the query decides for the whole grid.
            if (!haveTable) return allInsideWithoutTable;
            if (rowFlags.AtOrDefault(j.postalCodeRow1) || rowFlags.AtOrDefault(j.postalCodeRow2)) return true;
            return rowZeroEmpty && j.postalCodeRow1 == 0 && j.postalCodeRow2 == 0;
        };
        const int32_t links = t.linkInfo.MaxIndex() + 1;
        for (int32_t link = 0; link < links && !Cancelled(); ++link) {
            const LinkInfoRecord info = t.linkInfo.Get(link);
            const LinkRouteNumRecord routes = t.linkRoutes.Get(link);
            const bool names = info.NameCount() != 0, hasRoutes = HasRoutes(routes);
            if (!positionMode && !names && !hasRoutes) continue;
            const LinkJurisdictionRecord j = t.jurisdictions.Get(link);
            if (positionMode) {
                // The distance test comes before the postcode test, and failing either drops the
                // link altogether instead of marking it as outside.
                if (!Geo_IsLinkNearPoint(grid.GridId(), link, cx, cy, m_sources.links)) continue;
                if (!Geo_LinkPostcodeMatches(zip, t.jurisdictions.GetItem(link), t.postcodes)) continue;
            }
            tmpl.jurisdiction = j.country;
            tmpl.SetInArea(linkInside(j));
            RecordNames(*this, t, info, tmpl, nameMap, m_sources.names);
            // Position mode gathers names only, as in GatherCityLinks.
            if (hasRoutes && !positionMode)
                for (uint32_t s = 0; s < kRouteSlots; ++s)
                    AddRoute(routes.routeRows[s], t.routes, tmpl, routeSet);
        }
    });
}
