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

    const std::string& Root() const { return m_dir.Path(); }
    GridIndexSet& Indexes() { return *m_indexes; }
    GridDataMgr& Manager() { return *m_manager; }
    // The registry of the installed files (street names, word lists, ...), for readers that take one.
    DataFileRegistry& Registry() { return *m_registry; }
    // The grid as GetGridHeader gives it (no grid when it has none).
    GridRef Grid(uint32_t gridId);

private:
    void SetFolders();

    TempDir m_dir;
    ConfigDefaults::Tables m_defaults;
    bool m_defaultsRegistered;
    ConfigStore m_store;
    std::unique_ptr<DataFileRegistry> m_registry;
    std::unique_ptr<GridIndexSet> m_indexes;
    std::unique_ptr<GridDataMgr> m_manager;
};

} // namespace testsupport
