/*
 * Runs type-ahead preloads and searches on two shared background threads. Callers queue jobs and
 * start a worker; each pass takes one job. A finished preload tells its completion that the source
 * can be searched, and a search sends its entries through the worker's Deliver to the context
 * named in the job. Stopping sets a cancel flag that stays set until ClearCancel, so new work
 * needs ClearCancel and then Start. The pair of workers lives as long as at least one reference is
 * held through TypeAheadWorkers.
 */
#include "dqorutil/TypeAheadWorkers.h"

#include <atomic>

#include "dqorutil/CHeap.h"
#include "dqorutil/CritSectionLock.h"
#include "dqorutil/DQorUtil.h"

namespace {

constexpr const char* kPreloadThreadName = "TypeAheadPreloadThread";
constexpr const char* kSearchThreadName = "TypeAheadSearchThread";

} // namespace

// ---- TypeAheadWorker ----

TypeAheadWorker::TypeAheadWorker(const char* name) : CWorkerThread(name, kPriorityClass, kStackBytes) {
    m_progress.Copy(nullptr);
}

void TypeAheadWorker::ClearCancel() {
    CProgress* progress = m_progress.GetProgress();
    if (progress == nullptr) return;
    CLockGuard guard(*progress->Owner());
    progress->ClearCancelled();
}

void TypeAheadWorker::Start() {
    TakeGate();
    WakeEvent().Set();
    EnsureRunning();
    ReleaseGate();
}

// The flag is tested and the wake event set under one hold of the gate. A stop that sets the flag
// just after the test still takes the gate afterwards and resets the event, so the worker ends up
// paused.
void TypeAheadWorker::StartUnlessCancelled() {
    TakeGate();
    if (!m_progress.IsCancelled()) {
        WakeEvent().Set();
        EnsureRunning();
    }
    ReleaseGate();
}

void TypeAheadWorker::PauseWork() {
    TakeGate();
    WakeEvent().Reset();
    EnsureRunning();
    ReleaseGate();
}

void TypeAheadWorker::PauseAndWaitIdle() {
    TakeGate();
    WakeEvent().Reset();
    // The gate stays held during the wait, so that neither start method can request work again
    // before the pass has ended.
    if (EnsureRunning()) WaitFor(&IdleEvent());
    ReleaseGate();
}

bool TypeAheadWorker::MayWork() {
    // The loop looks at the wake event before it tries the gate; a pause can fall between the two.
    if (WakeEvent().IsSet()) return true;
    // Prepare has already used up a signal for this pass; if it were lost, a queued job could be
    // left with no pass to fetch it.
    SignalQueue();
    return false;
}

// ---- TypeAheadPreloadWorker ----

TypeAheadPreloadWorker::TypeAheadPreloadWorker() : TypeAheadWorker(kPreloadThreadName) {}

TypeAheadPreloadWorker::~TypeAheadPreloadWorker() {
    Cancel();
    // Called here and not left to the base class, because the loop uses DoWork and m_queue of this
    // class, which are gone once this destructor is done.
    Stop(true);
}

// The job carries plain pointers and owns neither object: both must outlive it, or the job must be
// removed first, as Forget does for a completion.
int TypeAheadPreloadWorker::QueuePreload(TypeAheadSource* source, PreloadCompletion* completion) {
    PreloadJob* job = HeapNew<PreloadJob>(PreloadJob{source, completion});
    if (job == nullptr) return 0;
    return m_queue.Insert(job, &m_drainedEvent);
}

void TypeAheadPreloadWorker::Cancel() {
    PauseWork();
    m_progress.Cancel();
    m_queue.Clear();
    PauseAndWaitIdle();
    // The dropped jobs will have no pass to report the empty queue, so anyone in WaitDrained is
    // released here.
    m_drainedEvent.Set();
}

void TypeAheadPreloadWorker::Forget(const PreloadCompletion* completion) {
    // Holding the gate keeps any pass, and so any job that reports to completion, from running.
    TakeGate();
    m_queue.RemoveIf([completion](PreloadJob* job) { return job->completion == completion; });
    // The removal may have taken the last jobs, and a waiter should not depend on another pass to
    // learn of it.
    m_queue.SetIfEmpty(m_drainedEvent);
    ReleaseGate();
}

void TypeAheadPreloadWorker::DoWork() {
    if (!MayWork()) return;
    PreloadJob* job = m_queue.RemoveFirst();
    // Null when the job behind this signal was removed in the meantime.
    if (job) {
        TypeAheadSource* source = job->source;
        // A source queued twice is prepared once, but each job still reports to its completion.
        if (!source->IsPreloaded()) {
            source->progress.Assign(m_progress);
            source->Preload();
            // Must come before RequestSearch, since RunSearch turns away a source that is not
            // marked as preloaded.
            source->preloaded.store(true, std::memory_order_release);
        }
        if (job->completion) job->completion->RequestSearch(source);
        HeapDelete(job);
    }
    // Comes after the job has run, so that the event does not announce an empty queue while its
    // last job is still at work.
    m_queue.SetIfEmpty(m_drainedEvent);
}

// ---- TypeAheadSearchWorker ----

TypeAheadSearchWorker::TypeAheadSearchWorker() : TypeAheadWorker(kSearchThreadName) {}

TypeAheadSearchWorker::~TypeAheadSearchWorker() {
    StopSearchWork();
    Stop(true);
}

