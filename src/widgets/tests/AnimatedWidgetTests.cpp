// Animated widgets: the motions' steps, promotion at the root's cycle, the slide geometry, stopping,
// reloading, the z key, the redraw deferral, compositing and a layer surface that cannot be made.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "AnimatedFixture.h"

namespace {

using namespace uitest;
using namespace WidgetState;

// The distances one axis moves, step by step, until nothing remains.
std::vector<int32_t> AxisSteps(MotionStepFunction f, int32_t remaining, bool magnitude) {
    // The step function proposes a distance and the clamp corrects it: for 5 under StepQuarter the
    // steps are 2, 2 and 1, leaving 3, 1 and 0. A step of 0 would never end the loop, so the count
    // is capped, well above the 32768 steps that the longest distance tested here needs at one
    // pixel each.
    std::vector<int32_t> steps;
    while (remaining != 0 && steps.size() < 70000) {
        const int32_t s = ClampMotionStep(remaining, f(remaining), magnitude);
        steps.push_back(s);
        remaining -= s;
    }
    return steps;
}

TEST(WidgetMotionSteps, EaseOutAtLeastTwoPixelsAndNeverPastTheRemainder) {
    EXPECT_EQ(AxisSteps(StepQuarter, 5, false), (std::vector<int32_t>{2, 2, 1}));
    EXPECT_EQ(AxisSteps(StepQuarter, 1, false), (std::vector<int32_t>{1}));
    EXPECT_EQ(AxisSteps(StepEighth, -20, false), std::vector<int32_t>(10, -2));
    // The lowest 16-bit value has no positive counterpart in 16 bits, so it shows that the sign
    // handling survives the extreme.
    EXPECT_EQ(AxisSteps(StepWhole, -32768, false), (std::vector<int32_t>{-32768}));
    // The scroll motion's magnitude first: a quarter of -1 is 0, which still moves one pixel back.
    EXPECT_EQ(AxisSteps(StepQuarter, -1, true), (std::vector<int32_t>{-1}));
    // Four steps of -2 cover 8 of the 9 pixels; the last one takes the single pixel left, below
    // the usual minimum of two.
    EXPECT_EQ(AxisSteps(StepQuarter, -9, true), (std::vector<int32_t>{-2, -2, -2, -2, -1}));
    for (MotionStepFunction f : {StepWhole, StepQuarter, StepEighth})
        for (int32_t r : {-32768, -32767, -3, -2, 2, 3, 32767}) {
            const std::vector<int32_t> steps = AxisSteps(f, r, false);
            int64_t sum = 0;
            for (size_t i = 0; i < steps.size(); ++i) {
                sum += steps[i];
                // The last step is exempt from the minimum, since it takes whatever remains, which
                // may be one pixel.
                if (i + 1 < steps.size()) {
                    EXPECT_GE(std::abs(steps[i]), 2) << r;
                }
            }
            EXPECT_EQ(sum, r);
        }
}

class AnimatedWidgetTest : public AnimatedTest {};

// Per step and axis, how far the motion moved what it moves: both source edges (scroll), one edge
// (reveal, hide; the sum of the two edges does not care whether normalising swapped them) or the draw
// offset (slides).
struct Moved {
    int32_t x;
    int32_t y;
};

// Works on the sum of opposite edges. A scroll moves both edges alike, so the sum changes by twice
// the distance: edges 0 and 60 going to 3 and 63 change it by 6, which is halved to 3. Reveal and
// hide move one edge, so the change is the distance itself.
Moved MovedBy(int32_t mode, const Rect& before, const Rect& after, RectPoint offsetBefore, RectPoint offsetAfter) {
    const int32_t dx = (after.left + after.right) - (before.left + before.right);
    const int32_t dy = (after.top + after.bottom) - (before.top + before.bottom);
    switch (mode) {
    case MotionMode::kScroll: return {dx / 2, dy / 2};
    case MotionMode::kReveal: return {dx, dy};
    // A hide's vertical edge runs against the sign of its remainder; negating the change lets the
    // caller compare the total with the distance it asked for.
    case MotionMode::kHide: return {dx, -dy};
    default: return {offsetAfter.x - offsetBefore.x, offsetAfter.y - offsetBefore.y};
    }
}

TEST_F(AnimatedWidgetTest, EveryModeCoversItsRemainderInStepsOfAtLeastTwoByItsAxisRule) {
    TestAnimated* a = ShowAnimated();
    ASSERT_NE(a, nullptr);
    std::mt19937 random(79);
    std::uniform_int_distribution<int32_t> distance(-400, 400);
    for (int32_t mode = MotionMode::kScroll; mode <= MotionMode::kSlideOut; ++mode)
        for (MotionStepFunction f : {StepWhole, StepQuarter, StepEighth})
            for (int round = 0; round < 6; ++round) {
                // The first round is fixed at 10 by 10 so that both axes surely have a way to go;
                // the others reach up to 400 either way, far more than the widget's 60 by 30.
                const int32_t rx = round == 0 ? 10 : distance(random), ry = round == 0 ? 10 : distance(random);
                a->StartMotion(Motion(mode, rx, ry, f));
                // Preparing directly, without the root's cycle, makes the pending motion current;
                // the loop below then takes each step by hand.
                a->Prepare();
                std::vector<int32_t> xs, ys;
                bool yBeforeXDone = false;
                int ticks = 0;
                // The counter is raised only when the motion is unfinished, so after a normal end
                // it equals the steps taken. An axis needs at most 400 / 2 = 200 steps, so even
                // two axes in turn stay far below the limit.
                while (!a->IsFinished() && ticks++ < 2000) {
                    const Rect source = a->SourceRect();
                    const RectPoint offset = a->DrawOffset();
                    a->OnTimer();
                    const Moved m = MovedBy(mode, source, a->SourceRect(), offset, a->DrawOffset());
                    if (m.x != 0) xs.push_back(m.x);
                    if (m.y != 0) ys.push_back(m.y);
                    if (mode <= MotionMode::kHide) {
                        EXPECT_TRUE(m.x == 0 || m.y == 0) << "one axis a step";
                        // The remainder is read after the step: a vertical move while horizontal
                        // distance is still left breaks the rule that x is completed first.
                        if (m.y != 0 && a->CurrentMotion().remaining[0] != 0) yBeforeXDone = true;
                    }
                }
                const std::string what = "mode " + std::to_string(mode) + " (" + std::to_string(rx) + ", " +
                                         std::to_string(ry) + ")";
                ASSERT_TRUE(a->IsFinished()) << what;
                EXPECT_FALSE(yBeforeXDone) << what;
                for (const std::vector<int32_t>* axis : {&xs, &ys}) {
                    int32_t sum = 0;
                    for (size_t i = 0; i < axis->size(); ++i) {
                        sum += (*axis)[i];
                        if (i + 1 < axis->size()) {
                            EXPECT_GE(std::abs((*axis)[i]), 2) << what;
                        }
                    }
                    EXPECT_EQ(sum, axis == &xs ? rx : ry) << what;
                }
                // Slides step both axes in the same tick, so the longer axis decides the count:
                // remainders of 5 and 1 under StepQuarter need 3 and 1 steps, hence 3 ticks.
                if (mode >= MotionMode::kSlideIn) {
                    EXPECT_EQ(ticks, int(std::max(AxisSteps(f, rx, false).size(), AxisSteps(f, ry, false).size())))
                        << what << ": both axes every step";
                }
                a->Stop();
            }
}

TEST_F(AnimatedWidgetTest, ASlideInStartsAWidgetAwayAndArrivesAtItsPlace) {
    TestAnimated* a = ShowAnimated("20 40 60 30");
    ASSERT_NE(a, nullptr);
    // The remainder is the way still to go, so the picture starts at its negative: -30 remaining
    // gives an offset of 30, and the single whole step brings it to 30 - 30 = 0.
    a->StartMotion(Motion(MotionMode::kSlideIn, 0, -30, StepWhole));
    EXPECT_TRUE(a->MotionPending());
    EXPECT_TRUE(m_root->PrepareRequested());
    a->Prepare();
    EXPECT_EQ(a->DrawOffset().x, 0);
    EXPECT_EQ(a->DrawOffset().y, 30);
    // Both rectangles are relative to the widget, not the screen: its place at 20, 40 does not
    // appear in them, only its size of 60 by 30.
    const Rect source = a->SourceRect(), layer = a->LayerRect();
    EXPECT_EQ(std::vector<int32_t>({source.left, source.top, source.right, source.bottom}),
              (std::vector<int32_t>{0, 0, 60, 30}));
    EXPECT_EQ(std::vector<int32_t>({layer.left, layer.top, layer.right, layer.bottom}),
              (std::vector<int32_t>{0, 0, 60, 30}));
    a->OnTimer();
    EXPECT_EQ(a->DrawOffset().y, 0);
    EXPECT_TRUE(a->IsFinished()) << "one tick under StepWhole";
    EXPECT_EQ(a->CurrentMotion().period, WidgetMotion::kNoTimer);
    EXPECT_TRUE(m_root->PrepareRequested()) << "the finish asks the root to prepare";

    // A slide out starts in place; nothing left to go finishes at the first step.
    a->StartMotion(Motion(MotionMode::kSlideOut, 0, 0));
    a->Prepare();
    EXPECT_FALSE(a->IsFinished());
    a->OnTimer();
    EXPECT_TRUE(a->IsFinished());
}

TEST_F(AnimatedWidgetTest, TheIdleModeAndUnknownModesNeverMoveOrFinish) {
    TestAnimated* a = ShowAnimated();
    ASSERT_NE(a, nullptr);
    // StepWhole would take all 10 pixels at the first tick, so a mode that wrongly moved would
    // show at once, both in the source edge and in the remainder.
    for (int32_t mode : {0, 6, -1}) {
        a->StartMotion(Motion(mode, 10, 10, StepWhole, 0));
        a->Prepare();
        const Rect source = a->SourceRect();
        for (int i = 0; i < 50; ++i)
            a->OnTimer();
        EXPECT_FALSE(a->IsFinished()) << mode;
        EXPECT_EQ(a->SourceRect().left, source.left) << mode;
        EXPECT_EQ(a->CurrentMotion().remaining[0], 10) << mode;
        // A period of 0 still leaves the drawing thread a pause between steps.
        EXPECT_NE(a->DueTick(), platform::GetTickCount()) << mode;
        a->Stop();
    }
}

TEST_F(AnimatedWidgetTest, OnlyTheLastMotionStartedBeforeTheCycleRuns) {
    TestAnimated* a = ShowAnimated("20 40 60 30");
    ASSERT_NE(a, nullptr);
    a->StartMotion(Motion(MotionMode::kSlideIn, 60, 0));
    // The second start replaces the pending motion instead of queueing behind it. Had the first
    // one run, its 60 pixels would appear in the horizontal remainder or offset checked below.
    a->StartMotion(Motion(MotionMode::kSlideIn, 0, 30, StepWhole));
    m_root->UpdateScreen();
    EXPECT_FALSE(a->MotionPending());
    EXPECT_EQ(a->CurrentMotion().remaining[0], 0);
    EXPECT_EQ(a->DrawOffset().x, 0);
    EXPECT_TRUE(a->IsRegistered());
}

TEST_F(AnimatedWidgetTest, StopFreezesTheLayerAndReloadPutsTheWidgetBackInPlace) {
    TestAnimated* a = ShowAnimated("20 40 60 30");
    ASSERT_NE(a, nullptr);
    a->StartMotion(Motion(MotionMode::kSlideIn, 0, -30, StepEighth));
    m_root->UpdateScreen();
    EXPECT_TRUE(a->IsLayerActive()) << "active from the present that followed the prepare pass";
    Tick();
    Tick();
    // Two ticks leave the picture strictly between its start at 30 and its place at 0, so a frozen
    // layer can be told from one that was reset or ran to its end.
    const RectPoint offset = a->DrawOffset();
    const Rect source = a->SourceRect();
    ASSERT_GT(offset.y, 0);
    ASSERT_LT(offset.y, 30);
    a->Stop();
    EXPECT_FALSE(a->IsLayerActive());
    EXPECT_FALSE(a->IsBusy());
    Tick();
    EXPECT_EQ(a->DrawOffset().y, offset.y);
    EXPECT_EQ(a->SourceRect().top, source.top);

    a->StartMotion(Motion(MotionMode::kSlideIn, 0, -30, StepEighth));
    m_root->UpdateScreen();
    Tick();
    // Unlike Stop, which keeps the offset reached, Reload drops it to 0 and empties the layer
    // rectangle.
    a->Reload();
    EXPECT_FALSE(a->IsBusy());
    EXPECT_EQ(a->DrawOffset().y, 0);
    const Rect layer = a->LayerRect();
    EXPECT_EQ(layer.right - layer.left, 0);
    EXPECT_EQ(layer.bottom - layer.top, 0);
}

TEST_F(AnimatedWidgetTest, ZIsClampedWithItsReportAndTheKeyNestsTheAncestorsZ) {
    // Each level fills one hex digit of the key, outermost first: 1 for the dialog, 2 for the
    // group and 3 for the widget give 0x123 in the top three digits. The range of 1 to 15 keeps a
    // value within its digit.
    QorWidget* d = ShowDialog("\"z\"=1\n[g]\n\"widget\"=\"plain\"\n\"z\"=2\n[g\\a]\n\"widget\"=\"animated\"\n\"z\"=3\n");
    auto* a = static_cast<TestAnimated*>(d->FindChild(W(u"a"), true));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->ZOrder(), 0x12300000u);
    struct Case {
        int32_t z;
        uint8_t stored;
        std::string report;
    } cases[] = {
        {0, 1, "QorWidget::SetZ() -- Z order value below minimum (1)."},
        {16, 15, "QorWidget::SetZ() -- Z order value above maximum (15)."},
        {-1, 15, "QorWidget::SetZ() -- Z order value above maximum (15)."},
        {7, 7, ""},
    };
    // Only the widget's own digit, at bit 20, may change: 7 gives 0x12700000. A z of -1 ends at 15
    // with the above-maximum report, as it would in an unsigned comparison, not at the minimum
    // like 0.
    for (const Case& c : cases) {
        a->SetZ(c.z);
        EXPECT_EQ(a->Z(), c.stored) << c.z;
        EXPECT_EQ(a->ZOrder(), 0x12000000u | uint32_t(c.stored) << 20) << c.z;
        ExpectReports(c.report.empty() ? std::vector<std::string>{}
                                       : std::vector<std::string>{"[dlg\\g\\a]\n" + c.report});
    }
}

