/*
 * Exports small bitmaps through SavePng and decodes the PNG with libpng to compare pixels, sizes
 * and results. The pixel tests encode into a vector with SaveToMemory and read it back with
 * ReadRgba, while the size test also writes a file and compares both outputs byte for byte. The
 * fixture points the device root at a temporary folder and installs a file system before a test
 * body runs, then undoes both, so exported paths resolve inside that folder.
 */
#include <gtest/gtest.h>

#include <png.h>
#include <string>
#include <vector>

#include "BitmapTestHelpers.h"
#include "dqorutil/FileFunctions.h"
#include "platform/fs/DeviceFiles.h"
#include "testsupport/TempDir.h"

using testsupport::MemoryBitmap555;
using testsupport::MemoryBitmap565;

namespace {

// libpng's simplified reader, independent of the writer under test: RGBA rows, or empty.
std::vector<uint8_t> ReadRgba(const uint8_t* data, size_t size, uint32_t* width, uint32_t* height) {
    png_image image{};
    // libpng checks the version field before reading, so it must be set first.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, size)) return {};
    image.format = PNG_FORMAT_RGBA;
    // The size follows from image.format, so the format has to be chosen before this line; RGBA
    // takes 4 bytes a pixel.
    std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means tightly packed rows from the top down, which lets the tests compare
    // the whole vector at once.
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) return {};
    *width = image.width;
    *height = image.height;
    return rgba;
}

std::vector<uint8_t> SaveToMemory(Surface& s, Surface* mask, uint32_t capacity, int* result) {
    std::vector<uint8_t> buffer(capacity);
    // Goes in as the room in the buffer and comes back as the number of bytes written.
    uint32_t length = capacity;
    *result = s.SavePng(nullptr, mask, buffer.data(), &length);
    // A failed export yields an empty vector, so unwritten zero bytes cannot be taken for a
    // picture.
    buffer.resize(*result == kSurfaceOk ? length : 0);
    return buffer;
}

class PngExport : public testing::Test {
protected:
    void SetUp() override {
        platform::fs::SetDeviceRoot(dir.Path());
        File_SetFileSystemSource(&Files);
    }
    void TearDown() override {
        File_SetFileSystemSource(nullptr);
        platform::fs::SetDeviceRoot("");
    }
    static CFileSystem* Files() {
        // Being a function static, it outlives the single fixture object and the installed source
        // can hand out the same pointer in later tests.
        static CFileSystem fs;
        return &fs;
    }
    testsupport::TempDir dir;
};

} // namespace

TEST_F(PngExport, OnePixelRoundTripsWithAndWithoutMask) {
    MemoryBitmap565 b(1, 1);
    *b.PixelAddress(0, 0) = 0xF81F;
    // A full 5-bit channel comes out as 31 << 3 = 0xF8, not 0xFF, and the white mask's alpha
    // follows the same rule. Without a mask the alpha is 0xFF.
    MemoryBitmap565 mask(1, 1);
    *mask.PixelAddress(0, 0) = 0xFFFF;
    struct Case {
        Surface* mask;
        uint8_t alpha;
    } cases[] = {{nullptr, 0xFF}, {&mask, 0xF8}};
    for (const Case& c : cases) {
        int result = -2;
        const std::vector<uint8_t> png = SaveToMemory(b, c.mask, 4096, &result);
        ASSERT_EQ(result, kSurfaceOk);
        uint32_t w = 0, h = 0;
        const std::vector<uint8_t> rgba = ReadRgba(png.data(), png.size(), &w, &h);
        ASSERT_EQ(rgba.size(), 4u);
        EXPECT_EQ(w, 1u);
        EXPECT_EQ(h, 1u);
        EXPECT_EQ(rgba, (std::vector<uint8_t>{0xF8, 0x00, 0xF8, c.alpha}));
    }
}

