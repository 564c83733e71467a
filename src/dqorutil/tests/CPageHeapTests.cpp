#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "dqorutil/CPageHeap.h"
#include "platform/kernel/VirtualMemory.h"

namespace {

constexpr size_t kPage = 4096;
constexpr size_t kRegion = 2u << 20;

struct PageHeapTest : ::testing::Test {
    CPageHeap heap{kRegion, CSyncLock::kCriticalSection, true};

    size_t RunSize(void* block) {
        size_t size = 0;
        return heap.FindBlock(block, &size) ? size : 0;
    }
};

void Fill(void* p, size_t n, unsigned char seed) {
    auto* b = static_cast<unsigned char*>(p);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<unsigned char>(seed + i * 7);
}

bool Holds(const void* p, size_t n, unsigned char seed) {
    auto* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i)
        if (b[i] != static_cast<unsigned char>(seed + i * 7)) return false;
    return true;
}

bool g_refuse = false;
bool Refuse(size_t) {
    return !g_refuse;
}

} // namespace

TEST_F(PageHeapTest, RequestsTakeWholePagesPlacedOneAfterAnother) {
    struct Case {
        size_t request;
        size_t pages;
    } cases[] = {{1, 1}, {4096, 1}, {4097, 2}, {12288, 3}};
    char* expected = nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        auto* block = static_cast<char*>(heap.Alloc(c.request));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % kPage, 0u);
        if (expected) {
            EXPECT_EQ(block, expected);
        }
        EXPECT_EQ(RunSize(block), c.pages * kPage);
        Fill(block, c.request, 1);
        expected = block + c.pages * kPage;
    }
    EXPECT_TRUE(heap.IsConsistent());
    EXPECT_EQ(heap.RegionCount(), 1u);
}

TEST_F(PageHeapTest, FreeingTheOnlyBlockOfARegionGivesTheRegionBack) {
    void* block = heap.Alloc(5000);
    ASSERT_EQ(heap.RegionCount(), 1u);
    EXPECT_TRUE(heap.Holds(static_cast<char*>(block) + 100000));
    EXPECT_EQ(heap.Free(block), 1);
    EXPECT_EQ(heap.RegionCount(), 0u);
    EXPECT_FALSE(heap.Holds(block));
}

TEST_F(PageHeapTest, FreeOfAnAddressThatStartsNoRunChangesNothing) {
    auto* block = static_cast<char*>(heap.Alloc(3 * kPage));
    EXPECT_EQ(heap.Free(block + kPage), 0);
    EXPECT_EQ(heap.Free(block + 3 * kPage), 0);
    int onStack = 0;
    EXPECT_EQ(heap.Free(&onStack), 0);
    EXPECT_EQ(RunSize(block), 3 * kPage);
    EXPECT_EQ(heap.Free(block), 1);
}

TEST_F(PageHeapTest, GrowingIntoFreePagesStaysAndShrinkingNeverMoves) {
    void* block = heap.Alloc(kPage);
    Fill(block, kPage, 3);
    EXPECT_EQ(heap.Realloc(block, 5 * kPage), block);
    EXPECT_EQ(RunSize(block), 5 * kPage);
    EXPECT_TRUE(Holds(block, kPage, 3));
    std::memset(static_cast<char*>(block) + kPage, 1, 4 * kPage); // the new pages are committed
    void* after = heap.Alloc(kPage);
    const size_t committed = platform::ArenaCommittedBytes();
    EXPECT_EQ(heap.Realloc(block, 2 * kPage), block);
    EXPECT_EQ(platform::ArenaCommittedBytes(), committed - 3 * kPage);
    EXPECT_EQ(heap.Realloc(block, 100), block);
    EXPECT_TRUE(Holds(block, 100, 3));
    EXPECT_TRUE(heap.IsConsistent());
    heap.Free(after);
    heap.Free(block);
}

TEST_F(PageHeapTest, GrowingAgainstTheNextRunMovesTheBytesWithinTheRegionWhenThereIsRoom) {
    void* block = heap.Alloc(kPage);
    void* next = heap.Alloc(kPage);
    Fill(block, kPage, 9);
    void* grown = heap.Realloc(block, 3 * kPage);
    ASSERT_NE(grown, nullptr);
    EXPECT_NE(grown, block);
    EXPECT_EQ(heap.RegionCount(), 1u);
    EXPECT_TRUE(Holds(grown, kPage, 9));
    EXPECT_EQ(RunSize(block), 0u) << "the old run is gone";
    heap.Free(next);
    heap.Free(grown);
    EXPECT_EQ(heap.RegionCount(), 0u);
}

