// The geocode tool as a user runs it, on Monaco (OpenStreetMap data (c) OpenStreetMap contributors, Open
// Database License 1.0; monaco.osm.pbf of the project's shared data) imported with the map-set command.
// Skipped when the extract is not there.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testsupport/ChildProcess.h"
#include "testsupport/TempDir.h"

namespace {

using testsupport::ChildProcess;

constexpr uint32_t kGenerousMs = 300000;
const std::string kExtract = std::string(TROVELA_SOURCE_DIR) + "/../shared/data/osm/monaco.osm.pbf";

class GeocodeToolTest : public ::testing::Test {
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
    static inline testsupport::TempDir* s_dir = nullptr;
    static inline std::string s_error;
};

TEST_F(GeocodeToolTest, PointsGetTheirPlaceAndRoad) {
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::vector<const char*> says;
    };
    const std::string set = s_dir ? s_dir->File("monaco") : "";
    const std::vector<Case> cases = {
        {{set, "--near", "43.7396,7.4281"}, 0, {"city Monaco | state MC | county  | zip 98000\n", "\naddress ", " | link "}},
        {{set, "--near", "43.7483,7.4220"},
         0,
         {"city Beausoleil | state FR | county  | zip 06240\n", "address Chemin Romain"}},
        // Far out at sea: no cell, no road.
        {{set, "--near", "0,0"}, 1, {"city  | state  | county  | zip \n", "address  | link none\n"}},
        {{set, "--near", "43.7396"}, 2, {"is not a point", "usage"}},
        {{set, "43.7396,7.4281"}, 2, {"usage"}},
        {{s_dir ? s_dir->File("absent") : "", "--near", "43.7396,7.4281"}, 1, {"no grids"}},
    };
    for (const Case& c : cases) {
        ChildProcess tool;
        ASSERT_TRUE(tool.Start(GEOCODE_PATH, c.arguments));
        EXPECT_EQ(tool.WaitForExit(kGenerousMs), c.status) << tool.Output();
        for (const char* text : c.says)
            EXPECT_NE(tool.Output().find(text), std::string::npos) << text << " in:\n" << tool.Output();
    }
}

} // namespace
