// Allocation seam: until the pools are built, each block comes from the process heap.
#include "dqorutil/CBlockPool.h"

#include "dqorutil/CHeap.h"

CBlockPool::CBlockPool(uint32_t blockSize, int lockKind, uint32_t pageSize, CBlockPool*, bool, bool)
    : CSyncLock(lockKind), m_blockSize((blockSize + 3) & ~3u), m_pageSize(pageSize) {}

CBlockPool::~CBlockPool() = default;

void* CBlockPool::Alloc() { return CHeap::AllocOrFallback(m_blockSize, nullptr, true, true); }

void CBlockPool::Free(void* block) { ProgramFree(block); }

bool CBlockPool::Contains(const void*) { return false; }
