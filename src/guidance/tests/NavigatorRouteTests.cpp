// The navigator following a route over a sketched town, with the real trip manager, route engine and
// trip swap: leaving the route and re-routing, refused re-routes, stops changed meanwhile, the start
// stop, the tolerances; and the route cursor between fixes on a fake clock.

#include <cstdio>

#include "DirtyMapPort.h"
#include "RoutedTownFixture.h"
#include "trip/route/RouteLeg.h"
#include "gpsdata/GPSData.h"
#include "gpsdata/GpsFix.h"

namespace {

using namespace guidancetest;

class RerouteEvents final : public CEventListener {
public:
    RerouteEvents() : CEventListener(kIds, 1) { Subscribe(); }
    ~RerouteEvents() override { Unsubscribe(); }
    int32_t OnEvent(uint32_t, CEventPayload*) override {
        const Navigator* navigator = Guidance_GetNavigator();
        maneuverAtSwap.push_back(navigator ? navigator->CurrentManeuverIndex() : -2);
        return 0;
    }
    std::vector<int32_t> maneuverAtSwap;

private:
    static constexpr uint32_t kIds[] = {Navigator::kEventRerouted};
};

// Driving east on Main Street and straight on at B, where the route turns south: once two fixes in a
// row lie off the route, the step re-routes once from BD (installed in that step, state 1, followed afterwards, state 2), the
// swap sends one event 114 with the maneuvers not yet located, and the fix is then located on the new
// route, which runs on through D and E.
TEST_F(NavigatorMapTest, StraightOnAtTheTurnReroutesOnceFromTheLinkDriven) {
    Start();
    RouteToC();
    RerouteEvents events;
    std::vector<int32_t> states;
    int reroutes = 0;
    for (int i = 0; i < 13; ++i) {
        const double share = 0.1 + 0.07 * i; // A..B is 0..0.5 of ABD
        const GeoPoint p = share < 0.5 ? At("AB", share * 2) : At("BD", (share - 0.5) * 2);
        const int32_t flags = Drive(p, 90.0);
        if (flags & Navigator::kRerouteStarted) {
            ++reroutes;
            EXPECT_TRUE(flags & Navigator::kNewRoute);
            EXPECT_EQ(navigator->RerouteStartLink().gridId, int32_t(Ref("BD").gridId));
            EXPECT_EQ(navigator->RerouteStartLink().link, Ref("BD").link);
            EXPECT_EQ(navigator->RerouteState(), Navigator::kRouteInstalled);
            EXPECT_EQ(navigator->MatchState(), 1) << "located on the new route in the same step";
            EXPECT_GE(navigator->CurrentManeuverIndex(), 0);
        }
        if (reroutes) states.push_back(navigator->RerouteState());
    }
    EXPECT_EQ(reroutes, 1);
    ASSERT_EQ(events.maneuverAtSwap.size(), 1u);
    EXPECT_EQ(events.maneuverAtSwap[0], -1);
    ASSERT_GE(states.size(), 2u);
    EXPECT_EQ(states[0], Navigator::kRouteInstalled);
    EXPECT_EQ(states[1], Navigator::kFollowing);
    EXPECT_TRUE(OnRoute("BD"));
    EXPECT_TRUE(OnRoute("DE"));
    EXPECT_EQ(navigator->GetTrip()->GetStop(0)->stop.Grid[0], int32_t(Ref("BD").gridId));
}

// Off-route evidence: a fix the matching left off the route, not on the link remembered after a
// foreseen missed turn, moving faster than a standing vehicle (or standing far off the route), and
// lying off the route beyond the receiver's error: well beyond it (120 m), or, heading away from the
// route's direction, beyond 60 m or three spreads of its dilution, or even nearer but beyond its own
// spread (15 m at least). The near flag then holds the re-route back; without it the second fix in a
// row leaves the route.
TEST_F(NavigatorMapTest, WhatCountsAsLeavingTheRoute) {
    Start();
    RouteToC();
    // BD is 361 m long: a tenth of it lies 36 m from the route (at B), half of it 181 m.
    EXPECT_NEAR(navigator->DistanceToRouteMetres(MatchedFix("BD", 0.1, 30.0)), 36.2, 1.0);
    EXPECT_NEAR(navigator->DistanceToRouteMetres(MatchedFix("BD", 0.5, 30.0)), 180.8, 1.0);
    const struct {
        const char* name;
        double mph;
        bool onRoute;
        int expected;
        double share = 0.45;
        double course = 90.0;
        double hdop = 1.0;
    } cases[] = {{"standing 108 m from the route", 5.0, false, 0, 0.3, 10.0},
                 {"standing 163 m from it", 0.0, false, 1},
                 {"just above the standing speed", 5.1, false, 1},
                 {"marked on the route", 30.0, true, 0},
                 {"13 m from the route, heading away from it", 30.0, false, 0, 0.035, 10.0},
                 {"36 m from it, heading away from it", 30.0, false, 1, 0.1, 10.0},
                 {"36 m from it, heading the route's way", 30.0, false, 0, 0.1, 90.0},
                 {"36 m from it, a receiver that says it is 45 m out", 30.0, false, 0, 0.1, 10.0, 3.0},
                 {"108 m from it, heading the route's way", 30.0, false, 0, 0.3},
                 {"108 m from it, heading away from it", 30.0, false, 1, 0.3, 10.0},
                 {"163 m from it, a receiver that says it is 50 m out", 30.0, false, 0, 0.45, 90.0, 10.0}};
    for (const auto& c : cases) {
        PositionFix fix = MatchedFix("BD", c.share, c.mph);
        fix.course = c.course;
        fix.quality.hdop = c.hdop;
        fix.match.handled = c.onRoute ? 1 : 0;
        EXPECT_EQ(navigator->IsOffRouteEvidence(fix), c.expected) << c.name;
    }
    navigator->RefreshState();
    ASSERT_EQ(navigator->RerouteState(), Navigator::kFollowing);
    PositionFix fix = MatchedFix("BD", 0.4, 30.0);
    EXPECT_EQ(navigator->ProcessPosition(&fix, true, false) & Navigator::kRerouteStarted, 0)
        << "near the maneuver the step keeps to the route";
    EXPECT_EQ(navigator->RerouteCount(), 0);
    EXPECT_EQ(navigator->OffRouteCount(), 1);
    PositionFix second = MatchedFix("BD", 0.45, 30.0);
    EXPECT_NE(navigator->ProcessPosition(&second, false, false) & Navigator::kRerouteStarted, 0)
        << "the second fix in a row leaves the route";
}

// A re-route from X-Y, which leads nowhere, fails; from the same link in the same direction none is
// tried again, the other direction is.
TEST_F(NavigatorMapTest, AFailedRerouteIsNotRepeatedFromTheSameLinkAndDirection) {
    Start();
    RouteToC();
    const int32_t status = navigator->GetDestinationStatus();
    const PositionFix east = MatchedFix("XY", 0.5, 30.0);
    EXPECT_EQ(navigator->StartReroute(east, status, false), Navigator::kRerouteStarted);
    EXPECT_TRUE(navigator->LastRerouteFailed());
    EXPECT_FALSE(navigator->GetTrip()->IsRouted());
    EXPECT_EQ(navigator->StartReroute(MatchedFix("XY", 0.7, 30.0), status, false), 0);
    EXPECT_EQ(navigator->StartReroute(MatchedFix("XY", 0.5, 30.0, false), status, false),
              Navigator::kRerouteStarted);
}

// Stops changed while a re-route ran: the re-routed trip is thrown away, state 0, and the changed trip
// stays in the manager.
TEST_F(NavigatorMapTest, StopsChangedDuringARerouteDiscardItsRoute) {
    Start();
    RouteToC();
    ASSERT_EQ(navigator->StartReroute(MatchedFix("BD", 0.3, 30.0), navigator->GetDestinationStatus(), false),
              Navigator::kRerouteStarted);
    ASSERT_NE(navigator->WorkingTrip(), nullptr);
    ASSERT_TRUE(navigator->WorkingTrip()->IsRouted());
    CTrip* inManager = navigator->GetTrip();
    inManager->AppendStop(StopOn("DE", 0.5));
    EXPECT_EQ(navigator->UpdateRerouteState(navigator->GetDestinationStatus()), Navigator::kNoRoute);
    EXPECT_EQ(navigator->WorkingTrip(), nullptr);
    EXPECT_EQ(navigator->GetTrip(), inManager);
    EXPECT_EQ(navigator->GetTrip()->GetStopCount(), 3);
}

// The maneuvers are searched from the current one on; only a fix already marked on the route is
// looked for again from the first.
TEST_F(NavigatorMapTest, OnlyAFixMarkedOnTheRouteIsSearchedFromTheStart) {
    Start();
    RouteToC();
    const int32_t last = int32_t(navigator->GetTrip()->Directions()->Maneuvers().Count()) - 1;
    ASSERT_GE(last, 1);
    for (const bool marked : {false, true}) {
        SCOPED_TRACE(marked);
        navigator->SetCurrentManeuverIndex(last);
        PositionFix fix = MatchedFix("AB", 0.5, 30.0);
        fix.match.handled = marked ? 1 : 0;
        EXPECT_EQ(navigator->TrackManeuvers(fix), marked ? 1 : 0);
        EXPECT_EQ(navigator->CurrentManeuverIndex(), marked ? 0 : last);
    }
}

// A fix without a good match asks for a server route once the vehicle lies off the route; with no
// messenger to carry the request the route is made on board, once, and the step ends. Beside the route
// a poor match is taken for the receiver's error and the route is followed on.
TEST_F(NavigatorMapTest, AServerRouteWithoutMessengerIsMadeOnBoard) {
    Start();
    RouteToC();
    navigator->RefreshState();
    PositionFix beside = MatchedFix("AB", 0.6, 30.0);
    EXPECT_EQ(navigator->ProcessPosition(&beside, false, true) & Navigator::kRerouteStarted, 0);
    EXPECT_EQ(navigator->OffRouteCount(), 0);
    PositionFix first = MatchedFix("BD", 0.4, 30.0);
    EXPECT_EQ(navigator->ProcessPosition(&first, false, true) & Navigator::kRerouteStarted, 0);
    EXPECT_EQ(navigator->OffRouteCount(), 1);
    PositionFix fix = MatchedFix("BD", 0.5, 30.0);
    const int32_t flags = navigator->ProcessPosition(&fix, false, true);
    EXPECT_TRUE(flags & Navigator::kRerouteStarted);
    EXPECT_TRUE(flags & Navigator::kNewRoute);
    EXPECT_EQ(navigator->RerouteCount(), 1);
    EXPECT_EQ(navigator->RerouteState(), Navigator::kRouteInstalled);
    EXPECT_TRUE(fix.match.handled);
    EXPECT_TRUE(OnRoute("DE"));
}

// The start stop from a place on a link: the percent is held to the link, a slow fix has no
// direction; the maneuver tolerance in kilometres, wider before a major road.
TEST_F(NavigatorMapTest, TheStartStopAndTheTolerance) {
    SetUser("User Settings", "DistUnits", 1);
    Start();
    EXPECT_DOUBLE_EQ(navigator->GetManeuverTolerance(), 0.1609344) << "no directions";
    const MapSetLinkRef ab = Ref("AB");
    navigator->GetTrip()->AppendStop(StopOn("AB", 0.2));
    navigator->SetTripStart(1, 2, int32_t(ab.gridId), ab.link, 12000, 1);
    const StopRecord& start = navigator->GetTrip()->GetStop(0)->stop;
    EXPECT_EQ(start.Percent[0], 10000);
    EXPECT_EQ(start.Direction, 1);
    EXPECT_EQ(start.Show, 0);
    navigator->SetStartFromMatchedFix(MatchedFix("AB", 0.5, 2.0));
    EXPECT_EQ(navigator->GetTrip()->GetStop(0)->stop.Direction, 3);
    navigator->SetStartFromMatchedFix(MatchedFix("AB", 0.2, 30.0));
    navigator->GetTrip()->AppendStop(StopOn("BC", 0.8));
    ASSERT_EQ(navigator->GetTrip()->RunRoute(nullptr, false, false), 0);
    ASSERT_EQ(navigator->GetTrip()->BuildDirections(TripDirections::kGuidanceKind), 1);
    EXPECT_DOUBLE_EQ(navigator->GetManeuverTolerance(), 0.402336) << "the turn onto the class-3 road";
}

// A re-route, whether it finds a route or not, has the guidance map drawn again; its start stop carries
// the road the vehicle is on as its address.
TEST_F(NavigatorMapTest, AReroutesStartStopAndTheMapRedraw) {
    Start();
    RouteToC();
    DirtyPort port;
    Guidance_SetMapPort(&port);
    state->mapId = 4;
    Drive(At("BD", 0.3), 90.0);
    const PositionFix* newest = state->GetLatestPosition();
    ASSERT_NE(newest, nullptr);
    ASSERT_NE(newest->match.gridId, GpsRoadMatch::kNoGrid);
    port.dirty.clear();
    ASSERT_EQ(navigator->StartReroute(*newest, navigator->GetDestinationStatus(), false),
              Navigator::kRerouteStarted);
    EXPECT_EQ(port.dirty, std::vector<int32_t>{4});
    const StopRecord& start = navigator->WorkingTrip()->GetStop(0)->stop;
    EXPECT_EQ(std::u16string(start.Address), u"Main Street");
    port.dirty.clear();
    ASSERT_EQ(navigator->StartReroute(MatchedFix("XY", 0.5, 30.0), navigator->GetDestinationStatus(), false),
              Navigator::kRerouteStarted);
    EXPECT_TRUE(navigator->LastRerouteFailed());
    EXPECT_EQ(port.dirty, std::vector<int32_t>{4}) << "a failed re-route too";
    Guidance_SetMapPort(nullptr);
}

// Recalculating without running the route again: a trip whose route was renewed keeps its route and
// directions and loses only the legs' drawn points; any other trip loses its route.
TEST_F(NavigatorMapTest, RecalculatingKeepsARenewedRoute) {
    Start();
    RouteToC();
    CTrip* trip = navigator->GetTrip();
    for (const bool renewed : {true, false}) {
        SCOPED_TRACE(renewed);
        if (trip->GetLeg(0) == nullptr) {
            ASSERT_EQ(trip->RunRoute(nullptr, false, false), 0);
            ASSERT_EQ(trip->BuildDirections(TripDirections::kGuidanceKind), 1);
        }
        trip->SetGuidanceFlag(renewed);
        RouteLeg* leg = trip->GetLeg(0);
        ASSERT_NE(leg, nullptr);
        const RoutePoint* shape = nullptr;
        const uint32_t count = leg->GetShapePoints(&shape, RouteLeg::kShapePoints);
        ASSERT_GT(count, 1u);
        std::vector<RoutePoint> changed(shape, shape + count);
        changed.back().x += 500; // a new end: the drawer would draw it again
        leg->SetChangedPoints(changed.data(), uint32_t(changed.size()));
        const RoutePoint* before = nullptr;
        ASSERT_GT(leg->GetShapePoints(&before, RouteLeg::kChangedPoints), 0u);
        EXPECT_EQ(navigator->RecalculateRoute(false), 0);
        EXPECT_EQ(trip->GetLeg(0) != nullptr, renewed);
        EXPECT_EQ(trip->Directions() != nullptr, renewed);
        if (renewed) {
            EXPECT_TRUE(OnRoute("BC"));
            const RoutePoint* after = nullptr;
            EXPECT_EQ(trip->GetLeg(0)->GetShapePoints(&after, RouteLeg::kChangedPoints), 0u);
        }
    }
}

// A major road A-B-C that a side street joins at B: level 1 keeps the road as two layer-1 pieces whose
// one core link of layer 2 runs from A to C.
class TwoLayerTest : public NavigatorMapTest {
protected:
    testsupport::MapSketch Sketch() const override {
        testsupport::MapSketch sketch(
            R"(
            A----B----C
                 |
                 D
        )",
            {.metresPerCell = 100, .origin = {7420000, 43730000}, .originLine = 1, .originColumn = 12});
        sketch.Way("ABC", {{"class", "2"}, {"name", "Boulevard"}});
        sketch.Way("BD", {{"class", "6"}});
        return sketch;
    }
};

