#include "dqorutil/CHeap.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

#include "dqorutil/AsanPoison.h"
#include "dqorutil/CBlockPool.h"
#include "dqorutil/CPageHeap.h"
#include "dqorutil/CReserveCache.h"
#include "dqorutil/CritSectionLock.h"
#include "dqorutil/HeapAddressMap.h"
#include "platform/kernel/VirtualMemory.h"

namespace heapmap {
std::atomic<uint8_t> g_regionOwner[kRegionSlots];
std::atomic<uint8_t> g_pageClass[kPageSlots];
} // namespace heapmap

namespace {

constexpr size_t kKiB = 1024;
constexpr size_t kMiB = 1024 * kKiB;

constexpr size_t kSmallRegionBytes = 2 * kMiB; // small page heap, carriers of the 16/32-byte pools
constexpr size_t kLargeRegionBytes = 4 * kMiB; // large page heap, the other carriers
constexpr size_t kPageAlignment = 4096;        // page-heap blocks and big blocks start on it
constexpr size_t kLargestTiny = 16;            // bytes: the 16-byte pool
constexpr size_t kLargestSmall = 32;           // bytes: the 32-byte pool
constexpr int kFirstClass = 6;                 // 64-byte blocks
constexpr int kLastClass = 11;                 // 2048-byte blocks
constexpr int kClassCount = kLastClass - kFirstClass + 1;
// The class header: the magic word sits right in front of the caller's pointer; the header is 8 bytes
// so that the caller's memory keeps the 8-byte alignment that pointers need here. The header's first
// word says who holds the block: a caller, or a thread's cache (also left on blocks back in the pool).
// The class pools lend every block they give out; only the header tells a caller's from a cached one,
// so that neither an allocation nor a free through the cache touches the pool's page header. (Reading
// the header on a free misses the cache on a block written long before. Judging class blocks by their
// state bytes instead, as the 16- and 32-byte pools do, cut those misses on one thread but made every
// allocation and free write a line of its page that other threads' blocks share: four threads took
// 1.5 x the processor time per script.)
constexpr uint32_t kClassMagic = 0xDADD1E00;
constexpr size_t kClassHeaderBytes = 8;
constexpr uint32_t kCallerHolds = 0xB10C0A11;
constexpr uint32_t kCacheHolds = 0xB10C0CAC;
constexpr size_t kLargestClassRequest = (size_t(1) << kLastClass) - kClassHeaderBytes;
constexpr size_t kFirstLargePageRequest = 32768;   // bytes: from here on the large page heap
constexpr size_t kFirstBigBlockRequest = 2 * kMiB; // bytes: from here on a region of its own
// In-place resizes the page heaps are asked for (bytes).
constexpr size_t kSmallPageInPlaceMin = 16384;
constexpr size_t kSmallPageInPlaceEnd = 65536;
constexpr size_t kLargePageInPlaceMin = 65536;
constexpr uint32_t kBigBlockListGrowBy = 32;
// Emptied pages kept committed for reuse, so that a pool or page heap whose use swings around a page
// boundary does not commit and decommit the same pages over and over. Every keeper has a bound of its
// own; all of them are given back on memory pressure.
constexpr uint32_t kSparePagesPerPool = 8;           // pages of 4, 16 or 64 KiB each
constexpr size_t kSmallPageCacheBytes = 256 * 1024; // freed runs the small page heap keeps
constexpr size_t kLargePageCacheBytes = 1 * 1024 * 1024;
// Freed carrier blocks (the pools' pages) kept committed, per carrier: a pool's pages past its own
// spare ones would otherwise cost a system call and a stop of every core each time they come and go.
constexpr size_t kCarrierKeptBytes = 1024 * 1024;
constexpr size_t kDedicatedCarrierKeptBytes = 256 * 1024;

constexpr size_t kReportPathBytes = 4096; // the longest path Linux takes
constexpr char kReportFileName[] = "MemCover.txt";
constexpr char kDefaultTag[] = "General Alloc Failure";
constexpr char kSavedText[] = "Had failed but freeing memory saved us.";
constexpr char kFatalText[] = "Fatal failure";
constexpr char kOutOfMemoryText[] = "There is not enough memory to run Trovela. Trovela will exit.";
constexpr char kLowMemoryText[] =
    "The system is running low on memory, please close other applications and try again.";
constexpr char kProgramTitle[] = "Trovela";
constexpr int kExclamationIcon = 48;
constexpr int kOutOfMemoryExitCode = -1; // the quit code of a fatal message
constexpr int kReportModeCreate = 2;
constexpr int kReportModeAppend = 3;

#ifdef TROVELA_SANITIZER_BUILD
constexpr bool kPoolsByDefault = false;
#else
constexpr bool kPoolsByDefault = true;
#endif

enum State { kNotBuilt, kBuilding, kEnabled, kShutDown };

struct BigBlock {
    uintptr_t address;
    size_t size;
};

constexpr int kNone = CSyncLock::kNone;
constexpr int kCS = CSyncLock::kCriticalSection;
constexpr uint32_t k4K = 4096, k16K = 16384, k64K = 65536;

// Member order is construction order; destruction runs in reverse, which is the order of shut-down.
// Each pool and page heap on lines of its own: the fields a free or an allocation reads are not to share
// a line with another pool's that its lock holder is writing.
constexpr size_t kLine = 64;
// The small page heaps: one each for a share of the threads, so that the requests above the classes (a
// few in every thousand of a mixed load) do not make every thread wait on one lock. Four threads on one
// heap spent a tenth of their time there, where one thread alone spent a hundredth. Their kept pages
// share the one bound a single heap had.
struct alignas(kLine) SmallPageHeap {
    CPageHeap heap{kSmallRegionBytes, kCS, true};
};

struct HeapParts {
    alignas(kLine) CBlockPool carrier4K4M{k4K, kCS, uint32_t(kLargeRegionBytes), nullptr, false, true};
    alignas(kLine) CBlockPool carrier16K{k16K, kCS, uint32_t(kLargeRegionBytes), nullptr, false, true};
    alignas(kLine) CBlockPool carrier64K{k64K, kCS, uint32_t(kLargeRegionBytes), nullptr, false, true};
    // Each dedicated to one child pool, which calls it under its own lock: they need none.
    alignas(kLine) CBlockPool carrier4K2M16{k4K, kNone, uint32_t(kSmallRegionBytes), nullptr, false, true};
    alignas(kLine) CBlockPool carrier4K2M32{k4K, kNone, uint32_t(kSmallRegionBytes), nullptr, false, true};
    alignas(kLine) CBlockPool pool16{16, kCS, k4K, &carrier4K2M16, true, true};
    alignas(kLine) CBlockPool pool32{32, kCS, k4K, &carrier4K2M32, true, true};
    alignas(kLine) CBlockPool class6{64, kCS, k16K, &carrier16K, false, true};
    alignas(kLine) CBlockPool class7{128, kCS, k16K, &carrier16K, false, true};
    alignas(kLine) CBlockPool class8{256, kCS, k16K, &carrier16K, false, true};
    alignas(kLine) CBlockPool class9{512, kCS, k64K, &carrier64K, false, true};
    alignas(kLine) CBlockPool class10{1024, kCS, k64K, &carrier64K, false, true};
    alignas(kLine) CBlockPool class11{2048, kCS, k64K, &carrier64K, false, true};
    alignas(kLine) CPageHeap::CacheBudget smallPageBudget;
    SmallPageHeap smallPages[heapmap::kSmallPageHeaps];
    alignas(kLine) CPageHeap largePages{kLargeRegionBytes, kCS, true};
    CDynArray<BigBlock> bigBlocks{kBigBlockListGrowBy};
    CritSectionLock bigBlockLock;
    alignas(kLine) CReserveCache cache2M{kSmallRegionBytes};
    alignas(kLine) CReserveCache cache4M{kLargeRegionBytes};

