// The unscaled blit: plain copies, key colour, solid colour and opacity, and the hand-over to the
// colour effects.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "grfxengine/displaylib/DlBlitRuns.h"

namespace {

constexpr uint32_t kPerPixelBits = kDlBlitKeyColour | kDlBlitSolid | kDlBlitOpacity;

template <bool Key, bool Solid, class Op>
void CopyPixels(const DlRunPair& runs, uint16_t key, uint16_t solid, uint32_t weight) {
    // A select rather than a branch: key pixels are scattered, and the loop stays free to vectorise.
    runs.ForEach([&](uint16_t& d, uint16_t s) {
        const uint16_t written = Op::Apply(Solid ? solid : s, d, weight);
        // The key is compared with the source pixel even when a solid colour is written. Key and
        // solid together thus paint the source's shape in one colour and leave the destination as
        // it was wherever the source holds the key.
        d = (Key && s == key) ? d : written;
    });
}

// Turns the two run-time flags into one of four instantiations, so the pixel loop tests neither of
// them.
template <class Op>
void CopyPixelsWith(const DlRunPair& runs, bool key, bool solid, uint16_t keyPixel, uint16_t solidPixel,
                    uint32_t weight) {
    if (key && solid)
        CopyPixels<true, true, Op>(runs, keyPixel, solidPixel, weight);
    else if (key)
        CopyPixels<true, false, Op>(runs, keyPixel, solidPixel, weight);
    else if (solid)
        CopyPixels<false, true, Op>(runs, keyPixel, solidPixel, weight);
    else
        CopyPixels<false, false, Op>(runs, keyPixel, solidPixel, weight);
}

// The record is needed only for the colour and the opacity; a pure key blit may pass null, since
// its key comes from the source surface. Every failure returns before a pixel is written.
int32_t PerPixelCopy(const DlRunPair& runs, const DlPixelOperators& ops, uint32_t options,
                     const DlBlitOptions* record, uint32_t sourceKeyColour) {
    if (record == nullptr && (options & (kDlBlitSolid | kDlBlitOpacity))) return E_INVALIDARG;
    DlOpacity mode;
    if (options & kDlBlitOpacity) {
        int32_t result = DlOpacityFromValue(record->opacity, &mode);
        if (result != DL_OK) return result;
    }
    const bool key = options & kDlBlitKeyColour, solid = options & kDlBlitSolid;
    // The comparison is between 16-bit pixels, so colours that convert to the same pixel are all
    // treated as the key.
    const uint16_t keyPixel = DlColorToPixel(sourceKeyColour);
    const uint16_t solidPixel = solid ? DlColorToPixel(record->colour) : 0;
    switch (mode.mode) {
    case DlMode::kSkip:
        break;
    case DlMode::kOpaque:
        // Only the operator's type is used, because Apply is called on the type itself. The weight
        // matters to the weighted case alone; the others pass 0.
        CopyPixelsWith<decltype(ops.opaque)>(runs, key, solid, keyPixel, solidPixel, 0);
        break;
    case DlMode::kHalf:
        CopyPixelsWith<decltype(ops.half)>(runs, key, solid, keyPixel, solidPixel, 0);
        break;
    case DlMode::kWeighted:
        CopyPixelsWith<decltype(ops.weighted)>(runs, key, solid, keyPixel, solidPixel, mode.weight);
        break;
    }
    return DL_OK;
}

void PlainCopy(const DlRunPair& runs) {
    // Only runs that step one pixel forward on both sides can be moved as a block.
    if (!runs.Contiguous()) {
        runs.ForEach([](uint16_t& d, uint16_t s) { d = s; });
        return;
    }
    // A surface may copy onto itself.
    for (int64_t r = 0; r < runs.count; ++r)
        std::memmove(runs.destination + r * runs.destinationBetween, runs.source + r * runs.sourceBetween,
                     size_t(runs.length) * sizeof(uint16_t));
}

} // namespace

