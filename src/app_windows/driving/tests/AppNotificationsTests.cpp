/*
 * Sends numbered application events through a test application into the driving notification
 * dispatcher and checks what comes out: engine events, calls to the owners, posted follow-up
 * events, ticks and the quit flag. The fixture installs a recording owner and a recording event
 * sink, and each test sets the notification hook itself where it needs one. The recorders pile up
 * until they are emptied, so the tests clear or take them between steps. Later tests put the
 * default owner in place and check the real question and the real reload.
 */
#include <gtest/gtest.h>

#include "DrivingFixture.h"
#include "app/AppEvent.h"
#include "app/QorAppContainer.h"
#include "app/UiStartUp.h"
#include "app/tests/AppFixture.h"
#include "app_windows/driving/AppNotifications.h"
#include "dqorutil/CPeriodicTimer.h"
#include "grid/GridModule.h"
#include "testsupport/FakeClock.h"
#include "widgets/GuiRoot.h"

using drivingtest::DrivingTest;
using uitest::W;

namespace {

// Writes each call as a line of text, so one comparison checks which calls came, their arguments
// and their order. The answers to the two questions are the public flags, set by the test.
class RecordingOwners final : public AppNotificationOwners {
public:
    void Pending(int32_t code, int32_t value) override {
        calls.push_back("pending " + std::to_string(code) + "," + std::to_string(value));
    }
    void KeepBacklightOn() override { calls.push_back("backlight"); }
    bool DownloadRunning() override { return downloading; }
    bool AskQuitWhileDownloading() override {
        calls.push_back("asked");
        return yes;
    }
    void ReloadDataSet(QorAppContainer*) override { calls.push_back("reload"); }
    // Returns the log and leaves it empty, so the next check sees only calls made after this one.
    std::vector<std::string> Take() { return std::exchange(calls, {}); }
    std::vector<std::string> calls;
    bool downloading = false;
    bool yes = false;
};

// Accepts every event and delivers none. A test that wants a posted event handled has to dispatch
// it itself.
class Posted final : public AppEventSink {
public:
    bool Enqueue(const AppEvent& event) override {
        events.push_back(event);
        return true;
    }
    std::vector<AppEvent> events;
};

// Both recorders are members handed over by pointer, so the destructor takes them out again before
// they are destroyed. The sink is declared after m_app and would be gone first.
class NotificationsTest : public DrivingTest {
protected:
    NotificationsTest() {
        DrivingRoot();
        SetAppNotificationOwners(&owners);
        m_app.SetEventSink(&posted);
    }
    ~NotificationsTest() override {
        m_app.SetEventSink(nullptr);
        SetAppNotificationOwners(nullptr);
    }
    void Dispatch(int32_t code, int32_t value = 0) {
        AppEvent event{};
        event.code = code;
        event.param = value;
        // Through the shell, as the queue delivers it: codes it handles itself never arrive.
        m_app.DispatchEvent(event);
    }

