// A pointer array that readers on other threads may read. The lock covers the read of one slot only:
// the element it answers is not protected once the lock is left. Writers take Lock() around their
// changes; the subsystems that derive from this class add the operations they need.
#pragma once

#include "dqorutil/CSyncLock.h"
#include "dqorutil/CritSectionLock.h"
#include "dqorutil/OwnedPtrArray.h"

template <class T> class LockedPtrArray : public OwnedPtrArray<T> {
public:
    explicit LockedPtrArray(uint32_t growBy = CPtrArray::kDefaultGrowBy)
        : OwnedPtrArray<T>(growBy), m_lock(CSyncLock::kCriticalSection) {}

    // The element at i, or null for an index out of range.
    T* GetAt(uint32_t i) {
        CLockGuard guard(m_lock);
        return static_cast<T*>(this->Items().GetAtOrDefault(i));
    }

    CSyncLock& Lock() { return m_lock; }

private:
    CSyncLock m_lock;
};
