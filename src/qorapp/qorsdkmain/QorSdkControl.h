// What the remote-control requests (Generic Data, map pan, window, info bar, detours) ask of the map,
// guidance, the GPS receiver, the live messaging controller and the window: the program's answers unless
// a test installs its own (null restores them). The caller keeps the record alive. UI thread.
#pragma once

#include <cstdint>

class AppHub;

struct SdkControlServices {
    // Map_Zoom and Map_Pan of a map: 0 or a negative map code.
    int (*zoomMap)(int32_t mapId, double factor);
    int (*panMap)(int32_t mapId, uint32_t flags, float fraction);
    // The SDK's hold on the GPS receiver: opened (the SDK receiver flag set, the receiver opened when it
    // is not) or closed (the receiver closed, the flag cleared); the flag as held.
    void (*holdReceiver)(bool open);
    bool (*receiverHeld)();
    // The live messaging controller's enabled-service bits and its show-despite-distance flag; the
    // program's controller installs these (QorSdkMain_SetLiveControl), without it nothing changes.
    uint32_t (*enabledServices)(AppHub* owner);
    void (*setEnabledServices)(AppHub* owner, uint32_t services);
    void (*setShowDespiteDistance)(AppHub* owner, uint8_t flag);
    // A mark of the kind in the position log with the vehicle's current position, time and flags.
    void (*markPositionLog)(int32_t kind);
    // The navigator's route length in the user's distance unit (0x80000000 without a route) and its
    // route-time field.
    void (*routeFigures)(int32_t* length, int32_t* time);
    // The road name and state guidance last reported, each marked reported: false when it has none.
    bool (*reportedRoad)(char* road, uint32_t roadSize, char* state, uint32_t stateSize);
    // The navigator's own version ("%d.%d.%d.%d"), empty when the program file carries none.
    void (*appVersion)(char* out, uint32_t size);
    // The current language's number (-1 without one).
    int32_t (*languageNumber)();
};
void QorSdkMain_SetControlServices(const SdkControlServices* services);
const SdkControlServices& SdkControlServicesInUse();
// The live controller's part of the services (the others stay as they are).
void QorSdkMain_SetLiveControl(uint32_t (*enabledServices)(AppHub*),
                               void (*setEnabledServices)(AppHub*, uint32_t),
                               void (*setShowDespiteDistance)(AppHub*, uint8_t));
