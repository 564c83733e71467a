// The guidance map following the vehicle, through a map port that records what guidance asks of the
// map and answers for a screen of the test's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "GuidanceFixture.h"
#include "RoutedTownFixture.h"
#include "guidance/GuidanceMapPort.h"
#include "guidance/GuidanceState.h"
#include "guidance/Navigator.h"
#include "guidance/gpsmanager/GpsManager.h"
#include "map/MapControl.h"
#include "map/MapDrawer.h"
#include "map/RouteDrawer.h"
#include "testsupport/FakeClock.h"
#include "trip/TripOptions.h"
#include "trip/directions/Maneuver.h"
#include "trip/directions/ManeuverList.h"
#include "trip/directions/TripDirections.h"

namespace {

using namespace guidancetest;

struct Call {
    std::string op;
    double value = 0;
    GeoPoint world{0, 0};
    GeoPoint screen{0, 0};
    bool point = false;
};

class RecordingPort final : public GuidanceMapPort {
public:
    bool GetScreenSize(int32_t id, int32_t* w, int32_t* h) override {
        if (id != mapId) return false;
        *w = width;
        *h = height;
        return true;
    }
    bool Is3D(int32_t id) override { return id == mapId && threeD; }
    bool Centered(int32_t) override { return true; }
    bool Dragged(int32_t id) override { return id == mapId && dragged; }
    void ClearDragged(int32_t) override {
        dragged = false;
        Record({"ClearDragged"});
    }
    void MarkDirty(int32_t) override { Record({"MarkDirty"}); }
    void ClearToolTip(int32_t) override {}
    int SetHeading(int32_t, double heading) override {
        Record({"SetHeading", heading});
        return 0;
    }
    int SetCenter(int32_t, const GeoPoint* p, float radius) override {
        Record({"SetCenter", radius, p ? *p : GeoPoint{0, 0}, {0, 0}, p != nullptr});
        return 0;
    }
    int Zoom(int32_t, double factor) override {
        Record({"Zoom", factor});
        return 0;
    }
    int MoveWorldPointToScreen(int32_t, GeoPoint world, GeoPoint screen) override {
        Record({"Move", 0, world, screen, true});
        return 0;
    }
    bool GetExtent(int32_t id, Rect* out) override {
        if (id != mapId || !extentSet) return false;
        *out = extent;
        return true;
    }
    void SetExtent(int32_t, const Rect& world) override {
        extent = world;
        extentSet = true;
        Record({"SetExtent"});
    }
    bool IsWidthUnder15Miles(int32_t, int32_t) override { return true; }
    int SetRegionLimits(int32_t, int32_t) override { return -1; }
    int SetViewFlags(int32_t, uint32_t mask, uint32_t values) override {
        Record({"SetViewFlags", double(values & mask)});
        return 0;
    }
    int32_t ChevronHeight(int32_t) override { return chevronHeight; }
    int32_t ArrowLength(int32_t) override { return arrowLength; }
    void DisplayLayout(int32_t* layoutClass, char* suffix, int32_t capacity) override {
        *layoutClass = this->layoutClass;
        std::snprintf(suffix, size_t(capacity), "%s", this->suffix.c_str());
    }

    std::vector<Call> Of(const std::string& op) const {
        std::vector<Call> out;
        for (const Call& c : calls)
            if (c.op == op) out.push_back(c);
        return out;
    }
    void Record(Call c) { calls.push_back(c); }

