/*
 * Carries out the traffic actions on the guidance trip through three replaceable ports: alerts,
 * requests and parser. A request first registers the answer listener, then resets the route, then
 * asks the port. The server's message comes back through the parser as a status on the event bus,
 * and the listener passes that status to the user interface. Declining a detour restores the
 * alerts, clears the marks and lays the route again. The ports are atomic pointers because
 * messages arrive on another thread.
 */
#include "app/AppTraffic.h"

#include <atomic>
#include <cmath>

#include "app/AppTripOps.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CEventPayload.h"
#include "dqorutil/DQorUtil.h"
#include "gpsdata/GPSData.h"
#include "guidance/GuidanceModule.h"
#include "guidance/Navigator.h"
#include "guidance/gpsmanager/GpsManager.h"
#include "trip/CTrip.h"
#include "trip/TripOptions.h"

namespace {

std::atomic<TrafficAlertPort*> g_alerts{nullptr};
std::atomic<const TrafficRequestPort*> g_requests{nullptr};
std::atomic<TrafficMessageParser> g_parser{nullptr};

TrafficAlertPort* Alerts() { return g_alerts.load(std::memory_order_acquire); }

CTrip* GuidanceTrip() {
    GpsManager* gps = AppTrip_RunningGpsManager();
    return gps != nullptr ? gps->GetTrip() : nullptr;
}

// Routed and change flags cleared and the route thrown away, so that the next calculation starts from
// nothing rather than reusing a route laid before the traffic was known.
void ForgetRoute(CTrip* trip) {
    trip->SetRouted(false);
    trip->SetStopsChangedFlag(false);
    trip->SetRouteChangedFlag(false);
    trip->SetGuidanceFlag(false);
    trip->SetSearchFlag(false);
    trip->SetTravelTimeFlag(false);
    trip->SetFullRebuild(false);
    trip->DiscardRoute(false);
}

void SendEvent(uint32_t id, CEventPayload* payload) {
    if (CEventBus* bus = GetEventBus()) bus->Send(id, payload);
}

// Through the event-1 hook, which queues the event for the user-interface thread.
void PostToUi(int32_t code, int32_t value) {
    AppEventPayload payload(uint32_t(code), uint32_t(value), 0, 0);
    SendEvent(kEventToApplication, &payload);
}

// The fix in micro-degrees with the hemisphere letters' signs; the guidance trip's first stop when the
// fix has no coordinate.
void CurrentPosition(CTrip* trip, int32_t* lon, int32_t* lat) {
    GpsFix fix{};
    GPSData::Instance().TakeFix(&fix, 0);
    const auto micro = [](double degrees, bool negative) {
        // 41.5 degrees with 'S' becomes -41500000. A value that is not finite, is negative or is
        // above 180 becomes 0, which the check below treats as no coordinate.
        if (!std::isfinite(degrees) || degrees < 0 || degrees > 180) return int32_t(0);
        const int32_t value = int32_t(std::lround(degrees * 1e6));
        return negative ? -value : value;
    };
    *lat = micro(fix.position.latitude, fix.position.latHemisphere == 'S');
    *lon = micro(fix.position.longitude, fix.position.lonHemisphere == 'W');
    // A zero in either coordinate replaces both with the first stop's, so the pair never mixes two
    // places.
    if ((*lat == 0 || *lon == 0) && trip != nullptr)
        if (const TripStop* first = trip->GetStop(0)) {
            *lat = first->stop.Latitude;
            *lon = first->stop.Longitude;
        }
}

} // namespace

void AppTraffic_SetAlertPort(TrafficAlertPort* alerts) { g_alerts.store(alerts, std::memory_order_release); }
void AppTraffic_SetRequestPort(const TrafficRequestPort* requests) {
    g_requests.store(requests, std::memory_order_release);
}
void AppTraffic_SetParser(TrafficMessageParser parser) { g_parser.store(parser, std::memory_order_release); }

// The route is thrown away only when the alert port reports traffic on it; the alerts are filtered
// and updated either way. Without an alert port nothing happens at all, and the answer is 0 on
// each path.
int32_t ResetRouteForTraffic() {
    TrafficAlertPort* alerts = Alerts();
    if (alerts == nullptr) return 0;
    if (alerts->HasRouteTraffic()) {
        GpsManager* gps = AppTrip_RunningGpsManager();
        if (CTrip* trip = gps != nullptr ? gps->GetTrip() : nullptr) {
            ForgetRoute(trip);
            // In plan mode the route is run directly on the trip; in the other modes the GPS
            // manager is told to refresh, since it is the one guiding on this trip.
            if (gps->GuidanceMode() == kGuidancePlanMode) trip->RunRoute(nullptr, false, false);
            else gps->RefreshGuidance();
        }
    }
    alerts->FilterAndUpdate();
    return 0;
}

