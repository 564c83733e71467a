/*
 * Checks FillRect, DrawLine and ClipLine by drawing on small surfaces and reading the pixels back.
 * Most tests draw white on black, so that Drawn can turn the picture into a set of coordinates to
 * compare by content or by size; the blending tests compare pixel values with ReferenceWeighted or
 * a halving formula. A surface keeps its picture between calls, so the loops over cases clear or
 * rewrite it before each drawing. Several tests also depend on the clip: without one, shapes
 * reaching outside the surface are refused, and with one they are cut.
 */
#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "DlTestSupport.h"

using namespace dltest;

namespace {

using Points = std::set<std::pair<int32_t, int32_t>>;

// The pixels that are no longer black.
Points Drawn(DlSurface& surface) {
    // Coordinates are those of the surface, whatever the memory layout, and the set ignores the
    // order of drawing. A pixel painted black does not count, which is why callers draw in white.
    Points drawn;
    const std::vector<uint16_t> picture = ReadPicture(surface);
    for (int32_t y = 0; y < surface.GetHeight(); ++y)
        for (int32_t x = 0; x < surface.GetWidth(); ++x)
            if (picture[size_t(y * surface.GetWidth() + x)] != kBlack) drawn.insert({x, y});
    return drawn;
}

} // namespace

TEST(DlFillRect, OpacityParameter) {
    TestContext display;
    DlSurface surface(display.Context());
    ASSERT_EQ(surface.Create(kDlClear, 8, 4), DL_OK);
    struct Case {
        bool givePointer;
        uint32_t opacity;
        int32_t result;
        uint16_t pixel; // white over black
    };
    // Opacity runs from 0 to 255, and asking for it without a pointer is an error. The values 128
    // and 255 do not follow the general weight: 128 halves white to 0x7BEF, and 255 gives full
    // white, although 255 >> 3 = 31 alone would stop at 30, 61, 30.
    const Case cases[] = {
        {true, 0, DL_OK, kBlack},
        {true, 256, E_INVALIDARG, kBlack},
        {false, 0, E_INVALIDARG, kBlack},
        {true, 128, DL_OK, 0x7BEF},
        {true, 255, DL_OK, kWhite},
        // Weight 31 stops a step short: channels 0 to 30, 61 and 30.
        {true, 250, DL_OK, uint16_t(30 << 11 | 61 << 5 | 30)},
        // Opacities below 8 have weight 0.
        {true, 7, DL_OK, kBlack},
    };
    for (const Case& c : cases) {
        // Each case must start from black, as a blend depends on what is already there and a
        // refused fill must be seen to change nothing.
        ASSERT_EQ(surface.FillRect(nullptr, 0, 0, nullptr), DL_OK);
        EXPECT_EQ(surface.FillRect(nullptr, 0x00FFFFFF, kDlDrawOpacity, c.givePointer ? &c.opacity : nullptr),
                  c.result)
            << c.opacity;
        EXPECT_EQ(ReadPicture(surface), std::vector<uint16_t>(32, c.pixel)) << c.opacity;
    }
}

// The blends over random pixels equal the per-channel formulas, whether a row starts on an even or an
// odd pixel and whether it has an even or odd length.
TEST(DlFillRect, BlendsEqualThePerChannelFormula) {
    TestContext display;
    DlSurface surface(display.Context());
    ASSERT_EQ(surface.Create(0, 9, 3), DL_OK);
    const uint32_t colour = 0x0040A0E0;
    const uint16_t pixel = DlColorToPixel(colour);
    for (uint32_t opacity : {128u, 40u, 200u, 9u}) {
        // The two left and two right edges give lengths of 8, 9, 7 and 8, so both parities of
        // start and length meet in all four combinations.
        for (int32_t left : {0, 1}) {
            for (int32_t right : {8, 9}) {
                const std::vector<uint16_t> before = PatternPicture(9, 3, opacity + uint32_t(left));
                // The blend reads the destination, so fresh pixels are written each time and kept
                // in before for the formula.
                WritePicture(surface, before);
                Rect area{left, 0, right, 3};
                ASSERT_EQ(surface.FillRect(&area, colour, kDlDrawOpacity, &opacity), DL_OK);
                const std::vector<uint16_t> after = ReadPicture(surface);
                for (int32_t y = 0; y < 3; ++y)
                    for (int32_t x = 0; x < 9; ++x) {
                        const uint16_t d = before[size_t(y * 9 + x)];
                        // Pixels outside the rectangle must keep their old value, which catches a
                        // blend that runs one pixel too far at either end.
                        uint16_t expected = d;
                        if (x >= left && x < right)
                            expected = opacity == 128 ? uint16_t(((pixel >> 1) & 0x7BEF) + ((d >> 1) & 0x7BEF))
                                                      : ReferenceWeighted(pixel, d, opacity >> 3);
                        ASSERT_EQ(after[size_t(y * 9 + x)], expected)
                            << "opacity " << opacity << " at " << x << "," << y << " from " << left;
                    }
            }
        }
    }
}

