// Fills and lines, and the opacity parameter they share with the blits.
#include <algorithm>
#include <cstdlib>

#include "grfxengine/displaylib/DlSurface.h"

namespace {

constexpr uint32_t kMaxOpacity = 255;
constexpr uint32_t kOpacityToWeightShift = 3;
// Anti-aliased lines: weights of the end points, and how the 16-bit coverage fraction becomes a
// weight for opaque lines (0 to 31), half lines (0 to 15) and any other opacity (0 to 255, scaled by
// the opacity back to 0 to 31).
constexpr uint32_t kFullWeight = 31;
constexpr uint32_t kHalfEndWeight = 16;
constexpr uint32_t kHalfWeight = 15;
constexpr uint32_t kOpaqueCoverageShift = 11;
constexpr uint32_t kHalfCoverageShift = 12;
constexpr uint32_t kByteCoverageShift = 8;
constexpr uint32_t kScaledCoverageShift = 11;
constexpr uint32_t kFractionOne = 0x10000;
// ClipLine's outcodes.
constexpr int kBelow = 1, kAbove = 2, kRight = 4, kLeft = 8;

// Applies Op to count runs of length pixels; along is the step within a run and between the step
// from one run to the next, both in pixels and possibly negative.
template <class Op> void FillRuns(uint16_t* start, ptrdiff_t along, ptrdiff_t between, int64_t length,
                                  int64_t count, uint16_t pixel, uint32_t weight) {
    for (int64_t r = 0; r < count; ++r) {
        uint16_t* p = start + r * between;
        if (along == 1) {
            for (int64_t i = 0; i < length; ++i)
                p[i] = Op::Apply(pixel, p[i], weight);
        } else {
            for (int64_t i = 0; i < length; ++i)
                p[i * along] = Op::Apply(pixel, p[i * along], weight);
        }
    }
}

template <class Op> void StraightRun(uint16_t* p, ptrdiff_t step, int64_t count, uint16_t pixel, uint32_t weight) {
    for (int64_t i = 0; i < count; ++i, p += step)
        *p = Op::Apply(pixel, *p, weight);
}

// Each step plots, then moves one pixel along the major axis and, by the error term, one along the
// minor axis; the last plotted pixel is the end point.
template <class Op> void Bresenham(uint16_t* p, ptrdiff_t majorStep, ptrdiff_t minorStep, int64_t major,
                                   int64_t minor, uint16_t pixel, uint32_t weight) {
    // The sign of e tells whether the next pixel also moves along the minor axis. For major 5 and
    // minor 2, e starts at -1 and the six pixels get minor offsets 0, 0, 1, 1, 2, 2.
    int64_t e = 2 * minor - major;
    for (int64_t i = 0;; ++i) {
        *p = Op::Apply(pixel, *p, weight);
        // Leaving before the move keeps p from stepping past the end point, which may be the last
        // pixel of the buffer.
        if (i == major) return;
        p += majorStep;
        if (e >= 0) {
            p += minorStep;
            e -= 2 * major;
        }
        e += 2 * minor;
    }
}

void BlendWeighted(uint16_t* p, uint16_t pixel, uint32_t weight) {
    *p = DlWeightedOp::Apply(pixel, *p, weight);
}

template <class Op> void DrawWith(uint16_t* p, ptrdiff_t majorStep, ptrdiff_t minorStep, int64_t major,
                                  int64_t minor, uint16_t pixel, uint32_t weight, bool straight) {
    // The count is major + 1 because both end points are drawn; a line of a single point has major
    // 0 and plots one pixel.
    if (straight)
        StraightRun<Op>(p, majorStep, major + 1, pixel, weight);
    else
        Bresenham<Op>(p, majorStep, minorStep, major, minor, pixel, weight);
}

} // namespace

