// The program's one in-process notification service: 167 numbered events delivered synchronously, on
// the sender's thread, to the subscribed listeners in priority order (lower first). Event 1 goes only to
// the application's hook, which queues work for the user-interface thread.
//
// The bus lock guards the slot lists and is never held while a listener runs, so listeners may send,
// subscribe and unsubscribe from inside OnEvent. RemoveListener returns only once no call into that
// listener is running on another thread, so the listener may be deleted right after it.
#pragma once

#include <atomic>
#include <cstdint>

#include "dqorutil/CEventListener.h"
#include "dqorutil/CEventPayload.h"
#include "dqorutil/CPtrArray.h"
#include "dqorutil/CritSectionLock.h"
#include "dqorutil/OwnedPtrArray.h"

// Event numbers that the utility library itself sends or routes.
constexpr uint32_t kEventQuit = 0;
constexpr uint32_t kEventToApplication = 1;
constexpr uint32_t kEventMessageBox = 3;
constexpr uint32_t kEventMemoryPressure = 36;
constexpr uint32_t kEventReleaseCaches = 37;
constexpr uint32_t kEventWebCallEnded = 70;

// One event's subscriptions, ordered by priority; each entry holds a reference to its listener's ref.
class ListenerSlot final : public TypedPtrArray<EventListenerRef> {
public:
    ListenerSlot() : TypedPtrArray<EventListenerRef>(kGrowBy) {}
    ~ListenerSlot() override { Clear(); }
    static constexpr uint32_t kGrowBy = 8;

protected:
    void ReleaseElement(void* element, void**) override {
        static_cast<EventListenerRef*>(element)->Release();
    }
};

class CEventBus : public CritSectionLock {
public:
    static constexpr uint32_t kEventCount = 167;
    static constexpr uint32_t kSlotGrowBy = 8;

    using AppHook = int32_t (*)(uint32_t id, CEventPayload* payload);

    CEventBus();
    ~CEventBus() override;

    // For event 1, the hook's result (0 without a hook); 0 for every other event. Ids above 166 reach
    // nobody.
    int32_t Send(uint32_t id, CEventPayload* payload);

    void AddListener(CEventListener* listener);
    void RemoveListener(CEventListener* listener);

    // A listener for fn on these ids, owned by the bus. A failed allocation registers nothing.
    void AddCallback(EventCallback fn, const uint32_t* ids, uint32_t count);
    // Removes the first callback registration of fn.
    void RemoveCallback(EventCallback fn);

    void SetAppHook(AppHook hook) { m_appHook.store(hook, std::memory_order_release); }
    AppHook GetAppHook() const { return m_appHook.load(std::memory_order_acquire); }

    // Subscriptions in one slot (for inspection and tests).
    uint32_t SlotCount(uint32_t id);
    // Whether a send of id made now would reach a listener (event 1's hook is no listener): a sender
    // may leave out a payload that is costly to build and that nobody would read. A subscription made
    // before the call counts.
    bool HasListeners(uint32_t id) const {
        return id < kEventCount && m_counts[id].load(std::memory_order_acquire) != 0;
    }

private:
    // Slots up to this size are copied onto the sender's stack; larger ones to a heap block.
    static constexpr uint32_t kInlineCopy = 16;

    void Deliver(uint32_t id, CEventPayload* payload, EventListenerRef* const* refs, uint32_t n);

    // Each slot's count, set under the bus lock whenever the slot changes: a send of an event nobody
    // listens to ends on it without the lock. A subscription made before the send is counted by then.
    void PublishCount(uint32_t id) { m_counts[id].store(m_slots[id].Count(), std::memory_order_release); }

    ListenerSlot m_slots[kEventCount];
    std::atomic<uint32_t> m_counts[kEventCount] = {};
    std::atomic<AppHook> m_appHook{nullptr};
    OwnedPtrArray<CEventCallbackListener> m_callbackListeners{kSlotGrowBy};
};

// AddCallback for one id on the utility module's bus; nothing when there is no bus.
void SubscribeEventCallback(EventCallback fn, uint32_t id);
