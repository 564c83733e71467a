// The street-list cache: the candidate list of a very large city (more than 20000 records) kept in a
// ".sgn" file of LRSaveDir, so that the next search of that city skips gathering. Only queries of
// Type 1 (a city) have one.
//
// The file is named by a hash of its key, never by the city's text: the key is the map data's version,
// the installed region's name, the city-link mode and the city's identity (name, state, county, its
// cities.dat record and its point), and the header repeats the whole key, so that a file of another
// city of the same name, of older map data or of another region is refused and the list gathered
// again. Layout (little-endian):
//   0  u32 version (15)
//   4  u16 n, then n bytes: the region name (of installed region 1; empty unless several are)
//      u8  city-link flag
//      u16 + bytes each: the data version, the city, the state, the county (UTF-8)
//      i32 cities.dat record of the city (-1 unknown), i32 longitude, i32 latitude
//   then 32 bytes per StreetMatch, in candidate order, to the end of the file.
// Every length is checked against the bytes there; a record whose cell is not one of the job's cells
// refuses the file. Reads and writes run on the preload worker; no lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "dqorutil/CDynArray.h"
#include "dqorutil/StopRecord.h"
#include "geocode/StreetMatch.h"

class StreetSearchJob;
struct GeoPlaceSources;

namespace StreetListCache {

constexpr uint32_t kVersion = 15;
constexpr uint32_t kMaxTextBytes = 255;
constexpr int32_t kPathBytes = 260;
constexpr int kModeRead = 1;
constexpr int kModeWrite = 2;
constexpr const char* kExtension = ".sgn";

struct Key {
    std::string dataVersion;
    std::string region;
    uint8_t cityLink = 0;
    std::string city;
    std::string state;
    std::string county;
    int32_t cityIndex = -1;
    int32_t longitude = 0;
    int32_t latitude = 0;
};

// The key of a query with the installed data (version, region, city link, the city's record).
Key KeyOf(const StopRecord& query, const GeoPlaceSources& sources);
// 64-bit FNV-1a over every field of the key.
uint64_t HashOf(const Key& key);

// The path of the query's file into pathOut ("<LRSaveDir><16 hex digits>.sgn"); 1 when there is one
// (a Type 1 query, a save folder, a path that fits), else 0 with an empty path. mode is kModeRead or
// kModeWrite; the file itself is opened by Read and Write.
int Open(const StopRecord& query, int mode, char* pathOut, int32_t pathOutSize,
         const GeoPlaceSources& sources);
// Fills job.matches from the file; 1 when it holds records, else 0 with matches empty.
int Read(StreetSearchJob& job, const StopRecord& query);
// Writes job.matches; a file that could not be written whole is deleted. 1 when written.
int Write(StreetSearchJob& job, const StopRecord& query);

// The file's bytes: the header of key, then the records.
void WriteImage(const Key& key, const CDynArray<StreetMatch>& matches, std::string& out);
// The records of an image whose header is key's and whose cells are all below cellCount; 1 with out
// filled, else 0 with out empty.
int ReadImage(const uint8_t* bytes, size_t size, const Key& key, uint32_t cellCount,
              CDynArray<StreetMatch>& out);

} // namespace StreetListCache
