// The image cache and its catalogue over skins written by the tests: loose PNG files in the skin
// folder and packs made by the imagepack writer, decoded into surfaces of the module's open display.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ImagePackBuild.h"
#include "SurfaceMgrTestRig.h"
#include "config/ConfigStore.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/DQorUtil.h"
#include "grfxengine/DrawStyle.h"
#include "grfxengine/GrfxEngineModule.h"
#include "grfxengine/ImageCache.h"
#include "grfxengine/ImageRef.h"
#include "grfxengine/Surface.h"
#include "grfxengine/qorsurfacemgr_common/WaitCursor.h"
#include "testsupport/FakeClock.h"
#include "testsupport/ImageFixtures.h"
#include "testsupport/PassCount.h"

using namespace mgrtest;

namespace {

using Cache = ImageCache;

// Fixture that gives each test its own settings folder, an open display on a portrait test window
// and a style to tint with. A test writes its pictures or pack first and calls Make last, because
// the cache scans the skin when it is made; files written later are not in its catalogue. Requests
// then go through GetImage or GetImageSize, and PeekEntry and the byte counters show what they
// left behind.
class ImageCacheTest : public ::testing::Test {
protected:
    // The directory settings and the skin folder come before the display is opened, and the module
    // is referenced before its surface manager is used.
    void SetUp() override {
        Config_SetUserString("Directories", "SkinDir", "\\skin");
        Config_SetUserString("Directories", "RootDir", "\\root");
        std::filesystem::create_directories(m_settings.Dir().Path() + "/skin");
        GrfxEngineModule::Instance().AddRef();
        ASSERT_EQ(GetSurfaceMgr()->OpenDisplay(m_window.handle, nullptr, 0), 0);
        m_style = DrawStyle{};
        m_style.extraColour = 0x0000FF;
        m_style.extraValue = 128;
    }
    // Undoes SetUp in reverse. The cache goes first because its images are surfaces of the open
    // display, so it must not outlive CloseDisplay.
    void TearDown() override {
        m_cache.reset();
        GetSurfaceMgr()->CloseDisplay();
        GrfxEngineModule::Instance().Release();
    }

    // A w x h opaque grey picture in the skin folder (or wherever file names it).
    void Picture(const std::string& file, uint32_t w, uint32_t h, const std::string& folder = "skin") {
        testsupport::PngSpec spec;
        spec.width = w;
        spec.height = h;
        // One byte per pixel, so an 8 x 4 picture takes 32 bytes of 0x80.
        spec.rows.assign(size_t(w) * h, 0x80);
        const testsupport::Bytes png = testsupport::EncodePng(spec);
        m_settings.Dir().Write(folder + "/" + file, std::string(png.begin(), png.end()));
    }
    // A cache made now, so that it scans what the test wrote; the catalogue built for the display.
    Cache& Make(int32_t displayClass = 0, bool doubleDensity = false) {
        // The argument is evaluated first, so the new cache is constructed before the old one is
        // deleted. Any Cache&, ImageRef or entry pointer obtained through an earlier Make dangles
        // after this line.
        m_cache.reset(HeapNew<Cache>());
        m_cache->SetRightToLeftForTest(0);
        // Far above what the tests load, where a 16 x 16 picture counts 1024 bytes, so images
        // disappear only when a test trims or releases them.
        m_cache->SetBudgetsForTest(1 << 20, 1 << 19);
        m_cache->SetDisplayForTest(displayClass, doubleDensity);
        return *m_cache;
    }
    // Null becomes -1, which no picture has as its width, so a missing image fails a comparison
    // instead of crashing the test.
    static int32_t Width(const ImageRef* image) { return image ? image->width : -1; }

    // The cache comes from HeapNew and has to go back through HeapDelete; the default deleter
    // would call plain delete on it.
    struct Deleter {
        void operator()(Cache* c) const { HeapDelete(c); }
    };
    SettingsDevice m_settings;
    TestWindow m_window{480, 640};
    std::unique_ptr<Cache, Deleter> m_cache;
    DrawStyle m_style{};
};

} // namespace

