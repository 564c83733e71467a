// The tutorial steps, the licence file of a language, the keyboard-language popup, the error page, the
// background-navigation page and the time-zone page on a device without time zones.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/AppEventHandler.h"
#include "app/DataSourceMgr.h"
#include "app/UiThreadState.h"
#include "app/WizMgr.h"
#include "app/tests/AppFixture.h"
#include "app_windows/destinations/DataSourceFactory.h"
#include "app_windows/destinations/FavoriteScreens.h"
#include "app_windows/settings/FirstRunPages.h"
#include "app_windows/settings/UIHandlerRegistry.h"
#include "config/ConfigStore.h"
#include "dqorutil/CEventBus.h"
#include "language/Language.h"
#include "language/LanguageModule.h"
#include "language/LanguageTable.h"
#include "widgets/QorButton.h"
#include "widgets/QorKeyboard.h"
#include "widgets/UIDataSource.h"
#include <thread>

namespace {

using uitest::Narrow;
using uitest::W;

// Runs the handlers behind the first-run, tutorial, keyboard and error pages and checks what they
// leave in widgets, settings and the wizard. Most tests build a pack of documents, bind both
// handler passes, show a page and then call a handler by name through Run, without a press. While
// pages are built, list requests are answered by this callback with a new held-rows source; the
// wizard test swaps it for the application's own handler. Some handlers carry state from call to
// call, such as the tutorial's category and step. Closed pages linger until FlushDeletions, so
// that call stands before the checks on closing.
int32_t AnswerSourceRequest(uint32_t, CEventPayload* payload) {
    if (auto* request = static_cast<DataSourceRequest*>(payload)) request->result = HeapNew<HeldRowsSource>();
    return 0;
}

// The bus callback outlives a single test unless it is removed, so the constructor and destructor
// pair it. The destructor deletes the root while the callback and the wizard manager are still
// there, and clears m_root so that no later teardown meets a dangling pointer.
class FirstRunPagesTest : public apptest::AppTest {
protected:
    FirstRunPagesTest() {
        const uint32_t request = kEventDataSourceRequest;
        GetEventBus()->AddCallback(&AnswerSourceRequest, &request, 1);
    }
    ~FirstRunPagesTest() override {
        HeapDelete(m_root);
        m_root = nullptr;
        WizMgr::DeleteInstance();
        GetEventBus()->RemoveCallback(&AnswerSourceRequest);
    }
    // The pack most tests share. The "maps" button's alttext matches the [Maps] section, which has
    // two steps, while the "empty" button matches no section. The failure label holds [PAGENAME]
    // twice, to show how many of them are replaced.
    void Documents() {
        Root({{"tutorial", "[this]\n\"rect\"=\"0 0 400 "
                           "240\"\n[Tutorial_Text]\n\"widget\"=\"label\"\n\"rect\"=\"0 0 400 40\"\n"
                           "[Tutorial_Image]\n\"widget\"=\"label\"\n\"rect\"=\"0 40 400 150\"\n"},
              {"tutorial_menu",
               "[this]\n\"rect\"=\"0 0 400 240\"\n[maps]\n\"widget\"=\"button\"\n\"rect\"=\"0 0 90 "
               "40\"\n\"alttext\"=\"Maps\"\n[empty]\n\"widget\"=\"button\"\n\"rect\"=\"0 50 90 "
               "40\"\n\"text\"=\"Nothing\"\n"},
              {"guidata_tutorials", "[this]\n[Maps]\n[Maps\\first]\n\"text\"=\"Tap the map\"\n\"image\"="
                                    "\"tut_map\"\n[Maps\\second]\n\"text\"=\"Drag it\"\n"},
              {"typing",
               "[this]\n\"rect\"=\"0 0 400 240\"\n[kb]\n\"widget\"=\"keyboard\"\n\"rect\"=\"0 120 400 "
               "120\"\n"},
              {"keyboard_languages",
               "[this]\n\"rect\"=\"100 20 200 "
               "120\"\n\"overlay\"=0\n[greek]\n\"widget\"=\"button\"\n\"rect\"=\"0 0 90 30\"\n"
               "[romanABC]\n\"widget\"=\"button\"\n\"rect\"=\"0 40 90 "
               "30\"\n[extended]\n\"widget\"=\"button\"\n"
               "\"rect\"=\"0 80 90 30\"\n"},
              {"failure",
               "[this]\n\"rect\"=\"0 0 400 240\"\n[failure_label]\n\"widget\"=\"label\"\n\"rect\"=\"0 0 "
               "400 40\"\n\"text\"=\"The page [PAGENAME] is missing [PAGENAME]\"\n"},
              {"settings_multitasking", SourceFile("content/ui/settings_multitasking.cfg")},
              {"ui_ds", SourceFile("content/ui/ui_ds.cfg")},
              {"keyboard", SourceFile("content/ui/keyboard.cfg")},
              {"guimain", SourceFile("content/ui/guimain.cfg")},
              {"styles_datasource", SourceFile("content/ui/styles_datasource.cfg")}});
        BindUIHandlers(m_root, UIPass::kBase);
        BindUIHandlers(m_root, UIPass::kFull);
    }
    static std::string SourceFile(const std::string& relative);
    // Calls the handler directly with the widget and page it would get from a click. The name must
    // already be bound, so Documents or the two bind passes come first.
    int32_t Run(const char16_t* name, QorWidget* source, QorWidget* page) {
        return m_root->GetUIFunction(W(name))(source, page);
    }
    QorWidget* Item(QorWidget* page, const char16_t* name) { return page->FindChild(W(name), true); }
};

// Reads in binary mode, so the bytes arrive unchanged. A file that cannot be opened gives an empty
// string and no failure of its own.
std::string FirstRunPagesTest::SourceFile(const std::string& relative) {
    std::string path = std::string(TROVELA_SOURCE_DIR) + "/" + relative;
    FILE* f = std::fopen(path.c_str(), "rb");
    std::string bytes;
    if (f == nullptr) return bytes;
    char buffer[4096];
    // The loop ends on the first read of zero bytes: a file of 10000 bytes comes as 4096, 4096 and
    // 1808, then 0.
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
        bytes.append(buffer, n);
    std::fclose(f);
    return bytes;
}

TEST_F(FirstRunPagesTest, ATutorialShowsItsStepsInTurnThenCloses) {
    Documents();
    QorWidget* menu = m_root->ShowDialog(W(u"tutorial_menu"), true);
    // The category is chosen from the button on the menu page and remembered by the handlers,
    // since the step calls below are given only the tutorial page.
    Run(u"TutorialSetCategory", Item(menu, u"maps"), menu);
    QorWidget* page = m_root->ShowDialog(W(u"tutorial"), true);
    // Showing the page does not count as a step here; the first call fills in the first one.
    Run(u"TutorialPageStep", nullptr, page);
    EXPECT_EQ(Narrow(Item(page, u"Tutorial_Text")->Text()), "Tap the map");
    EXPECT_EQ(Narrow(Item(page, u"Tutorial_Image")->Icon()), "tut_map");
    Run(u"TutorialPageStep", nullptr, page);
    EXPECT_EQ(Narrow(Item(page, u"Tutorial_Text")->Text()), "Drag it");
    // The last step stays on screen; it takes one more call to close the page.
    EXPECT_EQ(m_root->GetTopDialog(false), page);
    Run(u"TutorialPageStep", nullptr, page);
    m_root->FlushDeletions();
    // Only the address is compared, as the page itself may be gone after the flush.
    EXPECT_NE(m_root->GetTopDialog(false), page) << "the step after the last closes the page";

    // A category without steps closes the page at once.
    Run(u"TutorialSetCategory", Item(menu, u"empty"), menu);
    page = m_root->ShowDialog(W(u"tutorial"), true);
    Run(u"TutorialPageStep", nullptr, page);
    m_root->FlushDeletions();
    EXPECT_NE(m_root->GetTopDialog(false), page);
}

TEST_F(FirstRunPagesTest, TheLicenceFileIsChosenByTheProgramLanguage) {
    // Several ids can share a file: 27 and 11 both give the Portuguese one. The ids 30, 31 and -1
    // all give the English one.
    const struct {
        int32_t language;
        const char* file;
    } cases[] = {{2, "pocket_lic_ger.txt"},  {27, "pocket_lic_por.txt"}, {11, "pocket_lic_por.txt"},
                 {18, "pocket_lic_ara.txt"}, {30, "pocket_lic_eng.txt"}, {31, "pocket_lic_eng.txt"},
                 {-1, "pocket_lic_eng.txt"}};
    for (const auto& c : cases)
        EXPECT_EQ(Narrow(LicenceFileName(c.language)), c.file) << c.language;
}

// The German program reads the German licence, installed as the content tool installs it (UTF-16 with
// its mark), and a language whose file is missing leaves the page's own text.
TEST_F(FirstRunPagesTest, TheGermanLicenceShowsOnThePageOfTheGermanProgram) {
    Root({{"firstrun_eula", SourceFile("content/ui/firstrun_eula.cfg")},
          {"ui_ds", SourceFile("content/ui/ui_ds.cfg")},
          {"guimain", SourceFile("content/ui/guimain.cfg")},
          {"styles_datasource", SourceFile("content/ui/styles_datasource.cfg")}});
    BindUIHandlers(m_root, UIPass::kBase);
    BindUIHandlers(m_root, UIPass::kFull);
    const std::string german = SourceFile("content/info/pocket_lic_ger.txt");
    // SourceFile returns an empty string for a missing file, so this stops the test before it
    // would install an empty licence.
    ASSERT_NE(german.find("f\xc3\xa4hrt nicht f\xc3\xbcr Sie"), std::string::npos);
    CWideString wide;
    wide.AssignNarrow(german.c_str());
    // The mark FF FE announces the low byte first, and the loop writes each 16-bit unit that way:
    // the letter at U+00E4 becomes E4 00.
    std::string utf16("\xFF\xFE", 2);
    for (uint32_t i = 0; i < wide.GetLength(); ++i) {
        utf16.push_back(char(wide.GetBuffer()[i] & 0xFF));
        utf16.push_back(char(wide.GetBuffer()[i] >> 8));
    }
    m_dir.Write("trovela/info/pocket_lic_ger.txt", utf16);
    // A language whose licence is "por", a file this device lacks.
    constexpr int32_t kPortugueseLicenceLanguage = 27;
    Language* language = GetLanguage();
    ASSERT_NE(language, nullptr);
    // The language object is shared by the whole program, so the id found here is put back at the
    // end.
    const int32_t before = language->CurrentLanguageId();
    struct Case {
        int32_t language;
        const char* shows;
    };
    // Only the German file was written to the device, so the second case has to show the text that
    // the page document brings along.
    for (const Case& c : {Case{kLanguageGerman, "f\xc3\xa4hrt nicht f\xc3\xbcr Sie"},
                          Case{kPortugueseLicenceLanguage, "Drive safely"}}) {
        SCOPED_TRACE(c.language);
        // The language is set before the page is shown, because the licence text is put in as the
        // page opens.
        language->SetLanguage(c.language, false);
        ASSERT_EQ(language->CurrentLanguageId(), c.language);
        QorWidget* page = m_root->ShowDialog(W(u"firstrun_eula"), true);
        ASSERT_NE(page, nullptr);
        EXPECT_NE(Narrow(Item(page, u"eula_text_view")->Text()).find(c.shows), std::string::npos)
            << Narrow(Item(page, u"eula_text_view")->Text());
        // Closing and flushing between the rounds lets the next one open a fresh page under its
        // own language.
        m_root->CloseDialog(page, 1, 1);
        m_root->FlushDeletions();
    }
    language->SetLanguage(before, false);
}

TEST_F(FirstRunPagesTest, TheKeyboardPopupSetsTheLanguageAndCloses) {
    Documents();
    QorWidget* typing = m_root->ShowDialog(W(u"typing"), true);
    auto* keyboard = static_cast<QorKeyboard*>(Item(typing, u"kb"));
    ASSERT_NE(keyboard, nullptr);
    // The order matters. "extended" is expected to leave the layout alone, which shows only
    // because "greek" was set just before it; "romanABC" then clears the name.
    const struct {
        const char16_t* button;
        const char* layout;
    } presses[] = {{u"greek", "greek"}, {u"extended", "greek"}, {u"romanABC", ""}};
    for (const auto& p : presses) {
        // The popup lies over the page; the keyboard is the one of the top dialog beneath it.
        QorWidget* popup = m_root->ShowDialog(W(u"keyboard_languages"), true);
        // The layout is read below through the keyboard pointer taken before the loop, so the page
        // that owns it has to stay alive through every round.
        m_root->ShowDialog(W(u"typing"), true);
        // No page is passed: the handler has only the button to go by, and must find the popup to
        // close from there.
        Run(u"SetLanguageKeyboard", Item(popup, p.button), nullptr);
        m_root->FlushDeletions();
        EXPECT_EQ(Narrow(keyboard->GetLanguageLayoutName()), p.layout) << Narrow(W(p.button));
        EXPECT_EQ(m_root->FindDialog(W(u"keyboard_languages")), nullptr) << "the popup closes";
    }
}

TEST_F(FirstRunPagesTest, TheErrorPageNamesItselfAndTheBackgroundPageKeepsItsSetting) {
    Documents();
    QorWidget* failure = m_root->ShowDialog(W(u"failure"), true);
    Run(u"LoadErrorPage", nullptr, failure);
    // Only the first [PAGENAME] is replaced by the page's own name; the second stays as written.
    EXPECT_EQ(Narrow(Item(failure, u"failure_label")->Text()), "The page failure is missing [PAGENAME]");

    // Both directions are tried. With 1 the row opens ticked, is cleared, and 1 - 1 = 0 is stored;
    // with 0 it opens clear, is ticked, and 1 is stored.
    for (int32_t on : {1, 0}) {
        // Written before the page is shown, since the row takes its state from the setting when
        // the page is built.
        Config_SetUserInt("User Settings", "EnableBackgroundNav", on);
        QorWidget* page = m_root->ShowDialog(W(u"settings_multitasking"), true);
        QorWidget* group = Item(page, u"BgNavigation");
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->DataSource()->IsSelected(0), on == 1) << on;
        if (on == 1) {
            group->DataSource()->Deselect(0);
        } else {
            group->DataSource()->Select(0);
        }
        Run(u"OnSaveSettingsMultitasking", nullptr, page);
        EXPECT_EQ(GetConfigStore()->GetInt("User Settings", "EnableBackgroundNav"), 1 - on);
        // The handler is called directly and the test closes the page itself, so that the second
        // round builds it again from the changed setting.
        m_root->CloseDialog(page, 1, 1);
        m_root->FlushDeletions();
    }
}

