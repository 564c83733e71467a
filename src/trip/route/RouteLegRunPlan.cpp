// The leg search's plan: which levels a leg climbs through between its stops and which grids each
// level holds.
#include <algorithm>
#include <climits>

#include "dqorutil/CHeap.h"
#include "dqorutil/GeoMath.h"
#include "grid/GridIndex.h"
#include "grid/GridModule.h"
#include "grid/LinkBaseRecord.h"
#include "trip/TripGrid.h"
#include "trip/route/LevelGrids.h"
#include "trip/route/RouteLegRunSupport.h"
#include "trip/route/SearchLevel.h"

using namespace legsearch;

namespace {

constexpr int32_t kClassFerry = 5;
constexpr int32_t kClassLocal = 8;
// A plan climbs through at most the four levels and comes down again.
constexpr int32_t kMaxPlanLevels = 7;
constexpr int32_t kProgressPerLevel = 3;

// A rectangle source that knows no cell: descriptors made only to compare grid lists skip the
// index walk of every grid (LevelDescriptor::Equals reads flags and ids only).
bool NoCellRect(uint32_t, int32_t*) {
    return false;
}

// Left and top take the smallest values, right and bottom the largest, so top counts as the
// smaller value.
Rect BoundingBox(const Rect& a, const Rect& b, const Rect& c) {
    return Rect{std::min({a.left, b.left, c.left}), std::min({a.top, b.top, c.top}),
                std::max({a.right, b.right, c.right}), std::max({a.bottom, b.bottom, c.bottom})};
}

// Every grid of the level, over the whole extent of its grid index, with the route layer above level 0.
void AllGridsOfLevel(CDynArray<uint32_t>& out, uint32_t levelBits) {
    out.SetCount(0);
    GridIndexSet* indexes = GetGridIndexes();
    GridIndex* index = indexes ? indexes->ForLevel(levelBits) : nullptr;
    if (index == nullptr) return;
    const uint32_t query = QueryBits(levelBits);
    if (query != 0) {
        index->CollectGridIds(out, query);
        return;
    }
    // Mask 0 borrows the index's own list: copied before the borrow ends.
    CDynArray<uint32_t> borrowed;
    index->CollectGridIds(borrowed, 0);
    out.Append(borrowed.Data(), borrowed.Count());
}

} // namespace

// Looks through the stop's candidate links and answers the ferry class as soon as one of them has
// it. Candidates whose grid does not open are passed over, and a stop with no candidate gets the
// local class.
int32_t RouteLeg::StopClassHint(const StopRecord& stop) {
    for (int32_t slot = 0; slot < CandidateCount(stop); ++slot) {
        GridRef grid;
        if (Trip_OpenGrid(uint32_t(stop.Grid[slot]), grid) != kGridDone) continue;
        const LinkBaseView bases(grid);
        if (int32_t(bases.Get(stop.Link[slot]).RoadClass()) == kClassFerry) return kClassFerry;
    }
    return kClassLocal;
}

uint32_t RouteLeg::StopGridAtLevel(const StopRecord& stop, uint32_t levelBits) {
    GridIndexSet* indexes = GetGridIndexes();
    GridIndex* index = indexes ? indexes->ForLevel(levelBits) : nullptr;
    if (index == nullptr) return GridIndex::kNoGrid;
    const uint32_t id = index->GridIdAtPoint(stop.Longitude, stop.Latitude);
    // The marker goes back before the bits are joined to it, so callers can compare the answer
    // with kNoGrid.
    if (id == GridIndex::kNoGrid) return id;
    return id | QueryBits(levelBits);
}

// Empties the level list from first on. With keep, the levels live on in retiredLevels; their
// slots are nulled before ClearFrom runs, so that a level is not held by both lists. One that
// cannot be appended stays in its slot and goes with ClearFrom.
void RouteLeg::RetireLevelsFrom(uint32_t first, bool keep) {
    for (uint32_t i = first; keep && i < searchLevels.Count(); ++i) {
        SearchLevel* level = searchLevels.GetAt(i);
        if (level == nullptr || retiredLevels.Append(level) == CPtrArray::kFailed) continue;
        searchLevels.Items()[i] = nullptr;
    }
    searchLevels.ClearFrom(first);
}

