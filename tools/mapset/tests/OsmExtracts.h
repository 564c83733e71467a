// Where the tests find the shared OpenStreetMap extracts: the folder the TROVELA_OSM_DIR environment
// variable names, else the one the build was configured with (the TROVELA_OSM_DIR cache entry, when the
// test target defines it), else ../shared/data/osm beside the source tree. Tests over an extract skip
// when it is not there.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace mapsettest {

inline std::string OsmExtract(const std::string& fileName) {
    if (const char* dir = std::getenv("TROVELA_OSM_DIR"); dir && *dir) return std::string(dir) + "/" + fileName;
#ifdef TROVELA_OSM_DIR
    return std::string(TROVELA_OSM_DIR) + "/" + fileName;
#else
    return std::string(TROVELA_SOURCE_DIR) + "/../shared/data/osm/" + fileName;
#endif
}

inline bool HaveOsmExtract(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

} // namespace mapsettest
