/*
 * Turns taps on the driving screen's buttons into changes of the navigation controller's view
 * state and preference, which the controller then applies, or into a run of the menu handler bound
 * under a name. What the handlers need from trips, speech, display, map and guidance goes through
 * the ViewControlOps object, looked up afresh by each function that uses it. The cursor mode is a
 * pair: entering stores the view to return to in the preference, and closing reads it back. The
 * two popups are brought up to date when they are shown, from the state at that moment.
 */
#include "app_windows/driving/ViewControls.h"

#include "app/AppHub.h"
#include "app/UIHandlers.h"
#include "app/WizMgr.h"
#include "app_windows/driving/DrivingEngines.h"
#include "app_windows/driving/NavDlg.h"
#include "app_windows/driving/NavScreenController.h"
#include "app_windows/driving/RouteCalcScreen.h"
#include "dqorutil/CFileSystem.h"
#include "dqorutil/CTextConverter.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/StopRecord.h"
#include "gpsdata/GPSData.h"
#include "grfxengine/GrfxEngineModule.h"
#include "grfxengine/qorsurfacemgr_common/CQorSurfaceMgr.h"
#include "guidance/GuidanceModule.h"
#include "guidance/GuidanceState.h"
#include "map/MapControl.h"
#include "map/MapInstance.h"
#include "map/MapModule.h"
#include "speech/SpeechMgr.h"
#include "speech/SpeechModule.h"
#include "speech/SpeechPlayer.h"
#include "speech/SpeechSettings.h"
#include "trip/TripManager.h"
#include "trip/TripModule.h"
#include "widgets/GuiRoot.h"
#include "widgets/QorWidget.h"
#include "widgets/WidgetLookup.h"

namespace {

// Pairs a button name with its vehicle type. The table is read in both directions, by
// VehicleTypeFromName and by OnShowPopupVehicle, so names and types must both stay unique. The
// types have gaps (1, 4 and 5 are absent), so a type is no index into the table.
struct VehicleName {
    const char16_t* name;
    int32_t type;
};
constexpr VehicleName kVehicleNames[] = {{u"Auto", 0},       {u"RV", 2},      {u"Truck", 3},
                                         {u"Motorcycle", 6}, {u"Bicycle", 7}, {u"Walking", 8}};
// Names are compared over at most this many units (the converter's limit).
constexpr int32_t kCompareUnits = 255;
constexpr uint32_t kVehicleValuesGrowBy = 8;
constexpr const char16_t* kCursorDocumentForClose = u"navdlg_cursor_2d";

// The default used while g_ops is null. An object set through SetViewControlOps is held by bare
// pointer and not owned, so it must outlive its installation or be taken out with null first.
ViewControlOps g_programOps;
ViewControlOps* g_ops = nullptr;

using wideliteral::Wide;

// Both strings must be non-null and zero-terminated, as the fallback loop reads up to the
// terminator. Without the converter accents count as differences, and letters outside a to z match
// only themselves.
bool SameName(const char16_t* a, const char16_t* b) {
    if (CTextConverter* converter = GetTextConverter())
        return converter->CompareWideFoldedN(a, b, kCompareUnits) == 0;
    // Without the converter, letter case only (ASCII).
    for (;; ++a, ++b) {
        char16_t x = *a, y = *b;
        // Raises a to z by the fixed ASCII distance: 'v' is 118 and becomes 86, 'V'.
        if (x >= u'a' && x <= u'z') x = char16_t(x - 32);
        if (y >= u'a' && y <= u'z') y = char16_t(y - 32);
        if (x != y) return false;
        // The difference test comes first, so a zero here means that both strings ended together;
        // "RV" against "RVs" already fails at the third unit.
        if (x == 0) return true;
    }
}

using widgetlookup::Child;

// Runs the handler bound under the name; nothing while no owner bound it.
void RunBound(const char16_t* name, QorWidget* source, QorWidget* dialog) {
    GuiRoot* root = GetGuiRoot();
    if (root == nullptr) return;
    if (UIFunction function = root->GetUIFunction(Wide(name))) function(source, dialog);
}

// The view state to return to when the cursor mode closes.
void ReturnFromCursorMode() {
    NavScreenController* controller = NavScreenController::Get();
    if (controller == nullptr || controller->Preference() == nullptr) return;
    // returnView was stored by OnClickSPCursorMode before it changed the state.
    controller->SetViewMode(controller->Preference()->returnView);
}

} // namespace

