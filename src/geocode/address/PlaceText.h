// The place texts of a location: city, state, county and postcode of a coordinate or of a position on
// a road link, and the coordinate of a link position. Three rules, in order: the city whose
// administrative area holds the link (Admin Link Range, cities.act; only with the city-link tables in
// use), the link's postcode (its Postal Code rows, then cities.zst), and the nearest city around the
// point, cell by cell in the city index of grid level 0 (cities.inx) or, outside every level-0 cell,
// level 1 (citiesb.inx).
//
// Narrow outputs are UTF-8 buffers of their capacity in bytes plus a terminator; a null output, or one
// of capacity 0 or less, is left alone, every other is emptied first and cut on a whole character.
// Sources: the data files through the registry, the grids, grid indexes and region tables through the
// link sources, names in the language given (null members: the modules'). No state, no locks: any
// thread may ask.
#pragma once

#include <cstdint>

#include "link/NearestLink.h"
#include "link/StreetNames.h"

class DataFileRegistry;
class Language;

struct GeoPlaceSources {
    DataFileRegistry* registry = nullptr;
    NearestLinkSources links;
    const Language* language = nullptr;
    // The street names of the address line (StopSnap.h).
    StreetNameSources names;
};

namespace GeoPlace {
constexpr int32_t kNoGrid = -1;
constexpr int32_t kNoLink = 8191;
// The road class a location is never snapped onto (the ramps).
constexpr int32_t kSnapMode = 7;
constexpr uint16_t kCityKind = 100;
constexpr int32_t kNearestPasses = 6;
constexpr int32_t kLargestStep = 289659;
constexpr uint32_t kRecordBlock = 255;
constexpr int32_t kCityIndexLevel0 = 10; // cities.inx
constexpr int32_t kCityIndexLevel1 = 19; // citiesb.inx
constexpr int32_t kCityListLevel1 = 18;  // citiesb.gst: the city records the level-1 index addresses
// Link positions beyond the far end stand for the midpoint of the end nodes.
constexpr int32_t kFarEnd = 10000;
// The narrow buffers of the wide wrappers: capacity in bytes (the buffer one more).
constexpr int32_t kCityBytes = 31;
constexpr int32_t kStateBytes = 3;
constexpr int32_t kCountyBytes = 31;
constexpr int32_t kZipBytes = 11;
constexpr int32_t kLinkPostcodeChars = 9;
} // namespace GeoPlace

// The place of a point or link position (grid -1 or link 8191: the point is snapped first; longitude or
// latitude 0: the link's midpoint is the point of the nearest-city rule). jurisdiction 0: any state;
// nameFilter empty or null: none. cityRecordOut (40 bytes) and timeZoneOut may be null. Positive when a
// place was found, 0 otherwise.
int Geo_GetPlaceNames(int32_t longitude, int32_t latitude, int32_t grid, int32_t link, char* cityOut,
                      int32_t cityCapacity, char* stateOut, int32_t stateCapacity, char* countyOut,
                      int32_t countyCapacity, char* zipOut, int32_t zipCapacity, int32_t jurisdiction,
                      uint8_t* cityRecordOut, const char* nameFilter, float* timeZoneOut,
                      const GeoPlaceSources& sources = {});

// The steps of Geo_GetPlaceNames, for its callers and tests.
int Geo_FindLinkCity(int32_t grid, int32_t link, char* cityOut, int32_t cityCapacity, char* stateOut,
                     int32_t stateCapacity, char* countyOut, int32_t countyCapacity, char* zipOut, int32_t zipCapacity,
                     uint8_t* cityRecordOut, float* timeZoneOut, const GeoPlaceSources& sources = {});
int Geo_FindNearestCity(int32_t longitude, int32_t latitude, char* cityOut, int32_t cityCapacity, char* stateOut,
                        int32_t stateCapacity, char* countyOut, int32_t countyCapacity, char* zipOut,
                        int32_t zipCapacity, int32_t jurisdiction, uint8_t* cityRecordOut, const char* nameFilter,
                        float* timeZoneOut, const GeoPlaceSources& sources = {});
// The cell of the point in level 0, else level 1 (grid id with its level bits) and the file id of that
// level's city index; false when neither level has a cell there.
bool Geo_CityIndexCell(int32_t longitude, int32_t latitude, uint32_t* gridId, int32_t* indexFile,
                       const GeoPlaceSources& sources = {});
// State, postcode and county of a 40-byte city record into the given outputs.
void Geo_CityRecordTexts(const uint8_t* cityRecord, char* stateOut, int32_t stateCapacity, char* countyOut,
                         int32_t countyCapacity, char* zipOut, int32_t zipCapacity, const GeoPlaceSources& sources = {});

// Wide forms. Geo_GetNearestCityAndStateW never writes a postcode; Geo_GetNearestPlaceText writes the
// county into at most 31 characters. Capacities in characters, terminator included.
int Geo_GetNearestCityAndStateW(int32_t longitude, int32_t latitude, char16_t* cityOut, int32_t cityCapacity,
                                char16_t* stateOut, int32_t stateCapacity, char16_t* countyOut,
                                int32_t countyCapacity, int32_t jurisdiction, const char16_t* nameFilter,
                                float* timeZoneOut, const GeoPlaceSources& sources = {});
int Geo_GetNearestPlaceText(int32_t longitude, int32_t latitude, int32_t grid, int32_t link, char16_t* cityOut,
                            int32_t cityCapacity, char16_t* stateOut, int32_t stateCapacity, char16_t* countyOut,
                            char16_t* zipOut, int32_t zipCapacity, int32_t jurisdiction,
                            const GeoPlaceSources& sources = {});

// The point at percent (0 .. 10000, in 1/10000) along the link's shape; beyond 10000 the midpoint of its
// end nodes. 1 with both outputs written, 0 when the grid lacks Link Base or Node Coords.
int Geo_LinkPositionToLatLong(int32_t grid, int32_t link, int32_t percent, int32_t* longitudeOut,
                              int32_t* latitudeOut, const GeoPlaceSources& sources = {});
