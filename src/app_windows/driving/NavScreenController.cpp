/*
 * Drives the view state of the driving screen and turns guidance tick reports into the texts,
 * arrows and lights it paints. OnGuidanceTick runs one engine tick, then passes the report on in a
 * fixed order: battery state, at most one notification chosen by rank, next-maneuver guidance with
 * its warnings, and last the automatic switch between the Safety and Default views. View changes
 * take two steps: SetViewState records the state and preference, then ApplyViewMode lets the
 * observer open the document and sets the engines' framing and tracking. The view state,
 * preference and shutdown timer are members shared by these paths. The observer and the preference
 * may be null and are tested before use.
 */
#include "app_windows/driving/NavScreenController.h"

#include "app_windows/driving/DrivingEngines.h"
#include "app_windows/driving/InfoBarFields.h"
#include "config/ConfigStore.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/CPeriodicTimer.h"
#include "guidance/gpsmanager/GuidanceTick.h"
#include "widgets/QorWidget.h"

namespace {

// The GPS state level of a usable position.
constexpr int32_t kUsableGpsLevel = 5;
// Satellite pictures of the notifications.
constexpr int32_t kSatellitesEnterDestination = 5;
constexpr int32_t kSatellitesTunnel = 6;
// Alert codes of event 40.
constexpr uint32_t kAlertNoSignal = 5;
constexpr uint32_t kAlertSearching = 9;
constexpr uint32_t kAlertSignalBack = 6;
constexpr uint32_t kAlertDetermining = 7;
constexpr uint32_t kAlertEnterDestination = 8;
// "HybridView" as written back.
constexpr int32_t kHybridView3D = 3;
constexpr int32_t kHybridView2D = 2;
// Satellites in use from which a searching receiver shows amber.
constexpr int32_t kSatellitesForAmber = 4;

// Without a configuration store the result is 0, and the callers here rely on that as their
// default: the start view becomes Default, the panel preference becomes the flat itinerary, and
// the destructor saves no view because SaveView is not above 0.
int32_t Setting(const char* section, const char* key) {
    ConfigStore* store = GetConfigStore();
    return store != nullptr ? store->GetInt(section, key) : 0;
}

CWideString GuiText(const char16_t* key) {
    CWideString section;
    section.Assign(u"text");
    CWideString name;
    name.Assign(key);
    return GetGuiDataString(section, name);
}

void SetInstruction(NavPanelInfo* display, const CWideString& text) {
    CopyPanelText(display->turnInstruction, NavPanelInfo::kInstructionChars, text.GetBuffer());
}

// Zeroing the first unit is enough to empty a terminated text; the units behind it keep their old
// content.
void ClearDistanceTexts(NavPanelInfo* display) {
    display->distanceValue[0] = 0;
    display->distanceUnit[0] = 0;
}

} // namespace

bool IsTransientViewState(int32_t state) {
    return state == int32_t(NavViewState::TurnView) || state == int32_t(NavViewState::RouteDemo3D) ||
           state == int32_t(NavViewState::RouteDemo2D);
}

AppHubMember* MakeNavScreenController(AppHub* hub) {
    return HeapNew<NavScreenController>(hub);
}

NavScreenController* NavScreenController::Get() {
    AppHub* hub = GetAppHub();
    // An empty row and an object of another type both come out of the cast as null, so callers
    // have one value to test.
    return hub != nullptr ? dynamic_cast<NavScreenController*>(hub->GetNavScreenController()) : nullptr;
}

NavScreenController* NavScreenController::Peek() {
    AppHub* hub = PeekAppHub();
    return hub != nullptr ? dynamic_cast<NavScreenController*>(hub->Peek(HubRow::kNavScreenController))
                          : nullptr;
}

