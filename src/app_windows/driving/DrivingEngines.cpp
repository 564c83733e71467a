/*
 * Answers the driving screens' questions and carries out their requests by calling guidance, the
 * navigator, the GPS receivers, the map, the trips, the alerts and the configuration. Screens
 * reach it through GetDrivingEngines, which hands out an installed object or a built-in default.
 * Modules are looked up anew at the call, and one that is not running gives a neutral answer such
 * as 0, -1, false or an empty text. Two trips are in play: the one planned on the screens and
 * guidance's own, which the demonstration methods load, fill and route; DrivingActiveTrip chooses
 * between them.
 */
#include "app_windows/driving/DrivingEngines.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "alert/AlertMgr.h"
#include "alert/AlertType.h"
#include "alert/TrafficEvent.h"
#include "app/AppEventHandler.h"
#include "app/AppHub.h"
#include "app/AppTripOps.h"
#include "app/QorAppContainer.h"
#include "app_windows/driving/DrivingInfoEngines.h"
#include "app_windows/driving/MapControls.h"
#include "app_windows/driving/NavDlg.h"
#include "app_windows/driving/NavPanelInfo.h"
#include "app_windows/driving/TripSummary.h"
#include "app_windows/driving/TurnListModel.h"
#include "config/ConfigStore.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CEventPayload.h"
#include "dqorutil/CFileSystem.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/WideLiteral.h"
#include "geocode/AddressGeocoding.h"
#include "geocode/GeoContext.h"
#include "geocode/GeoContextList.h"
#include "geocode/GeoModule.h"
#include "geocode/address/StopSnap.h"
#include "gpsdata/GPSData.h"
#include "gpsdata/GpsTrackPlayback.h"
#include "grfxengine/GrfxEngineModule.h"
#include "grfxengine/qorsurfacemgr_common/CQorSurfaceMgr.h"
#include "grid/GridIndex.h"
#include "grid/GridRef.h"
#include "grid/LinkBaseRecord.h"
#include "link/CleanupMatches.h"
#include "grid/GridModule.h"
#include "guidance/GpsDemoPlayer.h"
#include "guidance/GuidanceModule.h"
#include "guidance/GuidanceState.h"
#include "guidance/Itinerary.h"
#include "guidance/Navigator.h"
#include "guidance/gpsmanager/GpsManager.h"
#include "link/NearestLink.h"
#include "map/MapControl.h"
#include "map/MapInstance.h"
#include "msg/MsgTracking.h"
#include "map/MapInstanceList.h"
#include "grfxengine/StyleSheet.h"
#include "map/MapModule.h"
#include "map/MapView.h"
#include "map/RouteDrawer.h"
#include "poi/POISetManager.h"
#include "region/RegionCodes.h"
#include "region/RegionModule.h"
#include "region/RegionTables.h"
#include "speech/SpeechModule.h"
#include "speech/SpeechPlayer.h"
#include "stopmgr/StopList.h"
#include "stopmgr/StopListModule.h"
#include "trip/CTrip.h"
#include "trip/TripApi.h"
#include "trip/TripManager.h"
#include "trip/TripModule.h"
#include "trip/TripOptions.h"
#include "trip/TripStop.h"
#include "widgets/GuiRoot.h"

namespace {

// Sounds of the driving screen go through the speech queue after what is being said.
constexpr int32_t kSoundMode = 3;
// A road's country is the low byte of its jurisdiction word.
constexpr int32_t kJurisdictionByte = 0xFF;

// Null means that the default object is in force. The pointer is not owned: whoever installs an
// object keeps it alive while it is installed. The release store and acquire load let a reader on
// another thread see the object fully built.
std::atomic<DrivingEngines*> g_engines{nullptr};

GpsManager* RunningGps() {
    return AppTrip_RunningGpsManager();
}

// The module is asked first, so the state is not requested before guidance has been initialised.
// Callers take null as "guidance is not running".
GuidanceState* RunningState() {
    return GuidanceModule::Instance().IsInitialised() ? Guidance_GetState() : nullptr;
}

CTrip* ActiveTrip() {
    return DrivingActiveTrip();
}

// Country codes of the region tables run below this.

using wideliteral::Wide;

// True for the setting value 1 alone; a missing store or another value gives false.
bool Metric() {
    ConfigStore* store = GetConfigStore();
    return store != nullptr && store->GetInt("User Settings", "DistUnits") == 1;
}

// The map guidance draws on, or -1 without guidance. Several callers pass the -1 straight on as a
// map id.
int32_t GuidanceMapId() {
    const GuidanceState* state = RunningState();
    return state != nullptr ? state->mapId : -1;
}

} // namespace

// A trip needs two stops to count as a drive. With one planned stop and three guided ones the
// guided trip is returned; when neither has two, the planned one comes back, so the result may be
// null or have too few stops.
CTrip* DrivingActiveTrip() {
    AppHub* hub = PeekAppHub();
    CTrip* planned = AppTrip_CountingTrip(hub != nullptr ? hub->GetCurrentView() : nullptr);
    if (planned != nullptr && planned->GetStopCount() >= 2) return planned;
    // A trip resumed at start, or sent by an SDK client, lives in guidance's own trip while the screens
    // plan none: the screen said "No destination" while that trip was driven.
    GpsManager* gps = AppTrip_RunningGpsManager();
    CTrip* guided = gps != nullptr ? gps->GetTrip() : nullptr;
    return guided != nullptr && guided->GetStopCount() >= 2 ? guided : planned;
}

