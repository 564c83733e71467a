// A motorway exit written with the map-set writer and driven along with real guidance: exit 12
// "A8"/"Nice" off the right lane of three, as the sign post and the lane strip show it.
#include <gtest/gtest.h>

#include <vector>

#include "app/AppCustomWidgets.h"
#include "app_windows/driving/SignPosts.h"
#include "guidance/tests/JunctionViewFixture.h"

namespace {

using namespace guidancetest;

// A canvas that keeps the lane arrows in the order they are painted and ignores the other drawing
// calls, so a test can read the lane strip without a screen.
class LaneRecorder final : public GuidanceCanvas {
public:
    struct Lane {
        Rect rect;
        uint32_t arrows;
        bool highlight;
    };
    void TurnArrow(const Rect&, int32_t, int32_t) override {}
    void Roundabout(const Rect&, int32_t, bool) override {}
    void LaneArrow(const Rect& r, uint32_t arrows, bool highlight) override {
        lanes.push_back({r, arrows, highlight});
    }
    void SelectStyle(const char*) override {}
    void Line(const Point&, const Point&) override {}
    void Text(const ShortRect&, const CWideString&, uint32_t) override {}
    std::vector<Lane> lanes;
};

// Gives the base fixture a map of one motorway that loses its right lane to a ramp at B, so the
// sign and the lane strip can be checked against known lanes.
class ExitSignDriveTest : public JunctionViewTest {
protected:
    testsupport::MapSketch Sketch() const override {
        testsupport::MapSketch sketch(
            R"(
        A----------------------------------------B----------C
                                                  e
                                                   \
                                                    F
    )",
            {.metresPerCell = 100, .origin = {7420000, 43730000}, .originLine = 1, .originColumn = 8});
        sketch.Way(
            "AB",
            {{"class", "motorway"}, {"oneway", "yes"}, {"lanes", "3"}, {"ref", "A8"}, {"country", "3"}});
        sketch.Way("BC", {{"class", "motorway"}, {"oneway", "yes"}, {"lanes", "2"}, {"ref", "A8"}});
        // The way runs through the letters B, e and F of the drawing. Its exit and sign values are
        // what the test reads back as 12 and as A8 and Nice joined by a dot.
        sketch.Way("BeF", {{"class", "motorway"},
                           {"form", "ramp"},
                           {"oneway", "yes"},
                           {"exit", "12"},
                           {"sign", "1:A8;2:Nice"}});
        // Lanes are numbered from the right: lane 1 goes to the ramp, while 3 and 2 go on as 2 and
        // 1 of BC. Painted from the left, lane 1 is therefore the last of the strip, index 2.
        sketch.Lane("AB", 1, "BeF", 1).Sign("AB", "BeF");
        sketch.Lane("AB", 3, "BC", 2).Lane("AB", 2, "BC", 1);
        return sketch;
    }
};

TEST_F(ExitSignDriveTest, TheSignPostShowsTheExitAndTheRightLaneIsTheOneToTake) {
    Start();
    // The route must exist before the drive, and the drive must end close to B before the signs
    // are updated.
    RouteTo("BeF");
    DriveTo(0.85);
    ASSERT_LT(DistanceToB(), 0.5);
    view->UpdateSignPosts();
    // Points at an entry of the view's own list, so it can be matched by address further down.
    const JunctionLanes* sign = nullptr;
    for (uint32_t i = 0; i < view->signPosts.Count(); ++i)
        if (view->signPosts.GetAt(i)->onRoute != 0) sign = view->signPosts.GetAt(i);
    ASSERT_NE(sign, nullptr) << view->signPosts.Count() << " signs";
    const CWideString exit = signposts::FormatExitText(*sign);
    const CWideString text = signposts::FormatSignText(*sign, signposts::kSignPostNames);
    EXPECT_EQ(std::u16string(exit.GetBuffer(), exit.GetLength()), u"12");
    EXPECT_EQ(std::u16string(text.GetBuffer(), text.GetLength()), u"A8 \u00B7 Nice");
    // The sign's arrow record: one lane of the motorway (the right one) into the ramp, on the route.
    ASSERT_EQ(view->signArrows.Count(), view->signPosts.Count());
    for (uint32_t i = 0; i < view->signPosts.Count(); ++i) {
        // Signs and arrow records share their index, which is why the counts are compared before
        // this loop.
        if (view->signPosts.GetAt(i) != sign) continue;
        EXPECT_EQ(view->signArrows[i].count, 1);
        EXPECT_EQ(view->signArrows[i].onRoute, 1);
    }

    // Fills the view's lanes that PaintLanes draws from, so it has to come first.
    ASSERT_TRUE(view->UpdateLaneAssist(view->routeArrows, view->otherArrows, view->dividers));
    LaneRecorder strip;
    ASSERT_TRUE(LaneAssistWidget::PaintLanes(strip, Rect{0, 0, 300, 100}, 5, *view));
    // Left to right: two plain lanes going on, then the ramp's lane highlighted.
    ASSERT_EQ(strip.lanes.size(), 3u);
    EXPECT_FALSE(strip.lanes[0].highlight);
    EXPECT_FALSE(strip.lanes[1].highlight);
    EXPECT_TRUE(strip.lanes[2].highlight);
    // The order of painting alone does not prove the place; the rectangle shows that the
    // highlighted lane lies to the right.
    EXPECT_GT(strip.lanes[2].rect.left, strip.lanes[1].rect.left);
}

} // namespace
