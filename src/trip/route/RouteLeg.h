// The route of one leg of a trip: its two stops, the search levels that produced it (kept so that a
// later search can re-use them), the segments in driving order from the start stop to the end stop,
// the shape points, and the leg's distance (thousandths of a mile) and time (thousandths of an hour),
// both -1 while the leg has no route. A leg is owned by its trip's leg list and lives on the UI thread;
// it holds no lock of its own.
//
// This header holds the leg's record and the accessors the trip itself needs; the route calculation
// fills it in.
#pragma once

#include <climits>
#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "dqorutil/StopRecord.h"
#include "trip/RecordArrays.h"
#include "trip/route/RouteSegment.h"

class RouteLeg {
public:
    static constexpr int32_t kNoRoute = -1;
    static constexpr int32_t kShapeCurrent = INT_MAX;
    static constexpr uint32_t kShapePointGrowBy = 200;
    static constexpr uint32_t kChangedPointGrowBy = 8;
    static constexpr uint32_t kSavedGridGrowBy = 50;
    // Statuses of the search levels, in level order.
    static constexpr int32_t kLevelRising = 1;
    static constexpr int32_t kLevelFalling = 2;

    // Either stop may be null: it then stays as ResetStopRecord leaves it.
    RouteLeg(const StopRecord* start, const StopRecord* end);
    ~RouteLeg() = default;
    RouteLeg(const RouteLeg&) = delete;
    RouteLeg& operator=(const RouteLeg&) = delete;

    // The segment count; *first is the first segment, or a zeroed default segment when there is none.
    uint32_t GetSegments(const RouteSegment** first) const;
    // One {grid id, link, 1, 0, 0} per segment, in segment order, appended to the list.
    void CollectLinkRefs(LinkRefList& out) const;
    // With merge, a segment equal to the last one in grid, link, direction, positions and M2M is not
    // added again. The new count, or CDynArray::kFailed.
    uint32_t AppendSegment(const RouteSegment& segment, bool merge);

    StopRecord startStop;
    StopRecord endStop;
    int32_t rootLongitude = 0;
    int32_t rootLatitude = 0;
    uint8_t directionsStale = 1;
    int32_t shapeRebuildIndex = kShapeCurrent;
    int32_t distance = kNoRoute;
    int32_t time = kNoRoute;
    uint8_t retryFlag = 0;
    uint32_t lowestLevel = 0;
    StatusArray levelStatuses;
    SearchLevelArray searchLevels;
    RouteSegmentList segments{kLegSegmentGrowBy};
    CDynArray<RoutePoint> shapePoints{kShapePointGrowBy};
    CDynArray<RoutePoint> changedPoints{kChangedPointGrowBy};
    int32_t savedLevel = INT_MAX;
    CDynArray<int32_t> savedGridList{kSavedGridGrowBy};
};
