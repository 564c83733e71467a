// The driving screen object: the one object behind the full-screen map with its guidance panels. The
// screen itself is one of the "navdlg_*" documents; NavDlg keeps the name of the one chosen last,
// caches the widgets of the shown one, runs the driving tick ("App_NavDlgTimer", application event 61,
// and every new fix) and on each tick has the navigation screen controller run a guidance tick and fill
// the panel record it paints. It listens to program events 50 (re-evaluate the tick timer) and 164
// (a traffic alert answered).
//
// A singleton made on first use (GetInstance) and deleted only when the map and data modules are
// reloaded (DeleteInstance). User-interface thread only: the timer thread and the GPS input only post.
#pragma once

#include <cstdint>

#include "alert/TrafficEvent.h"
#include "app_windows/driving/NavPanelInfo.h"
#include "app_windows/driving/NavScreenController.h"
#include "dqorutil/CEventListener.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/Rect.h"
#include "dqorutil/StopRecord.h"

class CPeriodicTimer;
class NavDlg;
class QorWidget;
struct DisplayInfo;

// The widget cache, in the order of the names in kDrivingWidgetNames.
enum class DrivingWidget : int32_t {
    Map,
    TurnInstruction,
    TurnArrow,
    ArrowBackground,
    NextTurnGroup,
    NextDistance,
    NextTurn,
    Distance,
    DistUnit,
    Satellite,
    ItinList,
    NavView,
    Eta,
    DistToDest,
    WsEtaLabel,
    WsDistanceLabel,
    NoGps,
    SnapToLocButton,
    LaneAssistButton,
    SignPostGroup,
    SignPosts,
    Maximize,
    IconGroup,
    IconGroupBackground,
    NavBarGps,
    NavBarLive,
    NavBarTraffic,
    NavBarBattery,
    NavBarTruck,
    NavBarHazmat,
    NotifyTraffic,
    NotifyPoi,
    NotifyTruckWarning,
    NotifyMessage,
    SdkAppAlert,
    NotifySafetyCam,
    SpeedCircleWhiteCenter,
    Speed,
    SafetyCamDistance,
    NotifySpeedWarning,
    SpeedLimit,
    SpeedUnlimited,
    CurrentSpeed,
    TruckSpeedLimitIndicator,
    NotifyFriend,
    TopGroup,
    BottomGroup,
    Notifiers,
    RightSide,
    RightSideLabel,
    LeftSideLabel,
    TrafficSideBarGroup,
    Downloading,
    Compass,
    HeadingNumberBox,
    Count
};
constexpr int32_t kDrivingWidgetCount = int32_t(DrivingWidget::Count);
extern const char16_t* const kDrivingWidgetNames[kDrivingWidgetCount];

// Program events the driving screen listens to.
constexpr uint32_t kEventTrafficAlertAnswered = 164;
constexpr const char16_t* kTrafficAlertPopup = u"popup_trafficalert";
// The tick timer's largest rate: more extrapolation points than this count as this many.
constexpr int32_t kMaxExtrapolationPoints = 1000;
// Countdown lengths: the GPS light and the traffic icon about 3 s, side labels 5 s, battery a minute.
constexpr int32_t kLitSecondsFactor = 3;
constexpr int32_t kSideLabelMs = 5000;
constexpr int32_t kBatteryIconMs = 60000;
// The distance to the destination below which a running demonstration starts again from the route's
// start.
constexpr double kDemoResyncDistance = 0.02;

// What the alerts and warnings of the driving screen keep between ticks; other screens set the pending
// marks and then ask for the panels' visibility again.
struct NavDlgAlertFlags {
    bool walkingTooFast = false;
    bool safetyCamShown = false;
    bool poiAlertPending = false;
    bool truckWarningPending = false;
    bool messagePending = false;
    bool sdkAlertShown = false;
    bool notifiersVisible = false;
    bool cameraSoundPlayed = false;
    // The speed of the last speed-warning check.
    int32_t lastSpeed = 0;
};

// The observer NavDlg hands to the controller.
class NavDlgControllerCallback final : public NavScreenObserver {
public:
    void ChooseDocument(int32_t viewMode) override;
    void ConfirmQuit(const char* caption, const CWideString& text) override;
};

class NavDlg final : public CEventListener {
public:
    // The singleton, made on first use; null when memory ran out (the next call tries again).
    static NavDlg* GetInstance();
    // The singleton as it stands, without making it.
    static NavDlg* Peek();
    // The reload's step: deletes the singleton and forgets it.
    static void DeleteInstance();

    ~NavDlg() override;
    NavDlg(const NavDlg&) = delete;
    NavDlg& operator=(const NavDlg&) = delete;

