// The directions of routed trips: legs of sketch links turned into the maneuver list, the stops that
// end maneuvers, the rebuild after a re-route that keeps the tail's maneuvers, the lists of the kinds,
// the display unit, and the truck access pass on lists stated maneuver by maneuver.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "DirectionsFixture.h"
#include "trip/TripOptions.h"
#include "trip/directions/ManeuverText.h"
#include "trip/route/TurnCodes.h"

using namespace directionstest;
using testsupport::MapSketch;

namespace {

// Main Street runs east through D, Oak Road south from D through E, Elm Lane east from E; every turn
// is made at a junction and no stretch is short.
const char* const kStreets = R"(
A----B----C----D----G
               |
               |
               E----F
               |
               H
)";

class DirectionsBuildTest : public DirectionsTest {
protected:
    void SetUp() override {
        m_sketch.Way("ABCDG", {{"class", "4"}, {"name", "Main Street"}});
        m_sketch.Way("DEH", {{"class", "4"}, {"name", "Oak Road"}});
        m_sketch.Way("EF", {{"class", "4"}, {"name", "Elm Lane"}});
        Install(m_sketch);
    }

    MapSketch m_sketch{kStreets, {.metresPerCell = 400}};

    static std::vector<const Maneuver*> All(const ManeuverList& list) {
        std::vector<const Maneuver*> out;
        for (uint32_t i = 0; i < list.Count(); ++i)
            out.push_back(list.GetAt(i));
        return out;
    }
};

} // namespace

TEST_F(DirectionsBuildTest, ATripOfOneStopHasNoLegsAndNoDirections) {
    CTrip trip(0);
    trip.AppendStop(StopOn(Segments({"AB"}).front()));
    EXPECT_EQ(trip.BuildDirections(0), 0) << "not routed";
    trip.SetRouted(true);
    // The list is empty, so the directions' formatter makes no lines: there are no directions.
    EXPECT_EQ(trip.BuildDirections(0), 0);
    EXPECT_EQ(trip.Directions(), nullptr);
    EXPECT_FALSE(trip.DirectionsBuilt(0));
    // A condensed kind is not formatted: its empty list stands.
    ASSERT_EQ(trip.BuildDirections(2), 1);
    ASSERT_NE(trip.Directions(), nullptr);
    EXPECT_EQ(trip.Directions()->Maneuvers().Count(), 0u);
}

TEST_F(DirectionsBuildTest, AShownStopEndsAManeuverAndAPassThroughStopDoesNot) {
    struct Case {
        bool shown;
        uint32_t maneuvers;
    };
    for (const Case c : {Case{true, 2}, Case{false, 1}}) {
        SCOPED_TRACE(c.shown ? "shown" : "pass-through");
        auto trip = MakeTrip({Segments({"AB", "BC"}), Segments({"CD"})}, {c.shown});
        ASSERT_EQ(trip->BuildDirections(0), 1);
        const ManeuverList& list = trip->Directions()->Maneuvers();
        ASSERT_EQ(list.Count(), c.maneuvers);
        const Maneuver* last = list.GetAt(list.Count() - 1);
        EXPECT_EQ(Text(last->name), u"Main Street");
        EXPECT_EQ(last->legIndex, 1);
        EXPECT_EQ(last->stopNumber, c.shown ? 2 : 1) << "stops count only when shown";
        EXPECT_EQ(last->links.Count(), c.shown ? 1u : 3u);
        if (c.shown) {
            EXPECT_EQ(list.GetAt(0)->stopNumber, 1);
        }
        EXPECT_EQ(trip->GetLeg(0)->directionsStale, 0);
        EXPECT_EQ(trip->GetLeg(1)->directionsStale, 0);
    }
}

