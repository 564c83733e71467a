/*
 * Owns one map and drives it by id through the widget sources. Initialize creates the map and sets
 * its view, then ApplySettings pushes this widget's choices into shared settings and guidance;
 * Paint repeats that push when another map has become current. Draw ties the map to the context's
 * target before drawing a frame, and HandleEvent turns framework events into map messages. In the
 * other direction, the mouse callback turns the map's messages into program events. An id of 0
 * means there is no map.
 */
#include "app_widgets/MapWidget.h"

#include "app/AppHub.h"
#include "app_widgets/AppWidgetSources.h"
#include "map/MapControl.h"
#include "widgets/GuiDrawContext.h"
#include "widgets/GuiRoot.h"
#include "widgets/UICfgDecl.h"

namespace {

constexpr const char* kUserSettings = "User Settings";
constexpr const char* kDefaultZoomKey = "MapDefault2DZoomRadiusx100";
constexpr const char16_t* kGenericView = u"mapview_generic_2d";
constexpr const char16_t* kNav2D = u"mapview_nav_2d";
constexpr const char16_t* kNav3D = u"mapview_nav_3d";
constexpr const char16_t* kJunctionView = u"mapview_lumivra";
constexpr const char16_t* kDrivingGroup = u"navdlg";

// Events of the framework.
constexpr uint32_t kEventKeyDown = 29;
constexpr uint32_t kEventTapAtCursor = 33;
constexpr uint32_t kEventPointerMove = 35;
constexpr uint32_t kEventThrow = 36;
constexpr uint32_t kEventGestureStart = 41;
constexpr uint32_t kEventGestureEnd = 42;
constexpr uint32_t kEventGestureMove = 43;
constexpr uint32_t kEventLeftDown = 46;
constexpr uint32_t kEventHold = 53;
constexpr uint32_t kReleaseEvents[] = {37, 38, 45, 47};

// Messages to the map.
constexpr uint32_t kMessagePointerMove = 512;
constexpr uint32_t kMessageButtonDown = 513;
constexpr uint32_t kMessageButtonUp = 514;
constexpr uint32_t kMessageGestureStart = 1055;
constexpr uint32_t kMessageGestureMove = 1056;
constexpr uint32_t kMessageGestureEnd = 1057;
constexpr int32_t kHoldRepeats = 4;

// Keys and the pan directions they give.
constexpr int32_t kKeyUp = 136;
constexpr int32_t kKeyLeft = 137;
constexpr int32_t kKeyRight = 139;
constexpr uint32_t kPanUp = 0x80;
constexpr uint32_t kPanLeft = 0x10;
constexpr uint32_t kPanRight = 0x20;
constexpr uint32_t kPanDown = 0x40;

// The touch handler's messages and the program events they become.
constexpr uint32_t kMouseMenu = 1053;
constexpr uint32_t kMouseValue = 8;
constexpr uint32_t kMouseItem = 1052;
constexpr uint32_t kMouseIgnored = 0x10000000;
constexpr uint32_t kEventMapMenu = 24;
constexpr uint32_t kEventMapValue = 17;
constexpr uint32_t kEventMapItem = 5;

CWideString Wide(const char16_t* text) {
    CWideString out;
    out.Assign(text);
    return out;
}

// x fills the low 16 bits and y the next 16, so (5, 2) becomes 0x00020005. The cut to 16 bits
// keeps a negative x from spilling into y.
intptr_t Packed(int32_t x, int32_t y) {
    return intptr_t((uint32_t(uint16_t(y)) << 16) | uint16_t(x));
}

bool Contains(const CWideString& lowered, const char16_t* word) {
    return lowered.Find(word) >= 0;
}

} // namespace

MapWidget::MapWidget(const CWideString& declPath) : QorScrollableWidget(WidgetKind::kMap, declPath) {
    Map_SetMouseCallback(&MapWidgetMouseCallback);
    UICfgDecl* decl = Decl();
    if (decl == nullptr) {
        m_mapPopups = true;
        return;
    }
    m_group = decl->GetString(Wide(u"group"), CWideString());
    CWideString setting = decl->GetString(Wide(u"setting"), CWideString());
    // The words are looked for as substrings of the lowered text, so one setting can carry several
    // of them, and the search words must stay in lower case.
    setting.MakeLower();
    m_pickStopSetting = Contains(setting, u"pickstop");
    m_mapPopups = !Contains(setting, u"disablemappopups");
    m_toolTipAlwaysOn = Contains(setting, u"tooltipalwayson");
}

