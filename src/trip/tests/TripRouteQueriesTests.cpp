// The route queries traffic places its events with: the shape by trip id, the segment through a point
// (with the route-number filter over a sketch road's real route-number tables), the distance to the
// route's end and the restricted links ahead.
#include <gtest/gtest.h>

#include <vector>

#include "DirectionsFixture.h"
#include "TripFixture.h"
#include "trip/CTrip.h"
#include "trip/TripManager.h"
#include "trip/TripModule.h"
#include "trip/TripRouteQueries.h"
#include "trip/directions/TripDirections.h"

namespace {

class RouteShapeTest : public triptest::TripTest {
protected:
    void SetUp() override {
        TripTest::SetUp();
        TripModule::Instance().AddRef();
    }
    void TearDown() override {
        TripModule::Instance().Release();
        TripTest::TearDown();
    }
};

TEST_F(RouteShapeTest, TheShapeOfEveryLegIsCountedAndWrittenLatitudeFirstUpToTheRoom) {
    TripManager* manager = Trip_GetManager();
    ASSERT_NE(manager, nullptr);
    const int32_t id = manager->CreateTrip();
    CTrip* trip = manager->GetTrip(id);
    trip->ClearStops();
    for (int32_t x : {10, 20, 30})
        trip->AppendStop(triptest::Stop(x, 1));
    triptest::GiveStraightRoute(*trip);
    // Legs of 5 and 3 points, as kept shapes (nothing to rebuild them from).
    for (int32_t l = 0; l < 2; ++l) {
        RouteLeg* leg = trip->GetLeg(l);
        leg->shapePoints.SetCount(0);
        for (int32_t i = 0; i < (l == 0 ? 5 : 3); ++i)
            leg->shapePoints.Append(RoutePoint{100 * l + i, 7});
    }
    EXPECT_EQ(TripApi_GetRouteShape(id, nullptr, 0), 8);
    std::vector<int32_t> out(12, -1);
    EXPECT_EQ(TripApi_GetRouteShape(id, out.data(), 6), 8) << "points beyond the room still count";
    EXPECT_EQ(out[0], 7);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[10], 7);
    EXPECT_EQ(out[11], 100) << "the second leg's first point is the sixth";
    EXPECT_EQ(TripApi_GetRouteShape(id, nullptr, 6), -1) << "room without an array";
    EXPECT_EQ(TripApi_GetRouteShape(id, out.data(), 0), -1) << "an array without room";
    EXPECT_EQ(TripApi_GetRouteShape(9999, nullptr, 0), -1);
}

// A B C D along one line; BC carries route 66.
class RouteQueriesTest : public directionstest::DirectionsTest {
protected:
    void SetUp() override {
        m_sketch = std::make_unique<testsupport::MapSketch>(
            R"(
            A----B----C----D
        )",
            testsupport::SketchOptions{
                .metresPerCell = 100, .origin = {7420000, 43730000}, .originLine = 1, .originColumn = 12});
        m_sketch->Way("AB", {{"class", "6"}});
        m_sketch->Way("BC", {{"class", "3"}, {"ref", "66"}});
        m_sketch->Way("CD", {{"class", "6"}});
        Install(*m_sketch);
    }
    std::unique_ptr<testsupport::MapSketch> m_sketch;
};

TEST_F(RouteQueriesTest, APointOnTheRouteIsLocatedOnItsSegmentAndTheRouteNumberFiltersSegments) {
    std::unique_ptr<CTrip> trip = MakeTrip({Segments({"AB", "BC", "CD"})});
    const GeoPoint b = m_sketch->Point('B');
    const GeoPoint c = m_sketch->Point('C');
    const GeoPoint middle{(b.x + c.x) / 2, b.y};
    int32_t grid = 0;
    uint16_t link = 0, position = 0;
    const MapSetLinkRef bc = m_set->Links("BC").front();
    ASSERT_EQ(TripRoute_LocatePoint(*trip, middle.x, middle.y, &grid, &link, &position, 0), 1);
    EXPECT_EQ(uint32_t(grid), bc.gridId);
    EXPECT_EQ(link, bc.link);
    EXPECT_NEAR(position, 5000, 5);

    // The point two segments share lies at the end of the first.
    const MapSetLinkRef ab = m_set->Links("AB").front();
    ASSERT_EQ(TripRoute_LocatePoint(*trip, b.x, b.y, &grid, &link, &position, 0), 1);
    EXPECT_EQ(link, ab.link);
    EXPECT_EQ(position, 10000);

    // 10066 and 66 agree modulo 10000; only BC carries it, so B is found on BC at its start.
    ASSERT_EQ(TripRoute_LocatePoint(*trip, b.x, b.y, &grid, &link, &position, 10066), 1);
    EXPECT_EQ(link, bc.link);
    EXPECT_EQ(position, 0);
    EXPECT_EQ(TripRoute_LocatePoint(*trip, middle.x, middle.y, &grid, &link, &position, 67), 0);
    EXPECT_EQ(TripRoute_LocatePoint(*trip, middle.x, middle.y + 50, &grid, &link, &position, 0), 0)
        << "off the route";
    trip->SetRouted(false);
    EXPECT_EQ(TripRoute_LocatePoint(*trip, middle.x, middle.y, &grid, &link, &position, 0), 0);
}

