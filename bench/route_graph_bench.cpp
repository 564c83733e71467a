// The level-0 route graph of the map-set writer's lattices of 10^4, 10^5 and 10^6 links: a reversed
// search level over every level-0 grid loads its grids into the graph builder, merges the border
// nodes and builds the compressed-row graph (successors, edge kinds, turn restrictions), as a route
// calculation does for its first level. Each data set is written once into a temporary folder and read
// (compressed grid files) through the grid indexes and the grid data manager, whose cache holds every grid
// before the runs, so the timed loop is the graph's own work. Reported per link: time, and the bytes of the
// builder and of the graph, so that growth with the size of the map shows, and the page faults a build takes
// (on this machine a first touch of a page costs more than the work done in it: the large arrays' blocks are
// kept between builds within SearchMemory's bounds, the others come from the page heap's kept pages).
//
// The reference beside it is the floor of that work: the same grids' Node Coords, Link Base and Link
// Angle rows read through the same table views, with nothing built from them. BM_BuildBesideReadByTurns
// times the two by turns and prints the build over the read from the best of each.
//
// With ROUTE_GRAPH_BENCH_DUMP naming a folder, the first build of each size writes the merged builder's
// nodes and links and the graph's offsets, successors and kinds to graph-<links>.bin there, so that two
// builds of the graph can be compared byte for byte (cmp). ROUTE_GRAPH_BENCH_LEVEL chooses the kind of
// level built: "reversed" (the default, a route's first level), "forward", "pedestrian" or
// "forward-pedestrian", so that each way the builder and the graph are made can be compared as well.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "ByTurns.h"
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

bool NoRect(uint32_t, int32_t*) {
    return false;
}

// The builds' page heap, its pages kept between builds as the Trip module's search heap keeps them
// between routes: a build that paid for fresh pages each time measured page faults a route does not take.
struct SearchHeap : CPageHeap {
    SearchHeap() : CPageHeap(kSearchRegionBytes, CSyncLock::kCriticalSection, false) {
        SetCacheLimit(TripModule::kSearchHeapKeptBytes);
    }
};

// The level's direction and pedestrian flag from ROUTE_GRAPH_BENCH_LEVEL; false for a name not known.
bool LevelKind(bool* reversed, bool* pedestrian) {
    const char* kind = std::getenv("ROUTE_GRAPH_BENCH_LEVEL");
    const std::string name = kind ? kind : "reversed";
    *reversed = name == "reversed" || name == "pedestrian";
    *pedestrian = name == "pedestrian" || name == "forward-pedestrian";
    return *reversed || *pedestrian || name == "forward";
}

long MinorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

template <class T> void WriteRows(std::FILE* f, const T* rows, size_t count) {
    const uint64_t n = count;
    std::fwrite(&n, sizeof n, 1, f);
    if (count) std::fwrite(rows, sizeof(T), count, f);
}

// The arrays a route reads of the builder and the graph. Links go field by field: their padding byte
// holds whatever the record it was copied from held.
bool DumpGraph(const SearchLevel& level, uint32_t links) {
    const char* folder = std::getenv("ROUTE_GRAPH_BENCH_DUMP");
    if (!folder) return true;
    const std::string name = std::string(folder) + "/graph-" + std::to_string(links) + ".bin";
    std::FILE* f = std::fopen(name.c_str(), "wb");
    if (!f) return false;
    const RouteGraphBuilder& b = *level.Builder();
    const RouteGraph& g = *level.Graph();
    WriteRows(f, b.Nodes(), size_t(b.NodeCount()));
    const uint64_t linkCount = uint64_t(b.LinkCount());
    std::fwrite(&linkCount, sizeof linkCount, 1, f);
    for (int32_t l = 0; l < b.LinkCount(); ++l) {
        const BuilderLink& k = b.Links()[l];
        const int32_t ends[2] = {k.nodeA, k.nodeB};
        const uint8_t bytes[3] = {k.classA, k.classB, k.directions};
        const uint16_t angles[2] = {k.angleA, k.angleB};
        std::fwrite(ends, sizeof ends, 1, f);
        std::fwrite(bytes, sizeof bytes, 1, f);
        std::fwrite(&k.length, sizeof k.length, 1, f);
        std::fwrite(angles, sizeof angles, 1, f);
    }
    // The edge words unpacked into the successors, then their kinds: the dump keeps one layout whatever
    // the graph's.
    WriteRows(f, g.Offsets(), size_t(g.NodeCount()) + 1);
    std::vector<int32_t> successors(size_t(g.EdgeCount()));
    std::vector<uint8_t> kinds(size_t(g.EdgeCount()));
    for (int32_t e = 0; e < g.EdgeCount(); ++e) {
        successors[size_t(e)] = g.Successor(e);
        kinds[size_t(e)] = g.Kind(e);
    }
    WriteRows(f, successors.data(), successors.size());
    WriteRows(f, kinds.data(), kinds.size());
    return std::fclose(f) == 0;
}

