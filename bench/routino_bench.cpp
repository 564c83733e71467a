// Routino, the router a user would pick instead, on the Monaco extract: 1000 random pairs of points
// (bench::RandomPairs, the pairs every route benchmark times) routed through its library in this
// process, shortest and quickest, with its snapping timed inside the route and apart. Its database is
// made by planetsplitter once, before the runs. Counters: time per route, the mean route length
// (metres and thousandths of a mile, the route engine's unit), and the pairs it could not route.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "routino_reference.h"

namespace {

constexpr size_t kPairs = 1000;
constexpr double kMetresPerMilliMile = 1.609344;

const char* Extract() {
    return TROVELA_OSM_DIR "/monaco.osm.pbf";
}

bench::RoutinoReference* Reference() {
    static std::unique_ptr<bench::RoutinoReference> reference = [] {
        auto r = std::make_unique<bench::RoutinoReference>(Extract());
        if (!r->Ready()) std::fprintf(stderr, "Routino: %s\n", r->Error().c_str());
        return r;
    }();
    return reference->Ready() ? reference.get() : nullptr;
}

const std::vector<bench::GeoPair>& Pairs() {
    static const std::vector<bench::GeoPair> pairs = bench::RandomPairs(kPairs);
    return pairs;
}

void ReportRoutes(benchmark::State& state, size_t routes, size_t failed, double metres) {
    const size_t found = routes - failed;
    state.SetItemsProcessed(int64_t(routes));
    state.counters["route"] =
        benchmark::Counter(double(routes), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["failed"] = double(failed) / double(routes ? routes : 1);
    state.counters["mean_m"] = found ? metres / double(found) : 0.0;
    state.counters["mean_mmi"] = found ? metres / double(found) / kMetresPerMilliMile : 0.0;
}

// One route per iteration, the pairs in turn; snapping included.
void BM_RoutinoRoute(benchmark::State& state) {
    bench::RoutinoReference* r = Reference();
    if (!r) {
        state.SkipWithError("Routino is not available");
        return;
    }
    const auto kind =
        state.range(0) ? bench::RoutinoReference::Kind::kQuickest : bench::RoutinoReference::Kind::kShortest;
    size_t i = 0, failed = 0;
    double metres = 0;
    for (auto _ : state) {
        const bench::RoutinoReference::Route route = r->Calculate(Pairs()[i++ % kPairs], kind);
        if (route.found)
            metres += route.metres;
        else
            ++failed;
    }
    ReportRoutes(state, i, failed, metres);
}
BENCHMARK(BM_RoutinoRoute)
    ->ArgName("quickest")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(kPairs)
    ->Unit(benchmark::kMicrosecond);

// The same routes between points snapped before the runs.
void BM_RoutinoRouteSnapped(benchmark::State& state) {
    bench::RoutinoReference* r = Reference();
    if (!r) {
        state.SkipWithError("Routino is not available");
        return;
    }
    std::vector<std::pair<void*, void*>> points;
    for (const bench::GeoPair& p : Pairs())
        points.emplace_back(r->Snap(p.lat1, p.lon1), r->Snap(p.lat2, p.lon2));
    const auto kind =
        state.range(0) ? bench::RoutinoReference::Kind::kQuickest : bench::RoutinoReference::Kind::kShortest;
    size_t i = 0, failed = 0;
    double metres = 0;
    for (auto _ : state) {
        const auto& [from, to] = points[i++ % kPairs];
        const bench::RoutinoReference::Route route = r->Calculate(from, to, kind);
        if (route.found)
            metres += route.metres;
        else
            ++failed;
    }
    ReportRoutes(state, i, failed, metres);
    for (auto& [from, to] : points) {
        r->FreeWaypoint(from);
        r->FreeWaypoint(to);
    }
}
BENCHMARK(BM_RoutinoRouteSnapped)
    ->ArgName("quickest")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(kPairs)
    ->Unit(benchmark::kMicrosecond);

// Snapping alone: both points of a pair.
void BM_RoutinoSnap(benchmark::State& state) {
    bench::RoutinoReference* r = Reference();
    if (!r) {
        state.SkipWithError("Routino is not available");
        return;
    }
    size_t i = 0;
    for (auto _ : state) {
        const bench::GeoPair& p = Pairs()[i++ % kPairs];
        void* a = r->Snap(p.lat1, p.lon1);
        void* b = r->Snap(p.lat2, p.lon2);
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
        r->FreeWaypoint(a);
        r->FreeWaypoint(b);
    }
    state.SetItemsProcessed(int64_t(i));
}
BENCHMARK(BM_RoutinoSnap)->Iterations(kPairs)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
