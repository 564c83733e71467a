// A locked queue of owned items whose counting event holds one signal per queued item, so consumers
// wait on the event and then take an item under the lock.
#pragma once

#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "dqorutil/CEventHandle.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/CSyncLock.h"

template <class T> class QueueWithEvent {
public:
    QueueWithEvent() = default;
    ~QueueWithEvent() { DeleteItems(); }
    QueueWithEvent(const QueueWithEvent&) = delete;
    QueueWithEvent& operator=(const QueueWithEvent&) = delete;

    // Takes ownership of item; 0 (item deleted) when the queue cannot grow.
    int Push(T* item) {
        queueLock.Lock();
        bool added = items.Append(item) != CDynArray<T*>::kFailed;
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
        T* first = nullptr;
        uint32_t n = items.Count();
        if (n > 0) {
            T** d = items.Data();
            first = d[0];
            for (uint32_t i = 1; i < n; ++i)
                d[i - 1] = d[i];
            items.SetCount(n - 1);
        }
        queueLock.Unlock();
        return first;
    }

    // Deletes every queued item and frees the storage, then signals once so that a waiting consumer
    // wakes and finds the queue empty.
    void Clear() {
        queueLock.Lock();
        DeleteItems();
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
    void DeleteItems() {
        for (uint32_t i = 0; i < items.Count(); ++i)
            HeapDelete(items.Data()[i]);
        items.ResetStorage();
    }

    CDynArray<T*> items;
    CSyncLock queueLock{CSyncLock::kCriticalSection};
    CEventHandle itemsEvent{0, CEventHandle::kNoBound};
};
