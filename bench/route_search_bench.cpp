// One level-0 shortest-path search over the map-set writer's lattices of 10^4, 10^5 and 10^6 links
// (MapSetBench.h writes and serves them): the level's links costed for a car trip and its reversed graph
// built once per data set (outside the timed loop), then each iteration clears the labels, seeds one
// random node and runs the level's search (the weight pass in doubles, the integer main loop over the
// level's own node heap). Reported: time per search and settled nodes per second.
//
// The reference beside it is the plain binary-heap Dijkstra of PlainDijkstra.h over the same graph, costs and
// turn prices (an edge costs its source link plus its turn, as the level's search prices a node entered
// at its start), with lazy deletion and no weight pass, so that the cost of the level's rules shows.
// Before timing, both searches run from the same seed and must give the same labels.
#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "MapSetBench.h"
#include "PlainDijkstra.h"
#include "dqorutil/CPageHeap.h"
#include "trip/CTrip.h"
#include "trip/TripGrid.h"
#include "trip/TripModule.h"
#include "trip/route/LevelGrids.h"
#include "trip/route/RouteCostParams.h"
#include "trip/route/SearchLevel.h"
#include "trip/route/TurnCodes.h"

namespace {

constexpr uint32_t kRandomSeed = 20261215;
constexpr size_t kSearchRegionBytes = TripModule::kSearchHeapPageBytes;

bool NoRect(uint32_t, int32_t*) {
    return false;
}

// A level prepared once per data set (costs, graph, cleared node arrays), as a leg's first level is.
struct PreparedLevel {
    std::unique_ptr<CPageHeap> heap;
    LevelDescriptor description;
    std::unique_ptr<CTrip> trip;
    std::unique_ptr<SearchLevel> level;
    bool ok = false;
};

// The lattice served (every level-0 grid cached) and its level, prepared on first use.
PreparedLevel& LevelOf(uint32_t links) {
    static std::map<uint32_t, std::unique_ptr<PreparedLevel>> levels;
    mapbench::DataSet& set = mapbench::ServeLattice(links);
    set.Load(set.level0);
    Trip_SetGridOpener(mapbench::OpenServed);
    std::unique_ptr<PreparedLevel>& p = levels[links];
    if (p) return *p;
    p = std::make_unique<PreparedLevel>();
    p->heap = std::make_unique<CPageHeap>(kSearchRegionBytes, CSyncLock::kCriticalSection, false);
    // Pages kept between searches as the Trip module's search heap keeps them.
    p->heap->SetCacheLimit(TripModule::kSearchHeapKeptBytes);
    p->description.Init(set.level0.data(), uint32_t(set.level0.size()), 0, true, false, false, NoRect);
    p->trip = std::make_unique<CTrip>(1);
    p->level = std::make_unique<SearchLevel>(&p->description, false, SearchMemory(p->heap.get()),
                                             mapbench::OpenServed);
    p->ok = p->level->Prepare(p->trip.get()) == SearchLevel::kSearchDone;
    return *p;
}

void SeedAt(SearchLevel& level, int32_t node) {
    level.ResetLabels();
    level.ClearSeeds();
    level.AddSeed(SearchSeed{SearchLevel::kSeedOneWay, SearchLevel::kSeedFromStop, 0, 0, node, -1, 0});
}

// Time per search is the Time column (one search an iteration).
void Report(benchmark::State& state, int64_t settled, int32_t nodes) {
    state.counters["settled/s"] = benchmark::Counter(double(settled), benchmark::Counter::kIsRate);
    state.counters["settled/search"] = double(settled) / double(state.iterations());
    state.counters["nodes"] = double(nodes);
}

void BM_LevelSearch(benchmark::State& state) {
    PreparedLevel& p = LevelOf(uint32_t(state.range(0)));
    if (!p.ok) {
        state.SkipWithError("the level was not prepared");
        return;
    }
    SearchLevel& level = *p.level;
    RouteCostParams& params = *p.trip->CostParams();
    const int32_t nodes = level.NodeCount();
    std::mt19937 random(kRandomSeed);

    // The two searches must agree before either is timed (a seed of its own, so that both timed loops
    // draw the same seeds).
    {
        const int32_t seed = nodes / 2;
        SeedAt(level, seed);
        bench::PlainDijkstra plain(level, params);
        plain.Run(seed);
        if (level.Run(params, false) != SearchLevel::kSearchDone ||
            std::memcmp(level.Labels(), plain.Labels().data(), size_t(nodes) * sizeof(int32_t)) != 0) {
            state.SkipWithError("the level's labels differ from the plain search's");
            return;
        }
    }
    int64_t settled = 0;
    for (auto _ : state) {
        SeedAt(level, int32_t(random() % uint32_t(nodes)));
        if (level.Run(params, false) != SearchLevel::kSearchDone) {
            state.SkipWithError("the search failed");
            return;
        }
        settled += level.Stats().settled;
    }
    Report(state, settled, nodes);
}

void BM_PlainDijkstra(benchmark::State& state) {
    PreparedLevel& p = LevelOf(uint32_t(state.range(0)));
    if (!p.ok) {
        state.SkipWithError("the level was not prepared");
        return;
    }
    bench::PlainDijkstra plain(*p.level, *p.trip->CostParams());
    const int32_t nodes = p.level->NodeCount();
    std::mt19937 random(kRandomSeed);
    int64_t settled = 0;
    for (auto _ : state)
        settled += plain.Run(int32_t(random() % uint32_t(nodes)));
    Report(state, settled, nodes);
}

} // namespace

// Fixed iteration counts, so that both searches run from the same seeds.
void SearchSizes(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_LevelSearch)->Apply(SearchSizes)->Arg(10000)->Iterations(400);
BENCHMARK(BM_LevelSearch)->Apply(SearchSizes)->Arg(100000)->Iterations(40);
BENCHMARK(BM_LevelSearch)->Apply(SearchSizes)->Arg(1000000)->Iterations(4);
BENCHMARK(BM_PlainDijkstra)->Apply(SearchSizes)->Arg(10000)->Iterations(400);
BENCHMARK(BM_PlainDijkstra)->Apply(SearchSizes)->Arg(100000)->Iterations(40);
BENCHMARK(BM_PlainDijkstra)->Apply(SearchSizes)->Arg(1000000)->Iterations(4);

BENCHMARK_MAIN();
