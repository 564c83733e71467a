// The graph the shortest-path search runs on. Its nodes are directed links: with E links on the level,
// graph node d < E is link d driven from its node a to its node b, E + d the same link driven from b to
// a (a monument level has only E nodes, one per monument link). Its edges are the moves allowed from one
// directed link to the next through a junction, each with an edge-kind byte: the turn code of the move
// with its flags (TurnCodes.h), which the search prices through the turn-cost table of its cost set
// and by which it refuses moves of kind kTurnNotAllowed. In a reversed graph (the normal, backward
// search) an edge from d to e means that e is driven immediately before d.
//
// Compressed rows: successors of node d are successors[offsets[d] .. offsets[d + 1]), kinds[i] the
// kind of successors[i]. Built from a RouteGraphBuilder, or from the ready-made Form tables of the
// grids when a small reversed level has them (RouteGraphTables.cpp); tests state small graphs directly
// with BuildFromEdges.
//
// Memory: the three arrays come from the SearchMemory given (the Trip module's search heap); a failed
// allocation makes the build answer false, and what was allocated stays attached until the graph is
// freed or built again. A graph is built and read on one thread; no lock. A graph may instead read the
// arrays of a graph that nothing changes any more (ShareFrom: the graph cache's), held by reference
// count from any number of threads; it takes a copy of the kinds of its own only when it marks them.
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
    // what the graph reports as E. False for an edge naming a node outside the graph, or memory.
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

    void FreeSuccessors();
    void FreeKinds();

    int32_t NodeCount() const {
        const size_t count = OffsetArray().Count();
        return count ? int32_t(count - 1) : 0;
    }
    int32_t EdgeCount() const { return m_edgeCount; }
    int32_t LinkCount() const { return m_linkCount; }
    const int32_t* Successors() const { return SuccessorArray().Data(); }
    const int32_t* Offsets() const { return OffsetArray().Data(); }
    const uint8_t* Kinds() const { return KindArray().Data(); }
    // The link costing marks restricted moves in place: a shared graph's kinds are copied first (null
    // when that copy could not be had).
    uint8_t* MutableKinds();
    int32_t FirstEdge(int32_t node) const { return OffsetArray()[size_t(node)]; }
    int32_t EndEdge(int32_t node) const { return OffsetArray()[size_t(node) + 1]; }
    // The kind of the edge from one node to another, or -1 when there is none.
    int32_t KindOf(int32_t from, int32_t to) const;
    bool Reversed() const { return m_reversed; }
    bool VendorRules() const { return m_vendorRules; }
    bool Monument() const { return m_monument; }
    bool Pedestrian() const { return m_pedestrian; }
    // The arrays the graph owns: a shared graph's others belong to the graph it shares.
    size_t Bytes() const { return m_successors.Bytes() + m_offsets.Bytes() + m_kinds.Bytes(); }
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
    // A monument level's successor lists (every kind 0 is the caller's): the edge count, or kBuildFailed.
    int32_t BuildMonumentSuccessors(const RouteGraphBuilder& builder);

    const SearchArray<int32_t>& OffsetArray() const { return m_shared ? m_shared->m_offsets : m_offsets; }
    const SearchArray<int32_t>& SuccessorArray() const { return m_shared ? m_shared->m_successors : m_successors; }
    const SearchArray<uint8_t>& KindArray() const { return m_shared && !m_kindsOwned ? m_shared->m_kinds : m_kinds; }

    SearchMemory m_memory;
    SearchArray<int32_t> m_successors;
    SearchArray<int32_t> m_offsets;
    SearchArray<uint8_t> m_kinds;
    int32_t m_edgeCount = 0;
    int32_t m_linkCount = 0;
    bool m_reversed = false;
    bool m_vendorRules = false;
    bool m_monument = false;
    bool m_pedestrian = false;
    // Whose arrays this graph reads (its own empty), and whether it holds kinds of its own beside them.
    std::shared_ptr<const RouteGraph> m_shared;
    bool m_kindsOwned = false;
};
