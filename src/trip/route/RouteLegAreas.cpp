// The search areas of a leg: around each stop an area that reaches further towards the other stop, a
// wide area of the whole reach, the corridor that holds both wide areas, and the grid list a level
// takes from them within the level's grid limit.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "dqorutil/GeoMath.h"
#include "dqorutil/Rounding.h"
#include "grid/GridId.h"
#include "grid/GridIndex.h"
#include "grid/GridModule.h"
#include "link/LinkShape.h"
#include "trip/TripGrid.h"
#include "trip/TripModule.h"
#include "trip/route/RouteLeg.h"

namespace {

constexpr double kPi = std::numbers::pi;
// Share of the air distance an end area reaches.
constexpr double kReachShare = 1.25;
constexpr uint32_t kLevel1 = RouteLeg::kLevelStep;
constexpr uint32_t kLevel2 = 2 * RouteLeg::kLevelStep;
// Miles of one micro-degree of latitude.
constexpr double kMilesPerMicroDegree = 0.00006904676693181817;
// A level-0 margin is at most this many miles.
constexpr double kLevel0MarginMiles = 5.0;
// A level-0 corridor wider or taller than this (micro-degrees) is refused when the end areas are
// small beside it: such a leg belongs to a higher level.
constexpr int32_t kLevel0CorridorSpan = 868976;
// Each shrink round moves a side by this share of its distance from the centre.
constexpr double kShrinkShare = 0.1;
constexpr uint32_t kFirstPlainFlipRound = 6;
// The shrink's rounds come from no setting: their areas fit in an array on the stack.
constexpr uint32_t kShrinkRounds = SearchTuning{}.shrinkRounds;

const SearchTuning& Tuning() {
    return TripModule::Instance().Tuning();
}

const GridIndexSet* IndexesOr(const GridIndexSet* indexes) {
    return indexes ? indexes : GetGridIndexes();
}

GridIndex* LevelIndex(const GridIndexSet* indexes, uint32_t levelLayer) {
    const GridIndexSet* set = IndexesOr(indexes);
    return set ? set->ForLevel(levelLayer) : nullptr;
}

uint32_t QueryLayer(uint32_t levelLayer) {
    // Above level 0 the grids are asked for on the layer of the levels' core links.
    return GridLevelBits(levelLayer) == 0 ? 0 : RouteLeg::kRouteLayerBit;
}

// The grids of the level meeting r, or some number above atMost once they pass it.
uint32_t CountGridsInRect(const GridIndexSet* indexes, uint32_t levelLayer, const Rect& r, uint32_t atMost) {
    GridIndex* index = LevelIndex(indexes, levelLayer);
    return index ? index->CountGridsInRect(r.left, r.top, r.right, r.bottom, atMost) : 0;
}

// The grid cell holding the point. The tree walk stops at the deepest node holding the point, which
// is no grid when the point lies in a quadrant without one (the sea, beyond the map): only a leaf the
// point meets counts. kNoGridId when there is none.
uint32_t GridAt(GridIndex* index, int32_t x, int32_t y) {
    if (!index) return kNoGridId;
    const uint32_t id = index->GridIdAtPoint(x, y);
    if (id == GridIndex::kNoGrid) return kNoGridId;
    CDynArray<uint32_t> leaves;
    // The walk and the rectangle query draw cell edges alike only inside a cell: a point on an edge
    // is looked for among the leaves around it.
    index->GridIdsInRect(x - 1, y - 1, x + 1, y + 1, leaves, 0);
    for (uint32_t i = 0; i < leaves.Count(); ++i)
        if (leaves[i] == id) return id;
    return kNoGridId;
}

// A point's GridAt answer in one index, kept for asking again.
struct PointGrid {
    GridIndex* index = nullptr;
    int32_t x = 0, y = 0;
    uint32_t id = kNoGridId;
};

// The cell of the level holding the point, kNoGridId when none does; known, when given, answered
// GridAt for some point and index already.
uint32_t CellAt(const GridIndexSet* indexes, uint32_t levelLayer, int32_t x, int32_t y, Rect* cell,
                const PointGrid* known = nullptr) {
    *cell = Rect{0, 0, 0, 0};
    GridIndex* index = LevelIndex(indexes, levelLayer);
    const bool same = known && index && known->index == index && known->x == x && known->y == y;
    const uint32_t id = same ? known->id : GridAt(index, x, y);
    GridRect r;
    if (id == kNoGridId || !index->GetGridRect(id, &r)) return kNoGridId;
    *cell = Rect{r.minX, r.minY, r.maxX, r.maxY};
    return id;
}

// Rect::ExtendToPoint takes an all-zero rectangle for empty; an area always holds its centre, so
// covering a point here never loses a corner that happens to lie at 0, 0.
void Cover(Rect& r, int32_t x, int32_t y) {
    r.left = std::min(r.left, x);
    r.right = std::max(r.right, x);
    r.top = std::min(r.top, y);
    r.bottom = std::max(r.bottom, y);
}

void CoverRect(Rect& r, const Rect& other) {
    Cover(r, other.left, other.top);
    Cover(r, other.right, other.bottom);
}

// A coordinate moved by a margin. Near the poles a mile's span of longitude saturates at the 32-bit
// limit; the sum stays within it rather than overflowing.
int32_t Offset(int32_t c, int32_t by) {
    return int32_t(std::clamp<int64_t>(int64_t(c) + by, INT32_MIN, INT32_MAX));
}

Rect Grown(const Rect& r, int32_t by) {
    return Rect{r.left - by, r.top - by, r.right + by, r.bottom + by};
}

bool LevelOneOrBelow(uint32_t gridId) {
    return GridLevel(gridId) <= 1;
}

bool ReadLinkShape(uint32_t gridId, int32_t link, CDynArray<GeoPoint>& points) {
    GridRef grid;
    Trip_OpenGrid(gridId, grid);
    return Link_GetShapePoints(points, grid, link, nullptr) > 0;
}

// Which sides of an end area face the other stop, from the direction towards it.
struct FacingSides {
    bool west, east, north, south;