// The default is built on the first call and lives until the program ends, so the reference to it
// stays valid. One to an installed object is only good for that object's lifetime.
DrivingEngines& GetDrivingEngines() {
    static DrivingEngines defaults;
    DrivingEngines* installed = g_engines.load(std::memory_order_acquire);
    return installed != nullptr ? *installed : defaults;
}

void SetDrivingEngines(DrivingEngines* engines) {
    g_engines.store(engines, std::memory_order_release);
}

// The payload lives on the stack, so its pointer must not be kept after SendEvent returns. Sending
// goes through the object in force, not straight to the event bus.
void SendDrivingEventValue(uint32_t id, uint32_t value) {
    ValueEventPayload payload(value);
    GetDrivingEngines().SendEvent(id, &payload);
}

void SendDrivingEventCodeValue(uint32_t id, uint32_t code, uint32_t value) {
    CodeValueEventPayload payload(code, value);
    GetDrivingEngines().SendEvent(id, &payload);
}

bool DrivingEngines::HasGpsManager() {
    return RunningGps() != nullptr;
}

void DrivingEngines::RunGuidanceTick(GuidanceTick* tick) {
    if (tick == nullptr) return;
    // Cleared before the manager is looked up, so the caller gets an all-zero tick even when there
    // is no manager. GuidanceTick must therefore stay a type for which zero bytes are a valid
    // empty value.
    std::memset(static_cast<void*>(tick), 0, sizeof *tick);
    // The tick is what starts guidance in the program: the driving screen is its first user.
    if (GpsManager* gps = Guidance_GetGpsManager()) gps->Update(tick);
}

bool DrivingEngines::WantsDrivingTick(int32_t status) {
    GpsManager* gps = RunningGps();
    // A running manager decides alone. Without one, statuses 0, 1 and 3 give false, while -1, 2
    // and 4 give true.
    if (gps != nullptr) return gps->UseExtrapolation(status) != 0;
    // Without a manager the answer the manager would give for the statuses that need nothing of it.
    return status < 0 || status == 2 || status > 3;
}

// 0 is also the answer without a manager, and 0 is the driving mode. A caller that must tell the
// two apart has to ask HasGpsManager or NavigatorTripRouted as well, as the detour menu does with
// the latter.
int32_t DrivingEngines::GuidanceMode() {
    GpsManager* gps = RunningGps();
    return gps != nullptr ? gps->GuidanceMode() : 0;
}

void DrivingEngines::SetGuidanceMode(int32_t mode) {
    if (GpsManager* gps = Guidance_GetGpsManager()) gps->SetGuidanceMode(mode);
}

int32_t DrivingEngines::GpsTripId() {
    GpsManager* gps = RunningGps();
    return gps != nullptr ? gps->TripId() : -1;
}

void DrivingEngines::UpdateBacklightRequirement() {
    if (GpsManager* gps = RunningGps()) gps->UpdateBacklightRequirement(false);
}

bool DrivingEngines::IsDaytime() {
    // Without guidance running there is no position to ask the sun about: day.
    GpsManager* gps = RunningGps();
    // The result is turned round on purpose: no manager counts as day, and only a manager that
    // answers 0 gives night.
    return gps == nullptr || gps->IsDaytime() != 0;
}

void DrivingEngines::SetFraming(int32_t framing) {
    if (GuidanceState* state = RunningState()) state->SetViewMode(framing);
}

void DrivingEngines::ResumeVehicleTracking() {
    if (GuidanceState* state = RunningState()) state->holdView = 0;
}

bool DrivingEngines::FollowingRoute() {
    GpsManager* gps = RunningGps();
    return gps != nullptr && gps->FollowingRoute();
}

void DrivingEngines::SetFollowingRoute(bool on) {
    if (GpsManager* gps = RunningGps()) gps->SetFollowRoute(on);
}

void DrivingEngines::ResetGuidanceProgress() {
    if (GpsManager* gps = RunningGps()) gps->ResetGuidance();
}

void DrivingEngines::DiscardDirections() {
    if (!GuidanceModule::Instance().IsInitialised()) return;
    if (Navigator* navigator = Guidance_GetNavigator()) navigator->DiscardDirections();
}

void DrivingEngines::SetNorthUpFollow() {
    if (GuidanceState* state = RunningState()) state->headingUp = 0;
}

int32_t DrivingEngines::PositionCount() {
    GpsManager* gps = RunningGps();
    return gps != nullptr ? gps->tick.flaggedFixes : 0;
}

// -1.0 stands for "no maneuver ahead or no guidance". A failed query gives -1.0 too, whatever it
// may have written to the local distance.
double DrivingEngines::DistanceToNextManeuver() {
    const GuidanceState* state = RunningState();
    double distance = -1.0;
    if (state == nullptr || state->GetNextManeuverDistance(&distance) == 0) return -1.0;
    return distance;
}

int32_t DrivingEngines::ArrowImageOf(int32_t maneuver) {
    return Guidance_GetArrowImage(maneuver);
}

void DrivingEngines::SetSlowVehicle(bool on) {
    if (GuidanceState* state = RunningState()) state->SetPedestrianMode(on);
}

// Looks at the navigator's trip, not at the one planned on the screens, so a planned route that
// guidance has not taken over does not count.
bool DrivingEngines::NavigatorTripRouted() {
    if (!GuidanceModule::Instance().IsInitialised()) return false;
    const Navigator* navigator = Guidance_GetNavigator();
    const CTrip* trip = navigator != nullptr ? navigator->GetTrip() : nullptr;
    return trip != nullptr && trip->IsRouted();
}

