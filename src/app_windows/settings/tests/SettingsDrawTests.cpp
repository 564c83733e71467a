// The settings menu and the routing, units and orientation pages of the project's own documents drawn on
// an 800 x 480 screen (base-layout lengths doubled): every entry and row inside the screen, each picture
// in the gallery; and the orientation choice on a real surface manager, which tells a change of layout by
// event 38 only when the layout turns.
#include <gtest/gtest.h>

#include <string>

#include "StyleSheetText.h"
#include "app/DataSourceMgr.h"
#include "app/UIHandlers.h"
#include "app/WizMgr.h"
#include "app_windows/destinations/PlaceSources.h"
#include "app_windows/settings/DataRegionPages.h"
#include "app_windows/settings/MainMenu.h"
#include "app_windows/settings/UIHandlerRegistry.h"
#include "app_windows/settings/tests/BoundSettingsRoot.h"
#include "app_windows/settings/tests/SketchedDataSets.h"
#include "config/ConfigStore.h"
#include "config/DataSetInfo.h"
#include "dqorutil/CEventBus.h"
#include "grfxengine/GrfxEngineModule.h"
#include "grfxengine/ImageCache.h"
#include "testsupport/Gallery.h"
#include "widgets/QorGrid.h"
#include "widgets/UIDataSource.h"
#include "widgets/WidgetMotion.h"
#include "widgets/tests/DrawnRootFixture.h"
#include "widgets/tests/KeyboardFixture.h"

