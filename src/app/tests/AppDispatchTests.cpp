/*
 * Checks how the application container routes events, in two ways. The simpler tests hand one
 * event straight to OnKeyDown, OnKeyUp or DispatchEvent and then read the trace, the root's state
 * or a recorded call. The concurrent tests post into the queue while RunModal runs on another
 * thread, and the container's hooks, such as onNotification, report what the loop handled. Those
 * hooks capture locals by reference, so a test waits for the run's result before it reads what
 * they collected.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "AppFixture.h"
#include "dqorutil/DQorUtil.h"
#include "widgets/QorDlg.h"

namespace {

using uitest::W;

// Filled by the two functions below, whose signature has no room for a context pointer. It
// outlives a single test, so SetUp empties it.
std::vector<std::string> g_volume;

// Notes which pointers were null: a call with neither gives "up - -", one with both gives "up
// widget dialog".
int32_t VolumeUp(QorWidget* source, QorWidget* dialog) {
    g_volume.push_back(std::string("up ") + (source ? "widget" : "-") + (dialog ? " dialog" : " -"));
    return 0;
}

int32_t VolumeDown(QorWidget*, QorWidget*) {
    g_volume.push_back("down");
    return 0;
}

AppEvent Event(int32_t code, int32_t param) {
    AppEvent e;
    e.code = code;
    e.param = param;
    return e;
}

// SetUp only declares dialog "a"; a test that needs it on screen calls Show itself, and the
// capture test relies on no dialog being up.
class AppDispatchTest : public apptest::AppTest {
protected:
    void SetUp() override {
        Root({Dialog("a")});
        g_volume.clear();
    }
};

TEST_F(AppDispatchTest, KeysReachTheTopDialogReturnBecomesAnActivation) {
    Show(u"a");
    // Throws away what showing the dialog traced, so the next take holds the keys' events alone.
    TakeTrace();
    // 13 arrives as event 33, while 136 and 9 arrive as 29. 65 leaves no trace but is still
    // remembered as the last key.
    for (int32_t key : {13, 136, 9, 65}) m_app.OnKeyDown(Event(AppCode::kKeyDown, key));
    EXPECT_EQ(TakeTrace(), (std::vector<std::string>{"a 33", "a 29", "a 29"})) << "other keys are ignored";
    EXPECT_EQ(m_root->LastKey(), 65);
    m_app.OnKeyDown(Event(AppCode::kKeyDown, AppKey::kShift));
    m_app.OnKeyDown(Event(AppCode::kKeyDown, AppKey::kCapsLock));
    EXPECT_EQ(m_root->shift, 1);
    EXPECT_EQ(m_root->capsLock, 1);
    m_app.OnKeyUp(Event(AppCode::kKeyUp, AppKey::kShift));
    EXPECT_EQ(m_root->shift, 0);
}

// A dialog's own focused widget is the widget that captures its keyboard input: without one the keys
// go to the dialog and the focus-first events to nobody.
class AppCaptureTest : public apptest::AppTest {
protected:
    void SetUp() override {
        Root({{"q", "[this]\n\"rect\"=\"0 0 240 320\"\n[p]\n\"widget\"=\"probe\"\n\"rect\"=\"0 0 50 50\"\n"}});
    }
};

TEST_F(AppCaptureTest, TheTopDialogsCapturedWidgetTakesKeysAndFocusEvents) {
    auto* q = dynamic_cast<QorDlg*>(m_root->ShowDialog(W(u"q"), true));
    ASSERT_NE(q, nullptr);
    // With the root's focus cleared as well, whatever p receives later can be put down to the
    // dialog's capture.
    m_root->SetFocusWidget(nullptr);
    TakeTrace();
    // The same four events go out before and after the capture, so any difference comes from
    // SetCapturedWidget alone.
    const auto send = [&] {
        m_app.OnKeyDown(Event(AppCode::kKeyDown, 13));
        m_app.OnKeyDown(Event(AppCode::kKeyDown, 136));
        m_app.OnKeyDown(Event(AppCode::kKeyDown, 8));
        m_app.DispatchEvent(Event(AppCode::kFocusCharacter, 'x'));
    };
    send();
    EXPECT_TRUE(TakeTrace().empty());
    q->SetCapturedWidget(q->FindChild(W(u"p"), false));
    // Capturing sends the widget an event 77 of its own. Taking it here keeps it out of the key
    // check that follows.
    EXPECT_EQ(TakeTrace(), (std::vector<std::string>{"p 77 at 0,0"}));
    send();
    // In sending order: 13 gives 33, 136 and 8 give 29 each, and the focus character gives 32.
    EXPECT_EQ(TakeTrace(), (std::vector<std::string>{"p 33 at 0,0", "p 29 at 0,0", "p 29 at 0,0", "p 32 at 0,0"}))
        << "backspace through the dialog, which hands it on";
}

TEST_F(AppCaptureTest, ModifierKeysSwitchTheCapturedWidgetToTheModifierCaseMode) {
    auto* q = dynamic_cast<QorDlg*>(m_root->ShowDialog(W(u"q"), true));
    ASSERT_NE(q, nullptr);
    QorWidget* p = q->FindChild(W(u"p"), false);
    ASSERT_NE(p, nullptr);
    q->SetCapturedWidget(p);
    // The last three members are the values expected after the step. caseMode starts at 0 each
    // time, so 1 means that this step switched it.
    struct Step {
        const char* what;
        bool down;
        int32_t key;
        uint8_t shift, capsLock, caseMode;
    } steps[] = {
        {"shift down", true, AppKey::kShift, 1, 0, 1},
        {"shift held: unchanged, nothing switches", true, AppKey::kShift, 1, 0, 0},
        {"shift up", false, AppKey::kShift, 0, 0, 1},
        {"caps lock on", true, AppKey::kCapsLock, 0, 1, 1},
        {"caps lock off", true, AppKey::kCapsLock, 0, 0, 1},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        // Both marks are reset before each step. Otherwise the repeated shift would still show the
        // 1 left by the first, and "nothing switches" could not be told from "switched again".
        p->SetCaseMode(0);
        m_root->SetState(WidgetState::kNeedsRedraw, false);
        if (s.down) m_app.OnKeyDown(Event(AppCode::kKeyDown, s.key));
        else m_app.OnKeyUp(Event(AppCode::kKeyUp, s.key));
        EXPECT_EQ(m_root->shift, s.shift);
        EXPECT_EQ(m_root->capsLock, s.capsLock);
        EXPECT_EQ(p->CaseMode(), s.caseMode);
        // Ties the redraw to a real change: four of the five steps expect it, and the held shift
        // must not cause one.
        EXPECT_EQ(m_root->TestState(WidgetState::kNeedsRedraw, false), s.caseMode == 1) << "the root redraws on a change";
    }
}

// 82 asks the root for a capture of the top dialog, which waits while none is up; 104 lays the root out
// in the room a shown input panel leaves (edge in the high half of the param, size in the low half).
TEST_F(AppDispatchTest, AScreenCaptureAsksTheRootAndADockedPanelLaysItOut) {
    ASSERT_FALSE(m_root->capturePending);
    m_app.DispatchEvent(Event(AppCode::kScreenCapture, 0));
    EXPECT_TRUE(m_root->capturePending);
    // No dialog is shown in this test, so the request would stay pending; it is withdrawn before
    // the layout part begins.
    m_root->SetCaptureFlag(CaptureFlag::kPending, false);
    m_root->SetScreenSize(240, 320);
    // The switch does nothing: the layout needs the panel to count as shown, not a real panel to
    // appear.
    m_root->SetInputPanelSwitch([](int32_t) {});
    m_root->SetSoftInputPanel(1);
    // The param packs the bottom edge above bit 16 and a size of 100 below it. On a screen 320
    // high that leaves 320 - 100 = 220, the bottom of the root's rectangle.
    m_app.DispatchEvent(
        Event(AppCode::kPanelLayout, int32_t((uint32_t(InputPanelSide::kBottom) << 16) | 100u)));
    const ShortRect r = m_root->GetRect();
    EXPECT_EQ((std::vector<int>{r.left, r.top, r.right, r.bottom}), (std::vector<int>{0, 0, 240, 220}));
}

TEST_F(AppDispatchTest, TheVolumeKeysCallTheirBoundFunctions) {
    // The key's release is enough to make the call; no key-down is sent. The function is looked up
    // by its registered name, and an unregistered name is passed over quietly.
    m_app.OnKeyUp(Event(AppCode::kKeyUp, AppKey::kVolumeUp));
    EXPECT_TRUE(g_volume.empty()) << "nothing bound, nothing called";
    m_root->RegisterUIFunction(W(u"HWButtonVolumeUp"), VolumeUp);
    m_root->RegisterUIFunction(W(u"HWButtonVolumeDown"), VolumeDown);
    m_app.OnKeyUp(Event(AppCode::kKeyUp, AppKey::kVolumeUp));
    m_app.OnKeyUp(Event(AppCode::kKeyUp, AppKey::kVolumeDown));
    EXPECT_EQ(g_volume, (std::vector<std::string>{"up - -", "down"}));
}

TEST_F(AppDispatchTest, OnAConcurrentLoopEveryEventEndsWithTheCycleAndTheFirstClearsTheStartUpFlag) {
    uitest::TestDialog* a = Show(u"a");
    SetStartingUp(true);
    EXPECT_TRUE(m_app.FirstDispatchPending());
    // Remove only marks the dialog for deletion. The destroyed count shows when the object really
    // goes, which depends on an event being accepted.
    a->Remove();
    // A refused event returns 1 and does not flush, so the removed dialog is still there. The
    // redraw returns 0 and ends with the flush.
    EXPECT_EQ(m_app.DispatchEvent(Event(131, 0)), 1) << "outside the table";
    EXPECT_EQ(m_trace.destroyed, 0);
    EXPECT_EQ(m_app.DispatchEvent(Event(AppCode::kRedraw, 0)), 0);
    EXPECT_EQ(m_trace.destroyed, 1) << "deletions are flushed after the event";
    EXPECT_FALSE(IsStartingUp());
    EXPECT_FALSE(m_app.FirstDispatchPending());
}

// Runs the widget modally on a thread of the test's own and gives its result.
std::future<int32_t> RunOn(QorAppContainer& app, QorWidget* widget) {
    // The async policy forces a real thread; a deferred call would not start the loop until get().
    // The container and the widget are not copied, so both must outlive the run.
    return std::async(std::launch::async, [&app, widget] { return app.RunModal(widget); });
}

// An upper bound for waits that normally end at once: a hang becomes a failed assertion instead of
// a stuck test run.
constexpr auto kGenerous = std::chrono::seconds(30);

TEST_F(AppDispatchTest, OnAConcurrentLoopQuittingEndsNestedRunsInnermostFirstAndTheThreadIdFollowsTheLoop) {
    // Declared before the future on purpose. Locals go in reverse order and a future from
    // std::async blocks in its destructor, so the loop has ended before these widgets are
    // destroyed, even after a failed ASSERT.
    QorWidget outer(WidgetKind::kCustom, CWideString());
    QorWidget inner(WidgetKind::kCustom, CWideString());
    std::vector<std::string> order;
    std::thread::id outerThread, innerThread;
    std::promise<void> innerRunning;
    m_app.onNotification = [&](const AppEvent& e) {
        if (e.param == 1) {
            outerThread = UiThreadId();
            // RunModal is called from inside the outer loop's handler, so event 121 is handled by
            // the inner loop. The entry is pushed only after that loop returns, which makes the
            // order of the entries the order in which the loops ended.
            order.push_back("inner " + std::to_string(m_app.RunModal(&inner)));
            EXPECT_EQ(UiThreadId(), outerThread) << "the outer loop's thread again";
        } else if (e.param == 2) {
            innerThread = UiThreadId();
            innerRunning.set_value();
        }
    };
    const std::thread::id before = UiThreadId();
    std::future<int32_t> result = RunOn(m_app, &outer);
    Post(120, 1);
    Post(121, 2);
    // Quitting before the inner loop runs could end the outer one first, and nothing nested would
    // be tested.
    ASSERT_EQ(innerRunning.get_future().wait_for(kGenerous), std::future_status::ready);
    m_app.RequestQuit();
    Post(AppCode::kRedraw);
    ASSERT_EQ(result.wait_for(kGenerous), std::future_status::ready);
    order.push_back("outer " + std::to_string(result.get()));
    // Both runs give the same quit result, 2147483646, instead of a value chosen through EndModal.
    EXPECT_EQ(order, (std::vector<std::string>{"inner 2147483646", "outer 2147483646"}));
    EXPECT_NE(innerThread, outerThread);
    EXPECT_EQ(UiThreadId(), before) << "restored when the last loop returned";
    m_app.ClearQuit();
}

TEST_F(AppDispatchTest, OnAConcurrentLoopThePauseFollowsTheSpeechPlayingFlag) {
    // As the expected pauses show, 5 is the pause while silent and 9 the pause while speech is
    // playing.
    m_app.SetSleeps(5, 9);
    QorWidget runner(WidgetKind::kCustom, CWideString());
    m_app.onNotification = [&](const AppEvent& e) {
        if (e.param == 3) m_app.EndModal(&runner, 42);
        else DQorUtil::Instance().SetSpeaking(e.param == 1);
    };
    // Posted before the run starts, so all three are waiting in a known order. The pauses are then
    // 5 after the redraw, 9 once speaking is on, 5 once it is off and 5 after the event that ends
    // the run.
    Post(120, 1);
    Post(121, 0);
    Post(122, 3);
    std::future<int32_t> result = RunOn(m_app, &runner);
    ASSERT_EQ(result.wait_for(kGenerous), std::future_status::ready);
    EXPECT_EQ(result.get(), 42);
    EXPECT_EQ(apptest::Pauses(), (std::vector<int32_t>{5, 9, 5, 5}))
        << "the run's own redraw first, then speaking after the first event, silent after";
    DQorUtil::Instance().SetSpeaking(false);
}

// Eight posters queue 60 events each while the loop is held inside event 120. On release the whole
// backlog of 480 is sorted by class, so the order can be checked without depending on thread
// timing.
TEST_F(AppDispatchTest, ConcurrentPostersEachEventHandledOnceInClassOrder) {
    constexpr int kThreads = 8;
    constexpr int kEach = 60;
    constexpr int kFirstParam = 100;
    uitest::TestDialog* top = Show(u"a");
    m_app.MergeState().keyboardKind = 1; // typed characters are never merged
    // Needs no lock: the hooks append during the run, and the test reads it only after the run's
    // result is ready.
    std::vector<std::pair<int32_t, int32_t>> handled;
    std::promise<void> release, holding;
    std::shared_future<void> released = release.get_future().share();
    QorWidget runner(WidgetKind::kCustom, CWideString());
    m_app.onNotification = [&](const AppEvent& e) {
        if (e.code == 120) {
            holding.set_value();
            released.wait();
        }
        else if (e.code == 121) m_app.EndModal(&runner, 0);
        else handled.emplace_back(e.code, e.param);
    };
    // The three codes do not share one receiver, so every hook appends to the same list and the
    // order across receivers stays visible.
    m_app.onDisplayChanged = [&](const AppEvent& e) { handled.emplace_back(e.code, e.param); };
    top->onEvent = [&](const UIEvent& e) { handled.emplace_back(int32_t(e.code), e.parameter); };
    Post(120);
    std::future<int32_t> result = RunOn(m_app, &runner);
    // Every post below waits behind the one event the loop is busy with.
    ASSERT_EQ(holding.get_future().wait_for(kGenerous), std::future_status::ready);
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t)
        posters.emplace_back([this, t] {
            for (int i = 0; i < kEach; ++i) {
                const int32_t codes[] = {96, 31, 2};
                // Above the control characters, which the gesture filter drops.
                Post(codes[i % 3], t * 1000 + kFirstParam + i);
            }
        });
    for (std::thread& p : posters) p.join();
    release.set_value();
    // Ends the run. The size check below confirms that it did not overtake any of the backlog.
    Post(121);
    ASSERT_EQ(result.wait_for(kGenerous), std::future_status::ready);
    ASSERT_EQ(handled.size(), size_t(kThreads * kEach));
    std::vector<int> seen(kThreads * 1000, 0);
    int32_t lastClass = 0;
    // Indexed by poster and class. A param names both its poster and its turn: 3105 is poster 3, i
    // = 5. The -1 lies below every param, so a poster's first event passes.
    std::vector<std::vector<int32_t>> lastOf(kThreads, std::vector<int32_t>(3, -1));
    for (const auto& [code, param] : handled) {
        ++seen[param];
        const int32_t cls = AppEventQueue::ClassOf(code);
        EXPECT_GE(cls, lastClass) << "code " << code << " after class " << lastClass;
        lastClass = cls;
        int32_t& last = lastOf[param / 1000][cls];
        EXPECT_GT(param, last) << "a poster's events keep their order within a class";
        last = param;
    }
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kEach; ++i) EXPECT_EQ(seen[t * 1000 + kFirstParam + i], 1) << t << "/" << i;
}

// A poster that waits for its event's completion must hear of it whatever becomes of the event: the
// input filter dropped typed control characters without a word, and the queue benchmark's four
// posters (codes 19, 31 and 96, each poster's number as the parameter) waited forever.
struct Waiter {
    // Guards statuses, which the completing thread writes while the poster may be waiting.
    std::mutex lock;
    std::condition_variable told;
    std::vector<int32_t> statuses;
    // Static because the queue takes a plain function and a data pointer; data is the Waiter,
    // which must live until its event has been completed.
    static void Complete(int32_t status, void* data) {
        auto* w = static_cast<Waiter*>(data);
        std::lock_guard<std::mutex> hold(w->lock);
        w->statuses.push_back(status);
        w->told.notify_all();
    }
    // The status of the n-th completion, -1 when none came in time.
    int32_t Wait(size_t n) {
        std::unique_lock<std::mutex> hold(lock);
        // The predicate is tested before sleeping, so a completion that arrived before the call is
        // not missed.
        if (!told.wait_for(hold, kGenerous, [&] { return statuses.size() > n; })) return -1;
        return statuses[n];
    }
};

TEST_F(AppDispatchTest, EveryFilteredOrRefusedPostTellsItsPoster) {
    struct Case {
        const char* rule;
        int32_t code;
        int32_t param;
        bool playerRunning;
    } cases[] = {
        {"a typed control character", AppCode::kCharacter, 3, false},
        {"a focus control character", AppCode::kFocusCharacter, 9, false},
        {"a move without a held button", AppCode::kPointerMove, 0, false},
        {"a hold tick without a hold", AppCode::kHoldTick, 0, false},
        {"a press that stops the player", AppCode::kLeftDown, 0, true},
        {"a code outside the table", 1000, 0, false},
        // Last: the press it becomes holds the button for the rules above.
        {"a double click, posted again as a press", AppCode::kDoubleClick, 0, false},
    };
    for (const Case& c : cases) {
        m_app.playerRunning = c.playerRunning;
        // A new Waiter for each case, compared with a list of exactly one status: a second
        // completion for the same post would fail as well as a missing one. The status is read
        // without waiting, because the refusal comes from within PostEvent.
        Waiter waiter;
        const AppEventCompletion completion{Waiter::Complete, &waiter};
        m_app.PostEvent(c.code, c.param, AppPoint{}, &completion, false);
        EXPECT_EQ(waiter.statuses, std::vector<int32_t>{kAppEventRefused}) << c.rule;
        // Empties the queue before the next rule, for example of the press that the double click
        // turned into.
        Drain();
    }
    // Records still waiting when the queue stops are refused to their posters.
    Waiter waiter;
    const AppEventCompletion completion{Waiter::Complete, &waiter};
    m_app.PostEvent(96, 0, AppPoint{}, &completion, false);
    // This event is accepted, so its poster hears nothing until StopQueue refuses it.
    EXPECT_TRUE(waiter.statuses.empty());
    m_app.StopQueue();
    EXPECT_EQ(waiter.statuses, std::vector<int32_t>{kAppEventRefused});
    m_app.StartQueue();
}

TEST_F(AppDispatchTest, ConcurrentPostersWaitingForEachEventOfTheQueueBenchmarkAllHearBack) {
    constexpr int kPosters = 4;
    constexpr int kRounds = 60;
    Show(u"a");
    m_app.MergeState().keyboardKind = 1; // typed characters are never merged
    QorWidget runner(WidgetKind::kCustom, CWideString());
    m_app.onNotification = [&](const AppEvent& e) {
        if (e.code == 121) m_app.EndModal(&runner, 0);
    };
    std::future<int32_t> result = RunOn(m_app, &runner);
    // Sized once, before the threads start: each completion holds the address of an element, and a
    // Waiter with its mutex could not be moved anyway.
    std::vector<Waiter> waiters(kPosters);
    std::atomic<int> unanswered{0};
    std::vector<std::thread> posters;
    for (int p = 0; p < kPosters; ++p)
        posters.emplace_back([&, p] {
            const AppEventCompletion completion{Waiter::Complete, &waiters[size_t(p)]};
            for (int round = 0; round < kRounds; ++round) {
                const int32_t codes[] = {19, 31, 96};
                m_app.PostEvent(codes[round % 3], p, AppPoint{}, &completion, false);
                // A poster has one event under way at a time, so completion number round belongs
                // to the post just made.
                const int32_t status = waiters[size_t(p)].Wait(size_t(round));
                // A poster gives up at its first missing answer, so a lost completion costs one
                // timeout rather than one per round. The count is atomic because the posters share
                // it.
                if (status < 0) {
                    ++unanswered;
                    return;
                }
            }
        });
    for (std::thread& t : posters) t.join();
    Post(121);
    ASSERT_EQ(result.wait_for(kGenerous), std::future_status::ready);
    EXPECT_EQ(unanswered.load(), 0);
    for (int p = 0; p < kPosters; ++p) {
        ASSERT_EQ(waiters[size_t(p)].statuses.size(), size_t(kRounds)) << p;
        // Each poster's param is 0 to 3, a control character when sent as code 31. That is rounds
        // 1, 4, 7 and so on: 20 refusals and 40 handled events out of 60.
        for (int round = 0; round < kRounds; ++round)
            EXPECT_EQ(waiters[size_t(p)].statuses[size_t(round)], round % 3 == 1 ? kAppEventRefused : kAppEventHandled)
                << p << "/" << round << ": the control character is filtered, the rest handled";
    }
}

} // namespace
