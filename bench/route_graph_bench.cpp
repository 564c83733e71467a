// The level-0 route graph of the map-set writer's lattices of 10^4, 10^5 and 10^6 links: a reversed
// search level over every level-0 grid loads its grids into the graph builder, merges the border
// nodes and builds the compressed-row graph (successors, edge kinds, turn restrictions), as a route
// calculation does for its first level. Each data set is written once into a temporary folder and read
// (compressed grid files) through the grid indexes and the grid data manager, whose cache holds every grid
// before the runs, so the timed loop is the graph's own work. Reported per link: time, and the bytes of the builder and of
// the graph, so that growth with the size of the map shows.
//
// The reference beside it is the floor of that work: the same grids' Node Coords, Link Base and Link
// Angle rows read through the same table views, with nothing built from them.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "MapSetBench.h"
#include "dqorutil/CPageHeap.h"
#include "grid/GridRecords.h"
#include "trip/TripGrid.h"
#include "trip/TripModule.h"
#include "trip/route/LevelGrids.h"
#include "trip/route/SearchLevel.h"

namespace {

constexpr size_t kSearchRegionBytes = 2u << 20; // the Trip module's search heap regions

// The lattice of `links` links with every level-0 grid cached, read by the Trip module while it lives.
class ServedLattice {
public:
    explicit ServedLattice(uint32_t links) : m_set(mapbench::ServeLattice(links)) {
        m_set.Load(m_set.level0);
        Trip_SetGridOpener(mapbench::OpenServed);
    }
    ~ServedLattice() { Trip_SetGridOpener(nullptr); }
    mapbench::DataSet& Set() { return m_set; }

private:
    mapbench::DataSet& m_set;
};

bool NoRect(uint32_t, int32_t*) { return false; }

void BM_BuildLevel0Graph(benchmark::State& state) {
    ServedLattice served(uint32_t(state.range(0)));
    mapbench::DataSet& set = served.Set();
    LevelDescriptor description;
    description.Init(set.level0.data(), uint32_t(set.level0.size()), 0, true, false, false, NoRect);
    CPageHeap heap(kSearchRegionBytes, CSyncLock::kCriticalSection, false);
    // Pages kept between builds as the Trip module's search heap keeps them between routes: a build
    // that paid for fresh pages each time measured page faults a route does not take.
    heap.SetCacheLimit(TripModule::kSearchHeapKeptBytes);
    size_t builderBytes = 0, graphBytes = 0;
    int32_t graphLinks = 0, edges = 0;
    for (auto _ : state) {
        SearchLevel level(&description, false, SearchMemory(&heap), mapbench::OpenServed);
        if (!level.LoadGrids() || !level.BuildGraph(true)) {
            state.SkipWithError("the graph was not built");
            return;
        }
        builderBytes = level.Builder()->Bytes();
        graphBytes = level.Graph()->Bytes();
        graphLinks = level.Graph()->LinkCount();
        edges = level.Graph()->EdgeCount();
        benchmark::DoNotOptimize(level.Graph()->Successors());
    }
    const double links = double(set.links);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(set.links));
    state.counters["ns/link"] =
        benchmark::Counter(links, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["builder B/link"] = double(builderBytes) / links;
    state.counters["graph B/link"] = double(graphBytes) / links;
    state.counters["edges/link"] = double(edges) / links;
    state.counters["grids"] = double(set.level0.size());
    if (graphLinks < int32_t(set.links)) state.SkipWithError("links missing from the graph");
}

void BM_ReadLevel0Tables(benchmark::State& state) {
    ServedLattice served(uint32_t(state.range(0)));
    mapbench::DataSet& set = served.Set();
    for (auto _ : state) {
        uint64_t sum = 0;
        for (uint32_t id : set.level0) {
            GridRef grid;
            if (mapbench::OpenServed(id, grid) != kGridDone) continue;
            const NodeCoordsView nodes(grid);
            const LinkBaseView bases(grid);
            const LinkAngleView angles(grid);
            for (int32_t i = 0; i <= nodes.MaxIndex(); ++i)
                sum += uint32_t(nodes.Get(i).x);
            for (int32_t i = 0; i <= bases.MaxIndex(); ++i)
                sum += bases.Get(i).fromNode + bases.Get(i).toNode + bases.Get(i).kind + angles.Get(i).fromHeading;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(set.links));
    state.counters["ns/link"] = benchmark::Counter(
        double(set.links), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(BM_BuildLevel0Graph)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadLevel0Tables)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
