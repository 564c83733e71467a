// The Map module's list of map instances: screens and other modules address a map by a 1-based id,
// map id n being slot n - 1. Emptied slots are reused by the next add, so ids stay small and dense.
// Every add and removal raises a change counter (held at its maximum once there) and signals the
// change event when the counter leaves 0.
//
// Threads: one lock around every access, so lookups from other threads are safe against adds and
// removals; the instance itself is not locked here, and the list owns no instance.
#pragma once

#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "dqorutil/CEventHandle.h"
#include "dqorutil/CritSectionLock.h"
#include "map/MapInstance.h"

class MapInstanceList {
public:
    static constexpr uint32_t kGrowBy = 8;
    static constexpr uint32_t kFailed = 0xFFFFFFFF;

    MapInstanceList();
    MapInstanceList(const MapInstanceList&) = delete;
    MapInstanceList& operator=(const MapInstanceList&) = delete;

    // The slot it went into (the first empty one, else a new one at the end), or kFailed.
    uint32_t Add(MapInstance* instance);
    // Empties the slot; nothing for a slot out of range (the counter still rises).
    void Remove(uint32_t slot);
    // The instance of a slot, null for an empty slot or one out of range.
    MapInstance* GetAt(uint32_t slot) const;
    // The instance of a 1-based map id.
    MapInstance* GetById(int32_t id) const { return id >= 1 ? GetAt(uint32_t(id - 1)) : nullptr; }
    // The same with a reference taken under the lock, so that a removal on another thread cannot
    // delete it in between; the caller releases it.
    MapInstance* AcquireById(int32_t id) const;
    uint32_t SlotCount() const;
    // Every slot emptied (the instances stay their owners').
    void Clear();

    uint32_t ChangeCount() const;
    CEventHandle& ChangeEvent() { return m_changed; }

private:
    void CountChange();

    mutable CritSectionLock m_lock;
    CDynArray<MapInstance*> m_slots{kGrowBy}; // m_lock
    uint32_t m_changes = 0;                   // m_lock
    CEventHandle m_changed{0, CEventHandle::kNoBound};
};
