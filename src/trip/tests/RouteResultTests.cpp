/*
 * Checks the figures a route leg derives from its segments, and the helpers that gather points and
 * bounds. The leg tests append hand-made segments to a RouteLeg and call ComputeTotals, which
 * fills distance and time and rewrites ramp turn codes in place, so results are read only after
 * that call. Other tests cover the straight-line leg, clearing a leg, toggling its links in a list
 * and the trip's weight class. The bounds and shape point tests at the end need neither a trip nor
 * the fixture.
 */
#include <gtest/gtest.h>

#include "TripFixture.h"
#include "dqorutil/GeoMath.h"
#include "trip/CTrip.h"
#include "trip/TripOptions.h"
#include "trip/route/RouteBounds.h"
#include "trip/route/RouteLeg.h"
#include "trip/route/ShapePointRun.h"
#include "trip/route/TurnCodes.h"

using namespace triptest;

namespace {

// Seg and Snapped share this grid, so a stop and a segment mean the same link whenever their link
// numbers agree.
constexpr int32_t kGrid = 0x100;

// Positions run from 0 to 10000 along the link, and an exit below the entry means it is driven
// backwards. Length and time belong to the whole link; the leg takes its own share. Fields not set
// here stay zero.
RouteSegment Seg(uint16_t link, uint16_t entry, uint16_t exit, uint32_t length, double time,
                 uint8_t roadClass = 4, uint8_t turn = 0) {
    RouteSegment s{};
    s.gridId = kGrid;
    s.link = link;
    s.entryPosition = entry;
    s.exitPosition = exit;
    s.linkLength = length;
    s.linkTime = time;
    s.roadClass = roadClass;
    s.turnCode = turn;
    return s;
}

// A stop snapped to link `link` of kGrid at `distance` thousandths of a mile.
StopRecord Snapped(int32_t x, int32_t y, int32_t link, int32_t distance) {
    StopRecord r = Stop(x, y);
    // Filling slot 0 alone is enough for the leg to find the snap.
    r.Grid[0] = kGrid;
    r.Link[0] = link;
    r.Distance[0] = distance;
    return r;
}

class RouteResultTest : public TripTest {};

} // namespace

TEST_F(RouteResultTest, SegmentsCountTheirShareOfTheLinkOnce) {
    CTrip trip(0);
    const StopRecord a = Snapped(0, 0, 1, 0), b = Snapped(5000000, 0, 2, 0);
    RouteLeg leg(&a, &b);
    leg.AppendSegment(Seg(1, 10000, 0, 800, 20.0), false); // driven backwards, whole
    // Half the link is driven: (7500 - 2500) / 10000 of 1000 is 500 and of 30.0 is 15, so the
    // totals are 800 + 500 = 1300 and 20 + 15 = 35.
    leg.AppendSegment(Seg(2, 2500, 7500, 1000, 30.0), false);
    leg.ComputeTotals(trip);
    EXPECT_EQ(leg.distance, 1300);
    EXPECT_EQ(leg.time, 35);
    const RouteSegment* s;
    ASSERT_EQ(leg.GetSegments(&s), 2u);
    EXPECT_EQ(s[0].complete, 1);
    EXPECT_EQ(s[1].complete, 1);
}

