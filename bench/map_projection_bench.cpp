// The map view's per-point transforms beside PROJ. The points are the shape points of every link in the
// grids a street-level view of Monaco draws (the Monaco extract imported by the map-set importer; the
// benchmark is skipped without it). Ours: WorldToScreen2D north-up and turned 37 degrees, the 3D
// transform at pitch 0.5, and ScreenToWorld of the projected pixels. PROJ: proj_trans of the same
// points through Web Mercator (degrees in), followed by the same affine step to pixels, which is what
// a drawing layer over PROJ does per point. Reported: ns per point of each, and each of ours over
// PROJ's ("projection/proj", below 1 is better for us).
//
// OpenStreetMap data (c) OpenStreetMap contributors, Open Database License 1.0.
#include <benchmark/benchmark.h>
#include <proj.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "ImportedSetBench.h"
#include "MapSetBench.h"
#include "PairedRatios.h"
#include "grid/LinkBaseRecord.h"
#include "link/LinkShape.h"
#include "map/MapView.h"

namespace {

constexpr int32_t kScreenW = 240;
constexpr int32_t kScreenH = 320;
constexpr int32_t kStreetWidth = 3000; // micro-degrees: a street-level view of Monte Carlo
constexpr GeoPoint kCentre{7424000, 43737000};
constexpr double kTurnedHeading = 37.0;
constexpr double kPitch = 0.5;
constexpr double kMicroDegrees = 1e6;
constexpr const char* kWebMercator =
    "+proj=pipeline +step +proj=unitconvert +xy_in=deg +xy_out=rad +step +proj=webmerc +ellps=WGS84";

enum Transform : int64_t { kNorthUp, kTurned, k3D, kInverse, kTransformCount };
constexpr const char* kTransformNames[kTransformCount] = {"2D north-up", "2D turned 37", "3D pitch 0.5",
                                                          "ScreenToWorld"};

// ns per point of each benchmark, for the ratios printed at the end.
std::map<std::string, double>& NsPerPoint() {
    static std::map<std::string, double> times;
    return times;
}

struct Points {
    std::vector<GeoPoint> world;
    std::vector<GeoPoint> screen; // the north-up projection of the world points
    std::string error;
};

void Frame(MapView& view, double heading, double pitch) {
    view.SetScreenRect(Rect{0, 0, kScreenW, kScreenH}, false);
    view.SetPerspective(pitch);
    view.SetExtent(Rect{kCentre.x - kStreetWidth / 2, kCentre.y - kStreetWidth / 2,
                        kCentre.x + kStreetWidth / 2, kCentre.y + kStreetWidth / 2});
    view.Rotate(heading);
}

const Points& MonacoPoints() {
    static const Points points = [] {
        Points p;
        mapbench::DataSet* set =
            mapbench::Serve("monaco", [&] { return mapbench::ImportMonaco("monaco", &p.error); });
        if (set == nullptr) return p;
        MapView view{MapViewSettings{}};
        view.SetGridIndexes(set->indexes.get());
        Frame(view, 0.0, 0.0);
        CDynArray<uint32_t> grids;
        view.ComputeVisibleGrids(grids, MapGridOptions{});
        CDynArray<GeoPoint> shape;
        for (uint32_t g = 0; g < grids.Count(); ++g) {
            GridRef grid;
            if (!set->manager->GetGridHeader(grids[g], grid, false, false)) continue;
            const LinkBaseView links(grid);
            for (uint32_t l = 0; l < links.RecordCount(); ++l) {
                Link_GetPolyline(grid, int32_t(l), shape);
                for (uint32_t i = 0; i < shape.Count(); ++i)
                    p.world.push_back(shape[i]);
            }
        }
        p.screen.resize(p.world.size());
        view.WorldToScreen2D(p.world.data(), p.screen.data(), uint32_t(p.world.size()));
        if (p.world.empty()) p.error = "no shape points in the street-level view";
        return p;
    }();
    return points;
}

// Times the loop of a benchmark and keeps its ns per point.
class PointTimer {
public:
    explicit PointTimer(benchmark::State& state)
        : m_state(state), m_start(std::chrono::steady_clock::now()) {}
    void Stop(const std::string& name, size_t points) {
        const double ns =
            std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - m_start).count();
        const double total = double(points) * double(m_state.iterations());
        m_state.SetItemsProcessed(int64_t(total));
        m_state.counters["ns/point"] = ns / total;
        m_state.counters["points"] = double(points);
        NsPerPoint()[name] = ns / total;
    }

private:
    benchmark::State& m_state;
    std::chrono::steady_clock::time_point m_start;
};

