// What the driving warnings, the instruction line and the info-bar fields read of the engines (the
// active trip's restrictions and zones, the GPS input's texts, guidance's road texts, the language),
// in one replaceable object beside DrivingEngines: the defaults ask the engines through their public
// calls; tests install their own (SetDrivingInfoEngines).
//
// User-interface thread only.
#pragma once

#include <cstdint>

#include "dqorutil/CWideString.h"
#include "dqorutil/GeoMath.h"
#include "dqorutil/StopRecord.h"

struct NextTurnInfo;

// The active trip's restriction and congestion-zone state.
struct TripWarnings {
    bool exists = false;
    bool routed = false;
    bool restrictedDestination = false;
    bool restrictedAhead = false;
    // Road names of the map (UTF-8 converted), any length.
    CWideString destinationRoad;
    CWideString aheadRoad;
    // Miles to the restriction ahead.
    double aheadDistance = 0.0;
    // 1 the route passes a zone, 2 a stop lies in one, 4 the zone is the London zone.
    uint32_t zoneFlags = 0;
    // Trip option 20: 0 none set, 1 drive through, 2 ask.
    int32_t zoneChoice = 0;
};

class DrivingInfoEngines {
public:
    virtual ~DrivingInfoEngines() = default;

    // ---- the warnings ----
    // An SDK client subscribed to the message. The SDK's subscriptions are not in the program yet:
    // nobody is.
    virtual bool SdkSubscribed(uint32_t /*messageId*/) { return false; }
    // The kind of the truck restriction a tick's notice is about (4 commercial vehicles prohibited, 10
    // hazardous materials, other kinds general): the GPS manager's notice kind.
    virtual int32_t RestrictionKind(const NextTurnInfo& next);
    // The current fix's speed (mph), 0 without a fix.
    virtual double FixSpeed();
    // A numbered prompt through the speech queue.
    virtual void SayPrompt(int32_t id);
    // The active trip's state; false (out.exists false) without a trip.
    virtual bool ReadTripWarnings(TripWarnings* out);
    // The active trip's restricted-destination and / or restricted-ahead flags cleared.
    virtual void ClearTripRestrictions(bool destination, bool ahead);
    // The active trip avoids congestion zones; true when that changed the choice (the route is then
    // dropped so that the trip is routed again).
    virtual bool AvoidTripZones();

    // ---- the instruction line ----
    // The current language's id (0 US, 1 UK, 6 Australian English) and its right-to-left switch.
    virtual int32_t LanguageId();
    virtual bool RightToLeft();
    // Guidance has the vehicle on a road its vehicle may not use.
    virtual bool OnRestrictedRoad();
    // Guidance's roundabout flag, with the exit number of the roundabout ahead.
    virtual bool Roundabout(int32_t* exitNumber);

    // ---- the info-bar fields ----
    // The hub's current view has a trip.
    virtual bool CurrentViewTripExists();
    // The display name of stop index of the active trip (capacity characters with the terminator);
    // false when it cannot be read.
    virtual bool ActiveTripStopName(int32_t index, char16_t* out, int32_t capacity);
    virtual void CurrentRoadText(char16_t* out, int32_t capacity);
    virtual void CrossroadText(char16_t* out, int32_t capacity);
    virtual void NearestMajorRoad(char* out, int32_t capacity);
    // The nearest city and state of the vehicle; false when none is known.
    virtual bool NearestCityState(char16_t* city, int32_t cityCapacity, char16_t* state,
                                  int32_t stateCapacity);
    // The GPS input's coordinate texts; false without a position.
    virtual bool LatLonTexts(char* latitude, char* longitude, int32_t capacity);
    virtual void ElevationText(bool metric, char* out, int32_t capacity);
    // The local time in the user's time format, without seconds.
    virtual void LocalTimeText(char16_t* out, int32_t capacity);
    // The receiver whose heading comes from the map (type 12) is active.
    virtual bool MapHeadingReceiverActive();
    virtual void HeadingText(char16_t* out, int32_t capacity);
    // The guidance state turns the map with the vehicle.
    virtual bool MapRotates();
    // The hub's map's heading / the guidance state's latest position's heading; false without one.
    virtual bool MapHeading(double* degrees);
    virtual bool LatestHeading(double* degrees);
    virtual void SpeedText(bool metric, char* out, int32_t capacity);
    // The GPS manager's arrival (0) or travel (1) time text and its value (0 or less: none).
    virtual double TimeText(int32_t kind, char* out, int32_t capacity);