TEST_F(RouteResultTest, SnapStubsCountFromFiftyThousandthsAndRoundHalfAway) {
    CTrip trip(0);
    // The expected stub time is worked out from the trip's own speed, so the test does not depend
    // on a particular speed table. The assertion below guards the division.
    const double localSpeed =
        trip.RoadSpeed1(trip.GetOption(TripOption::kVehicleType), RouteLeg::kLocalClass);
    ASSERT_GT(localSpeed, 0);
    struct Case {
        int32_t snap;
        int32_t distance;
    } cases[] = {{40, 100}, {42, 150}, {0, 100}};
    for (const Case& c : cases) {
        const StopRecord a = Snapped(0, 0, 1, c.snap), b = Snapped(5000000, 0, 1, 0);
        RouteLeg leg(&a, &b);
        // A tenth of the link gives the base distance of 100, and the zero link time leaves the
        // stub as the only source of time.
        leg.AppendSegment(Seg(1, 0, 1000, 1000, 0.0), false);
        leg.ComputeTotals(trip);
        // 1.2 x 40 = 48 adds nothing; 1.2 x 42 = 50.4 adds itself (100 + 50.4 rounds to 150).
        EXPECT_EQ(leg.distance, c.distance) << c.snap;
        EXPECT_EQ(leg.time, c.distance == 100 ? 0 : int32_t(50.4 / localSpeed + 0.5)) << c.snap;
    }
    // A stop attached to a link the route does not use adds nothing.
    const StopRecord a = Snapped(0, 0, 1, 500), b = Snapped(5000000, 0, 1, 0);
    RouteLeg leg(&a, &b);
    RouteSegment other = Seg(1, 0, 1000, 1000, 0.0);
    // The link number still matches the stop's, only the grid differs. Matching on the number
    // alone would add 1.2 x 500 = 600.
    other.gridId = kGrid + 1;
    leg.AppendSegment(other, false);
    leg.ComputeTotals(trip);
    EXPECT_EQ(leg.distance, 100);
}

TEST_F(RouteResultTest, RampTurnsOntoMajorRoadsBecomeMerges) {
    CTrip trip(0);
    RouteLeg leg(nullptr, nullptr);
    // The class of the following segment decides: this class 7 ramp leads onto class 3, so its
    // keep-right becomes a merge to the left and the marked flag is dropped. Segment 3 mirrors it
    // onto class 2.
    leg.AppendSegment(Seg(1, 0, 10000, 0, 0, 7, kTurnKeepRight | kTurnMarked), false);
    leg.AppendSegment(Seg(2, 0, 10000, 0, 0, 3, kTurnKeepLeft), false);
    leg.AppendSegment(Seg(3, 0, 10000, 0, 0, 7, kTurnKeepLeft), false);
    leg.AppendSegment(Seg(4, 0, 10000, 0, 0, 2, kTurnRight | kTurnToLowerClass), false);
    leg.AppendSegment(Seg(5, 0, 10000, 0, 0, 7, kTurnRight | kTurnToLowerClass), false); // onto class 4
    leg.AppendSegment(Seg(6, 0, 10000, 0, 0, 4, kTurnKeepLeft), false);
    leg.AppendSegment(Seg(7, 0, 10000, 0, 0, 7, kTurnKeepRight), false); // the last one stays
    leg.ComputeTotals(trip);
    const RouteSegment* s;
    ASSERT_EQ(leg.GetSegments(&s), 7u);
    // Ramps before a major road lose their flags; a ramp before class 4 keeps its code.
    const uint8_t expected[] = {kTurnMergeLeft,
                                kTurnKeepLeft,
                                kTurnMergeRight,
                                uint8_t(kTurnRight | kTurnToLowerClass),
                                uint8_t(kTurnRight | kTurnToLowerClass),
                                kTurnKeepLeft,
                                kTurnKeepRight};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(s[i].turnCode, expected[i]) << i;
}