TEST_F(DirectionsBuildTest, ARoundTripOfThreeStopsHasThreeLegsToTheLastStopNumber) {
    const std::vector<RouteSegment> out = Segments({"AB", "BC"});
    const std::vector<RouteSegment> on = Segments({"CD", "DE"});
    const std::vector<RouteSegment> back = Segments({"ED", "DC", "CB", "BA"});
    CTrip trip(0);
    trip.SetOption(TripOption::kRoundTrip, 1);
    trip.AppendStop(StopOn(out.front()));
    trip.AppendStop(StopOn(out.back()));
    trip.AppendStop(StopOn(on.back()));
    ASSERT_EQ(trip.GetLegCount(), 3);
    SetLeg(trip, 0, out);
    SetLeg(trip, 1, on);
    RouteLeg* last = HeapNew<RouteLeg>(&trip.GetStop(2)->stop, &trip.GetStop(0)->stop);
    for (const RouteSegment& s : back)
        last->AppendSegment(s, false);
    ASSERT_EQ(trip.SetLeg(2, last), 1);
    trip.SetRouted(true);
    ASSERT_EQ(trip.BuildDirections(0), 1);
    const ManeuverList& list = trip.Directions()->Maneuvers();
    ASSERT_GT(list.Count(), 0u);
    EXPECT_EQ(list.GetAt(list.Count() - 1)->stopNumber, 3);
    EXPECT_EQ(list.GetAt(list.Count() - 1)->legIndex, 2);
}

TEST_F(DirectionsBuildTest, AReRouteOfTheFirstLegKeepsTheSecondLegsTailManeuvers) {
    auto trip = MakeTrip({Segments({"AB", "BC"}), Segments({"CD", "DE", "EF"})});
    TripDirections* directions = trip->GetDirections();
    ASSERT_NE(directions, nullptr);
    ASSERT_EQ(directions->BuildManeuvers(), 1);
    ManeuverList& list = directions->Maneuvers();
    const std::vector<const Maneuver*> before = All(list);
    const Maneuver* oak = before[before.size() - 2];
    const Maneuver* elm = before.back();
    ASSERT_EQ(Text(oak->name), u"Oak Road");
    const int16_t oakFirst = oak->firstSegment;
    const int16_t elmFirst = elm->firstSegment;

    // The vehicle left the route: leg 0 now starts at B.
    SetLeg(*trip, 0, Segments({"BC"}));
    ASSERT_EQ(trip->GetLeg(0)->directionsStale, 1);
    ASSERT_EQ(directions->BuildManeuvers(), 1);

    const std::vector<const Maneuver*> after = All(list);
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(after[after.size() - 2], oak) << "the same objects";
    EXPECT_EQ(after.back(), elm);
    EXPECT_EQ(oak->firstSegment, oakFirst) << "segment indexes count within their unchanged leg";
    EXPECT_EQ(elm->firstSegment, elmFirst);
    EXPECT_EQ(elm->stopNumber, 2);
    EXPECT_EQ(list.GetAt(0)->links.Count(), 1u) << "the head was analysed again";
    const Maneuver* secondLegMain = after[after.size() - 3];
    EXPECT_EQ(Text(secondLegMain->name), u"Main Street");
    EXPECT_EQ(secondLegMain->legIndex, 1);
    EXPECT_DOUBLE_EQ(elm->legDistance, secondLegMain->distance + oak->distance + elm->distance)
        << "the kept maneuvers' totals follow the new head";
}