TEST_F(RouteQueriesTest, TheDistanceToTheEndCountsTheRestOfTheLinkAndEveryLaterSegment) {
    // Forward from 0 to 10000 over 2000, then 1000 driven backwards from 10000 to 0.
    RouteSegment first{};
    first.gridId = 5;
    first.link = 1;
    first.forward = 1;
    first.entryPosition = 0;
    first.exitPosition = 10000;
    first.linkLength = 2000;
    RouteSegment second = first;
    second.link = 2;
    second.forward = 0;
    second.entryPosition = 10000;
    second.exitPosition = 0;
    second.linkLength = 1000;
    std::unique_ptr<CTrip> trip = MakeTrip({Segments({"AB"}), Segments({"CD"})});
    RouteLeg* leg = trip->GetLeg(0);
    leg->segments.SetCount(0);
    leg->AppendSegment(first, false);
    leg->AppendSegment(second, false);
    EXPECT_DOUBLE_EQ(TripRoute_DistanceToEnd(*trip, 5, 1, 2500, 0),
                     2500.0 + trip->GetLeg(1)->segments[0].linkLength);
    EXPECT_DOUBLE_EQ(trip->RemainingDistanceFrom(5, 2, 2500, 0),
                     (250.0 + trip->GetLeg(1)->segments[0].linkLength) / 1000.0);
    // Skipping past the first leg's segments finds the link only in later legs: here not at all.
    EXPECT_DOUBLE_EQ(TripRoute_DistanceToEnd(*trip, 5, 1, 2500, 5), -1.0);
    const MapSetLinkRef cd = m_set->Links("CD").front();
    EXPECT_GT(TripRoute_DistanceToEnd(*trip, int32_t(cd.gridId), cd.link, 0, 5), 0.0);
    trip->SetRouted(false);
    EXPECT_DOUBLE_EQ(TripRoute_DistanceToEnd(*trip, 5, 1, 2500, 0), -1.0);
}

TEST_F(RouteQueriesTest, RestrictedLinksAheadMarkEachStretchAfterItsFirstLink) {
    std::unique_ptr<CTrip> trip = MakeTrip({Segments({"AB", "BC", "CD"})});
    CDynArray<RestrictedLink>& restricted = trip->GetDirections()->Maneuvers().RestrictedLinks();
    const std::vector<RouteSegment> segments = Segments({"AB", "BC", "CD"});
    for (const RouteSegment& s : segments) {
        RestrictedLink r;
        r.gridId = s.gridId;
        r.link = s.link;
        restricted.Append(r);
    }
    CDynArray<RestrictedLink> out;
    TripRoute_RestrictedLinksAhead(*trip, out, 1e9, segments[0].gridId, segments[0].link);
    ASSERT_EQ(out.Count(), 3u);
    EXPECT_EQ(out[0].continued, 0);
    EXPECT_EQ(out[1].continued, 1);
    EXPECT_EQ(out[2].continued, 1);

    TripRoute_RestrictedLinksAhead(*trip, out, 0, segments[0].gridId, segments[0].link);
    EXPECT_EQ(out.Count(), 0u) << "no distance: nothing";

    // From BC on, with AB and CD listed but not BC: CD starts a stretch of its own.
    restricted.SetCount(0);
    for (size_t i : {size_t(0), size_t(2)}) {
        RestrictedLink r;
        r.gridId = segments[i].gridId;
        r.link = segments[i].link;
        restricted.Append(r);
    }
    TripRoute_RestrictedLinksAhead(*trip, out, 1e9, segments[1].gridId, segments[1].link);
    ASSERT_EQ(out.Count(), 1u);
    EXPECT_EQ(out[0].link, segments[2].link);
    EXPECT_EQ(out[0].continued, 0);

    // The trip's collection adds the listed links the route does not drive, marked off the route.
    RestrictedLink side;
    side.gridId = segments[0].gridId;
    side.link = 4000;
    restricted.Append(side);
    trip->CollectRestrictedLinks(out, 1e9, segments[0].gridId, segments[0].link);
    ASSERT_EQ(out.Count(), 3u);
    EXPECT_EQ(out[0].continued, 0);
    EXPECT_EQ(out[1].continued, 0);
    EXPECT_EQ(out[2].link, 4000);
    EXPECT_EQ(out[2].continued, 1) << "off the route";
}

} // namespace
