// The geometry of one road link: its polyline of micro-degree points from the from node to the to
// node (Node Coords, Link Base, Link Shape, Shape Points), optionally smoothed, and the measurements
// of polylines the rest of the program uses: length, the point at a fraction of the length, and the
// offset normals that road outlines are drawn with.
//
// The forms by grid id open the grid through the grid data manager; the forms taking a GridRef read
// a grid the caller holds. No state and no locks of their own: any thread may ask. A missing grid or a
// link index beyond Link Base answers 0 and leaves the caller's array as it was.
#pragma once

#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "dqorutil/GeoMath.h"
#include "grid/GridRef.h"
#include "grid/LinkShapeRecord.h"
#include "grid/ShapePointRecord.h"

class SplineSmoother;

// The polyline of a link into `points` (its content replaced): the from node, the intermediate
// points (16-bit steps), the to node. With a smoother given and more than two points the result is
// smoothed. The number of points, or 0 (points untouched) when the grid has no data or the link is
// not below the number of Link Base rows.
uint32_t Link_GetShapePoints(CDynArray<GeoPoint>& points, const GridRef& grid, int32_t link,
                             const SplineSmoother* smoother);
// smooth: through the Link module's smoother.
uint32_t Link_GetShapePoints(CDynArray<GeoPoint>& points, uint32_t gridId, int32_t link, bool smooth);

// The decoding step: count + 2 points from the record's run of steps. The number of points.
uint32_t Link_DecodeShape(CDynArray<GeoPoint>& points, GeoPoint from, GeoPoint to, const LinkShapeRecord& shape,
                          const ShapePointsView& steps);

// The link's unsmoothed polyline (the array resized to its count). 0 when the grid lacks Link Base
// or Node Coords.
int Link_GetPolyline(const GridRef& grid, int32_t link, CDynArray<GeoPoint>& points);
int Link_GetPolyline(uint32_t gridId, int32_t link, CDynArray<GeoPoint>& points);

// Sum of the GeoOffset miles between consecutive points; 0 for fewer than two.
double Polyline_Length(const CDynArray<GeoPoint>& points);

// The point at a fraction (clamped to 0..1) of the polyline's measured length, each coordinate step
// rounded half away from zero; the segment holding it into the optional outputs. (0, 0) for fewer
// than two points.
GeoPoint Polyline_PointAtFraction(const CDynArray<GeoPoint>& points, double fraction, GeoPoint* segStart = nullptr,
                                  GeoPoint* segEnd = nullptr);
// The same on the link's unsmoothed polyline.
GeoPoint Link_PointAtFraction(uint32_t gridId, int32_t link, double fraction, GeoPoint* segStart = nullptr,
                              GeoPoint* segEnd = nullptr);

// The offset normal of the segment a-b, `length` long, with a latitude scale in 1/1024 (x spans are
// that much shorter than y spans). 1, or 0 when a equals b (normal untouched).
int SegmentNormal(GeoPoint* normal, GeoPoint a, GeoPoint b, int32_t length, int32_t latScale);
// Normals of each segment into normals[i - 1]; repeated points are removed from `points`; the normals'
// count becomes the points' count and the last normal is (-1, -1). Answers -1.
int Polyline_SegmentNormals(CDynArray<GeoPoint>& points, CDynArray<GeoPoint>& normals, int32_t length,
                            int32_t latScale);
