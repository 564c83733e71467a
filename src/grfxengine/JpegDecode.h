// JPEG pictures decoded from memory into a surface, through the IJG library with a memory source of
// our own. Big pictures are scaled down while decoding (wider than 1000 pixels to 1/8, than 500 to
// 1/4, than 200 to 1/2), so a photo never costs more than a screenful or so of pixels.
//
// Data cut short still decodes: the source supplies an end-of-image marker once the bytes run out,
// and neither its refill nor its skip ever leaves the caller's bytes. Failures are results; the surface
// is created only once the picture has been read far enough to know its size, and a failure before
// the last row leaves it as it was whenever the library stops before that point.
#pragma once

#include <cstdint>

class Surface;

// The two bytes every JPEG starts with.
constexpr uint8_t kJpegMarker0 = 0xFF;
constexpr uint8_t kJpegMarker1 = 0xD8;

// 0, the surface's failing Create result, or kSurfaceBadImage when the library refuses the data.
int DecodeJpeg(Surface* surface, const uint8_t* data, uint32_t bytes);
