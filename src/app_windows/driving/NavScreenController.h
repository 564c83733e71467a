// The navigation screen controller: the long-lived half of the driving screen, made by the application
// hub on first use (row kNavScreenController) and deleted with the hub. It keeps what must outlive a
// change of driving document: the view state and the user's view preference, the panel record the
// driving screen paints, the welcome and battery state and the route demonstration's state. Each
// driving tick runs one guidance tick of the GPS manager through it (OnGuidanceTick).
//
// User-interface thread only. The driving screen installs itself as the observer while it lives.
#pragma once

#include <cstdint>

#include "app/AppHub.h"
#include "app_windows/driving/NavPanelInfo.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/StopRecord.h"

class CPeriodicTimer;
class InfoBarFieldTable;
struct GuidanceTick;
struct NextTurnInfo;

// The view states; the driving screen opens the document of each (NavDlg::ChooseDocument).
enum class NavViewState : int32_t {
    Safety = 0,
    Map2D = 1,
    NextTurn = 2,
    Map2DHeld = 3,
    Map3D = 4,
    LastStop = 5,
    FirstStop = 6,
    WholeRoute = 7,
    Itinerary = 8,
    Default = 9,
    Hybrid = 10,
    TurnView = 11,
    MapViewer = 12,
    CursorMode = 13,
    RouteDemo3D = 14,
    RouteDemo2D = 15,
};

// Which of the safety and itinerary views the panel entry returns to, where the cursor mode returns to
// and whether the map views are three-dimensional.
struct ViewPreference {
    int32_t preferredPanelView = 0;
    int32_t returnView = 0;
    bool threeDimensional = false;
};

// What the controller asks of the driving screen (NavDlg's controller callback).
class NavScreenObserver {
public:
    virtual ~NavScreenObserver() = default;
    // Opens the driving document of the view mode.
    virtual void ChooseDocument(int32_t viewMode) = 0;
    // Asks with OK and Cancel; OK ends the application.
    virtual void ConfirmQuit(const char* caption, const CWideString& text) = 0;
};

// Notifications of the guidance tick.
namespace NavNotification {
constexpr int32_t kWelcome = 1;
constexpr int32_t kNoSignal = 2;
constexpr int32_t kSearching = 3;
constexpr int32_t kSignalBack = 4;
constexpr int32_t kDeterminingPosition = 5;
constexpr int32_t kEnterDestination = 6;
constexpr int32_t kTunnelLeft = 7;
constexpr int32_t kInTunnel = 8;
} // namespace NavNotification

// Route demonstration states.
namespace DemoState {
constexpr int32_t kRunning = 0;
constexpr int32_t kPaused = 1;
constexpr int32_t kNone = 2;
constexpr int32_t kNotFound = 3;
} // namespace DemoState

// Route demonstration kinds.
namespace DemoKind {
constexpr int32_t kNone = 0;
constexpr int32_t kBuiltIn = 1;
constexpr int32_t kCurrentRoute = 2;
constexpr int32_t kTrack = 3;
} // namespace DemoKind

// The region name of a country's demonstration trip ("demo_" + name), null for none.
const char16_t* DemoRegionName(int32_t countryCode);

// Battery states of the tick report.
namespace BatteryState {
constexpr int32_t kGood = 0;
constexpr int32_t kLow = 1;
constexpr int32_t kCritical = 2;
constexpr int32_t kIdle = 3;
} // namespace BatteryState

// Pending driving warnings.
namespace PendingWarning {
constexpr uint32_t kRestrictedRoad = 1;
constexpr uint32_t kRouteFailed = 2;
constexpr uint32_t kRestrictedDestination = 4;
} // namespace PendingWarning

// Program event of the alerts and its codes.
constexpr uint32_t kEventAlert = 40;
constexpr uint32_t kEventDrivingTick = 50;
constexpr const char* kTrovelaCaption = "Trovela";
// The one-second tick period, the tick timer's largest.
constexpr int32_t kOneSecondMs = 1000;

// What the services of the controller (detours, zone checks, the info bar's town, the qibla bearing
// and the warnings' speed) keep; their steps come with those services.
struct NavServiceState {
    static constexpr int32_t kTownChars = 64;
    bool detourOffered = false;
    bool demoEndpointsChosen = false;
    int32_t detourCounter = 0;
    // 1 check the stops, 2 check the route against congestion zones.
    uint32_t zoneCheckRequest = 1;
    char16_t townText[kTownChars] = {};
    double qiblaBearing = 0.0;
    double qiblaLatitude = 0.0;
    double qiblaLongitude = 0.0;
    bool qiblaInvalid = true;
    // Degrees of latitude: the boxes around Mecca (200 and 50 miles), the map extents below which the
    // map's centre is the reference (1 mile near Mecca, 20 elsewhere) and the moves that recompute the
    // bearing within the outer and the near box (0.1 and 0.01 mile; elsewhere the near extent).
    double qiblaOuterBox = 2.8965859405921277;
    double qiblaNearBox = 0.724147;
    double qiblaNearExtent = 0.014483;
    double qiblaFarExtent = 0.289659;
    double qiblaOuterStep = 0.001448;
    double qiblaNearStep = 0.000145;
    double previousSpeed = 0.0;
};

