/*
 * Makes the process-wide SDK parts on first use, hands them out through static getters and
 * destroys them at shut-down. A part's getter goes through Started, which makes the module and has
 * it initialised, and then loads an atomic pointer that may be null, so callers test it. Init
 * fills these pointers and Uninit swaps each for null before destroying what it held. The
 * connection counter and the notifier name can be used without starting the module.
 * SendToSubscribers ties the parts together: it walks the subscription list and passes a message
 * to the messenger or sets the notifier event.
 */
#include "msg/SdkCore.h"

#include <cstring>

#include "LiveMsg/MessengerPort.h"
#include "LiveMsg/MsgHeader.h"
#include "app/CHC/CHC.h"
#include "commio/Commio.h"
#include "compress/Compress.h"
#include "config/ConfigModule.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/NamedEvent.h"
#include "msg/MsgApi.h"
#include "msg/MsgIdFilter.h"
#include "msg/MsgOptions.h"
#include "msg/MsgRecords.h"
#include "msg/ParsedMessageRegistry.h"
#include "msg/PositionTable.h"
#include "msg/ReceiveQueue.h"
#include "msg/SubscriptionList.h"

namespace {

constexpr int32_t kManualReset = 1;

// One byte more than the longest name, for the terminator. An empty first byte means that no name
// was set.
char g_notifierName[SdkCore::kMaxNotifierNameBytes + 1] = {};

// The member becomes null before the object is destroyed, so a getter called meanwhile answers
// null rather than a half-destroyed object, and a second Drop finds nothing to do.
template <class T> void Drop(std::atomic<T*>& member) {
    if (T* p = member.exchange(nullptr, std::memory_order_acq_rel)) HeapDelete(p);
}

} // namespace

namespace {
// At exit the event bus may be gone before the core: forwarders are then only forgotten.
bool g_coreAtExit = false;
} // namespace

SdkCore::~SdkCore() {
    // Set before the shut-down, because Uninit passes the flag's opposite to DetachForwarders.
    g_coreAtExit = true;
    ShutDownAtExit();
}

SdkCore& SdkCore::Instance() {
    // The modules it depends on are made first, so that they are destroyed after it.
    DQorUtil::Instance();
    ConfigModule::Instance();
    Commio::Instance();
    Compress::Instance();
    CHC::Instance();
    static SdkCore module;
    return module;
}

// The way in for getters and setters of the parts. Code that runs inside Init uses Instance
// instead, so that it does not ask for the start again.
SdkCore& SdkCore::Started() {
    SdkCore& core = Instance();
    core.EnsureInit();
    return core;
}

// Names the same five modules, in the same order, as Instance makes them. Instance settles the
// order of construction, and with it the reverse order of destruction; this list is what the
// module base is told.
void SdkCore::AddDependencies() {
    AddDependency(DQorUtil::Instance());
    AddDependency(ConfigModule::Instance());
    AddDependency(Commio::Instance());
    AddDependency(Compress::Instance());
    AddDependency(CHC::Instance());
}

// Runs under the module lock.
int SdkCore::Init() {
    if (m_factory.make) {
        m_messenger.store(m_factory.make(), std::memory_order_release);
        // The pair is kept so that Uninit destroys the messenger with the functions that belong to
        // it, even if SetMessengerFactory has registered another pair since.
        m_madeBy = m_factory;
    }
    m_options.store(HeapNew<MsgOptions>(&OnSubscription), std::memory_order_release);
    m_localQueue.store(HeapNew<ReceiveQueue>(), std::memory_order_release);
    m_liveQueue.store(HeapNew<ReceiveQueue>(), std::memory_order_release);
    NamedEvent* turnData = HeapNew<NamedEvent>(kManualReset, nullptr);
    if (turnData) turnData->Reset();
    m_turnDataEvent.store(turnData, std::memory_order_release);
    m_positions.store(HeapNew<PositionTable>(), std::memory_order_release);
    // Another process may have made it already: every core resets it when it starts.
    NamedEvent* notifier = HeapNew<NamedEvent>(kManualReset, NotifierName());
    if (notifier) notifier->Reset();
    m_notifier.store(notifier, std::memory_order_release);
    m_filter.store(HeapNew<MsgIdFilter>(), std::memory_order_release);
    // The first NextConnectionNumber after a start therefore answers 1.
    SetConnectionCounter(0);
    m_subscriptions.store(HeapNew<SubscriptionList>(), std::memory_order_release);
    m_registry.store(HeapNew<ParsedMessageRegistry>(), std::memory_order_release);
    // Answers success even when an allocation failed: the member concerned stays null and the
    // others work without it.
    return 1;
}

int SdkCore::Uninit(int, int) {
    // No forwarder may outlive the list it reads.
    DetachForwarders(!g_coreAtExit);
    // The messenger goes while the options, queues and subscriptions still exist. Whatever is
    // installed at this moment is passed to the factory's destroy function, so a messenger put in
    // with SetMessenger has to be swapped out before; without a destroy function the pointer is
    // only forgotten.
    if (MessengerPort* messenger = m_messenger.exchange(nullptr, std::memory_order_acq_rel)) {
        if (m_madeBy.destroy) m_madeBy.destroy(messenger);
    }
    Drop(m_options);
    Drop(m_localQueue);
    Drop(m_liveQueue);
    Drop(m_positions);
    Drop(m_turnDataEvent);
    Drop(m_subscriptions);
    Drop(m_filter);
    Drop(m_notifier);
    Drop(m_registry);
    return 1;
}