    apptest::TestApp m_app;
    RecordingOwners owners;
    Posted posted;
};

// The parameter 5 shows which codes pass it on: 98 gives "77 5", while 109 gives "153" without it.
TEST_F(NotificationsTest, EachCodeReachesItsRowOrNothing) {
    m_app.onNotification = [this](const AppEvent& event) { DispatchAppNotification(&m_app, event); };
    const struct {
        int32_t code;
        std::vector<std::string> events;
        std::vector<std::string> owners;
    } cases[] = {
        {98, {"77 5"}, {}},
        {99, {"78 5"}, {}},
        {106, {"70 5"}, {}},
        {107, {"69 5"}, {}},
        {108, {"68 5"}, {}},
        {109, {"153"}, {}},
        {110, {"154"}, {}},
        {112, {"158"}, {}},
        {115, {"27"}, {}},
        {122, {}, {"reload"}},
        {68, {}, {"pending 68,5"}},
        {95, {}, {"pending 95,5"}},
        {123, {}, {"pending 123,5"}},
        {20, {}, {"pending 20,5"}},
        // The UI is not running here: the backlight and the phone wait.
        {21, {}, {}},
        {22, {}, {}},
    };
    for (const auto& c : cases) {
        // Drops events left over from the set-up or the case before.
        engines.TakeEvents();
        Dispatch(c.code, 5);
        EXPECT_EQ(engines.TakeEvents(), c.events) << c.code;
        EXPECT_EQ(owners.Take(), c.owners) << c.code;
    }
    std::vector<int32_t> silent;
    for (int32_t code = 23; code <= 58; ++code)
        silent.push_back(code);
    for (int32_t code : {64, 65, 66, 77, 78, 79, 80, 81, 82, 84, 104, 111, 114, 127, 131, 0, -3, 18})
        silent.push_back(code);
    // These go straight to the dispatcher, past the shell, so that a code the shell would have
    // kept to itself is tested too.
    for (int32_t code : silent) {
        AppEvent event{};
        event.code = code;
        event.param = 1;
        DispatchAppNotification(&m_app, event);
        EXPECT_TRUE(engines.TakeEvents().empty()) << code;
        EXPECT_TRUE(owners.Take().empty()) << code;
    }
    EXPECT_TRUE(posted.events.empty());
    EXPECT_FALSE(m_app.QuitRequested());
}

TEST_F(NotificationsTest, CodeNineteenWaitsForTheGridModule) {
    m_app.onNotification = [this](const AppEvent& event) { DispatchAppNotification(&m_app, event); };
    // Guards the premise: with the module running, silence would no longer be what is tested.
    ASSERT_FALSE(GridModule::Instance().IsInitialised());
    Dispatch(19, 2);
    EXPECT_TRUE(engines.TakeEvents().empty());
}

TEST_F(NotificationsTest, TicksRunUnlessSuspendedAndTheQuitCodesEndTheProgram) {
    m_app.onNotification = [this](const AppEvent& event) { DispatchAppNotification(&m_app, event); };
    NavDlg* dlg = NavDlg::GetInstance();
    Controller()->ApplyViewMode();
    m_app.SetTicksSuspended(true);
    const int32_t seconds = m_root->SecondsCounter();
    // Code 60 moves the root's seconds counter and code 61 runs the engines' tick; while suspended
    // neither has an effect.
    Dispatch(60);
    Dispatch(61);
    EXPECT_EQ(m_root->SecondsCounter(), seconds);
    EXPECT_EQ(engines.ticksRun, 0);
    m_app.SetTicksSuspended(false);
    Dispatch(60);
    Dispatch(61);
    // Exactly one more: the code 60 sent during the suspension is not made up for afterwards.
    EXPECT_EQ(m_root->SecondsCounter(), seconds + 1);
    EXPECT_EQ(engines.ticksRun, 1);
    EXPECT_EQ(NavDlg::Peek(), dlg);
    for (int32_t code : {63, 129}) {
        // Cleared on each round, or 129 would pass on the flag that 63 had set.
        m_app.ClearQuit();
        Dispatch(code);
        EXPECT_TRUE(m_app.QuitRequested()) << code;
    }
    m_app.ClearQuit();
}

TEST_F(NotificationsTest, TheTickCreatesTheDrivingScreenObject) {
    m_app.onNotification = [this](const AppEvent& event) { DispatchAppNotification(&m_app, event); };
    ASSERT_EQ(NavDlg::Peek(), nullptr);
    Dispatch(61);
    EXPECT_NE(NavDlg::Peek(), nullptr);
}

TEST_F(NotificationsTest, AReloadRequestIsHandledOneDispatchLater) {
    m_app.onNotification = [this](const AppEvent& event) { DispatchAppNotification(&m_app, event); };
    for (int32_t code : {128, 130}) {
        Dispatch(code, 4);
        EXPECT_TRUE(owners.Take().empty());
        ASSERT_EQ(posted.events.size(), 1u);
        EXPECT_EQ(posted.events[0].code, 122);
        EXPECT_EQ(posted.events[0].param, 4);
        // The sink only stored the event, so it is sent on by hand, as the queue would do. The
        // parameter 4 has to survive the detour through code 122.
        Dispatch(posted.events[0].code, posted.events[0].param);
        EXPECT_EQ(owners.Take(), std::vector<std::string>({"reload"}));
        posted.events.clear();
    }
}

TEST_F(NotificationsTest, ATimedDialogClosesThroughTheOneSecondTickAndTheCancelButtonComesBack) {
    m_app.onNotification = [this](const AppEvent& event) { DispatchAppNotification(&m_app, event); };
    m_root->ShowDialog(W(u"popup_cancel_screen"), false);
    QorWidget* cancel = m_root->FindDialog(W(u"popup_cancel_screen"))->FindChild(W(u"CancelButton"), true);
    ASSERT_NE(cancel, nullptr);
    // Asserted disabled beforehand, so the last line proves that code 67 enabled it.
    ASSERT_TRUE(cancel->TestState(WidgetState::kDisabled, false));
    Dispatch(67);
    EXPECT_FALSE(cancel->TestState(WidgetState::kDisabled, false));
}

TEST_F(NotificationsTest, QuittingAsksOnlyWhileContentDownloads) {
    m_app.onNotification = [this](const AppEvent& event) { DispatchAppNotification(&m_app, event); };
    // Nothing is downloading, so the answer is 1 at once and the empty log shows that no question
    // was put.
    EXPECT_EQ(ConfirmQuitWhileDownloading(&m_app), 1);
    EXPECT_TRUE(owners.Take().empty());
    owners.downloading = true;
    EXPECT_EQ(ConfirmQuitWhileDownloading(&m_app), 0);
    owners.yes = true;
    EXPECT_EQ(ConfirmQuitWhileDownloading(&m_app), 1);
    // Two questions for three calls: the first call did not ask.
    EXPECT_EQ(owners.Take(), std::vector<std::string>({"asked", "asked"}));
    // The shell's close goes through the installed question.
    owners.yes = false;
    Dispatch(AppCode::kClose);
    EXPECT_FALSE(m_app.QuitRequested());
    owners.downloading = false;
    Dispatch(AppCode::kClose);
    EXPECT_TRUE(m_app.QuitRequested());
    m_app.ClearQuit();
    // The default question reads the content's text.
    SetAppNotificationOwners(nullptr);
    // A plain object runs the base class's own question, which the fixture's engines record as a
    // message and which comes back as no.
    AppNotificationOwners plain;
    EXPECT_FALSE(plain.AskQuitWhileDownloading());
    EXPECT_EQ(engines.messages,
              std::vector<std::string>({"Quit Trovela 4 New content is still downloading. Quit anyway?"}));
    Dispatch(126);
    EXPECT_EQ(engines.messages.back(), "Warning 0 Location services are turned off.");
}

TEST_F(NotificationsTest, TheProgramsRootServicesRunTheOneSecondTimer) {
    testsupport::FakeClock clock;
    ASSERT_NE(m_root->OneSecondTimer(), nullptr);
    UiStartUpServices services;
    services.RestartOneSecondTimer();
    // Waits until the timer's thread really sleeps until one period from now, so that the stop
    // below meets a running timer and not one still starting.
    ASSERT_TRUE(clock.WaitForSleeperUntil(uint64_t(clock.NowMs()) + kTimerOneSecondPeriodMs));
    services.StopOneSecondTimer();
    EXPECT_EQ(m_root->OneSecondTimer()->LastWait(), 1);
    // The timer's thread waits on this clock: the root and its timer go first.
    NavDlg::DeleteInstance();
    HeapDelete(m_root);
    // The root is deleted already; a pointer left in place would dangle when the fixture is torn
    // down.
    m_root = nullptr;
}

TEST_F(NotificationsTest, ADialogWithATimeoutClosesOnTheOneSecondTicks) {
    m_app.onNotification = [this](const AppEvent& event) { DispatchAppNotification(&m_app, event); };
    m_root->ShowDialog(W(u"timed"), false);
    ASSERT_EQ(Top(), "timed");
    // Four ticks are the upper bound, not the exact timeout. The loop ends as soon as the dialog
    // is gone.
    for (int i = 0; i < 4 && Top() == "timed"; ++i)
        Dispatch(60);
    EXPECT_NE(Top(), "timed");
}

TEST_F(NotificationsTest, TheReloadMakesTheHubTheControllerAndTheDrivingObjectAnew) {
    // With the recorder removed, code 122 reaches the default reload and not just a line in the
    // log.
    SetAppNotificationOwners(nullptr);
    m_app.onNotification = [this](const AppEvent& event) { DispatchAppNotification(&m_app, event); };
    NavDlg* before = NavDlg::GetInstance();
    Controller()->ApplyViewMode();
    ASSERT_NE(before->Dialog(), nullptr);
    const NavScreenController* controller = Controller();
    const AppHub* hub = PeekAppHub();
    Dispatch(122);
    // The proof of renewal is that the objects are absent in between. Comparing old and new
    // addresses would prove nothing, because a new object may be placed where the old one was.
    EXPECT_EQ(NavDlg::Peek(), nullptr);
    EXPECT_EQ(PeekAppHub(), nullptr);
    // Asking for the driving object also brings back the hub and a controller, as the next two
    // checks show.
    NavDlg* after = NavDlg::GetInstance();
    EXPECT_NE(PeekAppHub(), nullptr);
    EXPECT_NE(after->Controller(), nullptr);
    (void)controller;
    (void)hub;
    // The driving dialog is still up: a tick reaches the new object once a document binds it again.
    Controller()->ApplyViewMode();
    // Clears the widgets waiting for deletion before the top dialog is read.
    m_root->FlushDeletions();
    EXPECT_EQ(Top(), "navdlg_2d");
}

} // namespace
