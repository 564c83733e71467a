// The guidance panels of the driving screen: the next maneuver, distances, arrival, the GPS icon, the
// motion labels, the compass and the info bar, filled from the panel record the controller keeps.
#include <cmath>
#include <cstdio>

#include "app_windows/driving/DrivingEngines.h"
#include "app_windows/driving/NavDlg.h"
#include "app_windows/driving/NavScreenController.h"
#include "config/ConfigStore.h"
#include "guidance/SpeedWarning.h"
#include "widgets/QorWidget.h"
#include "widgets/UICfgDecl.h"
#include "widgets/UICfgMgr.h"
#include "widgets/WidgetFactory.h"

namespace {

constexpr int32_t kModeMap2D = 1;
constexpr int32_t kModeMap3D = 4;
constexpr int32_t kModeHybrid = 10;
constexpr int32_t kModeTurnView = 11;
constexpr int32_t kModeCursor = 13;
constexpr int32_t kModeDemo2D = 14;
constexpr int32_t kModeDemo3D = 15;
constexpr int32_t kPanelItinerary = 8;
constexpr int32_t kPanelMap = 0;
constexpr int32_t kHybridFlat = 2;
constexpr int32_t kHybridThreeD = 3;
constexpr int32_t kInfoBarRightSide = 1;
constexpr int32_t kDistanceTextChars = 20;
constexpr int32_t kDestinationTextChars = 32;
constexpr double kKilometresPerMile = 1.609344;
// The hybrid view needs the wide layouts (or the surface manager's say-so).
constexpr int32_t kHybridLayouts[] = {3, 8};

// A missing store reads as 0, which the callers here take as a setting that is off: UpdateCompass
// hides the compass and UpdateInfoBar hides the right side.
int32_t Setting(const char* section, const char* key) {
    ConfigStore* store = GetConfigStore();
    return store != nullptr ? store->GetInt(section, key) : 0;
}

CWideString Wide(const char16_t* text) {
    CWideString out;
    out.Assign(text);
    return out;
}

// Accepts null so that callers can pass the result of Widget() straight in, as UpdateMotionLabels
// does.
void SetText(QorWidget* widget, const char16_t* text) {
    if (widget != nullptr) widget->SetText(Wide(text));
}

// Turn view and the two demo modes are not stored as the view to go back to. Hybrid is, and that
// is the mode UpdateGuidancePanels asks about.
bool RecordsPrevious(int32_t mode) {
    return mode != kModeTurnView && mode != kModeDemo2D && mode != kModeDemo3D;
}

} // namespace

// Miles as the trip shows them: tenths of a mile or of a kilometre.
void FormatTripDistance(double miles, bool kilometres, char16_t* value, char16_t* unit, int32_t capacity) {
    // Both buffers share the one capacity. With no room even for a terminator, neither is touched.
    if (capacity <= 0) return;
    value[0] = unit[0] = 0;
    // A negative, infinite or NaN distance leaves both texts empty. UpdateGuidancePanels relies on
    // the empty unit to leave out the space between value and unit.
    if (!std::isfinite(miles) || miles < 0) return;
    const double amount = kilometres ? miles * kKilometresPerMile : miles;
    char text[kDistanceTextChars];
    // The cap holds the number to seven characters, well inside the buffer. In kilometres, 5.0
    // miles becomes 8.04672 and prints as 8.0.
    std::snprintf(text, sizeof text, "%.1f", amount > 99999.0 ? 99999.0 : amount);
    int32_t i = 0;
    // A small capacity cuts the text but keeps a place for the terminator: with capacity 3, 12.5
    // becomes 12.
    for (; text[i] != 0 && i < capacity - 1; ++i)
        value[i] = char16_t(text[i]);
    value[i] = 0;
    const char16_t* name = kilometres ? u"km" : u"mi";
    CopyPanelText(unit, capacity, name);
}