MessengerPort* SdkCore::GetMessenger() {
    // The acquire load pairs with the release store in Init: a thread that sees the pointer also
    // sees the finished object behind it. The same holds for the getters below.
    return Started().m_messenger.load(std::memory_order_acquire);
}
MsgOptions* SdkCore::GetOptions() {
    return Started().m_options.load(std::memory_order_acquire);
}
PositionTable* SdkCore::GetPositionTable() {
    return Started().m_positions.load(std::memory_order_acquire);
}
ReceiveQueue* SdkCore::GetLocalQueue() {
    return Started().m_localQueue.load(std::memory_order_acquire);
}
ReceiveQueue* SdkCore::GetLiveQueue() {
    return Started().m_liveQueue.load(std::memory_order_acquire);
}
SubscriptionList* SdkCore::GetSubscriptions() {
    return Started().m_subscriptions.load(std::memory_order_acquire);
}
NamedEvent* SdkCore::GetTurnDataEvent() {
    return Started().m_turnDataEvent.load(std::memory_order_acquire);
}
const char* SdkCore::NotifierName() {
    // Answers without starting the core, since Init itself asks for the name while it makes the
    // event.
    return g_notifierName[0] ? g_notifierName : kSharedMemNotifierName;
}

bool SdkCore::SetNotifierName(const char* name) {
    const size_t n = name ? std::strlen(name) : 0;
    // 63 bytes and the terminator just fill the 64-byte buffer; a longer name leaves the old one
    // in place.
    if (n > kMaxNotifierNameBytes) return false;
    if (n) std::memcpy(g_notifierName, name, n);
    // With a null or empty name this writes the terminator at position 0, which brings the fixed
    // name back. An event already made keeps the name it was made with.
    g_notifierName[n] = '\0';
    return true;
}

NamedEvent* SdkCore::GetNotifierEvent() {
    return Started().m_notifier.load(std::memory_order_acquire);
}
ParsedMessageRegistry* SdkCore::GetRegistry() {
    return Started().m_registry.load(std::memory_order_acquire);
}
MsgIdFilter* SdkCore::GetFilter() {
    return Started().m_filter.load(std::memory_order_acquire);
}
MsgIdFilter* GetMsgIdFilter() {
    return SdkCore::GetFilter();
}

int32_t SdkCore::GetConnectionCounter() {
    SdkCore& core = Instance();
    CLockGuard guard(core.m_counterLock);
    return core.m_connectionCounter;
}

int32_t SdkCore::NextConnectionNumber() {
    SdkCore& core = Instance();
    CLockGuard guard(core.m_counterLock);
    // Raised and read under one hold of the lock, so two threads calling at once get different
    // numbers.
    return ++core.m_connectionCounter;
}

void SdkCore::SetConnectionCounter(int32_t value) {
    SdkCore& core = Instance();
    CLockGuard guard(core.m_counterLock);
    core.m_connectionCounter = value;
}

void SdkCore::SetMessengerFactory(MessengerFactory factory) {
    Instance().m_factory = factory;
}

// The module starts first, so that what is replaced is its own member, for the caller to put back.
MessengerPort* SdkCore::SetMessenger(MessengerPort* messenger) {
    // Uninit no longer reaches the messenger answered here: it is the caller's until put back. The
    // setters below work the same way.
    return Started().m_messenger.exchange(messenger, std::memory_order_acq_rel);
}
MsgOptions* SdkCore::SetOptions(MsgOptions* options) {
    return Started().m_options.exchange(options, std::memory_order_acq_rel);
}
MsgIdFilter* SdkCore::SetMsgIdFilter(MsgIdFilter* filter) {
    return Started().m_filter.exchange(filter, std::memory_order_acq_rel);
}
PositionTable* SdkCore::SetPositionTable(PositionTable* table) {
    return Started().m_positions.exchange(table, std::memory_order_acq_rel);
}
ReceiveQueue* SdkCore::SetLocalQueue(ReceiveQueue* queue) {
    return Started().m_localQueue.exchange(queue, std::memory_order_acq_rel);
}

bool IsSubscribed(uint32_t id, int32_t destination) {
    SubscriptionList* list = SdkCore::GetSubscriptions();
    // A missing list, as after shut-down, counts as not subscribed.
    return list && list->Find({id, destination}) != kSubscriptionNotFound;
}

bool SendToSubscribers(const uint8_t* message, uint32_t length) {
    if (message == nullptr || length <= kMsgHeaderBytes) return false;
    SubscriptionList* list = SdkCore::GetSubscriptions();
    // Without a list there is nobody to send to, which answers true just as a list without a
    // matching entry does.
    if (list == nullptr) return true;
    const uint32_t id = MsgId(message);
    bool result = true;
    // Held for the whole walk, sends included, so that an index stays valid between Count and At.
    CLockGuard guard(*list);
    for (uint32_t i = 0; i < list->Count(); ++i) {
        const Subscription s = list->At(i);
        if (s.id != id) continue;
        // Only the shared-memory destination takes this path; other subscribers to the same map
        // still get the message through the messenger. With subscriptions for -2 and 5, the event
        // is set, the message is sent to 5 and the answer is false.
        if ((id == MSG_ID_GuidanceMap || id == MSG_ID_GuidanceMapAlt) &&
            s.destination == kDestinationSharedMemory) {
            if (NamedEvent* notifier = SdkCore::GetNotifierEvent()) notifier->Set();
            result = false;
            continue;
        }
        MessengerPort* messenger = SdkCore::GetMessenger();
        // A failed send does not end the loop: the remaining subscribers are still served, and
        // false tells only that at least one was not.
        if (messenger == nullptr || messenger->Send(message, length, s.destination) == 0) result = false;
    }
    return result;
}
