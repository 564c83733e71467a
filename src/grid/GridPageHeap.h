// The grid data heap: where every blob buffer the store reads from its files comes from. Buffers are
// whole runs of 4096-byte pages inside 2 MB regions, so evicting grids gives memory back and never
// fragments the program heap; a buffer larger than a region goes to the program heap. Key maps (small
// and many) come from the program heap.
//
// Committing and decommitting pages are system calls that make every processor flush its address
// cache, which costs more than reading a grid. So the page heap keeps freed buffers committed, up to
// kKeptBytes, for the next buffers (CPageHeap::SetCacheLimit); Trim gives them back (memory pressure).
// Sanitizer builds keep nothing, so that a use after free still faults.
//
// One object for the process (GetGridDataHeap), never destroyed, so a blob that outlives the Grid
// module or any other static holder still frees into a live heap. The page heap has its own lock;
// any thread may allocate and free. Failure: null, quietly; the caller shows the message.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dqorutil/CPageHeap.h"
#include "grid/GridDataHeap.h"

class GridPageHeap final : public GridDataHeap {
public:
    static constexpr size_t kRegionBytes = 2 * 1024 * 1024;
    static constexpr size_t kPageBytes = 4096;
    static constexpr size_t kKeptBytes = 8 * 1024 * 1024;

    GridPageHeap();
    ~GridPageHeap() override;
    void* Alloc(size_t size) override;
    void* Realloc(void* block, size_t size) override;
    void Free(void* block) override;
    void* AllocIndex(size_t size) override;
    void FreeIndex(void* block) override;

    // Decommits the kept buffers.
    void Trim() { m_pages.ReleaseCachedPages(); }
    uint32_t RegionCount() { return m_pages.RegionCount(); }
    size_t KeptBytes() { return m_pages.CachedBytes(); }

private:
    CPageHeap m_pages;
};

// The process's grid data heap.
GridPageHeap& GetGridDataHeap();
