// The graph the shortest-path search runs on. Its nodes are directed links: with E links on the level,
// graph node d < E is link d driven from its node a to its node b, E + d the same link driven from b to
// a (a monument level has only E nodes, one per monument link). Its edges are the moves allowed from one
// directed link to the next through a junction, each with an edge-kind byte: the turn code of the move
// with its flags (TurnCodes.h), which the search prices through the turn-cost table of its cost set
// and by which it refuses moves of kind kTurnNotAllowed. In a reversed graph (the normal, backward
// search) an edge from d to e means that e is driven immediately before d.
//
// Compressed rows: the edges of node d are edges[offsets[d] .. offsets[d + 1]), each one 32-bit word
// holding the edge's kind in its low byte and the successor in the kTargetBits bits above it: the
// search reads a successor and its kind together, so one array costs it one cache line a node's edges
// where two cost two, and an edge takes 4 bytes instead of 5. The kind is the byte the search tests
// first, at no cost to take out. A graph of more than kMaxNodes nodes cannot be named in those bits
// and is not built (the build answers false). Built from a RouteGraphBuilder, or from the ready-made
// Form tables of the grids when a small reversed level has them (RouteGraphTables.cpp); tests state
// small graphs directly with BuildFromEdges.
//
// Memory: the two arrays come from the SearchMemory given (the Trip module's search heap); a failed
// allocation makes the build answer false, and what was allocated stays attached until the graph is
// freed or built again. A graph is built and read on one thread; no lock. A graph may instead read the
// arrays of a graph that nothing changes any more (ShareFrom: the graph cache's), held by reference
// count from any number of threads; it takes a copy of the edges of its own only when it marks kinds.
#pragma once

#include <cstdint>
#include <memory>

#include "trip/route/LevelGrids.h"
#include "trip/route/RouteGraphBuilder.h"
#include "trip/route/SearchMemory.h"

// One edge of a graph stated directly (BuildFromEdges).
struct RouteGraphEdge {
    int32_t from;
    int32_t to;
    uint8_t kind;
};

class RouteGraph {
public:
    static constexpr uint32_t kSuccessorsPerLink = 5; // first room of a monument level's successor array
    static constexpr uint32_t kTableGridLimit = 20;   // levels of this many grids never use the tables
    static constexpr int32_t kBuildFailed = -1;
    static constexpr uint32_t kKindBits = 8;
    static constexpr uint32_t kTargetBits = 32 - kKindBits;
    static constexpr int32_t kMaxNodes = int32_t(1) << kTargetBits;

    // An edge word's successor and kind, and the word of both.
    static int32_t EdgeTarget(uint32_t edge) { return int32_t(edge >> kKindBits); }
    static uint8_t EdgeKind(uint32_t edge) { return uint8_t(edge); }
    static uint32_t EdgeOf(int32_t target, uint8_t kind) { return uint32_t(target) << kKindBits | kind; }

    explicit RouteGraph(SearchMemory memory);
    RouteGraph(const RouteGraph&) = delete;
    RouteGraph& operator=(const RouteGraph&) = delete;

    // From the level flags (LevelGrids.h); vendor rules from the installed data set's vendor (neither
    // NAVTEQ nor TeleAtlas). The caller then builds.
    void SetFlags(uint8_t levelFlags);
    void SetFlags(uint8_t levelFlags, bool vendorRules);
    // The installed data set asks for the junction rules of its vendor.
    static bool InstalledDataHasVendorRules();

    // From the tables when reversed, neither monument nor pedestrian and the tables are usable, else
    // from the builder.
    bool Build(RouteGraphBuilder& builder);
    bool BuildFromBuilder(RouteGraphBuilder& builder);
    // The ready-made tables of the list's grids; false, leaving the graph untouched, when there are
    // kTableGridLimit grids or more, a table is missing, its sample of turn codes holds none, or a
    // table disagrees with the grid's links.
    bool BuildFromTables(const LevelGridList& grids, TripGridOpener opener = Trip_OpenGrid);
    // Nodes 0..nodeCount-1 with the edges given, each node's edges in the order given; linkCount is
    // what the graph reports as E. False for an edge naming a node outside the graph, more than
    // kMaxNodes nodes, or memory.
    bool BuildFromEdges(int32_t nodeCount, int32_t linkCount, const RouteGraphEdge* edges, uint32_t count);
    // A copy of another graph (its arrays, counts and flags) in this graph's memory. False on memory
    // failure, the graph then empty.
    bool CopyFrom(const RouteGraph& other);
    // Reads the other graph's arrays (counts and flags copied) until it is freed or built again; the
    // other must never change again. False, the graph as it was, when the other is null or shares in
    // turn.
    bool ShareFrom(std::shared_ptr<const RouteGraph> other);

