/*
 * Checks the program heap from outside: which owner serves a size, what resizing keeps, what
 * happens to pointers that are no blocks, and how the heap behaves out of memory, during shutdown
 * and under many threads. Bytes are followed with Fill and Holds, places with OwnerOf and Owns.
 * Shortage is simulated by hooks that refuse requests depending on global flags, and cases that
 * end the program run in a child process. The heap's hooks are shared by the whole process, so a
 * test or fixture that sets them removes them afterwards.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "dqorutil/CHeap.h"
#include "dqorutil/CReserveCache.h"
#include "platform/kernel/VirtualMemory.h"
#include "testsupport/TempDir.h"
#include "testsupport/UtilityModuleKeeper.h"

namespace {

using Owner = CHeap::Owner;
// Blocks a thread's cache holds at most of one pool, lent and freed each.
constexpr int kMostCachedBlocks = 128;

// Serve the program from the pools for the test's length, whatever the build's default.
struct HeapTest : ::testing::Test {
    // Read while the fixture is constructed, before SetUp changes the setting, so TearDown
    // restores what was there.
    bool wasInUse = CHeap::PoolsInUse();
    void SetUp() override { CHeap::SetPoolsInUse(true); }
    void TearDown() override {
        CHeap::SetPoolsInUse(wasInUse);
        EXPECT_TRUE(CHeap::CheckConsistency());
    }
};

// Byte i is seed + 13 * i modulo 256: seed 77 gives 77, 90, 103. As 13 is odd, the pattern repeats
// only after 256 bytes, so a copy shifted by fewer bytes does not match.
void Fill(void* p, size_t n, unsigned seed) {
    auto* b = static_cast<unsigned char*>(p);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<unsigned char>(seed + i * 13);
}

bool Holds(const void* p, size_t n, unsigned seed) {
    auto* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i)
        if (b[i] != static_cast<unsigned char>(seed + i * 13)) return false;
    return true;
}

// The word right before a block, which for owners 6 to 11 is expected to name the class. It is
// read with memcpy, as a load through a cast pointer would break the aliasing rules.
uint32_t ClassWord(const void* p) {
    uint32_t word;
    std::memcpy(&word, static_cast<const char*>(p) - 4, 4);
    return word;
}

} // namespace

// The limits of owners 6 to 11 lie 8 bytes below a power of two: 2^7 - 8 = 120 is the last size of
// owner 7, and 121 goes to owner 8. The two smallest pools use their full 16 and 32 bytes, and a
// request of 0 gets a real block. Above 2040 come the page heaps, and from 2097152, 2 MiB, blocks
// of their own.
TEST_F(HeapTest, RequestsGoToTheirSizeClassAtEveryBoundary) {
    struct Case {
        size_t size;
        Owner owner;
    } cases[] = {
        {0, CHeap::kOwnerPool16},
        {16, CHeap::kOwnerPool16},
        {17, CHeap::kOwnerPool32},
        {32, CHeap::kOwnerPool32},
        {33, Owner(6)},
        {56, Owner(6)},
        {57, Owner(7)},
        {120, Owner(7)},
        {121, Owner(8)},
        {248, Owner(8)},
        {249, Owner(9)},
        {504, Owner(9)},
        {505, Owner(10)},
        {1016, Owner(10)},
        {1017, Owner(11)},
        {2040, Owner(11)},
        {2041, CHeap::kOwnerSmallPageHeap},
        {32767, CHeap::kOwnerSmallPageHeap},
        {32768, CHeap::kOwnerLargePageHeap},
        {2097151, CHeap::kOwnerLargePageHeap},
        {2097152, CHeap::kOwnerBigBlock},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        void* p = CHeap::Alloc(c.size);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(CHeap::OwnerOf(p), c.owner);
        EXPECT_TRUE(CHeap::Owns(p));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % CHeap::kMinAlignment, 0u);
        if (c.owner >= CHeap::kOwnerClass6 && c.owner <= CHeap::kOwnerClass11) {
            EXPECT_EQ(ClassWord(p), 0xDADD1E00u + unsigned(c.owner));
        }
        if (c.owner >= CHeap::kOwnerSmallPageHeap) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 4096, 0u);
        }
        Fill(p, c.size, unsigned(c.size));
        EXPECT_TRUE(Holds(p, c.size, unsigned(c.size)));
        CHeap::Free(p);
        if (c.owner >= CHeap::kOwnerSmallPageHeap) {
            EXPECT_EQ(CHeap::OwnerOf(p), CHeap::kOwnerNone) << "freed back";
        } else {
            // The thread's cache hands out the blocks it holds first; the freed one comes back
            // within a cache's worth of allocations, not from a new page.
            std::vector<void*> taken;
            // At most 2 * 128 + 1 = 257 requests, ending at the freed block. The test for an empty
            // list guards back() in the first round.
            for (int i = 0; i < 2 * kMostCachedBlocks + 1 && (taken.empty() || taken.back() != p); ++i)
                taken.push_back(CHeap::Alloc(c.size));
            EXPECT_EQ(taken.back(), p) << "the freed block is handed out again";
            for (void* t : taken)
                CHeap::Free(t);
        }
    }
}

// The direction does not decide whether a block moves: a shrink may move (5000 to 3000) and a
// growth may stay (40 to 56, the limit of class 6). The bytes up to the smaller size must survive
// either way.
TEST_F(HeapTest, ResizeKeepsTheBytesWithinAndAcrossClasses) {
    struct Case {
        size_t from;
        size_t to;
        bool inPlace;
        Owner owner;
    } cases[] = {
        {40, 56, true, Owner(6)},
        {40, 57, false, Owner(7)},
        {10, 16, true, CHeap::kOwnerPool16},
        {10, 17, false, CHeap::kOwnerPool32},
        {300, 20, true, Owner(9)},                        // shrinking a class block keeps it
        {5000, 20000, true, CHeap::kOwnerSmallPageHeap},  // the small page heap resizes it itself
        {5000, 70000, false, CHeap::kOwnerLargePageHeap}, // too large for it: moves
        {5000, 3000, false, CHeap::kOwnerSmallPageHeap},  // below its in-place range: moves
        {100000, 200000, true, CHeap::kOwnerLargePageHeap},
        {100000, 40000, false, CHeap::kOwnerLargePageHeap},
        {3000000, 100, false, Owner(7)},
        {100, 3000000, false, CHeap::kOwnerBigBlock},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
        void* p = CHeap::Alloc(c.from);
        ASSERT_NE(p, nullptr);
        Fill(p, c.from, 77);
        void* q = CHeap::Realloc(p, c.to, nullptr, true, false);
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(q == p, c.inPlace);
        EXPECT_EQ(CHeap::OwnerOf(q), c.owner);
        EXPECT_TRUE(Holds(q, std::min(c.from, c.to), 77));
        std::memset(q, 0xEE, c.to); // all of the new size is ours
        ProgramFree(q);
    }
}

TEST_F(HeapTest, ReallocOfNullAllocatesAndBlocksOfTheProcessHeapStayThere) {
    void* p = CHeap::Realloc(nullptr, 100, nullptr, true, false);
    EXPECT_EQ(CHeap::OwnerOf(p), Owner(7));
    ProgramFree(p);

    // Memory from malloc belongs to the process heap. Realloc has to recognize that it is no
    // program block and resize it there, and ProgramFree returns it to the same place.
    void* outside = std::malloc(40);
    Fill(outside, 40, 1);
    void* grown = CHeap::Realloc(outside, 4000, nullptr, false, false);
    ASSERT_NE(grown, nullptr);
    EXPECT_FALSE(CHeap::Owns(grown));
    EXPECT_TRUE(Holds(grown, 40, 1));
    ProgramFree(grown); // back to the process heap: the sanitizer would see a mismatch otherwise

    void* forced = CHeap::AllocOrFallback(64, nullptr, false, true);
    EXPECT_FALSE(CHeap::Owns(forced));
    ProgramFree(forced);
}

namespace {

// Whether requests of the block's size give the block out again before this many have been made.
bool HandedOutAgain(void* block, size_t size) {
    constexpr int kRequests = 1 << 16;
    std::vector<void*> taken;
    bool again = false;
    for (int i = 0; i < kRequests && !again; ++i) {
        void* q = CHeap::Alloc(size);
        if (q == nullptr) break;
        taken.push_back(q);
        again = q == block;
    }
    // Frees the block as well if it was found, so the caller must not free it again.
    for (void* q : taken)
        ProgramFree(q);
    return again;
}

} // namespace

TEST_F(HeapTest, FreeAndResizeOfWhatIsNoBlockChangeNothing) {
    std::vector<std::pair<char*, size_t>> blocks;
    // One size for each kind of owner: the 16 and 32-byte pools, a class pool, both page heaps and
    // a big block.
    for (size_t size : {8, 24, 100, 3000, 50000, 2200000}) {
        auto* p = static_cast<char*>(CHeap::Alloc(size));
        Fill(p, size, unsigned(size));
        blocks.emplace_back(p, size);
    }
    char* unused = static_cast<char*>(CHeap::ReserveRegion(64 * 1024)); // ours, but never handed out
    for (auto [p, size] : blocks) {
        const Owner owner = CHeap::OwnerOf(p);
        // Addresses of different kinds: off any alignment, eight bytes in, near the end, and for
        // larger blocks a whole page in, which is page-aligned like a real page block but starts
        // none.
        std::vector<char*> inside = {p + 1, p + 8};
        if (size > 16) inside.push_back(p + size - 8);
        if (size > 4096) inside.push_back(p + 4096);
        for (char* bad : inside) {
            CHeap::Free(bad);
            ProgramFree(bad);
            EXPECT_EQ(CHeap::Realloc(bad, 20, nullptr, true, false), nullptr);
            EXPECT_EQ(CHeap::Realloc(bad, 9000, nullptr, true, false), nullptr);
        }
        EXPECT_EQ(CHeap::OwnerOf(p), owner);
        EXPECT_TRUE(Holds(p, size, unsigned(size)));
    }
    for (char* bad : {unused, unused + 24, unused + 4104}) {
        CHeap::Free(bad);
        EXPECT_EQ(CHeap::Realloc(bad, 10, nullptr, true, false), nullptr);
    }
    CHeap::Free(nullptr);
    ProgramFree(nullptr);
    for (auto [p, size] : blocks) {
        EXPECT_TRUE(Holds(p, size, unsigned(size)));
        ProgramFree(p);
        if (size > 2048) {
            EXPECT_EQ(CHeap::OwnerOf(p), CHeap::kOwnerNone) << size;
            continue;
        }
        // A pool block stays in its pool's pages, so freed it is known by being handed out again.
        EXPECT_TRUE(HandedOutAgain(p, size)) << size;
    }
    // Returned only now, because the pointers tried above had to lie in memory the heap owns.
    CHeap::ReturnRegion(unused);
}

TEST_F(HeapTest, ZeroedBlocksAndStringCopies) {
    auto* z = static_cast<unsigned char*>(AllocZeroed(300, 7));
    ASSERT_NE(z, nullptr);
    for (int i = 0; i < 2100; ++i)
        ASSERT_EQ(z[i], 0) << i;
    ProgramFree(z);
    EXPECT_EQ(AllocZeroed(SIZE_MAX / 2, 4), nullptr) << "a count that overflows is refused";
    char* copy = StrDup("MemCover");
    EXPECT_STREQ(copy, "MemCover");
    EXPECT_TRUE(CHeap::Owns(copy));
    ProgramFree(copy);
    EXPECT_EQ(StrDup(nullptr), nullptr);
}

TEST_F(HeapTest, ObjectsAreBuiltAndDestroyedOnTheProgramHeap) {
    // The pointer and 40 bytes make 48 on a 64-bit build, which lies between 33 and 56 and so
    // belongs to owner 6.
    struct Counted {
        explicit Counted(int* c) : count(c) { ++*count; }
        ~Counted() { --*count; }
        int* count;
        char payload[40];
    };
    int live = 0;
    Counted* object = HeapNew<Counted>(&live);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(live, 1);
    EXPECT_EQ(CHeap::OwnerOf(object), Owner(6));
    HeapDelete(object);
    EXPECT_EQ(live, 0);
}

TEST(ReserveCache, KeepsTwelveOfSixteenRegionsAndLendsEachOnce) {
    CReserveCache cache(2u << 20);
    ASSERT_TRUE(cache.Available());
    EXPECT_EQ(cache.HeldCount(), 12);
    std::vector<void*> taken;
    while (void* region = cache.Take())
        taken.push_back(region);
    ASSERT_EQ(taken.size(), 12u);
    EXPECT_EQ(cache.FreeCount(), 0);
    // With the other eleven still lent, this is the one free region, so the next Take can return
    // no other.
    EXPECT_EQ(cache.GiveBack(taken[3]), 1);
    EXPECT_EQ(cache.Take(), taken[3]);
    int outside = 0;
    EXPECT_EQ(cache.GiveBack(&outside), 0);
    for (void* region : taken)
        cache.GiveBack(region);
    EXPECT_EQ(cache.FreeCount(), 12);
}

namespace {
constexpr size_t kOddRegion = 3u << 20; // no region of the heap itself has this size
int g_reservesLeft = 0;
// Requests of other sizes pass without touching the counter, so the heap itself keeps working.
// Once the counter is used up it goes on below zero and the hook keeps refusing.
bool CountedReserves(size_t size) {
    return size != kOddRegion || g_reservesLeft-- > 0;
}
} // namespace

TEST(ReserveCache, KeepsOnlyTheFirstRegionWhenFewCouldBeReserved) {
    for (int allowed : {0, 1, 3, 5}) {
        SCOPED_TRACE(allowed);
        g_reservesLeft = allowed;
        // The constructor does the reserving, so the hook is needed just around it. Four fewer
        // regions than were obtained are kept, but at least one if any came: 5 leaves 1, 3 leaves
        // 1 rather than -1, and 0 leaves none.
        platform::SetVirtualFaultHook(CountedReserves);
        CReserveCache cache(kOddRegion);
        platform::SetVirtualFaultHook(nullptr);
        EXPECT_EQ(cache.Available(), allowed > 0);
        EXPECT_EQ(cache.HeldCount(), allowed == 0 ? 0 : std::max(1, allowed - 4));
        if (allowed == 0) {
            EXPECT_EQ(cache.Take(), nullptr);
        }
    }
}

// The out-of-memory path: every step of it is observed through the seams the heap offers.
namespace {

std::string g_directory;
// Writes the path with a closing slash and a terminator and returns its length without the
// terminator. Returns 0 and writes nothing if that does not fit: a path of 20 characters with its
// slash needs 21 bytes.
size_t TestDirectory(char* buffer, size_t size) {
    std::string d = g_directory + "/";
    if (d.size() >= size) return 0;
    std::memcpy(buffer, d.c_str(), d.size() + 1);
    return d.size();
}

// Two separate switches, as a block can come from the arena or, in its place, from the process
// heap; a test can close one and leave the other open.
bool g_processHeapOut = false;
bool g_arenaOut = false;
int g_pressureEvents = 0;
int g_lastEvent = 0;
bool ProcessHeapAllows(size_t) {
    return !g_processHeapOut;
}
bool ArenaAllows(size_t) {
    return !g_arenaOut;
}
// The listeners free what they can: here, the process heap is given its memory back.
void FreeCaches(int event) {
    ++g_pressureEvents;
    g_lastEvent = event;
    // Only the process heap opens again. The arena stays closed, so a retry can succeed nowhere
    // else.
    g_processHeapOut = false;
}
void NothingToFree(int event) {
    ++g_pressureEvents;
    g_lastEvent = event;
}
// Stands in for the message box. It writes to stderr because that is what a death test matches its
// pattern against.
int PrintMessage(const char* text, const char* title, int type, bool fatal) {
    std::fprintf(stderr, "box[%s|%s|%d|%d]\n", text, title, type, int(fatal));
    return 0;
}

struct OutOfMemoryTest : HeapTest {
    // The tests install hooks of their own where the program's module keeps its memory-pressure and
    // message-box hooks: the module is down meanwhile, and brought up again, with its hooks, afterwards.
    testsupport::SoleUtilityModuleUser sole;
    testsupport::TempDir dir;
    // The base comes first here and last in TearDown, so its consistency check runs with the hooks
    // gone.
    void SetUp() override {
        HeapTest::SetUp();
        g_directory = dir.Path();
        CHeap::SetProgramDirectorySource(TestDirectory);
        CHeap::SetProcessHeapFaultHook(ProcessHeapAllows);
        platform::SetVirtualFaultHook(ArenaAllows);
        g_pressureEvents = 0;
    }
    void TearDown() override {
        g_arenaOut = g_processHeapOut = false;
        platform::SetVirtualFaultHook(nullptr);
        CHeap::SetProcessHeapFaultHook(nullptr);
        CHeap::SetMemoryPressureHook(nullptr);
        CHeap::SetMessageBoxHandler(nullptr);
        CHeap::SetProgramDirectorySource(nullptr);
        HeapTest::TearDown();
    }
    void RunOutOfMemory() { g_arenaOut = g_processHeapOut = true; }
    // The report's lines without their time stamps, each checked for the "hh:mm:ss " form.
    std::vector<std::string> ReportLines() {
        std::string text = dir.Read("MemCover.txt");
        std::vector<std::string> lines;
        static const std::regex line(R"(([ \d]\d:\d\d:\d\d) ([^\r\n]*)\r\n)");
        for (std::sregex_iterator it(text.begin(), text.end(), line), end; it != end; ++it)
            lines.push_back((*it)[2]);
        // Counts what the matched lines account for: 8 characters of time, a blank, the text and
        // CR LF. General Alloc Failure makes 9 + 21 + 2 = 32. Text that fits no line is skipped by
        // the search and makes the sum smaller than the file.
        size_t consumed = 0;
        for (const auto& l : lines)
            consumed += 9 + l.size() + 2;
        EXPECT_EQ(consumed, text.size()) << "malformed report:\n" << text;
        return lines;
    }
};

} // namespace

TEST_F(OutOfMemoryTest, AFailureThatMemoryPressureCuresIsReportedAndRetried) {
    // The first report of a run replaces what an earlier one left: otherwise this line, which has
    // no time stamp, would fail in ReportLines.
    dir.Write("MemCover.txt", "an old report\r\n");
    CHeap::SetMemoryPressureHook(FreeCaches);
    RunOutOfMemory();
    // 3 MiB is above the 2 MiB limit of the page heaps, so it needs a region of its own and no
    // page already held can serve it.
    void* p = CHeap::AllocOrFallback(3u << 20, nullptr, false, false);
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(CHeap::Owns(p)) << "the retry is on the process heap";
    EXPECT_EQ(g_pressureEvents, 1);
    EXPECT_EQ(g_lastEvent, 36);
    EXPECT_EQ(ReportLines(),
              (std::vector<std::string>{"General Alloc Failure", "Had failed but freeing memory saved us."}));
    ProgramFree(p);

    // The hook opened the process heap again in the first round, so the shortage has to be set
    // anew.
    RunOutOfMemory();
    void* q = AllocBlock(3u << 20, "Tile cache", false, false);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(ReportLines().size(), 4u) << "later reports of the run are appended";
    EXPECT_EQ(ReportLines()[2], "Tile cache");
    ProgramFree(q);
}

TEST_F(OutOfMemoryTest, AFailureThatMayFailReportsNothing) {
    RunOutOfMemory();
    EXPECT_EQ(CHeap::AllocOrFallback(3u << 20, nullptr, true, false), nullptr);
    EXPECT_EQ(CHeap::Alloc(3u << 20), nullptr);
    EXPECT_EQ(dir.Read("MemCover.txt"), "");
    EXPECT_EQ(g_pressureEvents, 0);
}

TEST_F(OutOfMemoryTest, AResizeThatMayNotFailSendsMemoryPressureAndTriesAgain) {
    void* p = CHeap::Alloc(100);
    Fill(p, 100, 4);
    CHeap::SetMemoryPressureHook(FreeCaches);
    g_processHeapOut = true;
    g_arenaOut = true;
    // The move's new block cannot come from the arena; the process heap comes back after the event.
    void* q = CHeap::Realloc(p, 3u << 20, nullptr, false, false);
    ASSERT_NE(q, nullptr);
    EXPECT_TRUE(Holds(q, 100, 4));
    EXPECT_GE(g_pressureEvents, 1);
    ProgramFree(q);
}

TEST_F(OutOfMemoryTest, AFinalFailureReportsAndEndsTheProgramWithItsMessage) {
    CHeap::SetMemoryPressureHook(NothingToFree);
    CHeap::SetMessageBoxHandler(PrintMessage);
    // The statement runs in a child process, so the flags it sets do not reach the parent, which
    // goes on with memory. The report is a file and outlives the child, which lets the parent read
    // it below.
    EXPECT_EXIT(
        {
            RunOutOfMemory();
            CHeap::AllocOrFallback(3u << 20, nullptr, false, false);
        },
        ::testing::ExitedWithCode(255),
        R"(box\[There is not enough memory to run Trovela. Trovela will exit.\|General Alloc Failure\|48\|1\])");
    EXPECT_EQ(ReportLines(), (std::vector<std::string>{"General Alloc Failure", "Fatal failure"}));
}

// Callers that handle null (the field tables) ask with mayFail set: a move that finds no memory must
// leave their block as it was and answer null, not end the program.
TEST_F(OutOfMemoryTest, AResizeThatMayFailKeepsTheBlockWhenTheMoveFindsNoMemory) {
    CHeap::SetMemoryPressureHook(NothingToFree);
    for (size_t from : {size_t(100), size_t(5000)}) {
        SCOPED_TRACE(from);
        void* p = CHeap::Alloc(from);
        ASSERT_NE(p, nullptr);
        Fill(p, from, 6);
        RunOutOfMemory();
        EXPECT_EQ(CHeap::Realloc(p, 3u << 20, "Field table", true, false), nullptr);
        g_arenaOut = g_processHeapOut = false;
        EXPECT_TRUE(Holds(p, from, 6));
        EXPECT_NE(CHeap::OwnerOf(p), CHeap::kOwnerNone);
        ProgramFree(p);
    }
    EXPECT_EQ(dir.Read("MemCover.txt"), "");
}

TEST_F(OutOfMemoryTest, AResizeThatMayNotFailReportsWithTheCallersTag) {
    CHeap::SetMemoryPressureHook(NothingToFree);
    CHeap::SetMessageBoxHandler(PrintMessage);
    void* p = CHeap::Alloc(100);
    EXPECT_EXIT(
        {
            RunOutOfMemory();
            CHeap::Realloc(p, 3u << 20, "Field table", false, false);
        },
        ::testing::ExitedWithCode(255), R"(box\[There is not enough memory to run Trovela. Trovela will exit.\|Field table\|)");
    EXPECT_EQ(ReportLines(), (std::vector<std::string>{"Field table", "Fatal failure"}));
    // The resize took place in the child, so this process still owns p.
    ProgramFree(p);
}

// A growable array's first allocation is a resize of null: it must fall back and report as every
// other allocation does.
TEST_F(OutOfMemoryTest, AResizeOfNullTakesTheRoadOfEveryAllocation) {
    // Only the arena is closed at first: being allowed to fail does not keep a resize of null from
    // falling back to the process heap.
    g_arenaOut = true;
    void* p = CHeap::Realloc(nullptr, 3u << 20, nullptr, true, false);
    ASSERT_NE(p, nullptr) << "the process heap serves when the program heap cannot";
    EXPECT_FALSE(CHeap::Owns(p));
    ProgramFree(p);

    CHeap::SetMemoryPressureHook(FreeCaches);
    RunOutOfMemory();
    void* q = CHeap::Realloc(nullptr, 3u << 20, "Road list", false, false);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(ReportLines(), (std::vector<std::string>{"Road list", "Had failed but freeing memory saved us."}));
    ProgramFree(q);
}

TEST_F(OutOfMemoryTest, ReservingARegionWhenNoneIsLeftEndsTheProgram) {
    EXPECT_EXIT(
        {
            RunOutOfMemory();
            CHeap::ReserveRegion(8u << 20); // larger than any reserve cache holds
        },
        ::testing::ExitedWithCode(ENOMEM), "Trovela: The system is running low on memory");
}

TEST(HeapShutdownDeathTest, AfterShutdownProgramBlocksAreIgnoredAndTheProcessHeapServes) {
    CHeap::SetPoolsInUse(true);
    // Made before the child starts, so the child has its own copy of the block when it shuts its
    // heap down. That shutdown does not reach this process, where the block is freed in earnest at
    // the end.
    void* p = CHeap::Alloc(100);
    ASSERT_NE(p, nullptr);
    EXPECT_EXIT(
        {
            CHeap::Shutdown();
            ProgramFree(p); // must neither crash nor touch the released pools
            void* late = CHeap::AllocOrFallback(100, nullptr, false, false);
            bool ok = !CHeap::Enabled() && CHeap::Alloc(16) == nullptr && late && !CHeap::Owns(late);
            ProgramFree(late);
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    ProgramFree(p);
}

// Threads the program has not stopped may still allocate and free while static destruction shuts the
// heap down; none of them may meet a pool half destroyed.
TEST(HeapShutdownDeathTest, ThreadsStillUsingTheHeapWhileItShutsDownAreSafe) {
    // The child starts threads of its own. In this style it runs the test binary anew instead of
    // going on from a plain fork, which copies only the calling thread and may leave locks held by
    // others.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            CHeap::SetPoolsInUse(true);
            std::atomic<bool> stop{false};
            std::atomic<int> running{0};
            std::vector<std::thread> threads;
            for (int t = 0; t < 4; ++t)
                threads.emplace_back([&stop, &running, t] {
                    std::mt19937 random(unsigned(t) + 1);
                    std::vector<void*> slots(64, nullptr);
                    running.fetch_add(1);
                    while (!stop.load()) {
                        // A filled slot is freed and an empty one filled, so blocks from before
                        // the shutdown are also freed after it, next to blocks of the process
                        // heap.
                        void*& slot = slots[random() % slots.size()];
                        if (slot) {
                            ProgramFree(slot);
                            slot = nullptr;
                        } else {
                            slot = CHeap::AllocOrFallback(1 + random() % 40000, nullptr, false, false);
                            // Writing shows that the block is usable; a null or a released page
                            // would end the child with a signal instead of exit code 0.
                            static_cast<char*>(slot)[0] = 1;
                        }
                    }
                    for (void* p : slots)
                        ProgramFree(p);
                });
            while (running.load() != 4)
                std::this_thread::yield();
            CHeap::Shutdown();
            // Long enough for every thread to pass through the heap many times after the door closed.
            for (int i = 0; i < 200000; ++i)
                ProgramFree(CHeap::AllocOrFallback(64, nullptr, false, false));
            stop.store(true);
            for (auto& th : threads)
                th.join();
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

#ifdef TROVELA_ASAN
// The block is of class 6 and has room for 56 bytes, so byte 40 is inside it and only poisoning
// can catch the write.
TEST_F(HeapTest, OverrunsPastTheSizeAskedAreReportedByTheSanitizer) {
    auto* p = static_cast<volatile char*>(CHeap::Alloc(40));
    p[39] = 1;
    EXPECT_DEATH(p[40] = 1, "use-after-poison");
    // Growing to 50 stays in place and must move the border: byte 49 becomes writable.
    auto* q = static_cast<volatile char*>(CHeap::Realloc(const_cast<char*>(p), 50, nullptr, true, false));
    ASSERT_EQ(q, p);
    q[49] = 1;
    ProgramFree(const_cast<char*>(q));
}
#endif

TEST(CHeapConcurrent, ManyThreadsAllocatingAndFreeingLeaveEveryPoolConsistent) {
    const bool wasInUse = CHeap::PoolsInUse();
    CHeap::SetPoolsInUse(true);
    constexpr int kThreads = 8;
    constexpr int kOperations = 20000;
    constexpr int kSlots = 256;
    std::vector<std::thread> threads;
    std::atomic<int> damaged{0};
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &damaged] {
            std::mt19937 random(unsigned(t) * 7919u + 1);
            struct Slot {
                void* p;
                size_t size;
                unsigned seed;
            };
            std::vector<Slot> slots(kSlots, Slot{nullptr, 0, 0});
            auto check = [&](const Slot& s) {
                // Looks at no more than 64 bytes, which matches what Fill writes below and keeps
                // big blocks cheap.
                const size_t n = std::min<size_t>(s.size, 64);
                if (!Holds(s.p, n, s.seed)) ++damaged;
            };
            for (int i = 0; i < kOperations; ++i) {
                Slot& s = slots[random() % kSlots];
                if (s.p) {
                    check(s);
                    if (random() % 4 == 0) {
                        const size_t to = 1 + random() % 5000;
                        s.p = CHeap::Realloc(s.p, to, nullptr, false, false);
                        // Only the smaller size has survived with its bytes, so the check runs on
                        // it before the size becomes the new one. From 3000 to 40, 40 bytes are
                        // compared; from 40 to 3000, also 40.
                        s.size = std::min(s.size, to);
                        check(s);
                        s.size = to;
                        // Growth leaves bytes without the pattern, and the next check would count
                        // them as damage.
                        Fill(s.p, std::min<size_t>(to, 64), s.seed);
                        continue;
                    }
                    ProgramFree(s.p);
                    s.p = nullptr;
                    continue;
                }
                const unsigned r = random() % 100;
                // About 80 in 100 requests go up to 2048, nearly all of them pool sizes, 18 lie
                // between 2049 and 62048, and 2 start at 2 MiB and get regions of their own.
                s.size = r < 80   ? random() % 2049
                         : r < 98 ? 2049 + random() % 60000
                                  : (2u << 20) + random() % 4096;
                s.seed = random();
                s.p = CHeap::AllocOrFallback(s.size, nullptr, false, false);
                Fill(s.p, std::min<size_t>(s.size, 64), s.seed);
            }
            for (Slot& s : slots)
                if (s.p) {
                    check(s);
                    ProgramFree(s.p);
                }
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(damaged.load(), 0);
    EXPECT_TRUE(CHeap::CheckConsistency());
    CHeap::SetPoolsInUse(wasInUse);
}
