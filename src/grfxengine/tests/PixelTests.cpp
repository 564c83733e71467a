/*
 * Runs the pixel operations of MemoryBitmap555 and MemoryBitmap565 and compares the stored 16-bit
 * values with ones worked out by hand or by a slower path. Colours go in as 0x00BBGGRR and are cut
 * to five bits a field, or six for green in RGB565; opacities come in as eight or six bits and are
 * cut down too. MakeBitmap and FieldsAt let one test body cover both formats. The later tests
 * build on single-pixel blends with whole fills, masks and greyscale, and end with surfaces that
 * have no pixels.
 */
#include <gtest/gtest.h>

#include <string>

#include "BitmapTestHelpers.h"
#include "grfxengine/PixelLoops.h"
#include "testsupport/drawing/GallerySurface.h"

using namespace grfx_test;
using testsupport::MemoryBitmap555;
using testsupport::MemoryBitmap565;

TEST(BitmapPixels, ColoursConvertToEachLayoutAndBackWithoutBitReplication) {
    MemoryBitmap565 b565(2, 2);
    MemoryBitmap555 b555(2, 2);
    b565.SetPixel(1, 1, 0x00123456);
    b555.SetPixel(1, 1, 0x00123456);
    // Red 0x56 >> 3 = 10, green 0x34 >> 2 = 13 and blue 0x12 >> 3 = 2 pack to 0x5000 + 0x01A0 + 2.
    // In RGB555 green is 0x34 >> 3 = 6 and red sits one bit lower, giving 0x2800 + 0x00C0 + 2.
    EXPECT_EQ(b565.At(1, 1), 0x51A2);
    EXPECT_EQ(b555.At(1, 1), 0x28C2);
    uint32_t c = 0;
    b565.GetPixel(1, 1, &c);
    // The fields are only shifted back up, leaving the low bits zero: 10 << 3 = 0x50 and 13 << 2 =
    // 0x34. RGB555 has lost one more bit of green and gives 0x30.
    EXPECT_EQ(c, 0x00103450u);
    b555.GetPixel(1, 1, &c);
    EXPECT_EQ(c, 0x00103050u);
    // A colour read back and written again is unchanged.
    b565.SetPixel(0, 0, 0x00103450);
    EXPECT_EQ(b565.At(0, 0), 0x51A2);

    b565.SetPixel(0, 1, 0x00FF00FF);
    b555.SetPixel(0, 1, 0x00FF00FF);
    EXPECT_EQ(b565.At(0, 1), 0xF81F);
    EXPECT_EQ(b555.At(0, 1), 0x7C1F);
    // The cursor's key equals the pixel stored for 0xFF00FF just above, so it has to be converted
    // for each format.
    EXPECT_EQ(b565.Cursor().key, 0xF81F);
    EXPECT_EQ(b555.Cursor().key, 0x7C1F);
    EXPECT_EQ(b565.GetDisplayFormat(), 1);
    EXPECT_EQ(b555.GetDisplayFormat(), 0);
}

TEST(BitmapPixels, SetColorKeepsBothFormsOfTheCurrentColour) {
    MemoryBitmap565 b(3, 1);
    // SetColor stores the colour already converted in the cursor, which is why PutPixel needs only
    // a position.
    b.SetColor(0x00FFFFFF);
    EXPECT_EQ(b.Cursor().pixel, 0xFFFF);
    b.PutPixel(2, 0);
    EXPECT_EQ(b.At(2, 0), 0xFFFF);
    EXPECT_EQ(b.At(1, 0), 0);
}

// One blend per row, on both formats: the operation, what the pixel held, what was blended into it,
// the opacity, and the fields expected (green given for RGB555 and RGB565).
enum class Op { kFillAlpha, kBlendPixel6, kBlendCurrent8, kMaskFill };

// The expected values are raw fields, up to 31, or 63 for g565. A negative alpha means that no
// opacity is passed at all, which only the mask fill makes use of.
struct BlendCase {
    const char* name;
    Op op;
    uint32_t before;
    uint32_t colour;
    int32_t alpha;
    uint16_t maskPixel; // kMaskFill only
    int r, g555, g565, b;
};

