#include <gtest/gtest.h>

#include "TripFixture.h"
#include "grid/GridBlobBuilder.h"
#include "grid/LinkInfoRecord.h"
#include "grid/LinkJurisdictionRecord.h"
#include "grid/LinkTravelTimeRecord.h"
#include "trip/CTrip.h"
#include "trip/TripGrid.h"
#include "trip/directions/TripDirections.h"

using namespace triptest;

namespace {

class RoadSpeedsTest : public TripTest {
protected:
    // Three states, codes 10, 20 and 30, at rows 0, 1 and 2.
    void UseStates() {
        m_regions.states = {{10, "AA"}, {20, "BB"}, {30, "CC"}};
        m_regions.countries = {{1, "XX"}};
        Trip_SetRegionTables(&m_regions);
    }
    FakeRegions m_regions;
};

} // namespace

TEST_F(RoadSpeedsTest, DefaultTablesByVehicleType) {
    CTrip trip(0);
    struct Case {
        int32_t vehicle;
        int32_t kind;
        int32_t roadClass;
        int32_t speed;
    };
    const Case cases[] = {{0, 1, 1, 65}, {0, 2, 1, 55}, {0, 0, 4, 100}, {0, 1, 9, -1}, {0, 3, 1, -1},
                          {2, 1, 1, 59}, {2, 2, 1, 55}, {3, 2, 8, 9},   {7, 1, 4, 10}, {8, 2, 0, 3},
                          {9, 1, 2, 3},  {11, 1, 1, 1}, {6, 1, 3, 45}};
    for (const Case& c : cases) {
        trip.StoreOption(TripOption::kVehicleType, c.vehicle);
        EXPECT_EQ(trip.GetRoadSpeed(c.kind, c.roadClass), c.speed)
            << "vehicle " << c.vehicle << " kind " << c.kind << " class " << c.roadClass;
    }
}

TEST_F(RoadSpeedsTest, SetRoadSpeedStoresOnlyWhatTheFileCanHold) {
    CTrip trip(0);
    trip.AppendStop(Stop(1, 1));
    trip.AppendStop(Stop(2, 2));
    trip.SetLeg(0, HeapNew<RouteLeg>(nullptr, nullptr));
    trip.SetRouted(true);
    EXPECT_EQ(trip.SetRoadSpeed(1, 9, 50), kChangeRoute) << "a class above 8 stores nothing";
    EXPECT_EQ(trip.GetLeg(0), nullptr) << "but the route goes";
    EXPECT_EQ(Events().lastValue[kEventTripOptionChanged], 1);
    EXPECT_EQ(trip.SetRoadSpeed(2, 3, 40), kChangeRoute);
    EXPECT_EQ(trip.GetRoadSpeed(2, 3), 40);
    EXPECT_EQ(trip.SetRoadSpeed(0, 3, 0), kChangeRoute) << "a weight of 0 fits";
    EXPECT_EQ(trip.SetRoadSpeed(4, 3, 40), kChangeNone);
    Events().Clear();
    struct Refused {
        int32_t kind;
        int32_t value;
    };
    for (const Refused& r :
         {Refused{1, 0}, Refused{1, 300}, Refused{2, 256}, Refused{1, -5}, Refused{0, 256}, Refused{0, -1}}) {
        EXPECT_EQ(trip.SetRoadSpeed(r.kind, 3, r.value), CTrip::kRoadSpeedRefused)
            << r.kind << " " << r.value;
    }
    EXPECT_EQ(trip.GetRoadSpeed(1, 3), 45);
    EXPECT_EQ(trip.GetRoadSpeed(0, 3), 0);
    EXPECT_EQ(Events().Count(kEventTripOptionChanged), 0) << "a refused value changes nothing";
}

