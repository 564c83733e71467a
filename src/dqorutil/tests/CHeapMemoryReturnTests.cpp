#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <future>
#include <random>
#include <thread>
#include <vector>

#include "dqorutil/CEventBus.h"
#include "dqorutil/CHeap.h"
#include "platform/kernel/VirtualMemory.h"

namespace {

constexpr size_t kMiB = size_t(1) << 20;
// What the process may hold beyond the heap's caches after everything is freed: the test's own lists
// and whatever the process heap keeps of the heap's bookkeeping.
constexpr size_t kSlackBytes = 4 * kMiB;

size_t ResidentBytes() {
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (f == nullptr) return 0;
    unsigned long size = 0, resident = 0;
    const int read = std::fscanf(f, "%lu %lu", &size, &resident);
    std::fclose(f);
    return read == 2 ? resident * size_t(sysconf(_SC_PAGESIZE)) : 0;
}

struct Block {
    void* p;
    size_t size;
};

// Every kind of block the heap has: pools, both page heaps and regions of their own.
std::vector<Block> AllocateAndTouch(std::mt19937& random) {
    std::vector<Block> blocks;
    blocks.reserve(40000);
    auto add = [&](size_t size) {
        void* p = CHeap::AllocOrFallback(size, nullptr, false, false);
        std::memset(p, 0x6B, size);
        blocks.push_back({p, size});
    };
    for (int i = 0; i < 30000; ++i)
        add(1 + random() % 2048);
    for (int i = 0; i < 600; ++i)
        add(2049 + random() % 30000);
    for (int i = 0; i < 40; ++i)
        add(32768 + random() % (1 << 20));
    add(3 * kMiB);
    return blocks;
}

} // namespace

TEST(CHeapMemoryReturn, FreedMemoryStaysWithinTheCachesBoundAndGoesBackOnMemoryPressure) {
    const bool wasInUse = CHeap::PoolsInUse();
    CHeap::SetPoolsInUse(true);
    CEventBus bus;
    std::mt19937 random(5);
    // One round first, so that what the heap builds once (reserve caches, lists) is in the baseline.
    for (Block b : AllocateAndTouch(random))
        ProgramFree(b.p);
    CHeap::ReleaseCachedMemory();
    const size_t baseline = ResidentBytes();
    ASSERT_NE(baseline, 0u);

    std::vector<Block> blocks = AllocateAndTouch(random);
    size_t total = 0;
    for (Block b : blocks)
        total += b.size;
    EXPECT_GE(ResidentBytes(), baseline + total / 2);

    std::shuffle(blocks.begin(), blocks.end(), random);
    for (Block b : blocks)
        ProgramFree(b.p);
    EXPECT_LE(CHeap::CachedMemory(), CHeap::CachedMemoryBound());

    bus.Send(kEventMemoryPressure, nullptr);
    EXPECT_EQ(CHeap::CachedMemory(), 0u);
    EXPECT_LE(ResidentBytes(), baseline + kSlackBytes);
    EXPECT_TRUE(CHeap::CheckConsistency());
    CHeap::SetPoolsInUse(wasInUse);
}

namespace {

struct CHeapThreadCacheConcurrent : ::testing::Test {
    bool wasInUse = CHeap::PoolsInUse();
    void SetUp() override { CHeap::SetPoolsInUse(true); }
    void TearDown() override {
        EXPECT_TRUE(CHeap::CheckConsistency());
        CHeap::SetPoolsInUse(wasInUse);
    }
};

constexpr size_t kClass7Bytes = 100;    // a request the 128-byte class serves
constexpr size_t kClass7Stride = 128;   // bytes from one of its blocks to the next
constexpr int kAllocationsToCheck = 200; // several times what a thread's cache holds of one pool

} // namespace

// Frees go through the thread's cache unchecked; the pool checks them later. A pointer freed twice, or
// one of a block the cache holds itself, must still never make a block be handed out twice.
TEST_F(CHeapThreadCacheConcurrent, FreesThatAreNoBlockInUseNeverMakeABlockServeTwice) {
    std::vector<char*> blocks;
    for (int i = 0; i < 10; ++i)
        blocks.push_back(static_cast<char*>(CHeap::Alloc(kClass7Bytes)));
    for (char* b : blocks) {
        CHeap::Free(b);
        CHeap::Free(b);
        CHeap::Free(b - kClass7Stride); // a neighbour: another caller's, the cache's, or free
        CHeap::Free(b + 1);             // inside a block
    }
    std::vector<void*> taken;
    for (int i = 0; i < kAllocationsToCheck; ++i)
        taken.push_back(CHeap::Alloc(kClass7Bytes));
    std::vector<void*> sorted = taken;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "a block was handed out twice";
    EXPECT_TRUE(CHeap::CheckConsistency());
    for (void* p : taken)
        CHeap::Free(p);
}

