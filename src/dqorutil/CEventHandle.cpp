#include "dqorutil/CEventHandle.h"

#include "platform/kernel/Clock.h"

CEventHandle::CEventHandle(uint32_t initialCount, uint32_t maxCount)
    : m_maxCount(maxCount), m_initialCount(initialCount) {
    CLockGuard guard(*this);
    m_count = initialCount;
    if (m_count > 0)
        m_event.Set();
    else
        m_event.Reset();
}

void CEventHandle::Release(uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
        CLockGuard guard(*this);
        ++m_count;
        if (m_count > m_maxCount)
            m_count = m_maxCount;
        else if (m_count == 1)
            m_event.Set();
    }
}

int CEventHandle::Acquire(uint32_t timeoutMs) {
    if (platform::WaitForSingleObject(&m_event, timeoutMs) != platform::kWaitObject0) return 0;
    return TakeSignal();
}

int CEventHandle::AcquireOnClock(uint32_t timeoutMs) {
    if (platform::WaitOnClock(&m_event, timeoutMs) != platform::kWaitObject0) return 0;
    return TakeSignal();
}

int CEventHandle::TakeSignal() {
    CLockGuard guard(*this);
    --m_count;
    // Pass the signal on while some remain, so n releases let n waiters through one after the other.
    if (m_count != 0) m_event.Set();
    return 1;
}

uint32_t CEventHandle::Count() {
    CLockGuard guard(*this);
    return m_count;
}
