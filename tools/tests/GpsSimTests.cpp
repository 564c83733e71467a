// gpssim and gpsmonitor --playback on real data, as a user runs them: Monaco (OpenStreetMap data (c)
// OpenStreetMap contributors, Open Database License 1.0; monaco.osm.pbf of the project's shared data)
// imported with the map-set command, a trip simulated across it, the track played back. Skipped when
// the extract is not there.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/ChildProcess.h"
#include "testsupport/TempDir.h"

namespace {

using testsupport::ChildProcess;

constexpr uint32_t kGenerousMs = 300000;
const std::string kExtract = std::string(TROVELA_SOURCE_DIR) + "/../shared/data/osm/monaco.osm.pbf";

class GpsSimTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!std::filesystem::exists(kExtract)) return;
        s_dir = new testsupport::TempDir;
        ChildProcess import;
        if (!import.Start(MAPSET_PATH, {"import", kExtract, s_dir->File("monaco")}) ||
            import.WaitForExit(kGenerousMs) != 0)
            s_error = "import: " + import.Output();
    }
    static void TearDownTestSuite() {
        delete s_dir;
        s_dir = nullptr;
    }
    void SetUp() override {
        if (!std::filesystem::exists(kExtract)) GTEST_SKIP() << "the Monaco extract is not at " << kExtract;
        ASSERT_TRUE(s_error.empty()) << s_error;
    }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static inline testsupport::TempDir* s_dir = nullptr;
    static inline std::string s_error;
};

TEST_F(GpsSimTest, ADriveAcrossMonacoIsWrittenAndPlayedBack) {
    const std::string track = s_dir->File("drive.gps");
    ChildProcess sim;
    // Fontvieille to the Casino of Monte Carlo.
    ASSERT_TRUE(
        sim.Start(GPSSIM_PATH, {s_dir->File("monaco"), "43.7276,7.4155", "43.7393,7.4277", "-o", track}));
    ASSERT_EQ(sim.WaitForExit(kGenerousMs), 0) << sim.Output();
    const std::string text = Read(track);
    size_t rmc = 0;
    for (size_t at = text.find("$GPRMC"); at != std::string::npos; at = text.find("$GPRMC", at + 1))
        ++rmc;
    EXPECT_EQ(text.compare(0, 7, "$GPGSA,"), 0);
    EXPECT_GT(rmc, 60u);
    EXPECT_NE(sim.Output().find(": " + std::to_string(rmc) + " fixes, simulated time 0:"), std::string::npos)
        << sim.Output();
    EXPECT_FALSE(std::filesystem::exists(track + ".part"));

    // Unpaced (factor 0) it plays to its end at once; every line printed has a position.
    ChildProcess monitor;
    ASSERT_TRUE(monitor.Start(GPSMONITOR_PATH, {"--playback", track, "0"}));
    EXPECT_EQ(monitor.WaitForExit(kGenerousMs), 0) << monitor.Output();
    EXPECT_NE(monitor.Output().find("playback ended"), std::string::npos) << monitor.Output();
    EXPECT_NE(monitor.Output().find("  43.7"), std::string::npos) << monitor.Output();
}

// The guidance tick over the same drive, fed to the store as SDK NMEA on the tool's own clock: ten
// ticks a fix, every fix matched to a road, and the same lines on every run.
TEST_F(GpsSimTest, TheGuidanceTickFollowsADriveAcrossMonaco) {
    std::string first;
    for (int run = 0; run < 2; ++run) {
        ChildProcess drive;
        ASSERT_TRUE(drive.Start(DRIVE_PATH, {s_dir->File("monaco"), "43.7276,7.4155", "43.7393,7.4277"}));
        ASSERT_EQ(drive.WaitForExit(kGenerousMs), 0) << drive.Output();
        if (run == 0) {
            first = drive.Output();
            continue;
        }
        EXPECT_EQ(drive.Output(), first);
    }
    unsigned ticks = 0, fixes = 0, matched = 0, onRoute = 0;
    const size_t at = first.find("drive: ");
    ASSERT_NE(at, std::string::npos) << first;
    ASSERT_EQ(std::sscanf(first.c_str() + at, "drive: %u ticks, %u fixes, %u%% matched, %u%% on the driven route",
                          &ticks, &fixes, &matched, &onRoute),
              4)
        << first;
    EXPECT_GT(fixes, 60u);
    EXPECT_EQ(ticks, fixes * 10 + 20) << "ten a fix and the quiet end";
    EXPECT_GE(matched, 95u);
    EXPECT_GE(onRoute, 90u);
    EXPECT_EQ(first.find(" - "), std::string::npos) << "no fix left unmatched";
}

TEST_F(GpsSimTest, StopsThatAreNoStopsAndMissingFilesAreErrors) {
    struct Case {
        std::vector<std::string> arguments;
        int status;
        const char* says;
    };
    const std::vector<Case> cases = {
        {{s_dir->File("monaco"), "nan,7.4155", "43.7393,7.4277"}, 2, "is not a stop"},
        {{s_dir->File("monaco"), "43.7276,7.4155"}, 2, "usage"},
        {{s_dir->File("absent"), "43.7276,7.4155", "43.7393,7.4277"}, 1, "no data set folder"},
        {{s_dir->File("monaco"), "43.7276,7.4155", "43.7393,7.4277", "-o",
          s_dir->File("no/such/folder/t.gps")},
         1,
         "cannot write"},
    };
    for (const Case& c : cases) {
        ChildProcess sim;
        ASSERT_TRUE(sim.Start(GPSSIM_PATH, c.arguments));
        EXPECT_EQ(sim.WaitForExit(kGenerousMs), c.status) << sim.Output();
        EXPECT_NE(sim.Output().find(c.says), std::string::npos) << sim.Output();
    }
    ChildProcess monitor;
    ASSERT_TRUE(monitor.Start(GPSMONITOR_PATH, {"--playback", s_dir->File("absent.gps")}));
    EXPECT_EQ(monitor.WaitForExit(kGenerousMs), 1) << monitor.Output();
    EXPECT_NE(monitor.Output().find("cannot open"), std::string::npos) << monitor.Output();
}

} // namespace
