// The operations the trip screens, the itinerary and the SDK use to edit the trip the application
// shows. Each takes the hub's current-view holder; stop indexes are 0-based and may be of any value
// (out of range answers as the operation's refusal).
//
// The trip they count on is the current view's trip while guidance plans (mode 1), else the GPS
// manager's guidance trip. Before there is a GPS manager there is no such trip and every operation
// answers as for an empty trip. Every change ends in RefreshTripRoute: program event 40 with the
// code 11, then the "Route" drawer of the guidance map rebuilt for the view's trip.
//
// UI thread only, as the trips themselves.
#pragma once

#include <cstdint>

#include "dqorutil/CWideString.h"
#include "dqorutil/StopRecord.h"

class CTrip;
class GpsManager;
struct HubCurrentView;

constexpr int32_t kTripStopLimit = 251;
constexpr int32_t kGuidancePlanMode = 1;
// The code of program event 40 that tells the screens the trip's route was refreshed.
constexpr uint32_t kRouteRefreshCode = 11;

// Stop kinds of GetStopKind.
constexpr int32_t kStopKindOrigin = 0;
constexpr int32_t kStopKindStop = 1;
constexpr int32_t kStopKindDestination = 2;
constexpr int32_t kStopKindPassThrough = 3;

// What the operations ask of guidance and the map; the program's answers unless a test installs its
// own (null restores them). The caller keeps the record alive.
struct TripOpsServices {
    // The trip the operations count on; null when there is none.
    CTrip* (*countingTrip)(HubCurrentView* view);
    // The stop lies where the vehicle is.
    bool (*isAtStartLocation)(const StopRecord& stop);
    // The vehicle's place as a stop: above 0 when filled.
    int (*currentLocationStop)(StopRecord* out);
    // The route drawer of the map the application shows rebuilt for the trip.
    void (*updateRouteDrawer)(int32_t tripId);
};
void AppTrip_SetServices(const TripOpsServices* services);

// 1 when n more stops fit into the counting trip (at most kTripStopLimit in all), else 0.
int32_t CanAddStops(HubCurrentView* view, int32_t n);
// 1 when stop i can be read. An unreadable stop is deleted and the route refreshed; 0 then, and for an
// index out of range.
int32_t ValidateStop(HubCurrentView* view, int32_t i);
int32_t CanMoveStopDown(HubCurrentView* view, int32_t i);
int32_t CanMoveStopUp(HubCurrentView* view, int32_t i);
// The Show flag of an intermediate stop; 0 for the first and last.
int32_t IsStopShown(HubCurrentView* view, int32_t i);
// Flips an intermediate stop between stop and pass-through point (1 becomes 0, anything else 1).
int32_t ToggleStopShown(HubCurrentView* view, int32_t i);
int32_t GetStopKind(HubCurrentView* view, int32_t i);
// The stop's lines; -1 when it cannot be read, else 0.
int32_t GetStopDescription(HubCurrentView* view, int32_t i, CWideString* out);
int32_t DeleteTripStop(HubCurrentView* view, int32_t i);
// Into the recents, then appended (append) or inserted after the origin; the route refreshed in
// every case. 1 when the trip took it.
int32_t AddTripStop(HubCurrentView* view, const StopRecord& stop, bool append);
int32_t MoveStopToEnd(HubCurrentView* view, int32_t i);
// To the front, after the origin when stop 0 is where the vehicle is.
int32_t MoveStopToStart(HubCurrentView* view, int32_t i);
// The trip becomes the vehicle's place and the stored return point ("Return Trip\Lat", "\Lon"), in
// this order, and is saved as the GPS trip: 1, or 0 (the trip untouched) when either is missing.
int32_t ReturnTrip(HubCurrentView* view);
// The translation of "km" while the units are kilometres, else of "mi".
CWideString GetDistanceUnitText();
int32_t IsPassThroughStop(HubCurrentView* view, int32_t i);
void RefreshTripRoute(HubCurrentView* view);
// Into recent destinations, as an ordinary stop when it was taken.
void AddToRecents(const StopRecord& stop);
// With "User Settings\CreateFullGPSDemoFile" set, the counting trip's route as a GPS track in
// LRGPSSaveDir + "demo.gps" at the real speed. 1.
int32_t CreateFullGPSDemoFile(HubCurrentView* view);

// The counting trip of the view through the installed services (null without one).
CTrip* AppTrip_CountingTrip(HubCurrentView* view);
// The GPS manager once guidance has started; null before (asking earlier would start it).
GpsManager* AppTrip_RunningGpsManager();
