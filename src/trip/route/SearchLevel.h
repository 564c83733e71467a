// One level of a leg's route search: the grids of one level and layer of the road hierarchy, their
// LevelGridList, the graph builder and the RouteGraph the search runs on. The leg keeps its levels so
// that a later search can take them up again; a level is owned by the leg's SearchLevelArray and
// destroyed through its destructor.
//
// The graph is built once per search of the level (BuildGraph, after the link costing has loaded the
// grids into the builder, or LoadGrids without costs) and kept until the leg frees it (FreeGraph) or the
// level is destroyed. Its memory is the Trip module's search heap. One thread; no lock. Failures:
// BuildGraph answers false and leaves the level without a graph.
//
// CostLinks (SearchLevelCosting.cpp) fills the per-link arrays (forward and reverse cost, length,
// jurisdiction, penalty bits) from the grid tables and the trip, loading the builder on the way; on a
// level marked for restrictions it reads the clock once and collects the timed turn restrictions and
// the closed link directions that apply now. The avoid flags come from one snapshot of the avoid store,
// so costing takes no lock per link. Missing rows read as the tables' default rows.
#pragma once

#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "dqorutil/TimeHelpers.h"
#include "trip/route/RouteRestrictions.h"
#include "trip/route/RouteSegment.h"
#include "trip/TripGrid.h"
#include "trip/route/LevelGrids.h"
#include "trip/route/RouteGraph.h"
#include "trip/route/RouteGraphBuilder.h"
#include "trip/route/SearchMemory.h"

class AvoidFavorSnapshot;
class CTrip;

// A turn from one link onto another that a timed or conditional Turn Data row forbids now (only the
// grid ids and links of the references are used).
struct TimedTurnRestriction {
    LinkRef from;
    LinkRef to;
};

// One direction of a link closed now: flag 1 closes node n, flag 0 node N + n.
struct ClosedLinkEntry {
    uint32_t gridId;
    uint16_t link;
    uint8_t flag;
};

// The links a leg starts and ends on, for the congestion-zone exemption of the costing.
struct CostingLeg {
    LinkRef start;
    LinkRef end;
};

class SearchLevel {
public:
    static constexpr uint32_t kGridIdGrowBy = 50;
    static constexpr int32_t kNoNode = -1;

    // Empty, or the description's grids, flags, level and rectangle with a grid list made from its ids.
    // The memory defaults to the Trip module's search heap.
    explicit SearchLevel(const LevelDescriptor* description = nullptr, bool tagged = false,
                         SearchMemory memory = SearchMemory(SearchMemory::ModuleHeap()),
                         TripGridOpener opener = Trip_OpenGrid);
    virtual ~SearchLevel();
    SearchLevel(const SearchLevel&) = delete;
    SearchLevel& operator=(const SearchLevel&) = delete;

    // A new builder with every grid of the list added in list order and the border nodes merged.
    // False when the builder could not be made.
    bool LoadGrids();
    // The builder made for this level's grids (the link costing loads them); the old one goes.
    RouteGraphBuilder* NewBuilder();
    // The graph made anew with the level's flags from the builder (from the grids' tables when the
    // flags allow it); unless keepBuilder, the builder goes afterwards. False without a builder or
    // when the graph could not be built.
    bool BuildGraph(bool keepBuilder = false);
    void FreeGraph();
    void FreeBuilder();

    // Costs every link of the level's grids into the per-link arrays (the builder is made anew and its
    // border nodes merged). Without a trip (null: the current trip) nothing is done and false answered.
    // The avoid flags come from the snapshot given, else from one taken of the module's store now.
    bool CostLinks(CTrip* trip = nullptr, const CostingLeg* leg = nullptr, const AvoidFavorSnapshot* avoid = nullptr);
    // Room for the per-link arrays of count links (their counts become count, new entries zero).
    bool ReserveLinks(int32_t count);

    // Time-dependent restrictions: evaluated only when the leg driver marks the level.
    void SetEvaluatesRestrictions(bool on) { m_evaluatesRestrictions = on; }
    bool EvaluatesRestrictions() const { return m_evaluatesRestrictions; }
    void ReadClock() { m_clock = ReadSearchClock(); }
    const CalendarTime& Clock() const { return m_clock; }
    void CollectTimedTurnRestrictions(const RestrictionViews& views, uint32_t gridId, int32_t linkCount,
                                      int32_t vehicleType, const CTrip& trip);
    // Penalty bits (0 or 4) of the link's special restrictions; closures that apply now are appended.
    uint8_t ApplySpecialRestrictions(const RestrictionViews& views, uint32_t gridId, uint16_t link,
                                     int32_t vehicleType, const CTrip& trip);
    // Both nodes of t's link: every out-edge onto f's link gets the marked bit (nodes below N; -1 none).
    void MarkRestrictedTurns(int32_t fromNode, int32_t toNode);
    const CDynArray<TimedTurnRestriction>& TimedTurns() const { return m_timedTurns; }
    const CDynArray<ClosedLinkEntry>& ClosedLinks() const { return m_closedLinks; }
    void ClearRestrictionLists();

    int32_t LinkCount() const { return m_linkCount; }
    const int32_t* ForwardCosts() const { return m_forwardCost.Data(); }
    const int32_t* ReverseCosts() const { return m_reverseCost.Data(); }
    const int32_t* LinkLengths() const { return m_length.Data(); }
    const uint8_t* Jurisdictions() const { return m_jurisdiction.Data(); }
    const uint8_t* PenaltyBits() const { return m_penalty.Data(); }

    // The link's node on this level (its first direction; + the link count is the second), or -1
    // when the link is not on the level.
    int32_t NodeOfLink(uint32_t gridId, int32_t link) const;

    const CDynArray<int32_t>& GridIds() const { return m_gridIds; }
    uint8_t LevelFlags() const { return m_levelFlags; }
    uint8_t LevelNumber() const { return m_levelNumber; }
    uint32_t LevelGridId() const { return m_levelGridId; }
    const int32_t* Rect() const { return m_rect; }
    bool Tagged() const { return m_tagged; }
    LevelGridList& Grids() { return m_grids; }
    const LevelGridList& Grids() const { return m_grids; }
    RouteGraphBuilder* Builder() const { return m_builder; }
    RouteGraph* Graph() const { return m_graph; }

private:
    CDynArray<int32_t> m_gridIds{kGridIdGrowBy};
    uint8_t m_levelFlags = 0;
    uint8_t m_levelNumber = 0;
    uint32_t m_levelGridId = 0;
    int32_t m_rect[4] = {};
    LevelGridList m_grids;
    bool m_tagged;
    SearchMemory m_memory;
    TripGridOpener m_opener;
    RouteGraphBuilder* m_builder = nullptr;
    RouteGraph* m_graph = nullptr;

    bool m_evaluatesRestrictions = false;
    CalendarTime m_clock{};
    CDynArray<TimedTurnRestriction> m_timedTurns;
    CDynArray<ClosedLinkEntry> m_closedLinks;
    int32_t m_linkCount = 0;
    SearchArray<int32_t> m_forwardCost{m_memory};
    SearchArray<int32_t> m_reverseCost{m_memory};
    SearchArray<int32_t> m_length{m_memory};
    SearchArray<uint8_t> m_jurisdiction{m_memory};
    SearchArray<uint8_t> m_penalty{m_memory};
};
