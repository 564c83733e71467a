// Rounded rectangles and antialiased elliptic arcs.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "grfxengine/BitmapBase.h"
#include "grfxengine/LineGeometry.h"

using line_geometry::Saturate;

namespace {

// Degrees to radians as the arcs have always worked it out: the single-precision values of 1/180
// and of 3.1415.
constexpr float kPerDegree = 0.0055555557f;
// With this value 90 degrees becomes about 1.57075, a little short of a quarter turn, so an arc's
// end falls just beside the axis. Changing it can change which end pixels are drawn.
constexpr float kPi = 3.1415f;
constexpr float kQuadrant = 90.0f;
// Within a pass the other coordinate must move less than this per step for the pass to draw.
constexpr double kSteepest = 2.0;

} // namespace

// An odd diameter loses one: 9 gives r = 4 and corner boxes 8 wide. If such a box is longer than
// either side, a square-cornered frame is drawn instead.
int BitmapBase::RoundRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t diameter, int32_t,
                          uint32_t colour) {
    const int32_t r = diameter / 2;
    const int64_t t = 2 * int64_t(r);
    if (t > std::abs(int64_t(x2) - x1) || t > std::abs(int64_t(y2) - y1)) {
        const Rect box{x1, y1, x2, y2};
        return FrameRect(&box, 1, colour, 0, nullptr);
    }
    // Needed for the spans, which take the current colour; the arcs get theirs as an argument.
    SetColor(colour);
    const int32_t left = Saturate(int64_t(x1) + r), right = Saturate(int64_t(x2) - r);
    const int32_t top = Saturate(int64_t(y1) + r), bottom = Saturate(int64_t(y2) - r);
    HSpan(y1, left, right);
    VSpan(x2, top, bottom);
    HSpan(y2, left, right);
    VSpan(x1, top, bottom);
    const int32_t tt = Saturate(t);
    // Angles grow clockwise on the screen, so 270 to 360 is the top right corner. For 0, 0, 100,
    // 50 with diameter 20 its box is 80, 0, 100, 20, and the arc meets the straight edges at x =
    // 90 and y = 10.
    Arc(Saturate(int64_t(x2) - tt), y1, x2, Saturate(int64_t(y1) + tt), 270.0f, 360.0f, colour);
    Arc(Saturate(int64_t(x2) - tt), Saturate(int64_t(y2) - tt), x2, y2, 0.0f, 90.0f, colour);
    Arc(x1, Saturate(int64_t(y2) - tt), Saturate(int64_t(x1) + tt), y2, 90.0f, 180.0f, colour);
    Arc(x1, y1, Saturate(int64_t(x1) + tt), Saturate(int64_t(y1) + tt), 180.0f, 270.0f, colour);
    return kSurfaceOk;
}

int BitmapBase::FillRoundRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t diameter, int32_t,
                              uint32_t colour, int32_t band) {
    const int32_t r = diameter / 2;
    const int64_t t = 2 * int64_t(r);
    if (t > std::abs(int64_t(x2) - x1) || t > std::abs(int64_t(y2) - y1)) {
        const Rect box{x1, y1, x2, y2};
        return FillRectColor(&box, colour, 0, nullptr);
    }
    const int32_t left = Saturate(int64_t(x1) + r), right = Saturate(int64_t(x2) - r);
    const int32_t top = Saturate(int64_t(y1) + r), bottom = Saturate(int64_t(y2) - r);
    // The fills stop before x2 and y2, so the right and bottom centres move in by one. With x2 =
    // 100 and r = 10 the centre is 89, which puts the disc's edge at column 99.
    const int32_t rightCentre = Saturate(int64_t(x2) - r - 1), bottomCentre = Saturate(int64_t(y2) - r - 1);
    FillDotColor(rightCentre, top, colour, Saturate(t), band);
    FillDotColor(rightCentre, bottomCentre, colour, Saturate(t), band);
    FillDotColor(left, bottomCentre, colour, Saturate(t), band);
    FillDotColor(left, top, colour, Saturate(t), band);
    // The three rectangles share no pixels and leave out just the corner squares, which the discs
    // round off. With diameter 0 or 1 the upper and lower ones have no height and the middle one
    // is the whole box.
    const Rect upper{left, y1, right, top}, lower{left, bottom, right, y2}, middle{x1, top, x2, bottom};
    FillRectColor(&upper, colour, 0, nullptr);
    FillRectColor(&lower, colour, 0, nullptr);
    FillRectColor(&middle, colour, 0, nullptr);
    return kSurfaceOk;
}

void BitmapBase::BlendArcPoint(int64_t x, int64_t y, float weight, uint32_t colour) {
    // Tested against the surface, not the clip, and while still in 64 bits, before the coordinates
    // are narrowed.
    if (x < 0 || y < 0 || x >= GetWidth() || y >= GetHeight()) return;
    uint32_t old = 0;
    GetPixel(int32_t(x), int32_t(y), &old);
    uint32_t mixed = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const float c = float((colour >> shift) & 0xFF), o = float((old >> shift) & 0xFF);
        // Each channel is mixed on its own and truncated: 200 over 100 at weight 0.25 gives 50 +
        // 75 = 125.
        mixed |= uint32_t(c * weight + o * (1.0f - weight)) << shift;
    }
    SetPixel(int32_t(x), int32_t(y), mixed);
}

