// How the blits walk their pixels: a destination and a source start, the steps along a run and
// between runs, in the memory order of the destination. Shared by the copy blit and its colour
// effects; not part of the library's interface.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "grfxengine/displaylib/DlSurface.h"

struct DlRunPair {
    uint16_t* destination = nullptr;
    const uint16_t* source = nullptr;
    ptrdiff_t destinationAlong = 0;
    ptrdiff_t sourceAlong = 0;
    ptrdiff_t destinationBetween = 0;
    ptrdiff_t sourceBetween = 0;
    int64_t length = 0;
    int64_t count = 0;

    // Both runs step forward one pixel at a time, so a run is a block of memory.
    bool Contiguous() const { return destinationAlong == 1 && sourceAlong == 1; }

    // fn(destination pixel, source value) for every pixel pair.
    template <class Fn> void ForEach(Fn&& fn) const {
        for (int64_t r = 0; r < count; ++r) {
            uint16_t* d = destination + r * destinationBetween;
            const uint16_t* s = source + r * sourceBetween;
            if (Contiguous()) {
                for (int64_t i = 0; i < length; ++i)
                    fn(d[i], s[i]);
            } else {
                for (int64_t i = 0; i < length; ++i)
                    fn(d[i * destinationAlong], s[i * sourceAlong]);
            }
        }
    }
};

// The colour-effect pass of CopyRect over its runs.
int32_t DlEffectPass(const DlRunPair& runs, uint32_t options, const DlBlitOptions* record, uint32_t sourceKeyColour);

// The unscaled blits' clip: the area (x, y, x + w, y + h) taken corner by corner (a negative size
// reaches back) is cut to the clip; false when nothing is left. On true, (x, y) is the clipped corner,
// w and h the clipped size, and movedX, movedY how far the area's left and top moved.
inline bool DlClipArea(const Rect& clip, int64_t& x, int64_t& y, int64_t& w, int64_t& h, int64_t& movedX,
                       int64_t& movedY) {
    const int64_t ax0 = std::min(x, x + w), ax1 = std::max(x, x + w);
    const int64_t ay0 = std::min(y, y + h), ay1 = std::max(y, y + h);
    const int64_t left = std::max<int64_t>(ax0, clip.left), right = std::min<int64_t>(ax1, clip.right);
    const int64_t top = std::max<int64_t>(ay0, clip.top), bottom = std::min<int64_t>(ay1, clip.bottom);
    if (right <= left || bottom <= top) return false;
    movedX = left - ax0;
    movedY = top - ay0;
    x = left;
    y = top;
    w = right - left;
    h = bottom - top;
    return true;
}

// Corners computed in 64 bits come back to the 32-bit rectangles of the interface without wrapping.
inline int32_t DlSaturate32(int64_t value) {
    if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return int32_t(value);
}
