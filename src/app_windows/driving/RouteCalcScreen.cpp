#include "app_windows/driving/RouteCalcScreen.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "app/WizMgr.h"
#include "app_windows/driving/DrivingEngines.h"
#include "app_windows/driving/NavPanelInfo.h"
#include "app_windows/driving/NavScreenController.h"
#include "app_windows/driving/RouteScreenEngines.h"
#include "config/ConfigStore.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/GeoMath.h"
#include "dqorutil/WideLiteral.h"
#include "trip/TripOptions.h"
#include "widgets/GuiRoot.h"
#include "widgets/QorWidget.h"

namespace {

constexpr double kKilometresPerMile = 1.609344;
constexpr const char* kRouteWarningSection = "Route Warning";
constexpr const char* kWalkingKey = "WalkingDistWarning";
constexpr const char* kBicycleKey = "BiCycleDistWarning";
constexpr const char* kFuelSection = "FuelCost";
// "FuelCost" texts are read into buffers of this size; the appended text is at most 31 characters.
constexpr size_t kFuelTextBytes = 32;
constexpr int32_t kFuelCostChars = 31;
constexpr const char16_t* kRouteWarningPopup = u"popup_routewarning";
constexpr const char16_t* kRouteWarningSound = u"message";
constexpr const char16_t* kTripDialog = u"tripdlg";
constexpr std::u16string_view kDrivingScreenPrefix = u"navdlg";
constexpr std::u16string_view kMenuPrefix = u"menu_";
// The route screen's buttons that open pages of their own (routing profile, route options, the trip's
// editor): until those pages are there a button is not offered rather than left doing nothing.
constexpr const char16_t* kPagedButtons[] = {u"routing", u"Options", u"LeftButton"};
// Zone choices of the option CongestionZonesOpen and the zone check request's bits.
constexpr int32_t kZonesUnset = 0;
constexpr int32_t kZonesAsk = 2;
constexpr uint32_t kCheckStops = 1;
constexpr uint32_t kCheckRoute = 2;
constexpr int32_t kGuidanceFollow = 0;
constexpr int32_t kGuidancePlan = 1;
// The message box's exclamation icon.
constexpr uint32_t kExclamation = 0x30;
// A start nearer the fix than this is the vehicle's place already (miles).
constexpr double kSameStartMiles = 0.01;
// "Planning\StartLocationTolerance" (miles) when unset or unreadable.
constexpr double kDefaultStartToleranceMiles = 2.0;

bool g_fixWaitRegistered = false;

using wideliteral::Wide;

QorWidget* Find(QorWidget* parent, const char16_t* name) {
    return parent != nullptr ? parent->FindChild(Wide(name), true) : nullptr;
}

void Show(QorWidget* dialog, const char16_t* name, bool on) {
    if (QorWidget* widget = Find(dialog, name)) widget->SetState(WidgetState::kVisible, on);
}

void Disable(QorWidget* widget, bool on) {
    if (widget != nullptr) widget->SetState(WidgetState::kDisabled, on);
}

QorWidget* RouteCalcDialog() {
    GuiRoot* root = GetGuiRoot();
    return root != nullptr ? root->FindDialog(Wide(kRouteCalcDialog)) : nullptr;
}

bool OverTheAir() {
    WizMgr* wizards = WizMgr::Instance();
    return wizards != nullptr && wizards->OtaMode == 1;
}

bool TouchScreen() {
    GuiRoot* root = GetGuiRoot();
    return root != nullptr && root->touchScreen != 0;
}

bool Kilometres() {
    ConfigStore* store = GetConfigStore();
    return store != nullptr && store->GetInt("User Settings", "DistUnits") == 1 &&
           GetRouteScreenEngines().HasCurrentViewTrip();
}

void FuelSetting(const char* key, char* out) {
    out[0] = 0;
    if (ConfigStore* store = GetConfigStore()) store->GetString(kFuelSection, key, out, kFuelTextBytes);
}

void RefreshGpsStatus() {
    if (NavScreenController* controller = NavScreenController::Get()) {
        GpsStatusInfo status;
        controller->FillGpsStatus(&status);
    }
}

void SendRouteCalcUpdated() {
    GetDrivingEngines().SendEvent(kEventRouteCalcUpdated, nullptr);
}

// The command buttons: disabled while the route runs, afterwards by the result.
void DisableCommands(QorWidget* dialog) {
    if (!TouchScreen()) {
        QorWidget* options = Find(dialog, u"Options");
        QorWidget* done = Find(dialog, u"Done");
        if (options != nullptr && done != nullptr) {
            Disable(options, true);
            Disable(done, true);
        }
        return;
    }
    QorWidget* drive = Find(dialog, u"Edit_Drive");
    Disable(Find(drive, u"LeftButton"), true);
    Disable(Find(drive, u"RightButton"), true);
    Disable(Find(dialog, u"routecalcgroup"), true);
}

void EnableCommands(QorWidget* dialog, bool failed) {
    if (!TouchScreen()) {
        Disable(Find(dialog, u"Options"), false);
        Disable(Find(dialog, u"Done"), failed);
        return;
    }
    QorWidget* drive = Find(dialog, u"Edit_Drive");
    Disable(Find(dialog, u"routecalcgroup"), failed);
    Disable(Find(drive, u"RightButton"), failed);
    const NavScreenController* controller = NavScreenController::Peek();
    Disable(Find(drive, u"LeftButton"),
            controller != nullptr && controller->ViewState() == int32_t(NavViewState::MapViewer));
}

// One run of the calculation; true when the congestion-zone question asks for another.
bool CalculateOnce(QorWidget* dialog) {
    RouteScreenEngines& engines = GetRouteScreenEngines();
    if (NavScreenController* controller = NavScreenController::Get()) {
        controller->SetPendingWarnings(controller->PendingWarnings() | PendingWarning::kRouteFailed);
        controller->SetRouteCalculationFailed(false);
        controller->ResetDetours();
    }
    GetDrivingEngines().SetGuidanceMode(kGuidancePlan);
    engines.ResetTrafficRouteAlerts();
    Show(dialog, u"routecalctripinfo", false);
    DisableCommands(dialog);
    // The disabled buttons show while the route runs.
    if (GuiRoot* root = GetGuiRoot()) root->Refresh();

    bool failed = false;
    if (engines.CurrentViewStopCount() > 1) {
        if (OverTheAir()) {
            if (QorWidget* image = Find(dialog, u"MapImage")) {
                const ShortRect r = image->GetAbsoluteRect();
                const CWideString picture =
                    engines.RequestLiveRouteImage(std::abs(r.right - r.left), std::abs(r.bottom - r.top));
                if (!picture.IsEmpty()) image->SetIcon(picture, 0);
            }
        } else {
            failed = engines.RunActiveRoute() < 0;
            if (Find(dialog, u"itinerarylist") != nullptr) engines.BuildTurnList();
        }
    }

    double length = 0;
    int32_t hours = 0;
    int32_t minutes = 0;
    engines.TripDistanceAndTime(&length, &hours, &minutes);
    QorWidget* summary = Find(dialog, u"routecalctripinfo");
    CWideString text = engines.TripSummary();
    if (summary != nullptr) {
        summary->SetText(text);
        summary->SetState(WidgetState::kVisible, true);
    }
    // A failed route is drawn as far as it goes: the map shows where it stopped.
    engines.AddOrUpdateActiveRoute();
    engines.ZoomToActiveRoute();
    engines.RequestMapRedraw();

    ConfigStore* store = GetConfigStore();
    if (store != nullptr && store->GetInt(kFuelSection, "ShowFuelCost") != 0) {
        char perDistance[kFuelTextBytes];
        char perUnit[kFuelTextBytes];
        char currency[kFuelTextBytes];
        FuelSetting("FuelCostMPG", perDistance);
        FuelSetting("FuelCostPerUnit", perUnit);
        FuelSetting("FuelCostCurrency", currency);
        const CWideString cost = FuelCostText(length, perDistance, perUnit, currency);
        if (!cost.IsEmpty() && summary != nullptr) {
            text.Append(cost);
            summary->SetText(text);
        }
    }

    NavScreenController* controller = NavScreenController::Get();
    if (controller != nullptr) controller->SetRouteCalculationFailed(failed);
    if (summary != nullptr) summary->SetState(WidgetState::kVisible, !failed);
    EnableCommands(dialog, failed);
    return engines.AskCongestionZone();
}

// The vehicle's place as the trip's start: in place of a start still at (0, 0), else in front of a
// lone destination (replacing that would route nowhere). True when the trip got it.
bool PutCurrentLocationFirst() {
    RouteScreenEngines& engines = GetRouteScreenEngines();
    StopRecord start;
    ResetStopRecord(&start);
    if (!engines.CurrentViewStop(0, &start)) return false;
    const bool placeholder = start.Longitude == 0 && start.Latitude == 0;
    if (!placeholder && engines.CurrentViewStopCount() != 1) return false;
    StopRecord here;
    ResetStopRecord(&here);
    if (!engines.CurrentLocationStop(&here)) return false;
    return placeholder ? engines.ReplaceCurrentViewStop(0, here) : engines.InsertCurrentViewStop(0, here);
}

double StartToleranceMiles() {
    char text[32] = {};
    ConfigStore* store = GetConfigStore();
    if (store == nullptr || store->GetString("Planning", "StartLocationTolerance", text, sizeof text) == 0)
        return kDefaultStartToleranceMiles;
    const double tolerance = std::atof(text);
    return tolerance > 0 ? tolerance : 1.0;
}

// The trip's start made from where the vehicle was (the saved position, while the receiver had no fix
// yet) moves to where the fix puts it now: planned from the old place the route started elsewhere, or
// nowhere ("0.0 km") when the car stood at the destination before. A start farther off than the start
// tolerance is one the driver chose, and stays. True when the start moved.
bool MoveStartToFix() {
    RouteScreenEngines& engines = GetRouteScreenEngines();
    if (!engines.HasFix() || engines.CurrentViewStopCount() < 2) return false;
    StopRecord start;
    ResetStopRecord(&start);
    int32_t longitude = 0, latitude = 0;
    if (!engines.CurrentViewStop(0, &start) || !engines.CurrentPosition(&longitude, &latitude)) return false;
    if ((start.Longitude == 0 && start.Latitude == 0) || (longitude == 0 && latitude == 0)) return false;
    const double apart = GeoDistance(longitude, latitude, start.Longitude, start.Latitude, kGeoUnitMiles);
    if (!(apart > kSameStartMiles) || !(apart < StartToleranceMiles())) return false;
    StopRecord here;
    ResetStopRecord(&here);
    if (!engines.SnapAndNameStreet(longitude, latitude, &here)) {
        ResetStopRecord(&here);
        here.Longitude = longitude;
        here.Latitude = latitude;
    }
    return engines.ReplaceCurrentViewStop(0, here);
}

// The route warning of slow vehicles: a sound and the warning popup over the screen.
void WarnOfLongRoute() {
    RouteScreenEngines& engines = GetRouteScreenEngines();
    double length = 0;
    int32_t hours = 0;
    int32_t minutes = 0;
    engines.TripDistanceAndTime(&length, &hours, &minutes);
    if (!RouteWarningWanted(engines.CurrentViewOption(TripOption::kVehicleType), length, Kilometres()))
        return;
    GetDrivingEngines().PlaySound(kRouteWarningSound);
    if (GuiRoot* root = GetGuiRoot()) root->ShowDialog(Wide(kRouteWarningPopup), false);
}

} // namespace

