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

#include <climits>
#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "dqorutil/TimeHelpers.h"
#include "trip/route/RouteRestrictions.h"
#include "trip/route/RouteSegment.h"
#include "trip/TripGrid.h"
#include "trip/route/LevelGrids.h"
#include "trip/route/NodeHeap.h"
#include "trip/route/RouteGraph.h"
#include "trip/route/RouteGraphBuilder.h"
#include "trip/route/SearchMemory.h"

class AvoidFavorSnapshot;
class CTrip;
class RouteLeg;
class RouteCostParams;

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

// Shortest-path search state: one start point of a level's search. Kind kSeedBothWays may be left in
// both directions of its link (MirrorSeeds adds the opposite direction before the search).
struct SearchSeed {
    uint8_t kind;
    uint8_t tag;             // index of the level that produced it; kSeedFromStop for a stop
    uint16_t position;       // entry position on the node's link (above 10000 reads as 10000)
    uint16_t secondPosition; // position on the link in the producing level, for the read-back
    int32_t node;
    int32_t origin;          // node of the producing level, -1 for a stop
    int32_t cost;            // label given to the node
};

// Sees a search as it runs (tests): each node as it leaves the heap, with its label.
using SearchTraceFn = void (*)(void* context, int32_t node, int32_t label);

// What the last search did.
struct SearchStats {
    int64_t settled = 0;  // nodes taken from the heap
    int64_t improved = 0; // labels lowered over an edge
};

class SearchLevel {
public:
    static constexpr uint32_t kGridIdGrowBy = 50;
    static constexpr int32_t kNoNode = -1;
    static constexpr uint32_t kClosedNodeGrowBy = 8;
    static constexpr uint32_t kFirstSeeds = 10;
    static constexpr uint32_t kSeedGrowBy = 250;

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
    // border nodes merged); a grid the builder leaves out is left out of the arrays too, so that they
    // keep the builder's link numbers. Without a trip (null: the current trip) nothing is done and false
    // answered.
    // The avoid flags come from the snapshot given, else from one taken of the module's store now.
    bool CostLinks(CTrip* trip = nullptr, const CostingLeg* leg = nullptr, const AvoidFavorSnapshot* avoid = nullptr);
    // Room for the per-link arrays of count links (their counts become count, new entries zero).
    bool ReserveLinks(int32_t count);

    // Time-dependent restrictions: evaluated only when the leg driver marks the level.
    void SetEvaluatesRestrictions(bool on) { m_evaluatesRestrictions = on; }
    bool EvaluatesRestrictions() const { return m_evaluatesRestrictions; }
    // The penalty bits were last costed with the restrictions evaluated (a kept level may have been
    // marked again since without being costed again).
    bool PenaltiesEvaluated() const { return m_penaltiesEvaluated; }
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

