/*
 * Runs the driving screen through one NavDlg object, which picks the layout document for a view,
 * binds to the dialog that comes up and refreshes its widgets from the guidance data. A view
 * change arrives through the controller's callback at ChooseDocument, which asks the GUI root for
 * a dialog; the dialog's show handler then calls OnShowDocument, which binds it. Driving tick
 * events start or stop the timer, and OnTick copies the controller's panel into m_display and
 * updates what changed. The dialog and the controller can both disappear first, so
 * ForgetGoneDialog and LiveController come before their use.
 */
#include "app_windows/driving/NavDlg.h"

#include <cstring>
#include <new>

#include "app_windows/driving/DrivingEngines.h"
#include "config/ConfigStore.h"
#include "dqorutil/CEventPayload.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/CPeriodicTimer.h"
#include "grfxengine/qorsurfacemgr_common/DisplayInfo.h"
#include "widgets/GuiRoot.h"
#include "widgets/QorWidget.h"

// The order is that of the DrivingWidget values, because BindDialog uses one index for both the
// name and the widget pointer. A name inserted in the wrong place would shift the ones after it
// onto the wrong widgets, and one left out would leave a null entry at the end, with no complaint
// from the compiler.
const char16_t* const kDrivingWidgetNames[kDrivingWidgetCount] = {
    u"Map",
    u"TurnInstruction",
    u"TurnArrow",
    u"Arrow Background",
    u"NextTurnGroup",
    u"NextDistance",
    u"NextTurn",
    u"Distance",
    u"DistUnit",
    u"Satellite",
    u"Itin_List",
    u"nav_view",
    u"ETA",
    u"DistToDest",
    u"WS_ETA_Label",
    u"WS_Distance_Label",
    u"NoGPS",
    u"SnapToLocButton",
    u"laneassist_button",
    u"SignPost_Group",
    u"signposts",
    u"maximize",
    u"IconGroup",
    u"IconGroupBackground",
    u"navbargps",
    u"navbarlive",
    u"navbartraffic",
    u"navbarbattery",
    u"navbartruck",
    u"navbarhazmat",
    u"notify_traffic",
    u"notify_poi",
    u"notify_truckwarning",
    u"notify_message",
    u"SDKAppAlert",
    u"notify_safetycam",
    u"speed_circle_white_center",
    u"Speed",
    u"SafetyCam_Distance",
    u"notify_speedwarning",
    u"SpeedLimit",
    u"SpeedUnlimited",
    u"CurrentSpeed",
    u"TruckSpeedLimitIndicator",
    u"notify_friend",
    u"TopGroup",
    u"BottomGroup",
    u"notifiers",
    u"RightSide",
    u"RightSideLabel",
    u"LeftSideLabel",
    u"TrafficSideBarGroup",
    u"Downloading",
    u"Compass",
    u"HeadingNumberBox",
};

namespace {

constexpr uint32_t kNavDlgEvents[] = {kEventDrivingTick, kEventTrafficAlertAnswered};
// The planning guidance mode: the active trip is the current view's.
constexpr int32_t kFirstSafetyCamChild = int32_t(DrivingWidget::SpeedCircleWhiteCenter);
// The two child ranges rely on their names standing side by side in the table: three for the
// safety camera notifier and four for the speed warning. A new inner widget belongs inside its
// range, or BindDialog will look for it in the whole dialog.
constexpr int32_t kLastSafetyCamChild = int32_t(DrivingWidget::SafetyCamDistance);
constexpr int32_t kFirstSpeedWarningChild = int32_t(DrivingWidget::SpeedLimit);
constexpr int32_t kLastSpeedWarningChild = int32_t(DrivingWidget::TruckSpeedLimitIndicator);

NavDlg* g_instance = nullptr;

// A missing store reads as 0, so the callers treat 0 as unset: the extrapolation count becomes 1,
// and the info bar type simply does not match 2.
int32_t Setting(const char* section, const char* key) {
    ConfigStore* store = GetConfigStore();
    return store != nullptr ? store->GetInt(section, key) : 0;
}

CWideString Text(const char16_t* text) {
    CWideString s;
    s.Assign(text);
    return s;
}

} // namespace

void NavDlgControllerCallback::ChooseDocument(int32_t viewMode) {
    if (NavDlg* dlg = NavDlg::GetInstance()) dlg->ChooseDocument(viewMode);
}

