// Spans, axis lines, thick lines with their caps, dashed lines and tick lines. Callers pass any
// coordinates, so every sum of two of them is formed in 64 bits, and the dashes and ticks of a line
// reaching far beyond the surface are counted only where they can touch the clip.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "grfxengine/BitmapBase.h"
#include "grfxengine/LineGeometry.h"

using line_geometry::ApproximateLength;
using line_geometry::Saturate;

namespace {

// Shifting a 26.6 value right by this many bits rounds down, so a position of -1, just left of the
// origin, falls in pixel -1 and not in pixel 0.
constexpr int kFractionBits = 6;
// Dash caps: both ends round.
constexpr uint32_t kBothCaps = kCapStart | kCapEnd;
// Ticks: one every this many pixels along the line, each 3 pixels wide with a 1-pixel band.
constexpr int64_t kTickSpacing = 15;
constexpr int32_t kTickWidth = 3;
constexpr int32_t kTickBand = 1;
// Partly covered columns of a 26.6 axis line: coverage in 64ths to the fills' 0-255 opacity.
constexpr int32_t kCoverageToOpacity = 4;

// The first and last step k (0 <= k < count) whose position start + k * step lies within [lo, hi].
bool StepRange(double start, double step, double lo, double hi, int64_t count, int64_t* first,
               int64_t* last) {
    // Floor and ceil widen the range outward, so a step just outside may be kept but none inside
    // is lost. With start 0, step 10, lo 25, hi 47 and count 100, a becomes floor(2.5) = 2 and b
    // becomes ceil(4.7) = 5.
    double a = 0, b = double(count - 1);
    if (step > 0) {
        a = std::max(a, std::floor((lo - start) / step));
        b = std::min(b, std::ceil((hi - start) / step));
    } else if (step < 0) {
        // A negative step meets hi before lo, so the two limits change places.
        a = std::max(a, std::floor((hi - start) / step));
        b = std::min(b, std::ceil((lo - start) / step));
    } else if (start < lo || start > hi) {
        // With a zero step all positions equal start, so either the whole range passes or nothing
        // does.
        return false;
    }
    // A count of 0 makes b -1 and ends here too. The outputs are written only when the result is
    // true.
    if (!(a <= b)) return false;
    *first = int64_t(a);
    *last = int64_t(b);
    return true;
}

} // namespace

// Fills the pixels from x1 to x2, both included, in the cursor's current pixel value. Returns 1
// when the row or the span lies outside the clip, and 0 otherwise, also when reversed ends or
// missing pixels leave nothing to draw.
int BitmapBase::HSpan(int32_t y, int32_t x1, int32_t x2) {
    if (y < m_clip.top || y >= m_clip.bottom || x1 >= m_clip.right || int64_t(x2) + 1 < m_clip.left) return 1;
    if (x1 > x2 || m_cursor.origin == nullptr) return 0;
    const int32_t from = std::max(x1, m_clip.left);
    const int32_t to = int32_t(std::min<int64_t>(int64_t(x2) + 1, m_clip.right));
    uint16_t* p = m_cursor.At(from, y);
    // Rows of the usual layout are contiguous: one fill the compiler can widen.
    if (m_cursor.xStep == 1 && to > from) {
        std::fill_n(p, to - from, m_cursor.pixel);
        return 0;
    }
    // Other layouts step by xStep. A span ending right before the clip's left edge also arrives
    // here, with to equal to from, and writes nothing.
    for (int32_t x = from; x < to; ++x, p += m_cursor.xStep)
        *p = m_cursor.pixel;
    return 0;
}

// Only the column decides the result of 1 here, unlike in HSpan: a span wholly above or below the
// clip ends at the from >= to test and returns 0.
int BitmapBase::VSpan(int32_t x, int32_t y1, int32_t y2) {
    if (x < m_clip.left || x >= m_clip.right) return 1;
    if (y1 > y2 || m_cursor.origin == nullptr) return 0;
    const int32_t from = std::max(y1, m_clip.top);
    const int32_t to = int32_t(std::min<int64_t>(int64_t(y2) + 1, m_clip.bottom));
    if (from >= to) return 0;
    uint16_t* p = m_cursor.At(x, from);
    for (int32_t y = from; y < to; ++y, p += m_cursor.yStep)
        *p = m_cursor.pixel;
    return 0;
}