    int32_t mapId = 1;
    int32_t width = 480, height = 272;
    bool threeD = false;
    bool dragged = false;
    Rect extent{7400000, 43720000, 7440000, 43750000};
    bool extentSet = true;
    int32_t chevronHeight = 0;
    int32_t arrowLength = 75;
    int32_t layoutClass = 1;
    std::string suffix = "_ls";
    std::vector<Call> calls;
};

// The events of the map follow, in order.
class FollowEvents final : public CEventListener {
public:
    FollowEvents() : CEventListener(kIds, 4) { Subscribe(); }
    ~FollowEvents() override { Unsubscribe(); }
    int32_t OnEvent(uint32_t id, CEventPayload* payload) override {
        const uint32_t value = payload && payload->kind == kPayloadValue ? static_cast<ValueEventPayload*>(payload)->value : 0;
        seen.push_back({id, value});
        return 0;
    }
    std::vector<std::pair<uint32_t, uint32_t>> seen;

private:
    static constexpr uint32_t kIds[] = {50, 60, 72, 73};
};

constexpr int32_t kX = 7420000, kY = 43730000;

// A fix at the test's point; matched puts it on a link (the point stays the raw one).
PositionFix Fix(double mph, double course, bool matched = true) {
    PositionFix fix(kY / 1e6, kX / 1e6, mph, course, 10101, 120000, nullptr);
    if (matched) {
        fix.match.gridId = 0x100;
        fix.match.link = 3;
        fix.match.heading = course;
        fix.match.x = kX;
        fix.match.y = kY;
    }
    return fix;
}

class MapFollowTest : public GuidanceTest {
protected:
    void SetUp() override {
        GuidanceTest::SetUp();
        Guidance_SetMapPort(&port);
        state = Guidance_GetState();
        manager = Guidance_GetGpsManager();
        ASSERT_NE(state, nullptr);
        ASSERT_NE(manager, nullptr);
        state->mapId = port.mapId;
        manager->tick.fixLost = 0;
        port.calls.clear();
    }
    void TearDown() override {
        Guidance_SetMapPort(nullptr);
        GuidanceTest::TearDown();
    }
    // Where the last placement put the vehicle.
    GeoPoint Anchor() const {
        const std::vector<Call> moves = port.Of("Move");
        return moves.empty() ? GeoPoint{-1, -1} : moves.back().screen;
    }

