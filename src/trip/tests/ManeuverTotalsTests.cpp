// The maneuvers' running totals with stop, border and driver-break times, a route received as
// "Segments" records, and the vehicle's place along a list (the rest of a maneuver, the distances
// ahead), on lists and legs stated maneuver by maneuver.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dqorutil/CHeap.h"
#include "dqorutil/StopRecord.h"
#include "grid/GridBytes.h"
#include "trip/CTrip.h"
#include "trip/TripOptions.h"
#include "trip/TripStop.h"
#include "trip/directions/ManeuverList.h"
#include "trip/route/RouteLeg.h"
#include "KeptModules.h"
#include "TripFixture.h"

namespace {

using directionstest::KeepModulesUp;

// Thousandths of an hour in a minute.
constexpr double kPerMinute = 1000.0 / 60.0;

struct Stated {
    int16_t leg;
    double time;
    int32_t distance;
    uint32_t reasons = 0;
    uint8_t roadClass = 4;
};

Maneuver* NewManeuver(const Stated& s) {
    Maneuver* m = HeapNew<Maneuver>();
    m->Init();
    m->legIndex = s.leg;
    m->time = s.time;
    m->distance = s.distance;
    m->reasons = s.reasons;
    m->roadClass = s.roadClass;
    return m;
}

// A trip of `stops` stops (legs between them, none routed), its options as given.
std::unique_ptr<CTrip> TripOf(int stops, const std::vector<std::pair<int32_t, int32_t>>& options) {
    auto trip = std::make_unique<CTrip>(0);
    for (int i = 0; i < stops; ++i) {
        StopRecord r;
        ResetStopRecord(&r);
        r.Latitude = 1000 * i;
        trip->AppendStop(r);
    }
    for (const auto& [id, value] : options)
        trip->SetOption(id, value);
    for (int i = 0; i < stops; ++i)
        trip->GetStop(i)->Time = 0;
    return trip;
}

// A settings store of the test's own (the distance unit is read at the call).
class ManeuverTotalsTest : public triptest::TripTest {
protected:
    ManeuverTotalsTest() { KeepModulesUp(); }
};

// Each case states a list and what the totals come to; times in thousandths of an hour.
TEST_F(ManeuverTotalsTest, StopBorderAndBreakTimesAddUpAsTheRulesSay) {
    using namespace TripOption;
    using namespace ManeuverReason;
    struct Case {
        const char* what;
        std::vector<std::pair<int32_t, int32_t>> options;
        std::vector<std::pair<int32_t, int32_t>> stopTimes; // {stop, minutes}; on duty unless negative
        std::vector<Stated> maneuvers;
        std::vector<double> tripTimes, legTimes;
        std::vector<double> tripDistances = {};
    } cases[] = {
        {"five hours of leg 0 without a break maneuver: one break at leg 1, in the trip time only",
         {{kBreakTime, 240}, {kBreakWaitTime, 30}, {kFirstStop, 0}},
         {},
         {{0, 5000, 100}, {1, 100, 10}},
         {5000, 5600},
         {5000, 100}},
        {"a break maneuver takes the wait and starts the clock again",
         {{kBreakTime, 240}, {kBreakWaitTime, 30}, {kFirstStop, 0}},
         {},
         {{0, 4000, 100}, {0, 1000, 50, kAfterBreak}, {1, 100, 10}},
         {4000, 5500, 5600},
         {4000, 5500, 100}},
        {"no break time: no break however long the drive",
         {{kBreakTime, 0}, {kBreakWaitTime, 30}, {kFirstStop, 1}},
         {},
         {{0, 9000, 100}, {1, 100, 10}},
         {9000, 9100},
         {9000, 100}},
        {"a ferry without ferry miles counts its time, not its distance",
         {{kFerryMiles, 0}},
         {},
         {{0, 100, 200}, {0, 300, 700, 0, Maneuver::kFerryClass}},
         {100, 400},
         {100, 400},
         {200, 200}},
        {"with ferry miles it counts both",
         {{kFerryMiles, 1}},
         {},
         {{0, 100, 200}, {0, 300, 700, 0, Maneuver::kFerryClass}},
         {100, 400},
         {100, 400},
         {200, 900}},
        {"a border wait on both totals, never on the first maneuver",
         {{kBorderWaitTime, 20}},
         {},
         {{0, 100, 10, kCountry}, {0, 100, 10, kCountry}},
         {100, 200 + 20 * kPerMinute},
         {100, 200 + 20 * kPerMinute}},
        {"the first stop's time counts with FirstStop",
         {{kFirstStop, 1}},
         {{0, 30}},
         {{0, 100, 10}},
         {600},
         {100}},
        {"and without it does not",
         {{kFirstStop, 0}},
         {{0, 30}},
         {{0, 100, 10}},
         {100},
         {100}},
        {"a wait off duty adds its time but not to the break clock",
         {{kBreakTime, 240}, {kBreakWaitTime, 30}, {kFirstStop, 0}},
         {{1, -30}},
         {{0, 3900, 100}, {1, 100, 10}},
         {3900, 4500},
         {3900, 100}},
        {"on duty the same wait brings the break due",
         {{kBreakTime, 240}, {kBreakWaitTime, 30}, {kFirstStop, 0}},
         {{1, 30}},
         {{0, 3900, 100}, {1, 100, 10}},
         {3900, 5000},
         {3900, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto trip = TripOf(3, c.options);
        for (const auto& [stop, minutes] : c.stopTimes) {
            trip->GetStop(stop)->Time = std::abs(minutes);
            trip->GetStop(stop)->OnDuty = minutes > 0 ? 1 : 0;
        }
        ManeuverList list(trip.get());
        for (const Stated& s : c.maneuvers)
            list.Append(NewManeuver(s));
        list.AccumulateTotals(0);
        for (uint32_t i = 0; i < list.Count(); ++i) {
            EXPECT_NEAR(list.GetAt(i)->tripTime, c.tripTimes[i], 1e-6) << "maneuver " << i;
            EXPECT_NEAR(list.GetAt(i)->legTime, c.legTimes[i], 1e-6) << "maneuver " << i;
            if (!c.tripDistances.empty()) {
                EXPECT_DOUBLE_EQ(list.GetAt(i)->tripDistance, c.tripDistances[i]) << "maneuver " << i;
            }
        }
    }
}

// A list totalled in two steps, its first leg and then the maneuvers appended after it (as a rebuild
// totals its new head and then the kept tail), with another list of the trip totalled between: the
// second step goes on from its own list's clock, and comes to what one pass over the whole list gives.
// (One clock for both had it continue the other list's, which made a break fall due.)
TEST_F(ManeuverTotalsTest, EachListKeepsItsOwnBreakClock) {
    auto trip = TripOf(3, {{TripOption::kBreakTime, 240}, {TripOption::kBreakWaitTime, 30}, {TripOption::kFirstStop, 0}});
    ManeuverList whole(trip.get()), stepwise(trip.get()), other(trip.get());
    for (ManeuverList* list : {&whole, &stepwise})
        list->Append(NewManeuver({0, 2000, 10}));
    whole.Append(NewManeuver({1, 1500, 10}));
    whole.AccumulateTotals(0);
    other.Append(NewManeuver({0, 3900, 10}));
    stepwise.AccumulateTotals(0);
    other.AccumulateTotals(0);
    stepwise.Append(NewManeuver({1, 1500, 10}));
    stepwise.AccumulateTotals(1);
    EXPECT_DOUBLE_EQ(stepwise.GetAt(1)->tripTime, whole.GetAt(1)->tripTime);
    EXPECT_DOUBLE_EQ(whole.GetAt(1)->tripTime, 3500.0) << "no break falls due in three and a half hours";
}

// A "Segments" record of the protocol, little-endian.
std::vector<uint8_t> Record(uint32_t time, int32_t distance, int16_t leg, const std::u16string& name) {
    std::vector<uint8_t> r(ManeuverList::kSegmentRecordBytes, 0);
    StoreU32(r.data() + 0, time);
    StoreU32(r.data() + 4, 7);
    StoreU32(r.data() + 8, uint32_t(distance));
    StoreU32(r.data() + 12, ManeuverReason::kJunction);
    StoreU16(r.data() + 16, uint16_t(leg));
    StoreU16(r.data() + 18, 2);
    StoreU16(r.data() + 20, 5);
    StoreU16(r.data() + 22, 'A');
    for (size_t c = 0; c < name.size() && c < 48; ++c)
        StoreU16(r.data() + 24 + 2 * c, name[c]);
    r[120] = 4;
    r[121] = 1;
    r[122] = 2;
    r[123] = 9;
    return r;
}

TEST_F(ManeuverTotalsTest, SegmentsRecordsBecomeManeuversAndAShortTailIsIgnored) {
    std::vector<uint8_t> body = Record(12345, 800, 1, u"Rue Grimaldi");
    const std::vector<uint8_t> second = Record(500, 90, 1, std::u16string(48, u'x')); // no terminator
    body.insert(body.end(), second.begin(), second.end());
    body.resize(250); // two records and two bytes of a third
    ManeuverList list(nullptr);
    list.LoadSegments(body.data(), body.size());
    ASSERT_EQ(list.Count(), 2u);
    EXPECT_EQ(list.built, 1);
    const Maneuver* m = list.GetAt(0);
    EXPECT_DOUBLE_EQ(m->time, 123.45);
    EXPECT_EQ(m->externalIndex, 7);
    EXPECT_EQ(m->distance, 800);
    EXPECT_EQ(m->reasons, ManeuverReason::kJunction);
    EXPECT_EQ(m->legIndex, 1);
    EXPECT_EQ(m->firstSegment, 2);
    EXPECT_EQ(m->lastSegment, 5);
    EXPECT_EQ(m->reportTag, 'A');
    EXPECT_EQ(std::u16string(m->name), u"Rue Grimaldi");
    EXPECT_EQ(m->roadClass, 4);
    EXPECT_EQ(m->linkForm, 1);
    EXPECT_EQ(m->roundaboutExit, 2);
    EXPECT_EQ(m->turnCode, 9);
    EXPECT_EQ(m->links.Count(), 0u);
    EXPECT_EQ(std::u16string(list.GetAt(1)->name), std::u16string(47, u'x'));

    ManeuverList shorter(nullptr);
    shorter.LoadSegments(body.data(), ManeuverList::kSegmentRecordBytes - 1);
    EXPECT_EQ(shorter.Count(), 0u);
    EXPECT_EQ(shorter.built, 1);
}

TEST_F(ManeuverTotalsTest, WrittenSegmentRecordsReadBackAndOnlyWholeOnesAreWritten) {
    const std::vector<uint8_t> body = Record(12345, 800, 1, u"Rue Grimaldi");
    ManeuverList list(nullptr);
    list.LoadSegments(body.data(), body.size());
    list.LoadSegments(body.data(), body.size());
    std::vector<uint8_t> out(2 * ManeuverList::kSegmentRecordBytes - 1);
    ASSERT_EQ(list.WriteSegments(out.data(), out.size()), ManeuverList::kSegmentRecordBytes);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + ManeuverList::kSegmentRecordBytes), body);
    EXPECT_EQ(list.WriteSegments(nullptr, 1000), 0u);
}

// One leg of three links, 1000, 500 and 2000 thousandths of a mile, 20, 10 and 40 thousandths of an
// hour; the second driven against its direction, the last only to its middle (the destination).
class PlaceOnListTest : public ManeuverTotalsTest {
protected:
    void SetUp() override {
        ManeuverTotalsTest::SetUp();
        m_trip = TripOf(2, {});
        RouteLeg* leg = HeapNew<RouteLeg>(&m_trip->GetStop(0)->stop, &m_trip->GetStop(1)->stop);
        leg->AppendSegment(Segment(1, true, 0, 10000, 1000, 20), false);
        leg->AppendSegment(Segment(2, false, 10000, 0, 500, 10), false);
        leg->AppendSegment(Segment(3, true, 0, 5000, 2000, 40), false);
        ASSERT_EQ(m_trip->SetLeg(0, leg), 1);
    }
    static RouteSegment Segment(uint16_t link, bool forward, uint16_t entry, uint16_t exit, uint32_t length,
                                double time) {
        RouteSegment s{};
        s.gridId = kGrid;
        s.link = link;
        s.forward = forward ? 1 : 0;
        s.entryPosition = entry;
        s.exitPosition = exit;
        s.linkLength = length;
        s.linkTime = time;
        return s;
    }
    static ManeuverList::RoutePosition On(uint16_t link, bool forward, double fraction) {
        return {kGrid, link, forward, fraction};
    }
    Maneuver* Add(ManeuverList& list, int16_t leg, int16_t first, int16_t last) {
        Maneuver* m = NewManeuver({leg, 0, 0});
        m->firstSegment = first;
        m->lastSegment = last;
        list.Append(m);
        return m;
    }

