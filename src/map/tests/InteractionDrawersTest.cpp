// The tool tip, the cross hairs, the rotate button and the label-grid overlay drawn for real into a
// view's surfaces (the bitmaps come from the headless display, the text from the skin's font), with a
// sheet compiled from text; the tool tip's timer is a stub whose ticks the test gives by hand.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "config/ConfigStore.h"
#include "dqorutil/CHeap.h"
#include "grfxengine/DisplaySurface.h"
#include "grfxengine/GrfxEngineModule.h"
#include "grfxengine/StyleSheet.h"
#include "grfxengine/qorsurfacemgr_common/CQorSurfaceMgr.h"
#include "map/InteractionDrawers.h"
#include "map/MapContext.h"
#include "map/MapView.h"
#include "map/ToolTipDrawer.h"
#include "map/tests/MapViewTestSupport.h"
#include "platform/window/Window.h"
#include "testsupport/drawing/TestDisplayContext.h"
#include "tools/stylesheet/StyleSheetText.h"

namespace {

using maptest::kMonacoX;
using maptest::kMonacoY;

constexpr int32_t kWidth = 320, kHeight = 240;
constexpr uint32_t kGround = 0xE0E0E0;
constexpr uint32_t kTipFill = 0xF0FFFF;

testsupport::TestDisplayContext& Display() {
    static testsupport::TestDisplayContext display;
    return display;
}

// Ticks only when the test says so.
class QuietTip : public ToolTipDrawer {
protected:
    std::unique_ptr<CPeriodicTimer> MakeAnimationTimer(uint32_t periodMs) override {
        auto timer = std::make_unique<CPeriodicTimer>(kTimerAnimateId, kTimerAnimate, periodMs, false);
        timer->SetCallback(nullptr, nullptr);
        return timer;
    }
    int32_t ScaleX(int32_t length) override { return length; }
    int32_t ScaleY(int32_t length) override { return length; }
};

class UnscaledCrosshairs : public PickStopDrawer {
protected:
    int32_t ScaleX(int32_t length) override { return length; }
};

// A rotate image of 40 x 30 pixels.
class SizedButton : public RotateButtonDrawer {
protected:
    bool ImageSize(const char*, int32_t* w, int32_t* h) override {
        *w = 40;
        *h = 30;
        return true;
    }
};

class InteractionDrawersTest : public ::testing::Test {
protected:
    void SetUp() override {
        GrfxEngineModule::Instance().AddRef();
        ASSERT_EQ(GetSurfaceMgr()->OpenDisplay(window, nullptr, 0), 0);
        std::string bytes, error;
        ASSERT_TRUE(stylesheet::Compile(
            "Default lineWidth=1 lineKind=1 lineColour=0x808080 alpha=255 fontSize=12 textColour=0x202020\n"
            "ToolTip lineWidth=1 lineKind=1 lineColour=0x404040 fillColour=0xF0FFFF fillKind=1 alpha=255 "
            "fontSize=12 textColour=0x202020\n"
            "Collisions lineWidth=1 lineKind=1 lineColour=0x00FF00 alpha=120\n",
            &bytes, &error))
            << error;
        table = StyleTable::FromBytes("interaction", reinterpret_cast<const uint8_t*>(bytes.data()),
                                      bytes.size(), StyleScaling{});
        ASSERT_NE(table, nullptr);
        index = StyleIndex::Create(*table);
        MapDrawSources s;
        s.ctx = this;
        s.makeSurface = &MakeSurface;
        s.globalStyle = &GlobalStyle;
        s.lockLinks = [](void*, bool) {};
        view.SetDrawSources(s);
        view.LoadConfig("user\\NoSuchMap");
        ASSERT_NE(view.RootDrawer(), nullptr);
        tip = HeapNew<QuietTip>();
        Adopt(tip, ToolTipDrawer::kName);
        maptest::Frame(view, kWidth, kHeight, kMonacoX, kMonacoY, 4000, 3000);
        view.EnsureSurfaces();
        context = view.GetContext();
        ASSERT_NE(context, nullptr);
    }
    void TearDown() override {
        if (context) view.ReleaseContext(context);
        context = nullptr;
        owner.reset();
        GetSurfaceMgr()->CloseDisplay();
        GrfxEngineModule::Instance().Release();
        platform::window::DestroyWindowObject(window);
    }
    ~InteractionDrawersTest() override {
        if (index) index->Release();
        if (table) table->Release();
    }
    void Adopt(MapDrawer* d, const char* name) {
        d->AddRef();
        d->SetName(name);
        EXPECT_GE(view.RootDrawer()->AddChild(d), 0);
        d->SetView(&view);
        d->Release();
    }
    // The sprite over a plain ground, as the view's sprite pass draws it.
    Surface* DrawTip() {
        Surface* surface = view.BackSurface();
        surface->FillRectColor(nullptr, kGround, 0, nullptr);
        surface->GetPixel(0, 0, &ground);
        tip->DrawSprite(surface, context, false);
        return surface;
    }
    bool MaskOn(int32_t x, int32_t row) const {
        uint32_t c = 0;
        tip->Mask()->GetPixel(x, row, &c);
        return c != 0;
    }
    uint32_t Pixel(Surface* s, int32_t x, int32_t y) const {
        uint32_t c = 0;
        s->GetPixel(x, y, &c);
        return c;
    }
    // A colour as the view's surfaces keep it.
    uint32_t Stored(uint32_t colour) const {
        std::unique_ptr<Surface> probe(MakeSurface(nullptr, 1, 1));
        uint32_t c = 0;
        probe->SetPixel(0, 0, colour);
        probe->GetPixel(0, 0, &c);
        return c;
    }
    static Surface* MakeSurface(void*, int32_t w, int32_t h) {
        Surface* s = DisplaySurface565::New(Display().Context());
        if (s && w > 0 && h > 0) s->Create(0, w, h);
        return s;
    }
    static void GlobalStyle(void* ctx, StyleTable** t, StyleIndex** i) {
        auto* self = static_cast<InteractionDrawersTest*>(ctx);
        *t = self->table;
        *i = self->index;
    }

