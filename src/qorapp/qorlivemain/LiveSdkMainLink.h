// The controller's one link to the navigator's SDK dispatcher, QorSdkMain on the hub's row kSdkMain:
// a request handed to it, and the dispatcher's trip-mode flag.
#pragma once

#include <cstdint>

class AppHub;

// QorSdkMain::Dispatch; 0 without a dispatcher.
int32_t LiveDispatchToSdkMain(AppHub* hub, uint32_t id, const uint8_t* message, uint32_t length);
bool LiveSdkMainTripMode(AppHub* hub);
void LiveSetSdkMainTripMode(AppHub* hub, bool on);
