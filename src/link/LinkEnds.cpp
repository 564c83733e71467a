/*
 * Reads the two end nodes of a link, measures boxes and polylines, and finds the centre of a
 * roundabout. The end point queries narrow down from grid id to open grid to views to one Link
 * Base record, with the range check at the grid step. The roundabout search gathers candidate
 * links from the grids around the link, walks them from node to node, and takes the middle of the
 * box around the points collected. Nothing is kept between calls.
 */
#include "link/LinkEnds.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "dqorutil/Polyline.h"
#include "dqorutil/Rounding.h"
#include "grid/GridDataMgr.h"
#include "link/LinkShape.h"

namespace {

constexpr double kMinAspect = 0.25;
constexpr double kMicroDegreesPerDegree = 1e6;
constexpr double kWorldWidth = 360e6; // micro-degrees
constexpr int32_t kRingSearchMargin = 1350; // micro-degrees around the link's box
constexpr uint32_t kRoundaboutForm = 1;
constexpr uint32_t kRoundaboutFormOther = 4;
constexpr int32_t kMinJoinedLinks = 3;

struct RingLink {
    uint32_t grid;
    uint16_t link;
    NodeCoordsRecord from;
    NodeCoordsRecord to;
};

// Compares contents, because a node row number counts only within its own grid and a ring may
// cross into another.
bool SameNode(const NodeCoordsRecord& a, const NodeCoordsRecord& b) {
    return a.x == b.x && a.y == b.y && a.nodeKey == b.nodeKey && a.borderMark == b.borderMark;
}

// A link without points adds nothing, though the walk still counts it as joined. Point order is
// irrelevant here, since only the bounding box is taken afterwards.
void AppendPolyline(const NearestLinkSources& sources, const RingLink& l, CDynArray<GeoPoint>& all) {
    CDynArray<GeoPoint> points;
    if (Link_GetPolyline(Link_OpenGrid(sources, l.grid), l.link, points) > 0) all.Append(points.Data(), points.Count());
}

} // namespace

GridRect Points_Bounds(const CDynArray<GeoPoint>& points) {
    GridRect r{points[0].x, points[0].y, points[0].x, points[0].y};
    for (uint32_t i = 1; i < points.Count(); ++i) {
        r.minX = std::min(r.minX, points[i].x);
        r.minY = std::min(r.minY, points[i].y);
        r.maxX = std::max(r.maxX, points[i].x);
        r.maxY = std::max(r.maxY, points[i].y);
    }
    return r;
}

void LinkBase_GetEndPoints(const LinkBaseRecord& base, const NodeCoordsView& nodes, GeoPoint* from, GeoPoint* to,
                           uint16_t* fromKey, uint16_t* toKey) {
    const NodeCoordsRecord a = nodes.Get(base.fromNode);
    const NodeCoordsRecord b = nodes.Get(base.toNode);
    if (from) *from = GeoPoint{a.x, a.y};
    if (to) *to = GeoPoint{b.x, b.y};
    if (fromKey) *fromKey = a.nodeKey;
    if (toKey) *toKey = b.nodeKey;
}

// Checks no range itself; Link_GetEndPoints does so before calling.
void LinkView_GetEndPoints(const LinkBaseView& bases, const NodeCoordsView& nodes, int32_t link, GeoPoint* from,
                           GeoPoint* to, uint16_t* fromKey, uint16_t* toKey) {
    LinkBase_GetEndPoints(bases.Get(link), nodes, from, to, fromKey, toKey);
}

bool Link_GetEndPoints(const GridRef& grid, int32_t link, GeoPoint* from, GeoPoint* to, uint16_t* fromKey,
                       uint16_t* toKey) {
    if (!grid.HasGrid()) return false;
    const LinkBaseView bases(grid);
    // The cast turns a negative link into a huge number, so one test refuses both sides: -1
    // becomes 4294967295.
    if (uint32_t(link) >= bases.RecordCount()) return false;
    LinkView_GetEndPoints(bases, NodeCoordsView(grid), link, from, to, fromKey, toKey);
    return true;
}

bool Link_GetEndPoints(uint32_t gridId, int32_t link, GeoPoint* from, GeoPoint* to, uint16_t* fromKey,
                       uint16_t* toKey) {
    GridRef grid;
    grid.Open(gridId);
    return Link_GetEndPoints(grid, link, from, to, fromKey, toKey);
}

// At most one side grows and neither shrinks. A box that is a single point has both spans 0,
// enters neither branch and stays a point.
void Rect_EnforceAspect(GridRect& rect) {
    const double latitude = (double(rect.minY) + rect.maxY) / 2.0 / kMicroDegreesPerDegree;
    const double c = std::cos(latitude * std::numbers::pi / 180.0);
    const double z = std::fabs(double(rect.maxX) - rect.minX) * c;
    const double o = std::fabs(double(rect.maxY) - rect.minY);
    if (z > o && o / z < kMinAspect) {
        // On the equator, a box 1000 wide with y from -50 to 50 has the ratio 0.1, so the height
        // becomes 250 and y runs from -125 to 125.
        const int64_t height = int64_t(z * kMinAspect);
        const int64_t centre = (int64_t(rect.minY) + rect.maxY) / 2;
        rect.minY = int32_t(centre - height / 2);
        rect.maxY = int32_t(rect.minY + height);
    } else if (o > z && z / o < kMinAspect && c > 0.0) {
        // Near a pole the widened span could pass any longitude: it stops at the world's width.
        const int64_t width = int64_t(std::min(o / c * kMinAspect, kWorldWidth));
        // At latitude 60 the cosine is about 0.5, so a box 8000 high gets a width of about 8000 /
        // 0.5 * 0.25 = 4000.
        const int64_t centre = (int64_t(rect.minX) + rect.maxX) / 2;
        rect.minX = int32_t(centre - width / 2);
        rect.maxX = int32_t(rect.minX + width);
    }
}

