#include "app/AppSdkGuidance.h"

#include <cmath>
#include <cstdint>

#include "app/AppFlowTraffic.h"
#include "dqorutil/NamedEvent.h"
#include "guidance/GuidancePeers.h"
#include "guidance/GuidanceSdk.h"
#include "msg/MsgGenericData.h"
#include "msg/MsgOptions.h"
#include "msg/MsgRecords.h"
#include "msg/MsgTurnData.h"
#include "msg/SdkCore.h"
#include "msg/SubscriptionList.h"
#include "qorapp/qorlivemain/live/LiveRoute.h"

namespace {

// Dilutions of precision travel as tenths.
constexpr double kDopScale = 10.0;
constexpr int32_t kCallKind = 0;

int32_t Length(uint32_t length) {
    return length > uint32_t(INT32_MAX) ? INT32_MAX : int32_t(length);
}

int OnNmea(const uint8_t* message, uint32_t length) {
    Guidance_OnSdkNmea(message, Length(length));
    return 0;
}
int OnResize(const uint8_t* message, uint32_t length) {
    Guidance_OnSdkResizeGuidanceMap(message, Length(length));
    return 0;
}
int OnZoomToStop(const uint8_t* message, uint32_t length) {
    Guidance_OnSdkZoomToStop(message, Length(length));
    return 0;
}
int OnGpsRequest(const uint8_t* message, uint32_t length) {
    Guidance_OnSdkGpsRequest(message, Length(length));
    return 0;
}

int32_t Tenths(double value) {
    if (!(value >= 0) || value > INT32_MAX / kDopScale) return 0;
    return int32_t(std::lround(value * kDopScale));
}

// The report's values after speed and heading: altitude, time, date, HDOP and PDOP in tenths, the fix
// kind and the satellites used.
void SendGpsData(const SdkGpsReport& r) {
    SendPositionReport(r.latitude, r.longitude, r.speed, r.course, r.altitude, r.time, r.date,
                       Tenths(r.quality.hdop), Tenths(r.quality.pdop), r.quality.fixKind,
                       r.quality.satellitesUsed);
}

void SendGenericData(uint32_t dataId, int32_t value1, int32_t value2, int32_t destination) {
    Msg_SendGenericData(int32_t(dataId), value1, value2, destination);
}

// A client asked for the turn instructions when it subscribed: the core's event, looked at briefly.
constexpr uint32_t kTurnDataWaitMs = 10;

// Subscribed by any destination: the message goes to each of them.
int TurnInstructionsSubscribed() {
    SubscriptionList* list = SdkCore::GetSubscriptions();
    if (list == nullptr) return 0;
    CLockGuard guard(*list);
    for (uint32_t i = 0; i < list->Count(); ++i)
        if (list->At(i).id == MSG_ID_TurnInstructions) return 1;
    return 0;
}

int TakeTurnInstructionsRequest() {
    NamedEvent* event = SdkCore::GetTurnDataEvent();
    if (event == nullptr || event->Wait(kTurnDataWaitMs) != platform::kWaitObject0) return 0;
    event->Reset();
    return 1;
}

// The five texts in the report's order; the values: icon kind, next turn code, road class, speed limit
// and whether a truck limit applies.
void SendTurnInstructionsReport(const TurnInstructionsReport& r) {
    SendTurnInstructions(r.instruction, r.nextTurnSentence, r.location, r.roadText, r.signText,
                         int16_t(r.iconKind), int16_t(r.nextTurnCode), int16_t(r.roadClass),
                         int16_t(r.speedLimit), int16_t(r.truckLimit ? 1 : 0));
}

int SdkSubscribed(uint32_t id, int32_t destination) {
    return IsSubscribed(id, destination) ? 1 : 0;
}

void SendTurnDistanceValues(const double (&d)[5]) {
    SendTurnDistances(d[0], d[1], d[2], d[3], d[4]);
}

void NotifySharedImage() {
    if (NamedEvent* notifier = SdkCore::GetNotifierEvent()) notifier->Set();
}

GuidancePeers MakePeers() {
    GuidancePeers peers;
    peers.sendGpsData = &SendGpsData;
    peers.sendGenericData = &SendGenericData;
    peers.flowRouteChanged = &AppFlowTraffic_RouteChanged;
    peers.flowPositionMoved = &AppFlowTraffic_PositionMoved;
    peers.turnInstructionsSubscribed = &TurnInstructionsSubscribed;
    peers.takeTurnInstructionsRequest = &TakeTurnInstructionsRequest;
    peers.sendTurnInstructions = &SendTurnInstructionsReport;
    peers.sdkSubscribed = &SdkSubscribed;
    peers.sendTurnDistances = &SendTurnDistanceValues;
    peers.sendGuidanceMap = &SendGuidanceMap;
    peers.notifySharedImage = &NotifySharedImage;
    // The live server's side of guidance: its routes, the maneuvers passed and travel-time questions
    // (nothing goes while no server link is up).
    peers.sendRouteRequest = &Live_GuidanceRouteRequest;
    peers.sendManeuverReport = &Live_ManeuverReport;
    peers.sendTravelTimeRequest = &Live_TravelTimeRequest;
    return peers;
}

// The one record, alive while installed.
const GuidancePeers kPeers = MakePeers();

struct Join {
    uint32_t id;
    MsgCallback callback;
};
constexpr Join kJoins[] = {
    {kSdkMsgNmea, &OnNmea},
    {kSdkMsgResizeGuidanceMap, &OnResize},
    {kSdkMsgGpsRequest, &OnGpsRequest},
    {kSdkMsgZoomToStop, &OnZoomToStop},
};

} // namespace

void App_JoinGuidanceToSdk() {
    for (const Join& j : kJoins)
        Msg_SetCallback(j.id, j.callback, 0, kCallKind);
    Guidance_SetPeers(&kPeers);
}

void App_LeaveGuidanceSdk() {
    // Peers someone else installed stay.
    if (&Guidance_Peers() == &kPeers) Guidance_SetPeers(nullptr);
    if (!SdkCore::Instance().IsInitialised()) return;
    for (const Join& j : kJoins)
        Msg_SetCallback(j.id, nullptr, 0, kCallKind);
}
