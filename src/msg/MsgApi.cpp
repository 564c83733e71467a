/*
 * Keeps the subscription list in step with incoming subscription messages and turns bus events
 * into messages for the subscribers. OnSubscription changes the list, then SyncForwarder attaches
 * or detaches the bus callback of that id. When the bus raises the event, ForwardEvent checks the
 * list again, takes the values from the payload and sends through SendEvent or SendTmcMessage. The
 * list and the attachment flags have separate locks; where both are needed, the registration lock
 * is taken first. Msg_Subscribe and Msg_Unsubscribe are the client's end and only send the
 * request.
 */
#include "msg/MsgApi.h"

#include <cstring>

#include "LiveMsg/MessengerPort.h"
#include "LiveMsg/MsgBytes.h"
#include "LiveMsg/MsgHeader.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CEventPayload.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/NamedEvent.h"
#include "msg/MsgExportLog.h"
#include "msg/MsgRecords.h"
#include "msg/MsgTracking.h"
#include "msg/SdkCore.h"
#include "msg/SubscriptionList.h"

namespace {

constexpr const char* kSource = "msg_api";
constexpr int16_t kSubscribe = 1;
constexpr int16_t kUnsubscribe = 0;

// How a forwarder treats its payload: Two sends both values whatever the payload, TwoOfKind2 needs
// a code-and-value payload, Voice ignores it, First sends one value, and the Tmc forms need values
// with texts.
enum class Forward { Two, TwoOfKind2, Voice, First, Tmc, TmcOnRoute };

struct Forwarder {
    uint32_t id;
    uint32_t event;
    Forward how;
};

// A row's index also selects its entry in kCallbacks and g_attached, so a new row needs a new
// callback and a larger kForwarderCount.
constexpr Forwarder kForwarders[kForwarderCount] = {
    {MSG_ID_RoutingEvent, 40, Forward::Two},
    {MSG_ID_GenericEvent, 41, Forward::Two},
    {MSG_ID_OverSpeedLimitEvent, 42, Forward::TwoOfKind2},
    {MSG_ID_VoiceEvent, 43, Forward::Voice},
    {MSG_ID_TruckWarning, 44, Forward::First},
    {MSG_ID_TruckAlert, 45, Forward::Two},
    {MSG_ID_SpeedLimitEventAlt, 46, Forward::TwoOfKind2},
    {MSG_ID_TmcMessage, 47, Forward::Tmc},
    {MSG_ID_TmcCollision, 48, Forward::TmcOnRoute},
};

int32_t ForwarderIndex(uint32_t id) {
    for (uint32_t i = 0; i < kForwarderCount; ++i)
        if (kForwarders[i].id == id) return int32_t(i);
    return -1;
}

// Answers false when there is no list, so forwarders then send nothing.
bool Listed(uint32_t id, int32_t destination) {
    SubscriptionList* list = SdkCore::GetSubscriptions();
    return list && list->Find({id, destination}) != kSubscriptionNotFound;
}

// The kind is tested before each cast, since it alone tells which payload type this is. A
// single-value payload of 7 gives 7, 0 and false; a null or other payload gives 0, 0 and false.
void Values(CEventPayload* payload, int32_t* first, int32_t* second, bool* twoKind) {
    *first = *second = 0;
    *twoKind = false;
    if (payload == nullptr) return;
    if (payload->kind == kPayloadCodeValue) {
        auto* p = static_cast<CodeValueEventPayload*>(payload);
        *first = int32_t(p->code);
        *second = int32_t(p->value);
        *twoKind = true;
    } else if (payload->kind == kPayloadValue) {
        *first = int32_t(static_cast<ValueEventPayload*>(payload)->value);
    }
}

// One instance per table row: the callback receives no row of its own, and a distinct function
// lets RemoveCallback detach a single forwarder.
template <uint32_t Index> int32_t ForwardEvent(uint32_t, CEventPayload* payload) {
    const Forwarder& f = kForwarders[Index];
    // Only the pair with -1 counts here. A pair such as (id, 5) alone keeps the forwarder
    // attached, yet its events stop at this line.
    if (!Listed(f.id, -1)) return 0;
    int32_t a, b;
    bool twoKind;
    Values(payload, &a, &b, &twoKind);
    switch (f.how) {
    case Forward::Two:
        // Each of these ids has its own sender; a further row marked Two would send nothing until
        // it gets a line here.
        if (f.id == MSG_ID_RoutingEvent) SendRoutingEvent(a, b);
        if (f.id == MSG_ID_GenericEvent) SendGenericEvent(a, b);
        if (f.id == MSG_ID_TruckAlert) SendTruckAlert(a, b);
        break;
    case Forward::TwoOfKind2:
        if (twoKind) SendValueEvent(f.id, a, b);
        break;
    case Forward::Voice:
        SendVoiceEvent();
        break;
    case Forward::First:
        SendTruckWarning(a);
        break;
    case Forward::Tmc:
    case Forward::TmcOnRoute: {
        if (payload == nullptr || payload->kind != kPayloadValuesTexts) break;
        auto* p = static_cast<ValuesTextsPayload*>(payload);
        // A zero fourth value drops the event for the on-route row only; the plain Tmc row sends
        // whatever that value is.
        if (f.how == Forward::TmcOnRoute && p->values[3] == 0) break;
        SendTmcMessage(f.id, int32_t(p->values[0]), int32_t(p->values[1]), int32_t(p->values[2]),
                       p->first.GetBuffer(), p->second.GetBuffer());
        break;
    }
    }
    return 0;
}

// Entry i must be the instance for row i of kForwarders, or an id would be attached to another
// id's event handling.
constexpr EventCallback kCallbacks[kForwarderCount] = {
    &ForwardEvent<0>, &ForwardEvent<1>, &ForwardEvent<2>, &ForwardEvent<3>, &ForwardEvent<4>,
    &ForwardEvent<5>, &ForwardEvent<6>, &ForwardEvent<7>, &ForwardEvent<8>,
};

// Registrations, changed only under this lock, which is never taken while the list's is held.
CritSectionLock& RegistrationLock() {
    static CritSectionLock lock;
    return lock;
}
bool g_attached[kForwarderCount] = {};

// Any destination counts, unlike in ForwardEvent. The list stays locked for the whole walk so that
// the count and the entries agree.
bool AnyPairOf(SubscriptionList& list, uint32_t id) {
    CLockGuard guard(list);
    for (uint32_t i = 0; i < list.Count(); ++i)
        if (list.At(i).id == id) return true;
    return false;
}

// Attaches the id's forwarder while some pair of the id is listed, detaches it otherwise.
void SyncForwarder(uint32_t id) {
    const int32_t index = ForwarderIndex(id);
    SubscriptionList* list = SdkCore::GetSubscriptions();
    if (index < 0 || list == nullptr) return;
    CLockGuard guard(RegistrationLock());
    // Read under the registration lock, so when two threads sync the same id, the later one acts
    // on the list as it is then and not on an older answer.
    const bool wanted = AnyPairOf(*list, id);
    bool& attached = g_attached[index];
    if (wanted == attached) return;
    CEventBus* bus = GetEventBus();
    // Without a bus the flag stays unchanged, so a later sync of the id tries again.
    if (bus == nullptr) return;
    const uint32_t event = kForwarders[index].event;
    if (wanted)
        bus->AddCallback(kCallbacks[index], &event, 1);
    else
        bus->RemoveCallback(kCallbacks[index]);
    attached = wanted;
}

void SendBusValue(uint32_t event, uint32_t value) {
    if (CEventBus* bus = GetEventBus()) {
        ValueEventPayload payload(value);
        bus->Send(event, &payload);
    }
}

bool SendEvent(uint32_t id, int32_t value1, int32_t value2, uint32_t bytes) {
    uint8_t m[kEventMessageBytes] = {};
    MsgHeader(id).Write(m);
    msgwire::PutI32(m + 16, value1);
    // The shorter truck warning has no second value, so value2 is dropped for it.
    if (bytes >= kEventMessageBytes) msgwire::PutI32(m + 20, value2);
    uint32_t length = 0;
    uint8_t* copy =
        bytes == kTruckWarningBytes ? CopyTruckWarningMessage(m, &length) : CopyEventMessage(m, &length);
    // The copy belongs to this function and is freed after the send, whatever the result.
    const bool result = SendToSubscribers(copy, length);
    ProgramFree(copy);
    return result;
}

// The subscriber goes into the body, while destination is only where the message is sent. Bytes 26
// and 27 keep the zeros of the initialiser. The answer is the messenger's result, or 0 without a
// messenger.
int32_t SendSubscription(uint32_t id, int32_t destination, int32_t subscriber, int16_t subscribe) {
    uint8_t m[kSubscriptionBytes] = {};
    MsgHeader(MSG_ID_Subscription).Write(m);
    msgwire::PutU32(m + 16, id);
    msgwire::PutI32(m + 20, subscriber);
    msgwire::PutU16(m + 24, uint16_t(subscribe));
    MessengerPort* messenger = SdkCore::GetMessenger();
    return messenger ? messenger->Send(m, sizeof m, destination) : 0;
}

} // namespace