// The re-route changed the start of the only leg: the kept tail's maneuvers are renumbered to where
// their segments now stand in the leg, as a full build of the new leg numbers them.
TEST_F(DirectionsBuildTest, AReRouteWithinTheLegRenumbersTheKeptTailAfterTheNewHead) {
    struct Case {
        const char* name;
        std::vector<std::string> before;
        std::vector<std::string> after;
    };
    const Case cases[] = {
        {"longer head", {"CD", "DE", "EF"}, {"AB", "BC", "CD", "DE", "EF"}},
        {"shorter head", {"AB", "BC", "CD", "DE", "EF"}, {"CD", "DE", "EF"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto trip = MakeTrip({Segments(c.before)});
        TripDirections* directions = trip->GetDirections();
        ASSERT_EQ(directions->BuildManeuvers(), 1);
        ManeuverList& list = directions->Maneuvers();
        const std::vector<const Maneuver*> before = All(list);
        ASSERT_EQ(before.size(), 3u);

        // Searched again from the same end (a backward search keeps its root), the leg is not stale.
        SetLeg(*trip, 0, Segments(c.after));
        trip->GetLeg(0)->directionsStale = 0;
        ASSERT_EQ(directions->BuildManeuvers(), 1);
        const std::vector<const Maneuver*> after = All(list);
        auto fresh = MakeTrip({Segments(c.after)});
        ASSERT_EQ(fresh->GetDirections()->BuildManeuvers(), 1);
        const ManeuverList& whole = fresh->Directions()->Maneuvers();
        ASSERT_EQ(after.size(), whole.Count());
        EXPECT_EQ(after.back(), before.back()) << "the tail was kept, not built again";
        for (uint32_t i = 0; i < whole.Count(); ++i) {
            EXPECT_EQ(after[i]->firstSegment, whole.GetAt(i)->firstSegment) << "maneuver " << i;
            EXPECT_EQ(after[i]->lastSegment, whole.GetAt(i)->lastSegment) << "maneuver " << i;
        }
        const Maneuver* elm = after.back();
        ASSERT_EQ(Text(elm->name), u"Elm Lane");
        EXPECT_EQ(elm->firstSegment, int16_t(c.after.size() - 1)) << "EF is the leg's last segment";
    }
}

TEST_F(DirectionsBuildTest, AFullRebuildOrAChangedTailBuildsEverythingAgain) {
    auto trip = MakeTrip({Segments({"AB", "BC"}), Segments({"CD", "DE", "EF"})});
    TripDirections* directions = trip->GetDirections();
    ASSERT_EQ(directions->BuildManeuvers(), 1);
    const uint32_t count = directions->Maneuvers().Count();
    // The destination moved: the tail no longer matches.
    SetLeg(*trip, 1, Segments({"CD", "DE"}));
    int32_t segment = 0, leg = 0, index = 0;
    EXPECT_EQ(directions->FindReusableTail(directions->Maneuvers(), &segment, &leg, &index), -1);
    EXPECT_EQ(segment, TripDirections::kNoIndex);
    ASSERT_EQ(directions->BuildManeuvers(), 1);
    EXPECT_EQ(directions->Maneuvers().Count(), count - 1);
    EXPECT_EQ(Text(directions->Maneuvers().GetAt(count - 2)->name), u"Oak Road");
}

TEST_F(DirectionsBuildTest, ACondensedKindLeavesGuidancesListInPlace) {
    auto trip = MakeTrip({Segments({"AB", "BC", "CD", "DE"})});
    ASSERT_EQ(trip->BuildDirections(0), 1);
    TripDirections* directions = trip->Directions();
    const Maneuver* first = directions->Maneuvers().GetAt(0);
    const uint32_t count = directions->Maneuvers().Count();

    ASSERT_EQ(trip->BuildDirections(TripDirections::kCondensedKind), 1);
    ASSERT_EQ(trip->Directions(), directions) << "the directions were not dropped";
    EXPECT_TRUE(trip->DirectionsBuilt(0));
    EXPECT_TRUE(trip->DirectionsBuilt(TripDirections::kCondensedKind));
    EXPECT_EQ(directions->Maneuvers().GetAt(0), first);
    EXPECT_EQ(directions->Maneuvers().Count(), count);
    EXPECT_EQ(directions->Maneuvers().condensed, 0);
    ASSERT_NE(directions->CondensedManeuvers(), nullptr);
    EXPECT_EQ(directions->CondensedManeuvers()->condensed, 1);
    EXPECT_GT(directions->CondensedManeuvers()->Count(), 0u);
}

// Guidance's list built, the condensed list built after it, then guidance's list rebuilt after a
// re-route of the first leg: its totals are those of a fresh full build, breaks and waits included.
TEST_F(DirectionsBuildTest, AnIncrementalRebuildTotalsAsAFullBuildWhateverWasBuiltBetween) {
    // A break every 200 thousandths of an hour; the 200 of the wait at the first stop, on duty, bring
    // one due as the second leg begins, before and after the re-route, and the driving after it stays
    // short of the next (so the re-analysed head and the kept tail cut the same maneuvers).
    const auto options = [](CTrip& trip) {
        trip.SetOption(TripOption::kBreakTime, 12);
        trip.SetOption(TripOption::kBreakWaitTime, 1);
        trip.SetOption(TripOption::kBorderWaitTime, 5);
        trip.GetStop(1)->Time = 12;
        trip.GetStop(1)->OnDuty = 1;
    };
    auto trip = MakeTrip({Segments({"AB", "BC"}), Segments({"CD", "DE", "EF"})});
    options(*trip);
    TripDirections* directions = trip->GetDirections();
    ASSERT_EQ(directions->BuildManeuvers(), 1);
    ASSERT_EQ(trip->BuildDirections(TripDirections::kCondensedKind), 1);
    SetLeg(*trip, 0, Segments({"BC"}));
    ASSERT_EQ(directions->BuildManeuvers(), 1);

    auto fresh = MakeTrip({Segments({"BC"}), Segments({"CD", "DE", "EF"})});
    options(*fresh);
    ASSERT_EQ(fresh->GetDirections()->BuildManeuvers(), 1);
    const ManeuverList& rebuilt = directions->Maneuvers();
    const ManeuverList& whole = fresh->Directions()->Maneuvers();
    ASSERT_EQ(rebuilt.Count(), whole.Count());
    for (uint32_t i = 0; i < whole.Count(); ++i) {
        EXPECT_DOUBLE_EQ(rebuilt.GetAt(i)->tripTime, whole.GetAt(i)->tripTime) << "maneuver " << i;
        EXPECT_DOUBLE_EQ(rebuilt.GetAt(i)->legTime, whole.GetAt(i)->legTime) << "maneuver " << i;
        EXPECT_DOUBLE_EQ(rebuilt.GetAt(i)->tripDistance, whole.GetAt(i)->tripDistance) << "maneuver " << i;
    }
    EXPECT_GT(whole.GetAt(whole.Count() - 1)->tripTime, whole.GetAt(whole.Count() - 1)->legTime + 200)
        << "the wait and the break count in the trip's time";
}

TEST_F(DirectionsBuildTest, AListFromAnOutsideRouteServesEveryKindOfAnUnroutedTrip) {
    CTrip trip(0);
    trip.AppendStop(StopOn(Segments({"AB"}).front()));
    trip.AppendStop(StopOn(Segments({"BC"}).front()));
    ManeuverList& list = trip.GetDirections()->Maneuvers();
    Maneuver* loaded = HeapNew<Maneuver>();
    list.Append(loaded);
    list.built = 1;
    for (int32_t kind : {TripDirections::kCondensedKind, 0}) {
        ASSERT_EQ(trip.BuildDirections(kind), 1) << kind;
        ASSERT_EQ(list.Count(), 1u);
        EXPECT_EQ(list.GetAt(0), loaded);
    }
    EXPECT_EQ(trip.Directions()->CondensedManeuvers(), nullptr);
}

TEST_F(DirectionsBuildTest, KilometresAreMilesTimesTheMileInKilometres) {
    auto miles = MakeTrip({Segments({"AB", "BC", "CD", "DE"})});
    ASSERT_EQ(miles->BuildDirections(0), 1);
    Config_SetUserInt("User Settings", "DistUnits", 1);
    auto kilometres = MakeTrip({Segments({"AB", "BC", "CD", "DE"})});
    ASSERT_EQ(kilometres->BuildDirections(0), 1);
    Config_SetUserInt("User Settings", "DistUnits", 0);
    const ManeuverList& m = miles->Directions()->Maneuvers();
    const ManeuverList& k = kilometres->Directions()->Maneuvers();
    ASSERT_EQ(m.Count(), k.Count());
    for (uint32_t i = 0; i < m.Count(); ++i) {
        EXPECT_EQ(k.GetAt(i)->distance, std::lround(m.GetAt(i)->distance * 1.609344)) << i;
        EXPECT_NEAR(k.GetAt(i)->legDistance, m.GetAt(i)->legDistance * 1.609344, 1.0) << i;
    }
}

// ---- the access pass, on lists stated maneuver by maneuver ----

namespace {

struct Stretch {
    double legDistance;
    uint32_t truckFlags;
    int32_t accessDistance;
    int32_t stopNumber;
};

std::unique_ptr<ManeuverList> ListOf(const std::vector<Stretch>& stretches) {
    auto list = std::make_unique<ManeuverList>(nullptr);
    for (const Stretch& s : stretches) {
        Maneuver* m = HeapNew<Maneuver>();
        m->legDistance = s.legDistance;
        m->truckFlags = s.truckFlags;
        if (s.truckFlags) m->reasons = ManeuverReason::kTruckState;
        m->accessDistance = s.accessDistance;
        m->stopNumber = s.stopNumber;
        list->Append(m);
    }
    return list;
}

} // namespace

TEST(DirectionsAccessPass, AStretchWithinTheAccessDistanceOfADesignatedRoadIsForgiven) {
    struct Case {
        const char* what;
        int32_t access;
        bool forgiven;
    };
    // 5 units from the start to a designated road.
    for (const Case c : {Case{"8 units of access", 8000, true}, Case{"4 units of access", 4000, false},
                         Case{"exactly 5", 5000, true}}) {
        SCOPED_TRACE(c.what);
        auto list = ListOf({{5000, TruckFlag::kNot53Foot, -1, -1},
                            {9000, 0, c.access, -1},
                            {60000, 0, -1, 1}});
        TripDirections::RunAccessPass(*list);
        EXPECT_EQ(list->GetAt(0)->truckFlags, c.forgiven ? 0u : TruckFlag::kNot53Foot);
        EXPECT_EQ(list->GetAt(0)->reasons, c.forgiven ? 0u : ManeuverReason::kTruckState);
    }
}

TEST(DirectionsAccessPass, TheStretchToTheDestinationIsMeasuredFromIt) {
    for (const auto& [access, forgiven] : {std::pair{8000, true}, std::pair{4000, false}}) {
        SCOPED_TRACE(access);
        // A designated road ends 5 units before the destination; the truck bits also keep other bits.
        auto list = ListOf({{3000, 0, -1, -1},
                            {55000, 0, access, -1},
                            {60000, TruckFlag::kNotNationalNetwork | TruckFlag::kHeight, -1, 1}});
        TripDirections::RunAccessPass(*list);
        EXPECT_EQ(list->GetAt(2)->truckFlags,
                  forgiven ? TruckFlag::kHeight : TruckFlag::kNotNationalNetwork | TruckFlag::kHeight);
        EXPECT_EQ(list->GetAt(2)->reasons, ManeuverReason::kTruckState) << "other restrictions remain";
    }
}

TEST(DirectionsAccessPass, EveryStopRangeCountsFromItsOwnStop) {
    // The second range starts after a leg of 60 units; its designated road lies 3 units on.
    auto list = ListOf({{10000, 0, -1, -1},
                        {60000, 0, -1, 1},
                        {3000, TruckFlag::kNot53Foot, -1, -1},
                        {9000, 0, 4000, -1},
                        {70000, 0, -1, 2}});
    TripDirections::RunAccessPass(*list);
    EXPECT_EQ(list->GetAt(2)->truckFlags, 0u);
}

TEST(DirectionsAccessPass, NothingBeyondTwentyUnitsOrPastAStopIsForgiven) {
    // The designated road lies beyond the reach of 20 units, and one behind the first stop.
    auto list = ListOf({{21000, TruckFlag::kNot53Foot, -1, -1},
                        {22000, 0, 90000, -1},
                        {45000, TruckFlag::kNot53Foot, -1, 1},
                        {1000, 0, 90000, -1},
                        {70000, 0, -1, 2}});
    TripDirections::RunAccessPass(*list);
    EXPECT_EQ(list->GetAt(0)->truckFlags, TruckFlag::kNot53Foot);
    EXPECT_EQ(list->GetAt(2)->truckFlags, TruckFlag::kNot53Foot);
}

TEST(DirectionsTime, HoursAndMinutesRoundAndCarry) {
    struct Case {
        double hours;
        int32_t h, m;
    };
    for (const Case c : {Case{0.5, 0, 30}, Case{1.9999, 2, 0}, Case{2.0, 2, 0}, Case{1.25, 1, 15},
                         Case{0.0, 0, 0}}) {
        int32_t h = -1, m = -1;
        HoursToHoursMinutes(c.hours, &h, &m);
        EXPECT_EQ(h, c.h) << c.hours;
        EXPECT_EQ(m, c.m) << c.hours;
    }
}

TEST_F(DirectionsBuildTest, ALegsManeuversReadAsLinesOfTurnRoadDistanceAndTime) {
    auto trip = MakeTrip({Segments({"AB", "BC"}), Segments({"CD", "DE", "EF"})});
    ASSERT_EQ(trip->BuildDirections(0), 1);
    const ManeuverList& list = trip->Directions()->Maneuvers();
    CWideString text;
    ASSERT_EQ(ManeuverText_FormatLeg(list, 1, false, nullptr, text), 3);
    const std::u16string lines(text.GetBuffer());
    const size_t oak = lines.find(u"Oak Road");
    ASSERT_NE(oak, std::u16string::npos) << std::string(lines.begin(), lines.end());
    EXPECT_EQ(lines.find(u"Start Main Street"), 0u) << "the leg's first maneuver has no turn";
    EXPECT_NE(lines.find(u" mi  0:0"), std::u16string::npos);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), u'\n'), 3);
    CWideString none;
    EXPECT_EQ(ManeuverText_FormatLeg(list, 5, true, nullptr, none), 0);
    EXPECT_TRUE(none.IsEmpty());
}

