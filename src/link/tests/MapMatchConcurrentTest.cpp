// Positions matched on several threads at once while memory pressure lets the prepared grids go: every
// thread gets the answer one thread alone gets (the thread sanitizer checks the shared grids).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "link/MapMatch.h"
#include "link/MatchGrids.h"
#include "testsupport/mapsketch/InstalledMapSet.h"
#include "tools/mapset/MapSetWriter.h"
#include "testsupport/PassCount.h"

namespace {

constexpr int32_t kX = 7420000;
constexpr int32_t kY = 43730000;
constexpr int kThreads = 3;
constexpr int kRounds = 300;

TEST(MapMatchConcurrentTest, ThreadsMatchBesideAClearingThread) {
    RoadNetwork network;
    // Five parallel roads, 700 apart, each bending 40 north at its middle. A position 100 east of
    // the middle and 30 north of a row's base lies about 9 from its own road and over 600 from the
    // others, so each row has one clear answer.
    for (int32_t row = 0; row < 5; ++row) {
        RoadLinkSpec s;
        s.from = network.AddNode(kX - 5000, kY + row * 700);
        s.to = network.AddNode(kX + 5000, kY + row * 700);
        s.shape = {{kX, kY + row * 700 + 40}};
        network.AddLink(s);
    }
    MapSetBuild build;
    ASSERT_EQ(BuildMapSetGrids(network, MapSetBuildOptions(), &build), MapSetBuildResult::kOk);
    testsupport::InstalledMapSet set;
    ASSERT_EQ(set.Install(build), MapSetResult::kOk);
    const NearestLinkSources sources{&set.Indexes(), &set.Manager(), nullptr};

    const auto match = [&](int32_t row, uint16_t* link) {
        GeoPoint point;
        uint32_t grid = 0;
        uint16_t percent = 0;
        uint8_t direction = 0;
        return Link_MatchPosition(kX + 100, kY + row * 700 + 30, 90.0, 30.0, &point, &grid, link, &percent,
                                  &direction, 0, false, sources);
    };
    // Filled before any thread starts and only read afterwards, so it needs no lock.
    uint16_t expected[5];
    for (int32_t row = 0; row < 5; ++row)
        ASSERT_GT(match(row, &expected[row]), 0.0f);

    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};
    std::atomic<int> matched{0};
    testsupport::PassCount clears;
    std::vector<std::thread> threads;
    // Each match after a clearing of the grids, so that matches and clearings interleave.
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            int seen = 0;
            // A wait that fails ends the loop before matched is raised, so the total then falls
            // short of 3 * 300 = 900.
            for (int i = 0; i < kRounds && clears.WaitPast(&seen); ++i, ++matched) {
                // Shifted by the thread number, so in any one round the three threads ask for
                // different rows.
                const int32_t row = (i + t) % 5;
                uint16_t link = 0;
                // Written as a negated comparison so that a score that is no number also counts as
                // wrong.
                if (!(match(row, &link) > 0.0f) || link != expected[row]) ++wrong;
            }
        });
    }
    std::thread clearing([&] {
        while (!done.load(std::memory_order_acquire)) {
            Link_ClearMatchGrids();
            clears.Add();
        }
    });
    // The matching threads must finish before done is set: they wait for new clearings, which stop
    // once the clearing thread sees the flag.
    for (std::thread& t : threads)
        t.join();
    done.store(true, std::memory_order_release);
    clearing.join();
    EXPECT_EQ(matched.load(), kThreads * kRounds) << "the grids were no longer cleared";
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace
