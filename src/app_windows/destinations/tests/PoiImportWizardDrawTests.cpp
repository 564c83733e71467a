// The POI import wizard's pages drawn with the program's documents, each into the gallery: the set
// name of a waiting file, the category page with its New button, the new category's name and picture
// pages, the type page and the options page with the safety-camera box.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "PoiFixtures.h"
#include "PoiManageFixtures.h"
#include "app/AppEventHandler.h"
#include "app/DataSourceMgr.h"
#include "app/UIHandlers.h"
#include "app/WizMgr.h"
#include "app_widgets/AppWidgets.h"
#include "app_windows/destinations/DataSourceFactory.h"
#include "app_windows/destinations/FavoriteScreens.h"
#include "app_windows/destinations/PoiListSources.h"
#include "app_windows/destinations/PoiManage.h"
#include "app_windows/driving/AppNotifications.h"
#include "app_windows/settings/UIHandlerRegistry.h"
#include "grfxengine/GrfxEngineModule.h"
#include "grfxengine/ImageCache.h"
#include "poi/POIImages.h"
#include "testsupport/Gallery.h"
#include "widgets/tests/DrawnRootFixture.h"

namespace {

using uitest::Narrow;
using uitest::W;

// The program's screen: the 400 x 240 base layout drawn twice its size.
constexpr int32_t kScreenW = 800;
constexpr int32_t kScreenH = 480;
constexpr int32_t kWideClass = 8;
constexpr int32_t kDoubleScale = 128;
// The id of the food category: the parent of the two below it and the session's chosen category.
constexpr uint16_t kFood = 10;

// Read in binary, as it serves pictures as well as documents. A file that cannot be opened gives
// an empty string.
std::string Content(const std::string& relative) {
    std::ifstream in(std::string(TROVELA_SOURCE_DIR) + "/content/" + relative, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class PoiImportDrawTest : public uitest::DrawnRootTest {
protected:
    // The layout class and scale are set here, before SetUp builds the root and shows anything
    // with them.
    PoiImportDrawTest() : DrawnRootTest(kScreenW, kScreenH) {
        m_graphics.SetLayoutClass(kWideClass);
        m_graphics.SetScale(kDoubleScale);
    }
    void SetUp() override {
        // The settings and the device root come first, because the later steps find their files
        // through them.
        SetConfigStoreInstance(m_store.get());
        platform::fs::SetDeviceRoot(m_dir.Path());
        for (const char* picture : {"cat_poi_other_2d.png", "cat_poi_food_2d.png"})
            m_dir.Write(std::string("skin/") + picture, Content(std::string("skin/") + picture));
        // The styles are linked from the program's built folder, while the pictures above are
        // copied from the source content.
        EXPECT_EQ(symlink((std::string(TROVELA_PROGRAM_FOLDER) + "/maps/guistyles.stb").c_str(),
                          m_dir.File("skin/guistyles.stb").c_str()),
                  0);
        // The pack holds a bare error document, the shared documents and the six pages that are
        // drawn.
        std::vector<packwriter::Entry> documents = {{"error", "[this]\n"}};
        for (const char* name :
             {"wizmgr", "guidata", "guimain", "styles_scrollbars", "styles_group", "styles_datasource",
              "keyboard", "ui_ds", "poi_integrate_setname", "poi_integrate_category", "poi_integrate_type",
              "poi_integrate_newcat_name", "poi_integrate_newcat_image", "poi_integrate_options"})
            documents.push_back({name, Content(std::string("ui/") + name + ".cfg")});
        WritePack(documents);
        Manager();
        // This reference is given back by the Release in TearDown.
        GrfxEngineModule::Instance().AddRef();
        // Zero means the display opened. A failed assertion leaves SetUp at once with m_ready
        // still false.
        ASSERT_EQ(GetSurfaceMgr()->OpenDisplay(m_moduleWindow.handle, nullptr, 0), 0);
        ImageCache* cache = GetImageCache();
        ASSERT_NE(cache, nullptr);
        cache->ResetImageDirectories();
        cache->SetDisplayClass();
        // Lets the lists find category pictures. TearDown takes the lookup away again.
        PoiLists_InstallImageLookup();
        SetUIGraphics(nullptr);
        RegisterAppWidgets();
        // The sources must be known by name before a page with a list is shown.
        RegisterListDataSources(GetDataSourceMgr());
        RegisterFavoriteScreens();

        m_main =
            HeapNew<poiscreens::PlacesSet>(&m_manager, m_manager.TakeSetId(), 1, kPOISetKindMain, "main");
        // The parent is added before its children: food under category 2, then bakery and cafe
        // under food.
        m_main->AddCategory(kFood, 2, "food");
        m_main->AddCategory(11, kFood, "bakery");
        m_main->AddCategory(12, kFood, "cafe");
        m_manager.RegisterSet(m_main);
        PoiSearchSessionSources sources;
        sources.manager = &m_manager;
        // The session works on the fixture's manager, and the lists reach it through the pointer
        // set on the next line.
        m_session = std::make_unique<PoiSearchSession>(sources);
        PoiLists_SetSession(m_session.get());
        m_session->category = kFood;
        // The screens register their handlers before the root exists, and BindUIHandlers then
        // attaches the registered ones to it.
        RegisterPoiManageScreens();
        RegisterAppEventHandler();
        m_root = HeapNew<GuiRoot>(&m_mgr);
        m_root->Initialize();
        BindUIHandlers(m_root, UIPass::kBase);
        BindUIHandlers(m_root, UIPass::kFull);
        // Set last, so that TearDown can tell a complete SetUp from one that stopped at an
        // assertion.
        m_ready = true;
    }
    void TearDown() override {
        // After an incomplete SetUp there may be no root or session, and the steps below would use
        // null pointers.
        if (!m_ready) return;
        // Dialogs close from the top down, and the count is read anew each time because closing
        // changes it.
        while (m_root->DialogCount() > 0)
            m_root->CloseDialog(m_root->DialogAt(m_root->DialogCount() - 1), 1, 0);
        RemoveAppEventHandler();
        SetPlaceImportRows(nullptr, nullptr);
        // The lists let go of the session before it is destroyed two lines below.
        PoiLists_SetSession(nullptr);
        POIImages_SetLookup(nullptr);
        m_session.reset();
        WizMgr::DeleteInstance();
        DestroySettingBindingTable();
        DeleteDataSourceMgr();
        DeleteRoot();
        // The cached images are dropped while the display is still open. The display closes next,
        // and the engine module is released after that.
        if (ImageCache* cache = GetImageCache()) cache->Clear();
        GetSurfaceMgr()->CloseDisplay();
        GrfxEngineModule::Instance().Release();
        DrawnRootTest::TearDown();
    }
    // Returns the topmost dialog after opening, which is the page just shown, or null when no
    // dialog is up.
    QorWidget* Show(const char16_t* name) {
        m_root->ShowDialog(W(name), true);
        return m_root->GetTopDialog(true);
    }
    void Draw(const char* gallery) {
        // Forces a full repaint, so the picture holds the whole page and not only the parts that
        // changed since the last one.
        m_root->SetForceRepaint(true);
        m_root->UpdateScreen();
        testsupport::WriteGalleryRgb565(gallery, Pixels(), kScreenW, kScreenH);
    }

    mgrtest::TestWindow m_moduleWindow{kScreenW, kScreenH};
    // Declared before the session so that it is destroyed after it, since the session keeps a
    // pointer to the manager.
    POISetManager m_manager;
    poiscreens::PlacesSet* m_main = nullptr;
    std::unique_ptr<PoiSearchSession> m_session;
    bool m_ready = false;
};

TEST_F(PoiImportDrawTest, TheWizardsPages) {
    // Each page is opened directly, without running the wizard. The named widget belongs to that
    // page's own content, so finding it shows that the right document was built.
    const struct {
        const char16_t* page;
        const char* gallery;
        const char16_t* widget;
    } pages[] = {
        {u"poi_integrate_setname", "poi_integrate_setname.png", u"SetNameText"},
        {u"poi_integrate_category", "poi_integrate_category.png", u"category_list"},
        {u"poi_integrate_type", "poi_integrate_type.png", u"Brand"},
        {u"poi_integrate_newcat_name", "poi_integrate_newcat_name.png", u"CatNameText"},
        {u"poi_integrate_newcat_image", "poi_integrate_newcat_image.png", u"ImageList"},
        {u"poi_integrate_options", "poi_integrate_options.png", u"SafetyCameras"},
    };
    for (const auto& p : pages) {
        QorWidget* page = Show(p.page);
        ASSERT_NE(page, nullptr) << p.gallery;
        EXPECT_NE(page->FindChild(W(p.widget), true), nullptr) << p.gallery;
        EXPECT_NE(page->FindChild(W(u"back"), true), nullptr) << p.gallery;
        Draw(p.gallery);
        // Closed before the next page opens, so that no earlier page lies beneath the next picture
        // and the top dialog is the new one.
        m_root->CloseDialog(page, 1, 0);
    }
}

} // namespace
