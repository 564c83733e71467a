// The POI search wizard's pages drawn with the program's documents and skin pictures: the category
// list, the search-location choices and the pharmacies near the Casino, each into the gallery.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "PoiFixtures.h"
#include "app/AppEventHandler.h"
#include "app/DataSourceMgr.h"
#include "app/UIHandlers.h"
#include "app/WizMgr.h"
#include "app_widgets/AppWidgets.h"
#include "app_windows/destinations/DataSourceFactory.h"
#include "app_windows/destinations/PoiListSources.h"
#include "app_windows/destinations/PoiWizard.h"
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
// The fixture's base, the module window and the gallery writer take this same pair of sizes.
// Change them together, or the picture is read with other dimensions than the surface it was drawn
// on.
constexpr int32_t kScreenH = 480;
constexpr int32_t kWideClass = 8;
constexpr int32_t kDoubleScale = 128;

// Degrees times a million: 43739300 is 43.7393 north and 7427700 is 7.4277 east. Returning 1 tells
// the session that a position is there.
int AtTheCasino(int32_t* lat, int32_t* lon, double* course, void*) {
    *lat = 43739300;
    *lon = 7427700;
    *course = 0;
    return 1;
}
bool Always(void*) {
    return true;
}
// Given as routeCalculated, so the session has a fix but no route. The disabled AlongMyRoute
// button in the test rests on this.
bool Never(void*) {
    return false;
}
bool HasLastFix() {
    return true;
}

