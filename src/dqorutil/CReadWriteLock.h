// A reader/writer lock keyed by the calling thread: re-entrant for every holder, with writers first (a
// new reader queues behind a waiting writer, and a freed lock goes to a writer before readers).
// A thread that holds only shared holds must not ask for an exclusive one: it would wait for itself.
//
// Readers are the common case and rarely meet a writer: while no writer holds or waits, a shared hold
// and its release are one compare-and-swap on the hold word, and each thread counts its own holds in
// a small table of its own. Everything else (exclusive holds, waiting, hand-overs) goes through the
// critical section, which also closes the fast way by a flag in the same word for as long as a writer
// holds or waits.
#pragma once

#include <atomic>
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

    // One thread's count of its holds of one lock (see CReadWriteLock.cpp).
    struct HoldRecord {
        const CReadWriteLock* lock;
        uint32_t holds;
    };

private:
    static constexpr uint32_t kHoldersGrowBy = 8;
    // Set while a writer holds or waits, or readers wait: shared holds and releases take the slow way.
    static constexpr uint32_t kSlowWay = 0x80000000u;
    static constexpr uint32_t kSharedMask = kSlowWay - 1;

    void LockSharedSlow(HoldRecord* record);
    void UnlockSlow(HoldRecord* record);
    // Whether the calling thread holds this lock in any way; under the section.
    bool HeldBy(const HoldRecord* record, uint32_t self) const;
    void AddHold(HoldRecord* record, uint32_t self);
    void DropHold(HoldRecord* record, uint32_t self);
    // Closes the fast way again once nobody holds exclusively or waits; under the section.
    void OpenFastWayIfClear();

    // Gate waits use no time limit on objects this lock owns, so they cannot fail.
    CEventHandle m_readGate{0, CEventHandle::kNoBound};
    CEventHandle m_writeGate{0, CEventHandle::kNoBound};
    // The shared holds, and kSlowWay. Changed without the section only while kSlowWay is clear.
    std::atomic<uint32_t> m_word{0};
    // The exclusive depth and its holder (0 while a writer handed the lock has not woken yet).
    int32_t m_exclusiveDepth = 0;
    uint32_t m_owner = 0;
    uint32_t m_waitingReaders = 0;
    uint32_t m_waitingWriters = 0;
    // Holds of threads whose own table was full, one entry per hold.
    CDynArray<uint32_t> m_holders{kHoldersGrowBy};
};
