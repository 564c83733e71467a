// Blits through an alpha mask: a grey mask surface whose green channel says how much of each image
// pixel covers the destination, with an overall opacity; unscaled or stretched.
#include "grfxengine/displaylib/DlBlitRuns.h"
#include "grfxengine/displaylib/DlStretch.h"
#include "grfxengine/displaylib/DlSurface.h"

namespace {

// Cover at or above this (of 252) copies the image pixel as it is.
constexpr uint32_t kFullCover = 244;

// Moves the six green bits up to bits 2 to 7, giving multiples of 4 from 0 to 252. Mask pixel
// 0x0400 has green 32 and yields 128.
uint32_t Cover(uint16_t m) {
    return (m >> 3) & 0xFC;
}

// The pixel rule for one opacity mode; a mask pixel of 0 never draws. Selects rather than branches:
// soft masks vary pixel by pixel, and the contiguous loops stay free to vectorise.
struct MaskOpaque {
    // Greens 61 to 63 copy the image pixel. Below that the weight is g >> 3, at most 240 >> 3 =
    // 30; green 32 gives 16.
    static void Apply(uint16_t& d, uint16_t s, uint16_t m, uint32_t) {
        const uint32_t g = Cover(m);
        const uint16_t blended = g >= kFullCover ? s : DlWeightedOp::Apply(s, d, g >> 3);
        d = m == 0 ? d : blended;
    }
};
struct MaskHalf {
    static void Apply(uint16_t& d, uint16_t s, uint16_t m, uint32_t) {
        // Takes the top four green bits, 0 to 15, which is half the weight MaskOpaque would use:
        // green 32 gives 8 instead of 16. No mask value reaches a plain copy here.
        const uint16_t blended = DlWeightedOp::Apply(s, d, (m >> 7) & 0xF);
        d = m == 0 ? d : blended;
    }
};
struct MaskWeighted {
    static void Apply(uint16_t& d, uint16_t s, uint16_t m, uint32_t opacity) {
        // Scales the cover before the threshold test: full green at opacity 64 gives 252 * 64 >> 8
        // = 63, so weight 7.
        const uint32_t a = (Cover(m) * opacity) >> 8;
        const uint16_t blended = a >= kFullCover ? s : DlWeightedOp::Apply(s, d, a >> 3);
        d = m == 0 ? d : blended;
    }
};

// The source rectangle only says where the image starts: it moves with the clipped mask rectangle
// and keeps what it had beyond the mask's size, so a source smaller than its mask stays refused.
void FollowMask(const Rect& given, const Rect& clipped, Rect& s) {
    // Measured before s changes, because the right and bottom edges are rebuilt from the new left
    // and top. With a mask 10 wide and a source spanning 5 to 17, the surplus is 2; clipping 3
    // columns off the mask's left moves the source to 8, and its right edge becomes 8 + 7 + 2 =
    // 17.
    const int64_t extraW = DlWidth(s) - DlWidth(given), extraH = DlHeight(s) - DlHeight(given);
    s.left = DlSaturate32(int64_t(s.left) + (int64_t(clipped.left) - given.left));
    s.top = DlSaturate32(int64_t(s.top) + (int64_t(clipped.top) - given.top));
    s.right = DlSaturate32(int64_t(s.left) + DlWidth(clipped) + extraW);
    s.bottom = DlSaturate32(int64_t(s.top) + DlHeight(clipped) + extraH);
}

// Chooses the rule once, outside the pixel loops, so pass is compiled separately for each rule
// type. In kSkip mode pass is not called and nothing is drawn, yet the callers still return DL_OK.
template <class Pass> void WithMaskRule(const DlOpacity& mode, Pass&& pass) {
    switch (mode.mode) {
    case DlMode::kOpaque:
        pass(MaskOpaque{});
        break;
    case DlMode::kHalf:
        pass(MaskHalf{});
        break;
    case DlMode::kWeighted:
        pass(MaskWeighted{});
        break;
    case DlMode::kSkip:
        break;
    }
}

} // namespace

