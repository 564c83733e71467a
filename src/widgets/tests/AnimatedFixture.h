// What the animated widget tests stand on: the documents of UICfgTest, a GUI root over the surface
// manager of the engine's tests (display surfaces on a context set by hand, every presented frame kept,
// the drawing thread's own frames held back so that the test steps the layers), a clock that moves only
// when told, and the type "animated" made through event 8: a layer widget that fills itself with one
// colour and counts its paints and finished motions; "scrolldlg" and "scrolllist", scrolling
// containers of the dialog and the list kind.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "GuiRootFixture.h"
#include "UICfgFixture.h"
#include "dqorutil/CEventListener.h"
#include "grfxengine/Surface.h"
#include "grfxengine/tests/SurfaceMgrTestRig.h"
#include "testsupport/FakeClock.h"
#include "testsupport/Gallery.h"
#include "widgets/GuiDrawContext.h"
#include "widgets/QorAnimatedWidget.h"
#include "widgets/QorScrollableWidget.h"
#include "widgets/QorScrollbar.h"

namespace uitest {

class TestAnimated final : public QorAnimatedWidget {
public:
    explicit TestAnimated(const CWideString& path) : QorAnimatedWidget(WidgetKind::kCustom, path) {}
    // The surface overload stays callable on the fixture, as on the widget it stands for.
    using QorAnimatedWidget::Draw;
    void Draw(GuiDrawContext* context) override {
        ++paints;
        Surface* target = context->Target();
        const ShortRect r = GetRect();
        const Rect area{context->origin.x, context->origin.y, context->origin.x + r.right - r.left,
                        context->origin.y + r.bottom - r.top};
        if (target != nullptr) target->FillRectColor(&area, colour, 0, nullptr);
    }
    void OnMotionFinished() override { ++finishedCalls; }
    // Counts the steps taken on threads other than the one that made the widget.
    void OnTimer() override {
        if (std::this_thread::get_id() != m_madeOn) ++ticks;
        QorAnimatedWidget::OnTimer();
    }

    uint32_t colour = 0x00FF00;
    int paints = 0;
    int finishedCalls = 0;
    std::atomic<int> ticks{0};

private:
    const std::thread::id m_madeOn = std::this_thread::get_id();
};

class AnimatedMaker final : public CEventListener {
public:
    AnimatedMaker() : CEventListener(kEventCustomWidget, 0) { Subscribe(); }
    ~AnimatedMaker() override { Unsubscribe(); }
    int32_t OnEvent(uint32_t, CEventPayload* payload) override {
        auto* request = static_cast<CustomWidgetRequest*>(payload);
        if (request->type.EqualsText(u"animated")) request->created = HeapNew<TestAnimated>(request->path);
        if (request->type.EqualsText(u"scrolldlg"))
            request->created = HeapNew<QorScrollableWidget>(WidgetKind::kDialog, request->path);
        if (request->type.EqualsText(u"scrolllist"))
            request->created = HeapNew<QorScrollableWidget>(WidgetKind::kListBox, request->path);
        return 0;
    }
};

inline WidgetMotion Motion(int32_t mode, int32_t x, int32_t y, MotionStepFunction step = StepQuarter,
                           int32_t period = 10, uint8_t animating = 1) {
    WidgetMotion m;
    m.mode = mode;
    m.step = step;
    m.remaining[0] = int16_t(x);
    m.remaining[1] = int16_t(y);
    m.period = period;
    m.animating = animating;
    return m;
}

class AnimatedTest : public UICfgTest {
protected:
    static constexpr int32_t kScreenW = 120;
    static constexpr int32_t kScreenH = 160;
    static constexpr const char* kScrollbars = "[listbox]\n\"bar_width\"=6\n\"bar_indent\"=1\n";

    AnimatedTest() {
        m_mgr.threadFrames = false;
        EXPECT_EQ(m_mgr.OpenDisplay(m_window.handle, nullptr, 0), 0);
    }
    ~AnimatedTest() override {
        HeapDelete(m_root);
        m_root = nullptr;
    }

    // The dialog "dlg" (a test dialog of the screen's size) with the extra sections, shown on a new root.
    QorWidget* ShowDialog(const std::string& sections, const std::string& head = "\"widget\"=\"testdlg\"\n",
                          const std::string& scrollbars = kScrollbars) {
        HeapDelete(m_root);
        m_root = nullptr;
        m_manager.reset();
        WritePack({{"dlg", "[this]\n" + head + "\"rect\"=\"0 0 120 160\"\n" + sections},
                   {"error", "[this]\n\"widget\"=\"testdlg\"\n"},
                   {"guimain", kGuiMainDocument},
                   {"styles_scrollbars", scrollbars}});
        Manager();
        m_root = HeapNew<GuiRoot>(&m_mgr);
        m_root->Initialize();
        return m_root->ShowDialog(W(u"dlg"), true);
    }
    // A dialog holding one animated widget "a" at the rectangle.
    TestAnimated* ShowAnimated(const std::string& rect = "20 40 60 30", const std::string& more = "") {
        QorWidget* d = ShowDialog("[a]\n\"widget\"=\"animated\"\n\"rect\"=\"" + rect + "\"\n" + more);
        m_root->UpdateScreen();
        return static_cast<TestAnimated*>(d->FindChild(W(u"a"), true));
    }
    // One period of the clock, then the manager's timers (the drawing thread's step).
    void Tick(uint32_t ms = 10) {
        m_clock.Advance(ms);
        m_mgr.RunTimers();
    }
    uint16_t ScreenPixel(int32_t x, int32_t y) { return *m_mgr.ScreenSurface()->PixelAddress(x, y); }
    // The frames presented from the first on, side by side in the gallery, for a person to look at.
    void WriteFrames(const std::string& name, size_t first) {
        const size_t count = m_mgr.Presents() - first;
        std::vector<uint16_t> strip(size_t(kScreenW) * kScreenH * count);
        for (size_t i = 0; i < count; ++i) {
            const std::vector<uint16_t> frame = m_mgr.Frame(first + i);
            for (int32_t y = 0; y < kScreenH && !frame.empty(); ++y)
                for (int32_t x = 0; x < kScreenW; ++x)
                    strip[size_t(y) * kScreenW * count + i * kScreenW + size_t(x)] = frame[size_t(y) * kScreenW + size_t(x)];
        }
        testsupport::WriteGalleryRgb565(name, strip, int32_t(kScreenW * count), kScreenH);
    }

    testsupport::FakeClock m_clock;
    mgrtest::TestWindow m_window{kScreenW, kScreenH};
    mgrtest::TestSurfaceMgr m_mgr;
    Trace m_trace;
    Maker m_maker{&m_trace};
    AnimatedMaker m_animatedMaker;
    GuiRoot* m_root = nullptr;
};

} // namespace uitest