// Eight-bit opacities lose three bits: 240 becomes 30, 7 becomes 0, and 248 already reaches the
// full 31. Six-bit ones lose one bit, so 1 has no effect and 62 is opaque. In the mask rows level
// and opacity combine and round down, so level 1 with opacity 254 leaves nothing.
const BlendCase kBlendCases[] = {
    {"a5 30 white over black", Op::kFillAlpha, 0x000000, 0xFFFFFF, 240, 0, 30, 30, 60, 30},
    {"a5 30 black into white", Op::kFillAlpha, 0xFFFFFF, 0x000000, 240, 0, 2, 2, 4, 2},
    {"a8 7 changes nothing", Op::kFillAlpha, 0x000000, 0xFFFFFF, 7, 0, 0, 0, 0, 0},
    {"a8 248 copies", Op::kFillAlpha, 0x000000, 0xFFFFFF, 248, 0, 31, 31, 63, 31},
    {"a8 255 is opaque", Op::kFillAlpha, 0x000000, 0xFFFFFF, 255, 0, 31, 31, 63, 31},
    {"a6 1 leaves the pixel", Op::kBlendPixel6, 0x000000, 0xFFFFFF, 1, 0, 0, 0, 0, 0},
    {"a6 2 is a5 1", Op::kBlendPixel6, 0x000000, 0xFFFFFF, 2, 0, 1, 1, 2, 1},
    {"a6 62 writes the colour", Op::kBlendPixel6, 0x000000, 0xFFFFFF, 62, 0, 31, 31, 63, 31},
    {"a8 255 current colour", Op::kBlendCurrent8, 0x000000, 0xFFFFFF, 255, 0, 31, 31, 63, 31},
    {"a8 7 current colour", Op::kBlendCurrent8, 0x000000, 0xFFFFFF, 7, 0, 0, 0, 0, 0},
    {"mask 0x0001 with a8 254", Op::kMaskFill, 0x000000, 0xFFFFFF, 254, 0x0001, 0, 0, 0, 0},
    {"mask 0x001F alone copies", Op::kMaskFill, 0x000000, 0xFFFFFF, -1, 0x001F, 31, 31, 63, 31},
    {"mask 0x001F with a8 128", Op::kMaskFill, 0x000000, 0xFFFFFF, 128, 0x001F, 15, 15, 30, 15},
    {"mask 0 untouched", Op::kMaskFill, 0x000000, 0xFFFFFF, -1, 0x0000, 0, 0, 0, 0},
};

TEST(BitmapPixels, BlendsOnBothFormats) {
    for (Fmt f : {Fmt::k555, Fmt::k565}) {
        for (const BlendCase& c : kBlendCases) {
            SCOPED_TRACE(std::string(c.name) + " on " + FmtName(f));
            auto b = MakeBitmap(f, 2, 1);
            // The mask stays RGB565 whichever format is being drawn on, with its level in the
            // lowest five bits.
            auto mask = MakeBitmap(Fmt::k565, 2, 1);
            *mask->PixelAddress(0, 0) = c.maskPixel;
            b->SetPixel(0, 0, c.before);
            switch (c.op) {
            case Op::kFillAlpha:
                b->FillRectXYColor(0, 0, 1, 1, c.colour, kSurfaceUseAlpha, &c.alpha);
                break;
            case Op::kBlendPixel6:
                b->BlendPixel(0, 0, c.colour, c.alpha);
                break;
            case Op::kBlendCurrent8:
                b->SetColor(c.colour);
                b->BlendCurrentPixel(0, 0, c.alpha);
                break;
            case Op::kMaskFill:
                // The flag and the pointer go together: a row with alpha -1 passes neither and
                // lets the mask alone decide.
                b->MaskFillXYColor(0, 0, 1, 1, c.colour, c.alpha >= 0 ? kSurfaceUseAlpha : 0,
                                   c.alpha >= 0 ? &c.alpha : nullptr, mask.get(), nullptr);
                break;
            }
            EXPECT_EQ(FieldsAt(f, *b, 0, 0), (Fields{c.r, f == Fmt::k555 ? c.g555 : c.g565, c.b}));
            // Right and bottom edges are exclusive, so the rectangle from 0 to 1 covers a single
            // pixel.
            EXPECT_EQ(*b->PixelAddress(1, 0), 0) << "the neighbour is untouched";
        }
    }
}

