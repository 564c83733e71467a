/*
 * Turns each request from the driving screens into calls on the trip, GPS, guidance, map, speech,
 * stop list and dialog modules, and reduces their answers to plain values, texts and flags.
 * Callers reach the object through GetDrivingInfoEngines, which gives the installed replacement or
 * a built-in default. The class keeps no data of its own: a method looks up its engine again on
 * every call, through small helpers that return null when that engine or trip is absent. A missing
 * engine then becomes an empty text, a false, a zero or a -1 instead of an error. Two trips are in
 * play, the active trip being driven and the trip of the hub's current view, and the methods are
 * not interchangeable between them.
 */
#include "app_windows/driving/DrivingInfoEngines.h"

#include <atomic>
#include <cstring>

#include "alert/AlertMgr.h"
#include "app/AppHub.h"
#include "app/AppTripOps.h"
#include "app/WizMgr.h"
#include "app_windows/driving/DrivingEngines.h"
#include "dqorutil/ProgressHandle.h"
#include "dqorutil/Rect.h"
#include "dqorutil/TimeHelpers.h"
#include "geocode/address/PlaceText.h"
#include "gpsdata/GPSData.h"
#include "gpsdata/PositionFix.h"
#include "guidance/GuidanceModule.h"
#include "guidance/GuidanceState.h"
#include "guidance/Navigator.h"
#include "guidance/gpsmanager/GpsManager.h"
#include "language/Language.h"
#include "language/LanguageModule.h"
#include "language/Translation.h"
#include "map/ArrowDrawer.h"
#include "map/MapControl.h"
#include "map/MapModule.h"
#include "map/RouteDrawer.h"
#include "speech/SpeechMgr.h"
#include "speech/SpeechModule.h"
#include "speech/SpeechPlayer.h"
#include "stopmgr/StopList.h"
#include "stopmgr/StopListModule.h"
#include "stopmgr/StopTexts.h"
#include "trip/CTrip.h"
#include "trip/TripManager.h"
#include "trip/TripModule.h"
#include "trip/TripOptions.h"
#include "trip/TripStop.h"
#include "trip/directions/ManeuverList.h"
#include "trip/directions/TripDirections.h"
#include "trip/route/RouteLeg.h"
#include "widgets/GuiRoot.h"

namespace {

// The receiver whose heading is the map's.
constexpr int32_t kMapHeadingReceiver = 12;
// Room for the county name that the nearest-city lookup also writes. NearestCityState throws that
// name away, so the size matters only as the limit passed with the buffer.
constexpr int32_t kCountyChars = 64;

// Null means that nothing is installed and the defaults answer. The pointer is only borrowed:
// nothing here deletes the object.
std::atomic<DrivingInfoEngines*> g_infoEngines{nullptr};

CTrip* ActiveTrip() {
    return DrivingActiveTrip();
}

// The module is asked whether it is initialised before the state is fetched, so a mere read from
// the screens does not reach into guidance that is not up. Callers take null as "guidance is not
// running".
GuidanceState* RunningState() {
    return GuidanceModule::Instance().IsInitialised() ? Guidance_GetState() : nullptr;
}

// Text methods call this before anything that can return early, so a caller that ignores the
// result shows an empty field and not the previous text. A null buffer or a capacity of zero is
// accepted and left alone.
void Clear(char16_t* out, int32_t capacity) {
    if (out != nullptr && capacity > 0) out[0] = 0;
}

// The GPS input while it runs: the texts of a store that is not up are empty (asking would start it).
GPSData* Gps() {
    GPSData& gps = GPSData::Instance();
    return gps.IsInitialised() ? &gps : nullptr;
}

// The vehicle's place: the current fix, else the last known position.
bool VehiclePosition(int32_t* longitude, int32_t* latitude) {
    // The position call also delivers a course; it is received here and dropped, as callers want
    // only the place.
    double course = 0.0;
    return Gps() != nullptr && GpsData_GetPositionOrLast(longitude, latitude, &course, 1) != 0;
}

} // namespace

