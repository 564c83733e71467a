/*
 * Decodes JPEG data built in memory by MakeJpeg onto MemoryBitmap565 surfaces and checks size,
 * colours and result codes. The fixture's gradient gives each position a known colour, which
 * ColourAt reads back and Channel splits, with tolerances for compression loss and for the few
 * bits a pixel keeps. Loads go through LoadFromMemory, while the bad-data test also calls
 * DecodeJpeg directly on a surface that already has pixels, to see that a refused picture leaves
 * it alone. Some results are also written out as gallery pictures.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "BitmapTestHelpers.h"
#include "JpegFixture.h"
#include "grfxengine/JpegDecode.h"
#include "testsupport/drawing/GallerySurface.h"

using grfx_test::Kind;
using grfx_test::MakeJpeg;
using testsupport::MemoryBitmap565;

namespace {

// GetPixel leaves its output alone when the surface has no pixels, so the colour starts as 0 to
// stay defined.
uint32_t ColourAt(MemoryBitmap565& b, int32_t x, int32_t y) {
    uint32_t c = 0;
    b.GetPixel(x, y, &c);
    return c;
}

// Colours are laid out 0x00BBGGRR: index 0 is red, 1 green and 2 blue. For 0x123456 the red
// channel is 0x56.
int Channel(uint32_t c, int i) {
    return int((c >> (8 * i)) & 0xFF);
}

} // namespace

TEST(JpegDecode, WidthChoosesTheScale) {
    // The cases sit on both sides of each step: above 1000 wide the picture is decoded at an
    // eighth, above 500 at a quarter, above 200 at half, and otherwise in full. Fractions round
    // up, so 1001 / 8 = 125.1 becomes 126 and 201 / 2 = 100.5 becomes 101. The height follows the
    // scale picked by the width.
    struct Case {
        uint32_t width, height;
        int32_t decodedWidth, decodedHeight;
    } cases[] = {{1024, 64, 128, 8}, {1001, 40, 126, 5}, {1000, 40, 250, 10}, {501, 20, 126, 5},
                 {500, 20, 250, 10}, {201, 10, 101, 5},  {200, 10, 200, 10},  {1, 1, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const std::vector<uint8_t> jpeg = MakeJpeg(c.width, c.height);
        MemoryBitmap565 b;
        ASSERT_EQ(b.LoadFromMemory(0, jpeg.data(), uint32_t(jpeg.size())), kSurfaceOk);
        EXPECT_EQ(b.GetWidth(), c.decodedWidth);
        EXPECT_EQ(b.GetHeight(), c.decodedHeight);
        if (c.width == 1024 || c.width == 1000 || c.width == 200)
            testsupport::WriteGalleryPng("jpeg_" + std::to_string(c.width) + ".png", b, 4);
    }
}

// Channels land where they belong: red grows across, blue down, green stays at 0x80.
TEST(JpegDecode, ColoursKeepTheirChannels) {
    for (Kind kind : {Kind::kColour, Kind::kProgressive}) {
        const std::vector<uint8_t> jpeg = MakeJpeg(64, 64, kind);
        // The surface starts at 4 x 4, so a width of 64 afterwards shows that the decode replaced
        // it.
        MemoryBitmap565 b(4, 4, testsupport::Layout::kColumnsReversed);
        ASSERT_EQ(b.LoadFromMemory(0, jpeg.data(), uint32_t(jpeg.size())), kSurfaceOk);
        ASSERT_EQ(b.GetWidth(), 64);
        const uint32_t topLeft = ColourAt(b, 1, 1), topRight = ColourAt(b, 62, 1),
                       bottomLeft = ColourAt(b, 1, 62);
        // The samples lie one pixel in from the corners, where the gradient is 1 * 255 / 63 = 4
        // and 62 * 255 / 63 = 250. The limits 24 and 224 allow for compression loss and dropped
        // low bits.
        EXPECT_LT(Channel(topLeft, 0), 24);
        EXPECT_GT(Channel(topRight, 0), 224);
        EXPECT_LT(Channel(topLeft, 2), 24);
        EXPECT_GT(Channel(bottomLeft, 2), 224);
        EXPECT_NEAR(Channel(topRight, 1), 0x80, 12);
    }
}

TEST(JpegDecode, GreyPicturesComeOutGrey) {
    const std::vector<uint8_t> jpeg = MakeJpeg(48, 16, Kind::kGrey);
    MemoryBitmap565 b;
    ASSERT_EQ(b.LoadFromMemory(0, jpeg.data(), uint32_t(jpeg.size())), kSurfaceOk);
    ASSERT_EQ(b.GetWidth(), 48);
    for (int32_t x : {0, 20, 47}) {
        const uint32_t c = ColourAt(b, x, 8);
        // Five bits of red and blue, six of green: equal once brought to five bits.
        EXPECT_EQ(Channel(c, 0) >> 3, Channel(c, 2) >> 3) << x;
        // Green keeps one bit more than red, so the same grey can differ slightly: 108 is stored
        // as 108 in green but as 104 in red.
        EXPECT_NEAR(Channel(c, 1), Channel(c, 0), 8) << x;
        EXPECT_NEAR(Channel(c, 0), int(x * 255 / 47), 16) << x;
    }
    testsupport::WriteGalleryPng("jpeg_grey.png", b, 4);
}

TEST(JpegDecode, TruncatedDataStillDecodes) {
    const std::vector<uint8_t> jpeg = MakeJpeg(120, 80);
    // Cutting two bytes removes just the end marker, while the other lengths lose picture data.
    // The size comes from the frame header near the start, so it stays 120 x 80.
    for (size_t keep : {jpeg.size() / 2, jpeg.size() - 2, size_t(700)}) {
        MemoryBitmap565 b;
        EXPECT_EQ(b.LoadFromMemory(0, jpeg.data(), uint32_t(keep)), kSurfaceOk) << keep;
        EXPECT_EQ(b.GetWidth(), 120);
        EXPECT_EQ(b.GetHeight(), 80);
    }
}

// Failures are codes, and a picture the library refuses before its rows never reaches the surface.
TEST(JpegDecode, BadDataFailsWithoutTouchingTheSurface) {
    const std::vector<uint8_t> good = MakeJpeg(64, 32);
    std::vector<uint8_t> badTables = good;
    // The first quantisation table's marker (FF DB) turned into an unknown SOF kind.
    for (size_t i = 2; i + 1 < badTables.size(); ++i) {
        if (badTables[i] == 0xFF && badTables[i + 1] == 0xDB) {
            badTables[i + 1] = 0xC3;
            break;
        }
    }
    const std::vector<uint8_t> onlyMarker{0xFF, 0xD8};
    // The start marker takes 2 bytes and the JFIF segment 18, so these 20 bytes end before any
    // table or frame header.
    const std::vector<uint8_t> header(good.begin(), good.begin() + 20);
    struct Case {
        const char* name;
        const std::vector<uint8_t>* data;
    } cases[] = {{"only the start marker", &onlyMarker},
                 {"cut inside the header", &header},
                 {"unsupported frame kind", &badTables}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryBitmap565 b(3, 3);
        b.SetPixel(1, 1, 0x123456);
        // The constructor's 3 x 3 surface accounts for the one Create. An unchanged address and
        // count together show that it was not made anew.
        const uint16_t* before = b.PixelAddress(0, 0);
        EXPECT_EQ(DecodeJpeg(&b, c.data->data(), uint32_t(c.data->size())), kSurfaceBadImage);
        EXPECT_EQ(b.CreateCount(), 1) << "no Create after the first";
        EXPECT_EQ(b.PixelAddress(0, 0), before);
        EXPECT_EQ(b.GetWidth(), 3);
    }
    MemoryBitmap565 b;
    // Missing data and a missing surface are argument errors, kept apart from the code for a
    // picture that cannot be read.
    EXPECT_EQ(b.LoadFromMemory(0, nullptr, 0), kSurfaceInvalidArgument);
    EXPECT_EQ(DecodeJpeg(nullptr, good.data(), uint32_t(good.size())), kSurfaceInvalidArgument);
}

TEST(JpegDecode, CreateFailureStopsTheDecode) {
    const std::vector<uint8_t> jpeg = MakeJpeg(64, 32);
    MemoryBitmap565 b;
    // The picture needs 64 * 32 = 2048 pixels and the limit is 2047, so Create fails by a single
    // pixel.
    b.SetPixelLimit(64 * 32 - 1);
    EXPECT_EQ(b.LoadFromMemory(0, jpeg.data(), uint32_t(jpeg.size())), kSurfaceNoMemory);
    EXPECT_EQ(b.PixelAddress(0, 0), nullptr);
}

// Four-component rows are longer than three bytes a pixel; the decode stays within the surface.
TEST(JpegDecode, CmykStaysWithinTheSurface) {
    const std::vector<uint8_t> jpeg = MakeJpeg(40, 8, Kind::kCmyk);
    MemoryBitmap565 b;
    // Decoding and refusing are both acceptable; the size is checked only after success. A row
    // holds 40 * 4 = 160 bytes here, against 120 for three components.
    const int r = b.LoadFromMemory(0, jpeg.data(), uint32_t(jpeg.size()));
    EXPECT_TRUE(r == kSurfaceOk || r == kSurfaceBadImage) << r;
    if (r == kSurfaceOk) {
        EXPECT_EQ(b.GetWidth(), 40);
    }
}