int TypeAheadSearchWorker::InsertSearch(TypeAheadSource* source, const CWideString& text,
                                        TypeAheadContext* context) {
    SearchJob* job = HeapNew<SearchJob>(SearchJob{source, text, context});
    if (job == nullptr) return 0;
    return m_queue.Insert(job, &m_drainedEvent);
}

int TypeAheadSearchWorker::QueueSearch(TypeAheadSource* source, const CWideString& text,
                                       TypeAheadContext* context) {
    int queued = InsertSearch(source, text, context);
    StartUnlessCancelled();
    return queued;
}

// A job that cannot be queued adds 0 and the loop goes on: three sources with one failure give 2.
uint32_t TypeAheadSearchWorker::QueueSearchAll(const CDynArray<TypeAheadSource*>& sources,
                                               const CWideString& text, TypeAheadContext* context) {
    uint32_t queued = 0;
    for (uint32_t i = 0; i < sources.Count(); ++i)
        queued += uint32_t(InsertSearch(sources.AtOrDefault(i), text, context));
    return queued;
}

// The queue is emptied first so that no further job follows the running one, and the flag is set
// before the wait so that the running search can stop early. While the flag stays set, QueueSearch
// still queues jobs but does not start the worker.
void TypeAheadSearchWorker::StopSearchWork() {
    m_queue.Clear();
    m_progress.Cancel();
    PauseAndWaitIdle();
    m_drainedEvent.Set();
}

bool TypeAheadSearchWorker::RunSearch(TypeAheadSource* source, const CWideString& text,
                                      const ProgressHandle& handle) {
    // Recorded before the preload check: when the source is not ready, the request stays behind
    // for the search that its list queues after the preload.
    source->searchWanted.store(true);
    if (!source->IsPreloaded()) return false;
    // The preload may have ended just now and its list queued this search again: one of the two runs.
    if (!source->searchWanted.exchange(false)) return false;
    source->progress.Assign(handle);
    source->Search(text);
    // A source that held its list's notifications back and stopped early must not leave them held.
    if (source->listener) source->listener->Hold(0);
    return true;
}

void TypeAheadSearchWorker::DoWork() {
    if (!MayWork()) return;
    SearchJob* job = m_queue.RemoveFirst();
    if (job) {
        // Set before the search runs, because Deliver and Hold pass everything on to this context.
        // A job without a context is deleted unsearched.
        m_currentContext = job->context;
        if (m_currentContext) {
            job->source->listener = this;
            if (RunSearch(job->source, job->text, m_progress)) m_currentContext->OnSourceDone();
        }
        HeapDelete(job);
    }
    m_queue.SetIfEmpty(m_drainedEvent);
}

int TypeAheadSearchWorker::Deliver(CResultEntry* entry) {
    // Checked for every entry, so a cancelled search stops at its next result even if the source
    // never looks at its progress.
    if (m_progress.IsCancelled() || m_currentContext == nullptr) return 0;
    return m_currentContext->AddResult(entry);
}

void TypeAheadSearchWorker::Hold(int hold) {
    if (m_currentContext) m_currentContext->HoldNotifications(hold);
}

// ---- TypeAheadWorkers ----

namespace {

// Built on first use and never destroyed: a list may be destroyed during static destruction.
CritSectionLock& LifetimeLock() {
    alignas(CritSectionLock) static unsigned char storage[sizeof(CritSectionLock)];
    static CritSectionLock* lock = new (storage) CritSectionLock();
    return *lock;
}

// Guarded by LifetimeLock. The two pointers are atomic because Preload and Search read them
// without that lock.
uint32_t g_listCount = 0;
std::atomic<TypeAheadPreloadWorker*> g_preloadWorker{nullptr};
std::atomic<TypeAheadSearchWorker*> g_searchWorker{nullptr};

} // namespace

// The pair holds the utility module while it exists: the workers' progress objects live in the
// module's registry, and a list may outlive every module that uses it.
void TypeAheadWorkers::AddRef() {
    CLockGuard guard(LifetimeLock());
    // Only the first reference creates the workers. One that could not be allocated stays null
    // until the count has returned to 0 and a new first reference tries again.
    if (g_listCount++ > 0) return;
    DQorUtil::Instance().AddRef();
    g_preloadWorker.store(HeapNew<TypeAheadPreloadWorker>(), std::memory_order_release);
    g_searchWorker.store(HeapNew<TypeAheadSearchWorker>(), std::memory_order_release);
}

void TypeAheadWorkers::Release() {
    CLockGuard guard(LifetimeLock());
    if (g_listCount == 0 || --g_listCount > 0) return;
    // The pointer is cleared before the worker is destroyed, so new callers get null; one fetched
    // earlier is valid only while its user holds a reference. The destructors wait for running
    // work with LifetimeLock held, so code on a worker thread must not call AddRef or Release.
    HeapDelete(g_preloadWorker.exchange(nullptr, std::memory_order_acq_rel));
    HeapDelete(g_searchWorker.exchange(nullptr, std::memory_order_acq_rel));
    DQorUtil::Instance().Release();
}

TypeAheadPreloadWorker* TypeAheadWorkers::Preload() {
    return g_preloadWorker.load(std::memory_order_acquire);
}

TypeAheadSearchWorker* TypeAheadWorkers::Search() {
    return g_searchWorker.load(std::memory_order_acquire);
}