// Only the answer 1 quits; another answer leaves the program running.
void NavDlgControllerCallback::ConfirmQuit(const char* caption, const CWideString& text) {
    if (GetDrivingEngines().ShowMessage(text, caption, 1) == 1) GetDrivingEngines().RequestQuit();
}

// Created at the first request. When the allocation fails null comes back and a later call tries
// again, so the callers test the result.
NavDlg* NavDlg::GetInstance() {
    if (g_instance == nullptr) {
        NavDlg* made = new (std::nothrow) NavDlg();
        if (made == nullptr) return nullptr;
        g_instance = made;
        // Sent once the singleton is in place: the timer decision may ask for it.
        SendDrivingEventValue(kEventDrivingTick, 0);
    }
    return g_instance;
}

NavDlg* NavDlg::Peek() {
    return g_instance;
}

// The global is cleared before the delete, so code reached from the destructor finds no instance
// through Peek instead of one half torn down.
void NavDlg::DeleteInstance() {
    NavDlg* dlg = g_instance;
    g_instance = nullptr;
    delete dlg;
}

NavDlg::NavDlg() : CEventListener(kNavDlgEvents, uint32_t(std::size(kNavDlgEvents))) {
    Subscribe();
    for (StopRecord& stop : m_stops) {
        ResetStopRecord(&stop);
        std::memset(static_cast<void*>(&stop), 0, sizeof stop);
    }
    DrivingEngines& engines = GetDrivingEngines();
    m_vehicleType = engines.CurrentVehicleType();
    int32_t points = Setting("GPS", "NumExtrapolationPts");
    if (points < 1) points = 1;
    // Above a thousand the division would give a period below a millisecond.
    if (points > kMaxExtrapolationPoints) points = kMaxExtrapolationPoints;
    m_extrapolationPoints = points;
    // Whole milliseconds: 4 points give a tick every 250 ms, 3 points every 333. An unset count
    // has become 1 by now, which means one tick a second and no division by zero.
    m_tickPeriodMs = kOneSecondMs / points;
    // The timer starts out with a placeholder period; OnTimerEvent sets the computed one when
    // ticks are first wanted. Without memory for it the screen still works, but gets no timer.
    m_timer =
        new (std::nothrow) CPeriodicTimer(kTimerNavDlgId, kTimerNavDlg, kTimerNavDlgInitialPeriodMs, false);
    m_controller = NavScreenController::Get();
    m_callback = new (std::nothrow) NavDlgControllerCallback();
    if (m_controller != nullptr) m_controller->SetObserver(m_callback);
    engines.InstallPositionNotifier();
}

NavDlg::~NavDlg() {
    // Done first, so that no event reaches an object whose timer and callback are already deleted.
    Unsubscribe();
    GetDrivingEngines().SelectDayNightStyle(GetDrivingEngines().IsDaytime(), false);
    delete m_timer;
    m_timer = nullptr;
    // The controller may have gone with the hub before the reload deletes this object.
    if (m_controller != nullptr && m_controller == NavScreenController::Peek() &&
        m_controller->Observer() == m_callback)
        m_controller->SetObserver(nullptr);
    // Deleted only after a live controller has let go of it; the other way round the controller
    // would be left with a dangling observer.
    delete m_callback;
    m_callback = nullptr;
}

// Compares the two pointers without looking into the stored one, so it also works once that
// controller is deleted. Callers take null as having no controller.
NavScreenController* NavDlg::LiveController() const {
    // The hub and its controller may go before this object (the UI end deletes the hub): only the
    // hub's own controller is used.
    return m_controller != nullptr && m_controller == NavScreenController::Peek() ? m_controller : nullptr;
}

int32_t NavDlg::OnEvent(uint32_t id, CEventPayload* payload) {
    if (id == kEventDrivingTick)
        OnTimerEvent(payload);
    else if (id == kEventTrafficAlertAnswered)
        OnTrafficAlertAnswered(payload);
    return 0;
}