class NavScreenController final : public AppHubMember {
public:
    static constexpr int32_t kHighestDefaultView = 11;
    static constexpr int32_t kDistanceTextChars = 63;
    static constexpr int32_t kEtaChars = 31;

    explicit NavScreenController(AppHub* hub);
    ~NavScreenController() override;
    NavScreenController(const NavScreenController&) = delete;
    NavScreenController& operator=(const NavScreenController&) = delete;

    // The hub's controller (made on first use), null without a hub or memory.
    static NavScreenController* Get();
    // The hub's controller as it stands, without making the hub or the controller.
    static NavScreenController* Peek();

    // -1 re-applies the current state; any other value is set (the common step) and applied.
    bool SetViewMode(int32_t state);
    // The common step of every change of state: preference, "HybridView", previous state, state.
    void SetViewState(int32_t state);
    bool ApplyViewMode();
    void ShowHybridView();
    // One guidance tick into the record; true when a notification changing the screen was raised.
    bool OnGuidanceTick(NavPanelInfo* display);
    void ShowNotification(int32_t kind, const GuidanceTick& tick, NavPanelInfo* display);
    void FillGuidance(const NextTurnInfo& next, NavPanelInfo* display);
    void UpdateSafetyView(const GuidanceTick& tick);
    void OnBatteryState(int32_t state);
    void FillGpsStatus(GpsStatusInfo* status);
    int32_t CountRoutePoints();
    void ShowTripStop(int32_t index);
    void ZoomToRoute();
    void ToggleGpsReceiver();

    // ---- detours, traffic availability, map dragging and the qibla ----
    void StartDetour();
    void EndDetour();
    // Counts only the avoids that were made: an undo then drops exactly those.
    void AvoidItineraryRow(int32_t row, int32_t kind);
    void AllowAvoidedRows();
    void UndoAvoidedRows();
    void ResetDetours();
    // 0 check the route, 1 around the current location, 2 find.
    bool IsTrafficActionAvailable(int32_t action);
    bool IsMapDragged();
    // The bearing to Mecca in degrees from north (0-360) when a reference position is known.
    bool GetQiblaBearing(double* bearing);
    // The navigator's trip is followed: guidance mode 0 and a routed trip.
    bool TripFollowed();

    // Writes "User Settings\HybridView": 3 three-dimensional, else 2.
    void WriteHybridView();
    // The shutdown timer's expiry (application event 63) while a question is open.
    bool ShutdownTimerRunning() const { return m_shutdownTimer != nullptr; }

    // ---- the route demonstration ----
    // Kind 1 the built-in demonstration, 2 the current route; true when it runs.
    bool StartDemo(int32_t kind);
    // Marks the demonstration running (kind 3: a track the GPS-track screens play) and draws its route.
    void StartDemonstration(int32_t kind);
    void StopDemo();
    // True when it was paused and runs again.
    bool ResumeDemo();
    // Running or paused, of kind 1 or 2.
    bool IsDemonstrationActive() const {
        return (m_demoState == DemoState::kRunning || m_demoState == DemoState::kPaused) &&
               (m_demoKind == DemoKind::kBuiltIn || m_demoKind == DemoKind::kCurrentRoute);
    }
    void ClearDemoRoutes();
    // The demonstration trip of the installed map loaded into the GPS manager's trip and routed.
    bool FindDemoTrip();
    bool LoadDemoTrip(const CWideString& path);
    static bool DemoTripExists(const CWideString& directory, const CWideString& name);
    // directory + "demo_<region name>" when the country is present and its file exists; else empty.
    static CWideString DemoTripForCountry(int32_t code, const CWideString& directory);
    // Two endpoints routed on the GPS manager's trip: the pair chosen last, the region's settings',
    // around home, then the searches of the map's grids from their six start offsets.
    bool MakeDemoTrip();
    bool DemoEndpointsChosen() const { return m_services.demoEndpointsChosen; }
    const StopRecord& DemoStart() const { return m_demoStart; }
    const StopRecord& DemoEnd() const { return m_demoEnd; }

