/*
 * Draws shapes on small 16-bit memory bitmaps and checks the resulting pixels. A fresh bitmap is
 * all zero and the shapes are white, so a nonzero pixel counts as painted; the helpers count such
 * pixels, box them, or read the red level to judge soft edges. Many tests draw the same figure by
 * two routes, such as a general and a convex fill, and compare whole buffers, which pins edge
 * levels as well as outlines. Calls without a colour argument use the bitmap's current colour, so
 * SetColor has to come before them.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "BitmapTestHelpers.h"
#include "testsupport/drawing/GallerySurface.h"

using namespace grfx_test;
using testsupport::MemoryBitmap555;
using testsupport::MemoryBitmap565;

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;

// Counts over the whole bitmap and not just the clip, so a pixel that leaks past the clip raises
// the count and fails the test.
int Painted(BitmapBase& b) {
    int n = 0;
    for (int32_t y = 0; y < b.GetHeight(); ++y)
        for (int32_t x = 0; x < b.GetWidth(); ++x)
            n += *b.PixelAddress(x, y) != 0;
    return n;
}

// The painted pixels' bounding box {left, top, right, bottom}, inclusive; {0, 0, -1, -1} when none.
Rect PaintedBox(BitmapBase& b) {
    // The box starts inside out, so the first painted pixel replaces all four sides at once; a
    // left side still at INT32_MAX afterwards means that nothing was painted.
    Rect r{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (int32_t y = 0; y < b.GetHeight(); ++y)
        for (int32_t x = 0; x < b.GetWidth(); ++x)
            if (*b.PixelAddress(x, y) != 0)
                r = Rect{std::min(r.left, x), std::min(r.top, y), std::max(r.right, x),
                         std::max(r.bottom, y)};
    return r.left == INT32_MAX ? Rect{0, 0, -1, -1} : r;
}

// Red has five bits in a 565 pixel, so levels run from 0 to 31 and a fully covered white pixel
// reads 31.
int Red(MemoryBitmap565& b, int32_t x, int32_t y) {
    return Unpack<Rgb565>(b.At(x, y)).r;
}

} // namespace

TEST(Spans, ClipAndAnswerOneOutsideTheClip) {
    MemoryBitmap565 b(10, 6);
    // Right and bottom are exclusive: the clip keeps columns 2 to 7 and rows 1 to 4, which is why
    // a full row paints 6 pixels and a full column 4.
    const Rect clip{2, 1, 8, 5};
    b.SetClipRect(&clip);
    b.SetColor(kWhite);
    // For a horizontal span, at is the row and from and to are columns; a vertical one swaps them.
    // The answer tells little about painting: reversed ends, or a column whose rows miss the clip,
    // paint nothing and still answer 0. On the left the answer turns between an end at 0, which
    // gives 1, and an end at 1, which gives 0, although column 2 is the first one kept.
    struct Case {
        const char* name;
        bool horizontal;
        int32_t at, from, to;
        int result, painted;
    } cases[] = {
        {"reversed ends", true, 2, 6, 4, 0, 0},
        {"row above the clip", true, 0, 0, 9, 1, 0},
        {"row below the clip", true, 5, 0, 9, 1, 0},
        {"right of the clip", true, 2, 8, 9, 1, 0},
        {"ends just left of the clip", true, 2, -5, 0, 1, 0},
        {"reaching into the clip", true, 2, -5, 1, 0, 0},
        {"cut on both sides", true, 2, -100, 100, 0, 6},
        {"far ends do not overflow", true, 3, INT32_MIN, INT32_MAX, 0, 6},
        {"column outside", false, 1, 0, 5, 1, 0},
        {"column cut", false, 3, -7, 7, 0, 4},
        {"column rows outside", false, 3, 6, 9, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        b.FillRectXYColor(0, 0, 10, 6, 0, 0, nullptr);
        // The spans draw with the current colour, so it is set again after the clearing fill and
        // does not depend on what that call leaves behind.
        b.SetColor(kWhite);
        EXPECT_EQ(c.horizontal ? b.HSpan(c.at, c.from, c.to) : b.VSpan(c.at, c.from, c.to), c.result);
        EXPECT_EQ(Painted(b), c.painted);
    }
}

// The calls share one bitmap, so a single count covers them: zero width, zero length, a line
// wholly off the surface, and tick lines too short for their width. At width 4 a tick line
// spanning 30 pixels still draws nothing, while the last one spans 31 and does.
TEST(Lines, DegenerateLinesDrawNothing) {
    MemoryBitmap565 b(32, 32);
    b.DrawLineColor(2, 2, 20, 20, kWhite, 0, 1, 0, 0, kCapStart | kCapEnd);
    b.DrawLineColor(5, 5, 5, 5, kWhite, 4, 1, 0, 0, kCapStart | kCapEnd);
    b.DrawLineFxColor(320, 320, 320, 320, kWhite, 256, 64, kCapStart);
    b.DrawTickLineColor(0, 0, 10, 0, kWhite, 4, 0, 0);
    b.DrawTickLineColor(5, 0, 5, 30, kWhite, 4, 0, 0);
    b.DrawLineColor(-50, -5, -10, -40, kWhite, 3, 1, 0, 0, 0);
    EXPECT_EQ(Painted(b), 0);
    b.DrawTickLineColor(0, 10, 31, 10, kWhite, 4, 0, 0);
    EXPECT_GT(Painted(b), 0) << "31 pixels make two ticks";
}

TEST(Lines, DashesCountDashLengthsForTheGap) {
    MemoryBitmap565 b(60, 9);
    // The dash length is 10 pixels and the gap is 2, counted in dash lengths, so 20 pixels stay
    // dark between dashes.
    b.DrawLineColor(0, 4, 50, 4, kWhite, 1, 0, 10, 2, 0);
    std::vector<int> runs;
    bool on = b.At(0, 4) != 0;
    int run = 0;
    EXPECT_TRUE(on) << "the first dash is drawn";
    for (int32_t x = 0; x < 50; ++x) {
        const bool now = b.At(x, 4) != 0;
        // A change of state closes the current run, so the vector alternates between lit and dark
        // lengths, starting with a lit one.
        if (now != on) {
            runs.push_back(run);
            run = 0;
            on = now;
        }
        ++run;
    }
    // The last run has no change after it to close it. It is a gap cut short by the line's end:
    // columns 40 to 49, hence 10 and not 20.
    runs.push_back(run);
    EXPECT_EQ(runs, (std::vector<int>{10, 20, 10, 10}));

    MemoryBitmap565 v(9, 60);
    // Drawn from the bottom up, yet the pattern starts at the smaller coordinate: rows 0 to 9 are
    // lit, 10 to 29 dark, 30 to 39 lit. Counted from row 50 instead, rows 0 and 30 would both fall
    // in gaps.
    v.DrawLineColor(4, 50, 4, 0, kWhite, 1, 0, 10, 2, 0);
    EXPECT_NE(v.At(4, 0), 0);
    EXPECT_EQ(v.At(4, 10), 0);
    EXPECT_NE(v.At(4, 30), 0);
    EXPECT_EQ(v.At(4, 45), 0);
}

// The 26.6 axis lines blend a half-covered edge pixel by half (the coverage in 64ths is scaled to the
// fills' 0-255 opacity).
TEST(Lines, AxisLinesBlendPartlyCoveredEdgesByCoverage) {
    MemoryBitmap565 b(8, 4);
    b.DrawVLineFxColor(4 * 64, 0, 3 * 64, kWhite, 96);
    // Columns 3.25 to 4.75: both edge columns three quarters covered, opacity 192 of 255.
    EXPECT_EQ(Red(b, 3, 1), 24);
    EXPECT_EQ(Red(b, 4, 1), 24);
    EXPECT_EQ(Red(b, 2, 1), 0);
    EXPECT_EQ(Red(b, 5, 1), 0);
    EXPECT_NE(b.At(4, 3), 0) << "the last row is inclusive";
    MemoryBitmap565 n(8, 4);
    // The centre is at row 80/64 = 1.25 and the width is 16/64 = 0.25, so the line covers 1.125 to
    // 1.375 and stays within row 1. Coverage 16 of 64 becomes opacity 16 * 4 = 64.
    n.DrawHLineFxColor(64 + 16, 0, 7 * 64, kWhite, 16);
    EXPECT_EQ(Red(n, 3, 1), 8) << "a quarter of one row: opacity 64 of 255";
    EXPECT_EQ(Red(n, 3, 0) + Red(n, 3, 2), 0);
}

// A line longer than the split limit is drawn in pieces; near its midpoint it matches a short line of
// the same slope through the same points, level for level within one step.
TEST(Lines, LongThickLinesAreDrawnInPiecesWithoutAGap) {
    MemoryBitmap565 longLine(9000, 16), shortLine(9000, 16);
    // From (0, 2) to (8800, 13) in pixels; the midpoint is (4400, 7.5), and 200 pixels either side the
    // line passes through exact 26.6 points.
    longLine.SetColor(kWhite);
    longLine.DrawThickLineFx(0, 2 * 64, 8800 * 64, 13 * 64, 4 * 64, 64);
    shortLine.SetColor(kWhite);
    // The long line rises 11 pixels over 8800, or 0.25 over 200. Its middle, 7.5, is 480 in 26.6,
    // so the short line runs from 480 - 16 to 480 + 16. Comparing columns 4300 to 4499 keeps 100
    // pixels clear of the short line's ends, whose shape would differ.
    shortLine.DrawThickLineFx(4200 * 64, 480 - 16, 4600 * 64, 480 + 16, 4 * 64, 64);
    int painted = 0;
    for (int32_t x = 4300; x < 4500; ++x) {
        for (int32_t y = 0; y < 16; ++y) {
            const int a = Red(longLine, x, y), s = Red(shortLine, x, y);
            ASSERT_LE(std::abs(a - s), 1) << x << "," << y;
            painted += a > 0;
        }
    }
    EXPECT_GT(painted, 200 * 4);
    EXPECT_NE(longLine.At(8, 2), 0);
    EXPECT_NE(longLine.At(8790, 12), 0);
}

TEST(Discs, DotsBelowAnEighthOfAPixelAreFaint) {
    MemoryBitmap565 b(8, 8);
    b.FillDotColor(4, 4, kWhite, 1, 1);
    int painted = 0;
    for (int32_t y = 0; y < 8; ++y) {
        for (int32_t x = 0; x < 8; ++x) {
            EXPECT_LE(Red(b, x, y), 15);
            painted += b.At(x, y) != 0;
        }
    }
    EXPECT_EQ(Red(b, 4, 4), 15);
    EXPECT_GT(painted, 0);

    // Far from the origin a circle shows as the dot of the same size does.
    MemoryBitmap565 circle(320, 240), dot(320, 240);
    // Centre (100, 100) and diameter 640/64 = 10 pixels, an area of about 78, so more than 60
    // painted pixels rules out two equal but nearly empty buffers.
    circle.FillCircleFxColor(6400, 6400, kWhite, 640, 0, 64);
    dot.FillDotFxColor(6400, 6400, kWhite, 640, 64);
    EXPECT_EQ(circle.Buffer(), dot.Buffer());
    EXPECT_GT(Painted(circle), 60);
}

TEST(Discs, EllipseBoxesSetTheExtent) {
    struct Case {
        int32_t w, h, band;
    } cases[] = {{20, 40, 0}, {40, 20, 0}, {20, 40, 1}, {30, 30, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h) + " band " + std::to_string(c.band));
        MemoryBitmap565 b(64, 64);
        b.FillEllipseColor(10, 10, 10 + c.w, 10 + c.h, kWhite, 0, c.band);
        // The painted box is inclusive, so an ellipse 20 wide from column 10 touches columns 10 to
        // 30, which is 21 columns. A band must not change this outer extent.
        const Rect box = PaintedBox(b);
        EXPECT_EQ(box.right - box.left, c.w);
        EXPECT_EQ(box.bottom - box.top, c.h);
        EXPECT_EQ(box.left, 10);
        EXPECT_EQ(box.top, 10);
    }
    MemoryBitmap565 b(64, 64);
    b.FillEllipseColor(10, 10, 10, 40, kWhite, 0, 1);
    b.FillEllipseColor(10, 10, 40, 10, kWhite, 0, 0);
    b.FillOvalFxColor(640, 640, 641, 2560, kWhite, 0);
    // The box is 4 wide and the band is 9, so the band leaves no room for an inner edge and the
    // call draws nothing.
    b.FillEllipseColor(10, 10, 14, 40, kWhite, 0, 9);
    EXPECT_EQ(Painted(b), 0) << "boxes without an inside";
    b.FillOvalColor(0, 0, 40, 40, kWhite, 0);
    MemoryBitmap565 c(64, 64);
    // The size argument is a diameter: 40 around (20, 20) fills the same box, 0 to 40, as the
    // oval.
    c.FillCircleColor(20, 20, kWhite, 40, 0, 0);
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 64; ++x)
            ASSERT_EQ(b.At(x, y), c.At(x, y)) << "an oval in a square box is the circle at " << x << "," << y;
}

TEST(RoundRects, CornersWiderThanTheBoxFallBack) {
    MemoryBitmap565 b(32, 32), frame(32, 32);
    // The box is 16 by 10, so a corner size of 12 does not fit its height and a plain frame is
    // drawn. The fill below falls back to a plain rectangle in the same way.
    b.RoundRect(4, 4, 20, 14, 12, 0, kWhite);
    frame.FrameRectXY(4, 4, 20, 14, 1, kWhite, 0, nullptr);
    EXPECT_EQ(b.Buffer(), frame.Buffer());
    MemoryBitmap565 filled(32, 32), box(32, 32);
    filled.FillRoundRect(4, 4, 20, 14, 30, 0, kWhite, 1);
    box.FillRectXYColor(4, 4, 20, 14, kWhite, 0, nullptr);
    EXPECT_EQ(filled.Buffer(), box.Buffer());
    // With room for the corners the corner pixels stay dark and the middles of the edges are drawn.
    MemoryBitmap565 r(32, 32);
    r.RoundRect(2, 2, 28, 28, 10, 0, kWhite);
    EXPECT_EQ(r.At(2, 2), 0);
    EXPECT_NE(r.At(15, 2), 0);
    // The outline's right side lies on column 28 itself, unlike the polygon fills, which leave out
    // their right and bottom edges.
    EXPECT_NE(r.At(28, 15), 0);
    EXPECT_NE(Red(r, 3, 4) + Red(r, 4, 3) + Red(r, 3, 3), 0) << "the arc passes near the corner";
}

TEST(Polygons, TrianglesTakeTheConvexFillEitherWay) {
    const Point triangle[] = {{3, 2}, {28, 9}, {9, 27}};
    MemoryBitmap565 general(32, 32), convex(32, 32);
    general.FillPolygonColor(triangle, 3, kWhite, 1);
    convex.FillPolygonColor(triangle, 3, kWhite, 0);
    EXPECT_EQ(general.Buffer(), convex.Buffer());
    EXPECT_GT(Painted(convex), 200);
    // Right and bottom edges are exclusive: a square's fill is its pixel rectangle.
    const Point square[] = {{2, 2}, {10, 2}, {10, 8}, {2, 8}};
    MemoryBitmap565 s(16, 16), r(16, 16);
    EXPECT_EQ(s.FillPolygonColor(square, 4, kWhite, 0), 1);
    r.FillRectXYColor(2, 2, 10, 8, kWhite, 0, nullptr);
    EXPECT_EQ(s.Buffer(), r.Buffer());
    // The same square in the other winding, and a table taller than the one kept on the stack.
    const Point reversed[] = {{2, 8}, {10, 8}, {10, 2}, {2, 2}};
    MemoryBitmap565 s2(16, 16);
    s2.FillPolygonColor(reversed, 4, kWhite, 0);
    EXPECT_EQ(s2.Buffer(), r.Buffer());
    const Point tall[] = {{1, 0}, {6, 0}, {6, 150}, {1, 150}};
    MemoryBitmap565 t(8, 160);
    t.FillPolygonColor(tall, 4, kWhite, 0);
    EXPECT_EQ(Painted(t), 5 * 150);
}

TEST(Polygons, EvenOddLeavesTheStarsCentreAndShapesTheW) {
    const Point star[] = {{20, 2}, {31, 36}, {2, 14}, {38, 14}, {9, 36}};
    MemoryBitmap565 b(40, 40);
    // Row 20 crosses the star's edges near x = 9.9, 14.2, 25.8 and 30.1. Even-odd filling paints
    // between the first and second and between the third and fourth, which leaves the centre dark.
    b.FillPolygonColor(star, 5, kWhite, 1);
    EXPECT_EQ(b.At(20, 20), 0) << "the centre is crossed twice";
    EXPECT_NE(b.At(20, 8), 0) << "the top point";
    EXPECT_NE(b.At(6, 15), 0) << "the left arm";

    // A W: two valleys at the bottom (rows 29-30) and one peak in the middle (row 12).
    const Point w[] = {{0, 0},  {6, 0},  {10, 22}, {14, 12}, {18, 22},
                       {22, 0}, {28, 0}, {21, 30}, {14, 16}, {7, 30}};
    MemoryBitmap565 m(30, 32);
    m.FillPolygonColor(w, 10, kWhite, 1);
    EXPECT_NE(m.At(14, 14), 0) << "just under the peak, inside the middle stroke";
    EXPECT_EQ(m.At(14, 10), 0) << "above the peak: the notch";
    EXPECT_EQ(m.At(10, 26), 0) << "between the left stroke and the middle";
    EXPECT_NE(m.At(7, 28), 0) << "inside the left valley";
    EXPECT_EQ(m.At(14, 31), 0);
    // A row through both arms of the notch has two runs.
    int runs = 0;
    // Counts dark-to-lit steps, starting at 1 because it looks one pixel back. On row 8 the arms
    // cover about 1.9 to 7.5 and 20.5 to 26.1; the middle peak begins lower, at row 12.
    for (int32_t x = 1; x < 30; ++x)
        runs += m.At(x, 8) != 0 && m.At(x - 1, 8) == 0;
    EXPECT_EQ(runs, 2);
    testsupport::WriteGalleryPng("shapes_polygons.png", m, 8);
}

// Callers pass anything: nothing lands outside the clip, and the sanitizer build checks that nothing
// overflows.
TEST(Shapes, WildArgumentsStayInsideTheClip) {
    for (Fmt f : {Fmt::k555, Fmt::k565}) {
        SCOPED_TRACE(FmtName(f));
        auto b = MakeBitmap(f, 64, 48);
        const Rect clip{8, 6, 56, 40};
        b->SetClipRect(&clip);
        b->SetColor(kWhite);
        const int32_t big = INT32_MAX, small = INT32_MIN;
        b->DrawLine(small, small, big, big, 5, 1, 0, 0, 3);
        b->DrawLine(small, 20, big, 21, 3, 1, 1, 1, 3);
        b->DrawLine(30, small, 31, big, 3, 1, 2, 1, 0);
        b->DrawLine(0, 0, 63, 47, 3000, 200, 0, 0, 3);
        b->DrawLineFx(small, small, big, big, 5 * 64, 64, 3);
        b->DrawThickLineFx(big, 0, small, 100, big, big);
        b->DrawThickLineFx(0, 0, 1, 1, 64, 64);
        b->DrawThickLineFx(0, 0, 1, 63, 640, 64);
        b->DrawTickLine(small, 10, big, 30, 5, 0, 0);
        b->FillCircle(32, 24, big, 0, big);
        b->FillCircleFx(small, small, big, 0, small);
        b->FillDot(32, 24, -40, 5);
        b->FillEllipse(small, small, big, big, 0, 3);
        b->FillEllipseFx(-1000, -1000, 1000 * 64, 30 * 64, 0, -64);
        b->FillOval(small, 0, big, 40, 2);
        b->FillOvalFx(0, 0, 64 * 2000, 64, 64);
        b->FillOvalCentred(32 * 64, 24 * 64, small, big, big);
        b->RoundRect(small, small, big, big, big, 0, kWhite);
        b->FillRoundRect(-20, -20, 100, 90, -30, 0, kWhite, 2);
        b->Arc(small, small, big, big, -1e30f, 1e30f, kWhite);
        b->DrawVLineFx(big, small, big, big);
        b->DrawHLine(20, small, big, big, 3, 3);
        // Differences between these corners do not fit in 32 bits: INT32_MAX - INT32_MIN is
        // 4294967295, so edge setup has to calculate in a wider type.
        const Point far[] = {{small, small}, {big, 0}, {0, big}, {-5, 30}};
        b->FillPolygon(far, 4, 0);
        b->FillPolygon(far, 4, 1);
        for (int32_t y = 0; y < 48; ++y)
            for (int32_t x = 0; x < 64; ++x)
                if (x < clip.left || x >= clip.right || y < clip.top || y >= clip.bottom) {
                    ASSERT_EQ(*b->PixelAddress(x, y), 0) << x << "," << y;
                }
        // Guards against passing by drawing nothing: the clip check above would also hold for a
        // blank bitmap.
        EXPECT_GT(Painted(*b), 0);
    }
}

// An integer line whose ends lie beyond what 26.6 can hold keeps its slope on the surface.
TEST(Lines, FarIntegerEndsKeepTheSlope) {
    MemoryBitmap565 far(64, 64), near(64, 64);
    far.SetColor(kWhite);
    near.SetColor(kWhite);
    // 100000000 * 64 is 6.4 billion, past the range of a 32-bit 26.6 value. Both lines follow y =
    // x + 20, and the near one ends outside the surface too, so no line end shows in the
    // comparison.
    far.DrawThickLine(-100000000, -100000000 + 20, 100000000, 100000000 + 20, 3, 1);
    near.DrawThickLine(-10, 10, 70, 90, 3, 1);
    int differ = 0;
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 64; ++x)
            differ += std::abs(Red(far, x, y) - Red(near, x, y)) > 1;
    EXPECT_EQ(differ, 0);
    EXPECT_NE(far.At(30, 50), 0);
}
