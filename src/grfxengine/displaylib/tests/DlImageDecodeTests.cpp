#include <gtest/gtest.h>
#include <png.h>

#include "DlTestSupport.h"
#include "testsupport/Gallery.h"
#include "testsupport/ImageFixtures.h"
#include "grfxengine/displaylib/DlImageDecode.h"
#include "platform/imaging/ImagingFactory.h"

using namespace dltest;
using namespace testsupport;

namespace {

constexpr uint16_t Rgb565(uint32_t r, uint32_t g, uint32_t b) {
    return uint16_t((r >> 3) << 11 | (g >> 2) << 5 | b >> 3);
}

int32_t Decode(DlSurface& surface, const Bytes& bytes, uint32_t flags = 0) {
    return surface.CreateFromMemory(flags, bytes.data(), uint32_t(bytes.size()));
}

void SaveToGallery(DlSurface& surface, const char* name) {
    EXPECT_TRUE(testsupport::WriteGalleryRgb565(name,
                                                ReadPicture(surface), surface.GetWidth(), surface.GetHeight()));
}

// A 32 x 24 picture with a colour ramp across and a grey ramp down, as RGBA rows.
PngSpec RampPng() {
    PngSpec spec;
    spec.width = 32;
    spec.height = 24;
    spec.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
    for (uint32_t y = 0; y < spec.height; ++y)
        for (uint32_t x = 0; x < spec.width; ++x) {
            spec.rows.push_back(uint8_t(x * 8));
            spec.rows.push_back(uint8_t(y * 10));
            spec.rows.push_back(uint8_t(255 - x * 8));
            spec.rows.push_back(uint8_t(x < 16 ? 255 : 64));
        }
    return spec;
}

// The 24-bit BMP of 3 x 2: stored rows are 9 bytes of blue, green, red and 3 bytes of fill; the
// first stored row is the bottom one.
BmpSpec Bmp24() {
    BmpSpec spec;
    spec.width = 3;
    spec.height = 2;
    spec.pixels = {0, 0, 255, 0, 255, 0, 255, 0, 0, 9, 9, 9,              // red, green, blue
                   255, 255, 255, 0, 0, 0, 128, 128, 128, 9, 9, 9};       // white, black, grey
    return spec;
}

BmpSpec Paletted(uint16_t bits, int32_t width, int32_t height, Bytes pixels, uint32_t compression = 0) {
    BmpSpec spec;
    spec.width = width;
    spec.height = height;
    spec.bitsPerPixel = bits;
    spec.compression = compression;
    spec.palette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
    spec.pixels = std::move(pixels);
    return spec;
}

// The CRC of PNG chunks (ISO 3309 / ITU-T V.42, as the PNG standard gives it).
uint32_t Crc32(const uint8_t* data, size_t length) {
    uint32_t crc = 0xFFFFFFFF;
    for (size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return crc ^ 0xFFFFFFFF;
}

const uint16_t kP0 = 0x0000, kP1 = 0xF800, kP2 = 0x07E0, kP3 = 0x001F;

} // namespace

TEST(DlDecodeRead, MemoryReaderStaysInsideTheData) {
    const uint8_t data[] = {1, 2, 3, 4, 5};
    DlMemoryReader reader{data, 5, 0};
    uint8_t out[8] = {};
    EXPECT_TRUE(ReadFromMemory(&reader, out, 0));
    EXPECT_TRUE(ReadFromMemory(&reader, out, 3));
    EXPECT_EQ(out[2], 3);
    EXPECT_FALSE(ReadFromMemory(&reader, out, 3));
    EXPECT_EQ(reader.position, 3u);
    EXPECT_TRUE(ReadFromMemory(&reader, out, 2));
    EXPECT_FALSE(ReadFromMemory(&reader, out, 1));
    EXPECT_FALSE(ReadFromMemory(&reader, nullptr, 0));
}

TEST(DlDecodePng, PalettedWithTransparencyAndAlphaMask) {
    TestContext display;
    struct Case {
        uint8_t alpha;
        uint32_t flags;
        uint16_t pixel;
    };
    const Case cases[] = {
        {255, 0, Rgb565(0x20, 0x80, 0xF0)},
        {0, 0, Rgb565(0x20, 0x80, 0xF0)},
        {255, kDlAlphaMask, 0xFFFF},
        {0, kDlAlphaMask, 0x0000},
        {0x80, kDlAlphaMask, Rgb565(0x80, 0x80, 0x80)},
    };
    for (const Case& c : cases) {
        PngSpec spec;
        spec.colourType = PNG_COLOR_TYPE_PALETTE;
        spec.palette = {0x20, 0x80, 0xF0};
        spec.transparency = {c.alpha};
        spec.rows = {0};
        DlSurface surface(display.Context());
        ASSERT_EQ(Decode(surface, EncodePng(spec), c.flags), DL_OK) << int(c.alpha);
        EXPECT_EQ(ReadPicture(surface), std::vector<uint16_t>{c.pixel}) << int(c.alpha) << " flags " << c.flags;
    }
}

TEST(DlDecodePng, GreyDepthsAndColourTypes) {
    TestContext display;
    struct Case {
        int colourType, depth;
        Bytes row;
        uint16_t pixel;
    };
    const Case cases[] = {
        {PNG_COLOR_TYPE_GRAY, 16, {0xAB, 0xCD}, Rgb565(0xAB, 0xAB, 0xAB)},
        {PNG_COLOR_TYPE_GRAY, 2, {0x80}, Rgb565(0xAA, 0xAA, 0xAA)}, // 2-bit 2 scales to 0xAA
        {PNG_COLOR_TYPE_GRAY_ALPHA, 8, {0x40, 0x10}, Rgb565(0x40, 0x40, 0x40)},
        {PNG_COLOR_TYPE_RGB, 16, {0x12, 0x00, 0x34, 0x00, 0xF0, 0x00}, Rgb565(0x12, 0x34, 0xF0)},
    };
    for (const Case& c : cases) {
        PngSpec spec;
        spec.colourType = c.colourType;
        spec.bitDepth = c.depth;
        spec.rows = c.row;
        DlSurface surface(display.Context());
        ASSERT_EQ(Decode(surface, EncodePng(spec)), DL_OK) << c.colourType << "/" << c.depth;
        EXPECT_EQ(ReadPicture(surface), std::vector<uint16_t>{c.pixel}) << c.colourType << "/" << c.depth;
    }
}

TEST(DlDecodePng, RampOnEveryLayoutAndIntoTheGallery) {
    const Bytes file = EncodePng(RampPng());
    std::vector<uint16_t> first;
    for (const PitchSigns& signs : kPitchSigns) {
        TestContext display(signs, kDlOrient90);
        DlSurface surface(display.Context());
        ASSERT_EQ(Decode(surface, file), DL_OK);
        ASSERT_EQ(surface.GetWidth(), 32);
        ASSERT_EQ(surface.GetHeight(), 24);
        const std::vector<uint16_t> picture = ReadPicture(surface);
        EXPECT_EQ(picture[size_t(5 * 32 + 7)], Rgb565(56, 50, 255 - 56));
        if (first.empty()) {
            first = picture;
            SaveToGallery(surface, "decode_png_ramp.png");
        }
        EXPECT_EQ(picture, first) << signs.name;
    }
}

TEST(DlDecodePng, BrokenFilesAndAnRgb555Display) {
    TestContext display;
    PngSpec interlaced = RampPng();
    interlaced.interlaced = true;
    const Bytes whole = EncodePng(RampPng());
    // Cut in the middle of the image data: the reader runs out and libpng fails.
    const Bytes cut(whole.begin(), whole.begin() + long(whole.size() - 40));
    Bytes header(whole.begin(), whole.begin() + 33);
    for (const Bytes& file : {EncodePng(interlaced), cut, header}) {
        DlSurface surface(display.Context());
        EXPECT_EQ(Decode(surface, file), DLERR_BADIMAGE) << file.size();
        // Never left locked, whatever came before the failure.
        DlLockInfo info;
        if (surface.GetWidth() > 0) {
            EXPECT_EQ(surface.Lock(&info), DL_OK);
        }
    }
    // A header wider than any surface is refused by libpng's limit before anything is allocated.
    Bytes wide = whole;
    wide[16] = 0x00;
    wide[17] = 0x01; // width 65536 + 32
    const uint32_t crc = Crc32(wide.data() + 12, 17); // the IHDR chunk's type and data
    for (int i = 0; i < 4; ++i)
        wide[29 + size_t(i)] = uint8_t(crc >> (24 - 8 * i));
    DlSurface surface(display.Context());
    EXPECT_EQ(Decode(surface, wide), DLERR_BADIMAGE);

    TestContext rgb555({1, 1, "XUp_YUp"}, kDlOrient0, kRgb555Display);
    DlSurface onRgb555(rgb555.Context());
    EXPECT_EQ(Decode(onRgb555, whole), DLERR_INCOMPATIBLE);
    EXPECT_EQ(onRgb555.GetWidth(), 32);
    DlLockInfo info;
    EXPECT_EQ(onRgb555.Lock(&info), DL_OK);
}

TEST(DlDecodeBmp, UncompressedRowsBottomUpAndTopDown) {
    TestContext display;
    DlSurface surface(display.Context());
    ASSERT_EQ(Decode(surface, EncodeBmp(Bmp24())), DL_OK);
    const std::vector<uint16_t> upright = {0xFFFF, 0x0000, Rgb565(128, 128, 128), kP1, kP2, kP3};
    EXPECT_EQ(ReadPicture(surface), upright);
    SaveToGallery(surface, "decode_bmp24.png");

    // Stored top row first when the height is negative.
    BmpSpec topDown = Bmp24();
    topDown.height = -2;
    ASSERT_EQ(Decode(surface, EncodeBmp(topDown)), DL_OK);
    EXPECT_EQ(ReadPicture(surface), (std::vector<uint16_t>{kP1, kP2, kP3, 0xFFFF, 0x0000, Rgb565(128, 128, 128)}));

    // 4 bits of odd width: the last byte's low nibble (15, no such colour) is never read.
    ASSERT_EQ(Decode(surface, EncodeBmp(Paletted(4, 3, 1, {0x12, 0x3F, 0, 0}))), DL_OK);
    EXPECT_EQ(ReadPicture(surface), (std::vector<uint16_t>{kP1, kP2, kP3}));
    // 1 bit: bit 7 first; 8 bits: one index a byte.
    ASSERT_EQ(Decode(surface, EncodeBmp(Paletted(1, 10, 1, {0xA0, 0x40, 0, 0}))), DL_OK);
    EXPECT_EQ(ReadPicture(surface), (std::vector<uint16_t>{kP1, kP0, kP1, kP0, kP0, kP0, kP0, kP0, kP0, kP1}));
    ASSERT_EQ(Decode(surface, EncodeBmp(Paletted(8, 2, 2, {3, 2, 0, 0, 1, 0, 0, 0}))), DL_OK);
    EXPECT_EQ(ReadPicture(surface), (std::vector<uint16_t>{kP1, kP0, kP3, kP2}));
}

TEST(DlDecodeBmp, RunLengthCommands) {
    TestContext display;
    struct Case {
        const char* name;
        uint16_t bits;
        int32_t width, height;
        Bytes data;
        std::vector<uint16_t> picture;
    };
    const Case cases[] = {
        // RLE8: a run of 2, a delta of (1, 1) past pixels left cleared, a run of 1, end of bitmap.
        {"rle8 delta", 8, 4, 2, {2, 1, 0, 2, 1, 1, 1, 3, 0, 1},
         {kP0, kP0, kP0, kP3, kP1, kP1, kP0, kP0}},
        // RLE8 absolute run of 3 (odd: one pad byte) then end of line and a run on the next row.
        {"rle8 absolute", 8, 3, 2, {0, 3, 1, 2, 3, 0, 0, 0, 3, 2, 0, 1},
         {kP2, kP2, kP2, kP1, kP2, kP3}},
        // RLE4: a run of 3 alternating high and low nibble.
        {"rle4 run", 4, 3, 1, {3, 0x12, 0, 1}, {kP1, kP2, kP1}},
        // RLE4 absolute runs: 5 nibbles take 3 bytes and a pad, 6 take 3 and a pad, 3 take 2, 4 take 2.
        {"rle4 absolute 5", 4, 6, 1, {0, 5, 0x12, 0x31, 0x20, 0xEE, 1, 0x33, 0, 1},
         {kP1, kP2, kP3, kP1, kP2, kP3}},
        {"rle4 absolute 6", 4, 7, 1, {0, 6, 0x12, 0x31, 0x23, 0xEE, 1, 0x11, 0, 1},
         {kP1, kP2, kP3, kP1, kP2, kP3, kP1}},
        {"rle4 absolute 3", 4, 4, 1, {0, 3, 0x12, 0x30, 1, 0x22, 0, 1}, {kP1, kP2, kP3, kP2}},
        {"rle4 absolute 4", 4, 5, 1, {0, 4, 0x12, 0x31, 1, 0x33, 0, 1}, {kP1, kP2, kP3, kP1, kP3}},
    };
    for (const Case& c : cases) {
        DlSurface surface(display.Context());
        const Bytes file = EncodeBmp(Paletted(c.bits, c.width, c.height, c.data, c.bits == 8 ? 1 : 2));
        ASSERT_EQ(Decode(surface, file), DL_OK) << c.name;
        EXPECT_EQ(ReadPicture(surface), c.picture) << c.name;
        if (c.bits == 8 && c.data[3] == 2) SaveToGallery(surface, "decode_rle8.png");
    }
}

TEST(DlDecodeBmp, BrokenFilesAreBadImages) {
    TestContext display;
    auto with = [](BmpSpec spec, auto change) {
        change(spec);
        return EncodeBmp(spec);
    };
    auto field = [](Bytes file, size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i)
            file[at + size_t(i)] = uint8_t(value >> (8 * i));
        return file;
    };
    const Bytes good = EncodeBmp(Bmp24());
    struct Case {
        const char* name;
        Bytes file;
    };
    const Case cases[] = {
        {"offset 0", with(Bmp24(), [](BmpSpec& s) { s.pixelOffset = 0; })},
        {"offset past the end", with(Bmp24(), [](BmpSpec& s) { s.pixelOffset = 4000; })},
        {"width negative", with(Bmp24(), [](BmpSpec& s) { s.width = -3; })},
        {"width 0", with(Bmp24(), [](BmpSpec& s) { s.width = 0; })},
        {"height 0", with(Bmp24(), [](BmpSpec& s) { s.height = 0; })},
        {"depth 2", with(Bmp24(), [](BmpSpec& s) { s.bitsPerPixel = 2; })},
        {"depth 16", with(Bmp24(), [](BmpSpec& s) { s.bitsPerPixel = 16; })},
        {"depth 32", with(Bmp24(), [](BmpSpec& s) { s.bitsPerPixel = 32; })},
        {"rows cut short", Bytes(good.begin(), good.end() - 1)},
        {"header cut short", Bytes(good.begin(), good.begin() + 20)},
        {"index beyond the table", EncodeBmp(Paletted(8, 2, 1, {1, 4, 0, 0}))},
        {"index with no table", field(EncodeBmp(Paletted(8, 2, 1, {0, 0, 0, 0})), 10, 54)},
        {"rle run past the row", EncodeBmp(Paletted(8, 3, 1, {4, 1, 0, 1}, 1))},
        {"rle delta out of the picture", EncodeBmp(Paletted(8, 3, 2, {0, 2, 1, 2, 0, 1}, 1))},
        {"rle pixels below the last row", EncodeBmp(Paletted(8, 2, 1, {0, 0, 1, 1, 0, 1}, 1))},
        {"rle absolute run past the data", EncodeBmp(Paletted(8, 8, 1, {0, 6, 1, 1}, 1))},
        {"rle without end of bitmap", EncodeBmp(Paletted(8, 2, 1, {2, 1}, 1))},
        {"rle index beyond the table", EncodeBmp(Paletted(4, 2, 1, {2, 0x19, 0, 1}, 2))},
        {"rle of the wrong depth", EncodeBmp(Paletted(4, 2, 1, {2, 1, 0, 1}, 1))},
    };
    for (const Case& c : cases) {
        DlSurface surface(display.Context());
        EXPECT_EQ(Decode(surface, c.file), DLERR_BADIMAGE) << c.name;
        DlLockInfo info;
        if (surface.GetWidth() > 0) {
            EXPECT_EQ(surface.Lock(&info), DL_OK) << c.name;
        }
    }

