// A tick clock whose sleeps pass at once: the data-set search waits a second between its passes, and
// tests of installed data sets should not. One instance lives for the process, since the utility
// module's log thread, which outlives each test, reads the clock too.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/kernel/Clock.h"

namespace testsupport {

class NoWaitClock final : public platform::Clock {
public:
    uint32_t NowMs() override { return m_now.load(); }
    void SleepMs(uint32_t ms) override { m_now += ms; }

    static NoWaitClock& Instance() {
        static NoWaitClock* clock = new NoWaitClock;
        return *clock;
    }

private:
    std::atomic<uint32_t> m_now{1000};
};

} // namespace testsupport
