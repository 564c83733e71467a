#include "grfxengine/AntialiasedShapes.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "grfxengine/LineGeometry.h"
#include "grfxengine/PixelFormat.h"
#include "grfxengine/PixelLoops.h"

namespace antialias {

namespace {

constexpr int kFractionBits = 6;
// Sizes of boxes, radii and oval half-axes above this (in 26.6) draw nothing.
constexpr int64_t kLargestExtent = 0x1FFFFFF;
// The band opacity scales the distance into the band to this many steps.
constexpr int64_t kBandScale = 65536;
// Opacity of a faint dot's centre (out of 31) and the scale of its fall-off.
constexpr int kFaintCentre = 15;
constexpr int kFaintShift = 12;
// A dot whose core radius squared (26.6) is below this is drawn faint.
constexpr int64_t kFaintCoreSquare = 64;
// Thick lines: the split limits on the extents, their product and the squared length, and the
// extent the direction's length is worked out at.
constexpr int64_t kSplitExtent = 0x7FFFF;
constexpr int64_t kSplitProduct = 0x7FFFE;
constexpr uint64_t kSplitLengthSquare = 0x1FFFFFE;
constexpr int64_t kDirectionExtent = 1024;
// Each split halves both extents, so after this many levels a piece is below a unit of 26.6: the
// bound only stops the halves of a sub-pixel line that no longer get shorter.
constexpr int kMaxSplitDepth = 40;

int64_t FloorPixel(int64_t v) {
    return v >> kFractionBits;
}
int64_t CeilPixel(int64_t v) {
    return (v + 63) >> kFractionBits;
}
int64_t Square6(int64_t v) {
    return (v * v) >> kFractionBits;
}

// ((a * w) >> 6) for the weighted squares of the ellipses, whose weights can be far above 32 bits;
// kept below the 64-bit limit (such a pixel is far outside every threshold anyway).
int64_t Weigh(int64_t a, int64_t w) {
    const __int128 p = (__int128(a) * w) >> kFractionBits;
    return p > INT64_MAX / 4 ? INT64_MAX / 4 : int64_t(p);
}

// The antialiasing opacity of a pixel X into the band: in the green field's precision (5 bits for
// RGB555, 6 for RGB565), brought to a5.
template <class F> int BandOpacity(int64_t x) {
    constexpr int n = F::kGreenBits;
    const int64_t an = ((int64_t(1) << n) - 1) - (x >> (16 - n));
    return int(an >> (n - 5));
}

struct Thresholds {
    int64_t inner;
    int64_t outer;
    int64_t k;
};

Thresholds MakeThresholds(int64_t inner, int64_t outer) {
    return {inner, outer, outer > inner ? kBandScale / (outer - inner) : 0};
}

template <class F> inline void Shade(uint16_t* p, uint16_t pixel, int64_t d, const Thresholds& t) {
    if (d <= t.inner) {
        *p = pixel;
    } else if (d < t.outer) {
        pixel_loops::BlendInto<F>(p, pixel, BandOpacity<F>((d - t.inner) * t.k));
    }
}

// Pixel rectangle [left, right) x [top, bottom) covering the 26.6 box, cut to the clip.
struct PixelBox {
    int64_t left, top, right, bottom;
    bool Empty() const { return left >= right || top >= bottom; }
};

PixelBox BoxInClip(const Rect& clip, int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    return {std::max(FloorPixel(x0), FloorPixel(clip.left)), std::max(FloorPixel(y0), FloorPixel(clip.top)),
            std::min(CeilPixel(x1) + 1, FloorPixel(clip.right)),
            std::min(CeilPixel(y1) + 1, FloorPixel(clip.bottom))};
}

// Every pixel of the box, evaluated at its corner relative to (cx, cy): D = xTerm(dx) + yTerm(dy).
// xTerm grows with |dx|, so along a row D falls to the column nearest the centre and rises after it:
// the solid run (D at most the inner threshold) and the band about it (D below the outer one) are each
// one stretch, found by bisection. The solid run is stored whole; only the band is shaded pixel by
// pixel, which for a large shape is a thin rim.
template <class F, class XTerm, class YTerm>
void ShadeBox(PixelCursor& c, const PixelBox& box, int64_t cx, int64_t cy, XTerm xTerm, YTerm yTerm,
              const Thresholds& t) {
    if (box.Empty() || c.origin == nullptr) return;
    // Rows whose own term already reaches beyond both thresholds hold nothing.
    const int64_t beyond = std::max(t.outer, t.inner + 1);
    // Columns left of the centre (dx <= 0) up to `split`, the others from it on.
    const int64_t split = std::clamp((cx >> kFractionBits) + 1, box.left, box.right);
    for (int64_t j = box.top; j < box.bottom; ++j) {
        const int64_t yPart = yTerm((j << kFractionBits) - cy);
        if (yPart >= beyond) continue;
        auto d = [&](int64_t i) { return xTerm((i << kFractionBits) - cx) + yPart; };
        // The first column of [lo, hi) on the falling side whose D passes the test, else hi.
        auto firstFalling = [&](int64_t lo, int64_t hi, int64_t limit) {
            while (lo < hi) {
                const int64_t mid = lo + (hi - lo) / 2;
                if (d(mid) < limit) hi = mid; else lo = mid + 1;
            }
            return lo;
        };
        // The end of the run of [lo, hi) on the rising side whose D passes the test, from lo.
        auto endRising = [&](int64_t lo, int64_t hi, int64_t limit) {
            while (lo < hi) {
                const int64_t mid = lo + (hi - lo) / 2;
                if (d(mid) < limit) lo = mid + 1; else hi = mid;
            }
            return lo;
        };
        // D < limit for the band, D < inner + 1 (D <= inner) for the solid run.
        const int64_t bandLeft = firstFalling(box.left, split, beyond);
        const int64_t solidLeft = firstFalling(bandLeft, split, t.inner + 1);
        const int64_t bandRight = endRising(split, box.right, beyond);
        const int64_t solidRight = endRising(split, bandRight, t.inner + 1);
        // Each side's stretches touch the split, so their unions run from the left side's start to
        // the right side's end.
        uint16_t* p = c.At(int32_t(bandLeft), int32_t(j));
        int64_t i = bandLeft;
        for (; i < solidLeft; ++i, p += c.xStep) Shade<F>(p, c.pixel, d(i), t);
        for (; i < solidRight; ++i, p += c.xStep) *p = c.pixel;
        for (; i < bandRight; ++i, p += c.xStep) Shade<F>(p, c.pixel, d(i), t);
    }
}

template <class F>
int ShadeOval(PixelCursor& c, int64_t cx, int64_t cy, int64_t a, int64_t b2, int64_t band,
              const PixelBox& box) {
    const int64_t a2 = Square6(a), bb = Square6(b2);
    if (a == 0 || b2 == 0 || a > kLargestExtent || b2 > kLargestExtent || a2 == 0 || bb == 0) return 0;
    // The weight of dy^2 is the plain ratio A^2 / B^2 (in 64ths): circles stay round and the band
    // stays inside the box the pixel range is cut from.
    const int64_t q = (a * a * 64) / (b2 * b2 > 0 ? b2 * b2 : 1);
    const int64_t innerRadius = a - (band >> 1);
    const Thresholds t = MakeThresholds(Square6(innerRadius), Square6(innerRadius + band));
    ShadeBox<F>(
        c, box, cx, cy, [](int64_t dx) { return Square6(dx); },
        [q](int64_t dy) { return Weigh(Square6(dy), q); }, t);
    return 0;
}

// Outer half-extent of an oval of half-axes a (x) and b2 (y) with its band.
int64_t OvalOuterY(int64_t a, int64_t b2, int64_t band) {
    const int64_t outerX = a - (band >> 1) + band;
    return a > 0 ? std::abs(outerX) * b2 / a + 64 : 0;
}

// The line with |dx| >= |dy| and x1 <= x2, scanned column by column; steep lines arrive transposed.
template <class F>
void ShallowLine(PixelCursor& c, const Rect& clip, int64_t x1, int64_t y1, int64_t x2, int64_t y2, int64_t wi,
                 int64_t wo) {
    const int64_t dx = x2 - x1, dy = y2 - y1;
    int64_t p = dx, q = std::abs(dy);
    while (p > kDirectionExtent || q > kDirectionExtent) {
        p >>= 1;
        q >>= 1;
    }
    const int64_t len = line_geometry::ApproximateLength(p, q);
    if (len == 0 || dx == 0) return;
    const int64_t cosv = (p << kFractionBits) / len, sinv = (q << kFractionBits) / len;
    if (cosv == 0) return;
    const Thresholds t = MakeThresholds((wi << kFractionBits) / cosv, (wo << kFractionBits) / cosv);
    const int64_t l2 = Square6(dx) + Square6(dy);
    // How far the square ends reach along x beyond the end points: in these columns a pixel must
    // also project onto the segment.
    const int64_t reach = ((wo * sinv) >> kFractionBits) + 64;
    const int64_t firstCol = std::max(FloorPixel(x1 - reach), FloorPixel(clip.left));
    const int64_t endCol = std::min(CeilPixel(x2 + reach) + 1, FloorPixel(clip.right));
    const int64_t clipTop = FloorPixel(clip.top), clipBottom = FloorPixel(clip.bottom);
    // The centre row of column i is y1 + trunc((u - x1) * dy / dx): stepped from column to column as
    // a floor quotient and remainder (dx > 0), which gives the same value without a division each.
    auto floorDiv = [dx](int64_t n, int64_t* rem) {
        int64_t q = n / dx, r = n % dx;
        if (r < 0) {
            --q;
            r += dx;
        }
        *rem = r;
        return q;
    };
    int64_t rem = 0, stepRem = 0;
    int64_t quot = floorDiv(((firstCol << kFractionBits) - x1) * dy, &rem);
    const int64_t stepQuot = floorDiv(dy << kFractionBits, &stepRem);
    for (int64_t i = firstCol; i < endCol; ++i) {
        const int64_t u = i << kFractionBits;
        const int64_t centre = y1 + quot + (quot < 0 && rem != 0 ? 1 : 0);
        quot += stepQuot;
        rem += stepRem;
        if (rem >= dx) {
            rem -= dx;
            ++quot;
        }
        const bool endZone = u < x1 + reach || u > x2 - reach;
        // Only rows within the outer distance can take colour (Shade), so the column runs from the
        // first pixel at or below centre - outer to the last at or above centre + outer.
        const int64_t top = std::max(CeilPixel(centre - t.outer), clipTop);
        const int64_t bottom = std::min(FloorPixel(centre + t.outer) + 1, clipBottom);
        if (top >= bottom) continue;
        uint16_t* px = c.At(int32_t(i), int32_t(top));
        if (endZone) {
            for (int64_t j = top; j < bottom; ++j, px += c.yStep) {
                const int64_t v = j << kFractionBits;
                const int64_t projection = ((u - x1) * dx + (v - y1) * dy) >> kFractionBits;
                if (projection < 0 || projection > l2) continue;
                Shade<F>(px, c.pixel, std::abs(v - centre), t);
            }
            continue;
        }
        // Between the end zones: the band above, the solid run (every pixel within the inner
        // distance takes the colour whole), the band below.
        const int64_t solidTop = std::clamp(CeilPixel(centre - t.inner), top, bottom);
        const int64_t solidEnd = std::clamp(FloorPixel(centre + t.inner) + 1, solidTop, bottom);
        int64_t j = top;
        for (; j < solidTop; ++j, px += c.yStep)
            Shade<F>(px, c.pixel, std::abs((j << kFractionBits) - centre), t);
        for (; j < solidEnd; ++j, px += c.yStep)
            *px = c.pixel;
        for (; j < bottom; ++j, px += c.yStep)
            Shade<F>(px, c.pixel, std::abs((j << kFractionBits) - centre), t);
    }
}

template <class F>
int ThickLineSplit(PixelCursor& c, const Rect& clip, int64_t x1, int64_t y1, int64_t x2, int64_t y2,
                   int64_t w, int64_t band, int depth) {
    if (x2 < clip.left || x1 >= clip.right) return 0;
    if (std::max(y1, y2) < clip.top || std::min(y1, y2) >= clip.bottom) return 0;
    const int64_t dx = x2 - x1, dy = y2 - y1, adx = std::abs(dx), ady = std::abs(dy);
    if (adx < 8 && ady < 8) return 0; // no length at all in 26.6 squares
    bool split = adx >= kSplitExtent || ady >= kSplitExtent;
    if (!split) {
        const int64_t product = (adx * ady) >> kFractionBits;
        const int64_t l2 = Square6(dx) + Square6(dy);
        split = product > kSplitProduct || (adx != 0 && ady != 0 && product == 0) ||
                uint64_t(l2 - 1) > kSplitLengthSquare;
    }
    if (split) {
        if (depth >= kMaxSplitDepth) return 0;
        const int64_t mx = (x1 + x2) >> 1, my = (y1 + y2) >> 1;
        ThickLineSplit<F>(c, clip, x1, y1, mx, my, w, band, depth + 1);
        ThickLineSplit<F>(c, clip, mx, my, x2, y2, w, band, depth + 1);
        return 0;
    }
    const int64_t solidBand = std::clamp<int64_t>(band, 0, std::max<int64_t>(w, 0));
    const int64_t wi = (w - solidBand) >> 1, wo = wi + solidBand;
    if (wo <= 0 || c.origin == nullptr) return 0;
    if (adx >= ady) {
        ShallowLine<F>(c, clip, x1, y1, x2, y2, wi, wo);
        return 0;
    }
    // Steep: the same scan over the transposed surface.
    PixelCursor t = c;
    std::swap(t.xStep, t.yStep);
    const Rect tc{clip.top, clip.left, clip.bottom, clip.right};
    if (y1 <= y2) {
        ShallowLine<F>(t, tc, y1, x1, y2, x2, wi, wo);
    } else {
        ShallowLine<F>(t, tc, y2, x2, y1, x1, wi, wo);
    }
    return 0;
}

} // namespace

template <class F>
int FillEllipse(PixelCursor& c, const Rect& clip, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                int32_t band) {
    const int64_t w = std::abs(int64_t(x2) - x1), h = std::abs(int64_t(y2) - y1), b = band;
    // A box without height or width has nothing inside; the weights below would divide by it.
    if (w >= kLargestExtent || h >= kLargestExtent || w == 0 || h == 0) return 0;
    const int64_t cx = (int64_t(x1) + x2) >> 1, cy = (int64_t(y1) + y2) >> 1;
    int64_t r, f;
    const bool wide = w > h;
    if (wide) {
        r = (h - b) >> 1;
        const int64_t ratio = (w << kFractionBits) / h;
        f = Weigh(ratio, ratio);
    } else {
        r = (w - b) >> 1;
        const int64_t ratio = (h << kFractionBits) / w;
        f = Weigh(ratio, ratio);
    }
    // A band wider than the ellipse leaves no inside.
    if (r < 0) return 0;
    const Thresholds t = MakeThresholds(Weigh(Square6(r), f), Weigh(Square6(r + b), f));
    const int64_t outerMinor = std::abs(r + b) + 64;
    const int64_t outerMajor = wide ? std::abs(r + b) * w / h + 64 : std::abs(r + b) * h / w + 64;
    const int64_t halfW = wide ? outerMajor : outerMinor, halfH = wide ? outerMinor : outerMajor;
    const PixelBox box = BoxInClip(clip, cx - halfW, cy - halfH, cx + halfW, cy + halfH);
    if (wide) {
        ShadeBox<F>(
            c, box, cx, cy, [](int64_t dx) { return Square6(dx); },
            [f](int64_t dy) { return Weigh(Square6(dy), f); }, t);
    } else {
        ShadeBox<F>(
            c, box, cx, cy, [f](int64_t dx) { return Weigh(Square6(dx), f); },
            [](int64_t dy) { return Square6(dy); }, t);
    }
    return 0;
}

template <class F>
int FillOval(PixelCursor& c, const Rect& clip, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t band) {
    const int64_t a = std::abs(int64_t(x2) - x1) >> 1, b2 = std::abs(int64_t(y2) - y1) >> 1;
    if (a == 0 || b2 == 0 || a > kLargestExtent || b2 > kLargestExtent) return 0;
    const int64_t cx = (int64_t(x1) + x2) >> 1, cy = (int64_t(y1) + y2) >> 1;
    const int64_t outerX = std::abs(a - (band >> 1) + band) + 64, outerY = OvalOuterY(a, b2, band);
    const PixelBox box = BoxInClip(clip, cx - outerX, cy - outerY, cx + outerX, cy + outerY);
    return ShadeOval<F>(c, cx, cy, a, b2, band, box);
}

template <class F>
int FillOvalCentred(PixelCursor& c, const Rect& clip, int32_t cx, int32_t cy, int32_t px, int32_t py,
                    int32_t band) {
    const int64_t a = std::abs(int64_t(cx) - px), b2 = std::abs(int64_t(cy) - py);
    if (a == 0 || b2 == 0 || a > kLargestExtent || b2 > kLargestExtent) return 0;
    if (a * a <= 63 || b2 * b2 <= 63) return 0;
    // One quadrant: from the centre to the corner, widened by the band on the corner's sides only, so
    // that four quadrants of one shape never blend the same pixel twice.
    const int64_t reach = std::abs(int64_t(band));
    const int64_t left = px < cx ? int64_t(px) - reach : cx,
                  right = px < cx ? int64_t(cx) - 1 : int64_t(px) + reach;
    const int64_t top = py < cy ? int64_t(py) - reach : cy,
                  bottom = py < cy ? int64_t(cy) - 1 : int64_t(py) + reach;
    PixelBox box = BoxInClip(clip, left, top, right, bottom);
    // BoxInClip widens outward by a pixel; the centre's side stays at the centre.
    if (px < cx) box.right = std::min(box.right, CeilPixel(cx));
    if (px >= cx) box.left = std::max(box.left, CeilPixel(cx));
    if (py < cy) box.bottom = std::min(box.bottom, CeilPixel(cy));
    if (py >= cy) box.top = std::max(box.top, CeilPixel(cy));
    return ShadeOval<F>(c, cx, cy, a, b2, band, box);
}

template <class F>
int FillDisc(PixelCursor& c, const Rect& clip, int32_t cx, int32_t cy, int32_t diameter, int32_t band,
             bool faint) {
    const int64_t b = band;
    const int64_t r = (int64_t(diameter) - b) / 2;
    if (std::abs(r) > kLargestExtent || std::abs(b) > kLargestExtent) return 0;
    const Thresholds t = MakeThresholds(Square6(r), Square6(r + b));
    const int64_t reach = std::max(std::abs(r), std::abs(r + b));
    const PixelBox box = BoxInClip(clip, cx - reach, cy - reach, cx + reach, cy + reach);
    auto square = [](int64_t d) { return Square6(d); };
    if (!(faint && r * r < kFaintCoreSquare)) {
        ShadeBox<F>(c, box, cx, cy, square, square, t);
        return 0;
    }
    // Too small for a solid core: every pixel near the centre gets at most half the colour.
    if (box.Empty() || c.origin == nullptr) return 0;
    for (int64_t j = box.top; j < box.bottom; ++j) {
        const int64_t yPart = Square6((j << kFractionBits) - cy);
        uint16_t* p = c.At(int32_t(box.left), int32_t(j));
        for (int64_t i = box.left; i < box.right; ++i, p += c.xStep) {
            const int64_t d = Square6((i << kFractionBits) - cx) + yPart;
            if (d >= t.outer) continue;
            pixel_loops::BlendInto<F>(p, c.pixel, kFaintCentre - int((d * t.k) >> kFaintShift));
        }
    }
    return 0;
}

template <class F>
int ThickLine(PixelCursor& c, const Rect& clip, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t width,
              int32_t band) {
    if (x1 > x2) return ThickLineSplit<F>(c, clip, x2, y2, x1, y1, width, band, 0);
    return ThickLineSplit<F>(c, clip, x1, y1, x2, y2, width, band, 0);
}

#define TROVELA_AA_INSTANTIATE(F)                                                                            \
    template int FillEllipse<F>(PixelCursor&, const Rect&, int32_t, int32_t, int32_t, int32_t, int32_t);     \
    template int FillOval<F>(PixelCursor&, const Rect&, int32_t, int32_t, int32_t, int32_t, int32_t);        \
    template int FillOvalCentred<F>(PixelCursor&, const Rect&, int32_t, int32_t, int32_t, int32_t, int32_t); \
    template int FillDisc<F>(PixelCursor&, const Rect&, int32_t, int32_t, int32_t, int32_t, bool);           \
    template int ThickLine<F>(PixelCursor&, const Rect&, int32_t, int32_t, int32_t, int32_t, int32_t,        \
                              int32_t);
TROVELA_AA_INSTANTIATE(Rgb555)
TROVELA_AA_INSTANTIATE(Rgb565)

} // namespace antialias
