#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include "dqorutil/AsanPoison.h"
#include "dqorutil/CBlockPool.h"
#include "platform/kernel/VirtualMemory.h"

namespace {

constexpr uint32_t kBigPage = 2u << 20;

// A carrier of 4 KiB blocks in one 2 MiB region, and a 16-byte pool on it: small enough to watch.
struct PoolOnCarrier : ::testing::Test {
    CBlockPool carrier{4096, CSyncLock::kNone, kBigPage};
    CBlockPool pool{16, CSyncLock::kCriticalSection, 4096, &carrier, true, true};
};

bool g_refuseCommit = false;
bool RefuseWhenAsked(size_t) {
    return !g_refuseCommit;
}

} // namespace

TEST_F(PoolOnCarrier, FirstBlockOpensAPageAndItsLastFreeGivesThePageBack) {
    void* block = pool.Alloc();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(pool.PageCount(), 1u);
    EXPECT_EQ(carrier.PageCount(), 1u);
    pool.Free(block);
    EXPECT_EQ(pool.PageCount(), 0u);
    EXPECT_EQ(carrier.PageCount(), 0u) << "the carrier's region goes back too";
}

TEST_F(PoolOnCarrier, BlocksOfAFullPageAreDistinctAlignedAndInsideThePage) {
    const uint32_t n = pool.BlocksPerPage();
    ASSERT_GT(n, 200u);
    std::vector<unsigned char*> blocks;
    for (uint32_t i = 0; i < n; ++i) {
        auto* b = static_cast<unsigned char*>(pool.Alloc());
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 16, 0u);
        std::memset(b, int(i & 0xFF), 16);
        blocks.push_back(b);
    }
    EXPECT_EQ(pool.PageCount(), 1u);
    uintptr_t page = reinterpret_cast<uintptr_t>(blocks[0]) & ~uintptr_t(4095);
    for (uint32_t i = 0; i < n; ++i) {
        EXPECT_EQ(reinterpret_cast<uintptr_t>(blocks[i]) & ~uintptr_t(4095), page) << i;
        for (int k = 0; k < 16; ++k)
            ASSERT_EQ(blocks[i][k], i & 0xFF) << "block " << i << " was overwritten";
    }
    EXPECT_EQ(std::set<unsigned char*>(blocks.begin(), blocks.end()).size(), n);
    void* next = pool.Alloc();
    EXPECT_EQ(pool.PageCount(), 2u);
    pool.Free(next);
    for (auto* b : blocks)
        pool.Free(b);
    EXPECT_EQ(pool.PageCount(), 0u);
}

TEST_F(PoolOnCarrier, APageThatHadBeenFullServesItsFreedBlockFirst) {
    std::vector<void*> first;
    for (uint32_t i = 0; i < pool.BlocksPerPage(); ++i)
        first.push_back(pool.Alloc());
    void* onSecondPage = pool.Alloc();
    ASSERT_EQ(pool.PageCount(), 2u);
    pool.Free(first[7]);
    EXPECT_TRUE(pool.IsConsistent());
    EXPECT_EQ(pool.Alloc(), first[7]);
    pool.Free(onSecondPage);
    for (void* b : first)
        pool.Free(b);
    EXPECT_EQ(pool.PageCount(), 0u);
}

TEST_F(PoolOnCarrier, FreeOfWhatIsNoBlockInUseChangesNothing) {
    auto* a = static_cast<char*>(pool.Alloc());
    void* b = pool.Alloc();
    int onStack = 0;
    pool.Free(a + 4);    // inside a block
    pool.Free(&onStack); // outside every page
    pool.Free(a - 4096); // below the first page
    pool.Free(nullptr);
    pool.Free(a);
    pool.Free(a); // a second time: the page must not be given back under b
    EXPECT_EQ(pool.PageCount(), 1u);
    EXPECT_TRUE(pool.IsConsistent());
    EXPECT_TRUE(pool.Contains(b));
    pool.Free(b);
    EXPECT_EQ(pool.PageCount(), 0u);
}

TEST_F(PoolOnCarrier, DestroyingAPoolGivesEveryPageBack) {
    {
        CBlockPool other{16, CSyncLock::kCriticalSection, 4096, &carrier, false, true};
        for (int i = 0; i < 2000; ++i)
            ASSERT_NE(other.Alloc(), nullptr);
        EXPECT_GE(other.PageCount(), 8u);
        EXPECT_TRUE(other.IsConsistent());
    }
    EXPECT_EQ(carrier.PageCount(), 0u);
}

