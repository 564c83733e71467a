// The graphics context's DrawPolyline of a 200-point road line (round joins and caps, antialiasing
// level 1) at widths 3 and 9 on RGB565, beside cairo stroking the same polyline with round joins and
// caps into CAIRO_FORMAT_RGB16_565 in the same run, per megapixel covered. Goal: no slower than cairo.
#include <benchmark/benchmark.h>

#include <cairo.h>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "PairedRatios.h"
#include "grfxengine/GraphicsContext.h"
#include "testsupport/drawing/MemoryBitmap.h"

namespace {

constexpr int32_t kSide = 1024;
constexpr int kPoints = 200;
constexpr uint32_t kColour = 0x0033CC99;

// A road: steps of 8 to 24 pixels, turning a little at each point, kept inside the square by turning
// back at its edges.
std::vector<Point> Road() {
    std::mt19937 random(21);
    std::uniform_real_distribution<double> step(8, 24), turn(-0.5, 0.5);
    std::vector<Point> road;
    double x = 200, y = 300, heading = 0.3;
    for (int i = 0; i < kPoints; ++i) {
        road.push_back({int32_t(std::lround(x)), int32_t(std::lround(y))});
        heading += turn(random);
        const double s = step(random);
        double nx = x + s * std::cos(heading), ny = y + s * std::sin(heading);
        if (nx < 40 || nx > kSide - 40 || ny < 40 || ny > kSide - 40) {
            heading += M_PI;
            nx = x + s * std::cos(heading);
            ny = y + s * std::sin(heading);
        }
        x = nx;
        y = ny;
    }
    return road;
}

void CairoPath(cairo_t* cr, const std::vector<Point>& road) {
    // Half a pixel: cairo samples pixel centres, the bitmaps pixel corners.
    cairo_move_to(cr, road[0].x + 0.5, road[0].y + 0.5);
    for (size_t k = 1; k < road.size(); ++k) cairo_line_to(cr, road[k].x + 0.5, road[k].y + 0.5);
}

// The area the stroke covers, as cairo's A8 coverage counts it once.
double CoveredArea(const std::vector<Point>& road, double width) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, kSide, kSide);
    cairo_t* cr = cairo_create(s);
    cairo_set_line_width(cr, width);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    CairoPath(cr, road);
    cairo_stroke(cr);
    cairo_surface_flush(s);
    const unsigned char* d = cairo_image_surface_get_data(s);
    double area = 0;
    for (int i = 0; i < kSide * cairo_image_surface_get_stride(s); ++i) area += d[i] / 255.0;
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    return area;
}

void Covered(benchmark::State& state, double area) {
    state.counters["Mpx/s"] = benchmark::Counter(area * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

void BM_Polyline_Ours(benchmark::State& state) {
    const std::vector<Point> road = Road();
    const int8_t width = int8_t(state.range(0));
    testsupport::MemoryBitmap565 bitmap(kSide, kSide);
    GraphicsContext gc;
    gc.PushTarget(&bitmap);
    gc.SetAntialias(1);
    DrawStyle style{};
    style.lineWidth = width;
    style.lineKind = kLineSolidRound;
    style.lineColour = kColour;
    style.alpha = 255;
    gc.ReplaceStyle(style);
    for (auto _ : state) {
        gc.DrawPolyline(road.data(), int32_t(road.size()), false);
        benchmark::ClobberMemory();
    }
    gc.PopTarget();
    Covered(state, CoveredArea(road, width));
    // What the line inked, beside the covered area: both draw the same line.
    int64_t inked = 0;
    for (uint16_t p : bitmap.Buffer()) inked += p != 0;
    state.counters["inked"] = double(inked);
    state.counters["area"] = CoveredArea(road, width);
}

void BM_Polyline_Cairo(benchmark::State& state) {
    const std::vector<Point> road = Road();
    const double width = double(state.range(0));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB16_565, kSide, kSide);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0.6, 0.8, 0.2);
    cairo_set_line_width(cr, width);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    for (auto _ : state) {
        CairoPath(cr, road);
        cairo_stroke(cr);
        cairo_surface_flush(surface);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    Covered(state, CoveredArea(road, width));
}

BENCHMARK(BM_Polyline_Ours)->Arg(3)->Arg(9);
BENCHMARK(BM_Polyline_Cairo)->Arg(3)->Arg(9);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    PairedRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    reporter.PrintRatios("cairo",
                         {{"DrawPolyline, 200 points, width 3, round joins (goal 1.0)",
                           {"BM_Polyline_Ours/3", "BM_Polyline_Cairo/3"}},
                          {"DrawPolyline, 200 points, width 9, round joins (goal 1.0)",
                           {"BM_Polyline_Ours/9", "BM_Polyline_Cairo/9"}}});
    return 0;
}