void NavDlg::OnTimerEvent(CEventPayload* payload) {
    if (payload == nullptr || payload->kind != kPayloadValue) return;
    const int32_t status = int32_t(static_cast<ValueEventPayload*>(payload)->value);
    // The engines judge the status carried by the event, and a paused demonstration overrules a
    // yes, since nothing moves while it is paused.
    bool wanted = GetDrivingEngines().WantsDrivingTick(status);
    const NavScreenController* controller = LiveController();
    if (wanted && controller != nullptr && controller->DemoStateValue() == DemoState::kPaused) wanted = false;
    // Acts on changes only. The event is sent from many places, and without this test each one
    // would pause and restart a timer that is already running.
    if (wanted == m_timerRunning) return;
    // Recorded even when there is no timer, so the flag tells what was wanted and not whether
    // ticks really come.
    m_timerRunning = wanted;
    if (m_timer == nullptr) return;
    m_timer->Pause();
    if (wanted) {
        m_timer->SetPeriod(uint32_t(m_tickPeriodMs));
        m_timer->Restart();
        ++m_timerStarts;
    }
}

void NavDlg::OnTrafficAlertAnswered(CEventPayload* payload) {
    if (payload == nullptr || payload->kind != kPayloadCodeValue) return;
    const int32_t tripId = int32_t(static_cast<CodeValueEventPayload*>(payload)->value);
    // The answer may belong to a trip that is no longer the active one, in which case the popup on
    // screen is left alone.
    if (tripId != GetDrivingEngines().ActiveTripId()) return;
    GuiRoot* root = GetGuiRoot();
    QorWidget* top = root != nullptr ? root->GetTopDialog(true) : nullptr;
    // Closes the popup only while it is the top dialog; another dialog above it is not closed by
    // mistake.
    if (top != nullptr && top->Name().EqualsText(kTrafficAlertPopup)) top->Close(1, 1);
}

// Until the first start this is the timer's initial period, not the computed one.
int32_t NavDlg::CurrentPeriodMs() const {
    return m_timer != nullptr ? int32_t(m_timer->Period()) : m_tickPeriodMs;
}

// Documents differ in the widgets they hold, so a missing one is passed over.
void NavDlg::SetVisible(DrivingWidget which, bool on) {
    if (QorWidget* widget = Widget(which)) widget->SetState(WidgetState::kVisible, on);
}

// Restarts the route demonstration once per arrival. The flag is set at the first call near the
// end and cleared by a call farther away, so the sequence near, near, far, near restarts it at the
// first and the last call.
void NavDlg::ResynchroniseDemonstration(bool atEnd) {
    if (!atEnd) {
        m_demoRestarted = false;
        return;
    }
    if (m_demoRestarted) return;
    m_demoRestarted = true;
    GetDrivingEngines().RestartRouteDemo();
}

