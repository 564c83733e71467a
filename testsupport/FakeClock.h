// A tick clock that moves only when the test says so. Installed for the lifetime of the object.
// Threads that sleep on it wake when Advance carries the time past their deadline.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>

#include "platform/kernel/Clock.h"

namespace testsupport {

class FakeClock final : public platform::Clock {
public:
    explicit FakeClock(uint32_t startMs = 1000);
    ~FakeClock() override;

    uint32_t NowMs() override;
    void SleepMs(uint32_t ms) override;
    // Ends when the object is signalled or when Advance carries the time past the deadline.
    uint32_t WaitMs(platform::WaitObject* object, uint32_t ms) override;

    // The time of day follows the real clock until SetUtcSeconds; from then on it moves with Advance.
    int64_t UtcSeconds() override;
    void SetUtcSeconds(int64_t seconds);

    void Advance(uint32_t ms);
    void Set(uint32_t ms);
    // Number of threads sleeping on this clock now; lets a test wait until a worker has gone to sleep.
    int Sleepers();
    // Waits (real time, up to timeoutMs) until at least n threads sleep on the clock.
    bool WaitForSleepers(int n, uint32_t timeoutMs = 10000);
    // Waits (real time, up to timeoutMs) until a thread sleeps or waits with exactly this deadline: lets
    // a test know that a wait begun at a known time is in place before it advances the clock.
    bool WaitForSleeperUntil(uint64_t deadlineMs, uint32_t timeoutMs = 10000);

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    uint64_t m_now;
    int m_sleepers = 0;
    // Deadlines of the sleeps and timed waits in progress.
    std::multiset<uint64_t> m_deadlines;
    bool m_utcSet = false;
    int64_t m_utcSeconds = 0;
    // The tick at which the time of day was set.
    uint64_t m_utcSetAt = 0;
};

} // namespace testsupport
