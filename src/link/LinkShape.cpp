/*
 * Decodes a link's stored steps into a polyline of absolute points and measures such polylines.
 * The forms by grid id open the grid and pass it on; the forms taking a grid go through
 * DecodeLink, which looks up both end nodes and lets Link_DecodeShape build the points between
 * them. The measuring functions take plain point arrays, so raw and smoothed lines both suit.
 * Nothing is kept between calls.
 */
#include "link/LinkShape.h"

#include <cstdlib>
#include <cstring>

#include "dqorutil/Rounding.h"
#include "grid/LinkBaseRecord.h"
#include "grid/NodeCoordsRecord.h"
#include "link/SplineSmoother.h"

namespace {

// A latitude scale of 1024 leaves x spans as they are.
constexpr int64_t kScaleOne = 1024;

GeoPoint NodePoint(const NodeCoordsView& nodes, uint16_t node) {
    const NodeCoordsRecord r = nodes.Get(node);
    return GeoPoint{r.x, r.y};
}

// The polyline of a link whose Link Base row the caller has read.
uint32_t DecodeLink(const GridRef& grid, const LinkBaseRecord& base, int32_t link, CDynArray<GeoPoint>& points) {
    const NodeCoordsView nodes(grid);
    const LinkShapeView shapes(grid);
    const ShapePointsView steps(grid);
    return Link_DecodeShape(points, NodePoint(nodes, base.fromNode), NodePoint(nodes, base.toNode),
                            shapes.Get(link), steps);
}

} // namespace

uint32_t Link_DecodeShape(CDynArray<GeoPoint>& points, GeoPoint from, GeoPoint to, const LinkShapeRecord& shape,
                          const ShapePointsView& steps) {
    const uint32_t n = shape.pointCount;
    if (!points.SetCount(n + 2)) return 0;
    GeoPoint* p = points.Data();
    p[0] = from;
    for (uint32_t i = 0; i < n; ++i) {
        const ShapePointRecord step = steps.Get(int32_t(uint32_t(shape.firstPoint) + i));
        // Each step is relative to the point before it, so the points must be built in order: from
        // (100, 200) a step of (5, -3) gives (105, 197). The addition is unsigned so that a sum
        // beyond 32 bits wraps instead of being undefined.
        p[i + 1] = GeoPoint{int32_t(uint32_t(p[i].x) + uint32_t(int32_t(step.dx))),
                            int32_t(uint32_t(p[i].y) + uint32_t(int32_t(step.dy)))};
    }
    // The end comes from its node, not from the summed steps, so links of a grid that meet at a
    // node share exactly the same point.
    p[n + 1] = to;
    return n + 2;
}

uint32_t Link_GetShapePoints(CDynArray<GeoPoint>& points, const GridRef& grid, int32_t link,
                             const SplineSmoother* smoother) {
    if (!grid.HasGrid()) return 0;
    const LinkBaseView bases(grid);
    // The cast turns a negative link into a huge number, so one comparison rejects both kinds of
    // bad index.
    if (uint32_t(link) >= bases.RecordCount()) return 0;
    DecodeLink(grid, bases.Get(link), link, points);
    if (smoother && points.Count() > 2) {
        CDynArray<GeoPoint> smoothed;
        smoother->Smooth(points, smoothed);
        points.SetCount(0);
        points.Append(smoothed.Data(), smoothed.Count());
    }
    return points.Count();
}

uint32_t Link_GetShapePoints(CDynArray<GeoPoint>& points, uint32_t gridId, int32_t link, bool smooth) {
    GridRef grid;
    grid.Open(gridId);
    // If the module has no smoother, the null passed on gives the raw polyline.
    return Link_GetShapePoints(points, grid, link, smooth ? GetSplineSmoother() : nullptr);
}

int Link_GetPolyline(const GridRef& grid, int32_t link, CDynArray<GeoPoint>& points) {
    const LinkBaseView bases(grid);
    const NodeCoordsView nodes(grid);
    if (!bases.IsBound() || !nodes.IsBound()) return 0;
    return int(DecodeLink(grid, bases.Get(link), link, points));
}

int Link_GetPolyline(uint32_t gridId, int32_t link, CDynArray<GeoPoint>& points) {
    GridRef grid;
    grid.Open(gridId);
    return Link_GetPolyline(grid, link, points);
}

double Polyline_Length(const CDynArray<GeoPoint>& points) {
    double length = 0.0;
    for (uint32_t i = 1; i < points.Count(); ++i) length += GeoOffset(points[i - 1], points[i], kGeoUnitMiles);
    return length;
}

