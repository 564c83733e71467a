// The route demonstration's controls: the speed steps and read-out, the popup's states, play and
// pause over the demonstration's states and kinds, stop, and the recorder's jumps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DrivingFixture.h"
#include "app/AppEventHandler.h"
#include "app/UiStartUp.h"
#include "app_windows/driving/DemoControls.h"
#include "widgets/GuiRoot.h"
#include "widgets/QorWidget.h"

using drivingtest::DrivingTest;
using drivingtest::ReadSource;
using uitest::W;

namespace {

// Eight places hold seven characters and the terminator, the longest read-out there is.
std::string SpeedText(double speed) {
    char16_t text[8];
    DemoSpeedText(speed, text, 8);
    CWideString wide;
    wide.Assign(text);
    return wide.GetNarrowText();
}

// The step depends on the band: 0.1 below 1, 1 up to 10, 2.5 up to 30 and 5 above. On a boundary
// the direction picks the band, so 10 goes up to 12.5 but down to 9. A step that would pass an end
// is not taken at all: 0.55 stays 0.55 instead of being pulled to 0.5.
TEST(DemoSpeedTest, StepsByBandAndStopsAtTheEnds) {
    const struct {
        double from;
        bool faster;
        double to;
    } cases[] = {
        {0.6, false, 0.5},  {0.5, false, 0.5},  {0.55, false, 0.55}, {1.0, true, 2.0},    {1.0, false, 0.9},
        {10.0, true, 12.5}, {10.0, false, 9.0}, {30.0, true, 35.0},  {30.0, false, 27.5}, {90.0, true, 95.0},
        {95.0, true, 95.0}, {3.0, true, 4.0},   {0.9, true, 1.0},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(DemoSpeedStep(c.from, c.faster), c.to, 1e-9)
            << c.from << (c.faster ? " faster" : " slower");
    // From the start, down to the slowest and up to the fastest.
    double s = 3.0;
    // A hundred steps are more than enough: about seven lead from 3 down to 0.5 and about 35 from
    // there up to 95. The rest push against the end and must change nothing. The tolerance allows
    // for the rounding that repeated steps of 0.1 collect.
    for (int i = 0; i < 100; ++i)
        s = DemoSpeedStep(s, false);
    EXPECT_NEAR(s, 0.5, 1e-6);
    for (int i = 0; i < 100; ++i)
        s = DemoSpeedStep(s, true);
    EXPECT_NEAR(s, 95.0, 1e-6);
}

TEST(DemoSpeedTest, TheReadOutStaysWithinSevenCharacters) {
    // Fractions are cut, not rounded, and shown only below 1, without the leading zero. Negative
    // speeds read as zero. The number is capped at 999999, which with the "x" fills the seven
    // characters exactly.
    const struct {
        double speed;
        const char* text;
    } cases[] = {{12.5, "12x"}, {0.5, ".5x"},  {3.0, "3x"},       {95.0, "95x"},
                 {0.0, ".0x"},  {-4.0, ".0x"}, {1000.0, "1000x"}, {1e12, "999999x"}};
    for (const auto& c : cases)
        EXPECT_EQ(SpeedText(c.speed), c.text) << c.speed;
    char16_t small[3];
    DemoSpeedText(12.5, small, 3);
    EXPECT_EQ(small[2], 0) << "cut and ended";
}

// Shows the real controls popup on a root that also knows the driving and route screens, which the
// demonstration's start and stop may open.
class DemoControlsTest : public DrivingTest {
protected:
    DemoControlsTest() {
        RootWith({Dialog("navdlg_2d"),
                  Dialog("route_calc"),
                  {"popup_demo_controls", ReadSource("content/ui/popup_demo_controls.cfg")}});
        // The handlers are bound before the popup is shown, so they are in place when it opens.
        BindDemoControlHandlers(m_root);
        popup = m_root->ShowDialog(W(u"popup_demo_controls"), false);
    }
    // A missing popup or widget gives null, which the helpers below turn into false or an empty
    // text.
    QorWidget* Find(const char16_t* name) { return popup ? popup->FindChild(W(name), true) : nullptr; }
    bool Disabled(const char16_t* name) {
        QorWidget* w = Find(name);
        return w != nullptr && w->TestState(WidgetState::kDisabled, false);
    }
    std::string Text(const char16_t* name) {
        QorWidget* w = Find(name);
        return w ? w->Text().GetNarrowText() : "";
    }
    std::string Icon(const char16_t* name) {
        QorWidget* w = Find(name);
        return w ? w->Icon().GetNarrowText() : "";
    }
    // The root owns the popup. Once a stop has closed it this pointer must not be used, and the
    // tests search by name instead.
    QorWidget* popup = nullptr;
};

TEST_F(DemoControlsTest, ThePopupFollowsTheSpeedAndTheState) {
    ASSERT_NE(popup, nullptr);
    // Speed and state are independent: 0.5 disables "slower" and 95 disables "faster" whatever the
    // state. Only a running demonstration shows the pause icon. Stop is disabled when there is
    // none, and play when its data was not found.
    const struct {
        double speed;
        int32_t state;
        const char* text;
        bool slower, faster, play, stop;
        const char* icon;
    } cases[] = {
        {3.0, DemoState::kRunning, "3x", false, false, false, false, "demo_pause"},
        {0.5, DemoState::kPaused, ".5x", true, false, false, false, "demo_play"},
        {95.0, DemoState::kNone, "95x", false, true, false, true, "demo_play"},
        {12.5, DemoState::kNotFound, "12x", false, false, true, false, "demo_play"},
    };
    for (const auto& c : cases) {
        engines.demoSpeed = c.speed;
        Controller()->SetDemoState(c.state);
        // Setting the engine's speed directly does not refresh the popup, so the update is called
        // by hand here.
        UpdateDemoControls(popup);
        EXPECT_EQ(Text(u"speed"), c.text) << c.speed;
        EXPECT_EQ(Disabled(u"slower"), c.slower) << c.speed;
        EXPECT_EQ(Disabled(u"faster"), c.faster) << c.speed;
        EXPECT_EQ(Disabled(u"pause_play"), c.play) << c.state;
        EXPECT_EQ(Disabled(u"stop"), c.stop) << c.state;
        EXPECT_EQ(Icon(u"pause_play"), c.icon) << c.state;
    }
    // The buttons step the speed by their names, and the read-out follows.
    engines.demoSpeed = 3.0;
    // Two steps up lead from 3 over 4 to 5, and the one down back to 4. The same handler serves
    // both buttons and tells the direction from the pressed widget's name.
    RouteDemoChangeSpeed(Find(u"faster"), popup);
    RouteDemoChangeSpeed(Find(u"faster"), popup);
    EXPECT_EQ(Text(u"speed"), "5x");
    RouteDemoChangeSpeed(Find(u"slower"), popup);
    EXPECT_EQ(engines.demoSpeed, 4.0);
    // Missing widgets are skipped.
    UpdateDemoControls(m_root->FindDialog(W(u"route_calc")));
}

TEST_F(DemoControlsTest, PlayAndPauseByStateAndKind) {
    NavScreenController* controller = Controller();
    // Only the track kind has to tell the engines to pause or go on; the others just change the
    // state. Each change posts one event, ending in 3 for a pause and 0 for going on. Without data
    // the click changes and posts nothing.
    const struct {
        int32_t state, kind;
        int32_t after;
        std::vector<std::string> calls;
        std::vector<std::string> events;
    } cases[] = {
        {DemoState::kRunning, DemoKind::kBuiltIn, DemoState::kPaused, {}, {"50 3"}},
        {DemoState::kRunning, DemoKind::kCurrentRoute, DemoState::kPaused, {}, {"50 3"}},
        {DemoState::kRunning, DemoKind::kTrack, DemoState::kPaused, {"pause track"}, {"50 3"}},
        {DemoState::kPaused, DemoKind::kTrack, DemoState::kRunning, {"unpause track"}, {"50 0"}},
        {DemoState::kPaused, DemoKind::kBuiltIn, DemoState::kRunning, {}, {"50 0"}},
        {DemoState::kNotFound, DemoKind::kBuiltIn, DemoState::kNotFound, {}, {}},
    };
    for (const auto& c : cases) {
        controller->StartDemonstration(c.kind);
        // Starting sets the kind and also a state of its own, so the state wanted is set
        // afterwards, and the calls and events of both are discarded before the click.
        controller->SetDemoState(c.state);
        engines.TakeCalls();
        engines.TakeEvents();
        OnClickVCRPausePlay(Find(u"pause_play"), popup);
        EXPECT_EQ(controller->DemoStateValue(), c.after) << c.state << " " << c.kind;
        EXPECT_EQ(engines.TakeCalls(), c.calls) << c.state << " " << c.kind;
        EXPECT_EQ(engines.TakeEvents(), c.events) << c.state << " " << c.kind;
    }
    // Stopped: played again as the built-in demonstration, with the popup on top.
    controller->StopDemo();
    engines.TakeCalls();
    // Playing from the stopped state needs neither the button nor the popup, so both may be null.
    OnClickVCRPausePlay(nullptr, nullptr);
    const std::vector<std::string> calls = engines.TakeCalls();
    ASSERT_GE(calls.size(), 2u);
    // The start is bracketed by "hold" and "release"; what lies between depends on the screens
    // opened, so only the beginning and the end are checked.
    EXPECT_EQ(calls[0], "hold");
    EXPECT_EQ(calls[1], "vehicle auto");
    EXPECT_EQ(calls.back(), "release");
    EXPECT_EQ(m_root->GetTopDialog(true), m_root->FindDialog(W(u"popup_demo_controls")));
}

TEST_F(DemoControlsTest, StopAndTheRecorderJumps) {
    NavScreenController* controller = Controller();
    controller->StartDemonstration(DemoKind::kBuiltIn);
    engines.TakeCalls();
    OnClickVCRBeginning(nullptr, popup);
    OnClickVCRRewind(nullptr, popup);
    OnClickVCRFastForward(nullptr, popup);
    // The beginning, rewind and fast-forward buttons differ only in the numbers they pass. For a
    // track the same jump carries the extra word "track", taken from the kind that was started and
    // not from the button.
    EXPECT_EQ(engines.TakeCalls(), (std::vector<std::string>{"jump 0 0", "jump 4 5", "jump 3 5"}));
    controller->StartDemonstration(DemoKind::kTrack);
    engines.TakeCalls();
    OnClickVCRFastForward(nullptr, popup);
    EXPECT_EQ(engines.TakeCalls(), (std::vector<std::string>{"jump 3 5 track"}));

    // Stop of the built-in demonstration: the popup shows it stopped.
    controller->StartDemonstration(DemoKind::kBuiltIn);
    engines.TakeCalls();
    OnClickVCRStop(Find(u"stop"), popup);
    EXPECT_EQ(controller->DemoStateValue(), DemoState::kNone);
    // The click refreshes the popup itself, so the button is disabled without a separate update.
    EXPECT_TRUE(Disabled(u"stop"));
    // Stopped already: nothing happens.
    engines.TakeCalls();
    // Ending is harmless to repeat: with no demonstration there is nothing to restore, and the
    // engines are not called.
    EndDemonstration();
    EXPECT_TRUE(engines.TakeCalls().empty());

    // Stop of the current route's: the trip driven comes back, the route screen opens, the popup goes
    // and the view before the demonstration returns.
    controller->SetViewMode(3);
    controller->StartDemonstration(DemoKind::kCurrentRoute);
    controller->SetViewState(int32_t(NavViewState::RouteDemo3D));
    engines.TakeCalls();
    OnClickVCRStop(Find(u"stop"), popup);
    const std::vector<std::string> calls = engines.TakeCalls();
    // The stop makes other calls too, so the list is searched for this one instead of being
    // compared as a whole.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "reload gps trip"), calls.end());
    EXPECT_EQ(m_root->FindDialog(W(u"popup_demo_controls")), nullptr);
    EXPECT_NE(m_root->FindDialog(W(u"route_calc")), nullptr);
    EXPECT_EQ(controller->ViewState(), 3);
}

TEST_F(DemoControlsTest, EventsEndTheDemonstrationAndResumeTheLiveGps) {
    NavScreenController* controller = Controller();
    controller->StartDemonstration(DemoKind::kBuiltIn);
    // The event ends the demonstration just as the button does, with no popup or data passed.
    AppEventHandler(kEventEndDemonstration, nullptr);
    EXPECT_EQ(controller->DemoStateValue(), DemoState::kNone);
    // The receiver opened when closed, opened again when another stands in for it, left alone while
    // planning on the map; the map data reloaded in every case.
    const struct {
        int32_t mode;
        bool open, needsReopen;
        std::vector<std::string> calls;
    } cases[] = {
        {0, false, false, {"open gps", "reload map"}},
        {0, true, true, {"reopen gps", "reload map"}},
        {0, true, false, {"reload map"}},
        {1, false, true, {"reload map"}},
    };
    for (const auto& c : cases) {
        engines.mode = c.mode;
        engines.receiverOpen = c.open;
        engines.needsReopen = c.needsReopen;
        engines.TakeCalls();
        engines.TakeEvents();
        AppEventHandler(kEventResumeLiveGps, nullptr);
        EXPECT_EQ(engines.TakeCalls(), c.calls) << c.mode << c.open << c.needsReopen;
        // The event is posted in every row, whether or not the receiver was touched.
        EXPECT_EQ(engines.TakeEvents(), std::vector<std::string>{"50 0"});
    }
}

TEST_F(DemoControlsTest, TheRouteDemoViewTogglesBetween3DAnd2D) {
    NavScreenController* controller = Controller();
    controller->SetViewState(int32_t(NavViewState::RouteDemo3D));
    // Two toggles return to the view they began with, so the switch works in both directions.
    ToggleRouteDemoMode(nullptr, nullptr);
    EXPECT_EQ(controller->ViewState(), int32_t(NavViewState::RouteDemo2D));
    ToggleRouteDemoMode(nullptr, nullptr);
    EXPECT_EQ(controller->ViewState(), int32_t(NavViewState::RouteDemo3D));
}

// The arrival's offer of the way back: its buttons can be pressed, and either closes it.
TEST_F(DrivingTest, TheReturnTripOfferClosesOnEitherButton) {
    RootWith({Dialog("navdlg_2d"), {"popup_returntrip", ReadSource("content/ui/popup_returntrip.cfg")}});
    // Both buttons go through the same handler. The first round closes the offer, so it is shown
    // anew for the second.
    for (const char16_t* button : {u"StayBtn", u"ReturnBtn"}) {
        QorWidget* offer = m_root->ShowDialog(W(u"popup_returntrip"), false);
        ASSERT_NE(offer, nullptr);
        QorWidget* pressed = offer->FindChild(W(button), true);
        ASSERT_NE(pressed, nullptr);
        ReturnToOriginCheck(pressed, offer);
        // Pending deletions are carried out before the search, so the closed offer is really gone
        // and the next round gets a new one.
        m_root->FlushDeletions();
        EXPECT_EQ(m_root->FindDialog(W(u"popup_returntrip")), nullptr);
    }
}

} // namespace