// Clips the destination, checks both surfaces, and then takes the cheapest way that fits the
// options: a fill, one block move, run copies, the effect pass or the per-pixel copy. A null
// sourceRect means the whole source.
int32_t DlSurface::CopyRect(int32_t x, int32_t y, const DlSurface* source, const Rect* sourceRect,
                            uint32_t options, const DlBlitOptions* record) {
    if (source == nullptr) return E_INVALIDARG;
    const Rect s = sourceRect != nullptr ? *sourceRect : Rect{0, 0, source->m_width, source->m_height};
    int64_t sx0 = s.left, sy0 = s.top;
    // Held in 64 bits, because the difference of two 32-bit edges can overflow 32.
    int64_t w = int64_t(s.right) - s.left, h = int64_t(s.bottom) - s.top;
    int64_t dx = x, dy = y;

    int64_t movedX = 0, movedY = 0;
    if (m_clipSet) {
        // Clipping comes before the state checks, so a blit that is wholly clipped away is done
        // even on a surface that is locked or has no pixels.
        if (!DlClipArea(m_clip, dx, dy, w, h, movedX, movedY)) return DL_OK;
        // The source corner moves by as much as the clip cut off. Drawing 20 columns from source
        // column 10 at x = -5 with the clip starting at 0 leaves 15 columns, read from column 15.
        sx0 += movedX;
        sy0 += movedY;
    }

    if (m_pixels == nullptr || source->m_pixels == nullptr) return DLERR_NOPIXELS;
    if (m_flags & kDlLocked) return DLERR_LOCKED;
    if (m_flags & kDlReadOnly) return DLERR_READONLY;
    if (source->m_flags & kDlLocked) return DLERR_LOCKED;
    const DlDevice* device = Device();
    if (device == nullptr || !device->open) return DLERR_INCOMPATIBLE;
    // Both stamps must match the device's current orientation; a surface stamped under a different
    // one is refused.
    if (m_stamp != device->currentOrientation || source->m_stamp != device->currentOrientation)
        return DLERR_INCOMPATIBLE;

    // A solid colour without a key does not depend on source pixels, so it becomes a fill and the
    // source rectangle is not checked against the source's size. Any other option bit, the key
    // included, keeps the blit on the paths below.
    if ((options & kDlBlitSolid) && !(options & ~(kDlBlitSolid | kDlBlitOpacity))) {
        if (record == nullptr) return E_INVALIDARG;
        const Rect area{DlSaturate32(dx), DlSaturate32(dy), DlSaturate32(dx + w), DlSaturate32(dy + h)};
        return FillRect(&area, record->colour, (options & kDlBlitOpacity) ? kDlDrawOpacity : 0, &record->opacity);
    }
    if (w <= 0 || h <= 0) return DLERR_BADRECT;
    if (!(m_flags & kDlTrustedRects)) {
        // The last column and row are compared: with a width of 100, dx = 90 and w = 10 end at 99
        // and pass, while w = 11 is refused. A destination with kDlTrustedRects skips this, so its
        // callers must keep both areas inside.
        if (dx < 0 || dy < 0 || dx + w - 1 >= m_width || dy + h - 1 >= m_height) return DLERR_BADRECT;
        if (sx0 < 0 || sy0 < 0 || sx0 + w - 1 >= source->m_width || sy0 + h - 1 >= source->m_height)
            return DLERR_BADRECT;
    }
    // A plain copy moves words whatever they mean; everything else reads them as RGB565.
    if (options != 0 && !device->IsRgb565()) return DLERR_INCOMPATIBLE;

    // Equal sizes, equal steps and contiguous storage mean both buffers share one layout, so a
    // single move does. The buffer sizes are compared because the move reads m_bufferSize bytes
    // from the source.
    if (options == 0 && (m_flags & kDlSystemMemory) && dx == 0 && dy == 0 && sx0 == 0 && sy0 == 0 &&
        w == m_width && h == m_height && w == source->m_width && h == source->m_height &&
        m_xStep == source->m_xStep && m_yStep == source->m_yStep && IsContiguous() && source->IsContiguous() &&
        source->m_bufferSize >= m_bufferSize) {
        std::memmove(m_pixels, source->m_pixels, size_t(m_bufferSize));
        return DL_OK;
    }

    DlRunPair runs;
    runs.destination = PixelAddress(int32_t(dx), int32_t(dy));
    runs.source = source->PixelAddress(int32_t(sx0), int32_t(sy0));
    // The smaller step shows which pixels are neighbours in the destination's memory. With an x
    // step of 240 and a y step of 1 they lie along a column, so there are w runs of h pixels each.
    // The source follows the same direction, whatever its own steps.
    const bool columns = std::abs(m_xStep) > std::abs(m_yStep);
    runs.length = columns ? h : w;
    runs.count = columns ? w : h;
    runs.destinationAlong = columns ? m_yStep : m_xStep;
    runs.sourceAlong = columns ? source->m_yStep : source->m_xStep;
    runs.destinationBetween = columns ? m_xStep : m_yStep;
    runs.sourceBetween = columns ? source->m_xStep : source->m_yStep;
    // Both runs are turned round together, so each destination pixel keeps its source pixel.
    if (runs.destinationAlong < 0 && runs.sourceAlong < 0) {
        // Starts each run at its far end: a length of 4 with steps of -1 moves both starts back by
        // 3 and steps by +1. Such runs then count as contiguous and can be moved as blocks.
        runs.destination += runs.destinationAlong * (runs.length - 1);
        runs.source += runs.sourceAlong * (runs.length - 1);
        runs.destinationAlong = -runs.destinationAlong;
        runs.sourceAlong = -runs.sourceAlong;
    }

    if (options == 0) {
        PlainCopy(runs);
        return DL_OK;
    }
    // Effects are tested first and get the full options, so key, solid or opacity bits set beside
    // an effect are left to DlEffectPass.
    if (options & kDlEffectBits) return DlEffectPass(runs, options, record, source->m_keyColour);
    if (options & kPerPixelBits) return PerPixelCopy(runs, *device->operators, options, record, source->m_keyColour);
    return DL_OK;
}