void DrivingEngines::RefreshGuidance() {
    if (GpsManager* gps = RunningGps()) gps->RefreshGuidance();
}

bool DrivingEngines::PositionKnown() {
    int32_t lon = 0, lat = 0;
    double course = 0.0;
    return GpsData_GetPositionOrLast(&lon, &lat, &course, 1) != 0;
}

int32_t DrivingEngines::GpsTripStopCount() {
    GpsManager* gps = RunningGps();
    const CTrip* trip = gps != nullptr ? gps->GetTrip() : nullptr;
    return trip != nullptr ? trip->GetStopCount() : 0;
}

namespace {

// Null has several causes: the map module is down, it has no instance list, or guidance has no map
// in that list. MapDragged and MapViewFrame then answer false.
MapInstance* GuidanceMap() {
    MapModule& map = MapModule::Instance();
    if (!map.IsInitialised()) return nullptr;
    MapInstanceList* list = map.GetMapInstanceList();
    return list != nullptr ? list->GetById(GuidanceMapId()) : nullptr;
}

} // namespace

bool DrivingEngines::MapDragged() {
    const MapInstance* map = GuidanceMap();
    return map != nullptr && map->Dragged();
}

bool DrivingEngines::MapViewFrame(double* latitude, double* longitude, double* width, double* height) {
    const MapInstance* map = GuidanceMap();
    const MapView* view = map != nullptr ? map->View() : nullptr;
    GeoPoint centre{};
    // GetCenter reports success with 0. The four outputs are written only after this line, so the
    // caller's values survive a failure.
    if (view == nullptr || map->GetCenter(&centre) != 0) return false;
    // The rectangle is in micro-degrees: edges at 10000000 and 10250000 give a width of 0.25
    // degrees. The absolute value makes the size independent of which edge is the larger.
    const Rect& visible = view->VisibleRect();
    *latitude = centre.y * 1e-6;
    *longitude = centre.x * 1e-6;
    *width = std::fabs(double(visible.right) - double(visible.left)) * 1e-6;
    *height = std::fabs(double(visible.top) - double(visible.bottom)) * 1e-6;
    return true;
}

bool DrivingEngines::FixPosition(double* latitude, double* longitude) {
    GPSData& gps = GPSData::Instance();
    GpsQuality quality{};
    gps.GetFixQuality(&quality);
    int32_t lat = 0, lon = 0;
    double course = 0.0;
    // A stored position without a current fix is refused. GetPosition takes latitude first here,
    // whereas GpsData_GetPositionOrLast in PositionKnown takes longitude first; mixing them up
    // would swap the axes.
    if (quality.fixKind <= 0 || gps.GetPosition(&lat, &lon, &course) == 0) return false;
    // The store keeps signed micro-degrees: south and west are already negative.
    *latitude = lat * 1e-6;
    *longitude = lon * 1e-6;
    return true;
}

// Guidance's own trip, whatever the screens have planned; null without a running manager. The
// demonstration methods below load, clear and route this trip.
CTrip* GpsTrip() {
    GpsManager* gps = RunningGps();
    return gps != nullptr ? gps->GetTrip() : nullptr;
}

// The cast gives null when the receiver is missing or is of another type, so only a track being
// played is affected. PauseReceiver works the same way.
void DrivingEngines::UnpauseReceiver() {
    if (auto* track =
            dynamic_cast<GpsTrackPlayback*>(GPSData::Instance().FindReceiver(kReceiverTrackPlayback)))
        track->SetPaused(false);
}

void DrivingEngines::PauseReceiver() {
    if (auto* track =
            dynamic_cast<GpsTrackPlayback*>(GPSData::Instance().FindReceiver(kReceiverTrackPlayback)))
        track->SetPaused(true);
}

double DrivingEngines::DemoSpeed() {
    return GPSData::Instance().GetPlaybackSpeedFactor();
}

void DrivingEngines::SetDemoSpeed(double speed) {
    GPSData::Instance().SetPlaybackSpeedFactor(speed);
}

void DrivingEngines::JumpDemo(int32_t kind, double percent, bool track) {
    if (GuidanceState* state = RunningState()) state->MoveAlongRoute(kind, percent, track);
}

void DrivingEngines::ReloadGpsTrip() {
    TripApi_LoadGpsTrip(ActiveTripId());
}

bool DrivingEngines::ReceiverNeedsReopen() {
    return GPSData::Instance().NeedsReopen() == 1;
}

void DrivingEngines::ReopenReceiver() {
    GPSData::Instance().ReopenConfiguredReceiver();
}

void DrivingEngines::ReloadMapData() {
    MapModule& map = MapModule::Instance();
    if (map.IsInitialised()) map.ReloadMapData();
}

// The option is written before the icon is refreshed, since the refresh is there to show the new
// type. Without an active trip neither step is taken.
void DrivingEngines::SetActiveTripVehicleAuto() {
    const int32_t id = ActiveTripId();
    if (id < 0) return;
    TripApi_SetOption(id, TripOption::kVehicleType, 0);
    if (NavDlg* dlg = NavDlg::Peek()) dlg->RefreshVehicleIcon();
}

void DrivingEngines::HoldMainLayer() {
    GuiRoot* root = GetGuiRoot();
    if (root != nullptr && root->SurfaceManager() != nullptr) root->SurfaceManager()->HoldMainLayer();
}

void DrivingEngines::ReleaseMainLayer() {
    GuiRoot* root = GetGuiRoot();
    if (root != nullptr && root->SurfaceManager() != nullptr) root->SurfaceManager()->ReleaseMainLayer();
}

