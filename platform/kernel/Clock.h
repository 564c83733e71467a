// The program's notion of elapsed time: a 32-bit millisecond tick that wraps, as the handheld's tick
// count does. Tests replace the clock so that timers and time-outs can be driven without waiting.
#pragma once

#include <cstdint>

#include "platform/kernel/WaitObjects.h"

namespace platform {

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds since an arbitrary start; wraps at 2^32.
    virtual uint32_t NowMs() = 0;
    // Blocks the caller for about ms milliseconds of this clock's time.
    virtual void SleepMs(uint32_t ms) = 0;
    // Waits for object up to ms of this clock's time (kInfinite: no limit). Result as
    // WaitForSingleObject. The monotonic clock waits on real time directly.
    virtual uint32_t WaitMs(WaitObject* object, uint32_t ms) { return WaitForSingleObject(object, ms); }
    // Seconds since the start of 1970, UTC: the time of day that logs show. The monotonic clock reads the
    // system's real time.
    virtual int64_t UtcSeconds();
};

// The clock behind GetTickCount; never null.
Clock& CurrentClock();
// Installs a replacement (null restores the monotonic clock). The caller keeps ownership and must keep
// the clock alive until it is replaced again; once SetClock has returned, no GetTickCount on any thread
// is still inside the clock it replaced, so that clock may go at once. (Sleeps and waits on a clock are
// the clock's own affair: a test clock wakes its sleepers before it goes.)
void SetClock(Clock* clock);

// Milliseconds from CLOCK_MONOTONIC, truncated to 32 bits.
uint32_t MonotonicMs();

// Reads of the clock under way, so that SetClock can wait until none still uses the clock it replaced.
uint32_t ReadClock();

// The current clock's UtcSeconds, read as safely as the tick (see SetClock).
int64_t ReadUtcSeconds();

inline uint32_t GetTickCount() {
    return ReadClock();
}
inline void Sleep(uint32_t ms) {
    CurrentClock().SleepMs(ms);
}
// A wait whose time-out is measured on the replaceable clock: timers wait this way so that tests can
// drive them with a fake clock.
inline uint32_t WaitOnClock(WaitObject* object, uint32_t ms) {
    return CurrentClock().WaitMs(object, ms);
}

} // namespace platform