TEST_F(RoadSpeedsTest, SegmentSpeedsWithinTheBounds) {
    CTrip trip(0);
    struct Case {
        int32_t roadClass;
        bool marked;
        int32_t lower;
        int32_t upper;
        int32_t speed;
    };
    const Case cases[] = {{10, false, -1, -1, 65}, {1, true, -1, -1, 55},  {1, false, 20, 40, 40},
                          {4, false, 20, 40, 30},  {5, false, 20, 40, 20}, {1, false, 50, 40, 40},
                          {1, false, -1, 40, 65}};
    for (const Case& c : cases)
        EXPECT_EQ(trip.GetSegmentSpeed(c.roadClass, c.marked, nullptr, nullptr, c.lower, c.upper), c.speed)
            << c.roadClass << " " << c.lower << "-" << c.upper;
}

TEST_F(RoadSpeedsTest, JurisdictionRowsAndTheLastJurisdiction) {
    UseStates();
    CTrip trip(0);
    trip.AllocJurisdictionSpeeds();
    ASSERT_TRUE(trip.HasJurisdictionSpeeds());
    EXPECT_EQ(trip.JurisdictionCount(), 3);
    trip.JurisdictionSpeedRow(0, 1)[1] = 70; // state 20, table 1
    trip.JurisdictionSpeedRow(1, 2)[1] = 44; // state 30, table 2
    EXPECT_EQ(trip.GetJurisdictionSpeed(0, 20, 1), 70);
    EXPECT_EQ(trip.GetJurisdictionSpeed(1, 30, 1), 44);
    EXPECT_EQ(trip.GetJurisdictionSpeed(0, 99, 1), -1) << "a code the tables do not know";

    int32_t last = 20;
    const uint8_t none[2] = {0, 0};
    const uint8_t state30[2] = {1, 30};
    EXPECT_EQ(trip.GetSegmentSpeed(1, false, none, &last, -1, -1), 70) << "0 takes the previous jurisdiction";
    EXPECT_EQ(trip.GetSegmentSpeed(1, true, state30, &last, -1, -1), 44);
    EXPECT_EQ(last, 30);
    EXPECT_EQ(trip.GetSegmentSpeed(1, false, none, &last, -1, -1), 65)
        << "state 30, table 1: the vehicle's speed";

    trip.StoreOption(TripOption::kVehicleType, 8);
    EXPECT_EQ(trip.GetSegmentSpeed(1, false, state30, &last, 20, 40), 3)
        << "walkers ignore tables and bounds";

    trip.StoreOption(TripOption::kVehicleType, 0);
    trip.StoreOption(TripOption::kCountriesAsStates, 1);
    trip.AllocJurisdictionSpeeds();
    EXPECT_EQ(trip.JurisdictionCount(), 1) << "tables of another row count are made anew";
}

TEST_F(RoadSpeedsTest, CopiedTripsGetTheirOwnJurisdictionTables) {
    UseStates();
    CTrip source(0);
    source.AllocJurisdictionSpeeds();
    source.JurisdictionSpeedRow(0, 2)[4] = 33;
    CTrip copy(0);
    copy.CopyFrom(source, CTrip::kCopySettings);
    ASSERT_TRUE(copy.HasJurisdictionSpeeds());
    EXPECT_EQ(copy.JurisdictionSpeedRow(0, 2)[4], 33);
    source.JurisdictionSpeedRow(0, 2)[4] = 11;
    EXPECT_EQ(copy.JurisdictionSpeedRow(0, 2)[4], 33);
}

namespace {

GridBlob* g_grid = nullptr;

int OpenTheGrid(uint32_t gridId, GridRef& ref) {
    if (g_grid == nullptr || gridId != g_grid->GridId()) return kGridNotDone;
    ref.SetBlob(g_grid);
    return kGridDone;
}

} // namespace