TEST(DlFillRect, WholeSurfaceFillReachesTheRoundingColumnAndRow) {
    TestContext display;
    DlSurface surface(display.Context());
    ASSERT_EQ(surface.Create(kDlClear, 5, 3), DL_OK);
    ASSERT_EQ(surface.FillRect(nullptr, 0x00FFFFFF, 0, nullptr), DL_OK);
    // Walks the raw buffer rather than the picture: the size is in bytes, two to a pixel, so words
    // beyond the 15 visible pixels are checked as well.
    for (uint64_t i = 0; i < surface.GetBufferSize() / 2; ++i)
        ASSERT_EQ(surface.Pixels()[i], kWhite) << i;
}

TEST(DlFillRect, RectanglesAtEveryEdgeAndCorner) {
    // An odd-sized surface on a layout whose steps run backwards, so overruns would leave the buffer.
    TestContext display({-1, -1, "XDown_YDown"}, kDlOrient90);
    DlSurface surface(display.Context());
    ASSERT_EQ(surface.Create(kDlClear, 7, 5), DL_OK);
    struct Case {
        Rect rect;
        int32_t result;
        size_t pixels; // drawn without a clip
    };
    // Right and bottom are exclusive, so {6, 4, 7, 5} is just the last pixel of the 7 by 5
    // surface. Without a clip a rectangle is taken whole or refused whole: {-1, 0, 1, 1} draws
    // nothing even though (0, 0) lies inside. Empty and inverted ones are refused too, and the
    // last entry has a width that does not fit in 32 bits.
    const Case cases[] = {
        {{0, 0, 1, 1}, DL_OK, 1},      {{6, 0, 7, 1}, DL_OK, 1},     {{0, 4, 1, 5}, DL_OK, 1},
        {{6, 4, 7, 5}, DL_OK, 1},      {{0, 0, 7, 5}, DL_OK, 35},    {{-1, 0, 1, 1}, DLERR_BADRECT, 0},
        {{0, -1, 1, 1}, DLERR_BADRECT, 0}, {{6, 0, 8, 1}, DLERR_BADRECT, 0}, {{0, 4, 1, 6}, DLERR_BADRECT, 0},
        {{7, 0, 8, 1}, DLERR_BADRECT, 0}, {{0, 5, 1, 6}, DLERR_BADRECT, 0}, {{3, 3, 3, 4}, DLERR_BADRECT, 0},
        {{4, 3, 2, 1}, DLERR_BADRECT, 0}, {{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, DLERR_BADRECT, 0},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(surface.FillRect(nullptr, 0, 0, nullptr), DL_OK);
        EXPECT_EQ(surface.FillRect(&c.rect, 0x00FFFFFF, 0, nullptr), c.result)
            << c.rect.left << "," << c.rect.top << "," << c.rect.right << "," << c.rect.bottom;
        EXPECT_EQ(Drawn(surface).size(), c.pixels);
    }

    // With the surface as clip, rectangles past the edges are cut to what lies inside.
    ASSERT_EQ(surface.SetClipRect(nullptr), DL_OK);
    struct Clipped {
        Rect rect;
        size_t pixels;
    };
    // A rectangle wholly outside now succeeds and draws nothing. An inverted one is put in order
    // first: {9, 9, 2, 2} becomes 2 to 9 both ways, and the surface cuts it to 5 by 3 pixels.
    const Clipped clipped[] = {{{-3, -3, 1, 1}, 1}, {{6, 4, 20, 20}, 1}, {{-5, 2, 50, 3}, 7},
                               {{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, 35}, {{7, 0, 9, 5}, 0},
                               {{9, 9, 2, 2}, 15}};
    for (const Clipped& c : clipped) {
        ASSERT_EQ(surface.FillRect(nullptr, 0, 0, nullptr), DL_OK);
        EXPECT_EQ(surface.FillRect(&c.rect, 0x00FFFFFF, 0, nullptr), DL_OK);
        EXPECT_EQ(Drawn(surface).size(), c.pixels) << c.rect.left << "," << c.rect.top;
    }
}

TEST(DlFillRect, ClipRectangleCutsAndNormalises) {
    TestContext display;
    DlSurface surface(display.Context());
    ASSERT_EQ(surface.Create(kDlClear, 100, 50), DL_OK);
    Rect inverted{15, 15, 5, 5};
    EXPECT_EQ(surface.FillRect(&inverted, 0x00FFFFFF, 0, nullptr), DLERR_BADRECT);
    Rect wide{0, 0, 101, 10};
    EXPECT_EQ(surface.FillRect(&wide, 0x00FFFFFF, 0, nullptr), DLERR_BADRECT);

    Rect clip{10, 10, 20, 20};
    ASSERT_EQ(surface.SetClipRect(&clip), DL_OK);
    Rect away{30, 30, 40, 40};
    EXPECT_EQ(surface.FillRect(&away, 0x00FFFFFF, 0, nullptr), DL_OK);
    EXPECT_TRUE(Drawn(surface).empty());
    // The same rectangle that was refused without a clip is now reordered to 5 to 15 and cut by
    // the clip to 10 to 15. No clearing is needed before it, as the fill outside the clip has just
    // been shown to draw nothing.
    EXPECT_EQ(surface.FillRect(&inverted, 0x00FFFFFF, 0, nullptr), DL_OK);
    Points expected;
    for (int32_t y = 10; y < 15; ++y)
        for (int32_t x = 10; x < 15; ++x)
            expected.insert({x, y});
    EXPECT_EQ(Drawn(surface), expected);
}

TEST(DlFillRect, TrustedRectanglesSkipTheBoundsTest) {
    TestContext display;
    DlSurface surface(display.Context());
    // Width 99 rounds to 100, so one pixel past the right edge still lies in the buffer.
    ASSERT_EQ(surface.Create(kDlClear | kDlTrustedRects, 99, 10), DL_OK);
    Rect wide{0, 0, 100, 10};
    // On a surface without kDlTrustedRects a rectangle one pixel too wide gives DLERR_BADRECT, as
    // in the test above. With the flag, keeping the rectangle within the buffer is up to the
    // caller.
    EXPECT_EQ(surface.FillRect(&wide, 0x00FFFFFF, 0, nullptr), DL_OK);
    EXPECT_EQ(PixelAt(surface, 98, 9), kWhite);
}

TEST(DlDrawing, Rgb555DisplayRefusesEveryDrawing) {
    TestContext display({1, 1, "XUp_YUp"}, kDlOrient0, kRgb555Display);
    DlSurface surface(display.Context());
    DlSurface source(display.Context());
    ASSERT_EQ(surface.Create(kDlClear, 8, 8), DL_OK);
    ASSERT_EQ(source.Create(kDlClear, 8, 8), DL_OK);
    const uint32_t opacity = 100;
    // The record holds values within range, so a refusal can come only from the display format.
    DlBlitOptions record;
    record.colour = 0x00FFFFFF;
    record.opacity = 100;
    record.parameter = 0x00FFFFFF;
    EXPECT_EQ(surface.FillRect(nullptr, 0x00FFFFFF, 0, nullptr), DLERR_INCOMPATIBLE);
    EXPECT_EQ(surface.FillRect(nullptr, 0x00FFFFFF, kDlDrawOpacity, &opacity), DLERR_INCOMPATIBLE);
    EXPECT_EQ(surface.DrawLine(0, 0, 7, 3, 0x00FFFFFF, 0, nullptr), DLERR_INCOMPATIBLE);
    for (uint32_t options : {kDlBlitKeyColour, kDlBlitSolid, kDlBlitOpacity, kDlEffectMultiply})
        EXPECT_EQ(surface.CopyRect(0, 0, &source, nullptr, options, &record), DLERR_INCOMPATIBLE) << options;
    EXPECT_EQ(ReadPicture(surface), std::vector<uint16_t>(64, kBlack));
    // A plain copy moves words without reading them as colours; the display presents this way.
    WritePicture(source, PatternPicture(8, 8));
    EXPECT_EQ(surface.CopyRect(0, 0, &source, nullptr, 0, nullptr), DL_OK);
    EXPECT_EQ(ReadPicture(surface), PatternPicture(8, 8));
}

TEST(DlDrawLine, BresenhamPixelsAndDirection) {
    TestContext display({-1, 1, "XDown_YUp"}, kDlOrient270);
    DlSurface surface(display.Context());
    ASSERT_EQ(surface.Create(kDlClear, 12, 12), DL_OK);
    struct Case {
        int32_t x1, y1, x2, y2;
        Points pixels;
    };
    // Unlike rectangles, lines include both end points. From (0, 0) to (4, 2) the ties at x = 1
    // and x = 3 go to the larger y. The reversed line must give the same pixels, whereas stepping
    // back from (4, 2) by the same rule would pick (3, 1) and (1, 0).
    const Case cases[] = {
        {0, 0, 4, 2, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}},
        {4, 2, 0, 0, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}},
        {0, 0, 3, 0, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}},
        {3, 5, 3, 2, {{3, 2}, {3, 3}, {3, 4}, {3, 5}}},
        {6, 6, 6, 6, {{6, 6}}},
        // A tie of the two lengths is x-major; y-major lines step x by the error term.
        {0, 0, 2, 2, {{0, 0}, {1, 1}, {2, 2}}},
        {1, 0, 0, 3, {{1, 0}, {1, 1}, {0, 2}, {0, 3}}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(surface.FillRect(nullptr, 0, 0, nullptr), DL_OK);
        ASSERT_EQ(surface.DrawLine(c.x1, c.y1, c.x2, c.y2, 0x00FFFFFF, 0, nullptr), DL_OK);
        EXPECT_EQ(Drawn(surface), c.pixels) << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2;
    }
    // The same check on a steep line: y is the longer side, so there is one pixel for each of the
    // ten rows 0 to 9.
    ASSERT_EQ(surface.FillRect(nullptr, 0, 0, nullptr), DL_OK);
    ASSERT_EQ(surface.DrawLine(5, 9, 0, 0, 0x00FFFFFF, 0, nullptr), DL_OK);
    const Points reverse = Drawn(surface);
    ASSERT_EQ(surface.FillRect(nullptr, 0, 0, nullptr), DL_OK);
    ASSERT_EQ(surface.DrawLine(0, 0, 5, 9, 0x00FFFFFF, 0, nullptr), DL_OK);
    EXPECT_EQ(Drawn(surface), reverse);
    EXPECT_EQ(reverse.size(), 10u);

    // With no clip set, an end point outside the surface refuses the whole line; column 12 is one
    // past the last.
    EXPECT_EQ(surface.DrawLine(0, 0, 12, 0, 0x00FFFFFF, 0, nullptr), DLERR_BADRECT);
    EXPECT_EQ(surface.DrawLine(-1, 0, 3, 0, 0x00FFFFFF, 0, nullptr), DLERR_BADRECT);
    const uint32_t tooOpaque = 300;
    EXPECT_EQ(surface.DrawLine(0, 0, 3, 0, 0x00FFFFFF, kDlDrawOpacity, &tooOpaque), E_INVALIDARG);
}

