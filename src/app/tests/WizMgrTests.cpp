// The application's wizard manager: what Reset keeps and sets, the search session pointed at the stop,
// the popup's button set, "WizMgrNext" driving the running wizard through the handler table, and the
// generic Back and Cancel.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "AppFixture.h"
#include "app/AppContainerRoot.h"
#include "app/AppHub.h"
#include "app/UIHandlers.h"
#include "app/WizMgr.h"
#include "dqorutil/CEventListener.h"
#include "dqorutil/CEventPayload.h"
#include "widgets/tests/GuiRootFixture.h"

namespace {

using uitest::Narrow;
using uitest::W;

// What the session was last told. It is global because the hub makes the session through a plain
// function and the test never holds the object.
struct TargetSeen {
    StopRecord* stop = nullptr;
    bool supplied = false;
    int calls = 0;
} g_target;

struct FakeSession final : SearchSessionTarget {
    void SetTargetStop(StopRecord* stop, bool supplied) override {
        g_target.stop = stop;
        g_target.supplied = supplied;
        ++g_target.calls;
    }
};

AppHubMember* MakeSession(AppHub*) {
    return HeapNew<FakeSession>();
}

using apptest::Pages;

class WizMgrTest : public uitest::GuiRootTest {
protected:
    // Clears what an earlier test's session recorded, so a stale stop pointer cannot satisfy a
    // check.
    WizMgrTest() { g_target = {}; }
    // The manager goes before the hub whose session points at the manager's stop. The maker is
    // withdrawn last, so later tests do not get the fake session.
    ~WizMgrTest() override {
        WizMgr::DeleteInstance();
        DeleteAppHub();
        AppHub::RegisterMaker(HubRow::kSearchSession, nullptr);
    }
    // The wizard declarations must be loaded before the first WizMgr::Instance(), because the
    // manager reads them as it is constructed.
    void SetUp() override {
        Root({{"wizmgr", "[this]\n[Pick]\n\"pages\"=\"p q r\"\n"}, Dialog("p"), Dialog("q"), Dialog("r")});
    }
    // Copies at most kNameUnits - 1 units and cuts a longer name. It writes no terminator of its
    // own and relies on ResetStopRecord having cleared the name.
    static StopRecord NamedStop(const char16_t* name) {
        StopRecord stop;
        ResetStopRecord(&stop);
        for (int i = 0; name[i] != 0 && i < StopRecord::kNameUnits - 1; ++i)
            stop.Name[i] = name[i];
        return stop;
    }

