/*
 * Turns volume keys, wheel steps and button clicks into actions on the sound, the map and the
 * active trip. The handlers bound by name at the end work mostly through a replaceable
 * DrivingKeyOps object, whose default methods call the speech, trip, map and GPS modules. Volume
 * keys and volume widgets meet in one update that reads the level from a shared progress, limits
 * it, stores it and passes it to the speech module. Wheel input goes to the map when the dialog
 * shows one and to the widget focus otherwise. Deleting a stop changes the trip first, then its
 * drawn route, then the saved copy.
 */
#include "app_windows/driving/DrivingKeys.h"

#include <atomic>
#include <cstdio>
#include <string>

#include "app/AppHub.h"
#include "app/AppTripOps.h"
#include "app_windows/driving/DrivingEngines.h"
#include "app_windows/driving/MapControls.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/ProgressHandle.h"
#include "guidance/gpsmanager/GpsManager.h"
#include "map/MapControl.h"
#include "map/MapModule.h"
#include "map/RouteDrawer.h"
#include "speech/SpeechModule.h"
#include "speech/SpeechPlayer.h"
#include "trip/CTrip.h"
#include "trip/TripApi.h"
#include "trip/TripManager.h"
#include "trip/TripModule.h"
#include "widgets/GuiRoot.h"
#include "widgets/QorWidget.h"
#include "widgets/WidgetLookup.h"

namespace {

constexpr const char* kVolumeProgress = "VolumeCtrl";
constexpr const char16_t* kVolumePopup = u"popup_volume";
constexpr const char16_t* kVolumePage = u"settings_volume";
constexpr const char16_t* kIncrease = u"VolumeIncrease";
constexpr const char16_t* kDecrease = u"VolumeDecrease";
// With vibration, level 1 vibrates instead of sounding.
constexpr int32_t kVibrateLevel = 1;
// The stop after the origin.
constexpr int32_t kNextStop = 1;
// More stops than origin and destination: the next one can go and a route remains.
constexpr int32_t kStopsToKeepRoute = 2;
constexpr double kWheelZoomFactor = 0.5;
constexpr size_t kLevelTextChars = 16;

// Null selects the built-in answers. Only the pointer is kept, so an installed object must outlive
// its use.
std::atomic<DrivingKeyOps*> g_ops{nullptr};
// Holds the last definite answer of the vibration player. It starts false, so no vibration level
// is counted until a player has said yes.
bool g_vibrationCached = false;

using wideliteral::Wide;
using widgetlookup::Child;

// Gives null for a negative id or without a trip manager, which turns the trip methods below into
// no-ops or a count of 0.
CTrip* TripOf(int32_t id) {
    TripManager* manager = Trip_GetManager();
    return manager != nullptr && id >= 0 ? manager->GetTrip(id) : nullptr;
}

// The level the volume controls show, held for the program's life: the progress lives while some
// handle holds it, and nothing else does while no volume screen is open.
ProgressHandle* VolumeProgress() {
    static ProgressHandle* held = nullptr;
    if (held == nullptr) held = HeapNew<ProgressHandle>(kVolumeProgress);
    return held;
}

// Vibration adds one level below the sounding ones: 10 sound levels give a highest level of 11
// with it and 10 without. An answer of -1 leaves the cached value alone, so the range does not
// shrink while the player is missing.
int32_t HighestLevel(DrivingKeyOps& ops) {
    const int32_t answer = ops.VibrationSupported();
    if (answer >= 0) g_vibrationCached = answer != 0;
    return ops.VolumeLevelCount() + (g_vibrationCached ? 1 : 0);
}

// A key acts as if the button of that name in the dialog had been pressed, so keys and buttons
// share one path. If the dialog has no such child, the source is null and the controls are only
// refreshed.
int32_t VolumeKey(const char16_t* child) {
    GuiRoot* root = GetGuiRoot();
    if (root == nullptr) return 0;
    QorWidget* dialog = root->GetTopDialog(false);
    // The volume settings page is used in place when it is on top; with any other top dialog, or
    // none, the popup is asked for.
    if (dialog == nullptr || dialog->Name().Compare(Wide(kVolumePage), true) != 0)
        dialog = root->ShowDialog(Wide(kVolumePopup), true);
    if (dialog == nullptr) return 0;
    UpdateVolumeCtrl(Child(dialog, child), dialog);
    return 1;
}

// The wheel acts on the map of a dialog that shows one, else moves the focus.
QorWidget* ActiveMap(QorWidget* dialog) {
    // The name alone is not enough: the child must also be a map widget and visible, otherwise the
    // wheel moves the focus.
    QorWidget* map = Child(dialog, u"Map");
    return map != nullptr && map->Kind() == WidgetKind::kMap && map->TestState(WidgetState::kVisible, true)
               ? map
               : nullptr;
}

// With nothing focused, dialogWhenNone decides: a push starts from the dialog itself, while a
// rotation does nothing.
void MoveFocus(QorWidget* dialog, int32_t dx, int32_t dy, bool dialogWhenNone) {
    GuiRoot* root = GetGuiRoot();
    QorWidget* focus = root != nullptr ? root->FocusWidget() : nullptr;
    if (focus == nullptr && dialogWhenNone) focus = dialog;
    if (focus != nullptr) focus->MoveFocus(dx, dy);
}

int32_t Rotate(QorWidget* dialog, int32_t dx) {
    if (ActiveMap(dialog) != nullptr) {
        // Both directions zoom in: the wheel has no other use for its turn on the map.
        ZoomMainMap(kWheelZoomFactor);
        dialog->SetState(WidgetState::kNeedsRedraw, true);
    } else {
        MoveFocus(dialog, dx, 0, false);
    }
    return 1;
}

int32_t Push(QorWidget* dialog, uint32_t pan, int32_t dx, int32_t dy) {
    if (ActiveMap(dialog) != nullptr) {
        DrivingKeyOps& ops = GetDrivingKeyOps();
        MapControlOps& map = GetMapControlOps();
        // The small step needs a main map id above 0, because this call names its map; otherwise
        // the ordinary pan is used.
        if (ops.PickStopMode() && map.MainMapId() > 0)
            map.Pan(map.MainMapId(), pan, float(kPickStopPanFraction));
        else
            PanMainMap(pan);
        dialog->SetState(WidgetState::kNeedsRedraw, true);
    } else {
        MoveFocus(dialog, dx, dy, true);
    }
    return 1;
}

} // namespace

