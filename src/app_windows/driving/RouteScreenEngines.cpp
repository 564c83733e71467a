/*
 * Default answers to what the route screens ask, each forwarded to the module that owns the data.
 * GetRouteScreenEngines hands out the installed object or a built-in default, and callers go
 * through virtual methods, so an installed subclass can replace single answers. Nothing is cached
 * between calls: trip, map, drawer and GPS manager are looked up anew each time, and where a
 * lookup finds nothing the method returns a neutral value or does nothing. Two trips are in play,
 * the current view's trip, which the stop methods read and edit, and the active trip, which is
 * routed and zoomed to.
 */
#include "app_windows/driving/RouteScreenEngines.h"

#include <atomic>

#include "alert/AlertMgr.h"
#include "app/AppHub.h"
#include "app/AppTripOps.h"
#include "app_windows/driving/NavScreenController.h"
#include "app_windows/driving/RoutePreview.h"
#include "app_windows/driving/TripSummary.h"
#include "app_windows/driving/TurnListModel.h"
#include "dqorutil/ProgressHandle.h"
#include "geocode/address/StopSnap.h"
#include "gpsdata/GPSData.h"
#include "grfxengine/qorsurfacemgr_common/CQorSurfaceMgr.h"
#include "guidance/GuidanceModule.h"
#include "guidance/GuidanceState.h"
#include "guidance/gpsmanager/GpsManager.h"
#include "map/MapControl.h"
#include "map/MapModule.h"
#include "map/RouteDrawer.h"
#include "msg/MsgOptions.h"
#include "poi/POIModule.h"
#include "poi/POISetManager.h"
#include "stopmgr/StopList.h"
#include "stopmgr/StopListModule.h"
#include "stopmgr/StopTexts.h"
#include "trip/CTrip.h"
#include "trip/TripManager.h"
#include "trip/TripModule.h"
#include "trip/TripStop.h"
#include "widgets/GuiRoot.h"

namespace {

// The progress the route calculation screen's progress display follows.
constexpr const char* kRouteProgressName = "PreviewRouteCalculation";
// Progress steps of one leg of the route run.
constexpr int32_t kProgressStepsPerLeg = 21;
constexpr int32_t kNoLink = -1;
constexpr const char16_t* kOtherCategoryIcon = u"cat_poi_other_2d";
// The SDK messages that answer a live route request.
constexpr uint32_t kLiveRouteReplies[] = {0xF1000309, 0xF100030F, 0xF100031A};

std::atomic<RouteScreenEngines*> g_engines{nullptr};

// Goes from the hub's view to its trip id and from there to the manager's trip. Null when the hub,
// the view, the manager or the trip is missing, so callers must test the result. The pointer
// belongs to the manager and is used only within the calling method.
CTrip* CurrentViewTrip() {
    AppHub* hub = PeekAppHub();
    HubCurrentView* view = hub != nullptr ? hub->GetCurrentView() : nullptr;
    TripManager* manager = Trip_GetManager();
    return view != nullptr && manager != nullptr ? manager->GetTrip(view->tripId) : nullptr;
}

// Without a hub a null view is passed on and AppTrip_CountingTrip decides the answer; callers test
// the result for null.
CTrip* ActiveTrip() {
    AppHub* hub = PeekAppHub();
    return AppTrip_CountingTrip(hub != nullptr ? hub->GetCurrentView() : nullptr);
}

// The application map: the hub's, else the one guidance draws on.
int32_t ApplicationMapId() {
    AppHub* hub = PeekAppHub();
    // Only ids above 0 count as a map. If guidance is not initialised or has no state either, the
    // answer is -1.
    if (hub != nullptr && hub->CurrentMapId() > 0) return hub->CurrentMapId();
    const GuidanceState* state = GuidanceModule::Instance().IsInitialised() ? Guidance_GetState() : nullptr;
    return state != nullptr ? state->mapId : -1;
}

RouteDrawer* ApplicationRouteDrawer() {
    if (!MapModule::Instance().IsInitialised()) return nullptr;
    MapDrawer* drawer = nullptr;
    if (Map_GetDrawer(ApplicationMapId(), RouteDrawer::kName, &drawer) != 0) return nullptr;
    // The drawer is found by name, so the cast checks its real type; a drawer of another type
    // gives null, just like a failed lookup.
    return dynamic_cast<RouteDrawer*>(drawer);
}

CQorSurfaceMgr* SurfaceManager() {
    GuiRoot* root = GetGuiRoot();
    return root != nullptr ? root->SurfaceManager() : nullptr;
}

} // namespace

