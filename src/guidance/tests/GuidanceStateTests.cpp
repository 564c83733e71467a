/*
 * Adds made-up fixes to the guidance state and checks what it keeps of them and when it asks for a
 * travel time. Each fix goes through AddPosition, which feeds the ring of latest fixes, the
 * samples and the trail, and returns flags for what changed. Several tests build a state of their
 * own after writing a setting, because the values are taken when the state is made. The travel
 * time tests use the module's own state, with a trip and a distance to the next stop already set.
 */
#include <gtest/gtest.h>

#include "GuidanceFixture.h"
#include "guidance/GuidanceState.h"
#include "guidance/Navigator.h"

using namespace guidancetest;

namespace {

constexpr GpsQuality kGoodFix{kFix3D, 7, 1.5, 1.0, 1.2, {}};

// A fix at micro-degrees (x, y), at the given fix time.
int32_t Add(GuidanceState* state, int32_t x, int32_t y, int32_t time = 120000, double speed = 30.0) {
    // Date, course and quality are fixed, so a test varies just place, time and speed. The result
    // is the set of change flags.
    return state->AddPosition(y / 1e6, x / 1e6, speed, 90.0, 10524, time, &kGoodFix, false, 0);
}

TEST_F(GuidanceTest, TheFirstFixEntersAllThreeRings) {
    GuidanceState* state = Guidance_GetState();
    const int32_t flags = Add(state, 7420000, 43730000);
    EXPECT_EQ(state->positions.records.Count(), 1u);
    EXPECT_EQ(state->samples.records.Count(), 1u);
    EXPECT_EQ(state->trail.records.Count(), 1u);
    EXPECT_EQ(state->GetLatestPosition()->x, 7420000);
    EXPECT_EQ(state->GetPreviousPosition(), nullptr);
    EXPECT_EQ(state->cursor.x, 7420000) << "the cursor stands on the newest fix";
    EXPECT_EQ(flags, GuidanceState::kMoved) << "a first fix counts as moved; it has no link";
}

// The count begins with the first fix. With 3, the fixes 1, 4 and 7 of the seven are sampled; with
// 10, the first one alone. Zero or a negative value turns sampling off.
TEST_F(GuidanceTest, EveryNthFixIsSampled) {
    const std::pair<int32_t, uint32_t> cases[] = {{0, 0}, {-3, 0}, {1, 7}, {3, 3}, {10, 1}};
    for (const auto& [every, sampled] : cases) {
        SCOPED_TRACE(every);
        SetUser("GPS", "Trail", every);
        GuidanceState state;
        for (int32_t i = 0; i < 7; ++i)
            Add(&state, 7420000 + i * 100, 43730000);
        EXPECT_EQ(state.samples.records.Count(), sampled);
    }
}

// The expected values fit the larger side plus the square of the smaller over twice the larger:
// 4000 + 3000 * 3000 / 8000 = 5125, where the exact distance is 5000. The last case is there for
// the width of the numbers, as 46341 squared no longer fits a signed 32-bit integer.
TEST_F(GuidanceTest, TheTrailEstimatesEachMoveInSixtyFourBits) {
    struct Case {
        int32_t dx, dy;
        int64_t added;
    };
    const Case cases[] = {
        {3000, 4000, 5125},       {-4000, 3000, 5125},        {0, -700, 700},        {900, 0, 900},
        {200000, 150000, 256250}, {-150000, -200000, 256250}, {46341, 46341, 69511},
    };
    // Far beyond the moves below, so the second fix is not taken into the trail and the sum stays
    // readable.
    SetUser("GPS", "TrailMinDistance", 1000000);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
        GuidanceState state;
        Add(&state, 7000000, 43000000);
        Add(&state, 7000000 + c.dx, 43000000 + c.dy);
        EXPECT_EQ(state.trailAccumulated, c.added);
        EXPECT_EQ(state.trail.records.Count(), 1u);
    }
}

// The first fix enters the trail at once. After that the moves are summed, reaching the minimum
// exactly is enough, and the sum returns to 0 when a fix is taken.
TEST_F(GuidanceTest, TheTrailTakesAFixOnceTheMovesReachTheMinimumDistance) {
    SetUser("GPS", "TrailMinDistance", 10); // 90 micro-degrees
    GuidanceState state;
    EXPECT_EQ(state.trailMinDistance, 90);
    Add(&state, 7000000, 43000000);
    Add(&state, 7000050, 43000000);
    EXPECT_EQ(state.trail.records.Count(), 1u);
    Add(&state, 7000090, 43000000);
    EXPECT_EQ(state.trail.records.Count(), 2u) << "50 + 40 reached 90";
    EXPECT_EQ(state.trailAccumulated, 0);
}

// The 31st fix pushes out the oldest, 7000001. Index 0 is the oldest fix still kept, not the
// newest.
TEST_F(GuidanceTest, TheLatestRingKeepsThirtyFixes) {
    GuidanceState* state = Guidance_GetState();
    for (int32_t i = 1; i <= 31; ++i)
        Add(state, 7000000 + i, 43000000);
    EXPECT_EQ(state->positions.records.Count(), 30u);
    EXPECT_EQ(state->positions.GetAt(0)->x, 7000002) << "the second fix ever added";
    EXPECT_EQ(state->GetLatestPosition()->x, 7000031);
    EXPECT_EQ(state->GetPreviousPosition()->x, 7000030);
}