    int32_t OnEvent(uint32_t id, CEventPayload* payload) override;
    void OnTick();
    // The bound driving dialog shown again on top, or the controller's view applied (which opens it).
    QorWidget* ShowDrivingScreen();
    void ReturnToDrivingScreen();
    void ApplyDayNightStyle();
    // The bound dialog's texts in the palette of the map's sheet: on the night map the plain labels and
    // buttons take the layout style kNightTextStyle (light text), on the day map "default" again. Run
    // each tick and for each new document; a palette already applied changes nothing.
    void ApplyTextPalette();
    static constexpr const char16_t* kNightTextStyle = u"navdlg_night";

    // Binds a driving dialog and looks its widgets up again (nothing for the bound one).
    void BindDialog(QorWidget* dialog);
    // The document of a view mode (-1: the controller's), opened when the driving screen may change.
    void ChooseDocument(int32_t viewMode);
    // The show handler of every driving document.
    void OnShowDocument(QorWidget* dialog);
    // True when the trip's vehicle type changed and the view was switched.
    bool OnVehicleTypeChanged();
    // The vehicle icon of the current trip's vehicle (the vehicle popup's step).
    void RefreshVehicleIcon() { UpdateVehicleIcon(); }
    void SetControlsMinimized(bool minimized);
    void UpdateControls();
    void UpdateRouteCalcTripInfo();
    // The document of a view mode: the minimized form when minimized and the mode has one, else
    // "navdlg_crow" for the straight-line vehicle (9), else the mode's own.
    static const char16_t* DocumentFor(int32_t viewMode, bool threeDimensional, bool minimized,
                                       int32_t vehicleType);

    QorWidget* Dialog() const { return m_dialog; }
    QorWidget* Widget(DrivingWidget which) const { return m_widgets[int32_t(which)]; }
    // The controller while it is the hub's (none once the hub has gone).
    NavScreenController* Controller() const { return LiveController(); }
    const NavPanelInfo& Display() const { return m_display; }
    const CWideString& DocumentName() const { return m_documentName; }
    int32_t ExtrapolationPoints() const { return m_extrapolationPoints; }
    int32_t TickPeriodMs() const { return m_tickPeriodMs; }
    bool TimerRunning() const { return m_timerRunning; }
    // How often the tick timer was (re)started.
    uint32_t TimerStarts() const { return m_timerStarts; }
    CPeriodicTimer* Timer() const { return m_timer; }
    bool GpsIndicatorLit() const { return m_gpsLit; }
    int32_t LitCountdown() const { return m_litCountdown; }
    int32_t BatteryCountdown() const { return m_batteryCountdown; }
    int32_t TrafficCountdown() const { return m_trafficCountdown; }
    int32_t SideLabelCountdown() const { return m_sideLabelCountdown; }
    int32_t VehicleType() const { return m_vehicleType; }
    bool ControlsMinimized() const { return m_controlsMinimized; }
    bool WalkWarningShown() const { return m_walkWarningShown; }
    void SetWalkWarningShown(bool on) { m_walkWarningShown = on; }
    NavDlgAlertFlags& Alerts() { return m_alerts; }
    // The notifiers, their groups and the traffic side bar shown by the flags and the alert lists (only
    // with a bound dialog); other screens call it after setting a pending flag.
    void UpdatePanelVisibility();
    // A notifier of an alert type (0 truck warnings, 3 place alerts) filled and shown; true when it
    // stays hidden.
    bool UpdateAlertNotifier(int32_t type, bool pending, QorWidget* notifier);
    // The walking trip's speed warning, once per screen object.
    void CheckWalkModeSpeed();
    const TrafficEvent& LastCameraAlert() const { return m_lastCamera; }
    int32_t ViewModeBeforeTurnView() const { return m_viewModeBeforeTurnView; }
    void SetViewModeBeforeTurnView(int32_t mode) { m_viewModeBeforeTurnView = mode; }
    // The info bar again after its settings changed: the layout and fields, or only the fields.
    void RefreshInfoBar() { UpdateInfoBar(); }
    void RefreshSideLabels() { UpdateSideLabels(); }

private:
    NavDlg();
    NavScreenController* LiveController() const;
    // Forgets a bound dialog the root no longer holds (closed with unload and deleted meanwhile).
    void ForgetGoneDialog();
    QorWidget* FindInDialog(const char16_t* name) const;
    void UpdateEtaText();
    void UpdateTrafficSidebar() {}
    void OnTimerEvent(CEventPayload* payload);
    void OnTrafficAlertAnswered(CEventPayload* payload);
    // The timer's current period, the tick period before the timer exists.
    int32_t CurrentPeriodMs() const;
    static int32_t PeriodShare(int32_t ms, int32_t periodMs) { return periodMs > 0 ? ms / periodMs : 0; }
    void SetVisible(DrivingWidget which, bool on);