// The default object is a function-local static, built on the first call and kept until the
// program ends, so the returned reference to it stays valid. A reference to an installed object is
// good only as long as its owner keeps it; fetch it again rather than storing it. The acquire load
// pairs with the release store in SetDrivingInfoEngines, so a reader that sees the pointer also
// sees the object fully built.
DrivingInfoEngines& GetDrivingInfoEngines() {
    static DrivingInfoEngines defaults;
    DrivingInfoEngines* installed = g_infoEngines.load(std::memory_order_acquire);
    return installed != nullptr ? *installed : defaults;
}

// The caller keeps ownership and must put null or another object in place before destroying the
// installed one, since later calls would otherwise go through a dangling pointer.
void SetDrivingInfoEngines(DrivingInfoEngines* engines) {
    g_infoEngines.store(engines, std::memory_order_release);
}

// The turn passed in is not read. The answer is the GPS manager's notice at the moment of the
// call, so ask while handling the tick concerned; 0 comes back when no GPS manager is running.
int32_t DrivingInfoEngines::RestrictionKind(const NextTurnInfo&) {
    const GpsManager* gps = AppTrip_RunningGpsManager();
    return gps != nullptr ? gps->GetRegulationNotice(nullptr, 0) : 0;
}

double DrivingInfoEngines::FixSpeed() {
    // Zero-initialised so that the speed reads 0 when the GPS input is not up.
    GpsPosition fix{};
    if (GPSData* gps = Gps()) gps->GetFix(&fix);
    return fix.speed;
}

void DrivingInfoEngines::SayPrompt(int32_t id) {
    if (SpeechMgr* speech = Speech::Instance().GetSpeechMgr()) speech->SayPrompt(id);
}

// The output is reset before the trip is looked up, so nothing from an earlier trip survives a
// false return. With a trip present the result is true even if it is not routed; callers tell the
// two apart by the routed field.
bool DrivingInfoEngines::ReadTripWarnings(TripWarnings* out) {
    *out = TripWarnings{};
    CTrip* trip = ActiveTrip();
    if (trip == nullptr) return false;
    out->exists = true;
    out->routed = trip->IsRouted();
    out->restrictedDestination = trip->DestinationRestricted();
    out->restrictedAhead = trip->RestrictionOnRoute();
    trip->GetDestinationStreet(out->destinationRoad);
    trip->GetRestrictionStreet(out->aheadRoad);
    out->aheadDistance = trip->RestrictionDistance();
    out->zoneFlags = trip->ZoneFlags();
    out->zoneChoice = trip->GetOption(TripOption::kCongestionZonesOpen);
    return true;
}

// A false argument means "leave that flag as it is", not "set it to false", so the two warnings
// can be dismissed independently.
void DrivingInfoEngines::ClearTripRestrictions(bool destination, bool ahead) {
    CTrip* trip = ActiveTrip();
    if (trip == nullptr) return;
    if (destination) trip->SetDestinationRestricted(false);
    if (ahead) trip->SetRestrictionOnRoute(false);
}

bool DrivingInfoEngines::AvoidTripZones() {
    CTrip* trip = ActiveTrip();
    if (trip == nullptr) return false;
    // The flag is read before and after the call and the two are compared, so the result reports a
    // real change. On a trip that already avoids zones the answer is false, and the caller has no
    // reason to route again.
    const bool before = trip->CongestionZonesAvoidedFlag();
    trip->SetCongestionZonesAvoided(1);
    return trip->CongestionZonesAvoidedFlag() != before;
}

int32_t DrivingInfoEngines::LanguageId() {
    Language* language = LanguageModule::Instance().IsInitialised() ? GetLanguage() : nullptr;
    // -1 stands for no language, because 0 is itself a valid id.
    return language != nullptr ? language->CurrentLanguageId() : -1;
}

bool DrivingInfoEngines::RightToLeft() {
    return LanguageIsArabic();
}