    explicit FacingSides(double theta) {
        const double u = std::fabs(theta);
        west = u >= 2 * kPi / 3;
        east = u <= kPi / 3;
        north = theta >= kPi / 6 && theta <= 5 * kPi / 6;
        south = theta >= -5 * kPi / 6 && theta <= -kPi / 6;
    }
};

bool FlipRound(uint32_t round) {
    return round == 3 || round == kFirstPlainFlipRound || (round > kFirstPlainFlipRound && round % 2 == 0);
}

// Pulls the sides of an area in towards its centre, round after round, until it meets few enough grids
// of its level. Each round's area lies inside the one before, and a smaller area meets no grid a larger
// one does not: whether a round's area meets few enough grids is false up to some round and true from
// there on, so that round is found by halving the rounds (a few counts, not one per round).
void ShrinkArea(Rect& area, int32_t cx, int32_t cy, const FacingSides& facing, uint32_t levelLayer,
                const GridIndexSet* indexes) {
    const SearchTuning& tuning = Tuning();
    if (tuning.shrinkRounds == 0) return;
    // Only whether an area meets few enough grids matters: a large one is not counted whole.
    const uint32_t target = uint32_t(tuning.shrinkTarget);
    GridIndex* index = LevelIndex(indexes, levelLayer);
    auto fewEnough = [&](const Rect& r) {
        return !index || index->CountGridsInRect(r.left, r.top, r.right, r.bottom, target) <= target;
    };
    // Most areas meet few enough grids as they are.
    if (fewEnough(area)) return;
    // Every area the rounds would make; the last is kept when none before it is small enough.
    Rect rounds[kShrinkRounds + 1];
    rounds[0] = area;
    size_t made = 1;
    const uint32_t lastRound = std::min(tuning.shrinkRounds, kShrinkRounds);
    for (uint32_t round = 1; round <= lastRound; ++round) {
        Rect next = rounds[made - 1];
        const bool flip = FlipRound(round);
        const bool west = facing.west == flip;
        const bool east = facing.east == flip;
        const bool north = facing.north == flip;
        const bool south = facing.south == flip;
        const double xDistance = west ? double(cx) - next.left : double(next.right) - cx;
        const double yDistance = north ? double(next.bottom) - cy : double(cy) - next.top;
        const int32_t xStep = RoundToInt(xDistance * kShrinkShare);
        const int32_t yStep = RoundToInt(yDistance * kShrinkShare);
        if (xStep < 1 || yStep < 1) break;
        if (west && next.left + xStep < cx) next.left += xStep;
        if (east && next.right - xStep > cx) next.right -= xStep;
        if (north && next.bottom - yStep > cy) next.bottom -= yStep;
        if (south && next.top + yStep < cy) next.top += yStep;
        rounds[made++] = next;
    }
    // The first area small enough after the first and before the last.
    size_t low = 1, high = made - 1;
    while (low < high) {
        const size_t middle = low + (high - low) / 2;
        if (fewEnough(rounds[middle]))
            high = middle;
        else
            low = middle + 1;
    }
    area = rounds[std::min(low, made - 1)];
}

} // namespace

