// Safety cameras over a real drive: Liechtenstein (OpenStreetMap data (c) OpenStreetMap contributors,
// Open Database License 1.0; liechtenstein-latest.osm.pbf of the project's shared data) imported by the
// map-set command with its speed cameras, and a drive along the Vorarlberger Straße past them. Skipped
// when the extract is not there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "testsupport/ChildProcess.h"
#include "testsupport/SharedImport.h"
#include "testsupport/TempDir.h"

namespace {

constexpr uint32_t kGenerousMs = 300000;
// The first camera the drive passes (longitude, micro-degrees of the extract's node).
constexpr double kFirstCameraLongitude = 9.5559;

std::string ExtractFolder() {
    if (const char* dir = std::getenv("TROVELA_OSM_DIR"); dir && *dir) return dir;
#ifdef TROVELA_OSM_DIR
    if (*TROVELA_OSM_DIR) return TROVELA_OSM_DIR;
#endif
    return std::string(TROVELA_SOURCE_DIR) + "/../shared/data/osm";
}

class DriveCamerasTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_error.clear();
        if (!std::filesystem::exists(Extract())) return;
        s_dir = new testsupport::TempDir;
        // Imported once per build tree (testsupport/SharedImport.h), its output kept with it.
        std::string why;
        if (!testsupport::ImportThroughCache(MAPSET_PATH, Extract(), s_dir->File("li"), kGenerousMs, &why, &s_import))
            s_error = why;
    }
    static void TearDownTestSuite() {
        delete s_dir;
        s_dir = nullptr;
    }
    void SetUp() override {
        if (!std::filesystem::exists(Extract()))
            GTEST_SKIP() << "the Liechtenstein extract is not at " << Extract();
        ASSERT_TRUE(s_error.empty()) << s_error;
    }
    static std::string Extract() { return ExtractFolder() + "/liechtenstein-latest.osm.pbf"; }
    static std::string Drive(const std::vector<std::string>& extra) {
        std::vector<std::string> args{s_dir->File("li"), "47.2060,9.5510", "47.2160,9.5680"};
        args.insert(args.end(), extra.begin(), extra.end());
        testsupport::ChildProcess drive;
        EXPECT_TRUE(drive.Start(DRIVE_PATH, args));
        EXPECT_EQ(drive.WaitForExit(kGenerousMs), 0) << drive.Output();
        return drive.Output();
    }

    static inline testsupport::TempDir* s_dir = nullptr;
    static inline std::string s_error;
    static inline std::string s_import;
};

TEST_F(DriveCamerasTest, TheCamerasAreAnnouncedBeforeTheCarReachesThemAndNotToACyclist) {
    EXPECT_NE(s_import.find("POIs safetycam: 7 written"), std::string::npos) << s_import;
    const std::string output = Drive({});
    std::istringstream lines(output);
    std::string line;
    int alertLine = -1, cameraLine = -1, number = 0;
    while (std::getline(lines, line)) {
        ++number;
        if (line == "ALERT 1" && alertLine < 0) alertLine = number;
        double latitude = 0, longitude = 0;
        unsigned time = 0;
        if (cameraLine < 0 && std::sscanf(line.c_str(), "%u %lf,%lf", &time, &latitude, &longitude) == 3 &&
            longitude >= kFirstCameraLongitude)
            cameraLine = number;
    }
    ASSERT_GT(alertLine, 0) << output;
    ASSERT_GT(cameraLine, 0) << output;
    EXPECT_LT(alertLine, cameraLine) << "announced before the first camera";
    EXPECT_EQ(Drive({"--vehicle", "7"}).find("ALERT"), std::string::npos) << "bicycles get no camera alerts";
}

} // namespace