// The listener is on the bus before any request goes out, so even a quick answer finds it. The
// route reset happens even when no request port is installed.
int32_t RequestTraffic(const StopRecord& stop, bool alongRoute) {
    if (CEventBus* bus = GetEventBus()) {
        // Once only, however many requests are under way.
        bus->RemoveCallback(&OnTrafficAnswer);
        const uint32_t id = kEventTrafficAnswer;
        bus->AddCallback(&OnTrafficAnswer, &id, 1);
    }
    ResetRouteForTraffic();
    const TrafficRequestPort* requests = g_requests.load(std::memory_order_acquire);
    TrafficAlertPort* alerts = Alerts();
    if (requests == nullptr) return 0;
    if (alongRoute) {
        if (requests->requestAlongRoute != nullptr) requests->requestAlongRoute(GuidanceTrip(), alerts);
        return 0;
    }
    if (requests->requestRadius == nullptr) return 0;
    // No live product text is stored anywhere yet: the request goes without one.
    requests->requestRadius(stop.Longitude, stop.Latitude, alerts != nullptr ? alerts->SearchRadius() : 0, nullptr);
    return 0;
}

// Turns a message into one status and sends it on the bus. A null message is tested before the id,
// so a "no traffic" message without bytes gives -1, not 0. A parser count of 3 gives 1; a count of
// 0, or no parser, gives -2.
int32_t OnTrafficMessage(uint32_t messageId, const uint8_t* message, uint32_t length) {
    int32_t status = kTrafficNothingPlaced;
    if (message == nullptr) {
        status = kTrafficNoMessage;
    } else if (messageId == kSdkMessageNoTraffic) {
        status = kTrafficNone;
    } else if (TrafficMessageParser parser = g_parser.load(std::memory_order_acquire)) {
        CTrip* trip = GuidanceTrip();
        int32_t lon = 0, lat = 0;
        CurrentPosition(trip, &lon, &lat);
        // The parser gets a trip only if it is routed, but an unrouted one has already served
        // above as the fallback for the position.
        CTrip* routed = trip != nullptr && trip->IsRouted() ? trip : nullptr;
        status = parser(message, length, routed, lon, lat) > 0 ? kTrafficPlaced : kTrafficNothingPlaced;
    }
    ValueEventPayload payload{uint32_t(status)};
    SendEvent(kEventTrafficAnswer, &payload);
    return status;
}

int32_t OnTrafficAnswer(uint32_t, CEventPayload* payload) {
    // The kind is checked before the cast, because the payload's real type is known only from it.
    // A missing or different payload reads as 0, the status for no traffic.
    const int32_t status =
        payload != nullptr && payload->kind == kPayloadValue ? int32_t(static_cast<ValueEventPayload*>(payload)->value) : 0;
    PostToUi(kAppEventTrafficAnswer, status);
    return 0;
}

int32_t OnTrafficUpdate(uint32_t, CEventPayload*) {
    PostToUi(kAppEventTrafficUpdate, 0);
    return 0;
}

// The alert states are put back before ClearTrafficMarks marks events as seen, and the route is
// laid last. With the route flag set, or with no alert port, one event (137) follows; otherwise
// 136 and then 135.
int32_t Traffic_DetourDecline(QorWidget*, QorWidget*) {
    TrafficAlertPort* alerts = Alerts();
    if (alerts != nullptr) alerts->RestorePreDetourStates();
    ClearTrafficMarks(false);
    RestoreRouteOptions();
    if (alerts == nullptr || alerts->RouteFlag()) {
        SendEvent(kEventTrafficAfterDecline, nullptr);
    } else {
        SendEvent(kEventTrafficDeclineFirst, nullptr);
        SendEvent(kEventTrafficDeclineSecond, nullptr);
    }
    return 0;
}

void RestoreRouteOptions() {
    CTrip* trip = GuidanceTrip();
    if (trip == nullptr) return;
    trip->SetOption(TripOption::kFavorAvoid, 1);
    // The navigator is used only when it is guiding this same trip; otherwise it is set to null so
    // that the reset at the end skips it too.
    Navigator* navigator = Guidance_GetNavigator();
    // The detours go before the route is laid again, so that it is laid without them.
    if (navigator != nullptr && navigator->GetTrip() == trip) {
        navigator->RemoveDetourAhead();
        navigator->ClearDetourAvoids(false);
    } else {
        navigator = nullptr;
    }
    ForgetRoute(trip);
    trip->RunRoute(nullptr, false, false);
    // The maneuver tracking and the arrow markers start over on the new route.
    if (navigator != nullptr) navigator->ResetManeuverState();
}

// The trip is touched only when the alert port has events, or when force is set, which works even
// without a port. Marking events seen and clearing the new-alert flag do not depend on force.
void ClearTrafficMarks(bool force) {
    TrafficAlertPort* alerts = Alerts();
    if (alerts != nullptr) alerts->MarkEventsSeen();
    if ((alerts != nullptr && alerts->HasEvents()) || force)
        if (CTrip* trip = GuidanceTrip()) {
            trip->SetOption(TripOption::kFavorAvoid, 1);
            // The GPS manager ends the detours at its next fix.
            trip->SetRouteDiscardedMark(true);
        }
    if (alerts != nullptr) alerts->ClearNewAlertFlag();
}