int32_t Polyline_MeanSquaredDeviation(const CDynArray<GeoPoint>& points, const CDynArray<GeoPoint>& polyline,
                                      int32_t* largest, double limit, bool* sameOrientation) {
    if (sameOrientation) *sameOrientation = true;
    if (largest) *largest = 0;
    const uint32_t n = points.Count();
    if (n == 0) return 0;
    const GeoPoint* y = polyline.Data();
    const int32_t m = int32_t(polyline.Count());
    double sum = 0.0;
    double worst = 0.0;
    double firstAlong = 0.0;
    double lastAlong = 0.0;
    for (uint32_t i = 0; i < n; ++i) {
        GeoPoint foot{0, 0};
        double squared;
        // Only the two end points need their position along the polyline, for the orientation test
        // after the loop.
        if (i == 0 || i + 1 == n) {
            double along = 0.0;
            int32_t beyond = 0;
            squared = NearestPointOnPolyline(y, m, points[i].x, points[i].y, &foot, &along, &beyond);
            (i == 0 ? firstAlong : lastAlong) = along;
        } else {
            squared = NearestSegment(y, m, points[i].x, points[i].y, &foot);
        }
        sum += squared;
        worst = std::max(worst, squared);
        // The limit is compared with a squared distance: with a limit of 100, a point 11 away
        // gives 121 and ends the search. *largest is then still 0 and *sameOrientation still true.
        if (worst > limit) return kDeviationBeyondLimit;
    }
    if (sameOrientation && n > 1 && firstAlong > lastAlong) *sameOrientation = false;
    if (largest) *largest = RoundToInt(worst);
    // Squares of 4, 9 and 2 give a mean of 5 and a largest value of 9.
    return RoundToInt(sum / n);
}

bool Link_GetRoundaboutCentre(uint32_t gridId, uint16_t link, int32_t* x, int32_t* y,
                              const NearestLinkSources& sources) {
    const GridRef grid = Link_OpenGrid(sources, gridId);
    CDynArray<GeoPoint> own;
    // Points_Bounds below reads the first point, so a link without points must leave here.
    if (!grid.HasGrid() || Link_GetPolyline(grid, link, own) == 0) return false;
    GridIndexSet* set = Link_GridIndexes(sources);
    const GridIndex* index = set ? set->ForLevel(gridId) : nullptr;
    if (index == nullptr) return false;
    const GridRect box = Points_Bounds(own);
    CDynArray<uint32_t> ids;
    // Neighbouring grids are searched too, as the ring may continue there; the two id bits passed
    // last come from the link's own grid id.
    index->GridIdsInRect(box.minX - kRingSearchMargin, box.minY - kRingSearchMargin, box.maxX + kRingSearchMargin,
                         box.maxY + kRingSearchMargin, ids, gridId & 0x30000000u);
    CDynArray<RingLink> ring;
    bool metSelf = false;
    RingLink self{};
    for (uint32_t g = 0; g < ids.Count(); ++g) {
        const GridRef other = Link_OpenGrid(sources, ids[g]);
        const LinkBaseView bases(other);
        const NodeCoordsView nodes(other);
        for (uint32_t row = 0; row < bases.RecordCount(); ++row) {
            const LinkBaseRecord base = bases.Get(int32_t(row));
            if (base.Form() != kRoundaboutForm && base.Form() != kRoundaboutFormOther) continue;
            const RingLink r{ids[g], uint16_t(row), nodes.Get(base.fromNode), nodes.Get(base.toNode)};
            // The link itself stays out of the candidates, so the walk cannot take it twice. If it
            // is never met, its form is no roundabout form and the answer is false.
            if (ids[g] == gridId && row == link) {
                metSelf = true;
                self = r;
                continue;
            }
            ring.Append(r);
        }
    }
    if (!metSelf) return false;
    CDynArray<GeoPoint> collected;
    collected.Append(own.Data(), own.Count());
    const NodeCoordsRecord start = self.from;
    NodeCoordsRecord current = self.to;
    int32_t joined = 1;
    // Each pass removes one candidate or leaves the loop, so the walk ends. Links may be stored in
    // either direction: from A-B, the links C-B and C-A lead from B to C and back to A. Where
    // several candidates touch the current node, the first in the list is taken, without going
    // back later.
    while (!SameNode(current, start) && ring.Count() > 0) {
        bool found = false;
        for (uint32_t i = 0; i < ring.Count(); ++i) {
            // A copy, not a reference, because closing the gap below overwrites this slot.
            const RingLink r = ring[i];
            const bool fromHere = SameNode(r.from, current);
            if (!fromHere && !SameNode(r.to, current)) continue;
            current = fromHere ? r.to : r.from;
            AppendPolyline(sources, r, collected);
            RingLink* data = ring.Data();
            std::copy(data + i + 1, data + ring.Count(), data + i);
            ring.SetCount(ring.Count() - 1);
            ++joined;
            found = true;
            break;
        }
        if (!found) break;
    }
    // An open chain is accepted from four links on, the link itself included; a closed ring passes
    // with fewer.
    if (!SameNode(current, start) && joined <= kMinJoinedLinks) return false;
    const GridRect bounds = Points_Bounds(collected);
    // The sum is formed in 64 bits, since two large coordinates could overflow 32.
    if (x) *x = int32_t((int64_t(bounds.minX) + bounds.maxX) / 2);
    if (y) *y = int32_t((int64_t(bounds.minY) + bounds.maxY) / 2);
    return true;
}