double ParseFuelNumber(const char* text) {
    if (text == nullptr || text[0] == 0) return 0;
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text, &end);
    // Only a whole number is one ("1,5" is not 1).
    if (end == text || errno != 0 || !std::isfinite(value)) return 0;
    while (*end == ' ')
        ++end;
    return *end == 0 ? value : 0;
}

CWideString FuelCostText(double length, const char* perDistanceText, const char* pricePerUnitText,
                         const char* currency) {
    CWideString text;
    const double perDistance = ParseFuelNumber(perDistanceText);
    const double price = ParseFuelNumber(pricePerUnitText);
    // A price that is no number above 0 costs nothing worth showing: "$0.00" for a typing slip misleads.
    if (!(perDistance > 0) || !(price > 0)) return text;
    const double cost = price * (length / perDistance);
    char line[kFuelCostChars + 1];
    std::snprintf(line, sizeof line, ", %s%.2f", currency != nullptr ? currency : "", cost);
    text.AssignNarrow(line);
    return text;
}

bool RouteWarningWanted(int32_t vehicleType, double length, bool kilometres) {
    const char* key = vehicleType == kVehicleBicycle   ? kBicycleKey
                      : vehicleType == kVehicleWalking ? kWalkingKey
                                                       : nullptr;
    ConfigStore* store = GetConfigStore();
    if (key == nullptr || store == nullptr) return false;
    const double threshold =
        store->GetInt(kRouteWarningSection, key) * (kilometres ? kKilometresPerMile : 1.0);
    return length > threshold;
}

