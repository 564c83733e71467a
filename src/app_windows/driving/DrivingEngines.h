// What the driving screen and its controller ask of the engines (guidance, the GPS input, the trips,
// the map and the message boxes), in one replaceable object: the defaults reach the engines through
// their modules' public calls; tests install their own (SetDrivingEngines) to script the guidance tick
// and record what the screens ask for.
//
// User-interface thread only.
#pragma once

#include <cstdint>

#include "dqorutil/CWideString.h"
#include "dqorutil/StopRecord.h"
#include "geocode/address/PlaceText.h"
#include "app/AppDemoSources.h"

struct GuidanceTick;
class TrafficEvent;
struct GpsStatusInfo;
class CEventPayload;
class CTrip;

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
    // Route parts the navigator avoids (its detours of maneuvers).
    virtual int32_t AvoidedSegmentCount();
    // The trip the navigator follows is routed.
    virtual bool NavigatorTripRouted();
    // The speech module's media player is there and available (none is yet).
    virtual bool MediaPlayerAvailable() { return false; }
    // The one-line summary of the active trip (FormatTripSummary).
    virtual CWideString TripSummaryText();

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
    // The map shows the night sheet ("Styles\NightStyle", when it is not the day sheet too).
    virtual bool NightStyleShown();
    // Zooms the hub's map to stop index of the current-view trip; false when there is no such stop.
    virtual bool ZoomToTripStop(int32_t index);
    virtual void ZoomToActiveRoute();

    // ---- detours and traffic ----
    // The maneuver an itinerary row of the avoid list shows (the rows without the vehicle's place), -1
    // when the row does not exist or shows none.
    virtual int32_t ItineraryRowSegment(int32_t row);
    // The GPS manager's three detour counters and its detour flag cleared (it keeps none yet).
    virtual void ClearGpsDetourState() {}
    // The road of a maneuver avoided: by the navigator from the trip's stops while planning, by the
    // guidance state from the newest fix while following.
    virtual void NavigatorAvoidSegment(int32_t segment, int32_t kind);
    virtual void GuidanceAvoidSegment(int32_t segment);
    // The navigator drops every detour avoid / its last n, recalculating when asked.
    virtual void ClearDetourAvoids(bool recalculate);
    virtual void DropLastDetourAvoids(int32_t n);
    // The detour of the road ahead of the newest fix.
    virtual void RequestDetour();
    // The navigator's road-ahead detour (-1 none); dropping it takes it out of the avoided roads.
    virtual int32_t NavigatorDetourRoad();
    virtual void DropDetourRoad();
    // The navigator's trip routed again from its stops.
    virtual void RecalculateRoute(bool planning);
    // What the navigator's last detour added: thousandths of the user's unit and whole minutes, each
    // Navigator::kNotComputed when it was not worked out.
    virtual int32_t DetourAddedDistance();
    virtual int32_t DetourAddedMinutes();
    // The trip's route drawn anew in the main map's "Route" drawer (added when it was not there).
    virtual void DrawDetourRoute(int32_t tripId);
    // The trip a detour changes (the guided one while driven, the planned one while previewed), -1
    // without one; its box of the changed route (west, south, east, north in micro-degrees), false
    // without the trip. ClearDetourBox empties it.
    virtual int32_t DetourTripId();
    virtual bool DetourBox(int32_t box[4]);
    virtual void ClearDetourBox();
    // The main map (the hub's current one) centred on a box (micro-degrees), fitted to the trip's whole
    // route, and zoomed by a factor (ZoomMainMap).
    virtual void CentreMapOn(const int32_t box[4]);
    virtual void FitMapToRoute(int32_t tripId);
    virtual void ZoomMap(double factor);
    virtual void RefreshGuidance();
    // The hub's live messaging controller, and whether it can request flow traffic.
    virtual bool HasLiveController() { return false; }
    virtual bool LiveCanRequestFlow() { return false; }
    // The alert manager's traffic alert type is active.
    virtual bool TrafficAlertsOn() { return false; }
    // A current or last known position exists.
    virtual bool PositionKnown();
    // Stops of the GPS manager's trip.
    virtual int32_t GpsTripStopCount();

    // ---- map dragging and the qibla ----
    // The hub's map was dragged by the user.
    virtual bool MapDragged();
    // The guidance state's drag mode.
    virtual int32_t DragMode() { return 0; }
    // The hub's map view: its centre and visible width and height in degrees; false without a view.
    virtual bool MapViewFrame(double* latitude, double* longitude, double* width, double* height);
    // The current fix's position in degrees (negative south and west); false without a fix.
    virtual bool FixPosition(double* latitude, double* longitude);

    // ---- the guidance panels ----
    // Miles from the vehicle to the maneuver after the next; -1 when guidance knows none.
    virtual double FollowingManeuverDistance();
    // The current trip measures in kilometres.
    virtual bool TripUsesKilometres();
    // The GPS manager's current speed and the guidance state's moving threshold, mph.
    virtual double CurrentSpeedMph();
    virtual double MovingSpeedMph();
    // The display's layout class and whether the screen is wider than high.
    virtual int32_t LayoutClass();
    virtual bool LandscapeDisplay();
    // The GPS manager's distance to the destination, formatted (empty without a route).
    virtual void DistanceToDestinationText(char16_t* text, int32_t capacity);
    // The GPS manager's no-overtaking flag for trucks.
    virtual bool NoOvertakingForTrucks();
    // The GPS manager's speed limit of the current road in mph, 255 and above unlimited, 0 unknown.
    virtual int32_t CurrentSpeedLimitMph();
    // The truck region (region kind 3) and the GPS manager's truck speed limit flag.
    virtual bool TruckSpeedLimitApplies();
    // The region tables' current region (4 North America), 0 without them.
    virtual int32_t RegionKind();
    // A sound of the audio folder through the speech queue.
    virtual void PlaySound(const char16_t* name);
    // The GPS manager's restriction kind of the current road and the followed trip's hazardous load.
    virtual int32_t RoadRestrictionKind();
    virtual int32_t TripHazmatType() { return 0; }

    // ---- the notifiers ----
    // The alert manager's shown list of an alert type (0 truck warnings, 1 safety cameras, 2 traffic,
    // 3 place alerts): its count, a copy of entry i, and its first entry taken off; each under the type's
    // lock, none without the type.
    virtual int32_t ShownAlertCount(int32_t type);
    virtual bool ShownAlert(int32_t type, int32_t index, TrafficEvent* out);
    virtual void RemoveFirstShownAlert(int32_t type);
    // The traffic type has an alert to show; the flow-traffic service is on and holds flow data.
    virtual bool TrafficAlertShown();
    virtual bool FlowTrafficShown() { return false; }
    // The picture of a place category ("cat_poi_<name>", else "cat_poi_other_2d").
    virtual CWideString CategoryIcon(uint16_t category);
    // Friend notifications of the friends-and-messages service (no such service: 0).
    virtual int32_t FriendNotificationCount() { return 0; }
    // "User Settings\DistUnits" while the current trip exists, else 0.
    virtual int32_t AlertDistanceUnits();
    // A popup document opened on top.
    virtual void OpenPopup(const char16_t* name);
    // The live messaging controller reports a connection / flow traffic (there is none yet).
    virtual bool LiveConnected() { return false; }
    virtual bool LiveFlowTraffic() { return false; }
    // The TMC receiver has been started and runs (none is started yet).
    virtual bool TmcReceiverRunning() { return false; }
    // The first string of row 0 of the itinerary's turn list; false without one.
    virtual bool FirstTurnListRow(CWideString* text);

    // ---- the route demonstration ----
    // The GPS input's route-demonstration player started for the GPS manager's trip; false when the
    // store has no such player.
    virtual bool StartRouteDemoPlayer();
    // The GPS manager's distance to the destination, -1 when unknown.
    virtual double DistanceToDestination();
    // The route demonstration's vehicle back at its route's start.
    virtual void RestartRouteDemo();
    virtual void RestoreReceiver();
    virtual void ClearGpsTripStops();
    // The trip's route on the hub's map with the demonstration's drawing options, and off it again.
    virtual void DrawTripRoute(int32_t tripId);
    virtual void RemoveTripRoute(int32_t tripId);
    virtual void RedrawMapFully();
    // Every alert type of the alert manager reset (none exists yet).
    virtual void ResetAlertTypes() {}
    // The guidance state's resume time and the current receiver's pause (the track player's).
    virtual void SetResumeTime() {}
    virtual void UnpauseReceiver();
    // ---- the demonstration's controls ----
    // The played track paused (kind 3).
    virtual void PauseReceiver();
    // The demonstration's speed, a multiple of real time (the GPS data store's playback factor).
    virtual double DemoSpeed();
    virtual void SetDemoSpeed(double speed);
    // The demonstration's vehicle moved along its route (GuidanceState::MoveAlongRoute).
    virtual void JumpDemo(int32_t kind, double percent, bool track);
    // The active trip back from "gpstrip.trp", the trip that was being driven.
    virtual void ReloadGpsTrip();
    // The GPS data store's reopen test (another receiver than the configured one is open), the
    // configured receiver opened again, and the map data reloaded after a demonstration.
    virtual bool ReceiverNeedsReopen();
    virtual void ReopenReceiver();
    virtual void ReloadMapData();
    // The active trip's vehicle the car (option 1 to 0), and the driving screen told.
    virtual void SetActiveTripVehicleAuto();
    // The surface manager's map layer held while the screens change, and let go.
    virtual void HoldMainLayer();
    virtual void ReleaseMainLayer();
    virtual void ShowDrivingScreen();
    // With "User Settings\CreateFullGPSDemoFile" set, the trip's whole GPS track as "demo.gps".
    virtual void WriteFullGpsDemoFile();
    virtual void ShowWaitCursor(bool on);
    // "GPSDemoDir" with its separator, empty without one.
    virtual CWideString DemoDirectory();
    // The region tables' country record exists and is present; the group (region) record likewise.
    virtual bool CountryPresent(int32_t code);
    virtual bool GroupPresent(int32_t group);
    virtual bool FileExists(const CWideString& path);
    // The GPS manager's trip loaded from the file (its route dropped first); false when it could not be.
    virtual bool LoadGpsTrip(const CWideString& path);
    // Every stop of the GPS manager's trip given its place texts from its road link; false when one
    // cannot be placed. first and last get the trip's end stops.
    virtual bool PlaceGpsTripStops(StopRecord* first, StopRecord* last);
    // A stop's place texts filled from its road link; false when it cannot be placed.
    virtual bool FillStopPlace(StopRecord* stop);
    // The GPS manager's trip routed as it stands.
    virtual bool RouteGpsTrip();
    // The GPS manager's trip made the two stops and routed; its stops cleared again when that fails.
    virtual bool RouteGpsTripBetween(const StopRecord& start, const StopRecord& end);
    // Where the geocoder and the demonstration's finders read the map: the installed set unless told
    // otherwise.
    virtual GeoPlaceSources PlaceSources() { return {}; }
    // A point (micro-degrees) made a stop on its nearest road; false when there is none.
    virtual bool SnapToRoad(int32_t longitude, int32_t latitude, StopRecord* stop);
    // The demonstration's finders (trip/DemoRoute.h) over DemoSources: 1 when both ends were placed.
    virtual int DemoFromSettings(StopRecord* start, StopRecord* end);
    virtual int DemoFromFavourite(StopRecord* start, StopRecord* end);
    virtual int DemoSearch(int32_t offset, StopRecord* start, StopRecord* end);
    // What the finders ask of the geocoder, the favourites and the grids: the program's, over
    // PlaceSources and SnapToRoad.
    virtual DemoRouteSources& DemoSources();

    // ---- the SDK ----
    virtual bool SdkServerConnected() { return false; }
    // The country-border message to the subscribed clients (SendCountryBorderInfo).
    virtual void SendCountryBorder(const CWideString& country, const CWideString& message,
                                   const CWideString& driving, const CWideString& units,
                                   const CWideString& currency);

    // ---- the border ----
    // The country code of the road under the newest position of guidance (its jurisdiction byte), -1
    // without a position.
    virtual int32_t LatestJurisdiction();

    // ---- the user interface ----
    // A message box (type 0 OK, 1 OK and Cancel) through the user interface; the button pressed.
    virtual int32_t ShowMessage(const CWideString& text, const char* caption, uint32_t type);
    // Ends the application: the quit flag set and the UI loop woken.
    virtual void RequestQuit();
    // A program event on the bus.
    virtual void SendEvent(uint32_t id, CEventPayload* payload);
};

// The demonstration finders' questions answered by the program (app/AppDemoSources.h) over the
// engines' PlaceSources and SnapToRoad. A test derives to answer some of them itself.
class EnginesDemoSources : public ProgramDemoSources {
public:
    explicit EnginesDemoSources(DrivingEngines& engines) : m_engines(engines) {}

    GeoPlaceSources Places() override;
    int32_t SnapStopToRoad(int32_t longitude, int32_t latitude, StopRecord* out) override;

protected:
    DrivingEngines& m_engines;
};

// The trip the driving screen shows: the one planned on the screens (guidance's own while it follows
// the route), or guidance's own when that has a destination and the planned one has none (a trip
// resumed at start, one an SDK client made). Null without either.
CTrip* DrivingActiveTrip();

// The engines in force: the installed ones, else the defaults. null puts the defaults back.
DrivingEngines& GetDrivingEngines();
void SetDrivingEngines(DrivingEngines* engines);

// Program event id with one value / a code-value pair.
void SendDrivingEventValue(uint32_t id, uint32_t value);
void SendDrivingEventCodeValue(uint32_t id, uint32_t code, uint32_t value);
