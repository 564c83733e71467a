#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "config/ConfigStore.h"
#include "dqorutil/CHeap.h"
#include "map/PolygonCache.h"
#include "testsupport/mapsketch/InstalledMapSet.h"

namespace {

// An item of exactly `size` bytes (a record of no groups, the rest filled with a tag byte).
PolygonItem* Item(uint32_t size, uint8_t tag = 0x5A) {
    auto* buffer = static_cast<uint8_t*>(AllocBlock(size, nullptr, true, false));
    std::memset(buffer, tag, size);
    std::memset(buffer, 0, PolygonItem::kCountBytes);
    return PolygonItem::Create(buffer, size);
}

// Inserts an item under a key and drops the caller's reference.
bool Put(PolygonCache& cache, uint32_t key, uint32_t size, uint8_t tag = 0x5A) {
    PolygonItem* item = Item(size, tag);
    const bool inserted = cache.Insert(key, item);
    item->Release();
    return inserted;
}

bool Has(PolygonCache& cache, uint32_t key) {
    PolygonRef ref;
    return cache.Find(key, ref);
}

int32_t StoredAverage() {
    return GetConfigStore()->GetInt(PolygonCache::kSettingsSection, PolygonCache::kAverageKey);
}

class PolygonCacheTest : public testing::Test {
protected:
    testsupport::InstalledMapSet settings; // a settings store of its own, kept in memory
    PolygonCache cache;
};

TEST_F(PolygonCacheTest, BucketsFollowTheBudgetAndTheAverage) {
    struct Case {
        uint64_t budget;
        int32_t average;
        uint32_t buckets;
    };
    const Case cases[] = {{1000, 50000, 1}, {1000000, 50000, 21}, {1100000, 50000, 23},
                          {1000000, 0, 21}, {1000000, -5, 21},    {1000000, 1000, 1001}};
    for (const Case& c : cases) {
        ASSERT_TRUE(cache.Init(c.budget, c.average));
        EXPECT_EQ(cache.BucketCount(), c.buckets) << c.budget << " / " << c.average;
    }
    // One bucket still works.
    cache.Init(1000, 50000);
    for (uint32_t key = 1; key <= 4; ++key)
        EXPECT_TRUE(Put(cache, key, 100));
    for (uint32_t key = 1; key <= 4; ++key)
        EXPECT_TRUE(Has(cache, key)) << key;
    EXPECT_FALSE(Has(cache, 5));
}

TEST_F(PolygonCacheTest, ASecondInsertOfAKeyKeepsTheFirstItem) {
    cache.Init(1 << 20, 50000);
    EXPECT_TRUE(Put(cache, 7, 100, 0x11));
    EXPECT_FALSE(Put(cache, 7, 200, 0x22));
    PolygonRef ref;
    ASSERT_TRUE(cache.Find(7, ref));
    EXPECT_EQ(ref.Item()->Size(), 100u);
    EXPECT_EQ(cache.EntryCount(), 1u);
    EXPECT_EQ(cache.HeldBytes(), 100u);
}

// Over budget the least recently used go first, a lookup makes an item recent again, and an item
// larger than the whole budget stays alone.
TEST_F(PolygonCacheTest, TheLeastRecentlyUsedGoFirst) {
    cache.Init(1000, 50000);
    for (uint32_t key = 1; key <= 4; ++key)
        Put(cache, key, 250);
    EXPECT_EQ(cache.HeldBytes(), 1000u);
    EXPECT_TRUE(Has(cache, 1)); // 2 is now the oldest
    Put(cache, 5, 250);
    EXPECT_FALSE(Has(cache, 2));
    for (uint32_t key : {1u, 3u, 4u, 5u})
        EXPECT_TRUE(Has(cache, key)) << key;
    Put(cache, 6, 5000);
    EXPECT_EQ(cache.EntryCount(), 1u);
    EXPECT_TRUE(Has(cache, 6));
    EXPECT_EQ(cache.HeldBytes(), 5000u);
    Put(cache, 7, 10);
    EXPECT_FALSE(Has(cache, 6)) << "the large item goes at the next insert";
    EXPECT_TRUE(Has(cache, 7));
}

// The first eviction of the cache writes the average item size, later ones leave the setting alone.
TEST_F(PolygonCacheTest, TheFirstEvictionWritesTheAverageOnce) {
    cache.Init(1000, 50000);
    Put(cache, 1, 400);
    Put(cache, 2, 400);
    EXPECT_EQ(StoredAverage(), 50000) << "no eviction yet";
    Put(cache, 3, 700); // 1500 held over three entries
    EXPECT_EQ(StoredAverage(), 500);
    ASSERT_EQ(Config_SetUserInt(PolygonCache::kSettingsSection, PolygonCache::kAverageKey, 7), 1);
    Put(cache, 4, 900);
    EXPECT_EQ(StoredAverage(), 7);
}

// An item the caller holds outlives its eviction and the clear (the sanitizer build checks the reads).
TEST_F(PolygonCacheTest, AHeldItemStaysValidAfterEvictionAndClear) {
    cache.Init(1000, 50000);
    Put(cache, 1, 600, 0x77);
    PolygonRef held;
    ASSERT_TRUE(cache.Find(1, held));
    Put(cache, 2, 600);
    EXPECT_FALSE(Has(cache, 1));
    cache.Clear();
    EXPECT_EQ(cache.EntryCount(), 0u);
    EXPECT_EQ(cache.HeldBytes(), 0u);
    EXPECT_EQ(held.Item()->Base()[599], 0x77);
    cache.Destroy();
    EXPECT_EQ(held.Item()->Size(), 600u);
    EXPECT_FALSE(Put(cache, 3, 10)) << "a destroyed cache takes nothing";
}

} // namespace
