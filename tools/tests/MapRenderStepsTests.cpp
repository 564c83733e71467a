// maprender's map control steps as a user runs them: steps it does not understand, and over the Monaco
// import a pan, a zoom and a turn, each reported and drawn.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "testsupport/Gallery.h"
#include "testsupport/TempDir.h"
#include "tools/tests/ImportedMonaco.h"
#include "tools/tests/ToolRun.h"

namespace {

std::string Render(const std::string& args) {
    return std::string(MAPRENDER_PATH) + " " + args;
}

TEST(MapRenderStepsTool, RefusesStepsItDoesNotUnderstand) {
    testsupport::TempDir dir;
    std::filesystem::create_directories(dir.File("empty"));
    for (const char* steps : {"bogus", "pan:2", "zoom:x", "center:95,7:1", "drag:1,2", "throw:1;;route:3",
                              ";", "mode:16", "tap:1", "release:1,2:fling", "rotate:x", "rotatedrag:1,2",
                              "pinch:1,2,3,4", "pinch:1,2,3,4:5,6,7,-8", "press:1,2:3"}) {
        const tooltest::Outcome run =
            tooltest::RunCommand(Render(dir.File("empty") + " --center 43.7,7.4 --zoom 10 --steps \"" +
                                        steps + "\" --out " + dir.File("o.png")));
        EXPECT_EQ(run.status, 1) << steps;
        EXPECT_NE(run.output.find("maprender: "), std::string::npos) << steps << "\n" << run.output;
        EXPECT_EQ(run.output.find("frame "), std::string::npos) << steps;
    }
}

struct Step {
    int code = 0;
    double lat = 0, lon = 0, heading = 0;
    int level = 0;
};

// The "step <n> <op>: ..." lines in order.
std::vector<Step> Steps(const std::string& output) {
    std::vector<Step> steps;
    size_t at = 0;
    while ((at = output.find("step ", at)) != std::string::npos) {
        const size_t colon = output.find(": ", at);
        Step s;
        if (colon == std::string::npos ||
            std::sscanf(output.c_str() + colon + 2, "%d, centre %lf,%lf, level %d, heading %lf", &s.code,
                        &s.lat, &s.lon, &s.level, &s.heading) != 5)
            break;
        steps.push_back(s);
        at = colon;
    }
    return steps;
}

class MapRenderStepsMonacoTest : public tooltest::ImportedMonacoTest {};

TEST_F(MapRenderStepsMonacoTest, PanZoomAndHeadingEachReportAndDrawAFrame) {
    const std::string out = s_dir->File("steps.png");
    const tooltest::Outcome run =
        tooltest::RunCommand(Render(s_dir->File("monaco") +
                                    " --center 43.7384,7.4246 --zoom 8 --size 320x200 --steps "
                                    "\"pan:2:0.25;zoom:0.5;heading:90\" --out " +
                                    out));
    ASSERT_EQ(run.status, 0) << run.output;
    const std::vector<Step> steps = Steps(run.output);
    ASSERT_EQ(steps.size(), 3u) << run.output;

    // Zoom 8 shows 30000 micro-degrees either side of the centre across the shorter side (200 px);
    // the 320 px side then shows 1.6 times as much latitude's worth, as longitude at cos(latitude).
    const double width = 2 * 0.030000 * 320.0 / 200.0 / std::cos(43.7384 * M_PI / 180.0);
    EXPECT_EQ(steps[0].code, 0);
    EXPECT_NEAR(steps[0].lon - 7.4246, width / 4, 0.00001) << "east by a quarter of the extent";
    EXPECT_NEAR(steps[0].lat, 43.7384, 0.000001);
    EXPECT_EQ(steps[1].code, 1) << "the zoom was made";
    EXPECT_GT(steps[1].level, steps[0].level) << "a closer level";
    EXPECT_NEAR(steps[1].lon, steps[0].lon, 0.000001) << "about the centre";
    EXPECT_EQ(steps[2].code, 0);
    EXPECT_EQ(steps[2].heading, 90.0);
    EXPECT_NEAR(steps[2].lat, steps[1].lat, 0.000001);
    for (int n = 1; n <= 3; ++n)
        EXPECT_TRUE(std::filesystem::exists(s_dir->File("steps-" + std::to_string(n) + ".png"))) << n;
}

// Turning by an angle and by a finger dragged from straight above the centre to its right.
TEST_F(MapRenderStepsMonacoTest, RotateAndRotateDragTurnTheMap) {
    const std::string out = s_dir->File("turn.png");
    const tooltest::Outcome run =
        tooltest::RunCommand(Render(s_dir->File("monaco") +
                                    " --center 43.7384,7.4246 --zoom 12 --size 320x200 --steps "
                                    "\"rotate:270;rotatedrag:160,0:320,100;rotate:0\" --out " +
                                    out));
    ASSERT_EQ(run.status, 0) << run.output;
    const std::vector<Step> steps = Steps(run.output);
    ASSERT_EQ(steps.size(), 3u) << run.output;
    EXPECT_EQ(steps[0].code, 0);
    EXPECT_EQ(steps[0].heading, 90.0) << "270 is -90: the heading rises by 90";
    EXPECT_EQ(steps[1].heading, 0.0) << "a quarter turn clockwise of the finger";
    EXPECT_EQ(steps[2].heading, 0.0);
    EXPECT_NEAR(steps[1].lat, 43.7384, 0.000001) << "turned about the centre";
}

// The lines of the output that start so, in order.
std::vector<std::string> LinesStarting(const std::string& output, const std::string& start) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < output.size()) {
        const size_t end = output.find('\n', at);
        const std::string line = output.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (line.rfind(start, 0) == 0) lines.push_back(line);
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return lines;
}

