// Owned items handed from any number of producer threads to one consumer thread that sleeps while
// there is nothing to do: an owning pointer array, a re-entrant lock over it and a counting event of
// pending signals that the consumer waits on.
//
// Signals, not items, are counted: ClearAndWake signals without an item, so Pop may wake to an empty
// queue and answer null; the consumer checks its own run flag after every Pop. Producers either Push
// (the item goes first) or keep arrival order: take the lock, append, Signal, unlock (AppendAndSignal
// does all of that).
//
// Lock order: the queue lock before the event's own lock (Push, ClearAndWake, appending producers);
// Pop takes the event's lock and leaves it before taking the queue lock.
#pragma once

#include <cstdint>

#include "dqorutil/CEventHandle.h"
#include "dqorutil/CLock.h"
#include "dqorutil/CSyncLock.h"
#include "dqorutil/CritSectionLock.h"
#include "dqorutil/OwnedPtrArray.h"
#include "platform/kernel/WaitObjects.h"

template <class T> class BlockingQueue : public OwnedPtrArray<T>, public CSyncLock {
public:
    static constexpr uint32_t kGrowBy = 32;

    BlockingQueue() : OwnedPtrArray<T>(kGrowBy), CSyncLock(CSyncLock::kCriticalSection) {}
    // The remaining items are deleted by the array's destructor.
    ~BlockingQueue() override = default;
    BlockingQueue(const BlockingQueue&) = delete;
    BlockingQueue& operator=(const BlockingQueue&) = delete;

    // Puts the item at the head and signals. The queue owns the item from then on (an item the array
    // cannot hold is deleted at once, unsignalled): 1 when queued, 0 otherwise.
    int Push(T* item) {
        if (item == nullptr) return 0;
        CLockGuard guard(*this);
        if (this->Insert(item, 0) == CPtrArray::kFailed) {
            HeapDelete(item);
            return 0;
        }
        Signal();
        return 1;
    }

    // The appending producer's whole step: under the queue lock, the item at the end, then the signal.
    int AppendAndSignal(T* item) {
        if (item == nullptr) return 0;
        CLockGuard guard(*this);
        if (this->Append(item) == CPtrArray::kFailed) {
            HeapDelete(item);
            return 0;
        }
        Signal();
        return 1;
    }

    // One pending signal more; the count stays at its maximum once there.
    void Signal() { m_pending.Release(1); }

    // Waits without a limit for a signal, then detaches the head. Null when the wait fails or the signal
    // found the queue empty. The caller owns the item.
    T* Pop() {
        if (!m_pending.Acquire(platform::kInfinite)) return nullptr;
        CLockGuard guard(*this);
        return this->Count() != 0 ? this->RemoveHead() : nullptr;
    }

    // Deletes every item, frees the storage and signals once, so that a consumer waiting in Pop wakes
    // and finds nothing.
    void ClearAndWake() {
        CLockGuard guard(*this);
        this->Clear();
        Signal();
    }

    CEventHandle& Pending() { return m_pending; }

private:
    CEventHandle m_pending{0, CEventHandle::kNoBound};
};

// Appends a record at the end of a pointer array: a heap copy (texts shared with the source, numbers
// copied) when the array owns its elements, the caller's record itself when it does not. The new
// count, or CPtrArray::kFailed with nothing appended (the copy could not be made).
template <class T> uint32_t AppendRecordCopy(OwnedPtrArray<T>& array, T* record) {
    return array.AppendCopy(record);
}