    // ---- the turn list ----
    // The map the screens show now (the hub's), 0 for none; the GPS manager told to drive it.
    virtual int32_t HubMapId();
    virtual void UseTurnListMap(int32_t mapId);
    virtual bool ActiveTripRouted();
    virtual int32_t ActiveTripLegCount();
    // The active trip routed under the named progress with that range; true when it was.
    virtual bool RouteActiveTrip(const char* progressName, int32_t range);
    // The active trip's directions built: the maneuver count, 0 without directions.
    virtual int32_t BuildActiveDirections();
    virtual int32_t ActiveManeuverCount();
    // Maneuver n's road (capacity characters), icon kind and distance (the user's unit); false when its
    // texts could not be read (distance is still written when the maneuver exists).
    virtual bool ManeuverText(int32_t n, char16_t* road, int32_t capacity, int32_t* kind, double* distance);
    // Where maneuver n begins (the turn into it), micro-degrees.
    virtual bool ManeuverPosition(int32_t n, int32_t* x, int32_t* y);
    // The route shape of maneuver n from its end backwards (out[0] is the turn at its end): the count.
    virtual int32_t ManeuverShapeBackwards(int32_t n, GeoPoint* out, int32_t capacity);
    virtual bool ActiveTripStop(int32_t index, StopRecord* out);
    // The map's "Arrow" drawer: cleared, its arrow count, the trip's maneuver given to it.
    virtual void ClearArrows(int32_t mapId);
    virtual int32_t ArrowCount(int32_t mapId);
    virtual void ShowArrow(int32_t mapId, int32_t tripId, int32_t maneuver);
    virtual void ZoomToStop(int32_t mapId, const StopRecord& stop);
    // The map centred on the box (micro-degrees), its heading kept.
    virtual void CenterMapOn(int32_t mapId, int32_t left, int32_t bottom, int32_t right, int32_t top);
    virtual void SetMapHeading(int32_t mapId, double heading);

    // ---- the route preview entry ----
    // A stop list's AddStop (list 0 recents, 1 favourites, 2 over-the-air recents): its answer, 0 also
    // for nothing added; -1 without the list.
    virtual int32_t AddListStop(int32_t list, const StopRecord& stop, bool front, bool save);
    virtual void SetListStopCode(int32_t list, int32_t index, uint8_t code);
    virtual bool DialogOpen(const char16_t* name);
    virtual void CloseDialogNamed(const char16_t* name);
    // The named UI function run on the open dialog.
    virtual void RunDialogHandler(const char16_t* handler, const char16_t* dialog);
    // The current view's trip: its stops, a stop appended, inserted, the stops cleared.
    virtual int32_t ViewTripStopCount();
    virtual void ViewTripAppend(const StopRecord& stop);
    virtual void ViewTripInsert(int32_t index, const StopRecord& stop);
    virtual void ViewTripClear();
    // The GPS manager's place of the vehicle as a stop; false when it has none.
    virtual bool CurrentLocationStop(StopRecord* out);
    // The GPS manager's trip saved: every user trip when it is one, else its own file.
    virtual void SaveGpsTrip();
    virtual void StartWizard(const char16_t* name);
    // The traffic alerts drop their route state and their events.
    virtual void ResetTrafficAlerts();
    // The active trip's route drawn again on the hub's map.
    virtual void RefreshActiveRouteDrawer();
    // The user's status on the social network (its client is not in the program yet: nothing).
    virtual void PostSocialStatus(const CWideString& /*text*/) {}
    virtual CWideString Translate(const char* key, uint32_t flags);

    // ---- the trip summary ----
    // The current view's trip's directions' last totals: miles and thousandths of an hour.
    virtual bool ViewDirectionsTotals(double* miles, double* thousandthsOfHour);
    // The active trip's legs: thousandths of a mile and of an hour, -1 each when not routed.
    virtual void ActiveLegTotals(int32_t* distance, int32_t* time);
};

// The engines in force: the installed ones, else the defaults. null puts the defaults back.
DrivingInfoEngines& GetDrivingInfoEngines();
void SetDrivingInfoEngines(DrivingInfoEngines* engines);
