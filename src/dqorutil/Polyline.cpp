#include "dqorutil/Polyline.h"

#include "dqorutil/Rounding.h"

namespace {

constexpr int32_t kNoOverrun = 2147483647; // metres; larger than any real overrun

// Coordinate differences wrap in 32 bits, as every caller's micro-degree arithmetic does.
int32_t Difference32(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

int32_t Offset32(int32_t base, int32_t step) {
    return static_cast<int32_t>(static_cast<uint32_t>(base) + static_cast<uint32_t>(step));
}

double NearestOnSegment(const GeoPoint& a, const GeoPoint& b, int32_t px, int32_t py, GeoPoint* nearest) {
    return NearestPointOnSegment(a.x, a.y, b.x, b.y, px, py, nearest);
}

} // namespace

double SegmentParameter(int32_t ax, int32_t ay, int32_t bx, int32_t by, int32_t px, int32_t py) {
    if (ax == bx && ay == by) return 0.0;
    const double ux = Difference32(bx, ax);
    const double uy = Difference32(by, ay);
    const double vx = Difference32(px, ax);
    const double vy = Difference32(py, ay);
    return (ux * vx + uy * vy) / (ux * ux + uy * uy);
}

double ProjectToSegment(int32_t ax, int32_t ay, int32_t bx, int32_t by, int32_t px, int32_t py,
                        GeoPoint* nearest) {
    const double t = SegmentParameter(ax, ay, bx, by, px, py);
    if (nearest == nullptr) return t;
    if (t < 0.0) {
        *nearest = {ax, ay};
    } else if (t > 1.0) {
        *nearest = {bx, by};
    } else {
        nearest->x = Offset32(ax, RoundToInt(Difference32(bx, ax) * t));
        nearest->y = Offset32(ay, RoundToInt(Difference32(by, ay) * t));
    }
    return t;
}

double NearestPointOnSegment(int32_t ax, int32_t ay, int32_t bx, int32_t by, int32_t px, int32_t py,
                             GeoPoint* nearest) {
    GeoPoint foot{};
    ProjectToSegment(ax, ay, bx, by, px, py, &foot);
    if (nearest != nullptr) *nearest = foot;
    const double dx = static_cast<double>(foot.x) - px;
    const double dy = static_cast<double>(foot.y) - py;
    return dx * dx + dy * dy;
}

double NearestSegment(const GeoPoint* points, int32_t n, int32_t px, int32_t py, GeoPoint* nearest) {
    double best = kNoNearestDistance;
    if (points == nullptr) return best;
    for (int32_t i = 0; i + 1 < n; ++i) {
        GeoPoint candidate;
        const double d = NearestOnSegment(points[i], points[i + 1], px, py, &candidate);
        if (d < best) {
            best = d;
            if (nearest != nullptr) *nearest = candidate;
        }
    }
    return best;
}

int32_t NearestSegmentIndex(const GeoPoint* points, int32_t n, int32_t px, int32_t py, GeoPoint* segStart,
                            GeoPoint* segEnd) {
    if (segStart != nullptr) *segStart = {0, 0};
    if (segEnd != nullptr) *segEnd = {0, 0};
    if (points == nullptr) return -1;
    double best = kNoNearestDistance;
    int32_t index = -1;
    for (int32_t i = 0; i + 1 < n; ++i) {
        const double d = NearestOnSegment(points[i], points[i + 1], px, py, nullptr);
        if (d < best) {
            best = d;
            index = i;
        }
    }
    if (index >= 0) {
        if (segStart != nullptr) *segStart = points[index];
        if (segEnd != nullptr) *segEnd = points[index + 1];
    }
    return index;
}

double NearestPointOnPolyline(const GeoPoint* points, int32_t n, int32_t px, int32_t py, GeoPoint* nearest,
                              double* fraction, int32_t* beyondMetres) {
    double best = kNoNearestDistance;
    double total = 0.0; // metres before the current segment
    double along = 0.0;
    int32_t minBeyond = kNoOverrun;
    for (int32_t i = 0; points != nullptr && i + 1 < n; ++i) {
        const GeoPoint& a = points[i];
        const GeoPoint& b = points[i + 1];
        GeoPoint candidate;
        const double d = NearestOnSegment(a, b, px, py, &candidate);
        const double length = GeoDistance(a.x, a.y, b.x, b.y, kGeoUnitMetres);
        if (d < best) {
            best = d;
            if (nearest != nullptr) *nearest = candidate;
            double t = SegmentParameter(a.x, a.y, b.x, b.y, px, py);
            double over = 0.0;
            if (t > 1.0) {
                over = t - 1.0;
                t = 1.0;
            } else if (t < 0.0) {
                over = -t;
                t = 0.0;
            }
            along = t * length + total;
            const int32_t beyond = RoundToInt(length * over);
            if (beyond < minBeyond) minBeyond = beyond;
        }
        total += length;
    }
    const bool hasLength = total != 0.0;
    if (fraction != nullptr) *fraction = !hasLength ? 0.0 : along > total ? 1.0 : along / total;
    if (beyondMetres != nullptr) *beyondMetres = hasLength ? minBeyond : 0;
    return best;
}
