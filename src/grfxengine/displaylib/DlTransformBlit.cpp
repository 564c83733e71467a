// The scaled blit: a plain stretch (optionally mirrored) or a rotation and scaling about a centre,
// with the key colour, solid colour and opacity of the copy blit.
#include <cmath>
#include <cstring>
#include <numbers>

#include "grfxengine/displaylib/DlStretch.h"
#include "grfxengine/displaylib/DlSurface.h"

namespace {

// Any one of these three bits sends the blit down the rotation path, so a bare centre or a bare
// scale is handled there as well and not by the plain stretch.
constexpr uint32_t kTurnBits = kDlRotate | kDlScale | kDlCentre;
constexpr float kHundredthsPerHalfTurn = 18000.0f;
constexpr float kPercent = 0.01f;
// Divided by a percentage this gives the source step in 16.16 fixed point: 200 percent gives
// 32768, half a source pixel for each destination pixel, and 50 percent gives 131072, two source
// pixels.
constexpr float kScaledOne = 6553600.0f; // 65536 for 100 percent
constexpr int64_t kHalf16 = 32768;

// The defaults describe no turn at full size, so an option without a record leaves them standing
// until the record check further down refuses the call.
struct Turn {
    int64_t cx = 0, cy = 0; // centre, pixels from the destination's top-left
    float theta = 0.0f;
    float scale = 1.0f;
};

} // namespace

