/*
 * Holds waiting requests in an owning array under one lock and releases one signal for each
 * successful push. The worker moves a request from the array into a current slot and finishes or
 * requeues it there, while other threads push, remove or cancel. Removals take no signals back, so
 * a wake can find the array empty, and a pop then returns null.
 */
#include "traffic/FlowRequestQueue.h"

void FlowRequestQueue::Requests::ReleaseElement(void* element, void**) {
    auto* request = static_cast<FlowRequest*>(element);
    request->Complete(FlowRequest::kCancelled);
    HeapDelete(request);
}

int FlowRequestQueue::Push(FlowRequest* request) {
    if (request == nullptr) return 0;
    CLockGuard hold(m_listLock);
    if (m_requests.Insert(request, 0) == CPtrArray::kFailed) {
        request->Complete(FlowRequest::kCancelled);
        HeapDelete(request);
        return 0;
    }
    Signal();
    return 1;
}

FlowRequest* FlowRequestQueue::Pop() {
    CLockGuard hold(m_listLock);
    return m_requests.Count() != 0 ? m_requests.RemoveHead() : nullptr;
}

void FlowRequestQueue::ClearAndSignal() {
    CLockGuard hold(m_listLock);
    m_requests.Clear();
    Signal();
}

void FlowRequestQueue::AppendGrids(const FlowRequest& request, CDynArray<FlowGridRequestItem>* out) {
    if (out == nullptr || request.Kind() != FlowRequestKind::kBox) return;
    const auto& box = static_cast<const FlowBoxRequest&>(request);
    for (uint32_t i = 0; i < box.grids.Count(); ++i)
        out->Append(FlowGridRequestItem{box.grids[i], box.frcMask, 0, {kPackedUnset, kPackedUnset}});
}

void FlowRequestQueue::RemoveByKind(int32_t kindMask, CDynArray<FlowGridRequestItem>* out) {
    CLockGuard hold(m_listLock);
    // Backwards, so that RemoveAt shifts only entries already visited and no request is skipped.
    for (uint32_t i = m_requests.Count(); i-- > 0;) {
        FlowRequest* request = m_requests.GetAt(i);
        if (request == nullptr || (request->Kind() & kindMask) == 0) continue;
        AppendGrids(*request, out);
        m_requests.RemoveAt(i);
    }
}

void FlowRequestQueue::RemoveBoxSubsets(uint8_t mask, CDynArray<FlowGridRequestItem>* out) {
    CLockGuard hold(m_listLock);
    for (uint32_t i = 0; i < m_requests.Count();) {
        FlowRequest* request = m_requests.GetAt(i);
        if (request && request->Kind() == FlowRequestKind::kBox) {
            const uint8_t d = static_cast<FlowBoxRequest*>(request)->frcMask;
            // With mask 7, a box of mask 3 goes (3 < 7 and 3 & 7 == 3), one of mask 7 stays as
            // equal and one of mask 8 stays. After a removal i does not move, as the next request
            // has slid into its place.
            if (d < mask && (d & mask) == d) {
                AppendGrids(*request, out);
                m_requests.RemoveAt(i);
                continue;
            }
        }
        ++i;
    }
}

void FlowRequestQueue::CancelCurrent(int32_t kind) {
    CLockGuard hold(m_listLock);
    if (m_current && m_current->Kind() == kind) m_current->Cancel();
}

FlowRequest* FlowRequestQueue::PopCurrent() {
    CLockGuard hold(m_listLock);
    // Overwrites the slot without deleting, so the previous request must have been finished or
    // requeued first.
    m_current = m_requests.Count() != 0 ? m_requests.RemoveHead() : nullptr;
    return m_current;
}

void FlowRequestQueue::FinishCurrent(int32_t result) {
    CLockGuard hold(m_listLock);
    if (m_current == nullptr) return;
    m_current->Complete(result);
    HeapDelete(m_current);
    m_current = nullptr;
}

void FlowRequestQueue::RequeueCurrent() {
    CLockGuard hold(m_listLock);
    FlowRequest* request = m_current;
    m_current = nullptr;
    // Push takes the list lock again on the same thread, so the lock must allow re-entry; a null
    // request ends there without a signal.
    Push(request);
}

uint32_t FlowRequestQueue::Count() {
    CLockGuard hold(m_listLock);
    return m_requests.Count();
}

bool FlowRequestQueue::CurrentKindIn(int32_t kindMask) {
    CLockGuard hold(m_listLock);
    return m_current != nullptr && (m_current->Kind() & kindMask) != 0;
}