// The start stop on a layer-1 piece lies on the layer-2 core link at the share of the whole run (imported
// sets hold no layer-1 grids; the sketch set does); a start against the run counts from
// its other end.
TEST_F(TwoLayerTest, AStartOnALayerOnePieceLiesOnItsCoreLink) {
    Start();
    navigator->GetTrip()->AppendStop(StopOn("AB", 0.2));
    const std::vector<MapSetLinkRef> bc = m_map->Links("BC", 1);
    const std::vector<MapSetLinkRef> ab = m_map->Links("AB", 1);
    ASSERT_EQ(bc.size(), 1u);
    ASSERT_EQ(ab.size(), 1u);
    ASSERT_EQ(bc[0].gridId & 0x30000000u, 0x10000000u) << "a layer-1 grid";
    const uint32_t core = (bc[0].gridId & ~0x30000000u) | 0x20000000u;
    const struct {
        MapSetLinkRef piece;
        uint16_t percent;
        int32_t direction;
        int16_t expected;
    } cases[] = {
        {bc[0], 5000, 1, 7500},
        {bc[0], 5000, 0, 2500},
        {ab[0], 0, 1, 0},
        {ab[0], 10000, 1, 5000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.piece.link << " " << c.percent << " " << c.direction);
        // The percent along the piece as stored (a reversed piece counts from its other end).
        const uint16_t along = c.piece.reversed ? uint16_t(10000 - c.percent) : c.percent;
        navigator->SetTripStart(7420000, 43730000, int32_t(c.piece.gridId), c.piece.link, along, c.direction);
        const StopRecord& start = navigator->GetTrip()->GetStop(0)->stop;
        EXPECT_EQ(uint32_t(start.Grid[0]), core);
        EXPECT_EQ(start.Link[0], 0);
        // The pieces' stored lengths are about 500 m each, so the shares lie within 0.5 % of the ideal.
        EXPECT_NEAR(start.Percent[0], c.expected, 50);
    }
}

