#include "dqorutil/CReadWriteLock.h"

#include "platform/kernel/Thread.h"

namespace {

using HoldRecord = CReadWriteLock::HoldRecord;

// A thread holds few locks at a time; one holding more keeps the rest in the locks' own lists.
constexpr uint32_t kHoldRecords = 8;

// The calling thread's holds, one record for each lock it holds, packed at the front.
thread_local HoldRecord t_holds[kHoldRecords];
thread_local uint32_t t_holdCount = 0;

HoldRecord* FindRecord(const CReadWriteLock* lock) {
    for (uint32_t i = 0; i < t_holdCount; ++i)
        if (t_holds[i].lock == lock) return &t_holds[i];
    return nullptr;
}

// The lock's record, a new one with no holds, or null when the table is full.
HoldRecord* FindOrAddRecord(const CReadWriteLock* lock) {
    if (HoldRecord* record = FindRecord(lock)) return record;
    if (t_holdCount == kHoldRecords) return nullptr;
    HoldRecord* record = &t_holds[t_holdCount++];
    record->lock = lock;
    record->holds = 0;
    return record;
}

void DropRecordHold(HoldRecord* record) {
    if (--record->holds != 0) return;
    // The last record fills the gap; the last one itself is only forgotten (copying a record onto
    // itself right after its count was written would stall on the store).
    const HoldRecord* last = &t_holds[--t_holdCount];
    if (record != last) *record = *last;
}

} // namespace

CReadWriteLock::CReadWriteLock() = default;

void CReadWriteLock::LockShared() {
    HoldRecord* record = FindOrAddRecord(this);
    if (record != nullptr) {
        uint32_t word = m_word.load(std::memory_order_relaxed);
        while ((word & kSlowWay) == 0) {
            if (m_word.compare_exchange_weak(word, word + 1, std::memory_order_acquire,
                                             std::memory_order_relaxed)) {
                ++record->holds;
                return;
            }
        }
    }
    LockSharedSlow(record);
}

void CReadWriteLock::LockSharedSlow(HoldRecord* record) {
    const uint32_t self = platform::GetCurrentThreadId();
    bool wait = false;
    CritSectionLock::Lock();
    if (m_exclusiveDepth > 0 && m_owner == self) {
        // A thread holding the lock exclusively takes a shared request as one more exclusive level.
        ++m_exclusiveDepth;
    } else if (HeldBy(record, self) || (m_exclusiveDepth == 0 && m_waitingWriters == 0)) {
        // A holder's further hold never queues behind a waiting writer, which waits for it anyway.
        m_word.fetch_add(1, std::memory_order_acq_rel);
    } else {
        ++m_waitingReaders;
        wait = true;
    }
    AddHold(record, self);
    CritSectionLock::Unlock();
    if (wait) m_readGate.Acquire();
}

void CReadWriteLock::LockExclusive() {
    HoldRecord* record = FindOrAddRecord(this);
    const uint32_t self = platform::GetCurrentThreadId();
    bool wait = false;
    CritSectionLock::Lock();
    if (m_exclusiveDepth > 0 && m_owner == self) {
        ++m_exclusiveDepth;
    } else {
        // The fast way closes first: from here on no shared hold comes or goes outside the section.
        const uint32_t word = m_word.fetch_or(kSlowWay, std::memory_order_acq_rel);
        if (m_exclusiveDepth == 0 && (word & kSharedMask) == 0) {
            m_exclusiveDepth = 1;
            m_owner = self;
        } else {
            ++m_waitingWriters;
            wait = true;
        }
    }
    AddHold(record, self);
    CritSectionLock::Unlock();
    if (!wait) return;
    // The releaser made the lock ours at depth 1; only the holder's name is left to fill in.
    m_writeGate.Acquire();
    CritSectionLock::Lock();
    m_owner = self;
    CritSectionLock::Unlock();
}