TEST(ManeuverTextTest, ARoundaboutLineNamesItsExitAndOtherLinesDoNot) {
    ManeuverList list(nullptr);
    const struct {
        uint8_t form;
        uint8_t exit;
        const char16_t* name;
    } rows[] = {{1, 3, u"Ring"}, {4, 2, u"Circus"}, {0, 2, u"High Street"}, {1, 0, u"Square"}};
    for (const auto& r : rows) {
        Maneuver* m = HeapNew<Maneuver>();
        m->Init();
        m->legIndex = 0;
        m->linkForm = r.form;
        m->roundaboutExit = r.exit;
        std::u16string(r.name).copy(m->name, Maneuver::kNameUnits - 1);
        list.Append(m);
    }
    CWideString text;
    ASSERT_EQ(ManeuverText_FormatLeg(list, 0, true, nullptr, text), 4);
    const std::u16string lines(text.GetBuffer());
    EXPECT_NE(lines.find(u"Ring, exit 3  "), std::u16string::npos);
    EXPECT_NE(lines.find(u"Circus, exit 2  "), std::u16string::npos);
    EXPECT_EQ(lines.find(u"High Street, exit"), std::u16string::npos);
    EXPECT_EQ(lines.find(u"Square, exit"), std::u16string::npos);
}