void ViewControlOps::SaveActiveProfile() {
    if (TripManager* manager = Trip_GetManager()) manager->SaveActiveProfile();
}
void ViewControlOps::Recalculate() {
    CalculateRouteForScreen();
}
bool ViewControlOps::RecognizerInstalled() {
    SpeechSettings* settings = GetSpeechSettings();
    CFileSystem* fs = DQorUtil::Instance().GetFileSystem();
    if (settings == nullptr || fs == nullptr) return false;
    CWideString folder = settings->SpeechDir();
    if (folder.IsEmpty()) return false;
    // No separator is put in, so the result is the intended subfolder only when SpeechDir ends
    // with one.
    folder.Append(u"asr");
    return fs->IsDirectoryNarrow(folder.GetNarrowText()) != 0;
}
bool ViewControlOps::Display(int32_t* width, int32_t* height, bool* orientationTest) {
    CQorSurfaceMgr* manager = GetSurfaceMgr();
    if (manager == nullptr) return false;
    // The outputs are written only from here on; without a manager the caller's variables keep
    // their values. The test reports agreement, not landscape itself: for 480 by 272 it is true
    // when the rule says landscape and false when it says portrait.
    const DisplayInfo info = manager->GetDisplayInfo(false);
    *width = info.width;
    *height = info.height;
    // Landscape by the orientation rule exactly when the sizes say so unturned.
    *orientationTest = IsLandscapeDisplay(info) == (info.width > info.height);
    return true;
}
void ViewControlOps::SetFollowMode(int32_t mode) {
    // A mode asked for while guidance has no GPS manager is dropped, not kept for later.
    if (Guidance_GetGpsManager() != nullptr) Guidance_SetFollowMode(mode);
}
void ViewControlOps::ClearMapDragged() {
    AppHub* hub = PeekAppHub();
    if (hub == nullptr || hub->CurrentMapId() <= 0 || !MapModule::Instance().IsInitialised()) return;
    if (MapInstance* map = Map_AcquireInstance(hub->CurrentMapId())) {
        map->SetDragged(false);
        // Each acquired map instance is released again here, or its reference would be left
        // behind.
        map->Release();
    }
}
void ViewControlOps::RecentreOnLatestPosition() {
    GuidanceState* state = Guidance_GetGpsManager() != nullptr ? Guidance_GetState() : nullptr;
    if (state == nullptr) return;
    // Without a progress record the map view is left where it is.
    if (PositionFix* record = state->UpdateRouteProgress(false, false)) state->UpdateMapView(*record, true);
}
bool ViewControlOps::BestKnownPosition(int32_t* longitude, int32_t* latitude) {
    GPSData& gps = GPSData::Instance();
    int32_t lat = 0, lon = 0;
    double course = 0;
    // The sources are tried in order and the first non-zero answer ends the search. The last call
    // takes longitude before latitude, unlike the two before it; swapping its arguments would
    // compile and exchange the coordinates. The answers go to locals, so a failed search leaves
    // the caller's variables alone.
    if (gps.GetPosition(&lat, &lon, &course) != 0 ||
        gps.GetExternalPosition(&lat, &lon, &course, nullptr) != 0 ||
        gps.GetLastKnownPosition(&lon, &lat, &course) != 0) {
        *longitude = lon;
        *latitude = lat;
        return true;
    }
    AppHub* hub = PeekAppHub();
    if (hub == nullptr || hub->CurrentMapId() <= 0 || !MapModule::Instance().IsInitialised()) return false;
    bool found = false;
    if (MapInstance* map = Map_AcquireInstance(hub->CurrentMapId())) {
        if (map->View() != nullptr) {
            // The edges are added in 64 bits because the sum of two int32 values can overflow:
            // 1,500,000,000 + 1,600,000,000 is 3,100,000,000, above the int32 limit, while its
            // half, 1,550,000,000, fits again.
            const Rect r = map->CurrentWorldRect();
            *longitude = int32_t((int64_t(r.left) + r.right) / 2);
            *latitude = int32_t((int64_t(r.top) + r.bottom) / 2);
            found = true;
        }
        // Outside the view test, so that a map without a view is released as well.
        map->Release();
    }
    return found;
}
void ViewControlOps::SetWizardStop(const StopRecord& stop) {
    if (WizMgr* wizard = WizMgr::Instance()) wizard->Stop = stop;
}

