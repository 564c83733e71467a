// The cancel screen of the project's own document on the application's root: the bar's range from the
// time-outs, its ticks and its end, a second open, missing widgets, and a request of the local-search
// client against the project's service run under the screen (a delayed answer cancelled, a quick one,
// one that never connects).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <future>
#include <sstream>
#include <string>
#include <thread>

#include "app/AppContainerRoot.h"
#include "app/WizMgr.h"
#include "app/tests/AppFixture.h"
#include "app_windows/settings/CancelScreen.h"
#include "app_windows/settings/UIHandlerRegistry.h"
#include "config/ConfigStore.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CEventPayload.h"
#include "dqorutil/ProgressHandle.h"
#include "qorapp/qorlocalsearch/LocalSearchClient.h"
#include "qorapp/tests/WebClientFixture.h"

namespace {

using uitest::Narrow;
using uitest::W;

constexpr auto kGenerous = std::chrono::seconds(60);
// Application events of the tests' own: look at the open screen; the owner's completion step.
constexpr int32_t kLook = 120;
constexpr int32_t kOwnerDone = 121;
constexpr uint32_t kTick = 4;

std::string SourceFile(const std::string& path) {
    std::ifstream in(std::string(TROVELA_SOURCE_DIR) + "/" + path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

int32_t Range(const ProgressHandle& bar) {
    CLockGuard guard(*bar.GetProgress()->Owner());
    return bar.GetProgress()->Range();
}

class CancelScreenTest : public apptest::AppTest {
protected:
    void SetUp() override {
        Root({{"wizmgr", "[this]\n"},
              {"popup_cancel_screen", SourceFile("content/ui/popup_cancel_screen.cfg")},
              {"bare", "[this]\n\"rect\"=\"0 0 240 320\"\n"},
              {"page", "[this]\n\"rect\"=\"0 0 240 320\"\n"}});
        BindUIHandlers(m_root, UIPass::kBase);
        BindUIHandlers(m_root, UIPass::kFull);
        m_app.onNotification = [this](const AppEvent& e) {
            if (e.code == kAppEventCancelEnabled) EnableCancelScreenCancel();
            if (e.code == kLook && m_look) m_look(m_root->FindDialog(W(kCancelScreenDialog)));
            if (e.code == kOwnerDone) CloseCancelScreen(e.param);
        };
    }
    void TearDown() override {
        m_look = nullptr;
        HeapDelete(m_root);
        m_root = nullptr;
        WizMgr::DeleteInstance();
    }
    GuiRoot* MakeRoot() override {
        return HeapNew<AppContainerRoot>(platform::window::HWND(0), m_app, nullptr,
                                         static_cast<AppRootServices*>(nullptr));
    }
    void Timeouts(int32_t connect, int32_t send, int32_t receive) {
        Config_SetUserInt("gSOAP", "ConnectTimeout", connect);
        Config_SetUserInt("gSOAP", "SendTimeout", send);
        Config_SetUserInt("gSOAP", "ReceiveTimeout", receive);
    }
    // The screen shown and closed again on this thread, as the UI thread.
    void ShowAndClose() {
        QorWidget* screen = m_root->ShowDialog(W(kCancelScreenDialog), false);
        ASSERT_NE(screen, nullptr);
        m_root->CloseDialog(screen, 1, 1);
        m_root->FlushDeletions();
    }
    // ShowCancelScreen on a thread of its own (its loop is the UI thread while it lasts); look runs on
    // that loop once the screen is up, and again for every kLook it posts.
    int32_t RunScreen(std::function<void(QorWidget*)> look) {
        m_look = std::move(look);
        if (m_root->GetTopDialog(true) == nullptr) m_root->ShowDialog(W(u"page"), false);
        std::future<int32_t> result =
            std::async(std::launch::async, [] { return ShowCancelScreen(W(u"Searching nearby")); });
        Post(kLook);
        EXPECT_EQ(result.wait_for(kGenerous), std::future_status::ready);
        return result.get();
    }
    static bool Disabled(QorWidget* screen) {
        return screen->FindChild(W(u"CancelButton"), true)->TestState(WidgetState::kDisabled, false);
    }

    // The bar's own reference, as the screen's progress bar holds it while the screen is open.
    ProgressHandle m_bar{kCancelScreenProgress};
    std::function<void(QorWidget*)> m_look;
};

TEST_F(CancelScreenTest, TheRangeIsTheLongestTimeoutWhenAboveZero) {
    const std::thread::id outer = SetUiThreadId(std::this_thread::get_id());
    const struct {
        int32_t connect, send, receive;
        int32_t range, position;
    } cases[] = {
        {30, 45, 90, 90, 0}, {60, 60, 60, 60, 0}, {1000000, 0, 5, 1000000, 0},
        // Nothing above 0: the bar keeps its range and position.
        {0, 0, 0, 7, 3},     {-5, -1, 0, 7, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.connect);
        m_bar.SetRange(7);
        m_bar.SetPosition(3);
        Timeouts(c.connect, c.send, c.receive);
        ShowAndClose();
        EXPECT_EQ(Range(m_bar), c.range);
        EXPECT_EQ(m_bar.GetPosition(), c.position);
    }
    SetUiThreadId(outer);
}

TEST_F(CancelScreenTest, TheBarFillsOnceASecondStartsOverAndCloseShowsItNearlyFull) {
    const std::thread::id outer = SetUiThreadId(std::this_thread::get_id());
    Timeouts(30, 45, 90);
    QorWidget* screen = m_root->ShowDialog(W(kCancelScreenDialog), false);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(Narrow(screen->FindChild(W(u"PopUp"), true)->Text()), "");
    EXPECT_TRUE(Disabled(screen));
    for (int tick = 1; tick <= 90; ++tick)
        GetEventBus()->Send(kTick, nullptr);
    EXPECT_EQ(m_bar.GetPercent(), 100) << "full after 90 ticks";
    GetEventBus()->Send(kTick, nullptr);
    EXPECT_EQ(m_bar.GetPosition(), 0) << "empty on the 91st";
    m_root->CloseDialog(screen, 1, 1);
    m_root->FlushDeletions();
    GetEventBus()->Send(kTick, nullptr);
    EXPECT_EQ(m_bar.GetPosition(), 0) << "the closed screen left the tick";

    // All time-outs 0: the new progress's range of 1, full and empty by turns.
    m_bar = ProgressHandle();
    ProgressHandle fresh(kCancelScreenProgress);
    Timeouts(0, 0, 0);
    screen = m_root->ShowDialog(W(kCancelScreenDialog), false);
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(Range(fresh), 1);
    for (int32_t expected : {1, 0, 1, 0}) {
        GetEventBus()->Send(kTick, nullptr);
        EXPECT_EQ(fresh.GetPosition(), expected);
    }
    m_root->CloseDialog(screen, 1, 1);
    m_root->FlushDeletions();

    // The end: one short of full below 100 %, a full bar left full; with no screen open only the bar.
    const struct {
        int32_t range, position, after;
    } ends[] = {{60, 10, 59}, {60, 60, 60}, {60, 0, 59}, {1, 0, 0}};
    for (const auto& e : ends) {
        fresh.SetRange(e.range);
        fresh.SetPosition(e.position);
        CloseCancelScreen(-1);
        EXPECT_EQ(fresh.GetPosition(), e.after) << e.range << " " << e.position;
    }
    EnableCancelScreenCancel();
    SetUiThreadId(outer);
}

TEST_F(CancelScreenTest, ASecondOpenIsRefusedAndMissingWidgetsAreSkipped) {
    Timeouts(60, 60, 60);
    int32_t second = 0;
    std::string text;
    bool disabled = false;
    const int32_t first = RunScreen([&](QorWidget* screen) {
        ASSERT_NE(screen, nullptr);
        text = Narrow(screen->FindChild(W(u"PopUp"), true)->Text());
        disabled = Disabled(screen);
        second = ShowCancelScreen(W(u"again"));
        // The owner's completion step with the request's result.
        Post(kOwnerDone, 0);
    });
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, kCancelScreenRefused);
    EXPECT_EQ(text, "Searching nearby");
    EXPECT_TRUE(disabled);
    EXPECT_EQ(Narrow(WizMgr::Instance()->CancelScreenText), "again") << "the refused call stored its text";
    EXPECT_EQ(m_root->FindDialog(W(kCancelScreenDialog)), nullptr) << "the loop closed the screen";

    // A page without the text and the button: only the tick and the range.
    const std::thread::id outer = SetUiThreadId(std::this_thread::get_id());
    QorWidget* bare = m_root->ShowDialog(W(u"bare"), false);
    ASSERT_NE(bare, nullptr);
    Timeouts(20, 0, 0);
    OnShowCancelScreen(nullptr, bare);
    EXPECT_EQ(Range(m_bar), 20);
    GetEventBus()->Send(kTick, nullptr);
    EXPECT_EQ(m_bar.GetPosition(), 1);
    OnUnloadCancelScreen(nullptr, bare);
    GetEventBus()->Send(kTick, nullptr);
    EXPECT_EQ(m_bar.GetPosition(), 1);
    OnShowCancelScreen(nullptr, nullptr);
    SetUiThreadId(outer);
}

// The connection's news comes on the client's worker while the UI thread ticks the bar: the worker only
// posts, the bar's steps take the registry's lock.
TEST_F(CancelScreenTest, ConnectedNewsFromAWorkerWhileTheBarTicksConcurrent) {
    const std::thread::id outer = SetUiThreadId(std::this_thread::get_id());
    Timeouts(50, 0, 0);
    QorWidget* screen = m_root->ShowDialog(W(kCancelScreenDialog), false);
    ASSERT_NE(screen, nullptr);
    const uint32_t connected = 68;
    GetEventBus()->AddCallback(&NotifyCancelScreenConnected, &connected, 1);
    std::thread worker([] {
        for (int i = 0; i < 200; ++i)
            GetEventBus()->Send(68, nullptr);
    });
    for (int i = 0; i < 200; ++i)
        GetEventBus()->Send(kTick, nullptr);
    worker.join();
    GetEventBus()->RemoveCallback(&NotifyCancelScreenConnected);
    EXPECT_TRUE(Disabled(screen)) << "nothing changed the screen off the UI thread";
    Drain();
    EXPECT_FALSE(Disabled(screen)) << "event 67 enabled Cancel on the UI thread";
    EXPECT_EQ(m_bar.GetPosition(), 200 % 51);
    m_root->CloseDialog(screen, 1, 1);
    m_root->FlushDeletions();
    SetUiThreadId(outer);
}

#ifdef TROVELASERVICE_PATH
// The request's owner as the live screens run it: its listeners on 68, 69 and 70, the client's call
// started, the screen shown; its completion step closes the screen on the UI thread.
class CancelScreenServiceTest : public CancelScreenTest {
protected:
    CancelScreenServiceTest() {
        CHC::Instance().AddRef();
        if (CDynArray<uint32_t>* ports = GetTcpPortList()) ports->SetCount(0);
        PortListLoader_Append("80;9880;8080");
    }
    ~CancelScreenServiceTest() override {
        m_client.reset();
        CHC_Reset();
        CHC::Instance().Release();
    }
    static int32_t OnEnded(uint32_t, CEventPayload* payload) {
        const auto* value = dynamic_cast<ValueEventPayload*>(payload);
        s_self->Post(kOwnerDone, value != nullptr ? int32_t(value->value) : 12345);
        return 0;
    }
    static int32_t OnCancel(uint32_t, CEventPayload*) {
        ++s_self->m_cancels;
        s_self->m_client->Cancel();
        return 0;
    }
    int32_t Search(int port, std::function<void(QorWidget*)> look) {
        Timeouts(60, 60, 60);
        const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/TrovelaWebService.asmx";
        EXPECT_EQ(Config_SetUserString(kLocalSearchSection, kSoapEndpointUrlKey, url.c_str()), 1);
        // The client reads its endpoint when it is made.
        m_client = std::make_unique<LocalSearchClient>();
        m_client->aroundCurrentPosition = 0;
        m_client->searchText.AssignNarrow("pharmacy");
        m_client->centreLatitude = 43731000;
        m_client->centreLongitude = 7424000;
        s_self = this;
        const uint32_t ended = kEventWebCallEnded, cancel = kEventCancelWebCall, opened = kEventWebConnectionOpened;
        GetEventBus()->AddCallback(&OnEnded, &ended, 1);
        GetEventBus()->AddCallback(&OnCancel, &cancel, 1);
        GetEventBus()->AddCallback(&NotifyCancelScreenConnected, &opened, 1);
        m_client->Start();
        const int32_t result = RunScreen(std::move(look));
        GetEventBus()->RemoveCallback(&OnEnded);
        GetEventBus()->RemoveCallback(&OnCancel);
        GetEventBus()->RemoveCallback(&NotifyCancelScreenConnected);
        return result;
    }
    // Clicks Cancel once the connection enabled it; until then looks again.
    std::function<void(QorWidget*)> CancelWhenEnabled() {
        return [this](QorWidget* screen) {
            if (screen == nullptr) return;
            if (m_events.Opened() == 0 || Disabled(screen)) {
                if (m_events.Opened() == 0) m_disabledBeforeConnection = Disabled(screen);
                Post(kLook);
                return;
            }
            screen->FindChild(W(u"CancelButton"), true)->Click();
            m_stillOpenAfterClick = m_root->FindDialog(W(kCancelScreenDialog)) != nullptr;
        };
    }

    static inline CancelScreenServiceTest* s_self = nullptr;
    webclienttest::CallEvents m_events;
    chctest::ScriptedService m_connections;
    std::unique_ptr<LocalSearchClient> m_client;
    std::atomic<int> m_cancels{0};
    bool m_disabledBeforeConnection = true;
    bool m_stillOpenAfterClick = false;
};

TEST_F(CancelScreenServiceTest, ADelayedAnswerIsCancelledAndTheScreenEndsWithMinusOne) {
    webclienttest::Service service;
    ASSERT_TRUE(service.Start({"--delay-ms", "30000"}));
    const int32_t result = Search(service.port, CancelWhenEnabled());
    EXPECT_EQ(result, kWebCallCancelled);
    EXPECT_TRUE(m_disabledBeforeConnection);
    EXPECT_TRUE(m_stillOpenAfterClick) << "a click alone does not close the screen";
    EXPECT_EQ(m_cancels.load(), 1);
    ASSERT_TRUE(m_events.WaitForEnds(1));
    EXPECT_EQ(m_events.Ends(), std::vector<int32_t>{kWebCallCancelled}) << "the request ended once";
    EXPECT_EQ(m_bar.GetPosition(), 59) << "the bar shown nearly full";
    EXPECT_EQ(m_root->FindDialog(W(kCancelScreenDialog)), nullptr);
    EXPECT_TRUE(service.WaitForOutput("the client left before the answer")) << service.Output();
}

TEST_F(CancelScreenServiceTest, AQuickAnswerEndsTheScreenWithItsResults) {
    webclienttest::Service service;
    ASSERT_TRUE(service.Start({}));
    const int32_t result = Search(service.port, [](QorWidget*) {});
    EXPECT_EQ(result, kWebCallOk) << service.Output() << " soap " << m_client->lastResult;
    EXPECT_GT(m_client->GetCount(), 0);
    EXPECT_FALSE(m_client->GetResultTitle(0).IsEmpty());
}

TEST_F(CancelScreenServiceTest, ARequestThatNeverConnectsLeavesCancelDisabled) {
    bool everEnabled = false;
    const int32_t result = Search(webclienttest::RefusedPort(), [&](QorWidget* screen) {
        if (screen != nullptr && !Disabled(screen)) everEnabled = true;
    });
    EXPECT_EQ(result, kWebCallFailed);
    EXPECT_FALSE(everEnabled);
    EXPECT_EQ(m_events.Opened(), 0);
}

#endif

} // namespace