    static constexpr uint32_t kGrid = 0x00000042;
    std::unique_ptr<CTrip> m_trip;
};

TEST_F(PlaceOnListTest, TheRestOfAManeuverFromTheVehiclesPlace) {
    ManeuverList list(m_trip.get());
    Add(list, 0, 0, 2);
    Add(list, -1, 0, 2);   // a maneuver of no leg, as a received one can be
    Add(list, 0, 3, 3);    // segments the leg does not have
    Add(list, 5, 0, 0);    // a leg the trip does not have
    struct Case {
        const char* what;
        int32_t maneuver;
        ManeuverList::RoutePosition at;
        int found;
        double miles, hours;
    } cases[] = {
        {"a quarter along the first link", 0, On(1, true, 0.25), 1, (750 + 500 + 1000) * 0.001, 15 + 10 + 20},
        {"backward from the entry end", 0, On(2, false, 0.4), 1, (300 + 1000) * 0.001, 6 + 20},
        {"past the destination in the middle of the last link", 0, On(3, true, 0.8), 1, 0, 0},
        {"the wrong way along a link", 0, On(2, true, 0.4), 0, 0, 0},
        {"a link off the route", 0, On(9, true, 0.4), 0, 0, 0},
        {"a fraction outside 0..1 is clamped", 0, On(1, true, -3), 1, 2.5, 50},
        {"a maneuver of no leg", 1, On(1, true, 0.25), 0, 0, 0},
        {"segments past the leg's", 2, On(1, true, 0.25), 0, 0, 0},
        {"a leg past the trip's", 3, On(1, true, 0.25), 0, 0, 0},
        {"an index past the list", 9, On(1, true, 0.25), 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        double miles = -1, hours = -1;
        EXPECT_EQ(list.MeasureToManeuverEnd(c.maneuver, c.at, &miles, &hours), c.found);
        EXPECT_NEAR(miles, c.miles, 1e-9);
        EXPECT_NEAR(hours, c.hours, 1e-9);
    }
    Config_SetUserInt("User Settings", "DistUnits", 1);
    double km = 0, hours = 0;
    EXPECT_EQ(list.MeasureToManeuverEnd(0, On(1, true, 0.25), &km, &hours), 1);
    Config_SetUserInt("User Settings", "DistUnits", 0);
    EXPECT_NEAR(km, 2.25 * 1.609344, 1e-9) << "in the unit at the call";
}

} // namespace

namespace {

struct Listed {
    int32_t heading;
    char tag;
    uint8_t roadClass;
    uint8_t form;
    uint32_t routeNumber;
    int32_t distance;
    double tripTime;
    int16_t leg = 0;
    int32_t stop = -1;
};

} // namespace

// The list of a report: heading lines and their codes, a ramp that changes the route number, a
// roundabout, the maneuver that reaches the stop and one after it. The vehicle is a quarter along the
// first link, on maneuver 0.
TEST_F(PlaceOnListTest, WhatLiesAheadOfTheVehicle) {
    constexpr uint32_t kOne = 10007, kTwo = 10095, kThree = 20001;
    ManeuverList list(m_trip.get());
    const Listed rows[] = {
        {1, 'A', 4, 0, kOne, 1000, 20},         // 0 where the vehicle is (segment 0)
        {1, 'B', 4, 0, kOne, 200, 25},          // 1 under the same heading
        {2, 'A', 7, 0, kTwo, 300, 30},          // 2 a ramp: its number is not reported; the next heading
        {3, 'A', 4, 1, 0, 50, 32},              // 3 a roundabout
        {4, 'A', 4, 0, kThree, 400, 200, 0, 1}, // 4 the next number; reaches the stop (a wait on the way)
        {5, 'A', 4, 0, 0, 999, 900, 1},         // 5 beyond the stop
    };
    for (const Listed& r : rows) {
        Maneuver* m = Add(list, r.leg, -1, -1);
        m->externalIndex = r.heading;
        m->reportTag = uint16_t(r.tag);
        m->roadClass = r.roadClass;
        m->linkForm = r.form;
        m->routeNumber = r.routeNumber;
        std::memcpy(m->routeText, r.routeNumber == kThree ? "M" : "D", 2);
        m->country = 0x1203;
        m->distance = r.distance;
        m->tripTime = r.tripTime;
        m->stopNumber = r.stop;
    }
    list.GetAt(0)->firstSegment = 0;
    list.GetAt(0)->lastSegment = 0;

    ManeuverList::DistancesAhead ahead;
    int32_t index = 0;
    double hours = 0;
    uint32_t route = 0;
    char text[8] = "x";
    int32_t country = 0;
    ASSERT_EQ(list.LocatePosition(On(1, true, 0.25), &ahead, &index, &hours, &route, text, &country), 1);
    EXPECT_EQ(index, 0);
    EXPECT_NEAR(ahead.toHeadingEnd, 0.75 + 0.2, 1e-9);            // maneuvers of heading 1
    EXPECT_NEAR(ahead.toNextHeadingEnd, 0.75 + 0.2 + 0.3, 1e-9);  // up to the ramp's heading
    EXPECT_NEAR(ahead.toFirstLegEnd, 0.75 + 0.95, 1e-9);          // leg 0 up to the stop
    EXPECT_NEAR(ahead.toStop, 0.75 + 0.95, 1e-9);                 // not past the stop
    EXPECT_NEAR(ahead.toRouteChange, 0.75 + 0.2 + 0.3 + 0.05, 1e-9);
    EXPECT_NEAR(hours, 15 + (200 - 20), 1e-9) << "the rest of the maneuver and the trip times after it";
    EXPECT_EQ(route, kThree);
    EXPECT_STREQ(text, "M");
    EXPECT_EQ(country, 0x03);

    // Off the route, or searched from a later maneuver than the one holding the place: not found, the
    // index kept, the other distances as they were.
    for (const auto& [at, start] : {std::pair{On(9, true, 0.5), 0}, std::pair{On(1, true, 0.25), 2}}) {
        index = start;
        ahead.toStop = 42;
        EXPECT_EQ(list.LocatePosition(at, &ahead, &index, &hours, &route, text, &country), 0);
        EXPECT_EQ(index, start);
        EXPECT_EQ(ahead.toHeadingEnd, 0);
        EXPECT_EQ(ahead.toStop, 42);
        EXPECT_EQ(route, 0u);
        EXPECT_STREQ(text, "");
    }
    index = 17;
    EXPECT_EQ(list.LocatePosition(On(1, true, 0.25), &ahead, &index, &hours, &route, nullptr, &country), 0);
    EXPECT_EQ(index, 17) << "an index past the list";
}

// A stretch off the road network lies in its stop's jurisdiction, and takes the local street speed of
// that jurisdiction's speed row when the trip has one (else the vehicle's own).
TEST_F(ManeuverTotalsTest, ALocalStretchTakesItsStopsJurisdictionAndItsLocalSpeed) {
    triptest::FakeRegions regions;
    regions.states = {{10, "AA"}, {20, "BB"}};
    regions.countries = {{3, "XX"}, {4, "YY"}};
    Trip_SetRegionTables(&regions);
    struct Case {
        const char* what;
        bool countries;
        bool tables;
        int32_t state, country;
        int32_t speed; // miles an hour of the stretch
    } cases[] = {
        {"the stop's state", false, false, 20, 0, 18},
        {"countries as states: the country, state 0", true, false, 0, 4, 18},
        {"the state's row of the jurisdiction speeds", false, true, 20, 0, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CTrip trip(0);
        trip.SetOption(TripOption::kCountriesAsStates, c.countries ? 1 : 0);
        StopRecord a, b;
        ResetStopRecord(&a);
        ResetStopRecord(&b);
        b.Latitude = 14480; // a mile of latitude
        std::memcpy(a.Region, "YY", 3);
        a.State[0] = u'B';
        a.State[1] = u'B';
        a.State[2] = 0;
        if (c.tables) {
            trip.AllocJurisdictionSpeeds();
            trip.JurisdictionSpeedRow(0, 1)[8] = 9; // state 20, table 1, local streets
        }
        RouteLeg leg(&a, &b);
        leg.RouteAsAirLeg();
        ManeuverList list(&trip);
        double clock = 0;
        list.AddLocalLeg(leg, 0, clock);
        ASSERT_EQ(list.Count(), 1u);
        const Maneuver* m = list.GetAt(0);
        EXPECT_EQ(m->state, c.state);
        EXPECT_EQ(m->country, c.country);
        EXPECT_NEAR(m->distance, 1200, 2);
        EXPECT_DOUBLE_EQ(m->time, double(m->distance / c.speed));
    }
    Trip_SetRegionTables(nullptr);
}