void NavDlg::OnTick() {
    // Counted down before the early returns below, so the times go on running while the screen is
    // hidden or an update is under way. Stopping at 0 keeps them from going negative here.
    for (int32_t* countdown :
         {&m_litCountdown, &m_batteryCountdown, &m_trafficCountdown, &m_sideLabelCountdown})
        if (*countdown > 0) --*countdown;
    DrivingEngines& engines = GetDrivingEngines();
    ForgetGoneDialog();
    // With the screen gone or hidden no widget needs work, but the backlight still has to follow
    // the situation.
    if (m_dialog == nullptr || !m_dialog->TestState(WidgetState::kVisible, true)) {
        engines.UpdateBacklightRequirement();
        return;
    }
    GuiRoot* root = GetGuiRoot();
    if (root != nullptr) {
        // A tick that comes in during another guarded update is dropped rather than nested. Once
        // the guard is begun the method has to run through to EndGuardedUpdate: a return added in
        // between would leave it set, and later ticks would stop here.
        if (root->UpdateGuardSet()) return;
        root->BeginGuardedUpdate();
    }
    // Checked at each tick so that a change between day and night reaches the texts without the
    // dialog being shown again.
    ApplyTextPalette();
    bool event = false;
    bool changed = false;
    NavScreenController* controller = LiveController();
    if (controller != nullptr) {
        // The controller writes the new guidance state into its panel and tells whether an event
        // occurred. The panel is then compared with m_display, the copy last shown, to learn
        // whether the guidance panels need work.
        event = controller->OnGuidanceTick(controller->MutablePanel());
        const NavPanelInfo& panel = controller->Panel();
        changed = !panel.Equals(m_display);
        if (changed) m_display.CopyFrom(panel);
        // What the comparison leaves out is still what the panels show.
        m_display.followingManeuver = panel.followingManeuver;
        m_display.exitNumber = panel.exitNumber;
        m_display.signText = panel.signText;
    }
    const int32_t period = CurrentPeriodMs();
    if (changed || event) {
        if (controller != nullptr && controller->IsDemonstrationActive() &&
            engines.ActiveTripStopCount() >= 1) {
            const double toGo = engines.DistanceToDestination();
            // A negative distance means that none is known, so it neither restarts the
            // demonstration nor clears its flag.
            if (toGo >= 0.0) ResynchroniseDemonstration(toGo < kDemoResyncDistance);
        }
        if (QorWidget* list = Widget(DrivingWidget::ItinList))
            list->SetState(WidgetState::kNeedsRedraw, true);
        UpdateGuidancePanels();
        SendLiveTrackingPosition();
        CheckTurnListChange();
    }
    // With the display type at 2 the info bar is refreshed at each tick, otherwise only at an
    // event.
    if (event || Setting("User Settings", "InfoBarDisplayType") == 2) UpdateInfoBar();
    if (event) {
        UpdateSafetyCamera();
        UpdateSpeedWarning();
    }
    if (m_sideLabelCountdown <= 0) m_sideLabelCountdown = PeriodShare(kSideLabelMs, period);
    // Every guidance event keeps the light on: lit only by an event while out, it went out when its
    // countdown ran out however steady the fixes, a grey icon every 3 s of ticks (10 to 20 s where a
    // busy interface thread has ticks merged) under a receiver that never stopped.
    if (event) {
        m_gpsLit = true;
        // Counted in ticks: seconds times ticks per second. Three seconds at 4 points would be 12
        // ticks, so the time stays the same whatever the tick rate.
        m_litCountdown = kLitSecondsFactor * m_extrapolationPoints;
    }
    // Stands after the event block, so a tick that brings an event has just refilled the countdown
    // and cannot put the light out.
    if (m_litCountdown <= 0) m_gpsLit = false;
    UpdateGpsIcon();
    UpdateLiveIcon();
    UpdateMotionLabels();
    UpdateCompass();
    if (--m_trafficCountdown <= 0) {
        UpdateTrafficIcon();
        m_trafficCountdown = kLitSecondsFactor * m_extrapolationPoints;
    }
    UpdateVehicleIcon();
    UpdateIconGroup();
    CheckWalkModeSpeed();
    // The battery icon is hidden whenever its countdown has run out, and the countdown is filled
    // again for the next round.
    if (m_batteryCountdown <= 0) {
        SetVisible(DrivingWidget::NavBarBattery, false);
        m_batteryCountdown = PeriodShare(kBatteryIconMs, period);
    }
    if (!FlowTrafficHeld()) RequestFlowTrafficAtPosition();
    if (root != nullptr) root->EndGuardedUpdate();
}

// A bound dialog is shown again by name. Without one the controller is asked to apply its view,
// and null comes back even if that opens a document, so null does not mean that nothing was shown.
QorWidget* NavDlg::ShowDrivingScreen() {
    ForgetGoneDialog();
    GuiRoot* root = GetGuiRoot();
    if (m_dialog != nullptr && root != nullptr) return root->ShowDialog(m_dialog->Name(), true);
    if (LiveController() != nullptr) LiveController()->ApplyViewMode();
    return nullptr;
}

void NavDlg::ReturnToDrivingScreen() {
    GetDrivingEngines().SelectDayNightStyle(true, true);
    SendDrivingEventValue(kEventDrivingTick, 0);
    ShowDrivingScreen();
}

void NavDlg::ApplyDayNightStyle() {
    // The style is selected first because ApplyTextPalette reads back which style is shown.
    GetDrivingEngines().SelectDayNightStyle(GetDrivingEngines().IsDaytime(), false);
    ApplyTextPalette();
}

namespace {

// The widgets that draw their text in the plain layout style; the map and the widgets of a style of
// their own (the sign posts) keep theirs.
void RestyleTexts(QorWidget* parent, bool night) {
    const CWideString plain = Text(u"default");
    const CWideString dark = Text(NavDlg::kNightTextStyle);
    for (uint32_t i = 0; i < parent->GetChildCount(); ++i) {
        QorWidget* child = parent->Child(i);
        // A map is skipped with everything inside it.
        if (child == nullptr || child->Kind() == WidgetKind::kMap) continue;
        const CWideString& type = child->DrawType();
        // Both the plain and the night name are accepted, so a later pass can turn the texts back.
        // A widget with an empty style gets "default" by name when it returns to day.
        if (type.IsEmpty() || type.Equals(plain) || type.Equals(dark)) child->SetDrawType(night ? dark : plain);
        // Goes on below a widget that keeps its own style too, since its children may be plain
        // texts.
        RestyleTexts(child, night);
    }
}

} // namespace

