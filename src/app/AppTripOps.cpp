/*
 * Answers the screens' questions about the stops of the current trip and makes their edits. Each
 * operation first asks the service table which trip counts: the guided one, or the view's own in
 * plan mode. Indexes are checked before use, and edits that succeed end with RefreshTripRoute,
 * which announces the change and updates the drawn route; ReturnTrip instead rebuilds the trip and
 * saves it to the GPS trip file. The table can be replaced, so the rules here do not depend on a
 * running GPS.
 */
#include "app/AppTripOps.h"

#include <atomic>
#include <cstdlib>

#include "app/AppEventHandler.h"
#include "app/AppDemoSources.h"
#include "app/AppHub.h"
#include "config/ConfigStore.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CEventPayload.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/GeoMath.h"
#include "gpsdata/GPSData.h"
#include "guidance/GuidanceModule.h"
#include "guidance/GuidanceState.h"
#include "guidance/gpsmanager/GpsManager.h"
#include "language/Language.h"
#include "language/LanguageModule.h"
#include "map/MapControl.h"
#include "map/MapDrawer.h"
#include "map/RouteDrawer.h"
#include "stopmgr/StopList.h"
#include "stopmgr/StopListModule.h"
#include "stopmgr/StopTexts.h"
#include "trip/CTrip.h"
#include "trip/TripApi.h"
#include "trip/TripEvents.h"
#include "trip/TripManager.h"
#include "trip/TripModule.h"

namespace {

constexpr const char16_t* kGpsTripFile = u"gpstrip.trp";
constexpr const char16_t* kDemoTrackFile = u"demo.gps";

// Outside plan mode the view is ignored and guidance's trip is taken. In plan mode the view's id
// selects the trip, so a null view gives none. Without a running GPS manager there is no trip in
// either case.
CTrip* ProgramCountingTrip(HubCurrentView* view) {
    GpsManager* gps = AppTrip_RunningGpsManager();
    if (gps == nullptr) return nullptr;
    if (gps->GuidanceMode() != kGuidancePlanMode) return gps->GetTrip();
    TripManager* manager = Trip_GetManager();
    return manager != nullptr && view != nullptr ? manager->GetTrip(view->tripId) : nullptr;
}

// The last known position within "Planning\StartLocationTolerance" miles of the stop (0 reads as 1).
bool ProgramIsAtStartLocation(const StopRecord& stop) {
    int32_t lon = 0, lat = 0;
    double course = 0;
    if (GPSData::Instance().GetLastKnownPosition(&lon, &lat, &course) == 0) return false;
    char text[32] = {};
    // 2 miles holds when there is no store or no setting. The text "0.5" gives 0.5, while "0" or
    // "abc" reads as 0 and becomes 1 below.
    double tolerance = 2.0;
    if (ConfigStore* store = GetConfigStore())
        if (store->GetString("Planning", "StartLocationTolerance", text, sizeof text) != 0) tolerance = std::atof(text);
    // Written as a negated comparison so that NaN, which fails every comparison, also falls back
    // to 1.
    if (!(tolerance > 0)) tolerance = 1.0;
    return GeoDistance(lon, lat, stop.Longitude, stop.Latitude, kGeoUnitMiles) < tolerance;
}

int ProgramCurrentLocationStop(StopRecord* out) {
    GpsManager* gps = AppTrip_RunningGpsManager();
    return gps != nullptr ? gps->GetCurrentLocationStop(out) : 0;
}

// Does nothing unless guidance is initialised, has a map and that map has a route drawer, so
// callers need not check for these.
void ProgramUpdateRouteDrawer(int32_t tripId) {
    const GuidanceState* state = GuidanceModule::Instance().IsInitialised() ? Guidance_GetState() : nullptr;
    if (state == nullptr || state->mapId < 1) return;
    MapDrawer* drawer = nullptr;
    if (Map_GetDrawer(state->mapId, RouteDrawer::kName, &drawer) != 0) return;
    if (auto* route = dynamic_cast<RouteDrawer*>(drawer)) route->UpdateTripRoute(tripId, nullptr);
}

constexpr TripOpsServices kProgramServices{&ProgramCountingTrip, &ProgramIsAtStartLocation,
                                           &ProgramCurrentLocationStop, &ProgramUpdateRouteDrawer};
// Never null: it starts at the built-in table and AppTrip_SetServices puts that back for null,
// which is why Services can dereference it unchecked.
std::atomic<const TripOpsServices*> g_services{&kProgramServices};

const TripOpsServices& Services() { return *g_services.load(std::memory_order_acquire); }

int32_t StopCount(const CTrip* trip) { return trip != nullptr ? trip->GetStopCount() : 0; }

bool IsValidIndex(const CTrip* trip, int32_t i) { return i >= 0 && i < StopCount(trip); }

// The stop as the trip holds it; null when out of range or unreadable.
TripStop* ReadStop(const CTrip* trip, int32_t i) { return IsValidIndex(trip, i) ? trip->GetStop(i) : nullptr; }

// Compares the first stop with the last known position, so the answer can change between calls as
// the vehicle moves.
bool StopZeroIsStart(const CTrip* trip) {
    const TripStop* first = ReadStop(trip, 0);
    return first != nullptr && Services().isAtStartLocation(first->stop);
}

bool IsIntermediate(const CTrip* trip, int32_t i) { return i > 0 && i < StopCount(trip) - 1; }

// A number read from the settings that may hold any text: degrees beyond the earth count as none.
int SaveAsGpsTrip(CTrip* trip) {
    CWideString path;
    if (ConfigStore* store = GetConfigStore()) store->GetDirectoryString("LRSaveDir", path, true);
    path.Append(kGpsTripFile);
    trip->SetFileName(path);
    // The save name wins over the file name; the GPS trip goes to its own file whatever the trip had.
    const CWideString kept = trip->SaveFileName();
    // The GPS trip's path stands in as the save name just for this save, and the kept name returns
    // whether or not the save worked. The file name set above is not put back.
    trip->SetSaveFileName(path);
    const int saved = trip->SaveToFile();
    trip->SetSaveFileName(kept);
    return saved;
}

} // namespace

