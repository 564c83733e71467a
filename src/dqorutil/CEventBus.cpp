#include "dqorutil/CEventBus.h"

#include "dqorutil/CHeap.h"
#include "dqorutil/DQorUtil.h"

namespace {

// The listener calls running on this thread, innermost first. RemoveListener counts its own thread's
// calls into the listener so that a listener removing itself from inside OnEvent (or from a nested
// send) does not wait for itself.
struct CallFrame {
    EventListenerRef* ref;
    CallFrame* outer;
};
thread_local CallFrame* t_calls = nullptr;

uint32_t OwnCallsInto(const EventListenerRef* ref) {
    uint32_t n = 0;
    for (CallFrame* f = t_calls; f; f = f->outer)
        if (f->ref == ref) ++n;
    return n;
}

} // namespace

// --- EventListenerRef ------------------------------------------------------------------------------

int EventListenerRef::AddRef() {
    std::lock_guard<std::mutex> guard(m_lock);
    return ++m_refCount;
}

int EventListenerRef::Release() {
    int left;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        left = --m_refCount;
    }
    if (left == 0) HeapDelete(this);
    return left;
}

CEventListener* EventListenerRef::BeginCall() {
    std::lock_guard<std::mutex> guard(m_lock);
    CEventListener* listener = m_listener.load(std::memory_order_acquire);
    if (listener) ++m_callsInFlight;
    return listener;
}

void EventListenerRef::EndCall() {
    std::lock_guard<std::mutex> guard(m_lock);
    --m_callsInFlight;
    m_callsChanged.notify_all();
}

void EventListenerRef::WaitForCalls(uint32_t ownCalls) {
    std::unique_lock<std::mutex> guard(m_lock);
    m_callsChanged.wait(guard, [&] { return m_callsInFlight <= ownCalls; });
}

// --- CEventListener --------------------------------------------------------------------------------

CEventListener::CEventListener(const uint32_t* ids, uint32_t count) {
    Init(ids, count);
}

CEventListener::CEventListener(const CDynArray<uint32_t>& ids) {
    Init(ids.Data(), ids.Count());
}

CEventListener::CEventListener(uint32_t id, int32_t priority) : m_priority(priority) {
    Init(&id, 1);
}

int CEventListener::Subscribe() {
    CEventBus* bus = GetEventBus();
    if (bus == nullptr) return 0;
    bus->AddListener(this);
    return 1;
}

void CEventListener::Unsubscribe() {
    if (m_ref == nullptr) return;
    if (CEventBus* bus = GetEventBus()) {
        bus->RemoveListener(this);
        return;
    }
    m_ref->Detach();
    m_ref->WaitForCalls(OwnCallsInto(m_ref));
}

void CEventListener::Init(const uint32_t* ids, uint32_t count) {
    if (ids && count) m_ids.Append(ids, count);
    m_ref = HeapNew<EventListenerRef>(this, m_priority);
    if (m_ref) m_ref->AddRef();
}

CEventListener::~CEventListener() {
    if (m_ref == nullptr) return;
    Unsubscribe();
    m_ref->Release();
}

// --- CEventBus -------------------------------------------------------------------------------------

CEventBus::CEventBus() = default;

CEventBus::~CEventBus() {
    // Callback listeners first: each is unsubscribed from the slots while they are still intact.
    while (CEventCallbackListener* l = m_callbackListeners.RemoveHead()) {
        RemoveListener(l);
        HeapDelete(l);
    }
    for (uint32_t id = kEventCount; id-- > 0;) {
        m_slots[id].Clear();
        PublishCount(id);
    }
}

int32_t CEventBus::Send(uint32_t id, CEventPayload* payload) {
    if (id == kEventToApplication) {
        AppHook hook = GetAppHook();
        return hook ? hook(id, payload) : 0;
    }
    if (id >= kEventCount) return 0;
    // The program heap is the first cache to hear of memory pressure; it is no listener, since it is
    // below the bus and serves every bus there is.
    if (id == kEventMemoryPressure) CHeap::ReleaseCachedMemory();
    if (m_counts[id].load(std::memory_order_acquire) == 0) return 0;

    EventListenerRef* inlineRefs[kInlineCopy];
    EventListenerRef** refs = inlineRefs;
    uint32_t capacity = kInlineCopy;
    void* block = nullptr;
    bool truncate = false;
    uint32_t n;
    for (;;) {
        Lock();
        ListenerSlot& slot = m_slots[id];
        n = slot.Count();
        // Without memory for a full copy the first listeners still hear of it.
        if (truncate && n > capacity) n = capacity;
        if (n <= capacity) {
            for (uint32_t i = 0; i < n; ++i) {
                refs[i] = slot.GetAt(i);
                refs[i]->AddRef();
            }
            Unlock();
            break;
        }
        Unlock();
        // Allocated outside the lock: an allocation may itself send the memory-pressure event.
        ProgramFree(block);
        block = CHeap::AllocOrFallback(size_t(n) * sizeof(EventListenerRef*), nullptr, true, false);
        if (block == nullptr) {
            refs = inlineRefs;
            capacity = kInlineCopy;
            truncate = true;
            continue;
        }
        refs = static_cast<EventListenerRef**>(block);
        capacity = n;
    }
    if (n == 0) {
        ProgramFree(block);
        return 0;
    }
    Deliver(id, payload, refs, n);
    for (uint32_t i = 0; i < n; ++i)
        refs[i]->Release();
    ProgramFree(block);
    return 0;
}

