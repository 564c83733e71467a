// A local search of the navigator's own client run under the cancel screen in the program itself
// (headless, in this process) against the project's service holding its answer: the screen comes up
// over the driving screen, Cancel becomes usable once the service is reached, a press ends the search
// with -1 and the driving screen is on top again.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <string>

#include "app/AppEvent.h"
#include "app/DataSourceMgr.h"
#include "app/QorAppContainer.h"
#include "app/UIHandlers.h"
#include "app/tests/ProgramHarness.h"
#include "app_widgets/AppWidgets.h"
#include "app_windows/destinations/DataSourceFactory.h"
#include "app_windows/destinations/DestinationLaunchers.h"
#include "app_windows/destinations/PoiWizard.h"
#include "app_windows/driving/DrivingScreen.h"
#include "app_windows/settings/CancelScreen.h"
#include "app_windows/settings/UIHandlerRegistry.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CEventPayload.h"
#include "dqorutil/DQorUtil.h"
#include "platform/window/MessageQueue.h"
#include "qorapp/qorlivemain/LiveMessaging.h"
#include "qorapp/qorlocalsearch/LocalSearchClient.h"
#include "testsupport/ChildProcess.h"
#include "widgets/QorWidget.h"

#ifdef TROVELASERVICE_PATH
namespace {

namespace win = platform::window;
using apptest::ProgramHarness;

// An application event the program dispatches to nothing: only its completion acts.
constexpr int32_t kOwnerEvent = 127;
// Stands for "no result came": the value before the search, and the one passed on when the end
// event carries no ValueEventPayload. It differs from the -1 of a cancelled search, so neither
// case can pass for a cancel.
constexpr int32_t kNoResult = 12345;

// Atomic because the UI thread writes it and the test's thread reads it.
std::atomic<int32_t> g_result{kNoResult};

// The owner's completion step, on the UI thread.
void CloseWithResult(int32_t status, void* data) {
    // The pointer itself carries the number, so there is nothing to free: -1 is widened to
    // intptr_t in OnEnded and narrowed back to -1 here.
    if (status == kAppEventHandled) CloseCancelScreen(int32_t(reinterpret_cast<intptr_t>(data)));
}

// Posts the result instead of closing the screen itself, so that CloseCancelScreen runs on the UI
// thread whichever thread sent the event.
int32_t OnEnded(uint32_t, CEventPayload* payload) {
    const auto* value = dynamic_cast<ValueEventPayload*>(payload);
    const intptr_t result = value != nullptr ? intptr_t(int32_t(value->value)) : kNoResult;
    const AppEventCompletion completion{&CloseWithResult, reinterpret_cast<void*>(result)};
    QorAppContainer::Instance().PostEvent(kOwnerEvent, 0, AppPoint{}, &completion, false);
    return 0;
}

// Only asks the client to stop. The screen stays up until the client's end event arrives and
// OnEnded passes its result on.
int32_t OnCancel(uint32_t, CEventPayload*) {
    if (LocalSearchClient* client = GetLocalSearchClient()) client->Cancel();
    return 0;
}

// Started on the UI thread; the screen's modal run lasts while the search does.
void SearchUnderTheScreen(int32_t status, void*) {
    if (status != kAppEventHandled) return;
    LocalSearchClient* client = GetLocalSearchClient();
    if (client == nullptr) return;
    const uint32_t ended = kEventWebCallEnded, cancel = kEventCancelWebCall, opened = kEventWebConnectionOpened;
    // The listeners are in place before Start, so a quick connection or end is not missed.
    GetEventBus()->AddCallback(&OnEnded, &ended, 1);
    GetEventBus()->AddCallback(&OnCancel, &cancel, 1);
    GetEventBus()->AddCallback(&NotifyCancelScreenConnected, &opened, 1);
    client->aroundCurrentPosition = 0;
    client->searchText.AssignNarrow("pharmacy");
    client->centreLatitude = 43731000;
    client->centreLongitude = 7424000;
    // Must come before ShowCancelScreen, which does not return until the screen is closed.
    client->Start();
    g_result = ShowCancelScreen(CWideString::ConcatText(u"Searching nearby", CWideString()));
    // The bus would go on calling these functions after the search, so they are taken off once the
    // modal run is over.
    GetEventBus()->RemoveCallback(&OnEnded);
    GetEventBus()->RemoveCallback(&OnCancel);
    GetEventBus()->RemoveCallback(&NotifyCancelScreenConnected);
}

class CancelScreenProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Port 0 lets the system choose a free port, which the service then prints. The 30-second
        // delay keeps the answer outstanding while the test presses Cancel.
        ASSERT_TRUE(m_service.Start(TROVELASERVICE_PATH, {"--port", "0", "--delay-ms", "30000"}));
        ASSERT_TRUE(m_service.WaitForOutput("listening on 127.0.0.1:", ProgramHarness::kGenerousMs));
        // The port's digits may arrive in pieces, so the end of the line is awaited before they
        // are read.
        m_service.WaitForOutput("\n", 1000);
        const std::string& out = m_service.Output();
        const int port = std::stoi(out.substr(out.find("listening on 127.0.0.1:") + 23));
        ASSERT_TRUE(m_run.Install());
        m_run.Prepare();
        // Written before the program starts and the client is registered, because the client reads
        // its endpoint when it is made.
        m_run.WriteUserSettings(std::string(ProgramHarness::kFirstStartDone) +
                                "[LocalSearchSettings]\n\"SoapEndpointUrl\"=\"http://127.0.0.1:" +
                                std::to_string(port) + "/TrovelaWebService.asmx\"\n");
        RegisterDrivingScreen();
        RegisterAppWidgets();
        RegisterLiveMessaging();
        SetUIHandlerBinder(&BindUIHandlers);
        RegisterListDataSources(GetDataSourceMgr());
        RegisterDestinationScreens();
        RegisterPoiScreens();
        RegisterLocalSearchClient();
    }
    void TearDown() override {
        // The binder is program-wide and would otherwise stay set for later tests. TearDown also
        // runs after a failed SetUp, hence the check that the service is running.
        SetUIHandlerBinder(nullptr);
        if (m_service.Running()) m_service.Stop(SIGTERM, 10000);
    }

    ProgramHarness m_run;
    testsupport::ChildProcess m_service;
};

