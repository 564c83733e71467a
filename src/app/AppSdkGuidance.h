// Joins guidance to the SDK core. Guidance does not link the SDK library client programs link, so the
// application registers guidance's three SDK handlers as the callbacks of their message ids ("NMEA",
// "Resize Guidance Map" and the GPS position request) and installs the SDK side of guidance's peers:
// its GPS data answer goes out as the position report, its generic data as "Generic Data", its turn
// data as "Turn Instructions" and "Turn Distances" to their subscribers (the turn instructions also
// when a client's subscription set the core's turn-data event, which the request takes and resets).
//
// The join starts the SDK core if it is not running; the leave removes both, and starts nothing.
#pragma once

// Once the SDK core runs (the navigator's start of the SDK calls it; the application's Init does when
// the core is already up).
void App_JoinGuidanceToSdk();
void App_LeaveGuidanceSdk();
