#include "testsupport/FakeClock.h"

#include <chrono>

namespace testsupport {

FakeClock::FakeClock(uint32_t startMs) : m_now(startMs) { platform::SetClock(this); }

FakeClock::~FakeClock() { platform::SetClock(nullptr); }

uint32_t FakeClock::NowMs() {
    std::lock_guard<std::mutex> lock(m_lock);
    return static_cast<uint32_t>(m_now);
}

void FakeClock::SleepMs(uint32_t ms) {
    std::unique_lock<std::mutex> lock(m_lock);
    uint64_t deadline = m_now + ms;
    ++m_sleepers;
    m_changed.notify_all();
    m_changed.wait(lock, [&] { return m_now >= deadline; });
    --m_sleepers;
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

} // namespace testsupport
