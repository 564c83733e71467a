// The inner loops of the 16-bit bitmaps: the 5-bit blend, rectangle fills (opaque and at a constant
// opacity) and fills through an alpha mask. Each loop is written once over the field masks of its
// format and follows the cursors' steps, whatever their sign or size; rows whose x step is 1 take a
// contiguous path the compiler can vectorise, with the same arithmetic.
//
// Opacities: every blend runs at a 5-bit a5 (31 = source, 0 = destination). An 8-bit constant
// opacity gives a5 = a8 >> 3, a mask pixel m gives a5 = m & 0x1F, or (a8 * (m & 0x1F)) >> 8 when a
// constant opacity scales it (never fully opaque then). A mask pixel of 0 leaves the pixel untouched.
#pragma once

#include <cstdint>
#include <cstring>

#include "grfxengine/PixelCursor.h"

namespace pixel_loops {

constexpr int kOpaque5 = 31;
constexpr uint16_t kMaskOpacityBits = 0x1F;

// d + ceil(a5 * (s - d) / 32) in every field, with an arithmetic shift for the rounding.
template <class F> inline uint16_t Blend(uint16_t d, uint16_t s, int a5) {
    auto field = [&](uint16_t mask, int shift) {
        const int df = (d & mask) >> shift;
        const int sf = (s & mask) >> shift;
        return uint16_t((df + (((sf - df) * a5 + 31) >> 5)) << shift);
    };
    return uint16_t(field(F::kRedMask, F::kRedShift) | field(F::kGreenMask, F::kGreenShift) |
                    field(F::kBlueMask, F::kBlueShift));
}

// The blend at a5 16 without products: d + ceil((s - d) / 2) is ceil((s + d) / 2) in every field,
// which is (s | d) - (s ^ d) / 2 with each field's low bit cleared before the shift.
constexpr int kHalf5 = 16;
template <class F> inline uint16_t BlendHalf(uint16_t d, uint16_t s) {
    constexpr uint16_t kFieldLowBits = uint16_t(1 << F::kRedShift | 1 << F::kGreenShift | 1 << F::kBlueShift);
    return uint16_t((d | s) - (((d ^ s) & uint16_t(~kFieldLowBits)) >> 1));
}

// One pixel at a5, with the two ends short-cut: 31 writes the source, 0 or below leaves the pixel.
template <class F> inline void BlendInto(uint16_t* p, uint16_t s, int a5) {
    if (a5 >= kOpaque5) {
        *p = s;
    } else if (a5 > 0) {
        *p = Blend<F>(*p, s, a5);
    }
}

// Opaque fill of w x h pixels from the cursor's working pointer with its current pixel. With an x step
// of 1 the first row is written once and copied to the others.
inline void FillOpaque(const PixelCursor& c, int32_t w, int32_t h) {
    if (w <= 0 || h <= 0) return;
    uint16_t* row = c.working;
    if (c.xStep == 1) {
        for (int32_t i = 0; i < w; ++i)
            row[i] = c.pixel;
        const uint16_t* first = row;
        for (int32_t j = 1; j < h; ++j) {
            row += c.yStep;
            std::memcpy(row, first, size_t(w) * sizeof(uint16_t));
        }
        return;
    }
    for (int32_t j = 0; j < h; ++j, row += c.yStep) {
        uint16_t* p = row;
        for (int32_t i = 0; i < w; ++i, p += c.xStep)
            *p = c.pixel;
    }
}

template <class F> inline void BlendRow(uint16_t* p, int32_t step, int32_t w, uint16_t s, int a5) {
    for (int32_t i = 0; i < w; ++i)
        p[std::ptrdiff_t(i) * step] = Blend<F>(p[std::ptrdiff_t(i) * step], s, a5);
}

// A contiguous row at a5 16. The blend is five vector operations a step where a plain average takes
// three, and with two-operand instructions each needs a copy of the pixels as well, so the loop is
// unrolled and, where the processor has them, runs on 256-bit three-operand instructions: the same
// integer arithmetic, sixteen pixels a step.
template <class F> inline void BlendHalfRowWith(uint16_t* __restrict p, int32_t w, uint16_t s) {
#pragma GCC unroll 4
    for (int32_t i = 0; i < w; ++i)
        p[i] = BlendHalf<F>(p[i], s);
}

#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
template <class F>
__attribute__((target("avx2"))) void BlendHalfRowAvx2(uint16_t* __restrict p, int32_t w, uint16_t s) {
    BlendHalfRowWith<F>(p, w, s);
}

inline bool HasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

template <class F> inline void BlendHalfRow(uint16_t* __restrict p, int32_t w, uint16_t s) {
    if (HasAvx2())
        BlendHalfRowAvx2<F>(p, w, s);
    else
        BlendHalfRowWith<F>(p, w, s);
}
#else
template <class F> inline void BlendHalfRow(uint16_t* __restrict p, int32_t w, uint16_t s) {
    BlendHalfRowWith<F>(p, w, s);
}
#endif

// Fill at the cursor's constant opacity (0-254): below 8 nothing changes, 248 and above is opaque.
template <class F> inline void FillBlended(const PixelCursor& c, int32_t w, int32_t h) {
    const int a5 = c.opacity >> 3;
    if (a5 <= 0 || w <= 0 || h <= 0) return;
    if (a5 >= kOpaque5) {
        FillOpaque(c, w, h);
        return;
    }
    // The cursor's fields in locals: the rows are 16-bit words like its pixel, so the compiler could not
    // otherwise keep the pixel in a register across the stores.
    const uint16_t pixel = c.pixel;
    const int32_t xStep = c.xStep, yStep = c.yStep;
    uint16_t* row = c.working;
    if (xStep == 1 && a5 == kHalf5) {
        for (int32_t j = 0; j < h; ++j, row += yStep)
            BlendHalfRow<F>(row, w, pixel);
        return;
    }
    for (int32_t j = 0; j < h; ++j, row += yStep)
        BlendRow<F>(row, xStep, w, pixel, a5);
}

// One masked row; the opacity is worked out again only when the mask pixel changes.
template <class F, bool kScaled, bool kSkipKey>
inline void MaskRow(uint16_t* d, int32_t dStep, const uint16_t* s, int32_t sStep, const uint16_t* m,
                    int32_t mStep, int32_t w, int32_t a8, uint16_t key) {
    uint16_t lastMask = 0;
    int a5 = 0;
    for (int32_t i = 0; i < w; ++i, d += dStep, s += sStep, m += mStep) {
        const uint16_t mv = *m;
        if (mv == 0) continue;
        if (kSkipKey && *s == key) continue;
        if (mv != lastMask) {
            lastMask = mv;
            a5 = kScaled ? (a8 * (mv & kMaskOpacityBits)) >> 8 : (mv & kMaskOpacityBits);
        }
        BlendInto<F>(d, *s, a5);
    }
}

// A contiguous row through a mask with one source colour, without branches so that the compiler can
// vectorise it: a5 of 0 gives the destination exactly through the blend itself, 31 is selected.
template <class F, bool kScaled>
inline void MaskRowSolid(uint16_t* d, uint16_t s, const uint16_t* m, int32_t w, int32_t a8) {
    for (int32_t i = 0; i < w; ++i) {
        const int level = m[i] & kMaskOpacityBits;
        const int a5 = kScaled ? (a8 * level) >> 8 : level;
        const uint16_t blended = Blend<F>(d[i], s, a5);
        d[i] = a5 >= kOpaque5 ? s : blended;
    }
}

// The four masked loops: mask opacity alone or scaled by the constant opacity a8, each with or without
// leaving out source pixels equal to the source's key colour. A solid source (both steps 0) paints one
// colour through the mask. The source follows its own steps.
template <class F, bool kScaled, bool kSkipKey>
inline void MaskFill(const PixelCursor& dst, const PixelCursor& src, const PixelCursor& mask, int32_t w,
                     int32_t h, int32_t a8) {
    if (w <= 0 || h <= 0) return;
    uint16_t* drow = dst.working;
    const uint16_t* srow = src.working;
    const uint16_t* mrow = mask.working;
    for (int32_t j = 0; j < h; ++j, drow += dst.yStep, srow += src.yStep, mrow += mask.yStep) {
        if (!kSkipKey && dst.xStep == 1 && mask.xStep == 1 && src.xStep == 0) {
            MaskRowSolid<F, kScaled>(drow, *srow, mrow, w, a8);
        } else {
            MaskRow<F, kScaled, kSkipKey>(drow, dst.xStep, srow, src.xStep, mrow, mask.xStep, w, a8, src.key);
        }
    }
}

} // namespace pixel_loops
