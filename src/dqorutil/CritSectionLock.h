// A lock on a critical section: re-entrant for the owning thread, with a try-lock. The base of the
// event bus, the reader/writer lock's state lock, the counting event and the progress registry.
#pragma once

#include "dqorutil/CLock.h"
#include "platform/kernel/CriticalSection.h"

class CritSectionLock : public CLock {
public:
    CritSectionLock() = default;
    ~CritSectionLock() override = default;
    CritSectionLock(const CritSectionLock&) = delete;
    CritSectionLock& operator=(const CritSectionLock&) = delete;

    void Lock() override { m_section.Enter(); }
    bool TryLock() override { return m_section.TryEnter(); }
    void Unlock() override { m_section.Leave(); }

private:
    platform::CriticalSection m_section;
};

// Holds any CLock for the lifetime of a scope.
class CLockGuard {
public:
    explicit CLockGuard(CLock& lock) : m_lock(lock) { m_lock.Lock(); }
    ~CLockGuard() { m_lock.Unlock(); }
    CLockGuard(const CLockGuard&) = delete;
    CLockGuard& operator=(const CLockGuard&) = delete;

private:
    CLock& m_lock;
};
