/*
 * Drives a surface manager on a test window and checks what reaches the screen: copied and faded
 * images, layers, frame requests, opening and closing, and the record of layout class, scale and
 * orientation worked out from window size and settings. Many tests build an OpenRig, present an
 * image or invalidate a layer, then compare counters and raw 565 pixels. Time comes from a fake
 * clock, so a test that steps a fade or a timer first waits until the drawing thread sleeps and
 * then advances the clock itself. Layers are locals shared with the manager, so those added to it
 * are removed before they go out of scope.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "SurfaceMgrTestRig.h"
#include "dqorutil/CBlockPool.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CEventListener.h"
#include "dqorutil/MemoryBudget.h"
#include "grfxengine/FontSet.h"
#include "grfxengine/GrfxEngineModule.h"
#include "testsupport/FakeClock.h"
#include "testsupport/Gallery.h"

using namespace mgrtest;

namespace {

// Window size and default image size. Captured frames are indexed row by row with this width, so
// pixel (x, y) of a frame is at y * kW + x.
constexpr int32_t kW = 32;
constexpr int32_t kH = 24;
constexpr uint16_t kWhite565 = 0xFFFF;

// An image of the window's size in one colour, made on the manager's own context.
std::unique_ptr<Surface> Image(TestSurfaceMgr& mgr, uint32_t colour, int32_t w = kW, int32_t h = kH) {
    std::unique_ptr<Surface> s(mgr.CreateSurface());
    s->Create(0, w, h);
    s->FillRectColor(nullptr, colour, 0, nullptr);
    return s;
}

// Returns the raw 16-bit value without a range check, so x and y must lie inside the surface. Fill
// colours carry red in the low byte: a fill with 0x0000FF reads back here as 0xF800.
uint16_t PixelOf(Surface* s, int32_t x, int32_t y) {
    return *s->PixelAddress(x, y);
}

// Member order matters: the clock, the settings and the window are built before the manager and
// destroyed after it, so they exist for as long as the manager can use them. Anything a test
// declares after the rig is destroyed before the manager.
struct OpenRig {
    testsupport::FakeClock clock;
    SettingsDevice settings;
    TestWindow window{kW, kH};
    TestSurfaceMgr mgr;
    OpenRig() { EXPECT_EQ(mgr.OpenDisplay(window.handle, nullptr, 0), 0); }
};

// The frames of an animation side by side, for a person to look at.
void WriteStrip(const std::string& name, TestSurfaceMgr& mgr, size_t first, size_t count) {
    // One row of the strip holds one row of every frame. With count 6 the row is 192 wide, so
    // pixel (3, 1) of frame 2 lands at 1 * 192 + 2 * 32 + 3 = 259 and comes from index 35 of its
    // frame. The vector starts zeroed, so a frame that comes back empty leaves a black gap instead
    // of being read out of bounds.
    std::vector<uint16_t> strip(size_t(kW) * kH * count);
    for (size_t i = 0; i < count; ++i) {
        const std::vector<uint16_t> frame = mgr.Frame(first + i);
        for (int32_t y = 0; y < kH && !frame.empty(); ++y)
            for (int32_t x = 0; x < kW; ++x)
                strip[size_t(y) * kW * count + i * kW + size_t(x)] = frame[size_t(y) * kW + size_t(x)];
    }
    testsupport::WriteGalleryRgb565(name, strip, int32_t(kW * count), kH);
}

// Counts layout events only while it exists: it subscribes in the constructor, when count is
// already 0, and unsubscribes in its own destructor, while the object is still whole. The counter
// is atomic, so the handler may run on another thread than the test.
class LayoutEvents final : public CEventListener {
public:
    LayoutEvents() : CEventListener(kDisplayLayoutChangedEvent, 0) { Subscribe(); }
    ~LayoutEvents() override { Unsubscribe(); }
    int32_t OnEvent(uint32_t id, CEventPayload*) override {
        if (id == kDisplayLayoutChangedEvent) ++count;
        return 0;
    }
    std::atomic<int> count{0};
};

} // namespace

TEST(SurfaceMgrPresent, WithoutLayersAnImageIsCopiedAndPresentedOnce) {
    OpenRig rig;
    EXPECT_EQ(rig.mgr.PixelFormat(), kPixelFormat565);
    ASSERT_NE(rig.mgr.ScreenSurface(), nullptr);
    ASSERT_NE(rig.mgr.BaseSurface(), nullptr);
    auto image = Image(rig.mgr, 0xFFFFFF);
    EXPECT_EQ(rig.mgr.PresentSurface(image.get(), 0), 0);
    EXPECT_EQ(rig.mgr.Presents(), 1u);
    // Opposite corners are read, the last pixel of the base surface and the first of the screen,
    // so a copy that stops short or starts late shows up.
    EXPECT_EQ(PixelOf(rig.mgr.BaseSurface(), kW - 1, kH - 1), kWhite565);
    EXPECT_EQ(PixelOf(rig.mgr.ScreenSurface(), 0, 0), kWhite565);
    rig.clock.Advance(10000);
    // Nothing asked for a frame: the thread waits for one without a time limit.
    EXPECT_EQ(rig.mgr.Timeout(), 0u);
    EXPECT_EQ(rig.mgr.WakeUnits(), 0u);
    EXPECT_EQ(rig.mgr.Presents(), 1u);
}

TEST(SurfaceMgrPresent, NothingIsPresentedOutOfFrontOrWithoutSurfaces) {
    OpenRig rig;
    auto image = Image(rig.mgr, 0xFFFFFF);
    EXPECT_EQ(rig.mgr.PresentSurface(nullptr, 0), kSurfaceMgrFail);
    // Constructing a second window is enough to take the front from the rig's window. The present
    // then still returns 0, so a zero result does not prove that a frame was shown; only the
    // present count does.
    TestWindow other(10, 10);
    EXPECT_EQ(rig.mgr.PresentSurface(image.get(), 0), 0) << "another window is in front";
    EXPECT_EQ(rig.mgr.Presents(), 0u);
}

TEST(SurfaceMgrPresent, AnImageOfAnotherSizeIsDrawnOverTheLastOne) {
    OpenRig rig;
    // The temporary image lives until the end of the full expression, so it is still there while
    // PresentSurface copies it.
    rig.mgr.PresentSurface(Image(rig.mgr, 0x0000FF).get(), 0);
    // The 8 by 8 image covers only the top left corner. Pixel (0, 0) is its own background, (3, 3)
    // lies in the green dot, and (20, 20) is outside it and must keep the red of the image before.
    auto small = Image(rig.mgr, 0xFF00FF, 8, 8);
    const Rect dot{2, 2, 4, 4};
    small->FillRectColor(&dot, 0x00FF00, 0, nullptr);
    EXPECT_EQ(rig.mgr.PresentSurface(small.get(), 0), 0);
    EXPECT_EQ(PixelOf(rig.mgr.ScreenSurface(), 0, 0), 0xF81F) << "only a fade leaves magenta out";
    EXPECT_EQ(PixelOf(rig.mgr.ScreenSurface(), 3, 3), 0x07E0);
    EXPECT_EQ(PixelOf(rig.mgr.ScreenSurface(), 20, 20), 0xF800);
}

TEST(SurfaceMgrPresent, FadeBlendsNineteenStepsThenCopiesTwice) {
    OpenRig rig;
    // This black image becomes frame 0, so the fade starts from a known picture and its own frames
    // are numbered from 1.
    rig.mgr.PresentSurface(Image(rig.mgr, 0).get(), 0);
    auto image = Image(rig.mgr, 0xFFFFFF);
    const uint32_t start = platform::GetTickCount();
    std::atomic<int> result{-2};
    // A fade sleeps between its steps and returns only when it is finished, so it needs its own
    // thread while this one moves the clock.
    std::thread fade([&] { result = rig.mgr.PresentSurface(image.get(), kPresentFade); });
    for (uint32_t step = 1; step <= uint32_t(CQorSurfaceMgr::kFadeSteps); ++step) {
        // Waiting for the exact wake-up tick keeps the two threads in step. If the clock moved
        // before the fade had gone to sleep, its next deadline would be counted from a later tick
        // and the total of 21 * 15 = 315 ms would no longer hold.
        ASSERT_TRUE(rig.clock.WaitForSleeperUntil(start + step * CQorSurfaceMgr::kFadeStepMs)) << step;
        rig.clock.Advance(CQorSurfaceMgr::kFadeStepMs);
    }
    fade.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(platform::GetTickCount() - start, 21u * 15u);
    // One plain present, 19 blended steps and 2 full copies make 22, with frames 1 to 19 blended
    // and 20 and 21 copied.
    ASSERT_EQ(rig.mgr.Presents(), 22u);
    uint16_t previous = 0;
    for (size_t i = 1; i <= 19; ++i) {
        // The shift keeps the five red bits, a value from 0 to 31. White is 31, so a lower value
        // shows that the step is still a mix, and the comparison with the step before shows that
        // the fade never goes back.
        const uint16_t red = rig.mgr.Frame(i)[0] >> 11;
        EXPECT_GE(red, previous) << "step " << i;
        EXPECT_LT(red, 31) << "step " << i << " still blends";
        previous = red;
    }
    EXPECT_GT(previous, 20);
    EXPECT_EQ(rig.mgr.Frame(20)[0], kWhite565);
    EXPECT_EQ(rig.mgr.Frame(21)[0], kWhite565);
    WriteStrip("frames_fade.png", rig.mgr, 1, 21);

    // This call runs on the test's own thread, where nobody advances the clock, so it can only
    // come back if the fade is skipped while drawing is suspended. The count staying at 22
    // confirms that no frame was made.
    rig.mgr.SuspendDrawing();
    EXPECT_EQ(rig.mgr.PresentSurface(image.get(), kPresentFade), 0) << "returns at once, no sleep";
    EXPECT_EQ(rig.mgr.Presents(), 22u);
    rig.mgr.ResumeDrawing();
}

TEST(SurfaceMgrLayers, AnOverdueLayerRunsFramesBackToBack) {
    OpenRig rig;
    rig.mgr.PresentSurface(Image(rig.mgr, 0).get(), 0);
    TestLayer layer(&rig.mgr);
    // With a period of 0 the layer is due again at the tick on which it was just drawn, so frames
    // follow each other without time passing.
    layer.period = 0;
    rig.mgr.AddLayer(&layer);
    GfxLayer::Invalidate(&layer, false, false);
    // The clock stands still, yet the thread keeps drawing.
    EXPECT_TRUE(layer.WaitForDraws(5));
    EXPECT_TRUE(rig.mgr.WaitForPresents(5));
    // The layer is destroyed before the rig, while the frame thread is still running, so it has to
    // leave the manager here.
    layer.Hide();
    rig.mgr.RemoveLayer(&layer);
}

TEST(SurfaceMgrLayers, ABlinkingLayerDrawsOnItsTicks) {
    OpenRig rig;
    rig.mgr.PresentSurface(Image(rig.mgr, 0x202020).get(), 0);
    TestLayer blink(&rig.mgr, 1, 0x00FFFF);
    blink.area = Rect{8, 6, 24, 18};
    bool on = true;
    // Flips the flag and hands the new value to the layer. It starts as true, so the first tick
    // hides the colour and the second shows it again.
    blink.onTimer = [&](TestLayer& l) { l.paint = on = !on; };
    rig.mgr.AddLayer(&blink);
    GfxLayer::Invalidate(&blink, false, false);
    ASSERT_TRUE(rig.mgr.WaitForPresents(2));
    // Index of the newest frame, the one with the layer painted. If two presents have been made it
    // is 1, and tick 1 then waits for a third present, which is frame first + 1.
    const size_t first = rig.mgr.Presents() - 1;
    for (int tick = 1; tick <= 5; ++tick) {
        // The thread must already be asleep on its timer before the clock moves, so that each
        // advance of 100 triggers one tick and one frame.
        ASSERT_TRUE(rig.clock.WaitForSleepers(1));
        rig.clock.Advance(100);
        ASSERT_TRUE(rig.mgr.WaitForPresents(first + 1 + size_t(tick)));
    }
    // Pixel (16, 12) is the centre of the layer's area, halfway between 8 and 24 and between 6 and
    // 18. It lies at 12 * 32 + 16 = 400 in the frame.
    const uint16_t centre0 = rig.mgr.Frame(first)[12 * kW + 16], centre1 = rig.mgr.Frame(first + 1)[12 * kW + 16];
    EXPECT_NE(centre0, centre1) << "the layer blinks";
    EXPECT_EQ(rig.mgr.Frame(first + 2)[12 * kW + 16], centre0);
    WriteStrip("frames_blink.png", rig.mgr, first, 6);
    blink.Hide();
    rig.mgr.RemoveLayer(&blink);
}

TEST(SurfaceMgrLayers, LayersDrawInUnsignedZOrder) {
    OpenRig rig;
    std::vector<uint32_t> order;
    // Read as a signed number 0xFFFFFFFF would be -1 and sort below 5. Compared unsigned it is the
    // highest order, so this layer is drawn last and covers the other.
    TestLayer top(&rig.mgr, 0xFFFFFFFF, 0x0000FF), low(&rig.mgr, 5, 0x00FF00);
    for (TestLayer* l : {&top, &low}) {
        l->onDraw = [&](TestLayer& me, Surface*) { order.push_back(me.ZOrder()); };
        rig.mgr.AddLayer(l);
        rig.mgr.AddLayer(l);
    }
    EXPECT_EQ(rig.mgr.LayerCount(), 2u) << "a layer is added once";
    // Keeps the frame thread from drawing on its own, so the DrawLayers calls below decide when
    // the order is recorded.
    rig.mgr.threadFrames = false;
    for (TestLayer* l : {&top, &low})
        GfxLayer::Invalidate(l, false, false);
    EXPECT_TRUE(rig.mgr.DrawLayers(false));
    EXPECT_EQ(order, (std::vector<uint32_t>{5, 0xFFFFFFFF}));
    // Red is the colour of the layer with the highest order, which shows that it was painted over
    // the green one.
    EXPECT_EQ(PixelOf(rig.mgr.ScreenSurface(), 1, 1), 0xF800);
    // A layer with drawing disabled stays attached but is passed over, so only order 5 is recorded
    // next.
    top.SetDrawEnabled(false);
    order.clear();
    rig.mgr.DrawLayers(false);
    EXPECT_EQ(order, (std::vector<uint32_t>{5}));
    rig.mgr.RemoveLayer(&top);
    rig.mgr.RemoveLayer(&low);
    EXPECT_FALSE(top.IsAttached());
}

TEST(SurfaceMgrLayers, ADeferredActivationWaitsForThePresentAndAHideCancelsIt) {
    OpenRig rig;
    auto image = Image(rig.mgr, 0);
    TestLayer shown(&rig.mgr), hidden(&rig.mgr);
    rig.mgr.AddLayer(&shown);
    rig.mgr.AddLayer(&hidden);
    // A true second argument defers the activation: the layer is marked dirty but stays invisible
    // and undrawn until the next PresentSurface. Hiding it before that present drops the pending
    // activation.
    GfxLayer::Invalidate(&shown, true, false);
    GfxLayer::Invalidate(&hidden, true, false);
    EXPECT_TRUE(shown.IsDirty());
    EXPECT_FALSE(shown.IsVisible());
    EXPECT_EQ(shown.Draws(), 0);
    hidden.Hide();
    EXPECT_EQ(rig.mgr.PresentSurface(image.get(), 0), 0);
    EXPECT_TRUE(shown.IsVisible());
    EXPECT_EQ(shown.Draws(), 1) << "drawn by the present itself";
    EXPECT_FALSE(hidden.IsVisible());
    EXPECT_EQ(hidden.Draws(), 0);
    shown.Hide();
    rig.mgr.RemoveLayer(&shown);
    rig.mgr.RemoveLayer(&hidden);
}

TEST(SurfaceMgrAnimations, FrameRequestsCompleteOnceAndFarTimersDoNotWait) {
    OpenRig rig;
    rig.mgr.threadFrames = false;
    TestLayer layer(&rig.mgr);
    layer.period = 1000;
    rig.mgr.AddLayer(&layer);
    // A true third argument also registers a frame request that WaitForAnimations waits for.
    // Repeating it for a layer whose request is still open does not raise the count, and neither
    // does reporting the same layer done twice.
    GfxLayer::Invalidate(&layer, false, true);
    GfxLayer::Invalidate(&layer, false, true);
    EXPECT_EQ(rig.mgr.OutstandingRequests(), 1) << "one request per layer";
    layer.SetAnimationDone(true);
    layer.SetAnimationDone(true);
    EXPECT_EQ(rig.mgr.FramesDone(), 1u);
    // One request and one finished frame balance, so the wait returns, and it leaves both counters
    // at 0 for the next round.
    rig.mgr.WaitForAnimations();
    EXPECT_EQ(rig.mgr.OutstandingRequests(), 0);
    EXPECT_EQ(rig.mgr.FramesDone(), 0u);

    // No layer is due for days: the count drops without a frame.
    layer.SetAnimationDone(false);
    GfxLayer::Invalidate(&layer, false, true);
    // The extra 10 puts the due tick clearly beyond the far limit. RunTimers then works this into
    // the timeout, and the wait below gives up the request instead of blocking on a frame that is
    // days away.
    layer.SetDueTick(platform::GetTickCount() + CQorSurfaceMgr::kFarTimeout + 10);
    rig.mgr.RunTimers();
    EXPECT_GE(rig.mgr.Timeout(), CQorSurfaceMgr::kFarTimeout);
    rig.mgr.WaitForAnimations();
    EXPECT_EQ(rig.mgr.OutstandingRequests(), 0);
    layer.Hide();
    rig.mgr.RemoveLayer(&layer);
}

TEST(SurfaceMgrAnimations, SuspendingReleasesAWaitingCaller) {
    OpenRig rig;
    rig.mgr.threadFrames = false;
    TestLayer layer(&rig.mgr);
    rig.mgr.AddLayer(&layer);
    GfxLayer::Invalidate(&layer, false, true);
    std::atomic<bool> returned{false};
    // Nothing orders the start of this thread against SuspendDrawing, so the wait may begin before
    // or after the suspension. The join has to come back in both cases, although the requested
    // frame is never drawn.
    std::thread ui([&] {
        rig.mgr.WaitForAnimations();
        returned = true;
    });
    rig.mgr.SuspendDrawing();
    ui.join();
    EXPECT_TRUE(returned);
    EXPECT_FALSE(rig.mgr.IsDrawingEnabled());
    rig.mgr.ResumeDrawing();
    EXPECT_EQ(rig.mgr.OutstandingRequests(), 0);
    EXPECT_EQ(rig.mgr.FramesDone(), 0u);
    layer.Hide();
    rig.mgr.RemoveLayer(&layer);
}

TEST(SurfaceMgrDisplay, OpeningAgainChangesNothingAndAFailureLeavesItClosed) {
    testsupport::FakeClock clock;
    SettingsDevice settings;
    TestWindow window(kW, kH), other(kW, kH);
    TestSurfaceMgr mgr;
    auto redraw = [] {};
    // Makes the screen step of opening fail after the device has been opened, so the manager has
    // to undo the part that already worked.
    mgr.screenResult = kSurfaceMgrFail;
    EXPECT_EQ(mgr.OpenDisplay(window.handle, redraw, 0), kSurfaceMgrFail);
    EXPECT_FALSE(mgr.IsDisplayOpen());
    EXPECT_EQ(mgr.devicesClosed, 1) << "the half-open device is closed again";
    mgr.screenResult = 0;
    ASSERT_EQ(mgr.OpenDisplay(window.handle, redraw, 0), 0);
    // An open display answers 0 and ignores the new window, callback and last argument. The device
    // count of 2 therefore comes from the failed attempt and the one good one.
    EXPECT_EQ(mgr.OpenDisplay(other.handle, nullptr, 3), 0);
    EXPECT_EQ(mgr.Window(), window.handle);
    EXPECT_NE(mgr.Redraw(), nullptr);
    EXPECT_EQ(mgr.devicesOpened, 2);
    EXPECT_EQ(mgr.CloseDisplay(), 0);
    EXPECT_FALSE(mgr.IsDisplayOpen());
    EXPECT_EQ(mgr.BaseSurface(), nullptr);
}

TEST(SurfaceMgrSurfaces, SizedSurfacesAndThePressedLook) {
    OpenRig rig;
    std::unique_ptr<Surface> sized(rig.mgr.CreateSizedSurface(20, 16));
    ASSERT_NE(sized, nullptr);
    EXPECT_EQ(sized->GetWidth(), 20);
    EXPECT_EQ(rig.mgr.ApplyPressedEffect(nullptr), -1);
    sized->FillRectColor(nullptr, 0xFFFFFF, 0, nullptr);
    // The result is -1 for a real surface just as for null, so the pixels have to show that the
    // effect was applied: (2, 2) is in the border and (10, 8) is the centre of the 20 by 16
    // surface.
    EXPECT_EQ(rig.mgr.ApplyPressedEffect(sized.get()), -1);
    EXPECT_EQ(PixelOf(sized.get(), 2, 2), kWhite565) << "the border keeps the picture";
    EXPECT_EQ(PixelOf(sized.get(), 10, 8), 0) << "the inside is the inverted copy";
}

TEST(SurfaceMgrSurfaces, LayerSurfacesFollowTheRectangle) {
    OpenRig rig;
    TestLayer layer(&rig.mgr);
    layer.SetRect(Rect{0, 0, 6, 4});
    Surface* image = layer.GetImageSurface();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetWidth(), 6);
    uint32_t grey = 0;
    image->GetPixel(5, 3, &grey);
    // Each channel is 0xA8, a multiple of 8, so it loses nothing in the five or six bits of a 565
    // pixel.
    EXPECT_EQ(grey, 0xA8A8A8u);
    Surface* mask = layer.GetMaskSurface();
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(PixelOf(mask, 0, 0), 0);
    EXPECT_EQ(layer.GetImageSurface(), image);
    // The rectangle moves but stays 16 - 10 = 6 wide and 14 - 10 = 4 high, so the surface made for
    // the first rectangle still fits and the same pointer comes back.
    layer.SetRect(Rect{10, 10, 16, 14});
    EXPECT_EQ(layer.GetImageSurface(), image) << "same size: kept";
    // Right is left of left here, a width of -5. The right edge is raised to 10, the left edge,
    // rather than the left edge being lowered.
    layer.SetRect(Rect{10, 10, 5, 20});
    EXPECT_EQ(layer.GetRect().right, 10) << "a negative width becomes 0";
}

TEST(GrfxEngineModuleFonts, OneSetUnderKeyOneCountedByItsUsers) {
    SettingsDevice settings;
    GrfxEngineModule& module = GrfxEngineModule::Instance();
    module.AddRef();
    FontSet* a = module.AcquireFontSet();
    FontSet* b = module.AcquireFontSet();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->Key(), 1);
    EXPECT_EQ(a->RefCount(), 2);
    // Release works by key. The first call takes the count from 2 to 1 and the set stays, key 2
    // matches nothing, and the second call for key 1 removes the set. A further call with no set
    // left must do no harm.
    module.ReleaseFontSet(1);
    EXPECT_EQ(module.FontSetCount(), 1u);
    module.ReleaseFontSet(2);
    module.ReleaseFontSet(1);
    EXPECT_EQ(module.FontSetCount(), 0u);
    module.ReleaseFontSet(1);
    for (uint32_t i = 0; i < GrfxEngineModule::kGlyphPoolCount; ++i) {
        ASSERT_NE(module.GlyphEntryPool(i), nullptr);
        // The pool may round its block size up, so the requested size is only a lower bound.
        EXPECT_GE(module.GlyphEntryPool(i)->BlockSize(), GrfxEngineModule::kGlyphPoolBlockSizes[i]);
    }
    EXPECT_EQ(module.GlyphEntryPool(3), nullptr);
    module.Release();
}

// The display record, straight from its inputs.
TEST(DisplayRecord, ClassesBaseSizesScalesAndSuffixes) {
    // In these rows scale is 64 times the smaller of width / baseWidth and height / baseHeight,
    // cut to a whole number, and halved when that ratio is above 1. For 144x100 on a base of
    // 320x240 the ratios are 0.45 and 0.417, and 0.417 * 64 gives 26. For "sp", 240 / 176 * 64 is
    // 87.3, which halves to 43. scaled7 uses the full horizontal ratio instead: 7 * 240 / 176 =
    // 9.5 rounds to 10.
    struct Case {
        int32_t width, height;
        const char* baseLayout;
        int32_t layoutClass, baseWidth, baseHeight, scale;
        bool stretch;
        const char16_t* suffix;
        int32_t scaled7;
    } cases[] = {
        {240, 320, "", 0, 240, 320, 64, false, nullptr, 7},
        {480, 640, "", 0, 240, 320, 64, true, nullptr, 14},
        {320, 240, "", 1, 320, 240, 64, false, u"_ls", 7},
        {400, 240, "", 8, 400, 240, 64, false, u"_xw", 7},
        {480, 272, "", 3, 480, 272, 64, false, u"_ws", 7},
        {800, 480, "", 8, 400, 240, 64, true, u"_xw", 14},
        {144, 100, "", 1, 320, 240, 26, true, u"_ls", 3},
        {145, 100, "", 11, 480, 320, 19, true, u"_hl", 2},
        {320, 320, "", 2, 320, 320, 64, false, u"_sq", 7},
        {240, 400, "", 9, 240, 400, 64, false, u"_xt", 7},
        // A named layout wins over the ratio, in any letter case; anything else is ignored.
        {240, 320, "LS", 1, 320, 240, 48, true, u"_ls", 5},
        {240, 320, "ef", 7, 800, 480, 19, true, u"_ef", 2},
        {240, 320, "sp", 4, 176, 220, 43, true, u"_sp", 10},
        {240, 320, "zz", 0, 240, 320, 64, false, nullptr, 7},
        {240, 320, "lslslsls", 0, 240, 320, 64, false, nullptr, 7},
    };
    for (const Case& c : cases) {
        DisplayInfo info;
        DisplaySettings settings;
        settings.baseLayout = c.baseLayout;
        ComputeDisplayInfo(&info, c.width, c.height, true, kNativeRotation0, settings, nullptr);
        const std::string name = std::to_string(c.width) + "x" + std::to_string(c.height) + " " + c.baseLayout;
        EXPECT_EQ(info.layoutClass, c.layoutClass) << name;
        EXPECT_EQ(info.baseWidth, c.baseWidth) << name;
        EXPECT_EQ(info.baseHeight, c.baseHeight) << name;
        EXPECT_EQ(info.scale, c.scale) << name;
        EXPECT_EQ(bool(info.stretch), c.stretch) << name;
        // A null suffix is compared as an empty one, because a string must not be built from a
        // null pointer.
        EXPECT_EQ(std::u16string(info.suffix ? info.suffix : u""), std::u16string(c.suffix ? c.suffix : u"")) << name;
        EXPECT_EQ(ScaleLength(info, 7, true), c.scaled7) << name;
    }
}

TEST(DisplayRecord, ScalingRoundsHalvesDown) {
    DisplayInfo info;
    info.width = 320;
    info.height = 240;
    info.baseWidth = 240;
    info.baseHeight = 320;
    info.stretch = 1;
    // The factor is 320 / 240, the horizontal one. 1 becomes 1.33 and gives 1, 2 becomes 2.67 and
    // gives 3. Negative lengths drop their fraction toward zero, so -2 becomes -2.67 and gives -2,
    // while -3 is exactly -4.
    const int32_t cases[][2] = {{0, 0}, {1, 1}, {2, 3}, {3, 4}, {-2, -2}, {-3, -4}};
    for (const auto& c : cases)
        EXPECT_EQ(ScaleLength(info, c[0], true), c[1]) << c[0];
    EXPECT_EQ(RoundedScale(3, 1, 2), 1) << "exactly half rounds down";
    // Without stretching the length passes through unchanged; the factor would have made 5 into 7.
    info.stretch = 0;
    EXPECT_EQ(ScaleLength(info, 5, true), 5);
}

TEST(DisplayRecord, OrientationFromForceAndSetOrientation) {
    struct Case {
        // Whether the layout is turned and which request is made are checked apart, since neither
        // follows from the other: the kNativeRotation90 row turns with request 0, and the row with
        // native 3 has request 4 without a turn.
        int32_t width, height, native, force, setOrientation;
        bool turned;
        int32_t request;
    } cases[] = {
        {400, 240, kNativeRotation0, 1, 0, true, 4},   // a landscape window forced portrait turns
        {400, 240, kNativeRotation0, 1, 2, false, 2},  // unless SetOrientation overrides the request
        {240, 400, kNativeRotation0, 2, 0, true, 1},
        {240, 400, kNativeRotation0, 1, 0, false, 0},  // already portrait
        {400, 240, kNativeRotation90, 1, 0, true, 0},  // a rotated panel: force alone decides
        {400, 240, kNativeRotation0, 7, 0, false, 0},  // out of range: none
        {400, 240, kNativeRotation0, -1, 0, false, 0},
        {400, 240, kNativeRotation0, 1, 9, true, 4},   // out of range: no override
        {400, 240, 3, 1, 0, false, 4},                 // no rotation code: never turned
    };
    for (const Case& c : cases) {
        DisplayInfo info;
        DisplaySettings settings;
        settings.forceOrientation = c.force;
        settings.setOrientation = c.setOrientation;
        ComputeDisplayInfo(&info, c.width, c.height, true, c.native, settings, nullptr);
        EXPECT_EQ(IsLayoutTurned(info), c.turned) << c.width << "x" << c.height << " force " << c.force;
        EXPECT_EQ(info.orientationRequest, c.request) << c.width << "x" << c.height << " force " << c.force;
        if (c.turned) {
            // A turned layout swaps its axes, so a 400x240 window has a logical width of 240.
            EXPECT_EQ(LogicalWidth(info), c.height);
        }
    }
}

TEST(DisplayRecord, SplashClassesHaveTheirOwnThresholds) {
    // Each row is a ratio, its layout class and its splash class. The ratio is width in hundredths
    // of height, so 145 stands for 145x100. The pairs sit on both sides of a limit: the layout
    // class changes between 144 and 145, the splash class between 134 and 135 and again between
    // 150 and 151.
    const int32_t cases[][3] = {{62, 9, 9}, {65, 10, 9}, {66, 10, 10}, {134, 1, 1}, {135, 1, 11}, {144, 1, 11},
                                {145, 11, 11}, {150, 11, 11}, {151, 11, 1}, {154, 11, 1}, {170, 3, 3}};
    for (const auto& c : cases) {
        EXPECT_EQ(LayoutClassOfRatio(c[0]), c[1]) << c[0];
        EXPECT_EQ(SplashClassOfRatio(c[0]), c[2]) << c[0];
    }
}

TEST(SurfaceMgrDisplay, TheRecordFollowsTheWindowAndTheSettings) {
    testsupport::FakeClock clock;
    SettingsDevice settings;
    TestWindow window(480, 640);
    TestSurfaceMgr mgr;
    ASSERT_EQ(mgr.OpenDisplay(window.handle, nullptr, 0), 0);
    DisplayInfo info = mgr.GetDisplayInfo(false);
    EXPECT_EQ(info.width, 480);
    EXPECT_EQ(mgr.ScaleX(7), 14);
    EXPECT_EQ(mgr.ScaleY(10), 20);
    MemoryBudget* budget = DQorUtil::Instance().GetMemoryBudget();
    ASSERT_NE(budget, nullptr);
    // The scale reaches the shared memory budget as a percentage: 480 over a base width of 240 is
    // 200.
    EXPECT_EQ(budget->HorizontalDisplayScale(), 200);

    // A window of no size keeps the previous record.
    platform::window::SetWindowRect(window.handle, {0, 0, 0, 100});
    EXPECT_EQ(mgr.GetDisplayInfo(true).width, 480);

    // Neither the new setting nor the new window size counts until the record is asked for with a
    // refresh.
    settings.SetText("BaseLayout", "LS");
    platform::window::SetWindowRect(window.handle, {0, 0, 240, 320});
    info = mgr.GetDisplayInfo(false);
    EXPECT_EQ(info.width, 480) << "no refresh: the cached record";
    info = mgr.GetDisplayInfo(true);
    EXPECT_EQ(info.layoutClass, 1);
    EXPECT_EQ(info.baseWidth, 320);
    // On the 320x240 base a 240x320 window has the factors 0.75 across and 1.33 down.
    EXPECT_EQ(mgr.StretchAxis(), 2) << "the horizontal factor is the smaller";
    settings.SetText("BaseLayout", "");
    settings.SetInt("StretchWidgets", 0);
    info = mgr.GetDisplayInfo(true);
    EXPECT_EQ(info.stretch, 0);
    EXPECT_EQ(mgr.StretchAxis(), 0);
}

TEST(SurfaceMgrDisplay, ForcingTheOrientationSendsEventThirtyEightOnlyWhenTheClassChanges) {
    testsupport::FakeClock clock;
    SettingsDevice settings;
    TestWindow window(400, 240);
    TestSurfaceMgr mgr;
    ASSERT_EQ(mgr.OpenDisplay(window.handle, nullptr, 0), 0);
    // Created after the display is open, so the count starts with the changes made below.
    LayoutEvents events;
    EXPECT_EQ(mgr.GetDisplayInfo(false).layoutClass, 8);
    mgr.ToggleOrientation();
    DisplayInfo info = mgr.GetDisplayInfo(false);
    EXPECT_EQ(info.forceOrientation, 1);
    EXPECT_TRUE(IsLayoutTurned(info));
    // The turned window is laid out as 240x400, a ratio of 60, which moves it from class 8 to
    // class 9.
    EXPECT_EQ(info.layoutClass, 9);
    EXPECT_EQ(events.count, 1);
    // The change of orientation must not leave drawing suspended.
    EXPECT_TRUE(mgr.IsDrawingEnabled());
    mgr.SetForceOrientation(1);
    EXPECT_EQ(events.count, 1) << "same class, no event";
    mgr.ToggleOrientation();
    EXPECT_EQ(mgr.GetDisplayInfo(false).layoutClass, 8);
    EXPECT_EQ(events.count, 2);
}

TEST(SurfaceMgrDisplay, TheAfterFramePauseIsNeverNegative) {
    SettingsDevice settings;
    const int32_t cases[][2] = {{-1, 0}, {-500, 0}, {0, 0}, {25, 25}};
    for (const auto& c : cases) {
        settings.SetInt("AppSleepNormal", c[0], "User Settings");
        // A new manager for each case, made after the setting is written, so the value is in place
        // whenever the manager reads it.
        TestSurfaceMgr mgr;
        EXPECT_EQ(mgr.AfterFramePause(), c[1]) << c[0];
    }
}