    Pages m_pages;
};

TEST_F(WizMgrTest, ConstructionSetsTheFieldsAndResetsWithoutAStop) {
    WizMgr* w = WizMgr::Instance();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(WizMgr::Instance(), w);
    EXPECT_EQ(w->ContactIndex, -1);
    EXPECT_EQ(w->ClarifyLevel, -1);
    EXPECT_EQ(w->PoiSet, -1);
    EXPECT_EQ(w->PoiResultIndex, -1);
    EXPECT_EQ(w->DimensionOption, -1);
    EXPECT_EQ(w->PoiNameMatchMode, 1);
    EXPECT_EQ(w->PreviewOnAdd, 1);
    EXPECT_EQ(w->Purpose, 0);
    EXPECT_EQ(w->ConfigEditEntry, nullptr);
    EXPECT_NE(w->FindDefinition(W(u"Pick")), nullptr) << "the base read the declarations";
}

TEST_F(WizMgrTest, ResetKeepsWhatTheScreensOwn) {
    // Registered before the first Instance(): constructing the manager resets it, and that reset
    // already hands the stop to the session.
    AppHub::RegisterMaker(HubRow::kSearchSession, MakeSession);
    WizMgr* w = WizMgr::Instance();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(g_target.stop, &w->Stop) << "the search session writes into the wizard's stop";
    EXPECT_FALSE(g_target.supplied);

    const StopRecord given = NamedStop(u"Harbour");
    // Only the clarify level depends on the stop: it stays 2 when a stop is given and falls to -1
    // without one.
    struct Case {
        bool withStop;
        int32_t clarifyLevel;
    } cases[] = {{true, 2}, {false, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.withStop ? "with a stop" : "without one");
        // Every field gets a value other than its reset value, so a field that was kept can be
        // told from one that was set back. PoiNameMatchMode, for example, goes in as 0 and must
        // come out as 1.
        w->ClarifyLevel = 2;
        w->ClarifyStreet.Assign(u"Quai");
        w->ClarifyHouseNumber.Assign(u"7");
        w->Purpose = 3;
        w->DestSource = 4;
        w->OtaMode = 1;
        w->PoiCategory = 9;
        w->PoiSet = 5;
        w->PoiResultIndex = 6;
        w->PoiSearchName.Assign(u"cafe");
        w->PoiNameMatchMode = 0;
        w->ContactIndex = 3;
        w->TypeAnythingMode = 1;
        w->PreviewOnAdd = 0;
        w->MapShownStop = given;
        w->Reset(c.withStop ? &given : nullptr);

        EXPECT_EQ(w->ClarifyLevel, c.clarifyLevel);
        EXPECT_EQ(Narrow(w->ClarifyStreet), "Quai");
        EXPECT_EQ(Narrow(w->ClarifyHouseNumber), "7");
        // The first letter is enough to tell the copied "Harbour" from a cleared name.
        EXPECT_EQ(w->Stop.Name[0], c.withStop ? u'H' : 0);
        // The stop shown on the map is cleared in both cases, even when Reset is given that very
        // stop.
        EXPECT_EQ(w->MapShownStop.Name[0], 0);
        EXPECT_TRUE(w->PoiSearchName.IsEmpty());
        EXPECT_EQ(w->PoiNameMatchMode, 1);
        EXPECT_EQ(w->ContactIndex, -1);
        EXPECT_EQ(w->TypeAnythingMode, 0);
        EXPECT_EQ(w->PreviewOnAdd, 1);
        EXPECT_EQ(w->Purpose, 3);
        EXPECT_EQ(w->DestSource, 4);
        EXPECT_EQ(w->OtaMode, 1);
        EXPECT_EQ(w->PoiCategory, 9);
        EXPECT_EQ(w->PoiSet, 5);
        EXPECT_EQ(w->PoiResultIndex, 6);
        EXPECT_EQ(g_target.stop, &w->Stop);
        EXPECT_EQ(g_target.supplied, c.withStop);
    }
}

TEST_F(WizMgrTest, PopupButtonsKeepTheLowFourBits) {
    WizMgr* w = WizMgr::Instance();
    ASSERT_NE(w, nullptr);
    // Pairs of input and expected result: 0x11 keeps only its lowest bit, 0xF0 has nothing in the
    // low four, and -1 has every bit set and gives 15.
    const int32_t flags[][2] = {{0x11, 1}, {0x4, 4}, {0xF0, 0}, {-1, 15}};
    for (const auto& f : flags) {
        w->SetMsgPopupButtons(f[0]);
        EXPECT_EQ(w->MsgPopupButtons, f[1]) << f[0];
    }
}

TEST_F(WizMgrTest, WizMgrNextAdvancesTheRunningWizardUnderBothNames) {
    // The handler table has to be filled before GetUIFunction can find either name.
    RunUIHandlerBinder(m_root, UIBind::kBase);
    RunUIHandlerBinder(m_root, UIBind::kApplication);
    WizMgr* w = WizMgr::Instance();
    ASSERT_NE(w, nullptr);
    w->StartWizard_Internal(W(u"Pick"), false, false);
    // Starting the wizard shows "p"; each of the two names then advances it by one page, to "q"
    // and "r".
    for (const char16_t* name : {u"WizMgrNext", u"POIManagePhoneOnNext"}) {
        UIFunction next = m_root->GetUIFunction(W(name));
        ASSERT_EQ(next, &WizMgrNext) << Narrow(W(name));
        next(nullptr, nullptr);
    }
    EXPECT_EQ(m_pages.shown, (std::vector<std::string>{"p", "q", "r"}));
    DestroySettingBindingTable();
}

TEST_F(WizMgrTest, WizMgrBackReturnsAPageAndWizMgrCancelEndsTheWizard) {
    WizMgr* w = WizMgr::Instance();
    ASSERT_NE(w, nullptr);
    w->StartWizard_Internal(W(u"Pick"), false, false);
    WizMgrNext(nullptr, nullptr);
    WizMgrBack(nullptr, nullptr);
    // A page returned to is shown again, so "p" appears twice in the record.
    EXPECT_EQ(m_pages.shown, (std::vector<std::string>{"p", "q", "p"}));
    EXPECT_EQ(w->IsRunning(W(u"Pick")), 1);
    WizMgrCancel(nullptr, nullptr);
    EXPECT_EQ(w->IsRunning(W(u"Pick")), 0);
    EXPECT_EQ(w->RunningCount(), 0u);
}

// What the root asks of the window: nothing reaches a real one.
class QuietServices final : public AppRootServices {
public:
    // Reports success without doing anything, so the root behaves as if the window had taken the
    // message.
    bool PostWindowMessage(platform::window::HWND, uint32_t, uintptr_t, intptr_t) override { return true; }
    bool RegisterHotKey(platform::window::HWND, int32_t, uint32_t, uint32_t) override { return true; }
    bool UnregisterHotKey(platform::window::HWND, int32_t) override { return true; }
};

class WizardOnTheAppLoopTest : public apptest::AppTest {
protected:
    ~WizardOnTheAppLoopTest() override {
        WizMgr::DeleteInstance();
        DeleteAppHub();
    }
    void SetUp() override {
        // A manager left by another test holds that test's wizards.
        WizMgr::DeleteInstance();
        Root({{"wizmgr", "[this]\n[Pick]\n\"pages\"=\"p q\"\n"}, Dialog("p"), Dialog("q")});
    }
    // The root was made with m_app and m_services, so it is deleted while both still exist and
    // before the base tears the application down.
    void TearDown() override {
        HeapDelete(m_root);
        m_root = nullptr;
        apptest::AppTest::TearDown();
    }
    GuiRoot* MakeRoot() override { return HeapNew<AppContainerRoot>(77, m_app, nullptr, &m_services); }

