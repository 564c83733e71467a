#include "dqorutil/CStringPool.h"

#include "dqorutil/CBlockPool.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/CSyncLock.h"

namespace {

template <class CharT> struct EmptyHeaderBlock {
    StringHeader header;
    CharT text[1];
};

constinit EmptyHeaderBlock<char16_t> g_emptyWide = {{0, 0, 1, StringHeader::kStaleCopy}, {0}};
constinit EmptyHeaderBlock<char> g_emptyNarrow = {{0, 0, 1, StringHeader::kStaleCopy}, {0}};

uint32_t ClassIndex(uint32_t capacity) {
    return capacity / CStringPool::kClassStep - 1;
}

} // namespace

StringHeader* CStringPool::EmptyWide() {
    return &g_emptyWide.header;
}
StringHeader* CStringPool::EmptyNarrow() {
    return &g_emptyNarrow.header;
}

CStringPool::CStringPool() {
    // UTF-16 classes first, then 8-bit. A pool that cannot be created leaves its class to the heap,
    // which always gives a block of the full size.
    for (uint32_t i = 0; i < kClassCount; ++i)
        m_widePools[i] = HeapNew<CBlockPool>(WideBlockBytes((i + 1) * kClassStep),
                                             CSyncLock::kCriticalSection, kPoolPageBytes);
    for (uint32_t i = 0; i < kClassCount; ++i)
        m_narrowPools[i] = HeapNew<CBlockPool>(NarrowBlockBytes((i + 1) * kClassStep),
                                               CSyncLock::kCriticalSection, kPoolPageBytes);
}

CStringPool::~CStringPool() {
    for (CBlockPool* p : m_widePools)
        HeapDelete(p);
    for (CBlockPool* p : m_narrowPools)
        HeapDelete(p);
}

void* CStringPool::AllocWide(uint32_t capacity) {
    if (capacity < kClassStep) return EmptyWide();
    return Alloc(m_widePools, capacity, WideBlockBytes(capacity));
}

void* CStringPool::AllocNarrow(uint32_t capacity) {
    if (capacity < kClassStep) return EmptyNarrow();
    return Alloc(m_narrowPools, capacity, NarrowBlockBytes(capacity));
}

void CStringPool::FreeWide(uint32_t capacity, void* header) {
    if (header == EmptyWide()) return;
    Free(m_widePools, capacity, header);
}

void CStringPool::FreeNarrow(uint32_t capacity, void* header) {
    if (header == EmptyNarrow()) return;
    Free(m_narrowPools, capacity, header);
}

void* CStringPool::Alloc(CBlockPool* const* pools, uint32_t capacity, uint32_t blockBytes) {
    if (IsPooledCapacity(capacity) && pools[ClassIndex(capacity)])
        return pools[ClassIndex(capacity)]->Alloc();
    return AllocBlock(blockBytes, "StringHeader", true, false);
}

void CStringPool::Free(CBlockPool* const* pools, uint32_t capacity, void* header) {
    if (header == nullptr || capacity < kClassStep) return;
    if (IsPooledCapacity(capacity) && pools[ClassIndex(capacity)]) {
        pools[ClassIndex(capacity)]->Free(header);
        return;
    }
    ProgramFree(header);
}

CStringPool* StringPoolInstance() {
    // Deliberately never destroyed: strings with static storage duration may be released after every
    // other static object is gone.
    static CStringPool* const pool = HeapNew<CStringPool>();
    return pool;
}
