// Resampling of 16-bit RGB565 pictures through a 3 x 3 transform with bilinear filtering and
// anti-aliased edges over black: what the icon makers use to scale a user's picture into a cell and to
// shear it for the tilted map icon. Both routines work on plain pixel buffers in the engine's surface
// layout: rows of the width rounded up to even, as many rows as the height rounded up to even.
//
// The transform maps each destination point to the source point it samples:
// (x, y) -> ((sx x + shx y + tx) / d, (shy x + sy y + ty) / d), d = w0 x + w1 y + w2, its nine values in
// the order sx, shy, w0, shx, sy, w1, tx, ty, w2.
//
// Threads: none of their own; every call allocates its own working buffers.
#pragma once

#include <cstdint>

namespace AffineImage {
constexpr int32_t kOk = 0;
constexpr int32_t kNoMemory = -1;
// Below this the scale terms or w2 count as zero and nothing is drawn.
constexpr double kDegenerate = 1e-14;
constexpr uint32_t kTerms = 9;
constexpr uint32_t kOutlinePoints = 4;
} // namespace AffineImage

// The row length and row count of a buffer for a picture of that size.
inline int32_t AffineImage_Even(int32_t n) {
    return n + (n % 2);
}

// outline: four (x, y) points in source coordinates, the part drawn; null: the whole source.
// 0, or -1 (destination untouched) when a working buffer cannot be had.
int32_t TransformImage(const uint16_t* source, int32_t sourceWidth, int32_t sourceHeight,
                       uint16_t* destination, int32_t destinationWidth, int32_t destinationHeight,
                       const double transform[9], const double* outline);
// The scale transform (source over destination in each direction) over the whole destination.
int32_t ScaleImage(const uint16_t* source, int32_t sourceWidth, int32_t sourceHeight, uint16_t* destination,
                   int32_t destinationWidth, int32_t destinationHeight, double scaleX, double scaleY);
