// What the driving screen and its controller ask of the engines (guidance, the GPS input, the trips,
// the map and the message boxes), in one replaceable object: the defaults reach the engines through
// their modules' public calls; tests install their own (SetDrivingEngines) to script the guidance tick
// and record what the screens ask for.
//
// User-interface thread only.
#pragma once

#include <cstdint>

#include "dqorutil/CWideString.h"

struct GuidanceTick;
struct GpsStatusInfo;
class CEventPayload;

class DrivingEngines {
public:
    virtual ~DrivingEngines() = default;

    // ---- guidance ----
    // Whether there is a GPS manager (without one the tick report stays zeroed).
    virtual bool HasGpsManager();
    // One guidance tick of the GPS manager into the report (left zeroed without a manager).
    virtual void RunGuidanceTick(GuidanceTick* tick);
    // Whether the driving tick is wanted for a status of event 50.
    virtual bool WantsDrivingTick(int32_t status);
    // 0 follow the route, 1 plan on the map, 2 straight line; 0 without a manager.
    virtual int32_t GuidanceMode();
    virtual void SetGuidanceMode(int32_t mode);
    // The GPS manager's trip id, -1 without a manager.
    virtual int32_t GpsTripId();
    virtual void UpdateBacklightRequirement();
    virtual bool IsDaytime();
    // The guidance state's framing: 0 follow the vehicle, 1 frame the next maneuver, 2 hold still.
    virtual void SetFraming(int32_t framing);
    virtual void ResumeVehicleTracking();
    virtual bool FollowingRoute();
    virtual void SetFollowingRoute(bool on);
    virtual void ResetGuidanceProgress();
    virtual void DiscardDirections();
    virtual void SetNorthUpFollow();
    // Positions the GPS manager has taken; 0 without a manager.
    virtual int32_t PositionCount();
    // The distance to the next maneuver (the user's unit), below 0 off the route.
    virtual double DistanceToNextManeuver();
    // The arrow image index (0-31) of a maneuver value.
    virtual int32_t ArrowImageOf(int32_t maneuver);
    // The guidance state's slow or straight-line vehicle mark.
    virtual void SetSlowVehicle(bool on);
    // Route parts the navigator avoids (none are kept yet).
    virtual int32_t AvoidedSegmentCount() { return 0; }
    // The trip the navigator follows is routed.
    virtual bool NavigatorTripRouted();
    // The speech module's media player is there and available (none is yet).
    virtual bool MediaPlayerAvailable() { return false; }
    // The one-line summary of the route calculation's trip (comes with the route calculation screen).
    virtual CWideString TripSummaryText() { return CWideString(); }

    // ---- trips ----
    // The active trip's id (the current view's trip while planning, else the GPS manager's).
    virtual int32_t ActiveTripId();
    virtual int32_t ActiveTripStopCount();
    // The current trip's "VehicleType" option, 0 without a trip.
    virtual int32_t CurrentVehicleType();

    // ---- GPS input ----
    virtual bool ReceiverOpen();
    virtual void OpenReceiver();
    virtual void CloseReceiver();
    virtual void SetReceiverEnabled(bool on);
    virtual bool ReceiverConnected();
    // The current fix's kind (0 none, 1 two-dimensional, 2 three-dimensional) and satellites used.
    virtual int32_t FixKind();
    virtual int32_t SatellitesUsed();
    // The status texts of the current fix.
    virtual void FillGpsTexts(GpsStatusInfo* out);
    // The new-fix callback that posts the driving tick.
    virtual void InstallPositionNotifier();

    // ---- the map ----
    virtual void SelectDayNightStyle(bool daytime, bool force);
    // Zooms the hub's map to stop index of the current-view trip; false when there is no such stop.
    virtual bool ZoomToTripStop(int32_t index);
    virtual void ZoomToActiveRoute();

    // ---- the SDK ----
    virtual bool SdkServerConnected() { return false; }

    // ---- the user interface ----
    // A message box (type 0 OK, 1 OK and Cancel) through the user interface; the button pressed.
    virtual int32_t ShowMessage(const CWideString& text, const char* caption, uint32_t type);
    // Ends the application: the quit flag set and the UI loop woken.
    virtual void RequestQuit();
    // A program event on the bus.
    virtual void SendEvent(uint32_t id, CEventPayload* payload);
};

// The engines in force: the installed ones, else the defaults. null puts the defaults back.
DrivingEngines& GetDrivingEngines();
void SetDrivingEngines(DrivingEngines* engines);

// Program event id with one value / a code-value pair.
void SendDrivingEventValue(uint32_t id, uint32_t value);
void SendDrivingEventCodeValue(uint32_t id, uint32_t code, uint32_t value);
