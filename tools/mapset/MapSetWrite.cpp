// Kept apart from the grid building so that a build in memory does not link the files half.
#include "tools/mapset/MapSetWriter.h"

int WriteRoadNetworkMapSet(const std::string& root, const RoadNetwork& network,
                           const MapSetBuildOptions& buildOptions, const MapSetFileOptions& fileOptions,
                           MapSetBuild* build, MapSetFilesReport* report, int* filesResult) {
    MapSetBuild local;
    MapSetBuild& b = build ? *build : local;
    const int r = BuildMapSetGrids(network, buildOptions, &b);
    if (r != MapSetBuildResult::kOk) return r;
    int written = WriteMapSet(root, b.grids, fileOptions, report);
    if (written == MapSetResult::kOk)
        written = WriteMapSetDataFiles(MapSetDataFolder(root, fileOptions), b.files);
    if (written == MapSetResult::kOk &&
        WriteCityFiles(MapSetCitiesFolder(root, fileOptions), MapSetDataFolder(root, fileOptions), b.cities) !=
            CityFilesResult::kOk)
        written = MapSetResult::kWriteFailed;
    if (written == MapSetResult::kOk) written = WriteMapSetInfoFiles(root);
    if (filesResult) *filesResult = written;
    return written == MapSetResult::kOk ? MapSetBuildResult::kOk : MapSetBuildResult::kFilesFailed;
}