RouteScreenEngines& GetRouteScreenEngines() {
    // Built on the first call and kept until the program ends, so references to the default stay
    // valid.
    static RouteScreenEngines defaults;
    RouteScreenEngines* installed = g_engines.load(std::memory_order_acquire);
    return installed != nullptr ? *installed : defaults;
}

void SetRouteScreenEngines(RouteScreenEngines* engines) {
    // The object is not owned: the installer must keep it alive until another one or null is
    // installed. The release store pairs with the acquire load in GetRouteScreenEngines, so a
    // reader that sees the pointer also sees the finished object.
    g_engines.store(engines, std::memory_order_release);
}

bool RouteScreenEngines::HasCurrentViewTrip() {
    return CurrentViewTrip() != nullptr;
}

// 0 stands both for an empty trip and for no trip; HasCurrentViewTrip tells the two apart.
int32_t RouteScreenEngines::CurrentViewStopCount() {
    const CTrip* trip = CurrentViewTrip();
    return trip != nullptr ? trip->GetStopCount() : 0;
}

bool RouteScreenEngines::CurrentViewStop(int32_t index, StopRecord* out) {
    const CTrip* trip = CurrentViewTrip();
    const TripStop* stop = trip != nullptr ? trip->GetStop(index) : nullptr;
    // On failure out is left untouched.
    if (stop == nullptr || out == nullptr) return false;
    StopRecord_Copy(out, &stop->stop);
    return true;
}

bool RouteScreenEngines::ReplaceCurrentViewStop(int32_t index, const StopRecord& stop) {
    CTrip* trip = CurrentViewTrip();
    return trip != nullptr && trip->ReplaceStop(index, stop) > 0;
}

bool RouteScreenEngines::InsertCurrentViewStop(int32_t index, const StopRecord& stop) {
    CTrip* trip = CurrentViewTrip();
    return trip != nullptr && trip->InsertStop(index, stop) > 0;
}

int32_t RouteScreenEngines::CurrentViewOption(int32_t id) {
    const CTrip* trip = CurrentViewTrip();
    return trip != nullptr ? trip->GetOption(id) : -1;
}

void RouteScreenEngines::ClearCongestionZonePermission() {
    if (CTrip* trip = CurrentViewTrip()) trip->SetCongestionZonesAvoided(0);
}

// Works in a fixed order: stops are matched to roads, the progress range is set from the number of
// legs, then the route is run. Without an active trip it returns -1, which callers see as a failed
// calculation.
int32_t RouteScreenEngines::RunActiveRoute() {
    CTrip* trip = ActiveTrip();
    if (trip == nullptr) return -1;
    // Stops that name no road link yet (typed or picked places) are put on their nearest road first.
    for (int32_t i = 0; i < trip->GetStopCount(); ++i) {
        const TripStop* stop = trip->GetStop(i);
        // A stop is skipped only when both its grid and its link are set; if either one is -1 it
        // is snapped.
        if (stop == nullptr || (stop->stop.Grid[0] != kNoLink && stop->stop.Link[0] != kNoLink)) continue;
        StopRecord snapped;
        StopRecord_Copy(&snapped, &stop->stop);
        // Snapping writes to a copy, and the trip's stop is replaced only on success. A stop with
        // no road found keeps its old record and the run still goes ahead.
        if (Geo_SnapStopToRoad(snapped.Longitude, snapped.Latitude, 0, &snapped) > 0)
            trip->ReplaceStop(i, snapped);
    }
    // Must stay in scope until RunRoute returns, because the run reports through its address.
    ProgressHandle progress(kRouteProgressName);
    const int32_t legs = trip->GetStopCount() - 1;
    // Three stops make 2 legs and a range of 42. One stop gives 0 legs and an empty trip gives -1;
    // both set the range to 0.
    progress.SetRange(legs > 0 ? legs * kProgressStepsPerLeg : 0);
    return trip->RunRoute(&progress, false, false);
}