bool DrivingInfoEngines::OnRestrictedRoad() {
    // The mark guidance gives trucks on links their access flags close (the tick's link mark).
    const GuidanceState* state = RunningState();
    const CTrip* trip = ActiveTrip();
    // The mark counts only for trips whose vehicle type is truck; for other vehicles the answer is
    // false even when the link is flagged. The null tests come first because the later operands
    // dereference both pointers.
    return state != nullptr && trip != nullptr &&
           trip->GetOption(TripOption::kVehicleType) == int32_t(TripVehicle::kTruck) &&
           state->IsLinkFlagged() != 0;
}

bool DrivingInfoEngines::Roundabout(int32_t* exitNumber) {
    GpsManager* gps = AppTrip_RunningGpsManager();
    // Without a GPS manager exitNumber is not written, so the caller must initialise it or look at
    // the result first. With one, it is written even when the vehicle is not on a roundabout.
    if (gps == nullptr) return false;
    *exitNumber = gps->RoundaboutExit();
    return gps->OnRoundabout();
}

// The view stores only a trip id. The id is looked up in the trip manager because a view can be
// present while its id names no trip.
bool DrivingInfoEngines::CurrentViewTripExists() {
    AppHub* hub = PeekAppHub();
    HubCurrentView* view = hub != nullptr ? hub->GetCurrentView() : nullptr;
    TripManager* manager = Trip_GetManager();
    return view != nullptr && manager != nullptr && manager->GetTrip(view->tripId) != nullptr;
}

bool DrivingInfoEngines::ActiveTripStopName(int32_t index, char16_t* out, int32_t capacity) {
    Clear(out, capacity);
    const CTrip* trip = ActiveTrip();
    // The index is checked against the stop count on both sides before the stop is fetched, so a
    // negative or outdated index ends as false with an empty name.
    const TripStop* stop =
        trip != nullptr && index >= 0 && index < trip->GetStopCount() ? trip->GetStop(index) : nullptr;
    if (stop == nullptr) return false;
    StopRecord_GetDisplayName(&stop->stop, out, capacity, StopDisplayStyle::kFirstPart, false);
    return true;
}

void DrivingInfoEngines::CurrentRoadText(char16_t* out, int32_t capacity) {
    Clear(out, capacity);
    if (!GuidanceModule::Instance().IsInitialised()) return;
    if (Navigator* navigator = Guidance_GetNavigator())
        navigator->GetCurrentRoadText(out, capacity, 0, nullptr, nullptr);
    // The last character is forced to zero so that the text ends inside the buffer even if the
    // navigator filled it completely. Shorter texts are unaffected, as their own terminator comes
    // earlier.
    if (capacity > 0) out[capacity - 1] = 0;
}

void DrivingInfoEngines::CrossroadText(char16_t* out, int32_t capacity) {
    Clear(out, capacity);
    GpsManager* gps = AppTrip_RunningGpsManager();
    if (gps == nullptr || capacity <= 0) return;
    // GetCrossStreetText takes no capacity, so it gets a local buffer of the navigator's own size
    // plus one, and the caller's possibly smaller buffer is filled from that.
    char16_t streets[Navigator::kCrossStreetChars + 1] = {};
    gps->GetCrossStreetText(streets);
    int32_t i = 0;
    // One place is kept for the terminator: with a capacity of 4, "MAIN" is copied as "MAI" and
    // the zero goes into out[3].
    for (; streets[i] != 0 && i + 1 < capacity; ++i)
        out[i] = streets[i];
    out[i] = 0;
}

void DrivingInfoEngines::NearestMajorRoad(char* out, int32_t capacity) {
    // The navigator keeps no nearest major road yet: the field shows its label.
    if (out != nullptr && capacity > 0) out[0] = 0;
}

