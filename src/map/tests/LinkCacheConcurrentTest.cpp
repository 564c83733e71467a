#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "map/LinkCache.h"

namespace {

bool NoGrid(uint32_t, GridRef&) {
    return false;
}

// A frame holds the cache's lock while it reads the entries; the events that clear the cache come
// from other threads and wait for the frame to end rather than free what it reads.
TEST(LinkCacheConcurrent, ClearsFromOtherThreadsWaitForTheFrame) {
    LinkCache cache(int64_t(1) << 20);
    LinkCacheSources sources;
    sources.openGrid = NoGrid;
    sources.useModuleDefaults = false;
    cache.SetSources(sources);
    for (uint32_t id = 1; id <= 8; ++id) cache.BuildEntry(id, true, false);

    for (int round = 0; round < 20; ++round) {
        cache.Lock();
        std::atomic<bool> started{false};
        std::thread ui([&] {
            started.store(true);
            cache.OnEvent(LinkCache::kEventLanguageChanged, nullptr);
            CDynArray<uint32_t> grids;
            grids.Append(3);
            cache.DropGrids(grids);
        });
        while (!started.load()) std::this_thread::yield();
        // The frame: every entry it found stays whole until it lets go.
        uint32_t seen = 0;
        for (int pass = 0; pass < 200; ++pass) {
            ASSERT_EQ(cache.EntryCount(), 8u);
            for (uint32_t i = 0; i < cache.EntryCount(); ++i) seen += cache.EntryAt(i)->gridId;
        }
        EXPECT_EQ(seen, 200u * 36u);
        cache.Unlock();
        ui.join();
        EXPECT_EQ(cache.EntryCount(), 0u);
        for (uint32_t id = 1; id <= 8; ++id) cache.BuildEntry(id, true, false);
    }
}

} // namespace