// The body is a plain rectangle around x. Width 5 at x = 10 gives left 8 and right bound 13, the
// right bound not being drawn. The caps get a band one less than the line's, so a band of 0
// reaches them as -1.
int BitmapBase::DrawVLine(int32_t x, int32_t y1, int32_t y2, int32_t width, int32_t band, uint32_t caps) {
    const int64_t left = int64_t(x) - width / 2;
    FillRectXY(Saturate(left), y1, Saturate(left + width), y2, 0, nullptr);
    DrawCaps(x, y1, x, y2, width, Saturate(int64_t(band) - 1), caps);
    return kSurfaceOk;
}

// DrawVLine with the axes exchanged. Width 4 at y = 10 covers rows 8 to 11, so an even width has
// one more row above y than below it.
int BitmapBase::DrawHLine(int32_t y, int32_t x1, int32_t x2, int32_t width, int32_t band, uint32_t caps) {
    const int64_t top = int64_t(y) - width / 2;
    FillRectXY(x1, Saturate(top), x2, Saturate(top + width), 0, nullptr);
    DrawCaps(x1, y, x2, y, width, Saturate(int64_t(band) - 1), caps);
    return kSurfaceOk;
}

// A 26.6 line along one axis: whole pixels opaque, a partly covered first and last pixel across the
// line blended by how much of it the line covers.
int BitmapBase::DrawAxisLineFx(bool vertical, int32_t at, int32_t from, int32_t to, int32_t width) {
    // The pixel range below needs its ends in ascending order.
    if (from > to) std::swap(from, to);
    const int64_t low = int64_t(at) - (width >> 1), high = low + width;
    if (high <= low) return kSurfaceOk;
    // Lengthwise there is no blending: the pixels holding from and to are both drawn whole. From
    // 70 to 130 gives first 1 and last 3, with last one past the end.
    const int32_t first = int32_t(from >> kFractionBits), last = Saturate(int64_t(to >> kFractionBits) + 1);
    // The largest partial coverage, 63, gives opacity 252. A full 64 would give 256, beyond the
    // range, and is sent without kSurfaceUseAlpha.
    auto fill = [&](int64_t a, int64_t b, int32_t coverage) {
        const int32_t opacity = coverage * kCoverageToOpacity;
        const uint32_t flags = coverage < 64 ? kSurfaceUseAlpha : 0;
        if (vertical) {
            FillRectXY(Saturate(a), first, Saturate(b), last, flags, &opacity);
        } else {
            FillRectXY(first, Saturate(a), last, Saturate(b), flags, &opacity);
        }
    };
    const int64_t lowPixel = low >> kFractionBits, highPixel = high >> kFractionBits;
    // A line thinner than a pixel can begin and end in the same one. At 100 with width 40, low is
    // 80 and high 120, both in pixel 1, so a single fill with coverage 40 does it.
    if (lowPixel == highPixel) {
        fill(lowPixel, lowPixel + 1, int32_t(high - low));
        return kSurfaceOk;
    }
    int64_t solidFrom = lowPixel;
    // When low sits on a pixel boundary its pixel is fully covered and belongs to the solid run.
    // At 128 with width 100, low is 78, so pixel 1 gets coverage 64 - 14 = 50, no solid run
    // remains and pixel 2 gets the other 50.
    if (low & 63) {
        fill(lowPixel, lowPixel + 1, int32_t(64 - (low & 63)));
        ++solidFrom;
    }
    if (solidFrom < highPixel) fill(solidFrom, highPixel, 64);
    // A high edge on a boundary covers nothing of highPixel, so that pixel is left alone.
    if (high & 63) fill(highPixel, highPixel + 1, int32_t(high & 63));
    return kSurfaceOk;
}

int BitmapBase::DrawVLineFx(int32_t x, int32_t y1, int32_t y2, int32_t width) {
    return DrawAxisLineFx(true, x, y1, y2, width);
}

