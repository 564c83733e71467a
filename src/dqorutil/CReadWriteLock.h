// A reader/writer lock keyed by the calling thread's id: re-entrant for every holder, with writers
// first (a new reader queues behind a waiting writer, and a freed lock goes to a writer before readers).
// A thread that holds only shared holds must not ask for an exclusive one: it would wait for itself.
#pragma once

#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "dqorutil/CEventHandle.h"
#include "dqorutil/CritSectionLock.h"

// The critical section is a private base: it guards the fields below and is never taken by users, whose
// Unlock gives up a hold.
class CReadWriteLock : private CritSectionLock {
public:
    CReadWriteLock();
    ~CReadWriteLock() override = default;

    void LockShared();
    void LockExclusive();
    // Gives up the calling thread's most recent hold.
    void Unlock() override;

    // For inspection and tests.

    // 0 free; n > 0 held shared n times; -n held exclusively at depth n.
    int32_t State();
    uint32_t WaitingReaders();
    uint32_t WaitingWriters();

private:
    static constexpr uint32_t kHoldersGrowBy = 8;

    // Gate waits use no time limit on objects this lock owns, so they cannot fail.
    CEventHandle m_readGate{0, CEventHandle::kNoBound};
    CEventHandle m_writeGate{0, CEventHandle::kNoBound};
    int32_t m_state = 0;
    uint32_t m_waitingReaders = 0;
    uint32_t m_waitingWriters = 0;
    CDynArray<uint32_t> m_holders{kHoldersGrowBy};
};