    // Path read-back (SearchLevelReadBack.cpp): the route from a node of this level along the
    // predecessors to a seed, appended to the leg as segments of real links in driving order (the walk
    // of a backward search; without backward the walk runs against the driving order and the caller
    // turns the list round), with the multi-link restrictions of the level's grids checked on the way.
    static constexpr int32_t kReadBackUnreached = -2;  // the start node was -2, or the walk met -1
    static constexpr int32_t kReadBackRestricted = -8; // a restricted sequence: marked, search again
    static constexpr int32_t kRestrictionPassed = 1;
    static constexpr int8_t kNoSeed = -1;
    // The seed node reached, or one of the two codes above. With collect, the restrictions are
    // collected first; with a reference route and *referenceIndex >= 0 (a backward walk), runs of the
    // reference's segments that match a node are copied instead of read again, *referenceIndex
    // following them (-1 once they stop matching). Reaching the seed clears the level's restriction
    // lists (the next preparation makes them again).
    int32_t ReadBack(int32_t startNode, uint16_t startPosition, const CTrip& trip, RouteLeg& leg,
                     const CDynArray<RouteSegment>* reference, int32_t* referenceIndex, bool backward,
                     bool collect);
    // The first seed on the node: its tag as a signed byte (kNoSeed when the node has none) and its
    // origin (-1 when none), position and second position.
    int8_t FindSeed(int32_t node, int32_t* origin, uint16_t* position, uint16_t* secondPosition) const;
    // The sequences of the level's Turn Data rows that apply to the trip's vehicle, each as the list of
    // the links it runs over (levels 0 to 2 only).
    void CollectMultiLinkRestrictions(const CTrip& trip);
    // One more link of the route: kRestrictionPassed, or kReadBackRestricted when it completes a
    // sequence (whose move from its third-last to its second-last link is then marked in the graph,
    // unless the no-mark flag is set).
    int32_t CheckMultiLinkRestrictions(uint32_t gridId, uint16_t link);
    uint32_t MultiLinkRestrictionCount() const { return m_multiLinks.Count(); }
    // The links of restriction k and their count (null past the last).
    const LinkRef* MultiLinkRestriction(uint32_t k, uint32_t* count) const;
    void SetNoMark(bool on) { m_noMark = on; }
    bool NoMark() const { return m_noMark; }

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

    // Shortest-path search (SearchLevelRun.cpp) and level set-up (SearchLevelPrepare.cpp).
    static constexpr int32_t kSearchDone = 0;
    static constexpr int32_t kSearchNoMemory = -1;   // also: the graph could not be built
    static constexpr int32_t kSearchNoSeeds = -3;
    static constexpr int32_t kSearchNoBuilder = -7;
    static constexpr int32_t kUnreached = 0x7F7F7F7F; // label of an unreached node, weight of a closed edge
    static constexpr int32_t kSeedNode = -2;          // predecessor of a seed
    static constexpr uint16_t kFullPosition = 10000;
    static constexpr uint8_t kSeedOneWay = 0;
    static constexpr uint8_t kSeedBothWays = 1;
    static constexpr uint8_t kSeedFromStop = 0xFF;
    static constexpr uint8_t kUnmarked = 0xFF;
    static constexpr uint8_t kOnMonumentPath = 1;

    // Costs, graph, restrictions, cleared labels: 0, or kSearchNoMemory.
    int32_t Prepare(CTrip* trip, const CostingLeg* leg = nullptr, const AvoidFavorSnapshot* avoid = nullptr);
    // New level flags from a search mode (0 forward), forward-only and pedestrian; a change rebuilds the
    // graph from the builder (without one the level is left without a graph).
    void SetFlags(uint32_t mode, bool forwardOnly, bool pedestrian);
    // An empty graph with the level's flags in place of the old one (null on memory failure); tests
    // state graphs through it.
    RouteGraph* NewGraph();
    // The same with the vendor rules given rather than read from the installed data set again.
    RouteGraph* NewGraph(bool vendorRules);
    // Every array of the level: per-link, per-node and marks.
    void FreeArrays();

