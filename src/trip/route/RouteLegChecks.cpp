// The checks a route calculation applies to a finished leg; a leg that fails one is searched again
// starting one level higher in the road hierarchy.
#include <vector>

#include "dqorutil/GeoMath.h"
#include "link/LinkEnds.h"
#include "trip/CTrip.h"
#include "trip/TripGrid.h"
#include "trip/TripOptions.h"
#include "trip/route/LinkCosting.h"
#include "trip/route/RouteLeg.h"
#include "trip/route/RouteLegRunSupport.h"
#include "trip/route/RouteRestrictions.h"
#include "trip/route/TurnCodes.h"

using namespace legsearch;

namespace {

// A detour is only judged on legs whose stops lie further apart than this (miles)...
constexpr double kDetourMinAirMiles = 25.0;
// ...and is too long beyond this many thousandths of a mile per mile of air distance.
constexpr double kDetourLimitPerAirMile = 2.0 * 1000.0;

// After the leading run that has the property, one with it followed later by one without it.
template <typename Has> bool ReentersRun(const RouteSegment* s, uint32_t n, Has has) {
    uint32_t i = 0;
    while (i < n && has(s[i]))
        ++i;
    bool inside = false;
    for (; i < n; ++i) {
        if (has(s[i]))
            inside = true;
        else if (inside)
            return true;
    }
    return false;
}

// Stretches that wall a stop in lie near it (Monaco-Ville's walk takes in 18 link directions); a walk
// that takes in more link directions than this is given up.
constexpr size_t kMaxWalledNodes = 1024;
// Micro-degrees around a node within which a grid counts as meeting it (cut points are rounded).
constexpr int32_t kNodeReach = 2;

// A level costed with the restrictions evaluated adds kRestrictionPenaltyBit for the closures that
// apply now, which a level costed without them leaves out, and an upper level's link gathers the bits
// of the links it runs over but not their closures: only the other bits hold under every costing.
bool PenalisedUnderAnyCosting(uint8_t bits, bool evaluated) {
    return MarksPenalised(evaluated ? uint8_t(bits & ~kRestrictionPenaltyBit) : bits);
}
// Unpenalised with the closures that apply now is unpenalised without them too.
bool ClearUnderAnyCosting(uint8_t bits, bool evaluated) {
    return evaluated && !MarksPenalised(bits);
}

bool IsLevelZero(const SearchLevel& level) {
    return (level.LevelGridId() & RouteLeg::kLevelMask) == 0 && (level.LevelFlags() & kLevelMonument) == 0;
}

// Every grid meeting the point is on the level.
bool GridsAtPointOnLevel(const SearchLevel& level, GeoPoint point, CDynArray<uint32_t>& around) {
    around.SetCount(0);
    AppendGridIdsInRect(
        around, Rect{point.x - kNodeReach, point.y - kNodeReach, point.x + kNodeReach, point.y + kNodeReach},
        0);
    if (around.Count() == 0) return false;
    for (uint32_t i = 0; i < around.Count(); ++i)
        if (level.Grids().NumberingEntryOf(around[i]) < 0) return false;
    return true;
}

// Every move the map has at both nodes of the link is on the level: each grid meeting a node is one
// of the level's (a link of a grid the level lacks would join there unseen).
bool LinkMovesOnLevel(SearchLevel& level, int32_t number, CDynArray<uint32_t>& around) {
    const int32_t k = level.Grids().EntryOfIndex(number);
    if (k < 0) return false;
    const LevelGrid& entry = level.Grids().Entry(uint32_t(k));
    GeoPoint from{}, to{};
    if (!Link_GetEndPoints(entry.gridId, number - (entry.linkEnd - entry.linkCount), &from, &to, nullptr,
                           nullptr))
        return false;
    return GridsAtPointOnLevel(level, from, around) && GridsAtPointOnLevel(level, to, around);
}

// The stop's every candidate link unpenalised under any costing, read on a level-0 level that holds
// it.
bool StopLinksClear(const SearchLevelArray& levels, const StopRecord& stop) {
    const int32_t candidates = CandidateCount(stop);
    if (candidates == 0) return false;
    for (int32_t slot = 0; slot < candidates; ++slot) {
        bool clear = false;
        for (uint32_t i = 0; i < levels.Count() && !clear; ++i) {
            const SearchLevel* level = levels.GetAt(i);
            if (level == nullptr || !IsLevelZero(*level)) continue;
            const int32_t n = level->NodeOfLink(uint32_t(stop.Grid[slot]), stop.Link[slot]);
            if (n >= 0 && n < level->LinkCount())
                clear = ClearUnderAnyCosting(level->PenaltyBits()[n], level->PenaltiesEvaluated());
        }
        if (!clear) return false;
    }
    return true;
}

// The moves of a graph turned round: for each node, the nodes whose edges lead to it.
struct IncomingMoves {
    std::vector<int32_t> offsets;
    std::vector<int32_t> from;

