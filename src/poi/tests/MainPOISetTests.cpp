#include "poi/MainPOISet.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "POITestSupport.h"
#include "config/ConfigModule.h"
#include "config/DataSetInfo.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/MessageBoxHandler.h"
#include "poi/POISetManager.h"

namespace {

using poitest::U;
using poitest::W;

std::vector<std::u16string> g_asked;
bool g_hasTexts = true;
int32_t AnswerText(uint32_t, CEventPayload* payload) {
    auto* request = static_cast<TextKeyPayload*>(payload);
    g_asked.push_back(request->key);
    if (g_hasTexts) request->output.Assign(u"Set %s?");
    return 0;
}

class ScriptedBox final : public MessageBoxHandler {
public:
    int Show(const char16_t* text, const char*, uint32_t) override {
        shown.push_back(text);
        return answer;
    }
    void PostQuit(int) override {}
    int answer = 6;
    std::vector<std::u16string> shown;
};

class MainPOISetTest : public poitest::PlacesFixture {
protected:
    void SetUp() override {
        PlacesFixture::SetUp();
        static const uint32_t ids[] = {11};
        GetEventBus()->AddCallback(AnswerText, ids, 1);
        SetMessageBoxHandler(&m_box);
        // The first look for the installed data set writes every data folder, the save folder too, into
        // the settings; it is made here so that the test's own save folder is the one that stays.
        if (DataSetInfo* data = ConfigModule::Instance().GetDataSetInfo()) (void)data->DataState();
        SetText("Directories", "LRSaveDir", "\\save");
        g_asked.clear();
        g_hasTexts = true;
    }
    void TearDown() override {
        SetMessageBoxHandler(nullptr);
        GetEventBus()->RemoveCallback(AnswerText);
        PlacesFixture::TearDown();
    }
    bool Exists(const std::string& name) const { return std::filesystem::exists(m_dir.File(name)); }

    ScriptedBox m_box;
    POISetManager m_manager;
};

TEST_F(MainPOISetTest, ANewSetIsOpenEditableAndHasItsDescriptionOnDisk) {
    POISet* set = CreateMainPOISet(W(u"Shops"), 0, W(u"\\sets\\Shops"), &m_manager);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->State(), kPOISetOpen);
    EXPECT_EQ(set->GetType(), 2);
    EXPECT_EQ(set->IsEditable(), 1);
    EXPECT_TRUE(Exists("sets/Shops/poi.set"));
    EXPECT_TRUE(Exists("sets/Shops/version.dat"));
    EXPECT_TRUE(g_asked.empty());
    POISetInfo probe(kPOISetKindNone, -1);
    probe.SetDirectory(W(u"\\sets\\Shops"));
    ASSERT_TRUE(probe.ReadSetFile());
    EXPECT_EQ(probe.kind, kPOISetKindMain);
    HeapDelete(set);
}

TEST_F(MainPOISetTest, LeftOverFilesAskWhetherToDeleteTheSet) {
    struct Case {
        int answer;
        bool deleted;
    };
    for (const Case& c : {Case{6, true}, Case{7, false}}) {
        m_dir.Write("sets/Old/poi.pho", "555");
        m_box.answer = c.answer;
        g_asked.clear();
        POISet* set = CreateMainPOISet(W(u"Old"), 0, W(u"\\sets\\Old"), &m_manager);
        ASSERT_NE(set, nullptr);
        EXPECT_NE(set->State(), kPOISetOpen);
        EXPECT_EQ(g_asked, std::vector<std::u16string>{u"POI_Corrupt"});
        EXPECT_EQ(m_box.shown.back(), u"Set <<Old>>?");
        EXPECT_EQ(Exists("sets/Old"), !c.deleted) << c.answer;
        HeapDelete(set);
        EXPECT_EQ(m_manager.RegisterSet(nullptr), -1);
    }
    // POIs but no cells: corrupt; nothing at all: a set that opens without asking.
    m_dir.Write("sets/Half/poi.inf", std::string(24, '\xFF'));
    g_hasTexts = false;
    g_asked.clear();
    POISet* half = OpenMainPOISet(W(u"Half"), 1, W(u"\\sets\\Half"), &m_manager);
    EXPECT_NE(half->State(), kPOISetOpen);
    EXPECT_EQ(g_asked, std::vector<std::u16string>{u"POI_Corrupt"}) << "asked, but no text: nothing shown";
    HeapDelete(half);
    g_asked.clear();
    std::filesystem::create_directories(m_dir.File("sets/Empty"));
    POISet* empty = OpenMainPOISet(W(u"Empty"), 2, W(u"\\sets\\Empty"), &m_manager);
    EXPECT_EQ(empty->State(), kPOISetOpen);
    EXPECT_TRUE(g_asked.empty());
    HeapDelete(empty);
}