    // The search from the level's seeds: the graph made when missing, seeds mirrored, labels seeded.
    int32_t Run(CTrip& trip);
    int32_t Run(RouteCostParams& params, bool m2mRouting);
    // The Dijkstra pass over the current labels: kSearchDone or kSearchNoMemory.
    int32_t Search(CTrip& trip);
    int32_t Search(RouteCostParams& params, bool m2mRouting);
    // False when the seed list could not grow. Inline and copied member by member: a hand-over adds
    // thousands of seeds a level, each made just before, and a copy in one wide load would wait for the
    // narrow stores that made it.
    bool AddSeed(const SearchSeed& seed) {
        Finished();
        m_runKept = false;
        // Most levels get a few seeds: the first room is small, the array's growth does the rest.
        if (m_seeds.Capacity() == 0 && !m_seeds.Reserve(kFirstSeeds)) return false;
        SearchSeed* slot = m_seeds.AppendSlot(kSeedGrowBy);
        if (!slot) return false;
        slot->kind = seed.kind;
        slot->tag = seed.tag;
        slot->position = seed.position;
        slot->secondPosition = seed.secondPosition;
        slot->node = seed.node;
        slot->origin = seed.origin;
        slot->cost = seed.cost;
        return true;
    }
    void MirrorSeeds();
    void ClearSeeds() {
        Finished();
        m_runKept = false;
        m_seeds.Clear();
    }
    // The next Run may take over the search of a level the leg's plan has just replaced (its twin in
    // the search before): when everything that search read is what this one would read now, its
    // labels are what this one would leave, so they are taken instead of searched again. The offer
    // lasts one Run; null offers none.
    void OfferTwin(SearchLevel* twin) { m_twin = twin; }
    // The last Run took its labels over from a twin.
    bool TookOverTwin() const { return m_tookOver; }
    // The places the caller weighs once the next Run is over (the other stop's candidates): it takes
    // the cheapest of CostAt + extra over group 0, the first on a tie, and only when none of those is
    // reached the cheapest of group 1. A run from cleared labels pauses as soon as that choice is
    // settled: a group-0 place has left the heap and every group-0 place still in it or unreached
    // would cost more than it even at the heap's least label. StopCostAt answers for the places while
    // paused (kUnreached for one that cannot be chosen); whatever reads any other node's label,
    // predecessor, entry position or kind, changes the seeds, searches again, marks turns or drops
    // the graph finishes the search first: taken up again from the heap it paused with (its nodes are
    // kept, 4 bytes each), priced from the selection it started from, so every reader sees what the
    // whole search leaves. A level with a weight below 0 is searched whole. Run forgets
    // the places once its search is over or finished.
    struct StopChoice {
        int32_t node;
        uint16_t position;
        uint8_t group; // 0 or 1
        int64_t extra;
    };
    static constexpr uint32_t kMaxStopChoices = 8;
    // More than kMaxStopChoices places: none kept, the search runs whole.
    void SetStopChoices(const StopChoice* choices, uint32_t count);
    int32_t StopCostAt(int32_t node, uint32_t position) const;
    // The paused search finished unless it paused for exactly these group-0 places (in this order):
    // StopCostAt's answers hold only for the places the pause was decided on.
    void FinishUnlessPausedFor(const StopChoice* choices, uint32_t count) const;
    bool SearchPaused() const { return m_paused; }
    // Bytes a paused search keeps to be taken up again (0 when none is paused).
    size_t PausedBytes() const { return m_paused ? m_pausedQueue.Bytes() : 0; }
    // Node arrays grown to the node count, then cleared: kSearchDone or kSearchNoMemory (every
    // array of the level freed).
    int32_t ReserveNodes();
    void ResetLabels();
    // Cost of reaching a position on the node's link: the label when unreached or the link's cost is
    // unknown, -1 behind the node's entry position or without labels.
    int32_t CostAt(int32_t node, uint32_t position) const;
    // CostAt past its checks, from the node's label, its link's cost and its entry position; inline,
    // as a hand-over prices every junction row it reads.
    static int32_t CostOnLink(int32_t label, int32_t linkCost, uint16_t entry, uint32_t position) {
        if (label >= kUnreached || linkCost == -1) return label;
        const int32_t d = int32_t(position > kFullPosition ? kFullPosition : position) - int32_t(entry);
        if (d < 0) return -1;
        const int64_t total =
            int64_t(label) + int64_t(WeightOf(double(d) * double(linkCost) * kPositionScale));
        return total >= kUnreached ? kUnreached : int32_t(total);
    }
    static constexpr double kPositionScale = 0.0001; // a position's share of its link
    // A weight computed in doubles as an integer; values no int32 holds are clamped rather than converted.
    static int32_t WeightOf(double value) {
        const double rounded = value + 0.5;
        if (rounded >= double(kUnreached)) return kUnreached;
        if (rounded <= double(INT32_MIN)) return INT32_MIN;
        return int32_t(rounded);
    }
    // Nodes of the level: N on a forward-only level, else 2N.
    int32_t NodeCount() const { return (m_levelFlags & kLevelMonument) ? m_linkCount : 2 * m_linkCount; }
    int32_t NodeCapacity() const { return m_nodeCapacity; }
    // Cost of the node's link in the node's direction, over the cost arrays as they stand: a caller
    // reading many (a hand-over, one or two a row) takes the view once, so the level's members are
    // not read again after each of its stores.
    struct NodeLinkCosts {
        const int32_t* forward;
        const int32_t* reverse;
        int32_t links;

