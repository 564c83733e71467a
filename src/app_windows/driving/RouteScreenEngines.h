// What the destination confirmation page, the route calculation screen and the start of guidance ask
// of the engines beyond DrivingEngines (guidance mode, sounds, messages and events stay there): the
// current view's trip, the route run, the trip summary, the "Route" drawer of the application map, the
// GPS fix, the stop lists, the places, the traffic alerts and the live services. The defaults reach the
// modules through their public calls; tests install their own (SetRouteScreenEngines).
//
// User-interface thread only.
#pragma once

#include <cstdint>

#include "dqorutil/CWideString.h"
#include "dqorutil/StopRecord.h"

class RouteScreenEngines {
public:
    virtual ~RouteScreenEngines() = default;

    // ---- the current view's trip (the trip the screens plan) ----
    virtual bool HasCurrentViewTrip();
    virtual int32_t CurrentViewStopCount();
    // Stop i into out; false when there is no such stop.
    virtual bool CurrentViewStop(int32_t index, StopRecord* out);
    virtual bool ReplaceCurrentViewStop(int32_t index, const StopRecord& stop);
    virtual bool InsertCurrentViewStop(int32_t index, const StopRecord& stop);
    // A trip option by id; -1 without a trip.
    virtual int32_t CurrentViewOption(int32_t id);
    // The user's congestion-zone answer of this route forgotten (the route may enter zones again).
    virtual void ClearCongestionZonePermission();

    // ---- the route of the active trip ----
    // Unmatched stops snapped, the progress range set to legs x 21 and the route run under the named
    // progress "PreviewRouteCalculation"; the route engine's result (below 0 failed).
    virtual int32_t RunActiveRoute();
    // The hub's directions list rebuilt for the route.
    virtual void BuildTurnList();
    // The route's length in the user's unit with its time; the unit setting in force.
    virtual int32_t TripDistanceAndTime(double* distance, int32_t* hours, int32_t* minutes);
    // The one-line trip summary ("Trip  1.2 mi, 0:05 hr").
    virtual CWideString TripSummary();

    // ---- the application map ----
    // The active trip's route into the map's "Route" drawer.
    virtual void AddActiveRouteToMap();
    // Added when the drawer does not draw the trip yet, else refreshed.
    virtual void AddOrUpdateActiveRoute();
    // The current view trip's drawn route refreshed.
    virtual void UpdateCurrentViewRoute();
    virtual void ZoomToActiveRoute();
    virtual void RequestMapRedraw();
    // The map zoomed to stop 0 of the active trip (when it has stops).
    virtual void ZoomToFirstStop();

    // ---- the GPS input and guidance ----
    // The current fix quality reports a fix (its kind at least 1).
    virtual bool HasFix();
    // A last known position exists.
    virtual bool HasLastFix();
    // The current position in micro-degrees; false without one.
    virtual bool CurrentPosition(int32_t* longitude, int32_t* latitude);
    // The last position snapped to its nearest link; false when there is none.
    virtual bool CurrentLocationStop(StopRecord* stop);
    // The GPS manager's return-trip flag raised: its next fix is stored as the return trip's start.
    virtual void RaiseReturnTripFlag();
    // The chosen stop put into the trip, then the route preview or guidance (the route preview entry).
    virtual void GoToWizardStop(bool keepOutOfFavourites, bool insertAsNext);

    // ---- places and stop lists ----
    // The point snapped to its road and the street named into the stop; false when there is no road.
    virtual bool SnapAndNameStreet(int32_t longitude, int32_t latitude, StopRecord* stop);
    // The stop of the favourites list with that code; false when there is none.
    virtual bool FindFavourite(uint8_t code, StopRecord* out);
    // The stop added to stop list `list` and the list saved: the insertion index, -1 without the list.
    virtual int32_t AddToStopList(int32_t list, const StopRecord& stop, bool front);
    virtual void SetStopListCode(int32_t list, int32_t index, uint8_t code);
    // The picture of a place category ("cat_poi_<name>", else "cat_poi_other_2d").
    virtual CWideString CategoryIcon(uint16_t category);
    // The stop's lines without its name.
    virtual CWideString DescribeStop(const StopRecord& stop);

    // ---- warnings, traffic and live services ----
    // The congestion-zone question of the controller; true when the user chose to avoid the zone.
    virtual bool AskCongestionZone();
    // The controller's pending warnings shown: restricted destination, restricted road ahead, route
    // calculation failed.
    virtual void ShowPendingWarnings();
    // The traffic alerts' route state reset and their events on the route dropped.
    virtual void ResetTrafficRouteAlerts();
    // The live-service module started and the replies of a live route request no longer handled.
    virtual void DropLiveRouteHandlers();
    // The flow-traffic service's pending route request forgotten (under its lock).
    virtual void ResetFlowRouteRequest();
    // The live route request of the active trip for an image of that size, waited for; the image's
    // name when the module holds one, else empty.
    virtual CWideString RequestLiveRouteImage(int32_t width, int32_t height);

    // ---- the screen ----
    virtual void HoldMainLayer();
    virtual void ReleaseMainLayer();
};

// The engines in force: the installed ones, else the defaults. null puts the defaults back.
RouteScreenEngines& GetRouteScreenEngines();
void SetRouteScreenEngines(RouteScreenEngines* engines);