void DrivingEngines::ShowDrivingScreen() {
    if (NavDlg* dlg = NavDlg::GetInstance()) dlg->ShowDrivingScreen();
}

// -1.0 means that no distance is known, so 0.0 stays free for a vehicle at its destination.
double DrivingEngines::DistanceToDestination() {
    GpsManager* manager = GuidanceModule::Instance().IsInitialised() ? Guidance_GetGpsManager() : nullptr;
    return manager != nullptr ? manager->GetDestinationDistance() : -1.0;
}

void DrivingEngines::RestartRouteDemo() {
    Guidance_RestartRouteDemo();
}

bool DrivingEngines::StartRouteDemoPlayer() {
    return GPSData::Instance().StartRouteDemo(GpsTripId(), 0) != 0;
}

void DrivingEngines::RestoreReceiver() {
    GPSData::Instance().SelectConfiguredReceiver();
}

void DrivingEngines::ClearGpsTripStops() {
    if (CTrip* trip = GpsTrip()) trip->ClearStops();
}

// Draws on guidance's map, and RemoveTripRoute takes the route off that same map. The detour
// preview instead uses PreviewMapId, which can be another map.
void DrivingEngines::DrawTripRoute(int32_t tripId) {
    MapModule& map = MapModule::Instance();
    if (!map.IsInitialised()) return;
    TripRouteOptions options;
    options.reserved0 = 0;
    options.showMarkers = 1;
    options.minZoomLevel = 1;
    options.reserved1 = 12;
    options.showStops = 3;
    MapControl_AddTripRoute(map, GuidanceMapId(), tripId, &options);
}

void DrivingEngines::RemoveTripRoute(int32_t tripId) {
    MapModule& map = MapModule::Instance();
    if (map.IsInitialised()) MapControl_RemoveTripRoute(map, GuidanceMapId(), tripId);
}

void DrivingEngines::RedrawMapFully() {
    if (MapModule::Instance().IsInitialised()) Map_Refresh(GuidanceMapId());
}

void DrivingEngines::WriteFullGpsDemoFile() {
    AppHub* hub = PeekAppHub();
    CreateFullGPSDemoFile(hub != nullptr ? hub->GetCurrentView() : nullptr);
}

void DrivingEngines::ShowWaitCursor(bool on) {
    GuiRoot* root = GetGuiRoot();
    if (root != nullptr && root->SurfaceManager() != nullptr) root->SurfaceManager()->ShowWaitCursor(on);
}

CWideString DrivingEngines::DemoDirectory() {
    CWideString folder;
    ConfigStore* store = GetConfigStore();
    if (store != nullptr) store->GetDirectoryString("GPSDemoDir", folder, true);
    return folder;
}

// A country that is listed in the tables but not marked present gives false, as does an unknown
// code. GroupPresent applies the same rule to regions.
bool DrivingEngines::CountryPresent(int32_t code) {
    if (!RegionModule::Instance().IsInitialised()) return false;
    const region::RegionTables* tables = GetRegionTables();
    const region::CountryRecord* country = tables != nullptr ? tables->Country(code) : nullptr;
    return country != nullptr && country->present;
}

bool DrivingEngines::GroupPresent(int32_t group) {
    if (!RegionModule::Instance().IsInitialised()) return false;
    const region::RegionTables* tables = GetRegionTables();
    const region::RegionRecord* record = tables != nullptr ? tables->Region(group) : nullptr;
    return record != nullptr && record->present;
}

bool DrivingEngines::FileExists(const CWideString& path) {
    CFileSystem* files = GetFileSystem();
    return files != nullptr && files->IsFile(path.GetBuffer()) != 0;
}

// The path comes without its extension: "city" is loaded from "city.trp". The old route is
// discarded first, because it belongs to the stops about to be replaced.
bool DrivingEngines::LoadGpsTrip(const CWideString& path) {
    CTrip* trip = GpsTrip();
    if (trip == nullptr) return false;
    trip->DiscardRoute(true);
    const CWideString kept = trip->FileName();
    CWideString file = path;
    file.Append(Wide(u".trp"));
    // LoadFromFile takes no path and reads the file the trip is named after, so the name is lent
    // for the load. It is put back whether or not the load worked; otherwise the trip would stay
    // tied to the demonstration's file.
    trip->SetFileName(file);
    const int loaded = trip->LoadFromFile();
    trip->SetFileName(kept);
    // A trip that follows a user trip takes that trip's settings again.
    if (TripManager* manager = Trip_GetManager())
        if (!manager->IsUserTrip(trip->Id())) manager->SyncProfiles();
    // A file that loads but holds no stops counts as a failure.
    return loaded > 0 && trip->GetStopCount() > 0;
}

// Each stop must already carry its grid and link, from which the place is looked up. The first
// failure ends the loop: stops before it stay filled, while first and last are not written. With a
// single stop both outputs receive the same record.
bool DrivingEngines::PlaceGpsTripStops(StopRecord* first, StopRecord* last) {
    CTrip* trip = GpsTrip();
    if (trip == nullptr || trip->GetStopCount() == 0) return false;
    for (int32_t i = 0; i < trip->GetStopCount(); ++i) {
        TripStop* stop = trip->GetStop(i);
        if (stop == nullptr) return false;
        StopRecord& r = stop->stop;
        if (Geo_FillStopPlaceFromLink(r.Grid[0], r.Link[0], &r, false, r.Longitude, r.Latitude) <= 0)
            return false;
    }
    StopRecord_Copy(first, &trip->GetStop(0)->stop);
    StopRecord_Copy(last, &trip->GetStop(trip->GetStopCount() - 1)->stop);
    return true;
}