bool DrivingInfoEngines::NearestCityState(char16_t* city, int32_t cityCapacity, char16_t* state,
                                          int32_t stateCapacity) {
    Clear(city, cityCapacity);
    Clear(state, stateCapacity);
    int32_t longitude = 0, latitude = 0;
    if (!VehiclePosition(&longitude, &latitude)) return false;
    char16_t county[kCountyChars] = {};
    // A positive answer alone is not enough: a match with an empty city name is also reported as
    // false. The state text may still have been filled in that case, so go by the result and not
    // by the state.
    return Geo_GetNearestCityAndStateW(longitude, latitude, city, cityCapacity, state, stateCapacity, county,
                                       kCountyChars, 0, nullptr, nullptr) > 0 &&
           city[0] != 0;
}

bool DrivingInfoEngines::LatLonTexts(char* latitude, char* longitude, int32_t capacity) {
    // Both texts are emptied without a check, so the two buffers must exist and hold at least one
    // character. The one capacity applies to each of them separately.
    latitude[0] = longitude[0] = 0;
    GPSData* gps = Gps();
    // The three nulls ask only whether there is a position; the coordinates themselves are fetched
    // as text below.
    if (gps == nullptr || gps->GetPosition(nullptr, nullptr, nullptr) == 0) return false;
    gps->GetCoordinateTexts(latitude, size_t(capacity), longitude, size_t(capacity));
    return true;
}

void DrivingInfoEngines::ElevationText(bool metric, char* out, int32_t capacity) {
    if (out != nullptr && capacity > 0) out[0] = 0;
    if (GPSData* gps = Gps()) gps->GetAltitudeText(metric, out, size_t(capacity));
}

void DrivingInfoEngines::LocalTimeText(char16_t* out, int32_t capacity) {
    Clear(out, capacity);
    CalendarTime now{};
    GetLocalTimeFields(&now);
    // A result of 0 means the formatting failed, and the buffer is emptied again so that nothing a
    // failed call wrote can be shown.
    if (SystemTime_FormatTime(kTimeNoSeconds, &now, out, capacity) == 0) Clear(out, capacity);
}

bool DrivingInfoEngines::MapHeadingReceiverActive() {
    GPSData* gps = Gps();
    return gps != nullptr && gps->GetReceiverState(kMapHeadingReceiver) != 0;
}

void DrivingInfoEngines::HeadingText(char16_t* out, int32_t capacity) {
    Clear(out, capacity);
    if (GPSData* gps = Gps()) gps->GetCourseText(out, size_t(capacity));
}

bool DrivingInfoEngines::MapRotates() {
    const GuidanceState* state = RunningState();
    return state != nullptr && state->headingUp != 0;
}

bool DrivingInfoEngines::MapHeading(double* degrees) {
    AppHub* hub = PeekAppHub();
    if (hub == nullptr || !MapModule::Instance().IsInitialised()) return false;
    // The map call reports success as 0, hence the comparison. The heading is that of the hub's
    // current map, which need not be the direction of travel; LatestHeading gives the vehicle's
    // course.
    return Map_GetHeading(hub->CurrentMapId(), degrees) == 0;
}

bool DrivingInfoEngines::LatestHeading(double* degrees) {
    const GuidanceState* state = RunningState();
    const PositionFix* latest = state != nullptr ? state->GetLatestPosition() : nullptr;
    // When there is no position yet, degrees is left untouched, so the caller must not read it
    // after a false result.
    if (latest == nullptr) return false;
    *degrees = latest->course;
    return true;
}

void DrivingInfoEngines::SpeedText(bool metric, char* out, int32_t capacity) {
    if (out != nullptr && capacity > 0) out[0] = 0;
    if (GPSData* gps = Gps()) gps->GetSpeedText(metric, out, size_t(capacity));
}

double DrivingInfoEngines::TimeText(int32_t kind, char* out, int32_t capacity) {
    if (out != nullptr && capacity > 0) out[0] = 0;
    GpsManager* gps = AppTrip_RunningGpsManager();
    // Only kind 1 selects the travel time; any other value gives the arrival time. Without a GPS
    // manager the value is -1.0, which falls in the "0 or less" range that callers read as none.
    return gps != nullptr ? gps->GetArrivalTimeText(out, capacity, kind == 1) : -1.0;
}