    CBlockPool* classes[kClassCount] = {&class6, &class7, &class8, &class9, &class10, &class11};
    CBlockPool* carriers[5] = {&carrier4K4M, &carrier16K, &carrier64K, &carrier4K2M16, &carrier4K2M32};
    CBlockPool* keepers[kClassCount + 2] = {&pool16, &pool32, &class6, &class7, &class8, &class9, &class10, &class11};
};

std::atomic<int> g_state{kNotBuilt};

// The span of every region the heap has taken (pools, page heaps, big blocks), all inside the arena. A
// block inside it is the arena's without asking platform::ArenaContains, a call on every free; one
// outside it may still be the arena's (regions taken by others) and is asked as before. Only grows.
struct OwnSpan {
    std::atomic<uintptr_t> low{UINTPTR_MAX};
    std::atomic<uintptr_t> high{0};
};
alignas(64) OwnSpan g_ownSpan;

void NoteOwnRegion(const void* region, size_t size) {
    const uintptr_t a = reinterpret_cast<uintptr_t>(region);
    uintptr_t low = g_ownSpan.low.load(std::memory_order_relaxed);
    while (a < low && !g_ownSpan.low.compare_exchange_weak(low, a, std::memory_order_relaxed)) {
    }
    uintptr_t high = g_ownSpan.high.load(std::memory_order_relaxed);
    while (a + size > high && !g_ownSpan.high.compare_exchange_weak(high, a + size, std::memory_order_relaxed)) {
    }
}

// Relaxed is enough: a block reaches whoever frees it only after its region was noted, through
// whatever handed the block over.
[[gnu::always_inline]] inline bool InOwnSpan(const void* block) {
    const uintptr_t a = reinterpret_cast<uintptr_t>(block);
    return a >= g_ownSpan.low.load(std::memory_order_relaxed) && a < g_ownSpan.high.load(std::memory_order_relaxed);
}
// Built once and never destroyed. A thread that saw the heap enabled may still be inside a pool while
// another shuts the heap down at exit; with the parts alive it finishes there safely, and from then on
// nobody is let in (see CHeap::Shutdown).
alignas(HeapParts) unsigned char g_partsStorage[sizeof(HeapParts)];
HeapParts* g_parts = nullptr;
std::atomic<CReserveCache*> g_cache2M{nullptr};
std::atomic<CReserveCache*> g_cache4M{nullptr};

std::atomic<bool> g_poolsInUse{kPoolsByDefault};
std::atomic<CHeap::MemoryPressureHook> g_pressureHook{nullptr};
std::atomic<CHeap::MessageBoxHandler> g_messageBox{nullptr};
std::atomic<CHeap::ProcessHeapFaultHook> g_processFault{nullptr};

// The report is written by whichever thread fails; the lock keeps lines and the open mode whole.
std::mutex g_reportLock;
int g_reportMode = kReportModeCreate;
char g_reportPath[kReportPathBytes] = "MemCover.txt";
CHeap::ProgramDirectorySource g_directorySource = nullptr;

// Per-thread caches in front of the small pools (16 and 32 bytes and the six classes), so that a
// thread takes a pool's lock once for a batch of blocks rather than for every block. A cache holds
// blocks lent by its pool (in use for the pool's pages and counts, no caller's: the pool ignores a free
// of one). A block the thread frees is checked by the pool at once, by the rules of CBlockPool::Free,
// and becomes the cache's again without the pool's lock (CBlockPool::ClaimFreed); the lock is taken
// only when the cache runs empty (it borrows half its capacity) or full (it hands half back), so a
// thread whose allocations and frees balance rarely takes it at all. Memory pressure empties the
// sending thread's cache at once and every other thread's at its next call into the heap; a thread's
// end empties its own.
constexpr int kCachedPools = kClassCount + 2; // in the order of HeapParts::keepers
constexpr uint32_t kThreadCacheBytesPerPool = 65536;
constexpr uint32_t kMinCachedBlocks = 128;
constexpr uint32_t kMaxCachedBlocks = 128;
constexpr int kPool16Index = 0;
constexpr int kPool32Index = 1;
constexpr int kFirstClassIndex = 2;

uint32_t CacheCapacity(const CBlockPool& pool) {
    return std::clamp(kThreadCacheBytesPerPool / pool.BlockSize(), kMinCachedBlocks, kMaxCachedBlocks);
}

std::atomic<uint32_t> g_nextOwner{0};

// Raised by every memory-pressure release; a cache that has seen an older value empties itself.
std::atomic<uint32_t> g_cacheGeneration{0};

struct PoolCache {
    uint32_t lentCount = 0;
    void* lent[kMaxCachedBlocks] = {};
};

// Built by constant initialisation and with nothing to destroy, so that the thread's every call into the
// heap reaches it without the guard of a lazily built thread-local object; CacheReaper empties it.
struct ThreadCache {
    PoolCache pools[kCachedPools];
    uint32_t generation = 0;
    // The pools' name for this thread's cache: it lends from pages of its own (CBlockPool::LendBlocks).
    uint32_t owner = 0;
    // The small page heap that serves the thread's requests.
    uint32_t pageHeap = 0;
    void Drain();
};

// Live threads per small page heap: a starting thread takes the heap with fewest, so that threads that
// come and go leave the live ones spread.
std::atomic<uint32_t> g_pageHeapThreads[heapmap::kSmallPageHeaps];

uint32_t TakePageHeap() {
    uint32_t best = 0, fewest = g_pageHeapThreads[0].load(std::memory_order_relaxed);
    for (uint32_t i = 1; i < heapmap::kSmallPageHeaps; ++i) {
        const uint32_t threads = g_pageHeapThreads[i].load(std::memory_order_relaxed);
        if (threads < fewest) {
            best = i;
            fewest = threads;
        }
    }
    g_pageHeapThreads[best].fetch_add(1, std::memory_order_relaxed);
    return best;
}

enum CacheState { kCacheUnused, kCacheLive, kCacheGone };
constinit thread_local CacheState t_cacheState = kCacheUnused;
constinit thread_local ThreadCache t_cache;

// Built at the thread's first use of its cache; its destruction at the thread's end empties the cache.
struct CacheReaper {
    bool armed = false;
    ~CacheReaper() {
        t_cacheState = kCacheGone;
        if (!armed) return;
        t_cache.Drain();
        g_pageHeapThreads[t_cache.pageHeap].fetch_sub(1, std::memory_order_relaxed);
    }
};
thread_local CacheReaper t_reaper;

[[gnu::always_inline]] inline ThreadCache* CurrentCache();

bool ProcessHeapRefuses(size_t size) {
    CHeap::ProcessHeapFaultHook hook = g_processFault.load(std::memory_order_acquire);
    return hook && !hook(size);
}

void* ProcessAlloc(size_t size) {
    return ProcessHeapRefuses(size) ? nullptr : std::malloc(size ? size : 1);
}

void* ProcessRealloc(void* block, size_t size) {
    return ProcessHeapRefuses(size) ? nullptr : std::realloc(block, size ? size : 1);
}

bool EnsureEnabled() {
    int state = g_state.load(std::memory_order_acquire);
    if (state == kEnabled) return true;
    if (state != kNotBuilt) return false;
    CHeap::Init();
    return g_state.load(std::memory_order_acquire) == kEnabled;
}

void ShowMessage(const char* text, const char* title, bool fatal) {
    CHeap::MessageBoxHandler handler = g_messageBox.load(std::memory_order_acquire);
    if (handler) {
        handler(text, title, kExclamationIcon, fatal);
        return;
    }
    std::fprintf(stderr, "%s: %s\n", title, text);
}

void BuildReportPath() {
    char directory[kReportPathBytes] = "";
    size_t length = g_directorySource ? g_directorySource(directory, sizeof directory) : 0;
    if (length >= sizeof directory) length = 0;
    directory[length] = '\0';
    // A name that does not fit is no name: writing a cut one would hit another file.
    if (length + sizeof kReportFileName > sizeof g_reportPath) {
        g_reportPath[0] = '\0';
    } else {
        std::memcpy(g_reportPath, directory, length);
        std::memcpy(g_reportPath + length, kReportFileName, sizeof kReportFileName);
    }
    g_reportMode = kReportModeCreate;
}

// Reads the class word in front of a caller's pointer. The word may lie in memory that the sanitizer
// was told to watch (the caller passed a stale pointer): the read itself is ours and always safe.
__attribute__((no_sanitize("address"))) uint32_t ReadClassWord(const char* p) {
    return *reinterpret_cast<const uint32_t*>(p - sizeof(uint32_t));
}

// The class pool of a caller's pointer, or -1. The pointer must lie in a live page of a class pool
// (so the word in front of it is mapped) and carry that class's word.
[[gnu::always_inline]] inline int ClassOf(const void* block) {
    const char* p = static_cast<const char*>(block);
    if (reinterpret_cast<uintptr_t>(p) % CHeap::kMinAlignment != 0) return -1;
    const uint8_t cls = heapmap::PageClassOf(p);
    if (cls < kFirstClass || cls > kLastClass) return -1;
    if (heapmap::PageClassOf(p - kClassHeaderBytes) != cls) return -1;
    const uint32_t word = ReadClassWord(p);
    if (word != (kClassMagic | cls)) return -1;
    return cls;
}

size_t ClassCapacity(int cls) {
    return (size_t(1) << cls) - kClassHeaderBytes;
}

uint64_t ClassHeader(int cls, uint32_t holder) {
    return uint64_t(kClassMagic | uint32_t(cls)) << 32 | holder;
}

// The header of a block in a cache is poisoned for the sanitizer; these accesses are ours. Atomic (the
// builtins, which are expanded here and so stay outside the sanitizer as the attribute asks) because a
// free on one thread may read the header of a block another thread's cache holds.
__attribute__((no_sanitize("address"))) uint64_t ReadClassHeader(char* block) {
    return __atomic_load_n(reinterpret_cast<uint64_t*>(block), __ATOMIC_RELAXED);
}

__attribute__((no_sanitize("address"))) void WriteClassHeader(char* block, uint64_t header) {
    __atomic_store_n(reinterpret_cast<uint64_t*>(block), header, __ATOMIC_RELAXED);
}

[[gnu::always_inline]] inline void* AllocFromPool(int index, CBlockPool& pool) {
    ThreadCache* tc = CurrentCache();
    if (tc == nullptr) return pool.Alloc();
    PoolCache& c = tc->pools[index];
    if (c.lentCount == 0) {
        c.lentCount = pool.LendBlocks(c.lent, CacheCapacity(pool) / 2, tc->owner);
        if (c.lentCount == 0) return nullptr;
    }
    void* block = c.lent[--c.lentCount];
    pool.Unlend(block);
    asanpoison::Unpoison(block, pool.BlockSize());
    return block;
}

// A lent block goes into the cache; a full cache hands its older half back to the pool first.
void KeepInCache(PoolCache& c, CBlockPool& pool, void* block, uint32_t owner) {
    const uint32_t capacity = CacheCapacity(pool);
    if (c.lentCount == capacity) {
        // The older half goes back; the blocks freed last are the ones still in the processor's cache.
        const uint32_t half = capacity / 2;
        pool.ReturnLent(c.lent, half, owner);
        std::memmove(c.lent, c.lent + half, (capacity - half) * sizeof(void*));
        c.lentCount = capacity - half;
    }
    c.lent[c.lentCount++] = block;
}

[[gnu::always_inline]] inline void FreeToPool(int index, CBlockPool& pool, void* block) {
    ThreadCache* tc = CurrentCache();
    if (tc == nullptr) {
        pool.Free(block);
        return;
    }
    if (pool.ClaimFreed(block)) KeepInCache(tc->pools[index], pool, block, tc->owner);
}

// block is the header's address; the pointer was checked to carry the class's word.
[[gnu::always_inline]] inline void FreeClassBlock(int cls, char* block) {
    CBlockPool& pool = *g_parts->classes[cls - kFirstClass];
    // A free of what is no caller's block (freed before, held by a cache, or inside a block) changes
    // nothing.
    if (!pool.IsBlockStart(block) || ReadClassHeader(block) != ClassHeader(cls, kCallerHolds)) return;
    WriteClassHeader(block, ClassHeader(cls, kCacheHolds));
    asanpoison::Poison(block, pool.BlockSize());
    ThreadCache* tc = CurrentCache();
    if (tc == nullptr) {
        void* one = block;
        pool.ReturnLent(&one, 1);
        return;
    }
    KeepInCache(tc->pools[kFirstClassIndex + cls - kFirstClass], pool, block, tc->owner);
}

void ThreadCache::Drain() {
    for (int i = 0; i < kCachedPools; ++i) {
        PoolCache& c = pools[i];
        if (g_state.load(std::memory_order_acquire) == kEnabled) g_parts->keepers[i]->ReturnLent(c.lent, c.lentCount);
        c.lentCount = 0;
    }
}

__attribute__((noinline)) void StartCache() {
    t_reaper.armed = true;
    t_cache.owner = g_nextOwner.fetch_add(1, std::memory_order_relaxed) % CBlockPool::kMaxOwner + 1;
    t_cache.generation = g_cacheGeneration.load(std::memory_order_relaxed);
    t_cache.pageHeap = TakePageHeap();
    t_cacheState = kCacheLive;
}

inline ThreadCache* CurrentCache() {
    const CacheState state = t_cacheState;
    if (state != kCacheLive) {
        if (state == kCacheGone) return nullptr;
        StartCache();
    }
    ThreadCache& c = t_cache;
    const uint32_t generation = g_cacheGeneration.load(std::memory_order_relaxed);
    if (c.generation != generation) {
        c.Drain();
        c.generation = generation;
    }
    return &c;
}

[[gnu::always_inline]] inline void* AllocClassBlock(size_t n) {
    const int cls = std::max(kFirstClass, int(std::bit_width(n + kClassHeaderBytes - 1)));
    CBlockPool& pool = *g_parts->classes[cls - kFirstClass];
    void* taken = nullptr;
    if (ThreadCache* tc = CurrentCache()) {
        PoolCache& c = tc->pools[kFirstClassIndex + cls - kFirstClass];
        if (c.lentCount == 0) {
            c.lentCount = pool.LendBlocks(c.lent, CacheCapacity(pool) / 2, tc->owner);
            if (c.lentCount == 0) return nullptr;
        }
        taken = c.lent[--c.lentCount];
    } else if (pool.LendBlocks(&taken, 1) == 0) {
        return nullptr;
    }
    char* block = static_cast<char*>(taken);
    asanpoison::Unpoison(block, pool.BlockSize());
    WriteClassHeader(block, ClassHeader(cls, kCallerHolds));
    char* p = block + kClassHeaderBytes;
    asanpoison::Shape(p, n, ClassCapacity(cls));
    return p;
}

void* AllocBigBlock(size_t n) {
    void* region = platform::VirtualReserve(n);
    if (region == nullptr) return nullptr;
    if (!platform::VirtualCommit(region, n)) {
        platform::VirtualRelease(region);
        return nullptr;
    }
    NoteOwnRegion(region, n);
    BigBlock entry{reinterpret_cast<uintptr_t>(region), n};
    {
        CLockGuard guard(g_parts->bigBlockLock);
        if (g_parts->bigBlocks.Append(entry) == CDynArray<BigBlock>::kFailed) {
            platform::VirtualRelease(region);
            return nullptr;
        }
    }
    heapmap::MarkRegion(region, n, heapmap::kBigBlock);
    return region;
}

// Size of a big block, removing it from the list when take is set; 0 when it is not one.
size_t FindBigBlock(const void* block, bool take) {
    CLockGuard guard(g_parts->bigBlockLock);
    CDynArray<BigBlock>& list = g_parts->bigBlocks;
    const uintptr_t a = reinterpret_cast<uintptr_t>(block);
    for (uint32_t i = 0; i < list.Count(); ++i) {
        const size_t size = list[i].size;
        if (list[i].address != a) continue;
        if (take) {
            BigBlock* data = list.Data();
            std::memmove(data + i, data + i + 1, (list.Count() - i - 1) * sizeof(BigBlock));
            list.SetCount(list.Count() - 1);
        }
        return size;
    }
    return 0;
}

void FreeBigBlock(void* block) {
    const size_t size = FindBigBlock(block, true);
    if (size == 0) return;
    heapmap::MarkRegion(block, size, heapmap::kNoOwner);
    platform::VirtualRelease(block); // also drops the pages
}

// Moves a block that cannot be resized where it is. On failure the old block stays as it was: the
// caller decides whether a failure may end the program (CHeap::Realloc), so the move itself may fail.
void* MoveBlock(void* block, size_t n, size_t oldSize) {
    void* moved = CHeap::AllocOrFallback(n, nullptr, true, false);
    if (moved == nullptr) return nullptr;
    asanpoison::Unpoison(block, oldSize);
    std::memcpy(moved, block, std::min(n, oldSize));
    ProgramFree(block);
    return moved;
}

void* ResizeSmall(void* block, size_t n) {
    char* p = static_cast<char*>(block);
    switch (heapmap::RegionOwnerOf(p)) {
    case heapmap::kSmallObjects16:
        if (!g_parts->pool16.HoldsBlock(p)) return nullptr;
        if (n > kLargestTiny) return MoveBlock(p, n, kLargestTiny);
        asanpoison::Shape(p, n, kLargestTiny);
        return p;
    case heapmap::kSmallObjects32:
        if (!g_parts->pool32.HoldsBlock(p)) return nullptr;
        if (n > kLargestSmall) return MoveBlock(p, n, kLargestSmall);
        asanpoison::Shape(p, n, kLargestSmall);
        return p;
    default:
        break;
    }
    const int cls = ClassOf(p);
    if (cls < 0) return nullptr;
    if (n > ClassCapacity(cls)) return MoveBlock(p, n, ClassCapacity(cls));
    asanpoison::Shape(p, n, ClassCapacity(cls));
    return p;
}

// The small page heap of the calling thread; without a cache, the first.
[[gnu::always_inline]] inline CPageHeap& ThreadPageHeap() {
    const ThreadCache* tc = CurrentCache();
    return g_parts->smallPages[tc ? tc->pageHeap : 0].heap;
}

void* ResizePaged(void* block, size_t n) {
    const uint8_t owner = heapmap::RegionOwnerOf(block);
    const int small = heapmap::SmallPageHeapOf(owner);
    if (owner == heapmap::kLargePageHeap || small >= 0) {
        const bool large = small < 0;
        CPageHeap& heap = large ? g_parts->largePages : g_parts->smallPages[small].heap;
        size_t oldSize = 0;
        if (heap.FindBlock(block, &oldSize) == nullptr) return nullptr;
        const bool inPlace =
            large ? n >= kLargePageInPlaceMin : n >= kSmallPageInPlaceMin && n < kSmallPageInPlaceEnd;
        if (inPlace) {
            void* resized = heap.Realloc(block, n);
            if (resized) return resized;
        }
        return MoveBlock(block, n, oldSize);
    }
    if (owner == heapmap::kBigBlock) {
        const size_t oldSize = FindBigBlock(block, false);
        return oldSize ? MoveBlock(block, n, oldSize) : nullptr;
    }
    return nullptr;
}

// Resizes a program-heap block; null on failure with the block untouched.
void* Resize(void* block, size_t n) {
    if (!EnsureEnabled() || !platform::ArenaContains(block)) return nullptr;
    if (reinterpret_cast<uintptr_t>(block) % kPageAlignment != 0) return ResizeSmall(block, n);
    return ResizePaged(block, n);
}

// The heap's own caches go first: the event bus does the same for every event it carries, but there
// may be no bus yet.
void SendMemoryPressure() {
    CHeap::ReleaseCachedMemory();
    CHeap::MemoryPressureHook hook = g_pressureHook.load(std::memory_order_acquire);
    if (hook) hook(CHeap::kMemoryPressureEvent);
}

struct ShutdownAtExit {
    ~ShutdownAtExit() { CHeap::Shutdown(); }
};

// Builds the heap during static construction even when nothing allocates before main.
struct InitAtStart {
    InitAtStart() { CHeap::Init(); }
} g_initAtStart;

} // namespace