bool DrivingEngines::FillStopPlace(StopRecord* stop) {
    return Geo_FillStopPlaceFromLink(stop->Grid[0], stop->Link[0], stop, false, stop->Longitude,
                                     stop->Latitude) > 0;
}

bool DrivingEngines::RouteGpsTrip() {
    CTrip* trip = GpsTrip();
    // RunRoute answers 0 on success, hence the comparison.
    return trip != nullptr && trip->RunRoute(nullptr, false, false) == 0;
}

// Replaces the stops of guidance's trip. When routing fails the trip is left empty rather than
// with two unrouted stops, and its earlier stops are not restored.
bool DrivingEngines::RouteGpsTripBetween(const StopRecord& start, const StopRecord& end) {
    CTrip* trip = GpsTrip();
    if (trip == nullptr) return false;
    trip->ClearStops();
    trip->AppendStop(start);
    trip->AppendStop(end);
    if (trip->RunRoute(nullptr, false, false) == 0) return true;
    trip->ClearStops();
    return false;
}

int DrivingEngines::DemoFromSettings(StopRecord* start, StopRecord* end) {
    return DemoRoute_FromSettings(DemoSources(), start, end);
}

int DrivingEngines::DemoFromFavourite(StopRecord* start, StopRecord* end) {
    return DemoRoute_FromFavourite(DemoSources(), start, end);
}

int DrivingEngines::DemoSearch(int32_t offset, StopRecord* start, StopRecord* end) {
    return DemoRoute_Search(DemoSources(), start, end, offset);
}

DemoRouteSources& DrivingEngines::DemoSources() {
    // One at a time: the finders run on the user-interface thread, for the engines in force.
    static EnginesDemoSources* sources = nullptr;
    static DrivingEngines* owner = nullptr;
    // The adapter is bound to one engines object, so it is built anew when another object asks.
    // The statics are shared by all DrivingEngines objects: a reference handed out earlier is dead
    // once a different one has called this.
    if (sources == nullptr || owner != this) {
        HeapDelete(sources);
        sources = HeapNew<EnginesDemoSources>(*this);
        owner = this;
    }
    return *sources;
}

GeoPlaceSources EnginesDemoSources::Places() {
    return m_engines.PlaceSources();
}

int32_t EnginesDemoSources::SnapStopToRoad(int32_t longitude, int32_t latitude, StopRecord* out) {
    // Goes back through the engines object the adapter was built for, so the finders snap with the
    // same engines that asked for the search.
    return m_engines.SnapToRoad(longitude, latitude, out) ? 1 : 0;
}

// The record is reset first, so details of an earlier place cannot remain in it after the snap.
bool DrivingEngines::SnapToRoad(int32_t longitude, int32_t latitude, StopRecord* stop) {
    ResetStopRecord(stop);
    return Geo_SnapStopToRoad(longitude, latitude, 0, stop) > 0;
}

int32_t DrivingEngines::ActiveTripId() {
    const CTrip* trip = ActiveTrip();
    return trip != nullptr ? trip->Id() : -1;
}

int32_t DrivingEngines::ActiveTripStopCount() {
    const CTrip* trip = ActiveTrip();
    return trip != nullptr ? trip->GetStopCount() : 0;
}

// 0 is returned both without a trip and for the value that SetActiveTripVehicleAuto writes.
int32_t DrivingEngines::CurrentVehicleType() {
    const CTrip* trip = ActiveTrip();
    return trip != nullptr ? trip->GetOption(TripOption::kVehicleType) : 0;
}

bool DrivingEngines::ReceiverOpen() {
    return GPSData::Instance().IsReceiverOpen() != 0;
}
void DrivingEngines::OpenReceiver() {
    GPSData::Instance().OpenGps();
}
void DrivingEngines::CloseReceiver() {
    GPSData::Instance().CloseGps();
}
void DrivingEngines::SetReceiverEnabled(bool on) {
    GPSData::Instance().SetAutoOpen(on);
}
bool DrivingEngines::ReceiverConnected() {
    return GPSData::Instance().AnyReceiverOpen() != 0;
}

int32_t DrivingEngines::FixKind() {
    GpsQuality quality{};
    GPSData::Instance().GetFixQuality(&quality);
    return quality.fixKind;
}

int32_t DrivingEngines::SatellitesUsed() {
    GpsQuality quality{};
    GPSData::Instance().GetFixQuality(&quality);
    return quality.satellitesUsed;
}

// Precision, coordinates and altitude are written straight into the record, the altitude into
// thirdPosition. Time and date arrive as wide text and pass through a CWideString to become
// narrow; CopyPanelText is given each field's size as the limit.
void DrivingEngines::FillGpsTexts(GpsStatusInfo* out) {
    GPSData& gps = GPSData::Instance();
    gps.GetPdopText(out->precision, sizeof out->precision);
    gps.GetCoordinateTexts(out->latitude, sizeof out->latitude, out->longitude, sizeof out->longitude);
    gps.GetAltitudeText(Metric(), out->thirdPosition, sizeof out->thirdPosition);
    char16_t wide[64] = {};
    gps.GetFixTimeText(wide, 64);
    CWideString text;
    text.Assign(wide);
    CopyPanelText(out->time, int32_t(sizeof out->time), text.GetNarrowText());
    gps.GetFixDateText(wide, 64);
    text.Assign(wide);
    CopyPanelText(out->date, int32_t(sizeof out->date), text.GetNarrowText());
}

