// Place searches for SDK clients: what the dispatcher's POI Search and the category rows of Generic
// Information 4 read of the place module, of the position and of the trip, the program's unless a test
// installs its own.
#pragma once

#include <cstdint>

#include "dqorutil/CDynArray.h"

class POISetManager;

// The circle's radius travels in the trip's distance unit; the search measures in miles.
constexpr double kSdkMilesPerKilometre = 0.621371192237334;
// A centre coordinate of this value means the navigator's own position.
constexpr int32_t kSdkOwnPosition = 0x0FFFFFFF;

// Search areas of a POI Search.
namespace SdkPoiArea {
constexpr int32_t kCircle = 1;
constexpr int32_t kAlongRoute = 2;
constexpr int32_t kCircleToo3 = 3;
constexpr int32_t kCircleToo4 = 4;
constexpr int32_t kCircleToo5 = 5;
} // namespace SdkPoiArea

struct SdkPoiServices {
    // The manager searched (the program's: POISetManager_Get); null: nothing is searched.
    POISetManager* (*manager)();
    // The current position, or the last known one: 0 without any.
    int (*position)(int32_t* lon, int32_t* lat);
    // The first-level cells along the route ahead within the radius (in the unit given); false without
    // them (the program has no such list yet).
    bool (*routeCells)(int32_t lon, int32_t lat, double radius, int32_t distUnits, CDynArray<uint32_t>& out);
    // The current trip's option "DistUnits": 1 kilometres.
    int32_t (*distUnits)();
};
// Null restores the program's; the caller keeps the record alive.
void QorSdkMain_SetPoiServices(const SdkPoiServices* services);