TEST_F(ImageCacheTest, PressedIsTintedOnceWithAStyleAndNullWithout) {
    Picture("btn.png", 8, 4);
    Cache& cache = Make();
    // The tinted image is asked for before the base, so this single call has to load btn.png and
    // derive the pressed copy from it.
    ImageRef* pressed = cache.GetImage(u"btn", Cache::kFlagPressed, &m_style);
    ASSERT_NE(pressed, nullptr);
    ImageRef* base = cache.GetImage(u"btn");
    ASSERT_NE(base, nullptr);
    EXPECT_NE(pressed, base);
    EXPECT_NE(*pressed->bitmap->PixelAddress(0, 0), *base->bitmap->PixelAddress(0, 0)) << "tinted";
    ASSERT_NE(cache.PeekEntry(u"btn", Cache::kFlagPressed), nullptr);
    EXPECT_EQ(cache.PeekEntry(u"btn", Cache::kFlagPressed)->GetKind(), ImageEntry::kDerived);
    // Both the base and its tinted copy count, at four bytes a pixel: 8 x 4 x 4 = 128 each, 256
    // together. The repeated request below must leave the total there.
    const int32_t bytes = cache.BytesInUse();
    EXPECT_EQ(bytes, 2 * 8 * 4 * 4);
    EXPECT_EQ(cache.GetImage(u"btn", Cache::kFlagPressed, &m_style), pressed) << "the derived entry is reused";
    EXPECT_EQ(cache.BytesInUse(), bytes);

    // The first cache is destroyed here, so the pointers taken from it above must not be used any
    // more.
    Cache& plain = Make();
    // There is no btn_pressed file and no style to tint with, so the answer is null. The base was
    // still loaded on the way, which accounts for the 128 bytes checked below.
    EXPECT_EQ(plain.GetImage(u"btn", Cache::kFlagPressed, nullptr), nullptr);
    ImageEntry* entry = plain.PeekEntry(u"btn", 0);
    ASSERT_NE(entry, nullptr);
    EXPECT_NE(entry->image, nullptr) << "the base stays loaded";
    EXPECT_EQ(plain.BytesInUse(), 8 * 4 * 4);
}

// On this display a pressed request looks for "_pressed_vga" (0x24) first. When that is missing,
// "_vga" is preferred to "_pressed", since a tint can supply the pressed look; "_pressed" and then
// the plain file are doubled instead, 3 to 6 and 2 to 4.
TEST_F(ImageCacheTest, VariantSearchTakesTheNearestSubsetOnADoubleDensityDisplay) {
    // Sizes tell the files apart: n 2, n_pressed 3, n_vga 4, n_pressed_vga 5 pixels wide.
    struct Case {
        std::vector<const char*> files;
        int32_t width; // of the pressed request's answer
    } cases[] = {
        {{"n.png", "n_pressed.png", "n_vga.png", "n_pressed_vga.png"}, 5},
        {{"n.png", "n_pressed.png", "n_vga.png"}, 4}, // 0x20 tinted
        {{"n.png", "n_pressed.png"}, 6},              // 0x04 doubled
        {{"n.png"}, 4},                               // 0x00 doubled and tinted
    };
    const std::pair<const char*, uint32_t> sizes[] = {
        {"n.png", 2}, {"n_pressed.png", 3}, {"n_vga.png", 4}, {"n_pressed_vga.png", 5}};
    for (const Case& c : cases) {
        // The folder is emptied for each case, otherwise files of the previous one would still
        // satisfy the search. Picture then writes the new set before Make scans it.
        std::filesystem::remove_all(m_settings.Dir().Path() + "/skin");
        for (const char* f : c.files)
            for (const auto& [name, w] : sizes)
                if (std::string(f) == name) Picture(f, w, w);
        Cache& cache = Make(0, true);
        EXPECT_EQ(Width(cache.GetImage(u"n", Cache::kFlagPressed, &m_style)), c.width) << c.files.size();
    }
    // The plain request on a double-density display asks for the "_vga" image.
    Cache& cache = Make(0, true);
    // The last case left only n.png, 2 pixels wide, so the 4 comes from doubling it in place of
    // the absent "_vga" file.
    EXPECT_EQ(Width(cache.GetImage(u"n")), 4);
}

