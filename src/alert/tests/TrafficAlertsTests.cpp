// The traffic alert type over a sketched street with a routed trip: its settings, the traffic-ahead
// alert and the re-route code, incidents removed by the producer, the road groups of the traffic
// screens, and the worker that resolves a stretch to its road links and places it on the route.
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "AlertTestType.h"
#include "RoutedSketchFixture.h"
#include "alert/AlertMgrTraffic.h"
#include "alert/AlertUnits.h"
#include "dqorutil/CEventBus.h"
#include "trip/AvoidFavorStore.h"

using namespace alerttest;

namespace {

// Checks the traffic alert type from two sides: what it holds after a call, and what it puts on
// the event bus. The fixture registers Heard on the bus and borrows the traffic type from the
// running alert manager; Heard files what it hears in one shared record, which the tests read
// through Codes and Events. Events enter through AddAhead, AddEvent or AlertMgr_AddTrafficEvent,
// and FilterEvents then fills the shown list, whose order decides which event an index means. The
// record outlives a single test, so SetUp clears it.
constexpr int32_t kAll = AlertState::kNew | AlertState::kSeen | AlertState::kAvoided;
constexpr uint32_t kGenerousMs = 60000;
constexpr double kRemaining = 10.0;

// What went out on the bus: event 29's codes and the traffic type's own events, in order.
struct BusRecord {
    // Held for each access to the lists, since events can also come from the traffic type's worker
    // while a test reads.
    std::mutex lock;
    std::vector<uint32_t> codes;
    std::vector<uint32_t> events;
    std::vector<uint32_t> values;
};
BusRecord& Record() {
    // Static because Heard is a plain function and gets no pointer to the running test.
    static BusRecord record;
    return record;
}
int32_t Heard(uint32_t id, CEventPayload* payload) {
    std::lock_guard<std::mutex> hold(Record().lock);
    if (id == kEventAlertStatus && payload && payload->kind == kPayloadValue)
        Record().codes.push_back(static_cast<ValueEventPayload*>(payload)->value);
    else
        Record().events.push_back(id);
    // Both kinds of payload go into one flat list in order of arrival, so a test has to know how
    // many values each event adds; the kept event adds two, its code and then its value.
    if (id == kEventIncidentNotice && payload && payload->kind == kPayloadValuesTexts)
        for (uint32_t v : static_cast<ValuesTextsPayload*>(payload)->values)
            Record().values.push_back(v);
    if (id == kEventAvoidedIncidentKept && payload && payload->kind == kPayloadCodeValue) {
        Record().values.push_back(static_cast<CodeValueEventPayload*>(payload)->code);
        Record().values.push_back(static_cast<CodeValueEventPayload*>(payload)->value);
    }
    return 0;
}

class TrafficAlertsTest : public RoutedSketchTest {
protected:
    void SetUp() override {
        RoutedSketchTest::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function, so without this check
        // the code below would run with modules that never started.
        if (HasFatalFailure()) return;
        const uint32_t ids[] = {kEventAlertStatus, kEventAvoidedIncidentKept, kEventIncidentNotice,
                                kEventTrafficDisplayChanged, kEventTrafficQueueEmpty};
        // The last argument is the length of ids and has to change with the array.
        GetEventBus()->AddCallback(Heard, ids, 5);
        Clear();
        traffic = AlertMgr_GetTrafficType();
        ASSERT_NE(traffic, nullptr);
    }
    void TearDown() override {
        // Unhooked before the base releases the modules, so that nothing sent during their
        // shutdown reaches the record.
        GetEventBus()->RemoveCallback(Heard);
        // The units source is global; left in place, the kilometres of the settings test would
        // carry over into later tests.
        AlertMgr_SetDistanceUnitsSource(nullptr);
        RoutedSketchTest::TearDown();
    }
    static void Clear() {
        std::lock_guard<std::mutex> hold(Record().lock);
        Record().codes.clear();
        Record().events.clear();
        Record().values.clear();
    }
    static std::vector<uint32_t> Codes() {
        // The return value is copied while the lock is held, so the caller can examine it without
        // the lock.
        std::lock_guard<std::mutex> hold(Record().lock);
        return Record().codes;
    }
    static std::vector<uint32_t> Events() {
        std::lock_guard<std::mutex> hold(Record().lock);
        return Record().events;
    }
    void SetTraffic(const char* key, int32_t value) { GetConfigStore()->SetInt("user\\Traffic", key, value); }
    // n events on the route, 1, 2, ... miles ahead of the vehicle kRemaining miles from the end.
    void AddAhead(int32_t n, int32_t kind = AlertKind::kTrafficGraded, const char* road = "Main Street") {
        for (int32_t i = 0; i < n; ++i) {
            TrafficEvent event = Report(0, LatitudeSpan(i + 1.0), ("jam " + std::to_string(i)).c_str(), kind);
            event.roadText.AssignNarrow(road);
            event.onRoute = 1;
            // What counts as ahead is decided by this value: the events lie at 9.5, 9.0, 8.5 and
            // so on from the route's end, below the 10.0 of a vehicle at kRemaining.
            event.remainingAtEvent = kRemaining - (i + 1) * 0.5;
            // Ids start at 100 again on each call, so two calls in one test produce events that
            // share an id.
            event.incidentId = 100 + i;
            traffic->AddEvent(event);
        }
    }
    // Borrowed from the alert manager and not owned; not to be used once the base TearDown has
    // released the manager's module.
    AlertMgrTraffic* traffic = nullptr;
};

TEST_F(TrafficAlertsTest, SettingsAreReadInTheUsersUnits) {
    SetTraffic("PathWidthx100", 10);
    traffic->LoadSettings();
    // 10 stands for 0.10, which is below the lower bound of 0.25; the 40 further down gives 0.40
    // and is taken as it is.
    EXPECT_DOUBLE_EQ(traffic->pathWidth, 0.25) << "held to a quarter mile";
    SetTraffic("PathWidthx100", 40);
    traffic->LoadSettings();
    EXPECT_DOUBLE_EQ(traffic->pathWidth, 0.4);
    EXPECT_EQ(traffic->updateInterval, 10);
    AlertMgr_SetDistanceUnitsSource([] { return int32_t(1); });
    traffic->LoadSettings();
    // No interval has been set so far, so the default of 10 is now read as kilometres: 10 km are
    // about 6.2 miles, cut to 6.
    EXPECT_EQ(traffic->updateInterval, 6) << "10 km, truncated";
    EXPECT_NEAR(traffic->lookAhead, 60 * kMilesPerKilometre, 1e-9);
    SetTraffic("UpdateInterval", 10);
    SetTraffic("Lookahead", 20);
    SetTraffic("AutoRoute", 3);
    traffic->LoadSettings();
    EXPECT_EQ(traffic->updateInterval, 6);
    // 20 km are about 12.4 miles; the alert window follows the Lookahead setting.
    EXPECT_NEAR(traffic->alertWindow, 20 * kMilesPerKilometre, 1e-9);
    EXPECT_EQ(traffic->Mode(), kAlertModeSeen) << "3 is no mode";
    traffic->SetMode(kAlertModeAuto);
    // SetMode also writes the mode to the store, so a later LoadSettings would find it again.
    EXPECT_EQ(GetConfigStore()->GetInt("Traffic", "AutoRoute"), kAlertModeAuto);
}

TEST_F(TrafficAlertsTest, TrafficAheadIsAlertedOnceAndEndsOnce) {
    const int32_t tripId = RouteAlongMainStreet();
    AddAhead(5);
    traffic->Update(tripId, kRemaining, 0, 0, 1.0, 0, 0, 0);
    EXPECT_EQ(Codes(), std::vector<uint32_t>{AlertCode::kTrafficAhead});
    // This event has the id 100 and the distance 9.5 of the first of the five, but another road
    // text, and it is counted on its own: 5 and 1 make 6.
    AddAhead(1, AlertKind::kTrafficGraded, "Side Road");
    traffic->Update(tripId, kRemaining, 0, 0, 1.0, 0, 0, 0);
    traffic->Update(tripId, kRemaining, 0, 0, 1.0, 0, 0, 0);
    EXPECT_EQ(Codes().size(), 1u) << "not again while the count does not grow";
    EXPECT_EQ(traffic->CountEventsAhead(), 6);
    // Past all of them: they are purged, the alert ends once.
    traffic->Update(tripId, 0.1, 0, 0, 1.0, 0, 0, 0);
    // The events lie 9.5 to 7.5 from the end, so at 0.1 the vehicle has passed them all. The
    // second update shows that kNoTraffic is not repeated.
    traffic->Update(tripId, 0.1, 0, 0, 1.0, 0, 0, 0);
    EXPECT_EQ(Codes(), (std::vector<uint32_t>{AlertCode::kTrafficAhead, AlertCode::kNoTraffic}));
    AddAhead(12);
    traffic->Update(tripId, kRemaining, 0, 0, 1.0, 0, 0, 0);
    // The twelve lie at 9.5 down to 4.0, all ahead of the vehicle, so only the cap brings the
    // count to 10.
    EXPECT_EQ(traffic->CountEventsAhead(), 10) << "at most ten";
}

TEST_F(TrafficAlertsTest, AnObstructingEventOnTheRouteInAutomaticModeAsksForOneReroute) {
    const int32_t tripId = RouteAlongMainStreet();
    traffic->SetMode(kAlertModeAuto);
    // The middle of C-D is 1150 m into the 1300 m route, and 30 m beside the road still counts as
    // on it.
    const GeoPoint beside = At("CD", 0.5, 30);
    TrafficEvent jam = Report(beside.x, beside.y, "closed", AlertKind::kBlocking);
    AlertMgr_AddTrafficEvent(tripId, jam);
    ASSERT_EQ(jam.onRoute, 1);
    // The whole length of the trip, which puts the vehicle at its start with the closure still
    // ahead.
    const double remaining = Trip_GetManager()->GetTrip(tripId)->SumLegTotals() / 1000.0;
    traffic->Update(tripId, remaining, 0, 0, 1.0, 0, 0, 0);
    traffic->Update(tripId, remaining, 0, 0, 1.0, 0, 0, 0);
    const std::vector<uint32_t> codes = Codes();
    EXPECT_EQ(std::count(codes.begin(), codes.end(), AlertCode::kReroute), 1);
    // Marked seen in automatic mode, it is avoided: its links go into the avoid group.
    traffic->MarkEventsSeen(0, true);
    EXPECT_EQ(traffic->GetEventState(0), AlertState::kAvoided);
}

TEST_F(TrafficAlertsTest, AnAvoidedIncidentOnTheRouteIsKeptWhenItsProducerRemovesIt) {
    AddAhead(2);
    ASSERT_EQ(traffic->FilterEvents(true, kAll, false), 2);
    traffic->SetEventState(0, AlertState::kAvoided);
    EXPECT_FALSE(traffic->RemoveByIncidentId(100));
    EXPECT_EQ(traffic->EventCount(), 2);
    {
        // The lock is kept inside this block: if it were still held at the next removal, an event
        // sent from there would make Heard wait for a mutex that this thread already holds.
        std::lock_guard<std::mutex> hold(Record().lock);
        EXPECT_EQ(Record().events, (std::vector<uint32_t>{kEventIncidentNotice, kEventAvoidedIncidentKept}));
        // The first four values come from the notice, with the incident id 100 among them; the
        // last two are the kept event's code and value.
        EXPECT_EQ(Record().values, (std::vector<uint32_t>{2, 12, 100, 0, 1, 0}));
    }
    EXPECT_TRUE(traffic->RemoveByIncidentId(101));
    EXPECT_EQ(traffic->EventCount(), 1);
    // Zero, a negative id and an id that nobody has must match no event.
    for (int32_t id : {0, -5, 999})
        EXPECT_FALSE(traffic->RemoveByIncidentId(id)) << id;
    EXPECT_EQ(traffic->FindByIncidentId(100), 0);
}

TEST_F(TrafficAlertsTest, RoadGroupsSummariseTheirIncidentsAndTakeTheAvoidToggles) {
    AddAhead(2, AlertKind::kTrafficGraded, "Main Street");
    AddAhead(1, AlertKind::kBlocking, "A7");
    traffic->FilterEvents(true, kAll, false);
    traffic->SortShown(AlertMgrTraffic::kRoadOrder);
    // Built after filtering and sorting. The shown list is now A7 at index 0 and Main Street at 1
    // and 2, which makes A7 group 0 and Main Street group 1.
    traffic->BuildRoadGroups();
    ASSERT_EQ(traffic->RoadGroupCount(), 2);
    TrafficIncidentSummary summary;
    ASSERT_TRUE(traffic->GetRoadSummary(0, &summary));
    EXPECT_EQ(std::string(summary.event.roadText.GetNarrowText()), "A7") << "the shorter road text first";
    EXPECT_EQ(summary.incidentCount, 1);
    ASSERT_TRUE(traffic->GetRoadSummary(1, &summary));
    EXPECT_EQ(summary.incidentCount, 2);
    EXPECT_EQ(summary.event.state, AlertState::kNew);
    traffic->SetRoadAvoid(1, true);
    ASSERT_TRUE(traffic->GetRoadSummary(1, &summary));
    EXPECT_EQ(summary.event.state, AlertState::kAvoided) << "every event of the group avoided";
    // This index counts shown events, not groups: 1 is the first Main Street event. The group
    // reports avoided only while all its events are.
    traffic->ToggleIncidentAvoid(1);
    ASSERT_TRUE(traffic->GetRoadSummary(1, &summary));
    EXPECT_EQ(summary.event.state, AlertState::kNew) << "one of them no longer";

    // Twice back to new, also from seen.
    traffic->SetEventState(0, AlertState::kSeen);
    traffic->ToggleIncidentAvoid(0);
    EXPECT_EQ(traffic->GetEventState(0), AlertState::kAvoided);
    traffic->ToggleIncidentAvoid(0);
    EXPECT_EQ(traffic->GetEventState(0), AlertState::kNew);

    // Route order puts the avoided first.
    traffic->SetEventState(2, AlertState::kAvoided);
    // Indexes follow the shown order, so the event marked at index 2 is found at index 0 after
    // this sort.
    traffic->SortShown(AlertMgrTraffic::kRouteOrder);
    EXPECT_EQ(traffic->GetEventState(0), AlertState::kAvoided);

    traffic->SelectRoad(1);
    EXPECT_EQ(traffic->SelectedRoadEventCount(), 2);
    TrafficEvent out;
    // The selected road has the indexes 0 and 1, so 2 is the first one past its end.
    EXPECT_FALSE(traffic->GetEventFromCurrent(2, &out));
    EXPECT_FALSE(traffic->GetRoadSummary(2, &summary));
    EXPECT_FALSE(traffic->GetRoadSummary(-1, &summary));
    traffic->SelectRoad(7);
    // Group 7 does not exist; selecting it leaves an empty selection, not the previous road.
    EXPECT_EQ(traffic->SelectedRoadEventCount(), 0);
    traffic->ToggleIncidentAvoid(99);
}

TEST_F(TrafficAlertsTest, ClearingWithTheRadioOnKeepsTheEvents) {
    AddAhead(3);
    traffic->FilterEvents(true, kAll, false);
    GetConfigStore()->SetInt("user\\TMC", "Enabled", 1);
    traffic->ClearEvents();
    EXPECT_EQ(traffic->EventCount(), 3);
    // With the radio on, clearing empties only the shown list and the three stored events stay;
    // with it off, the store is emptied too.
    EXPECT_EQ(traffic->ShownCount(), 0);
    GetConfigStore()->SetInt("user\\TMC", "Enabled", 0);
    traffic->ClearEvents();
    EXPECT_EQ(traffic->EventCount(), 0);
}

TEST_F(TrafficAlertsTest, TheWorkerResolvesAStretchToItsLinksAndPlacesItOnTheRoute) {
    const int32_t tripId = RouteAlongMainStreet();
    // This test runs no Update, so the trip on which the worker places the event is stored by
    // hand.
    traffic->tripId.store(tripId);
    TrafficEvent stretch = Report(0, 0, "roadworks");
    const GeoPoint from = At("BC", 0.2), to = At("BC", 0.8);
    stretch.x = from.x;
    stretch.y = from.y;
    stretch.locationPoints.Append(from);
    stretch.locationPoints.Append(to);
    ASSERT_GE(traffic->AddEvent(stretch), 0);
    traffic->FilterEvents(true, kAll, false);
    traffic->ShowOnMap();
    // The event is resolved on the worker, so reading it before the queue is empty could show it
    // without links.
    ASSERT_TRUE(traffic->WaitUntilIdle(kGenerousMs));
    TrafficEvent resolved;
    ASSERT_TRUE(traffic->GetEventCopy(0, &resolved));
    ASSERT_GT(resolved.linkSpan.Count(), 0u);
    const MapSetLinkRef bc = Ref("BC");
    bool hasBc = false, hasAb = false;
    for (uint32_t i = 0; i < resolved.linkSpan.Count(); ++i) {
        // A link index is unique only within its grid, so grid and link are compared together.
        hasBc |= uint32_t(resolved.linkSpan[i].gridId) == bc.gridId && resolved.linkSpan[i].link == bc.link;
        hasAb |= uint32_t(resolved.linkSpan[i].gridId) == Ref("AB").gridId &&
                 resolved.linkSpan[i].link == Ref("AB").link;
    }
    EXPECT_TRUE(hasBc);
    EXPECT_TRUE(hasAb) << "a link connected to the stretch's";
    EXPECT_GT(resolved.shapePoints.Count(), 1u);
    EXPECT_EQ(resolved.onRoute, 1);
    EXPECT_EQ(uint32_t(resolved.gridId), bc.gridId);
    EXPECT_EQ(resolved.linkIndex, bc.link);
    EXPECT_GT(resolved.distance, 0.0);
    std::vector<uint32_t> worker;
    for (uint32_t id : Events())
        if (id == kEventTrafficDisplayChanged || id == kEventTrafficQueueEmpty) worker.push_back(id);
    // Other events may be on the record as well, so only these two kinds are compared: one display
    // change, then one empty queue.
    EXPECT_EQ(worker, (std::vector<uint32_t>{kEventTrafficDisplayChanged, kEventTrafficQueueEmpty}));

    // Avoided, its links go round the next route.
    traffic->SetEventState(0, AlertState::kAvoided);
    // Relies on the links resolved above: the group is made from the spans of avoided events, and
    // an unresolved event would add none.
    ASSERT_TRUE(traffic->RebuildAvoidGroup());
    EXPECT_NE(AvoidFavor_GetLinkFlags(bc.gridId, bc.link, kAvoidFlag), 0u);

    // A single point takes its link and the links connected to it, and moves onto the link.
    TrafficEvent point = Report(0, 0, "accident");
    const GeoPoint beside = At("CD", 0.5, 12);
    point.locationPoints.Append(beside);
    ASSERT_TRUE(traffic->ResolveStretch(point));
    const MapSetLinkRef cd = Ref("CD");
    bool hasCd = false;
    for (uint32_t i = 0; i < point.linkSpan.Count(); ++i)
        hasCd |= uint32_t(point.linkSpan[i].gridId) == cd.gridId && point.linkSpan[i].link == cd.link;
    EXPECT_TRUE(hasCd);
    EXPECT_GE(point.linkSpan.Count(), 2u) << "with BC, which meets it at C";
    // The street runs due east, so one y holds for the whole link, and an equal y means that the
    // 12 m offset is gone.
    EXPECT_EQ(point.locationPoints[0].y, At("CD", 0.5).y) << "moved onto the road";
    EXPECT_TRUE(traffic->EvaluateOnRoute(tripId, point.x, point.y, point));
    EXPECT_EQ(point.linkIndex, cd.link);

    // A point at sea snaps to nothing: the event stays unresolved.
    TrafficEvent sea = Report(0, 0, "nowhere");
    sea.locationPoints.Append(GeoPoint{-40000000, 10000000});
    sea.locationPoints.Append(GeoPoint{-40100000, 10000000});
    EXPECT_FALSE(traffic->ResolveStretch(sea));
    EXPECT_EQ(sea.linkSpan.Count(), 0u);
    // A cancelled resolution leaves the span empty.
    traffic->StopWorker();
    TrafficEvent cancelled = stretch;
    // The same two points were resolved earlier in this test, so the refusal comes from the stop.
    // Anything that has to resolve must therefore come before StopWorker.
    EXPECT_FALSE(traffic->ResolveStretch(cancelled));
    EXPECT_EQ(cancelled.linkSpan.Count(), 0u);
}

} // namespace

