/*
 * Answers the app widgets' questions about settings, position, sound and maps by passing them on
 * to the program's modules. Callers reach it through GetAppWidgetSources, which gives the
 * program's own object unless another was set in its place. Map calls work on an integer id: some
 * go straight to the map module, others take a counted reference to the instance, read or change
 * its view and release it. A module that is not up is met with an error code, false, zero or no
 * action, and an output value is then left as the caller had it.
 */
#include "app_widgets/AppWidgetSources.h"

#include <cmath>
#include <cstdio>
#include <mutex>

#include "app_windows/driving/DrivingEngines.h"
#include "app_windows/driving/NavScreenController.h"
#include "config/ConfigStore.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CEventPayload.h"
#include "dqorutil/CHeadingSensor.h"
#include "gpsdata/GPSData.h"
#include "grfxengine/DrawStyle.h"
#include "grfxengine/StyleSheet.h"
#include "grfxengine/Surface.h"
#include "guidance/GuidanceModule.h"
#include "guidance/GuidanceState.h"
#include "guidance/gpsmanager/GpsManager.h"
#include "map/ChevronDrawer.h"
#include "map/MapControl.h"
#include "map/MapInitialView.h"
#include "map/MapDrawer.h"
#include "map/MapModule.h"
#include "map/MouseHandler.h"
#include "map/RouteDrawer.h"
#include "map/ToolTipDrawer.h"
#include "speech/SpeechModule.h"
#include "speech/SpeechPlayer.h"
#include "widgets/QorWidget.h"

namespace {

// The receiver whose course the compass does not take (the device's compass-fed receiver).
constexpr int32_t kCompassReceiverType = 12;
constexpr int32_t kFeedbackSoundMode = 3;
// One pan step of the keys: a quarter of the view.
constexpr float kKeyPanFraction = 0.25f;
// Speed zoom radii are whole thousandths: 1500 becomes 1.5.
constexpr double kSpeedZoomScale = 0.001;
constexpr double kMicro = 1e6;
// The ground colour used when the map's style sheet has no entry to take one from.
constexpr uint32_t kPlainGround = 0xF0F0E8;
// The radius a map opens at when no zoom was ever kept: a few streets each way.
constexpr float kFirstRadiusMiles = 0.5f;
// Searched in this order, so a view found in an earlier layer hides one of the same name in a
// later layer.
constexpr const char* kViewLayers[] = {"user_ro", "user", "product"};
constexpr size_t kViewPathBytes = 256;

// Used whenever no replacement is set, so GetAppWidgetSources has an object to return even before
// any set-up.
AppWidgetSources g_programSources;
AppWidgetSources* g_sources = nullptr;
CHeadingSensor g_noSensor;

bool MapModuleUp() {
    return MapModule::Instance().IsInitialised();
}

// Null while guidance is not initialised, so callers test the result before reading it.
GuidanceState* State() {
    return GuidanceModule::Instance().IsInitialised() ? Guidance_GetState() : nullptr;
}

// The instance with one reference, or null.
MapInstance* Acquire(int32_t id) {
    // Ids of zero or below never reach the map module. Whoever gets an instance must call Release
    // on it on every path, or the reference is never given back.
    return id > 0 && MapModuleUp() ? Map_AcquireInstance(id) : nullptr;
}

} // namespace

AppWidgetSources& GetAppWidgetSources() {
    return g_sources != nullptr ? *g_sources : g_programSources;
}

// Only the pointer is kept: the caller owns the object and must set null again before destroying
// it. Null brings the program's own sources back.
void SetAppWidgetSources(AppWidgetSources* sources) {
    g_sources = sources;
}

int32_t AppWidgetSources::SettingInt(const char* section, const char* key) {
    ConfigStore* store = GetConfigStore();
    return store != nullptr ? store->GetInt(section, key) : 0;
}
void AppWidgetSources::SetSettingInt(const char* section, const char* key, int32_t value) {
    Config_SetUserInt(section, key, value);
}
void AppWidgetSources::SetSettingBool(const char* section, const char* key, bool value) {
    Config_SetUserBool(section, key, value);
}