void CHeap::Init() {
    int expected = kNotBuilt;
    if (!g_state.compare_exchange_strong(expected, kBuilding, std::memory_order_acq_rel)) return;
    // The parts' own locks and lists are allocated while the state says building: from the process heap.
    g_parts = new (g_partsStorage) HeapParts;
    g_parts->bigBlocks.SetProcessHeap(true);
    g_parts->bigBlocks.SetName("CHeap big blocks");
    g_parts->carrier4K2M16.SetAddressTags(heapmap::kSmallObjects16, 0);
    g_parts->carrier4K2M32.SetAddressTags(heapmap::kSmallObjects32, 0);
    g_parts->pool16.SetAddressTags(0, heapmap::kPageOfPool16);
    g_parts->pool32.SetAddressTags(0, heapmap::kPageOfPool32);
    for (int cls = kFirstClass; cls <= kLastClass; ++cls)
        g_parts->classes[cls - kFirstClass]->SetAddressTags(0, uint8_t(cls));
    g_parts->smallPageBudget.limit = kSmallPageCacheBytes;
    for (uint32_t i = 0; i < heapmap::kSmallPageHeaps; ++i) {
        CPageHeap& heap = g_parts->smallPages[i].heap;
        heap.SetRegionOwner(uint8_t(heapmap::kSmallPageHeap + i));
        heap.SetCacheBudget(&g_parts->smallPageBudget);
        heap.SetCacheLimit(kSmallPageCacheBytes);
    }
    g_parts->largePages.SetRegionOwner(heapmap::kLargePageHeap);
    for (CBlockPool* pool : g_parts->keepers)
        pool->SetSparePageLimit(kSparePagesPerPool);
    for (CBlockPool* carrier : g_parts->carriers)
        carrier->SetKeptBlockLimit(uint32_t((carrier->IsDedicated() ? kDedicatedCarrierKeptBytes : kCarrierKeptBytes) /
                                            carrier->BlockSize()));
    g_parts->largePages.SetCacheLimit(kLargePageCacheBytes);
    g_cache2M.store(&g_parts->cache2M, std::memory_order_release);
    g_cache4M.store(&g_parts->cache4M, std::memory_order_release);
    {
        std::lock_guard<std::mutex> guard(g_reportLock);
        BuildReportPath();
    }
    // Registered now, so it runs after the destructor of every static object built from here on,
    // including the one whose construction got us here.
    static ShutdownAtExit shutdownAtExit;
    g_state.store(kEnabled, std::memory_order_release);
}

