// The poi tool's landmark listing on Monaco (OpenStreetMap data (c) OpenStreetMap contributors, Open
// Database License 1.0; monaco.osm.pbf of the project's shared data) imported with the map-set command,
// which writes its landmark set. Skipped when the extract is not there.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>

#include "testsupport/ChildProcess.h"
#include "tools/tests/ImportedMonaco.h"

namespace {

using testsupport::ChildProcess;

class PoiLandmarksToolTest : public tooltest::ImportedMonacoTest {};

double Metres(double lat, double lon, double toLat, double toLon) {
    const double dy = (lat - toLat) * 111195.0;
    const double dx = (lon - toLon) * 111195.0 * std::cos(toLat * M_PI / 180.0);
    return std::hypot(dx, dy);
}

TEST_F(PoiLandmarksToolTest, TheCasinoAndTheMuseumOfTheSeaAreAmongTheLandmarks) {
    ChildProcess tool;
    ASSERT_TRUE(tool.Start(POI_PATH, {s_dir->File("monaco"), "--landmarks"}));
    ASSERT_EQ(tool.WaitForExit(kGenerousMs), 0) << tool.Output();
    std::istringstream lines(tool.Output());
    int listed = 0;
    bool casino = false, museum = false;
    for (std::string line; std::getline(lines, line);) {
        int i = 0;
        double lat = 0, lon = 0;
        unsigned cell = 0, triangles = 0, w = 0, h = 0;
        ASSERT_EQ(std::sscanf(line.c_str(), "landmark %d %lf,%lf | cell %u | %u triangles | %ux%u image", &i,
                              &lat, &lon, &cell, &triangles, &w, &h),
                  7)
            << line;
        EXPECT_EQ(i, listed++);
        EXPECT_GE(triangles, 4u) << line;
        EXPECT_GT(w * h, 0u) << line;
        casino = casino || Metres(lat, lon, 43.7393, 7.4286) < 100;
        museum = museum || Metres(lat, lon, 43.7307, 7.4255) < 100;
    }
    EXPECT_GE(listed, 10);
    EXPECT_TRUE(casino) << tool.Output();
    EXPECT_TRUE(museum) << tool.Output();
}

} // namespace