TEST_F(PageHeapTest, GrowingAgainstTheNextRunMovesToAnotherRegionWhenThisOneIsFull) {
    void* block = heap.Alloc(kPage);
    void* rest = heap.Alloc(kRegion - 2 * kPage); // one page stays free at the end
    ASSERT_EQ(heap.RegionCount(), 1u);
    Fill(block, kPage, 5);
    void* grown = heap.Realloc(block, 2 * kPage);
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(heap.RegionCount(), 2u);
    EXPECT_TRUE(Holds(grown, kPage, 5));
    EXPECT_TRUE(heap.IsConsistent());
    heap.Free(rest);
    heap.Free(grown);
    EXPECT_EQ(heap.RegionCount(), 0u);
}

TEST_F(PageHeapTest, AFailedCommitGivesNullAndKeepsTheBlock) {
    void* block = heap.Alloc(kPage);
    Fill(block, kPage, 2);
    g_refuse = true;
    platform::SetVirtualFaultHook(Refuse);
    void* grown = heap.Realloc(block, 4 * kPage);
    void* other = heap.Alloc(kPage);
    platform::SetVirtualFaultHook(nullptr);
    g_refuse = false;
    EXPECT_EQ(grown, nullptr);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(RunSize(block), kPage);
    EXPECT_TRUE(Holds(block, kPage, 2));
    EXPECT_EQ(heap.RegionCount(), 1u);
    heap.Free(block);
}

TEST_F(PageHeapTest, FreedBlocksKeptCommittedServeTheNextAllocationsAndGoOnRequest) {
    heap.SetCacheLimit(4 * kPage);
    void* a = heap.Alloc(2 * kPage);
    void* b = heap.Alloc(3 * kPage);
    Fill(a, 2 * kPage, 1);
    const size_t committed = platform::ArenaCommittedBytes();
    EXPECT_EQ(heap.Free(a), 1);
    EXPECT_EQ(heap.Free(b), 1);
    // b does not fit beside a under the limit: the older one goes.
    EXPECT_EQ(heap.CachedBytes(), 3 * kPage);
    EXPECT_EQ(platform::ArenaCommittedBytes(), committed - 2 * kPage);
    EXPECT_EQ(heap.RegionCount(), 1u) << "the region stays while it keeps pages";
    EXPECT_EQ(heap.Free(b), 0) << "a kept run is no block";
    EXPECT_EQ(RunSize(b), 0u);
    EXPECT_TRUE(heap.IsConsistent());

    // A smaller block takes the kept run; the pages beyond it stay kept, and join it again when it
    // is freed.
    void* c = heap.Alloc(2 * kPage);
    EXPECT_EQ(c, b);
    EXPECT_EQ(heap.CachedBytes(), kPage);
    EXPECT_EQ(platform::ArenaCommittedBytes(), committed - 2 * kPage);
    EXPECT_TRUE(heap.IsConsistent());
    heap.Free(c);
    EXPECT_EQ(heap.CachedBytes(), 3 * kPage);
    EXPECT_EQ(heap.ReleaseCachedPages(), 3 * kPage);
    EXPECT_EQ(heap.RegionCount(), 0u);
    EXPECT_EQ(platform::ArenaCommittedBytes(), committed - 5 * kPage);
}

TEST_F(PageHeapTest, ABlockMadeOverKeptPagesTakesThemOutOfTheCache) {
    heap.SetCacheLimit(16 * kPage);
    void* a = heap.Alloc(kPage);
    void* b = heap.Alloc(kPage);
    void* c = heap.Alloc(kPage);
    void* d = heap.Alloc(kPage);
    heap.Free(a);
    heap.Free(b);
    // Freed side by side, they are one kept run, which serves a block of both.
    void* both = heap.Alloc(2 * kPage);
    EXPECT_EQ(both, a);
    EXPECT_EQ(heap.CachedBytes(), 0u);
    EXPECT_TRUE(heap.IsConsistent());

    // Three pages fit in no kept run, but in the gap that begins with one: that page leaves the
    // cache and is the new block's first.
    heap.Free(d);
    void* big = heap.Alloc(3 * kPage);
    EXPECT_EQ(big, d);
    EXPECT_EQ(heap.CachedBytes(), 0u);
    EXPECT_TRUE(heap.IsConsistent());
    heap.Free(both);
    heap.Free(c);
    heap.Free(big);
    heap.ReleaseCachedPages();
    EXPECT_EQ(heap.RegionCount(), 0u);
}