// Only closes the door. The pools, page heaps and reserve caches are never destroyed: threads that
// the program has not stopped may run on while static destruction shuts the heap down, and one that
// checked the state just before may still be inside a pool. Destroying them would save nothing, since
// the process is ending and takes its memory with it.
void CHeap::Shutdown() {
    int expected = kEnabled;
    g_state.compare_exchange_strong(expected, kShutDown, std::memory_order_acq_rel);
}

bool CHeap::Enabled() {
    return g_state.load(std::memory_order_acquire) == kEnabled;
}

namespace {

// Every allocation and free of the program passes here: kept inline into the public calls.
[[gnu::always_inline]] inline void* AllocInHeap(size_t size) {
    if (!EnsureEnabled()) return nullptr;
    HeapParts& parts = *g_parts;
    if (size <= kLargestTiny) {
        void* p = AllocFromPool(kPool16Index, parts.pool16);
        if (p) asanpoison::Shape(p, size, kLargestTiny);
        return p;
    }
    if (size <= kLargestSmall) {
        void* p = AllocFromPool(kPool32Index, parts.pool32);
        if (p) asanpoison::Shape(p, size, kLargestSmall);
        return p;
    }
    if (size <= kLargestClassRequest) return AllocClassBlock(size);
    if (size < kFirstLargePageRequest) return ThreadPageHeap().Alloc(size);
    if (size < kFirstBigBlockRequest) return parts.largePages.Alloc(size);
    return AllocBigBlock(size);
}

// A block inside the arena, with the heap enabled.
[[gnu::always_inline]] inline void FreeInArena(void* block) {
    HeapParts& parts = *g_parts;
    const uint8_t owner = heapmap::RegionOwnerOf(block);
    if (reinterpret_cast<uintptr_t>(block) % kPageAlignment == 0) {
        const int small = heapmap::SmallPageHeapOf(owner);
        if (small >= 0)
            parts.smallPages[small].heap.Free(block);
        else if (owner == heapmap::kLargePageHeap)
            parts.largePages.Free(block);
        else if (owner == heapmap::kBigBlock)
            FreeBigBlock(block);
        return;
    }
    if (owner == heapmap::kSmallObjects16) {
        FreeToPool(kPool16Index, parts.pool16, block);
        return;
    }
    if (owner == heapmap::kSmallObjects32) {
        FreeToPool(kPool32Index, parts.pool32, block);
        return;
    }
    const int cls = ClassOf(block);
    if (cls >= 0) FreeClassBlock(cls, static_cast<char*>(block) - kClassHeaderBytes);
}

} // namespace