NavScreenController::NavScreenController(AppHub* hub) : m_hub(hub) {
    ResetStopRecord(&m_demoStart);
    ResetStopRecord(&m_demoEnd);
    // A stored view outside 0-11 counts as 0, and 0 becomes Default (9), so the controller never
    // starts in Safety; UpdateSafetyView moves it there once the position is steady. A view the
    // destructor saved as 13, for example, starts as 9.
    int32_t initial = Setting("User Settings", "DefaultMapView");
    if (initial < 0 || initial > kHighestDefaultView) initial = 0;
    if (initial == 0) initial = int32_t(NavViewState::Default);
    m_viewState = initial;
    m_previousViewState = initial;
    m_preference = HeapNew<ViewPreference>();
    if (m_preference != nullptr) {
        // Values outside 0-3 read as 0: the itinerary view, flat.
        const int32_t hybrid = Setting("User Settings", "HybridView");
        // The one setting carries two choices. 1 gives the itinerary in three dimensions, 2 the
        // safety view with flat maps, 3 the safety view with three-dimensional maps.
        m_preference->preferredPanelView =
            hybrid == 2 || hybrid == 3 ? int32_t(NavViewState::Safety) : int32_t(NavViewState::Itinerary);
        m_preference->threeDimensional = hybrid == 1 || hybrid == 3;
        m_preference->returnView = m_preference->preferredPanelView;
    }
    // The toggle opens a closed receiver and closes an open one, so the test is what makes this
    // call mean "open".
    if (!GetDrivingEngines().ReceiverOpen()) ToggleGpsReceiver();
    m_sdkTruckWarning = Setting("User Settings", "SDKTruckWarning");
    m_infoBarFields = MakeInfoBarFieldTable();
}

NavScreenController::~NavScreenController() {
    HeapDelete(m_shutdownTimer);
    m_shutdownTimer = nullptr;
    HeapDelete(m_preference);
    m_preference = nullptr;
    HeapDelete(m_infoBarFields);
    m_infoBarFields = nullptr;
    // Read at shutdown, so a change of SaveView during the run counts. The state is stored as it
    // stands, transient or not; the constructor's range check sorts out what can be a start view.
    if (Setting("User Settings", "SaveView") > 0)
        Config_SetUserInt("User Settings", "DefaultMapView", m_viewState);
}

void NavScreenController::WriteHybridView() {
    // Without a preference record the maps count as flat and 2 is written.
    const bool threeD = m_preference != nullptr && m_preference->threeDimensional;
    Config_SetUserInt("User Settings", "HybridView", threeD ? kHybridView3D : kHybridView2D);
}

void NavScreenController::SetViewState(int32_t state) {
    if (m_preference != nullptr) {
        switch (NavViewState(state)) {
        case NavViewState::Safety:
        case NavViewState::Default:
            m_preference->preferredPanelView = int32_t(NavViewState::Safety);
            break;
        case NavViewState::Map2D:
        case NavViewState::NextTurn:
        case NavViewState::Map2DHeld:
        case NavViewState::MapViewer:
            m_preference->threeDimensional = false;
            break;
        case NavViewState::Map3D:
            m_preference->threeDimensional = true;
            break;
        case NavViewState::Itinerary:
            m_preference->preferredPanelView = int32_t(NavViewState::Itinerary);
            break;
        default:
            break;
        }
    }
    // Must follow the switch, because it stores the threeDimensional flag the switch may just have
    // changed.
    WriteHybridView();
    // The state being left is tested, not the new one. Going from Map3D (4) to TurnView (11) and
    // on to RouteDemo3D (14) leaves the previous state at 4, so the way back leads to the map and
    // not to a passing view.
    if (!IsTransientViewState(m_viewState)) m_previousViewState = m_viewState;
    m_viewState = state;
}

bool NavScreenController::SetViewMode(int32_t state) {
    // States come from menus, the SDK and settings: only the known ones are taken.
    if (state < -1 || state > int32_t(NavViewState::RouteDemo2D)) return false;
    // With -1 the previous state, the preference and the stored setting stay untouched; only the
    // document and the engines are set again.
    if (state != -1) SetViewState(state);
    return ApplyViewMode();
}