TEST_F(ImageCacheTest, MirroringNeedsRightToLeftAndTheIndexIsAppended) {
    // Each file has its own size, so the returned width alone tells which one was chosen.
    Picture("n.png", 2, 2);
    Picture("n_reversedx.png", 7, 7);
    Picture("icon_3.png", 9, 9);
    Cache& cache = Make();
    EXPECT_EQ(Width(cache.GetImage(u"n", Cache::kFlagReversedX, &m_style)), 2) << "0x10 dropped";
    // The direction is switched on the live cache without a new scan, and the same request now
    // reaches the mirrored file.
    cache.SetRightToLeftForTest(1);
    EXPECT_EQ(Width(cache.GetImage(u"n", Cache::kFlagReversedX, &m_style)), 7);
    ImageRequest indexed;
    indexed.name = u"icon";
    indexed.flags = Cache::kFlagIndexed;
    // Name and index are joined with an underscore, so "icon" with 3 finds icon_3.png, the only 9
    // pixel wide picture.
    indexed.index = 3;
    EXPECT_EQ(Width(cache.GetImage(indexed)), 9);
    // A blank name and an empty one both give null.
    EXPECT_EQ(cache.GetImage(u" "), nullptr);
    EXPECT_EQ(cache.GetImage(u""), nullptr);
}

TEST_F(ImageCacheTest, ImageSizeFromThePackIndexOrOneDecodeAsAPreload) {
    // The source picture lies outside the skin folder, so the cache can find "packed" only through
    // the pack.
    Picture("packed.png", 6, 3, "art");
    std::string error;
    ASSERT_TRUE(imagepack::Build(m_settings.Dir().Path() + "/art", m_settings.Dir().Path() + "/skin/p", &error))
        << error;
    platform::fs::SetDeviceRoot(m_settings.Dir().Path());
    Picture("loose.png", 5, 4, "skin/User"); // a user image: registered even beside a pack
    Cache& cache = Make();
    ASSERT_EQ(cache.Packs().Count(), 1u);
    int16_t size[2];
    // The pack index already holds the dimensions, so the entry exists afterwards but its image is
    // still null and nothing is counted.
    ASSERT_TRUE(cache.GetImageSize(u"packed", size));
    EXPECT_EQ(size[0], 6);
    EXPECT_EQ(size[1], 3);
    EXPECT_EQ(cache.PeekEntry(u"packed", 0)->image, nullptr) << "no decode";
    EXPECT_EQ(cache.PreloadBytes(), 0);
    // A loose file has no index to consult, so it is decoded once and kept as a preload: 5 x 4 x 4
    // = 80 bytes in the preload total, none in the normal one.
    ASSERT_TRUE(cache.GetImageSize(u"loose", size));
    EXPECT_EQ(size[0], 5);
    EXPECT_EQ(cache.PreloadBytes(), 5 * 4 * 4);
    EXPECT_EQ(cache.BytesInUse(), 0);
    // On failure both values are overwritten with -1, so a caller does not go on with the size of
    // the previous picture.
    EXPECT_FALSE(cache.GetImageSize(u"nothing", size));
    EXPECT_EQ(size[0], -1);
    EXPECT_EQ(size[1], -1);
    // The pack's pixels decode on a real request; releasing preloads leaves them.
    EXPECT_EQ(Width(cache.GetImage(u"packed")), 6);
    // Only the loose preload goes. The packed image was fetched by a real request and keeps its 6
    // x 3 x 4 = 72 bytes.
    cache.ReleasePreloaded();
    EXPECT_EQ(cache.PreloadBytes(), 0);
    EXPECT_EQ(cache.PeekEntry(u"loose", 0)->image, nullptr);
    EXPECT_EQ(cache.BytesInUse(), 6 * 3 * 4);

    // At double density both report the size they are drawn at, the loose one before it was decoded too.
    Cache& dense = Make(0, true);
    for (const char16_t* name : {u"packed", u"loose"}) {
        // The size is asked for before the image is fetched, so it has to be worked out ahead of
        // drawing and cannot be copied from an image already scaled for this display.
        ASSERT_TRUE(dense.GetImageSize(name, size));
        const ImageRef* drawn = dense.GetImage(name);
        ASSERT_NE(drawn, nullptr);
        EXPECT_EQ(size[0], drawn->width) << (name[0] == u'p' ? "packed" : "loose");
        EXPECT_EQ(size[1], drawn->height);
    }
}