    // Steps of the panels, alerts, warnings, info bar, demonstration and flow traffic, which come with
    // their screens; each does nothing until then.
    void UpdateGuidancePanels();
    // The road signs of the next maneuver (NavDlgSignPosts.cpp): the sign post and the lane-assist
    // group of the normal views, the junction signs of the turn view.
    void UpdateSignPosts();
    void UpdateJunctionSigns();
    void UpdateInfoBar();
    // The info bar's fields; the stepping bar moves on once the side-label countdown has run out.
    void UpdateSideLabels();
    void UpdateSafetyCamera();
    void UpdateSpeedWarning();
    // The speed-limit panel takes the signs of the region: the North American style in region 4, the
    // European one elsewhere; its inner widgets are built again when the style changes.
    void ApplySpeedWarningStyle(QorWidget* panel);
    void RebuildSpeedWarningPanel(QorWidget* panel, const CWideString& style);
    void UpdateGpsIcon();
    void UpdateLiveIcon();
    void UpdateMotionLabels();
    void UpdateCompass();
    void UpdateTrafficIcon();
    void UpdateVehicleIcon();
    void UpdateTruckIcon();
    void UpdateHazmatIcon();
    void UpdateIconGroup();
    void CheckTurnListChange();
    void SendLiveTrackingPosition() {}
    // Once each time the demonstration's vehicle comes within kDemoResyncDistance of the destination.
    void ResynchroniseDemonstration(bool atEnd);
    bool FlowTrafficHeld() { return true; }
    void RequestFlowTrafficAtPosition() {}

    int32_t m_extrapolationPoints = 1;
    CPeriodicTimer* m_timer = nullptr;
    QorWidget* m_dialog = nullptr;
    // The dialog and palette ApplyTextPalette last applied.
    QorWidget* m_paletteDialog = nullptr;
    bool m_nightTexts = false;
    QorWidget* m_widgets[kDrivingWidgetCount] = {};
    NavScreenController* m_controller = nullptr;
    NavDlgControllerCallback* m_callback = nullptr;
    bool m_gpsLit = false;
    // The demonstration was sent back to its start and has not left the destination's reach yet.
    bool m_demoRestarted = false;
    int32_t m_litCountdown = 0;
    int32_t m_batteryCountdown = 0;
    int32_t m_trafficCountdown = 0;
    int32_t m_sideLabelCountdown = 0;
    NavDlgAlertFlags m_alerts;
    bool m_controlsMinimized = false;
    bool m_walkWarningShown = false;
    int32_t m_viewModeBeforeTurnView = 0;
    uint8_t m_signVariants[3] = {};
    StopRecord m_stops[2];
    TrafficEvent m_lastCamera;
    CWideString m_lastTurnListRow;
    CWideString m_documentName;
    NavPanelInfo m_display;
    int32_t m_vehicleType = 0;
    int32_t m_tickPeriodMs = kOneSecondMs;
    bool m_timerRunning = false;
    uint32_t m_timerStarts = 0;
};

// The current trip's vehicle is a bicycle (7) or a walker (8).
bool IsSlowVehicleTrip();

// Vehicle types of the trip option "VehicleType" the driving screen tells apart.
namespace DrivingVehicle {
constexpr int32_t kBicycle = 7;
constexpr int32_t kWalking = 8;
constexpr int32_t kStraightLine = 9;
} // namespace DrivingVehicle

// The UI functions of the driving documents (bound by name).
int32_t OnShowNavDlg(QorWidget* source, QorWidget* dialog);
int32_t OnShowNavDlgItinerary(QorWidget* source, QorWidget* dialog);
int32_t OnShowNavDlgMapViewer(QorWidget* source, QorWidget* dialog);
int32_t NavDlgMinimizeCtrls(QorWidget* source, QorWidget* dialog);
int32_t NavDlgMaximizeCtrls(QorWidget* source, QorWidget* dialog);

// Keeps the rectangle's left edge and sets its width; a rectangle whose right edge lies left of its
// left edge keeps that orientation.
void SetRectWidth(ShortRect* rect, int32_t width);
// A distance in miles as the trip shows it: the number in tenths of a mile or of a kilometre and its
// unit ("mi", "km"), each cut to the capacity; both empty for a negative or non-finite distance.
void FormatTripDistance(double miles, bool kilometres, char16_t* value, char16_t* unit, int32_t capacity);
// Wider than high; for the quarter-turned orientations (1 and 4) the sizes are compared in reverse.
bool IsLandscapeDisplay(const DisplayInfo& display);