NavScreenController* ArmRouteWarnings() {
    NavScreenController* controller = NavScreenController::Get();
    if (controller == nullptr) return nullptr;
    controller->ArmRouteWarnings();
    return controller;
}

namespace {

// Guidance is followed on the driving screen: the menus the destination was chosen through close with
// it (a wizard closes its own pages as it ends), so the driver is not left on My places or a menu.
void CloseMenusOverDrivingScreen(GuiRoot* root) {
    for (uint32_t i = root->DialogCount(); i-- > 0;) {
        QorWidget* dialog = root->DialogAt(i);
        if (dialog == nullptr) continue;
        const std::u16string_view name(dialog->Name().GetBuffer() != nullptr ? dialog->Name().GetBuffer() : u"");
        if (name.rfind(kDrivingScreenPrefix, 0) == 0) break;
        if (name.rfind(kMenuPrefix, 0) == 0) root->CloseDialog(dialog, 1, 1);
    }
}

} // namespace

void HideButtonsWithoutTheirPages(QorWidget* dialog) {
    for (const char16_t* name : kPagedButtons)
        if (QorWidget* button = Find(dialog, name)) {
            const UIFunction function = button->OnClickFunction();
            if (function == nullptr || function == &UINoOperation) Show(dialog, name, false);
        }
}

