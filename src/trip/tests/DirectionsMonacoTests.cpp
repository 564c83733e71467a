// The directions' lines of trips routed over Monaco (MonacoFixture.h): the stamps the formatter leaves
// in the maneuvers agree with its body lines, and guidance's lookup finds the next heading line by them.
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "MonacoFixture.h"
#include "config/ConfigStore.h"
#include "dqorutil/StopRecord.h"
#include "link/LinkModule.h"
#include "link/NearestLink.h"
#include "trip/CTrip.h"
#include "trip/TripOptions.h"
#include "trip/directions/CompactDirections.h"
#include "trip/directions/DirectionsFormatter.h"
#include "trip/directions/TripDirections.h"

namespace {

// Places in Monaco a few hundred metres to a few kilometres apart (latitude, longitude).
constexpr double kPlaces[][2] = {{43.7384, 7.4246}, {43.7311, 7.4197}, {43.7280, 7.4160},
                                 {43.7450, 7.4300}, {43.7356, 7.4214}, {43.7400, 7.4280}};

// Supplies trips routed over the Monaco map. Snap puts a coordinate pair on a nearby link and
// RoutedTrips drives between the snapped places. Pairs that fail are dropped without an error, so
// a test must check how many trips came back before it relies on its loops.
class MonacoReportTest : public routetest::MonacoLinkTest {
protected:
    // Stop records hold degrees as whole millionths, so latitude 43.7384 becomes about 43738400;
    // the cast drops any fraction. The record is reset before the coordinates go in, as the other
    // order could wipe them. Any lookup result but kFound counts as a failure.
    static bool Snap(const double place[2], StopRecord* stop) {
        ResetStopRecord(stop);
        stop->Latitude = int32_t(place[0] * 1e6);
        stop->Longitude = int32_t(place[1] * 1e6);
        const NearestLinkSources sources{&s_set->Indexes(), &s_set->Manager(), s_tables};
        return Link_GetNearestGridAndLinkDefault(*stop, NearestLink::kLevel0, false, 0, false, sources) ==
               NearestLink::kFound;
    }