TEST_F(PoolOnCarrier, ContainsOfTheDedicatedPoolAnswersForAllOfItsCarriersPages) {
    auto* block = static_cast<char*>(pool.Alloc());
    char* region = reinterpret_cast<char*>(reinterpret_cast<uintptr_t>(block) & ~uintptr_t(kBigPage - 1));
    // Somewhere in the carrier's region that no page of the pool covers.
    char* elsewhere = block + (1 << 20);
    EXPECT_TRUE(pool.Contains(block));
    EXPECT_TRUE(pool.Contains(block + 5));
    EXPECT_TRUE(pool.Contains(elsewhere));
    EXPECT_FALSE(pool.Contains(region - 1));
    EXPECT_FALSE(pool.Contains(nullptr));

    CBlockPool shared{4096, CSyncLock::kCriticalSection, kBigPage};
    CBlockPool child{32, CSyncLock::kCriticalSection, 4096, &shared, false, true};
    auto* own = static_cast<char*>(child.Alloc());
    EXPECT_TRUE(child.Contains(own + 31));
    EXPECT_FALSE(child.Contains(own + (1 << 20))) << "a shared parent's answer is not final";
    child.Free(own);
    pool.Free(block);
}

TEST(CBlockPool, BigPagesCommitOnlyTheBlocksInUse) {
    CBlockPool pool{65536, CSyncLock::kCriticalSection, 4u << 20};
    void* a = pool.Alloc();
    ASSERT_NE(a, nullptr);
    const size_t withOne = platform::ArenaCommittedBytes();
    void* b = pool.Alloc();
    EXPECT_EQ(platform::ArenaCommittedBytes(), withOne + 65536);
    std::memset(b, 0x5A, 65536);
    pool.Free(b);
    EXPECT_EQ(platform::ArenaCommittedBytes(), withOne);
    pool.Free(a);
    EXPECT_EQ(pool.PageCount(), 0u);
}

// A carrier keeps freed blocks committed up to its limit, serves them first, gives them back on request
// and with their page.
TEST(CBlockPool, BigPagesKeepFreedBlocksCommittedUpToTheLimit) {
    CBlockPool carrier{4096, CSyncLock::kNone, kBigPage};
    carrier.SetKeptBlockLimit(2);
    void* first = carrier.Alloc();
    ASSERT_NE(first, nullptr);
    const size_t withOne = platform::ArenaCommittedBytes();
    std::vector<void*> more;
    for (int i = 0; i < 4; ++i)
        more.push_back(carrier.Alloc());
    EXPECT_EQ(platform::ArenaCommittedBytes(), withOne + 4 * 4096);
    for (void* b : more)
        carrier.Free(b);
    EXPECT_EQ(carrier.KeptBlockCount(), 2u);
    EXPECT_EQ(platform::ArenaCommittedBytes(), withOne + 2 * 4096) << "two kept, the others given back";
    void* again = carrier.Alloc();
    EXPECT_EQ(again, more[0]) << "a kept block serves first";
    EXPECT_EQ(carrier.KeptBlockCount(), 1u);
    EXPECT_EQ(platform::ArenaCommittedBytes(), withOne + 2 * 4096);
    EXPECT_TRUE(carrier.IsConsistent());
    EXPECT_EQ(carrier.ReleaseKeptBlocks(), 4096u);
    EXPECT_EQ(platform::ArenaCommittedBytes(), withOne + 4096);
    carrier.Free(again);
    EXPECT_EQ(carrier.KeptBlockCount(), 1u);
    carrier.Free(first);
    EXPECT_EQ(carrier.KeptBlockCount(), 0u) << "the emptied page takes its kept block along";
    EXPECT_EQ(carrier.PageCount(), 0u);
}

TEST(CBlockPool, AFailedCommitGivesNullAndLeavesNoPage) {
    CBlockPool pool{4096, CSyncLock::kCriticalSection, kBigPage};
    g_refuseCommit = true;
    platform::SetVirtualFaultHook(RefuseWhenAsked);
    void* block = pool.Alloc();
    platform::SetVirtualFaultHook(nullptr);
    g_refuseCommit = false;
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(pool.PageCount(), 0u);
    void* later = pool.Alloc();
    EXPECT_NE(later, nullptr);
    pool.Free(later);
}

TEST(CBlockPool, PoolsOfOtherPartsTakeTheirPagesFromTheProgramHeap) {
    for (uint32_t pageSize : {4096u, 16384u, 65536u}) {
        SCOPED_TRACE(pageSize);
        CBlockPool pool{12, CSyncLock::kNone, pageSize};
        EXPECT_EQ(pool.BlockSize(), 12u);
        void* block = pool.Alloc();
        ASSERT_NE(block, nullptr);
        EXPECT_TRUE(platform::ArenaContains(block));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 4, 0u);
        pool.Free(block);
        EXPECT_EQ(pool.PageCount(), 0u);
    }
}

