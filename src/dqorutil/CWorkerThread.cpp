#include "dqorutil/CWorkerThread.h"

#include <chrono>
#include <thread>

#include "dqorutil/CHeap.h"

namespace {

// Slices in which control operations look for the thread's progress while checking it is alive.
constexpr uint32_t kWaitSliceMs = 10;
// Yield between passes so a worker with work always requested cannot starve the others. A throttle in
// real time, not program time: a test's fake clock must not stall it.
constexpr auto kPassPause = std::chrono::milliseconds(10);

} // namespace

CWorkerThread::CWorkerThread(const char* name, int /*priorityClass*/, uint32_t /*stackSize*/) {
    m_thread = HeapNew<CFunctionThread>(name, &CWorkerThread::ThreadMain, this, CThread::kPriorityNormal,
                                        CThread::kDefaultStackBytes, true);
    if (m_thread) {
        m_thread->Create();
        if (m_thread->Handle() == nullptr) {
            CThread::StopAndRelease(m_thread, false, false, 0);
            m_thread = nullptr;
        }
    }
    m_idleEvent.Set();
}

CWorkerThread::~CWorkerThread() {
    if (m_thread == nullptr) return;
    // A thread that was never let go is still parked before the loop: terminating it lets it leave
    // without ever calling into this half-destroyed object.
    if (!m_started.load(std::memory_order_acquire)) m_thread->Terminate();
    CThread::StopAndRelease(m_thread, true, false, CThread::kNoTimeLimit);
}

uint32_t CWorkerThread::ThreadMain(void* worker) {
    return static_cast<CWorkerThread*>(worker)->Loop();
}

uint32_t CWorkerThread::Loop() {
    using platform::kInfinite;
    using platform::kWaitTimeout;
    using platform::WaitForSingleObject;
    OnThreadStart();
    while (!StopRequested()) {
        WaitForSingleObject(&m_wakeEvent, kInfinite);
        if (StopRequested()) break;
        Prepare();
        if (StopRequested()) break;
        if (WaitForSingleObject(&m_wakeEvent, 0) == kWaitTimeout) {
            Interrupt();
            continue;
        }
        if (WaitForSingleObject(&m_gate, 0) == kWaitTimeout) {
            Interrupt();
            continue;
        }
        m_idleEvent.Reset();
        m_busyEvent.Set();
        DoWork();
        m_busyEvent.Reset();
        m_idleEvent.Set();
        m_gate.Set();
        if (!StopRequested() && m_wakeEvent.IsSet()) PauseBetweenPasses();
    }
    OnThreadEnd();
    m_endedEvent.Set();
    return 0;
}

void CWorkerThread::PauseBetweenPasses() {
    std::this_thread::sleep_for(kPassPause);
}

void CWorkerThread::TakeGate() {
    platform::WaitForSingleObject(&m_gate, platform::kInfinite);
}

bool CWorkerThread::TryTakeGate(uint32_t ms) {
    return platform::WaitForSingleObject(&m_gate, ms) == platform::kWaitObject0;
}

void CWorkerThread::ReleaseGate() {
    m_gate.Set();
}

bool CWorkerThread::EnsureRunning() {
    while (!m_started.load(std::memory_order_acquire)) {
        if (m_thread == nullptr || !m_thread->IsRunning()) break;
        m_thread->Start();
        if (platform::WaitForSingleObject(&m_thread->RunningEvent(), kWaitSliceMs) == platform::kWaitObject0)
            m_started.store(true, std::memory_order_release);
    }
    return m_started.load(std::memory_order_acquire);
}

bool CWorkerThread::WaitFor(platform::WaitObject* handle) {
    if (m_thread == nullptr || handle == nullptr) return false;
    for (;;) {
        if (platform::WaitForSingleObject(handle, kWaitSliceMs) == platform::kWaitObject0) return true;
        // The handle is looked at once more after the thread is seen gone: it may have been signalled
        // just before the thread ended.
        if (!m_thread->IsRunning()) return platform::WaitForSingleObject(handle, 0) == platform::kWaitObject0;
    }
}

bool CWorkerThread::Stop(bool wait) {
    TakeGate();
    m_stopRequested.store(true, std::memory_order_release);
    m_wakeEvent.Set();
    Interrupt();
    bool ended = EnsureRunning() && wait ? WaitFor(&m_endedEvent) : false;
    ReleaseGate();
    return ended;
}
