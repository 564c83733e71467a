// A screen thread reads the shown list while the traffic receiver's thread hands events in and takes
// them out again: every read is of a whole event or of a missing one, never of freed memory.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "AlertTestType.h"
#include "testsupport/UtilityModuleKeeper.h"

using namespace alerttest;

namespace {

constexpr int32_t kAll = AlertState::kNew | AlertState::kSeen | AlertState::kAvoided;
constexpr int kRounds = 300;

TEST(AlertConcurrentTest, ShownEventsReadWhileTheProducerRemovesThemAreWholeOrMissing) {
    testsupport::KeepUtilityModuleUp();
    TestAlertType type;
    std::atomic<bool> done{false};
    std::atomic<int> missing{0};
    std::atomic<int> whole{0};
    std::thread screen([&] {
        TrafficEvent out;
        while (!done.load()) {
            type.FilterEvents(true, kAll, false);
            const int32_t n = type.ShownCount();
            for (int32_t i = 0; i <= n; ++i) {
                if (!type.GetEvent(i, &out)) {
                    ++missing;
                    continue;
                }
                // A whole copy: its texts agree with each other.
                EXPECT_EQ(std::string(out.descriptionText.GetNarrowText()),
                          std::string(out.locationText.GetNarrowText()));
                ++whole;
            }
        }
    });
    for (int round = 0; round < kRounds; ++round) {
        const std::string text = "jam " + std::to_string(round);
        TrafficEvent event = Report(0, LatitudeSpan(round), text.c_str());
        event.locationText.AssignNarrow(text.c_str());
        event.locationPoints.Append(GeoPoint{round, round});
        type.AddEvent(event);
        if (round % 3 == 2) {
            type.RemoveEventAt(0);
            type.RemoveEventAt(1);
        }
        if (round % 50 == 49) type.ClearEvents();
    }
    done.store(true);
    screen.join();
    EXPECT_GT(whole.load() + missing.load(), 0);
}

} // namespace
