#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "dqorutil/CEventBus.h"
#include "dqorutil/CHeap.h"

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
    EXPECT_LE(ResidentBytes(), baseline + CHeap::CachedMemoryBound() + kSlackBytes);

    bus.Send(kEventMemoryPressure, nullptr);
    EXPECT_EQ(CHeap::CachedMemory(), 0u);
    EXPECT_LE(ResidentBytes(), baseline + kSlackBytes);
    EXPECT_TRUE(CHeap::CheckConsistency());
    CHeap::SetPoolsInUse(wasInUse);
}
