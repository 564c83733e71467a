// A locked queue of owned items whose counting event holds one signal per queued item, so consumers
// wait on the event and then take an item under the lock.
#pragma once

#include <cstdint>

#include "dqorutil/CEventHandle.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/CSyncLock.h"
#include "dqorutil/OwnedPtrArray.h"

template <class T> class QueueWithEvent {
public:
    QueueWithEvent() = default;
    ~QueueWithEvent() = default;
    QueueWithEvent(const QueueWithEvent&) = delete;
    QueueWithEvent& operator=(const QueueWithEvent&) = delete;

    // Takes ownership of item; 0 (item deleted) when the queue cannot grow or there is no item.
    int Push(T* item) {
        if (item == nullptr) return 0;
        queueLock.Lock();
        bool added = items.Append(item) != CPtrArray::kFailed;
        queueLock.Unlock();
        if (!added) {
            HeapDelete(item);
            return 0;
        }
        itemsEvent.Release(1);
        return 1;
    }

    // Waits up to timeoutMs for a signal and takes the first item; null on time-out or when the signal
    // found the queue empty (as after Clear). The caller owns the item.
    T* Pop(uint32_t timeoutMs = platform::kInfinite) {
        if (!itemsEvent.Acquire(timeoutMs)) return nullptr;
        queueLock.Lock();
        T* first = items.RemoveHead();
        queueLock.Unlock();
        return first;
    }

    // Deletes every queued item and frees the storage, then signals once so that a waiting consumer
    // wakes and finds the queue empty.
    void Clear() {
        queueLock.Lock();
        items.Clear();
        itemsEvent.Release(1);
        queueLock.Unlock();
    }

    uint32_t Count() {
        queueLock.Lock();
        uint32_t n = items.Count();
        queueLock.Unlock();
        return n;
    }

    CEventHandle& ItemsEvent() { return itemsEvent; }

private:
    OwnedPtrArray<T> items;
    CSyncLock queueLock{CSyncLock::kCriticalSection};
    CEventHandle itemsEvent{0, CEventHandle::kNoBound};
};
