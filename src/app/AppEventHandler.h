// How the engines and the widget framework reach the application: numbered program events on the bus.
// AppEventHandler answers the 64 ids of kAppEventIds (shows dialogs, builds the application's widget
// types, supplies list sources, GUI texts and unit texts, follows the phone, answers the SDK's home-screen
// requests, asks the application to quit); AppEventForwarder is the bus's hook for event 1 and queues a
// worker's request for the user-interface thread.
//
// Payloads are read only when they are of the kind an id expects; any other kind (or none) counts as
// absent and the id does nothing and answers 0. Ids whose owners are not in the program yet (the driving
// and map screens, traffic, the live services, the SDK, diagnostics) call the entry installed for the id
// with SetAppEventEntry, and do nothing and answer 0 while none is.
//
// Threads: the bus calls on the sender's thread. Most ids come from the user-interface thread and act on
// the screens; 4, 30-34, 160, 161 and the flow-traffic ids come from workers and only post events or
// touch objects that lock themselves (the speech flags are atomic).
#pragma once

#include <cstdint>

class CEventPayload;
class QorWidget;
class TextVariableRequest;

constexpr uint32_t kAppEventIdCount = 64;
// In the order they are subscribed.
extern const uint32_t kAppEventIds[kAppEventIdCount];

int32_t AppEventHandler(uint32_t id, CEventPayload* payload);
// Event 1: a kind-7 payload is posted to the application object with its code, value and point (the
// post's answer); any other payload answers the id it came with.
int32_t AppEventForwarder(uint32_t id, CEventPayload* payload);

// The handler on the utility module's bus for its ids (the UI start-up step), and off again (the UI
// shut-down step, which also clears the event-1 hook).
void RegisterAppEventHandler();
void RemoveAppEventHandler();

// Event 10: a "DistUnit:<part>" variable becomes the unit text of the distance units in force, cut to the
// room the request gives; any other variable, or a part outside S, P, A, Y, M and U, is left alone.
// 1 when a text was written.
int32_t AppDistUnitText(TextVariableRequest* request);
// "User Settings\DistUnits" while the current view's trip exists, else 0 (miles).
int32_t GetDistanceUnits();
// "User Settings\DistUnits" (0 miles, 1 kilometres) written when it differs.
void SetDistanceUnits(int32_t value);
// "User Settings\DayNightMode" written (0 day, 1 night, 2 by the time of day), then the running map's
// style chosen for it: the time of day is the GPS manager's sun at the position (day without guidance).
void ApplyDayNightMode(int32_t value);

// Events 160 and 161: a call became active, a call ended. The first call keeps speech's mute flag
// and mutes; the end gives the kept flag back. A second start during the same call keeps what the
// first kept, and an end without a start changes nothing.
void OnPhoneCallStarted();
void OnPhoneCallEnded();
// Whether a call is held (a mute flag is kept).
bool PhoneCallActive();

// Whether a route demonstration runs (the driving screens' navigation controller installs it; none:
// no demonstration). Event 84 offers the return trip only while none runs.
using RouteDemoQuery = bool (*)();
void SetRouteDemoQuery(RouteDemoQuery query);

// What an id answers when its owner is not in the program yet: the installed entry, or 0 without one.
using AppEventEntry = int32_t (*)(uint32_t id, CEventPayload* payload);
void SetAppEventEntry(uint32_t id, AppEventEntry entry);
// The entry installed for the id (null without one), for an installer that keeps it.
AppEventEntry GetAppEventEntry(uint32_t id);

// The UI function "PlayTRVOWelcome", also event 61: the welcome prompt while "User Settings\SayWelcome" is
// set and the current trip has fewer than two stops; otherwise the voices are read again and the one of
// "Speech\VoiceName" selected.
int32_t PlayTRVOWelcome(QorWidget* source, QorWidget* dialog);
// The size in KB of a cache the diagnostics show: 0 grid data, 1 images, 2 the map's polygons, 3 the
// image preload, 4 the links of the hub's current map (2 and 4 as the map screens answer event 163);
// 0 for a cache whose module is not up and for any other number.
int32_t GetCacheSizeKB(uint32_t cache);

// Event 84: the return-trip offer ("popup_returntrip") while "User Settings\ShowPopups" is set and no
// route demonstration runs.
void OfferReturnTrip();
