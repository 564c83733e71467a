/*
 * Checks the unscaled copy between surfaces by drawing small known pictures, copying them and
 * comparing the destination with values worked out in the test. Most tests start from a pair of
 * cleared surfaces of equal size on one display context, and read pictures back by logical
 * coordinates so that the memory layout doesn't matter. The refusal tests look at the result code
 * and, for bad arguments, also at the destination, which must stay black. The last test draws a
 * sheet of options to be looked at and checks no pixel values itself.
 */
#include <gtest/gtest.h>

#include "DlTestSupport.h"
#include "testsupport/Gallery.h"

using namespace dltest;

namespace {

// The display is declared first because both surfaces are built on its context; members are
// destroyed in reverse, so the surfaces go before it.
struct Pair {
    TestContext display;
    DlSurface destination{display.Context()};
    DlSurface source{display.Context()};
    // Failures in here are reported with EXPECT, since the fatal ASSERT macros can't be used in a
    // constructor. A failed Create therefore shows up but doesn't stop the test.
    explicit Pair(int32_t w = 8, int32_t h = 6, PitchSigns signs = {1, 1, "XUp_YUp"}, int32_t code = kDlOrient0)
        : display(signs, code) {
        EXPECT_EQ(destination.Create(kDlClear, w, h), DL_OK);
        EXPECT_EQ(source.Create(kDlClear, w, h), DL_OK);
    }
};

} // namespace

TEST(DlCopyRect, PlainCopyOnEveryLayout) {
    for (const PitchSigns& signs : kPitchSigns) {
        for (int32_t code : kOrientations) {
            SCOPED_TRACE(LayoutName(signs, code));
            Pair p(7, 5, signs, code);
            WritePicture(p.source, PatternPicture(7, 5));
            // A part of 4 by 3 pixels, placed at (2, 0), so destination (2, 0) must show source
            // (1, 2). In the index below that is (0 + 2) * 7 + 2 - 1 = 15, or row 2, column 1.
            Rect part{1, 2, 5, 5};
            ASSERT_EQ(p.destination.CopyRect(2, 0, &p.source, &part, 0, nullptr), DL_OK);
            const std::vector<uint16_t> from = PatternPicture(7, 5), to = ReadPicture(p.destination);
            for (int32_t y = 0; y < 5; ++y)
                for (int32_t x = 0; x < 7; ++x) {
                    const bool inside = x >= 2 && x < 6 && y < 3;
                    // Pixels outside the copied area must still be black, which catches a copy
                    // that runs too far in some layout.
                    const uint16_t expected = inside ? from[size_t((y + 2) * 7 + x - 1)] : kBlack;
                    ASSERT_EQ(to[size_t(y * 7 + x)], expected) << x << "," << y;
                }
        }
    }
}

TEST(DlCopyRect, WholeSurfaceCopyTakesTheRoundingColumnToo) {
    Pair p(5, 3);
    ASSERT_EQ(p.source.FillRect(nullptr, 0x00FFFFFF, 0, nullptr), DL_OK);
    ASSERT_EQ(p.destination.CopyRect(0, 0, &p.source, nullptr, 0, nullptr), DL_OK);
    // Walks the buffer's 16-bit words rather than width times height, so a padding pixel left
    // black by the copy fails here although ReadPicture would not show it.
    for (uint64_t i = 0; i < p.destination.GetBufferSize() / 2; ++i)
        ASSERT_EQ(p.destination.Pixels()[i], kWhite) << i;
}

TEST(DlCopyRect, KeySolidAndOpacityPerPixel) {
    Pair p(4, 1);
    p.source.SetKeyColor(0x00FF00FF);
    // One key pixel, black, the smallest step above black, and white. The value 0x0001 shows
    // whether a blend rounds its lowest bit away.
    WritePicture(p.source, {kMagenta, 0x0000, 0x0001, kWhite});
    DlBlitOptions record;
    record.colour = 0x000000FF;
    // Mid grey with just the top bit of each channel set, so a halved value stays clear of the
    // neighbouring channel.
    const uint16_t grey = 0x8410;
    struct Case {
        uint32_t options;
        uint32_t opacity;
        std::vector<uint16_t> result;
    };
    // Opacity 0 must leave the destination alone and 255 must copy exactly. At 128 both pixels are
    // halved and added; the mask 0x7BEF drops the bits that the shift pushes into the next
    // channel, so white over grey gives 0x7BEF + 0x4208 = 0xBDF7. Opacity 100 is expected to blend
    // with weight 12. Where the key is on, the first pixel stays grey whatever the other options
    // are.
    const Case cases[] = {
        {kDlBlitKeyColour, 0, {grey, 0x0000, 0x0001, kWhite}},
        {kDlBlitOpacity, 255, {kMagenta, 0x0000, 0x0001, kWhite}},
        {kDlBlitSolid, 0, {kRed, kRed, kRed, kRed}},
        {kDlBlitSolid | kDlBlitKeyColour, 0, {grey, kRed, kRed, kRed}},
        {kDlBlitOpacity, 128,
         {uint16_t(((kMagenta >> 1) & 0x7BEF) + ((grey >> 1) & 0x7BEF)), uint16_t((grey >> 1) & 0x7BEF),
          uint16_t((grey >> 1) & 0x7BEF), uint16_t(0x7BEF + ((grey >> 1) & 0x7BEF))}},
        {kDlBlitOpacity | kDlBlitKeyColour, 100,
         {grey, ReferenceWeighted(0x0000, grey, 12), ReferenceWeighted(0x0001, grey, 12),
          ReferenceWeighted(kWhite, grey, 12)}},
        {kDlBlitOpacity, 0, {grey, grey, grey, grey}},
    };
    for (const Case& c : cases) {
        // Repainted for each case, because blends and skipped pixels depend on what the
        // destination held before.
        WritePicture(p.destination, std::vector<uint16_t>(4, grey));
        record.opacity = c.opacity;
        ASSERT_EQ(p.destination.CopyRect(0, 0, &p.source, nullptr, c.options, &record), DL_OK) << c.options;
        EXPECT_EQ(ReadPicture(p.destination), c.result) << "options " << c.options << " opacity " << c.opacity;
    }
}