void NavDlg::ApplyTextPalette() {
    ForgetGoneDialog();
    if (m_dialog == nullptr) return;
    const bool night = GetDrivingEngines().NightStyleShown();
    // Runs at each tick, so it walks the widget tree only when the dialog or the palette differs
    // from the last pass.
    if (m_dialog == m_paletteDialog && night == m_nightTexts) return;
    // A first document in the day palette is as its file made it.
    if (m_dialog != m_paletteDialog && !night && !m_nightTexts) {
        m_paletteDialog = m_dialog;
        return;
    }
    m_paletteDialog = m_dialog;
    m_nightTexts = night;
    // Also reached by a new dialog in daytime if the last pass was a night one; it then sets the
    // plain style and brings m_nightTexts back to false.
    RestyleTexts(m_dialog, night);
    m_dialog->SetState(WidgetState::kNeedsRedraw, true);
}

// Looks up the widgets once and keeps their pointers, so that a tick need not search by name. The
// old pointers are cleared first, because they belong to the previous dialog and may not outlive
// it.
void NavDlg::BindDialog(QorWidget* dialog) {
    if (dialog == m_dialog) return;
    m_dialog = dialog;
    for (QorWidget*& widget : m_widgets)
        widget = nullptr;
    // Unbinding ends here. This also stops a loop: ApplyTextPalette at the end calls
    // ForgetGoneDialog, which may call back with null.
    if (dialog == nullptr) return;
    for (int32_t i = 0; i < kDrivingWidgetCount; ++i) {
        // The notifiers' inner widgets are looked up within their notifier below.
        if (i >= kFirstSafetyCamChild && i <= kLastSafetyCamChild) continue;
        if (i >= kFirstSpeedWarningChild && i <= kLastSpeedWarningChild) continue;
        m_widgets[i] = dialog->FindChild(Text(kDrivingWidgetNames[i]), true);
    }
    // The map widget counts only as the map widget kind.
    QorWidget*& map = m_widgets[int32_t(DrivingWidget::Map)];
    if (map != nullptr && map->Kind() != WidgetKind::kMap) map = nullptr;
    if (QorWidget* camera = Widget(DrivingWidget::NotifySafetyCam))
        for (int32_t i = kFirstSafetyCamChild; i <= kLastSafetyCamChild; ++i)
            m_widgets[i] = camera->FindChild(Text(kDrivingWidgetNames[i]), true);
    if (QorWidget* warning = Widget(DrivingWidget::NotifySpeedWarning)) {
        ApplySpeedWarningStyle(warning);
        for (int32_t i = kFirstSpeedWarningChild; i <= kLastSpeedWarningChild; ++i) {
            // The truck limit exists only in the truck region's documents (a later step looks it up).
            if (i == int32_t(DrivingWidget::TruckSpeedLimitIndicator)) continue;
            m_widgets[i] = warning->FindChild(Text(kDrivingWidgetNames[i]), true);
        }
    }
    ApplyTextPalette();
}

const char16_t* NavDlg::DocumentFor(int32_t viewMode, bool threeDimensional, bool minimized,
                                    int32_t vehicleType) {
    const char16_t* own = nullptr;
    const char16_t* small = nullptr;
    switch (NavViewState(viewMode)) {
    case NavViewState::Safety:
        own = u"navdlg_safety";
        break;
    case NavViewState::Itinerary:
        own = u"navdlg_itinerary";
        break;
    case NavViewState::Hybrid:
        own = threeDimensional ? u"navdlg_hybrid_3d" : u"navdlg_hybrid_2d";
        break;
    case NavViewState::TurnView:
        own = u"navdlg_turnview";
        break;
    case NavViewState::MapViewer:
        own = u"navdlg_mapviewer_2d";
        break;
    case NavViewState::CursorMode:
        own = u"navdlg_cursormode_2d";
        break;
    case NavViewState::RouteDemo3D:
        own = u"navdlg_routedemo_3d";
        break;
    case NavViewState::RouteDemo2D:
        own = u"navdlg_routedemo_2d";
        break;
    default:
        if (viewMode == int32_t(NavViewState::Map3D) ||
            (viewMode == int32_t(NavViewState::Default) && threeDimensional)) {
            own = u"navdlg_3d";
            small = u"navdlg_3d_minimized";
        } else {
            own = u"navdlg_2d";
            small = u"navdlg_2d_minimized";
        }
        break;
    }
    // The small document wins over the straight-line one, which in turn replaces the view's own. A
    // minimized straight-line trip in the flat map view gets "navdlg_2d_minimized", but in the
    // itinerary, which has no small form, it gets "navdlg_crow".
    if (minimized && small != nullptr) return small;
    if (vehicleType == DrivingVehicle::kStraightLine) return u"navdlg_crow";
    return own;
}