TEST_F(RouteResultTest, StopsNearerThanTheirSnapsMakeAStraightLeg) {
    // The snaps add up to 700 thousandths of a mile, more than the short gap between the two
    // stops, which is what makes the comparison succeed.
    const StopRecord a = Snapped(7000000, 43000000, 1, 400), b = Snapped(7000100, 43000100, 2, 300);
    RouteLeg leg(&a, &b);
    ASSERT_TRUE(leg.CompareWithAirDistance());
    leg.RouteAsAirLeg();
    const double miles = GeoDistance(a.Longitude, a.Latitude, b.Longitude, b.Latitude, kGeoUnitMiles);
    // Distances are in thousandths of a mile and the straight line is stretched by 1.2, hence the
    // factor 1200. No time is known for such a leg.
    EXPECT_EQ(leg.distance, int32_t(1200 * miles + 0.5));
    EXPECT_EQ(leg.time, RouteLeg::kNoRoute);
    const RoutePoint* points;
    ASSERT_EQ(leg.GetShapePoints(&points, RouteLeg::kShapePoints), 2u);
    EXPECT_EQ(points[0].x, a.Longitude);
    EXPECT_EQ(points[1].y, b.Latitude);
    const RouteSignature sig = leg.GetSignature();
    EXPECT_EQ(sig.pointCount, 2);
    EXPECT_EQ(sig.distance, leg.distance);
    // The sum is taken unsigned because signed overflow would be undefined; here it is 100000200
    // and does not wrap.
    EXPECT_EQ(sig.coordinateSum, int32_t(uint32_t(a.Longitude) + uint32_t(a.Latitude) +
                                         uint32_t(b.Longitude) + uint32_t(b.Latitude)));

    const StopRecord far = Snapped(8000000, 43000000, 2, 300);
    RouteLeg road(&a, &far);
    EXPECT_FALSE(road.CompareWithAirDistance());
    EXPECT_EQ(road.GetShapePoints(&points, RouteLeg::kShapePoints), 0u) << "nothing to draw before a route";
    // Even with no points the call sets the pointer to a readable zero point. Left alone, it would
    // still show the first leg's 7000000.
    EXPECT_EQ(points->x, 0);
}

TEST_F(RouteResultTest, ResetKeepsOrDropsTheLevels) {
    RouteLeg leg(nullptr, nullptr);
    leg.searchLevels.Append(HeapNew<SearchLevel>(nullptr, false, SearchMemory(nullptr)));
    leg.AppendSegment(Seg(1, 0, 10000, 5, 0), false);
    // Distance and stale flag get values that differ from the reset state, so the checks below can
    // only pass if ResetSearch wrote them.
    leg.distance = 5;
    leg.directionsStale = 0;
    leg.ResetSearch(false);
    EXPECT_EQ(leg.searchLevels.Count(), 1u);
    EXPECT_EQ(leg.segments.Count(), 0u);
    EXPECT_EQ(leg.distance, RouteLeg::kNoRoute);
    EXPECT_EQ(leg.directionsStale, 1);
    leg.ResetSearch(true);
    EXPECT_EQ(leg.searchLevels.Count(), 0u);
}

TEST_F(RouteResultTest, TogglingALegTwiceRestoresTheList) {
    CTrip trip(0);
    RouteLeg leg(nullptr, nullptr);
    for (uint16_t l : {3, 4, 5})
        leg.AppendSegment(Seg(l, 0, 10000, 1, 0), false);
    // Link 4 stands last on purpose: the second toggle appends it again, so the list comes back in
    // its old order.
    LinkRefList target;
    for (uint16_t l : {9, 4}) {
        LinkRef r = LinkRefList::DefaultRef();
        r.gridId = kGrid;
        r.link = l;
        target.Append(r);
    }
    auto links = [&] {
        std::vector<uint16_t> out;
        for (uint32_t i = 0; i < target.Count(); ++i)
            out.push_back(target[i].link);
        return out;
    };
    trip.ToggleRouteLinks(target, &leg);
    EXPECT_EQ(links(), (std::vector<uint16_t>{9, 3, 5})) << "the shared 4 goes, 3 and 5 come";
    trip.ToggleRouteLinks(target, &leg);
    EXPECT_EQ(links(), (std::vector<uint16_t>{9, 4}));
    trip.ToggleRouteLinks(target, nullptr);
    EXPECT_EQ(target.Count(), 2u);
}

TEST_F(RouteResultTest, WeightClassByTheWeightOption) {
    CTrip trip(0);
    EXPECT_EQ(trip.GetOption(TripOption::kWeight), -1);
    // Class 16 covers 1 to 1653 only. Unset (-1) and zero weights share class 32 with 1654 and
    // above, so zero is not treated as a light load.
    for (auto [weight, cls] : {std::pair{-1, 32}, {0, 32}, {1, 16}, {1653, 16}, {1654, 32}}) {
        trip.StoreOption(TripOption::kWeight, weight);
        EXPECT_EQ(trip.GetWeightClass(), cls) << weight;
    }
}

