// The driving screen's notifiers: the safety camera ahead with its colour rules, the truck and place
// alerts of the alert manager, the groups around them, the walk-mode speed warning, and the live and
// traffic icons and the turn list's change.
#include <cmath>
#include <cstdio>

#include "alert/AlertType.h"
#include "app_windows/driving/DrivingEngines.h"
#include "app_windows/driving/DrivingInfoEngines.h"
#include "app_windows/driving/NavDlg.h"
#include "config/ConfigStore.h"
#include "widgets/QorWidget.h"

namespace {

// A camera closer than this is announced at once and then dropped from the shown list.
constexpr double kCameraNearYards = 115.0;
// The engine distances used here are in miles and speeds in miles per hour, so each value is
// converted only when it is compared or shown.
constexpr double kYardsPerMile = 1760.0;
constexpr double kMetresPerMile = 1609.344;
constexpr double kKilometresPerMile = 1.609344;
constexpr double kMilesPerKilometre = 0.621371192237334;
// Camera limits and speeds beyond this are no road's (kept inside the text buffers).
constexpr double kSpeedCeiling = 9999.0;
// Distances beyond this many yards or metres are cut (the notifier's text stays short).
constexpr double kDistanceCeiling = 999999.0;
constexpr int32_t kMetric = 1;
constexpr int32_t kTruckAlerts = 0;
constexpr int32_t kPlaceAlerts = 3;
constexpr uint32_t kEventTruckAlert = 44;
constexpr int32_t kLiveConnectedFrame = 2;
constexpr int32_t kTrafficOnFrame = 1;
constexpr uint32_t kEventTurnListChanged = 114;
constexpr int32_t kWalkModeOn = 1;
constexpr int32_t kTextChars = 32;
// The spoken prompt of a traffic alert that brings the side bar up.
constexpr int32_t kPromptTraffic = 17;

// A missing store reads as 0, which leaves every switch read through here off.
int32_t Setting(const char* section, const char* key) {
    ConfigStore* store = GetConfigStore();
    return store != nullptr ? store->GetInt(section, key) : 0;
}

CWideString Wide(const char16_t* text) {
    CWideString out;
    out.Assign(text);
    return out;
}

// The longest value, -2147483648, takes 11 characters and a terminator, so the buffer cannot cut a
// number.
CWideString Number(int32_t value) {
    char text[kTextChars];
    std::snprintf(text, sizeof text, "%d", int(value));
    CWideString out;
    out.AssignNarrow(text);
    return out;
}

// A distance in miles as whole metres or yards with its unit; empty for one not above 0.
CWideString DistanceText(double miles, bool metric) {
    // The finite test is needed besides the comparison, because NaN <= 0 is false and would reach
    // the integer cast. As an example, 0.25 miles gives "402 m" or "440 YDS".
    if (!std::isfinite(miles) || miles <= 0) return CWideString();
    double amount = std::round(miles * (metric ? kMetresPerMile : kYardsPerMile));
    // Capped while still a double: casting a value outside the int32_t range is undefined.
    if (amount > kDistanceCeiling) amount = kDistanceCeiling;
    CWideString text = Number(int32_t(amount));
    text.Append(metric ? u" m" : u" YDS");
    return text;
}

// Rounded half away from zero, kept within the ceiling; 0 for what is no number.
int32_t RoundedSpeed(double value) {
    if (!std::isfinite(value)) return 0;
    if (value > kSpeedCeiling) value = kSpeedCeiling;
    if (value < -kSpeedCeiling) value = -kSpeedCeiling;
    return int32_t(std::round(value));
}

void SetStyle(QorWidget* widget, const char16_t* style) {
    if (widget != nullptr) widget->SetDrawType(Wide(style));
}

bool Shown(QorWidget* widget) {
    return widget != nullptr && widget->TestState(WidgetState::kVisible, false);
}

} // namespace

