// The tapped place's details over the driving screen, the pick-on-map wizard's start page and its map
// page drawn on an 800 x 480 screen (the base layout doubled) into the gallery.
#include <gtest/gtest.h>

#include "DrivingFixture.h"
#include "MapBrowsingFakes.h"
#include "StyledScreens.h"
#include "app/DataSourceMgr.h"
#include "grfxengine/GrfxEngineModule.h"
#include "grfxengine/ImageCache.h"
#include "poi/POISetManager.h"
#include "testsupport/Gallery.h"
#include "widgets/UIDataSource.h"
#include "widgets/tests/DrawnRootFixture.h"

namespace {

// Draws the real page layouts into pixels and writes one picture for each page. The fixture opens
// a display on a window of its own, installs scripted engines and answers requests for list data;
// the case packs the layouts from the source tree, then opens, paints and saves one page after
// another. Every page gets a new root, which is deleted before the next one is built. The display
// must be open before anything is painted and must outlast the root.
constexpr int32_t kScreenW = 800;
constexpr int32_t kScreenH = 480;
constexpr int32_t kWideClass = 8;
constexpr int32_t kDoubleScale = 128;

int32_t AnswerSourceRequest(uint32_t, CEventPayload* payload) {
    // The cast is sound because the function is registered for data source requests alone. Each
    // list gets an empty source, whatever name was asked for.
    if (auto* request = static_cast<DataSourceRequest*>(payload))
        request->result = HeapNew<ItemListDataSource>(HeldRowsSource::kNoModuleEvent);
    return 0;
}

// Ties the session to the fixture's own manager instead of leaving its source unset.
PoiSearchSessionSources OwnManager(POISetManager* manager) {
    PoiSearchSessionSources sources;
    sources.manager = manager;
    return sources;
}

class MapBrowsingGalleryTest : public uitest::DrawnRootTest {
protected:
    MapBrowsingGalleryTest() : DrawnRootTest(kScreenW, kScreenH) {
        m_graphics.SetLayoutClass(kWideClass);
        m_graphics.SetScale(kDoubleScale);
        // Fixes the view settings before the driving screen is registered, so the pictures do not
        // depend on values left by another case.
        Config_SetUserInt("User Settings", "DefaultMapView", 0);
        Config_SetUserInt("User Settings", "SaveView", 0);
        RegisterDrivingScreen();
        SetDrivingEngines(&engines);
        SetMapBrowsingEngines(&map);
        const uint32_t request = kEventDataSourceRequest;
        GetEventBus()->AddCallback(&AnswerSourceRequest, &request, 1);
        drivingtest::WriteGuiStyleSheet(m_dir);
        GrfxEngineModule::Instance().AddRef();
        // The module is referenced first, and the window member already exists when this body
        // runs.
        EXPECT_EQ(GetSurfaceMgr()->OpenDisplay(m_moduleWindow.handle, nullptr, 0), 0);
    }
    ~MapBrowsingGalleryTest() override {
        // The teardown order matters: the dialogs go before the root, the cached images before the
        // display closes, and the engines last, so that widgets being destroyed can still ask
        // them.
        GetEventBus()->RemoveCallback(&AnswerSourceRequest);
        NavDlg::DeleteInstance();
        if (PeekAppHub() != nullptr) DeleteAppHub();
        DeleteRoot();
        if (ImageCache* cache = GetImageCache()) cache->Clear();
        GetSurfaceMgr()->CloseDisplay();
        GrfxEngineModule::Instance().Release();
        SetMapBrowsingEngines(nullptr);
        SetDrivingEngines(nullptr);
    }
    drivingtest::FakeEngines engines;
    drivingtest::MapWidgetMaker maker;
    POISetManager manager;
    // The declaration order counts: the session takes the manager's address and the engines take
    // the session's. Destruction runs the other way round.
    PoiSearchSession session{OwnManager(&manager)};
    drivingtest::FakeMapEngines map{&session};
    mgrtest::TestWindow m_moduleWindow{kScreenW, kScreenH};
};

TEST_F(MapBrowsingGalleryTest, TheDetailsAndThePickOnMapPagesDraw) {
    std::vector<packwriter::Entry> documents = {
        {"navdlg_2d", drivingtest::ReadSource("content/ui/navdlg_2d.cfg")},
        {"guimain", drivingtest::ReadSource("content/ui/guimain.cfg")},
        {"guidata", drivingtest::ReadSource("content/ui/guidata.cfg")},
        {"error", "[this]\n"}};
    const char* const screens[] = {"popup_poi_details", "pickonmap_startlocation", "pickonmapdlg"};
    for (const char* name : screens)
        documents.push_back({name, drivingtest::ReadSource(std::string("content/ui/") + name + ".cfg")});
    // The pack has to hold every layout before Manager() is called and the first dialog is asked
    // for.
    WritePack(documents);
    Manager();
    ASSERT_NE(drivingtest::ReadSkinImages(), nullptr);
    // A single hit makes the tap open the details instead of the list.
    map.underTap = {drivingtest::kMonacoPlaces[0]};
    map.phone = true;
    // Without a last fix the start page is drawn with its last-location button disabled.
    map.lastFix = false;
    for (const char* name : screens) {
        ASSERT_NE(drivingtest::ShowOnNewRoot(m_mgr, m_root, u"navdlg_2d"), nullptr);
        CWideString wide;
        wide.AssignNarrow(name);
        QorWidget* page = nullptr;
        if (std::string(name) == "popup_poi_details") {
            // The middle of the 800 x 480 screen. The details are reached by a tap because it also
            // chooses the place they show; the other pages are opened by name.
            ShowPoiPopupAt(400, 240);
            page = m_root->FindDialog(wide);
            ASSERT_NE(page, nullptr);
            EXPECT_EQ(std::string(page->FindChild(uitest::W(u"PoiName"), true)->Text().GetNarrowText()),
                      "Musee Oceanographique");
        } else {
            page = m_root->ShowDialog(wide, false);
        }
        ASSERT_NE(page, nullptr) << name;
        // Every page offers a way back.
        EXPECT_NE(page->FindChild(uitest::W(u"Back"), true), nullptr) << name;
        m_root->FlushDeletions();
        // Asks for a full repaint, so the picture holds the whole screen and not just the parts
        // that changed.
        m_root->SetForceRepaint(true);
        m_root->UpdateScreen();
        testsupport::WriteGalleryRgb565(std::string(name) + "_800x480.png", Pixels(), kScreenW, kScreenH);
        // The driving dialog's instance goes before its root, so the next round starts from
        // nothing.
        NavDlg::DeleteInstance();
        DeleteRoot();
    }
}

} // namespace
