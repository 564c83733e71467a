// The common page functions and the message popup on the application's root: the popup's document is
// the project's own, run modally on the application's loop; pages are real dialogs with real widgets.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include "app/AppContainerRoot.h"
#include "app/WizMgr.h"
#include "app/tests/AppFixture.h"
#include "app_windows/settings/CommonPages.h"
#include "app_windows/settings/UIHandlerRegistry.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CEventPayload.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/MessageBoxHandler.h"
#include "widgets/QorListBox.h"
#include "widgets/UIDataSource.h"

namespace {

using uitest::Narrow;
using uitest::W;

// The bound on each wait for a popup's or modal run's thread. Reaching it means the loop was never
// told to end, so the test reports a failure through the wait's status.
constexpr auto kGenerous = std::chrono::seconds(60);
// The notification code the tests post to get their callback run on the modal loop. Handlers
// compare against it, so other notifications pass by without effect.
constexpr int32_t kLook = 120;

// Lists hold the rows a test adds.
int32_t AnswerSourceRequest(uint32_t, CEventPayload* payload) {
    // The requested name is not looked at: whatever data source a page asks for, it gets a new
    // empty row holder. A null payload is skipped.
    if (auto* request = static_cast<DataSourceRequest*>(payload)) request->result = HeapNew<HeldRowsSource>();
    return 0;
}

// The path is relative to the source root given at build time. A file that cannot be opened yields
// an empty string and no error, so a wrong path shows up later, as a document without its widgets.
std::string SourceFile(const std::string& path) {
    std::ifstream in(std::string(TROVELA_SOURCE_DIR) + "/" + path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The tests find these widgets by section name, so renaming a section breaks the lookups. The
// entry names its text handler as a string, which resolves only after the UI handlers are bound to
// the root.
const char* const kPage =
    "[this]\n\"rect\"=\"0 0 240 320\"\n"
    "[entry]\n\"widget\"=\"textedit\"\n\"rect\"=\"10 10 200 30\"\n"
    "\"on_text_change\"=\"EnableNextIfNotEmpty\"\n"
    "[list]\n\"widget\"=\"listbox\"\n\"rect\"=\"10 50 200 100\"\n\"datasource\"=\"held\"\n"
    "[Next]\n\"widget\"=\"button\"\n\"rect\"=\"10 200 100 30\"\n\"text\"=\"Next\"\n"
    "[OK]\n\"widget\"=\"button\"\n\"rect\"=\"120 200 100 30\"\n\"text\"=\"OK\"\n";

class CommonPagesTest : public apptest::AppTest {
protected:
    // The handlers are bound and the source callback is registered before a test shows its first
    // page, because the page's document refers to both: the entry by a function name, the list by
    // a data source name.
    void SetUp() override {
        Root({{"wizmgr", "[this]\n[Walk]\n\"pages\"=\"page\"\n"},
              {"popup_msgscreen", SourceFile("content/ui/popup_msgscreen.cfg")},
              {"page", kPage},
              {"plain1", "[this]\n\"rect\"=\"0 0 240 320\"\n"},
              {"plain2", "[this]\n\"rect\"=\"0 0 240 320\"\n"},
              {"navdlg_2d", "[this]\n\"rect\"=\"0 0 240 320\"\n"}});
        BindUIHandlers(m_root, UIPass::kBase);
        BindUIHandlers(m_root, UIPass::kFull);
        const uint32_t request = kEventDataSourceRequest;
        GetEventBus()->AddCallback(&AnswerSourceRequest, &request, 1);
    }
    // The callback is a plain function on the shared event bus, so it is taken off here or it
    // would answer requests in later tests too. The root is destroyed before the wizard manager,
    // and its pointer is cleared so that nothing reaches the deleted object.
    void TearDown() override {
        GetEventBus()->RemoveCallback(&AnswerSourceRequest);
        HeapDelete(m_root);
        m_root = nullptr;
        WizMgr::DeleteInstance();
    }
    // The popup and the modal run need the application's own root type, so the fixture's default
    // is replaced. It gets no window handle and no root services.
    GuiRoot* MakeRoot() override {
        return HeapNew<AppContainerRoot>(platform::window::HWND(0), m_app, nullptr,
                                         static_cast<AppRootServices*>(nullptr));
    }
    // The unchecked cast holds because MakeRoot creates exactly this type.
    AppContainerRoot* R() { return static_cast<AppContainerRoot*>(m_root); }
    QorWidget* Find(QorWidget* dialog, const char16_t* name) { return dialog->FindChild(W(name), true); }
    bool Disabled(QorWidget* widget) { return widget->TestState(WidgetState::kDisabled, false); }

    // Runs the popup on a thread of its own (its loop is the UI thread while it lasts); look runs on that
    // loop once the popup is up.
    int32_t RunPopup(int32_t buttons, std::function<void(QorWidget* popup)> look) {
        // FindDialog gives null when the popup is not open, so a look callback has to test its
        // argument. The callback must also close the popup, as ShowMessagePopup returns only when
        // its loop has ended.
        m_app.onNotification = [&](const AppEvent& e) {
            if (e.code == kLook) look(m_root->FindDialog(W(kMsgPopupDialog)));
        };
        // A popup stands over a page.
        if (m_root->GetTopDialog(true) == nullptr) m_root->ShowDialog(W(u"plain1"), false);
        // The launch policy matters: with the default one the call could be deferred until get(),
        // and wait_for would then report deferred instead of ready.
        std::future<int32_t> result = std::async(
            std::launch::async, [&] { return ShowMessagePopup(buttons, W(u"Go on?"), W(u"Route")); });
        Post(kLook);
        EXPECT_EQ(result.wait_for(kGenerous), std::future_status::ready);
        return result.get();
    }
    // The result follows the order of the name list here, not the layout on the screen, so
    // expected sets must be written in that order. A button the document lacks is treated like a
    // hidden one.
    static std::vector<std::string> VisibleButtons(QorWidget* popup) {
        std::vector<std::string> shown;
        for (const char16_t* name : {u"OkBtn_1", u"OkBtn_2", u"CancelBtn", u"YesBtn", u"NoBtn"})
            if (QorWidget* b = popup->FindChild(W(name), true);
                b != nullptr && b->TestState(WidgetState::kVisible, false))
                shown.push_back(Narrow(b->Name()));
        return shown;
    }
};

TEST_F(CommonPagesTest, ThePopupShowsTheButtonSetItWasGivenAndAnswersTheButtonThatClosedIt) {
    // The sets written as plain numbers pin how other values are mapped: 2, 3 and 5 show the
    // single OK button, while 17 shows the OK and Cancel pair, so pressing OkBtn_2 there answers
    // kOk. The Yes/No set comes last because the check after the loop expects it to be the one
    // remembered.
    const struct {
        int32_t buttons;
        std::vector<std::string> shown;
        const char16_t* press;
        int32_t result;
    } cases[] = {
        {MsgPopupButtons::kOk, {"OkBtn_1"}, u"OkBtn_1", MsgPopupResult::kOk},
        {2, {"OkBtn_1"}, u"OkBtn_1", MsgPopupResult::kOk},
        {3, {"OkBtn_1"}, u"OkBtn_1", MsgPopupResult::kOk},
        {5, {"OkBtn_1"}, u"OkBtn_1", MsgPopupResult::kOk},
        {MsgPopupButtons::kOkCancel, {"OkBtn_2", "CancelBtn"}, u"CancelBtn", MsgPopupResult::kCancel},
        {17, {"OkBtn_2", "CancelBtn"}, u"OkBtn_2", MsgPopupResult::kOk},
        {MsgPopupButtons::kYesNo, {"YesBtn", "NoBtn"}, u"NoBtn", MsgPopupResult::kNo},
        {MsgPopupButtons::kYesNo, {"YesBtn", "NoBtn"}, u"YesBtn", MsgPopupResult::kYes},
    };
    for (const auto& c : cases) {
        std::vector<std::string> shown;
        std::string focus, text, header;
        // The callback fills these locals on the popup's thread. They may be read below without a
        // lock because RunPopup returns only after it has taken the future's result, which orders
        // the two threads.
        const int32_t result = RunPopup(c.buttons, [&](QorWidget* popup) {
            // A failed ASSERT leaves the lambda only, not the test, and it compiles here because
            // the lambda returns void.
            ASSERT_NE(popup, nullptr);
            shown = VisibleButtons(popup);
            focus = m_root->FocusWidget() != nullptr ? Narrow(m_root->FocusWidget()->Name()) : "";
            text = Narrow(popup->FindChild(W(u"MsgDescription"), true)->Text());
            header = Narrow(popup->FindChild(W(u"Header"), true)->Text());
            // The click comes last: it ends the popup, and the names and texts above have to be
            // read while its widgets still exist.
            popup->FindChild(W(c.press), true)->Click();
        });
        EXPECT_EQ(shown, c.shown) << "set " << c.buttons;
        // The first button of the set must hold the focus when the popup opens, for instance
        // YesBtn for the Yes/No set.
        EXPECT_EQ(focus, c.shown.front()) << "set " << c.buttons;
        EXPECT_EQ(text, "Go on?");
        EXPECT_EQ(header, "Route");
        EXPECT_EQ(result, c.result) << "set " << c.buttons;
        EXPECT_EQ(m_root->FindDialog(W(kMsgPopupDialog)), nullptr) << "the loop closed the popup";
    }
    EXPECT_EQ(WizMgr::Instance()->MsgPopupButtons, MsgPopupButtons::kYesNo)
        << "the state stays after it closed";
}

TEST_F(CommonPagesTest, ButtonNamesGiveTheirResultsWithCaseAndASecondPopupAnswersAtOnce) {
    // Names are matched exactly, letter case included: "Ok" gives 1 but "ok" gives -1, and
    // "YesBtn" gives 6 but "yesbtn" gives -1. An unknown or empty name gives -1.
    const struct {
        const char16_t* name;
        int32_t result;
    } names[] = {{u"OkBtn_1", 1}, {u"OkBtn_2", 1}, {u"Ok", 1},      {u"ok", -1},   {u"CancelBtn", 2},
                 {u"Cancel", 2},  {u"YesBtn", 6},  {u"yesbtn", -1}, {u"NoBtn", 7}, {u"", -1}};
    for (const auto& n : names)
        EXPECT_EQ(MessageScreenResult(W(n.name)), n.result) << Narrow(W(n.name));

    int32_t second = 0;
    const int32_t first = RunPopup(MsgPopupButtons::kOk, [&](QorWidget* popup) {
        // This call is made from inside the first popup's loop. It has to return at once, because
        // while it waited the loop could not get on to the click that closes the first popup.
        second = ShowMessagePopup(MsgPopupButtons::kYesNo, W(u"again"), W(u""));
        popup->FindChild(W(u"OkBtn_1"), true)->Click();
    });
    EXPECT_EQ(second, MsgPopupResult::kOther);
    EXPECT_EQ(first, MsgPopupResult::kOk);
    EXPECT_EQ(Narrow(WizMgr::Instance()->MsgPopupText), "again")
        << "the refused call still replaced the texts";
}

// Before any page is up (a start whose documents are missing) nothing could stand behind the popup and
// nobody would close it: the platform's box answers at once.
TEST_F(CommonPagesTest, WithoutAPageThePlatformBoxAnswers) {
    // The handler is a local object that registers itself on construction and unregisters on
    // destruction, so the global pointer does not outlive it, even if a check ends the test early.
    // Show records the text and answers Cancel, which is where the expected kCancel comes from.
    struct Box : MessageBoxHandler {
        Box() { SetMessageBoxHandler(this); }
        ~Box() override { SetMessageBoxHandler(nullptr); }
        int Show(const char16_t* text, const char*, uint32_t) override {
            shown.push_back(Narrow(W(text)));
            return kAnswerCancel;
        }
        void PostQuit(int) override {}
        std::vector<std::string> shown;
    } box;
    // The call is made directly on the test's thread, with no second thread to close anything: a
    // popup loop started here would block the test.
    EXPECT_EQ(ShowMessagePopup(MsgPopupButtons::kOkCancel, W(u"No screens"), W(u"Trovela")), MsgPopupResult::kCancel);
    EXPECT_EQ(box.shown, std::vector<std::string>{"No screens"});
    EXPECT_EQ(m_root->FindDialog(W(kMsgPopupDialog)), nullptr);
}

TEST_F(CommonPagesTest, NextAndOkFollowTheEntryAndTheList) {
    // This thread is the UI thread: lists take their rows at once.
    const std::thread::id outer = SetUiThreadId(std::this_thread::get_id());
    QorWidget* page = m_root->ShowDialog(W(u"page"), false);
    ASSERT_NE(page, nullptr);
    QorWidget* entry = Find(page, u"entry");
    QorWidget* next = Find(page, u"Next");
    QorWidget* ok = Find(page, u"OK");
    // The character posted below goes to the widget with the focus, so the entry needs it first.
    m_root->SetFocusWidget(entry);
    // The entry names the function for its text changes: typing runs it.
    entry->SetText(W(u""));
    // Called by hand to bring Next into its disabled state, so that the change after typing can be
    // seen.
    EnableNextIfNotEmpty(entry, page);
    EXPECT_TRUE(Disabled(next));
    // The character takes the posted route, and Drain handles it on this thread. Next is then
    // enabled through the handler named in the page's document, not by a direct call.
    Post(AppCode::kCharacter, 'a');
    Drain();
    EXPECT_EQ(Narrow(entry->Text()).size(), 1u);
    EXPECT_FALSE(Disabled(next)) << "one typed character";

    EnableOKIfNotEmpty(entry, page);
    EXPECT_FALSE(Disabled(ok));
    // The entry still holds its character, so OK turning disabled comes from the null source
    // alone.
    EnableOKIfNotEmpty(nullptr, page);
    EXPECT_TRUE(Disabled(ok)) << "no source: nothing typed";

    auto* list = static_cast<QorListBox*>(Find(page, u"list"));
    list->AddRow(W(u"one"));
    list->AddRow(W(u"two"));
    // Having rows is not enough: with two rows and none selected, Next goes back to disabled.
    EnableNextIfItemSelected(list, page);
    EXPECT_TRUE(Disabled(next)) << "no row chosen";
    list->SelectRowByText(W(u"two"));
    EnableNextIfItemSelected(list, page);
    EXPECT_FALSE(Disabled(next));

    // The step before left Next enabled, so it is disabled by hand; otherwise the check would pass
    // even if the call did nothing.
    next->SetState(WidgetState::kDisabled, true);
    EnableNextIfClicked(nullptr, page);
    EXPECT_FALSE(Disabled(next));
    // A dialog without the button, or none at all, is left alone.
    EnableNextIfClicked(nullptr, nullptr);
    // The document of plain1 has no Next button, and the button of the other page must keep its
    // state.
    EnableNextIfNotEmpty(entry, m_root->ShowDialog(W(u"plain1"), false));
    EXPECT_FALSE(Disabled(next));

    EXPECT_EQ(ScrollToTop(next, page), 0) << "a button does not scroll";
    EXPECT_EQ(ScrollToTop(nullptr, page), 0);
    ScrollToTop(list, page);
    // Puts back the UI thread id that was in force before the test, since the setting is global.
    SetUiThreadId(outer);
}

TEST_F(CommonPagesTest, CloseOutLeavesEveryDialogAboveTheDrivingScreen) {
    for (const char16_t* name : {u"plain1", u"plain2"})
        m_root->ShowDialog(W(name), false);
    ASSERT_EQ(Stack(), (std::vector<std::string>{"plain1", "plain2"}));
    // The driving screen has not been shown yet, so nothing stops the closing and the stack ends
    // up empty. The repeated call below covers an already empty stack.
    CloseOutToNavDlg(nullptr, nullptr);
    EXPECT_TRUE(Stack().empty()) << "without a driving screen every dialog goes";
    CloseOutToNavDlg(nullptr, nullptr);

    QorWidget* driving = m_root->ShowDialog(W(u"navdlg_2d"), false);
    for (const char16_t* name : {u"plain1", u"plain2"})
        m_root->ShowDialog(W(name), false);
    // This precondition gives the later visibility check its meaning: the screen must be hidden
    // first for the call to be what shows it again.
    ASSERT_FALSE(driving->TestState(WidgetState::kVisible, false)) << "hidden under the full-screen dialogs";
    CloseOutToNavDlg(nullptr, nullptr);
    EXPECT_EQ(Stack(), (std::vector<std::string>{"navdlg_2d"}));
    EXPECT_TRUE(driving->TestState(WidgetState::kVisible, false)) << "the driving screen is shown again";
    m_root->FlushDeletions();
}

TEST_F(CommonPagesTest, CloseOutCancelsTheWizardsAndEndsAModalDialogsRunForItsLoopToClose) {
    WizMgr* wizards = WizMgr::Instance();
    ASSERT_NE(wizards, nullptr);
    m_root->ShowDialog(W(u"navdlg_2d"), false);
    wizards->StartWizard_Internal(W(u"Walk"), false, false);
    ASSERT_TRUE(wizards->IsRunning(CWideString()));
    QorWidget* modal = m_root->ShowDialog(W(u"plain1"), false);
    std::vector<std::string> during;
    m_app.onNotification = [&](const AppEvent& e) {
        if (e.code != kLook) return;
        // This dialog opens above the modal one. It is closed at once, whereas plain1 is still
        // owned by the running loop and is only told to end.
        m_root->ShowDialog(W(u"plain2"), false);
        CloseOutToNavDlg(nullptr, nullptr);
        // Copied inside the loop, right after the call. Once RunModal has returned, plain1 is gone
        // as well and only the driving screen is left.
        during = Stack();
    };
    std::future<int32_t> run = std::async(std::launch::async, [&] { return R()->RunModal(modal); });
    Post(kLook);
    ASSERT_EQ(run.wait_for(kGenerous), std::future_status::ready);
    EXPECT_EQ(run.get(), 0) << "the modal run ends with 0";
    EXPECT_FALSE(wizards->IsRunning(CWideString()));
    EXPECT_EQ(during, (std::vector<std::string>{"navdlg_2d", "plain1"}))
        << "the modal one waits for its loop";
    EXPECT_EQ(Stack(), (std::vector<std::string>{"navdlg_2d"}));
}

TEST_F(CommonPagesTest, TheTextGoesToTheTextOrTheAltTextByTheTouchScreen) {
    QorWidget* page = m_root->ShowDialog(W(u"page"), false);
    QorWidget* ok = Find(page, u"OK");
    // The same widget receives both strings: with the flag at 1 the text is set, with 0 the
    // alternative text. The second call must leave "Touch" in place, and the call with a null
    // widget must change neither.
    m_root->touchScreen = 1;
    SetTextOrAltText(ok, W(u"Touch"));
    m_root->touchScreen = 0;
    SetTextOrAltText(ok, W(u"Keys"));
    SetTextOrAltText(nullptr, W(u"none"));
    EXPECT_EQ(Narrow(ok->Text()), "Touch");
    EXPECT_EQ(Narrow(ok->AltText()), "Keys");
}

// A device without the popup's document: the stand-in screen has no button to close it, so the popup
// answers at once instead of waiting for ever.
class NoPopupDocumentTest : public CommonPagesTest {
protected:
    // The parent's SetUp is deliberately not called, as it would supply the popup's document. The
    // inherited TearDown still runs and removes a source callback that was not added here, so
    // removing an unregistered callback has to be allowed.
    void SetUp() override {
        Root({{"wizmgr", "[this]\n"}, {"error", "[this]\n\"rect\"=\"0 0 240 320\"\n"}}, false);
        BindUIHandlers(m_root, UIPass::kBase);
    }
};

TEST_F(NoPopupDocumentTest, ThePopupCouldNotBeOpened) {
    // A page is up, so the popup itself is tried.
    m_root->ShowDialog(W(u"error"), false);
    std::future<int32_t> result = std::async(
        std::launch::async, [&] { return ShowMessagePopup(MsgPopupButtons::kOk, W(u"x"), W(u"y")); });
    ASSERT_EQ(result.wait_for(kGenerous), std::future_status::ready);
    EXPECT_EQ(result.get(), MsgPopupResult::kOther);
    // A single entry, the page shown at the start, proves that the failed popup left no dialog on
    // the stack.
    EXPECT_EQ(Stack(), (std::vector<std::string>{"error"}));
    m_root->FlushDeletions();
}

} // namespace
