// The data-region page over a temporary root holding sketched data sets under EU\a and EU\b, with the
// project's page document: which row is chosen and deletable, what switching answers and writes, and
// what deleting removes or refuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app_windows/destinations/PlaceSources.h"
#include "app_windows/settings/DataRegionPages.h"
#include "app_windows/settings/UIHandlerRegistry.h"
#include "app_windows/settings/tests/SketchedDataSets.h"
#include "config/ConfigStore.h"
#include "config/DataSetInfo.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/DQorUtil.h"
#include "widgets/UIDataSource.h"
#include "widgets/tests/GuiRootFixture.h"
#include "widgets/tests/KeyboardFixture.h"

namespace {

using uitest::Narrow;
using uitest::W;

// Width and height registered for the drop-down button's image in the test graphics, so the page
// can be laid out without the real picture.
constexpr int32_t kDropButton = 20;
constexpr uint32_t kRegionListEvent = 90;

// The hooks are plain function pointers and carry no object, so the values they return and the
// calls they record live in these variables. The fixture's constructor resets them for every test.
DataSetInfo* g_info = nullptr;
int32_t g_answer = DataRegionAnswer::kNo;
bool g_started = true;
std::vector<std::string> g_asked;
int g_quits = 0;
int g_deletedEvents = 0;

DataSetInfo* TheInfo() {
    return g_info;
}
// Records the question as "header: text" and returns the answer the test has set beforehand. The
// button set passed first is ignored.
int32_t Answer(int32_t, const CWideString& text, const CWideString& header) {
    g_asked.push_back(Narrow(header) + ": " + Narrow(text));
    return g_answer;
}
// Counts the request to quit, so the test process keeps running and can check how often it was
// made.
void Quit() {
    ++g_quits;
}
bool Started() {
    return g_started;
}
int32_t CountDeleted(uint32_t, CEventPayload*) {
    ++g_deletedEvents;
    return 0;
}
int32_t AnswerSourceRequest(uint32_t, CEventPayload* payload) {
    auto* request = static_cast<DataSourceRequest*>(payload);
    // Only the region list's source is supplied. Requests for other names keep whatever result
    // they came with.
    if (request != nullptr && request->name.EqualsText(u"RegionDataDS"))
        // As the program's list factory makes it: no scan of its own.
        request->result = HeapNew<DataSetDS>(kRegionListEvent, false);
    return 0;
}

class DataRegionPageTest : public uitest::GuiRootTest {
protected:
    // Callbacks, image size and hooks are all in place before ShowPage builds the page, which asks
    // for its data source while it is being made. The address of m_info can be taken here because
    // members are constructed before this body runs.
    DataRegionPageTest() {
        const uint32_t request = kEventDataSourceRequest;
        GetEventBus()->AddCallback(&AnswerSourceRequest, &request, 1);
        const uint32_t deleted = kEventDataRegionDeleted;
        GetEventBus()->AddCallback(&CountDeleted, &deleted, 1);
        m_graphics.SetImageSize("dropdown_button", kDropButton, kDropButton);
        g_info = &m_info;
        DataSetDS::SetInfoSource(&TheInfo);
        DataRegionHooks hooks;
        hooks.ask = &Answer;
        hooks.quit = &Quit;
        hooks.dataStarted = &Started;
        hooks.dataSets = &TheInfo;
        SetDataRegionHooks(&hooks);
        g_answer = DataRegionAnswer::kNo;
        g_started = true;
        g_asked.clear();
        g_quits = 0;
        g_deletedEvents = 0;
    }
    // The root goes first, while the info source and the hooks its widgets may use are still set.
    // Only then are they withdrawn, so no global pointer to m_info is left when the fixture's
    // members are destroyed.
    ~DataRegionPageTest() override {
        HeapDelete(m_root);
        m_root = nullptr;
        SetDataRegionHooks(nullptr);
        DataSetDS::SetInfoSource(nullptr);
        g_info = nullptr;
        GetEventBus()->RemoveCallback(&CountDeleted);
        GetEventBus()->RemoveCallback(&AnswerSourceRequest);
    }
    // Data sets below the device folder "maps", the first one active.
    void Install(const std::vector<std::string>& subfolders) {
        settingstest::InstallSketchedDataSets(m_dir.File("maps"), subfolders);
    }
    // Data sets must be installed before this is called, since the page reads the list as it
    // opens. The ASSERT lines return from this method only; a failed one does not by itself end
    // the calling test.
    void ShowPage() {
        Root({{"settings_dataregion", uitest::ReadSourceFile("content/ui/settings_dataregion.cfg")},
              {"styles_datasource", uitest::ReadSourceFile("content/ui/styles_datasource.cfg")},
              {"guidata", uitest::ReadSourceFile("content/ui/guidata.cfg")},
              {"guimain", uitest::ReadSourceFile("content/ui/guimain.cfg")}});
        BindUIHandlers(m_root, UIPass::kBase);
        BindUIHandlers(m_root, UIPass::kFull);
        m_page = m_root->ShowDialog(W(u"settings_dataregion"), true);
        ASSERT_NE(m_page, nullptr);
        ASSERT_NE(Drop(), nullptr);
    }
    // Looks the handler up by name, the way a page document refers to it, and calls it with the
    // drop-down as source. The -100 marks a name that is not bound, so it fails any check for a
    // real answer.
    int32_t Run(const char16_t* name) {
        UIFunction function = m_root->GetUIFunction(W(name));
        return function != nullptr ? function(Drop(), m_page) : -100;
    }
    // Looked up anew on each call, because tests replace the page and a kept pointer would then
    // refer to a deleted widget.
    QorWidget* Drop() { return m_page->FindChild(W(u"DataRegionDrop"), true); }
    // Gives null when the row or the child is missing. RowDeleteDisabled uses the result
    // unchecked, so it may be asked only about rows known to exist.
    QorWidget* RowChild(uint32_t row, const char16_t* name) {
        QorWidget* widget = Drop()->DataSource()->GetRowWidget(row);
        return widget != nullptr ? widget->FindChild(W(name), true) : nullptr;
    }
    bool RowDeleteDisabled(uint32_t row) { return RowChild(row, u"delete")->TestState(WidgetState::kDisabled, false); }
    bool PageDeleteDisabled() {
        return m_page->FindChild(W(u"deleteregion"), true)->TestState(WidgetState::kDisabled, false);
    }
    // The active data set is known by this configured folder, so comparing it before and after
    // shows whether a switch was really written.
    std::string GridDir() {
        CWideString out;
        GetConfigStore()->GetDirectoryString("LRGridDir", out, false);
        return Narrow(out);
    }
    bool Installed(const std::string& folder) { return std::filesystem::exists(m_dir.File("maps/EU/" + folder)); }

