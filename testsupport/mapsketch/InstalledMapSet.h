// A map set written to disk and opened through the navigator's own readers, for tests that read grids
// the way the program does: a temporary device root holding the data set where the data-set search
// looks ("\NA\data\", the city files in "\NA\cities\"), a settings store of its own whose LRGridDir
// and CitiesDir name those folders, the data-file registry of its files, the grid indexes of the folder
// and a grid data manager over them.
//
// One object per test; it installs its settings store and device root while it lives (so two must not
// live at once) and keeps the utility module up for the rest of the process. Single-threaded set-up;
// the readers it opens are the program's and may be read from any thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/ConfigStore.h"
#include "config/config_defaults/ConfigDefaults.h"
#include "data/DataFileRegistry.h"
#include "grid/GridDataMgr.h"
#include "grid/GridIndex.h"
#include "testsupport/TempDir.h"
#include "tools/mapset/MapSetFiles.h"
#include "tools/mapset/MapSetWriter.h"

namespace testsupport {

class InstalledMapSet {
public:
    static constexpr const char* kDeviceFolder = "\\NA\\data\\";
    static constexpr const char* kCitiesFolder = "\\NA\\cities\\";
    static constexpr uint64_t kCacheBytes = 64u << 20;

    InstalledMapSet();
    ~InstalledMapSet();
    InstalledMapSet(const InstalledMapSet&) = delete;
    InstalledMapSet& operator=(const InstalledMapSet&) = delete;

    // Writes the grids (region "NA", no subfolder) and opens the readers over them: MapSetResult.
    int Install(const std::vector<MapSetGrid>& grids, MapSetStorage storage = MapSetStorage::kCompressed);
    // A whole build: its grids, then its name files, word lists and region files in the data folder.
    int Install(const MapSetBuild& build, MapSetStorage storage = MapSetStorage::kCompressed);
    // As Install(build) (compressed) for a build of an extract that a suite makes the same way in every
    // process: the files are written once per test executable, extract and tag (testsupport/SharedImport.h)
    // and copied here, so make runs only in the process that writes them. The tag names how make builds
    // (its options). False, with the reason in *why, when making, writing or copying failed.
    using MakeBuild = std::function<bool(MapSetBuild* build, std::string* why)>;
    bool InstallShared(const std::string& extract, const std::string& tag, const MakeBuild& make, std::string* why);
    // The readers opened afresh over what the root holds now (files copied in).
    void Reopen() { OpenReaders(); }
    // The files Install(build) writes, under root.
    static int WriteBuild(const std::string& root, const MapSetBuild& build,
                          MapSetStorage storage = MapSetStorage::kCompressed);

    const std::string& Root() const { return m_dir.Path(); }
    GridIndexSet& Indexes() { return *m_indexes; }
    GridDataMgr& Manager() { return *m_manager; }
    // The registry of the installed files (street names, word lists, ...), for readers that take one.
    DataFileRegistry& Registry() { return *m_registry; }
    // The grid as GetGridHeader gives it (no grid when it has none).
    GridRef Grid(uint32_t gridId);

private:
    void SetFolders();
    // The registry, grid indexes and grid data manager over the files in the folder.
    void OpenReaders();

    TempDir m_dir;
    ConfigDefaults::Tables m_defaults;
    bool m_defaultsRegistered;
    ConfigStore m_store;
    std::unique_ptr<DataFileRegistry> m_registry;
    std::unique_ptr<GridIndexSet> m_indexes;
    std::unique_ptr<GridDataMgr> m_manager;
};

} // namespace testsupport
