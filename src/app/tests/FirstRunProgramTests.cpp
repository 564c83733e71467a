// The navigator's first start as a user walks it: the program in this process on a headless window of a
// temporary device holding the installed content. Presses go to the main window's queue as window
// messages, as the screen delivers them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/tests/ProgramHarness.h"
#include "config/ConfigStore.h"
#include "platform/window/MessageQueue.h"
#include "testsupport/TempDir.h"
#include "widgets/QorWidget.h"

namespace {

namespace win = platform::window;
using apptest::ProgramHarness;

std::string Narrow(const CWideString& text) {
    return text.GetNarrowText();
}

class FirstRunProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_run.Install(ContentFolder()));
        m_run.Prepare();
    }
    virtual std::string ContentFolder() { return ProgramHarness::SourceContent(); }

    void Start() { m_run.Start(); }
    int32_t Stop() { return m_run.Stop(); }
    bool WaitFor(const std::function<bool(AppContainerRoot*)>& condition) { return m_run.WaitFor(condition); }
    static std::string TopName(AppContainerRoot* root) { return ProgramHarness::TopName(root); }
    bool WaitForPage(const std::string& name) { return m_run.WaitForPage(name); }
    bool PressWidget(const char16_t* name, int32_t row = -1) { return m_run.PressWidget(name, row); }
    win::HWND Window() { return m_run.Window(); }
    std::string UserSettings() { return m_run.UserSettings(); }

    ProgramHarness m_run;
};

TEST_F(FirstRunProgramTest, APersonWalksTheLanguageWizardAndTheLicenceAndTheNextStartAsksNoLanguage) {
    Start();
    ASSERT_TRUE(WaitForPage("firstrun_language")) ;
    ASSERT_TRUE(PressWidget(u"languagespinner", 2));
    // The choice is made before the next press goes out, as a person's eye follows it.
    ASSERT_TRUE(WaitFor([](AppContainerRoot* root) {
        QorWidget* top = root->GetTopDialog(false);
        CWideString name;
        name.Assign(u"languagespinner");
        QorWidget* list = top != nullptr ? top->FindChild(name, true) : nullptr;
        return list != nullptr && list->GetSelectedIndex() == 2;
    }));
    ASSERT_TRUE(PressWidget(u"Next"));
    ASSERT_TRUE(WaitForPage("firstrun_eula"));
    ASSERT_TRUE(PressWidget(u"Accept"));
    // The pages after the licence are the settings pages' (their functions come with the handler
    // registry, whose program test walks them to the end): the wizard goes on to the first of them.
    ASSERT_TRUE(WaitFor([](AppContainerRoot* root) {
        const std::string top = TopName(root);
        return top == "firstrun_gps" || top == "firstrun_units";
    }));
    ASSERT_NE(GetConfigStore(), nullptr);
    EXPECT_EQ(GetConfigStore()->GetInt("Application", "LanguageWizardFirstRun"), 0);
    win::PostMessage(Window(), win::kWmClose, 0, 0);
    EXPECT_EQ(Stop(), 0);
    // What the next start reads: the language wizard does not run again.
    EXPECT_NE(UserSettings().find("\"LanguageWizardFirstRun\"=0"), std::string::npos) << UserSettings();
}

// A close on the language page (SIGTERM arrives as one) ends the program in order and the first start is
// asked again next time.
// The program starts once per process (its modules keep their state), so each run is a suite of its own.
class FirstRunClosedTest : public FirstRunProgramTest {};

TEST_F(FirstRunClosedTest, AClosedLanguagePageEndsInOrderAndComesBack) {
    Start();
    ASSERT_TRUE(WaitForPage("firstrun_language"));
    win::PostMessage(Window(), win::kWmClose, 0, 0);
    EXPECT_EQ(Stop(), 0);
    EXPECT_EQ(UserSettings().find("\"LanguageWizardFirstRun\"=0"), std::string::npos) << UserSettings();
}