bool NavScreenController::ApplyViewMode() {
    if (m_observer != nullptr) m_observer->ChooseDocument(m_viewState);
    // The flag starts true, so the first call only has the document opened and leaves framing,
    // tracking and route following as they are. Later calls go on to the switch.
    if (m_skipNextApply) {
        m_skipNextApply = false;
        return true;
    }
    DrivingEngines& engines = GetDrivingEngines();
    switch (NavViewState(m_viewState)) {
    case NavViewState::Safety:
    case NavViewState::Map2D:
    case NavViewState::Map3D:
    case NavViewState::Default:
    case NavViewState::CursorMode:
        engines.SetFraming(0);
        engines.ResumeVehicleTracking();
        break;
    case NavViewState::NextTurn:
        engines.SetFraming(1);
        engines.ResumeVehicleTracking();
        break;
    case NavViewState::Map2DHeld:
        engines.SetFraming(2);
        engines.ResumeVehicleTracking();
        break;
    case NavViewState::LastStop:
        // CountRoutePoints adds one in guidance mode 0, so the deduction differs by mode to reach
        // the same zero-based last stop: with 3 stops it is 4 - 2 = 2 in mode 0 and 3 - 1 = 2
        // otherwise.
        ShowTripStop(CountRoutePoints() - (engines.GuidanceMode() == 0 ? 2 : 1));
        engines.SetFraming(2);
        break;
    case NavViewState::FirstStop:
        ShowTripStop(0);
        engines.SetFraming(0);
        break;
    case NavViewState::WholeRoute:
        ZoomToRoute();
        engines.SetFraming(2);
        break;
    case NavViewState::Hybrid:
        ShowHybridView();
        break;
    case NavViewState::MapViewer:
        engines.SetNorthUpFollow();
        Config_SetUserInt("GPSInfo", "MapHeadingUp", 0);
        engines.SetFraming(0);
        // Opening the map viewer ends route following. The state is read again after the reset,
        // and the directions are dropped only if following is really off by then.
        if (engines.FollowingRoute()) {
            engines.SetFollowingRoute(false);
            engines.ResetGuidanceProgress();
            if (!engines.FollowingRoute()) engines.DiscardDirections();
        }
        engines.ResumeVehicleTracking();
        break;
    // Itinerary, TurnView and both route demonstrations land here: their document is opened, but
    // framing and tracking stay as the last view left them.
    default:
        break;
    }
    return true;
}

void NavScreenController::ShowHybridView() {
    WriteHybridView();
    m_viewState = int32_t(NavViewState::Hybrid);
    // Overwrites the previous state SetViewState has just recorded, so after this call both the
    // current and the previous state are Hybrid.
    m_previousViewState = int32_t(NavViewState::Hybrid);
    GetDrivingEngines().SetFraming(0);
    GetDrivingEngines().ResumeVehicleTracking();
}

bool NavScreenController::OnGuidanceTick(NavPanelInfo* display) {
    // Returns before the engine tick runs, so a call without a record uses up no report.
    if (display == nullptr) return false;
    DrivingEngines& engines = GetDrivingEngines();
    GuidanceTick tick{};
    engines.RunGuidanceTick(&tick);
    const bool signalLost = tick.noFix != 0;
    m_hasGpsSignal = !signalLost;
    OnBatteryState(tick.powerState);

    bool result = false;
    int32_t shown = 0;
    // The order of the tests is the rank: one notification per tick, the first match wins. The
    // welcome comes once, ahead of everything. Searching and lost signal are reported only while
    // the demonstration state is kNone.
    if (m_welcomePending) {
        shown = NavNotification::kWelcome;
        m_welcomePending = false;
    } else if (tick.searching && m_demoState == DemoState::kNone) {
        shown = NavNotification::kSearching;
    } else if (signalLost && m_demoState == DemoState::kNone) {
        shown = NavNotification::kNoSignal;
    } else if (tick.fixRegained) {
        shown = NavNotification::kSignalBack;
    } else if (tick.positionWithoutFix) {
        shown = NavNotification::kDeterminingPosition;
    } else if (tick.noDestination) {
        shown = NavNotification::kEnterDestination;
    }
    if (shown != 0) {
        ShowNotification(shown, tick, display);
        // Relies on the numbering of the kinds: signal back (4), determining position (5) and
        // enter destination (6) give true; welcome, no signal and searching do not.
        result = shown >= NavNotification::kSignalBack;
    }

    // The report carries the next-maneuver block when the tick took a new position.
    if (tick.positionChanged) {
        const NextTurnInfo& next = tick.nextTurn;
        display->satelliteFlag = next.extrapolating;
        // Runs before FillGuidance because kTunnelLeft empties the status message; the other way
        // round it would wipe the determining-position text FillGuidance sets for a stale
        // position.
        ShowNotification(next.extrapolating ? NavNotification::kInTunnel : NavNotification::kTunnelLeft, tick,
                         display);
        result = true;
        // Guidance would set the panel kind to kManeuver and replace the instruction, so it is
        // left out on a tick that raised a notification. The driving warnings do not depend on
        // that and need only a fix.
        if (shown == 0) FillGuidance(next, display);
        if (next.fixKind > 0) RunDrivingWarnings(next, display);
    }
    UpdateSafetyView(tick);
    display->fixQuality = engines.FixKind();
    return result;
}