void* CHeap::Alloc(size_t size) {
    return AllocInHeap(size);
}

void* CHeap::AllocOrFallback(size_t size, const char* tag, bool mayFail, bool processHeapOnly) {
    void* p = nullptr;
    if (!processHeapOnly && g_poolsInUse.load(std::memory_order_relaxed)) p = AllocInHeap(size);
    if (p == nullptr) p = ProcessAlloc(size);
    if (p == nullptr && !mayFail) p = AllocFailed(nullptr, size, tag);
    return p;
}

// A null block is a first allocation and takes the same road as every other one (program heap, process
// heap, failure path), rather than the program heap alone.
void* CHeap::Realloc(void* block, size_t size, const char* tag, bool mayFail, bool processHeapOnly) {
    if (block == nullptr) return AllocOrFallback(size, tag, mayFail, processHeapOnly);
    if (processHeapOnly || !platform::ArenaContains(block)) {
        void* p = ProcessRealloc(block, size);
        if (p == nullptr && !mayFail) return AllocFailed(block, size, tag);
        return p;
    }
    void* p = Resize(block, size);
    if (p == nullptr && !mayFail) {
        SendMemoryPressure();
        p = Resize(block, size);
        // The failure path with the caller's tag; it answers only with a block.
        if (p == nullptr && OwnerOf(block) != kOwnerNone) p = AllocFailed(block, size, tag);
    }
    return p;
}