RouteLeg::AreaMargin RouteLeg::AreaMargins(uint32_t cellId, const Rect& cell, double factor, double xMiles,
                                           double yMiles) {
    AreaMargin m{std::fabs(double(cell.right) - cell.left) * factor,
                 std::fabs(double(cell.bottom) - cell.top) * factor};
    const int32_t middleLatitude = int32_t((int64_t(cell.top) + cell.bottom) / 2);
    if (GridLevel(cellId) == 0) {
        const double span = LongitudeScale(kLevel0MarginMiles, middleLatitude);
        if (m.x * kMilesPerMicroDegree > kLevel0MarginMiles) m.x = span;
        if (m.y * kMilesPerMicroDegree > kLevel0MarginMiles) m.y = span;
        return m;
    }
    m.x = std::max(m.x, double(LongitudeScale(xMiles, middleLatitude)));
    m.y = std::max(m.y, double(LongitudeScale(yMiles, middleLatitude)));
    return m;
}

RouteLeg::StopShapeBox RouteLeg::StopShapes(const StopRecord& stop) {
    StopShapeBox shapes;
    for (int slot = 0; slot < StopRecord::kLinkSlots && stop.Grid[slot] != -1; ++slot) {
        if (!LevelOneOrBelow(uint32_t(stop.Grid[slot]))) continue;
        CDynArray<GeoPoint> shape;
        if (!ReadLinkShape(uint32_t(stop.Grid[slot]), stop.Link[slot], shape)) continue;
        if (!shapes.has) shapes.box = Rect{shape[0].x, shape[0].y, shape[0].x, shape[0].y};
        shapes.has = true;
        for (uint32_t i = 0; i < shape.Count(); ++i)
            Cover(shapes.box, shape[i].x, shape[i].y);
    }
    return shapes;
}

