// The generated and imported data sets the map benchmarks read: a temporary device root with a settings
// store of its own, and data sets written into folders below it (the map-set writer's lattices, or the
// shared Monaco extract through the importer), each opened the way the program opens its map: the
// data-file registry, the grid indexes and a grid data manager over the folder LRGridDir names.
//
// One environment per benchmark process, made on first use; one data set is open at a time (the
// registry of a set is made while LRGridDir names its folder), switched by Serve; a benchmark that
// keeps several sets open at once opens them itself (DataSet::Open) and leaves them out of Serve.
// Single-threaded set-up; failures to write a set end the process, since no figure would mean anything.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "config/ConfigStore.h"
#include "config/config_defaults/ConfigDefaults.h"
#include "data/DataFileRegistry.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/DQorUtil.h"
#include "grid/GridBlob.h"
#include "grid/GridDataMgr.h"
#include "grid/GridId.h"
#include "grid/GridIndex.h"
#include "platform/fs/DeviceFiles.h"
#include "tools/mapset/Lattice.h"
#include "tools/mapset/MapSetWriter.h"

namespace mapbench {

constexpr uint64_t kCacheSlackBytes = 8u << 20; // beyond the blobs, in the grid cache's budget
constexpr int32_t kMemoryTierAllInMemory = 4;

struct DataSet {
    std::vector<uint32_t> grids;  // every grid the set holds
    std::vector<uint32_t> level0; // its level-0 grids
    uint64_t links = 0;           // declared links
    uint64_t cacheBytes = 0;      // a budget that holds every grid
    GridRect bounds;              // of the declared nodes
    std::string folder;           // as LRGridDir names it

    void Open(ConfigStore& store) {
        CWideString wide;
        wide.AssignNarrow(folder.c_str());
        store.SetUserDirectory("LRGridDir", wide);
        registry = std::make_unique<DataFileRegistry>();
        registry->RegisterFixedFiles();
        indexes = std::make_unique<GridIndexSet>(folder.c_str(), GridIndexSet::kWorld,
                                                 GridIndexSources{kMemoryTierAllInMemory, registry.get()});
        NewCache();
    }
    // An empty grid cache: every grid is read and inflated again when first asked for.
    void NewCache() {
        manager.reset();
        manager = NewManager();
    }
    // A grid data manager of the open set with a cache of its own, empty, of the set's budget.
    std::unique_ptr<GridDataMgr> NewManager() const {
        GridDataFiles::Sources sources;
        sources.indexes = indexes.get();
        sources.registry = registry.get();
        return std::make_unique<GridDataMgr>(folder.c_str(), cacheBytes, sources);
    }
    // The grids into the cache.
    void Load(const std::vector<uint32_t>& ids) {
        for (uint32_t id : ids) {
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
    std::map<std::string, std::unique_ptr<DataSet>> sets;
    std::string device;
    DataSet* serving = nullptr;

    Environment() {
        DQorUtil::Instance().AddRef();
        ConfigDefaults::RegisterAll(defaults);
        std::string pattern = std::filesystem::temp_directory_path() / "trovela_map_bench_XXXXXX";
        device = mkdtemp(pattern.data());
        platform::fs::SetDeviceRoot(device);
        store = std::make_unique<ConfigStore>(&defaults, "/");
        store->SetAutoSave(false);
        SetConfigStoreInstance(store.get());
    }
    ~Environment() {
        sets.clear();
        SetConfigStoreInstance(nullptr);
        std::filesystem::remove_all(device);
    }
};

inline Environment& Env() {
    static Environment env;
    return env;
}

// The set of that name, made by `make` on first use (null: it cannot be made), opened and served.
inline DataSet* Serve(const std::string& name, const std::function<std::unique_ptr<DataSet>()>& make) {
    Environment& env = Env();
    auto found = env.sets.find(name);
    if (found == env.sets.end()) found = env.sets.emplace(name, make()).first;
    DataSet* set = found->second.get();
    if (set == nullptr) return nullptr;
    if (env.serving != set) {
        if (env.serving) env.serving->Close();
        env.serving = set;
        set->Open(*env.store);
    }
    return set;
}

// A grid opener for the Trip module over the served set's grid data manager.
inline int OpenServed(uint32_t gridId, GridRef& ref) {
    DataSet* set = Env().serving;
    if (!set || !set->manager->GetGridHeader(gridId, ref, false, false)) return kGridNotDone;
    return ref.HasGrid() ? kGridDone : kGridNotDone;
}

// What a written build holds, and where the set's data folder is ("<folder>\<region>\data\").
inline void Describe(const RoadNetwork& network, const MapSetBuild& build, const std::string& folder,
                     const std::string& region, DataSet* set) {
    uint64_t blobBytes = 0;
    for (const MapSetGrid& g : build.grids) {
        blobBytes += g.blob.size();
        set->grids.push_back(g.gridId);
        if (GridLevel(g.gridId) == 0) set->level0.push_back(g.gridId);
    }
    set->links = network.LinkCount();
    set->cacheBytes = blobBytes + kCacheSlackBytes;
    set->folder = "\\" + folder + "\\" + region + "\\data\\";
    if (network.NodeCount() == 0) return;
    const GeoPoint first = network.Node(0);
    set->bounds = GridRect{first.x, first.y, first.x, first.y};
    for (uint32_t i = 1; i < network.NodeCount(); ++i) {
        const GeoPoint p = network.Node(i);
        set->bounds.minX = std::min(set->bounds.minX, p.x);
        set->bounds.minY = std::min(set->bounds.minY, p.y);
        set->bounds.maxX = std::max(set->bounds.maxX, p.x);
        set->bounds.maxY = std::max(set->bounds.maxY, p.y);
    }
}

// The map-set writer's lattice of `links` links, written compressed into a folder of its own.
inline std::unique_ptr<DataSet> WriteLattice(uint32_t links, const std::string& folder) {
    RoadNetwork network;
    LatticeOptions lattice;
    lattice.links = links;
    if (MakeLattice(lattice, &network) != 0) std::abort();
    MapSetFileOptions files;
    files.regionCode = "NA";
    files.storage = MapSetStorage::kCompressed;
    MapSetBuild build;
    if (WriteRoadNetworkMapSet(Env().device + "/" + folder, network, MapSetBuildOptions{}, files, &build) !=
        MapSetBuildResult::kOk)
        std::abort();
    auto set = std::make_unique<DataSet>();
    Describe(network, build, folder, files.regionCode, set.get());
    return set;
}

inline DataSet& ServeLattice(uint32_t links) {
    const std::string folder = "set" + std::to_string(links);
    return *Serve(folder, [&] { return WriteLattice(links, folder); });
}

} // namespace mapbench
