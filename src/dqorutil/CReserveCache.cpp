#include "dqorutil/CReserveCache.h"

#include "dqorutil/CritSectionLock.h"
#include "platform/kernel/VirtualMemory.h"

CReserveCache::CReserveCache(size_t regionSize)
    : m_lock(CSyncLock::kCriticalSection), m_regionSize(regionSize) {
    int reserved = 0;
    for (Slot& slot : m_slots)
        slot = {nullptr, false};
    while (reserved < kSlots) {
        void* region = platform::VirtualReserve(regionSize);
        if (region == nullptr) break;
        m_slots[reserved++].region = region;
    }
    m_available.store(reserved > 0, std::memory_order_release);
    // Slot 0 is always kept.
    for (int i = reserved - 1, released = 0; i > 0 && released < kLeftForOthers; --i, ++released) {
        platform::VirtualRelease(m_slots[i].region);
        m_slots[i].region = nullptr;
    }
}

CReserveCache::~CReserveCache() {
    CLockGuard guard(m_lock);
    for (Slot& slot : m_slots) {
        if (slot.region == nullptr || slot.inUse) continue;
        platform::VirtualRelease(slot.region);
        slot.region = nullptr;
    }
    m_available.store(false, std::memory_order_release);
}

void* CReserveCache::Take() {
    if (!Available()) return nullptr;
    CLockGuard guard(m_lock);
    for (Slot& slot : m_slots) {
        if (slot.inUse || slot.region == nullptr) continue;
        slot.inUse = true;
        return slot.region;
    }
    return nullptr;
}

int CReserveCache::GiveBack(void* region) {
    if (!Available() || region == nullptr) return 0;
    CLockGuard guard(m_lock);
    for (Slot& slot : m_slots) {
        if (slot.region != region) continue;
        slot.inUse = false;
        return 1;
    }
    return 0;
}

int CReserveCache::HeldCount() {
    CLockGuard guard(m_lock);
    int n = 0;
    for (const Slot& slot : m_slots)
        n += slot.region != nullptr;
    return n;
}

int CReserveCache::FreeCount() {
    CLockGuard guard(m_lock);
    int n = 0;
    for (const Slot& slot : m_slots)
        n += slot.region != nullptr && !slot.inUse;
    return n;
}
