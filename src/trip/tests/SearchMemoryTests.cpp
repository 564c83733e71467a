#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "dqorutil/CEventBus.h"
#include "dqorutil/CPageHeap.h"
#include "dqorutil/DQorUtil.h"
#include "trip/route/SearchMemory.h"

namespace {

constexpr size_t kRegionBytes = 2u << 20;
constexpr size_t kMiB = 1u << 20;

class SearchMemoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(GetEventBus(), nullptr) << "blocks are kept only where pressure can release them";
        SearchMemory::ReleaseKeptBlocks();
    }
    void TearDown() override { SearchMemory::ReleaseKeptBlocks(); }

    // An array of the given bytes, freed at once: the block it leaves.
    const void* FreedArray(size_t bytes) {
        SearchArray<uint8_t> a(m_memory);
        EXPECT_TRUE(a.ResizeForOverwrite(bytes));
        const void* block = a.Data();
        a.Free();
        return block;
    }

    CPageHeap m_heap{kRegionBytes, CSyncLock::kCriticalSection, false};
    SearchMemory m_memory{&m_heap};
};

TEST_F(SearchMemoryTest, AFreedLargeArrayServesTheNextOfNearlyItsSize) {
    struct Case {
        size_t next;
        bool reused;
    };
    const Case cases[] = {
        {4 * kMiB, true},
        {4 * kMiB - kMiB / 2, true},      // seven eighths
        {4 * kMiB - kMiB / 2 - 1, false}, // would hold more than an eighth unused
        {4 * kMiB + 1, false},
        {64 * 1024, false}, // the page heap's
    };
    for (const Case& c : cases) {
        SearchMemory::ReleaseKeptBlocks();
        const void* freed = FreedArray(4 * kMiB);
        EXPECT_EQ(SearchMemory::KeptBytes(), 4 * kMiB);
        SearchArray<uint8_t> next(m_memory);
        ASSERT_TRUE(next.ResizeForOverwrite(c.next));
        EXPECT_EQ(next.Data() == freed, c.reused) << c.next;
        EXPECT_EQ(SearchMemory::KeptBytes(), c.reused ? 0 : 4 * kMiB) << c.next;
    }
}

TEST_F(SearchMemoryTest, SmallArraysStayOnThePageHeapAndLargeOnesAreKeptOnlyUpToTheBounds) {
    SearchArray<uint8_t> small(m_memory), large(m_memory);
    ASSERT_TRUE(small.ResizeForOverwrite(SearchMemory::kSmallestKeptBytes - 1));
    ASSERT_TRUE(large.ResizeForOverwrite(SearchMemory::kSmallestKeptBytes));
    EXPECT_TRUE(m_heap.Holds(small.Data()));
    EXPECT_FALSE(m_heap.Holds(large.Data()));
    small.Free();
    EXPECT_EQ(SearchMemory::KeptBytes(), 0u);

    // More blocks than are kept: the oldest go.
    for (uint32_t i = 0; i <= SearchMemory::kKeptBlocks; ++i)
        FreedArray(kMiB + i);
    size_t kept = 0;
    for (uint32_t i = 1; i <= SearchMemory::kKeptBlocks; ++i)
        kept += kMiB + i;
    EXPECT_EQ(SearchMemory::KeptBytes(), kept);

    // More bytes than are kept: the new block pushes the others out; one past the bound is not kept.
    FreedArray(SearchMemory::kKeptBytes - kMiB);
    EXPECT_EQ(SearchMemory::KeptBytes(), SearchMemory::kKeptBytes - kMiB);
    FreedArray(SearchMemory::kKeptBytes + 1);
    EXPECT_EQ(SearchMemory::KeptBytes(), SearchMemory::kKeptBytes - kMiB);
}

TEST_F(SearchMemoryTest, MemoryPressureGivesTheKeptBlocksBack) {
    FreedArray(3 * kMiB);
    FreedArray(kMiB);
    ASSERT_EQ(SearchMemory::KeptBytes(), 4 * kMiB);
    GetEventBus()->Send(kEventMemoryPressure, nullptr);
    EXPECT_EQ(SearchMemory::KeptBytes(), 0u);
    // A grown array moves out of its kept block like any other.
    SearchArray<int32_t> a(m_memory);
    ASSERT_TRUE(a.Resize(kMiB / sizeof(int32_t)));
    a[0] = 7;
    ASSERT_TRUE(a.Reserve(2 * kMiB));
    EXPECT_EQ(a[0], 7);
}

TEST_F(SearchMemoryTest, ConcurrentLevelsNeverShareAKeptBlock) {
    // Levels built on several threads at once free and take blocks of the same sizes: a block handed
    // to two arrays would show as the other thread's pattern in one of them.
    constexpr int kThreads = 4;
    constexpr int kRounds = 20;
    constexpr size_t kWords = (SearchMemory::kSmallestKeptBytes + 4096) / sizeof(uint32_t);
    std::vector<std::thread> threads;
    std::vector<int> mixed(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([this, t, &mixed] {
            for (int round = 0; round < kRounds; ++round) {
                SearchArray<uint32_t> a(m_memory), b(m_memory);
                if (!a.ResizeForOverwrite(kWords) || !b.ResizeForOverwrite(kWords + round)) return;
                const uint32_t mark = uint32_t(t * kRounds + round);
                for (size_t i = 0; i < kWords; ++i)
                    a[i] = b[i] = mark;
                std::this_thread::yield();
                for (size_t i = 0; i < kWords; i += 1024)
                    if (a[i] != mark || b[i] != mark) ++mixed[size_t(t)];
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(mixed[size_t(t)], 0) << t;
    EXPECT_LE(SearchMemory::KeptBytes(), SearchMemory::kKeptBytes);
    EXPECT_GT(SearchMemory::KeptBytes(), 0u);
}

} // namespace
