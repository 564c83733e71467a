// What a POI search hands every set it asks: the parameters (POISearchParams, which the search over all
// sets owns and the sets read), the list the set appends its records to, the areas and type codes to
// look in, what to fill, the cell-summary caches and the progress. The set answers how many records it
// appended.
//
// One request is used by one thread at a time: the searching thread, holding the set's lock.
#pragma once

#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "dqorutil/CPtrArray.h"
#include "dqorutil/CWideString.h"

class GridInfoCacheOwner;
class ProgressHandle;

// Name match modes.
constexpr int32_t kPOIMatchPrefixWithBuckets = 0; // begins with the query; the bucket test first
constexpr int32_t kPOIMatchAnywhere = 1;          // the query anywhere in the name
// Any other mode: begins with the query, without the bucket test.

struct POISearchParams {
    CWideString query;
    int32_t matchMode = kPOIMatchAnywhere;
    int32_t setTypeFilter = 0;
    int32_t centreX = 0, centreY = 0;
    int32_t originX = 0, originY = 0;
    double radius = 0.0;
    uint8_t radiusOn = 1;
    uint8_t detailFlag = 1;
    int32_t stateFilter = 0;
    int32_t radiusRejects = 0;
    uint8_t reportProgress = 1;

    // 1 when the two would search differently: the radius and its rejects are left out, so that a
    // search that widened can be reused for the same query.
    static int Differs(const POISearchParams& a, const POISearchParams& b);
};

// A stretch of POI indexes.
struct POIRun {
    int32_t first = 0;
    int32_t count = 0;
};

struct POISearchRequest {
    CPtrArray* results = nullptr;
    const CDynArray<uint32_t>* areas = nullptr;     // null or empty: every cell
    const CDynArray<uint16_t>* typeCodes = nullptr; // null or empty: every code
    uint8_t fillDetails = 0;
    uint8_t wantName = 0;
    uint8_t wantDistance = 0;
    POISearchParams* params = nullptr;
    GridInfoCacheOwner* cacheOwner = nullptr;
    ProgressHandle* progress = nullptr;
};

// Distances not measured.
constexpr double kPOINoDistance = 4294967295.0;
// Micro-degrees of latitude per mile.
constexpr double kPOIMicroDegreesPerMile = 14482.937340136432;

// Whether (x, y) lies within `miles` of the centre: a box first (wider towards the poles, as a degree
// of longitude shrinks), then the great-circle distance, which goes to *distance when computed
// (kPOINoDistance otherwise).
bool POISearch_InRadius(int32_t x, int32_t y, int32_t cx, int32_t cy, double miles, double* distance);