// Welcome and enter destination take over the instruction line and empty the distances. The signal
// and tunnel kinds touch only the status message, so the last instruction stays in the record.
void NavScreenController::ShowNotification(int32_t kind, const GuidanceTick& tick, NavPanelInfo* display) {
    uint32_t alert = 0;
    switch (kind) {
    case NavNotification::kWelcome:
        SetInstruction(display, GuiText(u"MsgNotifyWelcome"));
        ClearDistanceTexts(display);
        display->guidanceKind = PanelKind::kNotification;
        display->satellites = 0;
        break;
    case NavNotification::kNoSignal:
    case NavNotification::kSearching:
    case NavNotification::kSignalBack:
    case NavNotification::kDeterminingPosition: {
        // Both tables are indexed by kind - kNoSignal and must keep the order of kinds 2 to 5.
        // Searching (3), for example, gives index 1: the text msgsearchingforgps and alert 9. A
        // kind inserted between them needs an entry in each table.
        static constexpr const char16_t* kKeys[] = {u"MsgNotifyNoGpsSignal", u"msgsearchingforgps",
                                                    u"MsgNotifySignalBack", u"MsgNotifyDeterminingPos"};
        static constexpr uint32_t kAlerts[] = {kAlertNoSignal, kAlertSearching, kAlertSignalBack,
                                               kAlertDetermining};
        const int32_t i = kind - NavNotification::kNoSignal;
        display->statusMessage = GuiText(kKeys[i]);
        display->guidanceKind = PanelKind::kNotification;
        display->satellites = tick.gpsStatus;
        alert = kAlerts[i];
        break;
    }
    case NavNotification::kEnterDestination:
        SetInstruction(display, GuiText(u"MsgNotifyEnterStop"));
        ClearDistanceTexts(display);
        display->satellites = kSatellitesEnterDestination;
        display->guidanceKind = PanelKind::kEnterDestination;
        alert = kAlertEnterDestination;
        break;
    case NavNotification::kTunnelLeft:
        display->statusMessage.Release();
        break;
    case NavNotification::kInTunnel:
        display->statusMessage = GuiText(u"MsgNotifyInTunnelMode");
        display->satellites = kSatellitesTunnel;
        break;
    default:
        return;
    }
    // Zero stands for no alert: the welcome and the two tunnel kinds change the record without
    // sending event 40.
    if (alert != 0) SendDrivingEventCodeValue(kEventAlert, alert, 0);
}

void NavScreenController::FillGuidance(const NextTurnInfo& next, NavPanelInfo* display) {
    // The stale-position mark of the block is its determining-position flag.
    if (next.positionStale == 1) display->statusMessage = GuiText(u"MsgNotifyDeterminingPos");
    // The raw icon kind stands only when there is no fix; with one it is replaced below by the
    // engines' arrow image. Without a fix the panel kind, distances, arrival time and instruction
    // keep their earlier values.
    display->turnArrow = next.iconKind;
    display->followingManeuver = next.nextTurnCode;
    if (next.fixKind <= 0) return;
    display->guidanceKind = PanelKind::kManeuver;
    display->turnArrow = GetDrivingEngines().ArrowImageOf(next.iconKind);
    if (CountRoutePoints() >= 2) {
        // Bit 0 of the guidance byte chooses the stop's group of texts over the instruction's.
        const bool stopGroup = (next.guidanceByte & 1u) != 0;
        // The capacity is 63 + 1 = 64, the full size of the record's field, so a longer text is
        // cut and still terminated.
        CopyPanelText(display->distanceValue, kDistanceTextChars + 1,
                      stopGroup ? next.stopNumberText : next.instructionNumberText);
        CopyPanelText(display->distanceUnit, kDistanceTextChars + 1,
                      stopGroup ? next.stopUnitText : next.instructionUnitText);
    }
    FillEtaText(display);
    FillInstructionText(next, display);
}

