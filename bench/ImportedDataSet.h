// A shared extract imported by the map-set importer into a folder and opened as the geocoder's
// sources: the data set, the region tables and the place sources over them. The geocoder benchmarks
// each build their rig on one.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "geocode/address/PlaceText.h"
#include "region/RegionTables.h"
#include "tools/dataset/ToolDataSet.h"
#include "tools/mapset/OsmImport.h"

struct ImportedDataSet {
    std::unique_ptr<ToolDataSet> data;
    region::RegionTables tables;
    GeoPlaceSources sources;

    // Imports <TROVELA_OSM_DIR>/<extract file> into folder and opens it; false with error set when the
    // extract is missing, the import fails or the set has no grids.
    bool Import(const std::string& extractFile, const std::string& folder, std::string* error) {
        const std::string extract = std::string(TROVELA_OSM_DIR) + "/" + extractFile;
        if (!std::filesystem::exists(extract)) {
            *error = "no extract at " + extract;
            return false;
        }
        OsmImportReport report;
        if (ImportOsmExtract(extract, folder, OsmImportOptions(), &report, error) != OsmImportResult::kOk)
            return false;
        data = std::make_unique<ToolDataSet>(ToolDataFolder(folder));
        if (!data->HasGrids()) {
            *error = "no grids in " + folder;
            return false;
        }
        tables.Load(region::RegionSettings::FromConfigStore());
        sources.registry = &data->Registry();
        sources.links = {&data->Indexes(), &data->Manager(), &tables};
        sources.names.tables = &tables;
        return true;
    }
};