// The special values are tested first; the rest drop three bits to become a weight of 0 to 31, so
// 100 becomes 12. A value above 255 leaves out untouched.
int32_t DlOpacityFromValue(uint32_t value, DlOpacity* out) {
    if (value > kMaxOpacity) return E_INVALIDARG;
    if (value == 0)
        *out = {DlMode::kSkip, 0};
    else if (value == kDlOpacityOpaque)
        *out = {DlMode::kOpaque, 0};
    else if (value == kDlOpacityHalf)
        *out = {DlMode::kHalf, 0};
    else
        *out = {DlMode::kWeighted, value >> kOpacityToWeightShift};
    return DL_OK;
}

// Without the option the pointer is ignored and drawing is opaque; with it a null pointer is an
// error.
int32_t DlReadOpacity(bool given, const uint32_t* opacity, DlOpacity* out) {
    if (!given) {
        *out = {DlMode::kOpaque, 0};
        return DL_OK;
    }
    if (opacity == nullptr) return E_INVALIDARG;
    return DlOpacityFromValue(*opacity, out);
}

int32_t DlSurface::FillRect(const Rect* rect, uint32_t colour, uint32_t options, const uint32_t* opacity) {
    Rect r = rect != nullptr ? *rect : Rect{0, 0, m_width, m_height};
    // Any result but DL_OK from clipping counts as success with nothing drawn, even before the
    // surface itself is checked.
    if (ClipStep(r) != DL_OK) return DL_OK;
    int32_t result = CheckSurface(true);
    if (result != DL_OK) return result;
    const int64_t w = int64_t(r.right) - r.left, h = int64_t(r.bottom) - r.top;
    if (w <= 0 || h <= 0) return DLERR_BADRECT;
    // With kDlTrustedRects set this check is skipped and the caller must keep the rectangle inside
    // the surface. The 64-bit sums keep extreme edges from overflowing.
    if (!(m_flags & kDlTrustedRects) &&
        (r.left < 0 || r.top < 0 || int64_t(r.right) - 1 >= m_width || int64_t(r.bottom) - 1 >= m_height))
        return DLERR_BADRECT;
    if (!Device()->IsRgb565()) return DLERR_INCOMPATIBLE;
    const uint16_t pixel = DlColorToPixel(colour);
    DlOpacity mode;
    result = DlReadOpacity(options & kDlDrawOpacity, opacity, &mode);
    if (result != DL_OK) return result;
    if (mode.mode == DlMode::kSkip) return DL_OK;

    // The whole buffer in one pass, the rounding row or column included.
    if (!(options & kDlDrawOpacity) && (m_flags & kDlSystemMemory) && r.left == 0 && r.top == 0 &&
        w == m_width && h == m_height && IsContiguous()) {
        Fill16(m_pixels, pixel, size_t(m_bufferSize / sizeof(uint16_t)));
        return DL_OK;
    }

    // The inner loop follows the axis with the smaller step, so that it walks neighbouring memory.
    // With steps of -320 and 1 the fill goes column by column.
    const bool columns = std::abs(m_yStep) < std::abs(m_xStep);
    const int64_t length = columns ? h : w, count = columns ? w : h;
    ptrdiff_t along = columns ? m_yStep : m_xStep;
    const ptrdiff_t between = columns ? m_xStep : m_yStep;
    uint16_t* start = PixelAddress(r.left, r.top);
    // Starting from the other end makes a descending run ascend, so a step of -1 can use Fill16 as
    // well. For 10 pixels the start moves back by 9. The order does not matter, as each pixel is
    // blended only with itself.
    if (along < 0) {
        start += along * (length - 1);
        along = -along;
    }
    // Only the member types are used, to choose the template in each case; no operator is called
    // through the object.
    const DlPixelOperators& ops = *Device()->operators;
    switch (mode.mode) {
    case DlMode::kOpaque:
        if (along == 1) {
            for (int64_t i = 0; i < count; ++i)
                Fill16(start + i * between, pixel, size_t(length));
        } else {
            FillRuns<decltype(ops.opaque)>(start, along, between, length, count, pixel, 0);
        }
        break;
    case DlMode::kHalf:
        FillRuns<decltype(ops.half)>(start, along, between, length, count, pixel, 0);
        break;
    case DlMode::kWeighted:
        FillRuns<decltype(ops.weighted)>(start, along, between, length, count, pixel, mode.weight);
        break;
    case DlMode::kSkip:
        break;
    }
    return DL_OK;
}