void NavScreenController::FillEtaText(NavPanelInfo* display) {
    // The 8-bit form cut at a character's start within the record's bytes.
    const CWideString text = GetTimeText(display->timeKind == 1 ? 1 : 0);
    display->eta[0] = 0;
    int32_t used = 0;
    for (const char* p = text.GetNarrowText(); p != nullptr && *p != 0;) {
        int32_t n = 1;
        // Bytes of the form 10xxxxxx continue a UTF-8 character, so n becomes its full length. The
        // terminating zero does not match, which stops the count at the end of the text.
        while ((static_cast<unsigned char>(p[n]) & 0xC0u) == 0x80u)
            ++n;
        // Whole characters only: with 30 bytes used, a two-byte character would make 32, over the
        // limit of 31, and the text ends at 30. The 32nd byte of the field is kept for the
        // terminator.
        if (used + n > kEtaChars) break;
        for (int32_t i = 0; i < n; ++i)
            display->eta[used++] = p[i];
        p += n;
    }
    display->eta[used] = 0;
}

bool NavScreenController::TripReady() {
    return GetDrivingEngines().ActiveTripStopCount() >= 1 && m_safetySwitchAllowed;
}

void NavScreenController::ChangeToSafetyOrDefault(int32_t state) {
    SetViewState(state);
    ApplyViewMode();
}

void NavScreenController::UpdateSafetyView(const GuidanceTick& tick) {
    // The automatic switch works only between these two views; a view the user chose, such as a
    // map, is never taken away by a tick.
    if (m_viewState != int32_t(NavViewState::Safety) && m_viewState != int32_t(NavViewState::Default)) return;
    DrivingEngines& engines = GetDrivingEngines();
    const int32_t nearTurnSetting = Setting("SafetyView", "ShowMapNearTurn");
    const bool newFix = tick.changeFlags != 0;
    const bool hasNext = tick.positionChanged != 0;
    const NextTurnInfo& next = tick.nextTurn;
    const bool signalLost = tick.noFix != 0;
    if (m_viewState == int32_t(NavViewState::Safety)) {
        // A single condition is enough to leave Safety, while the way back needs all of those in
        // steady together. The nearness and slowness of the next turn count only with
        // ShowMapNearTurn at 1 and a new fix.
        const bool leave = (newFix && nearTurnSetting == 1 && (next.nearTurn || next.slow)) ||
                           (newFix && tick.gpsStatus < kUsableGpsLevel) || signalLost ||
                           tick.positionWithoutFix || tick.searching || !TripReady() ||
                           engines.GuidanceMode() != 0;
        if (leave) ChangeToSafetyOrDefault(int32_t(NavViewState::Default));
        return;
    }
    const bool steady = tick.gpsStatus == kUsableGpsLevel && !signalLost && !tick.searching && hasNext &&
                        !tick.positionWithoutFix && TripReady() && !(newFix && next.slow) &&
                        engines.GuidanceMode() == 0;
    if (!steady) return;
    // With ShowMapNearTurn at 0 turns play no part, so the return does not wait for a new fix.
    if (nearTurnSetting == 0) ChangeToSafetyOrDefault(int32_t(NavViewState::Safety));
    if (newFix && (!next.nearTurn || next.belowHighSpeed))
        ChangeToSafetyOrDefault(int32_t(NavViewState::Safety));
}

