// Hands out and takes back string header blocks. Capacities of 8 to 48 characters come from twelve
// fixed-size block pools (six classes for each width), because short texts are by far the most common;
// larger ones come from the program heap; capacity 0 is the shared empty header of that width.
#pragma once

#include <cstdint>

#include "dqorutil/StringHeader.h"

class CBlockPool;

class CStringPool {
public:
    static constexpr uint32_t kClassCount = 6;
    static constexpr uint32_t kClassStep = 8;              // characters between capacity classes
    static constexpr uint32_t kLargestPooledCapacity = 48; // characters
    static constexpr uint32_t kPoolPageBytes = 4096;
    static constexpr uint32_t kHeaderBlockOverhead =
        8; // bytes: the header fields and the terminator, rounded

    CStringPool();
    ~CStringPool();
    CStringPool(const CStringPool&) = delete;
    CStringPool& operator=(const CStringPool&) = delete;

    // A block for a header of that capacity (0 or a multiple of 8), uninitialised except for the shared
    // empty header; null when no memory is left.
    void* AllocWide(uint32_t capacity);
    void* AllocNarrow(uint32_t capacity);
    // capacity is the header's own; the shared empty header is never freed.
    void FreeWide(uint32_t capacity, void* header);
    void FreeNarrow(uint32_t capacity, void* header);

    // The immortal empty headers. They live outside any pool object so that a string released after the
    // pool is gone can still hold or drop them.
    static StringHeader* EmptyWide();
    static StringHeader* EmptyNarrow();

    // Bytes of the block that holds a header of that capacity.
    static uint32_t WideBlockBytes(uint32_t capacity) { return kHeaderBlockOverhead + 2 * capacity; }
    static uint32_t NarrowBlockBytes(uint32_t capacity) { return kHeaderBlockOverhead + capacity; }

    // Capacities served by a pool of their own class; the others come from the heap.
    static bool IsPooledCapacity(uint32_t capacity) {
        return capacity >= kClassStep && capacity <= kLargestPooledCapacity;
    }

private:
    void* Alloc(CBlockPool* const* pools, uint32_t capacity, uint32_t blockBytes);
    void Free(CBlockPool* const* pools, uint32_t capacity, void* header);

    CBlockPool* m_widePools[kClassCount] = {};
    CBlockPool* m_narrowPools[kClassCount] = {};
};

// The one way the strings reach the pool: one pool for the whole process, made on first use and never
// destroyed. The utility module's GetStringPool hands out this same pool between its Init and Uninit.
// Strings come here directly rather than through the accessor because their headers outlive the
// module (static strings destroyed after it, strings kept across a shut-down), a string must not
// initialise the whole module, and services created inside Init before the pool's turn use strings.
// Callers still test the answer: with no pool, new headers cannot be had and the edit fails.
CStringPool* StringPoolInstance();