TEST(ExtendBounds, StartsAtTheFirstPointAndKeepsEachAxisInOrder) {
    // An all-zero rectangle counts as empty. Were it taken as the point 0, 0, the first extension
    // would give 0, -7, 5, 0.
    int32_t rect[4] = {};
    const RoutePoint one{5, -7};
    ExtendBounds(rect, &one, 1);
    EXPECT_EQ(std::vector<int32_t>(rect, rect + 4), (std::vector<int32_t>{5, -7, 5, -7}));
    const RoutePoint more[] = {{-3, 2}, {9, -9}};
    ExtendBounds(rect, more, 2);
    EXPECT_EQ(std::vector<int32_t>(rect, rect + 4), (std::vector<int32_t>{-3, -9, 9, 2}));
    int32_t inverted[4] = {10, 10, 0, 0};
    // With a count of zero the null pointer is not read, but the swapped minimum and maximum are
    // still put in order.
    ExtendBounds(inverted, nullptr, 0);
    EXPECT_EQ(std::vector<int32_t>(inverted, inverted + 4), (std::vector<int32_t>{0, 0, 10, 10}));
}

TEST(ShapePointRun, SharedEndPointsAreKeptOnceAndTheRectangleFollows) {
    ShapePointRun run;
    EXPECT_EQ(run.MinX(), ShapePointRun::kEmptyMin);
    EXPECT_EQ(run.MaxY(), ShapePointRun::kEmptyMax);
    const RoutePoint first[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}};
    const RoutePoint second[] = {{4, 4}, {5, -1}, {6, 6}, {7, 7}};
    // Both ends of the range are included, and the result is the index after the last one: 0 to 4
    // gives 5. The second run starts on the stored end point 4, 4, so it adds three points, 5 + 3
    // = 8.
    EXPECT_EQ(run.AppendRange(first, 0, 4), 5);
    EXPECT_EQ(run.AppendRange(second, 0, 3), 4);
    EXPECT_EQ(run.Count(), 8u);
    EXPECT_EQ(run.MinY(), -1);
    EXPECT_EQ(run.MaxX(), 7);
    EXPECT_EQ(run.AppendRange(second, 3, 2), 3) << "an empty range";
    EXPECT_EQ(run.Count(), 8u);
}

TEST(ShapePointRun, ASinglePointFitsWhenTheStorageIsFullAndGrowsBeyond) {
    ShapePointRun run;
    // Each point gets a different x, so no neighbours are equal and none is dropped as a shared
    // end point.
    std::vector<RoutePoint> points(ShapePointRun::kGrowBy + 1);
    for (uint32_t i = 0; i < points.size(); ++i)
        points[i] = RoutePoint{int32_t(i), 0};
    // This stores kGrowBy - 1 points and leaves exactly one free place for the next call.
    run.AppendRange(points.data(), 0, int32_t(ShapePointRun::kGrowBy) - 2);
    EXPECT_EQ(run.Capacity(), ShapePointRun::kGrowBy);
    run.AppendRange(points.data(), int32_t(ShapePointRun::kGrowBy) - 1, int32_t(ShapePointRun::kGrowBy) - 1);
    EXPECT_EQ(run.Count(), ShapePointRun::kGrowBy);
    EXPECT_EQ(run.Capacity(), ShapePointRun::kGrowBy) << "exactly full, not grown";
    run.AppendRange(points.data(), int32_t(ShapePointRun::kGrowBy), int32_t(ShapePointRun::kGrowBy));
    EXPECT_EQ(run.Capacity(), 2 * ShapePointRun::kGrowBy);
    EXPECT_EQ(run.Points()[ShapePointRun::kGrowBy].x, int32_t(ShapePointRun::kGrowBy));
}
