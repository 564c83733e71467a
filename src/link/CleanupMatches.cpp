/*
 * Hands the stop to the default nearest-link search and turns its status into 1 or 0; null gives
 * 0.
 */
#include "link/CleanupMatches.h"

#include "dqorutil/StopRecord.h"
#include "link/NearestLink.h"

int Geo_CleanupMatches(StopRecord* stop, void* /*context*/, int /*mode*/, int /*flagA*/, int /*flagB*/) {
    if (stop == nullptr) return 0;
    return Link_GetNearestGridAndLinkDefault(*stop, NearestLink::kLevel0, true, 0, false) ==
                   NearestLink::kFound
               ? 1
               : 0;
}
