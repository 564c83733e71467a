// The geometry of the guidance pictures' thick arrows: the quad around a shaft segment, the chevron
// head, rotations by a direction and points given by radius and angle. All coordinates are 26.6 fixed
// point; angles are degrees counter-clockwise from +x with y up, so on the screen (y down) 90 points
// upward. Values are worked out in doubles and truncated toward zero when they become coordinates.
// Pure functions; no input divides by zero (a zero-length segment, a head along a zero vector).
#pragma once

#include <cstdint>

#include "dqorutil/Rect.h"

struct ArrowMatrix {
    double m[2][2];
};

// The rectangle of width 2w around the segment: (x0, y0) side first, then (x1, y1).
void SegmentQuad(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t w, RectPoint out[4]);

// A V-shaped head at the tip opening toward +y, half angle u degrees, arms of length c. t = 0: three
// points (end of arm A, tip, end of arm B); t > 0: six points of a chevron whose arms are 2t thick.
// The point count.
int32_t ArrowHead(const RectPoint& tip, double u, int32_t t, int32_t c, RectPoint out[6]);

// The rotation that turns +y into the direction (dx, dy).
ArrowMatrix RotationFromDirection(int32_t dx, int32_t dy);
void RotatePoints(const ArrowMatrix& matrix, RectPoint* points, int32_t count);

// (cx + r cos a, cy - r sin a), each product truncated before it is added.
RectPoint PolarPoint(int32_t r, double a, const RectPoint& centre);
