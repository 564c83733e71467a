// Lookups on drawing threads while another thread inserts, evicts and clears, as event 36 and the
// routing server's polygon do: every item found is whole (the thread sanitizer checks the accesses).
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "dqorutil/CHeap.h"
#include "map/PolygonCache.h"
#include "testsupport/mapsketch/InstalledMapSet.h"
#include "testsupport/PassCount.h"

namespace {

constexpr uint32_t kKeys = 16;
constexpr int kRounds = 3000;
constexpr uint32_t kItemBytes = 256;
constexpr int kReaders = 2;
// The inserts wait for a reader's pass this often, so that lookups and changes interleave.
constexpr int kRoundsPerPass = 30;

// The item of a key: its bytes after the count all hold the key.
PolygonItem* ItemOf(uint32_t key) {
    auto* buffer = static_cast<uint8_t*>(AllocBlock(kItemBytes, nullptr, true, false));
    std::memset(buffer, int(key), kItemBytes);
    std::memset(buffer, 0, PolygonItem::kCountBytes);
    return PolygonItem::Create(buffer, kItemBytes);
}

TEST(PolygonCacheConcurrentTest, LookupsRunBesideInsertsEvictionsAndClears) {
    testsupport::InstalledMapSet settings; // the learned average goes to a store of its own
    PolygonCache cache;
    // Room for half the keys: inserts keep evicting.
    ASSERT_TRUE(cache.Init(kItemBytes * kKeys / 2, int32_t(kItemBytes)));
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};
    testsupport::PassCount passes;
    std::vector<std::thread> readers;
    for (int r = 0; r < kReaders; ++r) {
        readers.emplace_back([&, r] {
            PolygonRef ref;
            for (uint32_t i = uint32_t(r); !done.load(std::memory_order_acquire); ++i) {
                const uint32_t key = i % kKeys;
                if (key == 0) passes.Add();
                if (!cache.Find(key, ref)) continue;
                const uint8_t* bytes = ref.Item()->Base();
                if (bytes[PolygonItem::kCountBytes] != key || bytes[kItemBytes - 1] != key) ++wrong;
            }
        });
    }
    int seen = 0;
    int round = 0;
    for (; round < kRounds && (round % kRoundsPerPass != 0 || passes.WaitPast(&seen)); ++round) {
        const uint32_t key = uint32_t(round) % kKeys;
        PolygonItem* item = ItemOf(key);
        cache.Insert(key, item);
        item->Release();
        if (round % 97 == 0) cache.Clear();
    }
    done.store(true, std::memory_order_release);
    for (std::thread& t : readers)
        t.join();
    ASSERT_EQ(round, kRounds) << "the readers stopped reading";
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_LE(cache.HeldBytes(), uint64_t(kItemBytes) * kKeys / 2);
}

} // namespace
