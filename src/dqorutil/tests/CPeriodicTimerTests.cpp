#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "dqorutil/CEventBus.h"
#include "dqorutil/CPeriodicTimer.h"
#include "dqorutil/DQorUtil.h"
#include "testsupport/FakeClock.h"
#include "testsupport/UtilityModuleKeeper.h"

using platform::kWaitObject0;
using platform::WaitForSingleObject;

namespace {

constexpr uint32_t kGenerousMs = 10000;

// Counts ticks and lets the test wait for the n-th.
struct Ticks {
    std::mutex lock;
    std::condition_variable changed;
    int count = 0;

    static void Callback(void* self) {
        Ticks* t = static_cast<Ticks*>(self);
        std::lock_guard<std::mutex> guard(t->lock);
        ++t->count;
        t->changed.notify_all();
    }
    bool WaitFor(int n, uint32_t ms = kGenerousMs) {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::milliseconds(ms), [&] { return count >= n; });
    }
    int Count() {
        std::lock_guard<std::mutex> guard(lock);
        return count;
    }
};

// Restarts the timer at the clock's present time and waits until its period wait is in place.
void RestartAndWaitForPeriod(CPeriodicTimer& timer, testsupport::FakeClock& clock) {
    const uint64_t deadline = uint64_t(clock.NowMs()) + timer.Period();
    timer.Restart();
    ASSERT_TRUE(clock.WaitForSleeperUntil(deadline));
}

} // namespace

TEST(CPeriodicTimerConcurrent, TimerRestartedFasterThanItsPeriodNeverTicks) {
    testsupport::FakeClock clock;
    Ticks ticks;
    CPeriodicTimer timer(kTimerMouseHoldDownId, kTimerMouseHoldDown, kTimerMouseHoldDownPeriodMs, false);
    timer.SetCallback(&Ticks::Callback, &ticks);
    for (int i = 0; i < 5; ++i) {
        RestartAndWaitForPeriod(timer, clock);
        clock.Advance(kTimerMouseHoldDownPeriodMs / 2);
    }
    EXPECT_EQ(ticks.Count(), 0);
    // Left alone, the last period runs out. A restart also ends a wait the timer began while it ran, and
    // the wait that follows may start after the clock's last step: so the clock goes on a period at a
    // time until the tick comes, which makes the result independent of how fast the timer thread runs.
    clock.Advance(kTimerMouseHoldDownPeriodMs / 2);
    for (int i = 0; i < 3 && !ticks.WaitFor(1, 100); ++i) clock.Advance(kTimerMouseHoldDownPeriodMs);
    ASSERT_TRUE(ticks.WaitFor(1));
    EXPECT_EQ(timer.LastWait(), 0);
}

TEST(CPeriodicTimerConcurrent, OneShotTicksOncePerRestart) {
    testsupport::FakeClock clock;
    Ticks ticks;
    CPeriodicTimer timer(kTimerMouseHoverId, kTimerMouseHover, kTimerMouseHoverPeriodMs, true);
    timer.SetCallback(&Ticks::Callback, &ticks);
    for (int round = 1; round <= 3; ++round) {
        RestartAndWaitForPeriod(timer, clock);
        clock.Advance(kTimerMouseHoverPeriodMs);
        ASSERT_TRUE(ticks.WaitFor(round));
        // Then it waits without limit: a long time passing brings no second tick.
        ASSERT_TRUE(clock.WaitForSleeperUntil(UINT64_MAX));
        clock.Advance(10 * kTimerMouseHoverPeriodMs);
        EXPECT_EQ(ticks.Count(), round);
    }
}

namespace {

// A callback that stays inside until Pause has been called, and records whether Pause came back early.
struct SlowTick {
    platform::KernelEvent entered{true, false};
    platform::KernelEvent pauseCalled{true, false};
    platform::KernelEvent pauseReturned{true, false};
    std::atomic<bool> pauseReturnedDuringCallback{false};
    std::atomic<bool> finished{false};
    std::atomic<int> ticks{0};

    static void Callback(void* self) {
        SlowTick* s = static_cast<SlowTick*>(self);
        ++s->ticks;
        s->entered.Set();
        WaitForSingleObject(&s->pauseCalled, kGenerousMs);
        s->pauseReturnedDuringCallback = WaitForSingleObject(&s->pauseReturned, 50) == kWaitObject0;
        s->finished = true;
    }
};

} // namespace