// Subscribing the same pair twice answers 1, then 0; the repeat causes no bus traffic. Removing a
// pair that is not listed also answers 0.
int OnSubscription(const uint8_t* message, uint32_t length) {
    if (message == nullptr || length != kSubscriptionBytes) return 0;
    SubscriptionList* list = SdkCore::GetSubscriptions();
    if (list == nullptr) return 0;
    const Subscription pair{msgwire::GetU32(message + 16), msgwire::GetI32(message + 20)};
    const int16_t subscribe = int16_t(msgwire::GetU16(message + 24));
    if (subscribe != kSubscribe && subscribe != kUnsubscribe) return 0;
    {
        // The search and the change share one lock, so two equal requests arriving together cannot
        // both be added.
        CLockGuard guard(*list);
        const bool present = list->Find(pair) != kSubscriptionNotFound;
        if (subscribe == kSubscribe) {
            if (present) return 0;
            list->Add(pair);
        } else {
            if (!present) return 0;
            list->Remove(pair);
        }
    }
    // The bus is told after the list's lock is left: a forwarder running on the bus takes that lock.
    SyncForwarder(pair.id);
    // Reached only after the list really changed, so these signals are not repeated for duplicate
    // requests.
    if (subscribe == kSubscribe) {
        if (pair.id == MSG_ID_GuidanceMap && pair.destination == kDestinationSharedMemory) {
            SendBusValue(kEventGuidanceMapShared, 2);
            SendBusValue(kEventGuidanceMapState, 0);
        } else if (pair.id == MSG_ID_TurnInstructions) {
            if (NamedEvent* turnData = SdkCore::GetTurnDataEvent()) turnData->Set();
        }
    } else if (pair.id == MSG_ID_GuidanceMap) {
        SendBusValue(kEventGuidanceMapState, 1);
    }
    return 1;
}