// What a thread's cache holds goes back when the thread ends, and when memory pressure comes, at the
// thread's next call into the heap.
TEST_F(CHeapThreadCacheConcurrent, AThreadsCacheGoesBackAtItsEndAndAfterMemoryPressure) {
    CHeap::ReleaseCachedMemory();
    const size_t before = platform::ArenaCommittedBytes();
    auto churn = [] {
        std::vector<void*> blocks;
        for (int i = 0; i < 3000; ++i)
            blocks.push_back(CHeap::Alloc(1000));
        for (void* p : blocks)
            CHeap::Free(p);
    };
    std::thread ended(churn);
    ended.join();
    CHeap::ReleaseCachedMemory();
    EXPECT_EQ(platform::ArenaCommittedBytes(), before) << "the ended thread's cache is back";

    std::promise<void> churned, pressureSent, settled;
    std::thread waiting([&] {
        churn();
        churned.set_value();
        pressureSent.get_future().wait();
        CHeap::Free(CHeap::Alloc(16)); // its next call into the heap
        settled.set_value();
    });
    churned.get_future().wait();
    EXPECT_GT(platform::ArenaCommittedBytes(), before) << "the cache still holds its blocks' pages";
    CHeap::ReleaseCachedMemory();
    pressureSent.set_value();
    settled.get_future().wait();
    CHeap::ReleaseCachedMemory(); // the pages its cache let go, now kept by the pools
    EXPECT_LE(platform::ArenaCommittedBytes(), before + 2 * 4096) << "at most the page of its one block";
    waiting.join();
}

// Requests above the classes are served by page heaps of the threads' own; a block of any of them may
// be resized and freed on any thread, and what they keep of freed pages stays within the one bound.
TEST_F(CHeapThreadCacheConcurrent, PageBlocksOfManyThreadsResizeAndFreeAnywhereWithinOneBound) {
    constexpr int kThreads = 4;
    constexpr int kBlocksEach = 40;
    constexpr size_t kSmallPagesKeep = 256 * 1024; // what the small page heaps keep in all
    CHeap::ReleaseCachedMemory();
    ASSERT_EQ(CHeap::CachedMemory(), 0u);
    std::vector<Block> blocks[kThreads];
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &blocks] {
            std::mt19937 random(unsigned(t) + 17);
            for (int i = 0; i < kBlocksEach; ++i) {
                const size_t size = 2041 + random() % (32767 - 2041);
                auto* p = static_cast<unsigned char*>(CHeap::AllocOrFallback(size, nullptr, false, false));
                std::memset(p, t * kBlocksEach + i, size);
                blocks[t].push_back({p, size});
            }
        });
    for (std::thread& th : threads)
        th.join();
    size_t seed = 0;
    for (std::vector<Block>& list : blocks)
        for (Block& b : list) {
            const auto fill = static_cast<unsigned char>(seed++);
            ASSERT_EQ(CHeap::OwnerOf(b.p), CHeap::kOwnerSmallPageHeap);
            // By a page: in place in the heap that holds it from 16 KiB up, below that moved to this
            // thread's heap.
            const size_t to = b.size < 16384 ? b.size + 4096 : b.size - 4096;
            b.p = CHeap::Realloc(b.p, to, nullptr, false, false);
            const auto* bytes = static_cast<const unsigned char*>(b.p);
            EXPECT_TRUE(std::all_of(bytes, bytes + std::min(b.size, to),
                                    [fill](unsigned char x) { return x == fill; }));
            b.size = to;
        }
    EXPECT_TRUE(CHeap::CheckConsistency());
    for (std::vector<Block>& list : blocks)
        for (Block b : list) {
            ProgramFree(b.p);
            EXPECT_EQ(CHeap::OwnerOf(b.p), CHeap::kOwnerNone);
        }
    EXPECT_LE(CHeap::CachedMemory(), kSmallPagesKeep);
    CHeap::ReleaseCachedMemory();
    EXPECT_EQ(CHeap::CachedMemory(), 0u);
}
