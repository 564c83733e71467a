/*
 * Sets the live-service buttons of a screen from the connection and trip state the caller passes;
 * a null screen, or one without the button, is left alone.
 */
#include "app_windows/driving/LiveButtons.h"

#include "dqorutil/WideLiteral.h"
#include "widgets/QorWidget.h"

namespace {

using wideliteral::Wide;

QorWidget* Find(QorWidget* screen, const char16_t* name) {
    return screen != nullptr ? screen->FindChild(Wide(name), true) : nullptr;
}

} // namespace

void UpdatePanicButton(QorWidget* screen, bool connected) {
    if (QorWidget* panic = Find(screen, u"panic")) panic->SetState(WidgetState::kDisabled, !connected);
}

void UpdateTripTrackingButton(QorWidget* screen, bool connected, bool tracking) {
    QorWidget* button = Find(screen, u"pro_connect");
    if (button == nullptr) return;
    button->SetState(WidgetState::kDisabled, !connected);
    // Text and icon follow tracking alone, so a disabled button still shows whether a trip runs.
    button->SetText(
        GetGuiDataString(Wide(u"text"), Wide(tracking ? u"LiveTripMsgEndTrip" : u"LiveTripMsgStartTrip")));
    button->SetIcon(Wide(tracking ? u"live_stop_trip" : u"live_start_trip"), 0);
}
