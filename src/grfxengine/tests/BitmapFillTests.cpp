/*
 * Checks clipping, solid and masked fills, frames, inversion and mirroring by drawing on small
 * in-memory bitmaps and reading the pixels back. Each test makes its own bitmaps, which start out
 * as zeros, so counting non-zero pixels tells how much a call painted. Expected values are worked
 * out by hand, except in the layout test, where the first row layout's picture becomes the
 * reference for the others. Rectangles throughout include their left and top edges and exclude the
 * right and bottom ones.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BitmapTestHelpers.h"
#include "testsupport/drawing/GallerySurface.h"

using namespace grfx_test;
using testsupport::Layout;
using testsupport::MemoryBitmap565;

namespace {

bool SameRect(const Rect& a, const Rect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// How many pixels of the bitmap differ from 0.
int Painted(BitmapBase& b) {
    // Black drawing would not be counted, which is why the tests that use this count paint in
    // other colours.
    int n = 0;
    for (int32_t y = 0; y < b.GetHeight(); ++y)
        for (int32_t x = 0; x < b.GetWidth(); ++x)
            n += *b.PixelAddress(x, y) != 0;
    return n;
}

} // namespace

TEST(BitmapClip, SetClipRectNormalisesIntersectsAndRefusesDisjointRectangles) {
    MemoryBitmap565 b(20, 10);
    Rect clip;
    // A null target is answered with kSurfaceNothing.
    EXPECT_EQ(b.GetClipRect(nullptr), kSurfaceNothing);
    b.GetClipRect(&clip);
    EXPECT_TRUE(SameRect(clip, Rect{0, 0, 20, 10})) << "pixels attached: the whole surface";

    const Rect reversed{8, 6, 2, 1};
    EXPECT_EQ(b.SetClipRect(&reversed), kSurfaceOk);
    b.GetClipRect(&clip);
    EXPECT_TRUE(SameRect(clip, Rect{2, 1, 8, 6}));
    // The fixed-point clip is in 64ths of a pixel and must follow the whole-pixel one: 2, 1, 8, 6
    // become 128, 64, 512, 384.
    EXPECT_TRUE(SameRect(b.FixedClip(), Rect{128, 64, 512, 384}));

    // Starts at column 21, one past the surface's right edge at 20, so there is not even an edge
    // in common.
    const Rect disjoint{21, 0, 30, 10};
    EXPECT_EQ(b.SetClipRect(&disjoint), kSurfaceNothing);
    b.GetClipRect(&clip);
    EXPECT_TRUE(SameRect(clip, Rect{2, 1, 8, 6})) << "the old clip stays";

    const Rect overhanging{-5, -5, 5, 50};
    b.SetClipRect(&overhanging);
    b.GetClipRect(&clip);
    EXPECT_TRUE(SameRect(clip, Rect{0, 0, 5, 10}));

    // Starts exactly at the edge, 20, which is accepted, unlike 21 above. The result has zero
    // width, so the fill that follows must paint nothing.
    const Rect touching{20, 0, 25, 10};
    EXPECT_EQ(b.SetClipRect(&touching), kSurfaceOk);
    b.GetClipRect(&clip);
    EXPECT_TRUE(SameRect(clip, Rect{20, 0, 20, 10})) << "an edge in common leaves an empty clip";
    b.FillRectXYColor(0, 0, 20, 10, 0xFFFFFF, 0, nullptr);
    EXPECT_EQ(Painted(b), 0);

    // Null lifts the restriction and brings back the full surface.
    b.SetClipRect(nullptr);
    b.GetClipRect(&clip);
    EXPECT_TRUE(SameRect(clip, Rect{0, 0, 20, 10}));
}

// The point is the target position and the rectangle the source area. A cut at the left or top
// moves both together, so the remaining pixels keep their place: at x -3 the point moves to 0 and
// the source starts at 3. A cut at the right or bottom shortens the source alone: 8 + 4 overhangs
// a width of 10 by 2. Flag 1 stands for a horizontal cut, 2 for a vertical one, and 3 for both.
TEST(BitmapClip, ClipBltCutsEachSideAndFlagsTheAxis) {
    struct Case {
        const char* name;
        Point point;
        Rect rect;
        int flags;
        Point pointAfter;
        Rect rectAfter;
    } cases[] = {
        {"inside", {2, 2}, {0, 0, 4, 4}, 0, {2, 2}, {0, 0, 4, 4}},
        {"left", {-3, 2}, {0, 0, 4, 4}, 1, {0, 2}, {3, 0, 4, 4}},
        {"top", {2, -1}, {0, 0, 4, 4}, 2, {2, 0}, {0, 1, 4, 4}},
        {"right", {8, 2}, {0, 0, 4, 4}, 1, {8, 2}, {0, 0, 2, 4}},
        {"bottom", {2, 7}, {0, 0, 4, 4}, 2, {2, 7}, {0, 0, 4, 1}},
        {"all round", {-1, -1}, {0, 0, 12, 10}, 3, {0, 0}, {1, 1, 11, 9}},
        {"far outside does not overflow",
         {INT32_MIN, 0},
         {INT32_MIN, 0, INT32_MAX, 4},
         1,
         {0, 0},
         {0, 0, 10, 4}},
    };
    MemoryBitmap565 b(10, 8);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Point p = c.point;
        Rect r = c.rect;
        EXPECT_EQ(b.ClipBlt(&p, &r), c.flags);
        EXPECT_EQ(p.x, c.pointAfter.x);
        EXPECT_EQ(p.y, c.pointAfter.y);
        EXPECT_TRUE(SameRect(r, c.rectAfter)) << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    }
    // Each position puts the 4 by 4 block wholly outside: 10 and 8 are the exclusive edges
    // themselves, and from -5 the block ends at -1.
    for (Point p : {Point{10, 0}, Point{0, 8}, Point{-5, 0}, Point{0, -5}}) {
        Rect r{0, 0, 4, 4};
        Point q = p;
        EXPECT_EQ(b.ClipBlt(&q, &r), kSurfaceNothing) << p.x << "," << p.y;
    }
}

TEST(BitmapFill, EmptyAndDegenerateRectanglesDrawNothing) {
    MemoryBitmap565 b(8, 8);
    b.SetColor(0xFFFFFF);
    b.FillRectXY(3, 3, 3, 3, 0, nullptr);
    b.FillRectXY(3, 0, 3, 8, 0, nullptr);
    b.FillRectXY(0, 3, 8, 3, 0, nullptr);
    b.FillRectXY(-10, -10, -2, -2, 0, nullptr);
    // The height here, INT32_MAX minus INT32_MIN, does not fit in 32 bits, so a size computed
    // before clipping would overflow.
    b.FillRectXY(INT32_MIN, INT32_MIN, INT32_MIN + 1, INT32_MAX, 0, nullptr);
    EXPECT_EQ(Painted(b), 0);
    // Corners in any order: the same rectangle, right and bottom exclusive.
    b.FillRectXY(5, 6, 2, 1, 0, nullptr);
    // Columns 2 to 4 and rows 1 to 5: 3 * 5 pixels.
    EXPECT_EQ(Painted(b), 15);
    EXPECT_NE(b.At(2, 1), 0);
    EXPECT_EQ(b.At(5, 1), 0);
    EXPECT_EQ(b.At(2, 6), 0);
}

TEST(BitmapFill, FramesInvertAndMirror) {
    MemoryBitmap565 b(10, 6);
    b.FrameRectXY(0, 0, 10, 6, 1, 0xFFFFFF, 0, nullptr);
    // 10 * 6 less the 8 * 4 interior leaves 28.
    EXPECT_EQ(Painted(b), 28) << "a one-pixel ring";
    EXPECT_EQ(b.At(1, 1), 0);
    // Thicker than half the height: the bands overlap and cover everything.
    b.FrameRectXY(0, 0, 10, 6, 4, 0x0000FF, 0, nullptr);
    // With thickness 4 the top band covers rows 0 to 3 and the bottom band rows 2 to 5.
    EXPECT_EQ(Painted(b), 60);

    const Rect left{0, 0, 5, 6};
    b.InvertRect(&left);
    // The complement is computed as int, so it must be cut back to 16 bits before comparing.
    // Column 5 keeps its red because the right edge is exclusive.
    EXPECT_EQ(b.At(0, 0), uint16_t(~0xF800));
    EXPECT_EQ(b.At(5, 0), 0xF800);
    // A rectangle overhanging the surface is cut to it.
    const Rect overhang{8, -4, 40, 40};
    b.InvertRect(&overhang);
    // Columns 8 and 9 were outside the first inversion, so they have been inverted just once.
    EXPECT_EQ(b.At(9, 5), uint16_t(~0xF800));

    // An odd width has a middle pixel, which must stay: 1 2 3 4 5 becomes 5 4 3 2 1.
    MemoryBitmap565 m(5, 1);
    for (int32_t x = 0; x < 5; ++x)
        *m.PixelAddress(x, 0) = uint16_t(x + 1);
    m.MirrorHorizontal();
    for (int32_t x = 0; x < 5; ++x)
        EXPECT_EQ(m.At(x, 0), 5 - x);
}

// The same drawing in every row direction gives the same logical picture: a fill, a blended fill, a
// mask fill clipped at the left, an inversion and a mirror.
TEST(BitmapFill, EveryLayoutGivesTheSameLogicalPicture) {
    constexpr int32_t kW = 12, kH = 7;
    for (Fmt f : {Fmt::k555, Fmt::k565}) {
        std::vector<uint16_t> reference;
        for (Layout layout : testsupport::kAllLayouts) {
            SCOPED_TRACE(std::string(FmtName(f)) + " " + testsupport::LayoutName(layout));
            auto b = MakeBitmap(f, kW, kH, layout);
            auto mask = MakeBitmap(f, 6, 6, layout);
            // Runs through the mask levels 0 to 31 and starts again, so a mask read from the wrong
            // row or column changes the picture.
            for (int32_t y = 0; y < 6; ++y)
                for (int32_t x = 0; x < 6; ++x)
                    *mask->PixelAddress(x, y) = uint16_t((x + y * 6) % 32);
            const int32_t half = 128;
            b->FillRectXYColor(1, 1, 6, 4, 0x0000FF, 0, nullptr);
            b->FillRectXYColor(3, 2, 11, 6, 0xFFFFFF, kSurfaceUseAlpha, &half);
            const Point maskAt{1, 0};
            b->MaskFillXYColor(-2, 0, 4, 6, 0x00FF00, 0, nullptr, mask.get(), &maskAt);
            const Rect corner{8, 0, 12, 2};
            b->InvertRect(&corner);
            b->MirrorHorizontal();

            // Read through PixelAddress in logical order, so layouts that store their rows
            // differently can be compared directly.
            std::vector<uint16_t> logical;
            for (int32_t y = 0; y < kH; ++y)
                for (int32_t x = 0; x < kW; ++x)
                    logical.push_back(*b->PixelAddress(x, y));
            // The first layout of each format sets the reference and writes the one gallery
            // picture.
            if (reference.empty()) {
                reference = logical;
                testsupport::WriteGalleryPng(std::string("bitmap_layout_") + FmtName(f) + ".png", *b, 16);
            } else {
                EXPECT_EQ(logical, reference);
            }
        }
        // After the mirror, logical (0, 0) holds what the inversion left at (11, 0); the mask pixel
        // under the first visible column is mask (3, 0), level 3.
        ASSERT_FALSE(reference.empty());
        // No fill reaches (11, 0), so the inversion turns its 0 into all ones, and the mirror
        // carries that to (0, 0).
        EXPECT_EQ(reference[0], uint16_t(~0));
        auto b = MakeBitmap(f, kW, kH);
        auto mask = MakeBitmap(f, 6, 6);
        *mask->PixelAddress(3, 0) = 31;
        const Point maskAt{1, 0};
        // Two columns are clipped off at the left, so the mask must advance from column 1 to 3. If
        // it did not, the single lit mask pixel would land in column 2 instead of column 0.
        b->MaskFillXYColor(-2, 0, 4, 6, 0xFFFFFF, 0, nullptr, mask.get(), &maskAt);
        EXPECT_EQ(FieldsAt(f, *b, 0, 0), (Fields{31, GreenMax(f), 31})) << "the mask follows the clipping";
        EXPECT_EQ(Painted(*b), 1);
    }
}

TEST(BitmapFill, MaskFillStaysWithinTheMask) {
    MemoryBitmap565 b(10, 10);
    MemoryBitmap565 mask(3, 2);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 3; ++x)
            *mask.PixelAddress(x, y) = 31;
    // Without a mask point the mask starts at its own (0, 0), and the fill ends where its 3 by 2
    // pixels do.
    b.MaskFillXYColor(0, 0, 10, 10, 0xFFFFFF, 0, nullptr, &mask, nullptr);
    EXPECT_EQ(Painted(b), 6) << "only where the mask has pixels";
    // A negative mask point shifts the mask into the target: its pixel (0, 0) falls on (2, 1), so
    // columns 2 to 4 of rows 1 and 2 are painted.
    const Point beyond{-2, -1};
    MemoryBitmap565 c(10, 10);
    c.MaskFillXYColor(0, 0, 10, 10, 0xFFFFFF, 0, nullptr, &mask, &beyond);
    EXPECT_EQ(Painted(c), 6);
    EXPECT_NE(c.At(2, 1), 0);
    EXPECT_NE(c.At(4, 2), 0);
    EXPECT_EQ(c.At(0, 0), 0);
}
