// The map as an image for client programs, over a module and a map of the test's own whose one drawer
// paints the top left quarter red on white, on memory surfaces: the BMP and GIF files read back by
// hand and by the tests' GIF reader, the pixel kinds, the copy's codes, and the shared block.
#include "map/tests/MapInstanceTestSupport.h"
#include "map/tests/MapViewTestSupport.h"

#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "config/ConfigStore.h"
#include "dqorutil/NamedEvent.h"
#include "dqorutil/NamedSharedMemory.h"
#include "grfxengine/Bitmap565.h"
#include "map/GifEncoder.h"
#include "map/MapContext.h"
#include "map/MapErrors.h"
#include "map/MapTitleDrawer.h"
#include "map/MapView.h"
#include "map/tests/GifTestDecoder.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/TempDir.h"
#include "testsupport/drawing/MemoryBitmap.h"

namespace {

using maptest::kMonacoX;
using maptest::kMonacoY;
using maptest::ExtraTestDrawer;
using maptest::MapInstanceFixture;

constexpr int32_t kMap = 1;
constexpr uint32_t kRed = 0x0000FF;   // 0x00BBGGRR, exact in 5-6-5
constexpr uint32_t kWhite = 0xFFFFFF;
// What the 5-6-5 surface gives back for them, as red | green << 8 | blue << 16.
constexpr uint32_t kSurfaceRed = 0x0000F8;
// A 5-bit channel at 31 comes back as 31 << 3 = 0xF8 and the 6-bit green at 63 as 63 << 2 = 0xFC.
// The low bits stay zero, which is why white does not read back as 0xFFFFFF.
constexpr uint32_t kSurfaceWhite = 0xF8FCF8;

class QuarterDrawer final : public MapDrawer {
public:
    int Draw(MapContext* context) override {
        Surface* s = context->Target();
        const int32_t w = s->GetWidth(), h = s->GetHeight();
        // Halves round up, which leaves a red pixel even in a 1 x 1 image: (1 + 1) / 2 = 1. Right
        // and bottom are exclusive, so a width of 40 paints columns 0 to 19 red and starts white
        // at 20.
        const Rect all{0, 0, w, h}, quarter{0, 0, (w + 1) / 2, (h + 1) / 2};
        s->FillRectColor(&all, kWhite, 0, nullptr);
        s->FillRectColor(&quarter, kRed, 0, nullptr);
        return 0;
    }
};

Surface* MemorySurface(void*, int32_t w, int32_t h) {
    auto* s = new testsupport::MemoryBitmap<Bitmap565>();
    if (w > 0 && h > 0) s->Create(0, w, h);
    return s;
}

// Little-endian, as the BMP fields and the shared block's length are stored: 42 00 00 00 reads as
// 0x42 = 66. The top byte is widened before its shift because 0x80 or more shifted by 24 would not
// fit a signed int.
uint32_t U32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

class MapImageTest : public MapInstanceFixture {
protected:
    MapImageTest() {
        // Gives the map its two special drawers by type name and null for any other type. Each
        // drawer goes out with one reference already added, and the hook is set before Create so
        // that the map being made can find it.
        ExtraTestDrawer() = [](const std::string& type) -> MapDrawer* {
            if (type == MapTitleDrawer::kName) {
                MapDrawer* title = HeapNew<MapTitleDrawer>();
                title->AddRef();
                return title;
            }
            if (type != "Quarter") return nullptr;
            MapDrawer* d = HeapNew<QuarterDrawer>();
            d->AddRef();
            return d;
        };
        Drawer("Quarter", 1);
        Drawer(MapTitleDrawer::kName, 2);
        sources.draw.makeSurface = &MemorySurface;
        EXPECT_EQ(Create(), kMap);
        map = MapControl_Acquire(*module, kMap);
        // 64 x 48 differs from every image size used below, so a test can tell when a render
        // leaves the view at the image's size.
        map->Resize(64, 48);
        const GeoPoint monaco = {kMonacoX, kMonacoY};
        EXPECT_EQ(MapControl_SetCenter(*module, kMap, &monaco, 1.0f), 0);
    }
    ~MapImageTest() override {
        map->Release();
        MapControl_Destroy(*module, kMap);
    }
    // Goes the way a client would: the render reports the byte count, the caller makes a buffer of
    // that size, and the same variable then tells the copy how much room there is. If a render
    // leaves the count at 0, the copy is skipped and the result is empty.
    std::vector<uint8_t> Render(int32_t w, int32_t h, int32_t kind) {
        uint32_t bytes = 0;
        EXPECT_EQ(MapControl_RenderImage(*module, kMap, w, h, nullptr, &bytes, kind), 0);
        EXPECT_EQ(bytes, map->ImageSize());
        std::vector<uint8_t> out(bytes);
        if (bytes) EXPECT_EQ(MapControl_CopyImage(*module, kMap, out.data(), &bytes), 0);
        return out;
    }

