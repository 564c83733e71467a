// The trip's route calculation over leg searches that the tests stand in for: which legs are searched
// from which stops, the retries the route checks call for, the result codes, progress and events, and
// the warnings computed afterwards.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <tuple>
#include <vector>

#include "TripFixture.h"
#include "dqorutil/MemoryBudget.h"
#include "dqorutil/ProgressHandle.h"
#include "trip/CTrip.h"
#include "trip/TripStop.h"
#include "trip/route/RouteCostParams.h"
#include "trip/route/RouteLeg.h"
#include "trip/route/RouteRestrictions.h"

using namespace triptest;

namespace {

// Every event of the calculation in order, with its two values (0, 0 without a payload).
class CalculationEvents final : public CEventListener {
public:
    // The subscription lasts as long as the object, so the destructor must end it before the
    // listener is gone.
    CalculationEvents() : CEventListener(kIds, sizeof kIds / sizeof kIds[0]) { Subscribe(); }
    ~CalculationEvents() override { Unsubscribe(); }
    int32_t OnEvent(uint32_t id, CEventPayload* payload) override {
        int32_t a = 0, b = 0;
        // The kind is checked before the cast, since another kind of payload need not hold a code
        // and a value.
        if (payload && payload->kind == kPayloadCodeValue) {
            a = int32_t(static_cast<CodeValueEventPayload*>(payload)->code);
            b = int32_t(static_cast<CodeValueEventPayload*>(payload)->value);
        }
        seen.emplace_back(id, a, b);
        return 0;
    }
    int Count(uint32_t id) const {
        int n = 0;
        for (const auto& e : seen)
            n += std::get<0>(e) == id;
        return n;
    }
    std::vector<std::tuple<uint32_t, int32_t, int32_t>> seen;

private:
    // 37 is the event counted by the test of calculations that must save memory.
    static constexpr uint32_t kIds[] = {kEventRouteFailed, kEventRoutePhase, kEventTripCalculation, 37};
};

// One call of the stand-in search.
struct Call {
    // Longitudes stand for the stops, because AddStops gives each stop a different one.
    int32_t startLongitude;
    int32_t endLongitude;
    // A raised search starts one level higher than the last one, unless keepLevel asks for the
    // level to stay as it is.
    bool raise;
    bool keepLevel;
};

// What the stand-in search does on each call; the default answers 0 with no segments.
struct Script {
    std::vector<Call> calls;
    std::function<int32_t(RouteLeg&, CTrip&, ProgressHandle*, const Call&)> run;
    // By default no leg can be re-used, so every leg goes to the search and is recorded.
    int32_t reuse = RouteLeg::kRunNotPossible;
};

// The step functions have no parameter for the test's script, so they reach it through this
// pointer, which is valid only between SetUp and TearDown.
Script* g_script = nullptr;

// Records the call first, then moves the level and hands over to the test's function, if there is
// one. Calls refused for lack of a higher level are therefore recorded too, and tests that count
// calls see them.
int32_t ScriptedRun(RouteLeg& leg, CTrip& trip, ProgressHandle* progress, bool raise, bool keepLevel) {
    const Call call{leg.startStop.Longitude, leg.endStop.Longitude, raise, keepLevel};
    g_script->calls.push_back(call);
    // The lowest level moves as the real search moves it.
    if (raise) {
        // At the top level there is nothing higher to search, so the test's function is not run.
        if (leg.lowestLevel >= RouteLeg::kTopLevel && !keepLevel) return RouteLeg::kRunNotPossible;
        if (!keepLevel) leg.lowestLevel += RouteLeg::kLevelStep;
    } else {
        leg.lowestLevel = 0;
    }
    if (!g_script->run) {
        // Without a function the leg gets a distance but no segments, which leaves the route
        // checks no road classes to object to.
        leg.distance = 1000;
        return RouteLeg::kRunDone;
    }
    return g_script->run(leg, trip, progress, call);
}

int32_t ScriptedReuse(RouteLeg&, CTrip&) {
    return g_script->reuse;
}

const RouteLeg::SearchSteps kScriptedSteps = {ScriptedRun, ScriptedReuse, nullptr};

// Replaces the leg's route by one fully driven link of length 100 for each class, so four classes
// give a distance of 400. Clearing first matters on a retry, whose segments would otherwise be
// added to those of the earlier search.
void SetClasses(RouteLeg& leg, std::initializer_list<uint8_t> classes) {
    leg.segments.SetCount(0);
    for (uint8_t c : classes) {
        RouteSegment s{};
        s.roadClass = c;
        s.exitPosition = 10000;
        s.linkLength = 100;
        leg.segments.Append(s);
    }
    leg.distance = int32_t(100 * classes.size());
}

// The progress codes a handle's callback hears, with their values.
std::vector<std::pair<int32_t, int32_t>>* g_progress = nullptr;
std::atomic<bool> g_cancelAnswer{false};

int32_t RecordProgress(int32_t code, int32_t value, const char16_t*) {
    // The question whether to cancel is answered without being recorded, so the list holds only
    // what the calculation reports.
    if (code == kProgressAskCancelled) return g_cancelAnswer.load() ? 1 : 0;
    if (g_progress) g_progress->emplace_back(code, value);
    return 0;
}

// Puts the scripted search in place of the real one for each test. RunRoute calls it through the
// step table, the script records the calls, and the progress callback and the event listener
// record what is announced. Tests that loop over cases must clear these records themselves.
class RunRouteTest : public TripTest {
protected:
    void SetUp() override {
        TripTest::SetUp();
        g_script = &m_script;
        g_progress = &m_progressSeen;
        g_cancelAnswer = false;
        // The script pointer is already set here, because ScriptedRun uses it without a check.
        RouteLeg::SetSearchSteps(&kScriptedSteps);
    }
    void TearDown() override {
        // The hooks are global, so all of them are taken back, including those that only some
        // tests set. A null step table brings the real search back.
        RouteLeg::SetSearchSteps(nullptr);
        Trip_SetLinkServices(nullptr);
        Trip_SetLocalTimeSource(nullptr);
        g_script = nullptr;
        g_progress = nullptr;
        TripTest::TearDown();
    }

