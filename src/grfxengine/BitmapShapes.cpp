// The colour forms and the integer forms of the shapes: the colour forms set the colour and call the
// plain form; the integer forms scale every geometric value by 64 and call the 26.6 form.
#include <algorithm>
#include <cmath>

#include "grfxengine/BitmapBase.h"

namespace {

// One pixel is 64 units in 26.6.
constexpr int32_t kFixedOne = 64;
// Integer coordinates up to this far from the origin (in pixels) have a 26.6 form.
constexpr double kFixedReach = double(INT32_MAX / 64 - 1);

// Integer coordinates far outside any surface must not overflow on the way to 26.6.
int32_t Fx(int32_t v) {
    // The product is formed in 64 bits and then saturated: 3 becomes 192, while 40000000 would
    // become 2560000000 and is held at INT32_MAX instead of turning negative.
    const int64_t f = int64_t(v) * kFixedOne;
    return f > INT32_MAX ? INT32_MAX : f < INT32_MIN ? INT32_MIN : int32_t(f);
}

} // namespace

// The colour has to be set first, since FillPolygon takes none and draws with the surface's
// current one. None of the colour forms puts the previous colour back.
int BitmapBase::FillPolygonColor(const Point* points, int32_t count, uint32_t colour, int32_t general) {
    SetColor(colour);
    return FillPolygon(points, count, general);
}

// The band is a length and is scaled with the corners; unused is handed on as it stands.
int BitmapBase::FillEllipse(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t unused, int32_t band) {
    return FillEllipseFx(Fx(x1), Fx(y1), Fx(x2), Fx(y2), unused, Fx(band));
}

int BitmapBase::FillEllipseColor(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour,
                                 int32_t unused, int32_t band) {
    SetColor(colour);
    return FillEllipse(x1, y1, x2, y2, unused, band);
}

// The values are already in 26.6 and go on unscaled. Whole pixels passed here would give a shape
// 64 times too small.
int BitmapBase::FillEllipseFxColor(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour,
                                   int32_t unused, int32_t band) {
    SetColor(colour);
    return FillEllipseFx(x1, y1, x2, y2, unused, band);
}

// Each coordinate saturates on its own, so a corner far outside stays on its side of the surface.
int BitmapBase::FillOval(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t band) {
    return FillOvalFx(Fx(x1), Fx(y1), Fx(x2), Fx(y2), Fx(band));
}

int BitmapBase::FillOvalColor(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour, int32_t band) {
    SetColor(colour);
    return FillOval(x1, y1, x2, y2, band);
}

int BitmapBase::FillOvalFxColor(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour,
                                int32_t band) {
    SetColor(colour);
    return FillOvalFx(x1, y1, x2, y2, band);
}

int BitmapBase::FillOvalCentredColor(int32_t cx, int32_t cy, int32_t px, int32_t py, uint32_t colour,
                                     int32_t band) {
    SetColor(colour);
    return FillOvalCentred(cx, cy, px, py, band);
}

// Centre and diameter are scaled alike: a diameter of 10 at (5, 5) goes on as 640 at (320, 320).
int BitmapBase::FillCircle(int32_t cx, int32_t cy, int32_t diameter, int32_t unused, int32_t band) {
    return FillCircleFx(Fx(cx), Fx(cy), Fx(diameter), unused, Fx(band));
}

// The colour stands before the diameter here, while the ellipse forms take it after all four
// coordinates. All of them are 32-bit integers, so arguments in the wrong order still compile.
int BitmapBase::FillCircleColor(int32_t cx, int32_t cy, uint32_t colour, int32_t diameter, int32_t unused,
                                int32_t band) {
    SetColor(colour);
    return FillCircle(cx, cy, diameter, unused, band);
}

int BitmapBase::FillCircleFxColor(int32_t cx, int32_t cy, uint32_t colour, int32_t diameter, int32_t unused,
                                  int32_t band) {
    SetColor(colour);
    return FillCircleFx(cx, cy, diameter, unused, band);
}

// DrawCaps ends lines with this form. A line band of 0 arrives as -1 and goes on as -64, so
// negative bands pass through the scaling unchanged in sign.
int BitmapBase::FillDot(int32_t cx, int32_t cy, int32_t diameter, int32_t band) {
    return FillDotFx(Fx(cx), Fx(cy), Fx(diameter), Fx(band));
}

int BitmapBase::FillDotColor(int32_t cx, int32_t cy, uint32_t colour, int32_t diameter, int32_t band) {
    SetColor(colour);
    return FillDot(cx, cy, diameter, band);
}