// The order of the tests decides which error is reported: destination and mask state, then source
// state, then rectangles, then pixel format. With rects false it stops after the state tests and
// looks at neither rectangles nor format.
int32_t DlSurface::CheckMasked(const DlSurface& source, const DlSurface& mask, const Rect& area, const Rect& s,
                               const Rect& m, bool rects) const {
    if (m_pixels == nullptr || mask.m_pixels == nullptr) return DLERR_NOPIXELS;
    if ((m_flags & kDlLocked) || (mask.m_flags & kDlLocked)) return DLERR_LOCKED;
    if (m_flags & kDlReadOnly) return DLERR_READONLY;
    const DlDevice* device = Device();
    if (device == nullptr || !device->open) return DLERR_INCOMPATIBLE;
    // All three surfaces must carry the display's current orientation stamp, the source being
    // tested just below.
    if (m_stamp != device->currentOrientation || mask.m_stamp != device->currentOrientation) return DLERR_INCOMPATIBLE;
    if (source.m_pixels == nullptr) return DLERR_NOPIXELS;
    if (source.m_flags & kDlLocked) return DLERR_LOCKED;
    if (source.m_stamp != device->currentOrientation) return DLERR_INCOMPATIBLE;
    if (!rects) return DL_OK;
    const int64_t mw = DlWidth(m), mh = DlHeight(m);
    if (mw <= 0 || mh <= 0) return DLERR_BADRECT;
    // The image is read at the mask's offsets, so it must be at least as large as the mask
    // rectangle. This holds even when kDlTrustedRects skips the bounds tests.
    if (DlWidth(s) < mw || DlHeight(s) < mh) return DLERR_BADRECT;
    if (!(m_flags & kDlTrustedRects)) {
        auto inside = [](int64_t left, int64_t top, int64_t right, int64_t bottom, const DlSurface& surface) {
            // The parameters are 64-bit, so the subtraction and the sums passed in cannot
            // overflow.
            return left >= 0 && top >= 0 && right - 1 < surface.m_width && bottom - 1 < surface.m_height;
        };
        // Only the part of the source that the mask covers has to lie inside it; whatever s has
        // beyond that size is not read.
        if (!inside(area.left, area.top, area.right, area.bottom, *this) ||
            !inside(m.left, m.top, m.right, m.bottom, mask) ||
            !inside(s.left, s.top, int64_t(s.left) + mw, int64_t(s.top) + mh, source))
            return DLERR_BADRECT;
    }
    return device->IsRgb565() ? DL_OK : DLERR_INCOMPATIBLE;
}

int32_t DlSurface::MaskedCopy(int32_t x, int32_t y, const DlSurface* source, const Rect* sourceRect,
                              const DlSurface* mask, const Rect* maskRect, uint32_t options, const uint32_t* opacity) {
    if (source == nullptr || mask == nullptr) return E_INVALIDARG;
    Rect s = sourceRect != nullptr ? *sourceRect : Rect{0, 0, source->m_width, source->m_height};
    Rect m = maskRect != nullptr ? *maskRect : Rect{0, 0, mask->m_width, mask->m_height};
    // Unscaled, so the size drawn comes from the mask rectangle; the source rectangle contributes
    // its position and a minimum size.
    int64_t dx = x, dy = y, w = DlWidth(m), h = DlHeight(m);
    int64_t movedX = 0, movedY = 0;
    if (m_clipSet) {
        // Clipping comes before the checks, so a call with nothing left to draw returns DL_OK
        // without them. Otherwise the mask, and the source through FollowMask, shift by the amount
        // cut off at the left and top.
        if (!DlClipArea(m_clip, dx, dy, w, h, movedX, movedY)) return DL_OK;
        const Rect given = m;
        m.left = DlSaturate32(m.left + movedX);
        m.top = DlSaturate32(m.top + movedY);
        m.right = DlSaturate32(int64_t(m.left) + w);
        m.bottom = DlSaturate32(int64_t(m.top) + h);
        FollowMask(given, m, s);
    }
    // Saturated, so that a position far outside the 32-bit range does not wrap round to one inside
    // the surface.
    const Rect area{DlSaturate32(dx), DlSaturate32(dy), DlSaturate32(dx + w), DlSaturate32(dy + h)};
    int32_t result = CheckMasked(*source, *mask, area, s, m, true);
    if (result != DL_OK) return result;
    DlOpacity mode;
    result = DlReadOpacity(options & kDlMaskOpacity, opacity, &mode);
    if (result != DL_OK) return result;
    // The opacity pointer is read only in weighted mode; the other rules ignore the value.
    const uint32_t value = mode.mode == DlMode::kWeighted ? *opacity : 0;
    WithMaskRule(mode, [&](auto rule) {
        for (int64_t j = 0; j < h; ++j) {
            uint16_t* p = PixelAddress(area.left, int32_t(area.top + j));
            const uint16_t* sp = source->PixelAddress(s.left, int32_t(s.top + j));
            const uint16_t* mp = mask->PixelAddress(m.left, int32_t(m.top + j));
            // With all three steps at 1, neighbouring pixels are adjacent in memory and plain
            // indexing works. Otherwise each surface needs its own step, as they may differ.
            if (m_xStep == 1 && source->m_xStep == 1 && mask->m_xStep == 1) {
                for (int64_t i = 0; i < w; ++i)
                    rule.Apply(p[i], sp[i], mp[i], value);
            } else {
                for (int64_t i = 0; i < w; ++i)
                    rule.Apply(p[i * m_xStep], sp[i * source->m_xStep], mp[i * mask->m_xStep], value);
            }
        }
    });
    return DL_OK;
}