TEST(NavigatorStartTest, APlaceOnALayerOneLinkOnItsCoreLink) {
    const uint32_t run[] = {100, 200, 100};
    const uint32_t empty[] = {0, 0};
    const struct {
        const uint32_t* lengths;
        uint32_t count, index;
        uint16_t percent;
        int32_t direction;
        uint16_t expected;
    } cases[] = {{run, 3, 1, 5000, 1, 5000}, {run, 3, 1, 5000, 0, 5000}, {run, 3, 0, 2500, 1, 625},
                 {run, 3, 0, 2500, 0, 9375}, {run, 3, 2, 10000, 1, 10000}, {empty, 2, 1, 5000, 1, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(Navigator::CorePercentOfRun(c.lengths, c.count, c.index, c.percent, c.direction), c.expected)
            << c.index << " " << c.percent << " " << c.direction;
}

TEST(NavigatorImminentTest, CloseAndSoonAndATurn) {
    const struct {
        double miles, mph;
        int32_t turn;
        bool expected;
    } cases[] = {{0.15, 90.0, kTurnRight, true},   {0.15, 89.0, kTurnRight, false},
                 {0.16, 200.0, kTurnRight, false}, {0.008, 5.0, kTurnLeft, true},
                 {0.008, 4.9, kTurnLeft, false},    {0.01, 30.0, kTurnStraight, false},
                 {0.01, 30.0, kTurnKeepRight, false}, {0.01, 30.0, kTurnKeepLeft, false},
                 {0.01, 30.0, kTurnAround, true}};
    for (const auto& c : cases)
        EXPECT_EQ(Navigator::IsImminent(c.miles, c.mph, c.turn), c.expected) << c.miles << " " << c.mph << " " << c.turn;
}

// ---- the route cursor ----

TEST(RouteCursorTest, SpeedLeansOnWithTheChange) {
    const struct {
        double previous, newest, expected;
    } cases[] = {{10.0, 20.0, 25.0}, {3.0, 6.0, 7.5}, {6.0, 0.5, 1.0}};
    for (const auto& c : cases) {
        PositionFix previous, newest;
        previous.speed = c.previous;
        newest.speed = c.newest;
        EXPECT_DOUBLE_EQ(GuidanceState::PredictedSpeed(newest, &previous), c.expected) << c.previous;
    }
    PositionFix lone;
    lone.speed = 0.4;
    EXPECT_DOUBLE_EQ(GuidanceState::PredictedSpeed(lone, nullptr), 0.4);
}

TEST(RouteCursorTest, TheHeadingSweepsInItsTime) {
    // The state's settings start the data-set search, which sleeps between its tries: it must be
    // done on the real clock, or it would wait for ever on the fake one.
    if (DataSetInfo* data = ConfigModule::Instance().GetDataSetInfo()) (void)data->DataState();
    testsupport::FakeClock clock(10000);
    GuidanceState state;
    for (const bool clamp : {false, true}) {
        SCOPED_TRACE(clamp);
        const uint32_t duration = clamp ? 733 : 850;
        state.cursor.course = 0.0;
        state.headingFrom = 0.0;
        state.headingTo = 90.0;
        state.headingStartTick = clock.NowMs();
        clock.Advance(duration - 1);
        state.AnimateHeading(clamp);
        EXPECT_LT(state.cursor.match.heading, 90.0);
        if (clamp) {
            EXPECT_GT(state.cursor.match.heading, 70.0) << "the sweep starts 20 degrees before";
        }
        clock.Advance(1);
        state.cursor.course = state.cursor.match.heading;
        state.AnimateHeading(clamp);
        EXPECT_EQ(state.cursor.match.heading, 90.0);
        EXPECT_EQ(state.headingStartTick, 0u);
    }
}

// Between fixes the cursor runs on along the route: a fix too old gives no prediction unless forced;
// at 20 mph the cursor turns the corner at B onto the route, at 40 mph it waits at B.
TEST_F(NavigatorMapTest, TheCursorRunsOnAlongTheRoute) {
    testsupport::FakeClock clock(100000);
    SetUser("GPS", "UseExtrapolation", 1);
    Start();
    RouteToC();
    const GeoPoint b = m_sketch->Point('B');
    const struct {
        double mph;
        bool turns;
    } cases[] = {{20.0, true}, {40.0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mph);
        state->ResetPositions();
        // Two fixes 10 m before B, heading east: the cursor runs 1 s after the fix plus the 1 s
        // look-ahead, 18 m at 20 mph, 36 m at 40.
        for (int i = 0; i < 2; ++i) {
            const PositionFix fix = MatchedFix("AB", 0.98, c.mph);
            state->positions.Push(&fix);
        }
        PositionFix* newest = const_cast<PositionFix*>(state->GetLatestPosition());
        newest->match.handled = 1;
        SetRoadMatchScore(newest->match, 1.0f);
        state->cursor = *newest;
        state->headingFrom = state->headingTo = 90.0;
        state->lastFixTick = clock.NowMs();
        navigator->TrackManeuvers(*newest);
        clock.Advance(1000);
        const PositionFix* cursor = state->UpdateRouteProgress(true, false);
        ASSERT_NE(cursor, nullptr);
        if (c.turns) {
            EXPECT_LT(cursor->y, b.y) << "on South Road";
            EXPECT_NEAR(cursor->x, b.x, 5);
        } else {
            EXPECT_EQ(cursor->x, b.x);
            EXPECT_EQ(cursor->y, b.y);
        }
    }
    clock.Advance(GuidanceState::kMaxExtrapolationAge + 1);
    EXPECT_EQ(state->UpdateRouteProgress(true, false), nullptr) << "too old";
    EXPECT_NE(state->UpdateRouteProgress(true, true), nullptr) << "forced";
}

} // namespace

namespace {

using namespace guidancetest;

std::string Sentence(const std::string& body) {
    unsigned sum = 0;
    for (char c : body)
        sum ^= static_cast<unsigned char>(c);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
    return "$" + body + tail;
}

// degrees and minutes, as an RMC writes them (micro-degrees in, east and north only)
std::string Minutes(int32_t micro, int degreeDigits) {
    const int32_t degrees = micro / 1000000;
    const double minutes = (micro - degrees * 1000000) * 60.0 / 1e6;
    char text[32];
    std::snprintf(text, sizeof text, "%0*d%07.4f", degreeDigits, int(degrees), minutes);
    return text;
}

// A receiver that loses its position while a trip waits without a route: the trip is routed from the
// last known position, snapped to the road beside it.
TEST_F(NavigatorMapTest, AnRmcWithoutPositionRoutesFromTheLastKnownPlace) {
    Start();
    CTrip* trip = navigator->GetTrip();
    trip->AppendStop(StopOn("AB", 0.2));
    trip->AppendStop(StopOn("BC", 0.8));
    ASSERT_FALSE(trip->IsRouted());
    const GeoPoint p = At("AB", 0.5);
    const std::string rmc = Sentence("GPRMC,100000,A," + Minutes(p.y, 2) + ",N," + Minutes(p.x, 3) +
                                     ",E,020.0,090.0,010101,,");
    const std::string gsa = Sentence("GPGSA,A,3,,,,,,,,,,,,,1.71,0.97,1.41");
    GPSData::Instance().FeedSentence(gsa.c_str(), int32_t(gsa.size()));
    GPSData::Instance().FeedSentence(rmc.c_str(), int32_t(rmc.size()));
    const std::string lost = Sentence("GPRMC,100001,V,,,,,,,010101,,");
    GPSData::Instance().FeedSentence(lost.c_str(), int32_t(lost.size()));
    GpsManager* manager = Guidance_GetGpsManager();
    ASSERT_NE(manager, nullptr);
    uint32_t flags = GPSFIX_RMC_NO_POSITION;
    manager->ProcessPosition(&flags);
    ASSERT_TRUE(navigator->GetTrip()->IsRouted());
    EXPECT_TRUE(OnRoute("BC"));
}

} // namespace