    platform::window::HWND window = platform::window::CreateWindowObject({0, 0, kWidth, kHeight});
    StyleTable* table = nullptr;
    StyleIndex* index = nullptr;
    std::unique_ptr<MapView> owner = std::make_unique<MapView>(MapViewSettings{});
    MapView& view = *owner;
    MapContext* context = nullptr;
    QuietTip* tip = nullptr;
    uint32_t ground = kGround;
};

// Below the middle the bubble stands above its anchor, the pointer's tip on the anchor's row; above the
// middle it hangs below. Only the bubble and its pointer reach the map: the rest of the band is the
// ground still.
TEST_F(InteractionDrawersTest, TheBubbleOpensAwayFromTheNearerEdge) {
    struct Case {
        const char* name;
        int32_t y;
        bool upward;
    } cases[] = {{"lower half", 200, true}, {"upper half", 40, false}, {"the middle row", kHeight / 2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(tip->Show(1, 100, c.y, "Casino", ToolTipDrawer::kFlagTappable), 0);
        Surface* s = DrawTip();
        ASSERT_NE(tip->Mask(), nullptr);
        const Rect b = tip->BubbleRect();
        const int32_t rows = tip->Mask()->GetHeight();
        if (c.upward) {
            EXPECT_EQ(b.bottom, c.y + 1) << "the tip's row is the anchor's";
            EXPECT_LT(b.top, c.y - ToolTipDrawer::kPointer);
            EXPECT_TRUE(MaskOn(100, rows - 1)) << "the pointer's tip at the bottom";
            EXPECT_FALSE(MaskOn(90, rows - 1));
            EXPECT_TRUE(MaskOn(105, 2)) << "the box at the top";
        } else {
            EXPECT_EQ(b.top, c.y);
            EXPECT_GT(b.bottom, c.y + ToolTipDrawer::kPointer);
            EXPECT_TRUE(MaskOn(100, 0)) << "the pointer's tip at the top";
            EXPECT_FALSE(MaskOn(90, 0));
            EXPECT_TRUE(MaskOn(105, rows - 3)) << "the box at the bottom";
        }
        // Inside the box the map shows the tip's fill, beside it the ground.
        const int32_t boxRow = c.upward ? b.top + 3 : b.bottom - 3;
        EXPECT_EQ(Pixel(s, 104, boxRow), Stored(kTipFill));
        EXPECT_EQ(Pixel(s, 60, boxRow), ground) << "left of the anchor is map";
        EXPECT_EQ(Pixel(s, 100, c.upward ? b.top - 1 : b.bottom), ground);
    }
}

// Near the right edge the box is moved left to end 2 pixels before the edge and the pointer turns left;
// a text wider than the view spans it from margin to margin.
TEST_F(InteractionDrawersTest, TheBubbleStaysInsideTheRightEdge) {
    tip->Show(1, 312, 50, "Boulevard des Moulins", 0);
    DrawTip();
    const Rect b = tip->BubbleRect();
    EXPECT_EQ(b.right, kWidth - ToolTipDrawer::kEdgeMargin);
    EXPECT_FALSE(MaskOn(kWidth - 1, 30));
    EXPECT_FALSE(MaskOn(kWidth - 2, 30));
    EXPECT_TRUE(MaskOn(kWidth - 3, 30));
    EXPECT_TRUE(MaskOn(312 - 8, ToolTipDrawer::kPointer)) << "the pointer's base runs left";
    EXPECT_FALSE(MaskOn(312 + 5, 6)) << "and not right";

    tip->Show(
        1, 40, 50,
        "Avenue de la Costa, Boulevard Princesse Charlotte, Boulevard des Moulins, Avenue Saint-Charles", 0);
    DrawTip();
    EXPECT_EQ(tip->BubbleRect().left, ToolTipDrawer::kEdgeMargin);
    EXPECT_EQ(tip->BubbleRect().right, kWidth - ToolTipDrawer::kEdgeMargin);
}

// Without animation the tip waits on a one-second timer and hides itself at the 8th tick (unless it is
// to stay); with it the tip fades in on 20 ticks a second and then stays, opaque, its timer stopped.
TEST_F(InteractionDrawersTest, TheTimerHidesTheStillTipAndFadesTheAnimatedOneIn) {
    tip->Show(1, 100, 50, "Port Hercule", 0);
    ASSERT_TRUE(tip->Animating());
    EXPECT_EQ(tip->AnimationTimer()->Period(), 1000u);
    for (int i = 1; i <= ToolTipDrawer::kKeepTicks; ++i) {
        EXPECT_EQ(tip->AnimateStep(), 1);
        EXPECT_TRUE(tip->Shown()) << "tick " << i;
    }
    EXPECT_EQ(tip->AnimateStep(), 1) << "the sprites are drawn once more, without it";
    EXPECT_FALSE(tip->Shown());
    EXPECT_FALSE(tip->IsVisible());
    EXPECT_FALSE(tip->Animating());
    EXPECT_EQ(tip->AnimateStep(), 0);

    tip->SetAutoHide(false);
    tip->Show(1, 100, 50, "Port Hercule", 0);
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(tip->AnimateStep(), 1);
    EXPECT_TRUE(tip->Shown()) << "a tip told to stay stays";

    tip->SetAnimated(true);
    tip->Show(1, 100, 50, "Port Hercule", 0);
    EXPECT_EQ(tip->AnimationTimer()->Period(), 50u);
    DrawTip();
    int32_t last = tip->Transparency();
    EXPECT_GT(last, 200) << "it starts all but clear";
    int ticks = 0;
    while (tip->Animating() && ticks < 1000) {
        tip->AnimateStep();
        EXPECT_LE(tip->Transparency(), last);
        last = tip->Transparency();
        ++ticks;
    }
    EXPECT_FALSE(tip->Animating());
    EXPECT_EQ(tip->Transparency(), 0);
    EXPECT_TRUE(tip->Shown());
    EXPECT_GT(ticks, 20) << "over more than a second";
    EXPECT_LT(ticks, 200);
}

// A tap on the bubble is a hit only for a tip shown as tappable and a caller that asks for its kind.
TEST_F(InteractionDrawersTest, ATapOnTheTipHitsOnlyWhenBothSidesSaySo) {
    struct Case {
        const char* name;
        int32_t flags;
        uint32_t kinds;
        RectPoint at;
        int expected;
    } cases[] = {
        {"tappable, asked, on the box", ToolTipDrawer::kFlagTappable, 0x80000 | 1, {110, 20}, 0x80000},
        {"not tappable", 0, 0x80000, {110, 20}, 0},
        {"kind not asked", ToolTipDrawer::kFlagTappable, 0x1 | 0x100000, {110, 20}, 0},
        {"beside the bubble", ToolTipDrawer::kFlagTappable, 0x80000, {20, 20}, 0},
    };
    for (const Case& c : cases) {
        tip->Show(1, 100, 10, "Casino", c.flags);
        DrawTip();
        MapHitInfo hit{};
        EXPECT_EQ(tip->HitTest(c.at, &hit, c.kinds), c.expected) << c.name;
        EXPECT_EQ(hit.words[0], uint32_t(c.expected)) << c.name;
    }
    tip->Hide();
    MapHitInfo hit{};
    EXPECT_EQ(tip->HitTest({110, 20}, &hit, 0x80000), 0) << "a hidden tip";
}

// The cross hairs start in the middle, move a step per key and stop at the margin, saying so.
TEST_F(InteractionDrawersTest, TheCrossHairsStopAtTheMargin) {
    auto* cross = HeapNew<UnscaledCrosshairs>();
    Adopt(cross, PickStopDrawer::kName);
    uint8_t edge = 0;
    EXPECT_EQ(cross->MoveCursor(PickStopDrawer::kRight, &edge), 0);
    EXPECT_EQ(cross->CursorX(), kWidth / 2 + PickStopDrawer::kStep);
    EXPECT_EQ(cross->CursorY(), kHeight / 2);
    EXPECT_EQ(edge, 0);
    cross->MoveCursor(0x3, &edge);
    EXPECT_EQ(cross->CursorX(), kWidth / 2 + PickStopDrawer::kStep) << "no direction: no move";

    cross->SetCursor(PickStopDrawer::kEdgeMargin, 100);
    cross->MoveCursor(PickStopDrawer::kLeft, &edge);
    EXPECT_EQ(cross->CursorX(), PickStopDrawer::kEdgeMargin);
    EXPECT_EQ(edge, 1);
    edge = 0;
    cross->SetCursor(100, kHeight - PickStopDrawer::kEdgeMargin - 3);
    cross->MoveCursor(PickStopDrawer::kDown, &edge);
    EXPECT_EQ(cross->CursorY(), kHeight - PickStopDrawer::kEdgeMargin);
    EXPECT_EQ(edge, 1);
    edge = 0;
    cross->MoveCursor(PickStopDrawer::kUp, &edge);
    EXPECT_EQ(cross->CursorY(), kHeight - PickStopDrawer::kEdgeMargin - PickStopDrawer::kStep);
    EXPECT_EQ(edge, 0);
}

// The rotate button stands at the top middle once its image was measured, and answers only taps of
// its kind inside it.
TEST_F(InteractionDrawersTest, TheRotateButtonStandsAtTheTopMiddle) {
    auto* button = HeapNew<SizedButton>();
    Adopt(button, RotateButtonDrawer::kName);
    MapHitInfo hit{};
    EXPECT_EQ(button->HitTest({kWidth / 2, 10}, &hit, RotateButtonDrawer::kHitKind), 0) << "not measured yet";
    button->PrepareDraw(context);
    const Rect b = button->Button();
    EXPECT_EQ(b.left, kWidth / 2 - 20);
    EXPECT_EQ(b.right, kWidth / 2 + 20);
    EXPECT_EQ(b.top, RotateButtonDrawer::kTopGap);
    EXPECT_EQ(b.bottom, RotateButtonDrawer::kTopGap + 30);
    EXPECT_EQ(button->HitTest({kWidth / 2, 10}, &hit, RotateButtonDrawer::kHitKind | 1),
              int(RotateButtonDrawer::kHitKind));
    EXPECT_EQ(hit.words[0], RotateButtonDrawer::kHitKind);
    MapHitInfo other{};
    EXPECT_EQ(button->HitTest({kWidth / 2, 10}, &other, 0x80000), 0) << "another kind";
    EXPECT_EQ(button->HitTest({kWidth / 2, 40}, &other, RotateButtonDrawer::kHitKind), 0) << "below it";
}

// Every cell the frame's labels took shows as a red pixel, whatever the sheet's look for the overlay.
TEST_F(InteractionDrawersTest, TheOverlayShowsTheTakenCells) {
    auto* overlay = HeapNew<CollisionDrawer>();
    Adopt(overlay, CollisionDrawer::kName);
    overlay->SetLabelGrid(&view.LabelOccupancy());
    ASSERT_TRUE(view.LabelOccupancy().Reset(maptest::Screen(kWidth, kHeight)));
    ASSERT_EQ(view.LabelOccupancy().TryMarkRect(50, 60, 58, 64, true), 1);
    Surface* s = view.BackSurface();
    s->FillRectColor(nullptr, kGround, 0, nullptr);
    s->GetPixel(0, 0, &ground);
    overlay->Draw(context);
    EXPECT_GT(overlay->MarkedCount(), 0u);
    EXPECT_EQ(Pixel(s, 50, 60), Stored(CollisionDrawer::kSecondColour));
    EXPECT_EQ(Pixel(s, 40, 60), ground);
    EXPECT_EQ(Pixel(s, 50, 80), ground);
}

} // namespace