// Moves each end that lies outside onto a clip edge, one side per pass, until both are inside or
// both lie beyond the same side. The arguments are written only on success, so a rejected line
// leaves them as they were.
int32_t DlSurface::ClipLine(int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2, const Rect& clip) {
    // An empty clip counts as success with the line unchanged, so DrawLine has to test for it
    // before calling.
    if (clip.left >= clip.right || clip.top >= clip.bottom) return DL_OK;
    const int64_t maxX = int64_t(clip.right) - 1, maxY = int64_t(clip.bottom) - 1;
    auto outcode = [&](int64_t x, int64_t y) {
        int code = y > maxY ? kBelow : y < clip.top ? kAbove : 0;
        code |= x > maxX ? kRight : x < clip.left ? kLeft : 0;
        return code;
    };
    int64_t ax = x1, ay = y1, bx = x2, by = y2;
    int c1 = outcode(ax, ay), c2 = outcode(bx, by);
    while (c1 | c2) {
        // Ends beyond the same side mean that no part of the line is visible. Past this test the
        // two ends differ along the axis being cut, so the divisions below cannot be by zero.
        if (c1 & c2) return DLERR_BADRECT;
        const bool first = c1 != 0;
        const int code = first ? c1 : c2;
        int64_t x = 0, y = 0;
        if (code & kBelow) {
            y = maxY;
            // In a 10 x 10 clip, (0, 0) to (10, 20) has its lower end cut at y = 9, giving x = 0 +
            // 10 * 9 / 20 = 4.
            x = ax + (bx - ax) * (maxY - ay) / (by - ay);
        } else if (code & kAbove) {
            y = clip.top;
            x = ax + (bx - ax) * (clip.top - ay) / (by - ay);
        } else if (code & kRight) {
            x = maxX;
            y = ay + (by - ay) * (maxX - ax) / (bx - ax);
        } else {
            x = clip.left;
            y = ay + (by - ay) * (clip.left - ax) / (bx - ax);
        }
        if (first) {
            ax = x;
            ay = y;
            c1 = outcode(ax, ay);
        } else {
            bx = x;
            by = y;
            c2 = outcode(bx, by);
        }
    }
    x1 = int32_t(ax);
    y1 = int32_t(ay);
    x2 = int32_t(bx);
    y2 = int32_t(by);
    return DL_OK;
}