TEST_F(ImageCacheTest, TrimKeepsTheTwoMostRecentAndEventsReleaseEverything) {
    const char16_t* names[] = {u"a", u"b", u"c", u"d", u"e"};
    for (const char* f : {"a.png", "b.png", "c.png", "d.png", "e.png"}) Picture(f, 4, 4);
    struct Case {
        int loaded;
        int released; // the least recent ones
    } cases[] = {{5, 3}, {3, 1}};
    // Five loaded images lose a, b and c and keep d and e; three lose only a and keep b and c. Two
    // survive either way.
    for (const Case& c : cases) {
        Cache& cache = Make();
        // Loading in name order sets the recency: a is the oldest, the last one loaded the newest.
        for (int i = 0; i < c.loaded; ++i) ASSERT_NE(cache.GetImage(names[i]), nullptr);
        cache.TrimTo(50);
        for (int i = 0; i < c.loaded; ++i)
            EXPECT_EQ(cache.PeekEntry(names[i], 0)->image == nullptr, i < c.released) << c.loaded << " " << i;
    }
    // Event 37: every normal image and the derived entries go; a preload survives a walk that starts
    // with nothing in use.
    Cache& cache = Make();
    ASSERT_NE(cache.GetImage(u"a", Cache::kFlagPressed, &m_style), nullptr);
    ASSERT_NE(cache.GetImage(u"b"), nullptr);
    // The derived entry is removed altogether, so peeking at it gives null, while the base entry
    // of b stays in the catalogue and only loses its image.
    DQorUtil::Instance().GetEventBus()->Send(kEventReleaseCaches, nullptr);
    EXPECT_EQ(cache.BytesInUse(), 0);
    EXPECT_EQ(cache.PeekEntry(u"a", Cache::kFlagPressed), nullptr);
    EXPECT_EQ(cache.PeekEntry(u"b", 0)->image, nullptr);
    int16_t size[2];
    // Asking for the size of a loose file decodes it as a preload, which puts an image in the
    // cache while BytesInUse is still 0.
    ASSERT_TRUE(cache.GetImageSize(u"c", size));
    DQorUtil::Instance().GetEventBus()->Send(kEventReleaseCaches, nullptr);
    EXPECT_NE(cache.PeekEntry(u"c", 0)->image, nullptr);
}