        int32_t operator()(int32_t node) const {
            return node < links ? forward[node] : reverse[node - links];
        }
    };
    NodeLinkCosts LinkCostsByNode() const {
        return {m_forwardCost.Data(), m_reverseCost.Data(), m_linkCount};
    }
    int32_t NodeLinkCost(int32_t node) const { return LinkCostsByNode()(node); }
    bool LabelsReset() const { return m_labelsReset; }

    const int32_t* Predecessors() const { return Finished().m_predecessor.Data(); }
    const int32_t* Labels() const { return Finished().m_label.Data(); }
    const uint16_t* EntryPositions() const { return Finished().m_entryPosition.Data(); }
    const int8_t* PredecessorKinds() const { return Finished().m_predecessorKind.Data(); }
    int32_t Predecessor(int32_t node) const { return Finished().m_predecessor[size_t(node)]; }
    int32_t Label(int32_t node) const { return Finished().m_label[size_t(node)]; }
    uint16_t EntryPosition(int32_t node) const { return Finished().m_entryPosition[size_t(node)]; }
    int8_t PredecessorKind(int32_t node) const { return Finished().m_predecessorKind[size_t(node)]; }

    const SearchSeed* Seeds() const { return m_seeds.Data(); }
    int32_t SeedCount() const { return int32_t(m_seeds.Count()); }
    SearchSeed* MutableSeeds() { return Changed().m_seeds.Data(); }
    CDynArray<int32_t>& ClosedNodes() { return Changed().m_closedNodes; }
    const CDynArray<int32_t>& ClosedNodes() const { return m_closedNodes; }

    // Per-link costs written directly (tests, and levels stated without grids): ReserveLinks first.
    void SetLinkCount(int32_t count) { m_linkCount = count; }
    int32_t* MutableForwardCosts() { return Changed().m_forwardCost.Data(); }
    int32_t* MutableReverseCosts() { return Changed().m_reverseCost.Data(); }
    int32_t* MutableLinkLengths() { return m_length.Data(); }
    uint8_t* MutableJurisdictions() { return Changed().m_jurisdiction.Data(); }
    uint8_t* MutablePenaltyBits() { return m_penalty.Data(); }

    // Mark bytes, one per node (kUnmarked, kOnMonumentPath, 0 walked).
    void ResetMarks();
    void MarkMonumentPaths();
    const uint8_t* Marks() const { return m_marks.Count() ? m_marks.Data() : nullptr; }

    void SetTrace(SearchTraceFn fn, void* context) {
        m_trace = fn;
        m_traceContext = context;
    }
    const SearchStats& Stats() const { return m_stats; }
    const SearchMemory& Memory() const { return m_memory; }
    TripGridOpener Opener() const { return m_opener; }

private:
    // The per-link arrays at count links; the new entries zero, or left for the caller to write.
    bool GrowLinks(int32_t count, bool zeroed);
    // CostLinks, with the builder loaded on the way or (a graph taken from the cache) without one.
    bool Cost(CTrip* trip, const CostingLeg* leg, const AvoidFavorSnapshot* avoid, bool loadBuilder);