// ---- the turn list ----

namespace {

int32_t HubMap() {
    AppHub* hub = PeekAppHub();
    return hub != nullptr ? hub->CurrentMapId() : 0;
}

// The result points into the trip's directions and is not a copy. Use it at once and do not keep
// it past a call that may rebuild the directions or change the trip.
const ManeuverList* ActiveManeuvers() {
    CTrip* trip = ActiveTrip();
    const TripDirections* directions = trip != nullptr ? trip->Directions() : nullptr;
    return directions != nullptr ? &directions->Maneuvers() : nullptr;
}

// Finds the trip of the view on screen, which can differ from the one ActiveTrip returns. The
// ViewTrip methods edit this trip, so swapping the two helpers would change the stops of the wrong
// trip.
CTrip* ViewTrip() {
    AppHub* hub = PeekAppHub();
    HubCurrentView* view = hub != nullptr ? hub->GetCurrentView() : nullptr;
    TripManager* manager = Trip_GetManager();
    return view != nullptr && manager != nullptr ? manager->GetTrip(view->tripId) : nullptr;
}

StopList* ListOf(int32_t list) {
    return StopList_Get(list);
}

} // namespace

int32_t DrivingInfoEngines::HubMapId() {
    return HubMap();
}

void DrivingInfoEngines::UseTurnListMap(int32_t mapId) {
    // No map shown: the guidance map keeps its own rather than being left without one.
    if (mapId <= 0) return;
    if (GpsManager* gps = AppTrip_RunningGpsManager()) gps->AttachGuidanceMap(mapId);
}

bool DrivingInfoEngines::ActiveTripRouted() {
    const CTrip* trip = ActiveTrip();
    return trip != nullptr && trip->IsRouted();
}

int32_t DrivingInfoEngines::ActiveTripLegCount() {
    const CTrip* trip = ActiveTrip();
    return trip != nullptr ? trip->GetLegCount() : 0;
}

bool DrivingInfoEngines::RouteActiveTrip(const char* progressName, int32_t range) {
    CTrip* trip = ActiveTrip();
    if (trip == nullptr) return false;
    // The handle lives on the stack for the whole routing call, which is given its address, so it
    // must be declared before RunRoute and outlive it. A range of zero or less leaves the handle's
    // own range in place.
    ProgressHandle progress(progressName);
    if (range > 0) progress.SetRange(range);
    return trip->RunRoute(&progress, false, false) == 0;
}

int32_t DrivingInfoEngines::BuildActiveDirections() {
    CTrip* trip = ActiveTrip();
    // An unrouted trip is turned away first, so directions are built only from an existing route;
    // call RouteActiveTrip before this method.
    if (trip == nullptr || !trip->IsRouted()) return 0;
    trip->BuildDirections(0);
    // The count is read back after the build instead of being taken from it. This is a virtual
    // call, so a replacement that overrides only ActiveManeuverCount also changes what is returned
    // here.
    return ActiveManeuverCount();
}

int32_t DrivingInfoEngines::ActiveManeuverCount() {
    const ManeuverList* list = ActiveManeuvers();
    return list != nullptr ? int32_t(list->Count()) : 0;
}

bool DrivingInfoEngines::ManeuverText(int32_t n, char16_t* road, int32_t capacity, int32_t* kind,
                                      double* distance) {
    Clear(road, capacity);
    *kind = 0;
    *distance = 0.0;
    CTrip* trip = ActiveTrip();
    const ManeuverList* list = ActiveManeuvers();
    // The maneuver is looked up first, so a number without a maneuver returns with the outputs at
    // their reset values: empty road, kind 0 and distance 0.
    if (trip == nullptr || list == nullptr || list->Get(n) == nullptr) return false;
    // Receives the turn sentence that the trip call writes along with the road. It is not passed
    // on, as the caller wants only road, kind and distance.
    char16_t text[Maneuver::kTurnTextUnits * 4] = {};
    const int result =
        trip->GetManeuverText(n, text, int32_t(sizeof text / sizeof text[0]), road, capacity, kind, distance);
    if (capacity > 0) road[capacity - 1] = 0;
    // Only the full-success code gives true. On other codes the outputs may already be written,
    // which is why a distance can be valid beside a false result.
    return result == ManeuverList::kSummaryFound;
}

