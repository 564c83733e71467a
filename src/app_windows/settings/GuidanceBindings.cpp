#include "app_windows/settings/GuidanceBindings.h"

#include <cstdio>

#include "app/AppEventHandler.h"
#include "app/AppHub.h"
#include "app/UIHandlers.h"
#include "app_windows/settings/RouteBindings.h"
#include "app_windows/settings/StoredBindings.h"
#include "config/ConfigStore.h"
#include "guidance/GuidanceModule.h"
#include "guidance/gpsmanager/GpsManager.h"
#include "language/Language.h"
#include "language/LanguageModule.h"
#include "map/ArrowDrawer.h"
#include "map/MapControl.h"
#include "map/MapInstance.h"
#include "map/MapModule.h"
#include "map/MapView.h"

namespace {

using Values = CDynArray<int32_t>;

constexpr const char* kUserSection = "User Settings";
constexpr const char* kSpeedSection = "Speed Warnings";
constexpr const char* kSafetyViewSection = "SafetyView";
constexpr const char* kGpsInfoSection = "GPSInfo";
constexpr const char* kDisplaySpeedLimitKey = "DisplaySpeedLimit";
constexpr const char* kSafetyViewDistKey = "SafetyViewDist";
constexpr const char* kJustAheadKey = "Cutoff0Dist";

// Warning kinds the GPS manager maps to its cut-offs (Cutoff4, 3, 2, 6, 7, 8, 1, 0).
constexpr int32_t kKindTwoMiles = 12;
constexpr int32_t kKindOneMile = 10;
constexpr int32_t kKindThreeTenths = 2;
constexpr int32_t kKindTenSeconds = 16;
constexpr int32_t kKindFiveSeconds = 17;
constexpr int32_t kKindChime = 18;
constexpr int32_t kKindNearTurn = 5;
constexpr int32_t kKindAtTurn = 8;
// The stored just-ahead distance: metres with kilometres, else yards; the manager keeps kilometres or
// miles.
constexpr double kKilometresPerMetre = 0.001;
constexpr double kYardsPerMile = 1760.0;

// "DisplaySpeedLimit": 0 nothing, 1 the limit shown, 2 shown and warned, 3 warned only.
constexpr int32_t kSpeedNothing = 0;
constexpr int32_t kSpeedLimit = 1;
constexpr int32_t kSpeedLimitAndWarning = 2;
constexpr int32_t kSpeedWarning = 3;

// Safety view: stored in tenths of the user's unit; the manager keeps the distance itself. Not metric,
// row i stands for 10 - i tenths (rows 0..7); metric, the rows stand for 12, 7 and 3 tenths.
constexpr int32_t kSafetyRowsTop = 10;
constexpr int32_t kSafetyShortest = 3;
constexpr int32_t kSafetyMilesFallbackRow = 3;
constexpr int32_t kSafetyMetricFar = 12;
constexpr int32_t kSafetyMetricMiddle = 7;
constexpr int32_t kSafetyMetricNear = 3;
constexpr int32_t kSafetyMetricFarRow = 0;
constexpr int32_t kSafetyMetricMiddleRow = 1;
constexpr int32_t kSafetyMetricNearRow = 2;
constexpr double kTenth = 0.1;

// "ShowCompass": the plain compass, or the qibla direction for drivers of its language.
constexpr int32_t kCompassHidden = 0;
constexpr int32_t kCompassHeading = 1;
constexpr int32_t kCompassQibla = 2;
constexpr int32_t kQiblaLanguage = 18;

using binding::Any;
using binding::Contains;
using binding::LoadTicked;
using binding::LoadValue;
using binding::SaveAnyValue;
using binding::SaveRowZero;
using binding::SaveValue;
using binding::Stored;
using binding::Tick;
using binding::CurrentTrip;
using binding::First;
using binding::Metric;
using binding::Setting;

// Engines are asked only when running: asking starts them.
GpsManager* Gps() {
    return GuidanceModule::Instance().IsInitialised() ? Guidance_GetGpsManager() : nullptr;
}

// Runs the step on the view of the map the screens show now, when there is one.
template <typename Step> void OnCurrentView(Step step) {
    AppHub* hub = PeekAppHub();
    if (hub == nullptr || hub->CurrentMapId() <= 0 || !MapModule::Instance().IsInitialised()) return;
    MapInstance* map = Map_AcquireInstance(hub->CurrentMapId());
    if (map == nullptr) return;
    if (MapView* view = map->View()) step(*view);
    map->Release();
}

// The place and landmark layers read their settings as they draw: the next frame shows the change.
void RefreshLayers() {
    OnCurrentView([](MapView& view) { view.SetRedraw(); });
}

// ---- turn warnings ----

// Without a GPS manager the stored key of the kind's cut-off stands for its enabled flag.
bool CutoffKey(int32_t kind, char (&key)[16]) {
    const int32_t slot = GpsManager::SlotOfKind(kind);
    if (slot < 0 || slot > 9) return false;
    std::snprintf(key, sizeof key, "Cutoff%d", int(slot));
    return true;
}

bool CutoffEnabled(int32_t kind) {
    if (GpsManager* gps = Gps()) return gps->IsPromptCutoffEnabled(kind) != 0;
    char key[16];
    return CutoffKey(kind, key) && Setting(kUserSection, key) != 0;
}

void SetCutoff(int32_t kind, bool enabled, double distance) {
    if (GpsManager* gps = Gps()) {
        gps->SetPromptCutoff(kind, enabled, distance);
        return;
    }
    char key[16];
    if (CutoffKey(kind, key)) Config_SetUserInt(kUserSection, key, enabled ? 1 : 0);
}

template <int32_t Kind> void LoadCutoff(Values& values) {
    Tick(values, CutoffEnabled(Kind));
}
template <int32_t Kind> void SaveCutoff(const Values& values, int32_t&) {
    SetCutoff(Kind, Any(values), 0.0);
}

void LoadJustAhead(Values& values) {
    values.Append(Setting(kUserSection, kJustAheadKey));
}
void SaveJustAhead(const Values& values, int32_t&) {
    const int32_t v = First(values);
    Config_SetUserInt(kUserSection, kJustAheadKey, v);
    const bool kilometres = CurrentTrip() != nullptr && Setting(kUserSection, "DistUnits") == 1;
    const double distance = kilometres ? v * kKilometresPerMetre : v / kYardsPerMile;
    // The flag as it is; a distance of 0 leaves the live one.
    SetCutoff(kKindAtTurn, CutoffEnabled(kKindAtTurn), distance);
}

// ---- speed warnings and guidance display ----

int32_t SpeedDisplay() {
    return Setting(kSpeedSection, kDisplaySpeedLimitKey);
}
bool LimitShown(int32_t display) {
    return display == kSpeedLimit || display == kSpeedLimitAndWarning;
}
bool Warned(int32_t display) {
    return display == kSpeedLimitAndWarning || display == kSpeedWarning;
}

void LoadGuidanceChecks(Values& values) {
    if (Setting(kUserSection, "DisplayRouteArrow") > 0) values.Append(0);
    if (LimitShown(SpeedDisplay())) values.Append(1);
}
// The page shows the limit but not the warning: the warning set on the speed page stays as it was.
void SaveGuidanceChecks(const Values& values, int32_t&) {
    const bool arrows = Contains(values, 0);
    OnCurrentView([arrows](MapView& view) {
        const uint32_t flags = view.DrawFlags();
        if (((flags & ArrowDrawer::kFeatureBit) != 0) != arrows)
            view.SetDrawFlags(arrows ? flags | ArrowDrawer::kFeatureBit : flags & ~ArrowDrawer::kFeatureBit);
    });
    Config_SetUserBool(kUserSection, "DisplayRouteArrow", arrows);
    const bool shown = Contains(values, 1);
    const bool warned = Warned(SpeedDisplay());
    const int32_t display =
        shown ? (warned ? kSpeedLimitAndWarning : kSpeedLimit) : (warned ? kSpeedWarning : kSpeedNothing);
    Config_SetUserInt(kSpeedSection, kDisplaySpeedLimitKey, display);
}

// The speed page declares the limit before the warning: the limit's save writes 1 or 0, which the
// warning's then raises to 2 or 3.
void LoadSpeedLimit(Values& values) {
    Tick(values, LimitShown(SpeedDisplay()));
}
void SaveSpeedLimit(const Values& values, int32_t&) {
    Config_SetUserInt(kSpeedSection, kDisplaySpeedLimitKey,
                      Contains(values, 0) ? kSpeedLimit : kSpeedNothing);
}

void LoadSpeedWarning(Values& values) {
    Tick(values, Warned(SpeedDisplay()));
}
void SaveSpeedWarning(const Values& values, int32_t&) {
    if (!Contains(values, 0)) return;
    Config_SetUserInt(kSpeedSection, kDisplaySpeedLimitKey,
                      LimitShown(SpeedDisplay()) ? kSpeedLimitAndWarning : kSpeedWarning);
}

// ---- settings that mirror one stored value ----

constexpr Stored kWarningThreshold{kSpeedSection, "SpeedWarningThreshold"};
constexpr Stored kWarningSound{kSpeedSection, "EnableWarningSound"};
constexpr Stored kNextTurnDistance{kUserSection, "DisplayNextTurnDistance"};
constexpr Stored kBreadcrumbs{kUserSection, "DisplayBreadcrumbTrail"};
constexpr Stored kMapNearTurn{kSafetyViewSection, "ShowMapNearTurn"};
constexpr Stored kLaneDistance{kUserSection, "LumivraViewDistance"};
constexpr Stored kLaneHideDistance{kUserSection, "LumivraViewHideDistance"};
constexpr Stored kLanesNearExit{kUserSection, "ShowRealityView"};
constexpr Stored kPlaces{kUserSection, "DisplayPOIs"};
constexpr Stored kPlaceGroups{kUserSection, "DisplayPOIsGroup"};
constexpr Stored kDayNight{kUserSection, "DayNightMode"};
constexpr Stored kTurnRestrictions{kUserSection, "DisplayTurnRestrictions"};
constexpr Stored kLandmarks{kUserSection, "Display3DLandmarks"};

// A box that only a tick of its own row turns on; a selection of anything else changes nothing.
template <const Stored& S> void SaveTickedRow(const Values& values, int32_t&) {
    if (!Any(values))
        Config_SetUserBool(S.section, S.key, false);
    else if (First(values) == 0)
        Config_SetUserBool(S.section, S.key, true);
}

// ---- safety view ----

void LoadSafetyDistance(Values& values) {
    const int32_t a = Setting(kSafetyViewSection, kSafetyViewDistKey);
    if (Metric()) {
        values.Append(a == kSafetyMetricNear  ? kSafetyMetricNearRow
                      : a == kSafetyMetricFar ? kSafetyMetricFarRow
                                              : kSafetyMetricMiddleRow);
        return;
    }
    values.Append(a >= kSafetyShortest && a <= kSafetyRowsTop ? kSafetyRowsTop - a : kSafetyMilesFallbackRow);
}
void SaveSafetyDistance(const Values& values, int32_t&) {
    const int32_t v = First(values);
    int32_t tenths = kSafetyRowsTop - v;
    if (Metric())
        tenths = v == kSafetyMetricFarRow    ? kSafetyMetricFar
                 : v == kSafetyMetricNearRow ? kSafetyMetricNear
                                             : kSafetyMetricMiddle;
    Config_SetUserInt(kSafetyViewSection, kSafetyViewDistKey, tenths);
    if (GpsManager* gps = Gps()) gps->SetSafetyViewDistance(tenths * kTenth);
}

// ---- map display ----

// Row 0 heading up, row 1 north up.
void LoadMapRotation(Values& values) {
    ConfigStore* store = GetConfigStore();
    values.Append(store == nullptr || store->GetInt(kGpsInfoSection, "MapHeadingUp") == 0 ? 1 : 0);
}
void SaveMapRotation(const Values& values, int32_t&) {
    Config_SetUserBool(kGpsInfoSection, "MapHeadingUp", First(values) == 0);
}

void SavePlaces(const Values& values, int32_t& mask) {
    SaveValue<kPlaces>(values, mask);
    RefreshLayers();
}

void SaveDayNight(const Values& values, int32_t&) {
    ApplyDayNightMode(First(values));
}

void LoadCompass(Values& values) {
    Tick(values, Setting(kUserSection, "ShowCompass") != 0);
}
// The qibla is chosen for the language of the moment; a later change of language keeps it.
void SaveCompass(const Values& values, int32_t&) {
    int32_t mode = kCompassHidden;
    if (Contains(values, 0)) {
        const Language* language = GetLanguage();
        mode = language != nullptr && language->CurrentLanguageId() == kQiblaLanguage ? kCompassQibla
                                                                                      : kCompassHeading;
    }
    Config_SetUserInt(kUserSection, "ShowCompass", mode);
}

void SaveLandmarks(const Values& values, int32_t& mask) {
    SaveRowZero<kLandmarks>(values, mask);
    RefreshLayers();
}

// Lists whose rows only choose what the page shows.
void LoadZero(Values& values) {
    values.Append(0);
}

struct GuidanceBinding {
    const char16_t* name;
    SettingLoadFn load;
    SettingSaveFn save;
};

const GuidanceBinding kGuidanceBindings[] = {
    {u"twomile", LoadCutoff<kKindTwoMiles>, SaveCutoff<kKindTwoMiles>},
    {u"onemile", LoadCutoff<kKindOneMile>, SaveCutoff<kKindOneMile>},
    {u"threetenthsmile", LoadCutoff<kKindThreeTenths>, SaveCutoff<kKindThreeTenths>},
    {u"tenseconds", LoadCutoff<kKindTenSeconds>, SaveCutoff<kKindTenSeconds>},
    {u"fiveseconds", LoadCutoff<kKindFiveSeconds>, SaveCutoff<kKindFiveSeconds>},
    {u"chimeatturn", LoadCutoff<kKindChime>, SaveCutoff<kKindChime>},
    {u"nearturn", LoadCutoff<kKindNearTurn>, SaveCutoff<kKindNearTurn>},
    {u"AtTurnOnly", LoadCutoff<kKindAtTurn>, SaveCutoff<kKindAtTurn>},
    {u"justaheadspin", LoadJustAhead, SaveJustAhead},
    {u"guidancecheckboxes", LoadGuidanceChecks, SaveGuidanceChecks},
    {u"speedlimit", LoadSpeedLimit, SaveSpeedLimit},
    {u"speedwarning", LoadSpeedWarning, SaveSpeedWarning},
    {u"speedwarningspin", LoadValue<kWarningThreshold>, SaveValue<kWarningThreshold>},
    {u"speedwarningsound", LoadTicked<kWarningSound>, SaveAnyValue<kWarningSound>},
    {u"TurnAfterTurnSpin", LoadValue<kNextTurnDistance>, SaveValue<kNextTurnDistance>},
    {u"Breadcrumb", LoadTicked<kBreadcrumbs>, SaveAnyValue<kBreadcrumbs>},
    {u"displaymapnearturn", LoadTicked<kMapNearTurn>, SaveTickedRow<kMapNearTurn>},
    {u"distcriteriaspin", LoadSafetyDistance, SaveSafetyDistance},
    {u"ladistcriteriaspin", LoadValue<kLaneDistance>, SaveValue<kLaneDistance>},
    {u"lahidedistcriteriaspin", LoadValue<kLaneHideDistance>, SaveValue<kLaneHideDistance>},
    {u"displayassistnearexit", LoadTicked<kLanesNearExit>, SaveTickedRow<kLanesNearExit>},
    {u"maprotation", LoadMapRotation, SaveMapRotation},
    {u"showpoisdrop", LoadValue<kPlaces>, SavePlaces},
    {u"displaypoisdrop", LoadValue<kPlaceGroups>, nullptr},
    {u"daynightmode", LoadValue<kDayNight>, SaveDayNight},
    {u"mapsettingcheckboxes", LoadTicked<kTurnRestrictions>, SaveRowZero<kTurnRestrictions>},
    {u"qiblat", LoadCompass, SaveCompass},
    {u"landmarks", LoadTicked<kLandmarks>, SaveLandmarks},
    {u"style_selection_group", LoadZero, nullptr},
    {u"CheckGroup", LoadZero, nullptr},
};

} // namespace

void RegisterGuidanceBindings(SettingBindingTable& table) {
    for (const GuidanceBinding& b : kGuidanceBindings)
        table.Insert(b.name, b.load, b.save);
}
