#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/kernel/Clock.h"

using namespace platform;

namespace {

class ShortLivedClock final : public Clock {
public:
    uint32_t NowMs() override { return 7; }
    void SleepMs(uint32_t) override {}
};

} // namespace

// Service threads (the log writer, timers) read the tick at any moment; a test's clock replaced and
// destroyed meanwhile must not be called any more once SetClock has returned.
TEST(ClockConcurrent, AReplacedClockIsNoLongerReadOnceSetClockHasReturned) {
    std::atomic<bool> stop{false};
    std::atomic<uint32_t> reads{0};
    std::thread reader([&] {
        while (!stop.load()) {
            GetTickCount();
            reads.fetch_add(1);
        }
    });
    while (reads.load() == 0)
        std::this_thread::yield();
    // Until the reader has read many times while clocks came and went.
    const uint32_t first = reads.load();
    for (int i = 0; i < 3000 || (reads.load() - first < 3000 && i < 3000000); ++i) {
        auto* clock = new ShortLivedClock;
        SetClock(clock);
        EXPECT_EQ(GetTickCount(), 7u);
        SetClock(nullptr);
        delete clock;
    }
    stop.store(true);
    reader.join();
}
