// The generated data sets of the route benchmarks: the map-set writer's lattices of a given number of
// links, each written once into a temporary device folder as compressed grid files and opened through
// the grid indexes and the grid data manager, whose cache holds every level-0 grid before the runs, so
// that a timed loop measures the route engine's own work. One set is served at a time (OpenServed is
// the trip's grid opener while it is); the folder goes when the process ends. One thread.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "config/ConfigStore.h"
#include "config/config_defaults/ConfigDefaults.h"
#include "data/DataFileRegistry.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/DQorUtil.h"
#include "grid/GridDataMgr.h"
#include "grid/GridId.h"
#include "grid/GridIndex.h"
#include "platform/fs/DeviceFiles.h"
#include "tools/mapset/Lattice.h"
#include "tools/mapset/MapSetWriter.h"
#include "trip/TripGrid.h"

namespace routebench {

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
        char pattern[] = "/tmp/route_bench_XXXXXX";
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

inline Environment& Env() {
    static Environment env;
    return env;
}

inline int OpenServed(uint32_t gridId, GridRef& ref) {
    DataSet* set = Env().serving;
    if (!set || !set->manager->GetGridHeader(gridId, ref, false, false)) return kGridNotDone;
    return ref.HasGrid() ? kGridDone : kGridNotDone;
}

// The lattice of `links` links, written once into a folder of its own and opened; every grid cached.
inline DataSet& SetOf(uint32_t links) {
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

inline bool NoRect(uint32_t, int32_t*) { return false; }

} // namespace routebench