// The half-way fill has a path of its own; it must give the general blend's value for every pair of
// field values (fields blend independently, so pixels with all three fields equal cover each pair).
TEST(BitmapPixels, HalfOpacityFillEqualsTheGeneralBlend) {
    // The argument is an empty tag whose only use is to carry the pixel format's type into the
    // templates.
    auto check = [](auto format) {
        using F = decltype(format);
        // Running to 64 covers all six bits of an RGB565 green; the five-bit fields wrap at 32 and
        // simply repeat their pairs.
        for (uint32_t d = 0; d < 64; ++d)
            for (uint32_t s = 0; s < 64; ++s) {
                const uint16_t pd = Pack<F>(uint16_t(d & 31), uint16_t(d), uint16_t(d & 31));
                const uint16_t ps = Pack<F>(uint16_t(s & 31), uint16_t(s), uint16_t(s & 31));
                // RGB555 has a top bit that belongs to no field, so both operands are masked down
                // to real field bits before the two blends are compared.
                const uint16_t pdMasked = pd & (F::kRedMask | F::kGreenMask | F::kBlueMask);
                const uint16_t psMasked = ps & (F::kRedMask | F::kGreenMask | F::kBlueMask);
                ASSERT_EQ(pixel_loops::BlendHalf<F>(pdMasked, psMasked),
                          pixel_loops::Blend<F>(pdMasked, psMasked, pixel_loops::kHalf5))
                    << std::hex << pdMasked << " " << psMasked;
            }
    };
    check(Rgb555{});
    check(Rgb565{});
    // And through the fill itself, on rows long enough for the contiguous path: one of whole vector
    // steps, one that starts off a step and leaves a tail; the pixels either side stay as they were.
    for (Fmt f : {Fmt::k555, Fmt::k565}) {
        for (int32_t w : {64, 99}) {
            // The extra pixel on each side shows any write outside the fill, which starts at 1 and
            // ends before 1 + w.
            const int32_t width = w + 2;
            auto b = MakeBitmap(f, width, 1);
            // The three ramps run at different rates, so neighbouring pixels differ and a shifted
            // result shows up. At x = 100 they are 200, 55 and 150. They stay within a byte up to
            // x = 127, which limits the width to 128.
            for (int32_t x = 0; x < width; ++x)
                b->SetPixel(x, 0, uint32_t(x * 2) | uint32_t(255 - x * 2) << 8 | uint32_t(x * 3 / 2) << 16);
            auto expected = MakeBitmap(f, width, 1);
            expected->CopyPixels(b.get());
            // 130 >> 3 = 16 picks the same step as 128, so the half-way path must be chosen after
            // the low bits are dropped.
            const int32_t half = 130;
            b->FillRectXYColor(1, 0, 1 + w, 1, 0x3080F0, kSurfaceUseAlpha, &half);
            // The reference is built pixel by pixel with BlendCurrentPixel from the same starting
            // row.
            expected->SetColor(0x3080F0);
            for (int32_t x = 1; x < 1 + w; ++x)
                expected->BlendCurrentPixel(x, 0, half);
            for (int32_t x = 0; x < width; ++x)
                EXPECT_EQ(*b->PixelAddress(x, 0), *expected->PixelAddress(x, 0))
                    << FmtName(f) << " " << w << " " << x;
        }
    }
}

// Every opacity step of the constant-opacity fill, white over black, as one strip per format.
TEST(BitmapPixels, ConstantOpacityRisesStepByStep) {
    for (Fmt f : {Fmt::k555, Fmt::k565}) {
        SCOPED_TRACE(FmtName(f));
        auto b = MakeBitmap(f, 32, 8);
        // Starting at -1 lets the first column, at opacity 0, pass with a red of 0.
        int previous = -1;
        for (int32_t a8 = 0; a8 < 256; a8 += 8) {
            const int32_t x = a8 / 8;
            b->FillRectXYColor(x, 0, x + 1, 8, 0xFFFFFF, kSurfaceUseAlpha, &a8);
            const int red = FieldsAt(f, *b, x, 0).r;
            EXPECT_GT(red, previous) << "opacity " << a8;
            previous = red;
        }
        // The 32 columns rise strictly within 0 to 31, so a last value of 31 forces column k to
        // hold exactly k.
        EXPECT_EQ(previous, 31);
        testsupport::WriteGalleryPng(std::string("bitmap_opacity_steps_") + FmtName(f) + ".png", *b, 8);
    }
}

// A solid source never advances: through a mask of every level it paints the one colour, more of it
// the higher the level.
TEST(BitmapPixels, MaskFillPaintsOneColourAtEveryMaskLevel) {
    for (Fmt f : {Fmt::k555, Fmt::k565}) {
        SCOPED_TRACE(FmtName(f));
        auto b = MakeBitmap(f, 32, 4);
        auto mask = MakeBitmap(Fmt::k565, 32, 4);
        for (int32_t x = 0; x < 32; ++x)
            for (int32_t y = 0; y < 4; ++y)
                *mask->PixelAddress(x, y) = uint16_t(x);
        // The null rectangle fills the whole surface, and without an opacity the mask level alone
        // sets the strength.
        b->MaskFillColor(nullptr, 0x00FF00FF, 0, nullptr, mask.get(), nullptr);
        for (int32_t x = 0; x < 32; ++x) {
            // Over black, level 10 gives red 10, green 0 and blue 10. Reading row 3 also shows
            // that the fill reached the bottom row.
            const Fields px = FieldsAt(f, *b, x, 3);
            EXPECT_EQ(px, (Fields{x, 0, x})) << "level " << x;
        }
        testsupport::WriteGalleryPng(std::string("bitmap_mask_levels_") + FmtName(f) + ".png", *b, 8);
    }
}