TEST(CPeriodicTimerConcurrent, PauseWaitsForARunningCallbackAndStopsTheTicks) {
    testsupport::FakeClock clock;
    SlowTick slow;
    CPeriodicTimer timer(kTimerOneSecondId, kTimerOneSecond, kTimerOneSecondPeriodMs, false);
    timer.SetCallback(&SlowTick::Callback, &slow);
    RestartAndWaitForPeriod(timer, clock);
    clock.Advance(kTimerOneSecondPeriodMs);
    ASSERT_EQ(WaitForSingleObject(&slow.entered, kGenerousMs), kWaitObject0);
    std::atomic<bool> finishedWhenPauseReturned{false};
    std::thread pauser([&] {
        slow.pauseCalled.Set();
        timer.Pause();
        finishedWhenPauseReturned = slow.finished.load();
        slow.pauseReturned.Set();
    });
    pauser.join();
    EXPECT_TRUE(finishedWhenPauseReturned.load());
    EXPECT_FALSE(slow.pauseReturnedDuringCallback.load());
    clock.Advance(10 * kTimerOneSecondPeriodMs);
    EXPECT_EQ(slow.ticks.load(), 1);
}

namespace {

std::atomic<uint32_t> g_postedCode{0};
platform::KernelEvent* g_posted = nullptr;
int32_t AppHook(uint32_t, CEventPayload* payload) {
    if (payload && payload->kind == kPayloadAppEvent)
        g_postedCode = static_cast<AppEventPayload*>(payload)->code;
    g_posted->Set();
    return 1;
}

} // namespace

TEST(CPeriodicTimerConcurrent, DefaultCallbackPostsTheTimerIdToTheApplication) {
    // The bus is used after the timer gives back its reference on the module: the test keeps it
    // up through the process-wide reference, as the program's modules do.
    testsupport::KeepUtilityModuleUp();
    testsupport::FakeClock clock;
    platform::KernelEvent posted(true, false);
    g_posted = &posted;
    CEventBus* bus = GetEventBus();
    ASSERT_NE(bus, nullptr);
    bus->SetAppHook(&AppHook);
    {
        CPeriodicTimer timer(kTimerShutdownId, kTimerShutdown, kTimerShutdownPeriodMs, true);
        RestartAndWaitForPeriod(timer, clock);
        clock.Advance(kTimerShutdownPeriodMs);
        ASSERT_EQ(WaitForSingleObject(&posted, kGenerousMs), kWaitObject0);
    }
    EXPECT_EQ(g_postedCode.load(), kTimerShutdownId);
    bus->SetAppHook(nullptr);
}

TEST(CPeriodicTimerConcurrent, DestroyingATimerThatNeverRanEndsItsThread) {
    platform::ThreadHandle* handle;
    {
        CPeriodicTimer timer(kTimerMemoryCleanupId, kTimerMemoryCleanup, kTimerMemoryCleanupPeriodMs, false);
        ASSERT_NE(timer.Thread(), nullptr);
        handle = timer.Thread()->Handle();
        handle->AddRef();
    }
    EXPECT_EQ(WaitForSingleObject(handle->Ended(), kGenerousMs), kWaitObject0);
    handle->Release();
}

namespace {

// A worker whose passes count themselves; its owner requests work by setting the wake event.
class CountingWorker final : public CWorkerThread {
public:
    CountingWorker()
        : CWorkerThread("CountingWorker", CThread::kPriorityNormal, CThread::kDefaultStackBytes) {}
    ~CountingWorker() override { Stop(true); }
    std::atomic<int> passes{0};
    std::atomic<int> starts{0}, ends{0};
    platform::KernelEvent passDone{true, false};

protected:
    void Interrupt() override {}
    void Prepare() override {}
    void DoWork() override {
        ++passes;
        WakeEvent().Reset(); // one pass per request
        passDone.Set();
    }
    int OnThreadStart() override { return ++starts; }
    int OnThreadEnd() override { return ++ends; }
};

} // namespace

TEST(CWorkerThreadConcurrent, RunsAPassPerRequestAndStopReportsTheLoopsEnd) {
    CountingWorker worker;
    for (int i = 1; i <= 3; ++i) {
        worker.passDone.Reset();
        worker.WakeEvent().Set();
        ASSERT_TRUE(worker.EnsureRunning());
        ASSERT_EQ(WaitForSingleObject(&worker.passDone, kGenerousMs), kWaitObject0);
        ASSERT_TRUE(worker.WaitFor(&worker.IdleEvent()));
    }
    EXPECT_EQ(worker.passes.load(), 3);
    EXPECT_TRUE(worker.Stop(true));
    EXPECT_EQ(worker.starts.load(), 1);
    EXPECT_EQ(worker.ends.load(), 1);
    EXPECT_FALSE(worker.WaitFor(&worker.BusyEvent())) << "the thread has ended";
}