// ---- the program's answers ----

int32_t DrivingKeyOps::VibrationSupported() {
    SpeechPlayer* player = Speech::Instance().FindPlayer(kPlayerVibration);
    return player != nullptr ? (player->IsAvailable(kPlayerVibration) != 0 ? 1 : 0) : -1;
}

int32_t DrivingKeyOps::VolumeLevelCount() {
    const int32_t step = Speech::Instance().VolumeStep();
    // The division drops the remainder: a maximum of 100 with a step of 30 would give 3 levels. A
    // step of 0 or less gives 0 levels instead of dividing by it.
    return step > 0 ? SpeechBase::kMaxVolume / step : 0;
}

void DrivingKeyOps::SetMuted(bool on) {
    Speech& speech = Speech::Instance();
    // The two flags are set together so that they agree; OnClickToggleMute reads the first one
    // back to find the next state.
    speech.muted.store(on);
    speech.mutedSaved.store(on);
}

void DrivingKeyOps::SetVolumeWithVibrate(int32_t level) {
    Speech::Instance().SetVolumeWithVibrate(level, false);
}

bool DrivingKeyOps::RepeatInstruction() {
    GpsManager* gps = AppTrip_RunningGpsManager();
    if (gps == nullptr) return false;
    gps->SpeakInstruction(true, false, true);
    return true;
}

