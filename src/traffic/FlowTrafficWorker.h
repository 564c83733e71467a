// The flow-traffic service's worker thread, "FlowTrafficWorkerThread": it waits on its queue's signal,
// takes the newest request and executes it with the service's override writer. `busy` is set from the
// moment it takes a request until it next waits with an empty queue; every change sends event 60.
//
// Paused it executes nothing (a request queued meanwhile waits); the service pauses it before it
// touches the override writer or empties the queue, and resumes it when it starts.
#pragma once

#include <atomic>
#include <cstdint>

#include "dqorutil/CWorkerThread.h"
#include "traffic/FlowRequestQueue.h"

constexpr uint32_t kEventFlowTrafficState = 60;

class FlowTrafficWorker final : public CWorkerThread {
public:
    static constexpr const char* kThreadName = "FlowTrafficWorkerThread";
    static constexpr int kPriorityClass = 2;
    static constexpr uint32_t kStackBytes = 8192;
    // Between two requests the worker lets the rest of the device run.
    static constexpr uint32_t kYieldMs = 15;

    // The worker is created paused.
    FlowTrafficWorker(FlowOverrideWriter& writer, std::atomic<bool>& busy);
    ~FlowTrafficWorker() override;

    FlowRequestQueue& Queue() { return m_queue; }
    // Pushes the request; a synchronous one is waited for and its result answered (kCancelled when it
    // was deleted unrun), an asynchronous one answers 1. 0 for a null request or one that could not
    // be queued.
    int32_t QueueRequest(FlowRequest* request);

    // Stops taking requests and waits until none is executing.
    void Pause();
    void Resume();
    bool Paused() const { return m_paused.load(std::memory_order_acquire); }

protected:
    void Interrupt() override { m_queue.Signal(); }
    void Prepare() override;
    void DoWork() override;
    void PauseBetweenPasses() override;

private:
    void SetBusy(bool busy);

    FlowRequestQueue m_queue;
    FlowOverrideWriter& m_writer;
    std::atomic<bool>& m_busy;
    std::atomic<bool> m_paused{true};
};