int32_t DlSurface::MaskedStretchBlit(const Rect* destinationRect, const DlSurface* source, const Rect* sourceRect,
                                     const DlSurface* mask, const Rect* maskRect, uint32_t options,
                                     const uint32_t* opacity) {
    if (source == nullptr || mask == nullptr) return E_INVALIDARG;
    Rect d = destinationRect != nullptr ? *destinationRect : Rect{0, 0, m_width, m_height};
    Rect s = sourceRect != nullptr ? *sourceRect : Rect{0, 0, source->m_width, source->m_height};
    Rect m = maskRect != nullptr ? *maskRect : Rect{0, 0, mask->m_width, mask->m_height};
    // These steps use the unclipped rectangles and serve the clipping, which adjusts d and m
    // together.
    int64_t xStep = DlStretchStep(DlWidth(m), DlWidth(d)), yStep = DlStretchStep(DlHeight(m), DlHeight(d));
    if (m_clipSet) {
        if (m_clip.left >= m_clip.right || m_clip.top >= m_clip.bottom) return DL_OK;
        const Rect given = m;
        if (!DlStretchClip(m_clip, d, m, nullptr, xStep, yStep)) return DL_OK;
        FollowMask(given, m, s);
    }
    // Tests state only, so a missing or locked surface is reported ahead of an empty destination.
    // The area passed is a placeholder that is not examined.
    int32_t result = CheckMasked(*source, *mask, Rect{d.left, d.top, d.left, d.top}, s, m, false);
    if (result != DL_OK) return result;
    const int64_t dw = DlWidth(d), dh = DlHeight(d);
    if (dw <= 0 || dh <= 0) return DLERR_BADRECT;
    result = CheckMasked(*source, *mask, d, s, m, true);
    if (result != DL_OK) return result;
    DlOpacity mode;
    result = DlReadOpacity(options & kDlMaskOpacity, opacity, &mode);
    if (result != DL_OK) return result;
    const uint32_t value = mode.mode == DlMode::kWeighted ? *opacity : 0;
    // Recomputed because clipping may have changed both rectangles.
    xStep = DlStretchStep(DlWidth(m), dw);
    yStep = DlStretchStep(DlHeight(m), dh);
    const bool mirrorX = options & kDlMirrorX, mirrorY = options & kDlMirrorY;
    WithMaskRule(mode, [&](auto rule) {
        // Mirroring affects only the order in which the destination is written; mask and image are
        // still read forwards. With d.left 10 and dw 4, a mirrored row writes columns 13, 12, 11,
        // 10.
        const ptrdiff_t along = mirrorX ? -ptrdiff_t(m_xStep) : ptrdiff_t(m_xStep);
        int64_t yAcc = 0;
        for (int64_t y = 0; y < dh; ++y, yAcc += yStep) {
            // The accumulators are fixed point, and the shift drops the fraction. A step of one
            // half picks rows 0, 0, 1, 1, repeating the nearest row without blending.
            const int32_t row = int32_t(yAcc >> kDlFixedShift);
            const uint16_t* sp = source->PixelAddress(s.left, s.top + row);
            const uint16_t* mp = mask->PixelAddress(m.left, m.top + row);
            uint16_t* p = PixelAddress(int32_t(mirrorX ? d.left + dw - 1 : d.left),
                                       int32_t(mirrorY ? d.top + dh - 1 - y : d.top + y));
            int64_t xAcc = 0;
            for (int64_t x = 0; x < dw; ++x, xAcc += xStep, p += along) {
                // One column serves both image and mask, so the image is stretched by the mask's
                // ratio whatever the width of its own rectangle.
                const int64_t column = xAcc >> kDlFixedShift;
                rule.Apply(*p, sp[column * source->m_xStep], mp[column * mask->m_xStep], value);
            }
        }
    });
    return DL_OK;
}