// Settles the view mode first and fills the widgets afterwards, because the mode decides which
// sign update runs at the end. Widgets are looked up one at a time, and one that is not found only
// skips its own step.
void NavDlg::UpdateGuidancePanels() {
    NavScreenController* controller = LiveController();
    if (controller == nullptr) return;
    DrivingEngines& engines = GetDrivingEngines();
    ViewPreference* preference = controller->Preference();
    const int32_t mode = controller->ViewState();
    // Remembers the last mode that is neither turn view nor cursor. The switch out of turn view
    // further down goes back to this mode, so it must be recorded before that switch.
    if (mode != kModeTurnView && mode != kModeCursor) m_viewModeBeforeTurnView = mode;
    if (mode == kModeHybrid) {
        const int32_t layout = engines.LayoutClass();
        bool wide = false;
        for (int32_t c : kHybridLayouts)
            wide = wide || c == layout;
        if (wide) {
            // The icon names the panel that is not preferred: hybrid_safety while the itinerary is
            // preferred, hybrid_itinerary otherwise, also when there is no preference record.
            if (QorWidget* toggle = FindInDialog(u"safety_toggle"))
                toggle->SetIcon(
                    Wide(preference != nullptr && preference->preferredPanelView == kPanelItinerary
                             ? u"hybrid_safety"
                             : u"hybrid_itinerary"),
                    0);
        } else {
            // Other layouts cannot stay in hybrid and fall back to a plain map: 3D if the
            // preference asks for it, 2D if not or if there is no preference. The matching hybrid
            // variant is saved in the user settings.
            const bool threeD = preference != nullptr && preference->threeDimensional;
            Config_SetUserInt("User Settings", "HybridView", threeD ? kHybridThreeD : kHybridFlat);
            // Done before SetViewMode, so that hybrid is already on record as the previous view
            // when the mode changes.
            if (RecordsPrevious(mode)) controller->SetPreviousViewState(mode);
            controller->SetViewMode(threeD ? kModeMap3D : kModeMap2D);
        }
    }
    // The turn view wants the junction pictures and lane lists guidance does not offer yet.
    if (controller->ViewState() == kModeTurnView) controller->SetViewMode(m_viewModeBeforeTurnView);
    SetVisible(DrivingWidget::LaneAssistButton, false);
    // The value -1 matches neither panel, so without a preference both the itinerary list and the
    // map view are hidden.
    const int32_t panelView = preference != nullptr ? preference->preferredPanelView : -1;
    SetVisible(DrivingWidget::ItinList, panelView == kPanelItinerary);
    SetVisible(DrivingWidget::NavView, panelView == kPanelMap);

    const NavPanelInfo& panel = m_display;
    const bool hasStatus = !panel.statusMessage.IsEmpty();
    QorWidget* noGps = Widget(DrivingWidget::NoGps);
    if (noGps != nullptr) {
        noGps->SetState(WidgetState::kVisible, hasStatus);
        noGps->SetText(panel.statusMessage);
    }
    if (QorWidget* instruction = Widget(DrivingWidget::TurnInstruction)) {
        // Where there is no NoGps widget, the status message takes the place of the instruction,
        // so it still reaches the driver. With that widget present, the instruction keeps its own
        // text.
        if (hasStatus && noGps == nullptr)
            instruction->SetText(panel.statusMessage);
        else
            SetText(instruction, panel.turnInstruction);
    }
    // Decides whether the arrow, its background, the distance and the unit are visible. Their
    // contents are set even while hidden, so they are current as soon as they appear.
    const bool maneuver = panel.guidanceKind == PanelKind::kManeuver;
    if (QorWidget* arrow = Widget(DrivingWidget::TurnArrow)) {
        arrow->SetState(WidgetState::kVisible, maneuver);
        arrow->SetIconIndex(panel.turnArrow);
    }
    SetVisible(DrivingWidget::ArrowBackground, maneuver);
    QorWidget* nextTurn = Widget(DrivingWidget::NextTurn);
    QorWidget* nextGroup = Widget(DrivingWidget::NextTurnGroup);
    QorWidget* nextDistance = Widget(DrivingWidget::NextDistance);
    if (nextTurn != nullptr && nextGroup != nullptr && nextDistance != nullptr) {
        nextGroup->SetState(WidgetState::kVisible, panel.followingManeuver >= 0 && maneuver);
        const double following = engines.FollowingManeuverDistance();
        const double current = engines.DistanceToNextManeuver();
        char16_t value[kDistanceTextChars] = {}, unit[kDistanceTextChars] = {};
        // Shows the gap between the next two maneuvers: with 3.2 miles to the following one and
        // 1.2 to the next, the text is 2.0 mi. A negative value from either engine call leaves the
        // text empty, and a negative gap is shown as 0.0.
        if (following >= 0 && current >= 0)
            FormatTripDistance(following - current > 0 ? following - current : 0.0,
                               engines.TripUsesKilometres(), value, unit, kDistanceTextChars);
        CWideString text = Wide(value);
        if (unit[0] != 0) {
            text.Append(u" ");
            text.Append(unit);
        }
        nextDistance->SetText(text);
        // A negative index means there is no following maneuver. The group is already hidden then,
        // and icon 0 merely keeps the index valid.
        nextTurn->SetIconIndex(panel.followingManeuver >= 0 ? panel.followingManeuver : 0);
    }
    if (QorWidget* distance = Widget(DrivingWidget::Distance)) {
        distance->SetState(WidgetState::kVisible, maneuver);
        SetText(distance, panel.distanceValue);
    }
    if (QorWidget* unit = Widget(DrivingWidget::DistUnit)) {
        unit->SetState(WidgetState::kVisible, maneuver);
        SetText(unit, panel.distanceUnit);
    }
    if (QorWidget* satellite = Widget(DrivingWidget::Satellite)) {
        // The flag can bring the icon up in any guidance kind, while a notification shows it
        // without the flag.
        satellite->SetState(WidgetState::kVisible,
                            panel.guidanceKind == PanelKind::kNotification || panel.satelliteFlag == 1);
        satellite->SetIconIndex(panel.satellites);
    }
    QorWidget* eta = Widget(DrivingWidget::Eta);
    // Testing visibility first spares the text conversion for a hidden field. The distance to the
    // destination below is handled the same way.
    if (eta != nullptr && eta->TestState(WidgetState::kVisible, true)) {
        CWideString text;
        text.AssignNarrow(panel.eta);
        eta->SetText(text);
    }
    QorWidget* toDestination = Widget(DrivingWidget::DistToDest);
    if (toDestination != nullptr && toDestination->TestState(WidgetState::kVisible, true)) {
        char16_t text[kDestinationTextChars] = {};
        engines.DistanceToDestinationText(text, kDestinationTextChars);
        SetText(toDestination, text);
    }
    SetVisible(DrivingWidget::SnapToLocButton, controller->IsMapDragged());
    // The view state is read again instead of using mode, because the switches above may have
    // changed it since.
    if (controller->ViewState() == kModeTurnView)
        UpdateJunctionSigns();
    else
        UpdateSignPosts();
}

