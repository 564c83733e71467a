// Pool of fixed-size blocks, taken in pages from a parent pool or from reserved regions.
#pragma once

#include <cstdint>

#include "dqorutil/CSyncLock.h"

class CBlockPool : public CSyncLock {
public:
    CBlockPool(uint32_t blockSize, int lockKind, uint32_t pageSize, CBlockPool* parent = nullptr,
               bool markParentDedicated = false, bool pageListOnProcessHeap = false);
    ~CBlockPool() override;

    void* Alloc();
    // Blocks that are not block starts of this pool are ignored.
    void Free(void* block);
    bool Contains(const void* address);

    uint32_t BlockSize() const { return m_blockSize; }
    uint32_t PageSize() const { return m_pageSize; }

private:
    uint32_t m_blockSize;
    uint32_t m_pageSize;
};
