/*
 * Takes stop blocks from a trip text and makes sure each has a road link. A stop that already has
 * one is returned as read unless the caller forces resnapping. Otherwise the snapper held in the
 * atomic pointer attaches it, or Trip_SnapStop does when none is installed.
 */
#include "trip/TripStopReader.h"

#include <atomic>

#include "trip/TripFile.h"

namespace {

constexpr int32_t kNoLink = -1;
constexpr int32_t kNoClassExcluded = 0;

std::atomic<TripStopSnapper> g_snapper{nullptr};

} // namespace

int Trip_SnapStop(StopRecord* stop, uint32_t levelBits, const NearestLinkSources& sources) {
    if (stop == nullptr) return 0;
    return Link_GetNearestGridAndLink(*stop, levelBits, kNoClassExcluded, false, 0, false, sources) ==
                   NearestLink::kFound
               ? 1
               : 0;
}

void Trip_SetStopSnapper(TripStopSnapper snapper) {
    g_snapper.store(snapper, std::memory_order_release);
}

bool StopRecord_ReadSnapped(TripTextReader& in, StopRecord* out, bool resnap, bool highwayOnly,
                            bool* snapped) {
    if (snapped) *snapped = false;
    if (out == nullptr || !TripFile_ReadStop(in, out)) return false;
    const bool unattached = out->Grid[0] == kNoLink || out->Link[0] == kNoLink;
    if (!resnap && !unattached) return true;
    const uint32_t levelBits = highwayOnly ? kHighwayLevelBits : 0;
    TripStopSnapper snapper = g_snapper.load(std::memory_order_acquire);
    // The two ways fail differently: here a failed search still returns true, and working on a
    // copy keeps whatever the search wrote out of the stop. An installed snapper works on the
    // caller's record directly, and its failure makes the read return false.
    if (snapper == nullptr) {
        // The trip's own snapping keeps a stop it cannot attach (no map yet) as it was read.
        StopRecord attachedCopy = *out;
        const bool attached = Trip_SnapStop(&attachedCopy, levelBits) == 1;
        if (attached) *out = attachedCopy;
        if (snapped) *snapped = attached;
        return true;
    }
    if (snapped) *snapped = true;
    return snapper(out, levelBits) == 1;
}