void SetViewControlOps(ViewControlOps* ops) {
    g_ops = ops;
}

ViewControlOps& GetViewControlOps() {
    // The reference is good until the next SetViewControlOps; the handlers fetch it per call and
    // do not store it.
    return g_ops != nullptr ? *g_ops : g_programOps;
}

int32_t VehicleTypeFromName(const CWideString& name) {
    for (const VehicleName& v : kVehicleNames)
        if (SameName(name.GetBuffer(), v.name)) return v.type;
    // An unknown name gives the same 0 as "Auto", so a caller cannot tell the two apart.
    return 0;
}

void SnapMapBackToPosition() {
    ViewControlOps& ops = GetViewControlOps();
    ops.ClearMapDragged();
    ops.RecentreOnLatestPosition();
}

void SeedWizardStopWithPosition() {
    StopRecord stop;
    // The record is reset first because it is handed on even when no position is known; the wizard
    // then gets a blank stop in place of its earlier one.
    ResetStopRecord(&stop);
    int32_t lon = 0, lat = 0;
    ViewControlOps& ops = GetViewControlOps();
    if (ops.BestKnownPosition(&lon, &lat)) {
        stop.Longitude = lon;
        stop.Latitude = lat;
    }
    ops.SetWizardStop(stop);
}

void UpdateToolbarPopup(QorWidget* dialog) {
    if (dialog == nullptr) return;
    NavScreenController* controller = NavScreenController::Get();
    // Without a controller the state is -1 and the view counts as flat, so the last branch below
    // removes "2d" and focuses "3d".
    const int32_t state = controller != nullptr ? controller->ViewState() : -1;
    const bool threeD = controller != nullptr && controller->Preference() != nullptr &&
                        controller->Preference()->threeDimensional;
    if (state == int32_t(NavViewState::Itinerary)) {
        if (QorWidget* w = Child(dialog, u"Itinerary")) w->Remove();
    } else if (state == int32_t(NavViewState::Safety)) {
        if (QorWidget* w = Child(dialog, u"Safety")) w->Remove();
    } else {
        // The button of the dimension already in use goes and the other one gets the focus: in 3D
        // "3d" is removed and "2d" focused.
        if (QorWidget* w = Child(dialog, threeD ? u"3d" : u"2d")) w->Remove();
        if (QorWidget* w = Child(dialog, threeD ? u"2d" : u"3d"))
            if (GuiRoot* root = GetGuiRoot()) root->SetFocusWidget(w);
    }
    DrivingEngines& engines = GetDrivingEngines();
    const bool noStops = engines.GpsTripId() < 0 || engines.GpsTripStopCount() <= 0;
    // Removed widgets wait in the root's deletion queue, out of the tree: the lookups miss them.
    if (QorWidget* safety = Child(dialog, u"Safety"))
        safety->SetState(WidgetState::kDisabled, noStops || IsSlowVehicleTrip());
    if (QorWidget* itinerary = Child(dialog, u"Itinerary"))
        itinerary->SetState(WidgetState::kDisabled, noStops);
    ViewControlOps& ops = GetViewControlOps();
    if (QorWidget* orientation = Child(dialog, u"ScreenOrientation")) {
        int32_t w = 0, h = 0;
        bool test = false;
        // Equal sides fit neither word, so the label then keeps its text.
        if (ops.Display(&w, &h, &test) && w != h) {
            // Undoes the agreement test to get the orientation rule's own answer. For 480 by 272
            // with test true, w > h gives "Landscape"; with test false the rule disagreed with the
            // sizes, and h > w is false, giving "Portrait".
            const bool landscape = test ? w > h : h > w;
            orientation->SetText(Wide(landscape ? u"Landscape" : u"Portrait"));
        }
    }
    if (QorWidget* speak = Child(dialog, u"speak"))
        speak->SetState(WidgetState::kDisabled, !ops.RecognizerInstalled());
}