TEST_F(AnimatedWidgetTest, ARedrawDuringAMotionIsRenderedIntoTheLayerAtTheNextCycle) {
    TestAnimated* a = ShowAnimated("20 40 60 30");
    ASSERT_NE(a, nullptr);
    a->StartMotion(Motion(MotionMode::kSlideIn, 0, -30, StepEighth, 10, 1));
    m_root->UpdateScreen();
    // Taken after the first cycle, so that paints made while showing the widget and starting the
    // motion do not count.
    const int paints = a->paints;
    a->SetState(kNeedsRedraw, true);
    EXPECT_FALSE(a->TakeRedraw()) << "the layer takes the redraw";
    EXPECT_TRUE(a->RenderRequested());
    EXPECT_TRUE(m_root->RenderRequested());
    a->RenderIfRequested();
    EXPECT_FALSE(a->RenderRequested());
    EXPECT_EQ(a->paints, paints + 1) << "painted once, into the layer";

    // Through the root: a redraw while busy is no repaint of the screen.
    a->SetState(kNeedsRedraw, true);
    // False means that the screen was not repainted, while the paint count still rises by one: the
    // cycle rendered the layer only.
    EXPECT_FALSE(m_root->UpdateScreen());
    EXPECT_EQ(a->paints, paints + 2);
    EXPECT_FALSE(a->RenderRequested());
}

