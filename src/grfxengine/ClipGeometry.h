// Integer geometry before drawing: polygons and segments clipped to a rectangle, the containment test,
// the arrowhead triangle at the end of a route line and relative outline templates turned into points.
// Pure functions. Rectangles here include all four edges. Inputs are map geometry projected to the
// screen: any 32-bit values, repeated points, degenerate edges; every clip answers inside the
// rectangle or nothing, and ends.
#pragma once

#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "dqorutil/Rect.h"

// Which edge a pass keeps: 0 right (x <= value), 1 bottom (y <= value), 2 left (x >= value), 3 top
// (y >= value).
enum ClipEdge : int32_t { kClipRight = 0, kClipBottom = 1, kClipLeft = 2, kClipTop = 3 };

struct Segment {
    int32_t x0, y0, x1, y1;
};

// Sutherland-Hodgman against the four edges; the destination gets the clipped polygon. The point
// count, 0 when nothing remains (fewer than three points, or memory ran out).
int32_t ClipPolygonToRect(const CDynArray<RectPoint>& source, CDynArray<RectPoint>* destination, const Rect& rect);
// One pass; false (destination empty) for fewer than three points or a failed append.
bool ClipPolygonEdge(const CDynArray<RectPoint>& source, CDynArray<RectPoint>* destination, ClipEdge edge,
                     int32_t value);
// Where a -> b crosses the edge, rounded to the nearest, halves away from zero.
void IntersectEdge(const RectPoint& a, const RectPoint& b, RectPoint* out, ClipEdge edge, int32_t value);

// Cohen-Sutherland in integers: true when part of the segment lies in the rectangle, whose ends are
// then moved onto it. A segment that only touches a corner or runs along an edge is rejected. Each
// round puts an end on an edge; a segment not settled after eight rounds is rejected.
bool ClipSegmentToRect(int32_t* x0, int32_t* y0, int32_t* x1, int32_t* y1, const Rect& rect);
bool SegmentInsideRect(const Rect& rect, const Segment& segment);

// The triangle beyond the segment's end: base centred on the end, half-width S across it, tip 2S
// beyond. k: the horizontal scale in 1/1024; squaredSize: S^2. False for a zero direction or k 0.
bool ArrowheadTriangle(const Segment& segment, RectPoint out[3], int32_t k, int64_t squaredSize);

// Running sums of the steps (percent of width and height, y up) from the origin, floored.
void PercentPathToPoints(const RectPoint* steps, RectPoint* out, int32_t count, int32_t width, int32_t height,
                         const RectPoint& origin);