int BitmapBase::FillDotFxColor(int32_t cx, int32_t cy, uint32_t colour, int32_t diameter, int32_t band) {
    SetColor(colour);
    return FillDotFx(cx, cy, diameter, band);
}

// Body, dashes and caps all draw with the surface's colour, so setting it once before DrawLine
// covers the three.
int BitmapBase::DrawLineColor(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour, int32_t width,
                              int32_t band, int32_t dash, int32_t gap, uint32_t caps) {
    SetColor(colour);
    return DrawLine(x1, y1, x2, y2, width, band, dash, gap, caps);
}

int BitmapBase::DrawLineFxColor(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour,
                                int32_t width, int32_t band, uint32_t caps) {
    SetColor(colour);
    return DrawLineFx(x1, y1, x2, y2, width, band, caps);
}

int BitmapBase::DrawVLineColor(int32_t x, int32_t y1, int32_t y2, uint32_t colour, int32_t width,
                               int32_t band, uint32_t caps) {
    SetColor(colour);
    return DrawVLine(x, y1, y2, width, band, caps);
}

int BitmapBase::DrawVLineFxColor(int32_t x, int32_t y1, int32_t y2, uint32_t colour, int32_t width) {
    SetColor(colour);
    return DrawVLineFx(x, y1, y2, width);
}

int BitmapBase::DrawHLineColor(int32_t y, int32_t x1, int32_t x2, uint32_t colour, int32_t width,
                               int32_t band, uint32_t caps) {
    SetColor(colour);
    return DrawHLine(y, x1, x2, width, band, caps);
}

int BitmapBase::DrawHLineFxColor(int32_t y, int32_t x1, int32_t x2, uint32_t colour, int32_t width) {
    SetColor(colour);
    return DrawHLineFx(y, x1, x2, width);
}

// The colour is set even when the span misses the clip and the result is 1.
int BitmapBase::VSpanColor(int32_t x, int32_t y1, int32_t y2, uint32_t colour) {
    SetColor(colour);
    return VSpan(x, y1, y2);
}

int BitmapBase::HSpanColor(int32_t y, int32_t x1, int32_t x2, uint32_t colour) {
    SetColor(colour);
    return HSpan(y, x1, x2);
}

// DrawTickLine ignores unused1 and unused2; they are passed only to fill its parameter list.
int BitmapBase::DrawTickLineColor(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour,
                                  int32_t halfLength, int32_t unused1, int32_t unused2) {
    SetColor(colour);
    return DrawTickLine(x1, y1, x2, y2, halfLength, unused1, unused2);
}

// Integer ends too far out for 26.6 are first moved along the line to the edge of what 26.6 holds, so
// the slope survives where plain saturation would bend the line.
int BitmapBase::DrawThickLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t width, int32_t band) {
    // The part of the line to keep, as fractions of its length: 0 is the first end and 1 the
    // second. Each cut can only narrow it.
    double t0 = 0, t1 = 1;
    // Doubles hold every difference of two 32-bit values exactly.
    const double dx = double(x2) - x1, dy = double(y2) - y1;
    // One limit, written as p * t <= q. A negative p means the line enters the allowed side and
    // raises t0; a positive p means it leaves and lowers t1. With p at 0 the line runs parallel to
    // the limit, and q alone decides. False means nothing of the line is left.
    auto cut = [&](double p, double q) {
        if (p == 0) return q >= 0;
        const double r = q / p;
        if (p < 0) {
            if (r > t1) return false;
            t0 = std::max(t0, r);
        } else {
            if (r < t0) return false;
            t1 = std::min(t1, r);
        }
        return true;
    };
    // The limits are left, right, top and bottom at 33554430 pixels from the origin. A line from x
    // = 0 to 67108860 gets r = 0.5 from the second cut, so its far end moves to half of dx and
    // half of dy alike.
    if (!cut(-dx, x1 + kFixedReach) || !cut(dx, kFixedReach - x1) || !cut(-dy, y1 + kFixedReach) ||
        !cut(dy, kFixedReach - y1))
        return kSurfaceOk;
    // When both ends are within reach, t0 stays 0 and t1 stays 1, and the ends come out as they
    // were given.
    const double ax = x1 + t0 * dx, ay = y1 + t0 * dy, bx = x1 + t1 * dx, by = y1 + t1 * dy;
    // The farthest end, 33554430 * 64 = 2147483520, is still below INT32_MAX, so neither the
    // rounding nor the casts can overflow.
    return DrawThickLineFx(int32_t(std::lround(ax * kFixedOne)), int32_t(std::lround(ay * kFixedOne)),
                           int32_t(std::lround(bx * kFixedOne)), int32_t(std::lround(by * kFixedOne)),
                           Fx(width), Fx(band));
}