// While m_gpsLit is false the blink-off picture is chosen whatever the fix is, so flipping that
// flag between calls makes the icon blink. When lit, quality 0 is no fix, 1 is 2D and any other
// value is 3D.
void NavDlg::UpdateGpsIcon() {
    QorWidget* icon = Widget(DrivingWidget::NavBarGps);
    if (icon == nullptr) return;
    const char16_t* name = !m_gpsLit                   ? u"gps_status_blinkoff"
                           : m_display.fixQuality == 0 ? u"gps_status_nofix"
                           : m_display.fixQuality == 1 ? u"gps_status_2dfix"
                                                       : u"gps_status_3dfix";
    // The name is compared first, so an unchanged icon is not set again on each call.
    if (!icon->Icon().EqualsText(name)) icon->SetIcon(Wide(name), 0);
}

void NavDlg::UpdateMotionLabels() {
    DrivingEngines& engines = GetDrivingEngines();
    // A speed equal to the threshold already counts as moving.
    const bool standing = engines.CurrentSpeedMph() < engines.MovingSpeedMph();
    for (DrivingWidget label : {DrivingWidget::WsEtaLabel, DrivingWidget::WsDistanceLabel})
        if (QorWidget* widget = Widget(label)) widget->SetState(WidgetState::kDisabled, standing);
    // Outside maneuver guidance the two fields are emptied, so they do not go on showing the
    // values of an earlier route.
    if (m_display.guidanceKind != PanelKind::kManeuver) {
        SetText(Widget(DrivingWidget::Eta), u"");
        SetText(Widget(DrivingWidget::DistToDest), u"");
    }
}

