#include "trip/TripStopReader.h"

#include <atomic>

#include "trip/TripFile.h"

namespace {

constexpr int32_t kNoLink = -1;

std::atomic<TripStopSnapper> g_snapper{nullptr};

} // namespace

void Trip_SetStopSnapper(TripStopSnapper snapper) {
    g_snapper.store(snapper, std::memory_order_release);
}

bool StopRecord_ReadSnapped(TripTextReader& in, StopRecord* out, bool resnap, bool highwayOnly,
                            bool* snapped) {
    if (snapped) *snapped = false;
    if (out == nullptr || !TripFile_ReadStop(in, out)) return false;
    const bool unattached = out->Grid[0] == kNoLink || out->Link[0] == kNoLink;
    if (!resnap && !unattached) return true;
    TripStopSnapper snapper = g_snapper.load(std::memory_order_acquire);
    if (snapper == nullptr) return true;
    if (snapped) *snapped = true;
    return snapper(out, highwayOnly ? kHighwayLevelBits : 0) == 1;
}