    MapInstance* map = nullptr;
};

// An image's title goes to the "MapTitle" drawer and shows it; an image without one keeps the last.
TEST_F(MapImageTest, TheImagesTitleIsTheMapTitleDrawersText) {
    auto* title = dynamic_cast<MapTitleDrawer*>(map->View()->RootDrawer()->FindChild(MapTitleDrawer::kName));
    ASSERT_NE(title, nullptr);
    // Hidden first, so the visible check after the first render can only pass if the render showed
    // the drawer.
    title->SetVisible(false);
    uint32_t bytes = 0;
    // The rows build on each other: the second gives no title and expects the Harbour left by the
    // first. Each row uses another image kind, as the title is handled alike for all three.
    struct Case {
        const char16_t* given;
        int32_t kind;
        const char16_t* shown;
    } cases[] = {{u"Harbour", MapInstance::kImageGif, u"Harbour"},
                 {nullptr, MapInstance::kImageBmp, u"Harbour"},
                 {u"Port", MapInstance::kImagePixels16, u"Port"}};
    for (const Case& c : cases) {
        ASSERT_EQ(MapControl_RenderImage(*module, kMap, 16, 12, c.given, &bytes, c.kind), 0);
        EXPECT_TRUE(title->IsVisible());
        CWideString expected;
        expected.Assign(c.shown);
        EXPECT_TRUE(title->Title().Equals(expected)) << int(c.kind);
    }
}

TEST_F(MapImageTest, BmpFileHoldsTheMapBottomRowFirst) {
    // BMP rows are padded to a multiple of 4 bytes, at 3 bytes a pixel: 1 pixel is 3 bytes and
    // takes 4, 3 pixels are 9 and take 12, 10 are 30 and take 32.
    struct Case {
        int32_t w, h;
        uint32_t rowBytes;
    } cases[] = {{1, 1, 4}, {3, 2, 12}, {10, 6, 32}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        const std::vector<uint8_t> bmp = Render(c.w, c.h, MapInstance::kImageBmp);
        const uint32_t pixelBytes = c.rowBytes * uint32_t(c.h);
        // The pixels start at byte 66, after 14 bytes of file header, 40 of info header and 12
        // more. For 3 x 2 the file is 66 + 2 * 12 = 90 bytes.
        ASSERT_EQ(bmp.size(), 66 + pixelBytes);
        EXPECT_EQ(std::string(bmp.begin(), bmp.begin() + 2), "BM");
        EXPECT_EQ(U32(&bmp[2]), 66 + pixelBytes);
        EXPECT_EQ(U32(&bmp[10]), 66u);
        EXPECT_EQ(U32(&bmp[14]), 40u);
        EXPECT_EQ(U32(&bmp[18]), uint32_t(c.w));
        EXPECT_EQ(U32(&bmp[22]), uint32_t(c.h));
        EXPECT_EQ(bmp[26] | bmp[27] << 8, 1);
        EXPECT_EQ(bmp[28] | bmp[29] << 8, 24);
        EXPECT_EQ(U32(&bmp[34]), pixelBytes);
        // The top left pixel is red: blue, green, red in the last row of the file.
        const uint8_t* topLeft = &bmp[66 + (c.h - 1) * c.rowBytes];
        EXPECT_EQ(topLeft[0], 0);
        EXPECT_EQ(topLeft[1], 0);
        EXPECT_EQ(topLeft[2], 0xF8);
        // At height 1 the only row is the red one. At height 2 the quarter is (2 + 1) / 2 = 1 row
        // high, so the bottom row, first in the file, is white.
        if (c.h > 1) {
            const uint8_t* bottomLeft = &bmp[66];
            EXPECT_EQ(bottomLeft[0], 0xF8) << "white";
            EXPECT_EQ(bottomLeft[1], 0xFC);
        }
    }
    EXPECT_EQ(map->View()->ScreenRect().right, 64) << "the screen's size is back";
    EXPECT_EQ(map->View()->ScreenRect().bottom, 48);
}

TEST_F(MapImageTest, GifFileDecodesToTheMap) {
    const std::vector<uint8_t> gif = Render(40, 30, MapInstance::kImageGif);
    const DecodedGif g = DecodeGifForTest(gif.data(), gif.size());
    ASSERT_TRUE(g.ok) << g.error;
    EXPECT_EQ(g.width, 40);
    EXPECT_EQ(g.height, 30);
    EXPECT_FALSE(g.hasControl);
    // Pixels are indexed as y * 40 + x. The quarter is 20 x 15, so index 19 is the last red pixel
    // of the top row, 20 the first white one, and 29 * 40 = 1160 starts the white bottom row.
    EXPECT_EQ(g.Colour(0), kSurfaceRed);
    EXPECT_EQ(g.Colour(19), kSurfaceRed);
    EXPECT_EQ(g.Colour(20), kSurfaceWhite);
    EXPECT_EQ(g.Colour(size_t(29) * 40), kSurfaceWhite);
    EXPECT_EQ(g.tableBits, 4) << "two colours";
}

TEST_F(MapImageTest, PixelKindsHoldTheSurfacesPixels) {
    const std::vector<uint8_t> copy = Render(8, 4, MapInstance::kImagePixels16);
    ASSERT_EQ(copy.size(), 8u * 4 * 2);
    EXPECT_EQ(copy[0] | copy[1] << 8, 0xF800) << "5-6-5 red";
    EXPECT_EQ(copy[8] | copy[9] << 8, 0xFFFF) << "white past the quarter";
    // A second copy of the same size reuses the buffer.
    const uint8_t* buffer = map->Image();
    Render(8, 4, MapInstance::kImagePixels16);
    EXPECT_EQ(map->Image(), buffer);

    const std::vector<uint8_t> own = Render(8, 4, MapInstance::kImageSurface);
    EXPECT_EQ(own.size(), 8u * 4 * 2);
    EXPECT_EQ(map->ImageKindHeld(), MapInstance::kImageSurface);
    EXPECT_EQ(map->View()->ScreenRect().right, 64) << "the screen is not left at the image's size";
    EXPECT_EQ(MapControl_FreeImage(*module, kMap), 0);
    EXPECT_EQ(map->Image(), nullptr);
    EXPECT_EQ(map->ImageKindHeld(), MapInstance::kImageNone);
}

TEST_F(MapImageTest, RefusedSizesAndCopies) {
    uint32_t bytes = 7;
    for (int32_t side : {0, -1})
        EXPECT_EQ(MapControl_RenderImage(*module, kMap, side, 10, nullptr, &bytes, 2), kMapErrorBadCount);
    // A small image is made first so that there is something to lose: the failed render below must
    // drop it and not leave it behind as if it were the new one.
    Render(4, 4, MapInstance::kImageBmp);
    ASSERT_NE(map->Image(), nullptr);
    // Both sides are positive, so this gets past the count check and fails on size: 1,600,000,000
    // pixels take 3,200,000,000 bytes even at two each, more than a signed 32-bit count holds.
    EXPECT_EQ(MapControl_RenderImage(*module, kMap, 40000, 40000, nullptr, &bytes, 2), kMapErrorNoMemory);
    EXPECT_EQ(map->Image(), nullptr) << "the earlier image went";

    std::vector<uint8_t> gif = Render(4096, 1, MapInstance::kImageGif);
    ASSERT_TRUE(DecodeGifForTest(gif.data(), gif.size()).ok);
    std::vector<uint8_t> out(map->ImageSize());
    uint32_t small = map->ImageSize() - 1;
    EXPECT_EQ(MapControl_CopyImage(*module, kMap, out.data(), &small), kMapErrorTooSmall);
    EXPECT_EQ(MapControl_CopyImage(*module, kMap, nullptr, &small), kMapErrorMissingArgument);
    map->FreeImage();
    uint32_t any = 100;
    EXPECT_EQ(MapControl_CopyImage(*module, kMap, out.data(), &any), kMapErrorNoMemory);
}

class MapImageExportTest : public MapImageTest {
protected:
    // The base constructor has already made the map, so the name has to be looked up at export
    // time and not when the map is created. The name member is initialised before this body runs.
    MapImageExportTest() { Config_SetUserString("SharedMem", "Name", name.c_str()); }
    ~MapImageExportTest() override { Config_SetUserString("SharedMem", "Name", "QorSharedMem"); }
    // Render a BMP of this many bytes' worth and export it.
    int Export(int32_t w, int32_t h) {
        Render(w, h, MapInstance::kImageBmp);
        return MapControl_ExportImageToSharedMemory(*module, kMap, map->ImageSize());
    }
    std::vector<uint8_t> Read() {
        NamedSharedMemory reader(name.c_str(), (name + " mutex").c_str(), 4, 0);
        EXPECT_NE(reader.View(), nullptr);
        if (reader.View() == nullptr || !reader.Lock()) return {};
        const auto* block = static_cast<const uint8_t*>(reader.View());
        // The block holds a 4-byte little-endian length and then the image: a 90-byte image lies
        // in bytes 4 to 93.
        std::vector<uint8_t> image(block + 4, block + 4 + U32(block));
        reader.Unlock();
        return image;
    }
    const std::string name = "MapImageTest-" + std::to_string(getpid());
};

TEST_F(MapImageExportTest, FirstImageSizesTheBlockAndALargerOneIsRefused) {
    // 3 x 2: 66 + 24 bytes; 4 x 4: 66 + 48.
    Render(3, 2, MapInstance::kImageBmp);
    const std::vector<uint8_t> first(map->Image(), map->Image() + map->ImageSize());
    EXPECT_EQ(MapControl_ExportImageToSharedMemory(*module, kMap, map->ImageSize()), 0);
    ASSERT_NE(module->SharedImageBlock(), nullptr);
    EXPECT_EQ(module->SharedImageBlock()->Size(), 90u + 4);
    EXPECT_EQ(map->Image(), nullptr) << "let go once exported";
    EXPECT_EQ(Read(), first);

    // The first export fixed the block at 94 bytes. This image needs 66 + 48 + 4 = 118, and the
    // block is not grown for it; the refused export still lets go of the map's image.
    EXPECT_EQ(Export(4, 4), kMapErrorTooSmall);
    EXPECT_EQ(map->Image(), nullptr);
    EXPECT_EQ(Read(), first) << "the block keeps the earlier image";
    EXPECT_EQ(Export(3, 1), 0) << "a smaller one fits";
    // The size read comes from the length stored in the block, 66 + 12 = 78, and not from the
    // block itself, which stays larger.
    EXPECT_EQ(Read().size(), 66u + 12);
    EXPECT_EQ(MapControl_ExportImageToSharedMemory(*module, kMap, 10), kMapErrorNoMemory) << "no image held";
}

TEST_F(MapImageExportTest, AnEmptyNameGivesAnUnnamedBlockUnderTheBareMutex) {
    Config_SetUserString("SharedMem", "Name", "");
    EXPECT_EQ(Export(2, 2), 0);
    ASSERT_NE(module->SharedImageBlock(), nullptr);
    EXPECT_NE(module->SharedImageBlock()->View(), nullptr);
    // Another opener of " mutex" gets the same mutex: held here, the exporter could not take it; the
    // block itself is no other opener's.
    NamedSharedMemory other(nullptr, " mutex", 4, 0);
    EXPECT_NE(other.View(), module->SharedImageBlock()->View());
}

// The SDK's own client, a process of its own, waits on its notifier and reads the block under the
// mutex: it gets the GIF as the map made it.
TEST_F(MapImageExportTest, AClientProcessReadsTheExportedImage) {
    constexpr uint32_t kGenerousMs = 60000;
    testsupport::TempDir dir;
    const std::string out = dir.File("image.gif");
    const std::string notifier = name + "-notifier";
    NamedEvent event(1, notifier.c_str());
    testsupport::ChildProcess client;
    ASSERT_TRUE(client.Start(SDKCLIENT_PROGRAM,
                             {"--timeout", "30", "mapimage", "--out", out, "--memory", name, "--notifier", notifier}));
    // The client resets the notifier when it starts: the image comes after that.
    ASSERT_TRUE(client.WaitForOutput("waiting", kGenerousMs)) << client.Output();
    Render(40, 30, MapInstance::kImageGif);
    const std::vector<uint8_t> gif(map->Image(), map->Image() + map->ImageSize());
    ASSERT_EQ(MapControl_ExportImageToSharedMemory(*module, kMap, map->ImageSize()), 0);
    // Set last: the client reads the block once it is woken, so the whole image must be in it by
    // then.
    event.Set();
    EXPECT_EQ(client.WaitForExit(kGenerousMs), 0) << client.Output();
    std::ifstream in(out, std::ios::binary);
    const std::vector<uint8_t> back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(back, gif);
    const DecodedGif g = DecodeGifForTest(back.data(), back.size());
    ASSERT_TRUE(g.ok) << g.error;
    EXPECT_EQ(g.width, 40);
    EXPECT_EQ(g.height, 30);
}

} // namespace