// A start past the first run onto a home screen with an address field: the characters of a word typed on
// the desktop's keyboard, all queued before the UI takes the first, each reach the field.
class TypedHomeScreenTest : public FirstRunProgramTest {
protected:
    void SetUp() override {
        std::filesystem::copy(std::string(TROVELA_SOURCE_DIR) + "/content", m_content.Path(),
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
        const std::string data = std::string(TROVELA_SOURCE_DIR) + "/src/widgets/tests/data/";
        std::filesystem::copy_file(data + "entrysample.cfg", m_content.File("ui/entrysample.cfg"));
        std::ofstream rows(m_content.File("ui/ui_ds.cfg"), std::ios::app);
        rows << "\n" << std::ifstream(data + "ui_ds.cfg").rdbuf();
        rows.close();
        FirstRunProgramTest::SetUp();
        m_run.WriteUserSettings(std::string(ProgramHarness::kFirstStartDone) +
                                "\"HomeScreen\"=\"entrysample\"\n\"HomeScreen2\"=\"\"\n");
    }
    std::string ContentFolder() override { return m_content.Path(); }

    testsupport::TempDir m_content;
};

TEST_F(TypedHomeScreenTest, EveryCharacterTypedFasterThanTheUiTakesItEndsInTheField) {
    Start();
    ASSERT_TRUE(WaitForPage("entrysample"));
    CWideString field;
    field.Assign(u"AddressEntry");
    ASSERT_TRUE(WaitFor([&](AppContainerRoot* root) {
        QorWidget* top = root->GetTopDialog(false);
        return top != nullptr && top->FindChild(field, true) != nullptr;
    }));
    for (const char16_t* c = u"Städtle 35"; *c != 0; ++c)
        win::PostMessage(Window(), win::kWmChar, uintptr_t(*c), 0);
    std::string text;
    const bool typed = WaitFor([&](AppContainerRoot* root) {
        QorWidget* top = root->GetTopDialog(false);
        QorWidget* edit = top != nullptr ? top->FindChild(field, true) : nullptr;
        text = edit != nullptr ? Narrow(edit->Text()) : std::string();
        return text == "Städtle 35";
    });
    EXPECT_TRUE(typed) << "the field holds \"" << text << "\"";
    win::PostMessage(Window(), win::kWmClose, 0, 0);
    EXPECT_EQ(Stop(), 0);
}

// The program's own root lays its pages out as the widget framework alone does (uishow): every widget of
// the first page gets its text's room from its rectangle, and the list its rows.
class FirstPageLayoutTest : public FirstRunProgramTest {};

TEST_F(FirstPageLayoutTest, TheLanguagePageIsLaidOutBeforeItIsShown) {
    Start();
    ASSERT_TRUE(WaitForPage("firstrun_language"));
    CWideString title, list;
    title.Assign(u"Title");
    list.Assign(u"languagespinner");
    ShortRect room{}, titleRect{};
    int32_t rows = 0;
    const bool laidOut = WaitFor([&](AppContainerRoot* root) {
        QorWidget* top = root->GetTopDialog(false);
        QorWidget* label = top != nullptr ? top->FindChild(title, true) : nullptr;
        QorWidget* box = top != nullptr ? top->FindChild(list, true) : nullptr;
        if (label == nullptr || box == nullptr) return false;
        room = label->TextRect();
        titleRect = label->GetRect();
        rows = box->GetRowCount();
        return room.right > room.left && rows > 0;
    });
    EXPECT_TRUE(laidOut) << "the title's text room is " << room.left << ".." << room.right << ", the list has "
                         << rows << " rows";
    EXPECT_EQ(room.right - room.left, titleRect.right - titleRect.left) << "the label's text spans the label";
    win::PostMessage(Window(), win::kWmClose, 0, 0);
    EXPECT_EQ(Stop(), 0);
}

} // namespace
