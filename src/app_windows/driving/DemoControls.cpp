/*
 * Runs the route demonstration's controls: starting, stepping, pausing and stopping it, changing
 * its speed and returning to live GPS. The handlers hold no state of their own; the controller
 * keeps the demonstration's kind and state, and the engines keep its speed. StartDemoOf serves
 * both ways of starting, and EndDemonstration serves the stop button and the end event. After a
 * change of speed or state the popup is redrawn through UpdateDemoControls, which reads everything
 * afresh. Facts about the running demonstration must be read before it is stopped.
 */
#include "app_windows/driving/DemoControls.h"

#include <cmath>
#include <cstdio>

#include "app_windows/driving/DrivingEngines.h"
#include "app_windows/driving/NavDlg.h"
#include "app_windows/driving/NavScreenController.h"
#include "dqorutil/CWideString.h"
#include "widgets/GuiRoot.h"
#include "widgets/QorWidget.h"
#include "widgets/WidgetLookup.h"

namespace {

constexpr const char16_t* kPopupName = u"popup_demo_controls";
constexpr const char16_t* kRouteCalcName = u"route_calc";
// The demonstration's steps through the route: per cent of its length.
constexpr double kJumpPercent = 5.0;
constexpr int32_t kJumpToStart = 0;
constexpr int32_t kJumpAhead = 3;
constexpr int32_t kJumpBack = 4;
// Event 50's value that pauses the driving screen's tick.
constexpr uint32_t kTickPaused = 3;
constexpr size_t kSpeedUnits = 8; // 7 characters and the end
constexpr int32_t kGuidanceModePlanning = 1;

// Speed bands: up to their top a step is this much.
constexpr double kTenthsTop = 1.0, kTenthStep = 0.1;
// Each top is where the next, coarser step takes over: 1 up to 10, 2.5 up to 30, and 5 beyond
// that.
constexpr double kUnitsTop = 10.0, kUnitStep = 1.0;
constexpr double kQuartersTop = 30.0, kQuarterStep = 2.5;
constexpr double kFiveStep = 5.0;

using wideliteral::Wide;
using widgetlookup::Child;

void SetDisabled(QorWidget* dialog, const char16_t* name, bool disabled) {
    if (QorWidget* w = Child(dialog, name)) {
        w->SetState(WidgetState::kDisabled, disabled);
        w->SetState(WidgetState::kNeedsRedraw, true);
    }
}

// The fallback for handlers called without a dialog; null is fine, since UpdateDemoControls
// ignores it.
QorWidget* OpenPopup() {
    GuiRoot* root = GetGuiRoot();
    return root != nullptr ? root->FindDialog(Wide(kPopupName)) : nullptr;
}

NavScreenController* Controller() {
    return NavScreenController::Get();
}

int32_t Jump(int32_t kind, double percent) {
    NavScreenController* controller = Controller();
    // Without a controller the jump is made as one through a route, not a track.
    const bool track = controller != nullptr && controller->DemoKind() == DemoKind::kTrack;
    GetDrivingEngines().JumpDemo(kind, percent, track);
    return 1;
}

int32_t StartDemoOf(int32_t kind) {
    DrivingEngines& engines = GetDrivingEngines();
    GuiRoot* root = GetGuiRoot();
    // The calculation screen is closed only for a demonstration of the current route; the built-in
    // one leaves it alone.
    if (kind == DemoKind::kCurrentRoute && root != nullptr)
        if (QorWidget* calc = root->FindDialog(Wide(kRouteCalcName))) root->CloseDialog(calc, 1, 1);
    // Held until ReleaseMainLayer below, across the start, the style change and the screen change.
    // A return added in between would leave the layer held.
    engines.HoldMainLayer();
    if (kind == DemoKind::kBuiltIn) engines.SetActiveTripVehicleAuto();
    if (NavScreenController* controller = Controller()) controller->StartDemo(kind);
    engines.SelectDayNightStyle(true, true);
    // The value 0 sets the tick going, where OnClickVCRPausePlay sends kTickPaused to halt it.
    SendDrivingEventValue(kEventDrivingTick, 0);
    engines.ShowDrivingScreen();
    if (root != nullptr) root->Refresh();
    engines.ReleaseMainLayer();
    return 1;
}

} // namespace

double DemoSpeedStep(double s, bool faster) {
    // Infinity and NaN come back unchanged, as no band applies to them.
    if (!std::isfinite(s)) return s;
    if (faster) {
        if (s < kTenthsTop) return s + kTenthStep;
        if (s < kUnitsTop) return s + kUnitStep;
        if (s < kQuartersTop) return s + kQuarterStep;
        // At or above the fastest speed the value stays as it is, matching the disabled button in
        // UpdateDemoControls.
        return s < kFastestDemoSpeed ? s + kFiveStep : s;
    }
    if (s <= kTenthsTop) return s > kSlowestDemoSpeed ? s - kTenthStep : s;
    if (s <= kUnitsTop) return s - kUnitStep;
    if (s <= kQuartersTop) return s - kQuarterStep;
    return s - kFiveStep;
}

