// Detours during a drive over a real map: Monaco (OpenStreetMap data (c) OpenStreetMap contributors,
// Open Database License 1.0; monaco.osm.pbf of the project's shared data) imported by the map-set
// command, the Casino quarter to Larvotto with a detour of the road ahead, one around a maneuver and
// their undo, and the command lines the tool refuses. Skipped when the extract is not there.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/ChildProcess.h"
#include "tools/tests/ImportedMonaco.h"

namespace {

class DriveDetourTest : public tooltest::ImportedMonacoTest {
protected:
    struct Run {
        int status = -1;
        std::string output;
        std::vector<std::string> detours; // the DETOUR and DETOURS lines
    };
    static Run Drive(std::vector<std::string> extra) {
        std::vector<std::string> args{s_dir->File("monaco"), "43.7276,7.4155", "43.7445,7.4335"};
        args.insert(args.end(), extra.begin(), extra.end());
        testsupport::ChildProcess drive;
        Run run;
        EXPECT_TRUE(drive.Start(DRIVE_PATH, args));
        run.status = drive.WaitForExit(kGenerousMs);
        run.output = drive.Output();
        std::istringstream lines(run.output);
        std::string line;
        while (std::getline(lines, line))
            if (line.rfind("DETOUR", 0) == 0) run.detours.push_back(line);
        return run;
    }
};

// A detour ahead avoids links the new route does not drive; undoing it prints the route's length.
TEST_F(DriveDetourTest, ADetourAheadAndItsUndo) {
    const Run run = Drive({"--detour-ahead", "10", "--undo-detours", "400"});
    ASSERT_EQ(run.status, 0) << run.output;
    ASSERT_EQ(run.detours.size(), 2u) << run.output;
    char group[64] = {};
    int links = -1, minutes = -1, used = -1;
    double added = 0;
    ASSERT_EQ(
        std::sscanf(
            run.detours[0].c_str(),
            "DETOUR ahead \"%63[^\"]\" %d links avoided, added %lf mi %d min, new route uses %d of them",
            group, &links, &added, &minutes, &used),
        5)
        << run.detours[0];
    EXPECT_STREQ(group, "Detour");
    EXPECT_GT(links, 0);
    EXPECT_GE(minutes, 0);
    EXPECT_EQ(used, 0);
    double length = 0;
    EXPECT_EQ(std::sscanf(run.detours[1].c_str(), "DETOURS undone, route %lf mi", &length), 1)
        << run.detours[1];
    EXPECT_GT(length, 0.0);
}

// A maneuver past the directions fails and changes nothing: the drive goes on as without it.
TEST_F(DriveDetourTest, AManeuverPastTheDirectionsFails) {
    const Run run = Drive({"--detour-at", "10:999"});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.detours, (std::vector<std::string>{"DETOUR failed"})) << run.output;
    EXPECT_NE(run.output.find(" 0 reroutes"), std::string::npos) << run.output;
}

TEST_F(DriveDetourTest, WrongDetourArgumentsAreRefused) {
    for (const std::vector<std::string>& bad : {std::vector<std::string>{"--detour-ahead", "0"},
                                                {"--detour-ahead", "x"},
                                                {"--detour-at", "10"},
                                                {"--detour-at", "10:"},
                                                {"--detour-at", ":3"},
                                                {"--detour-at", "10:-1"},
                                                {"--undo-detours"}}) {
        const Run run = Drive(bad);
        EXPECT_EQ(run.status, 2) << bad[0] << " " << (bad.size() > 1 ? bad[1] : "");
    }
}

} // namespace
