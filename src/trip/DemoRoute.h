// Where the route demonstration starts and ends on any installed map, and the point to return to.
//
// The finders each fill a start and a destination StopRecord: from the settings that name a demo route
// for the map's region ("PlayDemo" + the region tables' current country name, "PlayDemoEU"), around
// the user's home (or work, or first favourite), or by searching the map's grids for a place with roads
// and one 7 (else 4) miles from it. The caller puts a pair into a trip and routes it, and tries the next
// finder when the route fails. The return point is what guidance stored ("Return Trip\Lat", "Lon").
//
// The trip module lies below the geocoder and the stop lists: the finders reach both, and the map's
// grid indexes, through the DemoRouteSources the caller gives. They run on the caller's thread and keep
// nothing between calls.
#pragma once

#include <cstdint>

#include "dqorutil/StopRecord.h"

class GridIndexSet;

// Each question answers "nothing" unless a source answers it: a caller that needs only the return stop
// answers SnapStopToRoad alone.
class DemoRouteSources {
public:
    virtual ~DemoRouteSources() = default;

    // The map's four grid indexes; null: no grid is searched.
    virtual GridIndexSet* Indexes() { return nullptr; }
    // A geocoder context for the address look-ups, or -1 when there is no geocoder; closed again.
    virtual int32_t OpenGeocoder() { return -1; }
    virtual void CloseGeocoder(int32_t) {}
    // The street (house number and street) in the city of the state: the number of results, with the
    // best snapped to its road into out.
    virtual int32_t FindStreetInCity(int32_t, const char16_t*, const char16_t*, const char16_t*, StopRecord*) {
        return 0;
    }
    // The point (micro-degrees) snapped to its nearest road: above 0 when placed.
    virtual int32_t SnapStopToRoad(int32_t, int32_t, StopRecord*) { return 0; }
    // The point matched to the road network (snap mode 7, the best choice only): above 0 when placed.
    virtual int32_t SnapBestMatch(int32_t, int32_t, StopRecord*) { return 0; }
    // The nearest city (city characters) and state (state characters) of the point: above 0 when found.
    virtual int32_t NearestCityAndState(int32_t, int32_t, char16_t*, int32_t, char16_t*, int32_t) { return 0; }
    // The place texts of the link at the point into scratch: above 0 when the link names a place.
    virtual int32_t FillStopPlaceFromLink(int32_t, int32_t, int32_t, int32_t, StopRecord*) { return 0; }
    // The first stop list (the favourites): its stops, false past the last.
    virtual int32_t FavouriteCount() { return 0; }
    virtual bool Favourite(int32_t, StopRecord*) { return false; }
    // The grid's "Link Base" table has roads.
    virtual bool HasRoads(uint32_t) { return false; }
};

// Micro-degrees of latitude and longitude the demo takes for a mile.
constexpr double kDemoMicroDegreesPerMile = 14482.937354437941;
constexpr double kDemoFarMiles = 7.0;
constexpr double kDemoNearMiles = 4.0;
// The search's start offsets in the order the demo control tries them (-1: every list from its start).
constexpr int32_t kDemoSearchOffsets[] = {0, 3, 6, 9, 12, -1};

// 1 when both records were placed, else 0.
int DemoRoute_FromSettings(DemoRouteSources& sources, StopRecord* start, StopRecord* destination);
int DemoRoute_FromFavourite(DemoRouteSources& sources, StopRecord* start, StopRecord* destination);
int DemoRoute_Search(DemoRouteSources& sources, StopRecord* start, StopRecord* destination, int32_t offset);
// The destination about miles from the placed start, which stays as it is: 1 when placed.
int DemoRoute_FindStopNear(DemoRouteSources& sources, const StopRecord* start, StopRecord* destination,
                           double miles);
// The point placed on its road with its city and state: 1, or 0 with out untouched.
int DemoRoute_SnapAt(DemoRouteSources& sources, int32_t longitude, int32_t latitude, StopRecord* out);

// 1 with the stored return point (micro-degrees) when either value is non-zero, else 0.
int ReturnTrip_GetPoint(int32_t* latitude, int32_t* longitude);
// The stored return point snapped to its road: SnapStopToRoad's answer, -1 (out untouched) when no
// point is stored, 0 for a point off the world.
int32_t ReturnTrip_MakeStop(DemoRouteSources& sources, StopRecord* out);
