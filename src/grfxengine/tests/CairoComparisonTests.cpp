// Our antialiased discs, ellipses and thick lines against cairo's image backend drawing the same
// geometry into A8. We sample each pixel at its corner, cairo covers the pixel's area, so cairo's
// geometry is ours moved by half a pixel.
#include <gtest/gtest.h>

#include <cairo.h>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "BitmapTestHelpers.h"

using namespace grfx_test;
using testsupport::MemoryBitmap565;

namespace {

// Leaves a margin around every shape here: the largest disc, radius 30 about (40, 50), spans 10 to
// 70 and 20 to 80.
constexpr int32_t kSide = 96;
constexpr double kHalf = 0.5;

struct Coverage {
    std::vector<double> ours, theirs; // 0-1 per pixel
};

// Draws the same shape with both libraries and brings the results to one 0 to 1 scale. Ours is
// white on black, so the red field divided by 31 serves as coverage. Cairo's default source is
// opaque, so each A8 byte divided by 255 does the same.
Coverage Compare(const std::function<void(BitmapBase&)>& drawOurs,
                 const std::function<void(cairo_t*)>& drawCairo) {
    MemoryBitmap565 b(kSide, kSide);
    b.SetColor(0xFFFFFF);
    drawOurs(b);
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, kSide, kSide);
    cairo_t* cr = cairo_create(s);
    drawCairo(cr);
    // Pending drawing must be finished before the pixel memory is read directly.
    cairo_surface_flush(s);
    Coverage c;
    const unsigned char* data = cairo_image_surface_get_data(s);
    // Cairo may pad its rows, so the step between them is the stride, not kSide.
    const int stride = cairo_image_surface_get_stride(s);
    for (int32_t y = 0; y < kSide; ++y) {
        for (int32_t x = 0; x < kSide; ++x) {
            c.ours.push_back(Unpack<Rgb565>(b.At(x, y)).r / 31.0);
            c.theirs.push_back(data[y * stride + x] / 255.0);
        }
    }
    // The pixel memory belongs to the surface, so this comes after the copying.
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    return c;
}

// Edge pixels may differ, since the two sides measure coverage differently. What must hold is that
// a pixel full on one side is not empty on the other, and that the total areas agree within the
// tolerance.
void ExpectClose(const Coverage& c, double tolerance) {
    double ours = 0, theirs = 0;
    for (size_t i = 0; i < c.ours.size(); ++i) {
        ours += c.ours[i];
        theirs += c.theirs[i];
        // Compare stores the pixels row by row, so the index splits into column and row.
        const int32_t x = int32_t(i % kSide), y = int32_t(i / kSide);
        if (c.ours[i] >= 1.0) {
            EXPECT_GT(c.theirs[i], 0.0) << "ours full, cairo's empty at " << x << "," << y;
        }
        if (c.theirs[i] >= 1.0) {
            EXPECT_GT(c.ours[i], 0.0) << "cairo's full, ours empty at " << x << "," << y;
        }
    }
    // An empty cairo picture stops here, before it becomes the divisor.
    ASSERT_GT(theirs, 0.0);
    EXPECT_NEAR(ours / theirs, 1.0, tolerance) << "ours " << ours << ", cairo " << theirs;
}

} // namespace

TEST(AgainstCairo, DiscsAndEllipses) {
    struct Case {
        double cx, cy, rx, ry;
    } cases[] = {
        {48, 48, 5, 5}, {48.25, 47.5, 12, 12}, {40, 50, 30, 30}, {48, 48, 30, 12}, {47.5, 48, 14, 33}};
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.rx) + " x " + std::to_string(k.ry));
        const Coverage c = Compare(
            [&](BitmapBase& b) {
                // Our coordinates are in 64ths of a pixel: 48 becomes 3072. The ellipse call takes
                // the bounding box, the circle call a centre and a diameter, so radius 12 is
                // passed as 1536.
                const int32_t x1 = int32_t((k.cx - k.rx) * 64), x2 = int32_t((k.cx + k.rx) * 64);
                const int32_t y1 = int32_t((k.cy - k.ry) * 64), y2 = int32_t((k.cy + k.ry) * 64);
                if (k.rx == k.ry) {
                    b.FillCircleFx(int32_t(k.cx * 64), int32_t(k.cy * 64), int32_t(2 * k.rx * 64), 0, 64);
                } else {
                    b.FillEllipseFx(x1, y1, x2, y2, 0, 64);
                }
            },
            [&](cairo_t* cr) {
                cairo_save(cr);
                // The half-pixel shift is applied before the scale, so it stays half a pixel
                // whatever the radii.
                cairo_translate(cr, k.cx + kHalf, k.cy + kHalf);
                cairo_scale(cr, k.rx, k.ry);
                cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
                // The path is not part of the state that is restored, so the ellipse built under
                // the scale is still there to fill.
                cairo_restore(cr);
                cairo_fill(cr);
            });
        // For the smallest disc, with an area of about 78.5 pixels, 2 % allows a difference of
        // about 1.6.
        ExpectClose(c, 0.02);
    }
}

// Angles within 30 degrees of an axis: the width of our lines follows the approximate length, which
// stays within 1 % of the true length there (it is 6 % over at 45 degrees).
TEST(AgainstCairo, ThickLines) {
    struct Case {
        double degrees, length, width;
    } cases[] = {{0, 70, 5}, {10, 60, 3}, {25, 70, 8}, {65, 60, 5}, {80, 70, 12}, {90, 50, 4}, {160, 60, 6}};
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.degrees) + " degrees, width " + std::to_string(k.width));
        const double a = k.degrees * M_PI / 180;
        // Both ends lie half the length from (48, 48), so at 0 degrees a length of 70 runs from 13
        // to 83.
        const double x1 = 48 - k.length / 2 * std::cos(a), y1 = 48 - k.length / 2 * std::sin(a);
        const double x2 = 48 + k.length / 2 * std::cos(a), y2 = 48 + k.length / 2 * std::sin(a);
        const Coverage c = Compare(
            [&](BitmapBase& b) {
                b.DrawLineFx(int32_t(x1 * 64), int32_t(y1 * 64), int32_t(x2 * 64), int32_t(y2 * 64),
                             int32_t(k.width * 64), 64, 0);
            },
            [&](cairo_t* cr) {
                cairo_move_to(cr, x1 + kHalf, y1 + kHalf);
                cairo_line_to(cr, x2 + kHalf, y2 + kHalf);
                cairo_set_line_width(cr, k.width);
                // Butt caps end the stroke at its end points, so its area is length times width,
                // 350 pixels for the first case; other caps would add area beyond the ends.
                cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
                cairo_stroke(cr);
            });
        ExpectClose(c, 0.02);
    }
}
