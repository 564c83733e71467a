// The skin page over a temporary add-on folder: which folders are skins, which one is current, and what
// applying one writes to the user's directory settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/tests/AppFixture.h"
#include "app_windows/settings/SkinPages.h"
#include "app_windows/settings/UIHandlerRegistry.h"
#include "config/ConfigStore.h"
#include "dqorutil/CEventBus.h"
#include "tools/content/ContentInstall.h"
#include "widgets/UIDataSource.h"

namespace {

using uitest::Narrow;
using uitest::W;

int32_t AnswerSourceRequest(uint32_t, CEventPayload* payload) {
    // Each request gets its own new source, so a page shown again starts with an empty list for
    // PopulateSkinList to fill.
    if (auto* request = static_cast<DataSourceRequest*>(payload)) request->result = HeapNew<HeldRowsSource>();
    return 0;
}

class SkinPagesTest : public apptest::AppTest {
protected:
    void SetUp() override {
        const uint32_t request = kEventDataSourceRequest;
        GetEventBus()->AddCallback(&AnswerSourceRequest, &request, 1);
        // The starting skin and document folders lie outside the add-on folder, so no add-on skin
        // is current at first and a changed setting is easy to tell from an untouched one.
        Config_SetUserString("Directories", "GlobalAddonDir", "/addon/");
        Config_SetUserString("Directories", "SkinDir", "/trovela/skin/");
        Config_SetUserString("Directories", "UIConfigDir", "/trovela/uiconfig/");
        // Writing a file creates the add-on folder while leaving it without a "skins" folder, the
        // state the first test needs.
        m_dir.Write("addon/keep", "");
    }
    void TearDown() override {
        GetEventBus()->RemoveCallback(&AnswerSourceRequest);
        // The root is deleted here, before the base fixture takes down what it was built on, and
        // the pointer is cleared so that nothing reaches the old one.
        HeapDelete(m_root);
        m_root = nullptr;
    }
    // Rebuilds everything from nothing: the old root, then the manager it used, then a new pack,
    // root and page. A test can therefore change folders or settings and call it again to see what
    // a newly opened page makes of them. Widget pointers from before the call are dead.
    void ShowPage() {
        HeapDelete(m_root);
        m_root = nullptr;
        m_manager.reset();
        Root({{"skinpage", "[this]\n\"rect\"=\"0 0 240 320\"\n[skinlist]\n\"widget\"=\"listbox\"\n"
                           "\"rect\"=\"0 0 240 200\"\n\"datasource\"=\"held\"\n[applyskin]\n\"widget\"=\"button\"\n"}});
        BindUIHandlers(m_root, UIPass::kBase);
        BindUIHandlers(m_root, UIPass::kFull);
        m_page = m_root->ShowDialog(W(u"skinpage"), true);
        // The page opens with an empty list; the rows and the current skin come from this handler.
        Run(u"PopulateSkinList");
    }
    void Run(const char16_t* handler) {
        UIFunction f = m_root->GetUIFunction(W(handler));
        // An unknown name ends Run only, so the calling test goes on and its later checks fail as
        // well.
        ASSERT_NE(f, nullptr);
        f(m_page, m_page);
    }
    // Looked up at each use rather than kept, because ShowPage replaces the page.
    QorWidget* List() { return m_page->FindChild(W(u"skinlist"), true); }
    std::vector<std::string> Rows() {
        std::vector<std::string> rows;
        for (int32_t i = 0; i < List()->GetRowCount(); ++i)
            rows.push_back(Narrow(List()->GetRowText(i)));
        return rows;
    }
    std::string Chosen() { return Narrow(List()->GetRowText(List()->GetSelectedIndex())); }
    bool ApplyDisabled() { return m_page->FindChild(W(u"applyskin"), true)->TestState(WidgetState::kDisabled, false); }
    // Returns the setting as it was written, with its case and separators: a value set with
    // backslashes comes back with backslashes.
    std::string Dir(const char* key) {
        CWideString out;
        GetConfigStore()->GetDirectoryString(key, out, false);
        return Narrow(out);
    }

