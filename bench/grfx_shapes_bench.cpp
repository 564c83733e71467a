// The bitmaps' antialiased lines and discs and their polygon fills on RGB565, beside cairo's image
// backend (CAIRO_FORMAT_RGB16_565, default antialiasing) drawing the same geometry in the same run,
// per megapixel covered. Goals: lines and discs no slower than cairo, polygons within 1.5 times.
#include <benchmark/benchmark.h>

#include <cairo.h>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "PairedRatios.h"
#include "testsupport/drawing/MemoryBitmap.h"

namespace {

constexpr int32_t kSide = 1024;
constexpr int kShapes = 256;
constexpr double kLineLength = 120;
constexpr double kLineWidth = 5;
// A double, so that the division in the angle isn't an integer one; the loops cast it back to int.
constexpr double kStarPoints = 7;
constexpr uint32_t kColour = 0x0033CC99;

struct Line {
    double x1, y1, x2, y2;
};
struct Disc {
    double cx, cy, r;
};
using Polygon = std::vector<Point>;

// The fixed seed makes both line benchmarks draw identical geometry; Discs and Stars work the same
// way.
std::vector<Line> Lines() {
    std::mt19937 random(11);
    // Starts keep 100 px from the edges but a line is 120 px long, so an end can lie as far out as
    // -20 or 1044, outside the bitmap.
    std::uniform_real_distribution<double> at(100, kSide - 100), angle(0, 2 * M_PI);
    std::vector<Line> lines;
    for (int i = 0; i < kShapes; ++i) {
        const double x = at(random), y = at(random), a = angle(random);
        lines.push_back({x, y, x + kLineLength * std::cos(a), y + kLineLength * std::sin(a)});
    }
    return lines;
}

std::vector<Disc> Discs() {
    std::mt19937 random(12);
    // A centre is at least 60 px from the edges and a radius at most 40, so discs stay wholly
    // inside and their full area counts.
    std::uniform_real_distribution<double> at(60, kSide - 60), radius(4, 40);
    std::vector<Disc> discs;
    // Braces evaluate their elements from left to right, so the random draws come in a fixed
    // order: x, y, radius.
    for (int i = 0; i < kShapes; ++i)
        discs.push_back({at(random), at(random), radius(random)});
    return discs;
}

// Seven-pointed stars drawn in one stroke (every third point), so the even-odd rule matters.
std::vector<Polygon> Stars() {
    std::mt19937 random(13);
    // Radii up to 70 around centres at least 80 px inside leave a star uncut by the edges.
    std::uniform_real_distribution<double> at(80, kSide - 80), radius(20, 70), turn(0, 2 * M_PI);
    std::vector<Polygon> stars;
    for (int i = 0; i < kShapes; ++i) {
        const double cx = at(random), cy = at(random), r = radius(random), t = turn(random);
        Polygon p;
        for (int k = 0; k < int(kStarPoints); ++k) {
            // k * 3 modulo 7 visits the points 0, 3, 6, 2, 5, 1, 4. As 3 and 7 share no factor,
            // one closed stroke reaches every point once; a point count divisible by 3 would
            // repeat points instead.
            const double a = t + 2 * M_PI * ((k * 3) % int(kStarPoints)) / kStarPoints;
            // Rounded here to whole pixels, so both libraries fill exactly the same vertices.
            p.push_back(
                {int32_t(std::lround(cx + r * std::cos(a))), int32_t(std::lround(cy + r * std::sin(a)))});
        }
        stars.push_back(p);
    }
    return stars;
}

// Nominal area, 256 * 120 * 5 = 153,600 pixels an iteration. Overlaps count again for each line,
// since each is drawn separately.
double LineArea() {
    return kShapes * kLineLength * kLineWidth;
}

double DiscArea(const std::vector<Disc>& discs) {
    double a = 0;
    for (const Disc& d : discs)
        a += M_PI * d.r * d.r;
    return a;
}

// The stars' area as cairo's even-odd fill covers it, counted once.
double StarArea(const std::vector<Polygon>& stars) {
    // An A8 surface keeps coverage alone, so its bytes can be added up without regard to colour.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, kSide, kSide);
    cairo_t* cr = cairo_create(s);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    double area = 0;
    for (const Polygon& p : stars) {
        // Wipes the previous star before drawing the next. Stars overlap one another, and without
        // this the earlier ones would be summed again with each later star.
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        cairo_move_to(cr, p[0].x, p[0].y);
        for (size_t k = 1; k < p.size(); ++k)
            cairo_line_to(cr, p[k].x, p[k].y);
        cairo_close_path(cr);
        cairo_fill(cr);
        // Cairo must finish pending drawing before its pixels are read directly.
        cairo_surface_flush(s);
        // A byte of 255 adds one whole pixel and 51 adds 0.2, so antialiased edges count by their
        // coverage.
        const unsigned char* d = cairo_image_surface_get_data(s);
        for (int i = 0; i < kSide * cairo_image_surface_get_stride(s); ++i)
            area += d[i] / 255.0;
    }
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    return area;
}

// The area is that of one iteration. Both sides of a pair pass the same figure, so their rates
// compare as their times do.
void Covered(benchmark::State& state, double area) {
    state.counters["Mpx/s"] =
        benchmark::Counter(area * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

// Member order matters: cr is created from surface, so surface has to be declared first.
struct CairoTarget {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB16_565, kSide, kSide);
    cairo_t* cr = cairo_create(surface);
    // These are the levels 0x99, 0xCC and 0x33, the bytes of kColour from the lowest up.
    CairoTarget() { cairo_set_source_rgb(cr, 0.6, 0.8, 0.2); }
    ~CairoTarget() {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
};

// Converts pixels to 1/64 pixel units, rounding to nearest: 5 becomes 320 and 10.51 becomes 673.
int32_t Fx(double v) {
    return int32_t(std::lround(v * 64));
}

void BM_Lines_Ours(benchmark::State& state) {
    const std::vector<Line> lines = Lines();
    testsupport::MemoryBitmap565 b(kSide, kSide);
    b.SetColor(kColour);
    // The 64 in the call equals Fx(1), the band of 1 named in the ratio's label.
    for (auto _ : state) {
        for (const Line& l : lines)
            b.DrawLineFx(Fx(l.x1), Fx(l.y1), Fx(l.x2), Fx(l.y2), Fx(kLineWidth), 64, 0);
        benchmark::ClobberMemory();
    }
    Covered(state, LineArea());
}

void BM_Lines_Cairo(benchmark::State& state) {
    const std::vector<Line> lines = Lines();
    CairoTarget t;
    // Set once: the width belongs to the context's state and survives each stroke.
    cairo_set_line_width(t.cr, kLineWidth);
    for (auto _ : state) {
        for (const Line& l : lines) {
            // Cairo's pixel centres lie at half coordinates, so the shift puts a whole coordinate
            // on the centre of its pixel.
            cairo_move_to(t.cr, l.x1 + 0.5, l.y1 + 0.5);
            cairo_line_to(t.cr, l.x2 + 0.5, l.y2 + 0.5);
            // Stroking also clears the path, so the next line starts afresh.
            cairo_stroke(t.cr);
        }
        // Inside the timed loop, so that any drawing cairo has put off is part of the measured
        // time.
        cairo_surface_flush(t.surface);
    }
    Covered(state, LineArea());
}

void BM_Discs_Ours(benchmark::State& state) {
    const std::vector<Disc> discs = Discs();
    testsupport::MemoryBitmap565 b(kSide, kSide);
    b.SetColor(kColour);
    // The size passed is the diameter, hence 2 * d.r: a radius of 4 gives 512.
    for (auto _ : state) {
        for (const Disc& d : discs)
            b.FillCircleFx(Fx(d.cx), Fx(d.cy), Fx(2 * d.r), 0, 64);
        benchmark::ClobberMemory();
    }
    Covered(state, DiscArea(discs));
}

void BM_Discs_Cairo(benchmark::State& state) {
    const std::vector<Disc> discs = Discs();
    CairoTarget t;
    for (auto _ : state) {
        for (const Disc& d : discs) {
            // The path is empty here because cairo_fill cleared it; otherwise cairo_arc would join
            // the previous shape to this one with a straight line.
            cairo_arc(t.cr, d.cx + 0.5, d.cy + 0.5, d.r, 0, 2 * M_PI);
            cairo_fill(t.cr);
        }
        cairo_surface_flush(t.surface);
    }
    Covered(state, DiscArea(discs));
}

void BM_Polygons_Ours(benchmark::State& state) {
    const std::vector<Polygon> stars = Stars();
    testsupport::MemoryBitmap565 b(kSide, kSide);
    b.SetColor(kColour);
    for (auto _ : state) {
        for (const Polygon& p : stars)
            b.FillPolygon(p.data(), int32_t(p.size()), 1);
        benchmark::ClobberMemory();
    }
    // StarArea scans a whole surface for each star, so it stays outside the timed loop.
    Covered(state, StarArea(stars));
}

void BM_Polygons_Cairo(benchmark::State& state) {
    const std::vector<Polygon> stars = Stars();
    CairoTarget t;
    // Cairo's default is the winding rule, which would fill the parts of a star that even-odd
    // leaves open.
    cairo_set_fill_rule(t.cr, CAIRO_FILL_RULE_EVEN_ODD);
    for (auto _ : state) {
        for (const Polygon& p : stars) {
            cairo_move_to(t.cr, p[0].x + 0.5, p[0].y + 0.5);
            for (size_t k = 1; k < p.size(); ++k)
                cairo_line_to(t.cr, p[k].x + 0.5, p[k].y + 0.5);
            cairo_close_path(t.cr);
            cairo_fill(t.cr);
        }
        cairo_surface_flush(t.surface);
    }
    Covered(state, StarArea(stars));
}

BENCHMARK(BM_Lines_Ours);
BENCHMARK(BM_Lines_Cairo);
BENCHMARK(BM_Discs_Ours);
BENCHMARK(BM_Discs_Cairo);
BENCHMARK(BM_Polygons_Ours);
BENCHMARK(BM_Polygons_Cairo);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    PairedRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Each pair gives our benchmark first, then cairo's, by their registered names; renaming a
    // function means changing its string too.
    reporter.PrintRatios(
        "cairo", {{"RGB565 lines 5 px, band 1 (goal 1.0)", {"BM_Lines_Ours", "BM_Lines_Cairo"}},
                  {"RGB565 antialiased discs (goal 1.0)", {"BM_Discs_Ours", "BM_Discs_Cairo"}},
                  {"RGB565 even-odd polygons (goal 1.5)", {"BM_Polygons_Ours", "BM_Polygons_Cairo"}}});
    return 0;
}