#ifdef TROVELA_ASAN
TEST(CBlockPoolDeathTest, UseOfAFreedBlockIsReportedByTheSanitizer) {
    CBlockPool carrier{4096, CSyncLock::kNone, kBigPage};
    CBlockPool pool{32, CSyncLock::kCriticalSection, 4096, &carrier, true, true};
    auto* keep = static_cast<char*>(pool.Alloc());
    auto* freed = static_cast<volatile char*>(pool.Alloc());
    pool.Free(const_cast<char*>(freed));
    EXPECT_DEATH(freed[3] = 1, "use-after-poison");
    pool.Free(keep);
}
#endif

TEST_F(PoolOnCarrier, EmptiedPagesAreKeptUpToTheLimitAndGivenBackOnRequest) {
    pool.SetSparePageLimit(1);
    std::vector<void*> blocks;
    for (uint32_t i = 0; i < 2 * pool.BlocksPerPage(); ++i)
        blocks.push_back(pool.Alloc());
    ASSERT_EQ(pool.PageCount(), 2u);
    const size_t committed = platform::ArenaCommittedBytes();
    for (void* b : blocks)
        pool.Free(b);
    EXPECT_EQ(pool.PageCount(), 0u);
    EXPECT_EQ(pool.SparePageCount(), 1u) << "one page kept, the other went back";
    EXPECT_EQ(platform::ArenaCommittedBytes(), committed - 4096);
    EXPECT_EQ(carrier.PageCount(), 1u);
    EXPECT_TRUE(pool.IsConsistent());
    // A block freed a second time, or one of the kept page, is no block of the pool.
    pool.Free(blocks[0]);
    pool.Free(blocks.back());
    EXPECT_FALSE(pool.HoldsBlock(blocks[0]));
    EXPECT_EQ(pool.SparePageCount(), 1u);

    // The next page is the kept one: no commit.
    void* again = pool.Alloc();
    EXPECT_EQ(platform::ArenaCommittedBytes(), committed - 4096);
    EXPECT_EQ(pool.SparePageCount(), 0u);
    pool.Free(again);
    EXPECT_EQ(pool.ReleaseSparePages(), 4096u);
    EXPECT_EQ(pool.SparePageCount(), 0u);
    EXPECT_EQ(carrier.PageCount(), 0u) << "the carrier's region goes back with its last block";
    EXPECT_TRUE(pool.IsConsistent());
}

// Caches on different threads that lend from one page write the same bitmap bytes from every core:
// each keeps to pages of its own, and caches beyond what a short search sees share rather than grow
// the pool without end.
TEST_F(PoolOnCarrier, EachCacheLendsFromPagesOfItsOwnWhileFewCachesShareThePool) {
    auto pageOf = [](void* b) { return reinterpret_cast<uintptr_t>(b) & ~uintptr_t(4095); };
    std::vector<void*> lent;
    auto lend = [&](uint32_t owner, uint32_t count) {
        std::set<uintptr_t> pages;
        std::vector<void*> out(count);
        EXPECT_EQ(pool.LendBlocks(out.data(), count, owner), count);
        for (void* b : out)
            pages.insert(pageOf(b));
        lent.insert(lent.end(), out.begin(), out.end());
        return pages;
    };
    const std::set<uintptr_t> first = lend(1, 10);
    const std::set<uintptr_t> second = lend(2, 10);
    EXPECT_EQ(first.size(), 1u);
    EXPECT_EQ(second.size(), 1u);
    EXPECT_NE(*first.begin(), *second.begin());
    EXPECT_EQ(lend(1, 10), first) << "the first cache goes back to its page";

    for (uint32_t owner = 3; owner <= 40; ++owner)
        lend(owner, 1);
    EXPECT_LE(pool.PageCount(), 16u);
    EXPECT_TRUE(pool.IsConsistent());
    pool.ReturnLent(lent.data(), uint32_t(lent.size()));
    EXPECT_EQ(pool.PageCount(), 0u);
}

