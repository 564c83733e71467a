#include "dqorutil/CReadWriteLock.h"

#include "platform/kernel/Thread.h"

CReadWriteLock::CReadWriteLock() = default;

void CReadWriteLock::LockShared() {
    const uint32_t self = platform::GetCurrentThreadId();
    bool wait = false;
    CritSectionLock::Lock();
    if (m_holders.Find(self) >= 0) {
        // A thread holding the lock exclusively takes a shared request as one more exclusive level.
        if (m_state > 0)
            ++m_state;
        else
            --m_state;
    } else if (m_state >= 0 && m_waitingWriters == 0) {
        ++m_state;
    } else {
        ++m_waitingReaders;
        wait = true;
    }
    m_holders.Append(self);
    CritSectionLock::Unlock();
    if (wait) m_readGate.Acquire();
}

void CReadWriteLock::LockExclusive() {
    const uint32_t self = platform::GetCurrentThreadId();
    CritSectionLock::Lock();
    bool wait = m_state != 0 && !(m_state < 0 && m_holders.Find(self) >= 0);
    if (wait)
        ++m_waitingWriters;
    else
        --m_state;
    m_holders.Append(self);
    CritSectionLock::Unlock();
    if (wait) m_writeGate.Acquire();
}

void CReadWriteLock::Unlock() {
    const uint32_t self = platform::GetCurrentThreadId();
    uint32_t releaseReaders = 0;
    bool releaseWriter = false;
    CritSectionLock::Lock();
    if (m_state > 0)
        --m_state;
    else if (m_state < 0)
        ++m_state;
    int at = m_holders.Find(self);
    if (at >= 0) {
        uint32_t i = uint32_t(at);
        uint32_t* d = m_holders.Data();
        for (; i + 1 < m_holders.Count(); ++i)
            d[i] = d[i + 1];
        m_holders.SetCount(m_holders.Count() - 1);
    }
    if (m_state == 0) {
        if (m_waitingWriters > 0) {
            m_state = -1;
            --m_waitingWriters;
            releaseWriter = true;
        } else if (m_waitingReaders > 0) {
            m_state = int32_t(m_waitingReaders);
            releaseReaders = m_waitingReaders;
            m_waitingReaders = 0;
        }
    }
    CritSectionLock::Unlock();
    if (releaseWriter) m_writeGate.Release(1);
    if (releaseReaders) m_readGate.Release(releaseReaders);
}

int32_t CReadWriteLock::State() {
    CritSectionLock::Lock();
    int32_t n = m_state;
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
