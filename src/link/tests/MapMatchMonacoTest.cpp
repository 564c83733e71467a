// Matching a noisy drive across Monaco (monaco.osm.pbf in the project's shared data; OpenStreetMap data
// (c) OpenStreetMap contributors, Open Database License 1.0), imported with the map-set importer and
// installed: a car route from La Condamine to the east end of Monte Carlo, driven one sample a second,
// with Gaussian noise of a fixed seed, matched fix by fix as guidance matches them. Skipped without the
// extract.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "region/RegionTables.h"
#include "testsupport/TempDir.h"
#include "testsupport/mapsketch/InstalledMapSet.h"
#include "tools/matchdrive/SimulatedDrive.h"
#include "tools/mapset/OsmImport.h"
#include "tools/mapset/tests/OsmExtracts.h"

namespace {

const std::string kExtract = mapsettest::OsmExtract("monaco.osm.pbf");
constexpr GeoPoint kStops[] = {{7415500, 43727600}, {7433500, 43744500}};
constexpr double kHeadingNoise = 5.0;
constexpr uint32_t kSeed = 1;

class MapMatchMonacoTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!std::filesystem::exists(kExtract)) return;
        out = new testsupport::TempDir;
        set = new testsupport::InstalledMapSet;
        MapSetBuild build;
        OsmImportReport report;
        std::string error;
        if (ImportOsmExtract(kExtract, out->File("trovela"), OsmImportOptions(), &report, &error, nullptr,
                             &build) != OsmImportResult::kOk ||
            set->Install(build) != MapSetResult::kOk) {
            problem = "import: " + error;
            return;
        }
        tables = new region::RegionTables;
        tables->Load(region::RegionSettings::FromConfigStore());
    }
    static void TearDownTestSuite() {
        delete tables;
        delete set;
        delete out;
        tables = nullptr;
        set = nullptr;
        out = nullptr;
    }
    void SetUp() override {
        if (!std::filesystem::exists(kExtract)) GTEST_SKIP() << "the Monaco extract is not at " << kExtract;
        ASSERT_TRUE(problem.empty()) << problem;
        sources = {&set->Indexes(), &set->Manager(), tables};
    }

    static inline testsupport::TempDir* out = nullptr;
    static inline testsupport::InstalledMapSet* set = nullptr;
    static inline region::RegionTables* tables = nullptr;
    static inline std::string problem;
    NearestLinkSources sources;
};

TEST_F(MapMatchMonacoTest, FiveMetresOfNoiseKeepNineInTenFixesOnTheirLink) {
    std::vector<DriveSegment> segments;
    std::string error;
    ASSERT_EQ(RouteDrive({kStops[0], kStops[1]}, sources, &segments, &error), 0) << error;
    const std::vector<DriveSample> truth = SampleDrive(segments, sources);
    ASSERT_GT(truth.size(), 100u) << "a drive of some minutes";
    // The shares at every noise level, for the record; the one at 5 m is the test.
    for (double metres : {0.0, 5.0, 10.0, 20.0}) {
        std::vector<DriveSample> samples = truth;
        AddDriveNoise(samples, metres, kHeadingNoise, kSeed);
        const MatchTally guided = MatchDrive(samples, segments, sources, false);
        const MatchTally plain = MatchDrive(samples, segments, sources, true);
        std::printf("  noise %4.1f m: %s; plain %.1f %%\n", metres, MatchTallyLine(guided).c_str(),
                    plain.SharePercent());
        EXPECT_EQ(guided.fixes, truth.size());
        EXPECT_LE(guided.inDirection, guided.onTrueLink);
        if (metres == 0.0) {
            EXPECT_GE(guided.SharePercent(), 95.0);
        }
        if (metres == 5.0) {
            EXPECT_GE(guided.SharePercent(), 90.0);
        }
    }
}

} // namespace