GpsManager* AppTrip_RunningGpsManager() {
    if (!GuidanceModule::Instance().IsInitialised()) return nullptr;
    return Guidance_GetGpsManager();
}

// The table is kept by pointer, so it must outlive its use here, and all four of its functions
// must be set, since they are called without a null check.
void AppTrip_SetServices(const TripOpsServices* services) {
    g_services.store(services != nullptr ? services : &kProgramServices, std::memory_order_release);
}

CTrip* AppTrip_CountingTrip(HubCurrentView* view) { return Services().countingTrip(view); }

int32_t CanAddStops(HubCurrentView* view, int32_t n) {
    // In 64 bits: n comes from the screens and the SDK and may be anything.
    const int64_t total = int64_t(n) + StopCount(AppTrip_CountingTrip(view));
    return total <= kTripStopLimit ? 1 : 0;
}

// Not a pure query: a slot in range whose stop cannot be read is deleted and the route refreshed,
// so later stops move down by one index. The answer is then 0, as for an index out of range.
int32_t ValidateStop(HubCurrentView* view, int32_t i) {
    CTrip* trip = AppTrip_CountingTrip(view);
    if (!IsValidIndex(trip, i)) return 0;
    if (trip->GetStop(i) != nullptr) return 1;
    trip->DeleteStop(i);
    RefreshTripRoute(view);
    return 0;
}

// In a trip of 3 stops, index 2 is last and cannot go down, and index 1 can. Index 0 can only when
// it is not the place the vehicle stands at, because that stop has to remain the origin.
int32_t CanMoveStopDown(HubCurrentView* view, int32_t i) {
    CTrip* trip = AppTrip_CountingTrip(view);
    if (ReadStop(trip, i) == nullptr || StopCount(trip) < 2 || i >= StopCount(trip) - 1) return 0;
    return i == 0 && StopZeroIsStart(trip) ? 0 : 1;
}

