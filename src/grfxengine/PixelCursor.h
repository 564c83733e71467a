// The record every pixel loop works on: where pixel (0, 0) lies and how to step from it. Pixel (x, y)
// is at origin + x * xStep + y * yStep (in pixels); either step may be negative or a whole row, which
// is how rotated and bottom-up frame buffers are addressed, so no loop may assume rows run forward.
#pragma once

#include <cstddef>
#include <cstdint>

struct PixelCursor {
    uint16_t* origin;  // null while the surface has no pixels
    uint16_t* working; // set by an operation to its first pixel, advanced by the loops
    int32_t xStep;
    int32_t yStep;
    uint32_t colour;    // 0x00BBGGRR as last given to SetColor
    uint16_t pixel;     // colour in the surface's layout
    int32_t opacity;    // constant opacity 0-254 of the operation in progress
    uint16_t key;       // transparent pixel of key-colour copies
    uint16_t secondKey; // always set together with key

    uint16_t* At(int32_t x, int32_t y) const {
        return origin + std::ptrdiff_t(x) * xStep + std::ptrdiff_t(y) * yStep;
    }
};