    TestContext rgb555({1, 1, "XUp_YUp"}, kDlOrient0, kRgb555Display);
    DlSurface onRgb555(rgb555.Context());
    EXPECT_EQ(Decode(onRgb555, good), DLERR_INCOMPATIBLE);
}

TEST(DlDecodeFactory, OtherFormatsGoThroughTheImagingFactory) {
    TestContext display;
    DlSurface surface(display.Context());
    // "BM" and 11 more bytes: too short for the bitmap decoder, so the factory is asked, and refuses.
    const Bytes shortBmp = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(Decode(surface, shortBmp), platform::imaging::kFail);

    // A 1 x 1 GIF89a of one red pixel: header, screen of 1 x 1 with a two-colour table (red, black),
    // an image of 1 x 1 and its LZW data (minimum code size 2: clear, index 0, end). Layout from the
    // GIF89a format description (W3C).
    const Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0xFF, 0, 0, 0, 0, 0,
                       ',', 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0, ';'};
    ASSERT_EQ(Decode(surface, gif), DL_OK);
    EXPECT_EQ(ReadPicture(surface), std::vector<uint16_t>{0xF800});
    SaveToGallery(surface, "decode_gif.png");

    // The factory reads what gdk-pixbuf's loaders read, BMP included, scaled into the whole surface.
    const Bytes bmp = EncodeBmp(Bmp24());
    ASSERT_EQ(DecodeWithImagingFactory(display.Device(), 0, &surface, bmp.data(), uint32_t(bmp.size())), DL_OK);
    EXPECT_EQ(ReadPicture(surface), (std::vector<uint16_t>{0xFFFF, 0x0000, Rgb565(128, 128, 128), kP1, kP2, kP3}));
}
