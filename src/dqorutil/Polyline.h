// Nearest points on segments and polylines of micro-degree points. Nearness is the squared distance
// in the plane of raw micro-degrees, with no correction for latitude: the choice of nearest segment
// follows that planar measure. Only the along-the-line results are real distances (metres).
// Segment i of a polyline of n points runs from point i to point i + 1.
#pragma once

#include <cstdint>

#include "dqorutil/GeoMath.h"

// Starting best distance and the answer for a polyline of fewer than two points (1073741823 * 2^32).
constexpr double kNoNearestDistance = 4611686014132420608.0;

// Where the foot of the perpendicular from P falls on A-B: 0 at A, 1 at B, unclamped; 0 when A = B.
double SegmentParameter(int32_t ax, int32_t ay, int32_t bx, int32_t by, int32_t px, int32_t py);
// As SegmentParameter, and writes the nearest point of the segment (the foot, or the end it lies
// beyond). Returns t unclamped.
double ProjectToSegment(int32_t ax, int32_t ay, int32_t bx, int32_t by, int32_t px, int32_t py,
                        GeoPoint* nearest);
// Squared planar distance from P to the segment; writes the nearest point.
double NearestPointOnSegment(int32_t ax, int32_t ay, int32_t bx, int32_t by, int32_t px, int32_t py,
                             GeoPoint* nearest);

// The smallest squared distance over all segments, writing the nearest point. Ties keep the earlier
// segment. With fewer than two points: kNoNearestDistance, and nearest is left as it was.
double NearestSegment(const GeoPoint* points, int32_t n, int32_t px, int32_t py, GeoPoint* nearest);
// Index of the nearest segment (earlier wins ties) with its two ends, or -1 and (0, 0) ends.
int32_t NearestSegmentIndex(const GeoPoint* points, int32_t n, int32_t px, int32_t py, GeoPoint* segStart,
                            GeoPoint* segEnd);
// As NearestSegment, and also where along the line (metres, as a fraction of its length) the nearest
// point lies, and by how many metres the foot overran a segment end. The overrun is the smallest
// among the segments that were nearest in turn, so it is 0 once any segment held the foot inside.
double NearestPointOnPolyline(const GeoPoint* points, int32_t n, int32_t px, int32_t py, GeoPoint* nearest,
                              double* fraction, int32_t* beyondMetres);