// The mirror of CanMoveStopDown: index 1 may not pass stop 0 while stop 0 is the current location.
// The stop above must be readable too, as it is the one that gives way.
int32_t CanMoveStopUp(HubCurrentView* view, int32_t i) {
    CTrip* trip = AppTrip_CountingTrip(view);
    if (i < 1 || ReadStop(trip, i) == nullptr || ReadStop(trip, i - 1) == nullptr || StopCount(trip) < 2) return 0;
    return i == 1 && StopZeroIsStart(trip) ? 0 : 1;
}

int32_t IsStopShown(HubCurrentView* view, int32_t i) {
    CTrip* trip = AppTrip_CountingTrip(view);
    if (!IsIntermediate(trip, i)) return 0;
    const TripStop* stop = trip->GetStop(i);
    return stop != nullptr ? stop->stop.Show : 0;
}

// The origin and the destination cannot be toggled. The change is made on a copy and handed back
// through ReplaceStop, so the trip itself takes in the new record. A Show of 1 becomes 0, and
// anything else becomes 1.
int32_t ToggleStopShown(HubCurrentView* view, int32_t i) {
    CTrip* trip = AppTrip_CountingTrip(view);
    if (!IsIntermediate(trip, i)) return 0;
    const TripStop* held = trip->GetStop(i);
    if (held == nullptr) return 0;
    StopRecord stop = held->stop;
    stop.Show = stop.Show == 1 ? 0 : 1;
    trip->ReplaceStop(i, stop);
    RefreshTripRoute(view);
    return 1;
}

// The origin test comes first, so the only stop of a one-stop trip is the origin. With no trip the
// count is 0, and an index of 1 therefore reads as the destination.
int32_t GetStopKind(HubCurrentView* view, int32_t i) {
    CTrip* trip = AppTrip_CountingTrip(view);
    if (i <= 0) return kStopKindOrigin;
    if (i >= StopCount(trip) - 1) return kStopKindDestination;
    return IsStopShown(view, i) ? kStopKindStop : kStopKindPassThrough;
}

// Failure is -1 and success 0, unlike the neighbouring functions, where 0 means refused. A null
// out just tests whether the stop can be read.
int32_t GetStopDescription(HubCurrentView* view, int32_t i, CWideString* out) {
    const TripStop* stop = ReadStop(AppTrip_CountingTrip(view), i);
    if (stop == nullptr) return -1;
    if (out != nullptr) *out = StopRecord_Describe(&stop->stop, true, false);
    return 0;
}

int32_t DeleteTripStop(HubCurrentView* view, int32_t i) {
    CTrip* trip = AppTrip_CountingTrip(view);
    if (!IsValidIndex(trip, i)) return 0;
    trip->DeleteStop(i);
    RefreshTripRoute(view);
    return 1;
}

// The stop joins the recents even when the trip is missing or full, and the route is refreshed in
// those cases too. Without append it goes right after the origin: A, B with C added becomes A, C,
// B.
int32_t AddTripStop(HubCurrentView* view, const StopRecord& stop, bool append) {
    AddToRecents(stop);
    CTrip* trip = AppTrip_CountingTrip(view);
    int32_t added = 0;
    if (trip != nullptr && trip->GetStopCount() < kTripStopLimit) {
        const int32_t before = trip->GetStopCount();
        // A trip without an origin takes the stop as its first.
        if (append || before == 0) trip->AppendStop(stop);
        else trip->InsertStop(1, stop);
        // The count is compared because the trip may refuse a stop; 1 is answered only when it
        // really grew.
        added = trip->GetStopCount() > before ? 1 : 0;
    }
    RefreshTripRoute(view);
    return added;
}