void RouteScreenEngines::BuildTurnList() {
    if (TurnListModel* model = TurnListModel::Get()) model->Build();
}

int32_t RouteScreenEngines::TripDistanceAndTime(double* distance, int32_t* hours, int32_t* minutes) {
    return GetTripDistanceAndTime(distance, hours, minutes);
}

CWideString RouteScreenEngines::TripSummary() {
    CWideString text;
    return FormatTripSummary(text);
}

void RouteScreenEngines::AddActiveRouteToMap() {
    const CTrip* trip = ActiveTrip();
    if (trip == nullptr || !MapModule::Instance().IsInitialised()) return;
    Map_AddTripRoute(ApplicationMapId(), trip->Id(), nullptr);
}

void RouteScreenEngines::AddOrUpdateActiveRoute() {
    RouteDrawer* drawer = ApplicationRouteDrawer();
    const CTrip* active = ActiveTrip();
    if (drawer == nullptr || active == nullptr) return;
    // The lookup decides between adding and refreshing, so a route the drawer already has is not
    // added a second time.
    if (drawer->FindRoute(active->Id()) == nullptr) {
        drawer->AddTripRoute(active->Id(), nullptr);
    } else if (const CTrip* current = CurrentViewTrip()) {
        drawer->UpdateTripRoute(current->Id(), nullptr);
    }
}

// Unlike AddOrUpdateActiveRoute this never adds a route and does not check whether the drawer has
// the trip.
void RouteScreenEngines::UpdateCurrentViewRoute() {
    RouteDrawer* drawer = ApplicationRouteDrawer();
    const CTrip* current = CurrentViewTrip();
    if (drawer != nullptr && current != nullptr) drawer->UpdateTripRoute(current->Id(), nullptr);
}

void RouteScreenEngines::ZoomToActiveRoute() {
    const CTrip* trip = ActiveTrip();
    if (trip != nullptr && MapModule::Instance().IsInitialised())
        Map_ZoomToRoute(ApplicationMapId(), trip->Id());
}

void RouteScreenEngines::RequestMapRedraw() {
    if (MapModule::Instance().IsInitialised()) Map_Refresh(ApplicationMapId());
}

void RouteScreenEngines::ZoomToFirstStop() {
    const CTrip* trip = ActiveTrip();
    const TripStop* stop = trip != nullptr ? trip->GetStop(0) : nullptr;
    if (stop != nullptr && MapModule::Instance().IsInitialised())
        Map_ZoomToStop(ApplicationMapId(), &stop->stop);
}

bool RouteScreenEngines::HasFix() {
    GpsQuality quality{};
    GPSData::Instance().GetFixQuality(&quality);
    // A kind of 0 means no fix; 1 and above count as one.
    return quality.fixKind >= 1;
}

bool RouteScreenEngines::HasLastFix() {
    LastFix* last = GPSData::Instance().GetLastFix();
    // Both outputs are null because only the existence of a position is asked for, not its value.
    return last != nullptr && last->Get(nullptr, nullptr) != 0;
}

bool RouteScreenEngines::CurrentPosition(int32_t* longitude, int32_t* latitude) {
    // GetPosition takes latitude first, while this method takes longitude first. The swapped
    // arguments are needed; passing them straight through would exchange the coordinates.
    return GPSData::Instance().GetPosition(latitude, longitude, nullptr) != 0;
}

bool RouteScreenEngines::CurrentLocationStop(StopRecord* stop) {
    GpsManager* gps = Guidance_GetGpsManager();
    return gps != nullptr && gps->GetCurrentLocationStop(stop) > 0;
}

void RouteScreenEngines::RaiseReturnTripFlag() {
    if (GpsManager* gps = Guidance_GetGpsManager()) gps->SetReturnTripPending(true);
}