// The state bytes of a page may lie after its last block, at an offset that changes from page to page:
// wherever they lie, they must share no byte with a block. Every block of several full pages is filled
// to its last byte with a value no state byte takes; a state byte under a block would break the
// bitmap's agreement or the pattern, at any geometry (the program heap's classes and odd sizes).
TEST(CBlockPool, FullPagesOfEveryGeometryKeepBlocksAndStatesApart) {
    struct Case {
        uint32_t blockSize;
        uint32_t pageSize;
    } cases[] = {{64, 16384},  {128, 16384},  {256, 16384}, {512, 65536}, {1024, 65536},
                 {2048, 65536}, {16, 4096},   {32, 4096},   {24, 4096},  {1000, 65536},
                 {3000, 16384}, {4000, 65536}};
    constexpr unsigned char kPattern = 0xA5;
    constexpr uint32_t kPages = 20; // more pages than state-byte places, so that they repeat
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.blockSize << "-byte blocks in " << c.pageSize << "-byte pages");
        CBlockPool carrier{c.pageSize, CSyncLock::kNone, 4u << 20};
        CBlockPool pool{c.blockSize, CSyncLock::kCriticalSection, c.pageSize, &carrier, true, true};
        ASSERT_TRUE(pool.CanLend());
        const uint32_t perPage = pool.BlocksPerPage();
        ASSERT_GT(perPage, 0u);
        std::vector<void*> blocks(size_t(kPages) * perPage);
        ASSERT_EQ(pool.LendBlocks(blocks.data(), uint32_t(blocks.size())), blocks.size());
        ASSERT_EQ(pool.PageCount(), kPages);
        for (void* b : blocks) {
            const uintptr_t page = reinterpret_cast<uintptr_t>(b) & ~uintptr_t(c.pageSize - 1);
            ASSERT_LE(reinterpret_cast<uintptr_t>(b) + c.blockSize, page + c.pageSize) << "a block past its page";
            pool.Unlend(b);
            asanpoison::Unpoison(b, c.blockSize);
            std::memset(b, kPattern, c.blockSize);
        }
        ASSERT_TRUE(pool.IsConsistent());
        // Every other block back to the pool, then lent and handed out again: states change on every
        // page while the blocks in use keep their pattern.
        for (size_t i = 0; i < blocks.size(); i += 2)
            pool.Free(blocks[i]);
        ASSERT_TRUE(pool.IsConsistent());
        std::vector<void*> again(blocks.size() / 2 + blocks.size() % 2);
        ASSERT_EQ(pool.LendBlocks(again.data(), uint32_t(again.size())), again.size());
        EXPECT_EQ(pool.PageCount(), kPages) << "the freed blocks are lent again";
        for (void* b : again) {
            pool.Unlend(b);
            asanpoison::Unpoison(b, c.blockSize);
            std::memset(b, kPattern, c.blockSize);
        }
        ASSERT_TRUE(pool.IsConsistent());
        for (size_t i = 1; i < blocks.size(); i += 2) {
            const auto* bytes = static_cast<const unsigned char*>(blocks[i]);
            for (uint32_t k = 0; k < c.blockSize; ++k)
                ASSERT_EQ(bytes[k], kPattern) << "block " << i << " byte " << k;
        }
        for (void* b : again)
            pool.Free(b);
        for (size_t i = 1; i < blocks.size(); i += 2)
            pool.Free(blocks[i]);
        EXPECT_EQ(pool.PageCount(), 0u);
        EXPECT_TRUE(pool.IsConsistent());
    }
}

// A page a cache filled stays that cache's when blocks come back to it: another cache that took it
// would have both threads write the page's state bytes.
TEST_F(PoolOnCarrier, APageACacheFilledStaysItsCacheWhenBlocksComeBack) {
    auto pageOf = [](void* b) { return reinterpret_cast<uintptr_t>(b) & ~uintptr_t(4095); };
    const uint32_t n = pool.BlocksPerPage();
    std::vector<void*> first(n);
    ASSERT_EQ(pool.LendBlocks(first.data(), n, 1), n);
    ASSERT_EQ(pool.PageCount(), 1u);
    const uintptr_t filled = pageOf(first[0]);
    pool.ReturnLent(&first[5], 1, 1);
    void* other = nullptr;
    ASSERT_EQ(pool.LendBlocks(&other, 1, 2), 1u);
    EXPECT_NE(pageOf(other), filled) << "another cache took the page the first one filled";
    void* again = nullptr;
    ASSERT_EQ(pool.LendBlocks(&again, 1, 1), 1u);
    EXPECT_EQ(again, first[5]) << "the first cache gets its page's block back";
    first[5] = again;
    EXPECT_TRUE(pool.IsConsistent());
    pool.ReturnLent(first.data(), n);
    pool.ReturnLent(&other, 1);
    EXPECT_EQ(pool.PageCount(), 0u);
}
