// Subscribers of the event bus. The bus reaches a listener only through its EventListenerRef, which a
// send keeps alive while it delivers, so a listener may go away mid-send.
//
// A listener subscribes with Subscribe() once it is fully built (the end of the most derived
// constructor), not from the base constructor: a send on another thread could otherwise reach OnEvent
// before the derived object exists. For the same reason a listener whose OnEvent can run on another
// thread calls Unsubscribe() first thing in its most derived destructor (or its owner removes it before
// deleting it); the base destructor unsubscribes too, but only after the derived parts are gone.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "dqorutil/CDynArray.h"

class CEventBus;
class CEventListener;
class CEventPayload;

class EventListenerRef {
public:
    EventListenerRef(CEventListener* listener, int32_t priority)
        : m_listener(listener), m_priority(priority) {}
    virtual ~EventListenerRef() = default;
    EventListenerRef(const EventListenerRef&) = delete;
    EventListenerRef& operator=(const EventListenerRef&) = delete;

    // Both answer the new count; Release deletes the object at 0.
    int AddRef();
    int Release();

    CEventListener* Listener() const { return m_listener.load(std::memory_order_acquire); }
    int32_t Priority() const { return m_priority; }

    // A send's call into the listener: BeginCall answers the listener (null once it has started to
    // unregister) and counts the call as in flight until EndCall.
    CEventListener* BeginCall();
    void EndCall();
    // Unregistering: no call may start from now on.
    void Detach() { m_listener.store(nullptr, std::memory_order_release); }
    // Waits until the only calls in flight are ownCalls calls of the calling thread itself.
    void WaitForCalls(uint32_t ownCalls);

private:
    std::mutex m_lock;
    std::condition_variable m_callsChanged;
    int m_refCount = 0;
    uint32_t m_callsInFlight = 0;
    std::atomic<CEventListener*> m_listener;
    const int32_t m_priority;
};

class CEventListener {
public:
    static constexpr uint32_t kIdsGrowBy = 8;

    // Set up the ids and priority (0 for the first two forms); nothing is subscribed yet.
    CEventListener(const uint32_t* ids, uint32_t count);
    explicit CEventListener(const CDynArray<uint32_t>& ids);
    CEventListener(uint32_t id, int32_t priority);
    virtual ~CEventListener();
    CEventListener(const CEventListener&) = delete;
    CEventListener& operator=(const CEventListener&) = delete;

    virtual int32_t OnEvent(uint32_t id, CEventPayload* payload) = 0;

    // Subscribes to every id on the bus that the accessor answers; 0 when there is no bus.
    int Subscribe();
    // Removes the listener from the bus; returns once no call into it runs on another thread.
    void Unsubscribe();

    EventListenerRef* Ref() const { return m_ref; }
    const CDynArray<uint32_t>& Ids() const { return m_ids; }
    int32_t Priority() const { return m_priority; }

private:
    void Init(const uint32_t* ids, uint32_t count);

    EventListenerRef* m_ref = nullptr;
    CDynArray<uint32_t> m_ids{kIdsGrowBy};
    int32_t m_priority = 0;
};

using EventCallback = int32_t (*)(uint32_t id, CEventPayload* payload);

// A listener that calls a plain function; built by CEventBus::AddCallback.
class CEventCallbackListener : public CEventListener {
public:
    CEventCallbackListener(EventCallback fn, const uint32_t* ids, uint32_t count)
        : CEventListener(ids, count), fn(fn) {}
    int32_t OnEvent(uint32_t id, CEventPayload* payload) override { return fn ? fn(id, payload) : 0; }

    EventCallback fn;
};
