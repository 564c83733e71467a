// The traffic alerts over a real drive: Monaco (OpenStreetMap data (c) OpenStreetMap contributors, Open
// Database License 1.0; monaco.osm.pbf of the project's shared data) imported by the map-set command, a
// jam handed in on the route ahead, announced as traffic ahead and over once the car has passed it.
// Skipped when the extract is not there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/ChildProcess.h"
#include "testsupport/Gallery.h"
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

// The driving map's overlays over the same drive: the jam's reported stretch as a corridor with an icon
// at each end while it lies ahead, and a breadcrumb trail that grows behind the car. One frame with
// both goes to the gallery.
TEST_F(DriveAlertsTest, TheDrivingMapShowsTheJamsCorridorAndAGrowingTrail) {
    testsupport::ChildProcess drive;
    const std::string folder = s_dir->File("overlay-frames");
    ASSERT_TRUE(drive.Start(DRIVE_PATH, {s_dir->File("monaco"), "43.7276,7.4155", "43.7393,7.4277", "--traffic",
                                         "43.7330,7.4200", "--frames", folder, "--size", "240x136", "--trail"}));
    ASSERT_EQ(drive.WaitForExit(kGenerousMs), 0) << drive.Output();
    std::istringstream lines(drive.Output());
    std::string line;
    int frames = 0, withCorridor = 0, firstTrail = -1, mostTrail = 0, both = 0;
    while (std::getline(lines, line)) {
        int n = 0, trail = 0, level = 0;
        unsigned events = 0, icons = 0;
        double lat = 0, lon = 0, heading = 0;
        if (std::sscanf(line.c_str(), "FRAME %d centre %lf,%lf heading %lf level %d trail %d corridor %u icons %u", &n,
                        &lat, &lon, &heading, &level, &trail, &events, &icons) != 8)
            continue;
        ++frames;
        if (events > 0) {
            ++withCorridor;
            EXPECT_EQ(events, 1u) << line;
            EXPECT_EQ(icons, 2u) << "the stretch's two ends: " << line;
            if (trail > 1 && both == 0) both = n;
        }
        if (firstTrail < 0) firstTrail = trail;
        mostTrail = std::max(mostTrail, trail);
    }
    ASSERT_GT(frames, 100) << drive.Output();
    EXPECT_GT(withCorridor, 10) << drive.Output();
    EXPECT_LT(withCorridor, frames) << "the passed jam leaves the list";
    EXPECT_EQ(firstTrail, 1);
    // The frame counts the crumbs in view: the old ones leave it as the map moves on.
    EXPECT_GT(mostTrail, 10) << "the trail grows along the drive";
    ASSERT_GT(both, 0);
    char name[32];
    std::snprintf(name, sizeof name, "/frame-%04d.png", both + 40 < withCorridor ? both + 40 : both);
    std::error_code error;
    std::filesystem::copy_file(folder + name, testsupport::GalleryDir() + "/drive_monaco_corridor_trail.png",
                               std::filesystem::copy_options::overwrite_existing, error);
}
