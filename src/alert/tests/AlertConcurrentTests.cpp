// A screen thread reads the shown list while the traffic receiver's thread hands events in and takes
// them out again: every read is of a whole event or of a missing one, never of freed memory.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "AlertTestType.h"
#include "testsupport/PassCount.h"
#include "testsupport/UtilityModuleKeeper.h"

using namespace alerttest;

namespace {

constexpr int32_t kAll = AlertState::kNew | AlertState::kSeen | AlertState::kAvoided;
constexpr int kRounds = 300;
// The screen thread's reads the producer outlasts: its rounds go on past kRounds until these were made.
constexpr int kReaderPasses = 30;

TEST(AlertConcurrentTest, ShownEventsReadWhileTheProducerRemovesThemAreWholeOrMissing) {
    testsupport::KeepUtilityModuleUp();
    TestAlertType type;
    std::atomic<bool> done{false};
    testsupport::PassCount passes;
    std::thread screen([&] {
        TrafficEvent out;
        while (!done.load()) {
            type.FilterEvents(true, kAll, false);
            const int32_t n = type.ShownCount();
            for (int32_t i = 0; i <= n; ++i) {
                if (!type.GetEvent(i, &out)) continue; // missing: taken out meanwhile
                // A whole copy: its texts agree with each other.
                EXPECT_EQ(std::string(out.descriptionText.GetNarrowText()),
                          std::string(out.locationText.GetNarrowText()));
            }
            passes.Add();
        }
    });
    // The producer starts once the screen reads, and stops only after the screen read beside it (or, a
    // screen thread that stopped reading, after the generous time-out, failing below).
    const bool reading = passes.WaitFor(1);
    const int before = passes.Count();
    const auto deadline = std::chrono::steady_clock::now() + testsupport::PassCount::kGenerous;
    int round = 0;
    for (; reading && (round < kRounds || passes.Count() < before + kReaderPasses) &&
           std::chrono::steady_clock::now() < deadline;
         ++round) {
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
    ASSERT_TRUE(reading) << "the screen thread never read";
    EXPECT_GE(round, kRounds);
    EXPECT_GE(passes.Count() - before, kReaderPasses)
        << "the screen thread read too little beside the producer";
}

} // namespace
