// A level's preparation (costs, graph, restrictions, cleared labels) and the hand-over of one level's
// labels to the seeds of the next: by the junction rows between layers, by the monument tables, or
// directly when two levels share grids.
#include <cstring>

#include "trip/route/SearchLevel.h"

int32_t SearchLevel::Prepare(CTrip* trip, const CostingLeg* leg, const AvoidFavorSnapshot* avoid) {
    (void)trip;
    (void)leg;
    (void)avoid;
    return kSearchNoMemory;
}

void SearchLevel::SetFlags(uint32_t mode, bool forwardOnly, bool pedestrian) {
    (void)mode;
    (void)forwardOnly;
    (void)pedestrian;
}

void SearchLevel::FreeArrays() {
    m_forwardCost.Free();
    m_reverseCost.Free();
    m_length.Free();
    m_jurisdiction.Free();
    m_penalty.Free();
    m_linkCount = 0;
    m_predecessor.Free();
    m_label.Free();
    m_entryPosition.Free();
    m_predecessorKind.Free();
    m_nodeCapacity = 0;
    m_marks.Free();
}

void SearchLevel::ResetMarks() {
    const size_t count = size_t(NodeCount());
    if (count > m_marks.Count() && !m_marks.Resize(count)) {
        m_marks.Free();
        return;
    }
    if (count) std::memset(m_marks.Data(), kUnmarked, count);
}

void SearchLevel::MarkMonumentPaths() {}

int32_t HandOverByJunctions(SearchLevel&, int32_t, SearchLevel&, int32_t, TripGridRectSource) { return 0; }
int32_t HandOverByMonuments(SearchLevel&, int32_t, SearchLevel&, int32_t) { return 0; }
int32_t HandOverSameLayer(SearchLevel&, int32_t, SearchLevel&) { return 0; }
