/*
 * Finds the road links nearest to a stop and writes them, nearest first, into the link slots of
 * its record. Link_GetNearestGridAndLink empties the slots, settles the coordinate and runs a
 * Search. That widens a box around the stop pass by pass on one level, measures the last pass's
 * candidates into a ranking, and climbs a level until one is accepted; FillSlots then filters the
 * ranking into the slots. The ranking is kept across levels, so a rejected level's candidates
 * still count. The functions at the end translate between layer-2 rows and the layer-1 links they
 * run over.
 */
#include "link/NearestLink.h"

#include <algorithm>
#include <cfloat>

#include "config/ConfigStore.h"
#include "dqorutil/CoordinateText.h"
#include "dqorutil/Polyline.h"
#include "dqorutil/Rounding.h"
#include "grid/CoreLinksRecord.h"
#include "grid/GridDataMgr.h"
#include "grid/GridIndex.h"
#include "grid/GridModule.h"
#include "grid/LinkBaseRecord.h"
#include "grid/LinkInfoRecord.h"
#include "grid/LinkJurisdictionRecord.h"
#include "grid/LinkRouteNumRecord.h"
#include "grid/LinkRoutingRecord.h"
#include "grid/LinkTruckRecord.h"
#include "grid/NodeCoordsRecord.h"
#include "grid/RouteNumRecord.h"
#include "link/LinkAttributes.h"
#include "link/LinkModule.h"
#include "link/LinkShape.h"
#include "region/RegionModule.h"
#include "region/RegionTables.h"

namespace {

constexpr const char* kGeocodingSection = "Geocoding";
constexpr const char* kBestChoiceKey = "CleanupBestChoiceOnly";
constexpr const char* kCleanupMultKey = "MaxCleanupDistMult";
constexpr int32_t kDefaultCleanupMult = 50;
// The setting is in tenths: the default 50 becomes a factor of 5.0.
constexpr double kCleanupMultUnit = 0.1;

constexpr uint32_t kLayerBits = 0x30000000;
constexpr uint32_t kLayer1 = 0x10000000;
constexpr uint32_t kLayer2 = 0x20000000;
constexpr uint32_t kTopFourBits = 0xF0000000;
constexpr uint32_t kLevelShift = 30;

constexpr int32_t kMaxStep = 289659;        // micro-degrees between passes, at most
constexpr int32_t kStepsPerCell = 8;
constexpr int32_t kMinPasses = 5;
constexpr int32_t kFirstClippedPass = 10;
constexpr uint32_t kMaxGridsPerPass = 20;
constexpr uint32_t kMaxCandidates = 200;
constexpr int32_t kCleanToStop = 3;
constexpr uint32_t kSlots = StopRecord::kLinkSlots;

constexpr uint16_t kOpenToCars = 0x0001;
constexpr uint16_t kTruckNetworkNa = 0x0020;
constexpr uint16_t kTruckNetworks = 0x0030;
constexpr uint8_t kTruckFlagBanned = 0x04;
// Separate bits, each added at most once to a candidate, so the sum can be tested as a mask and 0
// means unrestricted, called clean below.
constexpr int32_t kNotForCars = 1;
constexpr int32_t kNotForTrucks = 2;
constexpr int32_t kTruckBanned = 4;
constexpr int32_t kFerry = 8;
constexpr uint32_t kFerryClass = 5;
constexpr int32_t kLimitValueDefault = -1;

// The record holds distances in thousandths of a mile, candidates in miles.
constexpr double kThousandths = 1000.0;
constexpr double kNearMiles = 0.1;                 // other jurisdictions and the clean-up's last say
constexpr int32_t kTightBestThousandths = 4;       // a best clean link this near tightens the clean-up
constexpr double kTightLimitThousandths = 15.0;
constexpr double kUpperLevelCleanupScale = 3.0;
constexpr double kFerryGap = 10.0;
constexpr int32_t kRouteNumberModulo = 10000;
constexpr double kPercentScale = 10000.0;
constexpr uint16_t kEmptyPercent = 5000;
constexpr int32_t kLayerLinkStart = 8191;

struct Candidate {
    uint32_t grid;
    // The link in the grid that holds the geometry; attributes, shape and length are read by this
    // number.
    uint16_t baseLink;
    // The row in the grid that is returned. On level 0 it equals baseLink; above, several base
    // links can share one row.
    uint16_t link;
    uint8_t directions;
    GeoPoint from;
    GeoPoint to;
    uint8_t jurisdiction;
    // In miles; DBL_MAX until MeasureAndInsert fills it in.
    double distance;
    int32_t restrictions;
};

// The tables a candidate is read from, bound once per grid: binding holds and lets go of the grid's
// blob, which done for every row of every pass was most of the search's time.
struct CandidateTables {
    explicit CandidateTables(const GridRef& grid)
        : bases(grid), nodes(grid), jurisdictions(grid), routing(grid), trucks(grid) {}
    LinkBaseView bases;
    NodeCoordsView nodes;
    LinkJurisdictionView jurisdictions;
    LinkRoutingView routing;
    LinkTruckView trucks;
};

bool IsUpperLevel(uint32_t gridId) {
    return (gridId >> kLevelShift) != 0;
}

// The grid holding the geometry of a returned grid's links: its layer-1 twin above level 0.
uint32_t LinkGridOf(uint32_t gridId) {
    // For example 0x60000123 becomes 0x50000123: the level bits stay and the layer changes from 2
    // to 1.
    return IsUpperLevel(gridId) ? ((gridId & ~kLayerBits) | kLayer1) : gridId;
}

// How near the nearest candidate must be for a level to pass without a clean link from the home
// cell. The default case sets no limit.
double LevelLimitMiles(uint32_t level) {
    switch (level >> 28) {
    case 0x0: return 1.0;
    case 0x4: return 3.0;
    case 0x8: return 5.0;
    default: return DBL_MAX;
    }
}

// Serves one query. It keeps references to the record and the sources, which must outlive it, and
// Run calls the steps in the order their shared state needs.
class Search {
public:
    Search(StopRecord& record, int32_t excludeClass, bool ignoreRestrictions, const NearestLinkSources& s)
        : m_record(record), m_excludeClass(excludeClass), m_ignore(ignoreRestrictions), m_sources(s),
          m_tables(s.tables ? s.tables : GetRegionTables()) {}