bool DrivingInfoEngines::ManeuverPosition(int32_t n, int32_t* x, int32_t* y) {
    const ManeuverList* list = ActiveManeuvers();
    const Maneuver* m = list != nullptr ? list->Get(n) : nullptr;
    if (m == nullptr) return false;
    *x = m->startPoint.x;
    *y = m->startPoint.y;
    return true;
}

// Walks the leg's shape points from the end of the maneuver to its start. If capacity is too
// small, the points nearest the end are kept and the earliest are dropped. A missing trip,
// maneuver or leg, or an unusable segment range, gives 0 and writes nothing.
int32_t DrivingInfoEngines::ManeuverShapeBackwards(int32_t n, GeoPoint* out, int32_t capacity) {
    CTrip* trip = ActiveTrip();
    const ManeuverList* list = ActiveManeuvers();
    const Maneuver* m = list != nullptr ? list->Get(n) : nullptr;
    RouteLeg* leg = m != nullptr && trip != nullptr ? trip->GetLeg(m->legIndex) : nullptr;
    if (leg == nullptr || capacity <= 0) return 0;
    const RoutePoint* points = nullptr;
    const uint32_t pointCount = leg->GetShapePoints(&points, RouteLeg::kShapePoints);
    const RouteSegment* segments = nullptr;
    const uint32_t segmentCount = leg->GetSegments(&segments);
    // The segment numbers are tested for sign and order before the cast to unsigned, since a
    // negative number would turn into a huge one. After this test both can index the segment
    // array.
    if (m->firstSegment < 0 || m->lastSegment < m->firstSegment || uint32_t(m->lastSegment) >= segmentCount ||
        pointCount == 0)
        return 0;
    // The maneuver's points run from its first segment's to the next segment's first point.
    const uint32_t first = segments[m->firstSegment].shapeIndex;
    // Segments store only where they start, so the end comes from the following segment. With
    // shape indexes 0, 5 and 9 and 12 points, a maneuver over segments 0 to 1 runs from point 0 to
    // point 9, and one on segment 2 has no successor and runs to point 11.
    uint32_t last = uint32_t(m->lastSegment) + 1 < segmentCount ? segments[m->lastSegment + 1].shapeIndex
                                                                : pointCount - 1;
    if (last >= pointCount) last = pointCount - 1;
    int32_t count = 0;
    // The counter is signed and wider than the indexes so that it can reach -1 when first is 0; an
    // unsigned counter would wrap and the loop would not end there. For points 0 to 9 and a
    // capacity of 4 it writes points 9, 8, 7 and 6.
    for (int64_t i = last; i >= int64_t(first) && count < capacity; --i)
        out[count++] = GeoPoint{points[i].x, points[i].y};
    return count;
}

bool DrivingInfoEngines::ActiveTripStop(int32_t index, StopRecord* out) {
    const CTrip* trip = ActiveTrip();
    const TripStop* stop =
        trip != nullptr && index >= 0 && index < trip->GetStopCount() ? trip->GetStop(index) : nullptr;
    if (stop == nullptr) return false;
    StopRecord_Copy(out, &stop->stop);
    return true;
}

void DrivingInfoEngines::ClearArrows(int32_t mapId) {
    if (!MapModule::Instance().IsInitialised()) return;
    MapDrawer* drawer = nullptr;
    if (Map_GetDrawer(mapId, ArrowDrawer::kName, &drawer) != 0) return;
    // Drawers are found by name and come back as the base type. The checked cast makes a drawer of
    // another type under that name a no-op.
    if (auto* arrows = dynamic_cast<ArrowDrawer*>(drawer)) arrows->ClearArrows();
}