int32_t DrivingKeyOps::VolumeCtrlPosition() {
    ProgressHandle* progress = VolumeProgress();
    return progress != nullptr ? progress->GetPosition() : 0;
}

void DrivingKeyOps::SetVolumeCtrlPosition(int32_t level, int32_t highest) {
    ProgressHandle* progress = VolumeProgress();
    if (progress == nullptr) return;
    // The range can shrink between calls, for instance when vibration is no longer counted. The
    // old position is therefore brought inside the new range before the new level is set: with
    // position 11 and highest 10 it goes to 10 first. The level itself must already be within 0 to
    // highest, as UpdateVolumeCtrl ensures.
    const int32_t position = progress->GetPosition();
    progress->SetRange(highest);
    progress->SetPosition(position <= highest ? position : highest);
    progress->SetPosition(level);
}

int32_t DrivingKeyOps::HubMapId() {
    AppHub* hub = PeekAppHub();
    return hub != nullptr ? hub->CurrentMapId() : 0;
}

int32_t DrivingKeyOps::ActiveTripId() {
    return GetDrivingEngines().ActiveTripId();
}

int32_t DrivingKeyOps::TripStopCount(int32_t tripId) {
    const CTrip* trip = TripOf(tripId);
    return trip != nullptr ? trip->GetStopCount() : 0;
}

void DrivingKeyOps::DeleteTripStop(int32_t tripId, int32_t index) {
    if (CTrip* trip = TripOf(tripId)) trip->DeleteStop(index);
}

void DrivingKeyOps::ClearTripStops(int32_t tripId) {
    if (CTrip* trip = TripOf(tripId)) trip->ClearStops();
}

void DrivingKeyOps::RouteTrip(int32_t tripId) {
    if (CTrip* trip = TripOf(tripId)) trip->RunRoute(nullptr, true, false);
}

void DrivingKeyOps::DrawTripRoute(int32_t mapId, int32_t tripId) {
    MapModule& map = MapModule::Instance();
    // Without an initialised map module nothing is drawn, and the caller still goes on to save the
    // trip.
    if (!map.IsInitialised()) return;
    TripRouteOptions options;
    options.reserved0 = 0;
    options.showMarkers = 1;
    options.minZoomLevel = 1;
    options.reserved1 = 12;
    options.showStops = 3;
    MapControl_AddTripRoute(map, mapId, tripId, &options);
}

void DrivingKeyOps::RemoveTripRoute(int32_t mapId, int32_t tripId) {
    MapModule& map = MapModule::Instance();
    if (map.IsInitialised()) MapControl_RemoveTripRoute(map, mapId, tripId);
}

void DrivingKeyOps::RedrawMapFully(int32_t mapId) {
    if (MapModule::Instance().IsInitialised()) Map_Refresh(mapId);
}

bool DrivingKeyOps::PickStopMode() {
    MapModule& map = MapModule::Instance();
    return map.IsInitialised() && map.PickStopMode();
}

void DrivingKeyOps::SaveAsGpsTrip(int32_t tripId) {
    TripApi_SaveAsGpsTrip(tripId);
}

void SetDrivingKeyOps(DrivingKeyOps* ops) {
    // Passing null brings the built-in answers back.
    g_ops.store(ops);
}

DrivingKeyOps& GetDrivingKeyOps() {
    static DrivingKeyOps defaults;
    // The pointer is loaded once, so the null test and the dereference see the same value even if
    // it is replaced in between.
    DrivingKeyOps* ops = g_ops.load();
    return ops != nullptr ? *ops : defaults;
}

bool VolumeVibrationCached() {
    return g_vibrationCached;
}

// ---- the handlers ----

