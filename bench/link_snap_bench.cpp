// Snapping points to the road network: Link_GetNearestGridAndLinkDefault from level 0 for 10^5 random
// points (fixed seed, uniform over the box of the data set's nodes), on the map-set writer's lattice of
// 10^6 links and on the Monaco extract imported by the map-set importer. Each set is written once into
// a temporary folder and read (compressed grid files) through the grid indexes and a grid data manager
// whose budget holds every grid:
// - cold: every iteration starts from an empty grid cache, so the grids the points need are read and
//   inflated on the way (the files themselves stay in the system's page cache);
// - warm: every grid is cached before the runs.
// Reported: points per second, and the share of points that found a link.
//
// The Monaco case is skipped when the extract is not at ../shared/data/osm/monaco.osm.pbf beside the
// project (OpenStreetMap data (c) OpenStreetMap contributors, Open Database License 1.0).
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "ImportedSetBench.h"
#include "MapSetBench.h"
#include "dqorutil/StopRecord.h"
#include "link/NearestLink.h"
#include "region/RegionTables.h"

namespace {

constexpr uint32_t kLatticeLinks = 1000000;
constexpr int kPoints = 100000;
constexpr uint32_t kSeed = 20261215;
std::vector<GeoPoint> RandomPoints(const GridRect& box) {
    std::mt19937 random(kSeed);
    std::uniform_int_distribution<int32_t> x(box.minX, box.maxX);
    std::uniform_int_distribution<int32_t> y(box.minY, box.maxY);
    std::vector<GeoPoint> points(kPoints);
    for (GeoPoint& p : points)
        p = GeoPoint{x(random), y(random)};
    return points;
}

enum Cache : int64_t { kCold = 0, kWarm = 1 };

void Snap(benchmark::State& state, mapbench::DataSet* set) {
    if (set == nullptr) {
        state.SkipWithError(
            ("no data set: the extract " + mapbench::MonacoExtract() + " is missing or failed to import")
                .c_str());
        return;
    }
    const bool warm = state.range(0) == kWarm;
    region::RegionTables tables;
    tables.Load(region::RegionSettings::FromConfigStore());
    const std::vector<GeoPoint> points = RandomPoints(set->bounds);
    if (warm) set->Load(set->grids);
    int64_t found = 0;
    for (auto _ : state) {
        if (!warm) {
            state.PauseTiming();
            set->NewCache();
            state.ResumeTiming();
        }
        const NearestLinkSources sources{set->indexes.get(), set->manager.get(), &tables};
        for (const GeoPoint& p : points) {
            StopRecord r;
            std::memset(&r, 0, sizeof r);
            r.Longitude = p.x;
            r.Latitude = p.y;
            found += Link_GetNearestGridAndLinkDefault(r, NearestLink::kLevel0, false, 0, false, sources) ==
                     NearestLink::kFound;
            benchmark::DoNotOptimize(r.Link[0]);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPoints);
    state.counters["points/s"] =
        benchmark::Counter(double(kPoints), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["found %"] = 100.0 * double(found) / double(int64_t(state.iterations()) * kPoints);
    state.counters["links"] = double(set->links);
    state.counters["grids"] = double(set->grids.size());
    state.SetLabel(warm ? "warm" : "cold");
}

void BM_SnapLattice(benchmark::State& state) {
    Snap(state, &mapbench::ServeLattice(kLatticeLinks));
}

void BM_SnapMonaco(benchmark::State& state) {
    Snap(state, mapbench::Serve("monaco", [] {
             std::string error;
             return mapbench::ImportMonaco("monaco", &error);
         }));
}

} // namespace

BENCHMARK(BM_SnapLattice)->Arg(kCold)->Arg(kWarm)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_SnapMonaco)->Arg(kCold)->Arg(kWarm)->Unit(benchmark::kMillisecond)->MinTime(2.0);

BENCHMARK_MAIN();