int32_t DrivingInfoEngines::ArrowCount(int32_t mapId) {
    return MapModule::Instance().IsInitialised() ? Map_GetArrowCount(mapId) : 0;
}

void DrivingInfoEngines::ShowArrow(int32_t mapId, int32_t tripId, int32_t maneuver) {
    if (!MapModule::Instance().IsInitialised()) return;
    // The trip is set before the maneuver is added, because the second call carries only a
    // maneuver number, which has a meaning only within a trip.
    Map_SetArrowTrip(mapId, tripId);
    Map_AddArrowManeuver(mapId, maneuver, false);
}

void DrivingInfoEngines::ZoomToStop(int32_t mapId, const StopRecord& stop) {
    if (MapModule::Instance().IsInitialised()) Map_ZoomToStop(mapId, &stop);
}

void DrivingInfoEngines::CenterMapOn(int32_t mapId, int32_t left, int32_t bottom, int32_t right,
                                     int32_t top) {
    if (!MapModule::Instance().IsInitialised()) return;
    double heading = 0.0;
    // The map call below sets centre and heading together, so the present heading is read first
    // and handed back; otherwise centring would also turn the map. It is 0.0 if the read leaves it
    // unwritten.
    Map_GetHeading(mapId, &heading);
    Rect box{};
    box.left = left;
    box.bottom = bottom;
    box.right = right;
    box.top = top;
    Map_SetCenterAndHeading(mapId, &box, heading, nullptr);
}

void DrivingInfoEngines::SetMapHeading(int32_t mapId, double heading) {
    if (MapModule::Instance().IsInitialised()) Map_SetHeading(mapId, heading);
}

// ---- the route preview entry ----

int32_t DrivingInfoEngines::AddListStop(int32_t list, const StopRecord& stop, bool front, bool save) {
    StopList* stops = ListOf(list);
    // -1 tells a missing list apart from 0, which the list itself gives when nothing was added.
    return stops != nullptr ? stops->AddStop(stop, front, save) : -1;
}

void DrivingInfoEngines::SetListStopCode(int32_t list, int32_t index, uint8_t code) {
    if (StopList* stops = ListOf(list)) stops->SetStopCode(index, code);
}

bool DrivingInfoEngines::DialogOpen(const char16_t* name) {
    GuiRoot* root = GetGuiRoot();
    CWideString text;
    text.Assign(name);
    return root != nullptr && root->FindDialog(text) != nullptr;
}

void DrivingInfoEngines::CloseDialogNamed(const char16_t* name) {
    GuiRoot* root = GetGuiRoot();
    CWideString text;
    text.Assign(name);
    if (QorWidget* dialog = root != nullptr ? root->FindDialog(text) : nullptr)
        root->CloseDialog(dialog, 1, 1);
}

void DrivingInfoEngines::RunDialogHandler(const char16_t* handler, const char16_t* dialogName) {
    GuiRoot* root = GetGuiRoot();
    if (root == nullptr) return;
    CWideString name;
    name.Assign(dialogName);
    CWideString function;
    function.Assign(handler);
    QorWidget* dialog = root->FindDialog(name);
    UIFunction run = root->GetUIFunction(function);
    // Runs only if the dialog is open and the function name is registered; otherwise the request
    // is dropped silently. The dialog is passed for both arguments, as there is no separate widget
    // that triggered the call.
    if (dialog != nullptr && run != nullptr) run(dialog, dialog);
}

int32_t DrivingInfoEngines::ViewTripStopCount() {
    const CTrip* trip = ViewTrip();
    return trip != nullptr ? trip->GetStopCount() : 0;
}

void DrivingInfoEngines::ViewTripAppend(const StopRecord& stop) {
    if (CTrip* trip = ViewTrip()) trip->AppendStop(stop);
}

void DrivingInfoEngines::ViewTripInsert(int32_t index, const StopRecord& stop) {
    if (CTrip* trip = ViewTrip()) trip->InsertStop(index, stop);
}