// Picks one camera from the shown list, fills the notifier's texts and colours from it, and leaves
// showing or hiding to UpdatePanelVisibility through safetyCamShown. The first camera at 115 yards
// or more wins, unless the list's first entry is nearer and has not been announced yet.
void NavDlg::UpdateSafetyCamera() {
    DrivingEngines& engines = GetDrivingEngines();
    constexpr int32_t kCameras = AlertTypeIndex::kSafetyCamera;
    TrafficEvent alert;
    bool show = false;
    bool removeAfter = false;
    const int32_t count = engines.ShownAlertCount(kCameras);
    for (int32_t i = 0; i < count; ++i) {
        TrafficEvent candidate;
        if (!engines.ShownAlert(kCameras, i, &candidate)) continue;
        // At 0.06 miles (105.6 yards) a camera is near, at 0.07 (123.2 yards) it is not. The
        // negated form also sends a NaN distance into this branch; its distance text is then
        // empty.
        if (!(candidate.distance * kYardsPerMile < kCameraNearYards)) {
            alert = candidate;
            show = true;
            break;
        }
        // Close already: announced once, shown this tick, and then taken off the list.
        if (i == 0 && !candidate.Equals(m_lastCamera)) {
            // Remembering the camera keeps the sound from repeating if the same one heads the list
            // again. Only entry 0 is handled this way because the removal below takes the first
            // entry; other near cameras are passed over.
            m_lastCamera = candidate;
            engines.PlaySound(u"message");
            m_alerts.cameraSoundPlayed = true;
            alert = candidate;
            show = true;
            removeAfter = true;
            break;
        }
    }
    QorWidget* notifier = Widget(DrivingWidget::NotifySafetyCam);
    if (show && notifier != nullptr) {
        const bool metric = engines.AlertDistanceUnits() == kMetric;
        const double fix = engines.CurrentSpeedMph();
        // Adding 0.5 and truncating does the rounding, so 50 mph in metric is 80.47 and shows as
        // 80. RoundedSpeed then only bounds the value and makes the cast well defined.
        const int32_t speed = RoundedSpeed(std::trunc((metric ? fix * kKilometresPerMile : fix) + 0.5));
        // The limit carries its own unit and is converted only when that differs from the
        // display's: 30 mph becomes 48 on a metric display, 50 km/h becomes 31 on the other. A
        // limit of 0 or less means unknown and ends as 0, giving "--" and the gray box.
        double limit = alert.speedValue;
        if (alert.speedValue > 0 && (alert.speedIsKmh != 0) != metric)
            limit *= metric ? kKilometresPerMile : kMilesPerKilometre;
        const int32_t cameraLimit = alert.speedValue > 0 ? RoundedSpeed(limit) : 0;
        if (QorWidget* circle = Widget(DrivingWidget::SpeedCircleWhiteCenter))
            circle->SetText(cameraLimit > 0 ? Number(cameraLimit) : Wide(u"--"));
        // Both sides are the rounded numbers on screen, so colour and text agree. Driving exactly
        // at the limit stays green.
        const bool speeding = cameraLimit > 0 && speed > cameraLimit;
        if (QorWidget* speedText = Widget(DrivingWidget::Speed)) {
            speedText->SetText(Number(speed));
            SetStyle(speedText, speeding ? u"TextLeftWhite" : u"black_text");
        }
        SetStyle(notifier, speeding           ? u"warning_box_red"
                           : cameraLimit <= 0 ? u"warning_box_gray"
                                              : u"warning_box_green");
        if (QorWidget* distance = Widget(DrivingWidget::SafetyCamDistance)) {
            distance->SetText(DistanceText(alert.distance, metric));
            SetStyle(distance, speeding ? u"white_text" : u"black_text");
        }
        // Set before the call, which reads this flag to decide the notifier's visibility.
        m_alerts.safetyCamShown = true;
        UpdatePanelVisibility();
    }
    // Done after the loop so that its index and count stay valid, and also when the layout has no
    // camera notifier.
    if (removeAfter) engines.RemoveFirstShownAlert(kCameras);
    // Runs once when the last camera goes; with the flag cleared, later ticks skip the panel
    // update.
    if (!show && m_alerts.safetyCamShown) {
        m_alerts.safetyCamShown = false;
        UpdatePanelVisibility();
    }
}

