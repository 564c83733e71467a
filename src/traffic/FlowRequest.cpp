/*
 * A request and its waiting caller share one completion by reference count, so whichever lets go
 * last frees it.
 */
#include "traffic/FlowRequest.h"

#include "dqorutil/CHeap.h"
#include "qorwebservices/TrovelaWebServiceProxy.h"

void FlowCompletion::Release() {
    // fetch_sub gives the count before the decrease, so 1 marks the last holder.
    if (m_refs.fetch_sub(1, std::memory_order_acq_rel) == 1) HeapDelete(this);
}

void FlowCompletion::Signal(int32_t result) {
    bool expected = false;
    if (!m_signalled.compare_exchange_strong(expected, true, std::memory_order_acq_rel)) return;
    // Stored before the event is set, so a woken waiter finds the result.
    m_result.store(result, std::memory_order_release);
    m_done.Set();
}

FlowRequest::FlowRequest(int32_t kind, bool synchronous)
    : m_kind(kind), m_synchronous(synchronous), m_completion(HeapNew<FlowCompletion>()) {
    m_cancelToken.Copy(nullptr);
}

FlowRequest::~FlowRequest() {
    // What the proxy read (the answer this request was converting) goes with it.
    if (proxy) {
        proxy->Destroy();
        delete proxy;
    }
    if (m_completion) m_completion->Release();
}

void FlowRequest::Cancel() {
    m_cancelToken.Cancel();
}

FlowCompletion* FlowRequest::ShareCompletion() {
    // Null comes back when the completion could not be allocated, so a caller must test for it.
    if (m_completion) m_completion->AddRef();
    return m_completion;
}

void FlowRequest::Complete(int32_t result) {
    if (m_completion) m_completion->Signal(result);
}