    QuietServices m_services;
    Pages m_pages;
};

// The modal run is the application's nested loop on a thread of its own; the wizard ends inside it, and
// the run's return touches nothing of the deleted instance (ASan) and lets its label go.
TEST_F(WizardOnTheAppLoopTest, ConcurrentLoopEndsAModalWizardInsideTheNestedLoop) {
    WizMgr* w = WizMgr::Instance();
    ASSERT_NE(w, nullptr);
    // Runs for each notification the nested loop takes. The first Next moves from "p" to "q"; the
    // second goes past the last page and ends the wizard while its own loop is still on the stack.
    m_app.onNotification = [w](const AppEvent& e) {
        if (e.code == 120 || e.code == 121) w->Next(1);
    };
    // Two codes: the queue merges a code posted twice.
    Post(120);
    // Both codes are posted before the wizard starts, so they are waiting when its loop begins.
    Post(121);
    // Comes before the count, so that a holder made on demand belongs to the baseline and does not
    // look like a leftover widget.
    m_root->GetRootHolder(true);
    const uint32_t living = QorWidget::LivingWidgets();
    // A modal start returns only when the wizard has ended. On a thread of its own, the wait below
    // can put a limit on it.
    std::future<int32_t> result =
        std::async(std::launch::async, [w] { return w->StartWizard_Internal(W(u"Pick"), true, false); });
    ASSERT_EQ(result.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(result.get(), WizardResult::kFinished);
    EXPECT_EQ(m_pages.shown, (std::vector<std::string>{"p", "q"}));
    EXPECT_EQ(w->RunningCount(), 0u);
    EXPECT_FALSE(m_root->WizardRunning());
    // Deleted widgets are only released by this flush, so the count would be too high without it.
    m_root->FlushDeletions();
    EXPECT_EQ(QorWidget::LivingWidgets(), living) << "the run's label is gone";
}

} // namespace
