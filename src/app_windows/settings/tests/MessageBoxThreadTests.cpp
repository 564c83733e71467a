// A message box asked for on a worker thread while the user interface runs: the popup shows on the UI
// thread's loop and the worker waits for its answer, or for -1 once the interface ends.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <memory>
#include <sstream>
#include <string>

#include "app/AppContainerRoot.h"
#include "app/AppEventHandler.h"
#include "app/WizMgr.h"
#include "app/tests/AppFixture.h"
#include "app_windows/settings/CommonPages.h"
#include "app_windows/settings/UIHandlerRegistry.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/DQorUtil.h"

namespace {

using uitest::W;

constexpr auto kGenerous = std::chrono::seconds(60);
constexpr int32_t kPopupUp = 120;

std::atomic<apptest::TestApp*> g_app{nullptr};

// The popup's load function, and a word to the test's loop handler that the popup is up.
int32_t LoadAndTell(QorWidget* source, QorWidget* dialog) {
    OnLoadMsgScreen(source, dialog);
    g_app.load()->PostEvent(kPopupUp, 0, AppPoint{}, nullptr, false);
    return 0;
}

class MessageBoxConcurrentTest : public apptest::AppTest {
protected:
    void SetUp() override {
        std::ifstream in(std::string(TROVELA_SOURCE_DIR) + "/content/ui/popup_msgscreen.cfg");
        std::stringstream popup;
        popup << in.rdbuf();
        Root({{"wizmgr", "[this]\n"},
              {"popup_msgscreen", popup.str()},
              {"page", "[this]\n\"rect\"=\"0 0 240 320\"\n"}});
        BindUIHandlers(m_root, UIPass::kBase);
        m_root->RegisterUIFunction(W(u"OnLoadMsgScreen"), &LoadAndTell);
        g_app = &m_app;
        // The application's handler answers the message-box event, as in the program (its other ids
        // would answer the documents' questions for a device this test does not have).
        const uint32_t box = kEventMessageBox;
        GetEventBus()->AddCallback(&AppEventHandler, &box, 1);
        DQorUtil::Instance().SetUiRunning(true);
        m_screen = std::make_unique<QorWidget>(WidgetKind::kCustom, CWideString());
        // A popup stands over a page; without one the platform's box answers.
        m_root->ShowDialog(W(u"page"), false);
    }
    void TearDown() override {
        DQorUtil::Instance().SetUiRunning(false);
        m_screen.reset();
        GetEventBus()->RemoveCallback(&AppEventHandler);
        HeapDelete(m_root);
        m_root = nullptr;
        WizMgr::DeleteInstance();
        g_app = nullptr;
    }
    GuiRoot* MakeRoot() override {
        return HeapNew<AppContainerRoot>(platform::window::HWND(0), m_app, nullptr,
                                         static_cast<AppRootServices*>(nullptr));
    }
    static std::future<int> AskOnWorker() {
        return std::async(std::launch::async, [] {
            return DQorUtil::Instance().ShowMessageBox(u"Leave the route?", false, "Route",
                                                       MsgPopupButtons::kYesNo, true);
        });
    }
    // The application's loop: a run of a widget of the test's own on a thread of its own.
    std::future<int32_t> RunUi() {
        return std::async(std::launch::async, [this] { return m_root->RunModal(m_screen.get()); });
    }

    // Made after the documents: a widget reads its declaration when it is built.
    std::unique_ptr<QorWidget> m_screen;
};

TEST_F(MessageBoxConcurrentTest, AWorkersYesNoBoxShowsOnTheUiThreadAndGetsTheButtonPressed) {
    std::thread::id shownOn;
    m_app.onNotification = [&](const AppEvent& e) {
        if (e.code != kPopupUp) return;
        shownOn = std::this_thread::get_id();
        QorWidget* popup = m_root->FindDialog(W(kMsgPopupDialog));
        ASSERT_NE(popup, nullptr);
        popup->FindChild(W(u"YesBtn"), true)->Click();
        // The outer run ends once the popup has answered.
        m_root->EndModal(m_screen.get(), 1);
    };
    std::future<int32_t> ui = RunUi();
    std::future<int> worker = AskOnWorker();
    ASSERT_EQ(worker.wait_for(kGenerous), std::future_status::ready);
    EXPECT_EQ(worker.get(), MsgPopupResult::kYes);
    ASSERT_EQ(ui.wait_for(kGenerous), std::future_status::ready);
    EXPECT_EQ(ui.get(), 1);
    EXPECT_NE(shownOn, std::thread::id()) << "shown on a loop of the user interface";
}

TEST_F(MessageBoxConcurrentTest, AQuitWhileTheWorkerWaitsGivesItMinusOne) {
    // The popup up, then the program quits: every run ends and the worker is answered.
    m_app.onNotification = [&](const AppEvent& e) {
        if (e.code == kPopupUp) m_app.RequestQuit();
    };
    std::future<int32_t> ui = RunUi();
    std::future<int> shown = AskOnWorker();
    ASSERT_EQ(shown.wait_for(kGenerous), std::future_status::ready);
    EXPECT_EQ(shown.get(), MsgPopupResult::kOther);
    ASSERT_EQ(ui.wait_for(kGenerous), std::future_status::ready);
    EXPECT_EQ(ui.get(), QorAppContainer::kQuitResult);

    // No loop takes the request at all: the quit alone answers the worker.
    m_app.ClearQuit();
    std::future<int> queued = AskOnWorker();
    EXPECT_EQ(queued.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout) << "it waits";
    m_app.RequestQuit();
    ASSERT_EQ(queued.wait_for(kGenerous), std::future_status::ready);
    EXPECT_EQ(queued.get(), MsgPopupResult::kOther);
}

} // namespace
