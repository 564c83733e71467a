/*
 * Serves as the platform clock from construction to destruction, with millisecond time that moves
 * only when a test calls Advance or Set. A thread in SleepMs or WaitMs enters its deadline in
 * m_deadlines, counts itself in m_sleepers and signals m_changed, which also announces time
 * changes. A test waits for that with WaitForSleepers or WaitForSleeperUntil before it advances,
 * or the deadline would be reckoned from the later time.
 */
#include "testsupport/FakeClock.h"

#include <chrono>

namespace testsupport {

FakeClock::FakeClock(uint32_t startMs) : m_now(startMs) {
    platform::SetClock(this);
}

FakeClock::~FakeClock() {
    platform::SetClock(nullptr);
}

uint32_t FakeClock::NowMs() {
    std::lock_guard<std::mutex> lock(m_lock);
    return static_cast<uint32_t>(m_now);
}

void FakeClock::SleepMs(uint32_t ms) {
    std::unique_lock<std::mutex> lock(m_lock);
    uint64_t deadline = m_now + ms;
    ++m_sleepers;
    auto entry = m_deadlines.insert(deadline);
    m_changed.notify_all();
    m_changed.wait(lock, [&] { return m_now >= deadline; });
    m_deadlines.erase(entry);
    --m_sleepers;
}

uint32_t FakeClock::WaitMs(platform::WaitObject* object, uint32_t ms) {
    // The object's signal and this clock's time live under different locks, so the object is looked at
    // in short real-time slices while the clock's deadline is checked between them.
    constexpr auto kPollSlice = std::chrono::milliseconds(1);
    std::unique_lock<std::mutex> lock(m_lock);
    // An infinite wait gets a deadline the time does not reach in practice, so the object has to
    // end it.
    const uint64_t deadline = ms == platform::kInfinite ? UINT64_MAX : m_now + ms;
    ++m_sleepers;
    auto entry = m_deadlines.insert(deadline);
    m_changed.notify_all();
    uint32_t result;
    for (;;) {
        // The lock is free while the object is looked at. The object comes before the deadline, so
        // a signal at the last moment still counts and 0 ms gives one look.
        lock.unlock();
        result = platform::WaitForSingleObject(object, 0);
        lock.lock();
        if (result != platform::kWaitTimeout) break;
        if (m_now >= deadline) break;
        m_changed.wait_for(lock, kPollSlice);
    }
    m_deadlines.erase(entry);
    --m_sleepers;
    return result;
}

int64_t FakeClock::UtcSeconds() {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Set to 1000 at 5000 ms, it gives 1000 + 2500 / 1000 = 1002 at 7500 ms. The signed
        // difference allows for Set moving the time back.
        if (m_utcSet) return m_utcSeconds + (int64_t(m_now) - int64_t(m_utcSetAt)) / 1000;
    }
    return platform::Clock::UtcSeconds();
}

void FakeClock::SetUtcSeconds(int64_t seconds) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_utcSet = true;
    m_utcSeconds = seconds;
    m_utcSetAt = m_now;
}

void FakeClock::Advance(uint32_t ms) {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_now += ms;
    }
    m_changed.notify_all();
}

void FakeClock::Set(uint32_t ms) {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_now = ms;
    }
    m_changed.notify_all();
}

int FakeClock::Sleepers() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_sleepers;
}

bool FakeClock::WaitForSleepers(int n, uint32_t timeoutMs) {
    std::unique_lock<std::mutex> lock(m_lock);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_sleepers >= n; });
}

// Matches the exact deadline: SleepMs(250) begun at 1000 ms is found as 1250.
bool FakeClock::WaitForSleeperUntil(uint64_t deadlineMs, uint32_t timeoutMs) {
    std::unique_lock<std::mutex> lock(m_lock);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [&] { return m_deadlines.count(deadlineMs) != 0; });
}

} // namespace testsupport
