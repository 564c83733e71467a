// Where a grid blob's memory comes from: its data buffer (grown exactly as tables grow, freed with the
// blob) and its key maps. The Grid module installs the grid data heap, a page heap of its own; until
// then, and for blobs made without one, the program heap serves both. Tests pass a heap that fails on
// request to reach the out-of-memory paths.
//
// Implementations are called from whichever thread builds, changes or releases a blob and must guard
// themselves; the default one does (the program heap has its own locks).
#pragma once

#include <cstddef>

class GridDataHeap {
public:
    virtual ~GridDataHeap() = default;
    // Blob data buffers. Realloc of null allocates; on failure null and the block stays as it was.
    virtual void* Alloc(size_t size) = 0;
    virtual void* Realloc(void* block, size_t size) = 0;
    virtual void Free(void* block) = 0;
    // Key maps: small, many and short-lived next to the data, so they may come from elsewhere.
    virtual void* AllocIndex(size_t size) { return Alloc(size); }
    virtual void FreeIndex(void* block) { Free(block); }
};

// The program heap. Never fails loudly: a failed allocation answers null.
GridDataHeap& ProgramGridDataHeap();