namespace {

using namespace uitest;

constexpr int32_t kScreenW = 800;
constexpr int32_t kScreenH = 480;
constexpr int32_t kWideClass = 8;
constexpr int32_t kDoubleScale = 128;
constexpr uint32_t kDisplayLayoutChanged = 38;
constexpr uint32_t kRegionListEvent = 90;
constexpr int32_t kDropButton = 56;

// Fixed answers keep the menu the same on every run. The count of three menu pages expected below
// depends on them and on the two user settings the fixture writes, so changing an answer here can
// change that count. HasPoiCategory ignores both of its arguments.
class NoMapData final : public MenuFacts {
public:
    int32_t MapDataVendor() override { return 3; }
    bool HasPoiCategory(uint16_t, int32_t) override { return true; }
    int32_t ProgramLanguage() override { return 0; }
    int32_t DataRegion() override { return 4; }
    bool TimeZonesUnsupported() override { return true; }
};

// The installed data sets the region list shows, when a test installs some.
DataSetInfo* g_dataSets = nullptr;
// A plain function, because the list source and the page hooks both take a function's address. It
// reads the pointer at each call, so a test can install its data sets after the fixture is built,
// and it gives null when there are none.
DataSetInfo* DataSets() {
    return g_dataSets;
}

// The bus callback hands its answer back through the payload's result field; the return value is 0
// on every path. The region list is made only while a test has data sets installed, so otherwise a
// request for RegionDataDS gets the list of declared rows like any other name.
int32_t AnswerSourceRequest(uint32_t, CEventPayload* payload) {
    auto* request = static_cast<DataSourceRequest*>(payload);
    if (request == nullptr) return 0;
    if (g_dataSets != nullptr && request->name.EqualsText(u"RegionDataDS")) {
        // As the program's list factory makes it: no scan of its own.
        request->result = HeapNew<DataSetDS>(kRegionListEvent, false);
        return 0;
    }
    // The program's list of declared rows, which gives each row's button its text.
    request->result = HeapNew<ItemListDataSource>(HeldRowsSource::kNoModuleEvent);
    return 0;
}

// Kept outside the fixture because the bus calls a plain function. It carries over from test to
// test, so a test that counts sets it to zero first.
int g_layoutChanges = 0;
int32_t CountLayoutChange(uint32_t, CEventPayload*) {
    ++g_layoutChanges;
    return 0;
}

// The constructor prepares what pages need before any root exists: scale, data sources, menu
// facts, compiled style sheet, pictures, display and settings. A test then adds its own settings
// or hooks, calls Documents to build the root, and shows pages on it.
class SettingsDrawTest : public DrawnRootTest {
protected:
    SettingsDrawTest() : DrawnRootTest(kScreenW, kScreenH) {
        m_graphics.SetLayoutClass(kWideClass);
        m_graphics.SetScale(kDoubleScale);
        const uint32_t request = kEventDataSourceRequest;
        GetEventBus()->AddCallback(&AnswerSourceRequest, &request, 1);
        SetMenuFacts(&m_facts);
        std::string sheet, error;
        // The binary sheet is compiled from the text source on each run, so the pages are drawn
        // with the current styles. EXPECT is used because the ASSERT macros return from the
        // function, which a constructor does not allow.
        EXPECT_TRUE(stylesheet::Compile(ReadSourceFile("content/styles/guistyles.txt"), &sheet, &error))
            << error;
        m_dir.Write("skin/guistyles.stb", sheet);
        // The map-style page's pictures of the two shipped sheets.
        for (const char* picture : {"map_style_international.png", "map_style_autumn.png", "dropdown_button.png"})
            m_dir.Write(std::string("skin/") + picture,
                        ReadSourceFile(std::string("content/skin/") + picture));
        // This reference is held while the display is open. The destructor gives it back after
        // CloseDisplay.
        GrfxEngineModule::Instance().AddRef();
        EXPECT_EQ(GetSurfaceMgr()->OpenDisplay(m_moduleWindow.handle, nullptr, 0), 0);
        // With 0 here the menu takes its short form and loses entries; with AllowDataDownload at 0
        // it loses the data region entry. Both would alter the pages drawn.
        Config_SetUserInt("User Settings", "ShowAllSettings", 1);
        Config_SetUserInt("User Settings", "AllowDataDownload", 1);
    }
    // The root goes first, while the binding table, image cache, display and menu facts that its
    // widgets may still use exist. The cache is emptied before the display closes.
    ~SettingsDrawTest() override {
        DeleteRoot();
        DestroySettingBindingTable();
        SetSettingBindingRegistrar(nullptr);
        if (ImageCache* cache = GetImageCache()) cache->Clear();
        GetSurfaceMgr()->CloseDisplay();
        GrfxEngineModule::Instance().Release();
        WizMgr::DeleteInstance();
        // The registered facts are a member of this fixture, which dies right after this body, so
        // the global pointer is taken back here.
        SetMenuFacts(nullptr);
        GetEventBus()->RemoveCallback(&AnswerSourceRequest);
    }
    // Call this after the test's own hooks, image sizes and data sets are in place. A page that a
    // test wants to show must be named in this list, along with the shared documents that follow
    // the pages.
    void Documents() {
        std::vector<packwriter::Entry> documents;
        for (const char* name :
             {"menu_settings", "settings_routing", "settings_map", "settings_routing_vehicle",
              "settings_routing_avoid_na", "settings_routing_truck_na", "settings_routing_break",
              "settings_routing_roads", "settings_routing_speeds", "setup_units", "settings_orientation",
              "settings_mapstyles", "settings_skin", "settings_dataregion", "guidata", "ui_ds", "styles_datasource", "wizmgr",
              "guimain"})
            documents.push_back({name, ReadSourceFile(std::string("content/ui/") + name + ".cfg")});
        documents.push_back({"error", "[this]\n"});
        WritePack(documents);
        Manager();
        ImageCache* cache = GetImageCache();
        ASSERT_NE(cache, nullptr);
        cache->ResetImageDirectories();
        cache->SetDisplayClass();
        m_root = HeapNew<settingstest::BoundSettingsRoot>(&m_mgr);
        m_root->Initialize();
        BindUIHandlers(m_root, UIPass::kBase);
        BindUIHandlers(m_root, UIPass::kFull);
    }
    // Draws the page as shown, checks every shown widget lies on the screen and writes the picture.
    void Draw(QorWidget* page, const std::string& picture) {
        m_root->SetForceRepaint(true);
        m_root->UpdateScreen();
        testsupport::WriteGalleryRgb565(picture, Pixels(), kScreenW, kScreenH);
        const ShortRect screen{0, 0, int16_t(kScreenW), int16_t(kScreenH)};
        CheckInside(page, screen, picture);
    }
    // Checks the descendants of the widget, not the widget itself. A hidden child is skipped with
    // its whole subtree, and so are the cells of a grid, though the grid is checked as its
    // parent's child. EXPECT lets one run report every widget that sticks out.
    void CheckInside(QorWidget* widget, const ShortRect& screen, const std::string& picture) {
        for (uint32_t i = 0; i < widget->GetChildCount(); ++i) {
            QorWidget* child = widget->Child(i);
            if (child == nullptr || !child->TestState(WidgetState::kVisible, true)) continue;
            // Cells of a menu's other pages lie beside the screen until the page turns.
            if (widget->Kind() == WidgetKind::kGrid) continue;
            const ShortRect r = child->GetAbsoluteRect();
            // Touching the edge is allowed: a right side of 800 passes on this screen and 801
            // fails.
            EXPECT_TRUE(r.left >= screen.left && r.top >= screen.top && r.right <= screen.right &&
                        r.bottom <= screen.bottom)
                << Narrow(child->Name()) << " leaves the screen in " << picture;
            CheckInside(child, screen, picture);
        }
    }
    NoMapData m_facts;
    // As a member it exists before the constructor's body opens the display on its handle, and it
    // outlives the CloseDisplay in the destructor's body.
    mgrtest::TestWindow m_moduleWindow{kScreenW, kScreenH};
};

TEST_F(SettingsDrawTest, TheMenusAndThePagesDrawOnTheScreen) {
    Documents();
    QorWidget* menu = m_root->ShowDialog(W(u"menu_settings"), true);
    ASSERT_NE(menu, nullptr);
    Draw(menu, "settings_menu_settings.png");
    auto* grid = static_cast<QorGrid*>(menu->FindChild(W(u"mainmenu"), true));
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->PageCount(), 3);
    // Moves by exactly one page width. Ending the motion by hand and then calling the page handler
    // brings the menu to its second page without waiting for an animation.
    grid->ScrollContentBy(grid->PageRect().right - grid->PageRect().left, 0, StepWhole);
    grid->OnMotionFinished();
    m_root->GetUIFunction(W(u"UpdateMenuPage"))(menu, menu);
    Draw(menu, "settings_menu_settings_page2.png");
    // The data region page is not in this list because it needs installed data sets; it has its
    // own test below. Each page opens over the menu, which stays open throughout.
    for (const char16_t* name :
         {u"settings_routing", u"settings_map", u"settings_routing_vehicle", u"settings_routing_avoid_na",
          u"settings_routing_truck_na", u"settings_routing_break", u"settings_routing_roads",
          u"settings_routing_speeds", u"setup_units", u"settings_orientation", u"settings_mapstyles",
          u"settings_skin"}) {
        QorWidget* page = m_root->ShowDialog(W(name), true);
        ASSERT_NE(page, nullptr);
        Draw(page, Narrow(W(name)) + ".png");
        m_root->CloseDialog(page, 1, 1);
    }
}