    QorWidget* m_page = nullptr;
};

// With no "skins" folder at all the list still has its default row, which is selected, and the
// button is disabled since there is nothing to change to.
TEST_F(SkinPagesTest, WithoutSkinsOnlyTheDefaultIsListedAndNothingCanBeApplied) {
    ShowPage();
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Default"}));
    EXPECT_EQ(Chosen(), "Default");
    EXPECT_TRUE(ApplyDisabled());
}

TEST_F(SkinPagesTest, FoldersAreSkinsButHiddenOnesAndFilesAreNot) {
    m_dir.Write("addon/skins/Night/skin/sdout.png", "x");
    m_dir.Write("addon/skins/.hidden/skin/keep", "");
    m_dir.Write("addon/skins/Fake", "a file named like a skin");
    m_dir.Write("addon/skins/Empty/keep", "");
    // Removing the only file leaves the folder itself, which is the case wanted here: a skin
    // folder with nothing in it.
    std::filesystem::remove(m_dir.File("addon/skins/Empty/keep"));
    ShowPage();
    std::vector<std::string> rows = Rows();
    // Directory order is up to the file system, so the names are sorted before the comparison. The
    // first row is left out of the sort, which also checks that "Default" stays on top.
    std::sort(rows.begin() + 1, rows.end());
    EXPECT_EQ(rows, (std::vector<std::string>{"Default", "Empty", "Night"})) << "an empty folder is listed: a folder is a skin";
    EXPECT_EQ(Chosen(), "Default");
    // The button depends on there being another skin to choose, not on the selected row: "Default"
    // is still selected here.
    EXPECT_FALSE(ApplyDisabled());
    // The current skin is found in the images folder whatever the case and separators.
    Config_SetUserString("Directories", "SkinDir", "\\addon\\skins\\NIGHT\\skin\\");
    ShowPage();
    EXPECT_EQ(Chosen(), "Night");
    // Applying the empty one writes nothing: it has no "skin" folder.
    List()->SelectRowByText(W(u"Empty"));
    Run(u"ApplySkin");
    // Still the odd case and backslashes set above, which shows that the setting was not rewritten
    // even in a tidier form.
    EXPECT_EQ(Dir("SkinDir"), "\\addon\\skins\\NIGHT\\skin\\");
}

TEST_F(SkinPagesTest, ASkinNameWithSpacesIsAFolderLikeAnyOther) {
    m_dir.Write("addon/skins/Dark Blue/skin/tile.png", "x");
    ShowPage();
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Default", "Dark Blue"}));
    List()->SelectRowByText(W(u"Dark Blue"));
    Run(u"ApplySkin");
    // The space goes into the path as it is, neither quoted nor escaped.
    EXPECT_EQ(Dir("SkinDir"), "/addon/skins/Dark Blue/skin/");
}

TEST_F(SkinPagesTest, ApplyingWritesOnlyTheFoldersThatExist) {
    // Night has a "skin" folder and no folder for documents, so applying it may change the first
    // setting and must leave the second.
    m_dir.Write("addon/skins/Night/skin/sdout.png", "x");
    ShowPage();
    List()->SelectRowByText(W(u"Night"));
    Run(u"ApplySkin");
    EXPECT_EQ(Dir("SkinDir"), "/addon/skins/Night/skin/");
    EXPECT_EQ(Dir("UIConfigDir"), "/trovela/uiconfig/") << "a skin without documents keeps the current ones";
    // The runtime folder ("/") has no skin folder: "Default" changes nothing.
    ShowPage();
    List()->SelectRowByText(W(u"Default"));
    Run(u"ApplySkin");
    EXPECT_EQ(Dir("SkinDir"), "/addon/skins/Night/skin/");
    // Creates the runtime folder's own "skin" folder. The same three steps that changed nothing a
    // moment ago now write "/skin/".
    m_dir.Write("skin/keep", "");
    ShowPage();
    List()->SelectRowByText(W(u"Default"));
    Run(u"ApplySkin");
    EXPECT_EQ(Dir("SkinDir"), "/skin/");
}

TEST_F(SkinPagesTest, TheProjectsNightSkinInstallsAsAnAddOnAndApplies) {
    content::InstallReport report;
    // The installer takes its target from the configuration store, so the files land in the
    // temporary add-on folder named in SetUp.
    ASSERT_EQ(content::InstallAddons(TROVELA_SOURCE_DIR "/content", *GetConfigStore(), &report), content::kInstallOk)
        << report.problem;
    EXPECT_GE(report.addonFiles, 1);
    ShowPage();
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Default", "Night"}));
    List()->SelectRowByText(W(u"Night"));
    Run(u"ApplySkin");
    EXPECT_EQ(Dir("SkinDir"), "/addon/skins/Night/skin/");
    // A PNG file starts with the byte 0x89 and then the letters "PNG", so the three characters
    // after the first show that a real picture was copied.
    EXPECT_EQ(m_dir.Read("addon/skins/Night/skin/splash.png").substr(1, 3), "PNG");
}

} // namespace