// Looks for the bound dialog among the root's direct children, comparing pointers only, because
// the dialog may already be deleted. If it is not there, or there is no root, the binding and the
// cached widgets are dropped.
void NavDlg::ForgetGoneDialog() {
    if (m_dialog == nullptr) return;
    GuiRoot* root = GetGuiRoot();
    if (root != nullptr)
        for (uint32_t i = 0; i < root->GetChildCount(); ++i)
            if (root->Child(i) == m_dialog) return;
    BindDialog(nullptr);
}

// For widgets outside the name table, searched for at each call. The caller runs ForgetGoneDialog
// first, since m_dialog is used as it stands.
QorWidget* NavDlg::FindInDialog(const char16_t* name) const {
    return m_dialog != nullptr ? m_dialog->FindChild(Text(name), true) : nullptr;
}

void NavDlg::ChooseDocument(int32_t viewMode) {
    // -1 asks for the document of the view the controller is already in.
    if (viewMode == -1)
        viewMode =
            LiveController() != nullptr ? LiveController()->ViewState() : int32_t(NavViewState::Default);
    NavScreenController* controller = LiveController();
    ViewPreference* preference = controller != nullptr ? controller->Preference() : nullptr;
    if (preference != nullptr) {
        // The preference is updated before the document is picked, because its dimension decides
        // between the flat and the tilted form for the default and hybrid views. Views not named
        // here leave it as it was.
        switch (NavViewState(viewMode)) {
        case NavViewState::Safety:
        case NavViewState::Default:
            preference->preferredPanelView = int32_t(NavViewState::Safety);
            break;
        case NavViewState::Itinerary:
            preference->preferredPanelView = int32_t(NavViewState::Itinerary);
            break;
        case NavViewState::Map2D:
        case NavViewState::NextTurn:
        case NavViewState::Map2DHeld:
        case NavViewState::MapViewer:
            preference->threeDimensional = false;
            break;
        case NavViewState::Map3D:
            preference->threeDimensional = true;
            break;
        default:
            break;
        }
        controller->WriteHybridView();
    }
    // Walking and cycling trips force the small controls but do not undo them;
    // OnVehicleTypeChanged does that when a faster vehicle is chosen.
    if (IsSlowVehicleTrip()) m_controlsMinimized = true;
    const bool threeD = preference != nullptr && preference->threeDimensional;
    m_documentName.Assign(
        DocumentFor(viewMode, threeD, m_controlsMinimized, GetDrivingEngines().CurrentVehicleType()));
    // Needed before m_dialog is looked into below. A dialog that has gone counts as none, which
    // makes the chosen document open.
    ForgetGoneDialog();
    GuiRoot* root = GetGuiRoot();
    if (root == nullptr) return;
    // A driving screen covered by another screen changes when it shows again (OnShowDocument).
    const bool open = m_dialog == nullptr || (!m_dialog->Name().Equals(m_documentName) &&
                                              m_dialog->TestState(WidgetState::kVisible, true));
    if (open) root->ShowDialog(m_documentName, false);
}