TEST_F(SettingsDrawTest, ChoosingTheOrientationInForceWritesItAndTellsNoLayoutChange) {
    Documents();
    const uint32_t id = kDisplayLayoutChanged;
    GetEventBus()->AddCallback(&CountLayoutChange, &id, 1);
    g_layoutChanges = 0;
    Config_SetUserInt("Graphics", "ForceOrientation", 2);
    QorWidget* page = m_root->ShowDialog(W(u"settings_orientation"), true);
    ASSERT_NE(page, nullptr);
    QorWidget* list = page->FindChild(W(u"orientation_radio"), true);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetSelectedValue(), 2);
    // A value the page did not load. The list still holds 2, so finding 2 in the store afterwards
    // proves that the handler wrote it, and not that the old value was left alone.
    Config_SetUserInt("Graphics", "ForceOrientation", 9);
    m_root->GetUIFunction(W(u"SetScreenOrientation"))(nullptr, page);
    EXPECT_EQ(GetConfigStore()->GetInt("Graphics", "ForceOrientation"), 2) << "written again";
    EXPECT_EQ(g_layoutChanges, 0) << "the wide screen stays landscape";
    GetEventBus()->RemoveCallback(&CountLayoutChange);
}

TEST_F(SettingsDrawTest, TheDataRegionPageShowsTheActiveOfTwoDataSets) {
    DataSetInfo dataSets;
    // The wrapper ends this test if an ASSERT inside the helper fails; without it the helper would
    // return early and the test would go on.
    ASSERT_NO_FATAL_FAILURE(settingstest::InstallSketchedDataSets(m_dir.File("maps"), {"b", "a"}));
    // From here to the end of the test, global pointers refer to locals of this function. They are
    // cleared in the last lines, after the page that uses them has closed.
    g_dataSets = &dataSets;
    DataSetDS::SetInfoSource(&DataSets);
    DataRegionHooks hooks;
    hooks.dataSets = &DataSets;
    SetDataRegionHooks(&hooks);
    // The shipped drop button at the doubled scale (the drawing root measures pictures through its own
    // table).
    m_graphics.SetImageSize("dropdown_button", kDropButton, kDropButton);
    Documents();
    QorWidget* page = m_root->ShowDialog(W(u"settings_dataregion"), true);
    ASSERT_NE(page, nullptr);
    QorWidget* drop = page->FindChild(W(u"DataRegionDrop"), true);
    ASSERT_NE(drop, nullptr);
    EXPECT_EQ(drop->GetRowCount(), 2);
    // The sets are handed over as b, a, yet the active b is expected in the second row, so the row
    // order is not the order of installation.
    EXPECT_EQ(drop->GetSelectedIndex(), 1) << "the active data set, EU\\b";
    EXPECT_TRUE(page->FindChild(W(u"deleteregion"), true)->TestState(WidgetState::kDisabled, false));
    Draw(page, "settings_dataregion.png");
    m_root->CloseDialog(page, 1, 1);
    SetDataRegionHooks(nullptr);
    DataSetDS::SetInfoSource(nullptr);
    g_dataSets = nullptr;
}

} // namespace