TEST(DlCopyRect, SolidColourFillsTheDestinationAreaWhereverTheSourceLies) {
    Pair p(10, 10);
    DlBlitOptions record;
    record.colour = 0x000000FF;
    // Just the size of this rectangle, 3 by 2, counts for a solid copy: the fill must cover
    // columns 1 to 3 and rows 2 and 3 of the destination, not the place where the source part
    // lies.
    Rect far{6, 6, 9, 8};
    ASSERT_EQ(p.destination.CopyRect(1, 2, &p.source, &far, kDlBlitSolid, &record), DL_OK);
    const std::vector<uint16_t> to = ReadPicture(p.destination);
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 10; ++x)
            ASSERT_EQ(to[size_t(y * 10 + x)], (x >= 1 && x < 4 && y >= 2 && y < 4) ? kRed : kBlack) << x << "," << y;
    // Without a record there is no colour to fill with.
    EXPECT_EQ(p.destination.CopyRect(1, 2, &p.source, &far, kDlBlitSolid, nullptr), E_INVALIDARG);
}

TEST(DlCopyRect, ClipMovesTheSourceWithTheDestination) {
    Pair p(20, 20);
    WritePicture(p.source, PatternPicture(20, 20));
    Rect clip{0, 0, 10, 10};
    ASSERT_EQ(p.destination.SetClipRect(&clip), DL_OK);
    // Negative positions are fine here because the clip cuts the copy first; with no clip set they
    // are refused, as the refusal test shows. Cutting five pixels off the left and top moves the
    // source start to (5, 5).
    ASSERT_EQ(p.destination.CopyRect(-5, -5, &p.source, nullptr, 0, nullptr), DL_OK);
    const std::vector<uint16_t> from = PatternPicture(20, 20), to = ReadPicture(p.destination);
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < 20; ++x)
            ASSERT_EQ(to[size_t(y * 20 + x)], (x < 10 && y < 10) ? from[size_t((y + 5) * 20 + x + 5)] : kBlack)
                << x << "," << y;
    // A copy wholly outside the clip is done, with nothing drawn.
    EXPECT_EQ(p.destination.CopyRect(12, 0, &p.source, nullptr, 0, nullptr), DL_OK);
}

TEST(DlCopyRect, RefusalsBeforeAnyPixel) {
    Pair p(6, 6);
    WritePicture(p.source, PatternPicture(6, 6));
    DlBlitOptions record;
    // One above 255, the highest opacity that the pixel test uses.
    record.opacity = 256;
    // The first rectangle has columns 2 to 6 on a surface that ends at column 5; the second has
    // its edges swapped.
    Rect pastRight{2, 0, 7, 2}, inverted{4, 4, 2, 2};
    struct Case {
        int32_t x, y;
        const Rect* rect;
        uint32_t options;
        const DlBlitOptions* record;
        int32_t result;
    };
    // A shift of one pixel either way already leaves the surface. At INT32_MAX, adding the width
    // of 6 would overflow 32 bits, and the copy must still be refused rather than wrap round to a
    // valid place.
    const Case cases[] = {
        {0, 0, &pastRight, 0, nullptr, DLERR_BADRECT},
        {0, 0, &inverted, 0, nullptr, DLERR_BADRECT},
        {-1, 0, nullptr, 0, nullptr, DLERR_BADRECT},
        {0, 1, nullptr, 0, nullptr, DLERR_BADRECT},
        {INT32_MAX, INT32_MAX, nullptr, 0, nullptr, DLERR_BADRECT},
        {0, 0, nullptr, kDlBlitOpacity, &record, E_INVALIDARG},
        {0, 0, nullptr, kDlBlitOpacity, nullptr, E_INVALIDARG},
        {0, 0, nullptr, kDlBlitKeyColour | kDlBlitSolid, nullptr, E_INVALIDARG},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(p.destination.CopyRect(c.x, c.y, &p.source, c.rect, c.options, c.record), c.result)
            << c.x << "," << c.y << " options " << c.options;
        // Comparing after each case shows that the refusal came before any pixel was written.
        EXPECT_EQ(ReadPicture(p.destination), std::vector<uint16_t>(36, kBlack));
    }
    EXPECT_EQ(p.destination.CopyRect(0, 0, nullptr, nullptr, 0, nullptr), E_INVALIDARG);

    DlLockInfo info;
    ASSERT_EQ(p.source.Lock(&info), DL_OK);
    EXPECT_EQ(p.destination.CopyRect(0, 0, &p.source, nullptr, 0, nullptr), DLERR_LOCKED);
    p.source.Unlock();
    DlSurface empty(p.display.Context());
    EXPECT_EQ(p.destination.CopyRect(0, 0, &empty, nullptr, 0, nullptr), DLERR_NOPIXELS);
    // Read-only applies to the surface as a destination; as a source it must still work.
    DlSurface readOnly(p.display.Context());
    ASSERT_EQ(readOnly.Create(kDlReadOnly, 6, 6), DL_OK);
    EXPECT_EQ(readOnly.CopyRect(0, 0, &p.source, nullptr, 0, nullptr), DLERR_READONLY);
    EXPECT_EQ(p.destination.CopyRect(0, 0, &readOnly, nullptr, 0, nullptr), DL_OK);
    p.display.Device().currentOrientation = kDlOrient180;
    // Creating the destination again gives it the stamp of the new orientation, so the source,
    // still stamped with the old one, is what makes the two incompatible.
    ASSERT_EQ(p.destination.Create(kDlClear, 6, 6), DL_OK);
    EXPECT_EQ(p.destination.CopyRect(0, 0, &p.source, nullptr, 0, nullptr), DLERR_INCOMPATIBLE);
}