    // The heap's nodes kept as the search pauses; false (none kept) without memory.
    bool KeepPausedQueue(const NodeHeap& heap);
    // What the main loop reads of a node besides its label, side by side, so that a settled node and
    // each target of its edges take one line for them rather than one in each of four arrays: made
    // for each search from the level's arrays and graph (which the loop never writes).
    struct SettleNode {
        int32_t linkCost; // of the node's link in the node's direction
        uint16_t entry;
        uint8_t set; // cost set (kClosedNode: none of the node's edges may be taken)
        int32_t firstEdge; // the node's edges end at the next node's first
    };
    // Each node's cost set and the turn prices of each set: prices[256 * set + kind].
    struct TurnPrices {
        explicit TurnPrices(SearchMemory memory) : nodes(memory), prices(memory) {}
        // The sets written by PriceTurns, the rest by Settle; one past the last node.
        SearchArray<SettleNode> nodes;
        SearchArray<double> prices;
    };
    static constexpr uint8_t kClosedNode = 0xFF;
    // The cost set of every node's jurisdiction and its turn prices; false without memory. *negative
    // tells whether some edge might weigh less than 0.
    bool PriceTurns(RouteCostParams& params, bool m2mRouting, TurnPrices& turns, bool* negative);
    // The main loop until the heap is empty, or with mayPause until the choice among the stop places
    // is settled. Edges are priced as their node leaves the heap.
    void Settle(TurnPrices& turns, NodeHeap& heap, bool mayPause);
    // Settle's loop, with or without asking ahead for the labels the next root's edges compare.
    template <bool kPrefetchNext> void SettleLoop(SettleNode* node, const double* prices, NodeHeap& heap, bool mayPause);
    // CostAt over the labels as they stand, paused or not.
    int32_t CostAtNow(int32_t node, uint32_t position) const;
    // The paused search's place of that node and position, or -1.
    int32_t PausedChoice(int32_t node, uint32_t position) const;
    // The search may pause once the heap's least label is above this: every group-0 place then either
    // settled or dearer than the best settled one. INT64_MAX while none is settled or a place's link
    // cost could subtract; INT64_MIN when every group-0 place is settled.
    int64_t PauseBound() const;
    // The paused search finished (a no-op when none is paused); reading is logically const.
    const SearchLevel& Finished() const {
        if (m_paused) const_cast<SearchLevel*>(this)->FinishSearch();
        return *this;
    }
    SearchLevel& Finished() {
        if (m_paused) FinishSearch();
        return *this;
    }
    // Finished, for a caller about to change what the search read: its labels are no longer a twin's.
    SearchLevel& Changed() {
        m_runKept = false;
        return Finished();
    }
    void FinishSearch();
    int32_t RunSeeded(RouteCostParams& params, bool m2mRouting);
    // The seeds' labels, predecessors and entry positions written.
    void SeedLabels();
    // Turn prices, the heap from the seeds and the main loop; false without memory.
    bool SearchSeeded(RouteCostParams& params, bool m2mRouting, bool mayPause);
    // Turn prices, the heap the search paused with and the main loop to its end; false without memory
    // (the labels are then as the pause left them).
    bool SearchResumed(RouteCostParams& params, bool m2mRouting);
    // The paused search forgotten: its labels are about to be cleared or freed.
    void DropPausedSearch();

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
    bool m_penaltiesEvaluated = false;
    CalendarTime m_clock{};
    CDynArray<TimedTurnRestriction> m_timedTurns;
    CDynArray<ClosedLinkEntry> m_closedLinks;
    // Path read-back: the multi-link restrictions, their links one after another.
    struct MultiLinkEntry {
        uint32_t first;   // index of its first link in m_multiLinkRefs
        uint32_t count;   // links of the sequence
        uint32_t matched; // links of the route matched so far
    };
    CDynArray<LinkRef> m_multiLinkRefs;
    CDynArray<MultiLinkEntry> m_multiLinks;
    bool m_noMark = false;
    bool m_gridRefused = false; // the last costing's builder left a grid out
    int32_t m_linkCount = 0;
    SearchArray<int32_t> m_forwardCost{m_memory};
    SearchArray<int32_t> m_reverseCost{m_memory};
    SearchArray<int32_t> m_length{m_memory};
    SearchArray<uint8_t> m_jurisdiction{m_memory};
    SearchArray<uint8_t> m_penalty{m_memory};

