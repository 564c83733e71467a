/*
 * Reaches the SDK dispatcher through the hub: each call looks it up afresh, then passes a request
 * on or reads or sets its trip-mode flag. Without a dispatcher the calls do nothing and give 0 or
 * false.
 */
#include "qorapp/qorlivemain/LiveSdkMainLink.h"

#include "app/AppHub.h"
#include "qorapp/qorsdkmain/QorSdkMain.h"

namespace {

// Null for a missing hub and for an object of another type alike.
QorSdkMain* SdkMain(AppHub* hub) {
    return hub != nullptr ? dynamic_cast<QorSdkMain*>(hub->GetSdkMain()) : nullptr;
}

} // namespace

int32_t LiveDispatchToSdkMain(AppHub* hub, uint32_t id, const uint8_t* message, uint32_t length) {
    QorSdkMain* main = SdkMain(hub);
    if (main == nullptr) return 0;
    SdkMessageView view;
    view.bytes = message;
    view.length = length;
    return main->Dispatch(id, view);
}

bool LiveSdkMainTripMode(AppHub* hub) {
    QorSdkMain* main = SdkMain(hub);
    return main != nullptr && main->sdkTripMode;
}

void LiveSetSdkMainTripMode(AppHub* hub, bool on) {
    if (QorSdkMain* main = SdkMain(hub)) main->sdkTripMode = on;
}