TEST_F(CancelScreenProgramTest, ADelayedSearchIsCancelledAndTheDrivingScreenComesBack) {
    m_run.Start();
    ASSERT_TRUE(m_run.WaitForPage("navdlg_2d"));
    // The lambda only posts the event and returns. Running the search inside it would hold up the
    // answer until the screen closed, while this thread is the one that has to press Cancel.
    ASSERT_EQ(m_run.AskOnUi([](AppContainerRoot*) {
        const AppEventCompletion completion{&SearchUnderTheScreen, nullptr};
        QorAppContainer::Instance().PostEvent(kOwnerEvent, 0, AppPoint{}, &completion, false);
        return true;
    }),
              1);
    ASSERT_TRUE(m_run.WaitForPage("popup_cancel_screen"));
    // Usable once the service took the connection (event 68, then application event 67).
    ASSERT_TRUE(m_run.WaitFor([](AppContainerRoot* root) {
        // Asked repeatedly, so a missing dialog or button just means "not yet" and the wait goes
        // on.
        QorWidget* top = root->GetTopDialog(false);
        CWideString name;
        name.Assign(u"CancelButton");
        QorWidget* cancel = top != nullptr ? top->FindChild(name, true) : nullptr;
        return cancel != nullptr && !cancel->TestState(WidgetState::kDisabled, false);
    }));
    // The press sends the cancel event; OnCancel stops the client, its end event reaches OnEnded,
    // and the posted completion closes the screen with -1, which ShowCancelScreen returns into
    // g_result.
    ASSERT_TRUE(m_run.PressWidget(u"CancelButton"));
    ASSERT_TRUE(m_run.WaitForPage("navdlg_2d"));
    EXPECT_EQ(g_result.load(), -1);
    // The service's own output shows that the connection was really dropped before the delayed
    // answer, not merely that the screen went away.
    EXPECT_TRUE(m_service.WaitForOutput("the client left before the answer", ProgramHarness::kGenerousMs))
        << m_service.Output();
    // Ends the program through its window's close message, so that Stop can check for an exit code
    // of 0.
    win::PostMessage(m_run.Window(), win::kWmClose, 0, 0);
    EXPECT_EQ(m_run.Stop(), 0);
}

} // namespace
#endif
