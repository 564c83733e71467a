// The two background workers that every result list shares: "TypeAheadPreloadThread" prepares each
// source once, "TypeAheadSearchThread" runs the searches, one job per source and text. Each keeps a
// coalescing job queue, a progress handle whose cancel flag stops the work in progress, and a
// manual-reset event that is set whenever its queue has run empty.
//
// Lock order: a result list's lock before a worker's queue lock. A worker's gate is never taken under a
// list's lock: a search pass holds its gate while it calls into a list.
#pragma once

#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/CWorkerThread.h"
#include "dqorutil/CoalescingJobQueue.h"
#include "dqorutil/ProgressHandle.h"
#include "dqorutil/TypeAheadSource.h"
#include "platform/kernel/WaitObjects.h"

class CResultEntry;

// What a search job reports to: the result list it was queued for. Called on the search thread.
class TypeAheadContext {
public:
    // A source finished a search that ran to its end.
    virtual void OnSourceDone() = 0;
    // One entry found; 1 when the list took it.
    virtual int AddResult(CResultEntry* entry) = 0;
    virtual void HoldNotifications(int hold) = 0;
    virtual ~TypeAheadContext() = default;
};

// Told on the preload thread that a source is ready to be searched.
class PreloadCompletion {
public:
    virtual void RequestSearch(TypeAheadSource* source) = 0;

protected:
    ~PreloadCompletion() = default;
};

struct PreloadJob {
    TypeAheadSource* source;
    PreloadCompletion* completion;
};

struct SearchJob {
    TypeAheadSource* source;
    CWideString text;
    TypeAheadContext* context;
};

// The shared behaviour of both workers: a pass takes one signal of the queue, and starting and pausing
// go through the gate.
class TypeAheadWorker : public CWorkerThread {
public:
    static constexpr int kPriorityClass = 2;
    static constexpr uint32_t kStackBytes = 8192;

    explicit TypeAheadWorker(const char* name);

    // Requests work: the loop runs a pass per queued signal until paused.
    void Start();
    // Start, unless the work was cancelled and not yet restarted: whoever cancelled it is setting up
    // new work and starts the worker when that is in place.
    void StartUnlessCancelled();
    // Stops requesting work; a pass in progress ends first.
    void PauseWork();
    // PauseWork, then waits until no pass runs.
    void PauseAndWaitIdle();

    // Without a callback, on an anonymous progress: its cancel flag stops the work in progress.
    ProgressHandle& Progress() { return m_progress; }
    // Clears the cancel flag (under the progress registry's lock) before new work is started.
    void ClearCancel();
    platform::KernelEvent& DrainedEvent() { return m_drainedEvent; }
    // Waits for the queue to run empty while the thread lives; false when it ended (or never was).
    bool WaitDrained() { return WaitFor(&m_drainedEvent); }

protected:
    // Whether a pass that took the gate may work: it may have slipped in after a pause was made, and
    // then puts its signal back for when work is requested again.
    bool MayWork();

    virtual void SignalQueue() = 0;

    void Interrupt() override { SignalQueue(); }

    ProgressHandle m_progress;
    platform::KernelEvent m_drainedEvent{true, true};
};

class TypeAheadPreloadWorker final : public TypeAheadWorker {
public:
    TypeAheadPreloadWorker();
    ~TypeAheadPreloadWorker() override;

    // 1 when queued; the caller then starts the worker.
    int QueuePreload(TypeAheadSource* source, PreloadCompletion* completion);
    // Stops all preloading: the queue is emptied and the running preload told to stop.
    void Cancel();
    // Drops the jobs that would report to completion, after any such job in progress has ended.
    void Forget(const PreloadCompletion* completion);

    CoalescingJobQueue<PreloadJob>& Queue() { return m_queue; }

private:
    void SignalQueue() override { m_queue.Signal(); }
    void Prepare() override { m_queue.AwaitSignal(); }
    void DoWork() override;

    CoalescingJobQueue<PreloadJob> m_queue;
};

class TypeAheadSearchWorker final : public TypeAheadWorker, private TypeAheadListener {
public:
    TypeAheadSearchWorker();
    ~TypeAheadSearchWorker() override;

    // Queues one search and requests work (unless cancelled). 1 when queued.
    int QueueSearch(TypeAheadSource* source, const CWideString& text, TypeAheadContext* context);
    // One job per source, in array order; the number queued. The caller starts the worker.
    uint32_t QueueSearchAll(const CDynArray<TypeAheadSource*>& sources, const CWideString& text,
                            TypeAheadContext* context);
    // Only the queueing of QueueSearch; the caller starts the worker.
    int InsertSearch(TypeAheadSource* source, const CWideString& text, TypeAheadContext* context);
    // Stops all searching: the queue is emptied and the running search told to stop, then waited for.
    void StopSearchWork();

    // Runs one search: false when the source is not preloaded yet, or when the search its list queued
    // at the end of the preload runs it instead.
    static bool RunSearch(TypeAheadSource* source, const CWideString& text, const ProgressHandle& handle);

    CoalescingJobQueue<SearchJob>& Queue() { return m_queue; }

private:
    void SignalQueue() override { m_queue.Signal(); }
    void Prepare() override { m_queue.AwaitSignal(); }
    void DoWork() override;

    int Deliver(CResultEntry* entry) override;
    void Hold(int hold) override;

    CoalescingJobQueue<SearchJob> m_queue;
    // The list whose job runs; read only on the search thread.
    TypeAheadContext* m_currentContext = nullptr;
};

// The process-wide pair of workers: created with the first result list, deleted with the last.
class TypeAheadWorkers {
public:
    // A list takes a reference when it is built and drops it when it goes.
    static void AddRef();
    static void Release();

    // Null while no list exists, or when a worker could not be allocated.
    static TypeAheadPreloadWorker* Preload();
    static TypeAheadSearchWorker* Search();
};
