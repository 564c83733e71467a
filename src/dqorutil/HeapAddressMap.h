// Lock-free answer to "which of the heap's structures owns this address", so that freeing a block does
// not have to ask every pool under its lock. Regions are reserved at 64 KiB granularity and never share
// a chunk, so one byte per 64 KiB chunk names the owner of a whole region; the small pools' pages are
// carrier blocks aligned to 4 KiB or more, so one byte per 4 KiB chunk names the pool of a live page
// (the size class for the class pools). The arena is one contiguous power-of-two span, so a chunk's
// index modulo the table size is unique inside it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/kernel/VirtualMemory.h"

namespace heapmap {

// Owners of whole regions.
enum RegionOwner : uint8_t {
    kNoOwner = 0,
    kSmallObjects16 = 1, // regions of the carrier dedicated to the 16-byte pool
    kSmallObjects32 = 2, // regions of the carrier dedicated to the 32-byte pool
    kLargePageHeap = 3,
    kBigBlock = 4,
    kSmallPageHeap = 5, // the first of kSmallPageHeaps, which follow it in a row
};
constexpr unsigned kSmallPageHeaps = 4;

// Which of the small page heaps owns a region, or -1 for none.
inline int SmallPageHeapOf(uint8_t owner) {
    const unsigned i = unsigned(owner) - kSmallPageHeap;
    return i < kSmallPageHeaps ? int(i) : -1;
}

constexpr unsigned kRegionShift = 16; // 64 KiB chunks
// Page tags of the 16- and 32-byte pools; the class pools' pages carry their class (6 to 11).
enum PageTag : uint8_t {
    kNoPage = 0,
    kPageOfPool16 = 1,
    kPageOfPool32 = 2,
};

constexpr unsigned kPageShift = 12;   // 4 KiB chunks
constexpr size_t kRegionSlots = platform::kArenaBytes >> kRegionShift;
constexpr size_t kPageSlots = platform::kArenaBytes >> kPageShift;
static_assert((platform::kArenaBytes & (platform::kArenaBytes - 1)) == 0,
              "the arena span must be a power of two");
static_assert(platform::kReserveGranularity == size_t(1) << kRegionShift,
              "regions start on chunk boundaries");

extern std::atomic<uint8_t> g_regionOwner[kRegionSlots];
extern std::atomic<uint8_t> g_pageClass[kPageSlots];

inline size_t Slot(const void* p, unsigned shift, size_t slots) {
    return (reinterpret_cast<uintptr_t>(p) >> shift) & (slots - 1);
}

inline void Mark(std::atomic<uint8_t>* table, unsigned shift, size_t slots, const void* base, size_t size,
                 uint8_t tag) {
    size_t first = Slot(base, shift, slots);
    size_t count = (size + (size_t(1) << shift) - 1) >> shift;
    for (size_t i = 0; i < count; ++i)
        table[(first + i) & (slots - 1)].store(tag, std::memory_order_release);
}

inline void MarkRegion(const void* base, size_t size, uint8_t owner) {
    Mark(g_regionOwner, kRegionShift, kRegionSlots, base, size, owner);
}

inline void MarkPage(const void* page, size_t size, uint8_t sizeClass) {
    Mark(g_pageClass, kPageShift, kPageSlots, page, size, sizeClass);
}

// Callers check ArenaContains first: outside the arena the answers mean nothing.
inline uint8_t RegionOwnerOf(const void* p) {
    return g_regionOwner[Slot(p, kRegionShift, kRegionSlots)].load(std::memory_order_acquire);
}

inline uint8_t PageClassOf(const void* p) {
    return g_pageClass[Slot(p, kPageShift, kPageSlots)].load(std::memory_order_acquire);
}

} // namespace heapmap
