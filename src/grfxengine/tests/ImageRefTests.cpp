// Image handles over the module's display-backed surface manager on an open display.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "SurfaceMgrTestRig.h"
#include "dqorutil/CBlockPool.h"
#include "grfxengine/DrawStyle.h"
#include "grfxengine/GrfxEngineModule.h"
#include "grfxengine/ImageCache.h"
#include "grfxengine/ImageRef.h"
#include "testsupport/ImageFixtures.h"
#include "testsupport/drawing/GallerySurface.h"

using namespace mgrtest;

namespace {

// PNG colour type 6 is truecolour with alpha, so each pixel takes four samples.
constexpr int kPngRgba = 6;

// The module with its manager's display open on a window of the test's own.
class ImageRefTest : public ::testing::Test {
protected:
    // The module reference is taken first, because the surface manager is reached through the
    // module. Opening needs the test window, which exists by now since members are constructed
    // before SetUp.
    void SetUp() override {
        GrfxEngineModule::Instance().AddRef();
        ASSERT_EQ(GetSurfaceMgr()->OpenDisplay(m_window.handle, nullptr, 0), 0);
    }
    // Undoes SetUp in reverse, closing the display while the module is still referenced.
    void TearDown() override {
        GetSurfaceMgr()->CloseDisplay();
        GrfxEngineModule::Instance().Release();
    }

    // A w x h RGBA picture: left half red, right half blue; the left half opaque, the right at alpha.
    static testsupport::Bytes Halves(uint32_t w, uint32_t h, uint8_t rightAlpha) {
        testsupport::PngSpec spec;
        spec.width = w;
        spec.height = h;
        spec.colourType = kPngRgba;
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                // Integer division sets the border: width 6 gives red columns 0 to 2 and blue 3 to
                // 5. With an odd width the middle column is blue.
                const bool left = x < w / 2;
                spec.rows.insert(spec.rows.end(), {uint8_t(left ? 255 : 0), 0, uint8_t(left ? 0 : 255),
                                                   uint8_t(left ? 255 : rightAlpha)});
            }
        return testsupport::EncodePng(spec);
    }
    // The caller owns the returned reference and must Release it. The checks are EXPECTs because
    // ASSERT can only be used in functions returning void.
    ImageRef* Loaded(const testsupport::Bytes& png) {
        ImageRef* handle = GetImageCache()->NewImageRef();
        EXPECT_NE(handle, nullptr);
        EXPECT_EQ(ImageRef::LoadFromMemory(handle, png.data(), uint32_t(png.size())), 0);
        return handle;
    }
    // Reads the raw 16-bit pixel through its address, so the surface must have pixels and the
    // point must lie inside it.
    static uint16_t At(Surface* s, int32_t x, int32_t y) { return *s->PixelAddress(x, y); }

    SettingsDevice m_settings;
    TestWindow m_window{800, 480};
};

// RGB565 values: red fills the top five bits (31 << 11) and blue the lowest five.
constexpr uint16_t kRed = 0xF800, kBlue = 0x001F;

} // namespace

TEST_F(ImageRefTest, ReleaseCountsDownAndTheLastGivesEverythingBack) {
    // A pool of the test's own lets HoldsBlock show whether the handle's block is still in use.
    CBlockPool pool(uint32_t(sizeof(ImageRef)), CSyncLock::kCriticalSection, 16 * 1024);
    ImageRef* handle = ImageRef::New(&pool);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->refCount.load(), 1);
    EXPECT_EQ(handle->bitmap, nullptr);
    ASSERT_EQ(ImageRef::Create(handle, 8, 4, true), 0);
    EXPECT_EQ(handle->width, 8);
    EXPECT_EQ(handle->height, 4);
    ImageRef::AddRef(handle);
    // Release returns null here although the object lives on, so the result does not tell whether
    // this was the last reference; the count and the pool do.
    EXPECT_EQ(ImageRef::Release(handle), nullptr);
    EXPECT_TRUE(pool.HoldsBlock(handle)) << "a count of 2 only decrements";
    EXPECT_EQ(handle->refCount.load(), 1);
    EXPECT_NE(handle->bitmap, nullptr);
    EXPECT_EQ(ImageRef::Release(handle), nullptr);
    // Only the address is passed on from here; the handle must not be dereferenced once its block
    // has gone back.
    EXPECT_FALSE(pool.HoldsBlock(handle)) << "the block is back in the pool";
    EXPECT_EQ(ImageRef::Release(nullptr), nullptr);
}

TEST_F(ImageRefTest, LoadsFailWithoutInputAndLeaveNoSurfacesBehind) {
    ImageRef* handle = GetImageCache()->NewImageRef();
    // An empty path and null data share one code, even when the length says 4. A path that names
    // no file gives -1 instead.
    EXPECT_EQ(ImageRef::LoadFromFile(handle, u""), 0xFF04);
    EXPECT_EQ(ImageRef::LoadFromMemory(handle, nullptr, 4), 0xFF04);
    EXPECT_EQ(handle->bitmap, nullptr);
    EXPECT_EQ(handle->width, 0);

    // The full eight-byte PNG signature is present, so the failure has to come from what follows
    // it, and neither surface may remain afterwards.
    m_settings.Dir().Write("pics/broken.png", "\x89PNG\r\n\x1a\n not a picture");
    EXPECT_NE(ImageRef::LoadFromFile(handle, u"\\pics\\broken.png"), 0);
    EXPECT_EQ(handle->bitmap, nullptr);
    EXPECT_EQ(handle->mask, nullptr);
    EXPECT_EQ(ImageRef::LoadFromFile(handle, u"\\pics\\missing.png"), -1);

    const testsupport::Bytes png = Halves(6, 4, 255);
    m_settings.Dir().Write("pics/good.png", std::string(png.begin(), png.end()));
    // Loading into the handle that has just failed three kinds of load shows that it is still
    // usable. A mask is made although every pixel is opaque.
    EXPECT_EQ(ImageRef::LoadFromFile(handle, u"\\pics\\good.png"), 0);
    EXPECT_EQ(handle->width, 6);
    EXPECT_EQ(handle->height, 4);
    EXPECT_NE(handle->mask, nullptr);
    ImageRef::Release(handle);
}