    // Kind kTurnNotAllowed for the moves the grids' Turn Data rows forbid (both directions of the move
    // and the U-turn onto the from-link on the side where it matched).
    void ApplyTurnRestrictions(LevelGridList& grids, TripGridOpener opener);

    void FreeEdges();

    int32_t NodeCount() const {
        const size_t count = OffsetArray().Count();
        return count ? int32_t(count - 1) : 0;
    }
    int32_t EdgeCount() const { return m_edgeCount; }
    int32_t LinkCount() const { return m_linkCount; }
    const uint32_t* Edges() const { return EdgeArray().Data(); }
    const int32_t* Offsets() const { return OffsetArray().Data(); }
    int32_t Successor(int32_t edge) const { return EdgeTarget(EdgeArray()[size_t(edge)]); }
    uint8_t Kind(int32_t edge) const { return EdgeKind(EdgeArray()[size_t(edge)]); }
    // The link costing marks restricted moves in place: a shared graph's edges are copied first (null
    // when that copy could not be had).
    uint32_t* MutableEdges();
    int32_t FirstEdge(int32_t node) const { return OffsetArray()[size_t(node)]; }
    int32_t EndEdge(int32_t node) const { return OffsetArray()[size_t(node) + 1]; }
    // The kind of the edge from one node to another, or -1 when there is none.
    int32_t KindOf(int32_t from, int32_t to) const;
    bool Reversed() const { return m_reversed; }
    bool VendorRules() const { return m_vendorRules; }
    bool Monument() const { return m_monument; }
    bool Pedestrian() const { return m_pedestrian; }
    // The arrays the graph owns: a shared graph's others belong to the graph it shares.
    size_t Bytes() const { return m_edges.Bytes() + m_offsets.Bytes(); }
    bool Shared() const { return m_shared != nullptr; }
    const SearchMemory& Memory() const { return m_memory; }

    // The node numbers around an edge (E links): on a reversed graph the pair is first replaced by
    // (opposite of e, opposite of d); then the start and end node of the arriving directed link and
    // the end node of the leaving one.
    static void TransitionEnds(int32_t from, int32_t to, int32_t linkCount, const BuilderLink* links,
                               bool reversed, int32_t* start, int32_t* end, int32_t* leavingEnd);

private:
    // A road level's successor lists with the kind of every edge, from the road classes and headings
    // meeting at its junction: the edge count, or kBuildFailed.
    int32_t BuildRoadEdges(const RouteGraphBuilder& builder);
    // A monument level's successor lists, every kind 0: the edge count, or kBuildFailed.
    int32_t BuildMonumentSuccessors(const RouteGraphBuilder& builder);

    const SearchArray<int32_t>& OffsetArray() const { return m_shared ? m_shared->m_offsets : m_offsets; }
    const SearchArray<uint32_t>& EdgeArray() const {
        return m_shared && !m_edgesOwned ? m_shared->m_edges : m_edges;
    }

    SearchMemory m_memory;
    SearchArray<uint32_t> m_edges;
    SearchArray<int32_t> m_offsets;
    int32_t m_edgeCount = 0;
    int32_t m_linkCount = 0;
    bool m_reversed = false;
    bool m_vendorRules = false;
    bool m_monument = false;
    bool m_pedestrian = false;
    // Whose arrays this graph reads (its own empty), and whether it holds edges of its own beside them.
    std::shared_ptr<const RouteGraph> m_shared;
    bool m_edgesOwned = false;
};
