// The leg search's kept levels at work again: a route for a new start read from them without a
// search, levels marked stale by traffic or detours, and the search again from the lowest stale one.
#include <climits>

#include "grid/GridIndex.h"
#include "trip/route/RouteLegRunSupport.h"
#include "trip/route/SearchLevel.h"

using namespace legsearch;

namespace {

// Direction counts here: the same link driven the other way is not a join.
bool SameLink(const RouteSegment& a, const RouteSegment& b) {
    return a.gridId == b.gridId && a.link == b.link && a.forward == b.forward;
}

} // namespace

// Serves a new start from the tree of a backward search rooted at the unchanged end stop. The path
// is first read on trial and compared with the current route; AssembleStep runs once the checks
// have passed. A refusal means that the kept levels do not fit the new start.
int32_t RouteLeg::ReuseSearchTree(CTrip& trip) {
    const uint32_t count = searchLevels.Count();
    SearchLevel* last = count ? searchLevels.GetAt(count - 1) : nullptr;
    if (last == nullptr || last->Predecessors() == nullptr || last->EntryPositions() == nullptr ||
        last->PredecessorKinds() == nullptr || SearchMode(trip) != RouteCostParams::kSearchBackward ||
        (last->LevelGridId() & kLevelMask) != 0)
        return kRunNotPossible;
    if (endStop.Longitude != rootLongitude || endStop.Latitude != rootLatitude || endStop.Grid[0] == -1)
        return kRunNoSeeds;
    if (startStop.Grid[0] == -1) return kRunNoAttachment;

    int32_t node = -1, position = 0;
    if (!FindBestEndAttachment(RouteCostParams::kSearchBackward, startStop, trip, &node, &position, nullptr))
        return kRunNotPossible;
    if (count > 1 && uint32_t(startStop.Grid[0]) != last->LevelGridId()) return kRunNotPossible;

    // The plan the new start would get must be the kept one.
    Rect rootArea{}, startArea{}, corridor{};
    const uint32_t startBits = LevelLayerBits(startStop.Grid[0]);
    ComputeSearchAreas(endStop, startStop, startBits, false, &rootArea, &startArea, &corridor);
    CDynArray<uint32_t> grids{SearchLevel::kGridIdGrowBy};
    const bool accepted = SelectLevelGrids(rootArea, startArea, corridor, startBits, M2M(trip), false, grids) == 1;
    // A start level that accepts its grids needs no climb, so acceptance must go with exactly one
    // kept level; three kept levels and an accepted start are refused.
    if (accepted != (count == 1)) return kRunNotPossible;
    if ((startBits & kLevelMask) == kLevelStep) {
        CDynArray<uint32_t> around{SearchLevel::kGridIdGrowBy};
        AppendGridIdsInRect(around, startArea, kLevelStep | kRouteLayerBit);
        if (!SameGridIds(around, last->GridIds())) return kRunNotPossible;
    }

    // The new start's path must join the current route before the route leaves its first layer.
    last->SetNoMark(true);
    // The path is read into a throwaway leg, so that this leg's segments stay available as the
    // reference to compare with.
    RouteLeg probe(nullptr, nullptr);
    int32_t referenceIndex = 0;
    const int32_t reached =
        last->ReadBack(node, uint16_t(position), trip, probe, &segments, &referenceIndex, true, true);
    if (reached < 0) return reached;
    const uint32_t current = segments.Count();
    uint32_t run = 0;
    if (current > 0) {
        const uint32_t bits = segments[0].gridId & kLevelLayerMask;
        while (run < current && (segments[run].gridId & kLevelLayerMask) == bits)
            ++run;
    }
    bool joins = false;
    for (uint32_t p = 0; p < probe.segments.Count() && !joins; ++p)
        for (uint32_t s = 0; s + 1 < run && !joins; ++s)
            joins = SameLink(probe.segments[p], segments[s]);
    if (!joins) return kRunNotPossible;

    const int32_t r = AssembleStep(trip, nullptr, startStop, false);
    return r < 0 ? r : kRunDone;
}

int32_t RouteLeg::ResearchDirtyLevels(CTrip& trip, const StopRecord& root, const StopRecord& other) {
    const RoutePoint* points = nullptr;
    const uint32_t oldCount = GetShapePoints(&points, kShapePoints);
    // Copied because the leg's shape is rebuilt below, and the changed points are found by
    // comparing it with the old one.
    CDynArray<RoutePoint> oldShape{kShapePointGrowBy};
    oldShape.Append(points, oldCount);

    const uint32_t count = searchLevels.Count();
    uint32_t marked = count;
    for (uint32_t i = 0; i < count; ++i) {
        const SearchLevel* level = searchLevels.GetAt(i);
        if (level && level->LabelsReset()) {
            marked = i;
            break;
        }
    }
    // Levels after the stale one were built on its results, so they go too: of levels 0 to 4 with
    // 2 stale, 2, 3 and 4 are cleared. With none stale, marked equals count and nothing is
    // cleared.
    for (uint32_t i = marked; i < count; ++i) {
        if (SearchLevel* level = searchLevels.GetAt(i)) {
            level->ClearSeeds();
            level->ResetLabels();
        }
    }

    int32_t r = SearchLevels(trip, nullptr, root, int32_t(marked), false, false, retryFlag != 0);
    if (r == kRunDone) r = AssembleStep(trip, nullptr, other, true);

    if (!retryFlag) {
        RefreshShape();
        SetChangedPoints(oldShape.Data(), oldShape.Count());
    }
    return r;
}

void RouteLeg::InvalidateBaseLevel() {
    if (SearchLevel* base = searchLevels.Count() ? searchLevels.GetAt(0) : nullptr) base->ResetLabels();
}

// Marks the levels whose grids hold the link. The loop does not stop at a hit, because a plan can
// hold the same level on its rising and its falling side. Levels already stale are skipped and do
// not count towards the answer.
bool RouteLeg::InvalidateLevelsWithLink(uint32_t gridId, int32_t link) {
    bool marked = false;
    for (uint32_t i = 0; i < searchLevels.Count(); ++i) {
        SearchLevel* level = searchLevels.GetAt(i);
        if (level == nullptr || level->LabelsReset()) continue;
        if ((level->LevelGridId() & kLevelMask) != (gridId & kLevelMask)) continue;
        int32_t number = 0;
        if (!level->Grids().IndexOfLink(gridId, link, &number)) continue;
        level->ResetLabels();
        marked = true;
    }
    return marked;
}

void RouteLeg::DropKeptSearch() {
    levelStatuses.Clear();
    searchLevels.Clear();
    retiredLevels.Clear();
    rootAllCandidates = 0;
    // A root of 0 reads as moved: the next run plans its levels anew.
    rootLongitude = 0;
    rootLatitude = 0;
}

// The end stop comes before the start in the parameters. The saved grid list and the lowest level
// are reset ahead of the run, so that the plan neither refuses grids nor climbs on account of an
// earlier route.
int32_t RouteLeg::Reroute(CTrip& trip, const StopRecord& end, const StopRecord& start) {
    StopRecord_Copy(&startStop, &start);
    StopRecord_Copy(&endStop, &end);
    ResetSearch(true);
    savedGridList.SetCount(0);
    lowestLevel = 0;
    return RunStep(trip, nullptr, false, false);
}
