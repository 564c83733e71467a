// An installed data set opened for a developer tool the way the program opens its map: a settings store
// of built-in defaults whose "Directories" name the set's folders (LRGridDir its data folder, PolyDir
// and CitiesDir its polygons and cities folders beside it), the data-file registry of those folders,
// the grid indexes and a grid data manager, made current in the Grid module. The device root is the
// folder holding the data folder (the set's region folder), so the device paths are "\data\",
// "\polygons\" and "\cities\". Nothing is written: the settings live in memory.
//
// One object per process, made and destroyed on the main thread; the readers it opens may be read from
// any thread. The utility module stays referenced while it lives.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "config/ConfigStore.h"
#include "config/config_defaults/ConfigDefaults.h"
#include "data/DataFileRegistry.h"
#include "grid/GridDataMgr.h"
#include "grid/GridIndex.h"

// The data folder of what the user named: the folder itself when it holds the version file, else the
// single "<region>/data" below it, else the name as given.
std::string ToolDataFolder(const std::string& given);

// A stop as "lat,lon" in decimal degrees; false for anything else or a point off the earth.
bool ToolParseStop(const char* text, double* lat, double* lon);

class ToolDataSet {
public:
    static constexpr const char* kPolygonFolder = "\\polygons\\";
    static constexpr const char* kCitiesFolder = "\\cities\\";
    static constexpr uint64_t kCacheBytes = 64u << 20;

    // dataFolder: a host path as ToolDataFolder gives it. withInfo: when the data folder is
    // "<set>/<region>/data" and the set holds an "info" folder, the device root is the set's folder
    // instead, the folders are "\<region>\data\" and so on, and LRInfoDir is "\info\", so that the
    // information files the import writes beside the region folders are read too.
    explicit ToolDataSet(const std::string& dataFolder, bool withInfo = false);
    ~ToolDataSet();
    ToolDataSet(const ToolDataSet&) = delete;
    ToolDataSet& operator=(const ToolDataSet&) = delete;

    bool HasGrids() const;
    ConfigStore& Store() { return m_store; }
    DataFileRegistry& Registry() { return *m_registry; }
    GridIndexSet& Indexes() { return *m_indexes; }
    GridDataMgr& Manager() { return *m_manager; }
    // "\<data folder's name>\" (with the region folder in front of it when withInfo took the set's folder).
    const std::string& GridFolder() const { return m_gridFolder; }

private:
    struct Defaults {
        Defaults();
        ~Defaults();
        ConfigDefaults::Tables tables;
        bool registered = false;
    };

    Defaults m_defaults;
    ConfigStore m_store;
    std::string m_gridFolder;
    std::unique_ptr<DataFileRegistry> m_registry;
    std::unique_ptr<GridIndexSet> m_indexes;
    std::unique_ptr<GridDataMgr> m_manager;
};
