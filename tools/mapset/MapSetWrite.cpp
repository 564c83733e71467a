// Kept apart from the grid building so that a build in memory does not link the files half.
#include "tools/mapset/MapSetWriter.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr const char* kTempPrefix = ".mapset-write-";
constexpr const char* kOldDataName = "replaced-data";

// Moves the finished data folder into place, the old one aside (back again when the move fails) and,
// with the temporary folder, away.
bool MoveIntoPlace(const std::string& temp, const std::string& finished, const std::string& target) {
    std::error_code ec;
    const fs::path targetPath = fs::path(target).parent_path(); // target ends in '/'
    fs::create_directories(targetPath.parent_path(), ec);
    if (ec) return false;
    const fs::path old = fs::path(temp) / kOldDataName;
    const bool hadOld = fs::exists(targetPath, ec);
    if (hadOld) {
        fs::rename(targetPath, old, ec);
        if (ec) return false;
    }
    fs::rename(fs::path(finished).parent_path(), targetPath, ec);
    if (!ec) return true;
    std::error_code back;
    if (hadOld) fs::rename(old, targetPath, back);
    return false;
}

} // namespace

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
        !MoveIntoPlace(temp, MapSetDataFolder(temp, fileOptions), MapSetDataFolder(root, fileOptions)))
        written = MapSetResult::kWriteFailed;
    fs::remove_all(temp, ec);
    if (filesResult) *filesResult = written;
    return written == MapSetResult::kOk ? MapSetBuildResult::kOk : MapSetBuildResult::kFilesFailed;
}
