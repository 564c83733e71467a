// Kept apart from the grid building so that a build in memory does not link the files half.
#include "tools/mapset/MapSetWriter.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr const char* kTempPrefix = ".mapset-write-";
constexpr const char* kOldCitiesName = "replaced-cities";

} // namespace

bool MoveMapSetFolderIntoPlace(const std::string& temp, const std::string& finished, const std::string& target,
                               const char* oldName, std::string* error) {
    auto failed = [error](const std::error_code& ec, const std::string& what) {
        if (!ec) return false;
        if (error) *error = what + ": " + ec.message();
        return true;
    };
    std::error_code ec;
    const fs::path targetPath = fs::path(target).parent_path(); // target ends in '/'
    fs::create_directories(targetPath.parent_path(), ec);
    if (failed(ec, "cannot make " + targetPath.parent_path().string())) return false;
    const fs::path old = fs::path(temp) / oldName;
    const bool hadOld = fs::exists(targetPath, ec);
    if (hadOld) {
        fs::rename(targetPath, old, ec);
        if (failed(ec, "cannot move the old data set aside")) return false;
    }
    fs::rename(fs::path(finished).parent_path(), targetPath, ec);
    if (!ec) return true;
    std::error_code back;
    if (hadOld) fs::rename(old, targetPath, back);
    return !failed(ec, "cannot move the data set into " + targetPath.string());
}

bool MoveMapSetCitiesIntoPlace(const std::string& temp, const MapSetFileOptions& files, const std::string& root,
                               std::string* error) {
    const std::string finished = MapSetCitiesFolder(temp, files);
    std::error_code ec;
    if (!fs::exists(finished, ec)) {
        fs::remove_all(MapSetCitiesFolder(root, files), ec);
        return true;
    }
    return MoveMapSetFolderIntoPlace(temp, finished, MapSetCitiesFolder(root, files), kOldCitiesName, error);
}

// The set is written whole into a temporary folder beside the data and swapped in only when complete:
// written over an older set file by file, the other storage's files of that set would stay, and the
// readers prefer its stale plain grids; a write that fails leaves the older set as it was.
int WriteRoadNetworkMapSet(const std::string& root, const RoadNetwork& network,
                           const MapSetBuildOptions& buildOptions, const MapSetFileOptions& fileOptions,
                           MapSetBuild* build, MapSetFilesReport* report, int* filesResult) {
    MapSetBuild local;
    MapSetBuild& b = build ? *build : local;
    const int r = BuildMapSetGrids(network, buildOptions, &b);
    if (r != MapSetBuildResult::kOk) return r;
    const std::string temp = (fs::path(root) / (kTempPrefix + std::to_string(getpid()))).string();
    std::error_code ec;
    fs::remove_all(temp, ec);
    int written = WriteMapSet(temp, b.grids, fileOptions, report);
    if (written == MapSetResult::kOk)
        written = WriteMapSetDataFiles(MapSetDataFolder(temp, fileOptions), b.files);
    if (written == MapSetResult::kOk &&
        WriteCityFiles(MapSetCitiesFolder(temp, fileOptions), MapSetDataFolder(temp, fileOptions), b.cities) !=
            CityFilesResult::kOk)
        written = MapSetResult::kWriteFailed;
    if (written == MapSetResult::kOk &&
        !(MoveMapSetFolderIntoPlace(temp, MapSetDataFolder(temp, fileOptions), MapSetDataFolder(root, fileOptions),
                                    kReplacedDataName, nullptr) &&
          MoveMapSetCitiesIntoPlace(temp, fileOptions, root, nullptr)))
        written = MapSetResult::kWriteFailed;
    fs::remove_all(temp, ec);
    if (written == MapSetResult::kOk) written = WriteMapSetInfoFiles(root, network.regions);
    if (filesResult) *filesResult = written;
    return written == MapSetResult::kOk ? MapSetBuildResult::kOk : MapSetBuildResult::kFilesFailed;
}