TEST_F(AnimatedWidgetTest, TheFinishedMotionIsToldAtTheNextPrepareAndVisibilityFollowsTheTopDialog) {
    TestAnimated* a = ShowAnimated("20 40 60 30");
    ASSERT_NE(a, nullptr);
    // The last argument turns animating off, so whether the layer is drawn follows the dialog's
    // visibility in the checks below.
    a->StartMotion(Motion(MotionMode::kSlideIn, 0, -30, StepWhole, 10, 0));
    m_root->UpdateScreen();
    Tick();
    EXPECT_TRUE(a->IsFinished());
    // The step that ends the motion only marks it finished; the widget's callback waits for the
    // root's next cycle.
    EXPECT_EQ(a->finishedCalls, 0);
    m_root->UpdateScreen();
    EXPECT_EQ(a->finishedCalls, 1);
    EXPECT_TRUE(a->DrawEnabled()) << "visible on the top dialog";
    a->GetDialog(0)->SetState(kVisible, false);
    a->Prepare();
    EXPECT_FALSE(a->DrawEnabled()) << "a hidden dialog's layer is not drawn";
    // An animating motion keeps its layer drawn until it finishes.
    a->StartMotion(Motion(MotionMode::kSlideIn, 0, -30, StepEighth, 10, 1));
    a->Prepare();
    EXPECT_TRUE(a->DrawEnabled());
}