    // Built before the folders are set: its own start-up search must not settle them.
    DataSetInfo m_info;
    QorWidget* m_page = nullptr;
};

TEST_F(DataRegionPageTest, OneInstalledRegionIsChosenCannotBeDeletedAndSwitchingToItAnswersFive) {
    Install({"a"});
    ShowPage();
    ASSERT_EQ(Drop()->GetRowCount(), 1);
    EXPECT_EQ(Drop()->GetSelectedIndex(), 0);
    EXPECT_TRUE(RowDeleteDisabled(0));
    EXPECT_TRUE(PageDeleteDisabled());
    const std::string before = GridDir();
    // The only row is the active one, so the handler answers before it reaches the question:
    // nothing is asked, nobody quits and the folder setting keeps its value.
    EXPECT_EQ(Run(u"SaveDataRegionInfo"), DataRegionAnswer::kAlreadyActive);
    EXPECT_TRUE(g_asked.empty());
    EXPECT_EQ(g_quits, 0);
    EXPECT_EQ(GridDir(), before);
}

TEST_F(DataRegionPageTest, TheActiveRowIsChosenAndTheOtherCanBeDeleted) {
    // The installation order and the row order differ on purpose: b is installed first and so is
    // active, yet the rows come as a, b. The chosen index must therefore be 1, which a page that
    // just picks the first row would miss.
    Install({"b", "a"});
    ShowPage();
    ASSERT_EQ(Drop()->GetRowCount(), 2);
    // Rows in scan order (a, b); b is active.
    EXPECT_EQ(Drop()->GetSelectedIndex(), 1);
    EXPECT_FALSE(RowDeleteDisabled(0));
    EXPECT_TRUE(RowDeleteDisabled(1));
    EXPECT_TRUE(RowChild(1, u"region_text")->TestState(WidgetState::kToggled, false));
    EXPECT_FALSE(RowChild(0, u"region_text")->TestState(WidgetState::kToggled, false));
    EXPECT_TRUE(PageDeleteDisabled());
    // Choosing a row moves the toggled mark from b to a. The page's delete button becomes usable
    // because a is not the active data set.
    Drop()->DataSource()->Select(0);
    EXPECT_TRUE(RowChild(0, u"region_text")->TestState(WidgetState::kToggled, false));
    EXPECT_FALSE(RowChild(1, u"region_text")->TestState(WidgetState::kToggled, false));
    EXPECT_FALSE(PageDeleteDisabled()) << "the page's button follows the chosen row";
}

TEST_F(DataRegionPageTest, SwitchingToTheOtherRegion) {
    struct Case {
        const char* what;
        bool started;
        int32_t answer;
        int32_t result;
        bool switched;
        size_t questions;
        int quits;
    };
    // In the first case the folder is written although the answer is kNo: without a started Data
    // module no question is asked and no restart is needed. Its preset Yes would show up as a
    // result if the question were asked after all.
    const Case cases[] = {
        {"before the Data module starts", false, DataRegionAnswer::kYes, DataRegionAnswer::kNo, true, 0, 0},
        {"Yes", true, DataRegionAnswer::kYes, DataRegionAnswer::kYes, true, 1, 1},
        {"No", true, DataRegionAnswer::kNo, DataRegionAnswer::kNo, false, 1, 0},
    };
    Install({"a", "b"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The first two cases end with b active, so every case first puts the setting back to a.
        // Otherwise row 1 would already be the active one and no switch would take place.
        ASSERT_EQ(Config_SetRegionDirectories("EU", "a"), 1);
        // The old page and root are removed so that ShowPage builds new ones, whose chosen row is
        // read from the folder just reset.
        HeapDelete(m_root);
        m_root = nullptr;
        m_manager.reset();
        ShowPage();
        g_started = c.started;
        g_answer = c.answer;
        g_asked.clear();
        g_quits = 0;
        // Row 1 is b, since the rows come in scan order.
        Drop()->DataSource()->Select(1);
        EXPECT_EQ(Run(u"SaveDataRegionInfo"), c.result);
        ASSERT_EQ(g_asked.size(), c.questions);
        if (c.questions > 0)
            EXPECT_EQ(g_asked[0], "Quit Trovela: The navigator must restart to use this map data. Quit now?");
        EXPECT_EQ(g_quits, c.quits);
        EXPECT_EQ(GridDir(), c.switched ? "\\maps\\EU\\b\\data\\" : "\\maps\\EU\\a\\data\\");
    }
}

TEST_F(DataRegionPageTest, DeletingTheInactiveRegionRemovesExactlyItsFolder) {
    Install({"a", "b"});
    // A file that is no part of the data set shows that the folder is removed whole, not only its
    // data subfolder.
    m_dir.Write("maps/EU/b/notes.txt", "kept with the data set");
    ShowPage();
    Drop()->DataSource()->Select(1);
    g_answer = DataRegionAnswer::kNo;
    Run(u"OnClickDataRegionDelete");
    EXPECT_TRUE(Installed("b")) << "No keeps it";
    EXPECT_EQ(g_deletedEvents, 0);
    g_answer = DataRegionAnswer::kYes;
    // The refused attempt has already recorded one question, so the list is emptied to count those
    // of the second attempt alone.
    g_asked.clear();
    Run(u"OnClickDataRegionDelete");
    ASSERT_EQ(g_asked.size(), 1u);
    EXPECT_EQ(g_asked[0], "Trovela: Delete this map data from the device?");
    EXPECT_FALSE(Installed("b"));
    // The limits of the deletion: the neighbouring data set and the parent folder both stay.
    EXPECT_TRUE(Installed("a/data"));
    EXPECT_TRUE(std::filesystem::exists(m_dir.File("maps/EU")));
    EXPECT_EQ(g_deletedEvents, 1);
    ASSERT_EQ(Drop()->GetRowCount(), 1) << "the list is read again";
    EXPECT_EQ(Drop()->GetSelectedIndex(), 0);
    EXPECT_TRUE(RowDeleteDisabled(0));
}

TEST_F(DataRegionPageTest, TheActiveRegionAndFoldersThatAreNoSingleNameAreRefused) {
    Install({"a", "b"});
    // The active folder written with other separators than the records'.
    Config_SetUserString("Directories", "LRGridDir", "/maps/EU/a/data/");
    ShowPage();
    EXPECT_EQ(Drop()->GetSelectedIndex(), 0) << "the active folder is found whatever its separators";
    // The active row is chosen and Yes is preset, so the folder survives only because the handler
    // refuses to delete active data.
    Drop()->DataSource()->Select(0);
    g_answer = DataRegionAnswer::kYes;
    Run(u"OnClickDataRegionDelete");
    EXPECT_TRUE(Installed("a/data"));
    EXPECT_EQ(g_deletedEvents, 0);
    EXPECT_EQ(Drop()->GetRowCount(), 2) << "refused, and the list refreshed";

    struct Case {
        const char* name;
        const char* code;
        const char* dataFolder;
    };
    // A target is accepted only if name and code are each one plain folder name and the data
    // folder lies where they say. For example, name "b" with its data under \maps\EU\a is refused,
    // because deleting by name would hit a different folder than the data's.
    const Case refused[] = {
        {"..", "EU", "\\maps\\EU\\..\\data\\"},
        {".", "EU", "\\maps\\EU\\data\\"},
        {"b\\..\\a", "EU", "\\maps\\EU\\a\\data\\"},
        {"b", "..", "\\maps\\b\\data\\"},
        {"A", "EU", "\\maps\\EU\\A\\data\\"},    // the active folder in other case
        {"EU", "EU", "\\maps\\EU\\data\\"},      // no data there: no folder of it
        {"b", "EU", "\\maps\\EU\\a\\data\\"},    // a name that is not where its data is
    };
    for (const Case& c : refused) {
        RegionRecord record;
        record.name.AssignNarrow(c.name);
        record.code.AssignNarrow(c.code);
        record.dataFolder.AssignNarrow(c.dataFolder);
        std::string target;
        EXPECT_FALSE(DataRegionDeleteTarget(record, &target)) << c.name << " in " << c.code << " gave " << target;
    }
    // The accepted counterpart: letter case and separators may differ from the installed folder's.
    // From "/maps/eu/B/data/" the last part is dropped and the slashes are turned, which gives
    // "\maps\eu\B" in the record's own spelling.
    RegionRecord other;
    other.name.AssignNarrow("B");
    other.code.AssignNarrow("eu");
    other.dataFolder.AssignNarrow("/maps/eu/B/data/");
    std::string target;
    EXPECT_TRUE(DataRegionDeleteTarget(other, &target));
    EXPECT_EQ(target, "\\maps\\eu\\B");
}

} // namespace
