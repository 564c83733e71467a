// The driving screen's small keys and quick actions: the spoken instruction again, mute, the volume
// keys and the volume popup, the track wheel (a rotary or four-way controller) and deleting the next
// stop of the trip.
//
// User-interface thread only.
#pragma once

#include <cstdint>

class GuiRoot;
class QorWidget;

// The map widget's directions of a pan (MapControlOps::Pan).
constexpr uint32_t kPanUp = 16;
constexpr uint32_t kPanDown = 32;
constexpr uint32_t kPanRight = 64;
constexpr uint32_t kPanLeft = 128;
// The message box's buttons yes and no, and its answer yes.
constexpr uint32_t kMessageYesNo = 4;
constexpr int32_t kAnswerYes = 6;
// The wheel's pan while a stop is picked on the map, a share of the view.
constexpr double kPickStopPanFraction = 0.05;

// What the keys act through. The program's answers are the speech module's, the GPS manager's, the
// named progress "VolumeCtrl", the active trip's and the hub's map's; tests install recording ones
// (SetDrivingKeyOps).
class DrivingKeyOps {
public:
    virtual ~DrivingKeyOps() = default;
    // ---- speech ----
    // 1 or 0 from the speech module's vibration player, -1 when there is no such player.
    virtual int32_t VibrationSupported();
    // Volume levels of the speech module (sound only).
    virtual int32_t VolumeLevelCount();
    // Both mute flags of the speech module.
    virtual void SetMuted(bool on);
    // The volume level where level 1 means vibration only when the device vibrates.
    virtual void SetVolumeWithVibrate(int32_t level);
    // The GPS manager's current instruction spoken again; false without a GPS manager.
    virtual bool RepeatInstruction();
    // ---- the volume controls' level (the progress "VolumeCtrl") ----
    virtual int32_t VolumeCtrlPosition();
    virtual void SetVolumeCtrlPosition(int32_t level, int32_t highest);
    // ---- the active trip on the hub's map ----
    virtual int32_t HubMapId();
    virtual int32_t ActiveTripId();
    virtual int32_t TripStopCount(int32_t tripId);
    virtual void DeleteTripStop(int32_t tripId, int32_t index);
    virtual void ClearTripStops(int32_t tripId);
    // The trip routed again (no progress, the next shown stop only).
    virtual void RouteTrip(int32_t tripId);
    // The trip's route on the map's "Route" drawer with the options {0, 1, 1, 12, 3}, and off it.
    virtual void DrawTripRoute(int32_t mapId, int32_t tripId);
    virtual void RemoveTripRoute(int32_t mapId, int32_t tripId);
    virtual void RedrawMapFully(int32_t mapId);
    // The map module's pick-stop mode: the wheel's pans are small steps then.
    virtual bool PickStopMode();
    // The trip saved as "gpstrip.trp", the trip being driven.
    virtual void SaveAsGpsTrip(int32_t tripId);
};
void SetDrivingKeyOps(DrivingKeyOps* ops);
DrivingKeyOps& GetDrivingKeyOps();

// The cached answer of the vibration player (kept while the player is missing).
bool VolumeVibrationCached();

// One step of the volume controls by the source's name ("VolumeIncrease" up, "VolumeDecrease" down,
// anything else or none only refreshes): the level within 0 to the highest, the speech volume and
// the vibration widgets of the dialog.
void UpdateVolumeCtrl(QorWidget* source, QorWidget* dialog);

int32_t RepeatTurnInstruction(QorWidget* source, QorWidget* dialog);
int32_t OnClickToggleMute(QorWidget* source, QorWidget* dialog);
// The mute item's icon and text for the state the sound is in (its text says what a press does).
void ShowMuteState(QorWidget* item, bool muted);
int32_t OnClickTurnInstruction(QorWidget* source, QorWidget* dialog);
int32_t HWButtonVolumeUp(QorWidget* source, QorWidget* dialog);
int32_t HWButtonVolumeDown(QorWidget* source, QorWidget* dialog);
int32_t UpdateVolumeCtrlHandler(QorWidget* source, QorWidget* dialog);
int32_t TrackWheelClockwise(QorWidget* source, QorWidget* dialog);
int32_t TrackWheelCounterclockwise(QorWidget* source, QorWidget* dialog);
int32_t TrackWheelUp(QorWidget* source, QorWidget* dialog);
int32_t TrackWheelDown(QorWidget* source, QorWidget* dialog);
int32_t TrackWheelLeft(QorWidget* source, QorWidget* dialog);
int32_t TrackWheelRight(QorWidget* source, QorWidget* dialog);
int32_t OnClickDeleteNextStop(QorWidget* source, QorWidget* dialog);

void BindDrivingKeyHandlers(GuiRoot* root);
