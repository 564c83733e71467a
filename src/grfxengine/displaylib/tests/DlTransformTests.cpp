/*
 * These tests drive TransformBlit, MaskedCopy and MaskedStretchBlit on small in-memory surfaces
 * and compare the pixels read back with values worked out by hand or by formula. Most source
 * pictures are numbered, so a wrong pixel tells which source position was sampled instead. The
 * Blit fixture pairs a cleared destination with such a source on a chosen display layout, and
 * Turned fills the options record for turns and scales. Refusal tests check the error code, and
 * with it the order in which arguments are examined. The last test draws a contact sheet for a
 * person to look at.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "DlTestSupport.h"
#include "testsupport/Gallery.h"

using namespace dltest;

namespace {

// Source pixels that name their position: value 0x0100 * y + x + 1 (never 0, never the key).
std::vector<uint16_t> Numbered(int32_t w, int32_t h) {
    // Values stay distinct while the width is at most 256: pixel (2, 1) holds 0x0103, but x = 256
    // in row 0 would repeat the value of (0, 1). Because 0 is not produced for these small sizes,
    // a 0 in a cleared destination means that nothing was drawn there.
    std::vector<uint16_t> picture;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            picture.push_back(uint16_t(0x0100 * y + x + 1));
    return picture;
}

// Must use the same formula as Numbered, since expectations written with At are compared with
// pictures that Numbered filled.
uint16_t At(int32_t x, int32_t y) {
    return uint16_t(0x0100 * y + x + 1);
}

// The display has to stay the first member: both surfaces are built from its context, and members
// are constructed in declaration order and destroyed in reverse.
struct Blit {
    TestContext display;
    DlSurface destination{display.Context()};
    DlSurface source{display.Context()};
    Blit(int32_t dw, int32_t dh, int32_t sw, int32_t sh, PitchSigns signs = {1, 1, "XUp_YUp"},
         int32_t code = kDlOrient0)
        : display(signs, code) {
        // EXPECT is used because the fatal ASSERT macros cannot be used in a constructor. The
        // destination is created cleared so that untouched pixels read as 0; the source needs no
        // clearing, as WritePicture fills it whole.
        EXPECT_EQ(destination.Create(kDlClear, dw, dh), DL_OK);
        EXPECT_EQ(source.Create(0, sw, sh), DL_OK);
        WritePicture(source, Numbered(sw, sh));
    }
    std::vector<uint16_t> Picture() { return ReadPicture(destination); }
};

// Angles are in hundredths of a degree, so 18000 is half a turn, and 100 percent is natural size.
// The centre (cx, cy) matters only to calls that also pass kDlCentre; without that flag the turn
// is about the default centre.
DlBlitOptions Turned(int32_t hundredths, int32_t percent = 100, int32_t cx = 0, int32_t cy = 0) {
    DlBlitOptions record;
    record.angle = hundredths;
    record.parameter = percent;
    record.xParameter = cx;
    record.yParameter = cy;
    return record;
}

} // namespace

TEST(DlTransformBlit, StretchRepeatsAndSamples) {
    // Enlarging repeats pixels without blending: destination column x reads source column x * 2 /
    // 4, which gives 0, 0, 1, 1, and rows go the same way.
    Blit up(4, 4, 2, 2);
    ASSERT_EQ(up.destination.TransformBlit(nullptr, &up.source, nullptr, 0, nullptr), DL_OK);
    EXPECT_EQ(up.Picture(), (std::vector<uint16_t>{At(0, 0), At(0, 0), At(1, 0), At(1, 0), At(0, 0), At(0, 0),
                                                   At(1, 0), At(1, 0), At(0, 1), At(0, 1), At(1, 1), At(1, 1),
                                                   At(0, 1), At(0, 1), At(1, 1), At(1, 1)}));
    // Shrinking picks single pixels instead of averaging: column x reads x * 4 / 2, so columns 0
    // and 2 survive and 1 and 3 are dropped.
    Blit down(2, 2, 4, 4);
    ASSERT_EQ(down.destination.TransformBlit(nullptr, &down.source, nullptr, 0, nullptr), DL_OK);
    EXPECT_EQ(down.Picture(), (std::vector<uint16_t>{At(0, 0), At(2, 0), At(0, 2), At(2, 2)}));

    // Mirroring without stretching: column 0 lands in column 2, row 0 in row 1.
    Blit mirror(3, 2, 3, 2);
    ASSERT_EQ(mirror.destination.TransformBlit(nullptr, &mirror.source, nullptr, kDlMirrorX | kDlMirrorY, nullptr),
              DL_OK);
    EXPECT_EQ(mirror.Picture(), (std::vector<uint16_t>{At(2, 1), At(1, 1), At(0, 1), At(2, 0), At(1, 0), At(0, 0)}));
}

TEST(DlTransformBlit, SolidKeyAndOpacity) {
    Blit b(4, 2, 4, 2);
    DlBlitOptions record;
    // The low byte of the colour is red, so 0x000000FF comes out as kRed on the surface.
    record.colour = 0x000000FF;
    // A solid colour needs no source at all.
    Rect left{0, 0, 2, 2};
    ASSERT_EQ(b.destination.TransformBlit(&left, nullptr, nullptr, kDlBlitSolid, &record), DL_OK);
    EXPECT_EQ(b.Picture(), (std::vector<uint16_t>{kRed, kRed, 0, 0, kRed, kRed, 0, 0}));
    // Solid takes its colour from the record, so it is refused without one.
    EXPECT_EQ(b.destination.TransformBlit(&left, nullptr, nullptr, kDlBlitSolid, nullptr), E_INVALIDARG);

    // The key is given as a 24-bit colour and has to match the kMagenta pixels written to the
    // 16-bit source.
    b.source.SetKeyColor(0x00FF00FF);
    WritePicture(b.source, {kMagenta, kWhite, kMagenta, kWhite, kWhite, kMagenta, kWhite, kMagenta});
    // Back to black, so that the blend below is measured against 0 and not against the red left by
    // the solid fill.
    ASSERT_EQ(b.destination.FillRect(nullptr, 0, 0, nullptr), DL_OK);
    // Opacity 128 halves white over black: the 5-bit channels go from 31 to 15 and green from 63
    // to 31, which packs to 0x7BEF. Keyed pixels are left out altogether and stay 0.
    record.opacity = 128;
    ASSERT_EQ(b.destination.TransformBlit(nullptr, &b.source, nullptr, kDlBlitKeyColour | kDlBlitOpacity, &record),
              DL_OK);
    EXPECT_EQ(b.Picture(), (std::vector<uint16_t>{0, 0x7BEF, 0, 0x7BEF, 0x7BEF, 0, 0x7BEF, 0}));
    // Key and solid together stencil the source's shape in the colour.
    ASSERT_EQ(b.destination.TransformBlit(nullptr, &b.source, nullptr, kDlBlitKeyColour | kDlBlitSolid, &record),
              DL_OK);
    EXPECT_EQ(b.Picture(), (std::vector<uint16_t>{0, kRed, 0, kRed, kRed, 0, kRed, 0}));
}

TEST(DlTransformBlit, RotationAndScale) {
    // Half a turn about the default centre turns the picture upside down exactly.
    Blit half(4, 4, 4, 4);
    // With an even size the default centre lies between pixels, so half a turn maps (x, y) exactly
    // onto (3 - x, 3 - y), with no rounding and no pixel lost.
    DlBlitOptions record = Turned(18000);
    ASSERT_EQ(half.destination.TransformBlit(nullptr, &half.source, nullptr, kDlRotate, &record), DL_OK);
    const std::vector<uint16_t> turned = half.Picture();
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
            EXPECT_EQ(turned[size_t(y * 4 + x)], At(3 - x, 3 - y)) << x << "," << y;

    // Twice as large about the destination's corner: the source's centre lands at (0, 0).
    Blit large(4, 4, 4, 4);
    // With the source centre (2, 2) pinned to (0, 0), only the lower right quarter of the source
    // is visible. Destination (3, 1) reads column 2 + 3 / 2 = 3 and row 2 + 1 / 2 = 2.
    record = Turned(0, 200, 0, 0);
    ASSERT_EQ(large.destination.TransformBlit(nullptr, &large.source, nullptr, kDlRotate | kDlScale | kDlCentre,
                                               &record),
              DL_OK);
    const std::vector<uint16_t> big = large.Picture();
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
            EXPECT_EQ(big[size_t(y * 4 + x)], At(2 + x / 2, 2 + y / 2)) << x << "," << y;

    // Scale 0 draws nothing; a negative scale draws the picture turned about without leaving it.
    Blit none(4, 4, 4, 4);
    record = Turned(0, 0);
    EXPECT_EQ(none.destination.TransformBlit(nullptr, &none.source, nullptr, kDlScale, &record), DL_OK);
    EXPECT_EQ(none.Picture(), std::vector<uint16_t>(16, 0));
    // The same surface can be reused because scale 0 left it black. Minus 100 percent must give
    // the very picture that the half turn gave above.
    record = Turned(0, -100);
    EXPECT_EQ(none.destination.TransformBlit(nullptr, &none.source, nullptr, kDlScale, &record), DL_OK);
    EXPECT_EQ(none.Picture(), turned);
}

// Whatever the pitch signs and orientation of the display, the picture read back must be the same.
// The first layout supplies the reference and the others are compared with it.
TEST(DlTransformBlit, OneLogicalPictureOnEveryLayout) {
    std::vector<uint16_t> first;
    for (const PitchSigns& signs : kPitchSigns)
        for (int32_t code : kOrientations) {
            SCOPED_TRACE(LayoutName(signs, code));
            // Odd sizes that differ between width and height make a swapped axis or an off-by-one
            // in a layout show up, which a square would hide.
            Blit b(13, 11, 7, 5, signs, code);
            DlBlitOptions record = Turned(3000, 150);
            ASSERT_EQ(b.destination.TransformBlit(nullptr, &b.source, nullptr, kDlRotate | kDlScale, &record), DL_OK);
            // This 11 x 3 area is drawn over the turned picture and mirrored, from a 7 x 5 source,
            // so neither axis has a whole-number ratio.
            Rect stretch{1, 1, 12, 4};
            ASSERT_EQ(b.destination.TransformBlit(&stretch, &b.source, nullptr, kDlMirrorX, nullptr), DL_OK);
            if (first.empty()) first = b.Picture();
            EXPECT_EQ(b.Picture(), first);
        }
    // The turned picture covers something and stays within what the source holds.
    size_t covered = 0;
    // No source pixel is 0, so counting the non-zero ones counts what was drawn. The stretched
    // strip accounts for 33 of them, so passing 60 also needs the turned picture to show outside
    // it.
    for (uint16_t p : first)
        if (p != 0) ++covered;
    EXPECT_GT(covered, 60u);
}

TEST(DlTransformBlit, ClipsAndRefusals) {
    Blit b(30, 30, 2, 2);
    // An enlarged blit cut to one pixel by the clip still draws that pixel from the right source pixel.
    Rect clip{20, 20, 21, 21};
    ASSERT_EQ(b.destination.SetClipRect(&clip), DL_OK);
    ASSERT_EQ(b.destination.TransformBlit(nullptr, &b.source, nullptr, 0, nullptr), DL_OK);
    EXPECT_EQ(PixelAt(b.destination, 20, 20), At(1, 1));
    EXPECT_EQ(PixelAt(b.destination, 19, 20), 0);

    // A turned box that misses the clip draws nothing and succeeds.
    Rect corner{0, 0, 10, 10};
    ASSERT_EQ(b.destination.SetClipRect(&corner), DL_OK);
    // The 2 x 2 source turned by 45 degrees about (25, 25) spans under 3 pixels, far from the clip
    // that ends at 10.
    DlBlitOptions far = Turned(4500, 100, 25, 25);
    EXPECT_EQ(b.destination.TransformBlit(nullptr, &b.source, nullptr, kDlRotate | kDlCentre, &far), DL_OK);
    EXPECT_EQ(ReadPicture(b.destination)[0], 0);

    Blit r(6, 6, 4, 4);
    // One rectangle without width, one reaching column 7 of a 6-wide surface, and one with its
    // edges the wrong way round.
    Rect zeroWide{2, 2, 2, 5}, past{0, 0, 7, 6}, inverted{4, 4, 0, 0};
    // Centre without a record is refused before anything else, even a locked destination.
    DlLockInfo info;
    ASSERT_EQ(r.destination.Lock(&info), DL_OK);
    EXPECT_EQ(r.destination.TransformBlit(nullptr, nullptr, nullptr, kDlCentre, nullptr), E_INVALIDARG);
    // The missing record would be an error here too, but for a turn the lock is reported first.
    // The same call after Unlock gives E_INVALIDARG.
    EXPECT_EQ(r.destination.TransformBlit(nullptr, &r.source, nullptr, kDlRotate, nullptr), DLERR_LOCKED);
    r.destination.Unlock();
    EXPECT_EQ(r.destination.TransformBlit(nullptr, &r.source, nullptr, kDlRotate, nullptr), E_INVALIDARG);
    EXPECT_EQ(r.destination.TransformBlit(&zeroWide, &r.source, nullptr, 0, nullptr), DLERR_BADRECT);
    EXPECT_EQ(r.destination.TransformBlit(&past, &r.source, nullptr, 0, nullptr), DLERR_BADRECT);
    EXPECT_EQ(r.destination.TransformBlit(&inverted, &r.source, nullptr, 0, nullptr), DLERR_BADRECT);
    EXPECT_EQ(r.destination.TransformBlit(nullptr, &r.source, &past, 0, nullptr), DLERR_BADRECT);
    EXPECT_EQ(r.destination.TransformBlit(nullptr, nullptr, nullptr, 0, nullptr), E_INVALIDARG);
    DlBlitOptions record = Turned(100);
    record.opacity = 300;
    EXPECT_EQ(r.destination.TransformBlit(nullptr, &r.source, nullptr, kDlRotate | kDlBlitOpacity, &record),
              E_INVALIDARG);
    // None of the refused calls may have written anything before it failed.
    EXPECT_EQ(r.Picture(), std::vector<uint16_t>(36, 0));

    // Extreme turns and scales stay inside both surfaces.
    for (int32_t percent : {1, 3, 100000}) {
        // The angle is 123.45 degrees and the centre lies far outside the surface. Only the return
        // code is checked here, not the pixels.
        record = Turned(12345, percent, -40000, 40000);
        EXPECT_EQ(r.destination.TransformBlit(nullptr, &r.source, nullptr, kDlRotate | kDlScale | kDlCentre, &record),
                  DL_OK);
    }
    TestContext rgb555({1, 1, "XUp_YUp"}, kDlOrient0, kRgb555Display);
    DlSurface d(rgb555.Context()), s(rgb555.Context());
    ASSERT_EQ(d.Create(0, 4, 4), DL_OK);
    ASSERT_EQ(s.Create(0, 4, 4), DL_OK);
    EXPECT_EQ(d.TransformBlit(nullptr, &s, nullptr, 0, nullptr), DLERR_INCOMPATIBLE);
}

TEST(DlMaskedBlit, PixelRule) {
    TestContext display;
    DlSurface destination(display.Context()), image(display.Context()), mask(display.Context());
    ASSERT_EQ(destination.Create(0, 1, 1), DL_OK);
    ASSERT_EQ(image.Create(0, 1, 1), DL_OK);
    ASSERT_EQ(mask.Create(0, 1, 1), DL_OK);
    WritePicture(image, {kWhite});
    // A mid grey lies away from black and white, so both a blend that is too weak and one that is
    // too strong change the result.
    const uint16_t grey = 0x8410;
    struct Case {
        uint16_t mask;
        bool giveOpacity;
        uint32_t opacity;
        uint16_t result;
    };
    // The cover comes from the mask's green channel alone: green times 4, then scaled by the
    // opacity if given, then shifted to a weight of 0 to 31. Green 63 gives 252 and weight 31,
    // which yields the image unchanged. With opacity 128 it is (252 * 128) >> 8 = 126, weight 15;
    // with 200 it is 196, weight 24.
    const Case cases[] = {
        {0x0000, false, 0, grey},
        {0xFFFF, false, 0, kWhite},
        {uint16_t(60 << 5), false, 0, ReferenceWeighted(kWhite, grey, 30)}, // green 60: cover 240
        {0xFFFF, true, 128, ReferenceWeighted(kWhite, grey, 15)},
        {0xF800, false, 0, grey}, // pure red: no green, weight 0
        {0xFFFF, true, 200, ReferenceWeighted(kWhite, grey, ((252 * 200) >> 8) >> 3)},
        {0xFFFF, true, 255, kWhite},
        {0xFFFF, true, 0, grey},
    };
    for (const Case& c : cases) {
        // The grey is written again before each call because the blit before it has overwritten
        // the pixel it blends with.
        WritePicture(destination, {grey});
        WritePicture(mask, {c.mask});
        // The opacity pointer is passed in every case, but only the flag makes it count: the
        // second case has opacity 0 without the flag and still expects full white.
        ASSERT_EQ(destination.MaskedCopy(0, 0, &image, nullptr, &mask, nullptr, c.giveOpacity ? kDlMaskOpacity : 0,
                                         &c.opacity),
                  DL_OK);
        EXPECT_EQ(ReadPicture(destination)[0], c.result) << std::hex << c.mask << " " << std::dec << c.opacity;
        WritePicture(destination, {grey});
        // A one-to-one stretch has to follow the same pixel rule as the plain copy.
        ASSERT_EQ(destination.MaskedStretchBlit(nullptr, &image, nullptr, &mask, nullptr,
                                                c.giveOpacity ? kDlMaskOpacity : 0, &c.opacity),
                  DL_OK);
        EXPECT_EQ(ReadPicture(destination)[0], c.result) << "stretched " << std::hex << c.mask;
    }
}

TEST(DlMaskedBlit, RectanglesClipAndStretch) {
    TestContext display;
    DlSurface destination(display.Context()), image(display.Context()), mask(display.Context());
    ASSERT_EQ(destination.Create(kDlClear, 8, 8), DL_OK);
    ASSERT_EQ(image.Create(0, 4, 4), DL_OK);
    ASSERT_EQ(mask.Create(0, 4, 4), DL_OK);
    WritePicture(image, Numbered(4, 4));
    // A white mask covers fully, so image pixels arrive unblended and can be compared with At.
    ASSERT_EQ(mask.FillRect(nullptr, 0x00FFFFFF, 0, nullptr), DL_OK);

    // A 2 x 2 mask area stretched over 4 x 4 samples each image pixel four times, mirrored here.
    Rect area{0, 0, 4, 4}, quarter{0, 0, 2, 2}, part{1, 1, 3, 3};
    ASSERT_EQ(destination.MaskedStretchBlit(&area, &image, &part, &mask, &quarter, kDlMirrorX, nullptr), DL_OK);
    const std::vector<uint16_t> out = ReadPicture(destination);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
            EXPECT_EQ(out[size_t(y * 8 + x)], At(1 + (3 - x) / 2, 1 + y / 2)) << x << "," << y;

    // The clip moves image and mask together.
    ASSERT_EQ(destination.FillRect(nullptr, 0, 0, nullptr), DL_OK);
    Rect clip{0, 0, 2, 2};
    ASSERT_EQ(destination.SetClipRect(&clip), DL_OK);
    // The origin lies one pixel above and left of the surface. The cut has to advance both sources
    // by one, so (0, 0) shows At(1, 1).
    ASSERT_EQ(destination.MaskedCopy(-1, -1, &image, nullptr, &mask, nullptr, 0, nullptr), DL_OK);
    EXPECT_EQ(PixelAt(destination, 0, 0), At(1, 1));
    EXPECT_EQ(PixelAt(destination, 1, 1), At(2, 2));
    EXPECT_EQ(PixelAt(destination, 2, 2), 0);
    ASSERT_EQ(destination.Release(), DL_OK);
    ASSERT_EQ(destination.Create(kDlClear, 8, 8), DL_OK);
    // Under a clip too, a source smaller than its mask is refused.
    ASSERT_EQ(destination.SetClipRect(&clip), DL_OK);
    // The image area is 3 wide while the whole mask is 4 wide; MaskedCopy does not stretch, so the
    // sizes have to agree.
    Rect small{0, 0, 3, 4};
    EXPECT_EQ(destination.MaskedCopy(0, 0, &image, &small, &mask, nullptr, 0, nullptr), DLERR_BADRECT);
    ASSERT_EQ(destination.Release(), DL_OK);
    ASSERT_EQ(destination.Create(kDlClear, 8, 8), DL_OK);

    // Reaches column and row 5 of a 4 x 4 mask.
    Rect offMask{2, 2, 5, 5};
    EXPECT_EQ(destination.MaskedCopy(0, 0, &image, &small, &mask, nullptr, 0, nullptr), DLERR_BADRECT);
    EXPECT_EQ(destination.MaskedCopy(0, 0, &image, nullptr, &mask, &offMask, 0, nullptr), DLERR_BADRECT);
    // No clip has been set since the surface was created again, and 6 + 4 passes its width of 8,
    // so the copy is refused instead of cut.
    EXPECT_EQ(destination.MaskedCopy(6, 6, &image, nullptr, &mask, nullptr, 0, nullptr), DLERR_BADRECT);
    EXPECT_EQ(destination.MaskedCopy(0, 0, nullptr, nullptr, &mask, nullptr, 0, nullptr), E_INVALIDARG);
    EXPECT_EQ(destination.MaskedCopy(0, 0, &image, nullptr, nullptr, nullptr, 0, nullptr), E_INVALIDARG);
    EXPECT_EQ(destination.MaskedCopy(0, 0, &image, nullptr, &mask, nullptr, kDlMaskOpacity, nullptr), E_INVALIDARG);
    Rect zero{0, 0, 0, 4};
    EXPECT_EQ(destination.MaskedStretchBlit(&zero, &image, nullptr, &mask, nullptr, 0, nullptr), DLERR_BADRECT);
    // Created as an object but without pixels, as Create is not called on it.
    DlSurface empty(display.Context());
    EXPECT_EQ(destination.MaskedCopy(0, 0, &image, nullptr, &empty, nullptr, 0, nullptr), DLERR_NOPIXELS);

    TestContext rgb555({1, 1, "XUp_YUp"}, kDlOrient0, kRgb555Display);
    DlSurface d(rgb555.Context()), s(rgb555.Context()), m(rgb555.Context());
    ASSERT_EQ(d.Create(0, 4, 4), DL_OK);
    ASSERT_EQ(s.Create(0, 4, 4), DL_OK);
    ASSERT_EQ(m.Create(0, 4, 4), DL_OK);
    EXPECT_EQ(d.MaskedCopy(0, 0, &s, nullptr, &m, nullptr, 0, nullptr), DLERR_INCOMPATIBLE);
    EXPECT_EQ(d.MaskedStretchBlit(nullptr, &s, nullptr, &m, nullptr, 0, nullptr), DLERR_INCOMPATIBLE);
}

// The card turned in 30-degree steps, mirrored, scaled from 50 to 200 percent and drawn through a
// soft round mask.
TEST(DlTransformBlit, Gallery) {
    // The sheet has 18 tiles in three rows: twelve turns, four scales, one masked copy and one
    // masked stretch.
    TestContext display;
    constexpr int32_t kTile = 80, kColumns = 6, kRows = 3;
    DlSurface card(display.Context()), sheet(display.Context()), mask(display.Context());
    ASSERT_EQ(card.Create(kDlClear, 48, 36), DL_OK);
    ASSERT_EQ(sheet.Create(kDlClear, kTile * kColumns, kTile * kRows), DL_OK);
    ASSERT_EQ(mask.Create(kDlClear, 48, 36), DL_OK);
    DrawTestCard(card);
    ASSERT_EQ(sheet.FillRect(nullptr, 0x00404040, 0, nullptr), DL_OK);
    std::vector<uint16_t> soft;
    for (int32_t y = 0; y < 36; ++y)
        for (int32_t x = 0; x < 48; ++x) {
            // An elliptical distance, near 0 at the middle of the 48 x 36 mask and 1 at the middle
            // of its edges.
            const double r = std::hypot((x - 23.5) / 24.0, (y - 17.5) / 18.0);
            // Doubling before the cut to 63 keeps the inner half fully opaque and fades only the
            // outer half: distance 0.75 gives 0.25 * 126 = 31, about half cover.
            const uint32_t g = uint32_t(std::clamp(1.0 - r, 0.0, 1.0) * 2.0 * 63.0);
            soft.push_back(uint16_t(std::min<uint32_t>(g, 63) << 5));
        }
    WritePicture(mask, soft);
    // Tiles count along the rows: number 7 is column 1, row 1, which is the rectangle from (80,
    // 80) to (160, 160).
    auto tile = [&](int32_t i) { return Rect{(i % kColumns) * kTile, (i / kColumns) * kTile, (i % kColumns + 1) * kTile,
                                             (i / kColumns + 1) * kTile}; };
    // The card's diagonal is 60 pixels, so it fits its 80-pixel tile at any angle.
    for (int32_t i = 0; i < 12; ++i) {
        const Rect t = tile(i);
        DlBlitOptions record = Turned(i * 3000);
        ASSERT_EQ(sheet.TransformBlit(&t, &card, nullptr, kDlRotate, &record), DL_OK);
    }
    const int32_t percents[] = {50, 100, 150, 200};
    for (int32_t i = 0; i < 4; ++i) {
        const Rect t = tile(12 + i);
        DlBlitOptions record = Turned(0, percents[i]);
        ASSERT_EQ(sheet.TransformBlit(&t, &card, nullptr, kDlScale | (i == 0 ? kDlMirrorX : 0), &record), DL_OK);
    }
    Rect t = tile(16);
    // Offsets 16 and 22 centre the 48 x 36 card in the tile, as MaskedCopy takes a corner and does
    // not centre by itself.
    ASSERT_EQ(sheet.MaskedCopy(t.left + 16, t.top + 22, &card, nullptr, &mask, nullptr, 0, nullptr), DL_OK);
    t = tile(17);
    ASSERT_EQ(sheet.MaskedStretchBlit(&t, &card, nullptr, &mask, nullptr, kDlMirrorY, nullptr), DL_OK);
    // Only the writing of the file is asserted; how the sheet looks is left to the viewer.
    EXPECT_TRUE(testsupport::WriteGalleryRgb565("transform.png",
                                                ReadPicture(sheet), kTile * kColumns, kTile * kRows));
}