bool AppWidgetSources::QiblaBearing(double* bearing) {
    NavScreenController* controller = NavScreenController::Get();
    return controller != nullptr && controller->GetQiblaBearing(bearing);
}
bool AppWidgetSources::UsesDeviceHeading() {
    return false;
}
// The one shared sensor of this file; callers must not delete it.
CHeadingSensor* AppWidgetSources::HeadingSensor() {
    return &g_noSensor;
}
bool AppWidgetSources::FixCourse(double* course) {
    GPSData& gps = GPSData::Instance();
    GpsQuality quality{};
    gps.GetFixQuality(&quality);
    // Refuses the course without a fix, and also while the compass-fed receiver is active, since
    // the compass would then be fed its own reading.
    if (quality.fixKind <= 0 || gps.GetReceiverState(kCompassReceiverType) > 0) return false;
    GpsPosition fix{};
    gps.GetFix(&fix);
    *course = fix.course;
    return true;
}
bool AppWidgetSources::MapHeadingFollowed() {
    const GuidanceState* state = State();
    return state != nullptr && state->headingUp != 0;
}
bool AppWidgetSources::LatestPositionHeading(double* heading) {
    const GuidanceState* state = State();
    const PositionFix* latest = state != nullptr ? state->GetLatestPosition() : nullptr;
    if (latest == nullptr) return false;
    *heading = latest->course;
    return true;
}
void AppWidgetSources::PlayFeedbackSound() {
    CWideString section, key;
    section.Assign(u"ui");
    key.Assign(u"sound_default");
    const CWideString name = GetGuiDataString(section, key);
    // An empty name means no sound is configured, and nothing is played.
    if (!name.IsEmpty()) Speech::Instance().PlayAudioFile(name.GetBuffer(), kFeedbackSoundMode, false);
}
bool AppWidgetSources::FlowTrafficLoading() {
    return false;
}
bool AppWidgetSources::MapHeading(int32_t mapId, double* heading) {
    MapInstance* map = Acquire(mapId);
    if (map == nullptr) return false;
    // An instance may have no view. The heading is copied out before the release, because the view
    // may not outlive the reference.
    const bool ok = map->View() != nullptr;
    if (ok) *heading = map->View()->GetHeading();
    map->Release();
    return ok;
}