bool ForwarderAttached(uint32_t id) {
    const int32_t index = ForwarderIndex(id);
    // An id without a forwarder gives index -1, which the test below rejects before it can index
    // the array.
    CLockGuard guard(RegistrationLock());
    return index >= 0 && g_attached[index];
}

void DetachForwarders(bool busAlive) {
    CLockGuard guard(RegistrationLock());
    bool any = false;
    for (bool attached : g_attached)
        any = any || attached;
    // The bus is asked for only if something is attached and the caller says it is alive;
    // otherwise the loop just clears the flags.
    CEventBus* bus = any && busAlive ? GetEventBus() : nullptr;
    for (uint32_t i = 0; i < kForwarderCount; ++i) {
        if (g_attached[i] && bus) bus->RemoveCallback(kCallbacks[i]);
        g_attached[i] = false;
    }
}

bool SendRoutingEvent(int32_t value1, int32_t value2) {
    return SendEvent(MSG_ID_RoutingEvent, value1, value2, kEventMessageBytes);
}
bool SendGenericEvent(int32_t value1, int32_t value2) {
    return SendEvent(MSG_ID_GenericEvent, value1, value2, kEventMessageBytes);
}
bool SendValueEvent(uint32_t id, int32_t value1, int32_t value2) {
    return SendEvent(id, value1, value2, kEventMessageBytes);
}
// The message has fixed values, 1 and 0, because nothing is taken from the event's payload.
bool SendVoiceEvent() {
    return SendEvent(MSG_ID_VoiceEvent, 1, 0, kEventMessageBytes);
}
bool SendTruckWarning(int32_t value1) {
    return SendEvent(MSG_ID_TruckWarning, value1, 0, kTruckWarningBytes);
}
bool SendTruckAlert(int32_t value1, int32_t value2) {
    return SendEvent(MSG_ID_TruckAlert, value1, value2, kEventMessageBytes);
}

// With id 0xF100012A, destination -1 and subscriber 5, the message goes to -1 and carries the id
// at offset 16, 5 at offset 20 and 1 at offset 24.
int32_t Msg_Subscribe(uint32_t id, int32_t destination, int32_t subscriber) {
    const int32_t result = SendSubscription(id, destination, subscriber, kSubscribe);
    MsgExportLogf(kSource, __LINE__, "Msg_Subscribe - Return %d ", result);
    return result;
}

// Must name the same id and subscriber as the subscription, since the navigator looks up exactly
// that pair; the destination is not part of it.
int32_t Msg_Unsubscribe(uint32_t id, int32_t destination, int32_t subscriber) {
    return MsgExportLogged(SendSubscription(id, destination, subscriber, kUnsubscribe), kSource, __LINE__,
                           "Msg_Unsubscribe");
}
