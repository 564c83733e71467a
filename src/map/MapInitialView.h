// Where a map opens while the program does not yet know where the vehicle is: on the last known GPS
// position; else on the Home stop of the favourites, then the Work stop, then the first recent
// destination; else on the start-up city of the current region (the text of StartupLocation\<code>
// found through the geocoder's one-line search); else about the largest city of the installed map.
//
// Sources: null members mean the program's own (the GPS data store, the stop lists, the region
// tables, the installed data files and grid indexes); tools and tests give theirs. Any thread may
// choose; the map is moved through the control functions, which hold their own references.
// Failure: a source that gives nothing passes on to the next rule; with no city at all the view gets
// the empty extent 0, 0, 0, 0.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dqorutil/StopRecord.h"
#include "geocode/address/PlaceText.h"
#include "map/MapInstance.h"

class MapModule;
class StopList;

struct MapInitialViewSources {
    void* ctx = nullptr;
    // (longitude, latitude) of the last known position in micro-degrees; 1 when there is one.
    int (*lastKnown)(void* ctx, int32_t* lon, int32_t* lat) = nullptr;
    StopList* (*stopList)(void* ctx, int32_t n) = nullptr;
    // The city files, the grid indexes, the region tables (the current region) and the geocoder's.
    GeoPlaceSources places;
};

// Which rule chose the place.
enum class MapInitialPlace { kLast, kHome, kWork, kRecent, kStartup, kLargest };

struct MapInitialChoice {
    MapInitialPlace place = MapInitialPlace::kLargest;
    GeoPoint point = {0, 0}; // the centre (the largest city's position for kLargest)
    float radius = 0;        // miles, for every rule but kLargest
    Rect extent = {0, 0, 0, 0}; // kLargest: the box about the city, or all 0 without a city
};

namespace MapInitialView {
constexpr float kMaxRadiusMiles = 5.0f;
constexpr float kHundredths = 0.01f;
constexpr int32_t kCityHalfBox = 2000; // micro-degrees either side of the largest city
// The walk stops once the largest class seen lies above this.
constexpr int32_t kBigEnoughClass = 6;
constexpr size_t kStartupTextBytes = 128;
constexpr size_t kRegionCodeBytes = 3;
constexpr int32_t kCitiesFile = 5;
constexpr int32_t kCityListFile = 18;
constexpr int32_t kCityIndexFile = 19;
} // namespace MapInitialView

// User Settings\MapDefault2DZoomRadiusx100 as miles, at most 5.
float MapInitialView_Radius();
// The place the rules choose; no map is touched.
MapInitialChoice MapInitialView_Choose(const MapInitialViewSources& sources = {});
// The largest city of the installed map (the first of class 7 or more, else the first of the largest
// class); false when no city record can be read.
bool MapInitialView_FindLargestCity(const MapInitialViewSources& sources, GeoPoint* out);

void MapControl_ShowInitialView(MapModule& module, int32_t id, const MapInitialViewSources* sources = nullptr);
// The start-up city of the current region into out (reset first); true when the search found one.
bool MapControl_FindStartupLocation(StopRecord* out, const MapInitialViewSources* sources = nullptr);
void MapControl_ShowLargestCity(MapModule& module, int32_t id, const MapInitialViewSources* sources = nullptr);

void Map_ShowInitialView(int32_t id);
bool Map_FindStartupLocation(StopRecord* out);
void Map_ShowLargestCity(int32_t id);