void DrivingInfoEngines::ViewTripClear() {
    if (CTrip* trip = ViewTrip()) trip->ClearStops();
}

bool DrivingInfoEngines::CurrentLocationStop(StopRecord* out) {
    GpsManager* gps = AppTrip_RunningGpsManager();
    return gps != nullptr && gps->GetCurrentLocationStop(out) > 0;
}

void DrivingInfoEngines::SaveGpsTrip() {
    GpsManager* gps = AppTrip_RunningGpsManager();
    // The trip is the GPS manager's own, not one looked up through ActiveTrip or the view, so
    // nothing is saved while no GPS manager is running.
    CTrip* trip = gps != nullptr ? gps->GetTrip() : nullptr;
    TripManager* manager = Trip_GetManager();
    if (trip == nullptr || manager == nullptr) return;
    if (manager->IsUserTrip(trip->Id()))
        manager->SaveUserTrips();
    else
        trip->SaveToFile();
}

void DrivingInfoEngines::StartWizard(const char16_t* name) {
    WizMgr* wizard = WizMgr::Instance();
    CWideString text;
    text.Assign(name);
    // A wizard that is not declared does not start.
    if (wizard != nullptr && wizard->FindDefinition(text) != nullptr)
        wizard->StartWizard_Internal(text, false, false);
}

void DrivingInfoEngines::ResetTrafficAlerts() {
    if (!AlertMgrModule::Instance().IsInitialised()) return;
    if (AlertType* traffic = AlertMgr_GetAlertType(AlertTypeIndex::kTraffic)) {
        traffic->RouteChanged();
        traffic->ClearEvents();
    }
}

void DrivingInfoEngines::RefreshActiveRouteDrawer() {
    const int32_t map = HubMap();
    // HubMap gives 0 without a hub, so map ids below 1 mean there is nothing to draw on.
    if (map < 1 || !MapModule::Instance().IsInitialised()) return;
    MapDrawer* drawer = nullptr;
    if (Map_GetDrawer(map, RouteDrawer::kName, &drawer) != 0) return;
    CTrip* trip = ActiveTrip();
    if (auto* route = dynamic_cast<RouteDrawer*>(drawer); route != nullptr && trip != nullptr)
        route->UpdateTripRoute(trip->Id(), nullptr);
}

CWideString DrivingInfoEngines::Translate(const char* key, uint32_t flags) {
    return TranslateString(key, flags);
}

// ---- the trip summary ----

bool DrivingInfoEngines::ViewDirectionsTotals(double* miles, double* thousandthsOfHour) {
    CTrip* trip = ViewTrip();
    const TripDirections* directions = trip != nullptr ? trip->Directions() : nullptr;
    const ManeuverList* list = directions != nullptr ? &directions->Maneuvers() : nullptr;
    // The last maneuver's trip distance and time are running totals, so they stand for the whole
    // trip and no summing is needed. An empty list has no last entry; the count is tested before 1
    // is subtracted from it.
    const Maneuver* last = list != nullptr && list->Count() > 0 ? list->GetAt(list->Count() - 1) : nullptr;
    if (last == nullptr) return false;
    *miles = last->tripDistance * 0.001;
    *thousandthsOfHour = last->tripTime;
    return true;
}

void DrivingInfoEngines::ActiveLegTotals(int32_t* distance, int32_t* time) {
    const CTrip* trip = ActiveTrip();
    *distance = *time = -1;
    if (trip == nullptr || !trip->IsRouted()) return;
    *distance = trip->SumLegTotals();
    int32_t sum = 0;
    // The trip sums its distance itself, while the time is added up here leg by leg, skipping a
    // leg that cannot be fetched. Two legs of 250 and 500 give 750 thousandths of an hour, that is
    // 45 minutes.
    for (int32_t i = 0; i < trip->GetLegCount(); ++i)
        if (const RouteLeg* leg = trip->GetLeg(i)) sum += leg->time;
    *time = sum;
}
