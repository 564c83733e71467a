// Guidance's two map overlays drawn for real into a view's surface: the traffic corridor over a
// traffic type of the test's own (which list it reads, the lines and icons it draws by zoom, the names
// of the icons, which icon a tap reports) and the breadcrumb trail over a guidance state of the
// test's own (when it shows, its crumbs oldest first, the length and direction of the heading stroke).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "alert/PlainAlertType.h"
#include "guidance/GuidanceState.h"
#include "guidance/TrafficCorridorDrawer.h"
#include "guidance/TrailDrawer.h"
#include "map/tests/OverlayTestSupport.h"

namespace {

using maptest::kMonacoX;
using maptest::kMonacoY;

constexpr const char* kSheet =
    "Default lineWidth=1 lineKind=1 lineColour=0x808080 alpha=255\n"
    "TrafficCorridor lineWidth=1 lineKind=1 lineColour=0x0000FF fillColour=0x0000FF fillKind=1 alpha=255\n"
    "Trail lineWidth=2 lineKind=1 lineColour=0x000000 fillColour=0xFF0000 fillKind=1 alpha=255\n";

constexpr int32_t kAllStates = AlertState::kNew | AlertState::kSeen | AlertState::kAvoided;

// The traffic type of the test: it keeps what it is given.
class TestTraffic final : public PlainAlertType {
public:
    TestTraffic() : PlainAlertType(AlertTypeIndex::kTraffic, u"alerts_traffic", "TestTraffic", true) {
        enabled.store(true);
    }
    // An event of the incident type through the points (offsets from Monaco's centre).
    void Add(uint16_t type, const std::vector<GeoPoint>& offsets, int32_t big = 0) {
        TrafficEvent e;
        e.eventCode = type;
        e.descriptionText.AssignNarrow(("event " + std::to_string(++m_made)).c_str());
        e.x = kMonacoX + (offsets.empty() ? 0 : offsets[0].x);
        e.y = kMonacoY + (offsets.empty() ? 0 : offsets[0].y);
        for (GeoPoint o : offsets) e.locationPoints.Append(GeoPoint{kMonacoX + o.x, kMonacoY + o.y});
        for (int32_t i = 0; i < big; ++i) e.locationPoints.Append(GeoPoint{kMonacoX + i % 700, kMonacoY});
        ASSERT_GE(AddEvent(e), 0);
    }

private:
    int m_made = 0;
};

struct Icon {
    std::string name;
    GeoPoint at;
};

class RecordedCorridor final : public TrafficCorridorDrawer {
public:
    explicit RecordedCorridor(AlertType* type) : TrafficCorridorDrawer(type) {}
    std::vector<Icon> icons;

protected:
    void DrawIcon(MapContext*, const char* name, GeoPoint world, bool) override { icons.push_back({name, world}); }
    int32_t Widening() override { return 4; }
};

class MapOverlaysTest : public maptest::DrawnViewFixture {
protected:
    void SetUp() override {
        std::string sheet = kSheet;
        // The major roads' inner pen at every detail level, which the corridor widens.
        for (int level = 1; level <= 12; ++level)
            sheet += "D" + std::to_string(level) + "_Layer1 lineWidth=4 lineKind=1 lineColour=0x00FF00 alpha=255\n";
        Open(sheet);
    }
    // The smallest frame width of Monaco's centre whose view has the zoom level.
    void FrameAtLevel(int32_t level) {
        for (int32_t w = 2000; w < 200000000; w += w / 8) {
            Frame(kMonacoX, kMonacoY, w, w * 3 / 4);
            if (view.ZoomLevel() == level) return;
        }
        FAIL() << "no frame has zoom level " << level;
    }
};

TEST_F(MapOverlaysTest, TheCorridorWithoutEventsDrawsNothingAndLeavesTheScratchAlone) {
    TestTraffic traffic;
    RecordedCorridor corridor(&traffic);
    corridor.SetView(&view);
    Blank();
    EXPECT_EQ(corridor.Draw(context), 0);
    EXPECT_EQ(Touched(), 0);
    EXPECT_EQ(context->Scratch(), nullptr) << "the scratch surface is not even made";
    EXPECT_TRUE(corridor.icons.empty());
}

TEST_F(MapOverlaysTest, TheIconsAreNamedByIncidentTypeAndAnyOtherTypeIsAnIncident) {
    const struct {
        uint16_t type;
        const char* name;
    } cases[] = {{1, "construction"}, {2, "weather"}, {3, "trafficjam"}, {4, "accident"},
                 {0, "incident"},     {5, "incident"}, {7, "incident"},   {0xFFFF, "incident"}};
    for (const auto& c : cases) EXPECT_STREQ(TrafficCorridorDrawer::IconName(c.type), c.name) << c.type;
}

// Every event shows its type's icon at its first and last point and, close enough in, its road as a
// line laid over the map in the corridor's look; from zoom level 2 out only the icons.
TEST_F(MapOverlaysTest, TheCorridorDrawsLinesAndEndIconsAndOnlyIconsFarOut) {
    TestTraffic traffic;
    traffic.Add(3, {{-1200, -300}, {0, -300}, {1200, -300}});
    traffic.Add(7, {{0, 600}});   // one point: one icon
    traffic.Add(1, {});           // no points: nothing
    traffic.Add(4, {}, 100000);   // 10^5 points along a short stretch
    TrafficEvent edge;
    edge.eventCode = 2;
    edge.descriptionText.AssignNarrow("far out");
    edge.locationPoints.Append(GeoPoint{INT32_MIN, INT32_MIN});
    edge.locationPoints.Append(GeoPoint{INT32_MAX, INT32_MAX});
    ASSERT_GE(traffic.AddEvent(edge), 0);
    RecordedCorridor corridor(&traffic);
    corridor.SetView(&view);
    corridor.OnStylesChanged();
    Blank();
    corridor.Draw(context);
    EXPECT_EQ(corridor.DrawnEvents(), 5u) << "the shown list is empty: the event list";
    std::vector<std::string> names;
    for (const Icon& i : corridor.icons) names.push_back(i.name);
    EXPECT_EQ(names, (std::vector<std::string>{"trafficjam", "trafficjam", "incident", "accident", "accident"}))
        << "points outside the view get no icon from the event list";
    ASSERT_GE(corridor.icons.size(), 2u);
    EXPECT_EQ(corridor.icons[1].at.x, kMonacoX + 1200) << "the last point";
    EXPECT_GE(corridor.DrawnSegments(), 2u);
    const GeoPoint on = Screen({kMonacoX - 600, kMonacoY - 300});
    uint32_t c = 0;
    view.BackSurface()->GetPixel(on.x, on.y, &c);
    EXPECT_EQ(c & 0xF8, 0xF8u) << "the corridor's colour, not the road style's: " << std::hex << c;
    EXPECT_EQ(c & 0xFC00, 0u) << std::hex << c;
    int32_t column = 0;
    for (int32_t y = 0; y < kHeight; ++y) column += Pixel(on.x, y) != white && y > on.y - 20 && y < on.y + 20 ? 1 : 0;
    EXPECT_GE(column, 7) << "the road's pen widened by 4";
    EXPECT_LE(column, 10);

    FrameAtLevel(2);
    corridor.icons.clear();
    Blank();
    corridor.Draw(context);
    EXPECT_EQ(corridor.DrawnSegments(), 0u);
    EXPECT_FALSE(corridor.icons.empty());
    EXPECT_EQ(Touched(), 0) << "the icons are the only thing drawn, and they are recorded";
}

TEST_F(MapOverlaysTest, TheShownListComesFirstAndItsIconsAreDrawnWhereverTheyLie) {
    TestTraffic traffic;
    traffic.Add(1, {{-90000, 0}, {-80000, 0}}); // west of the view
    traffic.Add(2, {{0, 0}, {100, 0}});
    TrafficEvent kept;
    ASSERT_TRUE(traffic.GetEventCopy(0, &kept));
    kept.state = AlertState::kSeen;
    traffic.SetEventAt(0, kept);
    ASSERT_EQ(traffic.FilterEvents(true, AlertState::kSeen, false), 1);
    RecordedCorridor corridor(&traffic);
    corridor.SetView(&view);
    Blank();
    corridor.Draw(context);
    EXPECT_EQ(corridor.DrawnEvents(), 1u);
    ASSERT_EQ(corridor.icons.size(), 2u);
    EXPECT_EQ(corridor.icons[0].name, "construction");
    ASSERT_EQ(traffic.FilterEvents(true, kAllStates, false), 2);
    corridor.icons.clear();
    corridor.Draw(context);
    EXPECT_EQ(corridor.icons.size(), 4u);
}

TEST_F(MapOverlaysTest, ATapReportsTheNearestIconTheLaterOfEquallyNearOnesAndOnlyForItsKind) {
    TestTraffic traffic;
    traffic.Add(3, {{-60, 0}, {-1500, 0}}); // within the 10 pixels (about 125 micro-degrees) of the tap
    traffic.Add(4, {{60, 0}, {1500, 0}});
    RecordedCorridor corridor(&traffic);
    corridor.SetView(&view);
    const GeoPoint between = Screen({kMonacoX, kMonacoY});
    const GeoPoint nearFirst = Screen({kMonacoX - 1450, kMonacoY});
    MapHitInfo hit{};
    EXPECT_EQ(corridor.HitTest(RectPoint{between.x, between.y}, &hit, 0x4000), 0x4000);
    EXPECT_EQ(hit.words[1], 1u) << "equally near: the later event";
    EXPECT_EQ(hit.words[2], 0u) << "its first point";
    EXPECT_EQ(hit.words[3], 1u) << "from the event list";
    MapHitInfo last{};
    EXPECT_EQ(corridor.HitTest(RectPoint{nearFirst.x, nearFirst.y}, &last, 0xFFFFFFFF), 0x4000);
    EXPECT_EQ(last.words[1], 0u);
    EXPECT_EQ(last.words[2], 1u) << "the last point";
    MapHitInfo other{};
    other.words[0] = 8;
    EXPECT_EQ(corridor.HitTest(RectPoint{between.x, between.y}, &other, 0x3FFF), 0) << "without the bit";
    EXPECT_EQ(other.words[0], 8u);
    const GeoPoint far = Screen({kMonacoX, kMonacoY + 1400});
    EXPECT_EQ(corridor.HitTest(RectPoint{far.x, far.y}, &other, 0x4000), 8) << "the record's kind, unchanged";
    // A scale near 0 (the whole world on a few pixels) gives a radius held in range, not an overflow.
    maptest::Frame(view, 2, 2, kMonacoX, kMonacoY, 2000000000, 2000000000);
    MapHitInfo wide{};
    EXPECT_EQ(corridor.HitTest(RectPoint{1, 1}, &wide, 0x4000), 0x4000);
}

// ---- the trail ----

class SetTrail final : public TrailDrawer {
public:
    explicit SetTrail(GuidanceState* state) : TrailDrawer(state) {}
    int32_t shown = 1, headings = 0;
    std::vector<int32_t> drawnXs;
    int DrawCrumb(MapView* view, MapContext* context, const PositionFix& record, bool withHeading) override {
        drawnXs.push_back(record.x);
        return TrailDrawer::DrawCrumb(view, context, record, withHeading);
    }

protected:
    int32_t Setting(const char* key) override {
        return std::string(key) == "DisplayBreadcrumbTrail" ? shown : headings;
    }
};

void Crumb(GuidanceState& state, int32_t dx, double speed = 0, double course = 0) {
    PositionFix fix;
    fix.x = kMonacoX + dx;
    fix.y = kMonacoY;
    fix.speed = speed;
    fix.course = course;
    CLockGuard hold(state.trailLock);
    state.trail.Push(&fix);
}

TEST_F(MapOverlaysTest, TheTrailShowsOnlyWhenSetFlatAndCloserThanZoomLevelSeven) {
    GuidanceState state;
    Crumb(state, -500);
    Crumb(state, 0);
    Crumb(state, 500);
    SetTrail trail(&state);
    trail.SetView(&view);
    trail.InitViewMask();
    EXPECT_EQ(trail.ViewMask(), GuidanceState::kTrailViewFlag);
    Blank();
    trail.Draw(context);
    EXPECT_EQ(trail.DrawnCrumbs(), 3u);
    const GeoPoint mid = Screen({kMonacoX, kMonacoY});
    uint32_t c = 0;
    view.BackSurface()->GetPixel(mid.x, mid.y, &c);
    EXPECT_EQ(c & 0xF8F8F8, 0xF80000u) << "the dot's fill: " << std::hex << c;

    trail.shown = 0;
    EXPECT_EQ(trail.ShouldDraw(&view), 0);
    trail.shown = 1;
    FrameAtLevel(6);
    EXPECT_EQ(trail.ShouldDraw(&view), 0) << "zoom level 6";
    FrameAtLevel(7);
    EXPECT_EQ(trail.ShouldDraw(&view), 1);
    view.SetPerspective(8);
    EXPECT_EQ(trail.ShouldDraw(&view), 0) << "tilted";
    Blank();
    trail.Draw(context);
    EXPECT_EQ(Touched(), 0);
}

TEST_F(MapOverlaysTest, TheStrokeGrowsWithTheSpeedToSixtyPixelsAndPointsAlongTheHeading) {
    const struct {
        double speed;
        double pixels;
    } lengths[] = {{0, 5}, {-3, 5}, {10, 15}, {15, 20}, {40, 30}, {115, 60}, {1000, 60}};
    for (const auto& c : lengths) EXPECT_DOUBLE_EQ(TrailDrawer::StrokeLength(c.speed), c.pixels) << c.speed;
    GuidanceState state;
    SetTrail trail(&state);
    const struct {
        double course, speed;
        int32_t dx, dy; // the stroke's screen direction, y down
    } strokes[] = {{0, 0, 0, -5}, {90, 40, 30, 0}, {270, 115, -60, 0}, {180, 1000, 0, 60}, {-90, 0, -5, 0}};
    for (const auto& c : strokes) {
        GeoPoint out[2];
        ASSERT_EQ(trail.HeadingStroke(&view, c.course, c.speed, kMonacoX, kMonacoY, out), 2) << c.course;
        EXPECT_NEAR(out[1].x - out[0].x, c.dx, 1) << c.course << " at " << c.speed;
        EXPECT_NEAR(out[1].y - out[0].y, c.dy, 1) << c.course << " at " << c.speed;
    }
    GeoPoint out[2] = {{7, 7}, {7, 7}};
    EXPECT_EQ(trail.HeadingStroke(&view, 0, 0, 0, 0, out), 0) << "a crumb at 0,0 is far off Monaco";
    EXPECT_EQ(out[0].x, 0);
    EXPECT_EQ(out[1].y, 0);
}

// The crumbs are drawn oldest first across the ring's wrap: a full ring of 50 pushed 60 times starts
// at the eleventh, and the newest one is drawn last, over the others.
TEST_F(MapOverlaysTest, CrumbsAreDrawnOldestFirstAndTheHeadingStrokeWithThem) {
    GuidanceState state;
    for (int32_t i = 0; i < 60; ++i) Crumb(state, -1500 + 50 * i, 40, 90);
    std::vector<int32_t> order;
    for (uint32_t i = 0; const PositionFix* f = state.trail.GetAt(i); ++i) order.push_back(f->x);
    ASSERT_EQ(order.size(), GuidanceState::kTrailCapacity);
    EXPECT_EQ(order.front(), kMonacoX - 1500 + 50 * 10);
    EXPECT_EQ(order.back(), kMonacoX - 1500 + 50 * 59);
    SetTrail trail(&state);
    trail.headings = 1;
    Blank();
    trail.Draw(context);
    EXPECT_EQ(trail.DrawnCrumbs(), GuidanceState::kTrailCapacity);
    EXPECT_EQ(trail.drawnXs, order) << "oldest first, across the ring's wrap";
    // The newest crumb's stroke reaches 30 pixels east of it, past every dot.
    const GeoPoint newest = Screen({order.back(), kMonacoY});
    EXPECT_NE(Pixel(newest.x + 25, newest.y), white);
    EXPECT_EQ(Pixel(newest.x + 40, newest.y), white);
}

} // namespace
