#include "dqorutil/CPeriodicTimer.h"

#include "dqorutil/CEventBus.h"
#include "dqorutil/DQorUtil.h"
#include "platform/kernel/Clock.h"

CPeriodicTimer::CPeriodicTimer(uint32_t id, const char* name, uint32_t periodMs, bool oneShot)
    : CWorkerThread(name, CThread::kPriorityNormal, CThread::kDefaultStackBytes), m_userData(this),
      m_currentPeriod(periodMs), m_period(periodMs), m_oneShot(oneShot), m_id(id) {}

CPeriodicTimer::~CPeriodicTimer() {
    Stop(true);
}

void CPeriodicTimer::Interrupt() {
    m_interruptions.fetch_add(1, std::memory_order_acq_rel);
    m_interruptEvent.Set();
}

void CPeriodicTimer::Prepare() {
    const uint64_t seen = m_interruptions.load(std::memory_order_acquire);
    const uint32_t period = m_currentPeriod.load(std::memory_order_acquire);
    const uint32_t start = platform::GetTickCount();
    for (;;) {
        uint32_t wait = period;
        if (period != kNoLimit) {
            uint32_t elapsed = platform::GetTickCount() - start;
            wait = elapsed >= period ? 0 : period - elapsed;
        }
        uint32_t r = platform::WaitOnClock(&m_interruptEvent, wait);
        bool interrupted = m_interruptions.load(std::memory_order_acquire) != seen;
        if (r == platform::kWaitObject0) {
            if (interrupted) break;
            continue; // left over from before this wait began
        }
        if (r == platform::kWaitTimeout) {
            m_lastWait.store(interrupted ? 1 : 0, std::memory_order_release);
            return;
        }
        m_lastWait.store(-1, std::memory_order_release);
        return;
    }
    m_lastWait.store(1, std::memory_order_release);
}

void CPeriodicTimer::DoWork() {
    if (m_lastWait.load(std::memory_order_acquire) != 0) return;
    if (m_callback) m_callback(m_userData);
    if (m_oneShot) m_currentPeriod.store(kNoLimit, std::memory_order_release);
}

void CPeriodicTimer::Restart() {
    Interrupt();
    TakeGate();
    WakeEvent().Reset();
    if (EnsureRunning()) WaitFor(&IdleEvent());
    ReleaseGate();
    m_currentPeriod.store(Period(), std::memory_order_release);
    // A wait that began meanwhile with the old period ends too.
    Interrupt();
    TakeGate();
    WakeEvent().Set();
    EnsureRunning();
    ReleaseGate();
}

void CPeriodicTimer::Pause() {
    Interrupt();
    TakeGate();
    WakeEvent().Reset();
    if (EnsureRunning()) WaitFor(&IdleEvent());
    ReleaseGate();
}

void CPeriodicTimer::SetCallback(Callback callback, void* userData) {
    TakeGate();
    m_callback = callback;
    m_userData = userData;
    ReleaseGate();
}

void CPeriodicTimer::PostTimerEvent(void* timer) {
    CEventBus* bus = GetEventBus();
    if (bus == nullptr || timer == nullptr) return;
    AppEventPayload payload(static_cast<CPeriodicTimer*>(timer)->Id(), 0, 0, 0);
    bus->Send(kEventToApplication, &payload);
}