int32_t OnClickSafetyItinerary(QorWidget*, QorWidget* dialog) {
    NavScreenController* controller = NavScreenController::Get();
    if (controller == nullptr || controller->Preference() == nullptr) return 0;
    int32_t state = controller->ViewState();
    // The turn view lies over another view; the switch is decided by the one that was there before
    // it.
    if (state == int32_t(NavViewState::TurnView)) state = controller->PreviousViewState();
    ViewPreference* preference = controller->Preference();
    // Flips the stored panel: Itinerary becomes Safety, and anything else becomes Itinerary. The
    // icon names the panel the next press would bring, so a flip to Safety shows
    // "hybrid_itinerary".
    const bool toSafety = preference->preferredPanelView == int32_t(NavViewState::Itinerary);
    preference->preferredPanelView = int32_t(toSafety ? NavViewState::Safety : NavViewState::Itinerary);
    controller->WriteHybridView();
    if (QorWidget* toggle = Child(dialog, u"safety_toggle"))
        toggle->SetIcon(Wide(toSafety ? u"hybrid_itinerary" : u"hybrid_safety"), 0);
    switch (NavViewState(state)) {
    case NavViewState::Safety:
    case NavViewState::Default:
        // In a single view the view on screen decides the panel, so the preference is set again to
        // match the state entered here.
        preference->preferredPanelView = int32_t(NavViewState::Itinerary);
        controller->SetViewState(int32_t(NavViewState::Itinerary));
        controller->ApplyViewMode();
        break;
    case NavViewState::Itinerary:
        preference->preferredPanelView = int32_t(NavViewState::Safety);
        controller->SetViewState(int32_t(NavViewState::Safety));
        controller->ApplyViewMode();
        break;
    case NavViewState::Hybrid:
        // The hybrid view stays the state and only its panel changes; the bound menu handler is
        // run to show it again.
        RunBound(u"MenuViewHybrid", nullptr, dialog);
        break;
    default:
        break;
    }
    return 0;
}

int32_t OnClick2D3D(QorWidget* source, QorWidget* dialog) {
    NavScreenController* controller = NavScreenController::Get();
    // Read before the menu handler runs, since that may change the view state and the test for the
    // hybrid view needs the one before the click.
    const int32_t before = controller != nullptr ? controller->ViewState() : -1;
    // A missing source, or any name other than "2d", selects 3D.
    const bool flat = source != nullptr && source->Name().EqualsText(u"2d");
    RunBound(flat ? u"MenuViewWhereAmI" : u"MenuView3D", source, dialog);
    if (before == int32_t(NavViewState::Hybrid)) RunBound(u"MenuViewHybrid", source, dialog);
    return 0;
}

int32_t OnShowPopupToolbar(QorWidget*, QorWidget* dialog) {
    UpdateToolbarPopup(dialog);
    return 0;
}

int32_t OnClickVehiclePopup(QorWidget* source, QorWidget*) {
    if (source == nullptr) return 0;
    const int32_t type = VehicleTypeFromName(source->Name());
    DrivingEngines& engines = GetDrivingEngines();
    // Taken before the setting is written, to compare with the type chosen. Without an active trip
    // it equals the new type, so the warnings are not armed below.
    const int32_t old = engines.ActiveTripId() >= 0 ? engines.CurrentVehicleType() : type;
    ViewControlOps& ops = GetViewControlOps();
    CDynArray<int32_t> values(kVehicleValuesGrowBy);
    values.Append(type);
    // The profile is saved only when the save reports more than 0; while nothing is bound to the
    // setting, the rest of the handler still runs.
    if (SaveBoundSetting(Wide(u"vehicletype"), values) > 0) ops.SaveActiveProfile();
    if (NavDlg* screen = NavDlg::Peek()) {
        screen->RefreshVehicleIcon();
        screen->OnVehicleTypeChanged();
    }
    // Tapping the type already in use arms no warnings, yet the route is recalculated all the
    // same.
    if (type != old) ArmRouteWarnings();
    ops.Recalculate();
    return 0;
}