TEST_F(ImageRefTest, ScaledMirroredTintedAndHighlightedCopies) {
    // Red and opaque in columns 0 to 19, blue and fully transparent in 20 to 39. The copies below
    // are judged against this border.
    ImageRef* source = Loaded(Halves(40, 20, 0));
    ImageCache* cache = GetImageCache();

    ImageRef* scaled = cache->NewImageRef();
    ASSERT_EQ(ImageRef::MakeScaled(scaled, source, 80, 40), 0);
    EXPECT_EQ(scaled->width, 80);
    EXPECT_EQ(scaled->height, 40);
    // Doubling moves the border to column 40. Both samples lie well away from it, so smoothing
    // there could not disturb them.
    EXPECT_EQ(At(scaled->bitmap, 10, 10), kRed);
    EXPECT_EQ(At(scaled->bitmap, 70, 30), kBlue);

    ImageRef* mirrored = cache->NewImageRef();
    ASSERT_EQ(ImageRef::MakeMirrored(mirrored, source), 0);
    // Column x moves to 39 - x, and the mask has to move the same way or transparency would cover
    // the wrong half.
    EXPECT_EQ(At(mirrored->bitmap, 0, 0), kBlue);
    EXPECT_EQ(At(mirrored->bitmap, 39, 0), kRed);
    EXPECT_EQ(At(mirrored->mask, 0, 5), At(source->mask, 39, 5));
    EXPECT_EQ(At(mirrored->mask, 39, 5), At(source->mask, 0, 5));
    // Without this check the two mask comparisons above would also pass on a uniform mask.
    EXPECT_NE(At(source->mask, 0, 5), At(source->mask, 39, 5)) << "the mask tells the halves apart";

    DrawStyle style{};
    style.extraColour = 0xFF0000; // blue
    style.extraValue = 128;
    ImageRef* tinted = cache->NewImageRef();
    ASSERT_EQ(ImageRef::MakeTinted(tinted, source, style), 0);
    // Opacity 128 is about half, so red falls from 31 to about 15 while blue climbs from 0 to
    // about 15. The tolerance of 1 leaves room for rounding in the blend.
    const uint16_t half = At(tinted->bitmap, 5, 5);
    EXPECT_NEAR(half >> 11, 15, 1) << "red half-way to blue";
    EXPECT_NEAR(half & 0x1F, 15, 1);
    EXPECT_NEAR(At(tinted->bitmap, 35, 5), kBlue, 1) << "blue stays blue";
    // The columns are the first opaque one, the first transparent one and the last: tinting
    // changes colour but not transparency.
    for (int32_t x : {0, 20, 39})
        EXPECT_EQ(At(tinted->mask, x, 5), At(source->mask, x, 5));

    // Opaque to its edges: the band runs along the picture's border.
    ImageRef* opaque = Loaded(Halves(40, 40, 255));
    // At opacity 255 the band shows the pure highlight colour, so exact comparison is possible.
    // The samples require a band at least three pixels deep at the top and no more than ten at the
    // left.
    ImageRef* highlighted = cache->NewImageRef();
    style.extraValue = 255;
    style.extraColour = 0x00FF00; // green
    ASSERT_EQ(ImageRef::MakeHighlighted(highlighted, opaque, style), 0);
    EXPECT_EQ(At(highlighted->bitmap, 1, 20), 0x07E0) << "in the band";
    EXPECT_EQ(At(highlighted->bitmap, 20, 2), 0x07E0);
    EXPECT_EQ(At(highlighted->bitmap, 38, 38), 0x07E0);
    EXPECT_EQ(At(highlighted->bitmap, 10, 20), kRed) << "inside the band";
    EXPECT_EQ(At(highlighted->bitmap, 30, 20), kBlue);
    EXPECT_EQ(At(highlighted->mask, 1, 20), At(opaque->mask, 1, 20));

    // The gallery pictures are written before the releases below, because those give up the
    // surfaces being read.
    testsupport::WriteGalleryPng("imageref_source.png", *opaque->bitmap, 2);
    testsupport::WriteGalleryPng("imageref_scaled.png", *scaled->bitmap, 2);
    testsupport::WriteGalleryPng("imageref_mirrored.png", *mirrored->bitmap, 2);
    testsupport::WriteGalleryPng("imageref_tinted.png", *tinted->bitmap, 2);
    testsupport::WriteGalleryPng("imageref_highlighted.png", *highlighted->bitmap, 2);

    ImageRef* empty = cache->NewImageRef();
    // The handle has never been loaded or created, so the copy must report -1 instead of reading a
    // missing bitmap.
    EXPECT_EQ(ImageRef::MakeMirrored(empty, empty), -1) << "a source without surfaces";
    for (ImageRef* h : {source, scaled, mirrored, tinted, opaque, highlighted, empty})
        ImageRef::Release(h);
}