int32_t DlSurface::DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour, uint32_t options,
                            const uint32_t* opacity) {
    // With the upper end first, the vertical step is always m_yStep and only the horizontal one
    // may need its sign turned.
    if (y2 < y1) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    if (m_clipSet && (m_clip.left >= m_clip.right || m_clip.top >= m_clip.bottom)) return DL_OK;
    if (m_clipSet && ClipLine(x1, y1, x2, y2, m_clip) != DL_OK) return DL_OK;
    int32_t result = CheckSurface(true);
    if (result != DL_OK) return result;
    // Runs after clipping, so a line reaching outside a surface without a clip is refused and not
    // cut.
    if (!(m_flags & kDlTrustedRects) &&
        (x1 < 0 || y1 < 0 || x2 < 0 || y2 < 0 || x1 >= m_width || x2 >= m_width || y1 >= m_height || y2 >= m_height))
        return DLERR_BADRECT;
    uint16_t* p = PixelAddress(x1, y1);
    if (!Device()->IsRgb565()) return DLERR_INCOMPATIBLE;
    DlOpacity mode;
    result = DlReadOpacity(options & kDlDrawOpacity, opacity, &mode);
    if (result != DL_OK) return result;
    if (mode.mode == DlMode::kSkip) return DL_OK;
    const uint16_t pixel = DlColorToPixel(colour);

    const int64_t dx = std::abs(int64_t(x2) - x1), dy = std::abs(int64_t(y2) - y1);
    const ptrdiff_t xs = x2 < x1 ? -ptrdiff_t(m_xStep) : ptrdiff_t(m_xStep);
    const ptrdiff_t ys = ptrdiff_t(m_yStep); // y1 <= y2
    const bool straight = dx == 0 || dy == 0;
    // A single point counts as vertical with major 0; an exact diagonal takes x as its major axis.
    const bool yMajor = straight ? dx == 0 : dx < dy;
    const ptrdiff_t majorStep = yMajor ? ys : xs, minorStep = yMajor ? xs : ys;
    const int64_t major = yMajor ? dy : dx, minor = yMajor ? dx : dy;

    // Horizontal and vertical lines cover whole pixels, so they ignore the anti-alias option and
    // use the plain drawing below.
    if (!straight && (options & kDlDrawAntiAlias)) {
        // The pointer cannot be null here: kWeighted results only from an opacity that
        // DlReadOpacity has already read.
        const uint32_t opacityValue = mode.mode == DlMode::kWeighted ? *opacity : 0;
        const uint32_t endWeight = mode.mode == DlMode::kOpaque ? kFullWeight
                                   : mode.mode == DlMode::kHalf ? kHalfEndWeight
                                                                : opacityValue >> kOpacityToWeightShift;
        BlendWeighted(p, pixel, endWeight);
        // An exact diagonal passes through pixel centres, so no neighbour takes a share and all
        // pixels get the end weight.
        if (dx == dy) {
            for (int64_t i = 0; i < major; ++i) {
                p += majorStep + minorStep;
                BlendWeighted(p, pixel, endWeight);
            }
            return DL_OK;
        }
        // How far the line moves along the minor axis per major step, in 1/65536 pixel. A minor of
        // 1 over a major of 4 gives 16384; the first inner pixel then gets weights 23 and 8 when
        // opaque, the third 7 and 24.
        const uint32_t fraction = uint32_t((uint64_t(minor) << 16) / uint64_t(major));
        uint32_t coverage = 0;
        // Covers the major - 1 inner pixels only. There the line has not yet reached its final
        // minor position, so the neighbour at p + minorStep stays within the span of the two end
        // points.
        for (int64_t i = 0; i + 1 < major; ++i) {
            coverage += fraction;
            if (coverage >= kFractionOne) {
                // A carry moves to the next row or column along the minor axis and keeps only the
                // fractional part.
                coverage &= kFractionOne - 1;
                p += minorStep;
            }
            p += majorStep;
            uint32_t near = 0, far = 0;
            if (mode.mode == DlMode::kOpaque) {
                const uint32_t c = coverage >> kOpaqueCoverageShift;
                near = kFullWeight - c;
                far = c;
            } else if (mode.mode == DlMode::kHalf) {
                const uint32_t c = coverage >> kHalfCoverageShift;
                near = kHalfWeight - c;
                far = c;
            } else {
                // The two weights share the opacity: with opacity 100 and coverage 16384, c is 64
                // and the weights are 9 and 3, together the end weight of 12. Rounding down can
                // lose one elsewhere.
                const uint32_t c = coverage >> kByteCoverageShift;
                near = ((kMaxOpacity - c) * opacityValue) >> kScaledCoverageShift;
                far = (c * opacityValue) >> kScaledCoverageShift;
            }
            BlendWeighted(p, pixel, near);
            BlendWeighted(p + minorStep, pixel, far);
        }
        // The end is addressed from its coordinates, not reached by stepping, so the rounded-down
        // fraction cannot shift it.
        BlendWeighted(PixelAddress(x2, y2), pixel, endWeight);
        return DL_OK;
    }

    const DlPixelOperators& ops = *Device()->operators;
    switch (mode.mode) {
    case DlMode::kOpaque:
        DrawWith<decltype(ops.opaque)>(p, majorStep, minorStep, major, minor, pixel, 0, straight);
        break;
    case DlMode::kHalf:
        DrawWith<decltype(ops.half)>(p, majorStep, minorStep, major, minor, pixel, 0, straight);
        break;
    case DlMode::kWeighted:
        DrawWith<decltype(ops.weighted)>(p, majorStep, minorStep, major, minor, pixel, mode.weight,
                                         straight);
        break;
    case DlMode::kSkip:
        break;
    }
    return DL_OK;
}
