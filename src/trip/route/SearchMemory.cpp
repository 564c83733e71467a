#include "trip/route/SearchMemory.h"

#include "dqorutil/CHeap.h"
#include "dqorutil/CPageHeap.h"
#include "trip/TripModule.h"

#include <cstring>

namespace {

bool FitsHeap(CPageHeap* heap, size_t bytes) {
    return heap && bytes > 0 && bytes <= heap->RegionSize();
}

} // namespace

CPageHeap* SearchMemory::ModuleHeap() {
    return TripModule::Instance().GetSearchHeap();
}

void* SearchMemory::Alloc(size_t bytes) const {
    if (FitsHeap(m_heap, bytes))
        if (void* block = m_heap->Alloc(bytes)) return block;
    return CHeap::AllocOrFallback(bytes ? bytes : 1, nullptr, true, false);
}

void* SearchMemory::Realloc(void* block, size_t bytes) const {
    if (!block) return Alloc(bytes);
    // A block of the program heap stays there (its size is known only to that heap).
    if (!m_heap || !m_heap->Holds(block))
        return CHeap::Realloc(block, bytes ? bytes : 1, nullptr, true, false);
    if (FitsHeap(m_heap, bytes))
        if (void* grown = m_heap->Realloc(block, bytes)) return grown;
    size_t oldSize = 0;
    if (!m_heap->FindBlock(block, &oldSize)) return nullptr;
    void* moved = CHeap::AllocOrFallback(bytes ? bytes : 1, nullptr, true, false);
    if (!moved) return nullptr;
    std::memcpy(moved, block, oldSize < bytes ? oldSize : bytes);
    m_heap->Free(block);
    return moved;
}

void SearchMemory::Free(void* block) const {
    if (!block) return;
    if (m_heap && m_heap->Holds(block))
        m_heap->Free(block);
    else
        ProgramFree(block);
}
