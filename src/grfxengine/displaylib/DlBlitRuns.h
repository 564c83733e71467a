// How the blits walk their pixels: a destination and a source start, the steps along a run and
// between runs, in the memory order of the destination. Shared by the copy blit and its colour
// effects; not part of the library's interface.
#pragma once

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

// Corners computed in 64 bits come back to the 32-bit rectangles of the interface without wrapping.
inline int32_t DlSaturate32(int64_t value) {
    if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return int32_t(value);
}