// The leading :: in the call picks the free function from RoutePreview.h. Without it the name
// would resolve to this method, which would call itself without end.
void RouteScreenEngines::GoToWizardStop(bool keepOutOfFavourites, bool insertAsNext) {
    ::GoToWizardStop(keepOutOfFavourites, insertAsNext);
}

bool RouteScreenEngines::SnapAndNameStreet(int32_t longitude, int32_t latitude, StopRecord* stop) {
    return Geo_SnapStopAndNameStreet(longitude, latitude, stop) > 0;
}

bool RouteScreenEngines::FindFavourite(uint8_t code, StopRecord* out) {
    StopList* favourites = StopList_Get(StopList::kFavorites);
    if (favourites == nullptr) return false;
    const int32_t at = favourites->FindByCode(code);
    // Index 0 is a valid hit, so only a negative index means that no favourite has the code.
    return at >= 0 && favourites->GetStop(at, out) != 0;
}

int32_t RouteScreenEngines::AddToStopList(int32_t list, const StopRecord& stop, bool front) {
    StopList* target = StopList_Get(list);
    return target != nullptr ? target->AddStop(stop, front, true) : -1;
}

void RouteScreenEngines::SetStopListCode(int32_t list, int32_t index, uint8_t code) {
    if (StopList* target = StopList_Get(list)) target->SetStopCode(index, code);
}

CWideString RouteScreenEngines::CategoryIcon(uint16_t category) {
    POISetManager* places = POIModule::Instance().GetManager();
    // A missing place manager and a category without a picture both give an empty name here, and
    // the fallback below covers both, so the result is never empty.
    CWideString icon = places != nullptr ? places->GetCategoryIcon(category) : CWideString();
    if (icon.IsEmpty()) icon.Assign(kOtherCategoryIcon);
    return icon;
}

CWideString RouteScreenEngines::DescribeStop(const StopRecord& stop) {
    return StopRecord_Describe(&stop, false, false);
}

bool RouteScreenEngines::AskCongestionZone() {
    NavScreenController* controller = NavScreenController::Get();
    // Without a controller no question is asked and the answer is false, the same as when the user
    // does not choose to avoid the zone.
    return controller != nullptr && controller->CheckCongestionZone();
}

void RouteScreenEngines::ShowPendingWarnings() {
    NavScreenController* controller = NavScreenController::Get();
    if (controller == nullptr) return;
    // In this order, each on the bits as the one before left them.
    if (controller->PendingWarnings() & PendingWarning::kRestrictedDestination)
        controller->ShowRestrictedDestination();
    // The bits are read again instead of being kept from the first test, so a change made while
    // the earlier warning was shown takes effect here.
    if (controller->PendingWarnings() & PendingWarning::kRestrictedRoad) controller->ShowRestrictedAhead();
    if (controller->PendingWarnings() & PendingWarning::kRouteFailed) controller->ShowRouteCalcFailure();
}

void RouteScreenEngines::ResetTrafficRouteAlerts() {
    AlertType* traffic = AlertMgr_GetAlertType(AlertTypeIndex::kTraffic);
    if (traffic == nullptr) return;
    traffic->ResetAll();
    traffic->ClearEvents();
}

// The live-service module is not in the program yet: there is nothing to start, only the handlers of
// its route replies to drop.
void RouteScreenEngines::DropLiveRouteHandlers() {
    for (uint32_t id : kLiveRouteReplies)
        MsgOptions_SetHandler(id, nullptr);
}

// The flow-traffic service keeps no route request of its own yet: there is nothing to forget.

void RouteScreenEngines::ResetFlowRouteRequest() {}

CWideString RouteScreenEngines::RequestLiveRouteImage(int32_t, int32_t) {
    return CWideString();
}

// Without a GUI root or surface manager this and ReleaseMainLayer do nothing, so callers can pair
// the two without testing for a screen first.
void RouteScreenEngines::HoldMainLayer() {
    if (CQorSurfaceMgr* manager = SurfaceManager()) manager->HoldMainLayer();
}

void RouteScreenEngines::ReleaseMainLayer() {
    if (CQorSurfaceMgr* manager = SurfaceManager()) manager->ReleaseMainLayer();
}