void NavDlg::UpdateCompass() {
    DrivingEngines& engines = GetDrivingEngines();
    bool on = Setting("User Settings", "ShowCompass") != 0;
    // In landscape the compass gives way to a pending truck warning or a no-overtaking rule for
    // trucks. In any other orientation the setting alone decides.
    if (engines.LandscapeDisplay() && (m_alerts.truckWarningPending || engines.NoOvertakingForTrucks()))
        on = false;
    SetVisible(DrivingWidget::Compass, on);
    // The heading number follows the compass and also needs a fix, so a compass without a fix
    // appears without it.
    SetVisible(DrivingWidget::HeadingNumberBox, on && engines.FixKind() > 0);
}

void NavDlg::UpdateInfoBar() {
    SetVisible(DrivingWidget::RightSide, Setting("User Settings", "InfoBarDisplayType") == kInfoBarRightSide);
    UpdateSideLabels();
}

void NavDlg::UpdateSideLabels() {
    NavScreenController* controller = LiveController();
    if (controller == nullptr) return;
    // The flag passed for the left text turns true once the countdown reaches zero or less. The
    // right text does not depend on the countdown.
    if (QorWidget* left = Widget(DrivingWidget::LeftSideLabel))
        left->SetText(controller->GetLeftFieldText(m_sideLabelCountdown <= 0));
    if (QorWidget* right = Widget(DrivingWidget::RightSideLabel)) right->SetText(controller->GetRightFieldText());
}

// Writes the field whether or not it is visible, unlike the full update in UpdateGuidancePanels.
void NavDlg::UpdateEtaText() {
    QorWidget* eta = Widget(DrivingWidget::Eta);
    if (eta == nullptr) return;
    CWideString text;
    text.AssignNarrow(m_display.eta);
    eta->SetText(text);
}

void NavDlg::UpdateIconGroup() {
    QorWidget* group = Widget(DrivingWidget::IconGroup);
    QorWidget* background = Widget(DrivingWidget::IconGroupBackground);
    if (group == nullptr || background == nullptr) return;
    // Only the width is carried over, and the background otherwise starts from its own rectangle.
    // A group from 10 to 130 gives it a width of 120.
    const ShortRect from = group->GetRect();
    ShortRect rect = background->GetRect();
    SetRectWidth(&rect, from.right - from.left);
    background->SetRectFromRect(rect);
}

namespace {

constexpr int32_t kUnlimitedMph = 255;
constexpr int32_t kShowLimit = 1;
constexpr int32_t kShowLimitAndWarn = 2;
constexpr uint32_t kEventSpeeding = 42;
constexpr double kLimitStepKm = 10.0;
constexpr int32_t kVehicleTruck = 3;
constexpr int32_t kRestrictionTruckFirst = 4;
constexpr int32_t kRestrictionTruckLast = 9;
constexpr int32_t kRestrictionHazmat = 10;
constexpr int32_t kRegionNorthAmerica = 4;
constexpr const char16_t* kSpeedWarningStyleKey = u"style";
constexpr const char16_t* kSpeedWarningStyleNA = u"styles_group\\NavDlg_NotifySpeedWarningNA";
constexpr const char16_t* kSpeedWarningStyleEU = u"styles_group\\NavDlg_NotifySpeedWarningEU";

} // namespace

// Switches the panel between the North American and European sign sets. The style string in the
// declaration doubles as the record of which set is built, so a later call in the same region
// finds it equal and returns early. A panel without a declaration is left alone.
void NavDlg::ApplySpeedWarningStyle(QorWidget* panel) {
    UICfgDecl* decl = panel != nullptr ? panel->Decl() : nullptr;
    if (decl == nullptr) return;
    CWideString key;
    key.Assign(kSpeedWarningStyleKey);
    CWideString style;
    style.Assign(GetDrivingEngines().RegionKind() == kRegionNorthAmerica ? kSpeedWarningStyleNA
                                                                          : kSpeedWarningStyleEU);
    CWideString none;
    const CWideString& current = decl->GetString(key, none);
    // A panel whose document declares its signs itself keeps them; one whose signs are those of the
    // region already needs nothing built again.
    if (current.IsEmpty() || current.Equals(style)) return;
    decl->SetString(key, style, true);
    RebuildSpeedWarningPanel(panel, style);
}