TEST_F(MainPOISetTest, AnActiveOverrideSurvivesSaveCloseAndReopen) {
    POISet* set = CreateMainPOISet(W(u"Mine"), 0, W(u"\\sets\\Mine"), &m_manager);
    POICategoryRef food;
    POICategory::Create(food, 10, 2, W(u"Food"), W(u""), {1, 1}, 1);
    POICategory::Merge(set->Categories(), food);
    set->SetProductName(W(u"P"));
    ASSERT_TRUE(set->IsModified());
    POICategory::SetTypeBits(*POICategory::FindNodeById(set->Categories(), 10), POITypeBits::kAlert, true, false);
    static_cast<MainPOISet*>(set)->SaveCategories();
    ASSERT_TRUE(set->Save(true));
    EXPECT_EQ(set->State(), kPOISetClosed);
    EXPECT_TRUE(Exists("save/poi_Mine.usr"));
    HeapDelete(set);

    POISet* again = OpenMainPOISet(W(u"Mine"), 1, W(u"\\sets\\Mine"), &m_manager);
    ASSERT_EQ(again->State(), kPOISetOpen);
    POICategoryRef* node = POICategory::FindNodeById(again->Categories(), 10);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->Node()->GetEffectiveMask(),
              POITypeBits::kDefaultMask | POITypeBits::kAlert | POITypeBits::kOverrideActive);
    EXPECT_EQ(U(again->GetProductName()), u"P");
    again->SetProductName(W(u"P"));
    EXPECT_FALSE(again->IsModified()) << "the same name again";
    HeapDelete(again);
}

TEST_F(MainPOISetTest, TheScanProbesSubFoldersByWhatTheyHold) {
    POISet* made = CreateMainPOISet(W(u"A"), 0, W(u"\\geo\\A"), &m_manager);
    HeapDelete(made);
    std::filesystem::create_directories(m_dir.File("geo/SVN"));
    std::filesystem::create_directories(m_dir.File("geo/.svn"));
    m_dir.Write("geo/Skipped/skip", "");
    m_dir.Write("geo/Skipped/poi.set", m_dir.Read("geo/A/poi.set"));
    m_dir.Write("geo/poi.gnx", ""); // the scanned folder is a set itself: plain sub-folders are not sets
    std::filesystem::create_directories(m_dir.File("geo/Plain"));
    const int32_t before = m_manager.TakeSetId();
    EXPECT_EQ(m_manager.ScanFolder(W(u"\\geo\\")), 1) << "only A";
    const int32_t after = m_manager.TakeSetId();
    EXPECT_EQ(after - before - 1, 2) << "A and the skipped folder spend ids";
    std::filesystem::remove(m_dir.File("geo/poi.gnx"));
    EXPECT_EQ(m_manager.ProbeSetFolder(W(u"SVN"), W(u"\\geo\\")), after + 1) << "probed: case counts";
}

TEST_F(MainPOISetTest, WithoutInstalledVersionTextsEverySetFits) {
    m_dir.Write("sets/V/version.dat", "Grid Data: A.B.C.D\nData Format: 8\n");
    EXPECT_EQ(CheckPOISetDataVersion(W(u"\\sets\\V\\")), 1);
    EXPECT_EQ(CheckPOISetDataVersion(W(u"\\sets\\Missing\\")), 1);
}

} // namespace
