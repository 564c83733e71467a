// The checks of a finished leg: a leg stated as its segments' road classes, penalty and zone bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "TripFixture.h"
#include "dqorutil/GeoMath.h"
#include "trip/CTrip.h"
#include "trip/TripOptions.h"
#include "trip/route/RouteLeg.h"

using namespace triptest;

namespace {

// The defaults describe an ordinary class 4 road without penalty or zone, so a case states only
// what it tests. All four fields are uint8_t and are filled by position, so reordering them would
// still compile but change what the cases mean.
struct Stretch {
    uint8_t roadClass = 4;
    uint8_t penalised = 0;
    uint8_t zone = 0;
    uint8_t jurisdiction = 0;
};

// Appends to what the leg already holds, hence a fresh leg for each case. The index serves as link
// number, so neighbours are different links of one grid.
void Fill(RouteLeg& leg, const std::vector<Stretch>& stretches) {
    for (size_t i = 0; i < stretches.size(); ++i) {
        RouteSegment s{};
        s.gridId = 0x100;
        s.link = uint16_t(i);
        s.roadClass = stretches[i].roadClass;
        s.penalised = stretches[i].penalised;
        s.zoneFlag = stretches[i].zone;
        s.jurisdiction = stretches[i].jurisdiction;
        leg.AppendSegment(s, false);
    }
}

std::vector<Stretch> Classes(std::vector<uint8_t> classes) {
    std::vector<Stretch> out;
    for (uint8_t c : classes)
        out.push_back(Stretch{c, 0, 0, 0});
    return out;
}

// Keeps the class at 4 so that only the penalty byte differs between segments.
std::vector<Stretch> Penalties(std::vector<uint8_t> bytes) {
    std::vector<Stretch> out;
    for (uint8_t b : bytes)
        out.push_back(Stretch{4, b, 0, 0});
    return out;
}

} // namespace

// A run counts when it begins after the first segment and is left again. In {5, 5, 3, 5, 3} the
// leading run is passed over, the second starts at index 3 and the last 3 closes it; without that
// 3 the answer is false.
TEST(RouteChecksTest, ReenteringAFerryOrAPenalisedRun) {
    struct Case {
        std::vector<uint8_t> values;
        bool reenters;
    } cases[] = {
        {{5, 5, 3, 5, 3}, true}, {{5, 5, 3, 5}, false}, // ends inside the second run
        {{5, 3, 3}, false},      {{3, 5, 3}, true},     // no leading run to skip
        {{3, 5, 5, 8, 5}, true}, {{5, 5, 5}, false},    {{}, false},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> penalties;
        for (uint8_t v : c.values)
            penalties.push_back(v == 5 ? 1 : 0);
        RouteLeg byClass(nullptr, nullptr), byPenalty(nullptr, nullptr);
        Fill(byClass, Classes(c.values));
        Fill(byPenalty, Penalties(penalties));
        EXPECT_EQ(byClass.ReentersClass5(), c.reenters) << ::testing::PrintToString(c.values);
        EXPECT_EQ(byPenalty.ReentersPenalised(), c.reenters) << ::testing::PrintToString(c.values);
    }
}

// An empty leg must answer false, although a plain search for a segment of another class would
// find none.
TEST(RouteChecksTest, AllClass8NeedsSegments) {
    struct Case {
        std::vector<uint8_t> classes;
        bool all;
    } cases[] = {{{8, 8}, true}, {{8}, true}, {{8, 7, 8}, false}, {{}, false}};
    for (const Case& c : cases) {
        RouteLeg leg(nullptr, nullptr);
        Fill(leg, Classes(c.classes));
        EXPECT_EQ(leg.AllClass8(), c.all) << ::testing::PrintToString(c.classes);
    }
}

// The answer is a segment index, with 0 both for a leg that starts inside and for one without an
// entry, so callers cannot tell these apart. A zoned last segment is no entry: {plain, plain,
// zone223} gives 0, not 2.
TEST(RouteChecksTest, FirstZoneEntryLooksBetweenTheEnds) {
    const Stretch plain{}, zone223{4, 0, 1, 0xDF}, zoneOther{4, 0, 1, 12};
    struct Case {
        const char* name;
        std::vector<Stretch> stretches;
        int32_t entry;
    } cases[] = {
        {"entered in the middle, jurisdiction 223", {plain, zone223, plain}, 1},
        {"entered in the middle, another jurisdiction", {plain, zoneOther, zone223, plain}, 2},
        {"starts inside", {zone223, zone223, plain}, 0},
        {"only the last segment", {plain, plain, zone223}, 0},
        {"two segments", {plain, zone223}, 0},
        {"no segments", {}, 0},
    };
    for (const Case& c : cases) {
        RouteLeg leg(nullptr, nullptr);
        Fill(leg, c.stretches);
        EXPECT_EQ(leg.FirstZoneEntry(), c.entry) << c.name;
    }
}

class DetourTest : public TripTest {};

TEST_F(DetourTest, LongerThanTwiceTheAirDistanceBeyondTwentyFiveMiles) {
    const StopRecord a = Stop(7000000, 44000000);
    const StopRecord far = Stop(7000000, 44500000);  // about 34.5 miles north
    const StopRecord near = Stop(7000000, 44300000); // about 20.7 miles
    const double air = GeoDistance(a.Longitude, a.Latitude, far.Longitude, far.Latitude, kGeoUnitMiles);
    // Leg distances are in thousandths of a mile, so twice the air distance is 2000 times the
    // miles, near 69000 here. Rounding down gives the largest whole distance that is not too long.
    const int32_t limit = int32_t(std::floor(2000.0 * air));
    struct Case {
        const StopRecord* end;
        int32_t distance;
        bool tooLong;
    } cases[] = {
        {&far, limit, false},
        {&far, limit + 1, true},
        {&far, RouteLeg::kNoRoute, false},
        {&near, 1000000, false},
    };
    for (const Case& c : cases) {
        RouteLeg leg(&a, c.end);
        leg.distance = c.distance;
        EXPECT_EQ(leg.IsDetourTooLong(nullptr), c.tooLong) << c.distance;
    }

    RouteLeg leg(&a, &far);
    leg.distance = limit + 1;
    for (int32_t option :
         {TripOption::kHazType, TripOption::kNationalNetwork, TripOption::kFiftyThreeFootRouting}) {
        // A new trip each time, so every option must switch the check off alone. The first
        // expectation shows that a trip's defaults leave it on.
        CTrip trip(0);
        EXPECT_TRUE(leg.IsDetourTooLong(&trip));
        trip.SetOption(option, 1);
        EXPECT_FALSE(leg.IsDetourTooLong(&trip)) << option;
    }
}