MapWidget::~MapWidget() {
    AppWidgetSources& sources = GetAppWidgetSources();
    // Only a map with a view knows the user's zoom: without one the setting stays as it is.
    int32_t radius = 0;
    // The zoom must be read before DestroyMap takes the map away. Three-dimensional maps are left
    // out because the key holds the flat map's default.
    if (m_mapId > 0 && !sources.Is3D(m_mapId) && sources.ZoomRadiusx100(m_mapId, &radius))
        sources.SetSettingInt(kUserSettings, kDefaultZoomKey, radius);
    if (m_mapId > 0) sources.DestroyMap(m_mapId);
    // Another map may have become current since, and its id must not be cleared.
    if (AppHub* hub = PeekAppHub(); hub != nullptr && hub->CurrentMapId() == m_mapId && m_mapId > 0)
        hub->SetCurrentMapId(0);
    if (GuiRoot* root = GetGuiRoot()) root->RemoveMapWidget(this);
}

bool MapWidget::IsDrivingMap() const {
    return m_group.EqualsText(kDrivingGroup);
}

void MapWidget::CreateMap() {
    AppWidgetSources& sources = GetAppWidgetSources();
    UICfgDecl* decl = Decl();
    const int32_t dynamic = decl != nullptr ? decl->GetInt(Wide(u"dynamicmap"), 0) : 0;
    m_viewType = decl != nullptr ? decl->GetString(Wide(u"type"), Wide(kGenericView)) : Wide(kGenericView);
    if (m_viewType.IsEmpty()) m_viewType = Wide(kGenericView);
    // A dynamicmap of 1 overrides whatever type was declared, so the junction flag is taken only
    // after this choice.
    if (dynamic == 1) m_viewType = Wide(sources.ControllerThreeD() ? kNav3D : kNav2D);
    m_junctionView = m_viewType.EqualsText(kJunctionView);
    const int32_t id = sources.CreateMap(m_viewType.GetNarrowText());
    // Results below 1 all become 0, and the hub receives that 0 as its current map too.
    m_mapId = id >= 1 ? id : 0;
    if (AppHub* hub = GetAppHub()) hub->SetCurrentMapId(m_mapId);
}

void MapWidget::Initialize() {
    if (State() & WidgetState::kInitialized) return;
    QorScrollableWidget::Initialize();
    if (GuiRoot* root = GetGuiRoot()) root->AddMapWidget(this);
    CreateMap();
    AppWidgetSources& sources = GetAppWidgetSources();
    if (m_mapId != 0) {
        AppHub* hub = PeekAppHub();
        const Rect saved = hub != nullptr ? hub->DrivingMapRect() : Rect{0, 0, 0, 0};
        // Draw leaves the driving map's last visible area in the hub, and four zeros mean none was
        // kept. A driving map reopens on that area; otherwise the default zoom applies.
        const bool hasSaved = saved.left != 0 || saved.top != 0 || saved.right != 0 || saved.bottom != 0;
        if (IsDrivingMap() && hasSaved)
            sources.SetCenterAndHeading(m_mapId, saved);
        else
            sources.SetDefaultZoom(m_mapId);
        if (sources.Is3D(m_mapId)) {
            // The tilted driving map opens as Tilt leaves the flat one, gently tilted: its section's
            // perspective puts the eye so near the ground that the route's and the roads' ribbons
            // fill the screen.
            if (IsDrivingMap()) sources.SetPitch(m_mapId, kOpeningTiltPitch);
            sources.ApplySpeedZoom(m_mapId);
        }
        if (!sources.HasTouchScreen()) {
            sources.ShowDrawer(m_mapId, "PickStop", m_pickStopSetting);
            // HandleEvent reads this flag to choose between moving the pick-stop cursor and
            // panning, so it must match the drawer's state set just above.
            m_pickStopOn = m_pickStopSetting;
        }
        sources.ResetCustomChevron(m_mapId);
        sources.ShowDrawer(m_mapId, "TruckRestrictions", true);
        sources.ShowDrawer(m_mapId, "HazMat", true);
        sources.SelectDayNightStyle(sources.IsDaytime());
    }
    ApplySettings();
}