TEST_F(ImageCacheTest, SquishScalesByTheDisplayOnlyWhenAllowed) {
    Picture("sq.png", 10, 6);
    // A 360 x 480 window: portrait, twice the base size at most, so the layout scale is 48/64.
    GetSurfaceMgr()->CloseDisplay();
    TestWindow small(360, 480);
    ASSERT_EQ(GetSurfaceMgr()->OpenDisplay(small.handle, nullptr, 0), 0);
    const int32_t scale = GetSurfaceMgr()->GetDisplayInfo(true).scale;
    ASSERT_EQ(scale, 48);
    Cache& plain = Make();
    EXPECT_EQ(Width(plain.GetImage(u"sq", Cache::kFlagSquish)), 10) << "\"Image\\AllowSquish\" is 0";
    // The setting is changed before a new cache is made, so the earlier refusal and the scaling
    // below are seen on separate caches.
    m_settings.SetInt("AllowSquish", 1, "Image");
    Cache& cache = Make();
    // Loads the unscaled base first, so the size request below has an entry to calculate from.
    ASSERT_NE(cache.GetImage(u"sq"), nullptr);
    int16_t size[2];
    ASSERT_TRUE(cache.GetImageSize(u"sq", size, nullptr, Cache::kFlagSquish));
    // A scale of 64 would leave the size unchanged. With 48, 10 x 48 = 480, and shifting right by
    // 6 gives 7, the fraction of 7.5 being dropped.
    EXPECT_EQ(size[0], (10 * scale) >> 6) << "reported from the base entry without a copy";
    EXPECT_EQ(cache.PeekEntry(u"sq", 0, scale), nullptr);
    // Only a real fetch makes the scaled copy. It is a derived entry found under its scale, next
    // to the base entry rather than replacing it.
    EXPECT_EQ(Width(cache.GetImage(u"sq", Cache::kFlagSquish)), (10 * scale) >> 6);
    ASSERT_NE(cache.PeekEntry(u"sq", 0, scale), nullptr);
    EXPECT_EQ(cache.PeekEntry(u"sq", 0, scale)->GetKind(), ImageEntry::kDerived);
    // The cache must let go of its surfaces before their display closes. The fixture's window is
    // then opened again, so TearDown finds a display to close and the local window is no longer in
    // use when it is destroyed.
    m_cache.reset();
    GetSurfaceMgr()->CloseDisplay();
    ASSERT_EQ(GetSurfaceMgr()->OpenDisplay(m_window.handle, nullptr, 0), 0);
    GetSurfaceMgr()->GetDisplayInfo(true);
}

// KeepPercent follows the setting at each call, with no cache made. A stored 0 counts as a value
// and is raised to 10; it does not select the default of 50.
TEST_F(ImageCacheTest, KeepPercentIsHeldBetweenTenAndNinety) {
    EXPECT_EQ(Cache::KeepPercent(), 50) << "built-in default";
    const std::pair<int32_t, int32_t> cases[] = {{5, 10}, {95, 90}, {0, 10}, {40, 40}};
    for (const auto& [setting, percent] : cases) {
        m_settings.SetInt("KeepPercent", setting, "Image");
        EXPECT_EQ(Cache::KeepPercent(), percent) << setting;
    }
}

TEST_F(ImageCacheTest, MissingImagesGetOnePlaceholderAndAnAutotestLine) {
    // Static because the lambda below captures nothing and hands out c_str(), whose memory has to
    // stay valid after the lambda returns.
    static std::string directory;
    directory = "\\autotest";
    DQorUtil::SetProgramDirectorySource([] { return directory.c_str(); });
    m_settings.SetInt("EditUI", 3, "User Settings");
    Cache& cache = Make();
    // Counted before the first miss, so the check below shows that two misses on one name add a
    // single entry.
    const uint32_t before = cache.EntryCount();
    EXPECT_EQ(cache.GetImage(u"nothing"), nullptr);
    EXPECT_EQ(cache.GetImage(u"nothing"), nullptr);
    EXPECT_EQ(cache.EntryCount(), before + 1);
    EXPECT_EQ(cache.PeekEntry(u"nothing", 0)->GetKind(), ImageEntry::kPlaceholder);
    // Put back before the results are read, so the source does not stay pointing at this test's
    // directory.
    DQorUtil::SetProgramDirectorySource(nullptr);
    // The placeholder is shared but the report is not: both failed requests write a line, naming
    // the file with its extension.
    EXPECT_EQ(m_settings.Dir().Read("autotest/autotest_results.txt"),
              "Missing image: 'nothing.png'\nMissing image: 'nothing.png'\n");
}