void StartGuidance() {
    RouteScreenEngines& engines = GetRouteScreenEngines();
    engines.HoldMainLayer();
    if (GuiRoot* root = GetGuiRoot()) {
        if (QorWidget* trips = root->FindDialog(Wide(kTripDialog))) root->CloseDialog(trips, 1, 1);
        CloseMenusOverDrivingScreen(root);
    }
    GetDrivingEngines().SetGuidanceMode(kGuidanceFollow);
    engines.RaiseReturnTripFlag();
    engines.DropLiveRouteHandlers();
    engines.ResetFlowRouteRequest();
    engines.ReleaseMainLayer();
}

void CalculateRouteForScreen() {
    // Each answered zone question routes again; the question itself ends once it has nothing to ask.
    for (;;) {
        QorWidget* dialog = RouteCalcDialog();
        if (dialog == nullptr) break;
        if (!CalculateOnce(dialog)) {
            GetRouteScreenEngines().ShowPendingWarnings();
            break;
        }
    }
    SendRouteCalcUpdated();
}

int32_t WaitForGpsFix(uint32_t, CEventPayload*) {
    QorWidget* dialog = RouteCalcDialog();
    if (dialog == nullptr) return 0;
    RefreshGpsStatus();
    RouteScreenEngines& engines = GetRouteScreenEngines();
    if (!engines.HasFix() || !engines.HasLastFix()) return 0;
    RemoveGpsFixWait();
    if (!MoveStartToFix()) PutCurrentLocationFirst();
    CalculateRouteForScreen();
    // The calculation may have closed the screen (a warning's popup does not, a quit does).
    if (QorWidget* still = RouteCalcDialog()) {
        Disable(Find(still, u"preview"), false);
        Disable(Find(still, u"Options"), false);
    }
    return 0;
}

