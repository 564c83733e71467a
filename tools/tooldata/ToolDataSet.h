// An installed data set opened for a developer tool through the program's own readers: the folder
// becomes the device's file system, its grids the Grid module's and the trip code's, its region tables
// loaded; points snap to their nearest road links. The settings live in memory for the run.
//
// One per process, on the tool's main thread.
#pragma once

#include <memory>
#include <string>

#include "config/ConfigStore.h"
#include "config/config_defaults/ConfigDefaults.h"
#include "data/DataFileRegistry.h"
#include "dqorutil/StopRecord.h"
#include "grid/GridDataMgr.h"
#include "grid/GridIndex.h"
#include "region/RegionTables.h"

class ToolDataSet {
public:
    // The folder holding the grid files: the one given, or the single "<region>/data" below it (the
    // map-set importer's output folder).
    static std::string DataFolder(const std::string& given);
    // A stop as "lat,lon" in decimal degrees; false for anything else or a point off the earth.
    static bool ParseStop(const char* text, double* lat, double* lon);

    explicit ToolDataSet(const std::string& folder);
    ~ToolDataSet();
    ToolDataSet(const ToolDataSet&) = delete;
    ToolDataSet& operator=(const ToolDataSet&) = delete;

    bool HasGrids() const;
    // The nearest road links of the point as the stop's candidates; false when there is no road.
    bool Snap(double lat, double lon, StopRecord* stop);

private:
    struct Defaults {
        Defaults();
        ~Defaults();
        ConfigDefaults::Tables tables;
        bool registered = false;
    };
    Defaults m_defaults;
    ConfigStore m_store;
    std::unique_ptr<DataFileRegistry> m_registry;
    std::unique_ptr<GridIndexSet> m_indexes;
    std::unique_ptr<GridDataMgr> m_manager;
    region::RegionTables m_tables;
};