void NavDlg::OnShowDocument(QorWidget* dialog) {
    if (dialog == nullptr) return;
    GuiRoot* root = GetGuiRoot();
    // The home screen's flat document opened by its name holds a map that follows the view
    // preference's dimension ("HybridView" 3: a tilted map), and Flat would then find the flat document
    // already up and change nothing: the tilted document opens instead.
    if (m_dialog == nullptr && m_documentName.IsEmpty() && dialog->Name().EqualsText(u"navdlg_2d"))
        if (NavScreenController* controller = LiveController(); controller && controller->Preference()) {
            if (controller->Preference()->threeDimensional) {
                m_documentName.Assign(DocumentFor(int32_t(NavViewState::Map3D), true, m_controlsMinimized,
                                                  GetDrivingEngines().CurrentVehicleType()));
                // Bound, the document shown by name closes when the chosen one comes up.
                BindDialog(dialog);
            }
        }
    if (!m_documentName.IsEmpty() && !m_documentName.Equals(dialog->Name())) {
        // An older driving document came up: the chosen one opens instead.
        CWideString chosen = m_documentName;
        // The member is emptied before the dialog is shown, because showing it can lead back into
        // this method; the local copy keeps the name for the call.
        m_documentName.Release();
        if (root != nullptr) root->ShowDialog(chosen, false);
        UpdateControls();
        return;
    }
    // A change of vehicle picks another view and with it possibly another document, so this dialog
    // is not bound.
    if (OnVehicleTypeChanged()) return;
    ForgetGoneDialog();
    QorWidget* previous =
        m_dialog != nullptr && m_dialog != dialog && !m_dialog->Name().Equals(dialog->Name()) ? m_dialog
                                                                                              : nullptr;
    BindDialog(dialog);
    // Closed after the new dialog is bound, so m_dialog and the cached widgets no longer point
    // into the one that goes away. Two dialogs of the same name do not close each other.
    if (previous != nullptr) previous->Close(1, 1);
    UpdateControls();
    // The panels are filled at once from the data at hand, so the new document does not stand
    // empty until the next tick.
    SetVisible(DrivingWidget::NavBarBattery, false);
    UpdateEtaText();
    UpdateCompass();
    UpdateGuidancePanels();
    UpdateGpsIcon();
    UpdateTrafficIcon();
    UpdateLiveIcon();
    UpdateVehicleIcon();
    UpdateIconGroup();
    UpdateSpeedWarning();
    SendDrivingEventValue(kEventDrivingTick, 0);
    // The re-routing progress ("RouteCalculation") joins the navigator with its progress screens.
    UpdateInfoBar();
    UpdateTrafficSidebar();
}

bool NavDlg::OnVehicleTypeChanged() {
    DrivingEngines& engines = GetDrivingEngines();
    const int32_t type = engines.CurrentVehicleType();
    if (type == m_vehicleType) return false;
    // Changing between walking and cycling keeps the mark that the walking warning was shown, so
    // it is not given again; another change clears it.
    const bool slowToSlow = (m_vehicleType == DrivingVehicle::kBicycle && type == DrivingVehicle::kWalking) ||
                            (m_vehicleType == DrivingVehicle::kWalking && type == DrivingVehicle::kBicycle);
    if (!slowToSlow) m_walkWarningShown = false;
    // Stored before the view is set, because that can bring up a document and lead back here; the
    // second call then sees no change and the recursion ends.
    m_vehicleType = type;
    int32_t mode = 0;
    int32_t view = int32_t(NavViewState::Map3D);
    if (type == DrivingVehicle::kStraightLine) {
        mode = 2;
        view = int32_t(NavViewState::WholeRoute);
    } else if (type == DrivingVehicle::kBicycle || type == DrivingVehicle::kWalking) {
        m_controlsMinimized = true;
        view = int32_t(NavViewState::Map2D);
    } else {
        m_controlsMinimized = false;
    }
    if (engines.GuidanceMode() != mode) engines.SetGuidanceMode(mode);
    if (LiveController() != nullptr) LiveController()->SetViewMode(view);
    // A straight-line trip counts as slow here, though IsSlowVehicleTrip leaves it out and its
    // controls are not forced small.
    engines.SetSlowVehicle(type == DrivingVehicle::kBicycle || type == DrivingVehicle::kWalking ||
                           type == DrivingVehicle::kStraightLine);
    SendDrivingEventValue(kEventDrivingTick, 0);
    UpdateVehicleIcon();
    return true;
}

void NavDlg::SetControlsMinimized(bool minimized) {
    if (minimized == m_controlsMinimized) return;
    m_controlsMinimized = minimized;
    // The small and the full controls are separate documents, so the change takes effect by
    // applying the view again. An unchanged value does nothing, which spares a reload.
    if (LiveController() != nullptr) LiveController()->ApplyViewMode();
}

