// What the scaled blits share: 16.16 steps from one span to another and the clip of a stretched
// destination that moves its source rectangles with it. Not part of the library's interface.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "dqorutil/Rect.h"
#include "grfxengine/displaylib/DlBlitRuns.h"
#include "grfxengine/displaylib/DlPixel.h"

constexpr int64_t kDlFixedOne = 65536; // 16.16
constexpr int32_t kDlFixedShift = 16;

inline void DlNormalise(Rect& r) {
    if (r.right < r.left) std::swap(r.left, r.right);
    if (r.bottom < r.top) std::swap(r.top, r.bottom);
}

inline int64_t DlWidth(const Rect& r) {
    return int64_t(r.right) - r.left;
}

inline int64_t DlHeight(const Rect& r) {
    return int64_t(r.bottom) - r.top;
}

// trunc(source * 65536 / destination) in single precision, 0 for an empty destination (the blits
// check sizes before they draw). Float rounding may land a step just above the exact quotient, which
// would make the last destination pixel sample one past the source span; such a step is lowered.
inline int64_t DlStretchStep(int64_t source, int64_t destination) {
    if (destination == 0) return 0;
    int64_t step = int64_t(std::trunc(float(source) * float(kDlFixedOne) / float(destination)));
    if (source > 0 && destination > 0)
        while (step > 0 && (((destination - 1) * step) >> kDlFixedShift) >= source)
            --step;
    return step;
}


// The per-pixel write of the scaled blits: key colour skipped, solid colour instead of the source,
// opaque, half or weighted.
template <bool Key, bool Solid, class Op> struct DlPixelWriter {
    uint16_t key;
    uint16_t solid;
    uint32_t weight;
    void operator()(uint16_t& d, uint16_t s) const {
        const uint16_t written = Op::Apply(Solid ? solid : s, d, weight);
        d = (Key && s == key) ? d : written;
    }
};

template <class Op, class Pass>
void DlWithWriterOf(bool key, bool solid, uint16_t keyPixel, uint16_t solidPixel, uint32_t weight, Pass&& pass) {
    if (key && solid)
        pass(DlPixelWriter<true, true, Op>{keyPixel, solidPixel, weight});
    else if (key)
        pass(DlPixelWriter<true, false, Op>{keyPixel, solidPixel, weight});
    else if (solid)
        pass(DlPixelWriter<false, true, Op>{keyPixel, solidPixel, weight});
    else
        pass(DlPixelWriter<false, false, Op>{keyPixel, solidPixel, weight});
}

// Runs the pass with the writer for the mode; nothing for kSkip.
template <class Pass>
void DlWithWriter(const DlOpacity& mode, bool key, bool solid, uint16_t keyPixel, uint16_t solidPixel, Pass&& pass) {
    switch (mode.mode) {
    case DlMode::kOpaque:
        DlWithWriterOf<DlOpaqueOp>(key, solid, keyPixel, solidPixel, 0, pass);
        break;
    case DlMode::kHalf:
        DlWithWriterOf<DlHalfOp>(key, solid, keyPixel, solidPixel, 0, pass);
        break;
    case DlMode::kWeighted:
        DlWithWriterOf<DlWeightedOp>(key, solid, keyPixel, solidPixel, mode.weight, pass);
        break;
    case DlMode::kSkip:
        break;
    }
}

// The clip of a stretched blit. d is normalised and cut to the clip; the reference rectangle (whose
// span the steps map) and the other rectangle, if any, move and shrink by the same 16.16 amounts and
// stay inside what the caller gave; the steps are then taken afresh from the clipped rectangles.
// False when nothing of d is left.
inline bool DlStretchClip(const Rect& clip, Rect& d, Rect& reference, Rect* other, int64_t& xStep, int64_t& yStep) {
    DlNormalise(d);
    const int64_t dw = DlWidth(d), dh = DlHeight(d);
    if (dw <= 0 || dh <= 0) return false;
    const int64_t xs = (DlWidth(reference) * kDlFixedOne + kDlFixedOne / 2) / dw;
    const int64_t ys = (DlHeight(reference) * kDlFixedOne + kDlFixedOne / 2) / dh;
    const Rect whole = d;
    d.left = std::max(d.left, clip.left);
    d.top = std::max(d.top, clip.top);
    d.right = std::min(d.right, clip.right);
    d.bottom = std::min(d.bottom, clip.bottom);
    if (d.right <= d.left || d.bottom <= d.top) return false;
    auto follow = [&](Rect& r) {
        const Rect given = r;
        const int64_t l16 = int64_t(r.left) * kDlFixedOne + (int64_t(d.left) - whole.left) * xs;
        const int64_t t16 = int64_t(r.top) * kDlFixedOne + (int64_t(d.top) - whole.top) * ys;
        const int64_t left = l16 >> kDlFixedShift, top = t16 >> kDlFixedShift;
        // At least one source pixel, so an enlarged blit cut to a sliver still draws it.
        const int64_t right = std::max(left + 1, (l16 + DlWidth(d) * xs) >> kDlFixedShift);
        const int64_t bottom = std::max(top + 1, (t16 + DlHeight(d) * ys) >> kDlFixedShift);
        r.left = DlSaturate32(std::max<int64_t>(left, given.left));
        r.top = DlSaturate32(std::max<int64_t>(top, given.top));
        r.right = DlSaturate32(std::min<int64_t>(right, given.right));
        r.bottom = DlSaturate32(std::min<int64_t>(bottom, given.bottom));
    };
    follow(reference);
    if (other != nullptr) follow(*other);
    xStep = DlStretchStep(DlWidth(reference), DlWidth(d));
    yStep = DlStretchStep(DlHeight(reference), DlHeight(d));
    return true;
}