    explicit IncomingMoves(const RouteGraph& graph) {
        const int32_t nodes = graph.NodeCount();
        offsets.assign(size_t(nodes) + 1, 0);
        for (int32_t n = 0; n < nodes; ++n)
            for (int32_t e = graph.FirstEdge(n); e < graph.EndEdge(n); ++e)
                if (graph.Kind(e) != kTurnNotAllowed) ++offsets[size_t(graph.Successor(e)) + 1];
        for (size_t i = 1; i < offsets.size(); ++i)
            offsets[i] += offsets[i - 1];
        from.resize(size_t(offsets.back()));
        std::vector<int32_t> fill(offsets.begin(), offsets.end() - 1);
        for (int32_t n = 0; n < nodes; ++n)
            for (int32_t e = graph.FirstEdge(n); e < graph.EndEdge(n); ++e)
                if (graph.Kind(e) != kTurnNotAllowed) from[size_t(fill[size_t(graph.Successor(e))]++)] = n;
    }
};

// The stop is walled in on the level: every route between it and the far stop leaves (or reaches) the
// stop's links through a link penalised under any costing. The walk runs from both ways of the stop's
// links over the level's allowed moves, along the graph's edges when the routes run as the level's
// search does from this stop, else against them; it takes in what it reaches and stops at such links.
// The moves within upper links and between levels are among the level's own.
bool WalledIn(SearchLevel& level, const StopRecord& stop, const StopRecord& far, bool alongEdges) {
    const RouteGraph* graph = level.Graph();
    const int32_t links = level.LinkCount();
    const int32_t nodes = 2 * links;
    if (graph == nullptr || links <= 0 || graph->LinkCount() != links || graph->NodeCount() != nodes)
        return false;
    const uint8_t* bits = level.PenaltyBits();
    const bool evaluated = level.PenaltiesEvaluated();
    std::vector<uint8_t> reached(size_t(nodes), 0);
    std::vector<int32_t> walk;
    for (int32_t slot = 0; slot < CandidateCount(stop); ++slot) {
        const int32_t n = level.NodeOfLink(uint32_t(stop.Grid[slot]), stop.Link[slot]);
        if (n < 0 || n >= links) return false;
        for (const int32_t node : {n, n + links}) {
            if (reached[size_t(node)]) continue;
            reached[size_t(node)] = 1;
            walk.push_back(node);
        }
    }
    auto take = [&](int32_t to) {
        if (to < 0 || to >= nodes || reached[size_t(to)] ||
            PenalisedUnderAnyCosting(bits[to % links], evaluated))
            return true;
        if (walk.size() >= kMaxWalledNodes) return false;
        reached[size_t(to)] = 1;
        walk.push_back(to);
        return true;
    };
    if (alongEdges) {
        for (size_t next = 0; next < walk.size(); ++next)
            for (int32_t e = graph->FirstEdge(walk[next]); e < graph->EndEdge(walk[next]); ++e)
                if (graph->Kind(e) != kTurnNotAllowed && !take(graph->Successor(e))) return false;
    } else {
        const IncomingMoves incoming(*graph);
        for (size_t next = 0; next < walk.size(); ++next) {
            const size_t node = size_t(walk[next]);
            for (int32_t i = incoming.offsets[node]; i < incoming.offsets[node + 1]; ++i)
                if (!take(incoming.from[size_t(i)])) return false;
        }
    }
    for (int32_t slot = 0; slot < CandidateCount(far); ++slot) {
        const int32_t n = level.NodeOfLink(uint32_t(far.Grid[slot]), far.Link[slot]);
        if (n >= 0 && n < links && (reached[size_t(n)] || reached[size_t(n + links)])) return false;
    }
    // Each walked link asked once.
    CDynArray<uint32_t> around{SearchLevel::kGridIdGrowBy};
    for (const int32_t node : walk) {
        const int32_t link = node % links;
        if (node >= links && reached[size_t(link)]) continue;
        if (!LinkMovesOnLevel(level, link, around)) return false;
    }
    return true;
}

// A level-0 level of the leg whose graph runs as the search mode asks and holds every candidate link
// of the stop, or null.
SearchLevel* LevelHoldingStop(const SearchLevelArray& levels, const StopRecord& stop, bool backward) {
    for (uint32_t i = 0; i < levels.Count(); ++i) {
        SearchLevel* level = levels.GetAt(i);
        if (level == nullptr || !IsLevelZero(*level) || level->Graph() == nullptr) continue;
        if (((level->LevelFlags() & kLevelForward) != 0) == backward) continue;
        bool holds = true;
        for (int32_t slot = 0; slot < CandidateCount(stop) && holds; ++slot)
            holds = level->NodeOfLink(uint32_t(stop.Grid[slot]), stop.Link[slot]) >= 0;
        if (holds) return level;
    }
    return nullptr;
}

} // namespace

