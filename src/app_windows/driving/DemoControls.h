// The route demonstration's controls on the driving screen: the start handlers of the built-in
// demonstration and of the current route's, the popup "popup_demo_controls" with its speed read-out,
// slower and faster, and its recorder buttons (beginning, rewind, play or pause, fast forward, stop),
// and the demonstration's end. The bookkeeping of start, pause and stop is the navigation screen
// controller's; the vehicle is moved by guidance (GuidanceState::MoveAlongRoute).
//
// Every widget a handler looks for may be missing from the popup: it is skipped. User-interface
// thread only.
#pragma once

#include <cstddef>
#include <cstdint>

class GuiRoot;
class QorWidget;

// The speed the demonstration plays at (a multiple of real time) a step down (faster false) or up:
// 0.1 up to 1 (down only while above 0.55), 1 up to 10, 2.5 up to 30, 5 above (up only below 94.5).
// The same speed when no step is allowed.
double DemoSpeedStep(double speed, bool faster);
// The read-out: "<n>x" from 1 up (the whole part), ".<n>x" below (tenths); at most 7 characters and
// always ended, whatever the speed (none that is no number shows "0x").
void DemoSpeedText(double speed, char16_t* out, size_t units);
// Slower is refused at or below 0.55, faster at or above 94.5.
constexpr double kSlowestDemoSpeed = 0.55;
constexpr double kFastestDemoSpeed = 94.5;

// The popup's widgets by the speed and the demonstration state.
void UpdateDemoControls(QorWidget* dialog);
// The demonstration stopped (nothing when it is stopped already); after a demonstration of the
// current route the route screen again, over the trip that was being driven.
void EndDemonstration();
// Back to the vehicle's own GPS after a demonstration or a played track: unless guidance plans on the
// map (mode 1), the receiver opened when it is closed, or the configured one opened again when
// another stands in for it; the map data reloaded; the top dialog (not an overlay) shown again by
// its name, or the home screen without one; event 50 with 0.
void ResumeLiveGps();
// Program events 57 (the demonstration ends) and 58 (the live GPS again).
int32_t OnEndDemonstrationEvent(uint32_t id, class CEventPayload* payload);
int32_t OnResumeLiveGpsEvent(uint32_t id, class CEventPayload* payload);
constexpr uint32_t kEventEndDemonstration = 57;
constexpr uint32_t kEventResumeLiveGps = 58;

int32_t PlayRouteDemo(QorWidget* source, QorWidget* dialog);
int32_t PlayDemo(QorWidget* source, QorWidget* dialog);
int32_t ToggleRouteDemoMode(QorWidget* source, QorWidget* dialog);
int32_t RouteDemoChangeSpeed(QorWidget* source, QorWidget* dialog);
int32_t OnClickVCRBeginning(QorWidget* source, QorWidget* dialog);
int32_t OnClickVCRRewind(QorWidget* source, QorWidget* dialog);
int32_t OnClickVCRFastForward(QorWidget* source, QorWidget* dialog);
int32_t OnClickVCRPausePlay(QorWidget* source, QorWidget* dialog);
int32_t OnClickVCRStop(QorWidget* source, QorWidget* dialog);
int32_t UpdateDemoControlsHandler(QorWidget* source, QorWidget* dialog);

void BindDemoControlHandlers(GuiRoot* root);
