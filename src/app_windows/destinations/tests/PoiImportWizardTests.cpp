// The POI import wizard over the program's documents (content/ui): place files waiting in the save
// folder, the wizard "POIIntegration" run once for each (the modal runs answered by the test as the
// driver), the status page's import on the POI engine's update thread, the automatic paths, and what
// stays on the device afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "PoiFixtures.h"
#include "PoiManageFixtures.h"
#include "app/AppEventHandler.h"
#include "app/DataSourceMgr.h"
#include "app/UIHandlers.h"
#include "app/UiStartUp.h"
#include "app/WizMgr.h"
#include "app/tests/AppFixture.h"
#include "app_widgets/AppWidgets.h"
#include "app_windows/destinations/DataSourceFactory.h"
#include "app_windows/destinations/FavoriteScreens.h"
#include "app_windows/destinations/PoiImportWizard.h"
#include "app_windows/destinations/PoiListSources.h"
#include "app_windows/destinations/PoiManage.h"
#include "app_windows/driving/AppNotifications.h"
#include "app_windows/settings/UIHandlerRegistry.h"
#include "config/ConfigStore.h"
#include "dqorutil/CHeap.h"

namespace {

using uitest::Narrow;
using uitest::W;

std::string ReadContent(const std::string& name) {
    std::ifstream in(std::string(TROVELA_SOURCE_DIR) + "/content/ui/" + name + ".cfg");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each modal run is the driver at one wizard: the test's script with the run's number.
class ModalRoot final : public GuiRoot {
public:
    using GuiRoot::GuiRoot;
    int32_t RunModal(QorWidget* label) override {
        m_ended = -1;
        label->SetState(WidgetState::kModal, true);
        if (script) script(runs++);
        return m_ended;
    }
    void EndModal(QorWidget*, int32_t value) override { m_ended = value; }
    std::function<void(int)> script;
    int runs = 0;

private:
    int32_t m_ended = -1;
};

class ReadyDataSet final : public StartUpEntries {
public:
    bool DataSetReady() override { return true; }
};

POISet* MakeFolderSet(const CWideString& name, int32_t id, const CWideString&, POISetManager* manager) {
    return HeapNew<poiscreens::PlacesSet>(manager, id, 2, kPOISetKindMain, name.GetNarrowText());
}

class PoiImportWizardTest : public apptest::AppTest {
protected:
    GuiRoot* MakeRoot() override { return m_modal = HeapNew<ModalRoot>(nullptr); }
    void SetUp() override {
        SetConfigStoreInstance(m_store.get());
        platform::fs::SetDeviceRoot(m_dir.Path());
        std::vector<packwriter::Entry> documents;
        for (const char* name :
             {"wizmgr", "guidata", "guimain", "styles_scrollbars", "styles_group", "styles_datasource",
              "keyboard", "ui_ds", "poi_integrate_setname", "poi_integrate_category", "poi_integrate_type",
              "poi_integrate_newcat_name", "poi_integrate_newcat_image", "poi_integrate_newtype_name",
              "poi_integrate_newtype_image", "poi_integrate_options", "poi_integrate_status",
              "poi_regrid_status"})
            documents.push_back({name, ReadContent(name)});
        Root(documents);
        RegisterAppWidgets();
        RegisterListDataSources(GetDataSourceMgr());
        // The lists of declared rows ("static").
        RegisterFavoriteScreens();

        m_manager.SetFolderSetMaker(&MakeFolderSet);
        m_main =
            HeapNew<poiscreens::PlacesSet>(&m_manager, m_manager.TakeSetId(), 1, kPOISetKindMain, "main");
        m_main->AddCategory(kShop, 2, "shop");
        m_manager.RegisterSet(m_main);
        PoiSearchSessionSources sources;
        sources.manager = &m_manager;
        m_session = std::make_unique<PoiSearchSession>(sources);
        PoiLists_SetSession(m_session.get());
        RegisterPoiManageScreens();
        BindUIHandlers(m_root, UIPass::kBase);
        BindUIHandlers(m_root, UIPass::kFull);
        RegisterAppEventHandler();
        SetStartUpEntries(&m_entries);
    }
    void TearDown() override {
        while (m_root->DialogCount() > 0)
            m_root->CloseDialog(m_root->DialogAt(m_root->DialogCount() - 1), 1, 0);
        m_manager.WaitForUpdateThread();
        SetStartUpEntries(nullptr);
        RemoveAppEventHandler();
        SetPlaceImportRows(nullptr, nullptr);
        SetPoiStartCheck(nullptr);
        PoiLists_SetSession(nullptr);
        m_session.reset();
        WizMgr::DeleteInstance();
        DestroySettingBindingTable();
        DeleteDataSourceMgr();
        HeapDelete(m_root);
        m_root = nullptr;
        // The fixture's skin has no progress bar images; the status page's bar says so.
        for (const std::string& text : m_errors.Take())
            if (text.find("progress bar images") == std::string::npos &&
                text.find("\\Progress]") == std::string::npos)
                ADD_FAILURE() << "unexpected configuration report: " << text;
        AppTest::TearDown();
    }

    // The save folder the fixture's settings give, on the device.
    std::filesystem::path SaveFolder() const {
        CWideString save;
        GetConfigStore()->GetDirectoryString("LRSaveDir", save, false);
        std::string relative = save.GetNarrowText();
        for (char& c : relative)
            if (c == '\\') c = '/';
        const std::filesystem::path folder = std::filesystem::path(m_dir.Path()) / relative;
        std::filesystem::create_directories(folder);
        return folder;
    }
    void Put(const std::string& file) const {
        std::ofstream(SaveFolder() / file) << "name,lat,lon\nKiosque,43.7358,7.4241\n";
    }
    bool Exists(const std::string& file) const { return std::filesystem::exists(SaveFolder() / file); }
    std::string TopName() {
        QorWidget* top = m_root->GetTopDialog(true);
        return top != nullptr ? Narrow(top->Name()) : "";
    }
    QorWidget* Widget(const char16_t* name) {
        QorWidget* top = m_root->GetTopDialog(true);
        return top != nullptr ? top->FindChild(W(name), true) : nullptr;
    }
    int32_t Run(const char16_t* name) {
        UIFunction f = m_root->GetUIFunction(W(name));
        EXPECT_NE(f, nullptr) << Narrow(W(name));
        return f != nullptr ? f(nullptr, m_root->GetTopDialog(true)) : 0;
    }
    // The status page: its import waited for, then what notification 74 does.
    void FinishImport() {
        ASSERT_EQ(TopName(), "poi_integrate_status");
        m_manager.WaitForUpdateThread();
        PoiImportStepDone();
    }
    // The driver names the set, takes the shop category, no cameras, and waits for the import.
    void Import(const char* name) {
        ASSERT_EQ(TopName(), "poi_integrate_setname");
        m_proposed.push_back(Narrow(Widget(u"SetNameText")->Text()));
        if (name) Widget(u"SetNameText")->SetText(poiscreens::Text(name));
        Run(u"POIIntNewSetNext");
        ASSERT_EQ(TopName(), "poi_integrate_category");
        QorWidget* list = Widget(u"category_list");
        ASSERT_NE(list, nullptr);
        const int32_t row = list->FindRowByValue(kShop);
        ASSERT_GE(row, 0);
        list->DataSource()->Select(row);
        Run(u"POIIntCatListNextClicked");
        ASSERT_EQ(TopName(), "poi_integrate_options");
        Run(u"POIIntOptionsNext");
        FinishImport();
    }
    int32_t SetNamed(const char* name) {
        m_manager.Lock().LockShared();
        const int32_t id = m_manager.FindSetIdByDisplayName(poiscreens::Text(name));
        m_manager.Lock().Unlock();
        return id;
    }

    static constexpr uint16_t kShop = 20;
    ModalRoot* m_modal = nullptr;
    POISetManager m_manager;
    poiscreens::PlacesSet* m_main = nullptr;
    std::unique_ptr<PoiSearchSession> m_session;
    ReadyDataSet m_entries;
    std::vector<std::string> m_proposed;
};

// Each case is a suite of its own, so that each runs in a process of its own as CI runs suites: one
// after another in one process the later cases found no file to import (what the first one leaves
// behind was not found).
class PoiImportWizardThreeFilesTest : public PoiImportWizardTest {};
class PoiImportWizardEarlierSetTest : public PoiImportWizardTest {};
class PoiImportWizardCameraTest : public PoiImportWizardTest {};
class PoiImportWizardSetNameTest : public PoiImportWizardTest {};
class PoiImportWizardNewCategoryTest : public PoiImportWizardTest {};

TEST_F(PoiImportWizardThreeFilesTest, ConcurrentThreeFilesThreeRunsTheCancelledFileStays) {
    Put("a.csv");
    Put("b.csv");
    Put("c.csv");
    m_modal->script = [this](int run) {
        if (run == 1) {
            ASSERT_EQ(TopName(), "poi_integrate_setname");
            Run(u"WizMgrCancel");
            return;
        }
        Import(nullptr);
    };
    StartPendingPOIImports();
    EXPECT_EQ(m_modal->runs, 3);
    ASSERT_EQ(m_proposed.size(), 2u);
    // Listing order is the folder's; the cancelled one is whichever came second.
    int stayed = 0;
    for (const char* file : {"a.csv", "b.csv", "c.csv"})
        stayed += Exists(file) ? 1 : 0;
    EXPECT_EQ(stayed, 1);
    for (const std::string& name : m_proposed) {
        EXPECT_GE(SetNamed(name.c_str()), 0) << name;
        EXPECT_FALSE(Exists(name + ".csv")) << name;
    }
}

TEST_F(PoiImportWizardEarlierSetTest, ConcurrentAnEarlierSetsFileNeedsNoPageAndItsCancelKeepsTheSet) {
    auto* earlier =
        HeapNew<poiscreens::PlacesSet>(&m_manager, m_manager.TakeSetId(), 2, kPOISetKindMain, "Kiosks");
    m_manager.RegisterSet(earlier);
    Put("KIOSKS.csv");
    m_modal->script = [this](int) {
        // The set-name page passed over itself: the import runs into the earlier set.
        ASSERT_EQ(TopName(), "poi_integrate_status");
        Run(u"POIIntStatusCancel");
    };
    StartPendingPOIImports();
    EXPECT_EQ(m_modal->runs, 1);
    EXPECT_GE(SetNamed("Kiosks"), 0);
    EXPECT_EQ(poiscreens::g_filesDeleted, 0);
}

TEST_F(PoiImportWizardCameraTest, ConcurrentACameraFileBecomesACameraSetWithoutAPage) {
    Put("safetycam_monaco.csv");
    m_modal->script = [this](int) { FinishImport(); };
    StartPendingPOIImports();
    EXPECT_EQ(m_modal->runs, 1);
    const int32_t id = SetNamed("safetycam_monaco");
    ASSERT_GE(id, 0);
    POISet* set = m_manager.RemoveSet(id);
    ASSERT_NE(set, nullptr);
    POICategoryRef cameras;
    EXPECT_TRUE(set->GetCategoryOrShared(kPOISafetyCameraId, cameras));
    m_manager.AddSet(&set);
}

TEST_F(PoiImportWizardSetNameTest, ASetNameThatCannotNameAFolderKeepsThePage) {
    Put("d.csv");
    std::string after;
    m_modal->script = [&, this](int) {
        Widget(u"SetNameText")->SetText(poiscreens::Text("..\\up"));
        Run(u"POIIntNewSetNext");
        after = TopName();
        Run(u"WizMgrCancel");
    };
    StartPendingPOIImports();
    EXPECT_EQ(after, "poi_integrate_setname");
    EXPECT_TRUE(Exists("d.csv"));
}

TEST_F(PoiImportWizardNewCategoryTest, ConcurrentANewCategoryWithItsTypeFilesTheSet) {
    Put("e.csv");
    std::vector<std::string> pages;
    m_modal->script = [&, this](int) {
        Run(u"POIIntNewSetNext");
        ASSERT_EQ(TopName(), "poi_integrate_category");
        Run(u"POIIntNewCatBtnClicked");
        ASSERT_EQ(TopName(), "poi_integrate_newcat_name");
        Widget(u"CatNameText")->SetText(poiscreens::Text("Kiosks"));
        Run(u"POIIntNewCatNext");
        pages.push_back(TopName());
        Run(u"POIIntNewCatImageNext");
        pages.push_back(TopName());
        Run(u"POIIntOptionsNext");
        FinishImport();
    };
    StartPendingPOIImports();
    EXPECT_EQ(pages, (std::vector<std::string>{"poi_integrate_newcat_image", "poi_integrate_options"}));
    // The category and its one type of the same name, in the set and the manager's tree.
    EXPECT_TRUE(m_manager.HasCategoryNamed(poiscreens::Text("Kiosks")));
    EXPECT_FALSE(Exists("e.csv"));
}

} // namespace
