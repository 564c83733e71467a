// The traffic alerts over a real drive: Monaco (OpenStreetMap data (c) OpenStreetMap contributors, Open
// Database License 1.0; monaco.osm.pbf of the project's shared data) imported by the map-set command, a
// jam handed in on the route ahead, announced as traffic ahead and over once the car has passed it.
// Skipped when the extract is not there.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "testsupport/ChildProcess.h"
#include "tools/tests/ImportedMonaco.h"

namespace {

class DriveAlertsTest : public tooltest::ImportedMonacoTest {};

TEST_F(DriveAlertsTest, AJamOnTheRouteIsAnnouncedAheadAndEndsOncePassed) {
    testsupport::ChildProcess drive;
    // Fontvieille to the Casino; the jam on the Boulevard Albert Ier, beside the harbour.
    ASSERT_TRUE(drive.Start(DRIVE_PATH, {s_dir->File("monaco"), "43.7276,7.4155", "43.7393,7.4277",
                                         "--traffic", "43.7340,7.4210", "--traffic", "43.7000,7.3000"}));
    ASSERT_EQ(drive.WaitForExit(kGenerousMs), 0) << drive.Output();
    std::istringstream lines(drive.Output());
    std::string line;
    std::vector<std::string> alerts;
    int fixesBeforeEnd = 0;
    bool placed = false, far = false;
    while (std::getline(lines, line)) {
        if (line.rfind("TRAFFIC 43.734000,7.421000 on route ", 0) == 0) placed = true;
        if (line == "TRAFFIC 43.700000,7.300000 off route") far = true;
        if (line.rfind("ALERT ", 0) == 0) alerts.push_back(line);
        if (alerts.size() == 1 && !line.empty() && line[0] >= '0' && line[0] <= '9') ++fixesBeforeEnd;
    }
    EXPECT_TRUE(placed) << drive.Output();
    EXPECT_TRUE(far) << "a jam out at sea is not on the route";
    EXPECT_EQ(alerts, (std::vector<std::string>{"ALERT 5", "ALERT 6"})) << drive.Output();
    EXPECT_GT(fixesBeforeEnd, 20) << "the alert lasts until the car has driven past the jam";
}

} // namespace
