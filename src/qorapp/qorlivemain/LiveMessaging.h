// The live messaging controller in the program: RegisterLiveMessaging (before the window runs) makes
// the SDK core build its messenger, gives the hub the controller's maker, and installs the
// controller's steps where the shell and the screens call them: the start-up services' messenger
// start, the one-second tick (bus event 4) and application notifications 96 and 97; and the Live
// module's traffic where the alerts and the application ask for it and take the server's answer, and
// the route screens' live route with its picture (LiveRouteImage.h).
#pragma once

#include <cstdint>

class LiveMessagingController;

void RegisterLiveMessaging();

// The hub's controller, made on first use; null without a hub or memory.
LiveMessagingController* GetLiveMessagingController();
// The controller as it stands, without making it (nor the hub).
LiveMessagingController* PeekLiveMessagingController();

// The steps as installed (tests call them directly).
bool LiveSdkConnectionOpen();
void LiveStartSdkMessaging();
// Event 4 in the application's order: the controller's tick (countdowns, position and arrival
// reports), the Amicor engine's, the queued-message drain; the traffic module's tick is its own entry.
int32_t LiveOneSecondTick(uint32_t id, class CEventPayload* payload);
// 96: the connection event; 97: the server replies.
void LiveNotification(int32_t code, int32_t value);