// Read in binary because the same helper copies PNG pictures as well as documents. A file that
// can't be opened gives an empty string here, so a mistyped name shows up later, as a blank
// picture or a page that doesn't load.
std::string Content(const std::string& relative) {
    std::ifstream in(std::string(TROVELA_SOURCE_DIR) + "/content/" + relative, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class PoiWizardDrawTest : public uitest::DrawnRootTest {
protected:
    PoiWizardDrawTest() : DrawnRootTest(kScreenW, kScreenH) {
        m_graphics.SetLayoutClass(kWideClass);
        m_graphics.SetScale(kDoubleScale);
    }
    // The order matters: the device root and the skin files come first, then the document pack,
    // the display, the registrations, the session and last the root with its handlers. A skip or a
    // failed ASSERT returns from here early, with m_ready still false.
    void SetUp() override {
        poiscreens::MonacoPlaces& monaco = poiscreens::MonacoPlaces::Get();
        SetConfigStoreInstance(m_store.get());
        platform::fs::SetDeviceRoot(m_dir.Path());
        if (!monaco.ready) GTEST_SKIP() << "no imported Monaco extract";
        monaco.LinkInto(m_dir.Path());
        for (const char* picture : {"wait_circle_strip.png", "cat_poi_other_2d.png", "cat_poi_health_2d.png",
                                    "cat_poi_pharmacy_2d.png", "cat_poi_food_2d.png", "cat_poi_car_2d.png"})
            m_dir.Write(std::string("skin/") + picture, Content(std::string("skin/") + picture));
        // The program's GUI sheet: the lists' frames, fills and the buttons, as on the program's screen.
        EXPECT_EQ(symlink((std::string(TROVELA_PROGRAM_FOLDER) + "/maps/guistyles.stb").c_str(),
                          m_dir.File("skin/guistyles.stb").c_str()),
                  0);
        std::vector<packwriter::Entry> documents = {{"error", "[this]\n"}};
        for (const char* name : {"wizmgr", "guidata", "guimain", "styles_scrollbars", "styles_group",
                                 "poi_category", "poi_search_location", "poi_results", "poi_brand"})
            documents.push_back({name, Content(std::string("ui/") + name + ".cfg")});
        WritePack(documents);
        Manager();
        GrfxEngineModule::Instance().AddRef();
        ASSERT_EQ(GetSurfaceMgr()->OpenDisplay(m_moduleWindow.handle, nullptr, 0), 0);
        ImageCache* cache = GetImageCache();
        ASSERT_NE(cache, nullptr);
        cache->ResetImageDirectories();
        cache->SetDisplayClass();
        PoiLists_InstallImageLookup();
        // The rows' icons are measured by the engine's image cache, as in the program.
        SetUIGraphics(nullptr);
        RegisterAppWidgets();
        RegisterListDataSources(GetDataSourceMgr());
        RegisterPoiScreens();
        RegisterAppEventHandler();
        PoiWiz_SetLastFixTest(&HasLastFix);
        // collectRouteCells stays unset, since this test makes no search along a route.
        PoiSearchSessionSources sources;
        sources.manager = monaco.manager;
        sources.geo = monaco.places;
        sources.getPosition = AtTheCasino;
        sources.hasFix = Always;
        sources.routeCalculated = Never;
        m_session = std::make_unique<PoiSearchSession>(sources);
        // The lists get a bare pointer while the fixture keeps ownership, so TearDown takes it
        // back before it destroys the session.
        PoiLists_SetSession(m_session.get());
        m_root = HeapNew<GuiRoot>(&m_mgr);
        m_root->Initialize();
        BindUIHandlers(m_root, UIPass::kBase);
        BindUIHandlers(m_root, UIPass::kFull);
        // Set as the last step, because gtest runs TearDown after a skipped or failed SetUp too,
        // and there m_root and m_session would still be null.
        m_ready = true;
    }
    void TearDown() override {
        if (!m_ready) return;
        while (m_root->DialogCount() > 0)
            m_root->CloseDialog(m_root->DialogAt(m_root->DialogCount() - 1), 1, 0);
        // The search runs on its own thread and uses the session, so it has to end before the
        // pointers are cleared and the session is destroyed.
        m_session->SearchObject()->Wait();
        RemoveAppEventHandler();
        PoiWiz_SetLastFixTest(nullptr);
        PoiLists_SetSession(nullptr);
        POIImages_SetLookup(nullptr);
        m_session.reset();
        WizMgr::DeleteInstance();
        DestroySettingBindingTable();
        DeleteDataSourceMgr();
        DeleteRoot();
        if (ImageCache* cache = GetImageCache()) cache->Clear();
        GetSurfaceMgr()->CloseDisplay();
        // Gives back the reference SetUp took with AddRef, after the image cache is emptied and
        // the display closed.
        GrfxEngineModule::Instance().Release();
        DrawnRootTest::TearDown();
    }
    QorWidget* Top() { return m_root->GetTopDialog(false); }
    void Draw(const char* gallery) {
        m_root->SetForceRepaint(true);
        m_root->UpdateScreen();
        testsupport::WriteGalleryRgb565(gallery, Pixels(), kScreenW, kScreenH);
    }

    // OpenDisplay received this window's handle. As a member it lives until the fixture is
    // destroyed, so it is still there when TearDown closes the display.
    mgrtest::TestWindow m_moduleWindow{kScreenW, kScreenH};
    std::unique_ptr<PoiSearchSession> m_session;
    bool m_ready = false;
};

TEST_F(PoiWizardDrawTest, TheCategoriesTheChoicesAndThePharmaciesNearTheCasino) {
    m_root->GetUIFunction(W(u"ShowPoiWizard"))(nullptr, nullptr);
    ASSERT_NE(Top(), nullptr);
    ASSERT_EQ(Narrow(Top()->Name()), "poi_category");
    QorWidget* list = Top()->FindChild(W(u"category_list"), true);
    ASSERT_GT(list->GetRowCount(), 3);
    Draw("poi_category.png");

    WizMgr* wiz = WizMgr::Instance();
    // Taking the fork by name goes past the brand page without a click on a category row.
    wiz->TakeFork(W(u"NoBrand"), true);
    ASSERT_EQ(Narrow(Top()->Name()), "poi_search_location");
    EXPECT_TRUE(Top()->FindChild(W(u"AlongMyRoute"), true)->TestState(WidgetState::kDisabled, false));
    Draw("poi_search_location.png");

    // The session holds the parent category and the wizard the one searched for. Both, and the
    // location mode, are set before the fork, because opening the results page starts the search.
    m_session->category = poiscreens::MonacoPlaces::Get().CategoryKeyed("health");
    wiz->PoiCategory = poiscreens::MonacoPlaces::Get().CategoryKeyed("pharmacy");
    m_session->locationMode = PoiWizMode::kNearPosition;
    wiz->TakeFork(W(u"RouteOrLocation"), true);
    ASSERT_EQ(Narrow(Top()->Name()), "poi_results");
    m_session->SearchObject()->Wait();
    // What notifications 72 and 73 do on the UI thread.
    PoiWizShowSearchMessage();
    PoiWizShowSearchDone();
    QorWidget* results = Top()->FindChild(W(u"poi_list"), true);
    // Brings the rows found by the search thread into the list's cache, so that the count and the
    // text below see them.
    results->DataSource()->Cache_Sync();
    ASSERT_GT(results->GetRowCount(), 1);
    EXPECT_EQ(Narrow(results->GetRowText(0)), "Bughin");
    Draw("poi_results.png");
}

} // namespace