namespace {

struct GroupRow {
    uint32_t reasons;
    uint8_t roadClass;
    uint8_t form;
    int32_t distance;
    const char16_t* name;
    uint8_t turnCode = 0;
};

void FillList(ManeuverList& list, std::initializer_list<GroupRow> rows) {
    for (const GroupRow& r : rows) {
        Maneuver* m = HeapNew<Maneuver>();
        m->Init();
        m->legIndex = 0;
        m->reasons = r.reasons;
        m->roadClass = r.roadClass;
        m->linkForm = r.form;
        m->distance = r.distance;
        m->turnCode = r.turnCode;
        std::u16string(r.name).copy(m->name, Maneuver::kNameUnits - 1);
        list.Append(m);
    }
}

} // namespace

// The road a ramp or roundabout leads onto is driven under its instruction; a change of state or toll
// alone is no instruction; everything else begins one.
TEST(ManeuverGroupTest, TheRoadARampOrRoundaboutLeadsOntoBelongsToIt) {
    using namespace ManeuverReason;
    ManeuverList list(nullptr);
    FillList(list, {
                       {0, 8, 0, 100, u"High Street"},                             // 0 the first
                       {kState, 8, 0, 100, u"High Street"},                        // 1 a new state only
                       {kLinkForm | kRamp, 4, 1, 12, u"Ring"},                     // 2 a roundabout entered
                       {kLinkForm | kRamp | kStreetName, 4, 0, 300, u"Exit Road"}, // 3 its exit road
                       {kRamp, 7, 0, 50, u"Ramp"},                          // 4 a ramp after a plain road
                       {kRamp, 7, 0, 40, u"Ramp"},                          // 5 the ramp going on
                       {kRamp | kStreetName, 1, 0, 900, u"A7"},             // 6 the motorway it joins
                       {kJunction | kStreetName, 8, 0, 80, u"Side Street"}, // 7 a turn
                   });
    const bool expected[] = {true, false, true, false, true, false, false, true};
    for (uint32_t i = 0; i < list.Count(); ++i)
        EXPECT_EQ(list.StartsGroup(i), expected[i]) << "maneuver " << i;
    EXPECT_FALSE(list.StartsGroup(list.Count()));

    CWideString text;
    ASSERT_EQ(ManeuverText_FormatLeg(list, 0, false, nullptr, text), 4);
    const std::u16string lines(text.GetBuffer());
    EXPECT_NE(lines.find(u"Ring onto Exit Road  0.31 mi"), std::u16string::npos)
        << std::string(lines.begin(), lines.end());
    EXPECT_NE(lines.find(u"Ramp onto A7  0.99 mi"), std::u16string::npos);
    EXPECT_NE(lines.find(u"Start High Street  0.20 mi"), std::u16string::npos);
}

