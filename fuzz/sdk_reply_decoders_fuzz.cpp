// Feeds arbitrary bytes to every decoder of the small replies and events: reverse geocode, version,
// country border, TMC, the five event decoders, the truck warning, the window resize and the trip detour
// extension. The first byte picks the text buffers' size (0, 1, a few bytes or 64); the rest is the
// message, in a block of exactly its size, so a read past it shows. Every text must end inside its
// buffer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "msg/MsgTracking.h"

namespace {

constexpr uint32_t kSizes[] = {0, 1, 3, 64};
constexpr uint32_t kBufferBytes = 64;

void CheckEnds(const char* buffer, uint32_t size) {
    if (size > 0 && std::memchr(buffer, 0, size) == nullptr) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint32_t bufferSize = kSizes[data[0] % 4];
    const uint32_t length = uint32_t(size - 1);
    std::vector<uint8_t> block(data + 1, data + size);
    const uint8_t* m = length ? block.data() : nullptr;

    char t[6][kBufferBytes];
    int32_t a = 0, b = 0, c = 0, d = 0;
    Msg_ReverseGeocodeInfo(m, length, &a, &b, &c, t[0], bufferSize, t[1], bufferSize, t[2], bufferSize, t[3],
                           bufferSize, t[4], bufferSize);
    for (int i = 0; i < 5; ++i)
        CheckEnds(t[i], bufferSize);
    Msg_GetVersionInfo(m, length, t[0], bufferSize, t[1], bufferSize, t[2], bufferSize, t[3], bufferSize);
    for (int i = 0; i < 4; ++i)
        CheckEnds(t[i], bufferSize);
    Msg_GetCountryBorderInfo(m, length, t[0], bufferSize, t[1], bufferSize, t[2], bufferSize, t[3],
                             bufferSize, t[4], bufferSize);
    for (int i = 0; i < 5; ++i)
        CheckEnds(t[i], bufferSize);
    Msg_GetTMCMessage(m, length, &a, &b, &c, t[0], bufferSize, t[1], bufferSize);
    CheckEnds(t[0], bufferSize);
    CheckEnds(t[1], bufferSize);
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