void RouteLeg::ComputeEndArea(const StopRecord& stop, const StopRecord& other, uint32_t levelLayer,
                              Rect* area, Rect* wideArea, const GridIndexSet* indexes,
                              const StopShapeBox* shapes) {
    const SearchTuning& tuning = Tuning();
    const uint32_t level = GridLevelBits(levelLayer);

    const double air =
        GeoDistance(stop.Longitude, stop.Latitude, other.Longitude, other.Latitude, kGeoUnitMiles);
    const double capped = std::min(kReachShare * air, double(tuning.reachCap));
    const double reach = capped * tuning.reachScale;
    const double nearDistance =
        std::min(double(tuning.nearDistanceCap), tuning.nearShare * capped) * tuning.reachScale;

    // A stop off every cell of its level (snapped from outside the map) is centred on its link.
    int32_t cx = stop.Longitude, cy = stop.Latitude;
    const uint32_t stopGrid = uint32_t(stop.Grid[0]);
    PointGrid stopPoint;
    if (stop.Grid[0] != -1 && GridLevelBits(stopGrid) == level && LevelOneOrBelow(stopGrid)) {
        stopPoint.index = LevelIndex(indexes, stopGrid);
        stopPoint.x = cx;
        stopPoint.y = cy;
        stopPoint.id = GridAt(stopPoint.index, cx, cy);
        const uint32_t at = stopPoint.id;
        CDynArray<GeoPoint> shape;
        if ((at == kNoGridId || GridLevelBits(at) != level) && ReadLinkShape(stopGrid, stop.Link[0], shape)) {
            const GeoPoint first = shape[0], last = shape[shape.Count() - 1];
            cx = int32_t((int64_t(first.x) + last.x) / 2);
            cy = int32_t((int64_t(first.y) + last.y) / 2);
        }
    }

    Rect cell;
    // The stop's own grid is mostly of the level asked for: its cell was found above.
    uint32_t cellId = CellAt(indexes, levelLayer, cx, cy, &cell, &stopPoint);
    const bool haveCell = cellId != kNoGridId;
    if (!haveCell) cellId = level; // no cell: its level still decides the margins' rule

    const double nearMiles = std::trunc(nearDistance);
    const double reachMiles = std::trunc(reach);
    const AreaMargin nearMargin = AreaMargins(cellId, cell, tuning.nearMarginFactor, nearMiles, nearMiles);
    const AreaMargin farMargin = AreaMargins(cellId, cell, tuning.farMarginFactor, nearMiles, nearMiles);
    const AreaMargin wideMargin = AreaMargins(cellId, cell, tuning.nearMarginFactor, reachMiles, reachMiles);

    const double theta =
        stop.Longitude == other.Longitude
            ? kPi / 2
            : std::atan2(double(other.Latitude) - stop.Latitude, double(other.Longitude) - stop.Longitude);
    const FacingSides facing(theta);
    auto side = [](bool faces, double far, double near) { return TruncateToInt(faces ? far : near); };
    *area = Rect{Offset(cx, -side(facing.west, farMargin.x, nearMargin.x)),
                 Offset(cy, -side(facing.south, farMargin.y, nearMargin.y)),
                 Offset(cx, side(facing.east, farMargin.x, nearMargin.x)),
                 Offset(cy, side(facing.north, farMargin.y, nearMargin.y))};
    const int32_t wideX = TruncateToInt(wideMargin.x), wideY = TruncateToInt(wideMargin.y);
    *wideArea = Rect{Offset(cx, -wideX), Offset(cy, -wideY), Offset(cx, wideX), Offset(cy, wideY)};

    if (level == 0 && tuning.wholeCellAtLevel0 && haveCell) CoverRect(*area, Grown(cell, 1));

    // Covering every shape point is covering their rectangle's two corners.
    const StopShapeBox candidates = shapes ? *shapes : StopShapes(stop);
    if (candidates.has) {
        CoverRect(*area, candidates.box);
        CoverRect(*wideArea, candidates.box);
    }

    if (level == kLevel2 && CountGridsInRect(indexes, kLevel1, *area, 1) == 1) {
        Rect levelTwoCell;
        if (CountGridsInRect(indexes, kLevel2, *wideArea, 1) < 2) {
            if (CellAt(indexes, kLevel2, cx, cy, &levelTwoCell) != kNoGridId)
                CoverRect(*area, Grown(levelTwoCell, 1));
        } else {
            *area = *wideArea;
        }
    }

    if (level != 0) ShrinkArea(*area, cx, cy, facing, levelLayer, indexes);
}