void DrivingEngines::InstallPositionNotifier() {
    GPSData::Instance().InstallPositionNotifier();
}

void DrivingEngines::SelectDayNightStyle(bool daytime, bool force) {
    MapModule& map = MapModule::Instance();
    if (map.IsInitialised()) map.SelectDayNightStyle(daytime, force);
}

bool DrivingEngines::NightStyleShown() {
    MapModule& map = MapModule::Instance();
    ConfigStore* store = GetConfigStore();
    if (!map.IsInitialised() || store == nullptr) return false;
    const StyleTable* sheet = map.GetStyleSheet();
    char day[MapModule::kStyleNameChars] = {}, night[MapModule::kStyleNameChars] = {};
    if (sheet == nullptr || !store->GetString("Styles", "NightStyle", night, sizeof night)) return false;
    store->GetString("Styles", "DayStyle", day, sizeof day);
    CWideString dayName, nightName;
    dayName.AssignNarrow(day);
    nightName.AssignNarrow(night);
    // The sheet in use must carry the night name, and the day name must differ. If both settings
    // name the same sheet the two cannot be told apart, and the answer is false. A missing
    // DayStyle leaves an empty name, which differs from a night name that is set.
    return sheet->Name().Compare(nightName, true) == 0 && dayName.Compare(nightName, true) != 0;
}

bool DrivingEngines::ZoomToTripStop(int32_t index) {
    AppHub* hub = PeekAppHub();
    TripManager* manager = Trip_GetManager();
    HubCurrentView* view = hub != nullptr ? hub->GetCurrentView() : nullptr;
    // Uses the trip of the hub's current view, not DrivingActiveTrip, so the index refers to the
    // stops planned on the screens. Valid indexes run from 0 to the stop count less one.
    CTrip* trip = manager != nullptr && view != nullptr ? manager->GetTrip(view->tripId) : nullptr;
    if (trip == nullptr || index < 0 || index >= trip->GetStopCount()) return false;
    const TripStop* stop = trip->GetStop(index);
    if (stop == nullptr) return false;
    Map_ZoomToStop(GuidanceMapId(), &stop->stop);
    return true;
}

void DrivingEngines::ZoomToActiveRoute() {
    Map_ZoomToRoute(GuidanceMapId(), ActiveTripId());
}

int32_t DrivingEngines::ShowMessage(const CWideString& text, const char* caption, uint32_t type) {
    return DQorUtil::Instance().ShowMessageBox(text.GetBuffer(), false, caption, type, true);
}

void DrivingEngines::RequestQuit() {
    QorAppContainer* app = QorAppContainer::Registered();
    if (app == nullptr) return;
    app->RequestQuit();
    app->PostEvent(AppCode::kRedraw, 0, AppPoint{}, nullptr, 0);
}

void DrivingEngines::SendEvent(uint32_t id, CEventPayload* payload) {
    if (CEventBus* bus = GetEventBus()) bus->Send(id, payload);
}

bool DrivingEngines::TripUsesKilometres() {
    return GetDistanceUnits() != 0;
}

// 0.0 is returned for a standing vehicle as well as for a missing position.
double DrivingEngines::CurrentSpeedMph() {
    const GuidanceState* state = RunningState();
    const PositionFix* latest = state != nullptr ? state->GetLatestPosition() : nullptr;
    return latest != nullptr ? latest->speed : 0.0;
}

double DrivingEngines::MovingSpeedMph() {
    const GuidanceState* state = RunningState();
    return state != nullptr ? state->minMovingSpeed : 0.0;
}

int32_t DrivingEngines::LayoutClass() {
    CQorSurfaceMgr* manager = GetSurfaceMgr();
    return manager != nullptr ? manager->GetDisplayInfo(false).layoutClass : 0;
}

bool DrivingEngines::LandscapeDisplay() {
    CQorSurfaceMgr* manager = GetSurfaceMgr();
    return manager != nullptr && IsLandscapeDisplay(manager->GetDisplayInfo(false));
}

// With a capacity of 0 or less the buffer is not touched. Otherwise it is made an empty string
// first, which is the result without a manager, and the last character is set to 0 at the end so
// the text is terminated even if it filled the buffer.
void DrivingEngines::DistanceToDestinationText(char16_t* text, int32_t capacity) {
    if (capacity <= 0) return;
    text[0] = 0;
    GpsManager* manager = GuidanceModule::Instance().IsInitialised() ? Guidance_GetGpsManager() : nullptr;
    if (manager != nullptr) manager->GetStopDistanceText(text, capacity, 0, false, nullptr, 0, nullptr, 0);
    text[capacity - 1] = 0;
}

bool DrivingEngines::NoOvertakingForTrucks() {
    const GpsManager* gps = RunningGps();
    return gps != nullptr && gps->NoOvertakingForTrucks();
}

int32_t DrivingEngines::CurrentSpeedLimitMph() {
    const GpsManager* gps = RunningGps();
    return gps != nullptr ? gps->CurrentSpeedLimit() : 0;
}

// Both conditions must hold: the current region is Europe and the manager reports a truck limit.
// Elsewhere the answer is false whatever the manager says.
bool DrivingEngines::TruckSpeedLimitApplies() {
    const GpsManager* gps = RunningGps();
    return RegionKind() == region::kRegionEurope && gps != nullptr && gps->TruckSpeedLimit();
}

int32_t DrivingEngines::RegionKind() {
    const region::RegionTables* tables = GetRegionTables();
    return tables != nullptr ? tables->currentRegion.load(std::memory_order_acquire) : 0;
}