TEST_F(AnimatedWidgetTest, ASlideIsCompositedOverTheScreenFrameByFrame) {
    // Green on the screen image, red in the layer.
    TestAnimated* a = ShowAnimated("20 40 60 30");
    ASSERT_NE(a, nullptr);
    // The fixture has already painted the widget green on the screen. The redraw is requested
    // after the motion started, so the new colour goes into the layer. Colours hold red in the low
    // byte, so 0x0000FF appears as 0xF800 on the 16-bit screen.
    a->colour = 0x0000FF;
    a->StartMotion(Motion(MotionMode::kSlideIn, 0, -30, StepQuarter, 10, 1));
    a->SetState(kNeedsRedraw, true);
    m_root->UpdateScreen();
    const size_t first = m_mgr.Presents();
    int frames = 0;
    std::vector<int32_t> offsets;
    // Thirty pixels in steps of at least two take no more than 15 ticks, so the bound of 40 only
    // stops a motion that never ends.
    while (!a->IsFinished() && frames++ < 40) {
        Tick();
        m_mgr.DrawLayers(true);
        m_mgr.Present();
        offsets.push_back(a->DrawOffset().y);
        // The picture's top edge is where the offset puts it; the widget's frame clips the rest.
        const int32_t top = 40 + a->DrawOffset().y;
        const uint16_t red565 = 0xF800, green565 = 0x07E0;
        // The widget covers rows 40 to 69. At an offset of 30 the picture would begin at row 70
        // and is clipped away entirely, so there is no edge to look at; at an offset of 0 the row
        // above lies outside the widget.
        if (top < 70) {
            EXPECT_EQ(ScreenPixel(30, top), red565) << "offset " << a->DrawOffset().y;
            if (top > 40) {
                EXPECT_EQ(ScreenPixel(30, top - 1), green565) << "offset " << a->DrawOffset().y;
            }
        }
    }
    ASSERT_TRUE(a->IsFinished());
    EXPECT_EQ(offsets.back(), 0);
    // The first and the last pixel of the widget: 20 + 60 - 1 = 79 and 40 + 30 - 1 = 69.
    EXPECT_EQ(ScreenPixel(20, 40), 0xF800);
    EXPECT_EQ(ScreenPixel(79, 69), 0xF800);
    WriteFrames("widgets_slide_in.png", first);
}