// Remembers the grids of the level in the middle of the plan, index 2 of five, for PlanLevels to
// compare with. A missing or top level leaves the list empty: a plan turns at the top whatever its
// grids, so there is nothing to refuse there.
void RouteLeg::SaveMiddleGridSet() {
    if (searchLevels.Count() == 0) return;
    savedGridList.SetCount(0);
    const SearchLevel* middle = searchLevels.GetAt(searchLevels.Count() / 2);
    if (middle == nullptr || (middle->LevelGridId() & kLevelMask) == kTopLevel) return;
    savedGridList.Append(middle->GridIds().Data(), middle->GridIds().Count());
}

// Fills searchLevels with the climb from root to a turning level and the descent to other, keeping
// levels that would come out the same. The answer is the index of the first level to search again;
// a plan kept whole with its labels intact answers its level count. kRunNotPossible means that no
// grid was found for a stop at a level, kRunNoMemory that a level could not be stored.
int32_t RouteLeg::PlanLevels(CTrip& trip, ProgressHandle* progress, const StopRecord& root, const StopRecord& other,
                             bool* planLifted, bool raise) {
    *planLifted = false;
    const uint32_t mask = WholeLevelMask(trip);
    const uint32_t mode = SearchMode(trip);
    const bool m2m = M2M(trip);
    const bool pedestrian = Walking(trip);
    const uint32_t rootBits = LevelLayerBits(root.Grid[0]);
    const uint32_t otherBits = LevelLayerBits(other.Grid[0]);
    const double air = GeoDistance(root.Longitude, root.Latitude, other.Longitude, other.Latitude, kGeoUnitMiles);
    const double unionDistance = TripModule::Instance().Tuning().unionDistance;

    uint32_t J = rootBits;
    int32_t side = kLevelRising;
    int32_t j = 0;
    int32_t result = 0;
    int32_t top = -1;
    int32_t falling = 0; // levels of the falling side still to plan
    bool unionNext = false;
    bool deletedOnce = false;
    // Declared outside the loop because a union pass builds its box from the areas of the pass
    // before it.
    Rect rootArea{}, otherArea{}, corridor{};
    const StopShapeBox rootShapes = StopShapes(root), otherShapes = StopShapes(other);
    // The falling side plans the levels below the top again between the same stops: the areas and
    // grids the rising side found for a level (with the same widening) are taken as they were.
    struct PlannedAreas {
        uint32_t levelBits = 0;
        bool widen = false;
        Rect rootArea{}, otherArea{}, corridor{};
        bool accepted = false;
        CDynArray<uint32_t> grids{SearchLevel::kGridIdGrowBy};
    };
    PlannedAreas planned[kMaxPlanLevels];
    uint32_t plannedCount = 0;

    for (int32_t iteration = 0; iteration < kMaxPlanLevels + 1; ++iteration) {
        if (Cancelled(progress)) return result;
        const StopRecord& sideStop = side == kLevelRising ? root : other;
        CDynArray<uint32_t> grids{SearchLevel::kGridIdGrowBy};
        uint32_t levelGrid;
        bool accepted;
        bool m2mMiddle = false;
        const Rect& base = side == kLevelRising ? rootArea : otherArea;
        const auto gridOfSide = [&]() {
            return LevelLayerBits(sideStop.Grid[0]) == J ? uint32_t(sideStop.Grid[0]) : StopGridAtLevel(sideStop, J);
        };
        if (unionNext) {
            unionNext = false;
            AppendGridIdsInRect(grids, BoundingBox(rootArea, otherArea, corridor), J);
            levelGrid = gridOfSide();
            accepted = true;
        } else {
            // lowestLevel is rewritten when the plan turns, so one level can ask for widened areas
            // while rising and plain ones while falling. That is why widen is part of the table's
            // match.
            const bool widen = raise && J == lowestLevel;
            m2mMiddle = m2m && J != rootBits && J != otherBits;
            const PlannedAreas* before = nullptr;
            for (uint32_t p = 0; p < plannedCount && !before; ++p)
                if (planned[p].levelBits == J && planned[p].widen == widen) before = &planned[p];
            if (before) {
                rootArea = before->rootArea;
                otherArea = before->otherArea;
                corridor = before->corridor;
            } else {
                ComputeSearchAreas(root, other, J, widen, &rootArea, &otherArea, &corridor, nullptr,
                                   &rootShapes, &otherShapes);
            }
            levelGrid = gridOfSide();
            if (levelGrid == GridIndex::kNoGrid) return kRunNotPossible;
            if (before) {
                accepted = before->accepted;
                grids.Append(before->grids.Data(), before->grids.Count());
            } else {
                // The table takes the plain answer of SelectLevelGrids, before the saved-list and
                // whole-level steps below change grids or accepted; those steps belong to the
                // rising side.
                accepted = SelectLevelGrids(rootArea, otherArea, corridor, J, m2m, m2mMiddle, grids) == 1;
                // The loop can make eight passes and the table holds seven entries; once it is
                // full, later levels are computed afresh.
                if (plannedCount < kMaxPlanLevels) {
                    PlannedAreas& made = planned[plannedCount++];
                    made.levelBits = J;
                    made.widen = widen;
                    made.rootArea = rootArea;
                    made.otherArea = otherArea;
                    made.corridor = corridor;
                    made.accepted = accepted;
                    made.grids.Append(grids.Data(), grids.Count());
                }
            }
        }
        if (levelGrid == GridIndex::kNoGrid) return kRunNotPossible;

        // A selected grid or the level's own bit in the mask is enough to enter. Where mask or J
        // is 0 the bit test gives 0, so grids is not empty there and cannot equal an emptied
        // savedGridList.
        if (side == kLevelRising && lowestLevel <= J && (grids.Count() > 0 || (mask & (J & kLevelMask)) != 0)) {
            if (mask == 0 || J == 0) {
                if (SameGridIds(grids, savedGridList)) {
                    if (savedLevel != INT_MAX) lowestLevel = uint32_t(savedLevel);
                    *planLifted = true;
                    // The same grids would repeat the earlier search, so the level is refused: it
                    // falls back to the grids of rootArea, and the climb goes on unless this is
                    // the top level.
                    accepted = false;
                }
            } else {
                AllGridsOfLevel(grids, J);
                accepted = true;
            }
        }
        if (!accepted) {
            grids.SetCount(0);
            AppendGridIdsInRect(grids, base, J);
        }

        // The cells' rectangle only for a level made anew (most plans keep their levels).
        const bool reversed = mode == RouteCostParams::kSearchBackward;
        LevelDescriptor description;
        description.Init(grids.Data(), grids.Count(), levelGrid, reversed, m2mMiddle, pedestrian, NoCellRect);
        SearchLevel* existing = searchLevels.GetAt(uint32_t(j));
        // The existing level is described again from its own ids and flags, so that Equals
        // compares like with like; a stored forward flag means reversed is false.
        LevelDescriptor existingDescription;
        bool keep = false;
        if (existing) {
            const CDynArray<int32_t>& ids = existing->GridIds();
            existingDescription.Init(reinterpret_cast<const uint32_t*>(ids.Data()), ids.Count(),
                                     existing->LevelGridId(), (existing->LevelFlags() & kLevelForward) == 0,
                                     (existing->LevelFlags() & kLevelMonument) != 0,
                                     (existing->LevelFlags() & kLevelPedestrian) != 0, NoCellRect);
            keep = LevelDescriptor::Equals(existingDescription, description);
        }
        if (!keep) description.Init(grids.Data(), grids.Count(), levelGrid, reversed, m2mMiddle, pedestrian);
        if (keep) {
            levelStatuses.SetValueAt(uint32_t(j), &side);
            // Kept levels push the result up and new ones pull it down: levels 0 and 1 kept give
            // 2, then a new level 2 gives min(2, 2) = 2.
            result = std::max(result, j + 1);
        } else {
            // The first mismatch takes out this slot and those after it, once. Both lists are cut
            // at the same index so that a status stays with its level.
            if (!deletedOnce) {
                if (uint32_t(j) < searchLevels.Count()) RetireLevelsFrom(uint32_t(j), raise);
                if (uint32_t(j) < levelStatuses.Count()) levelStatuses.ClearFrom(uint32_t(j));
                deletedOnce = true;
            }
            SearchLevel* level = HeapNew<SearchLevel>(&description, side == kLevelFalling && (J & kLevelMask) == 0);
            if (level == nullptr || !searchLevels.SetAt(uint32_t(j), level)) {
                // Until SetAt succeeds the list does not hold the level, so it is released here.
                HeapDelete(level);
                return kRunNoMemory;
            }
            levelStatuses.SetValueAt(uint32_t(j), &side);
            result = std::min(result, j);
        }
        Advance(progress);

        bool reachedTop = false;
        if (side == kLevelRising) {
            const uint32_t reach = QueryBits(J) | (J & kLevelLayerMask);
            if (otherBits <= reach && lowestLevel <= reach && accepted) {
                // When the climb could turn at level 0 but the stops lie more than unionDistance
                // miles apart, one more level is planned, over the box of the three areas.
                if ((J & kLevelMask) == 0 && !m2mMiddle && air > unionDistance && !RetriesOff(trip))
                    unionNext = true;
                else
                    reachedTop = true;
            }
            // Nothing above the top level: the plan turns there whatever the grids.
            if (!reachedTop && !unionNext && (J & kLevelMask) == kTopLevel) reachedTop = true;
        }
        if (reachedTop) {
            top = j;
            int32_t two = kLevelFalling;
            levelStatuses.SetValueAt(uint32_t(j), &two);
            lowestLevel = J & kLevelMask;
            int32_t s = 0;
            // Counts the steps from the turn down to the other stop's level: from two steps above
            // 0 down to 0 gives s = 2. The test before the subtraction keeps the unsigned x from
            // wrapping.
            for (uint32_t x = J; x > otherBits; ++s)
                x = x >= kLevelStep ? x - kLevelStep : 0;
            if (uint32_t(top + s + 1) < searchLevels.Count()) {
                RetireLevelsFrom(uint32_t(top + s + 1), raise);
                if (uint32_t(top + s + 1) < levelStatuses.Count()) levelStatuses.ClearFrom(uint32_t(top + s + 1));
            }
            side = kLevelFalling;
            if (s == 0) break;
            falling = s;
            // The descent is filled from its far end: with top = 2 and s = 2, slot 4 is planned at
            // the other stop's level, then slot 3 one level higher.
            j = top + s;
            J = otherBits;
            continue;
        }
        if (side == kLevelRising) {
            ++j;
            J = RaiseLevel(J);
            continue;
        }
        // Falling side: from the other stop's level up to one below the top.
        --falling;
        if (falling <= 0 || j <= top + 1) break;
        --j;
        J = RaiseLevel(J);
    }

    // A kept level may carry reset labels, so the search must begin no later than the first such
    // level.
    for (int32_t i = 0; i < result; ++i) {
        const SearchLevel* level = searchLevels.GetAt(uint32_t(i));
        if (level && level->LabelsReset()) {
            result = i;
            break;
        }
    }
    const int32_t count = int32_t(searchLevels.Count());
    if (progress && count < kMaxPlanLevels) progress->SubRange(kProgressPerLeg - kProgressPerLevel * count);
    return result;
}
