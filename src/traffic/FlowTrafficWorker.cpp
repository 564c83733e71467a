#include "traffic/FlowTrafficWorker.h"

#include <chrono>
#include <thread>

#include "dqorutil/CEventBus.h"
#include "dqorutil/DQorUtil.h"

FlowTrafficWorker::FlowTrafficWorker(FlowOverrideWriter& writer, std::atomic<bool>& busy)
    : CWorkerThread(kThreadName, kPriorityClass, kStackBytes), m_writer(writer), m_busy(busy) {}

FlowTrafficWorker::~FlowTrafficWorker() {
    Stop(true);
    // Whatever is still queued completes as cancelled, so no waiter is left behind.
    m_queue.ClearAndSignal();
}

int32_t FlowTrafficWorker::QueueRequest(FlowRequest* request) {
    if (request == nullptr) return 0;
    if (!request->Synchronous()) return m_queue.Push(request);
    FlowCompletion* completion = request->ShareCompletion();
    if (completion == nullptr) {
        HeapDelete(request);
        return 0;
    }
    int32_t result = 0;
    if (m_queue.Push(request)) {
        platform::WaitForSingleObject(&completion->Done(), platform::kInfinite);
        result = completion->Result();
    }
    completion->Release();
    return result;
}

void FlowTrafficWorker::Pause() {
    TakeGate();
    m_paused.store(true, std::memory_order_release);
    WakeEvent().Reset();
    ReleaseGate();
    WaitFor(&IdleEvent());
}

void FlowTrafficWorker::Resume() {
    m_paused.store(false, std::memory_order_release);
    WakeEvent().Set();
    EnsureRunning();
    // A pass that began as the pause came finds nothing: one more signal lets a request left waiting
    // be taken.
    m_queue.Signal();
}

void FlowTrafficWorker::SetBusy(bool busy) {
    if (m_busy.exchange(busy, std::memory_order_acq_rel) == busy) return;
    if (CEventBus* bus = GetEventBus()) bus->Send(kEventFlowTrafficState, nullptr);
}

void FlowTrafficWorker::Prepare() {
    if (m_queue.Count() == 0) SetBusy(false);
    m_queue.WaitForSignal();
}

void FlowTrafficWorker::DoWork() {
    if (m_paused.load(std::memory_order_acquire)) return;
    FlowRequest* request = m_queue.PopCurrent();
    if (request == nullptr) return;
    SetBusy(true);
    const int32_t result = request->Execute(m_writer);
    if (result != FlowRequest::kMore)
        m_queue.FinishCurrent(result);
    else
        m_queue.RequeueCurrent();
}

void FlowTrafficWorker::PauseBetweenPasses() {
    // A throttle in real time: a test's clock must not stall the worker.
    std::this_thread::sleep_for(std::chrono::milliseconds(kYieldMs));
}
