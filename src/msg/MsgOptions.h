// The options table: for every message id, whether a received message is acted on at all, queued for
// the application, relayed, and which callback or handler object runs for it. The SDK core makes one
// (SdkCore::GetOptions); the messenger's receive path reads it for every message, clients change it with
// Msg_UpdateOptions and Msg_SetCallback, modules attach handlers with MsgOptions_SetHandler.
//
// Locks: the table lock guards adding and searching; each entry's dispatch lock is held while its
// handler or callback runs and while either is changed, so that a detach returns only after a running
// dispatch of that id has ended and the owner may then delete its handler. Both are re-entrant, and a
// dispatch lock is never taken under the table lock.
#pragma once

#include <atomic>
#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "dqorutil/CritSectionLock.h"

using MsgCallback = int (*)(const uint8_t* message, uint32_t length);

// A handler object is used instead of the callback when present; the table does not own it.
class MsgHandler {
public:
    virtual ~MsgHandler() = default;
    virtual int OnMessage(const uint8_t* message, uint32_t length) = 0;
};

// Call kinds 0 to 2 call the callback, alike; any other keeps it stored and never calls it.
constexpr int32_t kMsgCallKindMax = 2;

class MsgOptionEntry {
public:
    MsgOptionEntry(uint32_t messageId, bool isEnabled, bool toQueue, bool toRelay, MsgCallback fn)
        : id(messageId), enabled(isEnabled), queue(toQueue), relay(toRelay), m_callback(fn) {}

    const uint32_t id;
    std::atomic<bool> enabled;
    std::atomic<bool> queue;
    std::atomic<bool> relay;

    void SetCallback(MsgCallback fn, int32_t kind);
    void SetHandler(MsgHandler* handler);
    MsgCallback Callback();
    int32_t CallKind();
    MsgHandler* Handler();
    // Runs the handler, else the callback for kinds 0 to 2, under the dispatch lock; 0 otherwise.
    int Run(const uint8_t* message, uint32_t length);

private:
    CritSectionLock m_dispatchLock;
    MsgCallback m_callback;
    int32_t m_callKind = 0;
    MsgHandler* m_handler = nullptr;
};

class MsgOptions {
public:
    // The built-in entries; subscription is the SDK core's handler of "Subscription" (none yet: it can
    // be set later with Msg_SetCallback).
    explicit MsgOptions(MsgCallback subscription = nullptr);
    ~MsgOptions();
    MsgOptions(const MsgOptions&) = delete;
    MsgOptions& operator=(const MsgOptions&) = delete;

    MsgOptionEntry* Find(uint32_t id);
    // {enabled 1, queue 0, relay 1, no callback, kind 0}; the index of the entry (-1 without memory).
    int32_t AddDefault(uint32_t id);
    int32_t AddWithCallback(uint32_t id, MsgCallback callback);
    // The entry of id, added as AddDefault makes it when there is none; null without memory.
    MsgOptionEntry* FindOrAdd(uint32_t id);
    MsgOptionEntry* At(int32_t index);
    uint32_t Count();
    // A compressed message is restored first (a failed restore ends it); length 0 reaches nothing.
    static int Dispatch(MsgOptionEntry* entry, const uint8_t* message, uint32_t length);
    CLock& Lock() { return m_lock; }

private:
    int32_t Add(uint32_t id, bool enabled, bool queue, bool relay, MsgCallback callback);

    CritSectionLock m_lock;
    static constexpr uint32_t kEntriesGrowBy = 10;
    CDynArray<MsgOptionEntry*> m_entries{kEntriesGrowBy};
};

// What the receive path does with one message, from the messenger's connection flags, the type of the
// connection it came on, the id's entry (null: none) and the message's header flags.
struct MsgReceiveRoute {
    bool queue = false;
    bool atFront = false;
    bool relay = false;
    bool dispatch = false;
};
MsgReceiveRoute MsgRouteReceived(uint32_t messengerFlags, int32_t connectionType, MsgOptionEntry* entry,
                                 uint8_t headerFlags);

// Exported: 1 when the table exists (the entry then set, added first when missing), else 0.
int Msg_UpdateOptions(uint32_t id, int enabled, int queue, MsgCallback callback, int32_t callKind);
int Msg_SetCallback(uint32_t id, MsgCallback callback, int32_t reserved, int32_t callKind);
// Storing null waits for a running dispatch of the id to end.
int MsgOptions_SetHandler(uint32_t id, MsgHandler* handler);