TEST(DlDrawLine, AntiAliasedWeights) {
    TestContext display;
    DlSurface surface(display.Context());
    ASSERT_EQ(surface.Create(kDlClear, 12, 12), DL_OK);
    // The expected pixel for white drawn on black at weight w. Weight 31 is a step short of full
    // white, so even the end points of a smoothed line are not kWhite.
    auto white = [](uint32_t w) { return ReferenceWeighted(kWhite, kBlack, w); };

    // A diagonal is one pixel per step, each at the end-point weight.
    ASSERT_EQ(surface.DrawLine(0, 0, 10, 10, 0x00FFFFFF, kDlDrawAntiAlias, nullptr), DL_OK);
    Points diagonal;
    for (int32_t i = 0; i <= 10; ++i) {
        diagonal.insert({i, i});
        EXPECT_EQ(PixelAt(surface, i, i), white(31)) << i;
    }
    EXPECT_EQ(Drawn(surface), diagonal);

    // (0,0)-(4,1): the coverage fraction is 1/4, so the pairs split 23/8, 15/16 and 7/24.
    ASSERT_EQ(surface.FillRect(nullptr, 0, 0, nullptr), DL_OK);
    ASSERT_EQ(surface.DrawLine(0, 0, 4, 1, 0x00FFFFFF, kDlDrawAntiAlias, nullptr), DL_OK);
    // The step of 1/4 is 64 in byte coverage. At x = 1 the lower pixel gets 64 >> 3 = 8 and the
    // upper (255 - 64) >> 3 = 23; each pair adds up to 31.
    const std::pair<std::pair<int32_t, int32_t>, uint32_t> weights[] = {
        {{0, 0}, 31}, {{1, 0}, 23}, {{1, 1}, 8}, {{2, 0}, 15}, {{2, 1}, 16}, {{3, 0}, 7}, {{3, 1}, 24}, {{4, 1}, 31}};
    for (const auto& [at, w] : weights)
        EXPECT_EQ(PixelAt(surface, at.first, at.second), white(w)) << at.first << "," << at.second;
    EXPECT_EQ(Drawn(surface).size(), 8u);

    // Half opacity: end points 16, pairs from 15; other opacities scale the byte coverage.
    const uint32_t half = 128, quarter = 64;
    ASSERT_EQ(surface.FillRect(nullptr, 0, 0, nullptr), DL_OK);
    ASSERT_EQ(surface.DrawLine(0, 0, 4, 1, 0x00FFFFFF, kDlDrawAntiAlias | kDlDrawOpacity, &half), DL_OK);
    EXPECT_EQ(PixelAt(surface, 0, 0), white(16));
    // Half of 23 and 8 gives 11 and 4, which add up to 15.
    EXPECT_EQ(PixelAt(surface, 1, 0), white(11));
    EXPECT_EQ(PixelAt(surface, 1, 1), white(4));
    ASSERT_EQ(surface.FillRect(nullptr, 0, 0, nullptr), DL_OK);
    ASSERT_EQ(surface.DrawLine(0, 0, 4, 1, 0x00FFFFFF, kDlDrawAntiAlias | kDlDrawOpacity, &quarter), DL_OK);
    EXPECT_EQ(PixelAt(surface, 0, 0), white(8));
    // The shift of 11 is 8 for the opacity and 3 for the weight: 191 * 64 >> 11 = 5 and 64 * 64 >>
    // 11 = 2.
    EXPECT_EQ(PixelAt(surface, 1, 0), white(((255 - 64) * 64) >> 11));
    EXPECT_EQ(PixelAt(surface, 1, 1), white((64 * 64) >> 11));
}

