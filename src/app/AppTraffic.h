// The application's traffic actions on the current route: resetting the route and the traffic alerts,
// asking the live server for traffic along the route or around a point, taking in the server's
// "Traffic" message, the detour decline and the clean-up of the marks a detour left.
//
// The traffic alert type, the live module's route request, the SDK's "TrafficRadius" request and the
// traffic message parser belong to modules of their own; each is reached through the port installed
// here, and while none is the action goes on without that step (no alert type answers "no traffic on
// the route").
//
// Threads: the actions run on the UI thread; OnTrafficMessage runs on the live messaging router's
// thread and only sends event 150, whose listener posts to the UI thread.
#pragma once

#include <cstdint>

#include "dqorutil/StopRecord.h"

class CEventPayload;
class CTrip;
class QorWidget;

constexpr uint32_t kSdkMessageTraffic = 0xF1000702;
constexpr uint32_t kSdkMessageTrafficRadius = 0xF1000704;
constexpr uint32_t kSdkMessageNoTraffic = 0xF1000705;

constexpr uint32_t kEventTrafficAnswer = 150;
constexpr uint32_t kEventTrafficUpdate = 151;
constexpr uint32_t kEventTrafficAfterDecline = 137;
constexpr uint32_t kEventTrafficDeclineFirst = 136;
constexpr uint32_t kEventTrafficDeclineSecond = 135;
// The application events the screens take the traffic answers as.
constexpr int32_t kAppEventTrafficAnswer = 101;
constexpr int32_t kAppEventTrafficUpdate = 102;

// Status of an answer (event 150's value).
constexpr int32_t kTrafficNoMessage = -1;
constexpr int32_t kTrafficNone = 0;
constexpr int32_t kTrafficPlaced = 1;
constexpr int32_t kTrafficNothingPlaced = -2;

// The traffic alert type, as the actions use it.
class TrafficAlertPort {
public:
    virtual ~TrafficAlertPort() = default;
    virtual bool HasRouteTraffic() = 0;
    // Filters its events (every kind) and brings the alerts up to date.
    virtual void FilterAndUpdate() = 0;
    // Events back to the states they had before the detour was offered (new ones become seen).
    virtual void RestorePreDetourStates() = 0;
    virtual void MarkEventsSeen() = 0;
    virtual bool HasEvents() = 0;
    virtual void ClearNewAlertFlag() = 0;
    // The route flag: traffic shown for the route.
    virtual bool RouteFlag() = 0;
    virtual int32_t SearchRadius() = 0;
};

// The live module and the SDK, as the traffic request uses them.
struct TrafficRequestPort {
    // Traffic along the trip's route with the alert type's search values.
    void (*requestAlongRoute)(CTrip* trip, TrafficAlertPort* alerts);
    // "TrafficRadius" for the place, the radius (whole number) and the stored product text (null none).
    void (*requestRadius)(int32_t longitude, int32_t latitude, int32_t radius, const char* product);
};

// The SDK's parser: the bytes placed on the road network with the trip (null without a route) and the
// position (micro-degrees); the number of events placed. Never given more than length bytes.
using TrafficMessageParser = int32_t (*)(const uint8_t* message, uint32_t length, CTrip* trip, int32_t longitude,
                                         int32_t latitude);

// Null removes each; the caller keeps them alive.
void AppTraffic_SetAlertPort(TrafficAlertPort* alerts);
void AppTraffic_SetRequestPort(const TrafficRequestPort* requests);
void AppTraffic_SetParser(TrafficMessageParser parser);

int32_t ResetRouteForTraffic();
// 0.
int32_t RequestTraffic(const StopRecord& stop, bool alongRoute);
// The handler of the SDK message "Traffic": sends event 150 with the status; the status.
int32_t OnTrafficMessage(uint32_t messageId, const uint8_t* message, uint32_t length);
// Events 150 and 151 as the screens get them: application events 101 (with the status) and 102.
int32_t OnTrafficAnswer(uint32_t id, CEventPayload* payload);
int32_t OnTrafficUpdate(uint32_t id, CEventPayload* payload);
// The UI function "Traffic_DetourDecline".
int32_t Traffic_DetourDecline(QorWidget* source, QorWidget* dialog);
void RestoreRouteOptions();
void ClearTrafficMarks(bool force);