void DemoSpeedText(double s, char16_t* out, size_t units) {
    if (out == nullptr || units == 0) return;
    char text[kSpeedUnits] = {};
    // Held within what the read-out can show: a stored speed of any value keeps to its 7 characters.
    const double shown = std::isfinite(s) ? std::fmin(std::fmax(s, 0.0), 999999.0) : 0.0;
    // The casts cut the fraction instead of rounding: 12.5 reads "12x" and 0.5 reads ".5x". The
    // largest value gives "999999x", which exactly fills the buffer with its terminator.
    if (shown >= 1.0)
        std::snprintf(text, sizeof text, "%dx", int(shown));
    else
        std::snprintf(text, sizeof text, ".%dx", int(shown * 10.0));
    size_t i = 0;
    // Stops one short of the caller's size so that the terminator always fits; a smaller buffer
    // gets a shortened text.
    for (; i + 1 < units && text[i] != 0; ++i)
        out[i] = char16_t(text[i]);
    out[i] = 0;
}

void UpdateDemoControls(QorWidget* dialog) {
    if (dialog == nullptr) return;
    const double speed = GetDrivingEngines().DemoSpeed();
    const NavScreenController* controller = Controller();
    // A missing controller counts as no demonstration, which disables the stop button and shows
    // the play icon.
    const int32_t state = controller != nullptr ? controller->DemoStateValue() : DemoState::kNone;
    if (QorWidget* readout = Child(dialog, u"speed")) {
        char16_t text[kSpeedUnits];
        DemoSpeedText(speed, text, kSpeedUnits);
        readout->SetText(Wide(text));
        readout->SetState(WidgetState::kNeedsRedraw, true);
    }
    SetDisabled(dialog, u"slower", speed <= kSlowestDemoSpeed);
    SetDisabled(dialog, u"faster", speed >= kFastestDemoSpeed);
    SetDisabled(dialog, u"pause_play", state == DemoState::kNotFound);
    if (QorWidget* play = Child(dialog, u"pause_play"))
        play->SetIcon(Wide(state == DemoState::kRunning ? u"demo_pause" : u"demo_play"), 0);
    SetDisabled(dialog, u"stop", state == DemoState::kNone);
}

void EndDemonstration() {
    NavScreenController* controller = Controller();
    // With no demonstration running this does nothing, so a second end request is harmless.
    if (controller == nullptr || controller->DemoStateValue() == DemoState::kNone) return;
    DrivingEngines& engines = GetDrivingEngines();
    // Taken before StopDemo, because the steps after it depend on which kind was running.
    const int32_t kind = controller->DemoKind();
    controller->StopDemo();
    NavDlg::GetInstance();
    engines.SelectDayNightStyle(engines.IsDaytime(), false);
    // Only a demonstration of the current route has a trip to reload and a calculation screen to
    // go back to.
    if (kind != DemoKind::kCurrentRoute) return;
    engines.ReloadGpsTrip();
    GuiRoot* root = GetGuiRoot();
    if (root == nullptr) return;
    // Remembered before the calculation screen opens and compared with a fresh lookup afterwards.
    // If showing that screen closed or replaced the popup, the old pointer no longer matches and
    // is not used.
    QorWidget* popup = root->FindDialog(Wide(kPopupName));
    root->ShowDialog(Wide(kRouteCalcName), true);
    if (popup != nullptr && root->FindDialog(Wide(kPopupName)) == popup) root->CloseDialog(popup, 1, 1);
}

void ResumeLiveGps() {
    DrivingEngines& engines = GetDrivingEngines();
    // In planning mode the receiver is left alone. Otherwise a closed one is opened, and an open
    // one is reopened only when it asks for it; the map data is reloaded in every case.
    if (engines.GuidanceMode() != kGuidanceModePlanning) {
        if (!engines.ReceiverOpen())
            engines.OpenReceiver();
        else if (engines.ReceiverNeedsReopen())
            engines.ReopenReceiver();
    }
    engines.ReloadMapData();
    if (GuiRoot* root = GetGuiRoot()) {
        // The dialog on top is shown again by its name after the reload; the home screen appears
        // only when no dialog is open.
        QorWidget* top = root->GetTopDialog(false);
        if (top != nullptr)
            root->ShowDialog(top->Name(), true);
        else
            root->ShowHomeScreen(false);
    }
    SendDrivingEventValue(kEventDrivingTick, 0);
}

int32_t OnEndDemonstrationEvent(uint32_t, CEventPayload*) {
    EndDemonstration();
    return 0;
}

int32_t OnResumeLiveGpsEvent(uint32_t, CEventPayload*) {
    ResumeLiveGps();
    return 0;
}

int32_t PlayRouteDemo(QorWidget*, QorWidget*) {
    return StartDemoOf(DemoKind::kCurrentRoute);
}

