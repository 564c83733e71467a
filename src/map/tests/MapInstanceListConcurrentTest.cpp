// Map instances are created and destroyed on the UI thread while other threads (the map-image export)
// look them up by id: every lookup answers an instance that was added or null, and the change counter
// counts every add and removal (the thread sanitizer checks the accesses).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "map/MapInstanceList.h"
#include "testsupport/PassCount.h"

namespace {

constexpr int kRounds = 4000;
constexpr int kInstances = 4;
constexpr int kReaders = 2;
// The adds and removals wait for a reader's pass this often, so that lookups and changes interleave.
constexpr int kRoundsPerPass = 40;

TEST(MapInstanceListConcurrentTest, LookupsRunBesideAddsAndRemovals) {
    MapInstanceList list;
    MapInstance instances[kInstances];
    std::atomic<bool> done{false};
    std::atomic<int> strays{0};
    testsupport::PassCount passes;
    std::vector<std::thread> readers;
    for (int r = 0; r < kReaders; ++r)
        readers.emplace_back([&] {
            while (!done.load()) {
                for (int32_t id = 0; id <= kInstances + 1; ++id) {
                    MapInstance* found = list.GetById(id);
                    if (found && (found < instances || found >= instances + kInstances)) ++strays;
                }
                passes.Add();
            }
        });
    int seen = 0;
    int round = 0;
    for (; round < kRounds && (round % kRoundsPerPass != 0 || passes.WaitPast(&seen)); ++round) {
        const uint32_t slot = list.Add(&instances[round % kInstances]);
        EXPECT_NE(slot, MapInstanceList::kFailed);
        if (slot == MapInstanceList::kFailed) break;
        if (round % 2) list.Remove(slot);
    }
    done = true;
    for (std::thread& t : readers)
        t.join();
    ASSERT_EQ(round, kRounds) << "the readers stopped reading";
    EXPECT_EQ(strays.load(), 0);
    EXPECT_EQ(list.ChangeCount(), uint32_t(kRounds + kRounds / 2));
}

} // namespace
