// The poi tool as a user runs it, on Monaco (OpenStreetMap data (c) OpenStreetMap contributors, Open
// Database License 1.0; monaco.osm.pbf of the project's shared data) imported with the map-set command,
// which writes its POI set. Skipped when the extract is not there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/ChildProcess.h"
#include "testsupport/TempDir.h"
#include "tools/tests/ImportedMonaco.h"

namespace {

using testsupport::ChildProcess;

class PoiToolTest : public tooltest::ImportedMonacoTest {
protected:
    // The result lines' distances and category keys, and the whole output.
    struct Run {
        int status = -1;
        std::string output;
        std::vector<double> miles;
        std::vector<std::string> keys;
        std::vector<std::string> names;
    };
    Run Poi(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), s_dir ? s_dir->File("monaco") : "");
        ChildProcess tool;
        Run run;
        EXPECT_TRUE(tool.Start(POI_PATH, arguments));
        run.status = tool.WaitForExit(kGenerousMs);
        run.output = tool.Output();
        std::istringstream lines(run.output);
        for (std::string line; std::getline(lines, line);) {
            const size_t bar = line.find(" mi | ");
            if (bar == std::string::npos) continue;
            run.miles.push_back(std::atof(line.substr(line.find(' ') + 1).c_str()));
            const size_t name = bar + 6, key = line.find(" | ", name) + 3;
            run.names.push_back(line.substr(name, key - 3 - name));
            run.keys.push_back(line.substr(key, line.find(" | ", key) - key));
        }
        return run;
    }
};

TEST_F(PoiToolTest, PharmaciesNearestFirstAndAMuseumByName) {
    const Run pharmacies = Poi({"--near", "43.7310,7.4240", "--category", "pharmacy"});
    ASSERT_EQ(pharmacies.status, 0) << pharmacies.output;
    ASSERT_EQ(pharmacies.miles.size(), 10u) << pharmacies.output;
    for (size_t i = 0; i < pharmacies.miles.size(); ++i) {
        EXPECT_EQ(pharmacies.keys[i], "pharmacy") << pharmacies.output;
        if (i > 0) {
            EXPECT_GE(pharmacies.miles[i], pharmacies.miles[i - 1]) << pharmacies.output;
        }
    }
    EXPECT_NE(pharmacies.output.find("passes 1 results 10 "), std::string::npos) << pharmacies.output;

    const Run museum = Poi({"--near", "43.7310,7.4240", "--name", "Ocean"});
    ASSERT_EQ(museum.status, 0) << museum.output;
    ASSERT_FALSE(museum.names.empty()) << museum.output;
    EXPECT_EQ(museum.names[0], "Oceanographic Museum");
    EXPECT_EQ(museum.keys[0], "museum");

    // A widening search for the health category: its pharmacies count as sub-categories.
    const Run health = Poi({"--near", "43.7310,7.4240", "--category", "health", "--widen", "--limit", "3"});
    ASSERT_EQ(health.status, 0) << health.output;
    EXPECT_EQ(health.miles.size(), 3u) << health.output;
}

TEST_F(PoiToolTest, TheScreensSearchStateFromAFedPosition) {
    const Run near =
        Poi({"--session", "--from", "43.7393,7.4277", "--course", "0", "--category", "pharmacy"});
    ASSERT_EQ(near.status, 0) << near.output;
    EXPECT_EQ(near.output.rfind("1 0.18 mi 28", 0), 0u) << "Bughin first, about 281 degrees:\n"
                                                        << near.output;
    EXPECT_NE(near.output.find(" deg | Bughin | pharmacy | 43.7"), std::string::npos) << near.output;
    EXPECT_NE(near.output.find("stop Bughin |  | Monaco | 98000\n"), std::string::npos) << near.output;
    const Run categories = Poi({"--categories"});
    ASSERT_EQ(categories.status, 0) << categories.output;
    EXPECT_NE(categories.output.find("category 350 Health "), std::string::npos) << categories.output;
}

TEST_F(PoiToolTest, BadUsageAndUnknownCategories) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--near", "43.7310"}, {"--category", "pharmacy"},
          {"--near", "43.7310,7.4240", "--limit", "0"}, {"--near", "43.7310,7.4240", "--category", "volcano"}}) {
        const Run run = Poi(arguments);
        EXPECT_EQ(run.status, 2) << run.output;
    }
}

} // namespace
