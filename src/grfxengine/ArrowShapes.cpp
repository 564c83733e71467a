/*
 * Builds arrows along a polyline and draws them through the graphics context. The geometry is
 * worked out in doubles and stored as 26.6 integers: a head is shaped at the origin, turned to the
 * direction of the last segment and moved to its end, while each segment becomes a four-cornered
 * quad. DrawArrowPolyline fills and outlines these pieces, with discs at the inner joints;
 * DrawArrowOutline strokes just the line and an open head. Both set their pen width on a pushed
 * style and pop it before returning.
 */
#include "grfxengine/ArrowShapes.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "grfxengine/GraphicsContext.h"

namespace {

constexpr double kDegree = std::numbers::pi / 180.0;
constexpr int32_t kFixedShift = 6;
// The outline every piece of a thick arrow gets, in pixels.
constexpr int8_t kArrowOutlinePx = 3;
// A round joint reaches 1.5 px (96 units, doubled here) beyond the shaft's half width.
constexpr int32_t kJointExtra = 192;
constexpr int32_t kPolygonEvenOdd = 2;
constexpr int32_t kHeadPoints = 6;

// Doubles become coordinates by truncation toward zero, held within 32 bits.
int32_t Coord(double value) {
    // NaN is the one value unequal to itself. It becomes 0 here because clamp would let it through
    // to an undefined cast.
    if (!(value == value)) return 0;
    return int32_t(std::clamp(std::trunc(value), double(INT32_MIN), double(INT32_MAX)));
}

// Keeps the width within int8_t: 200 becomes 127 and a negative width 0.
int8_t PenWidth(int32_t pixels) {
    return int8_t(std::clamp(pixels, 0, int32_t(INT8_MAX)));
}

// The head of an arrow ending in last, coming from before, in 26.6.
int32_t PlaceHead(const Point& before, const Point& last, double angle, int32_t half, int32_t length,
                  Point head[kHeadPoints]) {
    // Shaped at the origin because RotatePoints turns about (0, 0); moving the head to last before
    // the turn would swing it away from the tip. The direction runs from the tip back to before,
    // the side on which the arms must lie.
    const int32_t n = ArrowHead(Point{0, 0}, angle, half, length, head);
    const ArrowMatrix turn =
        RotationFromDirection(int32_t(int64_t(before.x) - last.x), int32_t(int64_t(before.y) - last.y));
    RotatePoints(turn, head, n);
    for (int32_t i = 0; i < n; ++i)
        head[i] = Point{Coord(double(head[i].x) + last.x), Coord(double(head[i].y) + last.y)};
    return n;
}

// The shift rounds down for negative values too: 100 becomes 1 and -1 becomes -1. Fills take these
// whole pixels, while strokes take the 26.6 points.
void ToPixels(const Point* fx, Point* px, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        px[i] = Point{fx[i].x >> kFixedShift, fx[i].y >> kFixedShift};
}

} // namespace

// w is half the width of the quad. The corners go round the perimeter, so a closed stroke does not
// cross itself.
void SegmentQuad(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t w, RectPoint out[4]) {
    // A vertical segment has no finite slope. Two equal points also come here and give a quad of
    // no height.
    if (x0 == x1) {
        out[0] = {Coord(double(x0) - w), y0};
        out[1] = {Coord(double(x0) + w), y0};
        out[2] = {Coord(double(x1) + w), y1};
        out[3] = {Coord(double(x1) - w), y1};
        return;
    }
    // (m k, -k) is the unit normal of the segment. From (0, 0) to (400, 300) with w = 10, m is
    // 0.75 and k is 0.8, so dx = 6, dy = 8 and the first corner is (-6, 8).
    const double m = (double(y0) - y1) / (double(x0) - x1);
    const double k = 1.0 / std::sqrt(m * m + 1.0);
    const double dx = w * m * k, dy = w * k;
    out[0] = {Coord(x0 - dx), Coord(y0 + dy)};
    out[1] = {Coord(x0 + dx), Coord(y0 - dy)};
    out[2] = {Coord(x1 + dx), Coord(y1 - dy)};
    out[3] = {Coord(x1 - dx), Coord(y1 + dy)};
}

