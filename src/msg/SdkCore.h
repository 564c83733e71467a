// The SDK core, the module "Msg": the one object per process that owns the SDK's shared parts. It starts
// itself on the first call of any getter, makes its members (Init), and after its shut-down answers
// null from every getter and never starts again. A member whose memory could not be had stays null;
// its users then do nothing and answer 0.
//
// Members, in the order Init makes them: the messenger (made by the factory the messenger module
// registers; none without one), the options table, the local received-message queue, the Live message
// queue, the turn-data request event, the position table, the "SharedMemNotifier" event, the message id
// filter, then the connection counter, the subscription list and the parsed-message registry. Shutdown
// destroys them in this order: messenger, options, local queue, Live queue, position table, turn-data
// event, subscriptions, filter, notifier, registry (with every slot still held).
//
// The Set... calls replace a member and answer the one they replaced (tests install their own, and put
// the module's back before it shuts down).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "dqorutil/CModule.h"
#include "dqorutil/CritSectionLock.h"

class MessengerPort;
class MsgOptions;
class MsgIdFilter;
class PositionTable;
class ReceiveQueue;
class SubscriptionList;
class NamedEvent;
class ParsedMessageRegistry;

// The event that tells clients a new guidance map waits in shared memory.
constexpr const char* kSharedMemNotifierName = "SharedMemNotifier";

struct MessengerFactory {
    MessengerPort* (*make)() = nullptr;
    void (*destroy)(MessengerPort* messenger) = nullptr;
};

class SdkCore final : public CModule {
public:
    SdkCore() = default;
    ~SdkCore() override;
    static SdkCore& Instance();
    const char* GetName() const override { return "Msg"; }

    static MessengerPort* GetMessenger();
    static MsgOptions* GetOptions();
    static PositionTable* GetPositionTable();
    static MsgIdFilter* GetFilter();
    static ReceiveQueue* GetLocalQueue();
    static ReceiveQueue* GetLiveQueue();
    static SubscriptionList* GetSubscriptions();
    static NamedEvent* GetTurnDataEvent();
    static NamedEvent* GetNotifierEvent();
    // The notifier's name, "SharedMemNotifier" unless replaced. The event is one per user of the
    // machine: a test process gives its own a name of its own (before the core starts, e.g. at static
    // initialisation), so that parallel tests neither reset nor set each other's. Null or empty
    // restores the fixed name; a name longer than kMaxNotifierNameBytes is refused (false).
    static const char* NotifierName();
    static bool SetNotifierName(const char* name);
    static constexpr size_t kMaxNotifierNameBytes = 63;
    static ParsedMessageRegistry* GetRegistry();

    static int32_t GetConnectionCounter();
    // Raises the counter and answers the new value.
    static int32_t NextConnectionNumber();
    static void SetConnectionCounter(int32_t value);

    // A byte the main menu consults while an SDK connection is up (1 keeps the menu for the client);
    // SDK clients write it with Generic Data 28. Initially 1.
    static uint8_t MenuFlag() { return Instance().m_menuFlag.load(); }
    static void SetMenuFlag(uint8_t flag) { Instance().m_menuFlag.store(flag); }

    // Taken by the next Init; the messenger module registers it.
    static void SetMessengerFactory(MessengerFactory factory);

    static MessengerPort* SetMessenger(MessengerPort* messenger);
    static MsgOptions* SetOptions(MsgOptions* options);
    static MsgIdFilter* SetMsgIdFilter(MsgIdFilter* filter);
    static PositionTable* SetPositionTable(PositionTable* table);
    static ReceiveQueue* SetLocalQueue(ReceiveQueue* queue);

protected:
    void AddDependencies() override;
    int Init() override;
    int Uninit(int reason, int flags) override;

private:
    static SdkCore& Started();

    std::atomic<MessengerPort*> m_messenger{nullptr};
    std::atomic<MsgOptions*> m_options{nullptr};
    std::atomic<ReceiveQueue*> m_localQueue{nullptr};
    std::atomic<ReceiveQueue*> m_liveQueue{nullptr};
    std::atomic<NamedEvent*> m_turnDataEvent{nullptr};
    std::atomic<PositionTable*> m_positions{nullptr};
    std::atomic<NamedEvent*> m_notifier{nullptr};
    std::atomic<MsgIdFilter*> m_filter{nullptr};
    std::atomic<SubscriptionList*> m_subscriptions{nullptr};
    std::atomic<ParsedMessageRegistry*> m_registry{nullptr};
    MessengerFactory m_factory;
    std::atomic<uint8_t> m_menuFlag{1};
    MessengerFactory m_madeBy;
    CritSectionLock m_counterLock;
    int32_t m_connectionCounter = 0;
};

MsgIdFilter* GetMsgIdFilter();

// Sends the message to every destination subscribed to its id; for a guidance map subscribed with
// destination -2 sets the "SharedMemNotifier" event instead. False for a null message or one of 16 bytes
// or fewer, and when a send did not succeed or the notifier was set; true otherwise.
bool SendToSubscribers(const uint8_t* message, uint32_t length);
bool IsSubscribed(uint32_t id, int32_t destination);