namespace {

TEST_F(TrafficAlertsTest, TheHistoryKeepsAtMostAThousandEventsDroppingItsOlderHalf) {
    AddAhead(1001);
    ASSERT_EQ(traffic->FilterEvents(true, kAll, false), 1001);
    traffic->SelectAll();
    // The selection itself is not trimmed; only the history has a limit.
    EXPECT_EQ(traffic->SelectionCount(), 1001);
    // Entry 1001 finds the history full at 1000, the older 500 go, and the new one joins the 500
    // left.
    EXPECT_EQ(traffic->HistoryCount(), 501) << "the thousand and first dropped the older five hundred";
    TrafficEvent last;
    ASSERT_TRUE(traffic->GetHistoryEvent(500, &last));
    TrafficEvent shown;
    ASSERT_TRUE(traffic->GetEvent(1000, &shown));
    // The newest history entry, index 500, is the last event selected, shown index 1000, so the
    // trimming took the old end.
    EXPECT_TRUE(last.Equals(shown));
    EXPECT_FALSE(traffic->GetHistoryEvent(501, &last));
    EXPECT_FALSE(traffic->GetHistoryEvent(-1, &last));
    // Interning the same event again keeps one copy.
    traffic->SelectEvent(1000);
    EXPECT_EQ(traffic->HistoryCount(), 501);
}

} // namespace
