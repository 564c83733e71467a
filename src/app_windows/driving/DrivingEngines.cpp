#include "app_windows/driving/DrivingEngines.h"

#include <atomic>
#include <cstring>

#include "app/AppHub.h"
#include "app/AppTripOps.h"
#include "app/QorAppContainer.h"
#include "app_windows/driving/NavPanelInfo.h"
#include "config/ConfigStore.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CEventPayload.h"
#include "dqorutil/DQorUtil.h"
#include "gpsdata/GPSData.h"
#include "guidance/GuidanceModule.h"
#include "guidance/GuidanceState.h"
#include "guidance/Navigator.h"
#include "guidance/gpsmanager/GpsManager.h"
#include "map/MapControl.h"
#include "map/MapModule.h"
#include "trip/CTrip.h"
#include "trip/TripManager.h"
#include "trip/TripModule.h"
#include "trip/TripOptions.h"
#include "trip/TripStop.h"

namespace {

// The maneuver value's flag bits (junction, left-traffic, linked marks) are not part of the picture.
constexpr int32_t kArrowImageMask = 0x1F;

std::atomic<DrivingEngines*> g_engines{nullptr};

GpsManager* RunningGps() {
    return AppTrip_RunningGpsManager();
}

GuidanceState* RunningState() {
    return GuidanceModule::Instance().IsInitialised() ? Guidance_GetState() : nullptr;
}

CTrip* ActiveTrip() {
    AppHub* hub = PeekAppHub();
    return AppTrip_CountingTrip(hub != nullptr ? hub->GetCurrentView() : nullptr);
}

bool Metric() {
    ConfigStore* store = GetConfigStore();
    return store != nullptr && store->GetInt("User Settings", "DistUnits") == 1;
}

int32_t GuidanceMapId() {
    const GuidanceState* state = RunningState();
    return state != nullptr ? state->mapId : -1;
}

} // namespace

DrivingEngines& GetDrivingEngines() {
    static DrivingEngines defaults;
    DrivingEngines* installed = g_engines.load(std::memory_order_acquire);
    return installed != nullptr ? *installed : defaults;
}

void SetDrivingEngines(DrivingEngines* engines) {
    g_engines.store(engines, std::memory_order_release);
}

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
    std::memset(static_cast<void*>(tick), 0, sizeof *tick);
    // The tick is what starts guidance in the program: the driving screen is its first user.
    if (GpsManager* gps = Guidance_GetGpsManager()) gps->Update(tick);
}

bool DrivingEngines::WantsDrivingTick(int32_t status) {
    GpsManager* gps = RunningGps();
    if (gps != nullptr) return gps->UseExtrapolation(status) != 0;
    // Without a manager the answer the manager would give for the statuses that need nothing of it.
    return status < 0 || status == 2 || status > 3;
}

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
    // The sun times come with the GPS manager's day-and-night step; until then it is day.
    return true;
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

double DrivingEngines::DistanceToNextManeuver() {
    const GuidanceState* state = RunningState();
    double distance = -1.0;
    if (state == nullptr || state->GetNextManeuverDistance(&distance) == 0) return -1.0;
    return distance;
}

int32_t DrivingEngines::ArrowImageOf(int32_t maneuver) {
    return maneuver < 0 ? 0 : maneuver & kArrowImageMask;
}

void DrivingEngines::SetSlowVehicle(bool on) {
    if (GuidanceState* state = RunningState()) state->SetPedestrianMode(on);
}

bool DrivingEngines::NavigatorTripRouted() {
    if (!GuidanceModule::Instance().IsInitialised()) return false;
    const Navigator* navigator = Guidance_GetNavigator();
    const CTrip* trip = navigator != nullptr ? navigator->GetTrip() : nullptr;
    return trip != nullptr && trip->IsRouted();
}

int32_t DrivingEngines::ActiveTripId() {
    const CTrip* trip = ActiveTrip();
    return trip != nullptr ? trip->Id() : -1;
}

int32_t DrivingEngines::ActiveTripStopCount() {
    const CTrip* trip = ActiveTrip();
    return trip != nullptr ? trip->GetStopCount() : 0;
}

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

bool DrivingEngines::ZoomToTripStop(int32_t index) {
    AppHub* hub = PeekAppHub();
    TripManager* manager = Trip_GetManager();
    HubCurrentView* view = hub != nullptr ? hub->GetCurrentView() : nullptr;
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