TEST_F(FirstRunPagesTest, OnADeviceWithoutTimeZonesTheUnitsPageGoesOnToTheUpdates) {
    // The time-zone page is in the pack on purpose: the wizard could show it, so its absence from
    // the list of shown pages means that it was passed over.
    Root({{"wizmgr", SourceFile("content/ui/wizmgr.cfg")},
          {"firstrun_eula", SourceFile("content/ui/firstrun_eula.cfg")},
          {"firstrun_gps", SourceFile("content/ui/firstrun_gps.cfg")},
          {"firstrun_units", SourceFile("content/ui/firstrun_units.cfg")},
          {"firstrun_updates", SourceFile("content/ui/firstrun_updates.cfg")},
          {"firstrun_traffic", SourceFile("content/ui/firstrun_traffic.cfg")},
          {"firstrun_timezone", SourceFile("content/ui/firstrun_timezone.cfg")},
          {"ui_ds", SourceFile("content/ui/ui_ds.cfg")},
          {"guimain", SourceFile("content/ui/guimain.cfg")},
          {"styles_datasource", SourceFile("content/ui/styles_datasource.cfg")}});
    BindUIHandlers(m_root, UIPass::kBase);
    BindUIHandlers(m_root, UIPass::kFull);
    // The licence text of the program's language, as the content tool installs it (UTF-16 with its mark).
    m_dir.Write("trovela/info/pocket_lic_eng.txt", std::string("\xFF\xFEO\0K\0", 6));
    // The application's own answer to list requests, as in the program, in place of the fixture's.
    GetEventBus()->RemoveCallback(&AnswerSourceRequest);
    // The application's event handler works with a UI thread id, so this thread takes that part
    // for the test. The former id is kept and put back at the end.
    const std::thread::id outer = SetUiThreadId(std::this_thread::get_id());
    RegisterAppEventHandler();
    RegisterListDataSources(GetDataSourceMgr());
    // The lists of declared rows, which the favourite screens register in the program.
    RegisterFavoriteScreens();
    // An empty function table for the favourites' owner: of what the call above registers, this
    // test wants the lists, not the page functions.
    SetOwnerUIFunctions(UIOwner::kFavourites, nullptr, 0);
    // Created before the wizard starts, so that the very first page is recorded too.
    apptest::Pages pages;
    WizMgr* wizards = WizMgr::Instance();
    ASSERT_NE(wizards, nullptr);
    wizards->StartWizard_Internal(W(u"FirstRun"), false, false);
    ASSERT_EQ(pages.shown, std::vector<std::string>{"firstrun_eula"});
    // Each round checks that the expected page is on top and then clicks it onward. The licence
    // page goes on by "Accept", the others by "Next".
    for (const char* page : {"firstrun_eula", "firstrun_gps", "firstrun_units", "firstrun_updates"}) {
        QorWidget* top = m_root->GetTopDialog(false);
        ASSERT_NE(top, nullptr) << page;
        ASSERT_EQ(Narrow(top->Name()), page);
        // One side is made a std::string so that the text is compared; two char pointers would
        // compare addresses.
        if (page == std::string("firstrun_eula"))
            EXPECT_NE(Narrow(Item(top, u"eula_text_view")->Text()).find("OK"), std::string::npos)
                << "the licence file's text";
        QorWidget* next = Item(top, page == std::string("firstrun_eula") ? u"Accept" : u"Next");
        ASSERT_NE(next, nullptr) << page;
        static_cast<QorButton*>(next)->Click();
        // The page just left has to be gone before the next round asks for the top dialog.
        m_root->FlushDeletions();
    }
    // Four clicks give five names, as the start of the wizard showed the first. "firstrun_updates"
    // follows "firstrun_units" directly.
    EXPECT_EQ(pages.shown, (std::vector<std::string>{"firstrun_eula", "firstrun_gps", "firstrun_units",
                                                     "firstrun_updates", "firstrun_traffic"}));
    // Set to 1 beforehand, so that the 0 read below must have been written when the wizard
    // finished and cannot be a default.
    Config_SetUserInt("Application", "HomeScreenUseFirstRun", 1);
    // The traffic page is the last one; its button ends the wizard.
    static_cast<QorButton*>(Item(m_root->GetTopDialog(false), u"Next"))->Click();
    EXPECT_FALSE(wizards->IsRunning(W(u"FirstRun")));
    EXPECT_EQ(GetConfigStore()->GetInt("Application", "HomeScreenUseFirstRun"), 0);
    RemoveAppEventHandler();
    SetUiThreadId(outer);
}

TEST_F(FirstRunPagesTest, WithoutTimeZonesTheZonePageWritesNothingAndNoWizardMoves) {
    Documents();
    // Any page will do here: it is only there to be passed to the handlers and to show afterwards
    // that it was neither closed nor covered.
    QorWidget* page = m_root->ShowDialog(W(u"failure"), true);
    // No wizard runs: nothing to advance, and no list to read.
    EXPECT_EQ(Run(u"ShowSettingsTimeZone", nullptr, page), 0);
    EXPECT_EQ(Run(u"SaveTimeZoneInfo", nullptr, page), 0);
    EXPECT_EQ(m_root->GetTopDialog(false), page);
}

} // namespace
