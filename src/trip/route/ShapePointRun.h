// The shape points of a stretch of route gathered segment after segment into one polyline, with its
// bounding rectangle, so that a caller can test quickly whether something lies near the stretch.
// Consecutive segments share their end points; the run keeps the shared point once.
//
// A run belongs to its caller (no lock). Storage comes from the program heap; when it cannot grow,
// AppendRange appends nothing and answers first, so a caller never reads points that are not there.
#pragma once

#include <climits>
#include <cstdint>

#include "trip/route/RouteSegment.h"

class ShapePointRun {
public:
    static constexpr uint32_t kGrowBy = 512; // points
    static constexpr int32_t kEmptyMin = INT_MAX;
    static constexpr int32_t kEmptyMax = INT_MIN;

    ShapePointRun() { Init(); }
    ~ShapePointRun() { Free(); }
    ShapePointRun(const ShapePointRun&) = delete;
    ShapePointRun& operator=(const ShapePointRun&) = delete;

    // Empty rectangle (minimums INT_MAX, maximums INT_MIN), no points, room for kGrowBy points.
    void Init();
    // Appends points[first..last]; a first point equal to the last stored one is not stored again.
    // last + 1, or first when last < first or the storage could not grow (nothing appended then).
    int32_t AppendRange(const RoutePoint* points, int32_t first, int32_t last);
    void Free();

    uint32_t Count() const { return m_count; }
    uint32_t Capacity() const { return m_capacity; }
    const RoutePoint* Points() const { return m_points; }
    int32_t MinX() const { return m_minX; }
    int32_t MinY() const { return m_minY; }
    int32_t MaxX() const { return m_maxX; }
    int32_t MaxY() const { return m_maxY; }

private:
    bool Reserve(uint32_t needed);
    void Widen(RoutePoint p);

    int32_t m_minX = kEmptyMin;
    int32_t m_minY = kEmptyMin;
    int32_t m_maxX = kEmptyMax;
    int32_t m_maxY = kEmptyMax;
    uint32_t m_count = 0;
    uint32_t m_capacity = 0;
    uint32_t m_growBy = kGrowBy;
    RoutePoint* m_points = nullptr;
};