// From A, B, C, D, index 1 gives A, C, D, B. CanMoveStopDown also proves that the trip and the
// stop exist, so both are used without further checks.
int32_t MoveStopToEnd(HubCurrentView* view, int32_t i) {
    CTrip* trip = AppTrip_CountingTrip(view);
    if (!CanMoveStopDown(view, i)) return 0;
    // Copied by value, because the trip no longer holds this stop when it is added again.
    const StopRecord stop = trip->GetStop(i)->stop;
    trip->DeleteStop(i);
    trip->AppendStop(stop);
    RefreshTripRoute(view);
    return 1;
}

// From A, B, C, D, index 3 gives D, A, B, C, or A, D, B, C when A is the current location. The
// index is at least 1 here, so the delete never removes stop 0 and the target place still exists
// afterwards.
int32_t MoveStopToStart(HubCurrentView* view, int32_t i) {
    CTrip* trip = AppTrip_CountingTrip(view);
    if (!CanMoveStopUp(view, i)) return 0;
    const StopRecord stop = trip->GetStop(i)->stop;
    const int32_t target = StopZeroIsStart(trip) ? 1 : 0;
    trip->DeleteStop(i);
    trip->InsertStop(target, stop);
    RefreshTripRoute(view);
    return 1;
}

int32_t ReturnTrip(HubCurrentView* view) {
    CTrip* trip = AppTrip_CountingTrip(view);
    if (trip == nullptr) return 0;
    StopRecord here, back;
    ResetStopRecord(&here);
    // The stored point snapped to its road by the geocoder.
    ProgramDemoSources sources;
    // Both stops are made before the trip is cleared, so a failure of either leaves the trip as it
    // was.
    if (Services().currentLocationStop(&here) <= 0 || ReturnTrip_MakeStop(sources, &back) <= 0) return 0;
    trip->ClearStops();
    trip->AppendStop(here);
    trip->AppendStop(back);
    SaveAsGpsTrip(trip);
    return 1;
}

CWideString GetDistanceUnitText() {
    Language* language = GetLanguage();
    const bool km = GetDistanceUnits() == 1;
    // Without a language object the bare unit text below is used untranslated.
    if (language != nullptr) return language->TranslateToString(km ? "km" : "mi");
    CWideString text;
    text.Append(km ? u"km" : u"mi");
    return text;
}

// Unlike IsStopShown this also looks at the origin and the destination. The two are not opposites:
// for a stop that cannot be read both answer 0.
int32_t IsPassThroughStop(HubCurrentView* view, int32_t i) {
    const TripStop* stop = ReadStop(AppTrip_CountingTrip(view), i);
    return stop != nullptr && stop->stop.Show == 0 ? 1 : 0;
}

// The event goes out even without a view; only the drawer needs the view's trip id.
void RefreshTripRoute(HubCurrentView* view) {
    if (CEventBus* bus = GetEventBus()) {
        CodeValueEventPayload payload(kRouteRefreshCode, 0);
        bus->Send(kEventRoutePhase, &payload);
    }
    if (view != nullptr) Services().updateRouteDrawer(view->tripId);
}

void AddToRecents(const StopRecord& stop) {
    StopList* recents = StopList_Get(StopList::kRecents);
    if (recents == nullptr) return;
    const int32_t at = recents->AddStop(stop, true, true);
    // The list answers 0 also when it refused the stop: it was taken only when the stop at that place
    // is this one.
    StopRecord held;
    if (recents->GetStop(at, &held) && StopRecord_Compare(&held, &stop) == 0) recents->SetStopCode(at, kStopCodeOrdinary);
}

// Answers 1 on every path, so the result does not tell whether a track was requested. That happens
// only with the setting on and a counting trip present.
int32_t CreateFullGPSDemoFile(HubCurrentView* view) {
    ConfigStore* store = GetConfigStore();
    if (store == nullptr || store->GetInt("User Settings", "CreateFullGPSDemoFile") == 0) return 1;
    CTrip* trip = AppTrip_CountingTrip(view);
    if (trip == nullptr) return 1;
    CWideString path;
    store->GetDirectoryString("LRGPSSaveDir", path, true);
    path.Append(kDemoTrackFile);
    TripApi_MakeRouteTrack(trip->Id(), path.GetBuffer(), nullptr);
    return 1;
}