    GridRef Open(uint32_t gridId) const { return Link_OpenGrid(m_sources, gridId); }

    int Run(uint32_t startLevel, bool storeOne, int32_t routeNumber);

private:
    void FindExpectedJurisdiction();
    bool RunLevel(uint32_t level, uint32_t layerBits, bool* endLoop);
    void CollectGrid(uint32_t gridId, const GridRect& rect, uint32_t home);
    void AddCandidate(const CandidateTables& tables, uint32_t gridId, uint16_t row, uint16_t link,
                      const GridRect& rect, uint32_t home);
    void MeasureAndInsert(uint32_t* insertedClean, double* nearest);
    void FillSlots(bool storeOne, int32_t routeNumber, uint32_t lastLevel);
    bool CarriesRoute(const Candidate& c, int32_t routeNumber) const;
    uint16_t PercentOf(const Candidate& c) const;

    StopRecord& m_record;
    const int32_t m_excludeClass;
    const bool m_ignore;
    const NearestLinkSources& m_sources;
    const region::RegionTables* m_tables;
    // The jurisdiction the stop should lie in, or -1 when unknown, which lets the home test accept
    // any.
    int32_t m_expected = -1;
    bool m_countryJurisdictions = false;
    // Set once a clean candidate of the expected jurisdiction turns up in the home cell. It is
    // reset per level, not per pass.
    bool m_homeFlag = false;
    // Clean candidates of the current pass only.
    int32_t m_passClean = 0;
    // Candidates of the latest pass, not yet measured.
    CDynArray<Candidate> m_pass;
    // Measured candidates of all levels tried so far, sorted by distance and held to
    // kMaxCandidates.
    CDynArray<Candidate> m_ranked;
};

void Search::FindExpectedJurisdiction() {
    if (m_tables == nullptr) return;
    const int32_t found = m_tables->FindJurisdiction(m_record.Region, m_record.State, 0, 0);
    // Zero and negative results both count as not found.
    m_expected = found > 0 ? found : -1;
    m_countryJurisdictions = m_tables->UsesCountryJurisdictions(m_record.Region);
}

void Search::AddCandidate(const CandidateTables& tables, uint32_t gridId, uint16_t row, uint16_t link,
                          const GridRect& rect, uint32_t home) {
    const LinkBaseRecord base = tables.bases.Get(link);
    // An excluded class of 0 means no exclusion, so class 0 itself cannot be excluded.
    if (m_excludeClass != 0 && uint32_t(m_excludeClass) == base.RoadClass()) return;
    if (base.Directions() == 0) return;
    const NodeCoordsRecord from = tables.nodes.Get(base.fromNode);
    const NodeCoordsRecord to = tables.nodes.Get(base.toNode);
    // The box spans the two end nodes; shape points play no part until the distance is measured.
    // 64-bit values leave room for the widening below.
    int64_t box[4] = {std::min(from.x, to.x), std::min(from.y, to.y), std::max(from.x, to.x), std::max(from.y, to.y)};
    // A nearly straight east-west or north-south link would slip between passes: its box is made at
    // least half as wide as it is long.
    const int64_t w = box[2] - box[0];
    const int64_t h = box[3] - box[1];
    // Index of the narrow side's minimum in box; its maximum stands two places on.
    const int axis = w < h ? 0 : 1;
    const int64_t longSide = std::max(w, h);
    // A link 1000 long and 20 high, from y 0 to 20, gets a box from -240 to 260, which is 500 high
    // around its centre.
    if (std::min(w, h) < longSide / 2) {
        const int64_t half = longSide / 2;
        const int64_t centre = RoundToInt((double(box[axis]) + double(box[axis + 2])) / 2.0);
        box[axis] = centre - half / 2;
        box[axis + 2] = box[axis] + half;
    }
    // Boxes that merely touch count as meeting.
    if (box[0] > rect.maxX || box[2] < rect.minX || box[1] > rect.maxY || box[3] < rect.minY) return;
    const LinkJurisdictionRecord j = tables.jurisdictions.Get(link);
    // The jurisdiction byte is chosen to match what m_expected is compared with: the country where
    // the region goes by countries, else the finer one.
    Candidate c{gridId, link, row, uint8_t(base.Directions()), {from.x, from.y}, {to.x, to.y},
                m_countryJurisdictions ? j.country : j.jurisdiction, DBL_MAX, 0};
    // When restrictions are ignored the sum stays 0, so every candidate counts as clean, ferries
    // included.
    if (!m_ignore) {
        const uint16_t access = tables.routing.Get(link).access;
        const LinkTruckRecord truck = tables.trucks.Get(link);
        if ((access & kOpenToCars) == 0) c.restrictions += kNotForCars;
        // A North American link needs its one network bit; elsewhere either of the two bits is
        // enough.
        const bool trucksClosed = Link_IsNorthAmerican(j, m_tables) ? (access & kTruckNetworkNa) == 0
                                                                     : (access & kTruckNetworks) == 0;
        if (trucksClosed || LinkTruck::TestLimitA(truck, j, kLimitValueDefault, m_tables) ||
            LinkTruck::TestLimitB(truck, j, kLimitValueDefault, m_tables) ||
            LinkTruck::TestLimitC(truck, j, kLimitValueDefault, m_tables) ||
            LinkTruck::TestLimitD(truck, j, kLimitValueDefault, m_tables))
            c.restrictions += kNotForTrucks;
        if (truck.truckFlags & kTruckFlagBanned) c.restrictions += kTruckBanned;
        if (base.RoadClass() == kFerryClass) c.restrictions += kFerry;
    }
    // A candidate that could not be stored must not be counted as clean, so the counters come
    // after this.
    if (m_pass.Append(c) == CDynArray<Candidate>::kFailed) return;
    if (c.restrictions == 0) {
        ++m_passClean;
        // Layer bits are masked off on both sides, so only the cell and level are compared.
        if ((gridId & ~kLayerBits) == (home & ~kLayerBits) && (m_expected < 0 || c.jurisdiction == m_expected))
            m_homeFlag = true;
    }
}

// A grid without data adds nothing. Above level 0 the rows come from the grid itself and the links
// from its twin, so each base link becomes a candidate of its own under the row's number.
void Search::CollectGrid(uint32_t gridId, const GridRect& rect, uint32_t home) {
    const GridRef rowGrid = Open(gridId);
    if (!rowGrid.HasGrid()) return;
    const bool upper = IsUpperLevel(gridId);
    const GridRef linkGrid = upper ? Open(LinkGridOf(gridId)) : rowGrid;
    const CandidateTables tables(linkGrid);
    // Counted in the row grid, not in the link grid that the candidate tables are bound to.
    const uint32_t rows = LinkBaseView(rowGrid).RecordCount();
    const CoreLinksView runs(rowGrid);
    for (uint32_t row = 0; row < rows; ++row) {
        if (!upper) {
            AddCandidate(tables, gridId, uint16_t(row), uint16_t(row), rect, home);
            continue;
        }
        const CoreLinksRecord run = runs.Get(int32_t(row));
        for (uint32_t i = 0; i < run.linkCount; ++i)
            AddCandidate(tables, gridId, uint16_t(row), uint16_t(run.firstLink + i), rect, home);
    }
}

void Search::MeasureAndInsert(uint32_t* insertedClean, double* nearest) {
    const int32_t px = m_record.Longitude;
    const int32_t py = m_record.Latitude;
    CDynArray<GeoPoint> points;
    // A pass's candidates come grid by grid: the shape tables are bound once per grid, and the
    // candidate's own end points stand for the Node Coords a polyline would read again.
    uint32_t boundGrid = GridRef::kNoGrid;
    GridRef linkGrid;
    LinkShapeView shapes;
    ShapePointsView steps;
    bool hasNodes = false;
    for (uint32_t i = 0; i < m_pass.Count(); ++i) {
        Candidate c = m_pass[i];
        const uint32_t gridId = LinkGridOf(c.grid);
        if (gridId != boundGrid) {
            boundGrid = gridId;
            linkGrid = Open(gridId);
            shapes = LinkShapeView(linkGrid);
            steps = ShapePointsView(linkGrid);
            hasNodes = LinkBaseView(linkGrid).IsBound() && NodeCoordsView(linkGrid).IsBound();
        }
        GeoPoint foot{c.from.x, c.from.y};
        const LinkShapeRecord shape = shapes.Get(c.baseLink);
        // Falls back to the straight line between the end nodes when there is no shape, a node
        // table is not bound, or the shape does not decode.
        if (shape.pointCount != 0 && hasNodes && Link_DecodeShape(points, c.from, c.to, shape, steps))
            NearestSegment(points.Data(), int32_t(points.Count()), px, py, &foot);
        else
            NearestPointOnSegment(c.from.x, c.from.y, c.to.x, c.to.y, px, py, &foot);
        const double miles = GeoOffset(GeoPoint{px, py}, foot, kGeoUnitMiles);
        // Held in whole thousandths of a mile, so nearly equal distances tie and keep the order in
        // which they were found.
        c.distance = RoundToInt(miles * kThousandths + 0.5) / kThousandths;
        // After every candidate as near: the ranking is kept sorted, so its place is searched, not walked.
        const Candidate* ranked = m_ranked.Data();
        const uint32_t at = uint32_t(std::upper_bound(ranked, ranked + m_ranked.Count(), c.distance,
                                                      [](double d, const Candidate& r) { return d < r.distance; }) -
                                     ranked);
        // The ranking is full and this candidate is no nearer than its last entry.
        if (at >= kMaxCandidates) continue;
        if (m_ranked.Insert(&c, at, 1) == CDynArray<Candidate>::kFailed) continue;
        // Inserting into a full ranking pushes the farthest candidate out.
        if (m_ranked.Count() > kMaxCandidates) m_ranked.SetCount(kMaxCandidates);
        // Counts clean insertions of this level, while nearest also takes restricted candidates
        // into account.
        if (c.restrictions == 0) ++*insertedClean;
        *nearest = std::min(*nearest, c.distance);
    }
}

// One level's passes and verdict: true when the level is accepted.
bool Search::RunLevel(uint32_t level, uint32_t layerBits, bool* endLoop) {
    GridIndexSet* set = Link_GridIndexes(m_sources);
    const GridIndex* index = set ? set->ForLevel(level) : nullptr;
    // Returning false without setting endLoop lets Run try the next level.
    if (index == nullptr) return false;
    const uint32_t home = index->GridIdAtPoint(m_record.Longitude, m_record.Latitude);
    GridRect cell;
    if (home == GridIndex::kNoGrid || !index->GetGridRect(home, &cell)) return false;
    const int64_t width = int64_t(cell.maxX) - cell.minX;
    const int64_t height = int64_t(cell.maxY) - cell.minY;
    // A cell 1,000,000 wide gives steps of 125,000 and, by the minimum, 5 passes, so the box
    // reaches 625,000 to either side.
    const int64_t xStep = std::min<int64_t>(width / kStepsPerCell, kMaxStep);
    const int64_t yStep = std::min<int64_t>(height / kStepsPerCell, kMaxStep);
    const int64_t passes = std::max<int64_t>(width / kMaxStep, kMinPasses);
    // Starts as the bare point; the passes below grow it on all sides.
    int64_t r[4] = {m_record.Longitude, m_record.Latitude, m_record.Longitude, m_record.Latitude};
    GridRect previous{};
    m_homeFlag = false;
    m_pass.SetCount(0);
    CDynArray<uint32_t> ids;
    for (int64_t pass = 1; pass <= passes; ++pass) {
        r[0] -= xStep;
        r[2] += xStep;
        r[1] -= yStep;
        r[3] += yStep;
        if (pass >= kFirstClippedPass) {
            // Later passes are held to the home cell plus one unit on each side, so the box still
            // touches the neighbouring cells.
            r[0] = std::max<int64_t>(r[0], int64_t(cell.minX) - 1);
            r[1] = std::max<int64_t>(r[1], int64_t(cell.minY) - 1);
            r[2] = std::min<int64_t>(r[2], int64_t(cell.maxX) + 1);
            r[3] = std::min<int64_t>(r[3], int64_t(cell.maxY) + 1);
        }
        const auto clamp = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
        const GridRect rect{clamp(r[0]), clamp(r[1]), clamp(r[2]), clamp(r[3])};
        // The clipped box has stopped changing. Leaving before m_pass is emptied keeps the last
        // pass's candidates for measuring.
        if (pass >= kFirstClippedPass && rect == previous) break;
        previous = rect;
        // A box over too many grids is not searched; the candidates of the pass before it remain
        // in use.
        if (index->GridIdsInRect(rect.minX, rect.minY, rect.maxX, rect.maxY, ids, layerBits) > kMaxGridsPerPass)
            break;
        // Each pass collects afresh, as its box meets links the previous one already found and
        // they would otherwise be listed twice.
        m_pass.SetCount(0);
        m_passClean = 0;
        for (uint32_t i = 0; i < ids.Count(); ++i) CollectGrid(ids[i], rect, home);
        // Enough clean links are not sufficient by themselves: one must have come from the home
        // cell.
        if (m_passClean >= kCleanToStop && m_homeFlag) break;
    }
    // Nothing was found at the top of the climb, so Run is told to stop.
    if (m_pass.Count() == 0 && level >= NearestLink::kLevel3) {
        *endLoop = true;
        return false;
    }
    uint32_t insertedClean = 0;
    double nearest = DBL_MAX;
    MeasureAndInsert(&insertedClean, &nearest);
    // A level without a clean link is refused however near its restricted ones are, yet its
    // candidates stay in the ranking.
    return insertedClean > 0 && (m_homeFlag || nearest <= LevelLimitMiles(level));
}

bool Search::CarriesRoute(const Candidate& c, int32_t routeNumber) const {
    const GridRef linkGrid = Open(LinkGridOf(c.grid));
    const LinkRouteNumRecord numbers = LinkRouteNumView(linkGrid).Get(c.baseLink);
    const RouteNumView routes(linkGrid);
    // Both sides are reduced alike, so a code whose low 16 bits hold 20066 matches a wanted 66.
    const int32_t wanted = (routeNumber & 0xFFFF) % kRouteNumberModulo;
    for (uint16_t row : numbers.routeRows)
        if ((routes.Get(row).code & 0xFFFF) % kRouteNumberModulo == wanted) return true;
    return false;
}

uint16_t Search::PercentOf(const Candidate& c) const {
    const GridRef linkGrid = Open(LinkGridOf(c.grid));
    const int32_t px = m_record.Longitude;
    const int32_t py = m_record.Latitude;
    double fraction = 0.0;
    CDynArray<GeoPoint> points;
    GeoPoint foot{0, 0};
    if (LinkShapeView(linkGrid).Get(c.baseLink).pointCount != 0 && Link_GetPolyline(linkGrid, c.baseLink, points)) {
        int32_t beyond = 0;
        NearestPointOnPolyline(points.Data(), int32_t(points.Count()), px, py, &foot, &fraction, &beyond);
    } else {
        fraction = SegmentParameter(c.from.x, c.from.y, c.to.x, c.to.y, px, py);
    }
    // The stop may lie beyond an end of the line, where the parameter falls outside 0 to 1.
    fraction = std::clamp(fraction, 0.0, 1.0);
    // Turns the position along one link into a position along its whole row. In a run of lengths
    // 100, 300 and 100, halfway along the second link gives (100 + 150) / 500 = 0.5, stored as
    // 5000.
    if (IsUpperLevel(c.grid)) {
        const CoreLinksRecord run = CoreLinksView(Open(c.grid)).Get(c.link);
        const LinkInfoView infos(linkGrid);
        double before = 0.0;
        double total = 0.0;
        for (uint32_t i = 0; i < run.linkCount; ++i) {
            const uint32_t link = uint32_t(run.firstLink) + i;
            const double length = infos.Get(int32_t(link)).Length();
            if (link < c.baseLink) before += length;
            if (link == c.baseLink) before += RoundToInt(fraction * length);
            total += length;
        }
        // A run of links without length has no position along it: its start stands for all of it.
        fraction = total > 0.0 ? before / total : 0.0;
    }
    return uint16_t(RoundToInt(fraction * kPercentScale));
}

void Search::FillSlots(bool storeOne, int32_t routeNumber, uint32_t lastLevel) {
    // If no ranked candidate lies in the expected jurisdiction, the expectation is dropped and the
    // first candidate examined that has a jurisdiction sets a new one.
    if (m_expected > 0) {
        bool carried = false;
        for (uint32_t i = 0; i < m_ranked.Count(); ++i) carried = carried || m_ranked[i].jurisdiction == m_expected;
        if (!carried) m_expected = -1;
    }
    // With the default setting the factor is 5 on the lower levels and 15 from kLevel2 up.
    const double factor = Link_GetMaxCleanupDist() * (lastLevel >= NearestLink::kLevel2 ? kUpperLevelCleanupScale : 1.0);
    CDynArray<uint8_t> removed;
    removed.SetCount(m_ranked.Count());
    uint32_t stored = 0;
    // A slot index, not a place in the ranking.
    int32_t firstClean = -1;
    uint32_t topBits = 0;
    bool cleanSeen = false;
    bool restrictedAfterClean = false;
    for (uint32_t i = 0; i < m_ranked.Count() && stored < kSlots; ++i) {
        if (removed[i]) continue;
        const Candidate c = m_ranked[i];
        if (m_expected < 0 && c.jurisdiction != 0) m_expected = c.jurisdiction;
        // Say the factor is 5 and the first clean link lies at 2 thousandths: the limit is 0.010
        // miles. A candidate at 0.012 passes it but is under both stops and goes on; one at 0.016
        // ends the search unless a route number is wanted. With a first clean link farther than 4
        // thousandths, only the 0.1 mile stop applies.
        if (firstClean >= 0 && c.distance > m_record.Distance[firstClean] / kThousandths * factor) {
            if (m_record.Distance[firstClean] <= kTightBestThousandths && c.distance * kThousandths > kTightLimitThousandths &&
                routeNumber == 0)
                break;
            if (c.distance > kNearMiles) break;
        }
        // Near a border a link from the other side is still allowed, up to 0.1 mile away.
        if (c.jurisdiction != 0 && c.jurisdiction != m_expected && c.distance > kNearMiles) continue;
        // The first stored link fixes level and layer, so the slots never mix grids of different
        // levels.
        if (stored > 0 && (c.grid & kTopFourBits) != topBits) continue;
        if (c.restrictions == 0) {
            cleanSeen = true;
            // Once a restricted link has followed a clean one, further clean links are passed
            // over.
            if (restrictedAfterClean) continue;
        } else {
            if (cleanSeen) restrictedAfterClean = true;
            // A link restricted only as a ferry, with the next candidate more than ten times as
            // far, does not suppress later ferries.
            const bool lonelyFerry = c.restrictions == kFerry && i + 1 < m_ranked.Count() &&
                                     m_ranked[i + 1].distance > kFerryGap * c.distance;
            // Later candidates sharing a restriction are struck out, which leaves the nearest of
            // each kind. This happens before the duplicate and route checks, so a candidate that
            // ends up not stored still strikes others out.
            if (!lonelyFerry)
                for (uint32_t later = i + 1; later < m_ranked.Count(); ++later)
                    if (m_ranked[later].restrictions & c.restrictions) removed.Data()[later] = 1;
        }
        // Base links of the same row are ranked separately; the nearest one has already taken the
        // slot.
        bool duplicate = false;
        for (uint32_t s = 0; s < stored; ++s)
            duplicate = duplicate || (m_record.Grid[s] == int32_t(c.grid) && m_record.Link[s] == c.link);
        if (duplicate) continue;
        if (routeNumber != 0 && !CarriesRoute(c, routeNumber)) continue;
        m_record.Grid[stored] = int32_t(c.grid);
        m_record.Link[stored] = c.link;
        m_record.Distance[stored] = RoundToInt(c.distance * kThousandths);
        m_record.Percent[stored] = PercentOf(c);
        if (stored == 0) topBits = c.grid & kTopFourBits;
        if (firstClean < 0 && c.restrictions == 0) firstClean = int32_t(stored);
        ++stored;
        if (storeOne) break;
    }
}

int Search::Run(uint32_t startLevel, bool storeOne, int32_t routeNumber) {
    FindExpectedJurisdiction();
    // Only a start on level 0 with both layer bits set passes those bits to the index; upper
    // levels search layer 2.
    const uint32_t layerBits = (startLevel >> 28) == 0x3 ? kLayerBits : 0;
    uint32_t level = startLevel;
    for (;;) {
        bool endLoop = false;
        const bool accepted = RunLevel(level, IsUpperLevel(level) ? kLayer2 : layerBits, &endLoop);
        if (accepted || endLoop) break;
        // Climbs from 0x0 to 0x4, 0x8 and 0xC in the top four bits. A start level with other top
        // bits is tried once.
        const uint32_t top = level >> 28;
        if (top != 0x0 && top != 0x4 && top != 0x8) break;
        level = (top + 0x4) << 28;
    }
    // Runs even when no level was accepted, so the best of the rejected candidates can still be
    // returned.
    FillSlots(storeOne, routeNumber, level);
    // EmptySlots left -1 here, so a negative link means nothing was stored.
    return m_record.Link[0] < 0 ? NearestLink::kNoLink : NearestLink::kFound;
}

void EmptySlots(StopRecord& record) {
    for (uint32_t s = 0; s < kSlots; ++s) {
        record.Grid[s] = -1;
        record.Link[s] = -1;
        record.Distance[s] = 0;
        record.Percent[s] = kEmptyPercent;
    }
}

// The fallback applies only when there is no configuration store.
int32_t GeocodingSetting(const char* key, int32_t fallback) {
    ConfigStore* store = GetConfigStore();
    return store ? store->GetInt(kGeocodingSection, key) : fallback;
}

} // namespace