    // The trips between every two places that route, with their directions built and formatted under
    // the next-turn setting given.
    static std::vector<std::unique_ptr<CTrip>> RoutedTrips(int32_t nextTurn) {
        // The setting must be in place before BuildDirections runs, because it decides which
        // formatter the directions get. It stays in the store after this method returns.
        Config_SetUserInt("User Settings", "DirectionNextTurn", nextTurn);
        std::vector<std::unique_ptr<CTrip>> trips;
        for (const auto& from : kPlaces)
            for (const auto& to : kPlaces) {
                // This compares addresses, not coordinates, so a place is skipped only against
                // itself. Six places give at most 30 trips, with both directions of a pair counted
                // separately.
                if (&from == &to) continue;
                StopRecord a, b;
                if (!Snap(from, &a) || !Snap(to, &b)) continue;
                auto trip = std::make_unique<CTrip>(1);
                trip->AppendStop(a);
                trip->AppendStop(b);
                // RunRoute reports success with 0 and BuildDirections with 1. The short circuit
                // keeps directions from being built for a trip that has no route.
                if (trip->RunRoute(nullptr, false, false) != 0 || trip->BuildDirections(0) != 1) continue;
                trips.push_back(std::move(trip));
            }
        return trips;
    }
};

// The odometer of a drive line: the field before its last.
double Odometer(const char16_t* line) {
    // The figures and tabs wanted here are ASCII, so they survive the cast to char.
    std::string narrow;
    for (const char16_t* p = line; *p != 0; ++p)
        narrow.push_back(char(*p));
    // For a line ending in "\t1.5\t0:05", last is the tab before the time and before is the tab
    // ahead of 1.5, so the text between them reads as 1.5. A line without tabs gives -1, which
    // fails the caller's check against a total starting at 0.
    const size_t last = narrow.rfind('\t');
    const size_t before = last == std::string::npos ? std::string::npos : narrow.rfind('\t', last - 1);
    if (before == std::string::npos) return -1;
    return std::atof(narrow.substr(before + 1, last - before - 1).c_str());
}

TEST_F(MonacoReportTest, TheReportHasAHeadingPerGroupAndRisingOdometers) {
    const auto trips = RoutedTrips(1);
    ASSERT_GE(trips.size(), 5u);
    for (const auto& trip : trips) {
        TripDirections* directions = trip->Directions();
        ASSERT_NE(directions, nullptr);
        DirectionsFormatter* formatter = directions->GetFormatter();
        ASSERT_NE(formatter, nullptr);
        const ManeuverList& list = directions->Maneuvers();
        ASSERT_GT(list.Count(), 0u);
        int32_t groups = 0;
        int32_t followUps = 0;
        double odometer = 0;
        for (int32_t i = 0; i < int32_t(list.Count()); ++i) {
            SCOPED_TRACE(i);
            const Maneuver* m = list.Get(i);
            // The first maneuver counts as a group whatever StartsGroup says. Within a group, a
            // maneuver right after a ramp has a heading of its own; any other one shares the index
            // of the maneuver before it.
            if (list.StartsGroup(i) || i == 0) {
                ++groups;
            } else if (list.Get(i - 1)->roadClass == Maneuver::kRampClass) {
                ++followUps;
            } else {
                EXPECT_EQ(m->externalIndex, list.Get(i - 1)->externalIndex);
            }
            const char16_t* heading = formatter->GetLineText(DirectionsFormatter::kBodyList, m->externalIndex);
            const char16_t* drive = formatter->GetLineText(DirectionsFormatter::kBodyList, m->driveLine);
            ASSERT_NE(heading, nullptr);
            ASSERT_NE(drive, nullptr);
            EXPECT_EQ(drive[0], u'E');
            const double reading = Odometer(drive);
            // Equal readings are allowed, since a short maneuver may not change the rounded
            // figure.
            EXPECT_GE(reading, odometer);
            odometer = reading;
        }
        // Every heading line has its road references; no other line has.
        int32_t headings = 0;
        for (int32_t k = 0; k < formatter->LineCount(DirectionsFormatter::kBodyList); ++k) {
            KeyTextList roads;
            // GetLineRoads adds 1 for a line with a road entry and 0 for the rest, so the sum
            // counts the headings.
            headings += formatter->GetLineRoads(k, roads);
        }
        EXPECT_EQ(headings, groups + followUps);
        const Maneuver* last = list.Get(int32_t(list.Count()) - 1);
        // The maneuver holds thousandths of the printed unit. Rounding to one decimal moves a
        // figure by up to 0.05, and the tolerance is just above that.
        EXPECT_NEAR(odometer, last->tripDistance * 0.001, 0.051);
        if (GetDistUnitsSetting() != 1) {
            EXPECT_NEAR(last->tripDistance, trip->SumLegTotals(), 2.0);
        }
    }
}

TEST_F(MonacoReportTest, TheNextInstructionIsTheNextHeadingLineWithEitherFormatter) {
    for (int32_t nextTurn : {0, 1}) {
        SCOPED_TRACE(nextTurn);
        const auto trips = RoutedTrips(nextTurn);
        ASSERT_GE(trips.size(), 5u);
        for (const auto& trip : trips) {
            const ManeuverList& list = trip->Directions()->Maneuvers();
            DirectionsFormatter* formatter = trip->Directions()->GetFormatter();
            ASSERT_NE(formatter, nullptr);
            // Setting 0 must give the compact formatter and setting 1 the other one, so both
            // passes really test different code.
            EXPECT_EQ(dynamic_cast<CompactDirections*>(formatter) != nullptr, nextTurn == 0);
            const int32_t count = int32_t(list.Count());
            for (int32_t i = 0; i < count; ++i) {
                // The expected answer is found by a plain forward search. It stays -1 when nothing
                // later qualifies, as for the last maneuver, where the loop has no turns.
                int32_t expected = -1;
                for (int32_t k = i + 1; k < count && expected < 0; ++k) {
                    const Maneuver* m = list.Get(k);
                    // With heading indexes 2, 2, 5 the search from maneuver 0 passes 1 and stops
                    // at 2. A ramp or roundabout at 1 would stop it there, even under the shared
                    // heading.
                    const bool rampLike = m->roadClass == Maneuver::kRampClass || Maneuver::IsRoundaboutForm(m->linkForm);
                    if (m->externalIndex != list.Get(k - 1)->externalIndex || rampLike) expected = k;
                }
                EXPECT_EQ(list.FindNextInstruction(i, 1), expected) << i;
                if (expected >= 0) {
                    EXPECT_NE(formatter->GetLineText(DirectionsFormatter::kBodyList, list.Get(expected)->externalIndex),
                              nullptr);
                }
            }
        }
    }
    // The loop ends with the setting at 1 already; writing it here keeps that true if the order of
    // the values changes.
    Config_SetUserInt("User Settings", "DirectionNextTurn", 1);
}

} // namespace