// A name with a folder in it bypasses the skin and may use either separator. The target must be a
// file: dir.png exists but is a directory, so it gives null.
TEST_F(ImageCacheTest, NamesWithAPathLoadTheFileButNotADirectory) {
    Picture("x.png", 3, 3, "other");
    std::filesystem::create_directories(m_settings.Dir().Path() + "/other/dir.png");
    // An empty folder argument puts the file directly in the root. It really exists there, so the
    // null for "\y.png" below comes from the form of the name.
    Picture("y.png", 3, 3, "");
    Cache& cache = Make();
    EXPECT_EQ(Width(cache.GetImage(u"other\\x.png")), 3);
    EXPECT_EQ(Width(cache.GetImage(u"other/x.png")), 3);
    EXPECT_EQ(cache.GetImage(u"other\\dir.png"), nullptr);
    EXPECT_EQ(cache.GetImage(u"\\y.png"), nullptr) << "a leading separator alone does not make a path";
    EXPECT_EQ(cache.GetImage(u"\\x.png"), nullptr);
}

TEST_F(ImageCacheTest, TheCatalogueChoosesByDisplayClass) {
    // Loose files.
    struct Case {
        int32_t displayClass;
        bool doubleDensity;
        const char* file;
        bool registered;
    } cases[] = {
        {4, false, "a_ls.png", false}, {4, false, "a_sp.png", true}, {5, false, "a_ws.png", true},
        {1, false, "a_ls.png", true},  {0, false, "a_vga.png", false}, {0, true, "a_vga.png", true},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(m_settings.Dir().Path() + "/skin");
        Picture(c.file, 2, 2);
        Cache& cache = Make(c.displayClass, c.doubleDensity);
        // A class suffix such as "_sp" is not part of the key, so a_sp.png is looked up as "a"
        // with no flags. "_vga" is a flag, and its file is registered under that flag instead.
        const int32_t flags = std::string(c.file).find("_vga") != std::string::npos ? Cache::kFlagVga : 0;
        EXPECT_EQ(cache.PeekEntry(u"a", flags) != nullptr, c.registered) << c.file << " " << c.displayClass;
    }
    // A pack: the class record wins over the generic one whatever the order; loose skin files are then
    // only registered when the design setting asks for it.
    std::filesystem::remove_all(m_settings.Dir().Path() + "/skin");
    Picture("a.png", 2, 2, "art");
    Picture("a_ls.png", 3, 3, "art");
    // The folder was removed above and has to exist again before the pack is written into it.
    std::filesystem::create_directories(m_settings.Dir().Path() + "/skin");
    std::string error;
    ASSERT_TRUE(imagepack::Build(m_settings.Dir().Path() + "/art", m_settings.Dir().Path() + "/skin/p", &error))
        << error;
    platform::fs::SetDeviceRoot(m_settings.Dir().Path());
    Picture("b.png", 2, 2);
    // The pack holds both a.png, 2 wide, and a_ls.png, 3 wide. Class 1 takes the "_ls" record, and
    // class 0 below takes the generic one.
    Cache& landscape = Make(1);
    EXPECT_EQ(Width(landscape.GetImage(u"a")), 3);
    EXPECT_EQ(landscape.PeekEntry(u"b", 0), nullptr) << "a skin with a pack ignores its loose files";
    Cache& portrait = Make(0);
    EXPECT_EQ(Width(portrait.GetImage(u"a")), 2);
    // Set before the next Make, because what is registered is decided when the catalogue is built.
    m_settings.SetInt("ImgFileOverrides", 1, "Design Settings");
    Cache& overriding = Make(0);
    EXPECT_NE(overriding.PeekEntry(u"b", 0), nullptr);
    EXPECT_TRUE(overriding.ImageExists(u"b"));
    OwnedPtrArray<CWideString> names;
    overriding.ListImageNames(names);
    // The pack's two records for "a" appear as one name, followed by the loose "b".
    ASSERT_EQ(names.Count(), 2u);
    EXPECT_EQ(std::u16string(names.GetAt(0)->GetBuffer()), u"a");
    EXPECT_EQ(std::u16string(names.GetAt(1)->GetBuffer()), u"b");
}

