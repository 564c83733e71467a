/*
 * Turns positioned results into a map rectangle, a distance with its unit, and a filled
 * StopRecord. Extent and distance both bring in the GPS position when the list's
 * aroundCurrentPosition is set and a position can be had; otherwise the extent covers the results
 * alone and the distance starts from the caller's centre. Filling a stop runs from plain data to
 * lookups, so a failed lookup costs only the later fields.
 */
#include "qorapp/ResultPointList.h"

#include <algorithm>

#include <cstdio>

#include <cstring>

#include "config/ConfigStore.h"
#include "dqorutil/CLogMgr.h"
#include "dqorutil/EncodingConversion.h"
#include "geocode/address/PlaceText.h"
#include "link/CleanupMatches.h"
#include "dqorutil/StopRecord.h"
#include "qorapp/WebServiceClient.h"
#include "dqorutil/GeoMath.h"
#include "gpsdata/GPSData.h"
#include "trip/TripManager.h"
#include "trip/TripModule.h"

namespace {

// How far the rectangle reaches beyond its points, micro-degrees, and how much it grows at the end.
constexpr int32_t kExtentMarginMicroDegrees = 3000;
constexpr double kExtentScale = 1.2;
constexpr int32_t kDistUnitsKilometres = 1;
// "%.1f %s", at most 15 characters.
constexpr size_t kDistanceTextBytes = 16;

// An all-zero rectangle counts as empty and becomes the point itself, so 0,0 does not stay behind
// as a corner. Adding (5, 30) to {10, 20, 10, 20} gives {5, 20, 10, 30}.
void Include(Rect* rect, int32_t x, int32_t y) {
    if (rect->left == 0 && rect->top == 0 && rect->right == 0 && rect->bottom == 0) {
        *rect = {x, y, x, y};
        return;
    }
    rect->left = std::min(rect->left, x);
    rect->right = std::max(rect->right, x);
    rect->top = std::min(rect->top, y);
    rect->bottom = std::max(rect->bottom, y);
}

} // namespace

// Grows what rect already holds, so a caller who wants a fresh extent passes it zeroed. Both ends
// of the range count, and first above last adds no result.
int ResultPointList_GetExtent(ResultPointList& list, Rect* rect, int32_t first, int32_t last) {
    if (rect == nullptr) return 1;
    for (int32_t i = first; i <= last; ++i) {
        const ResultPoint p = list.GetLatLongAt(i);
        Include(rect, p.x, p.y);
        // The margin goes on once and gives a single result an area: starting empty, a point at x
        // 500000 spans 497000 to 503000 before the scaling. Later points only stretch the edges.
        if (i == first) {
            rect->left -= kExtentMarginMicroDegrees;
            rect->top -= kExtentMarginMicroDegrees;
            rect->right += kExtentMarginMicroDegrees;
            rect->bottom += kExtentMarginMicroDegrees;
        }
    }
    int32_t lon = 0, lat = 0;
    if (list.aroundCurrentPosition && GpsData_GetPositionOrLast(&lon, &lat, nullptr, 1) > 0)
        Include(rect, lon, lat);
    if (rect->left > rect->right) std::swap(rect->left, rect->right);
    if (rect->top > rect->bottom) std::swap(rect->top, rect->bottom);
    rect->Scale(kExtentScale, kExtentScale, Rect::kAnchorCentre);
    return 1;
}

bool ResultPointList_Kilometres() {
    TripManager* trips = Trip_GetManager();
    ConfigStore* store = GetConfigStore();
    return trips != nullptr && trips->GetTrip(-1) != nullptr && store != nullptr &&
           store->GetInt("User Settings", "DistUnits") == kDistUnitsKilometres;
}

double ResultPointList_Distance(const ResultPointList& list, int32_t centreLongitude, int32_t centreLatitude,
                                int32_t longitude, int32_t latitude) {
    int32_t lon = centreLongitude, lat = centreLatitude;
    if (list.aroundCurrentPosition) {
        int32_t gpsLon = 0, gpsLat = 0;
        // Without a GPS position the centre set above stays in use, so callers need to pass a real
        // centre even for a list that measures from the current position.
        if (GpsData_GetPositionOrLast(&gpsLon, &gpsLat, nullptr, 1) > 0) {
            lon = gpsLon;
            lat = gpsLat;
        }
    }
    return GeoDistance(lon, lat, longitude, latitude,
                       ResultPointList_Kilometres() ? kGeoUnitKilometres : kGeoUnitMiles);
}

CWideString ResultPointList_DistanceText(const ResultPointList& list, int32_t centreLongitude,
                                         int32_t centreLatitude, int32_t longitude, int32_t latitude) {
    char text[kDistanceTextBytes];
    std::snprintf(text, sizeof text, "%.1f %s",
                  ResultPointList_Distance(list, centreLongitude, centreLatitude, longitude, latitude),
                  ResultPointList_Kilometres() ? "km" : "mi");
    CWideString out;
    out.AssignNarrow(text);
    return out;
}

void ResultPointList_FillStop(int32_t categoryId, StopRecord* stop, int32_t latitude, int32_t longitude,
                              const char* title, bool hasPosition) {
    if (stop == nullptr) return;
    // Position and name go in before the lookups, because each failure below returns with the stop
    // as it then stands.
    stop->Latitude = latitude;
    stop->Longitude = longitude;
    NarrowToWide(title != nullptr ? title : "", -1, stop->Name, StopRecord::kNameUnits);
    // Keeps the name terminated even when the title fills the whole buffer.
    stop->Name[StopRecord::kNameUnits - 1] = 0;
    if (!hasPosition) return;
    if (Geo_CleanupMatches(stop, nullptr, kCleanupModeLiveResult, 1, 1) != 1) {
        LogPrintf(categoryId, kWebLogLevelError, __FILE__, __LINE__, "%s",
                  "GetSelectedStop: Link_GetNearestGridAndLink failed");
        return;
    }
    // The lookup writes to local buffers, so a failure leaves the stop's own city and state
    // untouched.
    char16_t city[StopRecord::kCityUnits] = {};
    char16_t state[StopRecord::kStateUnits] = {};
    if (Geo_GetNearestCityAndStateW(stop->Longitude, stop->Latitude, city, StopRecord::kCityUnits, state,
                                    StopRecord::kStateUnits, nullptr, 0, 0, nullptr, nullptr) < 1) {
        LogPrintf(categoryId, kWebLogLevelError, __FILE__, __LINE__, "%s",
                  "GetSelectedStop: Geo_GetNearestCityAndStateW failed");
        return;
    }
    std::memcpy(stop->City, city, sizeof city);
    std::memcpy(stop->State, state, sizeof state);
}
