// The base of every long-lived background worker: a deferred thread that loops waiting until work is
// requested, lets the subclass wait or prepare, runs one work pass under the gate, and repeats while work
// stays requested. Control operations come from any thread; the gate serialises them against each other
// and against a pass.
//
// A subclass stops its loop (Stop(true)) in its own destructor: the loop calls the subclass's steps,
// which are gone by the time this base's destructor runs.
#pragma once

#include <atomic>
#include <cstdint>

#include "dqorutil/CThread.h"
#include "platform/kernel/WaitObjects.h"

class CWorkerThread {
public:
    // Every worker runs at normal priority with the standard stack, whatever is asked.
    CWorkerThread(const char* name, int priorityClass, uint32_t stackSize);
    virtual ~CWorkerThread();
    CWorkerThread(const CWorkerThread&) = delete;
    CWorkerThread& operator=(const CWorkerThread&) = delete;

    // Lets the thread go and waits until it runs; false when there is no thread or it has ended.
    bool EnsureRunning();
    // Waits for handle while the thread is alive; false when the thread ended (or never was) first.
    bool WaitFor(platform::WaitObject* handle);
    // Ends the loop; true when it also waited (wait) and the loop reported its end.
    bool Stop(bool wait);

    CThread* Thread() const { return m_thread; }
    platform::KernelEvent& WakeEvent() { return m_wakeEvent; }
    platform::KernelEvent& IdleEvent() { return m_idleEvent; }
    platform::KernelEvent& BusyEvent() { return m_busyEvent; }
    platform::KernelEvent& EndedEvent() { return m_endedEvent; }

protected:
    // Breaks off a wait that Prepare may be in.
    virtual void Interrupt() = 0;
    // Top of every pass, before the gate is taken; may block.
    virtual void Prepare() = 0;
    // One unit of work, with the gate held: it must not call a control operation of this worker.
    virtual void DoWork() = 0;
    virtual int OnThreadStart() { return ReturnTrue(); }
    virtual int OnThreadEnd() { return ReturnTrue(); }
    // Between passes while work stays requested.
    virtual void PauseBetweenPasses();

    void TakeGate();
    // Takes the gate when it comes within ms; false otherwise.
    bool TryTakeGate(uint32_t ms);
    void ReleaseGate();
    bool StopRequested() const { return m_stopRequested.load(std::memory_order_acquire); }

private:
    static uint32_t ThreadMain(void* worker);
    uint32_t Loop();

    CThread* m_thread = nullptr;
    platform::KernelEvent m_endedEvent{true, false};
    platform::KernelEvent m_idleEvent{true, false};
    platform::KernelEvent m_busyEvent{true, false};
    platform::KernelEvent m_wakeEvent{true, false};
    std::atomic<bool> m_stopRequested{false};
    std::atomic<bool> m_started{false};
    // Auto reset and created signalled: taken by a wait, given back by Set.
    platform::KernelEvent m_gate{false, true};
};
