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

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "config/ConfigStore.h"
#include "config/config_defaults/ConfigDefaults.h"
#include "data/DataFileRegistry.h"
#include "dqorutil/CPageHeap.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/DQorUtil.h"
#include "grid/GridDataMgr.h"
#include "grid/GridId.h"
#include "grid/GridIndex.h"
#include "grid/GridRecords.h"
#include "platform/fs/DeviceFiles.h"
#include "tools/mapset/Lattice.h"
#include "tools/mapset/MapSetWriter.h"
#include "trip/TripGrid.h"
#include "trip/route/LevelGrids.h"
#include "trip/route/SearchLevel.h"

namespace {

constexpr uint64_t kCacheSlackBytes = 8u << 20;  // beyond the blobs, in the grid cache's budget
constexpr size_t kSearchRegionBytes = 2u << 20; // the Trip module's search heap regions
constexpr int32_t kMemoryTierAllInMemory = 4;

// One set's readers are open at a time: the data-file registry of a set is made while LRGridDir names
// its folder.
struct DataSet {
    std::vector<uint32_t> level0;
    uint64_t links = 0;
    uint64_t cacheBytes = 0;
    std::string folder;

    void Open(ConfigStore& store) {
        CWideString wide;
        wide.AssignNarrow(folder.c_str());
        store.SetUserDirectory("LRGridDir", wide);
        registry = std::make_unique<DataFileRegistry>();
        registry->RegisterFixedFiles();
        indexes = std::make_unique<GridIndexSet>(folder.c_str(), GridIndexSet::kWorld,
                                                 GridIndexSources{kMemoryTierAllInMemory, registry.get()});
        GridDataFiles::Sources sources;
        sources.indexes = indexes.get();
        sources.registry = registry.get();
        manager = std::make_unique<GridDataMgr>(folder.c_str(), cacheBytes, sources);
        for (uint32_t id : level0) {
            GridRef ref;
            if (!manager->GetGridHeader(id, ref, false, false)) std::abort();
        }
    }
    void Close() {
        manager.reset();
        indexes.reset();
        registry.reset();
    }
    std::unique_ptr<DataFileRegistry> registry;
    std::unique_ptr<GridIndexSet> indexes;
    std::unique_ptr<GridDataMgr> manager;
};

struct Environment {
    ConfigDefaults::Tables defaults;
    std::unique_ptr<ConfigStore> store;
    std::map<uint32_t, std::unique_ptr<DataSet>> sets;
    std::string device;
    DataSet* serving = nullptr;

    Environment() {
        DQorUtil::Instance().AddRef();
        ConfigDefaults::RegisterAll(defaults);
        char pattern[] = "/tmp/route_graph_bench_XXXXXX";
        device = mkdtemp(pattern);
        platform::fs::SetDeviceRoot(device);
        store = std::make_unique<ConfigStore>(&defaults, "/");
        store->SetAutoSave(false);
        SetConfigStoreInstance(store.get());
    }
    ~Environment() {
        Trip_SetGridOpener(nullptr);
        sets.clear();
        SetConfigStoreInstance(nullptr);
        std::filesystem::remove_all(device);
    }
};

Environment& Env() {
    static Environment env;
    return env;
}

int OpenServed(uint32_t gridId, GridRef& ref) {
    DataSet* set = Env().serving;
    if (!set || !set->manager->GetGridHeader(gridId, ref, false, false)) return kGridNotDone;
    return ref.HasGrid() ? kGridDone : kGridNotDone;
}

// The lattice of `links` links, written once into a folder of its own and opened; every grid cached.
DataSet& SetOf(uint32_t links) {
    Environment& env = Env();
    auto found = env.sets.find(links);
    if (found == env.sets.end()) {
        auto set = std::make_unique<DataSet>();
        RoadNetwork network;
        LatticeOptions lattice;
        lattice.links = links;
        if (MakeLattice(lattice, &network) != 0) std::abort();
        const std::string name = "set" + std::to_string(links);
        MapSetFileOptions files;
        files.regionCode = "NA";
        files.storage = MapSetStorage::kCompressed;
        MapSetBuild build;
        if (WriteRoadNetworkMapSet(env.device + "/" + name, network, MapSetBuildOptions{}, files, &build) !=
            MapSetBuildResult::kOk)
            std::abort();
        uint64_t blobBytes = 0;
        for (const MapSetGrid& g : build.grids) {
            blobBytes += g.blob.size();
            if (GridLevel(g.gridId) == 0) set->level0.push_back(g.gridId);
        }
        set->links = links;
        set->cacheBytes = blobBytes + kCacheSlackBytes;
        set->folder = "\\" + name + "\\NA\\data\\";
        found = env.sets.emplace(links, std::move(set)).first;
    }
    if (env.serving != found->second.get()) {
        if (env.serving) env.serving->Close();
        env.serving = found->second.get();
        env.serving->Open(*env.store);
    }
    Trip_SetGridOpener(OpenServed);
    return *found->second;
}

bool NoRect(uint32_t, int32_t*) { return false; }

void BM_BuildLevel0Graph(benchmark::State& state) {
    DataSet& set = SetOf(uint32_t(state.range(0)));
    LevelDescriptor description;
    description.Init(set.level0.data(), uint32_t(set.level0.size()), 0, true, false, false, NoRect);
    CPageHeap heap(kSearchRegionBytes, CSyncLock::kCriticalSection, false);
    size_t builderBytes = 0, graphBytes = 0;
    int32_t graphLinks = 0, edges = 0;
    for (auto _ : state) {
        SearchLevel level(&description, false, SearchMemory(&heap), OpenServed);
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
    DataSet& set = SetOf(uint32_t(state.range(0)));
    for (auto _ : state) {
        uint64_t sum = 0;
        for (uint32_t id : set.level0) {
            GridRef grid;
            if (OpenServed(id, grid) != kGridDone) continue;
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