// These values live outside the widget, so the last map widget to run this wins. That is why
// TakeCurrentMap runs it again when this map takes over from another.
void MapWidget::ApplySettings() {
    AppWidgetSources& sources = GetAppWidgetSources();
    if (IsDrivingMap() && sources.HasGpsManager()) {
        sources.SetFollowMode(sources.SettingInt("GPSInfo", "MapHeadingUp") != 0);
        sources.AttachGuidanceMap(m_mapId);
    }
    sources.SetPickStopMode(m_pickStopSetting);
    sources.SetSettingBool("Mouse", "EnableMousePopups", m_mapPopups);
    sources.SetMouseMode(m_mapId, sources.SettingInt("Mouse", "MouseMode"));
    if (sources.HasDrawer(m_mapId, "ToolTip")) sources.SetToolTipHideAfterDelay(m_mapId, !m_toolTipAlwaysOn);
}

void MapWidget::TakeCurrentMap() {
    AppHub* hub = GetAppHub();
    if (hub == nullptr || hub->CurrentMapId() == m_mapId) return;
    hub->SetCurrentMapId(m_mapId);
    ApplySettings();
}

void MapWidget::Paint(GuiDrawContext* context, const ShortRect& clip) {
    TakeCurrentMap();
    QorScrollableWidget::Paint(context, clip);
}

void MapWidget::Draw(GuiDrawContext* context) {
    // m_drawing stops a nested Draw from starting a second frame while DrawMap is still running.
    if (context == nullptr || m_mapId == 0 || m_drawing) return;
    AppWidgetSources& sources = GetAppWidgetSources();
    if (sources.GuidanceMapSubscribed()) return;
    GuiRoot* root = GetGuiRoot();
    // A pending update spends this call on preparation alone: nothing is drawn, and the flag is
    // cleared only when the drawers are ready. If preparation fails the flag stays set, so a later
    // Draw tries again.
    if (root != nullptr && root->MapUpdatePending()) {
        Rect viewport{};
        if (sources.GetViewport(m_mapId, &viewport) == kMapErrorOtherWindow ||
            !sources.PrepareDrawers(m_mapId))
            return;
        root->SetMapUpdatePending(false);
        return;
    }
    const ShortRect rect = GetRect();
    const int32_t w = rect.right - rect.left, h = rect.bottom - rect.top;
    const Rect screen{context->origin.x, context->origin.y, context->origin.x + w, context->origin.y + h};
    const bool force = root != nullptr && root->DisplayChanged();
    const bool hasView = sources.SetViewport(m_mapId, context->Target(), screen, force);
    if (IsDrivingMap()) {
        Rect visible{0, 0, 0, 0};
        // Stored before the busy check, so a skipped frame still records the area. Without a view
        // the zeros replace the old area, and a driving map opened after that starts at the
        // default zoom.
        if (!hasView || !sources.VisibleWorldRect(m_mapId, &visible)) visible = Rect{0, 0, 0, 0};
        if (AppHub* hub = GetAppHub()) hub->SetDrivingMapRect(visible);
    }
    if (!hasView || sources.InstanceBusy(m_mapId)) return;
    m_drawing = true;
    sources.DrawMap(m_mapId);
    m_drawing = false;
}

void MapWidget::Send(uint32_t message, int32_t x, int32_t y) {
    GetAppWidgetSources().SendInput(m_mapId, message, 0, Packed(x, y));
}

