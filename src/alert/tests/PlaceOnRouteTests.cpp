// Events placed on a route the route engine made over a sketched street, and the module's functions
// over that route: the hand-over of traffic, the corridor's grid cells, the POI look-ahead levels.
#include <gtest/gtest.h>

#include "AlertTestType.h"
#include "RoutedSketchFixture.h"
#include "alert/AlertMgr.h"
#include "alert/AlertUnits.h"
#include "trip/TripRouteQueries.h"

using namespace alerttest;

namespace {

constexpr int32_t kAll = AlertState::kNew | AlertState::kSeen | AlertState::kAvoided;

// RoutedSketchTest supplies the street: RouteAlongMainStreet makes the trip, Ref names a link, and
// At gives a point at a fraction of a link, with an optional offset to the side in metres.
class PlaceOnRouteTest : public RoutedSketchTest {};

TEST_F(PlaceOnRouteTest, AnEventBesideTheRouteIsPlacedWithTheRouteDistanceFromItsPlaceToTheEnd) {
    const int32_t tripId = RouteAlongMainStreet();
    CTrip* trip = Trip_GetManager()->GetTrip(tripId);
    ASSERT_TRUE(trip && trip->IsRouted());
    TestAlertType type;
    // 0.25 mile is about 402 metres, so the point 50 metres off the road lies well inside the
    // width.
    type.pathWidth = 0.25;
    const GeoPoint beside = At("BC", 0.5, 50);
    TrafficEvent event = Report(beside.x, beside.y);
    // A road text that names a route number the street does not carry: the route location refuses it.
    TrafficEvent numbered = event;
    // PlaceOnRoute writes into the event it is given, so the refused case works on a copy. The
    // return value and nearRoute answer different questions: false with nearRoute 1 means close
    // by, but not placed on the road.
    numbered.roadText.AssignNarrow("A7");
    EXPECT_FALSE(type.PlaceOnRoute(tripId, beside.x, beside.y, numbered));
    EXPECT_EQ(numbered.nearRoute, 1) << "beside the route all the same";
    ASSERT_TRUE(type.PlaceOnRoute(tripId, beside.x, beside.y, event));
    EXPECT_EQ(event.nearRoute, 1);
    const MapSetLinkRef bc = Ref("BC");
    EXPECT_EQ(uint32_t(event.gridId), bc.gridId);
    EXPECT_EQ(event.linkIndex, bc.link);
    // 50 metres are 0.031 mile. The tolerance of 0.002 mile allows about 3 metres.
    EXPECT_NEAR(event.offRouteDistance, 50.0 / 1609.344, 0.002);
    // Where the route passes the event, as the route queries tell it.
    int32_t grid = 0;
    uint16_t link = 0, position = 0;
    const GeoPoint onRoad = At("BC", 0.5);
    ASSERT_EQ(TripRoute_LocatePoint(*trip, onRoad.x, onRoad.y, &grid, &link, &position, 0), 1);
    // The expected value comes from the point on the road itself, without the sideways offset. The
    // route queries count in thousandths of a mile, hence the division by 1000.
    EXPECT_NEAR(event.remainingAtEvent, TripRoute_DistanceToEnd(*trip, grid, link, position, 0) / 1000.0,
                0.001);
    // The way off the road is added to the way along it. On a route of 2.0 miles with 0.8 left at
    // the event, this gives 1.2 plus 0.031.
    EXPECT_NEAR(event.distance,
                trip->SumLegTotals() / 1000.0 - event.remainingAtEvent + event.offRouteDistance, 1e-9);

    // 0.02 mile is about 32 metres, less than the 50 to the event. The event still carries its
    // earlier placement, so the checks below also show that a failed call clears it and leaves no
    // stale grid behind.
    type.pathWidth = 0.02;
    EXPECT_FALSE(type.PlaceOnRoute(tripId, beside.x, beside.y, event)) << "beyond the path width";
    EXPECT_EQ(event.nearRoute, 0);
    EXPECT_EQ(event.gridId, 0);
    type.pathWidth = 0.25;
    // Before the route's start and past its end the nearest corridor point is its first or last.
    for (GeoPoint outside : {At("AB", -0.1, 20), At("CD", 1.1, 20)}) {
        // Both points are only 20 metres to the side, inside the path width. What refuses them is
        // that they lie before or beyond the route's ends, by a tenth of a link.
        EXPECT_FALSE(type.PlaceOnRoute(tripId, outside.x, outside.y, event));
        EXPECT_EQ(event.onRoute, 0);
    }
    EXPECT_FALSE(type.PlaceOnRoute(tripId + 100, beside.x, beside.y, event)) << "no such trip";

    CDynArray<uint32_t> grids;
    const MapSetLinkRef ab = Ref("AB");
    EXPECT_GE(type.BuildCorridor(tripId, int32_t(ab.gridId), ab.link, 0.5, grids), 1);
    EXPECT_GE(grids.Find(ab.gridId), 0);
    // BE branches off the route, so there is no place on it to start the corridor from.
    EXPECT_EQ(type.BuildCorridor(tripId, int32_t(Ref("BE").gridId), Ref("BE").link, 0.5, grids), 0)
        << "the vehicle's link is not on the route";
}

TEST_F(PlaceOnRouteTest, TrafficHandedOverIsMergedPlacedAndKeptAtItsDistance) {
    const int32_t tripId = RouteAlongMainStreet();
    // This type belongs to the alert module, not to the test: its settings and events are the ones
    // the AlertMgr functions below work on.
    AlertType* traffic = AlertMgr_GetAlertType(AlertTypeIndex::kTraffic);
    ASSERT_NE(traffic, nullptr);
    traffic->enabled.store(true);
    traffic->pathWidth = 0.25;
    traffic->lookAhead = 5;
    const GeoPoint beside = At("CD", 0.5, 30);
    TrafficEvent event = Report(beside.x, beside.y, "jam", AlertKind::kBlocking);
    EXPECT_EQ(AlertMgr_AddTrafficEvent(tripId, event), 1);
    EXPECT_EQ(event.onRoute, 1) << "the caller's record becomes the placed event";
    EXPECT_FALSE(traffic->rerouteWanted.load()) << "not in automatic mode";
    traffic->SetMode(kAlertModeAuto);
    // 100 micro-degrees are about 0.007 mile, far below a third of a mile, so with equal texts
    // this merges. The reroute is wanted all the same: a merged report counts as much as a new
    // one.
    TrafficEvent again = Report(beside.x, beside.y + 100, "jam", AlertKind::kBlocking);
    AlertMgr_AddTrafficEvent(tripId, again);
    EXPECT_TRUE(traffic->rerouteWanted.load());
    EXPECT_EQ(traffic->EventCount(), 1) << "the same jam";
    TrafficEvent stored;
    ASSERT_TRUE(AlertMgr_GetTrafficEvent(0, &stored));
    EXPECT_GT(stored.distance, 0.5);
    EXPECT_EQ(AlertMgr_CountEvents(AlertTypeIndex::kTraffic, true, kAll, true, nullptr), 1);

    // The guidance feed in kilometres: the remaining distance arrives in the user's units.
    AlertMgr_SetDistanceUnitsSource([] { return int32_t(1); });
    // Puts the vehicle 0.25 mile before the event along the route. The value is then handed over
    // in kilometres and has to be turned back into miles before the event's distance is taken from
    // it.
    const double remainingMiles = stored.remainingAtEvent + 0.25;
    AlertMgr_UpdatePosition(tripId, remainingMiles * kKilometresPerMile, 0, 0, 1.0, 0, 0, 0);
    // Reset before the text is made and before the next position update, which hands over miles.
    AlertMgr_SetDistanceUnitsSource(nullptr);
    ASSERT_TRUE(AlertMgr_GetTrafficEvent(0, &stored));
    EXPECT_NEAR(stored.distance, 0.25 + stored.offRouteDistance, 1e-9);
    char text[32];
    EXPECT_EQ(AlertMgr_FormatEventDistance(AlertTypeIndex::kTraffic, 0, &stored, text, sizeof text), 1);
    // The stored event is at most 30 metres, or 0.019 mile, off the road, because the nearer
    // placement wins. The distance is thus between 0.25 and 0.27 and rounds to 0.3.
    EXPECT_STREQ(text, "0.3 mile");
    EXPECT_EQ(AlertMgr_FormatEventDistance(AlertTypeIndex::kTraffic, 1, &stored, text, sizeof text), 0);
    EXPECT_EQ(AlertMgr_FormatEventDistance(9, 0, &stored, text, sizeof text), 0);

    // Marks the route as changed; the next position update acts on it. The jam was never marked
    // seen, so under the rule for other types it would be dropped here.
    AlertMgr_UpdateAll();
    AlertMgr_UpdatePosition(tripId, remainingMiles, 0, 0, 1.0, 0, 0, 0);
    EXPECT_EQ(traffic->EventCount(), 1) << "traffic keeps its events over a route change";
    EXPECT_EQ(AlertMgr_ClearAll(), 0);
}

TEST_F(PlaceOnRouteTest, ThePoiLookAheadLevelsGoBothWays) {
    const double miles[] = {0.2, 0.5, 1.0, 3.0, 10.0, 25.0};
    for (int32_t level = 0; level < 6; ++level) {
        AlertMgr_SetPoiLookaheadLevel(level);
        EXPECT_DOUBLE_EQ(AlertMgr_GetAlertType(AlertTypeIndex::kPoiApproach)->lookAhead, miles[level]);
        EXPECT_EQ(AlertMgr_GetPoiLookaheadLevel(), level);
    }
    // Levels run from 0 to 5. One outside reads back as 3, not as the nearest valid 5.
    AlertMgr_SetPoiLookaheadLevel(6);
    EXPECT_EQ(AlertMgr_GetPoiLookaheadLevel(), 3);
    EXPECT_EQ(AlertMgr_GetAlertType(4), nullptr);
    EXPECT_EQ(AlertMgr_GetAlertType(-1), nullptr);
    EXPECT_EQ(AlertMgr_CountEvents(7, true, kAll, false, nullptr), 0);
    // Nothing to check: a type that does not exist has to be ignored, and the test passes by
    // getting past the call.
    AlertMgr_SetAlertMode(7, true);
}

} // namespace