int32_t OnShowPopupVehicle(QorWidget*, QorWidget* dialog) {
    QorWidget* group = Child(dialog, u"button_group");
    if (group == nullptr) return 0;
    const int32_t type = GetDrivingEngines().CurrentVehicleType();
    const char16_t* name = nullptr;
    for (const VehicleName& v : kVehicleNames)
        if (v.type == type) name = v.name;
    // A type absent from the table, such as 1, leaves the focus where it was.
    if (name == nullptr) return 0;
    for (uint32_t i = 0; i < group->GetChildCount(); ++i) {
        QorWidget* button = group->Child(i);
        // Compared like VehicleTypeFromName does, so a button found here maps back to the same
        // type when it is tapped.
        if (button == nullptr || !SameName(button->Name().GetBuffer(), name)) continue;
        if (GuiRoot* root = GetGuiRoot()) root->SetFocusWidget(button);
        break;
    }
    return 0;
}

int32_t OnClickCompass(QorWidget*, QorWidget*) {
    NavScreenController* controller = NavScreenController::Peek();
    if (controller == nullptr || !GetDrivingEngines().HasGpsManager()) return 0;
    const int32_t state = controller->ViewState();
    // A range test: any state numbered from Map2D to Map2DHeld counts, so new enumerators placed
    // between them are included too.
    if (state >= int32_t(NavViewState::Map2D) && state <= int32_t(NavViewState::Map2DHeld))
        GetViewControlOps().SetFollowMode(0);
    return 0;
}

int32_t OnClickSnapBackFromDrag(QorWidget* source, QorWidget* dialog) {
    if (source != nullptr) source->SetState(WidgetState::kVisible, false);
    SnapMapBackToPosition();
    if (QorWidget* map = Child(dialog, u"Map")) map->SetState(WidgetState::kNeedsRedraw, true);
    return 0;
}

int32_t OnCloseLaneAssist(QorWidget*, QorWidget*) {
    NavScreenController* controller = NavScreenController::Get();
    if (controller == nullptr) return 0;
    // Set before the view mode changes, so that the controller already knows of the close while it
    // switches.
    controller->SetLaneAssistClosed(true);
    NavDlg* screen = NavDlg::Peek();
    controller->SetViewMode(screen != nullptr ? screen->ViewModeBeforeTurnView() : -1);
    return 0;
}

int32_t OnClickSPCursorMode(QorWidget*, QorWidget*) {
    NavScreenController* controller = NavScreenController::Get();
    if (controller == nullptr || controller->Preference() == nullptr) return 0;
    // Must come before SetViewState below, which would otherwise leave CursorMode as the view to
    // return to.
    controller->Preference()->returnView = controller->ViewState();
    SeedWizardStopWithPosition();
    controller->SetViewState(int32_t(NavViewState::CursorMode));
    controller->ApplyViewMode();
    return 0;
}

int32_t OnClickSPCursorModeClose(QorWidget*, QorWidget*) {
    ReturnFromCursorMode();
    return 0;
}

int32_t OnClickHeaderClose(QorWidget*, QorWidget* dialog) {
    // Other documents' headers may use the same handler; under any other name the view stays as it
    // is.
    if (dialog != nullptr && dialog->Name().EqualsText(kCursorDocumentForClose)) ReturnFromCursorMode();
    return 0;
}

void BindViewControlHandlers(GuiRoot* root) {
    if (root == nullptr) return;
    const struct {
        const char16_t* name;
        UIFunction function;
    } functions[] = {
        {u"OnClickSafetyItinerary", &OnClickSafetyItinerary},
        {u"OnClick2D3D", &OnClick2D3D},
        {u"OnShowPopupToolbar", &OnShowPopupToolbar},
        {u"OnClickVehiclePopup", &OnClickVehiclePopup},
        {u"OnShowPopupVehicle", &OnShowPopupVehicle},
        {u"OnClickCompass", &OnClickCompass},
        {u"OnClickSnapBackFromDrag", &OnClickSnapBackFromDrag},
        {u"OnCloseLaneAssist", &OnCloseLaneAssist},
        {u"OnClickSPCursorMode", &OnClickSPCursorMode},
        {u"OnClickSPCursorModeClose", &OnClickSPCursorModeClose},
        {u"OnClickHeaderClose", &OnClickHeaderClose},
    };
    // The menu view handlers run by name are not bound here; RunBound looks them up at each click,
    // so they may be registered before or after these.
    for (const auto& f : functions)
        root->RegisterUIFunction(Wide(f.name), f.function);
}
