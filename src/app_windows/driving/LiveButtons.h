// The live-service buttons a screen may carry: "panic" and the tracked trip's "pro_connect". What they
// show comes from the live-messaging controller, which this library does not link: callers pass it.
// User-interface thread only.
#pragma once

class QorWidget;

// "panic" disabled while the messenger is not connected.
void UpdatePanicButton(QorWidget* screen, bool connected);
// "pro_connect" disabled while the messenger is not connected; it ends a tracked trip ("LiveTripMsgEndTrip",
// icon "live_stop_trip") or starts one ("LiveTripMsgStartTrip", "live_start_trip").
void UpdateTripTrackingButton(QorWidget* screen, bool connected, bool tracking);