int BitmapBase::DrawHLineFx(int32_t y, int32_t x1, int32_t x2, int32_t width) {
    return DrawAxisLineFx(false, y, x1, x2, width);
}

int BitmapBase::DrawCaps(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t width, int32_t band,
                         uint32_t caps) {
    if (caps & kCapStart) FillDot(x1, y1, width, band);
    if (caps & kCapEnd) FillDot(x2, y2, width, band);
    return kSurfaceOk;
}

int BitmapBase::DrawCapsFx(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t width, int32_t band,
                           uint32_t caps) {
    if (caps & kCapStart) FillDotFx(x1, y1, width, band);
    if (caps & kCapEnd) FillDotFx(x2, y2, width, band);
    return kSurfaceOk;
}

int BitmapBase::DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t width, int32_t band,
                         int32_t dash, int32_t gap, uint32_t caps) {
    if (width <= 0 || (x1 == x2 && y1 == y2)) return kSurfaceOk;
    // The ends are kept as given because the swap below would otherwise move the start cap to the
    // other end.
    const int32_t cx1 = x1, cy1 = y1, cx2 = x2, cy2 = y2;
    // DrawDashes depends on x1 <= x2.
    if (x1 > x2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    if (x2 < 0 || x1 >= GetWidth() || std::max(y1, y2) < 0 || std::min(y1, y2) >= GetHeight())
        return kSurfaceOk;
    // Dashes need both dash and gap above 0; with either missing the line is solid.
    const int result = dash > 0 && gap > 0 ? DrawDashes(x1, y1, x2, y2, width, dash, gap, caps)
                                           : DrawThickLine(x1, y1, x2, y2, width, band);
    if (caps) DrawCaps(cx1, cy1, cx2, cy2, width, band, caps);
    return result;
}

// Dashes of the dash length laid end to end from the start (x1 <= x2): the first drawn, then every
// (gap + 1)-th. Whole periods before the clip are skipped, which keeps the pattern where it shows.
int BitmapBase::DrawDashes(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t width, int32_t dash,
                           int32_t gap, uint32_t caps) {
    const uint32_t dashCaps = caps ? kBothCaps : 0;
    // The gap counts dash lengths, not pixels: dash 10 and gap 2 give a period of 30, drawn at
    // 0-10, 30-40 and so on.
    const int64_t period = int64_t(dash) * (int64_t(gap) + 1);
    // A dash that starts outside the clip can still reach in by its length or its width.
    const int64_t margin = int64_t(std::abs(int64_t(width))) + dash;
    if (x1 == x2 || y1 == y2) {
        const bool vertical = x1 == x2;
        const int64_t low = vertical ? std::min(y1, y2) : x1, high = vertical ? std::max(y1, y2) : x2;
        const int64_t clipLow = (vertical ? m_clip.top : m_clip.left) - margin;
        const int64_t clipHigh = (vertical ? m_clip.bottom : m_clip.right) + margin;
        int64_t at = low;
        // Division drops the remainder, so the start moves by whole periods and never past
        // clipLow. From -1000 with clipLow -20 and period 30 it moves by 32 periods to -40.
        if (at < clipLow) at += (clipLow - at) / period * period;
        // A dash that starts before high keeps its full length, even where that passes the end of
        // the line.
        for (; at < high && at < clipHigh; at += period) {
            if (vertical) {
                DrawVLine(x1, Saturate(at), Saturate(at + dash), width, 0, dashCaps);
            } else {
                DrawHLine(y1, Saturate(at), Saturate(at + dash), width, 0, dashCaps);
            }
        }
        return kSurfaceOk;
    }
    // The axis cases have returned and x1 <= x2 holds, so dx is above 0 and the division below is
    // defined.
    const int64_t dx = int64_t(x2) - x1, dy = int64_t(y2) - y1;
    const double angle = std::atan(double(dy) / double(dx));
    const double stepX = dash * std::cos(angle), stepY = dash * std::sin(angle);
    const int64_t length = ApproximateLength(std::abs(dx), std::abs(dy));
    // Steps run while the remaining length, starting at the approximate length, is above 1.
    const int64_t steps = length > 1 ? (length - 1 + dash - 1) / dash : 0;
    int64_t first = 0, last = 0, firstY = 0, lastY = 0;
    if (!StepRange(x1, stepX, double(m_clip.left - margin), double(m_clip.right + margin), steps, &first,
                   &last) ||
        !StepRange(y1, stepY, double(m_clip.top - margin), double(m_clip.bottom + margin), steps, &firstY,
                   &lastY))
        return kSurfaceOk;
    // A dash must be near the clip on both axes. If the two ranges don't overlap, the loop runs
    // zero times.
    first = std::max(first, firstY);
    last = std::min(last, lastY);
    const int64_t every = int64_t(gap) + 1;
    // Rounding up to a multiple of every keeps the pattern counted from the line's start: first 7
    // with every 3 begins at step 9.
    for (int64_t k = (first + every - 1) / every * every; k <= last; k += every) {
        // Each position is worked out from the start, so rounding does not build up along the
        // line.
        const double x = x1 + double(k) * stepX, y = y1 + double(k) * stepY;
        // The zero dash and gap send DrawLine to its solid branch, so the recursion goes one level
        // deep.
        DrawLine(Saturate(int64_t(x)), Saturate(int64_t(y)), Saturate(int64_t(x + stepX)),
                 Saturate(int64_t(y + stepY)), width, 0, 0, 0, kBothCaps);
    }
    return kSurfaceOk;
}

int BitmapBase::DrawLineFx(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t width, int32_t band,
                           uint32_t caps) {
    if (width <= 0 || (x1 == x2 && y1 == y2)) return kSurfaceOk;
    // Only the call is reordered to ascending x; x1 and y1 stay as given, so kCapStart still marks
    // the caller's first end.
    const int result = x1 <= x2 ? DrawThickLineFx(x1, y1, x2, y2, width, band)
                                : DrawThickLineFx(x2, y2, x1, y1, width, band);
    if (caps) DrawCapsFx(x1, y1, x2, y2, width, band, caps);
    return result;
}

// Draws only short strokes across the line, not the line itself. A vertical line or one of at most
// 15 pixels gets none, and the last two parameters are ignored.
int BitmapBase::DrawTickLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t halfLength, int32_t,
                             int32_t) {
    if (x1 == x2) return kSurfaceOk;
    const int64_t dx = int64_t(x1) - x2, dy = int64_t(y1) - y2;
    const int64_t length = ApproximateLength(std::abs(dx), std::abs(dy));
    if (length <= kTickSpacing) return kSurfaceOk;
    // Length 50 gives 3 ticks, at 0, 15 and 30 pixels from the left end.
    const int64_t count = length / kTickSpacing;
    const double t = std::atan(double(dy) / double(dx));
    const double c = std::cos(t), s = std::sin(t);
    const double x0 = x1 < x2 ? x1 : x2, y0 = x1 < x2 ? y1 : y2;
    const double h = halfLength;
    const double margin = std::abs(h) + kTickWidth;
    int64_t first = 0, last = 0, firstY = 0, lastY = 0;
    if (!StepRange(x0, kTickSpacing * c, m_clip.left - margin, m_clip.right + margin, count, &first, &last) ||
        !StepRange(y0, kTickSpacing * s, m_clip.top - margin, m_clip.bottom + margin, count, &firstY, &lastY))
        return kSurfaceOk;
    first = std::max(first, firstY);
    last = std::min(last, lastY);
    for (int64_t k = first; k <= last; ++k) {
        const double x = x0 + double(k) * kTickSpacing * c, y = y0 + double(k) * kTickSpacing * s;
        // The direction (s, -c) is at right angles to the line. On a horizontal line with
        // halfLength 5 the stroke runs from y - 5 to y + 5.
        DrawLine(Saturate(int64_t(x + h * s)), Saturate(int64_t(y - h * c)), Saturate(int64_t(x - h * s)),
                 Saturate(int64_t(y + h * c)), kTickWidth, kTickBand, 0, 0, kBothCaps);
    }
    return kSurfaceOk;
}