TEST(DlCopyRect, TrustedDestinationWaivesTheSourceTest) {
    TestContext display;
    DlSurface destination(display.Context()), source(display.Context());
    ASSERT_EQ(destination.Create(kDlClear | kDlTrustedRects, 6, 4), DL_OK);
    // Width 5 rounds to 6: the column past the source's right edge is still its buffer.
    ASSERT_EQ(source.Create(kDlClear, 5, 4), DL_OK);
    // Columns 1 to 5 of a source whose width is 5. The flag sits on the destination alone, yet it
    // lifts the bounds test for the source too.
    Rect pastRight{1, 0, 6, 4};
    EXPECT_EQ(destination.CopyRect(0, 0, &source, &pastRight, 0, nullptr), DL_OK);
    // The same copy into a destination without the flag is refused, so it is the flag that lets
    // the first one pass.
    DlSurface checked(display.Context());
    ASSERT_EQ(checked.Create(kDlClear, 6, 4), DL_OK);
    EXPECT_EQ(checked.CopyRect(0, 0, &source, &pastRight, 0, nullptr), DLERR_BADRECT);
}

// A test card through each copy option, side by side.
TEST(DlCopyRect, GalleryOfOptions) {
    TestContext display;
    const int32_t tile = 96, columns = 4, rows = 2;
    DlSurface card(display.Context()), sheet(display.Context());
    ASSERT_EQ(card.Create(kDlClear, tile, tile), DL_OK);
    ASSERT_EQ(sheet.Create(kDlClear, tile * columns, tile * rows), DL_OK);
    DrawTestCard(card);
    card.SetKeyColor(0x00FF00FF);
    // A backdrop of stripes shows where pixels were skipped or blended.
    for (int32_t x = 0; x < tile * columns; x += 8) {
        Rect stripe{x, 0, x + 4, tile * rows};
        ASSERT_EQ(sheet.FillRect(&stripe, 0x00806040, 0, nullptr), DL_OK);
    }
    struct Tile {
        uint32_t options;
        uint32_t opacity;
    };
    // Tiles fill the sheet row by row: number 5 lands in column 1, row 1, at (96, 96). The sheet
    // has room for eight, so a ninth would fall below it and be refused unless rows grows too.
    const Tile tiles[] = {{0, 0},
                          {kDlBlitKeyColour, 0},
                          {kDlBlitSolid, 0},
                          {kDlBlitSolid | kDlBlitKeyColour, 0},
                          {kDlBlitOpacity, 128},
                          {kDlBlitOpacity, 100},
                          {kDlBlitOpacity | kDlBlitKeyColour, 200},
                          {kDlBlitSolid | kDlBlitOpacity, 60}};
    DlBlitOptions record;
    // Red is the lowest byte, so this is an orange with red 255, green 192 and blue 0.
    record.colour = 0x0000C0FF;
    for (size_t i = 0; i < sizeof tiles / sizeof tiles[0]; ++i) {
        record.opacity = tiles[i].opacity;
        ASSERT_EQ(sheet.CopyRect(int32_t(i % columns) * tile, int32_t(i / columns) * tile, &card, nullptr,
                                 tiles[i].options, &record),
                  DL_OK);
    }
    EXPECT_TRUE(testsupport::WriteGalleryRgb565("dl_blits.png",
                                                ReadPicture(sheet), tile * columns, tile * rows));
}