void RouteLeg::ComputeSearchAreas(const StopRecord& root, const StopRecord& other, uint32_t levelLayer,
                                  bool widen, Rect* rootArea, Rect* otherArea, Rect* corridor,
                                  const GridIndexSet* indexes, const StopShapeBox* rootShapes,
                                  const StopShapeBox* otherShapes) {
    const SearchTuning& tuning = Tuning();
    Rect rootWide, otherWide;
    ComputeEndArea(root, other, levelLayer, rootArea, &rootWide, indexes, rootShapes);
    ComputeEndArea(other, root, levelLayer, otherArea, &otherWide, indexes, otherShapes);
    *corridor = rootWide;
    CoverRect(*corridor, otherWide);
    if (widen) {
        corridor->Scale(tuning.widenFactor, tuning.widenFactor, 0);
        corridor->MakeSquare();
    }
    const double width = double(corridor->right) - corridor->left;
    const double height = double(corridor->bottom) - corridor->top;
    if (height < width && height / width < tuning.corridorAspect)
        corridor->SetHeightAnchored(TruncateToInt(width * tuning.corridorAspect), Rect::kAnchorCentre);
    else if (width < height && width / height < tuning.corridorAspect)
        corridor->SetWidthAnchored(TruncateToInt(height * tuning.corridorAspect), Rect::kAnchorCentre);
}

int RouteLeg::SelectLevelGrids(const Rect& rootArea, const Rect& otherArea, const Rect& corridor,
                               uint32_t levelLayer, bool m2m, bool m2mMiddle, CDynArray<uint32_t>& grids,
                               const GridIndexSet* indexes) {
    const SearchTuning& tuning = Tuning();
    const uint32_t levelAndLayer = levelLayer & (kGridLevelMask | kGridLayerMask);
    uint32_t limit = UINT32_MAX;
    if (levelAndLayer == 0)
        limit = uint32_t(m2m ? tuning.gridLimitLevel0M2M : tuning.gridLimitLevel0);
    else if (levelAndLayer < kTopLevel)
        limit = uint32_t(m2m ? tuning.gridLimitMiddleLevelsM2M : tuning.gridLimitMiddleLevels);

    grids.SetCount(0);
    if (GridLevelBits(levelLayer) == 0 && !m2mMiddle) {
        const double spanX = double(corridor.right) - corridor.left;
        const double spanY = double(corridor.bottom) - corridor.top;
        if (spanX > kLevel0CorridorSpan || spanY > kLevel0CorridorSpan) {
            auto narrow = [&](const Rect& r) { return double(r.right) - r.left < spanX / 2; };
            auto flat = [&](const Rect& r) { return double(r.bottom) - r.top < spanY / 2; };
            if ((narrow(rootArea) && narrow(otherArea)) || (flat(rootArea) && flat(otherArea))) return 0;
        }
    }
    AppendGridIdsInRect(grids, corridor, levelLayer, indexes);
    if (grids.Count() <= limit) AppendGridIdsInRect(grids, rootArea, levelLayer, indexes);
    if (grids.Count() <= limit) AppendGridIdsInRect(grids, otherArea, levelLayer, indexes);
    if (grids.Count() <= limit) return 1;
    grids.SetCount(0);
    return 0;
}

uint32_t AppendGridIdsInRect(CDynArray<uint32_t>& grids, const Rect& rect, uint32_t levelLayer,
                             const GridIndexSet* indexes) {
    GridIndex* index = LevelIndex(indexes, levelLayer);
    if (!index) return 0;
    CDynArray<uint32_t> found;
    index->GridIdsInRect(rect.left, rect.top, rect.right, rect.bottom, found, QueryLayer(levelLayer));
    // The query names each leaf once, so only the ids the list held before can repeat: they are
    // looked up in a sorted copy (a corridor of a few hundred grids made this quadratic).
    std::vector<uint32_t> before(grids.Data(), grids.Data() + grids.Count());
    std::sort(before.begin(), before.end());
    uint32_t added = 0;
    for (uint32_t i = 0; i < found.Count(); ++i) {
        if (std::binary_search(before.begin(), before.end(), found[i])) continue;
        if (grids.Append(found[i]) != CDynArray<uint32_t>::kFailed) ++added;
    }
    return added;
}

bool GridIdListEquals(const CDynArray<uint32_t>& a, const CDynArray<uint32_t>& b) {
    if (&a == &b) return true;
    if (a.Count() != b.Count()) return false;
    return std::equal(a.Data(), a.Data() + a.Count(), b.Data());
}
