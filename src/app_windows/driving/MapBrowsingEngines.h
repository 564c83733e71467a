// What the map-browsing screens (the place popups, the picked-location and warning popups, the map
// dialogs and the pick-on-map wizard) ask of the engines, in one replaceable object: the defaults reach
// the hub's current map, the place sets, the GPS input, the trips, speech and the phone through their
// public calls; tests install their own (SetMapBrowsingEngines) to script the answers and record calls.
//
// The current map's pick stop lives here: the place under the map's "PickStop" cross hairs (the
// drawer's cursor through the view's screen-to-world conversion, the view's centre while the cursor is
// not placed), read again at each request so that a pan, a zoom or a cursor step since is in it.
//
// User-interface thread only.
#pragma once

#include <cstdint>

#include "dqorutil/CWideString.h"
#include "dqorutil/StopRecord.h"
#include "map/MapInteraction.h"

class POIRecord;
class QorWidget;
class PoiSearchSession;

class MapBrowsingEngines {
public:
    virtual ~MapBrowsingEngines() = default;

    // ---- places ----
    // The hub's place-search session, null without a hub.
    virtual PoiSearchSession* PoiSession();
    // The places the current map's "Place" drawer shows under the screen point become the session's
    // hit list (empty when none is there) and event 130 goes out; the hit count.
    virtual int32_t CollectPlacesAt(int32_t x, int32_t y);
    // The full record of the place named by the record's set and index; false when no set has it.
    virtual bool LoadPlace(POIRecord* record);
    virtual CWideString CategoryIcon(uint16_t category);
    // Places in the sets of kinds 1 and 2.
    virtual int32_t PlaceCount();
    // The place as a destination: its texts, position and the road's place texts.
    virtual void MakeStop(const POIRecord& record, StopRecord* out);

    // ---- trips, demonstration, views ----
    virtual bool CanAddStop();
    // The route demonstration's state (DemoState), kNone without a controller.
    virtual int32_t DemoState();
    // The navigation screen controller's view state, -1 without one.
    virtual int32_t ViewState();
    // The route preview or guidance for the wizard's stop.
    virtual void PreviewWizardStop();
    // The current view's trip "VehicleType", 0 without a trip.
    virtual int32_t VehicleType();
    // The driving screen's mark that the vehicle moves faster than walking.
    virtual bool WalkingTooFast();
    // The controller's name of the last driving warning.
    virtual CWideString LastWarningName();
    // The return trip built in the current view's trip: 1, or 0 when the current place or the return
    // point is missing (the trip untouched).
    virtual int32_t BuildReturnTrip();

    // ---- the map ----
    virtual int32_t CurrentMapId();
    // The current map's pick stop, snapped to the road and named when asked; false without a map.
    virtual bool PickStop(StopRecord* out, bool snapAndName);
    // The map module's mode in which taps pick a stop instead of opening popups.
    virtual bool PickStopMode();
    virtual void SetPickStopMode(bool on);
    // The map's reports of taps pass through the callback (which hands each on to the map widget's)
    // from now on; nothing while the map module is not up.
    virtual void WatchPlaceTaps(MapInteractionCallback callback);
    // The dialog's map (the current map when the dialog has none) fitted to the stop. A dialog shown
    // again holds a map that is not the current one until it draws.
    virtual void ZoomToStop(const StopRecord& stop, QorWidget* dialog);
    // The current map zoomed by the factor about its centre.
    virtual void ZoomAboutCentre(double factor);
    // The current map's tool tip at a screen point.
    virtual void ShowToolTip(int32_t x, int32_t y, const CWideString& text);
    // The stop's position (and place texts) from its address texts; false when nothing matched.
    virtual bool GeocodeStop(StopRecord* stop);

    // ---- GPS, regions, traffic ----
    virtual bool HasLastFix();
    // Where the car is (the current fix, else the last known place) as a bare stop; false without one.
    virtual bool VehicleStop(StopRecord* out);
    virtual bool NorthAmericanMapData();
    virtual bool FlowTrafficEnabled();

    // ---- speech, phone, messages ----
    virtual void PlaySound(const char16_t* name);
    virtual void Say(const CWideString& text);
    virtual bool PhoneAvailable();
    virtual void PlaceCall(const CWideString& number);
    virtual void ShowMessage(const CWideString& text);
};

MapBrowsingEngines& GetMapBrowsingEngines();
// Null puts the program's back.
void SetMapBrowsingEngines(MapBrowsingEngines* engines);
