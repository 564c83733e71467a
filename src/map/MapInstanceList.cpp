/*
 * Maps ids to slots under one lock. Each locking method takes the lock itself, while CountChange
 * takes none and relies on Add or Remove holding it.
 */
#include "map/MapInstanceList.h"

MapInstanceList::MapInstanceList() = default;

void MapInstanceList::CountChange() {
    // Only the step from 0 signals, so the old value is noted first; held at its maximum, the
    // counter cannot wrap to 0 and signal again.
    const bool wasZero = m_changes == 0;
    if (m_changes != 0xFFFFFFFFu) ++m_changes;
    if (wasZero) m_changed.Release(1);
}

uint32_t MapInstanceList::Add(MapInstance* instance) {
    CLockGuard guard(m_lock);
    uint32_t slot = 0;
    while (slot < m_slots.Count() && m_slots.Data()[slot] != nullptr)
        ++slot;
    // With slots {A, null, B} the loop stops at 1 and the map gets id 2; Append runs only when no
    // slot was empty.
    if (slot == m_slots.Count() && m_slots.Append(instance) == CDynArray<MapInstance*>::kFailed) return kFailed;
    m_slots.Data()[slot] = instance;
    CountChange();
    return slot;
}

void MapInstanceList::Remove(uint32_t slot) {
    CLockGuard guard(m_lock);
    if (slot < m_slots.Count()) m_slots.Data()[slot] = nullptr;
    CountChange();
}

MapInstance* MapInstanceList::GetAt(uint32_t slot) const {
    CLockGuard guard(m_lock);
    return slot < m_slots.Count() ? m_slots.Data()[slot] : nullptr;
}

MapInstance* MapInstanceList::AcquireById(int32_t id) const {
    CLockGuard guard(m_lock);
    if (id < 1 || uint32_t(id - 1) >= m_slots.Count()) return nullptr;
    MapInstance* instance = m_slots.Data()[id - 1];
    if (instance) instance->AddRef();
    return instance;
}

uint32_t MapInstanceList::SlotCount() const {
    CLockGuard guard(m_lock);
    return m_slots.Count();
}

void MapInstanceList::Clear() {
    CLockGuard guard(m_lock);
    m_slots.SetCount(0);
}

uint32_t MapInstanceList::ChangeCount() const {
    CLockGuard guard(m_lock);
    return m_changes;
}
