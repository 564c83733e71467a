// The affine resampling of RGB565 pictures: the identity keeps every value, scales cover the whole cell,
// the icons' shear lowers the right edge and leaves the rest black, odd widths use even rows, and a
// degenerate transform draws nothing.
#include "grfxengine/AffineImage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Rows and row count are both rounded up to even, so a 25 by 3 picture stores 26 by 4 pixels. At
// must step by the even width, or each odd-width row after the first would be read one pixel too
// early.
struct Picture {
    int32_t width, height;
    std::vector<uint16_t> pixels;
    Picture(int32_t w, int32_t h, uint16_t fill = 0)
        : width(w), height(h), pixels(size_t(AffineImage_Even(w)) * AffineImage_Even(h), fill) {}
    uint16_t& At(int32_t x, int32_t y) { return pixels[size_t(y) * AffineImage_Even(width) + x]; }
};

TEST(AffineImage, TheIdentityKeepsEveryRgb565Value) {
    // 256 x 256 holds all 65536 values once.
    Picture in(256, 256), out(256, 256, 0x1234);
    // The counter is wider than a pixel because 65536 does not fit in 16 bits; each pixel's value
    // is its own index.
    for (uint32_t i = 0; i < in.pixels.size(); ++i)
        in.pixels[i] = uint16_t(i);
    const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    ASSERT_EQ(TransformImage(in.pixels.data(), 256, 256, out.pixels.data(), 256, 256, identity, nullptr), 0);
    for (uint32_t i = 0; i < in.pixels.size(); ++i)
        ASSERT_EQ(out.pixels[i], in.pixels[i]) << i;
}

// An all-white source makes a mistake visible: a target pixel that is skipped keeps 0x0841, and
// one mixed with black from outside the source comes out darker than white.
TEST(AffineImage, ScalesIntoTheIconCellCoverEveryPixel) {
    struct Case {
        int32_t from, to;
    } cases[] = {{40, 26}, {16, 26}, {26, 16}, {4, 28}};
    constexpr uint16_t kWhite = 0xFFFF;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " into " + std::to_string(c.to));
        Picture in(c.from, c.from, kWhite), out(c.to, c.to, 0x0841);
        // The last two arguments are source pixels per target pixel: 40 into 26 is about 1.54, 4
        // into 28 about 0.14.
        ASSERT_EQ(ScaleImage(in.pixels.data(), c.from, c.from, out.pixels.data(), c.to, c.to,
                             double(c.from) / c.to, double(c.from) / c.to),
                  0);
        for (int32_t y = 0; y < c.to; ++y)
            for (int32_t x = 0; x < c.to; ++x)
                ASSERT_EQ(out.At(x, y), kWhite) << x << "," << y;
    }
}

TEST(AffineImage, TheIconShearLowersTheRightEdgeAndLeavesTheRestBlack) {
    constexpr int32_t kW = 28, kH = 28;
    // 0.15 * 28 + 28 + 0.5 is 32.7, cut to 32 rows: room for the picture plus the 4.2 rows by
    // which the shear lowers its right side.
    const int32_t tall = int32_t(0.15f * kW + kH + 0.5f);
    ASSERT_EQ(tall, 32);
    Picture in(kW, kH, 0xFFFF), out(kW, tall, 0x1234);
    const double shear[9] = {1, -0.15, 0, 0, 1, 0, 0, 0, 1};
    ASSERT_EQ(TransformImage(in.pixels.data(), kW, kH, out.pixels.data(), kW, tall, shear, nullptr), 0);
    // Column x holds the picture from 0.15 x down to 0.15 x + 28: white well inside, black well outside.
    for (int32_t x = 0; x < kW; ++x) {
        // Taken at the column's centre. For column 27 top is 4.125, so centres above 3.125 must be
        // black and those between 5.125 and 31.125 white. The pixels within one row of either edge
        // are not checked, since resampling may blend them.
        const double top = 0.15 * (x + 0.5);
        for (int32_t y = 0; y < tall; ++y) {
            const double centre = y + 0.5;
            if (centre < top - 1 || centre > top + kH + 1)
                EXPECT_EQ(out.At(x, y), 0) << x << "," << y;
            else if (centre > top + 1 && centre < top + kH - 1)
                EXPECT_EQ(out.At(x, y), 0xFFFF) << x << "," << y;
        }
    }
    EXPECT_EQ(out.At(kW - 1, 0), 0) << "the right edge starts lower";
    EXPECT_EQ(out.At(0, tall - 1), 0) << "the left edge ends higher";
}

TEST(AffineImage, OddWidthsUseEvenRowsAndADegenerateTransformDrawsBlack) {
    Picture in(25, 3), out(25, 3, 0x1234);
    // Since y stays below 64, x * 64 + y differs for each pixel, and a wrong row length shows up
    // as a mismatch.
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 25; ++x)
            in.At(x, y) = uint16_t(x * 64 + y);
    const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    ASSERT_EQ(in.pixels.size(), 26u * 4u);
    ASSERT_EQ(TransformImage(in.pixels.data(), 25, 3, out.pixels.data(), 25, 3, identity, nullptr), 0);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 25; ++x)
            ASSERT_EQ(out.At(x, y), in.At(x, y)) << x << "," << y << ": rows of 26";

    // The zero first element collapses the width. The call still returns 0, and because out holds
    // the identity's picture beforehand, the zeros prove that it was overwritten. The loop covers
    // the whole buffer, so the padding column and row must be cleared too.
    const double flat[9] = {0, 0, 0, 0, 1, 0, 0, 0, 1};
    EXPECT_EQ(TransformImage(in.pixels.data(), 25, 3, out.pixels.data(), 25, 3, flat, nullptr), 0);
    for (uint16_t p : out.pixels)
        ASSERT_EQ(p, 0);
}

} // namespace