void NavScreenController::OnBatteryState(int32_t state) {
    DrivingEngines& engines = GetDrivingEngines();
    // A connected SDK server turns off the battery messages and the quit question; a state outside
    // 0-3 is ignored.
    if (engines.SdkServerConnected() || state < BatteryState::kGood || state > BatteryState::kIdle) return;
    switch (state) {
    case BatteryState::kGood:
        // Arms the low-battery message again: it shows once per low period, not on every tick that
        // reports kLow.
        m_lowBatteryShown = false;
        break;
    case BatteryState::kLow:
        if (!m_lowBatteryShown) engines.ShowMessage(GuiText(u"LowBatteryPower"), kTrovelaCaption, 0);
        m_lowBatteryShown = true;
        break;
    default: {
        // The timer doubles as the mark of an open question. A tick arriving meanwhile finds it
        // set and returns, so questions do not pile up.
        if (m_observer == nullptr || m_shutdownTimer != nullptr) return;
        // Its expiry (event 63) ends the program while nobody answers.
        m_shutdownTimer =
            HeapNew<CPeriodicTimer>(kTimerShutdownId, kTimerShutdown, kTimerShutdownPeriodMs, true);
        // If the timer could not be allocated the question is still asked, only without the
        // automatic end.
        if (m_shutdownTimer != nullptr) m_shutdownTimer->Restart();
        m_observer->ConfirmQuit(
            kTrovelaCaption,
            GuiText(state == BatteryState::kCritical ? u"CriticalBatteryPower" : u"ApplicationIdle"));
        // An answer was given, so the timer must go before it expires; clearing the pointer also
        // lets a later critical or idle state ask again.
        HeapDelete(m_shutdownTimer);
        m_shutdownTimer = nullptr;
        break;
    }
    }
}

void NavScreenController::FillGpsStatus(GpsStatusInfo* status) {
    if (status == nullptr) return;
    *status = GpsStatusInfo{};
    DrivingEngines& engines = GetDrivingEngines();
    GuidanceTick tick{};
    // This is a full engine tick, but only its signal state is used here: no notification is
    // raised and no panel is filled.
    engines.RunGuidanceTick(&tick);
    status->hasSignal = tick.noFix == 0;
    m_hasGpsSignal = status->hasSignal;
    const int32_t kind = engines.FixKind();
    // Kinds other than 1 and 2 are reported as 0, no fix, and the fix light below relies on that.
    status->fixKind = kind == 1 || kind == 2 ? kind : 0;
    status->satellites = engines.SatellitesUsed();
    engines.FillGpsTexts(status);
    status->receiverConnected = engines.ReceiverConnected();
    if (!status->receiverConnected) {
        status->receiverLight = status->satelliteLight = status->fixLight = GpsLight::kRed;
    } else if (!engines.HasGpsManager() || engines.PositionCount() == 0) {
        status->receiverLight = GpsLight::kAmber;
        status->satelliteLight = status->fixLight = GpsLight::kRed;
    } else {
        // Connected and delivering positions. Without a fix the satellite count decides: 4 in use
        // give green, green, amber for receiver, satellites and fix; 3 give green, amber, red.
        status->receiverLight = status->satelliteLight = GpsLight::kGreen;
        if (status->fixKind > 0) {
            status->fixLight = GpsLight::kGreen;
        } else if (status->satellites >= kSatellitesForAmber) {
            status->fixLight = GpsLight::kAmber;
        } else {
            status->satelliteLight = GpsLight::kAmber;
            status->fixLight = GpsLight::kRed;
        }
    }
}

int32_t NavScreenController::CountRoutePoints() {
    DrivingEngines& engines = GetDrivingEngines();
    // In guidance mode 0 a single stop already makes the two points FillGuidance asks for; in
    // other modes it takes two stops.
    return engines.ActiveTripStopCount() + (engines.GuidanceMode() == 0 ? 1 : 0);
}

void NavScreenController::ShowTripStop(int32_t index) {
    GetDrivingEngines().ZoomToTripStop(index);
}

void NavScreenController::ZoomToRoute() {
    GetDrivingEngines().ZoomToActiveRoute();
}

void NavScreenController::ToggleGpsReceiver() {
    DrivingEngines& engines = GetDrivingEngines();
    if (!engines.ReceiverOpen()) {
        engines.SetReceiverEnabled(true);
        engines.OpenReceiver();
        // Sent after the receiver has changed, with 0 for opened and 1 for closed.
        SendDrivingEventValue(kEventDrivingTick, 0);
    } else {
        engines.CloseReceiver();
        engines.SetReceiverEnabled(false);
        SendDrivingEventValue(kEventDrivingTick, 1);
    }
}