void NavDlg::RebuildSpeedWarningPanel(QorWidget* panel, const CWideString& style) {
    // Index 0 is taken each time because the remaining children move up as one is removed. A null
    // child ends the loop, which would otherwise never finish.
    while (panel->GetChildCount() > 0) {
        QorWidget* child = panel->Child(0);
        if (child == nullptr) break;
        child->Remove();
    }
    UICfgDecl* source = UICfgMgr::Instance().FindDecl(style);
    // If the style has no declaration, nothing is built, and the emptied panel is still laid out
    // and redrawn.
    for (uint32_t i = 0; source != nullptr && i < source->ChildCount(); ++i) {
        UICfgDecl* child = source->Child(i);
        if (QorWidget* made = CreateWidget(child->Path(), child->Name(), panel)) made->Initialize();
    }
    panel->SetState(WidgetState::kNeedsLayout, true);
    panel->SetState(WidgetState::kNeedsRedraw, true);
}

// Works in two stages: the first decides whether the driver is speeding and sets the current speed
// box, the second shows the limit sign. The second reads the visibility the first has just set, so
// their order matters. Unless the panel and both boxes exist, nothing is done and lastSpeed stays
// as it was.
void NavDlg::UpdateSpeedWarning() {
    QorWidget* panel = Widget(DrivingWidget::NotifySpeedWarning);
    QorWidget* current = Widget(DrivingWidget::CurrentSpeed);
    QorWidget* limitBox = Widget(DrivingWidget::SpeedLimit);
    if (panel == nullptr || current == nullptr || limitBox == nullptr) return;
    DrivingEngines& engines = GetDrivingEngines();
    const bool truck = engines.TruckSpeedLimitApplies();
    QorWidget* truckIndicator = Widget(DrivingWidget::TruckSpeedLimitIndicator);
    double speed = engines.CurrentSpeedMph();
    int32_t limit = engines.CurrentSpeedLimitMph();
    // NaN, infinite and negative speeds count as 0. The cap of a million keeps the conversion to
    // int32_t in range, also after the kilometre factor.
    int32_t whole = std::isfinite(speed) && speed > 0 ? int32_t(speed < 1e6 ? speed : 1e6) : 0;
    if (engines.TripUsesKilometres()) {
        // Fractions are dropped before and after the conversion: 55.9 mph becomes 55, then 88.5,
        // then 88 km/h.
        whole = int32_t(double(whole) * kKilometresPerMile);
        // Converted limits are rounded up to a multiple of ten: 31 mph is 49.9 km/h and becomes
        // 50. Values of 0 and 255 pass through unconverted, so the tests for them below hold in
        // either unit.
        if (limit > 0 && limit < kUnlimitedMph)
            limit = int32_t(kLimitStepKm * std::ceil(double(limit) * kKilometresPerMile / kLimitStepKm));
    }
    const bool cameraShown = m_alerts.safetyCamShown;
    const bool speeding = limit < kUnlimitedMph && SpeedWarning_IsSpeeding(whole, limit) != 0;
    if (speeding) {
        // Sent on each call while speeding lasts, unlike the sound below, and even when a camera
        // alert hides the panel.
        SendDrivingEventCodeValue(kEventSpeeding, 1, truck ? 1 : 0);
        panel->SetState(WidgetState::kVisible, !cameraShown);
        current->SetState(WidgetState::kVisible, !cameraShown);
        if (truckIndicator != nullptr) truckIndicator->SetState(WidgetState::kVisible, !cameraShown && truck);
        CWideString text;
        char number[16];
        std::snprintf(number, sizeof number, "%d", int(whole));
        text.AssignNarrow(number);
        text.Append(u"\n<<DistUnit:U>>");
        current->SetText(text);
        // The sound plays only if the previous speed had not yet passed limit plus threshold. With
        // limit 50 and threshold 5, going from 54 to 57 plays it, and the next call stays silent
        // because lastSpeed is then 57.
        const int32_t crossing = limit + SpeedWarning_GetThreshold();
        if (m_alerts.lastSpeed <= crossing && SpeedWarning_IsSoundOn() != 0)
            engines.PlaySound(u"speedwarning");
    } else {
        panel->SetState(WidgetState::kVisible, false);
        current->SetState(WidgetState::kVisible, false);
        if (truckIndicator != nullptr) truckIndicator->SetState(WidgetState::kVisible, false);
    }
    const int32_t display = Setting("Speed Warnings", "DisplaySpeedLimit");
    const bool showsLimit = display == kShowLimit || display == kShowLimitAndWarn;
    // With the limit display off, the sign only accompanies a visible speed warning. A camera
    // alert hides the current speed box, so that case ends here too.
    if (!showsLimit && !(current->State() & WidgetState::kVisible)) {
        panel->SetState(WidgetState::kVisible, false);
        limitBox->SetState(WidgetState::kVisible, false);
        if (truckIndicator != nullptr) truckIndicator->SetState(WidgetState::kVisible, false);
    } else if (limit > 0) {
        // Reached only with a limit above 0. From 255 up, the unlimited sign replaces the number,
        // and the two are not shown together.
        const bool unlimited = limit >= kUnlimitedMph;
        if (!unlimited) {
            char number[16];
            std::snprintf(number, sizeof number, "%d", int(limit));
            CWideString text;
            text.AssignNarrow(number);
            QorWidget* target = limitBox;
            // In a paged group the number belongs to the centre child. If that child is not found,
            // the text goes to the box itself.
            if (limitBox->Kind() == WidgetKind::kPagedGroup)
                if (QorWidget* centre = limitBox->FindChild(Wide(u"speed_circle_white_center"), true))
                    target = centre;
            target->SetText(text);
        }
        panel->SetState(WidgetState::kVisible, !cameraShown);
        limitBox->SetState(WidgetState::kVisible, !cameraShown && !unlimited);
        SetVisible(DrivingWidget::SpeedUnlimited, !cameraShown && unlimited);
        if (truckIndicator != nullptr) truckIndicator->SetState(WidgetState::kVisible, !cameraShown && truck);
    }
    UpdatePanelVisibility();
    // Stored last, since the sound test above needs the speed of the previous call. It is in the
    // trip's unit, like the limit it is compared with.
    m_alerts.lastSpeed = whole;
}

