#include "platform/kernel/Clock.h"

#include <atomic>
#include <ctime>
#include <thread>

namespace platform {

uint32_t MonotonicMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);
}

namespace {

class MonotonicClock final : public Clock {
public:
    uint32_t NowMs() override { return MonotonicMs(); }
    void SleepMs(uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

MonotonicClock g_monotonic;
std::atomic<Clock*> g_clock{&g_monotonic};

} // namespace

Clock& CurrentClock() { return *g_clock.load(std::memory_order_acquire); }

void SetClock(Clock* clock) { g_clock.store(clock ? clock : &g_monotonic, std::memory_order_release); }

} // namespace platform
