// Regions of one size reserved while the address space is still unfragmented, lent to the pools and
// page heaps and taken back when they empty. A region lent out stays reserved when it comes back.
#pragma once

#include <atomic>
#include <cstddef>

#include "dqorutil/CSyncLock.h"

class CReserveCache {
public:
    static constexpr int kSlots = 16;
    // Regions handed back to the system right after start, so that others can still reserve.
    static constexpr int kLeftForOthers = 4;

    explicit CReserveCache(size_t regionSize);
    ~CReserveCache();
    CReserveCache(const CReserveCache&) = delete;
    CReserveCache& operator=(const CReserveCache&) = delete;

    // A region of RegionSize bytes, reserved with no access, or null when none is free.
    void* Take();
    // 1 when the region is one of the cache's (it is free again), else 0.
    int GiveBack(void* region);

    bool Available() const { return m_available.load(std::memory_order_acquire); }
    size_t RegionSize() const { return m_regionSize; }
    // Regions held (lent out or not) and regions free to take.
    int HeldCount();
    int FreeCount();

private:
    struct Slot {
        void* region;
        bool inUse;
    };

    CSyncLock m_lock;
    Slot m_slots[kSlots];
    std::atomic<bool> m_available{false};
    const size_t m_regionSize;
};