int32_t MapWidget::HandleEvent(const UIEvent& event) {
    if (TestState(WidgetState::kDisabled, true)) return 0;
    AppWidgetSources& sources = GetAppWidgetSources();
    const int32_t x = event.point.x, y = event.point.y;
    bool handled = true;
    switch (event.code) {
    case kEventKeyDown: {
        const uint32_t direction = event.parameter == kKeyUp      ? kPanUp
                                   : event.parameter == kKeyLeft  ? kPanLeft
                                   : event.parameter == kKeyRight ? kPanRight
                                                                  : kPanDown;
        if (m_pickStopOn) {
            bool pan = false;
            // The cursor moves first, and the map follows only when the move asks for it through
            // pan.
            if (sources.MovePickStopCursor(m_mapId, direction, &pan) && pan) sources.Pan(m_mapId, direction);
        } else {
            sources.Pan(m_mapId, direction);
        }
        break;
    }
    case kEventTapAtCursor: {
        int32_t cx = 0, cy = 0;
        // The press and release go to the cursor's position; the event's own point is not used.
        if (sources.HasDrawer(m_mapId, "PickStop") && sources.PickStopCursor(m_mapId, &cx, &cy)) {
            Send(kMessageButtonDown, cx, cy);
            Send(kMessageButtonUp, cx, cy);
        }
        break;
    }
    case kEventPointerMove:
        Send(kMessagePointerMove, x, y);
        break;
    case kEventThrow: {
        // A throw is sent in root coordinates, unlike the other pointer messages: with the widget
        // at (100, 40) in the root, the point (5, 5) goes out as (105, 45).
        const WidgetPoint at = ToRootPoint(WidgetPoint{0, 0});
        sources.SendInput(m_mapId, kMapMessageThrow, 0, Packed(x + at.x, y + at.y));
        break;
    }
    case kEventGestureStart:
    case kEventGestureEnd:
    case kEventGestureMove: {
        // Three-dimensional maps ignore these gestures, yet the event still counts as handled and
        // asks for a redraw.
        if (sources.Is3D(m_mapId)) break;
        // The second finger's point comes packed in the parameter.
        const uintptr_t second = uintptr_t(uint32_t(event.parameter));
        // Moves go in as ordinary input, while start and end take the gesture call and are dropped
        // when there is no map or it is busy.
        if (event.code == kEventGestureMove) {
            sources.SendInput(m_mapId, kMessageGestureMove, second, Packed(x, y));
        } else if (m_mapId != 0 && !sources.InstanceBusy(m_mapId)) {
            sources.SendGesture(m_mapId,
                                event.code == kEventGestureStart ? kMessageGestureStart : kMessageGestureEnd,
                                second, Packed(x, y));
        }
        break;
    }
    case kEventLeftDown:
        if (GuiRoot* root = GetGuiRoot()) root->SetFocusWidget(this);
        Send(kMessageButtonDown, x, y);
        // Returning here skips the redraw mark that the other handled events set.
        return 1;
    case kEventHold:
        // The count is tested for equality, so a long hold sends one message, on its fourth event;
        // later ones send nothing until a release sets the count back to 0. The junction view and
        // maps outside the driving group are not counted.
        if (IsDrivingMap() && !m_junctionView && ++m_holdCount == kHoldRepeats)
            Send(kMapMessageHoldDown, x, y);
        break;
    default:
        handled = false;
        for (uint32_t release : kReleaseEvents)
            if (event.code == release) handled = true;
        if (!handled) return QorScrollableWidget::HandleEvent(event);
        m_holdCount = 0;
        Send(kMessageButtonUp, x, y);
        break;
    }
    SetState(WidgetState::kNeedsRedraw, true);
    return 1;
}

// Answers 1 for the four messages it knows and 0 for the rest.
int MapWidgetMouseCallback(uint32_t message, const int32_t* value) {
    AppWidgetSources& sources = GetAppWidgetSources();
    switch (message) {
    case kMouseMenu:
        sources.SendEvent(kEventMapMenu, nullptr);
        return 1;
    case kMouseValue: {
        const int32_t v = value != nullptr ? *value : 0;
        sources.SendEvent(kEventMapValue, &v);
        return 1;
    }
    case kMouseItem: {
        // The event tells only whether a value came with the message, as 1 or 0, not the value
        // itself.
        const int32_t given = value != nullptr ? 1 : 0;
        sources.SendEvent(kEventMapItem, &given);
        return 1;
    }
    case kMouseIgnored:
        return 1;
    default:
        return 0;
    }
}
