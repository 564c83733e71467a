// Where the tests find the shared OpenStreetMap extracts: the folder TROVELA_OSM_DIR names, else
// ../shared/data/osm beside the source tree. Tests over an extract skip when it is not there.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace mapsettest {

inline std::string OsmExtract(const std::string& fileName) {
    if (const char* dir = std::getenv("TROVELA_OSM_DIR"); dir && *dir) return std::string(dir) + "/" + fileName;
    return std::string(TROVELA_SOURCE_DIR) + "/../shared/data/osm/" + fileName;
}

inline bool HaveOsmExtract(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

} // namespace mapsettest