// Both stops' links are clear, and one stop is walled in: a route starts on a clear link, ends on one,
// and passes a penalised link between. The upper levels only join segments between the two ends, and
// a joined segment holding a penalised link is penalised, so the route fails the check wherever its
// levels take it.
bool RouteLeg::PenalisedStretchUnavoidable(const CTrip& trip) const {
    const bool backward = SearchMode(trip) == RouteCostParams::kSearchBackward;
    const StopRecord& root = backward ? endStop : startStop;
    const StopRecord& other = backward ? startStop : endStop;
    if (!StopLinksClear(searchLevels, root) || !StopLinksClear(searchLevels, other)) return false;
    // The routes run from the root as the root's level searches; they run the other way from the
    // other stop.
    if (SearchLevel* level = LevelHoldingStop(searchLevels, root, backward))
        if (WalledIn(*level, root, other, true)) return true;
    if (SearchLevel* level = LevelHoldingStop(searchLevels, other, backward))
        if (WalledIn(*level, other, root, false)) return true;
    return false;
}

bool RouteLeg::ReentersClass5() const {
    return ReentersRun(segments.Data(), segments.Count(),
                       [](const RouteSegment& s) { return s.roadClass == kFerryClass; });
}

bool RouteLeg::ReentersPenalised() const {
    return ReentersRun(segments.Data(), segments.Count(),
                       [](const RouteSegment& s) { return s.penalised != 0; });
}

bool RouteLeg::AllClass8() const {
    const uint32_t n = segments.Count();
    if (n == 0) return false;
    for (uint32_t i = 0; i < n; ++i)
        if (segments[i].roadClass != kLocalClass) return false;
    return true;
}

int32_t RouteLeg::FirstZoneEntry() const {
    const uint32_t n = segments.Count();
    if (n == 0 || segments[0].zoneFlag) return kNoZoneEntry;
    for (uint32_t i = 1; i + 1 < n; ++i)
        if (segments[i].zoneFlag)
            return segments[i].jurisdiction == kZoneJurisdiction ? kZoneEntryJurisdiction : kZoneEntryOther;
    return kNoZoneEntry;
}

bool RouteLeg::IsDetourTooLong(const CTrip* trip) const {
    if (trip &&
        (trip->GetOption(TripOption::kHazType) != 0 || trip->GetOption(TripOption::kNationalNetwork) != 0 ||
         trip->GetOption(TripOption::kFiftyThreeFootRouting) != 0))
        return false;
    const double air = GeoDistance(startStop.Longitude, startStop.Latitude, endStop.Longitude,
                                   endStop.Latitude, kGeoUnitMiles);
    return air > kDetourMinAirMiles && distance > 0 && double(distance) > kDetourLimitPerAirMile * air;
}
