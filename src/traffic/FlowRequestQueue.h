// The flow-traffic worker's queue: newest first, so the latest view or route is answered first and
// stale requests are removed before they are sent. Any thread pushes; only the worker pops.
//
// Locks: the list lock guards the array and `current`; the signal's own lock its count. Push takes the
// list lock, then the signal's lock inside it. Requests are deleted under the list lock, so
// CancelCurrent never reaches a freed one; a request deleted without running completes as cancelled.
#pragma once

#include <cstdint>

#include "dqorutil/CEventHandle.h"
#include "dqorutil/CritSectionLock.h"
#include "dqorutil/OwnedPtrArray.h"
#include "traffic/FlowRequest.h"

class FlowRequestQueue {
public:
    static constexpr uint32_t kGrowBy = 32;

    FlowRequestQueue() = default;
    ~FlowRequestQueue() = default;
    FlowRequestQueue(const FlowRequestQueue&) = delete;
    FlowRequestQueue& operator=(const FlowRequestQueue&) = delete;

    // The request goes to the front and the worker is signalled; the queue owns it from then on. 0 when
    // it could not be stored (it is deleted, completing as cancelled).
    int Push(FlowRequest* request);
    // The front request, detached; null when the queue is empty.
    FlowRequest* Pop();
    // Deletes every queued request, then signals once so a waiting worker wakes to an empty queue.
    void ClearAndSignal();
    // From the last request to the first, deletes every request of a kind in the mask; the grids of
    // removed box requests are appended to out (may be null).
    void RemoveByKind(int32_t kindMask, CDynArray<FlowGridRequestItem>* out);
    // From the first request on, deletes every box request whose mask d is a proper subset of a
    // (d < a and d & a == d), appending its grids to out (may be null).
    void RemoveBoxSubsets(uint8_t mask, CDynArray<FlowGridRequestItem>* out);
    // Cancels the executing request when its kind is this one.
    void CancelCurrent(int32_t kind);

    // The worker's side. Pops the front request into `current` (null when empty).
    FlowRequest* PopCurrent();
    // The current request finished: its completion is signalled with the result, then it is deleted.
    void FinishCurrent(int32_t result);
    // The current request has more to do: back to the front, signalled as Push does.
    void RequeueCurrent();

    // One more signal for the worker.
    void Signal() { m_signal.Release(1); }
    // Waits without a limit for a signal; 1 when one was taken.
    int WaitForSignal() { return m_signal.Acquire(); }
    uint32_t Count();
    // Whether a request is executing and its kind is in the mask.
    bool CurrentKindIn(int32_t kindMask);
    CEventHandle& SignalHandle() { return m_signal; }

private:
    // Requests deleted unrun tell their waiter so first.
    class Requests final : public OwnedPtrArray<FlowRequest> {
    public:
        Requests() : OwnedPtrArray<FlowRequest>(kGrowBy) {}
        ~Requests() override { ClearFrom(0); }

    protected:
        void ReleaseElement(void* element, void**) override;
    };

    static void AppendGrids(const FlowRequest& request, CDynArray<FlowGridRequestItem>* out);

    CritSectionLock m_listLock;
    Requests m_requests;
    FlowRequest* m_current = nullptr;
    CEventHandle m_signal{0, CEventHandle::kNoBound};
};
