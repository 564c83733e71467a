// The drawing thread steps and composites animated widgets' layers while the user-interface thread
// starts, stops, reloads and prepares them (also run under ThreadSanitizer).
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "AnimatedFixture.h"

namespace {

using namespace uitest;

class AnimatedWidgetConcurrent : public AnimatedTest {};

// The fifty widgets tile the dialog ten to a row, each 12 by 30: number 37 sits at x = 7 * 12 =
// 84, y = 3 * 30 = 90. The count is taken before the first motion, so fifty more at the end shows
// that restarting, stopping and reloading neither add nor drop a layer.
TEST_F(AnimatedWidgetConcurrent, TheDrawingThreadStepsFiftyLayersWhileTheUserInterfaceThreadDrivesThem) {
    constexpr int kLayers = 50;
    std::string sections;
    for (int i = 0; i < kLayers; ++i)
        sections += "[a" + std::to_string(i) + "]\n\"widget\"=\"animated\"\n\"rect\"=\"" + std::to_string(i % 10 * 12) +
                    " " + std::to_string(i / 10 * 30) + " 12 30\"\n";
    QorWidget* d = ShowDialog(sections);
    ASSERT_NE(d, nullptr);
    std::vector<TestAnimated*> layers;
    for (int i = 0; i < kLayers; ++i) {
        const std::string digits = std::to_string(i);
        const std::u16string name = u"a" + std::u16string(digits.begin(), digits.end());
        layers.push_back(static_cast<TestAnimated*>(d->FindChild(W(name.c_str()), false)));
        ASSERT_NE(layers.back(), nullptr);
    }
    const uint32_t before = m_mgr.LayerCount();
    for (TestAnimated* a : layers)
        a->StartMotion(Motion(MotionMode::kNone, 0, 0));
    // Frames are let loose only once all layers are started, so the setup and the lookups above
    // run without the drawing thread's steps.
    m_mgr.threadFrames = true;
    std::mt19937 random(50);
    const MotionStepFunction steps[] = {StepWhole, StepQuarter, StepEighth};
    for (int round = 0; round < 300; ++round) {
        TestAnimated* a = layers[random() % kLayers];
        switch (random() % 5) {
        case 0: a->Stop(); break;
        case 1: a->Reload(); break;
        case 2: a->SetState(WidgetState::kNeedsRedraw, true); break;
        default:
            // Modes 0 to 5 are drawn, distances from -30 to 30 and periods of 0 to 2, short
            // against the clock's 1 to 4 a round.
            a->StartMotion(Motion(int32_t(random() % 6), int32_t(random() % 61) - 30, int32_t(random() % 61) - 30,
                                  steps[random() % 3], int32_t(random() % 3), uint8_t(random() % 2)));
        }
        m_root->UpdateScreen();
        m_clock.Advance(1 + random() % 4);
        m_mgr.Signal();
    }
    EXPECT_EQ(m_mgr.LayerCount(), before + uint32_t(kLayers));
    m_mgr.threadFrames = false;
    // The fixture counts a tick only off the thread that made the widget, so a sum above zero
    // cannot come from this thread.
    int ticks = 0;
    for (TestAnimated* a : layers)
        ticks += a->ticks;
    EXPECT_GT(ticks, 0) << "the drawing thread stepped layers";
    for (TestAnimated* a : layers) {
        a->Stop();
        EXPECT_FALSE(a->IsBusy());
        a->Detach();
        EXPECT_FALSE(a->IsRegistered());
    }
    EXPECT_EQ(m_mgr.LayerCount(), before);
    EXPECT_GE(int32_t(m_mgr.FramesDone()), m_mgr.OutstandingRequests()) << "nothing left to wait for";
}

} // namespace