// Quadrant by quadrant from the one holding the start angle, each cut to [start, end]. Within one,
// a pass along x computes y on the ellipse and a pass along y computes x; each draws only where its
// own axis changes faster, and splits each point between the two pixels it falls between.
int BitmapBase::Arc(int32_t x1, int32_t y1, int32_t x2, int32_t y2, float startDegrees, float endDegrees,
                    uint32_t colour) {
    // An infinite start angle would make q infinite, and adding 90 to it would never end the
    // quadrant loop.
    if (m_cursor.origin == nullptr || !std::isfinite(startDegrees) || !std::isfinite(endDegrees))
        return kSurfaceOk;
    const float cx = (float(x1) + float(x2)) / 2.0f, cy = (float(y1) + float(y2)) / 2.0f;
    const float rx = std::fabs(float(x2) - float(x1)) / 2.0f, ry = std::fabs(float(y2) - float(y1)) / 2.0f;
    // yAt and xAt divide by the radii, so a box without width or height must stop here.
    if (rx <= 0.0f || ry <= 0.0f) return kSurfaceOk;
    // More than a full turn draws the same points again.
    endDegrees = std::min(endDegrees, startDegrees + 4 * kQuadrant);
    const double width = GetWidth(), height = GetHeight();
    auto radians = [](float degrees) { return double(degrees * kPerDegree * kPi); };
    auto plot = [&](double along, double across, bool alongX) {
        // Rounding down, not toward zero, keeps the shares right left of or above the surface.
        // 7.25 gives pixel 7 a share of 0.75 and pixel 8 the other 0.25; -0.25 gives pixel 0 a
        // share of 0.75 and pixel -1 is dropped later.
        const double base = std::floor(across);
        const float v = float(across - base);
        const int64_t a = int64_t(along), b = int64_t(base);
        if (alongX) {
            BlendArcPoint(a, b, 1.0f - v, colour);
            BlendArcPoint(a, b + 1, v, colour);
        } else {
            BlendArcPoint(b, a, 1.0f - v, colour);
            BlendArcPoint(b + 1, a, v, colour);
        }
    };
    // An arc from 45 to 200 is drawn as 45 to 90, 90 to 180 and 180 to 200, so within a piece each
    // x has one y and the reverse.
    for (float q = std::floor(startDegrees / kQuadrant) * kQuadrant; q < endDegrees; q += kQuadrant) {
        const float from = std::max(q, startDegrees), to = std::min(q + kQuadrant, endDegrees);
        if (!(from < to)) continue;
        // The second modulo handles negative angles, for which % gives a negative remainder: q =
        // -90 becomes quadrant 3.
        const int quadrant = ((int(std::floor(q / kQuadrant)) % 4) + 4) % 4;
        const double signY = quadrant < 2 ? 1.0 : -1.0; // 0-180 degrees lie below the centre
        const double signX = quadrant == 0 || quadrant == 3 ? 1.0 : -1.0;
        const double ax = cx + rx * std::cos(radians(from)), bx = cx + rx * std::cos(radians(to));
        const double ay = cy + ry * std::sin(radians(from)), by = cy + ry * std::sin(radians(to));
        auto yAt = [&](double x) {
            // The steepness test asks for x + 1, which can lie beyond the ellipse; unclamped, the
            // square root would be of a negative number.
            const double u = std::clamp((x - cx) / rx, -1.0, 1.0);
            return cy + signY * ry * std::sqrt(1.0 - u * u);
        };
        auto xAt = [&](double y) {
            const double u = std::clamp((y - cy) / ry, -1.0, 1.0);
            return cx + signX * rx * std::sqrt(1.0 - u * u);
        };
        // Takes the whole columns between the piece's ends, in whichever order they lie, and cuts
        // them to the surface so that a huge arc does not step through columns nobody sees.
        const double xLow = std::max(std::ceil(std::min(ax, bx)), 0.0);
        const double xHigh = std::min(std::floor(std::max(ax, bx)), width - 1);
        for (double x = xLow; x <= xHigh; x += 1.0) {
            const double y = yAt(x);
            // On a circle of radius 10, going from 9 to 10 columns off the centre moves y by about
            // 4.4, so this pass leaves a gap there for the pass along y. Where the slope lies
            // between about one half and two, both passes draw.
            if (std::fabs(yAt(x + 1.0) - y) < kSteepest) plot(x, y, true);
        }
        const double yLow = std::max(std::ceil(std::min(ay, by)), 0.0);
        const double yHigh = std::min(std::floor(std::max(ay, by)), height - 1);
        // The same walk by rows; plot gets y as the running coordinate and splits the share
        // between two columns.
        for (double y = yLow; y <= yHigh; y += 1.0) {
            const double x = xAt(y);
            if (std::fabs(xAt(y + 1.0) - x) < kSteepest) plot(y, x, false);
        }
    }
    return kSurfaceOk;
}
