#include "qorapp/qorlivemain/LiveSdkMainLink.h"

#include "app/AppHub.h"

// The dispatcher is not in the program yet: a request is not taken (a client's Trip New then reaches
// the user) and there is no trip mode to read or change.
int32_t LiveDispatchToSdkMain(AppHub* /*hub*/, uint32_t /*id*/, const uint8_t* /*message*/, uint32_t /*length*/) {
    return 0;
}

bool LiveSdkMainTripMode(AppHub* /*hub*/) {
    return false;
}

void LiveSetSdkMainTripMode(AppHub* /*hub*/, bool /*on*/) {}