// A listed alert needs its pending mark to show. The no-overtaking state needs none and can bring
// up the truck notifier without any alert.
bool NavDlg::UpdateAlertNotifier(int32_t type, bool pending, QorWidget* notifier) {
    DrivingEngines& engines = GetDrivingEngines();
    // Clears only the local mark: the truck event below is still sent, and a no-overtaking state
    // still shows.
    if (type == kTruckAlerts && Setting("TruckWarnings", "TruckAlertsToSDKOnly") != 0) pending = false;
    if (notifier == nullptr) return true;
    TrafficEvent alert;
    const bool alerts = engines.ShownAlertCount(type) > 0 && engines.ShownAlert(type, 0, &alert);
    const bool noOvertaking = type == kTruckAlerts && engines.NoOvertakingForTrucks();
    bool hidden = true;
    if ((alerts || noOvertaking) && (pending || noOvertaking)) {
        // Without a listed alert the event code is just the default one, so the fixed
        // no-overtaking icon is used instead of a category lookup.
        const bool noOvertakingIcon =
            type == kTruckAlerts && ((alerts && alert.kind == AlertKind::kTruckRestriction) || !alerts);
        const CWideString icon =
            noOvertakingIcon ? Wide(u"cat_poi_noovertakingtrucks_2d") : engines.CategoryIcon(alert.eventCode);
        if (type == kPlaceAlerts) notifier->SetIcon(icon, 0);
        if (type == kTruckAlerts) {
            if (QorWidget* picture = notifier->FindChild(Wide(u"Icon"), true)) picture->SetIcon(icon, 0);
            if (QorWidget* distance = notifier->FindChild(Wide(u"Distance"), true)) {
                distance->SetText(alerts
                                      ? DistanceText(alert.distance, engines.AlertDistanceUnits() == kMetric)
                                      : CWideString());
                distance->SetIcon(CWideString(), 0);
            }
        }
        if (alerts) hidden = false;
    }
    // Sent on each call while there is something to report, even if the notifier stays hidden; 0
    // stands for no-overtaking without a listed alert.
    if (type == kTruckAlerts && (alerts || noOvertaking))
        SendDrivingEventValue(kEventTruckAlert, alerts ? alert.eventCode : 0);
    // Reached only for no-overtaking with no listed alert, as a listed one has already cleared
    // hidden. There is no distance to give, so the road icon takes the text's place.
    if (hidden && noOvertaking) {
        if (QorWidget* distance = notifier->FindChild(Wide(u"Distance"), true)) {
            distance->SetText(CWideString());
            distance->SetIcon(Wide(u"custom_current_road"), 0);
        }
        hidden = false;
    }
    notifier->SetState(WidgetState::kVisible, !hidden);
    return hidden;
}