int32_t DrivingEngines::LatestJurisdiction() {
    const GuidanceState* state = RunningState();
    const PositionFix* newest = state != nullptr ? state->GetLatestPosition() : nullptr;
    // Only the low byte is kept: a word of 0x0152 gives 0x52, or 82. Results run from 0 to 255, so
    // -1 can only mean that there is no position.
    return newest != nullptr ? newest->match.words[2] & kJurisdictionByte : -1;
}

void DrivingEngines::SendCountryBorder(const CWideString& country, const CWideString& message,
                                       const CWideString& driving, const CWideString& units,
                                       const CWideString& currency) {
    SendCountryBorderInfo(country.GetBuffer(), message.GetBuffer(), driving.GetBuffer(), units.GetBuffer(),
                          currency.GetBuffer());
}

int32_t DrivingEngines::RoadRestrictionKind() {
    const GpsManager* gps = RunningGps();
    return gps != nullptr ? gps->RoadRestrictionKind() : 0;
}

double DrivingEngines::FollowingManeuverDistance() {
    GpsManager* manager = GuidanceModule::Instance().IsInitialised() ? Guidance_GetGpsManager() : nullptr;
    return manager != nullptr ? manager->GetSecondManeuverDistance() : -1.0;
}

// A null or empty name is ignored, so a caller can pass an unset sound without testing it.
void DrivingEngines::PlaySound(const char16_t* name) {
    if (name != nullptr && name[0] != 0) Speech::Instance().PlayAudioFile(name, kSoundMode, true);
}

CWideString DrivingEngines::TripSummaryText() {
    CWideString text;
    return FormatTripSummary(text);
}

namespace {

// Program event 2 opens the named dialog on top.
constexpr uint32_t kEventOpenDialog = 2;

// The alert type of an index while the alert manager runs.
AlertType* RunningAlertType(int32_t type) {
    if (!AlertMgrModule::Instance().IsInitialised()) return nullptr;
    // The index is checked against the table before the lookup. Null makes the count 0, the event
    // query false and the removal do nothing.
    return type >= 0 && type < AlertTypeIndex::kCount ? AlertMgr_GetAlertType(type) : nullptr;
}

} // namespace

int32_t DrivingEngines::ShownAlertCount(int32_t type) {
    AlertType* alerts = RunningAlertType(type);
    return alerts != nullptr ? alerts->ShownCount() : 0;
}

bool DrivingEngines::ShownAlert(int32_t type, int32_t index, TrafficEvent* out) {
    AlertType* alerts = RunningAlertType(type);
    return alerts != nullptr && alerts->GetEvent(index, out);
}

void DrivingEngines::RemoveFirstShownAlert(int32_t type) {
    if (AlertType* alerts = RunningAlertType(type)) alerts->RemoveShownAt(0);
}

bool DrivingEngines::TrafficAlertShown() {
    AlertType* traffic = RunningAlertType(AlertTypeIndex::kTraffic);
    // Alerts may still be listed while the type is switched off; they do not count as shown then.
    return traffic != nullptr && traffic->enabled.load() && traffic->ShownCount() > 0;
}

// Without the place sets the general "other" picture is used, so the caller always has an icon
// name to show.
CWideString DrivingEngines::CategoryIcon(uint16_t category) {
    POISetManager* places = POISetManager_Get();
    if (places != nullptr) return places->GetCategoryIcon(category);
    CWideString icon;
    icon.Assign(u"cat_poi_other_2d");
    return icon;
}

// Without an active trip the answer is 0, and the units setting is not consulted.
int32_t DrivingEngines::AlertDistanceUnits() {
    return ActiveTrip() != nullptr ? GetDistanceUnits() : 0;
}

// The dialog is not opened here but asked for by a program event that carries its name. The
// payload ends with this call, so a receiver has to copy the name if it needs it later.
void DrivingEngines::OpenPopup(const char16_t* name) {
    CWideString text;
    text.Assign(name);
    TextEventPayload payload(0, text);
    SendEvent(kEventOpenDialog, &payload);
}

// Row 0 is the top of the turn list. On false, whether for a missing model, row or output, the
// caller's text keeps its content.
bool DrivingEngines::FirstTurnListRow(CWideString* text) {
    const TurnListModel* model = TurnListModel::Get();
    const TurnRow* row = model != nullptr ? model->Row(0) : nullptr;
    if (row == nullptr || text == nullptr) return false;
    text->Assign(row->name.GetBuffer());
    return true;
}

// ---- detours ----

namespace {

Navigator* RunningNavigator() {
    return GuidanceModule::Instance().IsInitialised() ? Guidance_GetNavigator() : nullptr;
}

// The map a preview page shows is the hub's current one (its own map widget's), as ZoomMainMap's.
int32_t PreviewMapId() {
    AppHub* hub = PeekAppHub();
    // Only an id above 0 names a map. Without a hub the value is 0, and guidance's own map is used
    // instead.
    const int32_t id = hub != nullptr ? hub->CurrentMapId() : 0;
    return id > 0 ? id : GuidanceMapId();
}

} // namespace

int32_t DrivingEngines::AvoidedSegmentCount() {
    const Navigator* navigator = RunningNavigator();
    return navigator != nullptr ? int32_t(navigator->DetourCount()) : 0;
}

// Turns a row the driver picked into the maneuver index that the two avoid methods below take as
// their segment; -1 when there is no itinerary.
int32_t DrivingEngines::ItineraryRowSegment(int32_t row) {
    if (!GuidanceModule::Instance().IsInitialised()) return -1;
    Itinerary* itinerary = Guidance_GetItinerary();
    // The rows the driver picks from are the avoid list's, which leaves out the vehicle's place.
    return itinerary != nullptr ? itinerary->ManeuverOfRow(row, true) : -1;
}