GeoPoint Polyline_PointAtFraction(const CDynArray<GeoPoint>& points, double fraction, GeoPoint* segStart,
                                  GeoPoint* segEnd) {
    const uint32_t n = points.Count();
    const double t = fraction < 0.0 ? 0.0 : (fraction > 1.0 ? 1.0 : fraction);
    if (n < 2) return GeoPoint{0, 0};
    CDynArray<double> along;
    if (!along.SetCount(n)) return GeoPoint{0, 0};
    double* d = along.Data();
    d[0] = 0.0;
    for (uint32_t i = 1; i < n; ++i) d[i] = d[i - 1] + GeoOffset(points[i - 1], points[i], kGeoUnitMiles);
    const double total = d[n - 1] == 0.0 ? 1.0 : d[n - 1];
    // Distances become shares of the whole, the last exactly 1 for a line with length. Segments of
    // 1 and 3 miles give 0, 0.25 and 1; fraction 0.5 then falls in the second, a third of the way
    // along it.
    for (uint32_t i = 0; i < n; ++i) d[i] /= total;
    // A line of zero length holds no fraction above 0: its last segment stands for all of it.
    uint32_t k = n - 1;
    for (uint32_t i = 1; i < n; ++i) {
        if (d[i - 1] <= t && t <= d[i]) {
            k = i;
            break;
        }
    }
    const GeoPoint a = points[k - 1];
    const GeoPoint b = points[k];
    if (segStart) *segStart = a;
    if (segEnd) *segEnd = b;
    // Keeps the division below from a zero divisor, as when fraction 0 meets a line that starts
    // with a repeated point.
    if (d[k] == d[k - 1]) return a;
    const double s = (t - d[k - 1]) / (d[k] - d[k - 1]);
    return GeoPoint{a.x + RoundToInt((double(b.x) - a.x) * s), a.y + RoundToInt((double(b.y) - a.y) * s)};
}

GeoPoint Link_PointAtFraction(uint32_t gridId, int32_t link, double fraction, GeoPoint* segStart, GeoPoint* segEnd) {
    CDynArray<GeoPoint> points;
    Link_GetShapePoints(points, gridId, link, false);
    return Polyline_PointAtFraction(points, fraction, segStart, segEnd);
}

// Works in integers, with the length approximated as the larger side plus half the smaller side
// squared over the larger: sides 4 and 3 give 4 + (9 / 4 >> 1) = 5. The normal is the segment
// turned a quarter: at length 10 and scale 1024, the step (4, 3) gives (-6, 8).
int SegmentNormal(GeoPoint* normal, GeoPoint a, GeoPoint b, int32_t length, int32_t latScale) {
    const int64_t dx = int64_t(b.x) - a.x;
    const int64_t dy = int64_t(b.y) - a.y;
    if (dx == 0 && dy == 0) return 0;
    // A scale of 0 would divide by zero; the smallest scale stands in for it.
    const int64_t scale = latScale == 0 ? 1 : latScale;
    const int64_t e = (dy * kScaleOne) / scale;
    int64_t f;
    if (e == 0)
        f = dx;
    else if (dx == 0)
        f = e;
    else if (std::llabs(dx) > std::llabs(e))
        f = dx + ((e * e) / dx >> 1);
    else
        f = e + ((dx * dx) / e >> 1);
    // A step shorter than one scaled unit measures 0: its normal is 0 rather than a division by zero.
    const int64_t g = f == 0 ? 1 : std::llabs(f);
    normal->x = int32_t(-((e * length) / g));
    normal->y = int32_t((((dx * length) / g) * scale) / kScaleOne);
    return 1;
}

int Polyline_SegmentNormals(CDynArray<GeoPoint>& points, CDynArray<GeoPoint>& normals, int32_t length,
                            int32_t latScale) {
    uint32_t i = 1;
    while (i < points.Count()) {
        GeoPoint normal{0, 0};
        // After a removal i stays put, so the point that moves into the gap is tested against the
        // same predecessor.
        if (SegmentNormal(&normal, points[i - 1], points[i], length, latScale) == 0) {
            GeoPoint* p = points.Data();
            std::memmove(p + i, p + i + 1, size_t(points.Count() - i - 1) * sizeof(GeoPoint));
            points.SetCount(points.Count() - 1);
            continue;
        }
        // A normal is stored just where the array already has a slot, so the caller must size
        // normals to the point count beforehand; the SetCount after the loop comes too late for
        // that.
        if (i - 1 < normals.Count()) normals.Data()[i - 1] = normal;
        ++i;
    }
    normals.SetCount(points.Count());
    if (normals.Count() > 0) normals.Data()[normals.Count() - 1] = GeoPoint{-1, -1};
    return -1;
}