double Link_GetMaxCleanupDist() {
    LinkModule& module = LinkModule::Instance();
    double factor = module.CleanupFactor();
    // A negative factor means not read yet. The result is kept in the module, so the setting is
    // looked up on the first call and later changes to it are not seen.
    if (factor < 0.0) {
        factor = GeocodingSetting(kCleanupMultKey, kDefaultCleanupMult) * kCleanupMultUnit;
        module.SetCleanupFactor(factor);
    }
    return factor;
}

int Link_GetNearestGridAndLink(StopRecord& record, uint32_t startLevel, int32_t excludeRoadClass, bool bestChoiceOnly,
                               int32_t routeNumber, bool ignoreRestrictions, const NearestLinkSources& sources) {
    // Comes before the early returns, so a failed call leaves empty slots and not those of an
    // earlier search.
    EmptySlots(record);
    // Zero in both coordinates means none was given; the city text may then hold the pair.
    if (record.Longitude == 0 && record.Latitude == 0)
        ParseTextPairW(record.City, &record.Longitude, &record.Latitude);
    if (record.Longitude == 0 && record.Latitude == 0) return NearestLink::kNoCoordinate;
    // A negative road class is refused with the same code as a missing coordinate.
    if (excludeRoadClass < 0) return NearestLink::kNoCoordinate;
    // The setting can force a single result but cannot widen a call that asked for one.
    const bool storeOne = GeocodingSetting(kBestChoiceKey, 0) == 1 || bestChoiceOnly;
    Search search(record, excludeRoadClass, ignoreRestrictions, sources);
    return search.Run(startLevel, storeOne, routeNumber);
}