TEST_F(PageHeapTest, ResizingInPlaceOverKeptPagesLeavesTheirRestKept) {
    heap.SetCacheLimit(16 * kPage);
    void* a = heap.Alloc(kPage);
    void* b = heap.Alloc(4 * kPage);
    void* c = heap.Alloc(kPage);
    Fill(a, kPage, 3);
    heap.Free(b);
    ASSERT_EQ(heap.CachedBytes(), 4 * kPage);

    // Growing into the first two kept pages: the two beyond stay kept, committed as they were.
    const size_t committed = platform::ArenaCommittedBytes();
    EXPECT_EQ(heap.Realloc(a, 3 * kPage), a);
    EXPECT_EQ(RunSize(a), 3 * kPage);
    EXPECT_TRUE(Holds(a, kPage, 3));
    EXPECT_EQ(heap.CachedBytes(), 2 * kPage);
    EXPECT_EQ(platform::ArenaCommittedBytes(), committed);
    EXPECT_TRUE(heap.IsConsistent());

    // Shrinking gives its tail to the cache, joined with the kept pages it touches.
    EXPECT_EQ(heap.Realloc(a, kPage), a);
    EXPECT_EQ(heap.CachedBytes(), 4 * kPage);
    EXPECT_EQ(heap.Alloc(4 * kPage), b) << "the joined pages are one kept run again";
    EXPECT_EQ(heap.CachedBytes(), 0u);
    EXPECT_TRUE(heap.IsConsistent());
    heap.Free(a);
    heap.Free(b);
    heap.Free(c);
    heap.ReleaseCachedPages();
    EXPECT_EQ(heap.RegionCount(), 0u);
}

TEST_F(PageHeapTest, HeapsSharingABudgetKeepNoMoreThanItInAll) {
    CPageHeap::CacheBudget budget;
    budget.limit = 4 * kPage;
    CPageHeap other{kRegion, CSyncLock::kCriticalSection, true};
    for (CPageHeap* h : {&heap, &other}) {
        h->SetCacheLimit(4 * kPage);
        h->SetCacheBudget(&budget);
    }
    void* a = heap.Alloc(3 * kPage);
    void* b = other.Alloc(2 * kPage);
    void* c = other.Alloc(kPage);
    const size_t committed = platform::ArenaCommittedBytes();
    heap.Free(a);
    EXPECT_EQ(heap.CachedBytes(), 3 * kPage);
    // The other heap's own limit would take b, the budget does not: b goes as if nothing were kept.
    other.Free(b);
    EXPECT_EQ(other.CachedBytes(), 0u);
    EXPECT_EQ(platform::ArenaCommittedBytes(), committed - 2 * kPage);
    other.Free(c);
    EXPECT_EQ(other.CachedBytes(), kPage) << "one page is left of the budget";
    EXPECT_EQ(other.RegionCount(), 1u) << "the region stays while it keeps pages";
    EXPECT_EQ(budget.bytes.load(), 4 * kPage);
    EXPECT_TRUE(heap.IsConsistent());
    EXPECT_TRUE(other.IsConsistent());

    // What one heap gives back the other may keep; a kept run taken gives its share back.
    EXPECT_EQ(heap.ReleaseCachedPages(), 3 * kPage);
    EXPECT_EQ(budget.bytes.load(), kPage);
    void* d = other.Alloc(3 * kPage);
    EXPECT_EQ(d, b) << "b's pages and the kept one after them";
    EXPECT_EQ(budget.bytes.load(), 0u);
    other.Free(d);
    EXPECT_EQ(other.CachedBytes(), 3 * kPage);
    void* e = other.Alloc(kPage);
    EXPECT_EQ(e, d);
    EXPECT_EQ(budget.bytes.load(), 2 * kPage);
    EXPECT_TRUE(other.IsConsistent());
    other.Free(e);
    EXPECT_EQ(other.ReleaseCachedPages(), 3 * kPage);
    EXPECT_EQ(budget.bytes.load(), 0u);
    EXPECT_EQ(other.RegionCount(), 0u);
    heap.SetCacheBudget(nullptr);
    other.SetCacheBudget(nullptr);
}
