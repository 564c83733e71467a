// What every alert type shares, on a type of the tests' own: the merge rule, counting and the shown
// list, the user's marks, a changed route, and shown entries whose events went.
#include <gtest/gtest.h>

#include <limits>

#include "AlertTestType.h"
#include "alert/AlertType.h"
#include "testsupport/UtilityModuleKeeper.h"

using namespace alerttest;

namespace {

constexpr double kRouteLength = 10.0;
constexpr int32_t kAll = AlertState::kNew | AlertState::kSeen | AlertState::kAvoided;

// gtest builds a new fixture object for each test, so every test starts with an empty, enabled
// type whose look-ahead is 5.0 miles.
class AlertTypeTest : public ::testing::Test {
protected:
    void SetUp() override { testsupport::KeepUtilityModuleUp(); }
    // An event at a distance ahead, on the route or not.
    int32_t AddAt(double distance, bool onRoute = true, int32_t kind = 3, const char* text = nullptr) {
        // Without a text the distance itself becomes the description, such as "1.000000". Events
        // added at different distances therefore never count as the same report, even where they
        // lie closer than the merge limit.
        TrafficEvent event =
            Report(0, LatitudeSpan(distance), text ? text : std::to_string(distance).c_str(), kind);
        event.distance = distance;
        event.remainingAtEvent = kRouteLength - distance;
        event.onRoute = onRoute ? 1 : 0;
        return type.AddEvent(event);
    }
    TestAlertType type;
};

// The limit of a third of a mile is about 4828 micro-degrees of latitude. 0.25 mile is 3621 and
// merges, 0.35 is 5069 and does not. The merged event also has to stay where the first report put
// it: moved to 0.25, it would be only 0.10 from the third report and would swallow it.
TEST_F(AlertTypeTest, ReportsOfTheSameTextsCloserThanAThirdOfAMileAreOneEvent) {
    EXPECT_EQ(type.AddEvent(Report(0, 0)), 0);
    EXPECT_EQ(type.AddEvent(Report(0, LatitudeSpan(0.25))), 0) << "merged";
    EXPECT_EQ(type.AddEvent(Report(0, LatitudeSpan(0.35))), 1) << "apart";
    EXPECT_EQ(type.AddEvent(Report(0, 0, "other text")), 2) << "another text";
    EXPECT_EQ(type.EventCount(), 3);

    // A merged report farther from the route keeps the placement but takes the new distance.
    TrafficEvent placed = Report(1000, 0, "placed");
    placed.onRoute = 1;
    placed.gridId = 7;
    placed.linkIndex = 3;
    placed.offRouteDistance = 0.01;
    placed.distance = 2.0;
    const int32_t at = type.AddEvent(placed);
    // A copy has the same texts and place, so it is sure to merge. Only the placement and the
    // distance differ, and these are what the checks tell apart.
    TrafficEvent farther = placed;
    farther.gridId = 8;
    farther.linkIndex = 4;
    farther.offRouteDistance = 0.2;
    farther.distance = 1.5;
    EXPECT_EQ(type.AddEvent(farther), at);
    TrafficEvent stored;
    ASSERT_TRUE(type.GetEventCopy(at, &stored));
    EXPECT_EQ(stored.gridId, 7);
    EXPECT_EQ(stored.linkIndex, 3);
    EXPECT_DOUBLE_EQ(stored.distance, 1.5);
    // 0.001 is below the stored 0.01, so this time grid and link are replaced, where 0.2 left them
    // alone.
    farther.offRouteDistance = 0.001;
    type.AddEvent(farther);
    ASSERT_TRUE(type.GetEventCopy(at, &stored));
    EXPECT_EQ(stored.gridId, 8) << "nearer the route: its placement";

    // The same report merged into event 0 above. A disabled type answers -1 before any merge, so
    // callers must not use the result as an index unchecked.
    type.enabled.store(false);
    EXPECT_EQ(type.AddEvent(Report(0, 0)), -1);
}

// Which of two merged reports places the event: the one on the route nearer it; an unplaced event takes
// any report on the route, a report off the route never places it, and a tie keeps what was there.
TEST_F(AlertTypeTest, AMergedReportPlacesTheEventOnlyWhenOnTheRouteAndNearerIt) {
    // A stored grid of 0 stands for an event not placed yet. In the fifth row the incoming 0.2 is
    // not below the stored 0.0, so comparing distances alone would keep grid 0; the expected 8
    // shows that the missing placement decides first.
    const struct {
        const char* name;
        int32_t storedGrid;
        double storedOff;
        bool incomingOnRoute;
        double incomingOff;
        int32_t placedGrid;
    } cases[] = {
        {"farther from the route", 7, 0.01, true, 0.2, 7},
        {"nearer the route", 7, 0.01, true, 0.001, 8},
        {"nearer but off the route", 7, 0.01, false, 0.001, 7},
        {"as near", 7, 0.01, true, 0.01, 7},
        {"the event not placed yet", 0, 0.0, true, 0.2, 8},
        {"not placed, off the route", 0, 0.0, false, 0.2, 0},
    };
    for (const auto& c : cases) {
        // A type of its own for each row, since all rows use the same text and place and would
        // merge into the row before.
        TestAlertType fresh;
        TrafficEvent stored = Report(1000, 0, "placed");
        stored.onRoute = 1;
        stored.gridId = c.storedGrid;
        stored.linkIndex = 3;
        stored.offRouteDistance = c.storedOff;
        const int32_t at = fresh.AddEvent(stored);
        TrafficEvent incoming = stored;
        incoming.onRoute = c.incomingOnRoute ? 1 : 0;
        incoming.gridId = 8;
        incoming.linkIndex = 4;
        incoming.offRouteDistance = c.incomingOff;
        ASSERT_EQ(fresh.AddEvent(incoming), at) << c.name;
        TrafficEvent out;
        ASSERT_TRUE(fresh.GetEventCopy(at, &out)) << c.name;
        EXPECT_EQ(out.gridId, c.placedGrid) << c.name;
        // Grid, link and distance off the route have to change together: a grid from one report
        // with a link from the other would name a road neither lies on. Where grid 8 is not
        // expected, link 3 stays, even beside grid 0.
        EXPECT_EQ(out.linkIndex, c.placedGrid == 8 ? 4 : 3) << c.name;
        EXPECT_DOUBLE_EQ(out.offRouteDistance, c.placedGrid == 8 ? c.incomingOff : c.storedOff) << c.name;
    }
}

// The first argument set to true ignores the look-ahead, and the third set to true takes only
// events on the route. The events stand in the order 1, 6, 2 (off the route), 3. Counting within 5
// miles ends at the 6 and gives 1; filtering passes over it and gives 1, 2 and 3. With both
// arguments true the result is 1, 6 and 3.
TEST_F(AlertTypeTest, CountingStopsBeyondTheLookAheadButTheShownListTakesEveryEvent) {
    type.lookAhead = 5.0;
    AddAt(1.0);
    AddAt(6.0);
    AddAt(2.0, false);
    AddAt(3.0);
    TrafficEvent first;
    EXPECT_EQ(type.CountEvents(false, kAll, false, &first), 1) << "stops at the event 6 miles on";
    EXPECT_DOUBLE_EQ(first.distance, 1.0);
    EXPECT_EQ(type.CountEvents(true, kAll, true, nullptr), 3);
    EXPECT_EQ(type.FilterEvents(false, kAll, false), 3) << "skips the far event, does not stop";
    EXPECT_EQ(type.FilterEvents(true, kAll, true), 3);
    EXPECT_EQ(type.FilterEvents(true, AlertState::kSeen, false), 0);
    // With the whole length still to drive, the distance comes out as 10.0 less the 9.0 left at
    // the event, the 1.0 it was added with.
    type.Refresh(true, kRouteLength, nullptr);
    TrafficEvent nearest;
    ASSERT_TRUE(type.GetEventCopy(0, &nearest));
    EXPECT_DOUBLE_EQ(nearest.distance, 1.0);
}

TEST_F(AlertTypeTest, AfterARouteChangeAnUnseenEventGoesAndASeenOneStaysAtDistanceZero) {
    AddAt(1.0, true, 3, "unseen");
    AddAt(2.0, true, 3, "seen");
    AddAt(3.0, false, 3, "off route");
    // SetEventState takes an index of the shown list, so the list has to be filled before the
    // mark. Entry 1 is the event "seen".
    type.FilterEvents(true, kAll, false);
    type.SetEventState(1, AlertState::kSeen);
    type.RouteChanged();
    EXPECT_TRUE(type.needsRefresh.load());
    int32_t removed = 0;
    type.Refresh(true, 0, &removed);
    // One of the three events has gone, yet the count stays 0: an event no longer on the route
    // when it is removed is not counted.
    EXPECT_EQ(removed, 0) << "off the route by then";
    ASSERT_EQ(type.EventCount(), 2);
    TrafficEvent kept;
    ASSERT_TRUE(type.GetEventCopy(0, &kept));
    EXPECT_EQ(std::string(kept.descriptionText.GetNarrowText()), "seen");
    EXPECT_EQ(kept.distance, 0);

    // Distances that are no number never stay.
    TrafficEvent broken = Report(0, 90000, "nan");
    // Every ordered comparison with NaN is false, so a check that only removes distances below a
    // limit would keep this event for good. Infinity passes such a check as well. The different
    // texts keep both from merging with the events held.
    broken.distance = std::numeric_limits<double>::quiet_NaN();
    type.AddEvent(broken);
    broken = Report(0, 180000, "inf");
    broken.distance = std::numeric_limits<double>::infinity();
    type.AddEvent(broken);
    type.PurgePassed(nullptr);
    // Four events less the two broken ones. The seen event at distance 0 stays, so zero does not
    // count as passed.
    EXPECT_EQ(type.EventCount(), 2);
}

TEST_F(AlertTypeTest, MarkingSeenInAutomaticModeAvoidsTheObstructingKindsOnce) {
    AddAt(1.0, true, AlertKind::kTrafficInfo);
    AddAt(2.0, true, AlertKind::kBlocking);
    ASSERT_EQ(type.FilterEvents(true, kAll, false), 2);
    // With false as the second argument only new events are marked, which is why the same call
    // after SetMode changes nothing. With true, marked events are marked again, and event 1 goes
    // from avoided to seen.
    type.MarkEventsSeen(4, false);
    EXPECT_EQ(type.GetEventState(0), AlertState::kSeen);
    EXPECT_EQ(type.GetEventState(1), AlertState::kAvoided);
    type.SetMode(kAlertModeSeen);
    type.MarkEventsSeen(4, false);
    EXPECT_EQ(type.GetEventState(0), AlertState::kSeen) << "no new event left to mark";
    EXPECT_EQ(type.GetEventState(1), AlertState::kAvoided);
    type.MarkEventsSeen(7, true);
    EXPECT_EQ(type.GetEventState(1), AlertState::kSeen) << "an unknown mark mode takes the type's";

    // The screen's preview in automatic mode, applied back.
    type.SetMode(kAlertModeAuto);
    // Event 1 stands as seen from the call before, while automatic mode would avoid a blocking
    // event. That difference is what both queries report, and it is gone once the snapshot is
    // applied.
    type.PreviewMarks();
    EXPECT_TRUE(type.AvoidDecisionChanged());
    EXPECT_TRUE(type.SnapshotChangesAvoid());
    type.ApplySnapshot();
    EXPECT_EQ(type.GetEventState(1), AlertState::kAvoided);
    EXPECT_FALSE(type.AvoidDecisionChanged());
}

TEST_F(AlertTypeTest, ShownEntriesWhoseEventsWentReadAsMissing) {
    AddAt(1.0);
    AddAt(2.0);
    ASSERT_EQ(type.FilterEvents(true, kAll, false), 2);
    // RemoveEventAt counts in the event list, GetEvent in the shown list. The removal moves the
    // 2.0 event from place 0+1 to 0 among the events, yet shown entry 1 must still find it, so the
    // shown list is not shifted.
    ASSERT_TRUE(type.RemoveEventAt(0));
    TrafficEvent out;
    EXPECT_FALSE(type.GetEvent(0, &out)) << "its event is gone";
    ASSERT_TRUE(type.GetEvent(1, &out));
    EXPECT_DOUBLE_EQ(out.distance, 2.0);
    EXPECT_EQ(type.GetEventState(0), AlertState::kNew);
    // Marking an entry whose event is gone has to pass without effect, as a screen may still hold
    // the old index.
    type.SetEventState(0, AlertState::kAvoided);
    type.ClearEvents();
    EXPECT_FALSE(type.GetEvent(1, &out));
    // One below the range, the first index past the two shown entries, and one far outside. After
    // ClearEvents the event list is empty too, so every index is out of range there.
    for (int32_t i : {-1, 2, 1000}) {
        EXPECT_FALSE(type.GetEvent(i, &out)) << i;
        EXPECT_FALSE(type.GetEventCopy(i, &out)) << i;
        EXPECT_EQ(type.GetEventState(i), AlertState::kNew) << i;
        EXPECT_FALSE(type.RemoveEventAt(i)) << i;
    }
}

TEST_F(AlertTypeTest, AnEntryTakenOffTheShownListLeavesItsEventAndTheOthersInOrder) {
    AddAt(1.0);
    AddAt(2.0);
    AddAt(3.0);
    ASSERT_EQ(type.FilterEvents(true, kAll, false), 3);
    for (int32_t i : {-1, 3})
        EXPECT_FALSE(type.RemoveShownAt(i)) << i;
    // Unlike RemoveEventAt, which leaves a missing entry behind, this closes the gap: entry 1
    // becomes entry 0. A loop that removes while counting up would skip the entry that moved.
    ASSERT_TRUE(type.RemoveShownAt(0));
    EXPECT_EQ(type.ShownCount(), 2);
    EXPECT_EQ(type.EventCount(), 3);
    TrafficEvent out;
    ASSERT_TRUE(type.GetEvent(0, &out));
    EXPECT_DOUBLE_EQ(out.distance, 2.0);
    ASSERT_TRUE(type.GetEvent(1, &out));
    EXPECT_DOUBLE_EQ(out.distance, 3.0);
}

} // namespace