TEST(DlDrawLine, ClipCutsAtTheLastPixelInside) {
    int32_t x1 = 0, y1 = 0, x2 = 20, y2 = 10;
    // ClipLine changes the coordinates in place, so they are set anew before each call. The right
    // edge is exclusive, so the line ends at x = 9, where y = 9 * 10 / 20 is cut down to 4.
    ASSERT_EQ(DlSurface::ClipLine(x1, y1, x2, y2, Rect{0, 0, 10, 10}), DL_OK);
    EXPECT_EQ(x2, 9);
    EXPECT_EQ(y2, 4);
    x1 = -5, y1 = 3, x2 = -1, y2 = 8;
    EXPECT_EQ(DlSurface::ClipLine(x1, y1, x2, y2, Rect{0, 0, 10, 10}), DLERR_BADRECT);
    // Extreme coordinates do not overflow the intersection arithmetic.
    x1 = INT32_MIN, y1 = INT32_MIN, x2 = INT32_MAX, y2 = INT32_MAX;
    ASSERT_EQ(DlSurface::ClipLine(x1, y1, x2, y2, Rect{0, 0, 10, 10}), DL_OK);
    EXPECT_GE(x1, 0);
    EXPECT_LE(x2, 9);

    TestContext display;
    DlSurface surface(display.Context());
    ASSERT_EQ(surface.Create(kDlClear, 30, 30), DL_OK);
    Rect clip{5, 5, 15, 15};
    ASSERT_EQ(surface.SetClipRect(&clip), DL_OK);
    // Both ends lie left of the clip. ClipLine reports such a line as DLERR_BADRECT, but DrawLine
    // returns DL_OK and draws nothing.
    EXPECT_EQ(surface.DrawLine(0, 0, 3, 29, 0x00FFFFFF, 0, nullptr), DL_OK);
    EXPECT_TRUE(Drawn(surface).empty());
    ASSERT_EQ(surface.DrawLine(0, 10, 29, 10, 0x00FFFFFF, 0, nullptr), DL_OK);
    Points expected;
    // The clip runs from 5 up to but not including 15, so ten pixels of the row remain.
    for (int32_t x = 5; x < 15; ++x)
        expected.insert({x, 10});
    EXPECT_EQ(Drawn(surface), expected);
}