// One thread fetches normally and one as preload, while this thread rebuilds the catalogue and
// releases images under them. A fetch may come back null, but an image that is returned must stay
// readable until it is released.
TEST_F(ImageCacheTest, ConcurrentFetchesWhileTheCatalogueIsRebuiltAndReleased) {
    for (const char* f : {"a.png", "b.png", "c.png"}) Picture(f, 16, 16);
    Cache& cache = Make();
    std::atomic<bool> stop{false};
    testsupport::PassCount fetches;
    auto fetcher = [&](bool preload) {
        const char16_t* names[] = {u"a", u"b", u"c"};
        // Counting in the loop's increment means a pass that ends in continue is counted too, so
        // null answers do not stall the waiting thread.
        for (int i = 0; !stop.load(); ++i, fetches.Add()) {
            ImageRequest request;
            request.name = names[i % 3];
            // Name and flag cycle with periods 3 and 2, so six passes cover each name both plain
            // and pressed.
            request.flags = (i & 1) ? Cache::kFlagPressed : 0;
            request.style = &m_style;
            request.preload = preload;
            // The reference is held across the pixel read and given back by Release below. Without
            // it a release on the other thread could free the surface in between.
            request.keep = true;
            ImageRef* image = cache.GetImage(request);
            if (image == nullptr) continue;
            EXPECT_EQ(image->width, 16);
            // The volatile read makes sure the pixel memory is really touched, so an image freed
            // too early has a chance to show.
            volatile uint16_t pixel = *image->bitmap->PixelAddress(1, 1);
            (void)pixel;
            ImageRef::Release(image);
        }
    };
    std::thread drawing(fetcher, false);
    std::thread preloading(fetcher, true);
    // Each rebuild after a fetch, so that fetches and rebuilds interleave.
    int seen = 0;
    int round = 0;
    for (; round < 40 && fetches.WaitPast(&seen); ++round) {
        // Alternating between class 0 and 1 changes the display each round. Both have normal
        // density, so the width expected by the fetchers stays 16.
        cache.SetDisplayForTest(round % 2, false);
        DQorUtil::Instance().GetEventBus()->Send(kEventReleaseCaches, nullptr);
        cache.ReleasePreloaded();
    }
    // The threads loop until this is set, so it precedes the joins. The round check waits until
    // after them, because leaving the test with a joinable std::thread ends the program.
    stop = true;
    drawing.join();
    preloading.join();
    ASSERT_EQ(round, 40) << "the fetches stopped";
    EXPECT_GE(cache.BytesInUse(), 0);
    EXPECT_GE(cache.PreloadBytes(), 0);
}

namespace {

// The splash and the wait cursor on the module's manager, whose 480 x 640 window is a double-density
// portrait display (ratio 75: splash class 0, no suffix).
class SplashTest : public ImageCacheTest {
protected:
    // A w x h picture of one colour (RGB bytes) in the splash folder.
    void Solid(const std::string& file, uint32_t w, uint32_t h, uint8_t r, uint8_t g, uint8_t b,
               const std::string& folder = "splash") {
        testsupport::PngSpec spec;
        spec.width = w;
        spec.height = h;
        // PNG colour type 2 is truecolour, so each pixel needs the three bytes appended below.
        spec.colourType = 2;
        for (uint32_t i = 0; i < w * h; ++i) spec.rows.insert(spec.rows.end(), {r, g, b});
        const testsupport::Bytes png = testsupport::EncodePng(spec);
        m_settings.Dir().Write(folder + "/" + file, std::string(png.begin(), png.end()));
    }
    // Passes the name without extension or suffix; the manager builds the file names it tries, and
    // Last tells which one it ended on.
    int Show() {
        CWideString directory;
        directory.Assign(u"\\splash\\");
        return GetSurfaceMgr()->ShowSplash(directory, u"s");
    }
    static std::u16string Last() { return GetSurfaceMgr()->LastSplashPath().GetBuffer(); }
    static uint16_t At(int32_t x, int32_t y) { return *GetSurfaceMgr()->BaseSurface()->PixelAddress(x, y); }
};

// 5-6-5 pixels: red fills the top five bits and blue the lowest five, so a full 255 in one channel
// gives exactly these values.
constexpr uint16_t kRed565 = 0xF800, kBlue565 = 0x001F;

} // namespace

