// Feeds arbitrary bytes to every decoder of the small replies and events: reverse geocode, version,
// country border, TMC, the five event decoders, the truck warning, the window resize and the trip detour
// extension. The first byte picks the text buffers' size (0, 1, a few bytes or 64); the rest is the
// message, in a block of exactly its size, so a read past it shows. Every text must end inside its
// buffer.
#include "SdkFuzzInput.h"
#include "msg/MsgTracking.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const SdkFuzzInput in(data, size);
    const uint32_t bufferSize = in.bufferSize, length = in.length;
    const uint8_t* m = in.Message();

    char t[6][SdkFuzzInput::kMostBufferBytes];
    int32_t a = 0, b = 0, c = 0, d = 0;
    Msg_ReverseGeocodeInfo(m, length, &a, &b, &c, t[0], bufferSize, t[1], bufferSize, t[2], bufferSize, t[3],
                           bufferSize, t[4], bufferSize);
    for (int i = 0; i < 5; ++i)
        SdkFuzzCheckEnds(t[i], bufferSize);
    Msg_GetVersionInfo(m, length, t[0], bufferSize, t[1], bufferSize, t[2], bufferSize, t[3], bufferSize);
    for (int i = 0; i < 4; ++i)
        SdkFuzzCheckEnds(t[i], bufferSize);
    Msg_GetCountryBorderInfo(m, length, t[0], bufferSize, t[1], bufferSize, t[2], bufferSize, t[3],
                             bufferSize, t[4], bufferSize);
    for (int i = 0; i < 5; ++i)
        SdkFuzzCheckEnds(t[i], bufferSize);
    Msg_GetTMCMessage(m, length, &a, &b, &c, t[0], bufferSize, t[1], bufferSize);
    SdkFuzzCheckEnds(t[0], bufferSize);
    SdkFuzzCheckEnds(t[1], bufferSize);
    Msg_GetRoutingEvent(m, length, &a, &b);
    Msg_GetGenericEvent(m, length, &a, &b);
    Msg_GetSpeedLimitEvent(m, length, &a, &b);
    Msg_GetTruckAlert(m, length, &a, &b);
    Msg_GetTruckWarning(m, length, &a);
    DecodeResizeTrovela(m, length, &a, &b, &c, &d);
    TripDetourExtra extra;
    ReadTripDetourExtra(extra, m, length);
    return 0;
}
