// Subscriptions: the navigator's handler of "Subscription" messages, the event forwarders it attaches
// to the event bus while a subscription of their id is listed, and the senders of the event messages;
// the clients' Msg_Subscribe and Msg_Unsubscribe.
//
// "Subscription" (0xF1000110, 28 bytes): [16] u32 subscribed id, [20] i32 subscriber (a connection id,
// -1, or -2 for "Guidance Map" through the shared memory), [24] i16 1 subscribe / 0 unsubscribe, two
// bytes 0.
//
// A forwarder runs only while the pair (its id, -1) is listed, and then the message goes to every
// subscriber of the id. One registration per id while any pair of it is listed (a registration per
// pair would send every event once per subscriber to every subscriber).
#pragma once

#include <cstdint>

#include "dqorutil/CWideString.h"

constexpr uint32_t MSG_ID_Subscription = 0xF1000110;
constexpr uint32_t MSG_ID_VoiceEvent = 0xF100012A;
constexpr uint32_t kSubscriptionBytes = 28;
// Events of the bus the forwarders listen to, and those a guidance-map subscription sends.
constexpr uint32_t kEventRoutingEvent = 40;
constexpr uint32_t kEventTmcCollision = 48;
constexpr uint32_t kEventGuidanceMapShared = 50;
constexpr uint32_t kEventGuidanceMapState = 81;
constexpr uint32_t kForwarderCount = 9;

// The options table's handler of "Subscription": 1 when acted on, 0 when ignored.
int OnSubscription(const uint8_t* message, uint32_t length);
// Whether the forwarder of a forwardable id is attached (tests).
bool ForwarderAttached(uint32_t id);
// Detaches every forwarder (the SDK core's shut-down); without the bus they are only forgotten.
void DetachForwarders(bool busAlive = true);

bool SendRoutingEvent(int32_t value1, int32_t value2);
bool SendGenericEvent(int32_t value1, int32_t value2);
bool SendValueEvent(uint32_t id, int32_t value1, int32_t value2);
bool SendVoiceEvent();
bool SendTruckWarning(int32_t value1);
bool SendTruckAlert(int32_t value1, int32_t value2);

extern "C" {
int32_t Msg_Subscribe(uint32_t id, int32_t destination, int32_t subscriber);
int32_t Msg_Unsubscribe(uint32_t id, int32_t destination, int32_t subscriber);
}
