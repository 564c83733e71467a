// The city files of a map set: the places, admin areas and postcodes of a road network (RoadNetwork.h)
// in the files the city-name readers (data/CityFiles.h) and the geocoder read, in the orders they
// bisect.
//
// In the cities folder (<root>/<region>/[<subfolder>/]cities/, what CitiesDir names):
//   cities.dat   40-byte city records (CityRecord in data/CityFiles.h), in runs by the level-0 cell
//                that holds each city (the cell's number in its level, as the level's hash gives it;
//                a run's records by size class, largest first),
//                then the cities no level-0 cell holds in runs by level-1 cell, then those of neither
//                (grid id 0xFFFFFFFF). A place's further postcodes are records of place class 700.
//   cities.inx   u32 first city record of each level-0 cell number, and one closing entry;
//   citiesb.gst  u32 city records of the towns (place class 100) lying in each level-1 cell, whichever
//                run holds them, in runs by level-1 cell, each run largest first
//   citiesb.inx  u32 first citiesb.gst entry of each level-1 cell number, and one closing entry
//   cities.nms   name pool {u8 length, UTF-8 text}, each text once; cities.cni {u32 offset,
//                u8 language | 0x80 when never chosen by language, 7 zero bytes}, one run per place
//   cities.nst   {u32 name offset, u32 city record} for every name of every record, sorted by
//                CityFiles::CompareNames (with sanitizeCities: only names the 8-bit reduction keeps)
//   cities.sst   the entries of cities.nst again, in runs by the city record's state code, each run
//                in the same name order
//   cities.six   u32 per state code 0 .. the largest: the first cities.sst entry of that code's run,
//                and one closing entry (the entry count), so code c's run ends where c + 1's begins
//   cities.zst   {12-byte NUL-terminated postcode, u32 city record}, record 0 blank (a city's postcode
//                index 0 means none), sorted by CompareUtf8Aware (whole texts, sanitizeZips), then city
//   cities.ast   {u32 city record, u32 area id} of each city's first area, by city
//   cities.agt   {u32 area id, u32 level-0 grid id} of the grids its links lie in, by area, then grid
//   cities.act   {u32 area id, u32 city record, u32 0} of every area a city lies in, by area, then city
//   cities.tmz   one byte per city record: bit 6 a zone is stored, bits 0-4 whole hours east of UTC
//                plus 14, bit 5 half an hour more, bit 7 a quarter more (both: three quarters); the
//                fraction goes away from zero
//   citiesl.map  24-byte records {u32 city record, u32 first citiesl.cni record, u8 name count, 3 zero
//                bytes, i32 x, i32 y, u16 size class, u16 place class} of the towns of size class 3 or
//                more, largest first; citiesl.nms and citiesl.cni repeat cities.nms and cities.cni
//   counties.nms, counties.cni   the county names, each distinct county once
//   splcs.dat    {12-byte NUL-terminated SPLC, u32 city record} of the places that declare one (on
//                their first record), record 0 blank, sorted as cities.zst; none without such places
// In the data folder (LRGridDir):
//   postcode.dat {2 zero bytes, 10-byte NUL-terminated text, i32 x, i32 y, u32 grid 0xFFFFFFFF,
//                u16 link 0, 2 zero bytes}, one per postcode, sorted as cities.zst
//   postcode.lup u32 per name bucket (NameBucketIndex): the first postcode.dat record of the bucket,
//                for a bucket without one the first record of a later bucket
//   zipbbs.dat   {10-byte text, u8 state, 9 zero bytes, i32 x1, y1, x2, y2} per postcode and state,
//                x1 0x7FFFFFFF when there is no box; sorted by text, then state
//
// BuildCityFiles makes the bytes (nothing when the network declares no place); WriteCityFiles puts
// them on disk, each file under a temporary name renamed into place. Single-threaded; results are
// CityFilesResult codes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/mapset/RoadNetwork.h"

class MapSetLayout;
struct MapSetFileOptions;

namespace CityFilesResult {
constexpr int kOk = 0;
// A place without names, with more than 255, a name (or county name) empty, longer than 80 bytes,
// holding a NUL or of a language above 51, a postcode (or SPLC) empty, longer than 9 bytes or holding a NUL, an
// area it names that is not declared, or a time zone that is no whole quarter hour within 14 hours.
constexpr int kBadPlace = -20;
// An area id of 0 or declared twice, or a link of an area that does not exist.
constexpr int kBadArea = -21;
// A declared postcode text as a place's may not be, or of a state above 255.
constexpr int kBadPostcode = -22;
// More than 65535 county name records (the city record holds their first in 16 bits).
constexpr int kTooManyCounties = -23;
constexpr int kWriteFailed = -24;
} // namespace CityFilesResult

// How the data set's readers compare names: with the sanitize flags the geocoder reduces UTF-8 names
// to 8-bit text before it compares them, and the sorted files must follow the same order.
struct CityFileOptions {
    bool sanitizeCities = true;
    bool sanitizeZips = true;
};

struct MapSetCityFiles {
    // cities folder
    std::vector<uint8_t> cities, level0Index, level1Index, names, nameIndex, sortedNames, postcodes;
    std::vector<uint8_t> cityAreas, areaGrids, areaCities, timeZones, countyNames, countyIndex, splcs;
    std::vector<uint8_t> stateSortedNames, stateIndex;
    std::vector<uint8_t> level1Towns; // citiesb.gst
    // The large-city list the map draws far out, and its names.
    std::vector<uint8_t> largeCities, largeNames, largeNameIndex;
    // data folder
    std::vector<uint8_t> postcodePoints, postcodeBuckets, postcodeBoxes;

    bool Empty() const { return cities.empty(); }
};

// The time-zone byte of an offset in minutes east of UTC (kRoadNoTimeZone: 0, no zone).
uint8_t CityTimeZoneByte(int16_t minutesEast);

int BuildCityFiles(const RoadNetwork& network, const MapSetLayout& layout, const CityFileOptions& options,
                   MapSetCityFiles* out);

// root/<code>/[<subfolder>/]cities/ with a trailing '/'.
std::string MapSetCitiesFolder(const std::string& root, const MapSetFileOptions& options);
// Makes the cities folder when missing and writes the files; nothing for empty files.
int WriteCityFiles(const std::string& citiesFolder, const std::string& dataFolder, const MapSetCityFiles& files);
