/*
 * Checks the application's root widget against a recorder standing in for the window, the SDK and
 * the start-up steps, and against nested modal runs started on other threads. The fixture puts an
 * AppContainerRoot over a one-dialog document; tests post coded events to m_app, start RunModal
 * through RunOn and steer it from onNotification, which the running loops call. A test whose root
 * closes itself must set m_root to null, because TearDown deletes whatever it still holds. A quit
 * request, the setting bindings, the start-up root and the wizard manager outlive a single root,
 * so tests and TearDown put them back by hand.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "AppFixture.h"
#include "app/AppContainerRoot.h"
#include "app/UIHandlers.h"
#include "app/WizMgr.h"
#include "app/UiStartUp.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/DQorUtil.h"
#include "msg/SdkCore.h"
#include "platform/window/MessageQueue.h"
#include "platform/window/Window.h"
#include "widgets/UIDataSource.h"

namespace {

using uitest::W;

// No window stands behind this number. The recorder compares it with the handle it is given, and a
// call for a different window gets a suffix that breaks the expected text.
constexpr platform::window::HWND kWindow = 77;
constexpr auto kGenerous = std::chrono::seconds(30);
constexpr int32_t kQuit = QorAppContainer::kQuitResult;

// Records what the root asks of the window, the SDK and the start-up steps, in order, from any thread.
class RecordingServices final : public AppRootServices {
public:
    // Nothing is really posted; the text record is the whole effect, and true tells the root that
    // the post succeeded. The last argument is not recorded, so no test here can see it.
    bool PostWindowMessage(platform::window::HWND window, uint32_t message, uintptr_t wParam, intptr_t) override {
        Add("post " + std::to_string(message) + " " + std::to_string(wParam) + Of(window));
        return true;
    }
    bool RegisterHotKey(platform::window::HWND window, int32_t id, uint32_t modifiers, uint32_t key) override {
        Add("hot key " + std::to_string(id) + " " + std::to_string(modifiers) + " " + std::to_string(key) + Of(window));
        return true;
    }
    bool UnregisterHotKey(platform::window::HWND window, int32_t id) override {
        Add("no hot key " + std::to_string(id) + Of(window));
        return true;
    }
    void SendGenericData(int32_t id, int32_t value) override {
        Add("generic " + std::to_string(id) + " " + std::to_string(value));
    }
    void UiStartUp() override { Add("start up"); }
    void UnpackDownloadedContent() override {
        // The flag is read at the moment of the call, which lets the start test prove that the
        // user interface counts as running before the unpacking begins.
        Add(std::string("unpack, ui ") + (DQorUtil::Instance().IsUiRunning() ? "running" : "stopped"));
    }
    int32_t LanguageWizardFirstRun() override {
        Add("checks");
        // The answer steers the start: with 1 it goes on to binding and services, with 0 it ends
        // right after this step.
        return checks;
    }
    void BindUIHandlers(GuiRoot* root, int32_t which) override {
        Add("bind " + std::to_string(which));
        // Recorded, then really done: the tests look at the setting binding table afterwards, and
        // that table exists only if the real binder ran.
        AppRootServices::BindUIHandlers(root, which);
    }
    void StartUpServices() override { Add("services"); }
    void RestartOneSecondTimer() override { Add("timer"); }
    void StopOneSecondTimer() override { Add("timer stop"); }
    void UiShutDown() override {
        Add("shut down");
        // The real shut-down follows the record, so a test of the root's close sees both the order
        // of the steps and the state they leave.
        AppRootServices::UiShutDown();
    }

    // Hands over the records and leaves an empty list in one locked step, so a call from another
    // thread lands either in this answer or in the next. Tests also use it to drop what earlier
    // steps recorded.
    std::vector<std::string> Take() {
        std::lock_guard<std::mutex> guard(m_lock);
        return std::exchange(m_calls, {});
    }
    size_t Count() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_calls.size();
    }
    // Atomic because a test sets it on its own thread while a root run started through RunOn reads
    // it on another.
    std::atomic<int32_t> checks{1};

private:
    static std::string Of(platform::window::HWND window) { return window == kWindow ? "" : " to another window"; }
    void Add(std::string call) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_calls.push_back(std::move(call));
    }
    std::mutex m_lock;
    std::vector<std::string> m_calls;
};

// The posted events a sink takes.
class SinkRecorder final : public AppEventSink {
public:
    bool Enqueue(const AppEvent& e) override {
        // Code, parameter and point become one text, for example "13 1 at 5,6", so a single vector
        // comparison checks content, order and count.
        events.push_back(std::to_string(e.code) + " " + std::to_string(e.param) + " at " + std::to_string(e.x) + "," +
                         std::to_string(e.y));
        return true;
    }
    std::vector<std::string> events;
};

class AppContainerRootTest : public apptest::AppTest {
protected:
    void SetUp() override { Root({Dialog("a")}); }
    void TearDown() override {
        // Some tests end with the root already gone and m_root null, so this line must accept null
        // as well as a live root.
        HeapDelete(m_root);
        m_root = nullptr;
        // A decline reaches the wizard manager, which reads its wizards once: the next test's are others.
        WizMgr::DeleteInstance();
        apptest::AppTest::TearDown();
    }
    // The root gets a plain pointer to the fixture's recorder. The recorder is a member, so it is
    // still there when TearDown deletes the root and the root makes its last calls.
    GuiRoot* MakeRoot() override { return HeapNew<AppContainerRoot>(kWindow, m_app, nullptr, &m_services); }
    AppContainerRoot* R() { return static_cast<AppContainerRoot*>(m_root); }
    // A root of its own in place of the fixture's (the settings it reads at construction changed).
    void RemakeRoot() {
        // The old root goes before the new one is made, so the two never exist together. MakeRoot
        // only constructs, which is why the rectangle and Initialize follow here.
        HeapDelete(m_root);
        m_root = MakeRoot();
        m_root->SetRect(0, 0, 240, 320);
        m_root->Initialize();
    }
    std::future<int32_t> RunOn(QorWidget* widget) {
        // RunModal blocks until its run ends, so it gets a thread of its own and the test waits on
        // the future with a time limit. A future from std::async also waits in its destructor: a
        // run that never ends would hang the test there even after the wait has failed.
        return std::async(std::launch::async, [this, widget] { return R()->RunModal(widget); });
    }

    RecordingServices m_services;
};

// Ending a widget that has no run must have no effect, first with no loop at all and then from
// inside another widget's loop. Had event 120 ended the runner's loop by mistake, the result would
// be 5 or the wait would behave differently; only event 121 may end it, with 9.
TEST_F(AppContainerRootTest, OnAConcurrentLoopEndModalOfAWidgetNotRunningLeavesEverythingAlone) {
    QorWidget runner(WidgetKind::kCustom, CWideString());
    QorWidget stranger(WidgetKind::kCustom, CWideString());
    R()->EndModal(&stranger, 5);
    EXPECT_TRUE(Codes().empty()) << "no wake-up for a run that does not exist";
    EXPECT_FALSE(stranger.TestState(WidgetState::kModal, false));
    m_app.onNotification = [&](const AppEvent& e) {
        if (e.code == 120) R()->EndModal(&stranger, 5);
        else R()->EndModal(&runner, 9);
    };
    // Both events are queued before the run starts, so the stranger's end is sure to be handled
    // before the runner's.
    Post(120);
    Post(121);
    std::future<int32_t> result = RunOn(&runner);
    ASSERT_EQ(result.wait_for(kGenerous), std::future_status::ready);
    EXPECT_EQ(result.get(), 9);
}

TEST_F(AppContainerRootTest, ConcurrentNestedRunsReturnInnermostFirstAndOnlyTheInnermostTakesEvents) {
    QorWidget a(WidgetKind::kCustom, CWideString()), b(WidgetKind::kCustom, CWideString()),
        c(WidgetKind::kCustom, CWideString());
    std::vector<std::string> order;
    // Plain containers without a lock: one loop handles events at a time, and the test thread
    // reads them only after the outermost run's future has delivered its result.
    std::map<int32_t, std::thread::id> handledOn;
    // Event 120 opens b from a's loop and 121 opens c from b's. The loop of c takes 122 and 123,
    // and 123 ends it with 30. Then b's loop takes 124 and 125 and ends with 20, and a's loop
    // takes 126 and ends with 10.
    m_app.onNotification = [&](const AppEvent& e) {
        // Noted before the switch, because cases 120 and 121 do not come back until the nested run
        // they open has ended.
        handledOn[e.code] = std::this_thread::get_id();
        EXPECT_TRUE(IsUiThread()) << e.code;
        switch (e.code) {
        case 120: order.push_back("b " + std::to_string(R()->RunModal(&b))); break;
        case 121: order.push_back("c " + std::to_string(R()->RunModal(&c))); break;
        case 123: R()->EndModal(&c, 30); break;
        case 125: R()->EndModal(&b, 20); break;
        case 126: R()->EndModal(&a, 10); break;
        default: break;
        }
    };
    // One queue, one taker at a time: the order of handling follows from the order of posting.
    for (int32_t code = 120; code <= 126; ++code) Post(code);
    std::future<int32_t> result = RunOn(&a);
    ASSERT_EQ(result.wait_for(kGenerous), std::future_status::ready);
    EXPECT_EQ(result.get(), 10);
    // The texts are added when the nested calls return, so the innermost run comes first although
    // it was opened last.
    EXPECT_EQ(order, (std::vector<std::string>{"c 30", "b 20"}));
    const std::thread::id loopA = handledOn[120], loopB = handledOn[121], loopC = handledOn[122];
    // Each nested level handles its events on a thread different from the levels around it, so
    // code that runs in a handler cannot count on one fixed UI thread across runs.
    EXPECT_NE(loopA, loopB);
    EXPECT_NE(loopB, loopC);
    EXPECT_NE(loopA, loopC);
    EXPECT_EQ(handledOn[123], loopC);
    EXPECT_EQ(handledOn[124], loopB) << "the middle loop again once the inner run ended";
    EXPECT_EQ(handledOn[125], loopB);
    EXPECT_EQ(handledOn[126], loopA);
}

// Event 122 asks for the quit in the innermost loop. Then c returns, the handler still running in
// b's loop tries to open late, which gets the quit result without waiting, and the quit goes on
// outwards through b and a.
TEST_F(AppContainerRootTest, OnAConcurrentLoopAQuitDuringANestedRunEndsEveryLevelWithTheQuitResult) {
    QorWidget a(WidgetKind::kCustom, CWideString()), b(WidgetKind::kCustom, CWideString()),
        c(WidgetKind::kCustom, CWideString()), late(WidgetKind::kCustom, CWideString());
    std::vector<std::string> order;
    m_app.onNotification = [&](const AppEvent& e) {
        if (e.code == 120) {
            order.push_back("b " + std::to_string(R()->RunModal(&b)));
        } else if (e.code == 121) {
            order.push_back("c " + std::to_string(R()->RunModal(&c)));
            order.push_back("late " + std::to_string(R()->RunModal(&late)));
        } else if (e.code == 122) {
            m_app.RequestQuit();
        }
    };
    Post(120);
    Post(121);
    Post(122);
    std::future<int32_t> result = RunOn(&a);
    ASSERT_EQ(result.wait_for(kGenerous), std::future_status::ready);
    order.push_back("a " + std::to_string(result.get()));
    const std::string q = std::to_string(kQuit);
    EXPECT_EQ(order, (std::vector<std::string>{"c " + q, "late " + q, "b " + q, "a " + q}))
        << "a run opened while quitting returns at once";
    // The request stays set after the runs have ended, and a run started with it set would return
    // at once.
    m_app.ClearQuit();
}

TEST_F(AppContainerRootTest, DeferredEventsArePostedInOrderWithTheirPointsAndOnlyOnce) {
    SinkRecorder sink;
    m_app.SetEventSink(&sink);
    R()->FlushDeferredEvents();
    EXPECT_TRUE(sink.events.empty()) << "an empty list posts nothing";
    // DeferEvent answers the length of the list after adding. The third event has the same code as
    // the first and still gets a place of its own, so equal codes are not merged while they wait.
    EXPECT_EQ(R()->DeferEvent(13, 1, 5, 6), 1);
    EXPECT_EQ(R()->DeferEvent(14, 2, 7, 8), 2);
    EXPECT_EQ(R()->DeferEvent(13, 3, 0, 0), 3);
    m_root->PostDeferredEvents(); // the framework's name
    EXPECT_EQ(sink.events, (std::vector<std::string>{"13 1 at 5,6", "14 2 at 7,8", "13 3 at 0,0"}));
    EXPECT_EQ(R()->DeferredEvents().Count(), 0u);
    // The second flush must add nothing: the list was emptied by the first, so the sink still
    // holds three events.
    R()->FlushDeferredEvents();
    EXPECT_EQ(sink.events.size(), 3u);
    // The sink lives on this function's stack, so the application must let go of it before the
    // test returns.
    m_app.SetEventSink(nullptr);
}

TEST_F(AppContainerRootTest, DestinationEventsWaitWhileAWizardRunsAndComeBackWhenItClears) {
    m_root->SetWizardRunning(true);
    Post(AppCode::kSharedDestination, 4);
    Post(AppCode::kContactDestination, 5);
    // Handling the two events while the wizard runs moves them from the queue to the deferred
    // list, which is why the queue is empty and the list holds two.
    Drain();
    ASSERT_EQ(R()->DeferredEvents().Count(), 2u);
    EXPECT_TRUE(Codes().empty());
    m_root->SetWizardRunning(false);
    // The flush puts them back in the queue in their old order. The wizard flag has to be off
    // before the next Drain, which would otherwise defer them again.
    R()->FlushDeferredEvents();
    EXPECT_EQ(Codes(), (std::vector<int32_t>{AppCode::kSharedDestination, AppCode::kContactDestination}));
    Drain();
    EXPECT_EQ(R()->DeferredEvents().Count(), 0u) << "handled now, not kept again";
}

TEST_F(AppContainerRootTest, TheCaptureHotKeyFollowsItsSettingAndChangesOnlyWithTheState) {
    EXPECT_FALSE(R()->CaptureHotKeyOn());
    EXPECT_TRUE(m_services.Take().empty()) << "off by default";
    // Already off, so no call to unregister may go out: the root compares with its own state
    // first.
    R()->EnableCaptureHotKey(false);
    EXPECT_TRUE(m_services.Take().empty()) << "the current state touches nothing";
    R()->EnableCaptureHotKey(true);
    // The second name reaches the same switch. The key is already on by then, so the two calls
    // leave one record, which reads id 195, modifiers 8, key 195.
    m_root->SetCaptureHotKey(true);
    EXPECT_EQ(m_services.Take(), (std::vector<std::string>{"hot key 195 8 195"}));
    m_root->SetCaptureHotKey(false);
    EXPECT_EQ(m_services.Take(), (std::vector<std::string>{"no hot key 195"}));
    EXPECT_FALSE(R()->CaptureHotKeyOn());

    // The setting is read when a root is constructed, so changing it has no effect on the present
    // one and a new root is needed.
    Config_SetUserInt("ScreenCapture", "EnableHotKey", 1);
    RemakeRoot();
    std::vector<std::string> calls = m_services.Take();
    ASSERT_FALSE(calls.empty());
    // The list also holds whatever the old root's destruction recorded, so the test looks only at
    // the last call.
    EXPECT_EQ(calls.back(), "hot key 195 8 195") << "registered at construction";
    EXPECT_TRUE(R()->CaptureHotKeyOn());
    R()->EnableCaptureHotKey(true);
    EXPECT_TRUE(m_services.Take().empty());
    HeapDelete(m_root);
    m_root = nullptr;
    calls = m_services.Take();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "no hot key 195"), calls.end()) << "dropped with the root";
}

TEST_F(AppContainerRootTest, HideTellsTheSdkFirstShowAndTheInputPanelOnlyPost) {
    // The first three calls and the next three are pairs: hide gives the SDK notice and message
    // 1025, show gives 1026, and the input panel gives 1028 with 1 or 0. The expected list is
    // therefore the same sequence twice, except for the last parameter.
    EXPECT_EQ(R()->HideMainWindow(), 1);
    R()->ShowMainWindow();
    R()->SetSipControl(1);
    m_root->HideApplication();
    m_root->ShowApplication();
    m_root->SetFullScreenSuppressed(false);
    EXPECT_EQ(m_services.Take(), (std::vector<std::string>{"generic 13 0", "post 1025 0", "post 1026 0", "post 1028 1",
                                                           "generic 13 0", "post 1025 0", "post 1026 0",
                                                           "post 1028 0"}));
    // Starting from 7 shows that the call really writes both numbers; from 0 a call that did
    // nothing would pass too.
    int32_t origin[2] = {7, 7};
    m_root->GetClipboardText(origin);
    EXPECT_EQ(origin[0], 0);
    EXPECT_EQ(origin[1], 0);
}

TEST_F(AppContainerRootTest, WithoutServicesOfItsOwnTheRootPostsToTheWindowAndHoldsItsHotKey) {
    namespace pw = platform::window;
    const pw::HWND window = pw::CreateWindowObject(pw::WindowRect{0, 0, 240, 320});
    ASSERT_NE(window, pw::kNoWindow);
    HeapDelete(m_root);
    // With null for the services the root falls back to its own, which post to the real window
    // object made above and not to the recorder.
    m_root = HeapNew<AppContainerRoot>(window, m_app, nullptr, nullptr);
    R()->HideMainWindow();
    EXPECT_FALSE(SdkCore::Instance().IsInitialised()) << "the hide's SDK notice starts no SDK core";
    R()->SetSipControl(1);
    std::vector<std::string> got;
    pw::Msg msg;
    // Takes the window's messages out of the queue until none is left. Only two are expected,
    // because the SDK notice of the hide is not a window message.
    while (pw::PeekMessage(&msg, window, 0, 0, pw::kPmRemove))
        got.push_back(std::to_string(msg.message) + " " + std::to_string(msg.wParam));
    EXPECT_EQ(got, (std::vector<std::string>{"1025 0", "1028 1"}));
    R()->EnableCaptureHotKey(true);
    EXPECT_TRUE(pw::IsHotKeyRegistered(window, 195));
    // The root goes before the window, as it still has to drop the hot key it holds on that
    // window.
    HeapDelete(m_root);
    m_root = nullptr;
    EXPECT_FALSE(pw::IsHotKeyRegistered(window, 195)) << "dropped with the root";
    pw::DiscardThreadQueue();
    pw::DestroyWindowObject(window);
}

TEST_F(AppContainerRootTest, PostAppEventQueuesTheCodeWithoutAPoint) {
    SinkRecorder sink;
    m_app.SetEventSink(&sink);
    m_root->PostAppEvent(66, 3);
    m_app.SetEventSink(nullptr);
    EXPECT_EQ(sink.events, (std::vector<std::string>{"66 3 at 0,0"}));
}

// Only appends and never empties the list, so the test can tell that the root cleared it before
// calling the loader.
void LoadTwoValues(CDynArray<int32_t>& values) {
    values.Append(3);
    values.Append(4);
}
// The mask tells what the save saw: the count, then the values, a decimal digit each.
void SaveSeen(const CDynArray<int32_t>& values, int32_t& mask) {
    // For the single value 7 the mask goes from 1 to 17; for the values 1 and 2 it goes from 2 to
    // 21 to 212. This stays readable only while each value is a single digit.
    mask = int32_t(values.Count());
    for (uint32_t i = 0; i < values.Count(); ++i)
        mask = mask * 10 + values[i];
}

TEST_F(AppContainerRootTest, SettingBindingsLoadAndSaveByNameUnboundNamesGiveMinusOneAndZero) {
    // The 8 is not an element: the list named two below is made the same way, and after two
    // appends its count is 2, as the result 212 shows.
    CDynArray<int32_t> values{8};
    auto loaded = [&](const char16_t* name) {
        values.SetCount(0);
        // Three stale nines go in first, so a load that forgot to empty the list would give five
        // values and not the two of the loader.
        for (int32_t v : {9, 9, 9}) values.Append(v);
        m_root->GetBoundSettingValues(W(name), &values);
        std::vector<int32_t> out;
        for (uint32_t i = 0; i < values.Count(); ++i) out.push_back(values[i]);
        return out;
    };
    EXPECT_EQ(loaded(u"vehicletype"), std::vector<int32_t>{-1}) << "an empty table binds nothing";
    EXPECT_EQ(m_root->ApplyBoundSetting(W(u"vehicletype"), 7), 0);

    // The binding table does not exist until the application's names are bound; before this line
    // the lookups above have to cope with a missing table.
    RunUIHandlerBinder(m_root, UIBind::kApplication);
    ASSERT_NE(PeekSettingBindingTable(), nullptr);
    ASSERT_TRUE(PeekSettingBindingTable()->Insert(u"vehicletype", LoadTwoValues, SaveSeen));
    ASSERT_TRUE(PeekSettingBindingTable()->Insert(u"loadonly", LoadTwoValues, nullptr));
    EXPECT_EQ(loaded(u"vehicletype"), (std::vector<int32_t>{3, 4})) << "the list is emptied first";
    EXPECT_EQ(m_root->ApplyBoundSetting(W(u"vehicletype"), 7), 17) << "the one-value form saves one value";
    CDynArray<int32_t> two{8};
    two.Append(1);
    two.Append(2);
    EXPECT_EQ(m_root->ApplyBoundSetting(W(u"vehicletype"), two), 212) << "the array form saves them all";
    EXPECT_EQ(loaded(u"routingtype"), std::vector<int32_t>{-1});
    EXPECT_EQ(loaded(u"VehicleType"), std::vector<int32_t>{-1}) << "names compare exactly";
    EXPECT_EQ(R()->SaveBoundSetting(W(u"routingtype"), two), 0);
    // A name that is bound for loading only has no save function, and saving it answers 0 just as
    // an unknown name does.
    EXPECT_EQ(R()->SaveBoundSetting(W(u"loadonly"), two), 0);
}

TEST_F(AppContainerRootTest, BaseBindingEmptiesTheFunctionTableAndBindsTheBaseNames) {
    m_root->RegisterUIFunction(W(u"OnClickSomething"), UINoOperation);
    RunUIHandlerBinder(m_root, UIBind::kBase);
    EXPECT_NE(m_root->GetUIFunction(W(u"None")), nullptr);
    // A lookup that fails does not give null but the function of DefaultEvent, so comparing with
    // that one is the way to see that the name is gone.
    EXPECT_EQ(m_root->GetUIFunction(W(u"OnClickSomething")), m_root->GetUIFunction(W(u"DefaultEvent")))
        << "gone: the fallback answers";
    EXPECT_EQ(PeekSettingBindingTable(), nullptr) << "the bindings come with the application's names";
}

// BeginAppModal is called directly, without a loop around it. Each case gives the conditions, the
// answer and the exact steps; the flag that the unpack step reports is set to false first, so "ui
// running" proves that the start itself set it.
TEST_F(AppContainerRootTest, TheStartRunsItsStepsInOrderAndStopsEarlyWhenItMust) {
    struct Case {
        const char* what;
        bool quit;
        int32_t checks;
        int32_t answer;
        std::vector<std::string> steps;
    };
    const std::vector<Case> cases = {
        {"a full start", false, 1, 1,
         {"start up", "unpack, ui running", "checks", "bind 0", "services", "timer"}},
        {"checks that answer 0 end it", false, 0, 0, {"start up", "unpack, ui running", "checks"}},
        {"a quit already asked runs an empty loop", true, 1, 1, {"start up", "unpack, ui running"}},
    };
    for (const Case& c : cases) {
        DQorUtil::Instance().SetUiRunning(false);
        if (c.quit) m_app.RequestQuit();
        m_services.checks = c.checks;
        m_services.Take();
        // A quit asked beforehand still answers 1, although the steps after the unpacking are left
        // out; only checks that answer 0 make the answer 0.
        EXPECT_EQ(R()->BeginAppModal(), c.answer) << c.what;
        EXPECT_EQ(m_services.Take(), c.steps) << c.what;
        // The table comes with the "bind 0" step, so it exists only in the case that got that far.
        // It is destroyed afterwards so that the next case starts without one.
        EXPECT_EQ(PeekSettingBindingTable() != nullptr, c.checks != 0 && !c.quit) << c.what;
        DestroySettingBindingTable();
        m_app.ClearQuit();
    }
}

TEST_F(AppContainerRootTest, OnAConcurrentLoopTheRootsOwnRunIsTheLifeOfTheUserInterface) {
    struct Case {
        const char* what;
        int32_t checks;
        int32_t result;
        bool handled;
    };
    for (const Case& c : {Case{"checks answer 0: no loop, the normal way out", 0, QorAppContainer::kNoModalResult, false},
                          Case{"a start that runs until the root's run is ended", 1, 5, true}}) {
        // The first case's run has destroyed its root, so the second case builds a fresh one.
        if (m_root == nullptr) RemakeRoot();
        m_services.checks = c.checks;
        m_services.Take();
        bool handled = false;
        m_app.onNotification = [&](const AppEvent&) {
            handled = true;
            R()->EndModal(R(), 5);
        };
        // With checks of 0 no loop starts and this event stays in the queue; the Drain at the end
        // of the case takes it out before the next one.
        Post(120);
        GuiRoot* root = m_root;
        std::future<int32_t> result = RunOn(root);
        ASSERT_EQ(result.wait_for(kGenerous), std::future_status::ready) << c.what;
        m_root = nullptr; // the root's close step destroyed it
        EXPECT_EQ(result.get(), c.result) << c.what;
        EXPECT_EQ(handled, c.handled) << c.what;
        EXPECT_EQ(GetGuiRoot(), nullptr) << c.what;
        EXPECT_EQ(m_app.Root(), nullptr) << c.what;
        EXPECT_FALSE(DQorUtil::Instance().IsUiRunning()) << c.what;
        EXPECT_EQ(PeekSettingBindingTable(), nullptr) << c.what;
        const std::vector<std::string> calls = m_services.Take();
        ASSERT_GE(calls.size(), 2u) << c.what;
        // The timer is stopped and the shut-down runs even in the case whose start ended early and
        // never started a timer.
        EXPECT_EQ(calls[calls.size() - 2], "timer stop") << c.what;
        EXPECT_EQ(calls.back(), "shut down") << c.what;
        // The handler refers to variables of this pass of the loop, so it has to go before Drain
        // delivers a left-over event.
        m_app.onNotification = nullptr;
        Drain();
    }
}

TEST_F(AppContainerRootTest, OnAConcurrentLoopProgramEvent60MarksTheRootForRedrawingOnTheUiThread) {
    m_root->TakeRedraw();
    ASSERT_FALSE(m_root->TestState(WidgetState::kNeedsRedraw, false));
    // No run is active, so the sending thread is not the UI's. The root then queues a redraw event
    // and leaves its own flag alone; Drain handles the event and sets the flag.
    GetEventBus()->Send(kBusRedrawRoot, nullptr);
    EXPECT_FALSE(m_root->TestState(WidgetState::kNeedsRedraw, false)) << "not from a thread that is not the UI's";
    EXPECT_EQ(Codes(), std::vector<int32_t>{AppCode::kRedraw});
    Drain();
    EXPECT_TRUE(m_root->TestState(WidgetState::kNeedsRedraw, false));

    QorWidget runner(WidgetKind::kCustom, CWideString());
    bool markedAtOnce = false;
    m_app.onNotification = [&](const AppEvent&) {
        // Clears the mark first, so that the flag read after the send can only come from that
        // send, made here on the loop's own thread.
        m_root->TakeRedraw();
        GetEventBus()->Send(kBusRedrawRoot, nullptr);
        markedAtOnce = m_root->TestState(WidgetState::kNeedsRedraw, false);
        R()->EndModal(&runner, 0);
    };
    Post(120);
    std::future<int32_t> result = RunOn(&runner);
    ASSERT_EQ(result.wait_for(kGenerous), std::future_status::ready);
    EXPECT_TRUE(markedAtOnce);
}

TEST_F(AppContainerRootTest, ConcurrentListsTakeTheUiThreadOfTheRunningLoopNotOfTheRootsMaker) {
    // The test thread made the root, yet it does not count as the UI thread: only a running loop
    // decides that while a root exists.
    EXPECT_FALSE(IsWidgetUiThread()) << "outside every run no thread is the UI's";
    QorWidget runner(WidgetKind::kCustom, CWideString());
    bool insideTheRun = false;
    m_app.onNotification = [&](const AppEvent&) {
        insideTheRun = IsWidgetUiThread();
        R()->EndModal(&runner, 0);
    };
    Post(120);
    std::future<int32_t> result = RunOn(&runner);
    ASSERT_EQ(result.wait_for(kGenerous), std::future_status::ready);
    EXPECT_TRUE(insideTheRun);
    HeapDelete(m_root);
    m_root = nullptr;
    EXPECT_TRUE(std::async(std::launch::async, [] { return !IsWidgetUiThread(); }).get())
        << "without the root the widgets' own rule holds again";
}

// One handler starts and ends 40 nested runs while four other threads post events and window
// requests. Event 120 with parameter k queues 121 with k, opens the inner run, which that event
// ends with k, and then queues 120 with k + 1. At 40 it ends the outer run.
TEST_F(AppContainerRootTest, ConcurrentPostersWhileNestedRunsStartAndEnd) {
    constexpr int32_t kRuns = 40;
    constexpr int kThreads = 4;
    constexpr int kEach = 50;
    QorWidget outer(WidgetKind::kCustom, CWideString()), inner(WidgetKind::kCustom, CWideString());
    std::atomic<int> outsideUi{0};
    std::vector<int32_t> results;
    m_app.onNotification = [&](const AppEvent& e) {
        if (!IsUiThread()) ++outsideUi;
        if (e.code == 120) {
            if (e.param == kRuns) {
                R()->EndModal(&outer, 1);
                return;
            }
            // The run's end is queued before it starts, so it cannot be merged away or come too soon.
            R()->PostAppEvent(121, e.param);
            results.push_back(R()->RunModal(&inner));
            R()->PostAppEvent(120, e.param + 1);
        } else if (e.code == 121) {
            R()->EndModal(&inner, e.param);
        }
    };
    Post(120, 0);
    std::future<int32_t> result = RunOn(&outer);
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t)
        posters.emplace_back([this, t] {
            for (int i = 0; i < kEach; ++i) {
                // Adding the thread's number shifts the pattern, so the four threads do different
                // things at the same step. Over 4 times 50 steps each of the four actions comes up
                // 50 times.
                switch ((t + i) % 4) {
                case 0: R()->PostAppEvent(125, i); break;
                case 1: R()->HideMainWindow(); break;
                case 2: R()->ShowMainWindow(); break;
                default: R()->SetSipControl(i & 1); break;
                }
            }
        });
    for (std::thread& p : posters) p.join();
    ASSERT_EQ(result.wait_for(kGenerous), std::future_status::ready);
    EXPECT_EQ(result.get(), 1);
    // Counted in an atomic because the handler runs on different loop threads in turn; zero means
    // that no event was handled away from the current UI thread.
    EXPECT_EQ(outsideUi.load(), 0);
    std::vector<int32_t> expected;
    for (int32_t k = 0; k < kRuns; ++k) expected.push_back(k);
    EXPECT_EQ(results, expected);
    // A hide is the SDK notice and a message, a show or an input-panel switch one message.
    size_t records = 0;
    // Works out the same pattern again: 50 hides give 100 records, 50 shows and 50 panel switches
    // one each, and the posted events none, so 200 records are due. A smaller count would mean
    // that concurrent calls were lost.
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kEach; ++i) records += (t + i) % 4 == 1 ? 2 : (t + i) % 4 == 0 ? 0 : 1;
    EXPECT_EQ(m_services.Count(), records);
}

} // namespace

// Declining the licence quits from inside the click the root's own run dispatches; the run then ends
// and closes the root, which must not wait on anything the quit itself left set.
class DeclineTest : public AppContainerRootTest {
protected:
    // Replaces the fixture's document with a licence dialog that has one button, 200 by 40 at
    // 20,200.
    void SetUp() override {
        Root({{"licence", "[this]\n\"rect\"=\"0 0 240 320\"\n[Decline]\n\"widget\"=\"button\"\n"
                          "\"rect\"=\"20 200 200 40\"\n\"text\"=\"Decline\"\n\"onclick\"=\"OnClickDeclineEULA\"\n"}});
    }
};

TEST_F(DeclineTest, OnAConcurrentLoopDecliningFromInsideTheRootsOwnRunEndsTheRunAndClosesTheRoot) {
    // Shown by the run, as the first start shows it (after the application's functions are bound), and
    // tapped once shown: the tap as the gesture filter hands it on, pointer down, then click.
    bool shown = false;
    m_app.filterInput = false;
    m_app.onNotification = [&](const AppEvent&) {
        shown = m_root->ShowDialog(W(u"licence"), true) != nullptr;
        // The point 120,220 is the middle of the button: 20 + 200 / 2 and 200 + 40 / 2. Both
        // events are queued from inside the handler, after the dialog is up, so they cannot arrive
        // before there is a button to hit.
        Post(46, 0, AppPoint{120, 220});
        Post(45, 0, AppPoint{120, 220});
    };
    Post(120);
    // The root the start-up functions act on, as the program's start-up step records it.
    SetStartUpRoot(R());
    // A run of the root itself destroys the root, so the fixture's pointer is stale once the run
    // is over and must be cleared before TearDown.
    GuiRoot* root = m_root;
    std::future<int32_t> result = RunOn(root);
    if (result.wait_for(kGenerous) != std::future_status::ready) {
        // The run is stuck on its thread: the process cannot wait for it to end the test.
        ADD_FAILURE() << "the root's run did not end after Decline";
        // _Exit does not flush the standard streams, so the failure text would be lost without
        // this. A normal return would block in the future's destructor, waiting for the stuck run.
        std::fflush(nullptr);
        std::_Exit(1);
    }
    m_root = nullptr; // the root's close step destroyed it
    EXPECT_TRUE(shown);
    EXPECT_EQ(result.get(), kQuit);
    EXPECT_EQ(GetGuiRoot(), nullptr);
    EXPECT_TRUE(m_app.QuitRequested());
    // The start-up functions would otherwise keep a pointer to the destroyed root.
    SetStartUpRoot(nullptr);
    m_app.onNotification = nullptr;
    m_app.ClearQuit();
}
