// One level of a leg's route search: the grids of one level and layer of the road hierarchy, their
// LevelGridList, the graph builder and the RouteGraph the search runs on. The leg keeps its levels so
// that a later search can take them up again; a level is owned by the leg's SearchLevelArray and
// destroyed through its destructor.
//
// The graph is built once per search of the level (BuildGraph, after the link costing has loaded the
// grids into the builder, or LoadGrids without costs) and kept until the leg frees it (FreeGraph) or the
// level is destroyed. Its memory is the Trip module's search heap. One thread; no lock. Failures:
// BuildGraph answers false and leaves the level without a graph.
#pragma once

#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "trip/TripGrid.h"
#include "trip/route/LevelGrids.h"
#include "trip/route/RouteGraph.h"
#include "trip/route/RouteGraphBuilder.h"
#include "trip/route/SearchMemory.h"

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
};