void UpdateVolumeCtrl(QorWidget* source, QorWidget* dialog) {
    DrivingKeyOps& ops = GetDrivingKeyOps();
    // This must come before g_vibrationCached is read below, since it is what refreshes it.
    const int32_t highest = HighestLevel(ops);
    int32_t level = ops.VolumeCtrlPosition();
    if (source != nullptr && source->Name().EqualsText(kIncrease)) ++level;
    if (source != nullptr && source->Name().EqualsText(kDecrease)) --level;
    // Steps past an end stay there: with highest 11, up from 11 gives 12 and is cut to 11, and
    // down from 0 gives -1 and becomes 0.
    level = level < 0 ? 0 : (level > highest ? highest : level);
    ops.SetVolumeCtrlPosition(level, highest);
    ops.SetVolumeWithVibrate(level);
    // Level 1 is the vibrating one only when vibration is counted; without it, level 1 is the
    // quietest sounding level and these widgets stay hidden.
    const bool vibrating = g_vibrationCached && level == kVibrateLevel;
    for (const char16_t* name : {u"VolumeVibrate", u"VolumeVibrateLine", u"Vibratelabel"}) {
        if (QorWidget* w = Child(dialog, name)) {
            w->SetState(WidgetState::kVisible, vibrating);
            w->SetState(WidgetState::kNeedsRedraw, true);
        }
    }
    // The level as the controls show it, the volume's bar having no widget of its own here.
    if (QorWidget* shown = Child(dialog, u"VolumeLevel")) {
        char text[kLevelTextChars];
        // The size limit cuts a longer text instead of overrunning the buffer; "10 / 11" needs 8
        // of the 16 characters with its terminator.
        std::snprintf(text, sizeof text, "%d / %d", int(level), int(highest));
        CWideString wide;
        wide.AssignNarrow(text);
        shown->SetText(wide);
        shown->SetState(WidgetState::kNeedsRedraw, true);
    }
    // Each button is disabled at its own end of the range. With a highest level of 0 both are
    // disabled.
    if (QorWidget* up = Child(dialog, kIncrease)) up->SetState(WidgetState::kDisabled, level >= highest);
    if (QorWidget* down = Child(dialog, kDecrease)) down->SetState(WidgetState::kDisabled, level <= 0);
}

int32_t RepeatTurnInstruction(QorWidget*, QorWidget*) {
    return GetDrivingKeyOps().RepeatInstruction() ? 1 : 0;
}

void ShowMuteState(QorWidget* item, bool muted) {
    if (item == nullptr) return;
    // Icon and text both stand for the next press, so a muted state shows the sound-on icon and
    // the unmute text.
    item->SetIcon(Wide(muted ? u"menu_sound_on" : u"menu_sound_off"), 0);
    item->SetText(GetGuiDataString(Wide(u"text"), Wide(muted ? u"mainmenuunmute" : u"mainmenumute")));
}

int32_t OnClickToggleMute(QorWidget* source, QorWidget*) {
    // The selector list picks by its row (row 0 mutes); a single item, as the main menu's, has no row to
    // pick and turns the sound off and on again, showing what its next press does.
    if (source != nullptr && source->DataSource() == nullptr) {
        const bool muted = !Speech::Instance().muted.load();
        GetDrivingKeyOps().SetMuted(muted);
        ShowMuteState(source, muted);
        return 1;
    }
    // Without a source the row is -1, which is not row 0, so the sound is turned on.
    const int32_t row = source != nullptr ? source->GetSelectedIndex() : -1;
    GetDrivingKeyOps().SetMuted(row == 0);
    return 1;
}

int32_t OnClickTurnInstruction(QorWidget*, QorWidget*) {
    if (GuiRoot* root = GetGuiRoot()) root->ShowDialog(Wide(kVolumePopup), true);
    return 1;
}

int32_t HWButtonVolumeUp(QorWidget*, QorWidget*) {
    return VolumeKey(kIncrease);
}

int32_t HWButtonVolumeDown(QorWidget*, QorWidget*) {
    return VolumeKey(kDecrease);
}

// The handler table needs a function that returns a number, which UpdateVolumeCtrl does not.
int32_t UpdateVolumeCtrlHandler(QorWidget* source, QorWidget* dialog) {
    UpdateVolumeCtrl(source, dialog);
    return 1;
}