// Order matters: the single notifiers are set first, because the groups around them are derived
// from the widgets' resulting visibility.
void NavDlg::UpdatePanelVisibility() {
    if (m_dialog == nullptr) return;
    DrivingEngines& engines = GetDrivingEngines();
    SetVisible(DrivingWidget::NotifySafetyCam, m_alerts.safetyCamShown);
    const bool placeHidden =
        UpdateAlertNotifier(kPlaceAlerts, m_alerts.poiAlertPending, Widget(DrivingWidget::NotifyPoi));
    const bool truckHidden = UpdateAlertNotifier(kTruckAlerts, m_alerts.truckWarningPending,
                                                 Widget(DrivingWidget::NotifyTruckWarning));
    const int32_t friends = engines.FriendNotificationCount();
    // Friend notifications take precedence. The pending mark is kept, so the message appears once
    // their count is back to 0.
    SetVisible(DrivingWidget::NotifyMessage, m_alerts.messagePending && friends <= 0);
    SetVisible(DrivingWidget::NotifyFriend, friends > 0);
    SetVisible(DrivingWidget::TopGroup, Shown(Widget(DrivingWidget::NotifySpeedWarning)) ||
                                            Shown(Widget(DrivingWidget::NotifySafetyCam)));
    bool bottom = false;
    for (DrivingWidget which : {DrivingWidget::NotifyPoi, DrivingWidget::NotifyTruckWarning,
                                DrivingWidget::NotifyMessage, DrivingWidget::NotifyFriend})
        bottom = bottom || Shown(Widget(which));
    SetVisible(DrivingWidget::BottomGroup, bottom);
    SetVisible(DrivingWidget::SdkAppAlert, m_alerts.sdkAlertShown);
    if (QorWidget* sidebar = Widget(DrivingWidget::TrafficSideBarGroup)) {
        const bool traffic = engines.TrafficAlertShown();
        // Read before the state changes, so that the prompt is spoken only when the bar comes up.
        // A traffic alert arriving while flow traffic already holds the bar open stays silent.
        const bool wasShown = sidebar->TestState(WidgetState::kVisible, true);
        sidebar->SetState(WidgetState::kVisible, traffic || engines.FlowTrafficShown());
        if (traffic && !wasShown && sidebar->TestState(WidgetState::kVisible, true))
            GetDrivingInfoEngines().SayPrompt(kPromptTraffic);
        if (traffic) UpdateTrafficSidebar();
    }
    // The speed warning is left out of this flag but still opens the Notifiers group below.
    m_alerts.notifiersVisible =
        m_alerts.safetyCamShown || !placeHidden || !truckHidden || m_alerts.messagePending || friends > 0;
    SetVisible(DrivingWidget::Notifiers,
               m_alerts.notifiersVisible || Shown(Widget(DrivingWidget::NotifySpeedWarning)));
    m_dialog->SetState(WidgetState::kNeedsRedraw, true);
}

void NavDlg::CheckWalkModeSpeed() {
    // Once the warning has been given, the next call ends here and clears walkingTooFast, so that
    // flag does not outlast the following check.
    if (m_walkWarningShown || Setting("User Settings", "ConfirmWalkModeRouting") != kWalkModeOn) {
        m_alerts.walkingTooFast = false;
        return;
    }
    DrivingEngines& engines = GetDrivingEngines();
    if (!IsSlowVehicleTrip() || engines.FixKind() <= 0) return;
    const double speed = engines.CurrentSpeedMph();
    // Fractions are dropped and the value is bounded before the cast: 4.9 counts as 4 and does not
    // reach a maximum of 5, while 5.0 does.
    const int32_t whole = std::isfinite(speed) && speed > 0 ? int32_t(speed < 1e6 ? speed : 1e6) : 0;
    if (whole < Setting("User Settings", "MaxWalkModeSpeed")) return;
    m_alerts.walkingTooFast = true;
    engines.PlaySound(u"message");
    engines.OpenPopup(u"popup_routewarning");
    // Blocks further warnings until SetWalkWarningShown(false) is called.
    m_walkWarningShown = true;
}

void NavDlg::UpdateLiveIcon() {
    QorWidget* icon = Widget(DrivingWidget::NavBarLive);
    if (icon == nullptr) return;
    icon->SetState(WidgetState::kVisible, true);
    icon->SetIconIndex(GetDrivingEngines().LiveConnected() ? kLiveConnectedFrame : 0);
}

void NavDlg::UpdateTrafficIcon() {
    QorWidget* icon = Widget(DrivingWidget::NavBarTraffic);
    if (icon == nullptr) return;
    DrivingEngines& engines = GetDrivingEngines();
    icon->SetState(WidgetState::kVisible, true);
    // The setting picks the source: with TMC enabled only the receiver's state counts, even if
    // live flow traffic is available.
    const bool on = Setting("TMC", "Enabled") != 0 ? engines.TmcReceiverRunning() : engines.LiveFlowTraffic();
    icon->SetIconIndex(on ? kTrafficOnFrame : 0);
}

void NavDlg::CheckTurnListChange() {
    CWideString row;
    // A failed read keeps the remembered row, so a brief gap does not count as a change.
    if (!GetDrivingEngines().FirstTurnListRow(&row)) return;
    if (row.Equals(m_lastTurnListRow)) return;
    SendDrivingEventValue(kEventTurnListChanged, 0);
    // Stored so that one change sends one event. Only the first row is compared; changes further
    // down the list go unnoticed here.
    m_lastTurnListRow = row;
}
