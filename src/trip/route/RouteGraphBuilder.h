// The road data of one search level gathered for its route graph: grid by grid, the junction nodes and
// road links (or, on a monument level, the monuments and the monument links between them), then the
// grids stitched together by merging border nodes that lie on the same point. RouteGraph (RouteGraph.h)
// turns a builder into the graph the search runs on.
//
// Node and link numbers are level-wide: a grid's links follow those of the grids added before it, in
// the order of the level's LevelGridList, which the builder shares with its search level and fills
// with each grid's counts. Above level 0 the links, nodes and turn rows of a grid come from the cell's
// layer-2 grid (its core links), the road classes at their ends from the layer-1 links they are made of.
//
// Map data is outside input. A grid whose tables disagree with its links (a Link Angle table of
// another row count than Link Base, which also shows "Error!  Base and Angle attribute mismatch (%ld)";
// a link naming a node its grid does not hold; above level 0 a Core Links table of another row count,
// or a core link made of layer-1 links that are not there) adds no links and no nodes: the graph is
// built without it, and no number in the builder points outside its arrays. A grid without a table it
// needs adds nothing, silently.
//
// Memory: every array comes from the SearchMemory given (the Trip module's search heap). An
// allocation failure drops the grid being added (its counts are recorded as 0) and is answered as
// false. One owner on one thread; no lock.
#pragma once

#include <cstdint>

#include "trip/TripGrid.h"
#include "trip/route/LevelGrids.h"
#include "trip/route/SearchMemory.h"

struct BuilderNode {
    int32_t x; // longitude, micro-degrees
    int32_t y; // latitude, micro-degrees
    uint16_t value;
    uint8_t border; // non-zero: on the grid's border, may appear again in a neighbouring grid
    uint8_t spare;
};

// Direction bits of a BuilderLink.
constexpr uint8_t kLinkOpenAToB = 0x01;
constexpr uint8_t kLinkOpenBToA = 0x02;

struct BuilderLink {
    int32_t nodeA;
    int32_t nodeB;
    uint8_t classA; // road class at node a, 0..15
    uint8_t classB;
    uint8_t directions; // kLinkOpenAToB | kLinkOpenBToA; 0 closed both ways
    uint32_t length;    // thousandths of a mile (Link Info)
    uint16_t angleA;    // heading in degrees leaving node a towards b
    uint16_t angleB;    // heading in degrees arriving at node b from a
};

// Monument mode: the grid and M2M Link row of a link.
struct BuilderLinkRef {
    uint32_t gridId;
    uint16_t row;
};

struct SharedNodeEntry {
    int32_t node;
    int32_t x;
    int32_t y;
};

// Where a monument lies: the point at a fraction of its link. The default places it on the straight
// line between the link's two nodes, which is the same point in every grid that names the monument,
// so that merging border monuments still finds them equal.
using MonumentPointFn = void (*)(uint32_t gridId, uint32_t link, double fraction, int32_t* x, int32_t* y,
                                 TripGridOpener opener);
void MonumentPointOnChord(uint32_t gridId, uint32_t link, double fraction, int32_t* x, int32_t* y,
                          TripGridOpener opener);

class RouteGraphBuilder {
public:
    static constexpr uint32_t kSharedNodeGrowBy = 100;
    // Link Angle stores headings in units of 2 degrees.
    static constexpr uint16_t kDegreesPerAngleUnit = 2;

    // The list is the search level's and must outlive the builder.
    RouteGraphBuilder(LevelGridList& grids, bool monument, SearchMemory memory,
                      TripGridOpener opener = Trip_OpenGrid);
    RouteGraphBuilder(const RouteGraphBuilder&) = delete;
    RouteGraphBuilder& operator=(const RouteGraphBuilder&) = delete;

    // Links first (their node numbers start at the node count before this grid), then nodes, then the
    // grid's counts into the list. False when the grid was left out (refused, or out of memory); its
    // counts are then 0.
    bool AddGrid(uint32_t gridId);
    // After the last grid: nodes on the same point become one (the first of each run).
    void MergeSharedNodes();
    void FreeNodes();
    void FreeLinks();

    // The rows loaded into the builder from one grid, or -1 when the grid is refused (its tables
    // disagree with its links, or memory ran out); nothing of a refused grid stays.
    int32_t LoadLinks(uint32_t gridId);
    int32_t LoadNodes(uint32_t gridId);

    void SetMonumentPoint(MonumentPointFn fn) { m_monumentPoint = fn; }

    LevelGridList& Grids() const { return m_grids; }
    bool Monument() const { return m_monument; }
    int32_t NodeCount() const { return int32_t(m_nodes.Count()); }
    int32_t LinkCount() const { return int32_t(m_links.Count()); }
    const BuilderNode* Nodes() const { return m_nodes.Data(); }
    const BuilderLink* Links() const { return m_links.Data(); }
    const BuilderLinkRef* LinkRefs() const { return m_linkRefs.Data(); }
    uint32_t SharedNodeCount() const { return uint32_t(m_shared.Count()); }
    const SearchMemory& Memory() const { return m_memory; }
    TripGridOpener Opener() const { return m_opener; }
    size_t Bytes() const;

private:
    int32_t LoadMonumentLinks(uint32_t gridId);
    // The grid's own links and nodes, read from its layer-2 grid (core), already open.
    int32_t LoadRoadLinks(uint32_t gridId, const GridRef& core);
    int32_t LoadMonumentNodes(uint32_t gridId);
    int32_t LoadRoadNodes(const GridRef& core);
    bool AppendNode(const BuilderNode& node);
    void ReserveForLevel();
    bool TakePointTable(size_t entries);
    bool FindOrEnterPoint(size_t entry, int32_t* first);
    void MergeGrid(int32_t nodeBase, size_t linksBefore, size_t sharedBefore);
    void DropLinksFrom(size_t count);

    LevelGridList& m_grids;
    bool m_monument;
    SearchMemory m_memory;
    TripGridOpener m_opener;
    MonumentPointFn m_monumentPoint = MonumentPointOnChord;
    bool m_levelReserved = false;
    SearchArray<BuilderNode> m_nodes;
    SearchArray<BuilderLink> m_links;
    SearchArray<BuilderLinkRef> m_linkRefs;
    SearchArray<SharedNodeEntry> m_shared;
    // The points of the border nodes met so far, while grids are merged as they are added (see
    // MergeGrid): open addressing, a slot holding one more than the number of the first border node
    // on its point, 0 when free.
    SearchArray<uint32_t> m_points;
    int m_pointShift = 0;
    size_t m_mergedShared = 0; // border nodes merged as they came; the rest wait for MergeSharedNodes
    bool m_merging = false;
    SearchArray<int32_t> m_gridMap; // one grid's nodes as merged, while its links are renumbered
};
