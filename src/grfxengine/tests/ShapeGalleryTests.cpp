/*
 * Draws a sheet of shapes straight onto a bitmap in both 16-bit formats, checks a few points for
 * ink or background, and writes the sheet as a gallery picture. DrawSampler places the shapes at
 * fixed coordinates, and the points in the test are chosen to match, so moving a shape means
 * moving its point too.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "BitmapTestHelpers.h"
#include "testsupport/drawing/GallerySurface.h"

using namespace grfx_test;

namespace {

// Every shape at band widths 0, 1 and 2 pixels (one row each), thick lines at several angles with
// and without caps, dashed and tick lines, a star and a W.
void DrawSampler(BitmapBase& b) {
    b.FillRectColor(nullptr, 0x202020, 0, nullptr);
    // The counter is both the row and the band width: rows start at y = 10, 70 and 130.
    for (int32_t band = 0; band < 3; ++band) {
        const int32_t y = 10 + band * 60;
        b.FillCircleColor(30, y + 25, 0x00FFFF, 40, 0, band);
        b.FillDotColor(80, y + 25, 0x00FF00, 9, band);
        b.FillEllipseColor(100, y + 5, 160, y + 45, 0xFFFF00, 0, band);
        b.FillOvalColor(170, y + 5, 210, y + 55, 0xFF00FF, band);
        // These two calls take 1/64 pixel units, band included. They share the first point and put
        // the second one up and left, then down and right, so both directions are covered.
        b.FillOvalCentredColor(250 * 64, (y + 25) * 64, 220 * 64, (y + 5) * 64, 0xFF8000, band * 64);
        b.FillOvalCentredColor(250 * 64, (y + 25) * 64, 280 * 64, (y + 45) * 64, 0x0080FF, band * 64);
        b.FillRoundRect(290, y + 5, 350, y + 50, 20, 0, 0xC0C0C0, band);
        b.RoundRect(360, y + 5, 420, y + 50, 24, 0, 0xFFFFFF);
        b.DrawLineColor(430, y + 5, 500, y + 45, 0xFFFFFF, 7, band, 0, 0, kCapStart | kCapEnd);
    }
    for (int i = 0; i < 12; ++i) {
        const double a = i * M_PI / 12;
        const int32_t cx = 60 + (i % 6) * 80, cy = 230 + (i / 6) * 70;
        b.DrawLineColor(int32_t(cx - 30 * std::cos(a)), int32_t(cy - 30 * std::sin(a)),
                        int32_t(cx + 30 * std::cos(a)), int32_t(cy + 30 * std::sin(a)), 0xFFFFFF, 2 + i, 1, 0,
                        0, i % 2 ? kCapStart | kCapEnd : 0);
    }
    b.DrawLineColor(10, 380, 250, 380, 0x00FF00, 3, 1, 10, 2, 0);
    b.DrawLineColor(10, 395, 250, 430, 0x00FF00, 3, 1, 8, 1, 1);
    b.DrawTickLineColor(10, 450, 250, 470, 0xFFFF00, 6, 0, 0);
    b.Arc(270, 380, 350, 460, 30.0f, 300.0f, 0xFF8080);
    b.SetColor(0x4080FF);
    // The outline crosses itself. The tested point 420, 392 lies in the top tip, above the edge at
    // y = 410, so it does not depend on how the overlapped middle is filled.
    const Point star[] = {{420, 380}, {445, 460}, {380, 410}, {460, 410}, {395, 460}};
    b.FillPolygon(star, 5, 1);
    const Point w[] = {{470, 380}, {480, 380}, {490, 440}, {500, 400}, {510, 440},
                       {520, 380}, {530, 380}, {515, 470}, {500, 430}, {485, 470}};
    b.FillPolygon(w, 10, 1);
}

} // namespace

TEST(ShapeGallery, EveryShapeOnBothFormats) {
    for (Fmt f : {Fmt::k555, Fmt::k565}) {
        auto b = MakeBitmap(f, 540, 480);
        DrawSampler(*b);
        // No shape reaches this corner, and reading the stored pixel avoids spelling out the
        // background for each format.
        const uint16_t background = *b->PixelAddress(535, 5);
        // Inside each filled shape of the first band, and in the star and the W; the gaps between the
        // first band's shapes stay the background.
        const struct {
            int32_t x, y;
            bool ink;
        } points[] = {{30, 35, true},   {80, 35, true},   {130, 35, true},  {190, 40, true},  {250, 35, true},
                      {320, 37, true},  {420, 392, true}, {500, 412, true}, {55, 35, false}, {165, 12, false},
                      {285, 12, false}, {520, 200, false}};
        // The bare points sit just beside shapes: the circle of diameter 40 at x = 30 ends at 50,
        // so 55 must be background.
        for (const auto& p : points)
            EXPECT_EQ(*b->PixelAddress(p.x, p.y) != background, p.ink) << FmtName(f) << " " << p.x << "," << p.y;
        EXPECT_TRUE(testsupport::WriteGalleryPng(std::string("shapes_") + FmtName(f) + ".png", *b, 2));
    }
}
