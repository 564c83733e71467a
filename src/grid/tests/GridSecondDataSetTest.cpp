// Two data sets opened one after the other in one process, each with its own registry, indexes and
// manager and its own LRGridDir in the caller's settings store: the second set's grids must be its
// own, whatever reading the first brought up (the compressed files are found through the registry,
// which takes its folders from the installed settings store; the plain ones from the folder given).
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "grid/GridBytes.h"
#include "grid/GridSchema.h"
#include "grid/LinkBaseRecord.h"
#include "config/ConfigStore.h"
#include "config/config_defaults/ConfigDefaults.h"
#include "data/DataFileRegistry.h"
#include "data/DataVersion.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/DQorUtil.h"
#include "grid/GridDataMgr.h"
#include "grid/GridIndex.h"
#include "platform/fs/DeviceFiles.h"
#include "testsupport/TempDir.h"
#include "tools/mapset/Lattice.h"
#include "tools/mapset/MapSetWriter.h"

namespace {

constexpr uint32_t kDirectoryAt = 16;
constexpr uint32_t kEntryBytes = 12;
constexpr uint32_t kTableCountAt = 12;

// The Link Base count the writer stored in a blob's directory (0 when the table is not listed).
uint32_t WrittenLinkCount(const std::vector<uint8_t>& blob) {
    const uint32_t n = LoadU32(blob.data() + kTableCountAt);
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* entry = blob.data() + kDirectoryAt + i * kEntryBytes;
        if (LoadU32(entry) == GridTableId::kLinkBase) return LoadU32(entry + 4);
    }
    return 0;
}

MapSetBuild LatticeBuild(uint32_t links, int32_t spacingMetres) {
    RoadNetwork network;
    LatticeOptions lattice;
    lattice.links = links;
    lattice.spacingMetres = spacingMetres;
    MapSetBuild build;
    EXPECT_EQ(MakeLattice(lattice, &network), 0);
    EXPECT_EQ(BuildMapSetGrids(network, MapSetBuildOptions(), &build), MapSetBuildResult::kOk);
    return build;
}

// One device and one settings store for the process, as the program has; each set is written into a
// folder of its own and opened while LRGridDir names it.
class Device {
public:
    Device() {
        // The settings defaults come from the utility module's services, which stay up from here on.
        static const bool kept = (DQorUtil::Instance().AddRef(), true);
        (void)kept;
        m_registered = ConfigDefaults::RegisterAll(m_defaults) == 1;
        m_store = std::make_unique<ConfigStore>(&m_defaults, "/");
        m_store->SetAutoSave(false);
        platform::fs::SetDeviceRoot(m_dir.Path());
        SetConfigStoreInstance(m_store.get());
    }
    ~Device() {
        SetConfigStoreInstance(nullptr);
        platform::fs::SetDeviceRoot("");
        m_store.reset();
        if (m_registered) ConfigDefaults::DestroyAll(m_defaults);
    }

    // Writes and opens the set, reads every grid holding links and answers, per grid, the Link Base
    // count the writer stored and the one read back.
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> ReadBack(const MapSetBuild& build, MapSetStorage storage) {
        const std::string name = "set" + std::to_string(++m_sets);
        MapSetFileOptions options;
        options.storage = storage;
        options.regionCode = "NA";
        EXPECT_EQ(WriteMapSet(m_dir.Path() + "/" + name, build.grids, options), MapSetResult::kOk);
        const std::string folder = "\\" + name + "\\NA\\data\\";
        CWideString wide;
        wide.AssignNarrow(folder.c_str());
        m_store->SetUserDirectory("LRGridDir", wide);
        DataFileRegistry registry;
        registry.RegisterFixedFiles();
        GridIndexSet indexes(folder.c_str(), GridIndexSet::kWorld, GridIndexSources{kAllInMemory, &registry});
        GridDataFiles::Sources sources;
        sources.indexes = &indexes;
        sources.registry = &registry;
        GridDataMgr manager(folder.c_str(), kCacheBytes, sources);
        std::map<uint32_t, std::pair<uint32_t, uint32_t>> counts;
        for (const MapSetGrid& g : build.grids) {
            const uint32_t written = WrittenLinkCount(g.blob);
            if (written == 0) continue;
            GridRef ref;
            manager.GetGridHeader(g.gridId, ref, false, false);
            counts[g.gridId] = {written, ref.HasGrid() ? LinkBaseView(ref).RecordCount() : 0};
        }
        return counts;
    }

private:
    static constexpr int32_t kAllInMemory = 4;
    static constexpr uint64_t kCacheBytes = 64u << 20;

    testsupport::TempDir m_dir;
    ConfigDefaults::Tables m_defaults;
    bool m_registered = false;
    std::unique_ptr<ConfigStore> m_store;
    int m_sets = 0;
};

TEST(GridSecondDataSet, ReadsItsOwnTablesAfterAnotherSetWasRead) {
    // Different sizes and spacings, so the sets share grid ids but not their contents.
    const MapSetBuild first = LatticeBuild(400, 100);
    const MapSetBuild second = LatticeBuild(3000, 60);
    for (MapSetStorage storage : {MapSetStorage::kCompressed, MapSetStorage::kPlain}) {
        Device device;
        for (const MapSetBuild* build : {&first, &second}) {
            const auto counts = device.ReadBack(*build, storage);
            // Routing reads the installed data version after the first set, which brings the Config
            // module up with a settings store of its own.
            DataVersionInfo version;
            DataVersion::GetCurrent(version);
            ASSERT_FALSE(counts.empty());
            for (const auto& [gridId, written] : counts)
                EXPECT_EQ(written.second, written.first)
                    << std::hex << gridId << " storage " << int(storage) << " set " << (build == &first ? 1 : 2);
        }
    }
}

} // namespace
