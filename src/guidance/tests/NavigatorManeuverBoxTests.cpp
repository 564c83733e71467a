// The box of the next maneuver over the sketched town, routed from Main Street right onto South Road.
#include <gtest/gtest.h>

#include "RoutedTownFixture.h"
#include "guidance/GuidanceState.h"
#include "trip/directions/Maneuver.h"
#include "trip/directions/ManeuverList.h"

namespace {

using namespace guidancetest;

class ManeuverBoxTest : public NavigatorMapTest {
protected:
    void Locate(PositionFix fix) {
        fix.match.handled = 1;
        SetRoadMatchScore(fix.match, 1.0f);
        state->positions.Push(&fix);
        ASSERT_EQ(navigator->TrackManeuvers(fix), 1);
    }
    ManeuverList& List() { return navigator->GetTrip()->Directions()->Maneuvers(); }
};

TEST(ManeuverBoxMarginTest, AShareOfTheArrowInWholeMetresTurnedIntoMicroDegrees) {
    // 0.15 x 75 m = 11.25 m, 11 whole metres, 98.99 micro-degrees.
    EXPECT_EQ(Navigator::ManeuverBoxMargin(75), 99);
    EXPECT_EQ(Navigator::ManeuverBoxMargin(100), 135);
    EXPECT_EQ(Navigator::ManeuverBoxMargin(6), 0);
    EXPECT_EQ(Navigator::ManeuverBoxMargin(0), 0);
}

TEST_F(ManeuverBoxTest, OnTheRouteTheNextTurnsPointBoxAndType) {
    Start();
    RouteToC();
    GeoPoint point{1, 1};
    Rect box{1, 1, 1, 1};
    int32_t type = -1;
    // Not yet on the route: nothing, the outputs cleared.
    EXPECT_EQ(navigator->GetNextManeuverBox(&point, &box, &type, true), 0);
    EXPECT_EQ(point.x, 0);
    EXPECT_EQ(box.right, 0);
    EXPECT_EQ(type, 0);

    Locate(MatchedFix("AB", 0.3, 30.0));
    ASSERT_EQ(navigator->CurrentManeuverIndex(), 0);
    const int32_t nextIndex = List().FindNextAnnounced(0, 1, true);
    const Maneuver* next = List().Get(nextIndex);
    ASSERT_NE(next, nullptr);
    ASSERT_EQ(navigator->GetNextManeuverBox(&point, &box, &type, true), 1);
    EXPECT_EQ(point.x, next->startPoint.x);
    EXPECT_EQ(point.y, next->startPoint.y);
    EXPECT_EQ(type, next->roadClass);
    // No guidance map holds an arrow here: the margin is 0 and the box the maneuver's own.
    EXPECT_EQ(box.left, next->bounds[0]);
    EXPECT_EQ(box.top, next->bounds[1]);
    EXPECT_EQ(box.right, next->bounds[2]);
    EXPECT_EQ(box.bottom, next->bounds[3]);
    EXPECT_LE(box.left, box.right);
    EXPECT_LE(box.top, box.bottom);

    // The turn phrased as a change of name is not announced, so none is left to box; inside a
    // roundabout, though, the next maneuver is simply the one after the current.
    List().Get(1)->phraseFlag = 1;
    EXPECT_EQ(navigator->GetNextManeuverBox(&point, &box, &type, true), 0);
    List().Get(0)->linkForm = 4;
    ASSERT_EQ(navigator->GetNextManeuverBox(&point, &box, &type, true), 1);
    EXPECT_EQ(point.x, List().Get(1)->startPoint.x);

    // A maneuver whose box holds no point yet is boxed at its point.
    Maneuver* after = List().Get(1);
    after->bounds[0] = after->bounds[1] = INT32_MAX;
    after->bounds[2] = after->bounds[3] = INT32_MIN;
    ASSERT_EQ(navigator->GetNextManeuverBox(&point, &box, &type, true), 1);
    EXPECT_EQ(box.left, point.x);
    EXPECT_EQ(box.right, point.x);
    EXPECT_EQ(box.top, point.y);
    EXPECT_EQ(box.bottom, point.y);
}

} // namespace
