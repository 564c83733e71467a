// Lock wrapper whose kind is fixed at construction: 0 no locking, 2 an unnamed platform mutex, any
// other kind (1 by convention) a critical section. Pools, page heaps, the library registry, locked
// pointer arrays and job queues are built on it.
#pragma once

#include "dqorutil/CLock.h"

class CSyncLock : public CLock {
public:
    static constexpr int kNone = 0;
    static constexpr int kCriticalSection = 1;
    static constexpr int kMutex = 2;

    explicit CSyncLock(int kind);
    ~CSyncLock() override;
    CSyncLock(const CSyncLock&) = delete;
    CSyncLock& operator=(const CSyncLock&) = delete;

    // Forward to the inner lock; with no inner lock (a failed allocation) they do nothing and TryLock
    // answers false.
    void Lock() override;
    bool TryLock() override;
    void Unlock() override;

    int Kind() const { return m_kind; }
    bool HasInnerLock() const { return m_inner != nullptr; }

private:
    const int m_kind;
    CLock* m_inner;
};