TEST_F(AnimatedWidgetTest, ALayerSurfaceThatCannotBeMadeEndsTheMotionAndTheWidgetPaintsNormally) {
    TestAnimated* a = ShowAnimated("20 40 60 30");
    ASSERT_NE(a, nullptr);
    // Set only after the widget was shown, so the failure meets the layer's surface and not the
    // setup.
    m_mgr.failSurfaces = true;
    a->StartMotion(Motion(MotionMode::kSlideIn, 0, -30, StepQuarter, 10, 1));
    a->SetState(kNeedsRedraw, true);
    const int paints = a->paints;
    EXPECT_TRUE(m_root->UpdateScreen()) << "the screen is painted in the same cycle";
    EXPECT_FALSE(a->IsBusy());
    EXPECT_EQ(a->paints, paints + 1);
    EXPECT_GE(int32_t(m_mgr.FramesDone()), m_mgr.OutstandingRequests()) << "WaitForAnimations would not wait";

    // Found missing by the drawing thread instead: given up at the next cycle.
    a->StartMotion(Motion(MotionMode::kSlideIn, 0, -30, StepQuarter, 10, 1));
    m_root->UpdateScreen();
    Tick();
    // The drawing pass only marks the motion finished; the widget stays to be released by the
    // root's cycle that follows.
    m_mgr.DrawLayers(true);
    EXPECT_TRUE(a->IsFinished());
    m_root->UpdateScreen();
    EXPECT_FALSE(a->IsBusy());
    EXPECT_GE(int32_t(m_mgr.FramesDone()), m_mgr.OutstandingRequests());
}

TEST_F(AnimatedWidgetTest, DetachTakesTheLayerOutOfTheManagerAndTheRoot) {
    TestAnimated* a = ShowAnimated();
    ASSERT_NE(a, nullptr);
    const uint32_t before = m_mgr.LayerCount();
    a->StartMotion(Motion(MotionMode::kSlideIn, 0, -30));
    // A repeated start must not register the layer again, so the count rises by one, not two.
    a->StartMotion(Motion(MotionMode::kSlideIn, 0, -30));
    EXPECT_EQ(m_mgr.LayerCount(), before + 1);
    a->Detach();
    EXPECT_FALSE(a->IsRegistered());
    EXPECT_EQ(m_mgr.LayerCount(), before);
    // The motion was still pending when the widget was detached. This cycle has no expectation of
    // its own; it has to run through without the widget.
    m_root->UpdateScreen();
}

} // namespace
