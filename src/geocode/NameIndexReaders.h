// The geocoder's readers of the name indexes of the city folder and LRGridDir: the bisections over the
// sorted postcode files (cities.zst, splcs.dat, canposts.dat {12-byte text, u32 city}; postcode.dat
// {2 bytes, 10-byte text, x, y, grid, link}; zipbbs.dat {10-byte text, state byte, ..., x1 y1 x2 y2}), the
// city-name index (CityFileSet::FindFirstPrefix, data/CityFiles.h), and the look-ups built on them:
// postcode lists and look-ups, time zones, the city-link tables (cities.ast {city, area}, cities.agt
// {area, grid}, cities.act {area, city, word}) and the grids and postcodes of a named city.
//
// Postcodes compare as CompareUtf8Aware with the Geo module's SanitizeZips flag (blanks skipped, upper
// case; prefix mode: the stored text begins with the key); names as CityFiles::CompareNames with the
// SanitizeCities flag. The FindFirst searches work on record files their caller holds; the other
// operations make their own for the call. Every file is from the medium: a record that cannot be read
// ends a bisection with -1 and a walk where it stands, and no text is read beyond its record.
// No state, no locks: the caller's thread.
#pragma once

#include <cstdint>

#include "data/CityFiles.h"
#include "data/RecordFile.h"
#include "dqorutil/CDynArray.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/OwnedPtrArray.h"
#include "dqorutil/StopRecord.h"

class DataFileRegistry;
class ProgressHandle;
class CityFileSet;

namespace GeoFiles {
constexpr int32_t kCityPostcodes = 11; // cities.zst
constexpr int32_t kCityAreas = 14;     // cities.ast
constexpr int32_t kAreaGrids = 15;     // cities.agt
constexpr int32_t kAreaCities = 16;    // cities.act
constexpr int32_t kTimeZones = 17;     // cities.tmz
constexpr int32_t kSplcs = 26;         // splcs.dat
constexpr int32_t kCanadaPosts = 27;   // canposts.dat
constexpr int32_t kPostcodeBoxes = 33; // zipbbs.dat
constexpr int32_t kPostcodePoints = 42; // postcode.dat
constexpr int32_t kPostcodeBuckets = 43; // postcode.lup
} // namespace GeoFiles

constexpr int32_t kGeoNotFound = -1;
// Postcode texts: the 16-byte records hold 12 bytes, postcode.dat 10, zipbbs.dat 10.
constexpr uint32_t kTextRecordTextBytes = 12;
constexpr uint32_t kPointTextAt = 2;
constexpr uint32_t kPointTextBytes = 10;
constexpr uint32_t kBoxTextBytes = 10;
constexpr uint32_t kBoxStateAt = 10;
constexpr uint32_t kBoxCornersAt = 20;
constexpr int32_t kNoBox = 0x7FFFFFFF;
// A cities.tmz byte that cannot be read.
constexpr float kNoTimeZone = 14.0f;

namespace TextIndexFile {
// The lowest record in [lo, hi) whose text begins with the key (prefix mode); -1 when none.
int32_t FindFirst(RecordFile<16>& file, const char* key, int32_t keyLength, int32_t lo, int32_t hi);
} // namespace TextIndexFile
namespace PostcodeFile {
int32_t FindFirst(RecordFile<28>& file, const char* key, int32_t keyLength, int32_t lo, int32_t hi);
} // namespace PostcodeFile
namespace ZipBoxFile {
// With a state of 1 or more: the first record from the run's start on with that state byte whose text
// still begins with the key.
int32_t FindFirst(RecordFile<36>& file, const char* key, int32_t keyLength, int32_t lo, int32_t hi, int32_t state);
} // namespace ZipBoxFile

// Whoever may stop a long listing: a query asked (6, 0, 0), non-zero meaning stop; else a progress
// object's cancel flag.
struct GeoCancel {
    int (*query)(int, int, int) = nullptr;
    ProgressHandle* progress = nullptr;
    bool Cancelled() const;
};

// Appends up to maxCount postcode points beginning with text (Type 8, Glyph 2); the count appended.
int32_t Geo_ListPostcodes(OwnedPtrArray<StopRecord>& list, const char* text, int32_t maxCount,
                          const GeoCancel& cancel = {}, DataFileRegistry* registry = nullptr);

