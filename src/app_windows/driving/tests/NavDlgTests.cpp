/*
 * Drives the shared NavDlg instance against a small GUI root and recorded engines, and checks what
 * it shows, counts and calls. Input reaches it through events 50 and 164 on the event bus, through
 * scripted guidance ticks run by OnTick, and through the controller's observer interface. Results
 * are read back from the dialog stack, the widgets and the call, event and message records in
 * engines. Settings and engine answers have to be in place before GetInstance or OnTick, since
 * those calls act on them.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "DrivingFixture.h"
#include "dqorutil/CPeriodicTimer.h"
#include "grfxengine/qorsurfacemgr_common/DisplayInfo.h"
#include "widgets/GuiRoot.h"

using drivingtest::DrivingTest;
using drivingtest::SteadyTick;
using uitest::W;

namespace {

class NavDlgTest : public DrivingTest {
protected:
    // The driving document holds just two labels, so every other driving widget looked up in it is
    // missing. The two configuration documents come from the real content files.
    NavDlgTest() {
        RootWith({Dialog("navdlg_2d",
                         "[TurnInstruction]\n\"widget\"=\"label\"\n[navbarbattery]\n\"widget\"=\"label\"\n"),
                  Dialog("popup_trafficalert"),
                  Dialog("menu_main"),
                  {"guimain", drivingtest::ReadSource("content/ui/guimain.cfg")},
                  {"styles_group", drivingtest::ReadSource("content/ui/styles_group.cfg")}});
    }
    // The dialog has to be shown before it can be bound. GetInstance hands out the shared
    // instance, so a pointer fetched before this call stays usable after it.
    NavDlg* BoundDriving() {
        NavDlg* dlg = NavDlg::GetInstance();
        dlg->BindDialog(m_root->ShowDialog(W(u"navdlg_2d"), false));
        return dlg;
    }
    // The payload lives on this stack frame, and the callers check the result right after the
    // call, so they count on delivery within Send.
    void Send50(uint32_t value) {
        ValueEventPayload payload(value);
        GetEventBus()->Send(50, &payload);
    }
};

TEST_F(NavDlgTest, TheTickPeriodIsASecondSharedByTheExtrapolationPoints) {
    // The period is 1000 ms divided by the points in whole numbers: 1000 / 3 gives 333. Zero and
    // negative counts act like one point, and 1000 / 2000 would be 0, so the period is held at 1
    // ms or more.
    const struct {
        int32_t points;
        int32_t period;
    } cases[] = {{0, 1000}, {-3, 1000}, {1, 1000}, {3, 333}, {2000, 1}};
    // Has to be set before the instance is made, because the decision to start the timer already
    // falls during construction.
    engines.wantsTick = true;
    for (const auto& c : cases) {
        Config_SetUserInt("GPS", "NumExtrapolationPts", c.points);
        NavDlg* dlg = NavDlg::GetInstance();
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->TickPeriodMs(), c.period) << c.points;
        EXPECT_TRUE(dlg->TimerRunning());
        EXPECT_EQ(dlg->Timer()->Period(), uint32_t(c.period)) << c.points;
        // Without this the next row would get the same instance back, still with the period of the
        // row before.
        NavDlg::DeleteInstance();
    }
}

TEST_F(NavDlgTest, EventFiftyStartsAndStopsTheTimerOnlyOnAChangedAnswer) {
    NavDlg* dlg = NavDlg::GetInstance();
    // Made stopped: the first event 50 asked and the answer was no.
    EXPECT_FALSE(dlg->TimerRunning());
    EXPECT_EQ(dlg->Timer()->Period(), kTimerNavDlgInitialPeriodMs);
    engines.wantsTick = true;
    // A paused demonstration keeps the timer stopped even though the engines now want ticks.
    Controller()->SetDemoState(DemoState::kPaused);
    Send50(0);
    EXPECT_FALSE(dlg->TimerRunning());
    Controller()->SetDemoState(DemoState::kNone);
    Send50(0);
    // The second event gets the same answer as the first, so the timer is not started again and
    // the start count stays at 1.
    Send50(2);
    EXPECT_TRUE(dlg->TimerRunning());
    EXPECT_EQ(dlg->TimerStarts(), 1u);
    // A payload of two values is no status.
    engines.wantsTick = false;
    // The engines no longer want ticks, so if this pair or the null payload below were taken as a
    // status, the timer would stop and the next check would fail.
    CodeValueEventPayload two(0, 0);
    GetEventBus()->Send(50, &two);
    GetEventBus()->Send(50, nullptr);
    EXPECT_TRUE(dlg->TimerRunning());
    Send50(3);
    EXPECT_FALSE(dlg->TimerRunning());
    EXPECT_EQ(engines.TakeCalls()[0], "notifier");
}

TEST_F(NavDlgTest, EventOneSixtyFourClosesTheTrafficAlertOfTheActiveTripOnTop) {
    NavDlg* dlg = BoundDriving();
    ASSERT_NE(dlg->Controller(), nullptr);
    // Sends the trip id in both payload shapes, as the second of two values and as a single value.
    auto send = [](uint32_t tripId) {
        CodeValueEventPayload payload(0, tripId);
        GetEventBus()->Send(164, &payload);
        ValueEventPayload one(tripId);
        GetEventBus()->Send(164, &one);
    };
    m_root->ShowDialog(W(u"popup_trafficalert"), false);
    // Trip 8 is not the active one, so the alert stays although it is on top.
    send(8);
    EXPECT_EQ(Stack(), std::vector<std::string>({"navdlg_2d", "popup_trafficalert"}));
    m_root->ShowDialog(W(u"menu_main"), false);
    // The id matches now, but the menu covers the alert, and a covered alert is not closed.
    send(7);
    EXPECT_EQ(Stack(), std::vector<std::string>({"navdlg_2d", "popup_trafficalert", "menu_main"}));
    // Showing a dialog that is already on the stack raises it instead of adding a second one:
    // after one close no alert is left.
    m_root->ShowDialog(W(u"popup_trafficalert"), false);
    send(7);
    // Carries out the pending deletions before the stack is read.
    m_root->FlushDeletions();
    EXPECT_EQ(Stack(), std::vector<std::string>({"navdlg_2d", "menu_main"}));
}

TEST_F(NavDlgTest, AHiddenDrivingScreenOnlyRefreshesTheBacklight) {
    NavDlg* dlg = NavDlg::GetInstance();
    // No dialog is bound yet, which counts as hidden: the tick refreshes the backlight and runs no
    // guidance.
    dlg->OnTick();
    EXPECT_EQ(engines.backlightUpdates, 1);
    BoundDriving();
    m_root->ShowDialog(W(u"menu_main"), false);
    dlg->OnTick();
    EXPECT_EQ(engines.backlightUpdates, 2);
    EXPECT_EQ(engines.ticksRun, 0);
    m_root->CloseDialog(m_root->FindDialog(W(u"menu_main")), 1, 1);
    dlg->OnTick();
    // With the driving screen on top again the tick takes the other path: guidance runs once and
    // the backlight count stays at 2.
    EXPECT_EQ(engines.backlightUpdates, 2);
    EXPECT_EQ(engines.ticksRun, 1);
    // A full tick has to release the guard it took and signal that the update is done, or the next
    // tick would find the guard set.
    EXPECT_FALSE(m_root->UpdateGuardSet());
    EXPECT_TRUE(m_root->GuardedUpdateDone().IsSet());
}

TEST_F(NavDlgTest, ATickFindingTheGuardSetOnlyCountsDown) {
    Config_SetUserInt("GPS", "NumExtrapolationPts", 2);
    engines.wantsTick = true;
    // No stops: the view stays, and with it the driving document.
    engines.stops = 0;
    NavDlg* dlg = BoundDriving();
    engines.script = {SteadyTick()};
    dlg->OnTick();
    // The welcome and the maneuver changed the record: the GPS light is lit for 3 x 2 ticks.
    EXPECT_TRUE(dlg->GpsIndicatorLit());
    // Two points make a tick of 500 ms, so 6 ticks last 3 seconds, 10 ticks 5 seconds and 120
    // ticks one minute.
    EXPECT_EQ(dlg->LitCountdown(), 6);
    EXPECT_EQ(dlg->SideLabelCountdown(), 10);
    EXPECT_EQ(dlg->BatteryCountdown(), 120);
    EXPECT_EQ(dlg->TrafficCountdown(), 6);
    EXPECT_EQ(dlg->Display().guidanceKind, 2);
    EXPECT_FALSE(dlg->Widget(DrivingWidget::NavBarBattery)->TestState(WidgetState::kVisible, false));
    // Stands in for another update in progress. The next tick must not run guidance, yet each
    // countdown still drops by one so that time goes on.
    m_root->BeginGuardedUpdate();
    dlg->OnTick();
    EXPECT_EQ(engines.ticksRun, 1);
    EXPECT_EQ(dlg->LitCountdown(), 5);
    EXPECT_EQ(dlg->SideLabelCountdown(), 9);
    EXPECT_EQ(dlg->BatteryCountdown(), 119);
    EXPECT_EQ(dlg->TrafficCountdown(), 5);
    m_root->EndGuardedUpdate();
    // The light goes out when its countdown has run out without a guidance event.
    for (int i = 0; i < 5; ++i)
        dlg->OnTick();
    EXPECT_FALSE(dlg->GpsIndicatorLit());
}

// A running demonstration starts over once each time its vehicle comes within 0.02 of the
// destination, not on every tick there; an unknown distance changes nothing.
TEST_F(NavDlgTest, TheDemonstrationStartsOverOnceNearTheDestination) {
    engines.wantsTick = true;
    // The flat map view: no safety view takes the screen over.
    Config_SetUserInt("User Settings", "DefaultMapView", 1);
    Controller()->StartDemonstration(DemoKind::kCurrentRoute);
    NavDlg* dlg = BoundDriving();
    ASSERT_TRUE(Controller()->IsDemonstrationActive());
    engines.script = {SteadyTick()};
    // Repeats the same guidance tick for each step, so that the distance is the one thing that
    // changes.
    engines.repeatLast = true;
    // Counts without emptying the record, so the numbers in the table add up over the steps.
    const auto restarts = [&] { return std::count(engines.calls.begin(), engines.calls.end(), "restart demo"); };
    // At 0.019 the first restart comes, and 0.01 adds none. The unknown distance -1.0 does not
    // count as having left, so 0.0 still adds none. Only 0.3 arms it again, and the next 0.0
    // brings the second restart.
    const struct {
        double toGo;
        long restarts;
    } steps[] = {{0.5, 0}, {0.019, 1}, {0.01, 1}, {-1.0, 1}, {0.0, 1}, {0.3, 1}, {0.0, 2}};
    for (const auto& step : steps) {
        engines.toDestination = step.toGo;
        dlg->OnTick();
        EXPECT_EQ(restarts(), step.restarts) << step.toGo;
    }
    Controller()->SetDemoState(DemoState::kNone);
    // Moving away and back would bring a restart if a demonstration were still running.
    engines.toDestination = 0.5;
    dlg->OnTick();
    engines.toDestination = 0.0;
    dlg->OnTick();
    EXPECT_EQ(restarts(), 2) << "no demonstration, no start over";
}

TEST_F(NavDlgTest, BindingLooksTheWidgetsUpOnceForEachDialog) {
    NavDlg* dlg = BoundDriving();
    QorWidget* turn = dlg->Widget(DrivingWidget::TurnInstruction);
    ASSERT_NE(turn, nullptr);
    EXPECT_EQ(turn->Name().GetNarrowText(), std::string("TurnInstruction"));
    // A widget the document does not hold is a null pointer, so users of Widget have to check for
    // it.
    EXPECT_EQ(dlg->Widget(DrivingWidget::Map), nullptr);
    EXPECT_EQ(dlg->Widget(DrivingWidget::Compass), nullptr);
    // Unbinding clears the looked-up pointers, so none of them can outlive the dialog.
    dlg->BindDialog(nullptr);
    EXPECT_EQ(dlg->Widget(DrivingWidget::TurnInstruction), nullptr);
}

TEST_F(NavDlgTest, TheControllerKeepsTheDrivingScreenAsObserverWhileItLives) {
    NavDlg* dlg = NavDlg::GetInstance();
    NavScreenController* controller = Controller();
    EXPECT_EQ(dlg->Controller(), controller);
    EXPECT_NE(controller->Observer(), nullptr);
    NavDlg::DeleteInstance();
    // The controller lives on after the screen, so the screen has to take itself off or the
    // controller would call a deleted observer.
    EXPECT_EQ(controller->Observer(), nullptr);
    EXPECT_EQ(engines.TakeCalls().back(), "style day");
    // The hub may go first (the UI end deletes it before the reload would).
    NavDlg::GetInstance();
    // With the hub gone first, deleting the screen has to manage without a controller to sign off
    // from.
    DeleteAppHub();
    NavDlg::DeleteInstance();
}

TEST_F(NavDlgTest, ATickAfterTheHubWentTouchesNoController) {
    NavDlg* dlg = BoundDriving();
    engines.script = {SteadyTick()};
    DeleteAppHub();
    EXPECT_EQ(dlg->Controller(), nullptr);
    dlg->OnTick();
    EXPECT_EQ(engines.ticksRun, 0);
    // Choosing a document needs no controller: state 4 still selects the 3D document.
    dlg->ChooseDocument(4);
    EXPECT_EQ(dlg->DocumentName().GetNarrowText(), std::string("navdlg_3d"));
}

TEST_F(NavDlgTest, ReturningToTheDrivingScreenForcesTheDayStyleAndShowsItOnTop) {
    NavDlg* dlg = BoundDriving();
    m_root->ShowDialog(W(u"menu_main"), false);
    // Empties both records so that the checks below see just what ReturnToDrivingScreen causes.
    engines.TakeCalls();
    engines.TakeEvents();
    dlg->ReturnToDrivingScreen();
    EXPECT_EQ(engines.TakeCalls(), std::vector<std::string>({"style day forced"}));
    EXPECT_EQ(engines.TakeEvents(), std::vector<std::string>({"50 0"}));
    EXPECT_EQ(Stack(), std::vector<std::string>({"menu_main", "navdlg_2d"}));
}

TEST_F(NavDlgTest, OnTheNightMapThePlainTextsTurnLightAndBackByDay) {
    NavDlg* dlg = BoundDriving();
    QorWidget* instruction = dlg->Widget(DrivingWidget::TurnInstruction);
    QorWidget* signs = m_root->FindDialog(W(u"navdlg_2d"))->FindChild(W(u"navbarbattery"), true);
    ASSERT_NE(instruction, nullptr);
    ASSERT_NE(signs, nullptr);
    // Set after binding, so the tick has to judge the draw type as it is then, not as it was when
    // the dialog was bound.
    signs->SetDrawType(W(u"sign_text"));
    // The repeated night row checks that a text already turned light is still known as a plain one
    // and can go back to default by day.
    const struct {
        bool night;
        const char* instruction;
    } steps[] = {{true, "navdlg_night"}, {true, "navdlg_night"}, {false, "default"}, {true, "navdlg_night"}};
    for (const auto& step : steps) {
        engines.night = step.night;
        dlg->OnTick();
        EXPECT_EQ(instruction->DrawType().GetNarrowText(), std::string(step.instruction)) << step.night;
        EXPECT_EQ(signs->DrawType().GetNarrowText(), std::string("sign_text")) << "a style of its own stays";
    }
}

TEST_F(NavDlgTest, ConfirmQuitEndsTheApplicationOnlyOnOk) {
    NavDlg::GetInstance();
    NavScreenObserver* callback = Controller()->Observer();
    CWideString text;
    text.Assign(u"Close?");
    callback->ConfirmQuit("Trovela", text);
    EXPECT_EQ(engines.messages, std::vector<std::string>({"Trovela 1 Close?"}));
    EXPECT_TRUE(engines.TakeCalls().back() != "quit");
    // 1 is the answer for OK; the first call, made with the fixture's own answer, must not quit.
    engines.answer = 1;
    callback->ConfirmQuit("Trovela", text);
    EXPECT_EQ(engines.TakeCalls().back(), "quit");
}

TEST(DrivingGeometry, RectWidthAndLandscape) {
    ShortRect rect{10, 0, 50, 20};
    SetRectWidth(&rect, 30);
    EXPECT_EQ(rect.right, 40);
    // The left edge stays and the direction is kept: with left at 50 and right at 10, a width of
    // 30 puts right at 50 - 30 = 20.
    ShortRect reversed{50, 0, 10, 20};
    SetRectWidth(&reversed, 30);
    EXPECT_EQ(reversed.right, 20);
    // Rotations of 90 and 270 degrees swap the sides before they are compared, so 800x480 at 90 is
    // portrait and 480x800 at 270 is landscape. 180 swaps nothing, and a square is not landscape.
    const struct {
        int32_t width, height, orientation;
        bool landscape;
    } cases[] = {{800, 480, kNativeRotation0, true},    {480, 800, kNativeRotation0, false},
                 {800, 480, kNativeRotation90, false},  {480, 800, kNativeRotation270, true},
                 {480, 800, kNativeRotation180, false}, {400, 400, kNativeRotation0, false}};
    for (const auto& c : cases) {
        DisplayInfo display;
        display.width = c.width;
        display.height = c.height;
        display.nativeOrientation = c.orientation;
        EXPECT_EQ(IsLandscapeDisplay(display), c.landscape)
            << c.width << "x" << c.height << " " << c.orientation;
    }
}

} // namespace