void BM_BuildLevel0Graph(benchmark::State& state) {
    ServedLattice served(uint32_t(state.range(0)));
    mapbench::DataSet& set = served.Set();
    bool reversed = true, pedestrian = false;
    if (!LevelKind(&reversed, &pedestrian)) {
        state.SkipWithError("ROUTE_GRAPH_BENCH_LEVEL names no kind of level");
        return;
    }
    LevelDescriptor description;
    description.Init(set.level0.data(), uint32_t(set.level0.size()), 0, reversed, false, pedestrian, NoRect);
    SearchHeap heap;
    size_t builderBytes = 0, graphBytes = 0;
    int32_t graphLinks = 0, edges = 0;
    bool dumped = false;
    const long faultsBefore = MinorFaults();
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
        benchmark::DoNotOptimize(level.Graph()->Edges());
        if (!dumped && !DumpGraph(level, set.links)) {
            state.SkipWithError("the graph could not be written");
            return;
        }
        dumped = true;
    }
    const double links = double(set.links);
    const double faults = double(MinorFaults() - faultsBefore);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(set.links));
    state.counters["ns/link"] = benchmark::Counter(links, benchmark::Counter::kIsIterationInvariantRate |
                                                              benchmark::Counter::kInvert);
    state.counters["faults/build"] = faults / double(state.iterations());
    state.counters["builder B/link"] = double(builderBytes) / links;
    state.counters["graph B/link"] = double(graphBytes) / links;
    state.counters["edges/link"] = double(edges) / links;
    state.counters["grids"] = double(set.level0.size());
    if (graphLinks < int32_t(set.links)) state.SkipWithError("links missing from the graph");
}

// The reference's work: every level-0 grid's node and link rows read, nothing built.
uint64_t ReadTables(const mapbench::DataSet& set) {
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
            sum +=
                bases.Get(i).fromNode + bases.Get(i).toNode + bases.Get(i).kind + angles.Get(i).fromHeading;
    }
    return sum;
}

void BM_ReadLevel0Tables(benchmark::State& state) {
    ServedLattice served(uint32_t(state.range(0)));
    mapbench::DataSet& set = served.Set();
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadTables(set));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(set.links));
    state.counters["ns/link"] = benchmark::Counter(
        double(set.links), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The build and the read by turns on the same lattice, who goes first changing every turn, the best of
// each kept. Run one after the other, the two benchmarks above met the shared machine at different
// moments, and the build over the read moved between 5.4 and 10.1 times at 10^5 links in one
// afternoon; by turns both see the same moments. About a second a size: 2 * 10^7 links in all.
void BM_BuildBesideReadByTurns(benchmark::State& state) {
    ServedLattice served(uint32_t(state.range(0)));
    mapbench::DataSet& set = served.Set();
    LevelDescriptor description;
    description.Init(set.level0.data(), uint32_t(set.level0.size()), 0, true, false, false, NoRect);
    SearchHeap heap;
    const int turns = std::max(20, int(20000000 / set.links));
    double best[2] = {bench::kNoTime, bench::kNoTime}; // build, read
    bool built = true;
    for (auto _ : state)
        for (int turn = 0; turn < turns && built; ++turn)
            bench::TakeTurn(2, size_t(turn), best, [&](size_t who) {
                if (who == 0) {
                    SearchLevel level(&description, false, SearchMemory(&heap), mapbench::OpenServed);
                    built = built && level.LoadGrids() && level.BuildGraph(true);
                    if (built) benchmark::DoNotOptimize(level.Graph()->Edges());
                } else {
                    benchmark::DoNotOptimize(ReadTables(set));
                }
            });
    if (!built) {
        state.SkipWithError("the graph was not built");
        return;
    }
    const double links = double(set.links);
    state.counters["build ns/link"] = best[0] / links * 1e9;
    state.counters["read ns/link"] = best[1] / links * 1e9;
    state.counters["build/read"] = best[0] / best[1];
    std::printf(
        "level-0 graph of %llu links, by turns, best of %d: build %.2f ns a link, table read %.2f, build / "
        "read %.2f\n",
        static_cast<unsigned long long>(set.links), turns, best[0] / links * 1e9, best[1] / links * 1e9,
        best[0] / best[1]);
}

} // namespace

BENCHMARK(BM_BuildLevel0Graph)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadLevel0Tables)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildBesideReadByTurns)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