    // Shortest-path search state.
    int32_t m_nodeCapacity = 0;
    SearchArray<int32_t> m_predecessor{m_memory};
    SearchArray<int32_t> m_label{m_memory};
    SearchArray<uint16_t> m_entryPosition{m_memory};
    SearchArray<int8_t> m_predecessorKind{m_memory};
    SearchArray<uint8_t> m_marks{m_memory};
    SearchArray<SearchSeed> m_seeds{m_memory};
    CDynArray<int32_t> m_closedNodes{kClosedNodeGrowBy};
    bool m_labelsReset = true;
    // The places set for the next Run, and those of the search running or paused (with whether each
    // has left the heap).
    StopChoice m_nextChoices[kMaxStopChoices] = {};
    uint32_t m_nextChoiceCount = 0;
    StopChoice m_choices[kMaxStopChoices] = {};
    bool m_choiceSettled[kMaxStopChoices] = {};
    uint32_t m_choiceCount = 0;
    // A cost selection (RouteCostParams::Selection) held apart from that header.
    struct SelectionCopy {
        bool selected = false;
        uint32_t setIndex = 0;
        int32_t jurisdiction = 0;
        bool operator==(const SelectionCopy&) const = default;
    };
    static SelectionCopy CopyOf(const RouteCostParams& params);
    static void Restore(RouteCostParams& params, const SelectionCopy& copy);
    // A paused search: its heap's nodes in order (empty when they could not be kept: the finish then
    // searches again from the seeds), and what its weights were priced from.
    bool m_paused = false;
    SearchArray<int32_t> m_pausedQueue{m_memory};
    bool m_pausable = false; // the search running started from cleared labels
    RouteCostParams* m_pausedParams = nullptr;
    // The cost parameters' selection the search started from.
    SelectionCopy m_pausedStart{};
    bool m_pausedM2m = false;
    SearchTraceFn m_trace = nullptr;
    void* m_traceContext = nullptr;
    SearchStats m_stats;

    // What the last run from cleared labels started from and left, for a later level taking it over:
    // while m_runKept, the labels are that run's (seeds, marks and resets clear it).
    bool SearchesAsTwin(const SearchLevel& twin, const RouteCostParams& params, bool m2mRouting) const;
    void TakeSearchFrom(SearchLevel& twin, RouteCostParams& params);
    SearchLevel* m_twin = nullptr;
    bool m_tookOver = false;
    bool m_runKept = false;
    bool m_runM2m = false;
    uint32_t m_runSetCount = 0;
    SelectionCopy m_runStart{};
    SelectionCopy m_runEnd{};
    StopChoice m_runChoices[kMaxStopChoices] = {};
    uint32_t m_runChoiceCount = 0;
};

// Level hand-over (SearchLevelPrepare.cpp): seeds of target from the labels of source (the level of
// index sourceIndex in the leg's chain); each answers the number of usable pairs found.
constexpr int32_t kHandOverDescending = 1; // the source lies in the higher layer
constexpr int32_t kHandOverRising = 2;     // the source lies on the rising side
int32_t HandOverByJunctions(SearchLevel& source, int32_t sourceIndex, SearchLevel& target, int32_t direction,
                            TripGridRectSource rects = Trip_GridRect);
int32_t HandOverByMonuments(SearchLevel& source, int32_t sourceIndex, SearchLevel& target, int32_t direction);
int32_t HandOverSameLayer(SearchLevel& source, int32_t sourceIndex, SearchLevel& target);
