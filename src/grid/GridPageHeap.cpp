#include "grid/GridPageHeap.h"

#include <cstring>
#include <new>

#include "dqorutil/CHeap.h"
#include "dqorutil/CSyncLock.h"

namespace {

constexpr const char* kTag = "GridData";

#ifdef TROVELA_SANITIZER_BUILD
constexpr bool kKeepFreedBlocks = false;
#else
constexpr bool kKeepFreedBlocks = true;
#endif

} // namespace

GridPageHeap::GridPageHeap() : m_pages(kRegionBytes, CSyncLock::kCriticalSection, false) {
    if (kKeepFreedBlocks) m_pages.SetCacheLimit(kKeptBytes);
}

GridPageHeap::~GridPageHeap() {
    Trim();
}

void* GridPageHeap::Alloc(size_t size) {
    if (size == 0) return nullptr;
    if (size > kRegionBytes) return CHeap::AllocOrFallback(size, kTag, true, false);
    return m_pages.Alloc(size);
}

void* GridPageHeap::Realloc(void* block, size_t size) {
    if (block == nullptr) return Alloc(size);
    size_t oldSize = 0;
    const bool paged = m_pages.FindBlock(block, &oldSize) != nullptr;
    if (paged && size <= kRegionBytes) return m_pages.Realloc(block, size);
    if (!paged && size > kRegionBytes) return CHeap::Realloc(block, size, kTag, true, false);
    // The block moves between the page heap and the program heap.
    void* moved = Alloc(size);
    if (moved == nullptr) return nullptr;
    if (paged) {
        std::memcpy(moved, block, oldSize < size ? oldSize : size);
    } else {
        // A program-heap block is larger than any paged one, so the new paged block is the smaller.
        std::memcpy(moved, block, size);
    }
    Free(block);
    return moved;
}

void GridPageHeap::Free(void* block) {
    if (block == nullptr) return;
    if (m_pages.Free(block) == 0) ProgramFree(block);
}

void* GridPageHeap::AllocIndex(size_t size) {
    return CHeap::AllocOrFallback(size, kTag, true, false);
}

void GridPageHeap::FreeIndex(void* block) {
    ProgramFree(block);
}

// Never destroyed. Blobs are freed by whoever holds them, and some holders (the Grid module, a tool's
// data set) are statics themselves, destroyed at exit in the reverse order of their making: one made
// before the heap's first use would otherwise free into a heap already gone. Its pages go with the
// process.
GridPageHeap& GetGridDataHeap() {
    alignas(GridPageHeap) static unsigned char storage[sizeof(GridPageHeap)];
    static GridPageHeap* const heap = new (storage) GridPageHeap;
    return *heap;
}
