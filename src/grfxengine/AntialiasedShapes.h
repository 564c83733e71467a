// The antialiased fills and thick lines of the bitmaps, in 26.6 fixed point, written once over the
// pixel layout. Each compares a squared (lines: linear) distance D of a pixel's corner from the shape
// with an inner and an outer threshold: inside the inner one the pixel takes the current pixel, beyond
// the outer one it is left, between them it is blended with an opacity falling linearly with D. Only
// pixels inside the fixed clip are touched; products that outgrow 32 bits are formed in 64.
#pragma once

#include <cstdint>

#include "dqorutil/Rect.h"
#include "grfxengine/PixelCursor.h"

namespace antialias {

template <class F>
int FillEllipse(PixelCursor& c, const Rect& clip, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                int32_t band);
template <class F>
int FillOval(PixelCursor& c, const Rect& clip, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t band);
template <class F>
int FillOvalCentred(PixelCursor& c, const Rect& clip, int32_t cx, int32_t cy, int32_t px, int32_t py,
                    int32_t band);
// A circle (faint = false) or a dot, whose core under an eighth of a pixel is drawn faint instead.
template <class F>
int FillDisc(PixelCursor& c, const Rect& clip, int32_t cx, int32_t cy, int32_t diameter, int32_t band,
             bool faint);
// x1 <= x2 is assumed (callers order the ends).
template <class F>
int ThickLine(PixelCursor& c, const Rect& clip, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t width,
              int32_t band);

} // namespace antialias
