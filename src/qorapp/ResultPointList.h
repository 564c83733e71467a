// A list of positioned results, as the map's numbered-point layer and the result screens read it (the
// local-search and fuel-price clients hold one each).
#pragma once

#include <cstdint>

#include "dqorutil/CWideString.h"
#include "dqorutil/Rect.h"

struct StopRecord;

struct ResultPoint {
    int32_t x = 0; // longitude, micro-degrees
    int32_t y = 0; // latitude, micro-degrees
};

class ResultPointList {
public:
    // What the clients answer to both flag queries.
    static constexpr uint32_t kResultFlags = 0x02000000;

    virtual ~ResultPointList() = default;
    // {0, 0} for an index outside the list or an item without a usable position.
    virtual ResultPoint GetLatLongAt(int32_t index) = 0;
    virtual int32_t GetCount() = 0;
    virtual int32_t GetSelected() = 0;
    // Stores the index when it lies in the list.
    virtual bool SetSelected(int32_t index) = 0;
    virtual void OnListReplaced() {}
    virtual void OnListCleared() {}
    virtual uint32_t GetFlags() { return kResultFlags; }
    virtual uint32_t GetDrawFlags() { return kResultFlags; }

    // Distances from the current position (1) or from the search centre (0).
    uint8_t aroundCurrentPosition = 1;
};

// The map rectangle (left = west, top = south, right = east, bottom = north, micro-degrees) around
// results first..last: widened by 3000 micro-degrees on every side after the first point, with the
// current position when the list measures from it, then scaled by 1.2 about its centre. 1.
int ResultPointList_GetExtent(ResultPointList& list, Rect* rect, int32_t first, int32_t last);

// The distance from the reference point (the current position when the list measures from it and
// one is known, else the centre) to the point, "%.1f km" with a current trip and User Settings\DistUnits
// 1, else "%.1f mi".
CWideString ResultPointList_DistanceText(const ResultPointList& list, int32_t centreLongitude,
                                         int32_t centreLatitude, int32_t longitude, int32_t latitude);
// Whether distances read in kilometres (a current trip and DistUnits 1).
bool ResultPointList_Kilometres();
// The distance in the unit above.
double ResultPointList_Distance(const ResultPointList& list, int32_t centreLongitude, int32_t centreLatitude,
                                int32_t longitude, int32_t latitude);

// A chosen result as a stop: its position and name (title in UTF-8), then, for a result with a real
// position, the road it lies on and its city and state. A failed step is logged under the category
// and leaves what was filled so far.
void ResultPointList_FillStop(int32_t categoryId, StopRecord* stop, int32_t latitude, int32_t longitude,
                              const char* title, bool hasPosition);
