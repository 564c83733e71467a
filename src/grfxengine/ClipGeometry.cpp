/*
 * Cuts polygons and segments to a rectangle, and computes the points of arrowheads and of outlines
 * given in percent. A polygon takes four passes, one for each edge, going back and forth between a
 * work array and the destination. A segment has one outside end at a time moved onto an edge until
 * it fits or is rejected. Coordinates are worked out in wider integers or doubles and clamped to
 * 32 bits when stored, so far-off input saturates instead of wrapping. The functions share no
 * state.
 */
#include "grfxengine/ClipGeometry.h"

#include <algorithm>
#include <cmath>

namespace {

// One bit for each side, so codes can be combined and compared with a bitwise and; a point beyond
// the top left corner has 8 | 1 = 9.
constexpr uint32_t kOutTop = 8;
constexpr uint32_t kOutBottom = 4;
constexpr uint32_t kOutLeft = 1;
constexpr uint32_t kOutRight = 2;
constexpr int kMaxClipRounds = 8;
constexpr uint32_t kWorkPoints = 102;
constexpr uint32_t kSmallPolygon = 50;
constexpr int64_t kScaleOne = 1024;

// The negated test also sends NaN to INT32_MIN. Converting a double outside the range of int32_t
// is undefined, so the limits must be checked before the cast.
int32_t Clamp32(double value) {
    if (!(value >= double(INT32_MIN))) return INT32_MIN;
    if (value > double(INT32_MAX)) return INT32_MAX;
    return int32_t(value);
}

int32_t Clamp32(int64_t value) {
    return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// Nearest integer, halves away from zero.
double Nearest(double value) {
    return std::round(value);
}

// Points on the edge count as inside; the default case is kClipTop.
bool Inside(const RectPoint& p, ClipEdge edge, int32_t value) {
    switch (edge) {
    case kClipRight:
        return p.x <= value;
    case kClipBottom:
        return p.y <= value;
    case kClipLeft:
        return p.x >= value;
    default:
        return p.y >= value;
    }
}

// A point on an edge gets no bit here, while EdgeCode reports exactly those. For a rectangle from
// 0 to 10 on both axes, (-5, 12) gives left and bottom, 1 | 4 = 5.
uint32_t OutCode(int32_t x, int32_t y, const Rect& r) {
    uint32_t code = y < r.top ? kOutTop : y > r.bottom ? kOutBottom : 0;
    code |= x < r.left ? kOutLeft : x > r.right ? kOutRight : 0;
    return code;
}

uint32_t EdgeCode(int32_t x, int32_t y, const Rect& r) {
    uint32_t code = y == r.top ? kOutTop : y == r.bottom ? kOutBottom : 0;
    code |= x == r.left ? kOutLeft : x == r.right ? kOutRight : 0;
    return code;
}

// q + (q - p) * (e - qe) / (qe - pe), truncated toward zero: the coordinate at which the line
// through p and q reaches e. The product of two 33-bit differences needs more than 64 bits.
int32_t Across(int64_t p, int64_t q, int64_t pe, int64_t qe, int64_t e) {
    // The caller must make sure that pe and qe differ. Truncation applies to the offset from q: p
    // 0, q 10, pe 0, qe 4 and e 1 give 10 + (-30 / 4) = 10 - 7 = 3.
    const __int128 product = __int128(q - p) * __int128(e - qe);
    const __int128 moved = product / __int128(qe - pe);
    const __int128 result = __int128(q) + moved;
    if (result > INT32_MAX) return INT32_MAX;
    if (result < INT32_MIN) return INT32_MIN;
    return int32_t(result);
}

// Integer division in C++ rounds toward zero, so an inexact negative quotient is lowered by one:
// -7 / 2 gives -3 and becomes -4.
int64_t FloorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

} // namespace

void IntersectEdge(const RectPoint& a, const RectPoint& b, RectPoint* out, ClipEdge edge, int32_t value) {
    *out = {value, value};
    // Both coordinates already hold the edge value, so only the one running along the edge remains
    // to be found. From (0, 0) to (10, 4) with y at 1, x is 2.5 and rounds to 3.
    if (edge == kClipBottom || edge == kClipTop) {
        const double dy = double(b.y) - a.y;
        // A segment parallel to the edge has no single crossing; it takes the coordinate of a
        // instead of dividing by zero.
        if (dy == 0) {
            out->x = a.x;
            return;
        }
        out->x = Clamp32(double(a.x) + Nearest((double(b.x) - a.x) * (double(value) - a.y) / dy));
    } else {
        const double dx = double(b.x) - a.x;
        if (dx == 0) {
            out->y = a.y;
            return;
        }
        out->y = Clamp32(double(a.y) + Nearest((double(value) - a.x) * (double(b.y) - a.y) / dx));
    }
}

// The source and destination must be different arrays, because the destination is emptied before
// the source is read.
bool ClipPolygonEdge(const CDynArray<RectPoint>& source, CDynArray<RectPoint>* destination, ClipEdge edge,
                     int32_t value) {
    destination->SetCount(0);
    const uint32_t n = source.Count();
    if (n < 3) return false;
    const RectPoint* points = source.Data();
    // Starting from the last point makes the first step handle the edge that closes the outline.
    RectPoint previous = points[n - 1];
    bool previousInside = Inside(previous, edge, value);
    for (uint32_t i = 0; i < n; ++i) {
        const RectPoint current = points[i];
        const bool inside = Inside(current, edge, value);
        RectPoint cut;
        bool ok = true;
        if (inside) {
            // On the way in, the crossing is added before the point itself, which keeps the
            // outline in order. On the way out only the crossing is added.
            if (!previousInside) {
                IntersectEdge(current, previous, &cut, edge, value);
                ok = destination->Append(cut) != CDynArray<RectPoint>::kFailed;
            }
            ok = ok && destination->Append(current) != CDynArray<RectPoint>::kFailed;
        } else if (previousInside) {
            IntersectEdge(current, previous, &cut, edge, value);
            ok = destination->Append(cut) != CDynArray<RectPoint>::kFailed;
        }
        if (!ok) {
            destination->SetCount(0);
            return false;
        }
        previous = current;
        previousInside = inside;
    }
    return true;
}

int32_t ClipPolygonToRect(const CDynArray<RectPoint>& source, CDynArray<RectPoint>* destination, const Rect& rect) {
    // The result of each pass can be ignored: a failed one leaves its output empty, and the next
    // then sees fewer than three points and yields nothing as well. After four passes the result
    // stands in the destination.
    CDynArray<RectPoint> work(source.Count() > kSmallPolygon ? source.Count() : kWorkPoints);
    ClipPolygonEdge(source, &work, kClipRight, rect.right);
    ClipPolygonEdge(work, destination, kClipLeft, rect.left);
    ClipPolygonEdge(*destination, &work, kClipBottom, rect.bottom);
    ClipPolygonEdge(work, destination, kClipTop, rect.top);
    return int32_t(destination->Count());
}

bool SegmentInsideRect(const Rect& r, const Segment& s) {
    return r.left <= s.x0 && s.x0 <= r.right && r.top <= s.y0 && s.y0 <= r.bottom && r.left <= s.x1 &&
           s.x1 <= r.right && r.top <= s.y1 && s.y1 <= r.bottom;
}

bool ClipSegmentToRect(int32_t* x0, int32_t* y0, int32_t* x1, int32_t* y1, const Rect& r) {
    // Every move is worked out on the segment as given: from an end already moved and truncated, the
    // next move would follow a line turned by the truncation, off by up to the slope times a unit.
    const int64_t line[2][2] = {{*x0, *y0}, {*x1, *y1}};
    // The extra round tests the outcome of the eighth move without making another.
    for (int round = 0; round <= kMaxClipRounds; ++round) {
        // This test comes before the rejections, so a segment already within the rectangle is
        // accepted even when it lies along an edge.
        if (SegmentInsideRect(r, {*x0, *y0, *x1, *y1})) return true;
        if (round == kMaxClipRounds) break;
        if ((*x0 <= r.left && *x1 <= r.left) || (*x0 >= r.right && *x1 >= r.right) ||
            (*y0 >= r.bottom && *y1 >= r.bottom) || (*y0 <= r.top && *y1 <= r.top))
            return false;
        const uint32_t out0 = OutCode(*x0, *y0, r), out1 = OutCode(*x1, *y1, r);
        const uint32_t edge0 = EdgeCode(*x0, *y0, r), edge1 = EdgeCode(*x1, *y1, r);
        if ((edge0 & out1) || (edge1 & out0) || (out0 & out1)) return false;
        if (out0 == 0 && out1 == 0) return true;
        // Move an end that lies outside; the other end of the segment is the line's second point.
        const bool swapped = out0 == 0;
        int32_t* px = swapped ? x1 : x0;
        int32_t* py = swapped ? y1 : y0;
        const int64_t* p = line[swapped ? 1 : 0];
        const int64_t* q = line[swapped ? 0 : 1];
        const uint32_t c = swapped ? out1 : out0;
        // An end beyond a corner goes to the top or bottom edge first and to the side in a later
        // round. With a rectangle from 0 to 10, (-20, -5) to (10, 10) moves its first end to (-10,
        // 0) and then to (0, 5).
        if (c & (kOutTop | kOutBottom)) {
            const int32_t e = (c & kOutTop) ? r.top : r.bottom;
            if (q[1] != p[1]) {
                *px = Across(p[0], q[0], p[1], q[1], e);
                *py = e;
            }
        } else {
            const int32_t e = (c & kOutLeft) ? r.left : r.right;
            if (q[0] != p[0]) {
                *py = Across(p[1], q[1], p[0], q[0], e);
                *px = e;
            }
        }
    }
    return false;
}

bool ArrowheadTriangle(const Segment& s, RectPoint out[3], int32_t k, int64_t squaredSize) {
    if (k == 0) return false;
    // The direction is worked out with x scaled by k / 1024, so the triangle has its proportions
    // in that scaled space; unscale takes the x offsets back.
    const int64_t dx = (int64_t(s.x1 - int64_t(s.x0)) * k) >> 10;
    const int64_t dy = int64_t(s.y1) - s.y0;
    if (dx == 0 && dy == 0) return false;
    // Back through the scale: every multiplication by 1024 over k truncates toward zero.
    auto unscale = [k](int64_t v) { return v * kScaleOne / k; };
    const int64_t ex = s.x0 + unscale(dx), ey = s.y0 + dy;
    // Scales the direction to length S. For (0, 0) to (100, 0) with k 1024 and squaredSize 25, f
    // is 0.05 and ux is 5; the tip lands at (110, 0) and the base at (100, -5) and (100, 5).
    const double f = std::sqrt(double(squaredSize) / (double(dx) * double(dx) + double(dy) * double(dy)));
    const int64_t ux = int64_t(Nearest(double(dx) * f)), uy = int64_t(Nearest(double(dy) * f));
    const int64_t cx = ex + unscale(ux), cy = ey + uy;
    out[0] = {Clamp32(cx + unscale(ux)), Clamp32(cy + uy)};
    out[1] = {Clamp32(cx + unscale(uy - ux)), Clamp32(cy - (ux + uy))};
    out[2] = {Clamp32(cx + unscale(-ux - uy)), Clamp32(cy + (ux - uy))};
    return true;
}

void PercentPathToPoints(const RectPoint* steps, RectPoint* out, int32_t count, int32_t width, int32_t height,
                         const RectPoint& origin) {
    int64_t sx = 0, sy = 0;
    for (int32_t i = 0; i < count; ++i) {
        // The sums stay in percent and only the total is rounded, so errors don't build up: four
        // steps of 1 at width 50 give 0, 1, 1 and 2.
        sx += steps[i].x;
        sy += steps[i].y;
        out[i] = {Clamp32(origin.x + FloorDiv(sx * width, 100)), Clamp32(origin.y - FloorDiv(sy * height, 100))};
    }
}