// A roundabout's exit link meets its road a few metres on, at a fork with the link into the ring: going
// on along the road there by a keep or straight ahead is still the roundabout's instruction; a turn, or
// a keep after a long exit piece, is one of its own.
TEST(ManeuverGroupTest, TheForkWhereARoundaboutsExitMeetsItsRoadBelongsToTheRoundabout) {
    using namespace ManeuverReason;
    ManeuverList list(nullptr);
    FillList(list, {
                       {0, 8, 0, 100, u"High Street"},                                       // 0
                       {kLinkForm | kRamp, 6, 1, 30, u"Ring"},                               // 1 a roundabout
                       {kLinkForm | kRamp | kStreetName, 6, 0, 30, u"Drin"},                 // 2 its exit link
                       {kJunction, 6, 0, 600, u"Drin", kTurnKeepRight},                      // 3 the fork on Drin
                       {kLinkForm | kRamp, 6, 1, 30, u"Ring"},                               // 4 another
                       {kLinkForm | kRamp | kStreetName, 6, 0, 30, u"Drin"},                 // 5 its exit link
                       {kJunction, 6, 0, 200, u"Drin", kTurnRight},                          // 6 a turn
                       {kLinkForm | kRamp, 6, 1, 30, u"Ring"},                               // 7 another
                       {kLinkForm | kRamp | kStreetName, 6, 0, 400, u"Drin"},                // 8 a long exit
                       {kJunction, 6, 0, 200, u"Drin", kTurnKeepLeft},                       // 9 a keep on it
                       {kLinkForm | kRamp, 6, 1, 30, u"Ring"},                               // 10 another
                       {kLinkForm | kRamp | kStreetName, 6, 0, 30, u"Drin"},                 // 11 its exit link
                       {kJunction | kStreetName, 6, 0, 200, u"Other Road", kTurnKeepLeft}, // 12 another road
                   });
    const bool expected[] = {true, true, false, false, true, false, true, true, false, true, true, false, true};
    for (uint32_t i = 0; i < list.Count(); ++i)
        EXPECT_EQ(list.StartsGroup(i), expected[i]) << "maneuver " << i;
}