    RecordingPort port;
    GuidanceState* state = nullptr;
    GpsManager* manager = nullptr;
};

TEST(SpeedZoomTableTest, InterpolatesWithinItsSegmentAndHoldsTheLastColumnFrom80) {
    struct Case {
        int32_t level, speed, radius;
    };
    const Case cases[] = {
        {1, 42, 686},  {1, 0, 400},  {1, 35, 500},  {1, 50, 900},  {1, 65, 1050}, {1, 80, 1200},
        {1, 150, 1200}, {0, 10, 328}, {3, 200, 2600}, {2, -5, 800}, {-4, 0, 300},  {9, 90, 2600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.level << " at " << c.speed);
        EXPECT_EQ(GuidanceState::SpeedZoomRadius(c.level, c.speed), c.radius);
    }
}

TEST_F(MapFollowTest, In3DTheRadiusFollowsTheSpeedOverASecond) {
    testsupport::FakeClock clock(50000);
    port.threeD = true;
    state->speedZoomLevel = 1;
    state->PositionMap(Fix(42, 0));
    ASSERT_EQ(port.Of("SetCenter").size(), 1u);
    EXPECT_FALSE(port.Of("SetCenter")[0].point) << "the centre stays; the vehicle is placed after";
    EXPECT_FLOAT_EQ(float(port.Of("SetCenter")[0].value), 0.686f);

    // 80 mph: the last column, reached over 1000 ms from the previous radius.
    state->PositionMap(Fix(80, 0));
    clock.Advance(500);
    state->PositionMap(Fix(80, 0));
    clock.Advance(500);
    state->PositionMap(Fix(80, 0));
    const std::vector<Call> centres = port.Of("SetCenter");
    ASSERT_EQ(centres.size(), 4u);
    EXPECT_FLOAT_EQ(float(centres[1].value), 0.737f) << "686 + 514 x 100 / 1000";
    EXPECT_FLOAT_EQ(float(centres[2].value), 0.994f);
    EXPECT_FLOAT_EQ(float(centres[3].value), 1.2f);

    // In 2D the radius is left to the user.
    port.threeD = false;
    port.calls.clear();
    state->PositionMap(Fix(20, 0));
    EXPECT_TRUE(port.Of("SetCenter").empty());
}

TEST_F(MapFollowTest, TheVehicleStandsByQuadrantOfItsHeading) {
    // 480 x 272, margin 25 % = 16 units: the bottom margin row is 272 x 48 / 64 = 204.
    struct Case {
        int32_t viewMode;
        bool headingUp;
        double course;
        int32_t quadrant;
        GeoPoint anchor;
        double mapHeading;
    };
    const Case cases[] = {
        {1, false, 30, 8, {120, 204}, 0},  // v = 32 - 16: a quarter from the left, at the bottom
        {1, false, 350, 8, {277, 204}, 0}, // v = 10 x 25 / 45 + 32 = 37
        {1, false, 90, 1, {120, 136}, 0},  // heading east: at the left margin
        {1, false, 180, 4, {240, 68}, 0},  // south: at the top margin
        {1, false, 270, 2, {360, 136}, 0}, // west: at the right margin
        {0, false, 30, 0, {240, 136}, 0},  // follow mode north up: the screen centre
        {0, false, 200, 0, {240, 136}, 0},
        {0, true, 30, 8, {240, 204}, 30},  // heading up: centred across, at the margin, turned
        {1, true, 300, 8, {240, 204}, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.viewMode << " up " << c.headingUp << " course " << c.course);
        port.calls.clear();
        state->viewMode = c.viewMode;
        state->headingUp = c.headingUp ? 1 : 0;
        state->PositionMap(Fix(30, c.course));
        EXPECT_EQ(state->viewQuadrant, c.quadrant);
        EXPECT_EQ(Anchor().x, c.anchor.x);
        EXPECT_EQ(Anchor().y, c.anchor.y);
        EXPECT_EQ(port.Of("Move").back().world.x, kX);
        ASSERT_FALSE(port.Of("SetHeading").empty());
        EXPECT_DOUBLE_EQ(port.Of("SetHeading").back().value, c.mapHeading);
    }
}

TEST_F(MapFollowTest, BadSpeedsCoursesAndScreensNeverMoveTheMapToNonsense) {
    state->viewMode = 1;
    state->headingUp = 0;
    state->PositionMap(Fix(30, 30));
    const double heading = state->mapHeading;
    for (double course : {std::nan(""), -90.0, 1e300, -1e300}) {
        SCOPED_TRACE(course);
        state->mapHeading = heading;
        state->PositionMap(Fix(30, course));
        EXPECT_TRUE(std::isfinite(state->mapHeading));
        EXPECT_GE(state->mapHeading, 0.0);
        EXPECT_LT(state->mapHeading, 360.0);
    }
    port.threeD = true;
    for (double mph : {std::nan(""), -40.0, 900.0}) {
        SCOPED_TRACE(mph);
        port.calls.clear();
        state->PositionMap(Fix(mph, 10));
        ASSERT_EQ(port.Of("SetCenter").size(), 1u);
        EXPECT_TRUE(std::isfinite(port.Of("SetCenter")[0].value));
        EXPECT_GT(port.Of("SetCenter")[0].value, 0.0);
    }
    // A zero-sized screen, or a map id naming no map: nothing is placed.
    for (int32_t id : {1, 2}) {
        port.width = id == 1 ? 0 : 480;
        state->mapId = id;
        port.calls.clear();
        state->PositionMap(Fix(30, 10));
        EXPECT_TRUE(port.Of("Move").empty());
    }
}

TEST_F(MapFollowTest, MarginsComeFromTheLayoutKeyThenThePlainKeyAndStayBelowTheScreen) {
    struct Case {
        int32_t layoutValue, plainValue, chevronHeight;
        int32_t anchorY; // 272 x (64 - m) / 64 in the follow-the-vehicle quadrant
    };
    const Case cases[] = {
        {0, 0, 0, 204},    // the default 25 %: m = 16
        {0, 50, 0, 136},   // the plain key: m = 32
        {10, 50, 0, 246},  // the layout's key wins: m = 6
        {-5, 0, 0, 204},   // a layout key of 0 or less does not count
        {0, 100, 0, 102},  // all of the screen: held at 40 units, something stays above
        {0, 0, 272, 102},  // a chevron as tall as the map: held too
        {0, 0, 136, 136},  // half the height: 32 units
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.layoutValue << " " << c.plainValue << " " << c.chevronHeight);
        SetUser("GPS", "ChevronBufferPct_ls", c.layoutValue);
        SetUser("GPS", "ChevronBufferPct", c.plainValue);
        port.chevronHeight = c.chevronHeight;
        state->marginLayoutClass = -2;
        state->viewMode = 1;
        state->headingUp = 0;
        port.calls.clear();
        state->PositionMap(Fix(30, 0));
        EXPECT_EQ(Anchor().y, c.anchorY);
    }
    // The keys are read again only when the layout changes.
    SetUser("GPS", "ChevronBufferPct", 100);
    port.chevronHeight = 0;
    state->marginLayoutClass = -2;
    state->PositionMap(Fix(30, 0));
    SetUser("GPS", "ChevronBufferPct", 0);
    state->PositionMap(Fix(30, 0));
    EXPECT_EQ(Anchor().y, 102);
    port.layoutClass = 2;
    port.suffix = "_ws";
    state->PositionMap(Fix(30, 0));
    EXPECT_EQ(Anchor().y, 204);
}