void CHeap::Free(void* block) {
    if (block == nullptr || g_state.load(std::memory_order_acquire) != kEnabled) return;
    if (InOwnSpan(block) || platform::ArenaContains(block)) FreeInArena(block);
}

void CHeap::FreeAny(void* block) {
    ProgramFree(block);
}

bool CHeap::Owns(const void* block) {
    return platform::ArenaContains(block);
}

void* CHeap::AllocFailed(void* oldBlock, size_t size, const char* tag) {
    const char* text = tag && *tag ? tag : kDefaultTag;
    WriteMemoryReport(text);
    SendMemoryPressure();
    void* p;
    if (oldBlock && platform::ArenaContains(oldBlock))
        p = Resize(oldBlock, size);
    else
        p = oldBlock ? ProcessRealloc(oldBlock, size) : ProcessAlloc(size);
    if (p) {
        WriteMemoryReport(kSavedText);
        return p;
    }
    WriteMemoryReport(kFatalText);
    ShowMessage(kOutOfMemoryText, text, true);
    std::fflush(nullptr);
    std::_Exit(kOutOfMemoryExitCode);
}

size_t CHeap::ReleaseCachedMemory() {
    if (!Enabled()) return 0;
    g_cacheGeneration.fetch_add(1, std::memory_order_relaxed);
    if (t_cacheState == kCacheLive) t_cache.Drain();
    size_t bytes = 0;
    for (CBlockPool* pool : g_parts->keepers)
        bytes += pool->ReleaseSparePages();
    // After the pools' spare pages, which go back to the carriers.
    for (CBlockPool* carrier : g_parts->carriers)
        bytes += carrier->ReleaseKeptBlocks();
    for (SmallPageHeap& small : g_parts->smallPages)
        bytes += small.heap.ReleaseCachedPages();
    bytes += g_parts->largePages.ReleaseCachedPages();
    return bytes;
}

