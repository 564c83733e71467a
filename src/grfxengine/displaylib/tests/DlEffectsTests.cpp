/*
 * Checks the colour effects of CopyRect, mostly by recomputing the expected 16-bit pixels with
 * plain channel arithmetic. Apply copies one row onto a black destination and reads it back; the
 * tests unpack source pixels with Expand, work a formula on 8-bit channels and join the result
 * with Pack. Each Apply call builds its own context and surfaces, so nothing carries over from one
 * copy to the next. The last two tests build their surfaces themselves, one to see that refused
 * options leave the destination black, the other to write a sheet of sample tiles.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "DlTestSupport.h"
#include "testsupport/Gallery.h"

using namespace dltest;

namespace {

struct Channels {
    int r, g, b;
};

// The low bits stay zero instead of being filled from the high ones, so white becomes 248, 252,
// 248 and not 255 three times. The expected values below depend on this scale.
Channels Expand(uint16_t p) {
    return {(p >> 8) & 0xF8, (p >> 3) & 0xFC, (p & 0x1F) << 3};
}

// Drops the low three, two and three bits, so it exactly undoes Expand. The masks also keep a
// channel outside 0 to 255 from spilling into its neighbours.
uint16_t Pack(int r, int g, int b) {
    return uint16_t((r & 0xF8) << 8 | (g & 0xFC) << 3 | (b & 0xFF) >> 3);
}

// The weights add up to 255, not 256, so a grey comes out slightly darker: 32, 32, 32 gives 8160
// >> 8 = 31, and channels of 255 give 254.
int Luma(const Channels& c) {
    return (76 * c.r + 150 * c.g + 29 * c.b) >> 8;
}

// Runs one effect over a row of pixels onto a black destination.
std::vector<uint16_t> Apply(const std::vector<uint16_t>& pixels, uint32_t options, const DlBlitOptions& record,
                            int32_t* result = nullptr) {
    TestContext display;
    DlSurface source(display.Context()), destination(display.Context());
    const int32_t n = int32_t(pixels.size());
    EXPECT_EQ(source.Create(0, n, 1), DL_OK);
    EXPECT_EQ(destination.Create(kDlClear, n, 1), DL_OK);
    // Set for every copy, though only the kDlBlitKeyColour copy in StrengthKeyAndOpacity depends
    // on it.
    source.SetKeyColor(0x00FF00FF);
    WritePicture(source, pixels);
    const int32_t r = destination.CopyRect(0, 0, &source, nullptr, options, &record);
    if (result != nullptr)
        *result = r;
    else
        EXPECT_EQ(r, DL_OK);
    return ReadPicture(destination);
}

DlBlitOptions WithParameter(int32_t parameter) {
    DlBlitOptions record;
    record.parameter = parameter;
    return record;
}

} // namespace

TEST(DlEffects, MultiplyScreenAndOverlayByChannel) {
    const std::vector<uint16_t> pixels = PatternPicture(64, 1, 7);
    // Multiplying by white takes one step off every non-zero channel.
    EXPECT_EQ(Apply({kWhite}, kDlEffectMultiply, WithParameter(0x00FFFFFF)), std::vector<uint16_t>{0xF7DE});
    // Screening with black adds one before packing, which the packing drops again.
    EXPECT_EQ(Apply(pixels, kDlEffectScreen, WithParameter(0)), pixels);

    // Red is the lowest byte and blue the third, so the channels below read the digits from right
    // to left.
    const int32_t tint = 0x00306090;
    const int tr = 0x90, tg = 0x60, tb = 0x30;
    const std::vector<uint16_t> overlaid = Apply(pixels, kDlEffectOverlay, WithParameter(tint));
    const std::vector<uint16_t> multiplied = Apply(pixels, kDlEffectMultiply, WithParameter(tint));
    for (size_t i = 0; i < pixels.size(); ++i) {
        const Channels c = Expand(pixels[i]);
        // Channels below 128 take a doubled multiply, the rest a doubled screen. With t = 144, x =
        // 64 gives 9216 >> 7 = 72, and x = 248 gives 255 - ((7 * 111) >> 7) = 249.
        auto overlay = [](int x, int t) { return x < 128 ? (t * x) >> 7 : 255 - (((255 - x) * (255 - t)) >> 7); };
        EXPECT_EQ(overlaid[i], Pack(overlay(c.r, tr), overlay(c.g, tg), overlay(c.b, tb))) << i;
        EXPECT_EQ(multiplied[i], Pack((c.r * tr) >> 8, (c.g * tg) >> 8, (c.b * tb) >> 8)) << i;
    }
}

TEST(DlEffects, HueRotation) {
    const std::vector<uint16_t> pixels = PatternPicture(64, 1, 3);
    DlBlitOptions record;
    // Outside -180..180 every pixel turns to its luma grey.
    record.angle = 200;
    const std::vector<uint16_t> grey = Apply(pixels, kDlEffectHue, record);
    for (size_t i = 0; i < pixels.size(); ++i) {
        const int y = Luma(Expand(pixels[i]));
        EXPECT_EQ(grey[i], Pack(y, y, y)) << i;
    }
    // No turn gives back nearly the source: the colour axes lose only their rounding.
    record.angle = 0;
    const std::vector<uint16_t> same = Apply(pixels, kDlEffectHue, record);
    for (size_t i = 0; i < pixels.size(); ++i) {
        const Channels a = Expand(pixels[i]), b = Expand(same[i]);
        // A difference of 16 is two steps of red or blue but four of green.
        EXPECT_LE(std::abs(a.r - b.r), 16) << i;
        EXPECT_LE(std::abs(a.g - b.g), 16) << i;
        EXPECT_LE(std::abs(a.b - b.b), 16) << i;
    }
    // Half a turn swaps red and cyan-ish: pure red loses its red.
    record.angle = 180;
    const Channels turned = Expand(Apply({kRed}, kDlEffectHue, record)[0]);
    EXPECT_LT(turned.r, turned.g);
}

TEST(DlEffects, ColouriseRamps) {
    const std::vector<uint16_t> pixels = PatternPicture(64, 1, 5);
    // A black target has luma 0, taken as 1: k2 = 65536 / 254 = 258.
    const std::vector<uint16_t> out = Apply(pixels, kDlEffectColourise, WithParameter(0));
    for (size_t i = 0; i < pixels.size(); ++i) {
        const int y = Luma(Expand(pixels[i]));
        // Luma 0 needs its own case: y - 1 would be negative, the shift would give -2, and Pack
        // would mask that into full white.
        const int level = y < 1 ? 0 : (255 * (y - 1) * 258) >> 16;
        EXPECT_EQ(out[i], Pack(level, level, level)) << i;
    }
    EXPECT_EQ(Apply({kBlack}, kDlEffectColourise, WithParameter(0)), std::vector<uint16_t>{kBlack});
    // Below the target's luma the ramp runs from black to the target.
    const int32_t target = 0x00204080;
    const Channels t{0x80, 0x40, 0x20};
    // Here l = 20256 >> 8 = 79 and k1 = 829. The dark pixel expands to 32, 32, 32 with y = 31, so
    // red becomes (128 * 829 * 31) >> 16 = 50 before packing.
    const int l = Luma(t), k1 = 65536 / l;
    const uint16_t dark = 0x2104;
    const int y = Luma(Expand(dark));
    ASSERT_LT(y, l);
    EXPECT_EQ(Apply({dark}, kDlEffectColourise, WithParameter(target))[0],
              Pack((t.r * k1 * y) >> 16, (t.g * k1 * y) >> 16, (t.b * k1 * y) >> 16));
}

TEST(DlEffects, StrengthKeyAndOpacity) {
    const std::vector<uint16_t> pixels = PatternPicture(32, 1, 9);
    DlBlitOptions record = WithParameter(0x00FFFFFF);
    const std::vector<uint16_t> effect = Apply(pixels, kDlEffectMultiply, record);
    record.xParameter = 0;
    // Strength mixes the effect with the source pixel, not with the destination, so strength 0
    // gives the source back.
    EXPECT_EQ(Apply(pixels, kDlBlitStrength | kDlEffectMultiply, record), pixels);
    record.xParameter = 128;
    const std::vector<uint16_t> mixed = Apply(pixels, kDlBlitStrength | kDlEffectMultiply, record);
    record.xParameter = 77;
    const std::vector<uint16_t> weighted = Apply(pixels, kDlBlitStrength | kDlEffectMultiply, record);
    for (size_t i = 0; i < pixels.size(); ++i) {
        // Strength 128 averages by halving both words. The mask clears the bit each channel shifts
        // into the one below, and the lost low bits can make the sum a step darker. Other
        // strengths are cut to a weight, here 77 >> 3 = 9.
        EXPECT_EQ(mixed[i], uint16_t(((effect[i] >> 1) & 0x7BEF) + ((pixels[i] >> 1) & 0x7BEF))) << i;
        EXPECT_EQ(weighted[i], ReferenceWeighted(effect[i], pixels[i], 77 >> 3)) << i;
    }

    // The key colour is skipped whatever the effect; opacity writes the effect onto the destination.
    record = WithParameter(0x00FFFFFF);
    EXPECT_EQ(Apply({kMagenta, kWhite}, kDlBlitKeyColour | kDlEffectScreen, record),
              (std::vector<uint16_t>{kBlack, kWhite}));
    record.opacity = 128;
    EXPECT_EQ(Apply({kWhite}, kDlBlitOpacity | kDlEffectScreen, record), std::vector<uint16_t>{0x7BEF});
    record.opacity = 0;
    EXPECT_EQ(Apply({kWhite}, kDlBlitOpacity | kDlEffectScreen, record), std::vector<uint16_t>{kBlack});
    // The first effect in the order hue, colourise, multiply, screen, overlay wins.
    record = WithParameter(0);
    record.angle = 200;
    // The values are chosen to tell the two effects apart: angle 200 gives greys, while
    // multiplying by 0 would turn every pixel black.
    EXPECT_EQ(Apply(pixels, kDlEffectHue | kDlEffectMultiply, record), Apply(pixels, kDlEffectHue, record));
}

TEST(DlEffects, OptionErrorsWriteNothing) {
    struct Case {
        uint32_t options;
        uint32_t opacity;
        int32_t strength;
        bool record;
    };
    const Case cases[] = {
        {kDlBlitStrength, 255, 10, true},
        {kDlEffectMultiply, 0, 0, false},
        {kDlBlitOpacity | kDlEffectMultiply, 256, 0, true},
        {kDlBlitStrength | kDlEffectMultiply, 0, 256, true},
        {kDlBlitStrength | kDlEffectMultiply, 0, -1, true},
        {0x1000, 0, 0, true},
    };
    TestContext display;
    DlSurface source(display.Context()), destination(display.Context());
    ASSERT_EQ(source.Create(0, 4, 4), DL_OK);
    ASSERT_EQ(destination.Create(kDlClear, 4, 4), DL_OK);
    // White makes a stray write visible on the black destination, which is shared by all the cases
    // and not cleared between them.
    ASSERT_EQ(source.FillRect(nullptr, 0x00FFFFFF, 0, nullptr), DL_OK);
    for (const Case& c : cases) {
        DlBlitOptions record;
        record.opacity = c.opacity;
        record.xParameter = c.strength;
        EXPECT_EQ(destination.CopyRect(0, 0, &source, nullptr, c.options, c.record ? &record : nullptr), E_INVALIDARG)
            << c.options;
        EXPECT_EQ(ReadPicture(destination), std::vector<uint16_t>(16, kBlack));
    }
}

TEST(DlEffects, GalleryOfEffects) {
    TestContext display;
    const int32_t tile = 96, columns = 4, rows = 2;
    DlSurface card(display.Context()), sheet(display.Context());
    ASSERT_EQ(card.Create(kDlClear, tile, tile), DL_OK);
    ASSERT_EQ(sheet.Create(kDlClear, tile * columns, tile * rows), DL_OK);
    DrawTestCard(card);
    struct Tile {
        uint32_t options;
        int32_t angle, parameter, strength;
    };
    const Tile tiles[] = {
        {0, 0, 0, 0},
        {kDlEffectHue, 90, 0, 0},
        {kDlEffectHue, -120, 0, 0},
        {kDlEffectColourise, 0, 0x00FF8020, 0},
        {kDlEffectMultiply, 0, 0x0080FFFF, 0},
        {kDlEffectScreen, 0, 0x00600000, 0},
        {kDlEffectOverlay, 0, 0x002080FF, 0},
        {kDlBlitStrength | kDlEffectColourise, 0, 0x0000FF00, 128},
    };
    // Tiles fill the sheet row by row: i = 5 lands in column 1, row 1, at (96, 96). The eight
    // entries fill the 4 by 2 grid, so another entry needs a larger rows value.
    for (size_t i = 0; i < sizeof tiles / sizeof tiles[0]; ++i) {
        DlBlitOptions record;
        record.angle = tiles[i].angle;
        record.parameter = tiles[i].parameter;
        record.xParameter = tiles[i].strength;
        ASSERT_EQ(sheet.CopyRect(int32_t(i % columns) * tile, int32_t(i / columns) * tile, &card, nullptr,
                                 tiles[i].options, &record),
                  DL_OK)
            << i;
    }
    // Only the writing is checked here; the colours are not compared with anything.
    EXPECT_TRUE(testsupport::WriteGalleryRgb565("dl_effects.png",
                                                ReadPicture(sheet), tile * columns, tile * rows));
}