// The head opens toward +y, with arms of length c at u degrees on either side of that axis. For u
// = 45 and c = 100 around the origin they end at (70, 70) and (-70, 70). The return value is the
// number of points written: 3 for an open line, 6 for a head with thickness.
int32_t ArrowHead(const RectPoint& tip, double u, int32_t t, int32_t c, RectPoint out[6]) {
    const double ur = u * kDegree;
    const double half = std::numbers::pi / 2;
    const RectPoint a{Coord(tip.x + c * std::cos(half - ur)), Coord(tip.y + c * std::sin(half - ur))};
    const RectPoint b{Coord(tip.x + c * std::cos(ur + half)), Coord(tip.y + c * std::sin(ur + half))};
    if (t <= 0) {
        out[0] = a;
        out[1] = tip;
        out[2] = b;
        return 3;
    }
    // |t m k| and |t k| with m the slope of arm B, written without the slope so that an arm along y
    // (or of length 0) divides by nothing.
    const double bx = double(b.x) - tip.x, by = double(b.y) - tip.y;
    const double length = std::sqrt(bx * bx + by * by);
    const double X = length > 0 ? std::fabs(t * by / length) : 0.0;
    const double Z = length > 0 ? std::fabs(t * bx / length) : double(t);
    const double s = std::sin(ur);
    // Moving the apex by t / sin(u) along the axis keeps the edges at distance t from the arms: t
    // = 10 at 30 degrees gives 20. The outer apex therefore lies beyond the tip.
    const double e = s != 0 ? t / s : double(t);
    out[0] = {Coord(a.x - X), Coord(a.y + Z)};
    out[1] = {tip.x, Coord(tip.y + e)};
    out[2] = {Coord(b.x + X), Coord(b.y + Z)};
    out[3] = {Coord(b.x - X), Coord(b.y - Z)};
    out[4] = {tip.x, Coord(tip.y - e)};
    out[5] = {Coord(a.x + X), Coord(a.y - Z)};
    return 6;
}

// Gives the turn that takes +y onto (dx, dy), matching the way ArrowHead opens. For (-640, 0) the
// angle is 90 degrees, and (0, 100) turns to (-100, 0). A zero direction leaves points unturned.
ArrowMatrix RotationFromDirection(int32_t dx, int32_t dy) {
    double theta = 0;
    if (dx == 0) {
        theta = dy < 0 ? std::numbers::pi : 0.0;
    } else {
        theta = std::atan2(double(dy), double(dx)) - std::numbers::pi / 2;
    }
    const double c = std::cos(theta), s = std::sin(theta);
    return ArrowMatrix{{{c, -s}, {s, c}}};
}

void RotatePoints(const ArrowMatrix& matrix, RectPoint* points, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        // Both coordinates are read before the point is overwritten in place.
        const double x = points[i].x, y = points[i].y;
        points[i] = {Coord(x * matrix.m[0][0] + y * matrix.m[0][1]),
                     Coord(x * matrix.m[1][0] + y * matrix.m[1][1])};
    }
}

// Angles are in degrees and grow toward smaller y. The offset is truncated before it is added: r =
// 100 at 45 degrees around (200, 200) gives (270, 130).
RectPoint PolarPoint(int32_t r, double a, const RectPoint& centre) {
    const double ar = a * kDegree;
    return {Coord(double(centre.x) + Coord(r * std::cos(ar))),
            Coord(double(centre.y) - Coord(r * std::sin(ar)))};
}

int GraphicsContext::DrawArrowPolyline(const Point* points, int32_t count, int32_t hb, int32_t sw, int32_t hl,
                                       int32_t ha) {
    // Returns before PushStyle, so there is nothing to pop.
    if (points == nullptr || count < 2) return 0;
    DrawStyle pen = m_style;
    pen.lineWidth = kArrowOutlinePx;
    PushStyle(pen);
    const Point& last = points[count - 1];
    if (hl > 0) {
        Point head[kHeadPoints], px[kHeadPoints];
        const int32_t n = PlaceHead(points[count - 2], last, ha, hb >> 1, hl, head);
        ToPixels(head, px, n);
        FillPointPolygon(px, n, kPolygonEvenOdd);
        StrokePolylineFx(head, n, true);
    }
    for (int32_t i = 0; i + 1 < count; ++i) {
        Point quad[4], px[4];
        SegmentQuad(points[i].x, points[i].y, points[i + 1].x, points[i + 1].y, sw >> 1, quad);
        ToPixels(quad, px, 4);
        FillPointPolygon(px, 4, kPolygonEvenOdd);
        // Only inner points get a joint. For sw = 640 half is 416, which is 6.5 px: 5 for the
        // shaft and 1.5 beyond it.
        if (i < count - 2) {
            const Point& joint = points[i + 1];
            const int64_t half = (int64_t(sw) + kJointExtra) >> 1;
            DrawEllipse(Rect{Coord(double(joint.x) - half), Coord(double(joint.y) - half),
                             Coord(double(joint.x) + half), Coord(double(joint.y) + half)});
        }
        // Stroked after the disc, so the quad's edges are drawn over it.
        StrokePolylineFx(quad, 4, true);
    }
    PopStyle();
    return 1;
}

int GraphicsContext::DrawArrowOutline(const Point* points, int32_t count, int32_t hl, int32_t sw) {
    if (points == nullptr || count < 2) return 0;
    DrawStyle pen = m_style;
    pen.lineWidth = PenWidth(sw >> kFixedShift);
    PushStyle(pen);
    if (hl > 0) {
        Point head[kHeadPoints];
        // A half thickness of 0 makes ArrowHead return the three-point form, hence the open
        // stroke.
        const int32_t n = PlaceHead(points[count - 2], points[count - 1], 45, 0, hl, head);
        StrokePolylineFx(head, n, false);
    }
    StrokePolylineFx(points, count, false);
    PopStyle();
    return 1;
}