TEST_F(SplashTest, TheVgaNameFallsBackAndThePictureIsStretchedOrCentred) {
    m_settings.SetInt("SplashColor", 0x0000FF); // 0xRRGGBB: blue
    Show(); // nothing at all: the last name's failure is not examined

    EXPECT_EQ(Last(), u"\\splash\\splash.png");

    Solid("s.png", 240, 320, 255, 0, 0);
    EXPECT_EQ(Show(), 0);
    EXPECT_EQ(Last(), u"\\splash\\s.png") << "the \"_vga\" name was asked for first";
    EXPECT_EQ(At(0, 0), kRed565);
    // The 480 x 640 splash lands on the panel's 800 x 480 base from its top left corner.
    EXPECT_EQ(At(479, 479), kRed565) << "half the screen each way: stretched (centred would leave the corners)";

    // s.png is still there, so this also shows that the "_vga" file wins when both exist. It is as
    // tall as the screen but only 200 wide: (480 - 200) / 2 = 140, which puts red in columns 140
    // to 339 and the splash colour on both sides.
    Solid("s_vga.png", 200, 640, 255, 0, 0);
    EXPECT_EQ(Show(), 0);
    EXPECT_EQ(Last(), u"\\splash\\s_vga.png");
    EXPECT_EQ(At(100, 10), kBlue565) << "narrower only: centred over the splash colour";
    EXPECT_EQ(At(140, 10), kRed565);
    EXPECT_EQ(At(339, 10), kRed565);
    EXPECT_EQ(At(340, 10), kBlue565);
    // An empty directory is refused with its own result code, 2.
    EXPECT_EQ(GetSurfaceMgr()->ShowSplash(CWideString(), u"s"), 2);
}

TEST_F(SplashTest, WaitCursorCountsShowsAndTakesItsFrameFromTheTime) {
    // Nine frames of 4 x 4 pixels side by side.
    Picture("wait_cursor_strip.png", 9 * 4, 4);
    // The cursor takes its picture through GetImageCache(), not m_cache. The strip is therefore
    // written first, then the display class is set on that cache, and only then is the cursor
    // image reloaded.
    GetImageCache()->SetDisplayClass();
    GetSurfaceMgr()->ReloadWaitCursorImage();
    WaitCursorLayer* cursor = GetSurfaceMgr()->WaitCursor();
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(cursor->ZOrder(), 0xFFFFFFFFu);
    for (int i = 0; i < 5; ++i) GetSurfaceMgr()->ShowWaitCursor(true);
    for (int i = 0; i < 4; ++i) GetSurfaceMgr()->ShowWaitCursor(false);
    EXPECT_TRUE(cursor->IsVisible());
    GetSurfaceMgr()->ShowWaitCursor(false);
    EXPECT_FALSE(cursor->IsVisible()) << "five shows need five hides";
    // One hide too many leaves the count at 0 instead of -1, so the next show would not be
    // swallowed.
    GetSurfaceMgr()->ShowWaitCursor(false);
    EXPECT_EQ(cursor->BusyCount(), 0);

    testsupport::FakeClock clock(5000);
    std::vector<int32_t> frames;
    for (int tick = 0; tick < 9; ++tick) {
        // The timer handler is called with the layer locked.
        cursor->Lock();
        cursor->OnTimer();
        cursor->Unlock();
        frames.push_back(cursor->FrameIndex());
        // The next tick is due 100 ms after this one, and advancing the clock by the same amount
        // makes each pass arrive exactly on time.
        EXPECT_EQ(cursor->DueTick(), clock.NowMs() + 100);
        clock.Advance(100);
    }
    // The frame follows the elapsed time and not the number of ticks. With nine ticks 100 ms
    // apart, frame 4 is skipped and the tick at 800 ms is back at 0; stepping by one each tick
    // would have given 0 to 8.
    EXPECT_EQ(frames, (std::vector<int32_t>{0, 1, 2, 3, 5, 6, 7, 8, 0}));
}