void RegisterGpsFixWait() {
    if (g_fixWaitRegistered) return;
    CEventBus* bus = GetEventBus();
    if (bus == nullptr) return;
    const uint32_t id = kEventUiTick;
    bus->AddCallback(&WaitForGpsFix, &id, 1);
    g_fixWaitRegistered = bus->SlotCount(kEventUiTick) > 0;
}

void RemoveGpsFixWait() {
    if (!g_fixWaitRegistered) return;
    g_fixWaitRegistered = false;
    if (CEventBus* bus = GetEventBus()) bus->RemoveCallback(&WaitForGpsFix);
}

bool GpsFixWaitRegistered() {
    return g_fixWaitRegistered;
}

int32_t PrepareForGuidance(QorWidget*, QorWidget*) {
    StartGuidance();
    return 1;
}

int32_t OnLoadRouteCalcDlg(QorWidget*, QorWidget* dialog) {
    if (dialog == nullptr) return 0;
    HideButtonsWithoutTheirPages(dialog);
    RouteScreenEngines& engines = GetRouteScreenEngines();
    GetDrivingEngines().SetGuidanceMode(kGuidancePlan);
    const bool overTheAir = OverTheAir();
    if (overTheAir) {
        Show(dialog, u"Map", false);
        Show(dialog, u"MapImage", true);
        Show(dialog, u"preview", false);
        Show(dialog, u"itinerary", true);
    } else {
        Show(dialog, u"MapImage", false);
        if (GetDrivingEngines().ActiveTripStopCount() > 0) engines.ZoomToFirstStop();
    }
    RefreshGpsStatus();
    const bool fixNow = engines.HasFix();
    if (!fixNow) RegisterGpsFixWait();

    bool startKnown = engines.HasLastFix() || engines.CurrentViewStopCount() > 1;
    if (fixNow) MoveStartToFix();
    if (!overTheAir && startKnown && engines.CurrentViewStopCount() == 1 && !PutCurrentLocationFirst()) {
        // A lone destination (its trip made before the first fix was kept) has no start yet: the
        // vehicle's place goes in front, now or with the next fix.
        startKnown = false;
        RegisterGpsFixWait();
    }
    if (!startKnown) {
        if (fixNow) {
            startKnown = PutCurrentLocationFirst();
        } else if (overTheAir) {
            // Over the air the start must be known: the screen is passed by with the reason.
            dialog->Close(0, 0);
            if (WizMgr* wizards = WizMgr::Instance()) wizards->SetSkip(true);
            GetDrivingEngines().ShowMessage(GetGuiDataString(Wide(u"text"), Wide(u"ota_nolocation")),
                                            kTrovelaCaption, kExclamation);
        }
    }

    if (NavScreenController* controller = NavScreenController::Get()) {
        const int32_t zones = engines.HasCurrentViewTrip()
                                  ? engines.CurrentViewOption(TripOption::kCongestionZonesOpen)
                                  : kZonesUnset;
        if (zones == kZonesUnset) {
            controller->SetZoneCheckRequest(kCheckStops);
        } else if (zones == kZonesAsk) {
            engines.ClearCongestionZonePermission();
            controller->SetZoneCheckRequest(kCheckStops | kCheckRoute);
        }
    }

    if (startKnown)
        CalculateRouteForScreen();
    else if (!overTheAir)
        Disable(Find(dialog, u"Options"), true);
    if (!startKnown) return 0;
    WarnOfLongRoute();
    return 0;
}

int32_t OnShowRouteCalcDlg(QorWidget*, QorWidget*) {
    if (OverTheAir()) return 0;
    RouteScreenEngines& engines = GetRouteScreenEngines();
    engines.UpdateCurrentViewRoute();
    engines.ZoomToActiveRoute();
    return 0;
}

int32_t OnShowItinerary(QorWidget*, QorWidget*) {
    RemoveGpsFixWait();
    return 0;
}
