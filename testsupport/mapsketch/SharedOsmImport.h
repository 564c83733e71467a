// The map-set importer run in a test's own process (its options the suite's), once per test executable:
// the first process of the executable to ask imports under the shared entry's lock, every other copies
// the written set (testsupport/SharedImport.h). Under the sanitizers an import of Monaco costs a suite
// about twenty seconds of processor, the copy a few milliseconds. For suites that need no object of
// the import itself (the network read, the build kept). Inline: only the tests that link the importer
// (mapset_osm) compile it.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

#include "testsupport/TempDir.h"
#include "testsupport/mapsketch/InstalledMapSet.h"
#include "tools/mapset/MapSetWriter.h"
#include "tools/mapset/OsmImport.h"
#include "testsupport/SharedImport.h"

namespace testsupport {
namespace sharedimportdetail {

inline std::string FileTag(const std::string& path) {
    if (path.empty()) return "-";
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    const auto stamp = std::filesystem::last_write_time(path, error).time_since_epoch().count();
    return path + "|" + std::to_string(size) + "|" + std::to_string(stamp);
}

} // namespace sharedimportdetail

// Everything of the options an import's result depends on, the files they name by path, size and
// modification time: the tag of a shared entry.
inline std::string MapSetBuildTag(const MapSetBuildOptions& options) {
    std::string tag = "links " + std::to_string(options.maxLinksPerGrid) + " step " + std::to_string(options.levelStep);
    for (uint32_t level = 0; level < kGridLevelCount; ++level)
        tag += " level " + std::to_string(options.minDepth[level]) + "/" + std::to_string(options.levelClasses[level]);
    tag += std::string(" cities ") + (options.cities.sanitizeCities ? "1" : "0") +
           (options.cities.sanitizeZips ? "1" : "0");
    return tag;
}

inline std::string OsmImportTag(const OsmImportOptions& options) {
    return "country " + std::to_string(options.country) + "/" + std::to_string(options.state) + " region " +
           options.regionCode + "/" + std::to_string(options.regionNumber) + " set " + options.setName +
           " storage " + std::to_string(int(options.storage)) + " " + MapSetBuildTag(options.build) + " synonyms " +
           sharedimportdetail::FileTag(options.synonymFile) + " categories " + sharedimportdetail::FileTag(options.poiCategoryFile) + " events " +
           sharedimportdetail::FileTag(options.tmcEventFile) + " types " + sharedimportdetail::FileTag(options.typeSynonymFile) + " affixes " +
           sharedimportdetail::FileTag(options.affixSynonymFile);
}

// As ImportOsmExtract(extract, folder, options) without a report: true when the set is in folder, else
// false with the reason in *error.
inline bool ImportOsmExtractShared(const std::string& extract, const OsmImportOptions& options, const std::string& folder,
                            std::string* error) {
    const MakeEntry import = [&](const std::string& entry, std::string* why) {
        OsmImportReport report;
        return ImportOsmExtract(extract, entry, options, &report, why) == OsmImportResult::kOk;
    };
    return ShareThroughCache(extract, "import " + OsmImportTag(options), import, folder, error);
}

// set.Install of the build ImportOsmExtract(extract, options) makes, the files written once. The
// import's own folder is thrown away, or kept in the set's root as keepImportAs when that is given.
inline bool InstallOsmExtractShared(InstalledMapSet& set, const std::string& extract, const OsmImportOptions& options,
                                    std::string* error, const std::string& keepImportAs = "") {
    const InstalledMapSet::MakeBuild import = [&](MapSetBuild* build, std::string* why) {
        TempDir scratch;
        OsmImportReport report;
        return ImportOsmExtract(extract, scratch.File("trovela"), options, &report, why, nullptr, build) ==
               OsmImportResult::kOk;
    };
    if (keepImportAs.empty())
        return set.InstallShared(extract, "osm " + OsmImportTag(options), import, error);
    const MakeEntry importAndWrite = [&](const std::string& folder, std::string* why) {
        OsmImportReport report;
        MapSetBuild build;
        if (ImportOsmExtract(extract, folder + "/" + keepImportAs, options, &report, why, nullptr, &build) !=
            OsmImportResult::kOk)
            return false;
        if (InstalledMapSet::WriteBuild(folder, build) == MapSetResult::kOk) return true;
        *why = "cannot write the set into " + folder;
        return false;
    };
    if (!ShareThroughCache(extract, "installed osm " + OsmImportTag(options) + " kept as " + keepImportAs,
                           importAndWrite, set.Root(), error))
        return false;
    set.Reopen();
    return true;
}

} // namespace testsupport