TEST_F(MapFollowTest, AStandingVehicleMovesTheMapOnItsFirstStandingUpdateOnly) {
    state->UpdateMapView(Fix(0, 90), false);
    EXPECT_EQ(port.Of("Move").size(), 1u);
    state->UpdateMapView(Fix(0, 90), false);
    state->UpdateMapView(Fix(3, 90), false);
    EXPECT_EQ(port.Of("Move").size(), 1u) << "still standing (5 mph and below)";
    state->UpdateMapView(Fix(30, 90), false);
    EXPECT_EQ(port.Of("Move").size(), 2u);
    state->UpdateMapView(Fix(0, 90), false);
    EXPECT_EQ(port.Of("Move").size(), 3u) << "stopping again moves it once more";
    // Standing off the road never moves it; nor does a held view.
    state->UpdateMapView(Fix(0, 90, false), false);
    state->UpdateMapView(Fix(0, 90, false), false);
    state->holdView = 1;
    state->UpdateMapView(Fix(30, 90), false);
    EXPECT_EQ(port.Of("Move").size(), 3u);
    // A lost fix counts as standing unless the receiver is a simulated one.
    state->holdView = 0;
    manager->tick.fixLost = 1;
    state->UpdateMapView(Fix(30, 90), false);
    state->UpdateMapView(Fix(30, 90), false);
    EXPECT_EQ(port.Of("Move").size(), 4u);
}

TEST_F(MapFollowTest, ADragStopsTheFollowWhileDraggingIsAllowedUntilTheMarkIsCleared) {
    FollowEvents events;
    port.dragged = true;
    state->UpdateMapView(Fix(30, 90), false);
    EXPECT_EQ(port.Of("Move").size(), 1u) << "without AllowNavDrag the map follows whatever the user did";

    SetUser("User Settings", "AllowNavDrag", 1);
    port.calls.clear();
    events.seen.clear();
    state->UpdateMapView(Fix(30, 90), false);
    state->UpdateMapView(Fix(30, 90), false);
    EXPECT_TRUE(port.Of("Move").empty());
    EXPECT_EQ(port.Of("MarkDirty").size(), 2u) << "the map is still redrawn";
    ASSERT_EQ(events.seen.size(), 2u);
    EXPECT_EQ(events.seen[0], (std::pair<uint32_t, uint32_t>{60, 1}));

    state->SetPedestrianMode(true); // clears the mark
    EXPECT_FALSE(port.dragged);
    state->UpdateMapView(Fix(30, 90), false);
    EXPECT_EQ(port.Of("Move").size(), 1u);
}

TEST_F(MapFollowTest, PedestrianModeLowersTheStandingSpeedShowsTheTrailAndTellsTheExtrapolation) {
    FollowEvents events;
    state->SetPedestrianMode(true);
    EXPECT_EQ(state->pedestrian, 1);
    EXPECT_DOUBLE_EQ(state->minMovingSpeed, 2.0);
    ASSERT_EQ(port.Of("SetViewFlags").size(), 1u);
    EXPECT_EQ(uint32_t(port.Of("SetViewFlags")[0].value), GuidanceState::kTrailViewFlag);
    ASSERT_FALSE(events.seen.empty());
    EXPECT_EQ(events.seen.back(), (std::pair<uint32_t, uint32_t>{50, 1}));

    port.calls.clear();
    events.seen.clear();
    state->SetPedestrianMode(true);
    EXPECT_TRUE(port.calls.empty()) << "an unchanged value does nothing";
    EXPECT_TRUE(events.seen.empty());

    // Off: the standing speed of the trip's vehicle, the trail while trail sampling runs.
    struct Case {
        int32_t vehicle, trail;
        double minSpeed;
        uint32_t flag;
    };
    const Case cases[] = {{0, 10, 5.0, GuidanceState::kTrailViewFlag}, {7, 0, 2.0, 0}, {8, 3, 2.0, GuidanceState::kTrailViewFlag},
                          {9, 10, 2.0, GuidanceState::kTrailViewFlag}, {6, 10, 5.0, GuidanceState::kTrailViewFlag}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vehicle);
        Guidance_GetNavigator()->GetTrip()->StoreOption(TripOption::kVehicleType, c.vehicle);
        SetUser("GPS", "Trail", c.trail);
        state->SetPedestrianMode(true);
        port.calls.clear();
        events.seen.clear();
        state->SetPedestrianMode(false);
        EXPECT_DOUBLE_EQ(state->minMovingSpeed, c.minSpeed);
        ASSERT_EQ(port.Of("SetViewFlags").size(), 1u);
        EXPECT_EQ(uint32_t(port.Of("SetViewFlags")[0].value), c.flag);
        ASSERT_EQ(events.seen.size(), 1u);
        EXPECT_EQ(events.seen[0], (std::pair<uint32_t, uint32_t>{50, 0}));
    }
}