size_t CHeap::CachedMemoryBound() {
    size_t bytes = kSmallPageCacheBytes + kLargePageCacheBytes;
    for (int cls = kFirstClass; cls <= kLastClass; ++cls)
        bytes += kSparePagesPerPool * (cls <= 8 ? k16K : k64K);
    return bytes + 2 * kSparePagesPerPool * k4K + 3 * kCarrierKeptBytes + 2 * kDedicatedCarrierKeptBytes;
}

size_t CHeap::CachedMemory() {
    if (!Enabled()) return 0;
    size_t bytes = g_parts->largePages.CachedBytes();
    for (SmallPageHeap& small : g_parts->smallPages)
        bytes += small.heap.CachedBytes();
    for (CBlockPool* pool : g_parts->keepers)
        bytes += size_t(pool->SparePageCount()) * pool->PageSize();
    for (CBlockPool* carrier : g_parts->carriers)
        bytes += size_t(carrier->KeptBlockCount()) * carrier->BlockSize();
    return bytes;
}

void* CHeap::ReserveRegion(size_t size) {
    CReserveCache* cache = g_cache2M.load(std::memory_order_acquire);
    void* region = cache && size <= cache->RegionSize() ? cache->Take() : nullptr;
    if (region == nullptr) {
        cache = g_cache4M.load(std::memory_order_acquire);
        region = cache && size <= cache->RegionSize() ? cache->Take() : nullptr;
    }
    if (region == nullptr) region = platform::VirtualReserve(size);
    if (region) {
        NoteOwnRegion(region, size);
        return region;
    }
    ShowMessage(kLowMemoryText, kProgramTitle, false);
    std::fflush(nullptr);
    // The arena layer keeps no error code of its own; running out of address space is ENOMEM.
    std::_Exit(ENOMEM);
}

