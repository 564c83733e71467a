#include "grid/GridPageHeap.h"

#include <cstring>

#include "dqorutil/CHeap.h"
#include "dqorutil/CSyncLock.h"

namespace {

constexpr const char* kTag = "GridData";

#ifdef TROVELA_SANITIZER_BUILD
constexpr bool kKeepFreedBlocks = false;
#else
constexpr bool kKeepFreedBlocks = true;
#endif

size_t PagesFor(size_t bytes) {
    return (bytes + GridPageHeap::kPageBytes - 1) / GridPageHeap::kPageBytes;
}

} // namespace

GridPageHeap::GridPageHeap() : m_pages(kRegionBytes, CSyncLock::kCriticalSection, false) {}

GridPageHeap::~GridPageHeap() {
    Trim();
}

void* GridPageHeap::TakeKept(size_t pages) {
    std::lock_guard<std::mutex> guard(m_keptLock);
    for (uint32_t i = m_keptCount; i-- > 0;) {
        if (m_kept[i].pages != pages) continue;
        void* block = m_kept[i].block;
        m_keptBytes -= pages * kPageBytes;
        m_kept[i] = m_kept[--m_keptCount];
        return block;
    }
    return nullptr;
}

bool GridPageHeap::Keep(void* block, size_t bytes) {
    if (!kKeepFreedBlocks || bytes > kKeptBlockBytes) return false;
    std::lock_guard<std::mutex> guard(m_keptLock);
    if (m_keptCount == kKeptBlocks || m_keptBytes + bytes > kKeptBytes) return false;
    m_kept[m_keptCount++] = {block, PagesFor(bytes)};
    m_keptBytes += bytes;
    return true;
}

void GridPageHeap::Trim() {
    Kept taken[kKeptBlocks];
    uint32_t count = 0;
    {
        std::lock_guard<std::mutex> guard(m_keptLock);
        count = m_keptCount;
        std::memcpy(taken, m_kept, sizeof(Kept) * count);
        m_keptCount = 0;
        m_keptBytes = 0;
    }
    for (uint32_t i = 0; i < count; ++i)
        m_pages.Free(taken[i].block);
}

uint32_t GridPageHeap::KeptCount() {
    std::lock_guard<std::mutex> guard(m_keptLock);
    return m_keptCount;
}

void* GridPageHeap::Alloc(size_t size) {
    if (size == 0) return nullptr;
    if (size > kRegionBytes) return CHeap::AllocOrFallback(size, kTag, true, false);
    if (void* kept = TakeKept(PagesFor(size))) return kept;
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
    size_t size = 0;
    if (m_pages.FindBlock(block, &size) == nullptr) {
        ProgramFree(block);
        return;
    }
    if (!Keep(block, size)) m_pages.Free(block);
}

void* GridPageHeap::AllocIndex(size_t size) {
    return CHeap::AllocOrFallback(size, kTag, true, false);
}

void GridPageHeap::FreeIndex(void* block) {
    ProgramFree(block);
}

GridPageHeap& GetGridDataHeap() {
    static GridPageHeap heap;
    return heap;
}