// Trucks are handled by two separate icons, truck and hazmat. Other types use the single vehicle
// icon, and a type without its own picture gets the car.
void NavDlg::UpdateVehicleIcon() {
    DrivingEngines& engines = GetDrivingEngines();
    const int32_t type = engines.CurrentVehicleType();
    if (type == kVehicleTruck) {
        UpdateTruckIcon();
        UpdateHazmatIcon();
        return;
    }
    QorWidget* icon = Widget(DrivingWidget::NavBarTruck);
    if (icon == nullptr) return;
    icon->SetState(WidgetState::kVisible, true);
    const char16_t* name = type == 1   ? u"vehicle_van_routing"
                           : type == 2 ? u"vehicle_rv_routing"
                           : type == 6 ? u"vehicle_motorcycle_routing"
                           : type == 7 ? u"vehicle_bicycle_routing"
                           : type == 8 ? u"vehicle_walking_routing"
                                       : u"vehicle_auto_routing";
    if (!icon->Icon().EqualsText(name)) icon->SetIcon(Wide(name), 0);
}

void NavDlg::UpdateTruckIcon() {
    QorWidget* icon = Widget(DrivingWidget::NavBarTruck);
    if (icon == nullptr) return;
    icon->SetState(WidgetState::kVisible, true);
    // Both ends of the range count: kinds 4 to 9 show the truck warning, while 10 belongs to
    // UpdateHazmatIcon.
    const int32_t kind = GetDrivingEngines().RoadRestrictionKind();
    const char16_t* name = kind >= kRestrictionTruckFirst && kind <= kRestrictionTruckLast
                               ? u"restricted_warning_truck"
                               : u"vehicle_truck_routing";
    if (!icon->Icon().EqualsText(name)) icon->SetIcon(Wide(name), 0);
}

void NavDlg::UpdateHazmatIcon() {
    QorWidget* icon = Widget(DrivingWidget::NavBarHazmat);
    if (icon == nullptr) return;
    DrivingEngines& engines = GetDrivingEngines();
    // The trip's cargo decides whether the icon is visible, while the road's restriction only
    // decides which picture it has.
    icon->SetState(WidgetState::kVisible, engines.TripHazmatType() != 0);
    const char16_t* name = engines.RoadRestrictionKind() == kRestrictionHazmat ? u"restricted_warning_hazmat"
                                                                               : u"hazmat_routing";
    if (!icon->Icon().EqualsText(name)) icon->SetIcon(Wide(name), 0);
}