// A finger on the Monaco map: a hold on Boulevard Princesse Charlotte and an avoid tap there, then a
// drag, a throw and a pinch, each reported and drawn; the frames go to the gallery.
TEST_F(MapRenderStepsMonacoTest, AFingerHoldsAvoidsDragsThrowsAndPinchesTheMap) {
    const std::string out = testsupport::GalleryDir() + "/maprender_monaco_touch.png";
    const tooltest::Outcome run = tooltest::RunCommand(Render(
        s_dir->File("monaco") +
        " --center 43.7401,7.4242 --zoom 10 --size 320x200 --steps "
        "\"hold:160,100;mode:5;tap:160,100;mode:12;press:100,100;move:130,100;move:160,100;"
        "release:160,100;press:160,100;release:700,0:throw;pinch:60,100,260,100:110,100,210,100\" --out " +
        out));
    ASSERT_EQ(run.status, 0) << run.output;
    const std::vector<Step> steps = Steps(run.output);
    ASSERT_EQ(steps.size(), 11u) << run.output;
    // The hold names the street; the avoid tap draws it avoided.
    const std::vector<std::string> callbacks = LinesStarting(run.output, "callback ");
    ASSERT_FALSE(callbacks.empty()) << run.output;
    EXPECT_EQ(callbacks[0], "callback 1053 at 160,100: Boulevard Princesse Charlotte");
    const std::vector<std::string> avoided = LinesStarting(run.output, "avoided ");
    ASSERT_EQ(avoided.size(), 12u) << "after the first frame and each step's";
    EXPECT_EQ(avoided[2], "avoided 0, favoured 0 drawn");
    EXPECT_EQ(avoided[3], "avoided 1, favoured 0 drawn") << run.output;
    // The drag: 60 px to the east moves the centre west, along its row.
    const double dragged = steps[3].lon - steps[7].lon;
    EXPECT_GT(dragged, 0.001) << run.output;
    EXPECT_NEAR(steps[7].lat, 43.7401, 0.000001);
    // The throw (700 px/s) glides on further than the drag went.
    EXPECT_GT(steps[8].lon - steps[9].lon, dragged) << run.output;
    // A pinch from 200 to 100 px zooms out a level.
    EXPECT_EQ(steps[10].level, steps[9].level - 1) << run.output;
    for (int n = 1; n <= 11; ++n)
        EXPECT_TRUE(std::filesystem::exists(testsupport::GalleryDir() + "/maprender_monaco_touch-" +
                                            std::to_string(n) + ".png"))
            << n;
}

// In the default mode a finger drags out a band (drawn in "BoxZoom" over the map) and its release
// zooms to the box.
TEST_F(MapRenderStepsMonacoTest, ABandDraggedOutZoomsToItsBox) {
    const std::string out = testsupport::GalleryDir() + "/maprender_monaco_band.png";
    const tooltest::Outcome run =
        tooltest::RunCommand(Render(s_dir->File("monaco") +
                                    " --center 43.7401,7.4242 --zoom 8 --size 320x200 --steps "
                                    "\"mode:0;press:100,60;move:220,150;release:220,150\" --out " +
                                    out));
    ASSERT_EQ(run.status, 0) << run.output;
    const std::vector<Step> steps = Steps(run.output);
    ASSERT_EQ(steps.size(), 4u) << run.output;
    EXPECT_EQ(steps[2].level, steps[0].level) << "the band moves nothing";
    EXPECT_GT(steps[3].level, steps[2].level) << "its box is zoomed to";
    EXPECT_EQ(LinesStarting(run.output, "callback "), (std::vector<std::string>{"callback 514 at 220,150"}));
    EXPECT_TRUE(std::filesystem::exists(testsupport::GalleryDir() + "/maprender_monaco_band-3.png"));
}

} // namespace