// The city, state, county, point, size class and time zone of a postcode (state 0: any); with a city
// name, the city of that name among the postcode's is preferred. 1 found, 0 not; outputs may be null.
int Geo_LookupPostcode(const char* postcode, char* cityOut, int32_t citySize, char* stateOut, int32_t stateSize,
                       char* countyOut, int32_t countySize, int32_t* longitudeOut, int32_t* latitudeOut,
                       int32_t state, const char* cityName, int8_t* sizeClassOut, float* timeZoneOut,
                       DataFileRegistry* registry = nullptr);
// With the city name first, then (when a name was given and nothing was found) without it.
int Geo_LookupPostcodeCity(const char* postcode, char* cityOut, int32_t citySize, char* stateOut,
                           int32_t stateSize, char* countyOut, int32_t countySize, int32_t* longitudeOut,
                           int32_t* latitudeOut, int32_t state, const char* cityName, int8_t* sizeClassOut,
                           float* timeZoneOut, DataFileRegistry* registry = nullptr);
// Wide texts: city 32, state 4, county 32 characters.
int Geo_LookupPostcodeW(const char16_t* postcode, char16_t* cityOut, char16_t* stateOut, char16_t* countyOut,
                        int32_t* longitudeOut, int32_t* latitudeOut, int32_t state, const char16_t* cityName,
                        DataFileRegistry* registry = nullptr);
// The time zone of cities.tmz record index (hours west of UTC); 14.0 when it cannot be read.
float Geo_GetTimeZone(int32_t index, DataFileRegistry* registry = nullptr);
// The grid of the city of a postcode (first 11 characters); -1 when none.
int32_t Geo_FindPostcodeGrid(int32_t state, const char16_t* postcode, DataFileRegistry* registry = nullptr);
// "Geocoding\UseCityLink" and a cities.ast with records.
bool Geo_UseCityLink(DataFileRegistry* registry = nullptr);
// A cities.ast with records (the second half of the above).
bool Geo_HasCityAreas(DataFileRegistry* registry = nullptr);
// The area ids of every city of exactly that name (state 0 or below: any; county empty: any), sorted
// and unique; the count.
int32_t Geo_FindCityAreas(int32_t state, const char* cityName, const char* countyName, CDynArray<uint32_t>& areasOut,
                          DataFileRegistry* registry = nullptr);
int32_t Geo_GetAreaGrids(uint32_t area, CDynArray<uint32_t>& gridsOut, DataFileRegistry* registry = nullptr);
int32_t Geo_AreasToGrids(const CDynArray<uint32_t>& areas, CDynArray<uint32_t>& gridsOut,
                         DataFileRegistry* registry = nullptr);
struct CityActEntry {
    uint32_t area;
    uint32_t city;
    uint32_t word;
};
int32_t Geo_GetCityActEntries(uint32_t key, CDynArray<CityActEntry>& out, DataFileRegistry* registry = nullptr);
// The grid of a named city (the one given, else the first city's), the largest size class in that
// grid and the main postcodes of all cities of the name (added to postcodesOut unless there); -1 none.
int32_t Geo_FindCityGrids(int32_t state, const char* cityName, const char* countyName, int8_t* sizeClassInOut,
                          int32_t grid, OwnedPtrArray<CWideString>& postcodesOut, DataFileRegistry* registry = nullptr);
int32_t Geo_FindCityGridsW(int32_t state, const char16_t* cityName, const char16_t* countyName,
                           int8_t* sizeClassInOut, int32_t grid, OwnedPtrArray<CWideString>& postcodesOut,
                           DataFileRegistry* registry = nullptr);
// Ascending (unsigned), each value once.
void Geo_SortUnique(CDynArray<uint32_t>& values);
// At most size - 1 bytes of the UTF-8 text, ending on a whole character, and a terminator; nothing for a
// null out or a size below 1.
void Geo_CopyText(char* out, int32_t size, const char* text, uint32_t length);
// The state text of a state code: its abbreviation (state 0: empty).
void Geo_StateText(int32_t state, char* out, int32_t size);