void DrivingEngines::NavigatorAvoidSegment(int32_t segment, int32_t /*kind*/) {
    // While planning there is no drive to start from: the route runs from the trip's own stops.
    if (Navigator* navigator = RunningNavigator()) navigator->MakeDetourAtManeuver(nullptr, segment);
}

// The counterpart of NavigatorAvoidSegment that goes through the guidance state instead of handing
// the navigator an empty start. It does nothing when guidance is not running.
void DrivingEngines::GuidanceAvoidSegment(int32_t segment) {
    if (GuidanceState* state = RunningState()) state->PlanDetourByIndex(segment);
}

void DrivingEngines::ClearDetourAvoids(bool recalculate) {
    if (Navigator* navigator = RunningNavigator()) navigator->ClearDetourAvoids(recalculate);
}

void DrivingEngines::DropLastDetourAvoids(int32_t n) {
    if (Navigator* navigator = RunningNavigator()) navigator->RemoveDetours(n, true);
}

void DrivingEngines::RequestDetour() {
    int32_t minutes = -1;
    // The minutes reported here are dropped. The preview reads them later from the navigator
    // through DetourAddedMinutes.
    if (GuidanceState* state = RunningState()) state->PlanDetourForFix(&minutes);
}

int32_t DrivingEngines::NavigatorDetourRoad() {
    const Navigator* navigator = RunningNavigator();
    // The detour menu compares this answer with its own constant -1, so kNoGroup has to agree with
    // that value for "EndDetour" to be disabled when there is no detour road.
    return navigator != nullptr ? navigator->DetourAheadGroup() : Navigator::kNoGroup;
}

void DrivingEngines::DropDetourRoad() {
    if (Navigator* navigator = RunningNavigator()) navigator->RemoveDetourAhead();
}

// The argument has no effect: the navigator is asked in the same way whether planning or driving.
void DrivingEngines::RecalculateRoute(bool /*planning*/) {
    if (Navigator* navigator = RunningNavigator()) navigator->RecalculateRoute(true);
}

int32_t DrivingEngines::DetourAddedDistance() {
    const Navigator* navigator = RunningNavigator();
    return navigator != nullptr ? navigator->GetDetourAddedDistance() : Navigator::kNotComputed;
}

int32_t DrivingEngines::DetourAddedMinutes() {
    const Navigator* navigator = RunningNavigator();
    return navigator != nullptr ? navigator->DetourAddedMinutes() : Navigator::kNotComputed;
}

void DrivingEngines::DrawDetourRoute(int32_t tripId) {
    MapModule& map = MapModule::Instance();
    if (!map.IsInitialised()) return;
    MapDrawer* drawer = nullptr;
    // Map_GetDrawer answers 0 on success; without a route drawer on the preview map nothing is
    // drawn.
    if (Map_GetDrawer(PreviewMapId(), RouteDrawer::kName, &drawer) != 0) return;
    auto* route = dynamic_cast<RouteDrawer*>(drawer);
    // A result other than 0 from the update means that the trip was not updated on this map, and
    // only then is it added. Trying the update first avoids adding a route that is already drawn.
    if (route != nullptr && route->UpdateTripRoute(tripId, nullptr) != 0) route->AddTripRoute(tripId, nullptr);
}

namespace {

// The trip a detour changed: the guided one while the route is driven (the navigator's), the one
// planned on the screens while it is previewed.
CTrip* DetourTrip() {
    GpsManager* gps = RunningGps();
    // In mode 0 the guided trip is returned even when it is null, without falling back to the
    // planned one. Another mode, or no running manager, leads to the planned trip.
    if (gps != nullptr && gps->GuidanceMode() == 0) return gps->GetTrip();
    AppHub* hub = PeekAppHub();
    return AppTrip_CountingTrip(hub != nullptr ? hub->GetCurrentView() : nullptr);
}

} // namespace

int32_t DrivingEngines::DetourTripId() {
    const CTrip* trip = DetourTrip();
    return trip != nullptr ? trip->Id() : -1;
}

bool DrivingEngines::DetourBox(int32_t box[4]) {
    const CTrip* trip = DetourTrip();
    if (trip == nullptr) return false;
    // The four values keep the trip's order, which CentreMapOn passes on unchanged. The preview
    // compares value 2 with 0 and value 3 with 1, so those pairs must stay opposite edges. True
    // only says that a trip exists: the box itself may still be empty.
    for (int i = 0; i < 4; ++i)
        box[i] = trip->LinkBounds()[i];
    return true;
}

void DrivingEngines::ClearDetourBox() {
    // The trip is looked up again here, so the guidance mode must not change between DetourBox and
    // this call, or another trip's preview would be cleared.
    if (CTrip* trip = DetourTrip()) trip->ClearDetourPreview();
}

void DrivingEngines::CentreMapOn(const int32_t box[4]) {
    GetDrivingInfoEngines().CenterMapOn(PreviewMapId(), box[0], box[1], box[2], box[3]);
}

void DrivingEngines::FitMapToRoute(int32_t tripId) {
    // Frames the same map that DrawDetourRoute draws on; with guidance's map id the route could be
    // drawn on one map and framed on another.
    if (MapModule::Instance().IsInitialised()) Map_ZoomToRoute(PreviewMapId(), tripId);
}

void DrivingEngines::ZoomMap(double factor) {
    ZoomMainMap(factor);
}