bool AppWidgetSources::ControllerThreeD() {
    NavScreenController* controller = NavScreenController::Get();
    return controller != nullptr && controller->Preference() != nullptr &&
           controller->Preference()->threeDimensional;
}
bool AppWidgetSources::HasTouchScreen() {
    return SettingInt("Hardware", "TouchScreen") != 0;
}
// Finds the first layer that holds the section and creates the map from the path "layer\section",
// for example "user\Main".
int32_t AppWidgetSources::CreateMap(const char* section) {
    if (!MapModuleUp() || section == nullptr) return kMapErrorNoSuchMap;
    // A view is a section of the settings' layers (the product's content, or the user's own).
    for (const char* layer : kViewLayers) {
        CfgSectionCursor cursor(layer);
        if (!cursor.Open(section)) continue;
        char path[kViewPathBytes];
        const int n = std::snprintf(path, sizeof path, "%s\\%s", layer, section);
        // snprintf returns the length it needed, so 256 or more means the path was cut. Such a
        // path is not used; the search goes on with the next layer and ends in kMapErrorBadConfig
        // if none fits.
        if (n > 0 && size_t(n) < sizeof path) return Map_Create(path);
    }
    return kMapErrorBadConfig;
}
int32_t AppWidgetSources::DestroyMap(int32_t id) {
    return MapModuleUp() ? Map_Destroy(id) : kMapErrorNoSuchMap;
}
bool AppWidgetSources::Is3D(int32_t id) {
    // Only a positive answer counts as 3D, so a negative error code reads as false.
    return MapModuleUp() && Map_Is3D(id) > 0;
}
bool AppWidgetSources::ZoomRadiusx100(int32_t id, int32_t* radius) {
    MapInstance* map = Acquire(id);
    if (map == nullptr) return false;
    const bool ok = map->View() != nullptr;
    if (ok) *radius = map->View()->GetZoomRadiusx100();
    map->Release();
    return ok;
}
int32_t AppWidgetSources::ShowDrawer(int32_t id, const char* name, bool show) {
    return MapModuleUp() ? Map_ShowDrawer(id, name, show) : kMapErrorNoSuchMap;
}
bool AppWidgetSources::HasDrawer(int32_t id, const char* name) {
    MapDrawer* drawer = nullptr;
    return MapModuleUp() && Map_GetDrawer(id, name, &drawer) == 0 && drawer != nullptr;
}
// Moves the map without turning it: the current heading is read first and handed back with the new
// rectangle.
int32_t AppWidgetSources::SetCenterAndHeading(int32_t id, const Rect& world) {
    double heading = 0;
    if (MapModuleUp()) Map_GetHeading(id, &heading);
    return MapModuleUp() ? Map_SetCenterAndHeading(id, &world, heading, nullptr) : kMapErrorNoSuchMap;
}
int32_t AppWidgetSources::SetDefaultZoom(int32_t id) {
    if (!MapModuleUp()) return kMapErrorNoSuchMap;
    // The map opens where the program last knew the vehicle to be (the GPS manager moves it on from
    // there); without such a place on the best one known (home, a recent stop, the region's start-up
    // city, the largest city), never on a whole region too far out to show roads.
    GpsPosition last{};
    // A result of 0 means there is no last fix, and the initial view is shown instead.
    if (GPSData::Instance().GetLastFix()->Get(&last, nullptr) == 0) {
        Map_ShowInitialView(id);
        return 0;
    }
    // The hemisphere letter gives the sign, and degrees become whole millionths: 122.5 with 'W'
    // gives -122500000. Even 180 degrees fits in 32 bits.
    const GeoPoint at{int32_t(std::lround((last.lonHemisphere == 'W' ? -1 : 1) * last.longitude * kMicro)),
                      int32_t(std::lround((last.latHemisphere == 'S' ? -1 : 1) * last.latitude * kMicro))};
    // Kept in hundredths, so 250 opens the map at 2.5; zero or less counts as never kept and gives
    // kFirstRadiusMiles.
    const int32_t stored = SettingInt("User Settings", "MapDefault2DZoomRadiusx100");
    return Map_SetCenter(id, &at, stored > 0 ? float(stored) / 100.0f : kFirstRadiusMiles);
}
void AppWidgetSources::SetPitch(int32_t id, double pitch) {
    if (MapModuleUp()) Map_SetPerspective(id, pitch);
}
void AppWidgetSources::ApplySpeedZoom(int32_t id) {
    const GuidanceState* state = State();
    if (state == nullptr || !MapModuleUp()) return;
    const int32_t radius = GuidanceState::SpeedZoomRadius(state->speedZoomLevel, 0);
    // No centre is passed, only the radius. A level without a positive radius leaves the zoom as
    // it is.
    if (radius > 0) Map_SetCenter(id, nullptr, float(double(radius) * kSpeedZoomScale));
}
void AppWidgetSources::ResetCustomChevron(int32_t id) {
    if (!MapModuleUp() || SettingInt("User Settings", "CustomChevron") != 1) return;
    // Maps without a chevron drawer are skipped before the call.
    if (HasDrawer(id, "Chevron")) Map_SetCustomChevron(id, 0);
}
void AppWidgetSources::SelectDayNightStyle(bool daytime) {
    if (MapModuleUp()) MapModule::Instance().SelectDayNightStyle(daytime, false);
}
bool AppWidgetSources::IsDaytime() {
    return GetDrivingEngines().IsDaytime();
}
bool AppWidgetSources::HasGpsManager() {
    // Asking makes it: guidance starts at its first use, which in the program comes after the driving
    // screen made its map, and a map that found no GPS manager was never the one guidance moved.
    return Guidance_GetGpsManager() != nullptr;
}
void AppWidgetSources::SetFollowMode(bool headingUp) {
    // Writes the same field that MapHeadingFollowed reads; without guidance the choice is dropped.
    if (GuidanceState* state = State()) state->headingUp = headingUp ? 1 : 0;
}
void AppWidgetSources::AttachGuidanceMap(int32_t id) {
    // HasGpsManager makes the manager if there is none yet, so the pointer is fetched only after
    // it has answered.
    if (GpsManager* manager = HasGpsManager() ? Guidance_GetGpsManager() : nullptr)
        manager->AttachGuidanceMap(id);
}
void AppWidgetSources::SetPickStopMode(bool on) {
    MapModule::Instance().SetPickStopMode(on);
}
int32_t AppWidgetSources::SetMouseMode(int32_t id, int32_t mode) {
    MouseHandler* touch = MapModuleUp() ? MapModule::Instance().GetMouseHandler() : nullptr;
    return touch != nullptr ? touch->SetMouseMode(id, mode) : kMapErrorNoSuchMap;
}
void AppWidgetSources::SetToolTipHideAfterDelay(int32_t id, bool hide) {
    MapDrawer* drawer = nullptr;
    if (!MapModuleUp() || Map_GetDrawer(id, ToolTipDrawer::kName, &drawer) != 0) return;
    // The drawer is found by name, so its type is checked before the tooltip-only call; another
    // type is left alone.
    if (auto* tip = dynamic_cast<ToolTipDrawer*>(drawer)) tip->SetAutoHide(hide);
}
int32_t AppWidgetSources::GetViewport(int32_t id, Rect* out) {
    return MapModuleUp() ? Map_GetViewport(id, out) : kMapErrorNoSuchMap;
}
bool AppWidgetSources::PrepareDrawers(int32_t id) {
    MapInstance* map = Acquire(id);
    if (map == nullptr) return false;
    const bool ok = map->View() != nullptr;
    if (ok) map->View()->EnsureSurfaces();
    map->Release();
    return ok;
}
// False also stands for a map that does not exist, so it does not prove that the id is valid.
bool AppWidgetSources::InstanceBusy(int32_t id) {
    MapInstance* map = Acquire(id);
    if (map == nullptr) return false;
    const bool busy = map->Busy();
    map->Release();
    return busy;
}
bool AppWidgetSources::SetViewport(int32_t id, Surface* target, const Rect& screen, bool force) {
    MapInstance* map = Acquire(id);
    if (map == nullptr) return false;
    MapView* view = map->View();
    if (view != nullptr) {
        // The target is replaced only when it differs, and before the screen rectangle is set, so
        // the rectangle applies to the new surface.
        if (view->FrontSurface() != target) view->SetFrontSurface(target);
        view->SetScreenRect(screen, force);
    }
    map->Release();
    // After the release the pointer is only compared with null and must not be followed.
    return view != nullptr;
}
bool AppWidgetSources::VisibleWorldRect(int32_t id, Rect* out) {
    MapInstance* map = Acquire(id);
    if (map == nullptr) return false;
    // Until the view's extent has been set there is no world rectangle to report, and out stays
    // unchanged.
    const bool ok = map->View() != nullptr && map->View()->ExtentSet();
    if (ok) *out = map->CurrentWorldRect();
    map->Release();
    return ok;
}
void AppWidgetSources::DrawMap(int32_t id) {
    MapInstance* map = Acquire(id);
    if (map == nullptr) return;
    if (MapView* view = map->View()) {
        // Held over the whole fill and render, so both work on one state of the view. The lock
        // belongs to the view, so the guard has to end before the instance is released below.
        std::lock_guard<std::recursive_mutex> hold(view->ViewLock());
        // Must come before BackSurface is asked for, or there may be no surface to fill.
        view->EnsureSurfaces();
        // No drawer paints the land yet: the sheet's default fill stands in for it.
        if (Surface* back = view->BackSurface()) {
            const StyleTable* table = view->ViewStyleTable();
            // Entry 0 is the sheet's default. Either the table or the entry may be missing, and
            // kPlainGround is used then.
            const StyleEntry* base = table != nullptr ? table->GetEntry(0) : nullptr;
            DrawStyle ground{};
            if (base != nullptr) base->ToDrawStyle(&ground);
            back->FillRectColor(nullptr, base != nullptr ? ground.fillColour : kPlainGround, 0, nullptr);
        }
        // Comes after the fill, so that what the drawers paint lies on top of the ground instead
        // of under it.
        view->Render(true, false);
    }
    map->Release();
}
bool AppWidgetSources::GuidanceMapSubscribed() {
    // SDK subscriptions are not kept yet.
    return false;
}
intptr_t AppWidgetSources::SendInput(int32_t id, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    return MapModuleUp() ? Map_HandleMessage(id, message, wParam, lParam) : 0;
}
intptr_t AppWidgetSources::SendGesture(int32_t id, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    return MapModuleUp() ? Map_SendGesture(id, message, wParam, lParam) : 0;
}
void AppWidgetSources::Pan(int32_t id, uint32_t direction) {
    if (MapModuleUp()) Map_Pan(id, direction, kKeyPanFraction);
}
bool AppWidgetSources::MovePickStopCursor(int32_t, uint32_t, bool*) {
    // No pick-stop drawer is made yet.
    return false;
}
bool AppWidgetSources::PickStopCursor(int32_t, int32_t*, int32_t*) {
    return false;
}
void AppWidgetSources::SendEvent(uint32_t id, const int32_t* value) {
    CEventBus* bus = GetEventBus();
    if (bus == nullptr) return;
    // No value and a value of zero are different events: null sends no payload at all, while a
    // pointer to 0 sends a payload holding 0.
    if (value == nullptr) {
        bus->Send(id, nullptr);
        return;
    }
    // The value travels as unsigned, so -1 arrives as 4294967295. The payload is on this stack
    // frame, and a receiver must not keep its address once Send has returned.
    ValueEventPayload payload{uint32_t(*value)};
    bus->Send(id, &payload);
}