void CHeap::ReturnRegion(void* region) {
    for (std::atomic<CReserveCache*>* slot : {&g_cache2M, &g_cache4M}) {
        CReserveCache* cache = slot->load(std::memory_order_acquire);
        if (cache && cache->GiveBack(region)) return;
    }
    platform::VirtualRelease(region);
}

CBlockPool* CHeap::CarrierPool(uint32_t pageSize) {
    if (!EnsureEnabled()) return nullptr;
    switch (pageSize) {
    case k4K:
        return &g_parts->carrier4K4M;
    case k16K:
        return &g_parts->carrier16K;
    case k64K:
        return &g_parts->carrier64K;
    default:
        return nullptr;
    }
}

void CHeap::WriteMemoryReport(const char* text) {
    std::lock_guard<std::mutex> guard(g_reportLock);
    const int mode = g_reportMode;
    g_reportMode = kReportModeAppend;
    if (g_reportPath[0] == '\0') return;
    std::FILE* file = std::fopen(g_reportPath, mode == kReportModeCreate ? "wb" : "ab");
    if (file == nullptr) return;
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::fprintf(file, "%2d:%02d:%02d %s\r\n", local.tm_hour, local.tm_min, local.tm_sec, text ? text : "");
    std::fclose(file);
}

void CHeap::SetMemoryPressureHook(MemoryPressureHook hook) {
    g_pressureHook.store(hook, std::memory_order_release);
}

void CHeap::SetMessageBoxHandler(MessageBoxHandler handler) {
    g_messageBox.store(handler, std::memory_order_release);
}

void CHeap::SetProgramDirectorySource(ProgramDirectorySource source) {
    std::lock_guard<std::mutex> guard(g_reportLock);
    g_directorySource = source;
    BuildReportPath();
}

const char* CHeap::ReportPath() {
    return g_reportPath;
}

void CHeap::SetPoolsInUse(bool on) {
    g_poolsInUse.store(on, std::memory_order_relaxed);
}

bool CHeap::PoolsInUse() {
    return g_poolsInUse.load(std::memory_order_relaxed);
}

void CHeap::SetProcessHeapFaultHook(ProcessHeapFaultHook hook) {
    g_processFault.store(hook, std::memory_order_release);
}

CHeap::Owner CHeap::OwnerOf(const void* block) {
    if (block == nullptr || !Enabled()) return kOwnerNone;
    HeapParts& parts = *g_parts;
    if (reinterpret_cast<uintptr_t>(block) % kPageAlignment == 0) {
        if (parts.largePages.FindBlock(block, nullptr)) return kOwnerLargePageHeap;
        for (SmallPageHeap& small : parts.smallPages)
            if (small.heap.FindBlock(block, nullptr)) return kOwnerSmallPageHeap;
        return FindBigBlock(block, false) ? kOwnerBigBlock : kOwnerNone;
    }
    if (parts.pool16.Contains(block)) return kOwnerPool16;
    if (parts.pool32.Contains(block)) return kOwnerPool32;
    const char* header = static_cast<const char*>(block) - kClassHeaderBytes;
    for (int cls = kFirstClass; cls <= kLastClass; ++cls)
        if (parts.classes[cls - kFirstClass]->Contains(header))
            return Owner(kOwnerClass6 + cls - kFirstClass);
    return kOwnerNone;
}

bool CHeap::CheckConsistency() {
    if (!Enabled()) return false;
    HeapParts& parts = *g_parts;
    for (CBlockPool* pool : {&parts.carrier4K4M, &parts.carrier16K, &parts.carrier64K, &parts.carrier4K2M16,
                             &parts.carrier4K2M32, &parts.pool16, &parts.pool32})
        if (!pool->IsConsistent()) return false;
    for (CBlockPool* pool : parts.classes)
        if (!pool->IsConsistent()) return false;
    for (SmallPageHeap& small : parts.smallPages)
        if (!small.heap.IsConsistent()) return false;
    return parts.largePages.IsConsistent();
}

void* AllocBlock(size_t size, const char* tag, bool mayFail, bool processHeapOnly) {
    return CHeap::AllocOrFallback(size, tag, mayFail, processHeapOnly);
}

void* AllocZeroed(size_t count, size_t size) {
    // A product that does not fit is a request nobody can serve.
    if (size != 0 && count > SIZE_MAX / size) return nullptr;
    void* p = CHeap::AllocOrFallback(count * size, nullptr, false, false);
    if (p) std::memset(p, 0, count * size);
    return p;
}

char* StrDup(const char* text) {
    if (text == nullptr) return nullptr;
    size_t n = std::strlen(text) + 1;
    char* p = static_cast<char*>(AllocBlock(n, nullptr, false, false));
    if (p) std::memcpy(p, text, n);
    return p;
}

void ProgramFree(void* block) {
    if (block == nullptr) return;
    if (!InOwnSpan(block) && !platform::ArenaContains(block))
        std::free(block);
    else if (g_state.load(std::memory_order_acquire) == kEnabled)
        FreeInArena(block);
}