void CEventBus::Deliver(uint32_t id, CEventPayload* payload, EventListenerRef* const* refs, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
        CEventListener* listener = refs[i]->BeginCall();
        if (listener == nullptr) continue;
        CallFrame frame{refs[i], t_calls};
        t_calls = &frame;
        listener->OnEvent(id, payload);
        t_calls = frame.outer;
        refs[i]->EndCall();
    }
}

void CEventBus::AddListener(CEventListener* listener) {
    if (listener == nullptr || listener->Ref() == nullptr) return;
    EventListenerRef* ref = listener->Ref();
    const int32_t priority = ref->Priority();
    const CDynArray<uint32_t>& ids = listener->Ids();
    Lock();
    for (uint32_t k = 0; k < ids.Count(); ++k) {
        uint32_t id = ids.AtOrDefault(k);
        if (id >= kEventCount) continue;
        ListenerSlot& slot = m_slots[id];
        // The slot stays ordered by priority: the new entry goes after every entry of lower or equal
        // priority. Priorities never change, so no comparison depends on a listener going away meanwhile.
        uint32_t at = 0;
        while (at < slot.Count() && slot.GetAt(at)->Priority() <= priority)
            ++at;
        ref->AddRef();
        if (slot.Insert(ref, at) == CPtrArray::kFailed) ref->Release();
        PublishCount(id);
    }
    Unlock();
}

void CEventBus::RemoveListener(CEventListener* listener) {
    if (listener == nullptr || listener->Ref() == nullptr) return;
    EventListenerRef* ref = listener->Ref();
    ref->Detach();
    const CDynArray<uint32_t>& ids = listener->Ids();
    Lock();
    for (uint32_t k = 0; k < ids.Count(); ++k) {
        uint32_t id = ids.AtOrDefault(k);
        if (id >= kEventCount) continue;
        ListenerSlot& slot = m_slots[id];
        // Removing releases the entry's reference; the listener's own keeps the ref alive.
        for (uint32_t i = 0; i < slot.Count();) {
            if (slot.GetAt(i) == ref)
                slot.RemoveAt(i);
            else
                ++i;
        }
        PublishCount(id);
    }
    Unlock();
    ref->WaitForCalls(OwnCallsInto(ref));
}

void CEventBus::AddCallback(EventCallback fn, const uint32_t* ids, uint32_t count) {
    CEventCallbackListener* listener = HeapNew<CEventCallbackListener>(fn, ids, count);
    if (listener == nullptr) return;
    if (listener->Ref() == nullptr) {
        HeapDelete(listener);
        return;
    }
    AddListener(listener);
    Lock();
    bool kept = m_callbackListeners.Append(listener) != CPtrArray::kFailed;
    Unlock();
    if (!kept) {
        RemoveListener(listener);
        HeapDelete(listener);
    }
}

void CEventBus::RemoveCallback(EventCallback fn) {
    CEventCallbackListener* found = nullptr;
    Lock();
    for (uint32_t i = 0; i < m_callbackListeners.Count(); ++i) {
        if (m_callbackListeners.GetAt(i)->fn != fn) continue;
        found = m_callbackListeners.GetAt(i);
        // Emptied before removal, so the array does not delete it here under the lock.
        m_callbackListeners.Items().Data()[i] = nullptr;
        m_callbackListeners.RemoveAt(i);
        break;
    }
    Unlock();
    // Outside the lock: removal waits for calls in flight, which may themselves send events.
    if (found == nullptr) return;
    RemoveListener(found);
    HeapDelete(found);
}

uint32_t CEventBus::SlotCount(uint32_t id) {
    if (id >= kEventCount) return 0;
    Lock();
    uint32_t n = m_slots[id].Count();
    Unlock();
    return n;
}

void SubscribeEventCallback(EventCallback fn, uint32_t id) {
    if (CEventBus* bus = GetEventBus()) bus->AddCallback(fn, &id, 1);
}