void NavDlg::UpdateControls() {
    ForgetGoneDialog();
    if (m_dialog == nullptr) return;
    UpdatePanelVisibility();
    const int32_t demo = LiveController() != nullptr ? LiveController()->DemoStateValue() : DemoState::kNone;
    // Shown while paused as well, or the user could not resume the demonstration.
    if (QorWidget* demoControls = FindInDialog(u"Demo_controls"))
        demoControls->SetState(WidgetState::kVisible,
                               demo == DemoState::kRunning || demo == DemoState::kPaused);
    if (QorWidget* music = FindInDialog(u"musicplayer_button"))
        music->SetState(WidgetState::kVisible, GetDrivingEngines().MediaPlayerAvailable());
    // Slow trips are held to the small controls by ChooseDocument, so a button to enlarge them
    // would have no effect.
    SetVisible(DrivingWidget::Maximize, !IsSlowVehicleTrip());
}

void NavDlg::UpdateRouteCalcTripInfo() {
    ForgetGoneDialog();
    if (m_dialog == nullptr) return;
    // Uses m_display, so it reflects the fix as of the last tick that copied a changed panel.
    if (QorWidget* here = FindInDialog(u"my_location"))
        here->SetState(WidgetState::kDisabled, m_display.fixQuality == 0);
    QorWidget* group = FindInDialog(u"info_group");
    if (group == nullptr) return;
    if (QorWidget* summary = group->FindChild(Text(u"routecalctripinfo"), true))
        summary->SetText(GetDrivingEngines().TripSummaryText());
    group->SetState(WidgetState::kVisible, GetDrivingEngines().NavigatorTripRouted());
}

bool IsSlowVehicleTrip() {
    const int32_t type = GetDrivingEngines().CurrentVehicleType();
    return type == DrivingVehicle::kBicycle || type == DrivingVehicle::kWalking;
}

int32_t OnShowNavDlg(QorWidget*, QorWidget* dialog) {
    if (NavDlg* dlg = NavDlg::GetInstance()) dlg->OnShowDocument(dialog);
    return 0;
}

int32_t OnShowNavDlgItinerary(QorWidget*, QorWidget* dialog) {
    if (NavDlg* dlg = NavDlg::GetInstance()) dlg->OnShowDocument(dialog);
    // With no avoided segments there is nothing to allow again, so the button is disabled.
    if (dialog != nullptr && GetDrivingEngines().AvoidedSegmentCount() == 0)
        if (QorWidget* allow = dialog->FindChild(Text(u"Itin_Allow"), true))
            allow->SetState(WidgetState::kDisabled, true);
    return 0;
}

int32_t OnShowNavDlgMapViewer(QorWidget*, QorWidget* dialog) {
    if (NavDlg* dlg = NavDlg::GetInstance()) {
        // Comes first because it binds the dialog in which UpdateRouteCalcTripInfo looks for its
        // widgets.
        dlg->OnShowDocument(dialog);
        dlg->UpdateRouteCalcTripInfo();
    }
    return 0;
}

int32_t NavDlgMinimizeCtrls(QorWidget*, QorWidget*) {
    if (NavDlg* dlg = NavDlg::GetInstance()) dlg->SetControlsMinimized(true);
    return 0;
}

int32_t NavDlgMaximizeCtrls(QorWidget*, QorWidget*) {
    if (NavDlg* dlg = NavDlg::GetInstance()) dlg->SetControlsMinimized(false);
    return 0;
}

void SetRectWidth(ShortRect* rect, int32_t width) {
    if (rect == nullptr) return;
    // A mirrored rectangle grows to the left and stays mirrored: left 100, right 40 and width 30
    // give right 70. The sum is made in 32 bits and then limited, so left 32760 with width 20 ends
    // at 32767 instead of wrapping to a negative edge.
    const int32_t right = rect->right < rect->left ? rect->left - width : rect->left + width;
    rect->right = int16_t(right < INT16_MIN ? INT16_MIN : right > INT16_MAX ? INT16_MAX : right);
}

bool IsLandscapeDisplay(const DisplayInfo& display) {
    // For a panel mounted a quarter turn round, width and height change roles: 600 by 1024 at 90
    // degrees counts as landscape. A square display does not, turned or not.
    const bool turned =
        display.nativeOrientation == kNativeRotation90 || display.nativeOrientation == kNativeRotation270;
    return turned ? display.height > display.width : display.width > display.height;
}
