// Polygon and segment clipping, the arrowhead triangle and the percent paths.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "grfxengine/ClipGeometry.h"

// Found by argument lookup, so in the points' own (global) namespace.
static bool operator==(const RectPoint& a, const RectPoint& b) {
    return a.x == b.x && a.y == b.y;
}

namespace {

CDynArray<RectPoint> Points(const std::vector<RectPoint>& points) {
    CDynArray<RectPoint> a;
    for (const RectPoint& p : points) a.Append(p);
    return a;
}

std::vector<RectPoint> Vector(const CDynArray<RectPoint>& a) {
    return std::vector<RectPoint>(a.Data(), a.Data() + a.Count());
}

// Liang-Barsky in doubles: the part of the segment inside the closed rectangle, or false.
bool ReferenceClip(double& x0, double& y0, double& x1, double& y1, const Rect& r) {
    const double dx = x1 - x0, dy = y1 - y0;
    double t0 = 0, t1 = 1;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x0 - r.left, r.right - x0, y0 - r.top, r.bottom - y0};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0) return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0) {
            t0 = std::max(t0, t);
        } else {
            t1 = std::min(t1, t);
        }
        if (t0 > t1) return false;
    }
    const double ax = x0 + t0 * dx, ay = y0 + t0 * dy, bx = x0 + t1 * dx, by = y0 + t1 * dy;
    x0 = ax, y0 = ay, x1 = bx, y1 = by;
    return true;
}

double DistanceToLine(double px, double py, const Segment& s) {
    const double dx = double(s.x1) - s.x0, dy = double(s.y1) - s.y0, length = std::hypot(dx, dy);
    if (length == 0) return std::hypot(px - s.x0, py - s.y0);
    return std::abs((px - s.x0) * dy - (py - s.y0) * dx) / length;
}

} // namespace

TEST(ClipPolygon, LargerSquaresClipToTheCornersInsidePolygonsComeBackAndSmallOnesVanish) {
    const Rect r{10, 20, 110, 80};
    CDynArray<RectPoint> out;
    EXPECT_EQ(ClipPolygonToRect(Points({{0, 0}, {200, 0}, {200, 200}, {0, 200}}), &out, r), 4);
    std::vector<RectPoint> corners = Vector(out);
    for (const RectPoint& c : {RectPoint{10, 20}, RectPoint{110, 20}, RectPoint{110, 80}, RectPoint{10, 80}})
        EXPECT_NE(std::find(corners.begin(), corners.end(), c), corners.end()) << c.x << "," << c.y;

    const std::vector<RectPoint> inside = {{50, 30}, {100, 40}, {60, 70}, {20, 60}, {20, 60}};
    EXPECT_EQ(ClipPolygonToRect(Points(inside), &out, r), 5);
    EXPECT_EQ(Vector(out), inside) << "same first point, same order, repeats kept";

    EXPECT_EQ(ClipPolygonToRect(Points({{50, 30}, {60, 40}}), &out, r), 0);
    EXPECT_EQ(ClipPolygonToRect(Points({}), &out, r), 0);
    EXPECT_EQ(ClipPolygonToRect(Points({{500, 500}, {600, 500}, {600, 600}}), &out, r), 0) << "wholly outside";

    // Half in: the cut points are the edge crossings, rounded.
    EXPECT_EQ(ClipPolygonToRect(Points({{60, 30}, {160, 30}, {160, 31}, {60, 31}}), &out, r), 4);
    for (const RectPoint& p : Vector(out)) EXPECT_LE(p.x, 110);

    // Far-away 32-bit points still clip inside.
    EXPECT_GT(ClipPolygonToRect(Points({{INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MIN + 7}, {5, INT32_MAX}}), &out, r),
              0);
    for (const RectPoint& p : Vector(out)) {
        EXPECT_TRUE(p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom) << p.x << "," << p.y;
    }
}

TEST(ClipPolygon, EdgesRoundTheirCrossingsHalvesAwayFromZero) {
    RectPoint out;
    IntersectEdge({0, 0}, {3, 2}, &out, kClipBottom, 1); // x = 1.5
    EXPECT_EQ(out.x, 2);
    EXPECT_EQ(out.y, 1);
    IntersectEdge({0, 0}, {-3, 2}, &out, kClipTop, 1); // x = -1.5
    EXPECT_EQ(out.x, -2);
    IntersectEdge({0, 0}, {4, -6}, &out, kClipRight, 1); // y = -1.5
    EXPECT_EQ(out.x, 1);
    EXPECT_EQ(out.y, -2);
}

TEST(ClipSegment, CutsAtTheEdgesAndRejectsCornersAndEdges) {
    const Rect r{0, 0, 100, 50};
    const struct {
        Segment in;
        bool kept;
        Segment out;
    } cases[] = {
        {{10, 10, 90, 40}, true, {10, 10, 90, 40}},     // inside
        {{50, 25, 150, 25}, true, {50, 25, 100, 25}},   // inside to outside
        {{150, 25, 50, 25}, true, {100, 25, 50, 25}},   // the outside end first
        {{-50, 25, 150, 25}, true, {0, 25, 100, 25}},   // through, cut at both
        {{-10, -10, 110, 110}, true, {0, 0, 50, 50}},   // through a corner diagonally
        {{-10, 10, 10, -10}, false, {}},                // only touches the corner
        {{0, -10, 0, 60}, false, {}},                   // along the left edge
        {{-20, 50, 120, 50}, false, {}},                // along the bottom
        {{200, 0, 300, 50}, false, {}},                 // beside
        {{-30, 60, 130, 60}, false, {}},                // below
    };
    for (const auto& c : cases) {
        Segment s = c.in;
        EXPECT_EQ(ClipSegmentToRect(&s.x0, &s.y0, &s.x1, &s.y1, r), c.kept)
            << c.in.x0 << "," << c.in.y0 << " " << c.in.x1 << "," << c.in.y1;
        if (!c.kept) continue;
        EXPECT_EQ(s.x0, c.out.x0);
        EXPECT_EQ(s.y0, c.out.y0);
        EXPECT_EQ(s.x1, c.out.x1);
        EXPECT_EQ(s.y1, c.out.y1);
    }
    EXPECT_TRUE(SegmentInsideRect(r, {0, 0, 100, 50})) << "the edges belong to the rectangle";
    EXPECT_FALSE(SegmentInsideRect(r, {0, 0, 101, 50}));
}

