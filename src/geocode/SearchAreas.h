// The search areas of a place: the grid ids of level 0 (and of the city's level) to search for its
// streets, nearest to the place first, and the sorted postcodes the address may carry, from the
// candidate places of a search (StopRecords with city, county, state, postcode, grid and size class),
// their cities' grids and the boxes of their postcodes (zipbbs.dat); and the fixed square around a
// coordinate.
//
// The grid indexes are the Grid module's unless given. No state, no locks.
#pragma once

#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/OwnedPtrArray.h"
#include "dqorutil/StopRecord.h"
#include "grid/GridIndex.h"

class DataFileRegistry;

// A postcode of the postcode list: at most 9 characters, NUL-terminated and zero-padded.
struct PostcodeText {
    static constexpr uint32_t kBytes = 10;
    char text[kBytes];
};

// Half the side of the square around a coordinate, micro-degrees.
constexpr int32_t kSearchSquareHalfSide = 2172;

struct SearchAreaSources {
    GridIndexSet* indexes = nullptr; // null: the Grid module's
    DataFileRegistry* registry = nullptr;
    GridIndexSet* Indexes() const;
};

int32_t Geo_CollectSearchGrids(const OwnedPtrArray<StopRecord>& stops, const char* countryName,
                               CDynArray<PostcodeText>& postcodesOut, CDynArray<uint32_t>& gridsOut,
                               bool postcodeFirst, const SearchAreaSources& sources = {});
int32_t Geo_CollectStopGrids(const char16_t* city, const char16_t* county, int32_t stateCodeA, int32_t stateCodeB,
                             const char16_t* postcode, int32_t grid, int8_t sizeClass,
                             CDynArray<PostcodeText>& postcodesOut, CDynArray<uint32_t>& gridsOut, bool postcodeFirst,
                             const SearchAreaSources& sources = {});
int32_t Geo_MergeSearchGrids(int32_t cityGrid, int8_t sizeClass, const OwnedPtrArray<CWideString>& postcodeStrings,
                             CDynArray<PostcodeText>& postcodesOut, CDynArray<uint32_t>& gridsOut, int32_t stateCode,
                             const SearchAreaSources& sources = {});
// Widens the rectangle {x1, y1, x2, y2} to the least side of a city of its size class.
void Geo_WidenCityRect(int8_t sizeClass, GridRect* rect);
int32_t Geo_GridsNearPoint(int32_t x, int32_t y, CDynArray<uint32_t>& gridsOut, GridRect* rectOut = nullptr,
                           const SearchAreaSources& sources = {});
