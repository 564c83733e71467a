// A worker that calls its callback every period (or once per Restart when one-shot). The default
// callback posts the timer's id to the application (event 1 on the bus). Periods are measured on the
// replaceable clock, so tests drive timers with a fake clock.
#pragma once

#include <atomic>
#include <cstdint>

#include "dqorutil/CWorkerThread.h"
#include "dqorutil/DQorUtil.h"

// The program's named timers: name, the application event code each posts, period in milliseconds.
constexpr const char* kTimerMemoryCleanup = "Sys_MemoryCleanup";
constexpr uint32_t kTimerMemoryCleanupId = 26;
constexpr uint32_t kTimerMemoryCleanupPeriodMs = 1800000;
constexpr const char* kTimerMouseHoldDown = "MouseHoldDown";
constexpr uint32_t kTimerMouseHoldDownId = 53;
constexpr uint32_t kTimerMouseHoldDownPeriodMs = 200;
constexpr const char* kTimerMouseHover = "MouseHover";
constexpr uint32_t kTimerMouseHoverId = 54;
constexpr uint32_t kTimerMouseHoverPeriodMs = 500;
constexpr const char* kTimerOneSecond = "App_OneSecondTimer";
constexpr uint32_t kTimerOneSecondId = 60;
constexpr uint32_t kTimerOneSecondPeriodMs = 1000;
constexpr const char* kTimerNavDlg = "App_NavDlgTimer";
constexpr uint32_t kTimerNavDlgId = 61;
// Its owner then runs it with a period of its own.
constexpr uint32_t kTimerNavDlgInitialPeriodMs = 10000;
// Its period is its owner's.
constexpr const char* kTimerAnimate = "App_AnimateTimer";
constexpr uint32_t kTimerAnimateId = 62;
constexpr const char* kTimerShutdown = "App_ShutdownTimer";
constexpr uint32_t kTimerShutdownId = 63;
constexpr uint32_t kTimerShutdownPeriodMs = 60000;

// The timer holds the utility module for its lifetime: its default callback reaches the event bus.
class CPeriodicTimer : private UtilityModuleReference, public CWorkerThread {
public:
    using Callback = void (*)(void* userData);
    static constexpr uint32_t kNoLimit = 0xFFFFFFFFu;

    // Does not tick until Restart is first called.
    CPeriodicTimer(uint32_t id, const char* name, uint32_t periodMs, bool oneShot);
    ~CPeriodicTimer() override;

    // (Re)starts a full period from now with the configured period.
    void Restart();
    // Stops ticking; waits for a callback in progress to return. The thread stays and waits.
    void Pause();

    // Takes effect at the next Restart.
    void SetPeriod(uint32_t periodMs) { m_period.store(periodMs, std::memory_order_release); }
    // Replaces the callback (null: no callback); waits for a callback in progress.
    void SetCallback(Callback callback, void* userData);

    // The default callback: posts the timer's id (userData is the timer) as an application event.
    static void PostTimerEvent(void* timer);

    uint32_t Id() const { return m_id; }
    uint32_t Period() const { return m_period.load(std::memory_order_acquire); }
    bool OneShot() const { return m_oneShot; }
    // 1 interrupted, 0 the period elapsed, -1 the wait failed.
    int LastWait() const { return m_lastWait.load(std::memory_order_acquire); }

protected:
    void Interrupt() override;
    void Prepare() override;
    void DoWork() override;

private:
    platform::KernelEvent m_interruptEvent{false, false};
    // Counts interruptions. A Prepare remembers it when it starts, so a signal left over from before
    // it started is told from one meant for it; no control operation has to clear the event after use.
    std::atomic<uint64_t> m_interruptions{0};
    Callback m_callback = &CPeriodicTimer::PostTimerEvent;
    void* m_userData;
    std::atomic<uint32_t> m_currentPeriod;
    std::atomic<uint32_t> m_period;
    std::atomic<int> m_lastWait{1};
    const bool m_oneShot;
    const uint32_t m_id;
};