    // Stops at longitudes 1000, 2000, ... (each its own link of one grid).
    static void AddStops(CTrip& trip, int n) {
        for (int i = 0; i < n; ++i)
            trip.AppendStop(Stop(1000 * (i + 1), 0));
    }
    // The searches in the order they were made, each as start and end longitude; a retried leg
    // appears once per search.
    std::vector<std::pair<int32_t, int32_t>> LegEnds() const {
        std::vector<std::pair<int32_t, int32_t>> out;
        for (const Call& c : m_script.calls)
            out.emplace_back(c.startLongitude, c.endLongitude);
        return out;
    }
    bool Heard(int32_t code) const {
        for (const auto& p : m_progressSeen)
            if (p.first == code) return true;
        return false;
    }

    Script m_script;
    std::vector<std::pair<int32_t, int32_t>> m_progressSeen;
    CalculationEvents m_events;
};

TEST_F(RunRouteTest, AOneStopTripIsRoutedWithNoLegsAndStillTellsStartAndEnd) {
    CTrip trip(7);
    AddStops(trip, 1);
    ProgressHandle progress("RunRouteTest", RecordProgress);
    EXPECT_EQ(trip.RunRoute(&progress, false, false), 0);
    EXPECT_TRUE(trip.IsRouted());
    EXPECT_TRUE(m_script.calls.empty());
    // Phase 1 and calculation value 0 mark the start, phase 3 and calculation value 1 the end. The
    // 7 is the number the trip was constructed with.
    const std::vector<std::tuple<uint32_t, int32_t, int32_t>> expected = {
        {kEventRoutePhase, 1, 0}, {kEventTripCalculation, 0, 7}, {kEventRoutePhase, 3, 0}, {kEventTripCalculation, 1, 7}};
    EXPECT_EQ(m_events.seen, expected);
    // With no legs there is no range of work to announce.
    EXPECT_FALSE(Heard(kProgressRangeSet));
}

TEST_F(RunRouteTest, AFailingFirstLegGivesItsCodeLessOneHundredAndCancelsTheProgress) {
    // The real search: a stop without a candidate link answers -5 before any search.
    RouteLeg::SetSearchSteps(nullptr);
    CTrip trip(3);
    StopRecord unattached = Stop(1000, 0);
    unattached.Grid[0] = -1;
    trip.AppendStop(unattached);
    trip.AppendStop(Stop(2000, 0));
    ProgressHandle progress("RunRouteTest", RecordProgress);
    // The leg's own code is lowered by 100 for each leg up to and including the failing one: -5 -
    // 1 x 100 = -105.
    EXPECT_EQ(trip.RunRoute(&progress, false, false), -105);
    EXPECT_FALSE(trip.IsRouted());
    // The failed calculation leaves the stops marked as changed.
    EXPECT_TRUE(trip.StopsChangedFlag());
    EXPECT_EQ(m_events.Count(kEventRouteFailed), 1);
    EXPECT_TRUE(Heard(kProgressCancelled));
    EXPECT_FALSE(Heard(10)); // no leg distance for a leg that failed
}

// Three stops give two legs in sequence. A round trip adds the leg from the last stop back to the
// first, while a hub starts each leg at the first stop.
TEST_F(RunRouteTest, RoundTripsAndHubsPairTheirStops) {
    struct Case {
        bool roundTrip;
        bool hub;
        std::vector<std::pair<int32_t, int32_t>> legs;
    };
    const Case cases[] = {
        {false, false, {{1000, 2000}, {2000, 3000}}},
        {true, false, {{1000, 2000}, {2000, 3000}, {3000, 1000}}},
        {false, true, {{1000, 2000}, {1000, 3000}}},
    };
    for (const Case& c : cases) {
        // The script outlives the trip of each case, so its calls are cleared or LegEnds would
        // include earlier cases.
        m_script.calls.clear();
        CTrip trip(1);
        AddStops(trip, 3);
        trip.StoreOption(TripOption::kRoundTrip, c.roundTrip);
        trip.StoreOption(TripOption::kHubRouting, c.hub);
        EXPECT_EQ(trip.RunRoute(nullptr, false, false), 0);
        EXPECT_EQ(LegEnds(), c.legs) << c.roundTrip << c.hub;
        EXPECT_EQ(trip.GetLegCount(), int32_t(c.legs.size()));
        EXPECT_TRUE(trip.IsRouted());
    }
}

TEST_F(RunRouteTest, LegCodesCountFromTheLegThatFailed) {
    m_script.run = [](RouteLeg& leg, CTrip&, ProgressHandle*, const Call& call) {
        leg.distance = 500;
        // Only the leg from 3000 to 4000 fails, the third one. Counted from zero it is leg 2, and
        // its code is lowered by (2 + 1) x 100.
        return call.startLongitude == 3000 ? RouteLeg::kRunNoHandOver : RouteLeg::kRunDone;
    };
    CTrip trip(1);
    AddStops(trip, 4);
    // Leg 2 fails with -4 and its retries one level higher fail alike: -4 - 300.
    EXPECT_EQ(trip.RunRoute(nullptr, false, false), -304);
    EXPECT_FALSE(trip.IsRouted());
}

TEST_F(RunRouteTest, AClassFiveReentryIsSearchedHigherAndFallsBackWhenThatFails) {
    m_script.run = [](RouteLeg& leg, CTrip&, ProgressHandle*, const Call& call) {
        if (call.raise) return RouteLeg::kRunNotPossible;
        // The route leaves class 5 for class 3 and then returns to class 5, which is the pattern
        // that calls for a search one level higher.
        SetClasses(leg, {5, 3, 5, 3});
        return RouteLeg::kRunDone;
    };
    CTrip trip(1);
    AddStops(trip, 2);
    ProgressHandle progress("RunRouteTest", RecordProgress);
    EXPECT_EQ(trip.RunRoute(&progress, false, false), 0);
    // Plain search, raised retry, plain search again: the failed retry does not leave a usable
    // route, so the first one is searched anew and its four segments are kept.
    ASSERT_EQ(m_script.calls.size(), 3u);
    EXPECT_FALSE(m_script.calls[0].raise);
    EXPECT_TRUE(m_script.calls[1].raise);
    EXPECT_FALSE(m_script.calls[1].keepLevel);
    EXPECT_FALSE(m_script.calls[2].raise);
    EXPECT_EQ(trip.GetLeg(0)->segments.Count(), 4u);
    // Retries are work beyond the range set at the start, so the range has to grow.
    EXPECT_TRUE(Heard(kProgressRangeIncreased));
}

TEST_F(RunRouteTest, ARetryThatMendsTheRouteIsKept) {
    m_script.run = [](RouteLeg& leg, CTrip&, ProgressHandle*, const Call& call) {
        if (call.raise) {
            // Once the leg is at the top level, no further raise is possible and the retries end
            // here.
            leg.lowestLevel = RouteLeg::kTopLevel;
            SetClasses(leg, {3, 3});
        } else {
            SetClasses(leg, {5, 3, 5, 3});
        }
        return RouteLeg::kRunDone;
    };
    CTrip trip(1);
    AddStops(trip, 2);
    EXPECT_EQ(trip.RunRoute(nullptr, false, false), 0);
    ASSERT_EQ(m_script.calls.size(), 2u);
    // Two segments are the retry's route; four would mean the first route had been brought back.
    EXPECT_EQ(trip.GetLeg(0)->segments.Count(), 2u);
}

TEST_F(RunRouteTest, NoRetriesWithManyToManyRoutingOrAWholeLevelMask) {
    m_script.run = [](RouteLeg& leg, CTrip&, ProgressHandle*, const Call&) {
        // The same route that causes a retry in the tests above, so a single call shows that the
        // setting prevented it.
        SetClasses(leg, {5, 3, 5, 3});
        return RouteLeg::kRunDone;
    };
    for (int which = 0; which < 2; ++which) {
        m_script.calls.clear();
        CTrip trip(1);
        AddStops(trip, 2);
        if (which == 0)
            trip.StoreOption(TripOption::kM2MRouting, 1);
        else
            trip.CostParams()->SetWholeLevelMask(0x40000000);
        EXPECT_EQ(trip.RunRoute(nullptr, false, false), 0);
        EXPECT_EQ(m_script.calls.size(), 1u) << which;
    }
}

TEST_F(RunRouteTest, AReusedLegIsNotSearched) {
    m_script.reuse = RouteLeg::kRunDone;
    CTrip trip(1);
    AddStops(trip, 2);
    ProgressHandle progress("RunRouteTest", RecordProgress);
    EXPECT_EQ(trip.RunRoute(&progress, false, false), 0);
    EXPECT_TRUE(m_script.calls.empty());
    // Code 13 for the re-used leg, then its distance.
    size_t thirteen = m_progressSeen.size(), ten = m_progressSeen.size();
    for (size_t i = 0; i < m_progressSeen.size(); ++i) {
        if (m_progressSeen[i].first == 13 && thirteen == m_progressSeen.size()) thirteen = i;
        if (m_progressSeen[i].first == 10 && ten == m_progressSeen.size()) ten = i;
    }
    EXPECT_LT(thirteen, ten);
    EXPECT_LT(ten, m_progressSeen.size());
}

TEST_F(RunRouteTest, ATruckKeptOnLocalStreetsIsSearchedAgainWithTheirCarPrices) {
    std::vector<int32_t> rightIntoLocal;
    m_script.run = [&rightIntoLocal](RouteLeg& leg, CTrip& trip, ProgressHandle*, const Call&) {
        RouteCostParams* params = trip.CostParams();
        // The current set follows the selected jurisdiction, so it is selected anew in each search
        // before the price is read.
        params->SelectForJurisdiction(1); // as costing a link does
        rightIntoLocal.push_back(params->CurrentSet()->turnCosts[kTurnOntoLocal + kTurnRight]);
        // A route on class 8 alone is what makes the calculation search a truck's leg a second
        // time.
        SetClasses(leg, {8, 8});
        return RouteLeg::kRunDone;
    };
    CTrip trip(1);
    AddStops(trip, 2);
    trip.SetOption(TripOption::kVehicleType, RouteVehicle::kTruck);
    // A jurisdiction must be selected before the current set is read for comparison.
    trip.CostParams()->SelectForJurisdiction(1);
    const int32_t truckCost = trip.CostParams()->CurrentSet()->turnCosts[kTurnOntoLocal + kTurnRight];
    ASSERT_GE(truckCost, 10000);
    EXPECT_EQ(trip.RunRoute(nullptr, false, false), 0);
    ASSERT_EQ(rightIntoLocal.size(), 2u);
    EXPECT_EQ(rightIntoLocal[0], truckCost);
    // The second search sees a price below the 10000 that the truck's price reaches, which shows
    // that the prices were changed between the two searches.
    EXPECT_LT(rightIntoLocal[1], 10000);
    // The truck's prices are back afterwards.
    EXPECT_EQ(trip.CostParams()->CurrentSet()->turnCosts[kTurnOntoLocal + kTurnRight], truckCost);
}

TEST_F(RunRouteTest, OnlyUpToTheNextShownStop) {
    CTrip trip(1);
    AddStops(trip, 4);
    // The replacements keep the longitudes given by AddStops, so only the Show values differ.
    StopRecord waypoint = Stop(2000, 0);
    waypoint.Show = 0;
    trip.ReplaceStop(1, waypoint);
    StopRecord shown = Stop(3000, 0);
    shown.Show = 1;
    trip.ReplaceStop(2, shown);
    // The second argument ends the calculation at the next shown stop. The stop at 2000 is passed
    // through, the one at 3000 ends it, and the leg to 4000 is not searched, yet the trip counts
    // as routed.
    EXPECT_EQ(trip.RunRoute(nullptr, true, false), 0);
    const std::vector<std::pair<int32_t, int32_t>> expected = {{1000, 2000}, {2000, 3000}};
    EXPECT_EQ(LegEnds(), expected);
    EXPECT_TRUE(trip.IsRouted());
}

TEST_F(RunRouteTest, ConcurrentCancelEndsTheCalculationWithItsOwnResult) {
    ProgressHandle progress("RunRouteCancel");
    // The first leg's search is cancelled from another thread while it runs; the search ends early
    // with 0 and its leg reset, as a cancelled search does.
    m_script.run = [&progress](RouteLeg& leg, CTrip&, ProgressHandle* given, const Call&) {
        EXPECT_EQ(given, &progress);
        std::thread canceller([&progress] { progress.Cancel(); });
        // Joining here guarantees that the cancel has taken effect before the search returns, so
        // the outcome does not depend on thread timing.
        canceller.join();
        leg.ResetSearch(true);
        return RouteLeg::kRunDone;
    };
    CTrip trip(1);
    AddStops(trip, 3);
    // The trip starts out as routed, so the check below shows that cancelling clears the state.
    trip.SetRouted(true);
    // The search itself answered 0, so the cancellation can only be learned from the progress
    // handle.
    EXPECT_EQ(trip.RunRoute(&progress, false, false), CTrip::kRouteCancelled);
    EXPECT_FALSE(trip.IsRouted());
    EXPECT_EQ(m_script.calls.size(), 1u); // the second leg is not searched
    EXPECT_EQ(m_events.Count(kEventRouteFailed), 0);
    // Start and end are both told even when cancelled, and no failure is announced.
    EXPECT_EQ(m_events.Count(kEventTripCalculation), 2);
}

TEST_F(RunRouteTest, ACalculationThatMustSaveMemoryIsAnnouncedOnTheSmallestDevices) {
    MemoryBudget* budget = DQorUtil::Instance().GetMemoryBudget();
    ASSERT_NE(budget, nullptr);
    struct Case {
        int32_t deviceKB;
        bool checkMemory;
        int announced;
    };
    // Sizes are in kilobytes: 8 x 1024 is 8 MB and 4 x 1024 x 1024 is 4 GB. The event needs both a
    // small device and the caller's request to check memory.
    const Case cases[] = {{8 * 1024, true, 1}, {8 * 1024, false, 0}, {4 * 1024 * 1024, true, 0}};
    for (const Case& c : cases) {
        budget->SetConfiguredSizes(c.deviceKB, c.deviceKB);
        // The listener lives as long as the test, so events of the previous case must go before
        // counting.
        m_events.seen.clear();
        CTrip trip(1);
        AddStops(trip, 2);
        EXPECT_EQ(trip.RunRoute(nullptr, false, c.checkMemory), 0);
        EXPECT_EQ(m_events.Count(37), c.announced) << c.deviceKB << " " << c.checkMemory;
    }
    // The budget is shared through the DQorUtil instance, so the configured sizes are set back for
    // later tests.
    budget->SetConfiguredSizes(0, 0);
}

// ---- warnings ----

struct FakeLinks {
    // The answers are static because the service table takes plain functions. They outlive a test,
    // so each test sets or clears the ones it relies on.
    static inline bool inZone = false;
    static inline bool timed = false;
    static inline int32_t access = 0;
    static inline std::vector<int32_t> limitValues;
    // Query 1 asks about the zone itself; other queries are true only when the link is in the zone
    // and the zone is timed.
    static bool Routing(uint32_t, int32_t, int32_t query) { return query == 1 ? inZone : inZone && timed; }
    static int32_t Access(uint32_t, int32_t, int32_t, int32_t, const int32_t*) { return access; }
    static int32_t Name(uint32_t, int32_t link, char* out, int32_t length) {
        return snprintf(out, size_t(length), "Link %d", link);
    }
    // Each compared value is kept, and the answer is always that the limit applies, so
    // TestTruckLimit returns the kind it was asked about.
    static bool Limit(int32_t, uint32_t, int32_t, int32_t value) {
        limitValues.push_back(value);
        return true;
    }
    static inline const TripLinkServices kServices = {Routing, Access, Name, Limit};
};

CalendarTime g_now{};
void FixedTime(CalendarTime* out) {
    *out = g_now;
}

TEST_F(RunRouteTest, TheZoneChargesOnWeekdaysUntilSixInTheEvening) {
    Trip_SetLinkServices(&FakeLinks::kServices);
    Trip_SetLocalTimeSource(FixedTime);
    FakeLinks::inZone = true;
    FakeLinks::timed = true;
    struct Case {
        uint16_t dayOfWeek, hour, minute;
        bool charged;
    };
    // The charge runs from 7:00 up to but not including 18:00: 17:59 is charged and 18:00 is not,
    // 7:00 is and 6:59 is not. Day 6 is free even at noon.
    const Case cases[] = {{2, 17, 59, true}, {2, 18, 0, false}, {6, 12, 0, false}, {1, 7, 0, true}, {5, 6, 59, false}};
    for (const Case& c : cases) {
        // The date stays the same while the weekday changes, so the result rests on the weekday
        // field and not on the date.
        g_now = CalendarTime{2026, 12, c.dayOfWeek, 15, c.hour, c.minute, 0, 0};
        CTrip trip(1);
        AddStops(trip, 2);
        ASSERT_EQ(trip.RunRoute(nullptr, false, false), 0);
        // That a stop lies in the zone is reported at any hour; only the charge depends on the
        // time.
        EXPECT_TRUE(trip.ZoneFlags() & CTrip::kZoneStopInside);
        EXPECT_EQ((trip.ZoneFlags() & CTrip::kZoneChargeNow) != 0, c.charged) << c.dayOfWeek << " " << c.hour;
    }
    // Clearing this alone is enough, as timed has no effect outside the zone.
    FakeLinks::inZone = false;
}

TEST_F(RunRouteTest, TruckLimitsCompareTheTripsDimensionsInTheLinksUnits) {
    Trip_SetLinkServices(&FakeLinks::kServices);
    CTrip trip(1);
    // 4850 tenths are 485 inches, and 485 / 12 = 40.4.
    trip.StoreOption(TripOption::kLength, 4850); // tenths of an inch: 40.4 feet, counted as 41
    trip.StoreOption(TripOption::kWidth, 1020);
    // Height is cut to whole inches, 162.5 to 162, while length is rounded up to whole feet.
    trip.StoreOption(TripOption::kHeight, 1625);
    trip.StoreOption(TripOption::kWeight, 30000);
    FakeLinks::limitValues.clear();
    EXPECT_EQ(trip.TestTruckLimit(0, 1, 1), 0);
    EXPECT_EQ(trip.TestTruckLimit(5, 1, 1), 5);
    EXPECT_EQ(trip.TestTruckLimit(6, 1, 1), 6);
    EXPECT_EQ(trip.TestTruckLimit(7, 1, 1), 7);
    EXPECT_EQ(trip.TestTruckLimit(8, 1, 1), 8);
    EXPECT_EQ(trip.TestTruckLimit(4, 1, 1), 4); // not a limit: answered as it is
    // Six questions but four values: kinds 0 and 4 are answered without asking the link service.
    EXPECT_EQ(FakeLinks::limitValues, (std::vector<int32_t>{41, 102, 162, 30000}));
}

TEST_F(RunRouteTest, TheFirstRestrictionIsTheDistanceToItsSegment) {
    Trip_SetLinkServices(&FakeLinks::kServices);
    m_script.run = [](RouteLeg& leg, CTrip&, ProgressHandle*, const Call&) {
        SetClasses(leg, {3, 3, 3});
        leg.segments[1].penalised = 1;
        leg.segments[1].link = 42;
        // The distance counts the segments before the penalised one: 2000 thousandths are 2.0
        // miles, without the restricted segment's own length.
        leg.segments[0].linkLength = 2000; // two miles, the whole link driven
        return RouteLeg::kRunDone;
    };
    FakeLinks::access = 7;
    CTrip trip(1);
    AddStops(trip, 2);
    ASSERT_EQ(trip.RunRoute(nullptr, false, false), 0);
    EXPECT_TRUE(trip.RestrictionOnRoute());
    EXPECT_DOUBLE_EQ(trip.RestrictionDistance(), 2.0);
    EXPECT_STREQ(trip.RestrictionStreet(), "Link 42");
    EXPECT_TRUE(trip.DestinationRestricted());

    // Open roads afterwards: neither warning outlives the route it was found on.
    FakeLinks::access = 0;
    trip.SetRouted(false);
    ASSERT_EQ(trip.RunRoute(nullptr, false, false), 0);
    // The script still marks segment 1 as penalised, so that mark alone does not raise the
    // warning; the link's access answer must be non-zero too.
    EXPECT_FALSE(trip.RestrictionOnRoute());
    EXPECT_FALSE(trip.DestinationRestricted());
    EXPECT_STREQ(trip.DestinationStreet(), "");
}

} // namespace
