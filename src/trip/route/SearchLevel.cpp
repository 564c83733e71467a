/*
 * Manages the life of a level's grid list, graph builder and route graph. The builder is filled
 * from the grids, the graph is built from the builder, and the builder is then normally freed. The
 * level owns both, and making a new one frees the old.
 */
#include "trip/route/SearchLevel.h"

#include "dqorutil/CHeap.h"

SearchLevel::SearchLevel(const LevelDescriptor* description, bool tagged, SearchMemory memory,
                         TripGridOpener opener)
    : m_tagged(tagged), m_memory(memory), m_opener(opener) {
    if (!description) return;
    for (uint32_t i = 0; i < description->gridIds.Count(); ++i)
        m_gridIds.Append(int32_t(description->gridIds[i]));
    m_levelFlags = description->levelFlags;
    m_levelNumber = description->levelNumber;
    m_levelGridId = description->levelGridId;
    for (int i = 0; i < 4; ++i)
        m_rect[i] = description->rect[i];
    m_grids.Init(description->gridIds.Data(), description->gridIds.Count());
}

SearchLevel::~SearchLevel() {
    // Must come before FreeGraph, which finishes a paused search: dropping it here avoids running
    // a search whose labels are about to be destroyed.
    DropPausedSearch();
    FreeGraph();
    FreeBuilder();
}

RouteGraphBuilder* SearchLevel::NewBuilder() {
    FreeBuilder();
    m_builder = HeapNew<RouteGraphBuilder>(m_grids, (m_levelFlags & kLevelMonument) != 0, m_memory, m_opener);
    return m_builder;
}

bool SearchLevel::LoadGrids() {
    RouteGraphBuilder* builder = NewBuilder();
    if (!builder) return false;
    for (uint32_t k = 0; k < m_grids.Count(); ++k)
        builder->AddGrid(m_grids.Entry(k).gridId);
    builder->MergeSharedNodes();
    return true;
}

bool SearchLevel::BuildGraph(bool keepBuilder) {
    FreeGraph();
    // The old graph is already gone here, so a call without a builder leaves the level with no
    // graph. A second call therefore needs keepBuilder on the first, or a newly loaded builder.
    if (!m_builder) return false;
    const bool built = NewGraph() && m_graph->Build(*m_builder);
    if (!built) FreeGraph();
    if (!keepBuilder) FreeBuilder();
    return built;
}

void SearchLevel::FreeGraph() {
    // The labels outlive the graph; a paused search needs it to finish.
    Finished();
    HeapDelete(m_graph);
    m_graph = nullptr;
}

void SearchLevel::FreeBuilder() {
    HeapDelete(m_builder);
    m_builder = nullptr;
}

int32_t SearchLevel::NodeOfLink(uint32_t gridId, int32_t link) const {
    int32_t number;
    return m_grids.IndexOfLink(gridId, link, &number) ? number : kNoNode;
}