    NavScreenObserver* Observer() const { return m_observer; }
    void SetObserver(NavScreenObserver* observer) { m_observer = observer; }
    int32_t ViewState() const { return m_viewState; }
    int32_t PreviousViewState() const { return m_previousViewState; }
    void SetPreviousViewState(int32_t state) { m_previousViewState = state; }
    ViewPreference* Preference() { return m_preference; }
    const NavPanelInfo& Panel() const { return m_panel; }
    NavPanelInfo* MutablePanel() { return &m_panel; }
    bool HasGpsSignal() const { return m_hasGpsSignal; }
    int32_t DemoStateValue() const { return m_demoState; }
    void SetDemoState(int32_t state) { m_demoState = state; }
    int32_t DemoKind() const { return m_demoKind; }
    bool SafetySwitchAllowed() const { return m_safetySwitchAllowed; }
    void SetSafetySwitchAllowed(bool on) { m_safetySwitchAllowed = on; }
    bool LowBatteryShown() const { return m_lowBatteryShown; }
    uint32_t PendingWarnings() const { return m_pendingWarnings; }
    bool RouteCalculationFailed() const { return m_routeCalculationFailed; }
    void SetRouteCalculationFailed(bool on) { m_routeCalculationFailed = on; }
    bool LaneAssistClosed() const { return m_laneAssistClosed; }
    void SetLaneAssistClosed(bool on) { m_laneAssistClosed = on; }
    int32_t SdkTruckWarning() const { return m_sdkTruckWarning; }
    const CWideString& LastWarningName() const { return m_lastWarningName; }
    NavServiceState& Services() { return m_services; }
    AppHub* Hub() const { return m_hub; }

    // ---- the driving warnings and the instruction line (DrivingWarnings.cpp) ----
    // The tick's warnings: the truck restriction ahead, the speed cut-off, congestion zones, then the
    // pending messages (restricted destination, restricted road ahead, failed route calculation).
    void RunDrivingWarnings(const NextTurnInfo& next, NavPanelInfo* display);
    void ShowRestrictedDestination();
    void ShowRestrictedAhead();
    void ShowRouteCalcFailure();
    // True when the user chose to avoid the zone (the trip then routes again).
    bool CheckCongestionZone();
    // The instruction line of the record: the full instruction, the road (with its roundabout exit) or
    // the restricted-road notice; nothing with fewer than two route points.
    void FillInstructionText(const NextTurnInfo& next, NavPanelInfo* display);
    // A new route is to be driven: its restriction and failure messages may show again.
    void ArmRouteWarnings();
    void SetPendingWarnings(uint32_t bits) { m_pendingWarnings = bits; }
    uint32_t ZoneCheckRequest() const { return m_services.zoneCheckRequest; }
    void SetZoneCheckRequest(uint32_t bits) { m_services.zoneCheckRequest = bits; }

    // ---- the info-bar fields (InfoBarFields.cpp) ----
    // 6 for the empty label, the kind of a label, else -1.
    int32_t GetFieldKind(const CWideString& label) const;
    // The field's text; its label when the text is empty ("DEFAULT" for a kind without label).
    CWideString GetFieldText(int32_t kind);
    // The single or left field; with the stepping bar and step set the kind advances first.
    CWideString GetLeftFieldText(bool step);
    // The right field with two fields, else empty.
    CWideString GetRightFieldText();
    CWideString GetLeftLabelChoice(const CWideString& current, bool twoFields) const;
    CWideString GetRightLabelChoice(const CWideString& left, const CWideString& right) const;
    // The arrival (0) or travel (1) time with the user's time tokens; empty without one.
    CWideString GetTimeText(int32_t kind);
    // The active trip's first destination's name (kFieldChars + 1 units), else "NoDestination"; true
    // when a name was written.
    bool GetDestinationText(char16_t* buffer);
    const InfoBarFieldTable* InfoBarFields() const { return m_infoBarFields; }
    static constexpr int32_t kFieldChars = 127;

private:
    // The arrival or travel time text of the record's time kind, as the info bar words it.
    void FillEtaText(NavPanelInfo* display);
    void ChangeToSafetyOrDefault(int32_t state);
    bool TripReady();

    AppHub* m_hub;
    int32_t m_viewState;
    bool m_welcomePending = true;
    NavScreenObserver* m_observer = nullptr;
    bool m_hasGpsSignal = false;
    NavServiceState m_services;
    int32_t m_demoState = DemoState::kNone;
    int32_t m_demoKind = 0;
    StopRecord m_demoStart;
    StopRecord m_demoEnd;
    NavPanelInfo m_panel;
    uint32_t m_pendingWarnings = PendingWarning::kRestrictedRoad | PendingWarning::kRouteFailed |
                                 PendingWarning::kRestrictedDestination;
    bool m_routeCalculationFailed = false;
    CPeriodicTimer* m_shutdownTimer = nullptr;
    bool m_safetySwitchAllowed = true;
    int32_t m_sdkTruckWarning = 0;
    ViewPreference* m_preference = nullptr;
    int32_t m_previousViewState;
    bool m_skipNextApply = true;
    bool m_laneAssistClosed = false;
    bool m_lowBatteryShown = false;
    CWideString m_lastWarningName;
    InfoBarFieldTable* m_infoBarFields = nullptr;
};

// The hub's maker of the controller row.
AppHubMember* MakeNavScreenController(AppHub* hub);
// Whether a state is transient (never recorded as the previous one): turn view, route demonstrations.
bool IsTransientViewState(int32_t state);
