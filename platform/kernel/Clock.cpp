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
// Tick reads under way. A log writer or timer thread may be reading the tick at the moment a test's
// clock is replaced and destroyed; SetClock waits until those reads are over.
std::atomic<uint32_t> g_readsUnderWay{0};

} // namespace

Clock& CurrentClock() { return *g_clock.load(std::memory_order_acquire); }

uint32_t ReadClock() {
    g_readsUnderWay.fetch_add(1, std::memory_order_seq_cst);
    const uint32_t now = g_clock.load(std::memory_order_seq_cst)->NowMs();
    g_readsUnderWay.fetch_sub(1, std::memory_order_release);
    return now;
}

int64_t Clock::UtcSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return int64_t(ts.tv_sec);
}

int64_t ReadUtcSeconds() {
    g_readsUnderWay.fetch_add(1, std::memory_order_seq_cst);
    const int64_t now = g_clock.load(std::memory_order_seq_cst)->UtcSeconds();
    g_readsUnderWay.fetch_sub(1, std::memory_order_release);
    return now;
}

void SetClock(Clock* clock) {
    g_clock.store(clock ? clock : &g_monotonic, std::memory_order_seq_cst);
    // A read that began before the store may still be inside the old clock; one that begins after it
    // finds the new one.
    while (g_readsUnderWay.load(std::memory_order_acquire) != 0)
        std::this_thread::yield();
}

} // namespace platform