TEST(BitmapPixels, GreyscaleWeighsTheChannels) {
    MemoryBitmap565 b(3, 1);
    *b.PixelAddress(0, 0) = 0xF800;
    *b.PixelAddress(1, 0) = 0x07E0;
    *b.PixelAddress(2, 0) = 0xFFFF;
    b.Greyscale(nullptr);
    // Pure red reads as 248, and 248 * 77 >> 8 = 74. That is stored as 74 >> 3 = 9 in red and blue
    // and 74 >> 2 = 18 in green.
    EXPECT_EQ(Unpack<Rgb565>(b.At(0, 0)), (Fields{9, 18, 9}));
    // Green 252: 252 * 151 >> 8 = 148.
    EXPECT_EQ(Unpack<Rgb565>(b.At(1, 0)), (Fields{148 >> 3, 148 >> 2, 148 >> 3}));
    // White loses a little to the three truncations: 248 * 77 >> 8 + 252 * 151 >> 8 + 248 * 28 >> 8.
    EXPECT_EQ(Unpack<Rgb565>(b.At(2, 0)), (Fields{249 >> 3, 249 >> 2, 249 >> 3}));

    MemoryBitmap555 g(2, 1);
    *g.PixelAddress(0, 0) = 0x7C00;
    // The rectangle stops before column 1, so only the red pixel is converted; all three fields
    // have five bits here and come out as 9.
    const Rect firstOnly{0, 0, 1, 1};
    g.Greyscale(&firstOnly);
    EXPECT_EQ(Unpack<Rgb555>(g.At(0, 0)), (Fields{9, 9, 9}));
    EXPECT_EQ(g.At(1, 0), 0);
}

// Colour bars with their right half made grey, for the gallery; grey stays grey.
TEST(BitmapPixels, GreyscaleOfColourBars) {
    for (Fmt f : {Fmt::k555, Fmt::k565}) {
        auto b = MakeBitmap(f, 64, 16);
        const uint32_t bars[] = {0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF,
                                 0xFF00FF, 0xFFFF00, 0xFFFFFF, 0x808080};
        for (int32_t i = 0; i < 8; ++i)
            b->FillRectXYColor(i * 8, 0, i * 8 + 8, 16, bars[i], 0, nullptr);
        // The rectangle spans the full width and rows 8 to 15, so the samples below are taken from
        // row 12, within the grey part.
        const Rect right{0, 8, 64, 16};
        b->Greyscale(&right);
        for (int32_t i = 0; i < 8; ++i) {
            uint32_t c = 0;
            b->GetPixel(i * 8, 12, &c);
            const int red = int(c & 0xFF), green = int((c >> 8) & 0xFF), blue = int(c >> 16);
            EXPECT_EQ(red, blue) << i;
            // Green may exceed red by up to 4 in RGB565 because it keeps one more bit; in RGB555
            // the two have the same precision.
            EXPECT_NEAR(green, red, 7) << i;
        }
        testsupport::WriteGalleryPng(std::string("bitmap_greyscale_") + FmtName(f) + ".png", *b, 8);
    }
}

TEST(BitmapPixels, NoPixelsMeansNothingDrawn) {
    MemoryBitmap565 empty;
    EXPECT_EQ(empty.PixelAddress(0, 0), nullptr);
    EXPECT_EQ(empty.GetBytesPerPixel(), 0);
    EXPECT_EQ(empty.GetDisplayFormat(), kDisplayFormatNone);
    empty.SetPixel(0, 0, 0xFFFFFF);
    empty.FillRectXYColor(0, 0, 10, 10, 0xFFFFFF, 0, nullptr);
    empty.InvertRect(nullptr);
    empty.MirrorHorizontal();
    empty.Greyscale(nullptr);
    // The 7 is a marker: without pixels GetPixel must leave the caller's value as it was.
    uint32_t c = 7;
    empty.GetPixel(0, 0, &c);
    EXPECT_EQ(c, 7u);

    MemoryBitmap565 b(4, 4);
    b.Destroy();
    EXPECT_EQ(b.PixelAddress(0, 0), nullptr);
    // The key survives Destroy, so it does not depend on the surface having pixels.
    EXPECT_EQ(b.Cursor().key, 0xF81F);
    // Nothing is left to compare after this fill; the test is that drawing on a destroyed surface
    // returns without touching memory.
    b.FillRectXYColor(0, 0, 4, 4, 0xFFFFFF, 0, nullptr);
}
