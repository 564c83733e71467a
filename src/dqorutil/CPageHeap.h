// Medium blocks in whole 4096-byte pages. Each region is reserved once; inside it every block is one
// committed run of pages, so a freed block gives its memory back at once and a block can often grow
// or shrink where it is.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "dqorutil/CSyncLock.h"

struct PageRun {
    uintptr_t address;
    size_t size;
};

// One reserved region. Its run list is sorted by address and always ends with the sentinel
// {region end, 0}.
class PageRegion {
public:
    PageRegion(size_t minimumSize, bool bookkeepingOnProcessHeap);

    char* Base() const { return m_base; }
    size_t Size() const { return m_size; }
    bool Holds(const void* address) const;
    // Index of the run that starts exactly at the address, or -1.
    int FindRun(const void* address) const;
    // First fit for e bytes: the gap's address and the index the new run takes, or null.
    char* FindGap(size_t e, uint32_t* index) const;
    bool Empty() const { return m_runs.Count() == 1; }

    CDynArray<PageRun> m_runs;

private:
    char* m_base;
    size_t m_size;
};

class CPageHeap : public CSyncLock {
public:
    CPageHeap(size_t regionSize, int lockKind, bool bookkeepingOnProcessHeap);
    ~CPageHeap() override;

    void* Alloc(size_t size);
    // Resizes a block of this heap; a null block allocates. On failure the block stays as it was.
    void* Realloc(void* block, size_t size);
    // 1 freed, 0 not found.
    int Free(void* block);
    bool Holds(const void* address);
    // The region whose run starts exactly at the address, and the run's size; null if none.
    PageRegion* FindBlock(const void* address, size_t* size);

    size_t RegionSize() const { return m_regionSize; }
    uint32_t RegionCount();
    bool IsConsistent();
    // The program heap names the owner of this heap's regions in its address map.
    void SetRegionOwner(uint8_t owner);

    // Freed blocks of at most bytes (in all) stay committed, as gaps of their regions, for the next
    // allocations, which then need neither a commit nor fresh pages (none by default). A region whose
    // blocks are all freed stays while it keeps such pages. Freed pages are never a block: Free,
    // FindBlock and the consistency check see them as gaps.
    void SetCacheLimit(size_t bytes);
    size_t CachedBytes();
    // Decommits every kept page and releases the regions left empty; answers the bytes given back.
    size_t ReleaseCachedPages();

    // One bound on the freed pages that several heaps keep in all (beside each one's own limit), so
    // that heaps serving the same requests side by side, each for threads of its own, keep no more
    // than one heap would. A heap past it drops its own oldest kept runs, down to none.
    struct CacheBudget {
        std::atomic<size_t> bytes{0};
        size_t limit = 0;
    };
    // Set once, before the heap serves; the budget outlives the heap.
    void SetCacheBudget(CacheBudget* budget);

private:
    // A freed run kept committed.
    struct CachedRun {
        PageRegion* region;
        uintptr_t address;
        size_t size;
    };
    static constexpr uint32_t kMaxCachedRuns = 32;

    void* TakeCached(size_t e);
    bool KeepCached(PageRegion* region, uintptr_t address, size_t size);
    // Takes kept pages that overlap [address, address + size) out of the cache before they become part
    // of a run of the region.
    void EvictOverlapping(PageRegion* region, uintptr_t address, size_t size);
    void AppendKept(const CachedRun& piece, PageRegion* taking);
    // Takes the kept run out of the list, as it is; DropCached also decommits it.
    void Forget(uint32_t index);
    // The same without the count of kept bytes, for a caller that counts them itself.
    void Unlist(uint32_t index);
    void DropCached(uint32_t index);
    bool HasCached(const PageRegion* region) const;
    // Releases the region when it holds neither a run nor kept pages.
    void ReleaseIfUnused(PageRegion* region);
    bool CachedRunsFit();
    void AddCached(size_t bytes);
    void SubtractCached(size_t bytes);
    bool OverCacheLimit() const;

    void* AllocLocked(size_t e);
    int FreeLocked(void* block);
    void* CommitRun(PageRegion* region, char* gap, uint32_t index, size_t e);
    void* ResizeInRegion(PageRegion* region, int run, size_t e);
    PageRegion* NewRegion();
    void DestroyRegion(PageRegion* region);
    PageRegion* FindBlockLocked(const void* address, int* run);

    CDynArray<PageRegion*> m_regions;
    const size_t m_regionSize;
    const bool m_bookkeepingOnProcessHeap;
    uint8_t m_regionOwner = 0;
    CachedRun m_cached[kMaxCachedRuns + 1] = {}; // one more while room is made
    uint32_t m_cachedCount = 0;
    size_t m_cachedBytes = 0;
    size_t m_cacheLimit = 0;
    CacheBudget* m_budget = nullptr;
};