TEST(ClipSegment, AgreesWithAFloatingPointClipOnRandomSegments) {
    std::mt19937 random(5);
    std::uniform_int_distribution<int32_t> coordinate(-3000, 3000), size(1, 1500);
    int accepted = 0, sameEnds = 0;
    for (int i = 0; i < 100000; ++i) {
        const int32_t left = coordinate(random), top = coordinate(random);
        const Rect r{left, top, left + size(random), top + size(random)};
        Segment s{coordinate(random), coordinate(random), coordinate(random), coordinate(random)};
        const Segment line = s;
        double x0 = s.x0, y0 = s.y0, x1 = s.x1, y1 = s.y1;
        const bool reference = ReferenceClip(x0, y0, x1, y1, r);
        const bool kept = ClipSegmentToRect(&s.x0, &s.y0, &s.x1, &s.y1, r);
        if (kept) {
            ++accepted;
            ASSERT_TRUE(SegmentInsideRect(r, s));
            ASSERT_TRUE(reference);
            // Each end lies in the rectangle within two units of the line. Near a corner a steep line
            // whose crossing of one edge truncates onto the next stops there, a unit across but some
            // units along the line from the reference's end: most ends, not all, match the reference's.
            EXPECT_LE(DistanceToLine(s.x0, s.y0, line), 2.0) << i;
            EXPECT_LE(DistanceToLine(s.x1, s.y1, line), 2.0) << i;
            const double ends = std::max(std::hypot(s.x0 - x0, s.y0 - y0), std::hypot(s.x1 - x1, s.y1 - y1));
            if (ends <= 2.0) ++sameEnds;
        } else if (reference) {
            // Rejected: only a touch, a run along an edge, or a piece too short to tell from one.
            EXPECT_LE(std::hypot(x1 - x0, y1 - y0), 2.0) << i;
        }
    }
    EXPECT_GT(accepted, 5000);
    EXPECT_GT(sameEnds, accepted * 99 / 100) << "nearly every end within two units of the reference's";
}

TEST(ClipSegment, FarAwayEndsStayWithinTheRectangleAndEveryCallEnds) {
    const Rect r{-100, -100, 100, 100};
    const Segment far[] = {
        {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX},
        {INT32_MIN, 3, INT32_MAX, -7},
        {INT32_MAX, INT32_MIN + 1, INT32_MIN, INT32_MAX - 1},
        {0, INT32_MIN, 1, INT32_MAX},
    };
    for (Segment s : far) {
        ASSERT_TRUE(ClipSegmentToRect(&s.x0, &s.y0, &s.x1, &s.y1, r));
        EXPECT_TRUE(SegmentInsideRect(r, s)) << s.x0 << "," << s.y0 << " " << s.x1 << "," << s.y1;
    }
}

TEST(Arrowhead, TheTriangleLiesBeyondTheEnd) {
    RectPoint t[3];
    ASSERT_TRUE(ArrowheadTriangle({0, 0, 100, 0}, t, 1024, 100));
    EXPECT_EQ(t[0], (RectPoint{120, 0})) << "the tip 2S beyond the end";
    EXPECT_EQ(t[1], (RectPoint{100, -10}));
    EXPECT_EQ(t[2], (RectPoint{100, 10}));
    // Upward, and with x units half as long.
    ASSERT_TRUE(ArrowheadTriangle({0, 0, 0, -50}, t, 1024, 400));
    EXPECT_EQ(t[0], (RectPoint{0, -90}));
    ASSERT_TRUE(ArrowheadTriangle({0, 0, 100, 0}, t, 512, 100));
    EXPECT_EQ(t[0], (RectPoint{140, 0}));
    EXPECT_FALSE(ArrowheadTriangle({5, 5, 5, 5}, t, 1024, 100));
    EXPECT_FALSE(ArrowheadTriangle({0, 0, 1, 0}, t, 512, 100)) << "scaled to nothing";
    EXPECT_FALSE(ArrowheadTriangle({0, 0, 100, 30}, t, 0, 100)) << "k 0";
}

TEST(PercentPath, StepsAreSummedAndFlooredWithYUp) {
    const RectPoint steps[] = {{-1, 0}, {50, 10}, {0, -20}};
    RectPoint out[3];
    PercentPathToPoints(steps, out, 3, 50, 30, {100, 100});
    EXPECT_EQ(out[0], (RectPoint{99, 100})) << "-1 % of 50 floors to -1";
    EXPECT_EQ(out[1], (RectPoint{124, 97}));
    EXPECT_EQ(out[2], (RectPoint{124, 103}));
}