TEST_F(RoadSpeedsTest, RetimeTakesTravelTimesAsBounds) {
    constexpr uint32_t kGrid = 0x40000005; // segments name it with the layer bit
    GridBlobBuilder builder(kGrid);
    LinkInfoRecord plain{};
    plain.length = 1000;
    LinkInfoRecord marked{};
    marked.length = 0x80000000u | 1000;
    ASSERT_EQ(builder.Append(plain), kGridDone);
    ASSERT_EQ(builder.Append(marked), kGridDone);
    LinkTravelTimeRecord flow{};
    flow.link = 0;
    flow.a1 = 300; // 30 mph along the link
    flow.b1 = 400; // 40 mph
    ASSERT_EQ(builder.Append(flow), kGridDone);
    GridRef held;
    held.Adopt(builder.Build());
    g_grid = held.Blob();
    Trip_SetGridOpener(OpenTheGrid);

    CTrip trip(0);
    trip.AppendStop(Stop(1, 1));
    trip.AppendStop(Stop(2, 2));
    RouteLeg* leg = HeapNew<RouteLeg>(nullptr, nullptr);
    for (uint16_t link : {0, 1}) {
        RouteSegment s{};
        s.gridId = kGrid | 0x20000000;
        s.link = link;
        s.roadClass = 1;
        s.forward = 1;
        s.linkLength = 1000;
        leg->AppendSegment(s, false);
    }
    trip.SetLeg(0, leg);
    trip.SetRouted(true);
    ASSERT_EQ(trip.BuildDirections(0), 1);
    trip.RetimeRoute();
    const RouteSegment* segments = nullptr;
    ASSERT_EQ(leg->GetSegments(&segments), 2u);
    EXPECT_DOUBLE_EQ(segments[0].linkTime, 1000.0 / 40) << "65 lowered to the upper bound";
    EXPECT_DOUBLE_EQ(segments[0].travelTimeDelay, 1000.0 / 40 - 1000.0 / 65);
    EXPECT_DOUBLE_EQ(segments[1].linkTime, 1000.0 / 55) << "a marked link without flow data";
    EXPECT_DOUBLE_EQ(segments[1].travelTimeDelay, 0.0);
    EXPECT_TRUE(trip.IsRouted());
    EXPECT_EQ(trip.Directions(), nullptr) << "the directions go, the route stays";
    Trip_SetGridOpener(nullptr);
    g_grid = nullptr;
}

// The leg's links say nothing of their jurisdiction, so every one takes the jurisdiction the retiming
// starts from: the leg's end stop's (state 20, 50 mph), not its start's (state 10, 30 mph).
TEST_F(RoadSpeedsTest, RetimeStartsFromTheEndStopsJurisdiction) {
    UseStates();
    constexpr uint32_t kGrid = 0x40000005;
    GridBlobBuilder builder(kGrid);
    LinkInfoRecord plain{};
    plain.length = 1000;
    ASSERT_EQ(builder.Append(plain), kGridDone);
    ASSERT_EQ(builder.Append(LinkJurisdictionRecord{}), kGridDone);
    GridRef held;
    held.Adopt(builder.Build());
    g_grid = held.Blob();
    Trip_SetGridOpener(OpenTheGrid);

    CTrip trip(0);
    StopRecord from = Stop(1, 1), to = Stop(2, 2);
    from.State[0] = u'A', from.State[1] = u'A', from.State[2] = 0;
    to.State[0] = u'B', to.State[1] = u'B', to.State[2] = 0;
    trip.AppendStop(from);
    trip.AppendStop(to);
    trip.AllocJurisdictionSpeeds();
    ASSERT_TRUE(trip.HasJurisdictionSpeeds());
    trip.JurisdictionSpeedRow(0, 0)[1] = 30;
    trip.JurisdictionSpeedRow(0, 1)[1] = 50;
    RouteLeg* leg = HeapNew<RouteLeg>(nullptr, nullptr);
    RouteSegment s{};
    s.gridId = kGrid | 0x20000000;
    s.roadClass = 1;
    s.forward = 1;
    s.linkLength = 1000;
    leg->AppendSegment(s, false);
    leg->startStop = from;
    leg->endStop = to;
    trip.SetLeg(0, leg);
    trip.SetRouted(true);
    trip.RetimeRoute();
    const RouteSegment* segments = nullptr;
    ASSERT_EQ(leg->GetSegments(&segments), 1u);
    EXPECT_DOUBLE_EQ(segments[0].linkTime, 1000.0 / 50);
    Trip_SetGridOpener(nullptr);
    g_grid = nullptr;
}
