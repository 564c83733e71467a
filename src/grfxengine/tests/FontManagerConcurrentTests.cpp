// Two graphics contexts' font managers measure and draw on two threads over the shared faces while a
// third thread sends event 37 again and again: the pictures stay those of a quiet run.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include "dqorutil/CEventBus.h"
#include "dqorutil/DQorUtil.h"
#include "grfxengine/FontManager.h"
#include "grfxengine/tests/FontTestRig.h"
#include "testsupport/drawing/MemoryBitmap.h"

namespace {

using testsupport::MemoryBitmap565;

std::vector<uint16_t> DrawLabels(FontManager& fonts, MemoryBitmap565& surface, int32_t size) {
    Rect all = {0, 0, surface.GetWidth(), surface.GetHeight()};
    surface.FillRectColor(&all, 0xFFFFFF, 0, nullptr);
    fonts.SetSize(size);
    const RectPoint at = {80, 20}, p1 = {10, 70}, p2 = {150, 40};
    fonts.DrawText(&at, nullptr, u"Harbour Road 12", -1, false);
    fonts.SetBold(true);
    fonts.DrawTextAlongLine(&p1, &p2, u"Avenue", -1, true);
    fonts.SetBold(false);
    TextSize measured;
    fonts.MeasureText(u"Harbour Road 12", -1, &measured);
    EXPECT_GT(measured.width, 0);
    return surface.Buffer();
}

TEST(FontManagerConcurrentTest, TwoContextsDrawWhileAThirdThreadEmptiesTheCaches) {
    fonttest::RecordingMessageBox box;
    fonttest::FontDevice device;
    device.LinkStandardFonts();
    MemoryBitmap565 surfaceA(160, 90), surfaceB(160, 90);
    FontManager fontsA(&surfaceA), fontsB(&surfaceB);
    const std::vector<uint16_t> quietA = DrawLabels(fontsA, surfaceA, 14);
    const std::vector<uint16_t> quietB = DrawLabels(fontsB, surfaceB, 18);

    std::atomic<int> running{2};
    std::atomic<int> mismatches{0};
    // The drawers start once the first event has gone out, so that the sends overlap the drawing
    // however the threads are scheduled (on a busy machine both drawers could otherwise finish first).
    std::promise<void> firstSent;
    std::shared_future<void> sending = firstSent.get_future().share();
    auto draw = [&](FontManager* fonts, MemoryBitmap565* surface, int32_t size, const std::vector<uint16_t>* quiet) {
        sending.wait();
        for (int round = 0; round < 40; ++round)
            if (DrawLabels(*fonts, *surface, size) != *quiet) ++mismatches;
        --running;
    };
    std::thread a(draw, &fontsA, &surfaceA, 14, &quietA);
    std::thread b(draw, &fontsB, &surfaceB, 18, &quietB);
    int sent = 0;
    std::thread sender([&] {
        while (running.load() > 0) {
            GetEventBus()->Send(FontManager::kCacheEvent, nullptr);
            if (++sent == 1) firstSent.set_value();
            std::this_thread::yield();
        }
    });
    a.join();
    b.join();
    sender.join();
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_GT(sent, 0);
    EXPECT_TRUE(box.shown.empty());
}

} // namespace