int Link_GetNearestGridAndLinkDefault(StopRecord& record, uint32_t startLevel, bool bestChoiceOnly,
                                      int32_t routeNumber, bool ignoreRestrictions, const NearestLinkSources& sources) {
    return Link_GetNearestGridAndLink(record, startLevel, NearestLink::kRampClass, bestChoiceOnly, routeNumber,
                                      ignoreRestrictions, sources);
}

// A manager in the sources takes precedence; without one the reference opens the grid itself.
GridRef Link_OpenGrid(const NearestLinkSources& sources, uint32_t gridId) {
    GridRef ref;
    if (sources.manager)
        sources.manager->GetGridHeader(gridId, ref, false, false);
    else
        ref.Open(gridId);
    return ref;
}

GridIndexSet* Link_GridIndexes(const NearestLinkSources& sources) {
    return sources.indexes ? sources.indexes : GetGridIndexes();
}

bool Link_MapToLayerLinks(const StopRecord& record, int32_t* gridId, int16_t* link, const NearestLinkSources& sources) {
    *gridId = -1;
    *link = kLayerLinkStart;
    const uint32_t core = uint32_t(record.Grid[0]);
    // Only a layer-2 row within the percent scale can be mapped. The outputs then keep their
    // starting values, -1 and kLayerLinkStart.
    if (record.Grid[0] == -1 || (core & kLayerBits) != kLayer2 || record.Percent[0] > kPercentScale) return false;
    const CoreLinksRecord run = CoreLinksView(Link_OpenGrid(sources, core)).Get(record.Link[0]);
    if (run.linkCount == 0) return false;
    const uint32_t layer1 = (core & ~kLayerBits) | kLayer1;
    const LinkInfoView infos(Link_OpenGrid(sources, layer1));
    double total = 0.0;
    for (uint32_t i = 0; i < run.linkCount; ++i) total += infos.Get(int32_t(run.firstLink + i)).Length();
    double running = 0.0;
    *gridId = int32_t(layer1);
    *link = int16_t(run.firstLink);
    // Takes the last link whose start is not past the stored percent. Lengths 100, 300 and 100
    // start at 0, 2000 and 8000, so 5000 picks the second link and exactly 8000 the third.
    for (uint32_t i = 0; i < run.linkCount; ++i) {
        const double start = total > 0.0 ? running / total * kPercentScale : 0.0;
        if (start > record.Percent[0]) break;
        *link = int16_t(run.firstLink + i);
        running += infos.Get(int32_t(run.firstLink + i)).Length();
    }
    return true;
}

bool Link_MapToCoreLink(uint32_t gridId, uint16_t link, uint32_t* outGrid, uint16_t* outLink,
                        const NearestLinkSources& sources) {
    *outGrid = gridId;
    *outLink = link;
    // Ids outside layer 1 need no mapping and are returned unchanged as a success.
    if ((gridId & kLayerBits) != kLayer1) return true;
    *outGrid = (gridId & ~kLayerBits) | kLayer2;
    const GridRef coreGrid = Link_OpenGrid(sources, *outGrid);
    const CoreLinksView runs(coreGrid);
    // A linear search for the run that contains the link; a run from 10 with count 3 covers links
    // 10 to 12.
    for (uint32_t row = 0; row < runs.RecordCount(); ++row) {
        const CoreLinksRecord run = runs.Get(int32_t(row));
        if (run.firstLink <= link && link < uint32_t(run.firstLink) + run.linkCount) {
            *outLink = uint16_t(row);
            return true;
        }
    }
    // No run holds the link: outGrid already names the layer-2 grid while outLink still has the
    // layer-1 number, so the pair is usable only on success.
    return false;
}
