/*
 * Feeds raw presses, moves, releases, characters and zoom input to the application and checks
 * which gestures end up in its queue. A test hands a list of steps to a helper that moves a fake
 * clock, posts the input and drains the queue into plain values, which are then compared with an
 * expected list. The gesture state lives in the application object and carries over between runs
 * within a test, so several checks depend on what the run before them left. The velocity test
 * calls the computation directly, and the last test lets the hold timer tick on its own thread
 * while another thread posts moves.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "AppFixture.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CEventPayload.h"
#include "dqorutil/CPeriodicTimer.h"
#include "dqorutil/DQorUtil.h"
#include "testsupport/FakeClock.h"

namespace {

// A queued record reduced to what the tests compare. In the expected lists 46 is a press, 45 a
// tap, 35 a drag, 47 a plain release, 53 a hold tick, and 41, 43 and 42 the begin, move and end of
// a zoom. For a flick, 36, x and y hold the velocity and not a position.
struct Seen {
    int32_t code;
    int32_t x;
    int32_t y;
    int32_t param;
    bool operator==(const Seen& o) const { return code == o.code && x == o.x && y == o.y && param == o.param; }
};

// gtest finds this operator through the namespace of Seen and prints a failed comparison readably,
// for example 46@(100,100)p0.
std::ostream& operator<<(std::ostream& out, const Seen& s) {
    return out << s.code << "@(" << s.x << "," << s.y << ")p" << s.param;
}

// Packs the second finger of a zoom into param, x in the low 16 bits and y in the high 16. The
// masks keep a negative x from spilling into the half that belongs to y.
int32_t Fingers(int32_t x, int32_t y) {
    return int32_t((uint32_t(x) & 0xFFFF) | (uint32_t(y) & 0xFFFF) << 16);
}

// One posted input, after the clock moved on by wait milliseconds.
struct Step {
    uint32_t wait;
    int32_t code;
    int32_t x;
    int32_t y;
    int32_t param = 0;
};

class GestureTest : public apptest::AppTest {
protected:
    void SetUp() override { Root({}); }
    // The hold timer can sleep on m_clock, which is a member of this class and is destroyed before
    // the inherited m_app. The timer therefore has to be gone before the fixture is taken down.
    void TearDown() override { m_app.DeleteHoldTimer(); }

    // Posts and takes at once, so that the queue's merging of waiting records stays out of the way.
    std::vector<Seen> Run(const std::vector<Step>& steps) {
        std::vector<Seen> seen;
        for (const Step& s : steps) {
            // The clock moves before the post, so a wait is the gap since the previous step.
            // Velocities and hold times depend on that order.
            m_clock.Advance(s.wait);
            Post(s.code, s.param, AppPoint{s.x, s.y});
            Take(&seen);
        }
        return seen;
    }
    void Take(std::vector<Seen>* seen) {
        // The count is asked first, so an empty queue ends the loop without a dequeue. The fields
        // are copied out before the record is released, because the pointer must not be used
        // afterwards.
        while (AppEvent* record = m_app.Queue()->Count() ? m_app.Queue()->Dequeue(0) : nullptr) {
            seen->push_back(Seen{record->code, record->x, record->y, record->param});
            m_app.ReleaseRecord(record);
        }
    }

    testsupport::FakeClock m_clock;
};

// The flick cases follow from the samples. Press at 100, move to 125 after 20 ms, release at 130
// after 20 more: (1*25 + 4*5) * 1000 / 5 / 20 = 450. With the release at 150 the result is 1250,
// which the cap cuts to 1000. The slow drag gives (25 + 4*1) * 1000 / 5 / 100 = 58, and 58 squared
// is below the flick threshold of 10000, so the plain release passes instead.
TEST_F(GestureTest, PressMoveAndReleaseBecomeTapsDragsAndFlicks) {
    struct Case {
        const char* what;
        int32_t dpi;
        int32_t keyboardKind;
        std::vector<Step> steps;
        std::vector<Seen> events;
    } cases[] = {
        {"a tap is at the press point", 96, 0, {{0, 46, 100, 100}, {30, 47, 102, 101}},
         {{46, 100, 100, 0}, {45, 100, 100, 0}}},
        {"a 15 px move is dropped", 96, 0, {{0, 46, 100, 100}, {20, 34, 115, 100}, {20, 47, 115, 100}},
         {{46, 100, 100, 0}, {45, 100, 100, 0}}},
        {"20 px is not yet beyond", 96, 0, {{0, 46, 100, 100}, {20, 34, 120, 80}}, {{46, 100, 100, 0}}},
        {"a quick drag flicks at its velocity", 96, 0,
         {{0, 46, 100, 100}, {20, 34, 125, 100}, {20, 47, 130, 100}},
         {{46, 100, 100, 0}, {35, 125, 100, 0}, {36, 450, 0, 0}}},
        {"a faster one is capped", 96, 0, {{0, 46, 100, 100}, {20, 34, 125, 100}, {20, 47, 150, 100}},
         {{46, 100, 100, 0}, {35, 125, 100, 0}, {36, 1000, 0, 0}}},
        {"the drag test reads either axis", 96, 0, {{0, 46, 100, 100}, {20, 34, 100, 79}},
         {{46, 100, 100, 0}, {35, 100, 79, 0}}},
        {"later moves pass without the distance test", 96, 0,
         {{0, 46, 100, 100}, {20, 34, 125, 100}, {20, 34, 126, 100}},
         {{46, 100, 100, 0}, {35, 125, 100, 0}, {35, 126, 100, 0}}},
        {"a slow drag ends as a release", 96, 0, {{0, 46, 100, 100}, {900, 34, 125, 100}, {100, 47, 126, 100}},
         {{46, 100, 100, 0}, {35, 125, 100, 0}, {47, 126, 100, 0}}},
        {"a stalled drag ends as a release", 96, 0,
         {{0, 46, 100, 100}, {20, 34, 125, 100}, {1500, 47, 125, 100}},
         {{46, 100, 100, 0}, {35, 125, 100, 0}, {47, 125, 100, 0}}},
        {"moves without a button never reach the queue", 96, 0, {{0, 34, 150, 150}, {10, 34, 300, 150}}, {}},
        {"keyboard kind 1 never drags", 96, 1, {{0, 46, 100, 100}, {20, 34, 150, 100}, {20, 47, 150, 100}},
         {{46, 100, 100, 0}, {45, 100, 100, 0}}},
        {"a double click is a second press", 96, 0, {{0, 48, 10, 20, 7}}, {{46, 10, 20, 7}}},
        {"dpi 192 doubles the drag distance", 192, 0,
         {{0, 46, 100, 100}, {20, 34, 125, 100}, {20, 34, 141, 100}, {900, 47, 141, 100}},
         {{46, 100, 100, 0}, {35, 141, 100, 0}, {47, 141, 100, 0}}},
    };
    for (const Case& c : cases) {
        m_app.SetGestureThresholds(GestureThresholds::ForDpi(c.dpi));
        // Thresholds and keyboard kind stay in m_app across cases, so both are set before the
        // steps and put back after them. Otherwise the closing tap would be judged by the settings
        // of the case.
        m_app.MergeState().keyboardKind = c.keyboardKind;
        EXPECT_EQ(Run(c.steps), c.events) << c.what;
        // Whatever the case left, a plain tap still comes through.
        m_app.SetGestureThresholds(GestureThresholds::ForDpi(96));
        m_app.MergeState().keyboardKind = 0;
        EXPECT_EQ(Run({{5000, 46, 1, 2}, {10, 47, 1, 2}}), (std::vector<Seen>{{46, 1, 2, 0}, {45, 1, 2, 0}}))
            << "after " << c.what;
    }
}

// Distances and the cap scale by dpi / 96. The flick threshold is a squared speed and scales
// twice: at 192 dpi it is 10000 * 2 * 2 = 40000. Truncation shows at 120 dpi, where the zoom step
// of 5 * 120 / 96 = 6.25 becomes 6.
TEST_F(GestureTest, ThresholdsScaleWithTheDisplayByTruncatingDivision) {
    struct Case {
        int32_t dpi;
        int32_t flick, cap, drag, zoomStart, reanchor, step;
    } cases[] = {
        {96, 10000, 1000, 20, 20, 20, 5},
        {192, 40000, 2000, 40, 40, 40, 10},
        {120, 15625, 1250, 25, 25, 25, 6},
        {100, 10850, 1041, 20, 20, 20, 5}, // 10416 * 100 / 96
    };
    for (const Case& c : cases) {
        const GestureThresholds t = GestureThresholds::ForDpi(c.dpi);
        EXPECT_EQ((std::vector<int32_t>{t.flickSpeedSquared, t.speedCap, t.dragDistance, t.zoomStartDistance,
                                        t.zoomReanchorDistance, t.zoomStepDistance}),
                  (std::vector<int32_t>{c.flick, c.cap, c.drag, c.zoomStart, c.reanchor, c.step}))
            << "dpi " << c.dpi;
    }
    // This comes last because the surface manager stays removed for the rest of the test.
    m_app.SetSurfaceMgr(nullptr);
    EXPECT_EQ(m_app.Thresholds().dragDistance, 20) << "no display: 96 dpi";
}

TEST_F(GestureTest, ControlCharactersPassOnlyWithControlDown) {
    struct Case {
        int32_t code;
        int32_t character;
        bool control;
        bool passes;
    } cases[] = {
        {31, 13, false, false}, {31, 26, false, false}, {32, 1, false, false}, {31, 27, false, true},
        {32, 'a', false, true},  {31, 13, true, true},   {32, 26, true, true},
    };
    for (const Case& c : cases) {
        // The key handlers are called directly, so the control key itself puts no record in the
        // queue and the count below is that of the character alone. Each case sets the key up or
        // down afresh and does not rely on the one before.
        AppEvent key;
        key.code = AppCode::kKeyDown;
        key.param = AppKey::kControl;
        if (c.control) m_app.OnKeyDown(key);
        else m_app.OnKeyUp(key);
        std::vector<Seen> seen = Run({{0, c.code, 0, 0, c.character}});
        EXPECT_EQ(seen.size(), c.passes ? 1u : 0u) << c.code << "/" << c.character << " control " << c.control;
    }
}

TEST_F(GestureTest, ARealPressStopsThePlayerAndIsNotDelivered) {
    m_app.playerRunning = true;
    // The final true marks the press as the player's own. Such a press is delivered and leaves the
    // player running, where a real one would stop it.
    m_app.PostEvent(46, 0, AppPoint{3, 4}, nullptr, true);
    std::vector<Seen> seen;
    Take(&seen);
    EXPECT_EQ(seen, (std::vector<Seen>{{46, 3, 4, 0}})) << "the player's own press";
    EXPECT_TRUE(m_app.playerRunning);
    // This release ends the player's press and does not stop the player, which is still running
    // when the real press of the next run arrives.
    Run({{0, 47, 3, 4}});
    // Code 50 counts as a real press too: it stops the player and is swallowed. Its release 51
    // still passes, at its own point. The same press sent again below is delivered, since no
    // player is left to stop.
    EXPECT_EQ(Run({{0, 50, 30, 40}, {0, 51, 30, 40}}), (std::vector<Seen>{{51, 30, 40, 0}}))
        << "the release of the dropped press is no tap at an old point";
    EXPECT_FALSE(m_app.playerRunning);
    EXPECT_EQ(Run({{0, 50, 3, 4}}), (std::vector<Seen>{{50, 3, 4, 0}}));
}

TEST_F(GestureTest, HoldTicksComeAtThePressPointUntilADragOrRelease) {
    EXPECT_TRUE(Run({{0, 53, 0, 0}}).empty()) << "no press, no tick";
    // Ticks are posted by hand at 0,0 and come out at 50,60, so the position is taken from the
    // remembered press and not from the tick.
    EXPECT_EQ(Run({{0, 46, 50, 60}, {200, 53, 0, 0}, {200, 53, 0, 0}}),
              (std::vector<Seen>{{46, 50, 60, 0}, {53, 50, 60, 0}, {53, 50, 60, 0}}));
    EXPECT_TRUE(m_app.HoldTimerRunning());
    // The move is 40 px from the press, beyond the drag distance of 20. The tick that follows is
    // dropped because the drag has ended the hold.
    EXPECT_EQ(Run({{10, 34, 90, 60}, {200, 53, 0, 0}}), (std::vector<Seen>{{35, 90, 60, 0}}));
    EXPECT_FALSE(m_app.HoldTimerRunning()) << "a drag stops the timer";
    Run({{0, 46, 50, 60}, {10, 47, 50, 60}});
    EXPECT_FALSE(m_app.HoldTimerRunning()) << "a tap stops it";
    EXPECT_TRUE(Run({{200, 53, 0, 0}}).empty());
    Run({{0, 46, 50, 60}, {0, 41, 1, 1, Fingers(9, 9)}});
    EXPECT_FALSE(m_app.HoldTimerRunning()) << "a zoom stops it";
}

TEST_F(GestureTest, ZoomReanchorsOnceStartsPastItsDistanceAndThinsItsSteps) {
    // Thinning measures from the last move that was passed on, not from the last one posted. After
    // 125 the move to 129 is dropped at 4 px, and 131 passes because it is 6 px from 125, although
    // only 2 px from 129. A 6 px step of the second finger alone is enough as well.
    const int32_t b = Fingers(200, 200);
    EXPECT_EQ(Run({
                  {0, 41, 100, 100, b},
                  {10, 43, 110, 100, b}, // inside the start distance: dropped, the one check used up
                  {10, 43, 125, 100, b}, // past it: a move, no second re-anchor
                  {10, 43, 129, 100, b}, // 4 px: thinned away
                  {10, 43, 131, 100, b}, // 6 px
                  {10, 43, 131, 100, Fingers(200, 194)},
                  {10, 42, 0, 0, 0}, // empty end: the last positions
              }),
              (std::vector<Seen>{{41, 100, 100, b},
                                 {43, 125, 100, b},
                                 {43, 131, 100, b},
                                 {43, 131, 100, Fingers(200, 194)},
                                 {42, 131, 100, Fingers(200, 194)}}));
    // A first move beyond the re-anchor distance begins the zoom again there, once.
    EXPECT_EQ(Run({
                  {0, 41, 100, 100, b},
                  {10, 43, 100, 100, Fingers(200, 230)},
                  {10, 43, 100, 100, Fingers(200, 240)}, // 10 px from the new anchors: not started
                  {10, 43, 100, 100, Fingers(200, 251)},
                  {10, 42, 5, 5, Fingers(6, 6)}, // an end with positions keeps them
              }),
              (std::vector<Seen>{{41, 100, 100, b},
                                 {41, 100, 100, Fingers(200, 230)},
                                 {43, 100, 100, Fingers(200, 251)},
                                 {42, 5, 5, Fingers(6, 6)}}));
    // The previous zoom ended with positions of its own, 5,5 and 6,6. They do not replace the
    // remembered ones, so this end reports those of the last move that was passed on.
    EXPECT_EQ(Run({{0, 42, 0, 0, 0}}), (std::vector<Seen>{{42, 100, 100, Fingers(200, 251)}}))
        << "an end without a begin passes with the last positions";
}

// Each step between samples is weighted by the square of its index, and the weighted mean is
// divided by the last time gap alone. The cap limits the larger component and scales the other
// with it: 2000,-1000 under a cap of 1000 becomes 1000,-500.
TEST(GestureVelocity, WeightedBySquaresOverTheLastGapAndCappedKeepingDirection) {
    struct Case {
        const char* what;
        std::vector<TouchSample> samples;
        int32_t cap;
        FlickVelocity v;
    } cases[] = {
        // (1*10 + 4*20) * 1000 / 5 / 20 and (4*10) * 1000 / 5 / 20
        {"by hand", {{0, 0, 0}, {10, 0, 20}, {30, 10, 40}}, 1000, {900, 400}},
        {"a gap of 10 or less counts as 10", {{0, 0, 100}, {5, -3, 105}}, 1000, {500, -300}},
        {"a backwards tick counts as 10", {{0, 0, 100}, {5, 0, 90}}, 1000, {500, 0}},
        {"only the last gap divides", {{0, 0, 0}, {10, 0, 500}, {20, 0, 520}}, 1000, {500, 0}},
        {"the cap keeps the direction", {{0, 0, 0}, {40, -20, 20}}, 1000, {1000, -500}},
        {"a larger cap", {{0, 0, 0}, {40, -20, 20}}, 4000, {2000, -1000}},
    };
    for (const Case& c : cases) {
        const FlickVelocity v = QorAppContainer::ComputeFlickVelocity(c.samples.data(), uint32_t(c.samples.size()), c.cap);
        EXPECT_EQ(v.vx, c.v.vx) << c.what;
        EXPECT_EQ(v.vy, c.v.vy) << c.what;
    }
    // 80 samples of 40 px each 10 ms: the weighted sum times 1000 passes 2^31 (it once came out negative).
    std::vector<TouchSample> fast;
    // The weights 1 to 79 squared add up to 167480, so the sum is 167480 * 40 * 1000, about 6.7
    // billion, which needs 64 bits. Uncapped, the result is 4000 on each axis.
    for (int32_t j = 0; j < 80; ++j) fast.push_back(TouchSample{40 * j, -40 * j, uint32_t(10 * j)});
    const FlickVelocity v = QorAppContainer::ComputeFlickVelocity(fast.data(), 80, 1000);
    EXPECT_EQ(v.vx, 1000);
    EXPECT_EQ(v.vy, -1000);
}

TEST_F(GestureTest, TapQueryOnTheBusAnswersOnceAfterAPress) {
    ASSERT_NE(GetEventBus(), nullptr);
    // The payload carries the question in and the answer out. The value is read right after Send,
    // so the application must answer before Send returns.
    auto ask = [](uint32_t value) {
        ValueEventPayload payload(value);
        GetEventBus()->Send(71, &payload);
        return payload.value;
    };
    EXPECT_EQ(ask(0), 0u);
    Run({{0, 46, 5, 5}});
    EXPECT_EQ(ask(0), 1u);
    // A value other than 1 asks, and asking also clears the remembered press. The value 1 comes
    // back unchanged whether or not there was a press, so the 0 after it is what proves the
    // clearing.
    EXPECT_EQ(ask(7), 0u) << "answered once";
    Run({{0, 46, 5, 5}});
    EXPECT_EQ(ask(1), 1u) << "1 only clears";
    EXPECT_EQ(ask(0), 0u);
}

TEST_F(GestureTest, AReleaseWithoutAPressAndHugeMovesLeaveNothingBehind) {
    // Points at the ends of the 32-bit range, a release with no press, a burst of moves.
    std::vector<Step> steps = {{0, 47, INT32_MAX, INT32_MIN}, {0, 46, INT32_MIN, INT32_MAX}};
    // Every other move comes without time passing, so gaps of 0 and 1 ms meet jumps across the
    // whole x range. Differences and weighted sums must survive this without overflowing.
    for (int i = 0; i < 3000; ++i) steps.push_back(Step{uint32_t(i % 2), 34, (i % 2) ? INT32_MAX : INT32_MIN, i});
    steps.push_back(Step{1, 47, INT32_MAX, 0});
    const std::vector<Seen> seen = Run(steps);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().code, 36) << "the last two samples are a full-range jump";
    EXPECT_EQ(seen.back().x, 1000);
    // There are 3003 steps in all, so the bound allows at most one stored sample for each step.
    EXPECT_LE(m_app.TouchSampleCount(), 3003u);
    EXPECT_EQ(Run({{5000, 46, 1, 2}, {10, 47, 1, 2}}), (std::vector<Seen>{{46, 1, 2, 0}, {45, 1, 2, 0}}));
}

TEST_F(GestureTest, ConcurrentHoldTicksWhileMovesArePosted) {
    // With this set, the hold timer runs on a thread of its own. It must be set before the press,
    // which starts the timer.
    m_app.holdThread = true;
    Run({{0, 46, 50, 60}});
    ASSERT_TRUE(m_app.HoldTimerRunning());
    std::vector<Seen> seen;
    // A few ticks from the timer's own thread first.
    for (int i = 0; i < 3; ++i) {
        // The clock may move only once the timer thread sleeps until the next period. An earlier
        // advance could pass before the thread has computed its deadline, and the tick would not
        // come when expected.
        ASSERT_TRUE(m_clock.WaitForSleeperUntil(uint64_t(m_clock.NowMs()) + kTimerMouseHoldDownPeriodMs));
        m_clock.Advance(kTimerMouseHoldDownPeriodMs);
    }
    std::atomic<bool> done{false};
    std::thread mover([&] {
        // These moves stay within 19 px of the press and start no drag, so ticks and dropped moves
        // compete for the same state. The second loop begins 50 px away and turns into a drag,
        // which must stop the timer.
        for (int i = 0; i < 300; ++i) Post(34, 0, AppPoint{50 + (i % 20), 60});
        for (int i = 0; i < 300; ++i) Post(34, 0, AppPoint{100 + i, 60});
        done = true;
    });
    while (!done) {
        m_clock.Advance(kTimerMouseHoldDownPeriodMs);
        Take(&seen);
        std::this_thread::yield();
    }
    mover.join();
    // Records posted after the loop's last drain are still queued, so one more drain follows the
    // join.
    Take(&seen);
    int ticks = 0;
    int drags = 0;
    for (const Seen& s : seen) {
        if (s.code == 53) {
            ++ticks;
            // Folds both coordinates into one number, 50060, so that a single comparison covers x
            // and y.
            EXPECT_EQ(s.x * 1000 + s.y, 50 * 1000 + 60) << "a tick at the press point";
        }
        if (s.code == 35) ++drags;
    }
    // Only lower bounds hold here, since waiting records can merge and the interleaving of the
    // threads differs from run to run.
    EXPECT_GE(ticks, 1);
    EXPECT_GE(drags, 1);
    EXPECT_FALSE(m_app.HoldTimerRunning());
}

} // namespace