// Samples and trail outlive the reset, and a new match is requested. The next fix starts the
// emptied ring again at index 0.
TEST_F(GuidanceTest, AResetEmptiesTheLatestFixesOnly) {
    GuidanceState* state = Guidance_GetState();
    for (int32_t i = 0; i < 3; ++i)
        Add(state, 7000000 + i * 1000, 43000000);
    state->ResetPositions();
    EXPECT_EQ(state->positions.records.Count(), 0u);
    EXPECT_EQ(state->GetLatestPosition(), nullptr);
    EXPECT_EQ(state->samples.records.Count(), 1u);
    EXPECT_GE(state->trail.records.Count(), 1u);
    EXPECT_EQ(state->matchNeeded, 1);
    Add(state, 7005000, 43000000);
    EXPECT_EQ(state->positions.GetAt(0)->x, 7005000);
}

// The same place twice gives no flag, and ten micro-degrees are already a move.
TEST_F(GuidanceTest, TheChangeFlagsCompareTheLastTwoFixes) {
    GuidanceState* state = Guidance_GetState();
    Add(state, 7000000, 43000000);
    EXPECT_EQ(Add(state, 7000000, 43000000), 0) << "standing";
    EXPECT_EQ(Add(state, 7000010, 43000000), GuidanceState::kMoved);
}

// Zero and negative values are replaced by 900 seconds and a threshold of 2; positive ones are
// taken as they stand.
TEST_F(GuidanceTest, TravelTimeSettingsFallBack) {
    struct Case {
        int32_t frequency, threshold;
        int32_t period, expectedThreshold;
    };
    const Case cases[] = {{0, 0, 900, 2}, {-60, -1, 900, 2}, {120, 5, 120, 5}};
    for (const Case& c : cases) {
        SetUser("Messenger", "TTUpdateFrequency", c.frequency);
        SetUser("Messenger", "TTUpdateThreshold", c.threshold);
        GuidanceState state;
        EXPECT_EQ(state.travelTimePeriod, c.period) << c.frequency;
        EXPECT_EQ(state.travelTimeThreshold, c.expectedThreshold) << c.threshold;
    }
}

// Gives the navigator two stops and a distance of 12 to the next one, well above the default
// threshold of 2, so that time alone decides when a request goes out.
class TravelTimeTest : public GuidanceTest {
protected:
    void SetUp() override {
        GuidanceTest::SetUp();
        m_state = Guidance_GetState();
        Navigator* navigator = Guidance_GetNavigator();
        CTrip* trip = navigator->GetTrip();
        trip->ClearStops();
        trip->AppendStop(Stop(7000000, 43000000));
        trip->AppendStop(Stop(7100000, 43100000));
        navigator->SetRouteDistance(Navigator::kNextStopDistance, 12.0);
    }
    GuidanceState* m_state = nullptr;
};

// Times are written as hours, minutes and seconds in one number. From 120000 to 121459 is 899
// seconds, one short of the period, and 121500 completes the 900. The request names the second
// stop and the time of the fix.
TEST_F(TravelTimeTest, TheFirstFixAsksAtOnceThenEveryPeriod) {
    Add(m_state, 7000000, 43000000, 120000);
    ASSERT_EQ(m_sent.travelTime.size(), 1u);
    EXPECT_EQ(m_sent.travelTime[0].stopLongitude, 7100000);
    EXPECT_EQ(m_sent.travelTime[0].time, 120000);
    Add(m_state, 7000100, 43000000, 121459);
    EXPECT_EQ(m_sent.travelTime.size(), 1u) << "14:59 later";
    Add(m_state, 7000200, 43000000, 121500);
    EXPECT_EQ(m_sent.travelTime.size(), 2u);
}

// 23:59:50 is second 86390 of the day. The fix at 00:00:05 lies before it, so the start of the
// period moves to 0 without a request. Then 1459, or 899 seconds, is too early and 1500, or 900
// seconds, is due.
TEST_F(TravelTimeTest, MidnightStartsThePeriodAgain) {
    Add(m_state, 7000000, 43000000, 235950);
    ASSERT_EQ(m_sent.travelTime.size(), 1u);
    EXPECT_EQ(m_state->lastTravelTimeSecs, 86390);
    Add(m_state, 7000100, 43000000, 5);
    EXPECT_EQ(m_state->lastTravelTimeSecs, 0);
    EXPECT_EQ(m_sent.travelTime.size(), 1u);
    Add(m_state, 7000200, 43000000, 1459);
    EXPECT_EQ(m_sent.travelTime.size(), 1u);
    Add(m_state, 7000300, 43000000, 1500);
    EXPECT_EQ(m_sent.travelTime.size(), 2u) << "a full period after midnight";
}

// The order of the steps matters. A missing fix and walking leave the request due, while being too
// near the stop uses it up without sending anything, so that case comes last. The distance has to
// exceed the threshold; equal to it is not enough.
TEST_F(TravelTimeTest, NothingIsAskedWithoutAFixOnFootOrNearTheStop) {
    const GpsQuality noFix{};
    m_state->AddPosition(43.0, 7.0, 30.0, 0.0, 10524, 120000, &noFix, false, 0);
    EXPECT_EQ(m_state->travelTimeDue, 1) << "a position without a fix does not count";
    m_state->pedestrian = 1;
    Add(m_state, 7000000, 43000000);
    EXPECT_EQ(m_state->travelTimeDue, 1);
    m_state->pedestrian = 0;
    Guidance_GetNavigator()->SetRouteDistance(Navigator::kNextStopDistance, 2.0);
    Add(m_state, 7000000, 43000000);
    EXPECT_EQ(m_state->travelTimeDue, 0);
    EXPECT_TRUE(m_sent.travelTime.empty()) << "not beyond the threshold of 2";
}

} // namespace
