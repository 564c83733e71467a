// A locked owning pointer array whose indexes are handles: callers keep an element's index, a deleted
// element leaves its slot empty (null) and indexes are never renumbered. New elements go after the
// last slot while the storage has room; only a full array reuses emptied slots, searching from the
// slot after the last one it reused, so a freed index is not handed out again at once.
//
// Threads: every operation takes the array's lock for the slots it reads or changes; the element an
// index answers is not protected once the lock is left (LockedPtrArray.h).
#pragma once

#include "dqorutil/LockedPtrArray.h"

template <class T> class SlotArray : public LockedPtrArray<T> {
public:
    static constexpr uint32_t kFailed = CPtrArray::kFailed;

    using LockedPtrArray<T>::LockedPtrArray;

    // Stores the element at a free slot and answers its index; kFailed when the array could not grow
    // (the element then stays the caller's).
    uint32_t AddAtFreeSlot(T* element) {
        CLockGuard guard(this->Lock());
        const uint32_t capacity = this->Capacity();
        uint32_t index = capacity;
        if (this->Count() < capacity) {
            index = this->Count();
        } else if (FindEmpty(m_nextFree, capacity, &index) || FindEmpty(0, m_nextFree, &index)) {
            m_nextFree = index + 1;
        } else {
            index = capacity;
        }
        return this->SetAt(index, element) ? index : kFailed;
    }

    // Detaches the element of a slot, leaving the slot empty: the element, now the caller's, or null
    // for an index out of range or an empty slot.
    T* Detach(uint32_t index) {
        CLockGuard guard(this->Lock());
        if (index >= this->Count()) return nullptr;
        void*& slot = this->Items().Data()[index];
        T* element = static_cast<T*>(slot);
        slot = nullptr;
        return element;
    }

    uint32_t NextFreeHint() const { return m_nextFree; }

private:
    bool FindEmpty(uint32_t from, uint32_t to, uint32_t* index) {
        for (uint32_t i = from; i < to && i < this->Count(); ++i)
            if (this->Items().Data()[i] == nullptr) {
                *index = i;
                return true;
            }
        return false;
    }

    // Guarded by the lock.
    uint32_t m_nextFree = 0;
};
