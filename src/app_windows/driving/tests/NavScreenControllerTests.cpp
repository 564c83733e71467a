/*
 * Exercises the navigation controller without a driving screen, from its start settings to its
 * view states, guidance ticks, battery states and receiver lights. Most tests write settings, make
 * a controller that reads them, feed it scripted ticks or states, and then compare the panel, the
 * observer's record and the calls, events and messages kept in engines. The first guidance tick of
 * a controller is taken by the welcome text, so tests of later panel contents spend one tick on
 * it. The last test covers comparing and copying the panel record itself.
 */
#include <gtest/gtest.h>

#include <memory>

#include "DrivingFixture.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/CPeriodicTimer.h"
#include "platform/kernel/WaitObjects.h"
#include "testsupport/FakeClock.h"

using drivingtest::DrivingTest;
using drivingtest::RecordingObserver;
using drivingtest::SteadyTick;
using uitest::W;

namespace {

// Make allocates with HeapNew, so the memory has to go back through HeapDelete; the default
// deleter of unique_ptr would use plain delete.
struct ControllerDeleter {
    void operator()(NavScreenController* c) const { HeapDelete(c); }
};
using ControllerPtr = std::unique_ptr<NavScreenController, ControllerDeleter>;

class ControllerTest : public DrivingTest {
protected:
    ControllerTest() { RootWith({}); }
    // Settings are read during construction, so a test has to write them before this call. Each
    // call gives an independent controller, freed when its pointer goes out of scope.
    ControllerPtr Make() { return ControllerPtr(HeapNew<NavScreenController>(nullptr)); }
    int32_t UserInt(const char* key) { return m_store->GetInt("User Settings", key); }
};

TEST_F(ControllerTest, DefaultMapViewChoosesTheFirstStateAndAnythingElseIsDefault) {
    // 1, 4 and 11 are taken as they stand. 12, 13, 20 and -1 fall back to 9, and so does 0,
    // although 0 is a state that can be entered later.
    const struct {
        int32_t setting;
        int32_t state;
    } cases[] = {{0, 9}, {12, 9}, {13, 9}, {-1, 9}, {20, 9}, {1, 1}, {4, 4}, {11, 11}};
    for (const auto& c : cases) {
        Config_SetUserInt("User Settings", "DefaultMapView", c.setting);
        ControllerPtr controller = Make();
        EXPECT_EQ(controller->ViewState(), c.state) << c.setting;
        // At the start there is no earlier state, so the previous one equals the current one.
        EXPECT_EQ(controller->PreviousViewState(), c.state) << c.setting;
    }
}

TEST_F(ControllerTest, HybridViewGivesThePreferenceAndIsWrittenBackAsTwoOrThree) {
    // The setting packs two choices: 0 and 1 give panel 8, 2 and 3 give panel 0, and the odd value
    // of each pair turns three dimensions on. Values outside 0 to 3, such as 7 and -4, act like 0.
    const struct {
        int32_t setting;
        int32_t panel;
        bool threeD;
    } cases[] = {{0, 8, false}, {1, 8, true}, {2, 0, false}, {3, 0, true}, {7, 8, false}, {-4, 8, false}};
    for (const auto& c : cases) {
        Config_SetUserInt("User Settings", "HybridView", c.setting);
        ControllerPtr controller = Make();
        EXPECT_EQ(controller->Preference()->preferredPanelView, c.panel) << c.setting;
        EXPECT_EQ(controller->Preference()->returnView, c.panel) << c.setting;
        EXPECT_EQ(controller->Preference()->threeDimensional, c.threeD) << c.setting;
        controller->SetViewMode(8);
        // What is written back is 2, plus 1 when three-dimensional, so a setting of 0 comes back
        // as 2 and 1 comes back as 3.
        EXPECT_EQ(UserInt("HybridView"), c.threeD ? 3 : 2) << c.setting;
        EXPECT_EQ(controller->Preference()->preferredPanelView, 8);
        // State 4 turns three dimensions on and state 12 turns them off, whatever the setting was
        // at the start.
        controller->SetViewMode(4);
        EXPECT_EQ(UserInt("HybridView"), 3);
        controller->SetViewMode(12);
        EXPECT_EQ(UserInt("HybridView"), 2);
        // State 9 moves the preferred panel from 8 back to 0.
        controller->SetViewMode(9);
        EXPECT_EQ(controller->Preference()->preferredPanelView, 0);
    }
}

TEST_F(ControllerTest, TheFirstApplyOnlyChoosesTheDocumentAndTheSecondFramesTheMap) {
    ControllerPtr controller = Make();
    RecordingObserver observer;
    controller->SetObserver(&observer);
    // Drops the calls made during construction, so that the empty record below speaks for the
    // first apply alone.
    engines.TakeCalls();
    controller->ApplyViewMode();
    EXPECT_EQ(observer.chosen, std::vector<int32_t>({9}));
    EXPECT_TRUE(engines.TakeCalls().empty());
    controller->ApplyViewMode();
    // The observer is told on each apply, even when the state is the same as before.
    EXPECT_EQ(observer.chosen, std::vector<int32_t>({9, 9}));
    EXPECT_EQ(engines.TakeCalls(), std::vector<std::string>({"framing 0", "resume"}));
}

TEST_F(ControllerTest, ApplyingEachStateFramesOrZoomsTheMap) {
    const struct {
        int32_t state;
        std::vector<std::string> calls;
    } cases[] = {
        {2, {"framing 1", "resume"}},
        {3, {"framing 2", "resume"}},
        // Two stops and the vehicle: the last stop is stop 1.
        {5, {"zoom stop 1", "framing 2"}},
        {6, {"zoom stop 0", "framing 0"}},
        {7, {"zoom route", "framing 2"}},
        {8, {}},
        {11, {}},
        {12, {"north up", "framing 0", "resume"}},
        {13, {"framing 0", "resume"}},
        {10, {"framing 0", "resume"}},
    };
    ControllerPtr controller = Make();
    // Uses up the first apply, which makes no map calls; without it the first row would find an
    // empty record.
    controller->ApplyViewMode();
    for (const auto& c : cases) {
        engines.TakeCalls();
        // The rows share one controller and run in order, so the checks after the loop see the
        // state left by the last row, 10.
        EXPECT_TRUE(controller->SetViewMode(c.state));
        EXPECT_EQ(engines.TakeCalls(), c.calls) << c.state;
    }
    // The hybrid view is its own previous state; the map viewer shows north up.
    EXPECT_EQ(controller->ViewState(), 10);
    EXPECT_EQ(controller->PreviousViewState(), 10);
    EXPECT_EQ(m_store->GetInt("GPSInfo", "MapHeadingUp"), 0);
    // Unknown states change nothing.
    EXPECT_FALSE(controller->SetViewMode(16));
    EXPECT_FALSE(controller->SetViewMode(-2));
    EXPECT_EQ(controller->ViewState(), 10);
}

// Starting from 9, state 11 is passed over, so after 11 and then 4 the previous state is still 9.
// Leaving 4 for 15 makes 4 the previous state, and it stays so through 14 and on to 1.
TEST_F(ControllerTest, TransientStatesAreNeverThePreviousState) {
    ControllerPtr controller = Make();
    controller->SetViewMode(11);
    EXPECT_EQ(controller->PreviousViewState(), 9);
    controller->SetViewMode(4);
    EXPECT_EQ(controller->ViewState(), 4);
    EXPECT_EQ(controller->PreviousViewState(), 9);
    controller->SetViewMode(15);
    controller->SetViewMode(14);
    controller->SetViewMode(1);
    EXPECT_EQ(controller->PreviousViewState(), 4);
    // -1 names no new state: the view stays at 1.
    controller->SetViewMode(-1);
    EXPECT_EQ(controller->ViewState(), 1);
}

TEST_F(ControllerTest, SaveViewKeepsTheStateForTheNextStart) {
    Config_SetUserInt("User Settings", "SaveView", 1);
    // The controller is a temporary that is gone at the end of the statement, so the state has to
    // be in the settings by then for the next one to find it.
    Make()->SetViewMode(4);
    EXPECT_EQ(UserInt("DefaultMapView"), 4);
    EXPECT_EQ(Make()->ViewState(), 4);
    Make()->SetViewMode(12);
    EXPECT_EQ(UserInt("DefaultMapView"), 12);
    // 12 is stored as it is, but a new controller does not accept it as a first state and starts
    // with 9.
    EXPECT_EQ(Make()->ViewState(), 9);
    Config_SetUserInt("User Settings", "SaveView", 0);
    Make()->SetViewMode(1);
    // With SaveView off the setting ends up as 9, neither the new state 1 nor the 12 stored
    // before.
    EXPECT_EQ(UserInt("DefaultMapView"), 9);
}

TEST_F(ControllerTest, AClosedReceiverIsOpenedAtConstruction) {
    // Has to be set before Make, since the constructor is what looks at the receiver and opens it.
    engines.receiverOpen = false;
    ControllerPtr controller = Make();
    EXPECT_EQ(engines.TakeCalls(), std::vector<std::string>({"open gps"}));
    EXPECT_EQ(engines.TakeEvents(), std::vector<std::string>({"50 0"}));
    // The toggle goes by the receiver's present state: it was opened above, so now it is closed,
    // and event 50 carries 1 instead of 0.
    controller->ToggleGpsReceiver();
    EXPECT_EQ(engines.TakeCalls(), std::vector<std::string>({"close gps"}));
    EXPECT_EQ(engines.TakeEvents(), std::vector<std::string>({"50 1"}));
}

// Builds a tick with the five notification flags in the order of their priority. All other fields
// are zero except the status, so nothing else in the tick can cause a message.
GuidanceTick Flags(uint8_t searching, uint8_t noFix, uint8_t back, uint8_t noPosition,
                   uint8_t noDestination) {
    GuidanceTick tick{};
    tick.gpsStatus = 3;
    tick.searching = searching;
    tick.noFix = noFix;
    tick.fixRegained = back;
    tick.positionWithoutFix = noPosition;
    tick.noDestination = noDestination;
    return tick;
}

TEST_F(ControllerTest, NotificationsComeInTheirOrderOnePerTick) {
    // Several flags are set at once, and the first one that applies wins: searching, lost signal,
    // signal found, position, destination. With all five set the first row shows just the search
    // and sends one alert. The row with demonstration state 0 skips the first two flags and lands
    // on the third.
    const struct {
        GuidanceTick tick;
        int32_t demoState;
        std::string status;
        std::string instruction;
        int32_t kind;
        int32_t satellites;
        std::vector<std::string> alerts;
        bool result;
    } cases[] = {
        {Flags(1, 1, 1, 1, 1), 2, "Searching for the GPS", "", 2, 3, {"40 9,0"}, false},
        {Flags(0, 1, 1, 1, 1), 2, "No GPS signal", "", 2, 3, {"40 5,0"}, false},
        // A demonstration drives without the receiver: searching and a lost signal say nothing.
        {Flags(1, 1, 1, 1, 1), 0, "GPS signal found", "", 2, 3, {"40 6,0"}, true},
        {Flags(0, 0, 0, 1, 1), 2, "Determining your position", "", 2, 3, {"40 7,0"}, true},
        {Flags(0, 0, 0, 0, 1), 2, "", "Enter a destination", -1, 5, {"40 8,0"}, true},
        {Flags(0, 0, 0, 0, 0), 2, "", "", 0, 0, {}, false},
        {Flags(1, 0, 0, 0, 0), 1, "", "", 0, 0, {}, false},
    };
    for (const auto& c : cases) {
        ControllerPtr controller = Make();
        NavPanelInfo welcome;
        // The welcome takes the first tick, whatever it holds. It is spent here so that the row's
        // own tick can show its message.
        engines.script = {GuidanceTick{}};
        EXPECT_FALSE(controller->OnGuidanceTick(&welcome));
        EXPECT_EQ(Text(welcome), "Welcome. Drive safely.");
        EXPECT_EQ(welcome.guidanceKind, 2);
        // Drops the events of the construction and the welcome, so that the alerts compared below
        // belong to the row alone.
        engines.TakeEvents();
        controller->SetDemoState(c.demoState);
        // A fresh panel, so a field the tick does not fill keeps its initial value, as the last
        // two rows expect.
        NavPanelInfo panel;
        engines.script = {c.tick};
        EXPECT_EQ(controller->OnGuidanceTick(&panel), c.result) << c.status << c.instruction;
        EXPECT_EQ(panel.statusMessage.GetNarrowText(), c.status);
        EXPECT_EQ(Text(panel), c.instruction);
        EXPECT_EQ(panel.guidanceKind, c.kind) << c.status << c.instruction;
        EXPECT_EQ(panel.satellites, c.satellites) << c.status << c.instruction;
        EXPECT_EQ(engines.TakeEvents(), c.alerts) << c.status << c.instruction;
        // The signal follows the flag in the tick, not the message shown: during the demonstration
        // the lost signal is not announced, yet it still counts as lost.
        EXPECT_EQ(controller->HasGpsSignal(), c.tick.noFix == 0);
    }
}

TEST_F(ControllerTest, ATunnelIsShownAndLeft) {
    ControllerPtr controller = Make();
    NavPanelInfo panel;
    engines.script = {GuidanceTick{}};
    controller->OnGuidanceTick(&panel);
    GuidanceTick tunnel = SteadyTick();
    tunnel.nextTurn.extrapolating = 1;
    // Each call takes one tick from the script: the first enters the tunnel, the second leaves it.
    engines.script = {tunnel, SteadyTick()};
    EXPECT_TRUE(controller->OnGuidanceTick(&panel));
    EXPECT_STREQ(panel.statusMessage.GetNarrowText(), "In a tunnel");
    EXPECT_EQ(panel.satellites, 6);
    EXPECT_EQ(panel.satelliteFlag, 1);
    EXPECT_TRUE(controller->OnGuidanceTick(&panel));
    // The same panel is passed again, so the tunnel text and its flag have to be cleared by the
    // second tick, not just left unset.
    EXPECT_TRUE(panel.statusMessage.IsEmpty());
    EXPECT_EQ(panel.satelliteFlag, 0);
    // Without a notification the maneuver is filled: kind 1 and the arrow of the maneuver.
    EXPECT_EQ(panel.guidanceKind, 1);
    EXPECT_EQ(panel.turnArrow, 3);
    EXPECT_EQ(panel.followingManeuver, -1);
    EXPECT_EQ(panel.fixQuality, 2);
}

TEST_F(ControllerTest, DistanceTextsComeFromTheChosenGroupOnlyWithTwoRoutePoints) {
    // Both groups are filled with different texts, so a pick from the wrong one would show. Group
    // 0 gives the instruction's 300 ft and group 1 the stop's 2.4 mi.
    GuidanceTick tick = SteadyTick();
    CopyPanelText(tick.nextTurn.stopNumberText, NextTurnInfo::kStopText + 1, u"2.4");
    CopyPanelText(tick.nextTurn.stopUnitText, NextTurnInfo::kStopText + 1, u"mi");
    CopyPanelText(tick.nextTurn.instructionNumberText, NextTurnInfo::kStopText + 1, u"300");
    CopyPanelText(tick.nextTurn.instructionUnitText, NextTurnInfo::kStopText + 1, u"ft");
    drivingtest::ArrivalClockEngines clock("10:42 AM");
    const struct {
        uint32_t group;
        int32_t stops;
        std::string value;
        std::string unit;
    } cases[] = {{0, 2, "300", "ft"}, {1, 2, "2.4", "mi"}, {0, 0, "", ""}};
    for (const auto& c : cases) {
        engines.stops = c.stops;
        ControllerPtr controller = Make();
        NavPanelInfo panel;
        tick.nextTurn.guidanceByte = c.group;
        // The empty tick goes to the welcome and the second one carries the texts, hence the two
        // calls below.
        engines.script = {GuidanceTick{}, tick};
        controller->OnGuidanceTick(&panel);
        controller->OnGuidanceTick(&panel);
        CWideString value, unit;
        value.Assign(panel.distanceValue);
        unit.Assign(panel.distanceUnit);
        EXPECT_EQ(value.GetNarrowText(), c.value);
        EXPECT_EQ(unit.GetNarrowText(), c.unit);
        // The arrival time is shown in every row, also in the one without stops where the distance
        // stays empty.
        EXPECT_STREQ(panel.eta, "10:42 AM");
    }
}

TEST_F(ControllerTest, ASteadyFixOnARouteSwitchesDefaultToSafetyAndALostSignalBack) {
    ControllerPtr controller = Make();
    RecordingObserver observer;
    controller->SetObserver(&observer);
    NavPanelInfo panel;
    engines.script = {SteadyTick()};
    controller->OnGuidanceTick(&panel);
    // A single steady tick is enough for the switch from 9 to 0.
    EXPECT_EQ(controller->ViewState(), 0);
    GuidanceTick lost = SteadyTick();
    lost.noFix = 1;
    lost.positionChanged = 0;
    engines.script = {lost};
    controller->OnGuidanceTick(&panel);
    EXPECT_EQ(controller->ViewState(), 9);
    EXPECT_EQ(observer.chosen, std::vector<int32_t>({0, 0, 9}));
    // Without stops, or while the start menu holds it, the safety view does not come.
    engines.stops = 0;
    engines.script = {SteadyTick()};
    controller->OnGuidanceTick(&panel);
    EXPECT_EQ(controller->ViewState(), 9);
    // Stops are back, which leaves the switch below as the only reason to stay at 9.
    engines.stops = 2;
    controller->SetSafetySwitchAllowed(false);
    engines.script = {SteadyTick()};
    controller->OnGuidanceTick(&panel);
    EXPECT_EQ(controller->ViewState(), 9);
}

// Near a turn the map shows; the safety view comes back away from the turn, and near it too once the
// vehicle is below the high speed (not yet slow); a tick without a new fix changes nothing.
TEST_F(ControllerTest, NearATurnTheSafetyViewShowsTheMapWhenAsked) {
    Config_SetUserInt("SafetyView", "ShowMapNearTurn", 1);
    Config_SetUserInt("User Settings", "DefaultMapView", 0);
    const struct {
        const char* name;
        bool nearTurn;
        bool belowHighSpeed;
        bool newFix;
        int32_t view;
    } cases[] = {
        {"away from the turn", false, false, true, 0},
        {"near, fast", true, false, true, 9},
        {"near, below the high speed", true, true, true, 0},
        {"near, below the high speed, no new fix", true, true, false, 9},
    };
    for (const auto& c : cases) {
        ControllerPtr controller = Make();
        // The safety view has to be entered by hand, because a setting of 0 lets a new controller
        // start at 9.
        controller->SetViewMode(0);
        NavPanelInfo panel;
        GuidanceTick near = SteadyTick();
        near.nextTurn.nearTurn = 1;
        engines.script = {near};
        controller->OnGuidanceTick(&panel);
        // Each row is about coming back from the map, so it makes sense only if the first tick
        // near the turn has really left the safety view.
        ASSERT_EQ(controller->ViewState(), 9) << c.name;
        GuidanceTick next = SteadyTick();
        next.nextTurn.nearTurn = c.nearTurn ? 1 : 0;
        next.nextTurn.belowHighSpeed = c.belowHighSpeed ? 1 : 0;
        // The last two rows differ in this flag alone: with it the view goes to 0, without it the
        // view stays at 9.
        next.changeFlags = c.newFix ? 1 : 0;
        engines.script = {next};
        controller->OnGuidanceTick(&panel);
        EXPECT_EQ(controller->ViewState(), c.view) << c.name;
    }
}

TEST_F(ControllerTest, BatteryLowIsShownOnceUntilGoodAgain) {
    ControllerPtr controller = Make();
    // The first 1 shows the message and the second is held back; 0 arms it again, so the next 1
    // shows it a second time. 4 and -1 show nothing, which makes two messages in all.
    for (int32_t state : {1, 1, 0, 1, 4, -1})
        controller->OnBatteryState(state);
    EXPECT_EQ(engines.messages, std::vector<std::string>(2, "Trovela 0 The battery is low."));
    // With the SDK connected, the 0 arms the warning again and the 1 marks it as shown, but no
    // message box appears, so the count stays at 2.
    engines.sdkConnected = true;
    controller->OnBatteryState(0);
    controller->OnBatteryState(1);
    EXPECT_EQ(engines.messages.size(), 2u);
    EXPECT_TRUE(controller->LowBatteryShown());
}

TEST_F(ControllerTest, CriticalBatteryWithoutDrivingScreenAsksNothing) {
    ControllerPtr controller = Make();
    // No observer is set, so there is nobody to put the question to, and the shutdown timer that
    // goes with a question is not started either.
    controller->OnBatteryState(2);
    EXPECT_TRUE(engines.messages.empty());
    EXPECT_FALSE(controller->ShutdownTimerRunning());
}

// The application hook is a plain function pointer and cannot capture, so it reaches the test's
// event through this global. It is null except while the test below runs.
platform::KernelEvent* g_posted = nullptr;
// Atomic because the hook may run on the timer's thread while the test reads the code.
std::atomic<uint32_t> g_postedCode{0};
int32_t RecordPosted(uint32_t, CEventPayload* payload) {
    // The kind has to be checked before the cast, since other payload types pass through the same
    // hook.
    if (payload != nullptr && payload->kind == kPayloadAppEvent)
        g_postedCode = static_cast<AppEventPayload*>(payload)->code;
    // The event is set after the code is stored, so whoever wakes from the wait finds the code in
    // place.
    if (g_posted != nullptr) g_posted->Set();
    return 1;
}

TEST_F(ControllerTest, AnIdleQuestionRunsTheShutdownTimerWhoseExpiryPostsItsEvent) {
    // Made before the controller, so that its timer sleeps on the fake clock and the shutdown
    // period passes without real waiting.
    testsupport::FakeClock clock;
    platform::KernelEvent posted(true, false);
    g_posted = &posted;
    GetEventBus()->SetAppHook(&RecordPosted);
    ControllerPtr controller = Make();
    RecordingObserver observer;
    controller->SetObserver(&observer);
    // Runs inside OnBatteryState, while the question is still open, which is the time the shutdown
    // timer has to be running.
    observer.onQuestion = [&] {
        EXPECT_TRUE(controller->ShutdownTimerRunning());
        // The timer must already be asleep with the right deadline before the clock moves.
        // Advanced too early, it would start its full period afterwards and not expire.
        ASSERT_TRUE(clock.WaitForSleeperUntil(uint64_t(clock.NowMs()) + kTimerShutdownPeriodMs));
        clock.Advance(kTimerShutdownPeriodMs);
        // Waits in real time, for ten seconds at most, so a missing event fails the test instead
        // of hanging it.
        ASSERT_EQ(platform::WaitForSingleObject(&posted, 10000), platform::kWaitObject0);
    };
    controller->OnBatteryState(3);
    EXPECT_EQ(observer.questions,
              std::vector<std::string>({"Trovela The navigator has been idle for a long time. Close it?"}));
    EXPECT_EQ(g_postedCode.load(), kTimerShutdownId);
    // Once the question has returned, the timer must not stay behind.
    EXPECT_FALSE(controller->ShutdownTimerRunning());
    // The hook and the pointer have to be cleared before the local event goes out of scope, or a
    // later post would set a destroyed event.
    GetEventBus()->SetAppHook(nullptr);
    g_posted = nullptr;
}

TEST_F(ControllerTest, TheLightsFollowTheReceiverThePositionsAndTheFix) {
    // Without a connection all lights are 1. Connected, but with no positions or no manager, just
    // the receiver rises to 2. After that the fix decides: kind 1 gives 3, 3, 3 even with two
    // satellites, while kind 0 gives 3, 3, 2 with four satellites and 3, 2, 1 with three.
    const struct {
        bool connected;
        bool manager;
        int32_t positions;
        int32_t fixKind;
        int32_t satellites;
        int32_t lights[3];
    } cases[] = {
        {false, true, 10, 2, 8, {1, 1, 1}}, {true, true, 0, 2, 8, {2, 1, 1}},
        {true, false, 10, 2, 8, {2, 1, 1}}, {true, true, 10, 1, 2, {3, 3, 3}},
        {true, true, 10, 0, 4, {3, 3, 2}},  {true, true, 10, 0, 3, {3, 2, 1}},
    };
    // One controller serves all rows, so the lights have to come from the engines at each call and
    // not from an earlier answer.
    ControllerPtr controller = Make();
    for (const auto& c : cases) {
        engines.connected = c.connected;
        engines.hasManager = c.manager;
        engines.positions = c.positions;
        engines.fixKind = c.fixKind;
        engines.satellites = c.satellites;
        GpsStatusInfo status;
        controller->FillGpsStatus(&status);
        EXPECT_EQ(status.receiverLight, c.lights[0]);
        EXPECT_EQ(status.satelliteLight, c.lights[1]);
        EXPECT_EQ(status.fixLight, c.lights[2]);
        // The raw kind and count are passed on in each row, even when the receiver is not
        // connected and the lights stay at 1.
        EXPECT_EQ(status.fixKind, c.fixKind);
        EXPECT_EQ(status.satellites, c.satellites);
    }
}

TEST(NavPanelInfo, EqualsAndCopyLeaveOutTheFollowingManeuverExitAndSign) {
    NavPanelInfo a;
    a.guidanceKind = 1;
    CopyPanelText(a.turnInstruction, NavPanelInfo::kInstructionChars, u"Turn left");
    a.statusMessage.Assign(u"status");
    NavPanelInfo b;
    b.CopyFrom(a);
    EXPECT_TRUE(a.Equals(b));
    // These three fields are changed after the copy, and the records must still count as equal.
    b.followingManeuver = 5;
    b.exitNumber.Assign(u"12");
    b.signText.Assign(u"Nice");
    EXPECT_TRUE(a.Equals(b));
    a.followingManeuver = 9;
    b.CopyFrom(a);
    // The copy leaves the target's own value alone: b keeps 5 although a now holds 9.
    EXPECT_EQ(b.followingManeuver, 5);
    // Each entry changes one field that does count. It is applied to a fresh copy that equals a
    // until then, so a false result can come only from that field.
    const std::function<void(NavPanelInfo&)> changes[] = {
        [](NavPanelInfo& p) { p.eta[0] = 'x'; },
        [](NavPanelInfo& p) { p.distanceUnit[0] = u'k'; },
        [](NavPanelInfo& p) { p.statusMessage.Assign(u"other"); },
        [](NavPanelInfo& p) { p.satelliteFlag = 1; },
        [](NavPanelInfo& p) { p.timeKind = 1; },
    };
    for (const auto& change : changes) {
        NavPanelInfo c;
        c.CopyFrom(a);
        change(c);
        EXPECT_FALSE(a.Equals(c));
    }
}

} // namespace