// Each layout exports its own colours; the rows come out top to bottom whatever the row direction.
TEST_F(PngExport, BothLayoutsExportTheirTrueColoursInLogicalOrder) {
    MemoryBitmap555 b555(2, 2, testsupport::Layout::kRowsUpward);
    MemoryBitmap565 b565(2, 2, testsupport::Layout::kColumns);
    for (BitmapBase* b : {static_cast<BitmapBase*>(&b555), static_cast<BitmapBase*>(&b565)}) {
        // Colours are 0xBBGGRR. The values have clear low bits, so only green 0xFC loses anything
        // when it is stored in 5 bits.
        b->SetPixel(0, 0, 0x0000F8); // red
        b->SetPixel(1, 0, 0x00FC00); // green
        b->SetPixel(0, 1, 0xF80000); // blue
        b->SetPixel(1, 1, 0x808080);
        int result = -2;
        const std::vector<uint8_t> png = SaveToMemory(*b, nullptr, 4096, &result);
        ASSERT_EQ(result, kSurfaceOk);
        uint32_t w = 0, h = 0;
        const std::vector<uint8_t> rgba = ReadRgba(png.data(), png.size(), &w, &h);
        // 0xFC in 5 bits is 252 >> 3 = 31, back to 0xF8; in 6 bits it is 63 << 2 = 0xFC.
        const uint8_t green = b == &b555 ? 0xF8 : 0xFC;
        EXPECT_EQ(rgba, (std::vector<uint8_t>{0xF8, 0, 0, 0xFF, 0, green, 0, 0xFF, 0, 0, 0xF8, 0xFF, 0x80,
                                              0x80, 0x80, 0xFF}));
    }
}

TEST_F(PngExport, MemorySinkCountsTheFileSizeAndRefusesToOverflow) {
    MemoryBitmap565 b(17, 9);
    // The factors keep both ramps within a byte: 16 * 15 = 240 and 8 * 28 = 224.
    for (int32_t y = 0; y < 9; ++y)
        for (int32_t x = 0; x < 17; ++x)
            b.SetPixel(x, y, uint32_t(x * 15) | uint32_t(y * 28) << 8);
    ASSERT_EQ(b.SavePng(u"\\out\\picture.png", nullptr, nullptr, nullptr), kSurfaceOk);
    const std::string file = dir.Read("out/picture.png");
    ASSERT_FALSE(file.empty()) << "the missing folder is created";

    int result = -2;
    const std::vector<uint8_t> png = SaveToMemory(b, nullptr, 1 << 16, &result);
    ASSERT_EQ(result, kSurfaceOk);
    EXPECT_EQ(png.size(), file.size());
    EXPECT_EQ(std::string(png.begin(), png.end()), file);

    // The file just written gives the exact length, so the two calls probe both sides of the limit
    // without a hard-coded size.
    SaveToMemory(b, nullptr, uint32_t(file.size()), &result);
    EXPECT_EQ(result, kSurfaceOk) << "an exact fit";
    SaveToMemory(b, nullptr, uint32_t(file.size() - 1), &result);
    EXPECT_EQ(result, kSurfaceNothing) << "one byte short";
}

TEST_F(PngExport, RefusesWhatCannotBeWritten) {
    MemoryBitmap565 b(4, 4);
    MemoryBitmap565 empty;
    MemoryBitmap565 smallMask(3, 4);
    uint8_t buffer[4096];
    // Shared by the refused calls below; the check after them shows that none changed it.
    uint32_t length = sizeof(buffer);
    EXPECT_EQ(b.SavePng(nullptr, nullptr, nullptr, &length), kSurfaceNothing) << "neither path nor buffer";
    EXPECT_EQ(b.SavePng(nullptr, nullptr, buffer, nullptr), kSurfaceNothing) << "a buffer of unknown size";
    EXPECT_EQ(empty.SavePng(nullptr, nullptr, buffer, &length), kSurfaceNothing) << "no pixels";
    EXPECT_EQ(b.SavePng(nullptr, &smallMask, buffer, &length), kSurfaceNothing)
        << "a mask that does not cover";
    EXPECT_EQ(length, sizeof(buffer));
    // A folder where the file should be: the open fails.
    dir.Write("taken/x", "");
    EXPECT_EQ(b.SavePng(u"\\taken", nullptr, nullptr, nullptr), kSurfaceNothing);
    // Encode 1 goes through SavePngToMemory, which a bare bitmap leaves to the display surfaces.
    EXPECT_EQ(b.Encode(kEncodePng, buffer, &length), 0);
    EXPECT_EQ(b.Encode(2, buffer, &length), 0);
}