TEST_F(MapFollowTest, TheSpeedZoomLevelIsHeldInItsRangeSavedAndAnnouncedAtTheEnds) {
    struct Case {
        int32_t previous, asked, stored;
        std::vector<std::pair<uint32_t, uint32_t>> events;
    };
    const Case cases[] = {
        {1, -1, 0, {{72, 0}}}, {1, 5, 3, {{73, 0}}}, {0, 1, 1, {{72, 1}}},
        {3, 2, 2, {{73, 1}}},  {1, 2, 2, {}},        {2, 3, 3, {{73, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.previous << " -> " << c.asked);
        state->speedZoomLevel = c.previous;
        FollowEvents events;
        EXPECT_EQ(state->SetSpeedZoomLevel(c.asked), c.previous);
        EXPECT_EQ(state->speedZoomLevel, c.stored);
        EXPECT_EQ(UserInt("User Settings", "SpeedVarZoomLevel"), c.stored);
        EXPECT_EQ(events.seen, c.events);
    }
}

TEST_F(MapFollowTest, In3DTheViewIsHeadingUpAndFramesNothing) {
    port.threeD = true;
    SetUser("GPSInfo", "MapHeadingUp", 0);
    state->headingUp = 0;
    state->viewMode = 2;
    state->ChooseViewTarget(Fix(30, 45));
    EXPECT_EQ(state->headingUp, 1);
    EXPECT_EQ(state->framed, 0);
    ASSERT_FALSE(port.Of("SetHeading").empty());
    EXPECT_DOUBLE_EQ(port.Of("SetHeading").back().value, 45.0);
}

TEST_F(MapFollowTest, ViewModeTwoFramesTheNextStop) {
    CTrip* trip = Guidance_GetNavigator()->GetTrip();
    StopRecord from = Stop(kX, kY), to = Stop(kX + 20000, kY + 10000);
    from.Show = to.Show = 1;
    trip->AppendStop(from);
    trip->AppendStop(to);
    SetUser("GPSInfo", "MapHeadingUp", 0);
    state->viewMode = 2;
    state->ChooseViewTarget(Fix(30, 90));
    ASSERT_EQ(state->framed, 1);
    EXPECT_EQ(state->lastFrame.left, kX);
    EXPECT_EQ(state->lastFrame.bottom, kY + 10000);
    EXPECT_EQ(state->lastFrame.right, kX + 20000);
    // The extent holds both ends.
    EXPECT_LE(port.extent.left, kX);
    EXPECT_GE(port.extent.right, kX + 20000);
    EXPECT_GE(port.extent.bottom, kY + 10000);
    // Follow mode frames nothing.
    state->viewMode = 0;
    state->ChooseViewTarget(Fix(30, 90));
    EXPECT_EQ(state->framed, 0);
}

TEST_F(MapFollowTest, HeadingUpTheFramedStopIsAtTheTopAndTheVehicleOnItsRow) {
    // The next stop 6000 micro-degrees due north: the map turns to it, puts it at the top margin
    // (16 units) and is scaled so that the vehicle stands on its own row (64 - 16 units) below.
    CTrip* trip = Guidance_GetNavigator()->GetTrip();
    StopRecord from = Stop(kX, kY), to = Stop(kX, kY + 6000);
    from.Show = to.Show = 1;
    trip->AppendStop(from);
    trip->AppendStop(to);
    state->viewMode = 2;
    state->ChooseViewTarget(Fix(30, 10));
    ASSERT_EQ(state->framed, 1);
    ASSERT_FALSE(port.Of("SetHeading").empty());
    EXPECT_NEAR(port.Of("SetHeading").back().value, 0.0, 0.01);
    const std::vector<Call> moves = port.Of("Move");
    ASSERT_FALSE(moves.empty());
    EXPECT_EQ(moves.back().world.y, kY + 6000);
    EXPECT_EQ(moves.back().screen.y, 272 * 16 / 64);
    // The view's height in micro-degrees decides where the vehicle lands below the stop.
    const double rows = 6000.0 / (port.extent.bottom - port.extent.top) * 272;
    EXPECT_NEAR(moves.back().screen.y + rows, 272 * 48 / 64, 1.0);
}

// View mode 1 over the routed town: the next maneuver's box.
class ManeuverFrameTest : public NavigatorMapTest {
protected:
    void TearDown() override {
        Guidance_SetMapPort(nullptr);
        NavigatorMapTest::TearDown();
    }
};

TEST_F(ManeuverFrameTest, ViewModeOneFramesARoundaboutBoxWholeAndOtherManeuversByTheArrow) {
    RecordingPort port;
    Guidance_SetMapPort(&port);
    Start();
    RouteToC();
    state->mapId = port.mapId;
    PositionFix fix = MatchedFix("AB", 0.3, 30.0);
    fix.match.handled = 1;
    SetRoadMatchScore(fix.match, 1.0f);
    state->positions.Push(&fix);
    ASSERT_EQ(navigator->TrackManeuvers(fix), 1);
    ManeuverList& list = navigator->GetTrip()->Directions()->Maneuvers();
    Maneuver* next = list.Get(list.FindNextAnnounced(0, 1, true));
    ASSERT_NE(next, nullptr);
    const GeoPoint at{next->startPoint.x, next->startPoint.y};
    state->viewMode = 1;

    // 75 m of arrow: a square of 37.5 m (337 micro-degrees) about the maneuver.
    next->roadClass = 3;
    state->ChooseViewTarget(fix);
    ASSERT_EQ(state->framed, 1);
    EXPECT_LT(state->lastFrame.right, at.x + 20000);
    EXPECT_LE(state->lastFrame.left, at.x - 337);
    EXPECT_GE(state->lastFrame.right, at.x + 337);
    EXPECT_GE(state->lastFrame.bottom, at.y + 337);

    // A roundabout stretch (class 7) frames its own box, here put well ahead of the square's.
    next->roadClass = 7;
    next->bounds[0] = at.x + 20000;
    next->bounds[2] = at.x + 30000;
    next->bounds[1] = at.y - 4000;
    next->bounds[3] = at.y + 4000;
    state->ChooseViewTarget(fix);
    ASSERT_EQ(state->framed, 1);
    EXPECT_EQ(state->lastFrame.right, at.x + 30000);
    EXPECT_EQ(state->lastFrame.top, std::min(at.y - 4000, fix.match.y));
}

} // namespace

namespace {

using namespace guidancetest;

// A guidance map of the program's Map module with a route drawer, made from a section of the test's
// settings.
class GuidanceMapTest : public NavigatorMapTest {
protected:
    void TearDown() override {
        if (m_mapId > 0) Map_Destroy(m_mapId);
        NavigatorMapTest::TearDown();
    }
    int32_t MakeMap() {
        GetConfigStore()->SetString("testmap\\Route", "Module", "map");
        GetConfigStore()->SetInt("testmap\\Route", "Order", 1);
        m_mapId = Map_Create("testmap");
        return m_mapId;
    }
    RouteDrawer* Routes() {
        MapDrawer* drawer = nullptr;
        return Map_GetDrawer(m_mapId, RouteDrawer::kName, &drawer) == 0 ? dynamic_cast<RouteDrawer*>(drawer) : nullptr;
    }
    int32_t m_mapId = 0;
};

TEST_F(GuidanceMapTest, AttachingTheMapAddsTheTripsRouteOrRebuildsTheOneItHolds) {
    Start();
    ASSERT_GT(MakeMap(), 0);
    RouteDrawer* routes = Routes();
    ASSERT_NE(routes, nullptr);
    GpsManager* manager = Guidance_GetGpsManager();
    const int32_t tripId = navigator->TripId();

    // Not routed yet: the route is held (empty), with the default options.
    EXPECT_EQ(manager->AttachGuidanceMap(m_mapId), 0);
    EXPECT_EQ(Guidance_GetGuidanceMapId(), m_mapId);
    const TripRoute* held = routes->FindRoute(tripId);
    ASSERT_NE(held, nullptr);
    TripRouteOptions options;
    options.minZoomLevel = 9;
    DrawStyle style{};
    ASSERT_EQ(routes->GetTripRouteStyle(tripId, &options, &style), 0);
    EXPECT_EQ(options.reserved0, 0);
    EXPECT_EQ(options.showMarkers, 1);
    EXPECT_EQ(options.minZoomLevel, 1);
    EXPECT_EQ(options.reserved1, 12);
    EXPECT_EQ(options.showStops, 3);
    Rect bounds{};

    // Routed: the same route entry is rebuilt, now over the route's points.
    RouteToC();
    EXPECT_EQ(manager->AttachGuidanceMap(m_mapId), 0);
    EXPECT_EQ(routes->FindRoute(tripId), held);
    ASSERT_EQ(routes->GetTripRouteBounds(tripId, &bounds), 0);
    const GeoPoint b = m_sketch->Point('B');
    EXPECT_LE(bounds.left, b.x);
    EXPECT_GE(bounds.right, b.x);

    // A map id naming no map is stored all the same and does nothing else.
    EXPECT_EQ(manager->AttachGuidanceMap(m_mapId + 7), 0);
    EXPECT_EQ(Guidance_GetGuidanceMapId(), m_mapId + 7);
}

// Restarting the instructions rebuilds the trip's route in the guidance map and answers the drawer's
// result: 0 for the route it holds, its refusal for a trip it does not hold, 0 without a drawer.
TEST_F(GuidanceMapTest, RestartingTheInstructionsRebuildsTheRouteOnTheMap) {
    Start();
    ASSERT_GT(MakeMap(), 0);
    GpsManager* manager = Guidance_GetGpsManager();
    ASSERT_EQ(manager->AttachGuidanceMap(m_mapId), 0);
    RouteToC();
    EXPECT_EQ(manager->RestartInstructions(), 0);
    Rect bounds{};
    ASSERT_EQ(Routes()->GetTripRouteBounds(navigator->TripId(), &bounds), 0);
    const GeoPoint b = m_sketch->Point('B');
    EXPECT_LE(bounds.left, b.x);
    EXPECT_GE(bounds.right, b.x);
    ASSERT_EQ(Routes()->RemoveTripRoute(navigator->TripId()), 0);
    EXPECT_NE(manager->RestartInstructions(), 0) << "the drawer holds no route of the trip";
    manager->AttachGuidanceMap(m_mapId + 7);
    EXPECT_EQ(manager->RestartInstructions(), 0) << "no drawer";
}

// The next-turn block has the route drawn again on its first fill and every 15th after it: a route the
// drawer lost comes back then, and only then.
TEST_F(GuidanceMapTest, EveryFifteenthBlockDrawsTheRouteAgain) {
    Start();
    ASSERT_GT(MakeMap(), 0);
    GpsManager* manager = Guidance_GetGpsManager();
    ASSERT_EQ(manager->AttachGuidanceMap(m_mapId), 0);
    RouteToC();
    manager->fix.quality.fixKind = kFix3D;
    manager->tick.fillCount = 0;
    const int32_t tripId = navigator->TripId();
    for (int32_t fill = 0; fill <= 30; ++fill) {
        SCOPED_TRACE(fill);
        ASSERT_EQ(Routes()->RemoveTripRoute(tripId), 0);
        NextTurnInfo block;
        manager->FillNextTurnInfo(&block);
        EXPECT_EQ(Routes()->FindRoute(tripId) != nullptr, fill % 15 == 0);
        if (Routes()->FindRoute(tripId) == nullptr) ASSERT_EQ(Routes()->AddTripRoute(tripId, nullptr), 0);
    }
}

} // namespace