int32_t DlSurface::TransformBlit(const Rect* destinationRect, const DlSurface* source, const Rect* sourceRect,
                                 uint32_t options, const DlBlitOptions* record) {
    // Null rectangles mean the whole surface. The source may itself be null here, since a solid
    // fill needs none, and an empty rectangle then stands in for it.
    Rect d = destinationRect != nullptr ? *destinationRect : Rect{0, 0, m_width, m_height};
    Rect s = sourceRect != nullptr ? *sourceRect
             : source != nullptr   ? Rect{0, 0, source->m_width, source->m_height}
                                   : Rect{0, 0, 0, 0};
    // Steps only from sizes that can be divided by; the size checks below refuse the others.
    int64_t xStep = DlStretchStep(DlWidth(s), DlWidth(d));
    int64_t yStep = DlStretchStep(DlHeight(s), DlHeight(d));
    const bool turning = options & kTurnBits;
    const bool clipEmpty = m_clipSet && (m_clip.left >= m_clip.right || m_clip.top >= m_clip.bottom);

    Turn turn;
    if (!turning) {
        if (clipEmpty) return DL_OK;
        // Clipping a stretch has to cut the source along with the destination, so both rectangles
        // and the steps go in together. Nothing left to draw counts as success.
        if (m_clipSet && !DlStretchClip(m_clip, d, s, nullptr, xStep, yStep)) return DL_OK;
    } else {
        // This test stands before the empty-clip return, so a centre without a record is refused
        // even when the clip would let nothing through.
        if ((options & kDlCentre) && record == nullptr) return E_INVALIDARG;
        turn.cx = (options & kDlCentre) ? record->xParameter : DlWidth(d) >> 1;
        turn.cy = (options & kDlCentre) ? record->yParameter : DlHeight(d) >> 1;
        // Angles are hundredths of a degree: 9000 becomes minus half pi. The later pass steps
        // through the source by the cosine and sine of this value, so with y growing downwards a
        // positive angle turns the picture clockwise.
        if ((options & kDlRotate) && record != nullptr)
            turn.theta = -float(record->angle) * std::numbers::pi_v<float> / kHundredthsPerHalfTurn;
        if ((options & kDlScale) && record != nullptr) turn.scale = float(record->parameter) * kPercent;
        if (clipEmpty) return DL_OK;
        if (m_clipSet) {
            DlNormalise(d);
            // The centre is measured from the destination's left edge, so cutting columns off that
            // edge must shorten it. With left at -20, a clip from 0 and a centre of 50, the new
            // offset 30 names the same point on the surface.
            if (d.left < m_clip.left) turn.cx -= int64_t(m_clip.left) - d.left;
            if (d.top < m_clip.top) turn.cy -= int64_t(m_clip.top) - d.top;
            Rect cut{std::max(d.left, m_clip.left), std::max(d.top, m_clip.top), std::min(d.right, m_clip.right),
                     std::min(d.bottom, m_clip.bottom)};
            // The box the turned source can reach, about the centre.
            const float sw = float(DlWidth(s)), sh = float(DlHeight(s));
            const float ac = std::fabs(std::cos(turn.theta)), as = std::fabs(std::sin(turn.theta));
            // Half the width of the box around the turned source, with one pixel more against
            // rounding. A 100 by 40 source at a quarter turn and full size gives 21 across and 51
            // down.
            const int64_t ux = int64_t(std::trunc((sw * ac + sh * as) * turn.scale / 2 + 1));
            const int64_t uy = int64_t(std::trunc((sw * as + sh * ac) * turn.scale / 2 + 1));
            // All four edges are worked out before any trimming, because they depend on the cut's
            // old corner and the old centre, which the next steps overwrite.
            const int64_t boxLeft = int64_t(cut.left) + turn.cx - ux, boxTop = int64_t(cut.top) + turn.cy - uy;
            const int64_t boxRight = int64_t(cut.left) + turn.cx + ux, boxBottom = int64_t(cut.top) + turn.cy + uy;
            if (boxLeft > cut.left) {
                cut.left = int32_t(std::min<int64_t>(boxLeft, INT32_MAX));
                // The new left edge lies exactly ux before the centre, so that distance becomes
                // the centre's offset.
                turn.cx = ux;
            }
            if (boxTop > cut.top) {
                cut.top = int32_t(std::min<int64_t>(boxTop, INT32_MAX));
                turn.cy = uy;
            }
            cut.right = int32_t(std::clamp<int64_t>(std::min<int64_t>(cut.right, boxRight), INT32_MIN, INT32_MAX));
            cut.bottom = int32_t(std::clamp<int64_t>(std::min<int64_t>(cut.bottom, boxBottom), INT32_MIN, INT32_MAX));
            if (cut.right <= cut.left || cut.bottom <= cut.top) return DL_OK;
            // From here on the pass walks just the part of the destination that the turned source
            // can reach inside the clip.
            d = cut;
        }
    }

    // With a solid colour and no key the source's pixels don't matter, so its checks are skipped
    // and it may be null. A key still has to read them to decide which pixels to leave.
    const bool solidOnly = (options & kDlBlitSolid) && !(options & kDlBlitKeyColour);
    if (solidOnly && !turning) {
        if (record == nullptr) return E_INVALIDARG;
        return FillRect(&d, record->colour, (options & kDlBlitOpacity) ? kDlDrawOpacity : 0, &record->opacity);
    }
    int32_t result = CheckSurface(true);
    if (result != DL_OK) return result;
    const DlDevice* device = Device();
    const int64_t dw = DlWidth(d), dh = DlHeight(d);
    const bool trusted = m_flags & kDlTrustedRects;
    // Widening before subtracting one keeps a right or bottom edge of INT32_MIN from overflowing.
    auto inside = [](const Rect& r, const DlSurface& surface) {
        return r.left >= 0 && r.top >= 0 && int64_t(r.right) - 1 < surface.m_width &&
               int64_t(r.bottom) - 1 < surface.m_height;
    };
    if (solidOnly) {
        // A turned solid still takes its shape from the source's size, so an empty rectangle falls
        // back to the whole source.
        if ((DlWidth(s) <= 0 || DlHeight(s) <= 0) && source != nullptr) s = Rect{0, 0, source->m_width, source->m_height};
    } else {
        if (source == nullptr) return E_INVALIDARG;
        if (source->m_pixels == nullptr) return DLERR_NOPIXELS;
        if (source->m_flags & kDlLocked) return DLERR_LOCKED;
        if (source->m_stamp != device->currentOrientation) return DLERR_INCOMPATIBLE;
    }
    const int64_t sw = DlWidth(s), sh = DlHeight(s);
    // Empty and inverted rectangles are refused even for a trusted destination; the flag waives
    // just the bounds test that follows. The divisions by width and height below rely on this.
    if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return DLERR_BADRECT;
    if (!trusted && (!inside(d, *this) || (!solidOnly && !inside(s, *source)))) return DLERR_BADRECT;
    if (!device->IsRgb565()) return DLERR_INCOMPATIBLE;
    if (record == nullptr && (options & (kDlRotate | kDlScale | kDlBlitSolid | kDlBlitOpacity))) return E_INVALIDARG;
    DlOpacity mode;
    if (options & kDlBlitOpacity) {
        result = DlOpacityFromValue(record->opacity, &mode);
        if (result != DL_OK) return result;
    }
    const bool key = (options & kDlBlitKeyColour) && source != nullptr;
    const uint16_t keyPixel = source != nullptr ? DlColorToPixel(source->m_keyColour) : 0;
    const uint16_t solidPixel = record != nullptr ? DlColorToPixel(record->colour) : 0;
    const bool mirrorX = options & kDlMirrorX, mirrorY = options & kDlMirrorY;

    if (!turning) {
        // The sizes are known to be positive by now and may have changed in clipping, so the steps
        // are taken again from the final rectangles.
        xStep = DlStretchStep(sw, dw);
        yStep = DlStretchStep(sh, dh);
        // A plain stretch along rows: a destination row that samples the same source row as the one
        // before is a copy of it, which halves the work of every enlargement by two.
        if (!(options & ~kDlMirrorY) && m_xStep == 1 && source->m_xStep == 1) {
            // Starting at -1 makes the first row differ from any real source row, so previousRow
            // is set before it is read. With a step of 32768 the source rows run 0, 0, 1, 1 and
            // the second and fourth are block copies.
            int64_t yAcc = 0, previous = -1;
            const uint16_t* previousRow = nullptr;
            for (int64_t y = 0; y < dh; ++y, yAcc += yStep) {
                const int64_t sy = yAcc >> kDlFixedShift;
                uint16_t* p = PixelAddress(d.left, int32_t(mirrorY ? d.top + dh - 1 - y : d.top + y));
                if (sy == previous) {
                    std::memcpy(p, previousRow, size_t(dw) * sizeof(uint16_t));
                } else {
                    const uint16_t* row = source->PixelAddress(s.left, int32_t(s.top + sy));
                    int64_t xAcc = 0;
                    for (int64_t x = 0; x < dw; ++x, xAcc += xStep)
                        p[x] = row[xAcc >> kDlFixedShift];
                }
                previous = sy;
                previousRow = p;
            }
            return DL_OK;
        }
        DlWithWriter(mode, key, options & kDlBlitSolid, keyPixel, solidPixel, [&](auto write) {
            // Mirroring turns the destination walk round and leaves the source walk alone: it
            // starts at the last column and steps back. The surface's own step is used because
            // neighbouring pixels need not be adjacent in memory.
            const ptrdiff_t along = mirrorX ? -ptrdiff_t(m_xStep) : ptrdiff_t(m_xStep);
            const ptrdiff_t sourceAlong = source->m_xStep;
            int64_t yAcc = 0;
            for (int64_t y = 0; y < dh; ++y, yAcc += yStep) {
                const uint16_t* row = source->PixelAddress(s.left, int32_t(s.top + (yAcc >> kDlFixedShift)));
                uint16_t* p = PixelAddress(int32_t(mirrorX ? d.left + dw - 1 : d.left),
                                           int32_t(mirrorY ? d.top + dh - 1 - y : d.top + y));
                int64_t xAcc = 0;
                for (int64_t x = 0; x < dw; ++x, xAcc += xStep, p += along)
                    write(*p, row[(xAcc >> kDlFixedShift) * sourceAlong]);
            }
        });
        return DL_OK;
    }

    // The rotation pass walks the destination and maps each pixel's centre back into the source.
    if ((options & kDlScale) && record->parameter == 0) return DL_OK;
    const float cosine = std::cos(turn.theta), sine = std::sin(turn.theta);
    int64_t c = 0, n = 0;
    if (options & kDlScale) {
        c = int64_t(std::trunc(cosine * kScaledOne / float(record->parameter)));
        n = int64_t(std::trunc(sine * kScaledOne / float(record->parameter)));
    } else {
        c = int64_t(std::trunc(cosine * float(kDlFixedOne)));
        n = int64_t(std::trunc(sine * float(kDlFixedOne)));
    }
    const int64_t cx16 = turn.cx * kDlFixedOne, cy16 = turn.cy * kDlFixedOne;
    // Source position for the first column, taken at the pixel's middle through the half steps.
    // Dropping eight bits from both factors keeps the product in 16.16. For a 4 by 4 source,
    // unturned at full size about (2, 2), this is 131072 - 131072 + 32768, half a pixel into
    // column 0.
    const int64_t x0 = sw * kHalf16 - (cx16 >> 8) * (c >> 8) - (n >> 1) + (c >> 1);
    const int64_t y0 = sh * kHalf16 - (cx16 >> 8) * (n >> 8) + (n >> 1) + (c >> 1);
    DlWithWriter(mode, key, options & kDlBlitSolid, keyPixel, solidPixel, [&](auto write) {
        for (int64_t i = 0; i < dh; ++i) {
            const int64_t r = (cy16 >> 8) - 256 * i;
            int64_t u = x0 + (n >> 8) * r, v = y0 - (c >> 8) * r;
            uint16_t* p = PixelAddress(d.left, int32_t(d.top + i));
            for (int64_t j = 0; j < dw; ++j, u += c, v += n, p += m_xStep) {
                // Destination pixels that map outside the source are left as they were, which
                // gives the turned picture its outline.
                if (u < 0 || v < 0 || (u >> kDlFixedShift) >= sw || (v >> kDlFixedShift) >= sh) continue;
                int64_t sx = u >> kDlFixedShift, sy = v >> kDlFixedShift;
                // The mirror flips the position within the source after the outline test, so it
                // changes neither the outline nor the centre.
                if (mirrorX) sx = sw - 1 - sx;
                if (mirrorY) sy = sh - 1 - sy;
                // A solid blit passes a dummy pixel because the source may be null.
                write(*p, solidOnly ? uint16_t(0) : *source->PixelAddress(int32_t(s.left + sx), int32_t(s.top + sy)));
            }
        }
    });
    return DL_OK;
}