int32_t TrackWheelClockwise(QorWidget*, QorWidget* dialog) {
    return Rotate(dialog, 1);
}

int32_t TrackWheelCounterclockwise(QorWidget*, QorWidget* dialog) {
    return Rotate(dialog, -1);
}

int32_t TrackWheelUp(QorWidget*, QorWidget* dialog) {
    // The pan bit serves the map and the last two numbers serve the focus, where up is negative y.
    return Push(dialog, kPanUp, 0, -1);
}

int32_t TrackWheelDown(QorWidget*, QorWidget* dialog) {
    return Push(dialog, kPanDown, 0, 1);
}

int32_t TrackWheelLeft(QorWidget*, QorWidget* dialog) {
    return Push(dialog, kPanLeft, -1, 0);
}

int32_t TrackWheelRight(QorWidget*, QorWidget* dialog) {
    return Push(dialog, kPanRight, 1, 0);
}

int32_t OnClickDeleteNextStop(QorWidget*, QorWidget*) {
    const CWideString text = GetGuiDataString(Wide(u"text"), Wide(u"AreYouSure"));
    const CWideString caption = GetGuiDataString(Wide(u"text"), Wide(u"DelNextStop"));
    // Kept in a named string because the message box gets a pointer into it, which must stay valid
    // during the call.
    const std::string captionText = caption.GetNarrowText();
    if (GetDrivingEngines().ShowMessage(text, captionText.c_str(), kMessageYesNo) != kAnswerYes) return 0;
    DrivingKeyOps& ops = GetDrivingKeyOps();
    // The map and trip are looked up after the answer, so the deletion applies to the trip that is
    // active then.
    const int32_t mapId = ops.HubMapId();
    const int32_t tripId = ops.ActiveTripId();
    if (tripId < 0) return 0;
    // With 3 stops, index 1 is removed and the remaining 2 still form a route. With 2 the else
    // branch empties the trip. Routing comes before drawing, so the new route is requested before
    // it is put on the map.
    if (ops.TripStopCount(tripId) > kStopsToKeepRoute) {
        ops.DeleteTripStop(tripId, kNextStop);
        ops.RouteTrip(tripId);
        ops.DrawTripRoute(mapId, tripId);
    } else {
        // Origin and destination only: without its destination the trip has nothing left to drive.
        ops.ClearTripStops(tripId);
        ops.RemoveTripRoute(mapId, tripId);
    }
    ops.RedrawMapFully(mapId);
    // Saved last in both cases, so the stored trip already lacks the stop or is empty.
    ops.SaveAsGpsTrip(tripId);
    return 1;
}

void BindDrivingKeyHandlers(GuiRoot* root) {
    if (root == nullptr) return;
    const struct {
        const char16_t* name;
        UIFunction function;
    } functions[] = {
        {u"RepeatTurnInstruction", &RepeatTurnInstruction},
        {u"OnClickToggleMute", &OnClickToggleMute},
        {u"OnClickTurnInstruction", &OnClickTurnInstruction},
        {u"HWButtonVolumeUp", &HWButtonVolumeUp},
        {u"HWButtonVolumeDown", &HWButtonVolumeDown},
        {u"UpdateVolumeCtrl", &UpdateVolumeCtrlHandler},
        {u"TrackWheelClockwise", &TrackWheelClockwise},
        {u"TrackWheelCounterclockwise", &TrackWheelCounterclockwise},
        {u"TrackWheelUp", &TrackWheelUp},
        {u"TrackWheelDown", &TrackWheelDown},
        {u"TrackWheelLeft", &TrackWheelLeft},
        {u"TrackWheelRight", &TrackWheelRight},
        {u"OnClickDeleteNextStop", &OnClickDeleteNextStop},
    };
    // These strings are the lookup keys in the root's table, so renaming one breaks whatever
    // refers to it by that name.
    for (const auto& f : functions)
        root->RegisterUIFunction(Wide(f.name), f.function);
}
