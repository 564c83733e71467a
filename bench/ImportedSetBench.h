// The shared Monaco extract imported by the map-set importer as a data set of MapSetBench.h, for the
// benchmarks that link the importer. The extract is looked for beside the project
// (OpenStreetMap data (c) OpenStreetMap contributors, Open Database License 1.0).
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "MapSetBench.h"
#include "tools/mapset/OsmImport.h"

namespace mapbench {

inline std::string MonacoExtract() {
    return std::string(TROVELA_OSM_DIR) + "/monaco.osm.pbf";
}

// The extract imported into a folder of its own below the device root; null, with the reason in
// `error`, when it is not there or does not import.
inline std::unique_ptr<DataSet> ImportExtractSet(const std::string& fileName, const std::string& folder,
                                                 std::string* error);

inline std::unique_ptr<DataSet> ImportMonaco(const std::string& folder, std::string* error) {
    return ImportExtractSet("monaco.osm.pbf", folder, error);
}

// Any extract of the shared data (by file name) imported the same way.
inline std::unique_ptr<DataSet> ImportExtractSet(const std::string& fileName, const std::string& folder,
                                                 std::string* error) {
    const std::string extract = std::string(TROVELA_OSM_DIR) + "/" + fileName;
    if (!std::filesystem::exists(extract)) {
        *error = "no extract at " + extract;
        return nullptr;
    }
    OsmImportOptions options;
    OsmImportReport report;
    OsmRoadNetwork network;
    MapSetBuild build;
    if (ImportOsmExtract(extract, Env().device + "/" + folder, options, &report, error, &network, &build) !=
        OsmImportResult::kOk)
        return nullptr;
    auto set = std::make_unique<DataSet>();
    Describe(network.network, build, folder, options.regionCode, set.get());
    return set;
}

} // namespace mapbench
