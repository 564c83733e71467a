// The trail drawn on one thread while another pushes crumbs into the guidance state's trail under its
// lock, as the UI thread's AddPosition does while the map's drawing thread draws: every crumb drawn is
// a whole record of the ring (the ThreadSanitizer tree sees any read outside the lock).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "guidance/GuidanceState.h"
#include "guidance/TrailDrawer.h"
#include "map/tests/OverlayTestSupport.h"

namespace {

// The trail and its heading strokes shown.
class AlwaysTrail final : public TrailDrawer {
public:
    using TrailDrawer::TrailDrawer;

protected:
    int32_t Setting(const char*) override { return 1; }
};

class MapOverlaysConcurrentTest : public maptest::DrawnViewFixture {
protected:
    void SetUp() override {
        Open("Default lineWidth=1 lineKind=1 lineColour=0x808080 alpha=255\n"
             "Trail lineWidth=2 lineKind=1 lineColour=0x000000 fillColour=0xFF0000 fillKind=1 alpha=255\n");
    }
};

TEST_F(MapOverlaysConcurrentTest, TheTrailDrawsWhilePositionsArrive) {
    GuidanceState state;
    AlwaysTrail trail(&state);
    trail.SetView(&view);
    constexpr int kFixes = 2000;
    std::atomic<bool> done{false};
    std::thread feeder([&] {
        for (int i = 0; i < kFixes; ++i) {
            PositionFix fix;
            fix.x = maptest::kMonacoX - 1000 + (i % 400) * 5;
            fix.y = maptest::kMonacoY + (i % 400) * 2;
            fix.speed = 30.0 + i % 90;
            fix.course = double(i % 360);
            CLockGuard hold(state.trailLock);
            state.trail.Push(&fix);
        }
        done.store(true);
    });
    int frames = 0;
    uint32_t most = 0;
    while (!done.load() || frames == 0) {
        Blank();
        trail.Draw(context);
        most = std::max(most, trail.DrawnCrumbs());
        ++frames;
    }
    feeder.join();
    trail.Draw(context);
    EXPECT_LE(most, GuidanceState::kTrailCapacity);
    EXPECT_EQ(state.trail.records.Count(), GuidanceState::kTrailCapacity);
    EXPECT_GT(trail.DrawnCrumbs(), 0u);
}

} // namespace