void BM_MapView(benchmark::State& state) {
    const Points& p = MonacoPoints();
    if (p.world.empty()) {
        state.SkipWithError(p.error.c_str());
        return;
    }
    const Transform kind = Transform(state.range(0));
    MapView view{MapViewSettings{}};
    Frame(view, kind == kTurned ? kTurnedHeading : 0.0, kind == k3D ? kPitch : 0.0);
    std::vector<GeoPoint> out(p.world.size());
    const uint32_t n = uint32_t(p.world.size());
    PointTimer timer(state);
    for (auto _ : state) {
        switch (kind) {
        case kNorthUp:
        case kTurned:
            view.WorldToScreen2D(p.world.data(), out.data(), n);
            break;
        case k3D:
            view.WorldToScreen3D(p.world.data(), out.data(), n, false);
            break;
        default:
            view.ScreenToWorld(p.screen.data(), out.data(), n);
            break;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    timer.Stop(kTransformNames[kind], p.world.size());
    state.SetLabel(kTransformNames[kind]);
}

// PROJ's Web Mercator per point, then pixels about the centre at the view's scale.
void BM_Proj(benchmark::State& state) {
    const Points& p = MonacoPoints();
    if (p.world.empty()) {
        state.SkipWithError(p.error.c_str());
        return;
    }
    PJ_CONTEXT* context = proj_context_create();
    PJ* mercator = proj_create(context, kWebMercator);
    if (mercator == nullptr) {
        state.SkipWithError("PROJ cannot make the Web Mercator pipeline");
        proj_context_destroy(context);
        return;
    }
    MapView view{MapViewSettings{}};
    Frame(view, 0.0, 0.0);
    const PJ_COORD centre =
        proj_trans(mercator, PJ_FWD, proj_coord(kCentre.x / kMicroDegrees, kCentre.y / kMicroDegrees, 0, 0));
    // Pixels per metre: the view's pixels per latitude micro-degree over the metres a micro-degree
    // spans on the Mercator plane at the centre.
    const PJ_COORD north = proj_trans(
        mercator, PJ_FWD, proj_coord(kCentre.x / kMicroDegrees, (kCentre.y + 1000) / kMicroDegrees, 0, 0));
    const double perMetre = view.Scale() * 1000.0 / (north.xy.y - centre.xy.y);
    const double cx = kScreenW / 2.0;
    const double cy = kScreenH / 2.0;
    std::vector<GeoPoint> out(p.world.size());
    PointTimer timer(state);
    for (auto _ : state) {
        for (size_t i = 0; i < p.world.size(); ++i) {
            const PJ_COORD m =
                proj_trans(mercator, PJ_FWD,
                           proj_coord(p.world[i].x / kMicroDegrees, p.world[i].y / kMicroDegrees, 0, 0));
            out[i] = {int32_t(cx + (m.xy.x - centre.xy.x) * perMetre),
                      int32_t(cy - (m.xy.y - centre.xy.y) * perMetre)};
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    timer.Stop("proj", p.world.size());
    proj_destroy(mercator);
    proj_context_destroy(context);
}

} // namespace

BENCHMARK(BM_MapView)->DenseRange(kNorthUp, kInverse)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Proj)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const auto proj = NsPerPoint().find("proj");
    if (proj != NsPerPoint().end() && proj->second > 0) {
        double worst = 0;
        for (const char* name : kTransformNames) {
            const auto ours = NsPerPoint().find(name);
            if (ours == NsPerPoint().end()) continue;
            const double ratio = ours->second / proj->second;
            worst = ratio > worst ? ratio : worst;
            std::printf("%-14s %8.2f ns/point, %7.4f of PROJ's %.1f\n", name, ours->second, ratio,
                        proj->second);
        }
        std::printf("projection/proj = %.4f (the slowest of ours; goal at most 0.1)\n", worst);
        bench::PrintGoal("map projection, the slowest of ours / PROJ", worst, bench::Goal::kAtMost, 0.1, " x");
    }
    benchmark::Shutdown();
    return 0;
}
