/*
 * Keeps a cancel flag in a reference-counted heap record that several handles point to; the last
 * handle to drop it frees it. The count and flag are atomic, but a handle's own pointer is not.
 */
#include "dqorutil/TypeAheadProgress.h"

#include "dqorutil/CHeap.h"

struct TypeAheadProgress::State {
    std::atomic<int32_t> refCount{1};
    std::atomic<bool> cancelled{false};
};

int TypeAheadProgress::CreateAnonymous() {
    // Allocated before the old state is dropped, so a failure leaves the handle as it was.
    State* fresh = HeapNew<State>();
    if (fresh == nullptr) return 0;
    Drop();
    m_state = fresh;
    return 1;
}

void TypeAheadProgress::Assign(const TypeAheadProgress& other) {
    // Without this test, a sole owner assigned to itself would free the record it is about to
    // share.
    if (other.m_state == m_state) return;
    Drop();
    m_state = other.m_state;
    if (m_state) m_state->refCount.fetch_add(1, std::memory_order_relaxed);
}

void TypeAheadProgress::Cancel() {
    if (m_state) m_state->cancelled.store(true, std::memory_order_release);
}

void TypeAheadProgress::ClearCancel() {
    if (m_state) m_state->cancelled.store(false, std::memory_order_release);
}

bool TypeAheadProgress::IsCancelled() const {
    return m_state && m_state->cancelled.load(std::memory_order_acquire);
}

void TypeAheadProgress::Drop() {
    State* state = m_state;
    m_state = nullptr;
    if (state && state->refCount.fetch_sub(1, std::memory_order_acq_rel) == 1) HeapDelete(state);
}