int32_t PlayDemo(QorWidget*, QorWidget*) {
    return StartDemoOf(DemoKind::kBuiltIn);
}

int32_t ToggleRouteDemoMode(QorWidget*, QorWidget*) {
    NavScreenController* controller = Controller();
    if (controller == nullptr) return 0;
    // Every view other than the 3D demonstration switches to 3D, so the first press from an
    // unrelated view gives 3D.
    const int32_t next = controller->ViewState() == int32_t(NavViewState::RouteDemo3D)
                             ? int32_t(NavViewState::RouteDemo2D)
                             : int32_t(NavViewState::RouteDemo3D);
    return controller->SetViewMode(next) ? 1 : 0;
}

int32_t RouteDemoChangeSpeed(QorWidget* source, QorWidget* dialog) {
    DrivingEngines& engines = GetDrivingEngines();
    // Only a widget named "slower" slows down; any other source, or none, speeds up.
    const bool slower = source != nullptr && source->Name().EqualsText(u"slower");
    engines.SetDemoSpeed(DemoSpeedStep(engines.DemoSpeed(), !slower));
    UpdateDemoControls(dialog != nullptr ? dialog : OpenPopup());
    return 1;
}

int32_t OnClickVCRBeginning(QorWidget*, QorWidget*) {
    return Jump(kJumpToStart, 0.0);
}

int32_t OnClickVCRRewind(QorWidget*, QorWidget*) {
    // The direction is in the jump kind; the percentage is positive both ways.
    return Jump(kJumpBack, kJumpPercent);
}

int32_t OnClickVCRFastForward(QorWidget*, QorWidget*) {
    return Jump(kJumpAhead, kJumpPercent);
}

int32_t OnClickVCRPausePlay(QorWidget*, QorWidget* dialog) {
    NavScreenController* controller = Controller();
    if (controller == nullptr) return 0;
    QorWidget* popup = dialog != nullptr ? dialog : OpenPopup();
    switch (controller->DemoStateValue()) {
    case DemoState::kRunning:
        SendDrivingEventValue(kEventDrivingTick, kTickPaused);
        // Only a track demonstration also pauses the receiver; the other kinds stop with the tick
        // alone.
        if (controller->DemoKind() == DemoKind::kTrack) GetDrivingEngines().PauseReceiver();
        controller->SetDemoState(DemoState::kPaused);
        break;
    case DemoState::kPaused:
        controller->ResumeDemo();
        break;
    case DemoState::kNone:
        // A stopped demonstration starts again as the built-in one.
        PlayDemo(nullptr, nullptr);
        // The start may change the dialogs on screen, so the popup is shown again and the update
        // below works on the widget returned here, not on the earlier one.
        if (GuiRoot* root = GetGuiRoot()) popup = root->ShowDialog(Wide(kPopupName), true);
        break;
    // In any other state, such as kNotFound, the click changes nothing and the controls are only
    // refreshed.
    default:
        break;
    }
    UpdateDemoControls(popup);
    return 1;
}

int32_t OnClickVCRStop(QorWidget*, QorWidget* dialog) {
    NavScreenController* controller = Controller();
    if (controller == nullptr) return 0;
    // The kind and the earlier view are both read before EndDemonstration, which stops the
    // demonstration they describe.
    const int32_t kind = controller->DemoKind();
    const int32_t previous = controller->PreviousViewState();
    EndDemonstration();
    // For the current route, EndDemonstration goes back to the calculation screen and closes the
    // popup, so the earlier view is restored instead of refreshing the controls. The other kinds
    // keep the popup and need its buttons updated.
    if (kind == DemoKind::kCurrentRoute)
        controller->SetViewMode(previous);
    else
        UpdateDemoControls(dialog != nullptr ? dialog : OpenPopup());
    return 1;
}

// Gives UpdateDemoControls the signature that the handler table needs; the source widget is not
// used.
int32_t UpdateDemoControlsHandler(QorWidget*, QorWidget* dialog) {
    UpdateDemoControls(dialog);
    return 1;
}

void BindDemoControlHandlers(GuiRoot* root) {
    if (root == nullptr) return;
    const struct {
        const char16_t* name;
        UIFunction function;
    } functions[] = {
        {u"PlayRouteDemo", &PlayRouteDemo},
        {u"PlayDemo", &PlayDemo},
        {u"ToggleRouteDemoMode", &ToggleRouteDemoMode},
        {u"RouteDemoChangeSpeed", &RouteDemoChangeSpeed},
        {u"UpdateDemoControls", &UpdateDemoControlsHandler},
        {u"OnClickVCRBeginning", &OnClickVCRBeginning},
        {u"OnClickVCRRewind", &OnClickVCRRewind},
        {u"OnClickVCRFastForward", &OnClickVCRFastForward},
        {u"OnClickVCRPausePlay", &OnClickVCRPausePlay},
        {u"OnClickVCRStop", &OnClickVCRStop},
    };
    for (const auto& f : functions)
        root->RegisterUIFunction(Wide(f.name), f.function);
}
