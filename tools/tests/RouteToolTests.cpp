// The route tool run as a user runs it, over a lattice data set that the map-set command writes: its
// answers for stops it must refuse, and a data set left exactly as it was.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "ToolRun.h"
#include "testsupport/TempDir.h"

namespace {

namespace fs = std::filesystem;

using tooltest::Outcome;
using tooltest::RunCommand;

std::map<std::string, std::string> Bytes(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(folder)) {
        if (!e.is_regular_file()) continue;
        std::FILE* f = std::fopen(e.path().c_str(), "rb");
        std::string bytes;
        std::array<char, 4096> chunk;
        size_t n;
        while (f && (n = std::fread(chunk.data(), 1, chunk.size(), f)) > 0)
            bytes.append(chunk.data(), n);
        if (f) std::fclose(f);
        files[fs::relative(e.path(), folder).string()] = bytes;
    }
    return files;
}

class RouteToolTest : public ::testing::Test {
public:
    static void SetUpTestSuite() {
        s_dir = new testsupport::TempDir;
        s_set = s_dir->File("trovela");
        s_written = RunCommand(std::string(MAPSET_PATH) + " lattice --links 2000 " + s_set);
        // A region present but not marked current, and a line the region tables do not hold: loading the
        // tables in a program that may write would mark the region and drop the line.
        s_dir->Write("trovela/NA/data/region.dat", "North America   NA  4 1 0\r\na note of the publisher\r\n");
    }
    static void TearDownTestSuite() {
        delete s_dir;
        s_dir = nullptr;
    }

protected:
    void SetUp() override { ASSERT_EQ(s_written.status, 0) << s_written.output; }
    static Outcome Route(const std::string& stops) { return RunCommand(std::string(ROUTE_PATH) + " " + s_set + " " + stops); }

    static inline testsupport::TempDir* s_dir = nullptr;
    static inline std::string s_set;
    static inline Outcome s_written;
};

} // namespace

// The lattice starts at 45 N, 7 E and runs south and east.
// A European set too: the navigator's first start there fixes the units of the user's trips and saves
// them, which a tool that only routes must not do.
TEST_F(RouteToolTest, ARouteLeavesEveryFileOfTheDataSetAsItWas) {
    const std::string european = s_dir->File("european");
    const Outcome written = RunCommand(std::string(MAPSET_PATH) + " lattice --links 2000 --region EU " + european);
    ASSERT_EQ(written.status, 0) << written.output;
    // Europe as the region tables name it, current, as an import of a European extract writes it.
    s_dir->Write("european/EU/data/region.dat", "Europe          EU  3 1 1\r\n");
    for (const std::string& set : {s_set, european}) {
        const auto before = Bytes(set);
        const Outcome run = RunCommand(std::string(ROUTE_PATH) + " " + set + " 44.995,7.005 44.985,7.02");
        EXPECT_EQ(run.status, 0) << set << "\n" << run.output;
        EXPECT_NE(run.output.find("Trip:"), std::string::npos) << run.output;
        const auto after = Bytes(set);
        for (const auto& [name, bytes] : after) {
            const auto it = before.find(name);
            if (it == before.end())
                ADD_FAILURE() << set << ": " << name << " appeared";
            else
                EXPECT_TRUE(it->second == bytes) << set << ": " << name << " changed";
        }
        EXPECT_EQ(after.size(), before.size()) << set;
    }
}

TEST_F(RouteToolTest, DegreesThatAreNotAPlaceAreRefused) {
    for (const char* stop : {"nan,7.005", "44.995,nan", "inf,7.005", "44.995,-inf", "95,7.005", "44.995,181"}) {
        const Outcome run = Route(std::string(stop) + " 44.985,7.02");
        EXPECT_EQ(run.status, 2) << stop << ": " << run.output;
        EXPECT_NE(run.output.find("is not a stop"), std::string::npos) << stop << ": " << run.output;
    }
}

// The nearest road of a point 50 km off the lattice is still one of its roads; it is not near the stop.
TEST_F(RouteToolTest, AStopFarFromEveryRoadIsNoRoadNear) {
    const Outcome run = Route("45.45,7.005 44.985,7.02");
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("no road near 45.450000,7.005000"), std::string::npos) << run.output;
}

// The truck dimensions as set and printed, in the units of the run: region 4 shows widths and weights in
// their minor units.
TEST_F(RouteToolTest, TruckDimensionsAreSetAndPrintedInTheRunsUnits) {
    struct Case {
        const char* options;
        std::vector<std::string> lines;
    } const cases[] = {
        {"--dimensions --dimension Height 13 6 --dimension Weight 40 0",
         {"Length 0 ft", "Width 0 in", "Height 13 ft 6 in", "Weight 80000 lbs", "WeightPerAxle 0 lbs"}},
        {"--dimensions --metric --dimension Height 4 11 --dimension Width 2 59",
         {"Length 0 m", "Width 2 m 59 cm", "Height 4 m 11 cm", "Weight 0 kg"}},
    };
    for (const Case& c : cases) {
        const Outcome run = Route(std::string("44.995,7.005 44.985,7.02 ") + c.options);
        ASSERT_EQ(run.status, 0) << c.options << "\n" << run.output;
        for (const std::string& line : c.lines)
            EXPECT_NE(("\n" + run.output).find("\n" + line + "\n"), std::string::npos) << line << "\n" << run.output;
    }
    const Outcome wrong = Route("44.995,7.005 44.985,7.02 --dimension Girth 1 2");
    EXPECT_EQ(wrong.status, 2) << wrong.output;
    EXPECT_NE(wrong.output.find("is not a dimension"), std::string::npos) << wrong.output;
}