void CReadWriteLock::Unlock() {
    // With the fast way open, a hold on this thread's record is a shared one.
    HoldRecord* record = FindRecord(this);
    if (record != nullptr) {
        uint32_t word = m_word.load(std::memory_order_relaxed);
        while ((word & kSlowWay) == 0 && (word & kSharedMask) != 0) {
            if (m_word.compare_exchange_weak(word, word - 1, std::memory_order_release,
                                             std::memory_order_relaxed)) {
                DropRecordHold(record);
                return;
            }
        }
    }
    UnlockSlow(record);
}

void CReadWriteLock::UnlockSlow(HoldRecord* record) {
    const uint32_t self = platform::GetCurrentThreadId();
    uint32_t releaseReaders = 0;
    bool releaseWriter = false;
    CritSectionLock::Lock();
    if (m_exclusiveDepth > 0) {
        if (--m_exclusiveDepth == 0) {
            m_owner = 0;
            if (m_waitingWriters > 0) {
                m_exclusiveDepth = 1;
                --m_waitingWriters;
                releaseWriter = true;
            } else if (m_waitingReaders > 0) {
                releaseReaders = m_waitingReaders;
                m_waitingReaders = 0;
                m_word.fetch_add(releaseReaders, std::memory_order_acq_rel);
            }
        }
    } else {
        uint32_t word = m_word.load(std::memory_order_relaxed);
        while ((word & kSharedMask) != 0 &&
               !m_word.compare_exchange_weak(word, word - 1, std::memory_order_acq_rel,
                                             std::memory_order_relaxed)) {
        }
        // The last shared hold gone: readers wait only behind a writer, so a writer waits.
        if ((word & kSharedMask) == 1 && m_waitingWriters > 0) {
            m_exclusiveDepth = 1;
            --m_waitingWriters;
            releaseWriter = true;
        }
    }
    OpenFastWayIfClear();
    DropHold(record, self);
    CritSectionLock::Unlock();
    if (releaseWriter) m_writeGate.Release(1);
    if (releaseReaders) m_readGate.Release(releaseReaders);
}

bool CReadWriteLock::HeldBy(const HoldRecord* record, uint32_t self) const {
    return (record != nullptr && record->holds > 0) || m_holders.Find(self) >= 0;
}

void CReadWriteLock::AddHold(HoldRecord* record, uint32_t self) {
    if (record != nullptr)
        ++record->holds;
    else
        m_holders.Append(self);
}

void CReadWriteLock::DropHold(HoldRecord* record, uint32_t self) {
    if (record != nullptr) {
        DropRecordHold(record);
        return;
    }
    const int at = m_holders.Find(self);
    if (at < 0) return;
    uint32_t* d = m_holders.Data();
    for (uint32_t i = uint32_t(at); i + 1 < m_holders.Count(); ++i)
        d[i] = d[i + 1];
    m_holders.SetCount(m_holders.Count() - 1);
}

void CReadWriteLock::OpenFastWayIfClear() {
    if (m_exclusiveDepth != 0 || m_waitingWriters != 0 || m_waitingReaders != 0) return;
    if (m_word.load(std::memory_order_relaxed) & kSlowWay)
        m_word.fetch_and(~kSlowWay, std::memory_order_acq_rel);
}

int32_t CReadWriteLock::State() {
    CritSectionLock::Lock();
    const int32_t n = m_exclusiveDepth > 0 ? -m_exclusiveDepth
                                           : int32_t(m_word.load(std::memory_order_acquire) & kSharedMask);
    CritSectionLock::Unlock();
    return n;
}
uint32_t CReadWriteLock::WaitingReaders() {
    CritSectionLock::Lock();
    uint32_t n = m_waitingReaders;
    CritSectionLock::Unlock();
    return n;
}
uint32_t CReadWriteLock::WaitingWriters() {
    CritSectionLock::Lock();
    uint32_t n = m_waitingWriters;
    CritSectionLock::Unlock();
    return n;
}
