// A counting event: a semaphore made of an auto-reset event, a count and a critical section. It counts
// the items of the program's locked queues and serves as the gates of the reader/writer lock.
#pragma once

#include <cstdint>

#include "dqorutil/CritSectionLock.h"
#include "platform/kernel/WaitObjects.h"

class CEventHandle : public CritSectionLock {
public:
    static constexpr uint32_t kNoBound = 0xFFFFFFFFu;

    CEventHandle(uint32_t initialCount, uint32_t maxCount);
    ~CEventHandle() override = default;

    // Adds n signals, never more than the maximum in all.
    void Release(uint32_t n);
    // Takes one signal, waiting up to timeoutMs for it. 1 when taken; 0 on time-out or a failed wait,
    // in which case no signal was taken.
    int Acquire(uint32_t timeoutMs = platform::kInfinite);
    // The same with the time-out measured on the replaceable tick clock (platform::WaitOnClock), for
    // consumers whose idle waits a test drives with its own clock.
    int AcquireOnClock(uint32_t timeoutMs);

    uint32_t Count();
    uint32_t MaxCount() const { return m_maxCount; }
    uint32_t InitialCount() const { return m_initialCount; }

private:
    int TakeSignal();

    const uint32_t m_maxCount;
    const uint32_t m_initialCount;
    uint32_t m_count = 0;
    platform::KernelEvent m_event{false, false};
};
