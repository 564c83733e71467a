// The job queue of a type-ahead worker. Only the newest job per source waits: a job for a source that
// already has one queued takes that job's place, so a burst of keystrokes leaves one search per source,
// for the last text, where the first was queued. Every insertion (and every clearing) gives the worker
// one signal; a signal may find the queue empty, and the worker then simply does nothing.
//
// Job is a record with a `source` field, made with HeapNew; the queue owns its jobs.
#pragma once

#include <cstdint>

#include "dqorutil/CEventHandle.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/CSyncLock.h"
#include "dqorutil/OwnedPtrArray.h"
#include "platform/kernel/WaitObjects.h"

template <class Job> class CoalescingJobQueue {
public:
    static constexpr uint32_t kGrowBy = 32;

    CoalescingJobQueue() = default;
    ~CoalescingJobQueue() = default;
    CoalescingJobQueue(const CoalescingJobQueue&) = delete;
    CoalescingJobQueue& operator=(const CoalescingJobQueue&) = delete;

    // Takes ownership of job. drained, when given, is reset under the queue's lock together with the
    // insertion, so a worker that empties the queue meanwhile cannot leave it set with a job waiting or
    // reset with none. 1 when queued (in place of an older job or at the end); 0 when it was dropped.
    int Insert(Job* job, platform::KernelEvent* drained = nullptr) {
        if (job == nullptr) return 0;
        m_lock.Lock();
        int queued = Place(job);
        if (queued && drained) drained->Reset();
        m_events.Release(1);
        m_lock.Unlock();
        return queued;
    }

    // Detaches the first job (the caller owns it), or null.
    Job* RemoveFirst() {
        CLockGuard guard(m_lock);
        return m_jobs.RemoveHead();
    }

    // Removes and deletes every job for which drop(job) is true.
    template <class Pred> void RemoveIf(Pred drop) {
        CLockGuard guard(m_lock);
        for (uint32_t i = m_jobs.Count(); i-- > 0;)
            if (drop(m_jobs.GetAt(i))) m_jobs.RemoveAt(i);
    }

    // Deletes every job and frees the storage, then signals once: a worker waiting for a job wakes and
    // finds none.
    void Clear() {
        CLockGuard guard(m_lock);
        m_jobs.Clear();
        m_events.Release(1);
    }

    // Sets drained when no job is waiting, under the lock that insertions reset it under.
    void SetIfEmpty(platform::KernelEvent& drained) {
        CLockGuard guard(m_lock);
        if (m_jobs.Count() == 0) drained.Set();
    }

    uint32_t Count() {
        CLockGuard guard(m_lock);
        return m_jobs.Count();
    }
    Job* GetAt(uint32_t i) {
        CLockGuard guard(m_lock);
        return m_jobs.GetAt(i);
    }

    // One signal for the worker: a job, or a reason to look.
    void Signal() { m_events.Release(1); }
    // Waits without limit for a signal and takes it.
    void AwaitSignal() { m_events.Acquire(); }

    bool allowDuplicates = false;
    bool replaceSameSource = true;

private:
    int Place(Job* job) {
        if (!allowDuplicates) {
            for (uint32_t i = 0; i < m_jobs.Count(); ++i) {
                if (m_jobs.GetAt(i)->source != job->source) continue;
                if (replaceSameSource && m_jobs.SetAt(i, job)) return 1;
                HeapDelete(job);
                return 0;
            }
        }
        if (m_jobs.Append(job) != CPtrArray::kFailed) return 1;
        HeapDelete(job);
        return 0;
    }

    OwnedPtrArray<Job> m_jobs{kGrowBy};
    CSyncLock m_lock{CSyncLock::kCriticalSection};
    CEventHandle m_events{0, CEventHandle::kNoBound};
};
