// The favourites and recent-stops pages drawn with the program's documents and skin pictures on the
// 400 x 240 layout, over the real stop lists of a temporary device: the favourites with their kinds'
// icons, the keeping page, the edit page, the recent stops and a favourite's confirmation, each into
// the gallery.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/AppEventHandler.h"
#include "app/DataSourceMgr.h"
#include "app/UIHandlers.h"
#include "app/WizMgr.h"
#include "app_widgets/AppWidgets.h"
#include "app_windows/destinations/AddressWizard.h"
#include "app_windows/destinations/DataSourceFactory.h"
#include "app_windows/destinations/DestinationLaunchers.h"
#include "app_windows/destinations/FavoriteScreens.h"
#include "app_windows/driving/RouteScreens.h"
#include "app_windows/settings/UIHandlerRegistry.h"
#include "config/ConfigStore.h"
#include "grfxengine/GrfxEngineModule.h"
#include "grfxengine/ImageCache.h"
#include "stopmgr/StopList.h"
#include "stopmgr/StopListModule.h"
#include "testsupport/Gallery.h"
#include "widgets/tests/DrawnRootFixture.h"

namespace {

using uitest::Narrow;
using uitest::W;

// Builds a small device in a temporary directory, opens a display on a test window and walks
// through the pages the way a user would. SetUp prepares files, documents, display and handlers in
// that order, and the root comes last because it uses all of them. Each page is opened through its
// UI function or ShowDialog, checked, and then painted into a picture. The pictures are written
// and not compared; what can fail is the name of the top dialog, the row count and the label of
// the confirmed stop. The stop lists and managers are shared state, so they are emptied or taken
// down around the test.
constexpr int32_t kScreenW = 400;
constexpr int32_t kScreenH = 240;

// Reads a file of the source tree as raw bytes, since pictures pass through here as well as text.
// A file that cannot be opened gives an empty string and no error, so a mistyped name shows up
// only later as an empty document or picture.
std::string Content(const std::string& relative) {
    std::ifstream in(std::string(TROVELA_SOURCE_DIR) + "/content/" + relative, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Fills a reset record. The copy loops stop one unit short of each array, so a name that is too
// long is cut and the last unit stays as the reset left it. Longitude comes before latitude in the
// arguments.
StopRecord Stop(const char16_t* name, const char16_t* city, int32_t lon, int32_t lat, uint8_t code) {
    StopRecord stop;
    ResetStopRecord(&stop);
    for (int i = 0; name[i] != 0 && i < StopRecord::kNameUnits - 1; ++i)
        stop.Name[i] = name[i];
    for (int i = 0; city[i] != 0 && i < StopRecord::kCityUnits - 1; ++i)
        stop.City[i] = city[i];
    stop.Longitude = lon;
    stop.Latitude = lat;
    stop.Code = code;
    return stop;
}

// Takes the wizard's stop hand-over for the test: it ignores both arguments and answers 0, so that
// no stop is passed on to routing.
int32_t KeepStop(int32_t, int32_t) {
    return 0;
}

class FavoriteScreensDrawTest : public uitest::DrawnRootTest {
protected:
    FavoriteScreensDrawTest() : DrawnRootTest(kScreenW, kScreenH) {}
    void SetUp() override {
        SetConfigStoreInstance(m_store.get());
        platform::fs::SetDeviceRoot(m_dir.Path());
        Config_SetUserString("Directories", "LRSaveDir", "\\save");
        Config_SetUserString("Directories", "DavodCacheDir", "\\davod");
        // Writing a file creates the directories that the two settings above name, relative to the
        // device root.
        m_dir.Write("save/keep", "");
        m_dir.Write("davod/keep", "");
        // The lists are reached by number and outlive a test, so each one is emptied here;
        // otherwise old stops would spoil the row counts.
        for (int32_t n = 0; n < StopList::kListCount; ++n)
            StopList_Clear(n);
        // The pictures lie in skin/pack in the source tree but go straight into skin on the
        // device: skin/pack/favorite_home.png becomes skin/favorite_home.png.
        for (const char* picture :
             {"favorite_favorite.png", "favorite_home.png", "favorite_work.png", "cat_poi_recent_2d.png"})
            m_dir.Write(std::string("skin/") + picture, Content(std::string("skin/pack/") + picture));
        std::vector<packwriter::Entry> documents = {{"error", "[this]\n"}};
        for (const char* name : {"wizmgr", "guidata", "guimain", "ui_ds", "keyboard", "styles_scrollbars",
                                 "styles_group", "favoritedlg", "settings_favorites",
                                 "settings_favorites_edit", "recentstopsdlg", "confirm_destination"})
            documents.push_back({name, Content(std::string("ui/") + name + ".cfg")});
        WritePack(documents);
        Manager();
        // Holds the graphics module for as long as the display is open; TearDown gives this
        // reference back after closing the display.
        GrfxEngineModule::Instance().AddRef();
        ASSERT_EQ(GetSurfaceMgr()->OpenDisplay(m_moduleWindow.handle, nullptr, 0), 0);
        ImageCache* cache = GetImageCache();
        ASSERT_NE(cache, nullptr);
        cache->ResetImageDirectories();
        cache->SetDisplayClass();
        RegisterAppWidgets();
        RegisterListDataSources(GetDataSourceMgr());
        RegisterDestinationScreens();
        RegisterRouteScreens();
        SetWizardStopHandOver(&KeepStop);
        RegisterAppEventHandler();
        m_root = HeapNew<GuiRoot>(&m_mgr);
        m_root->Initialize();
        BindUIHandlers(m_root, UIPass::kBase);
        BindUIHandlers(m_root, UIPass::kFull);
        // Set as the very last step. GoogleTest calls TearDown even after a failed assertion in
        // SetUp, and this flag tells it whether there is a complete set-up to take down.
        m_ready = true;
    }
    void TearDown() override {
        if (!m_ready) return;
        if (WizMgr* wizards = WizMgr::Instance())
            if (wizards->IsRunning(CWideString())) wizards->Cancel();
        // Closes from the top dialog downwards and asks for the count anew each time, because
        // closing a dialog changes it.
        while (m_root->DialogCount() > 0)
            m_root->CloseDialog(m_root->DialogAt(m_root->DialogCount() - 1), 1, 0);
        RemoveAppEventHandler();
        SetWizardStopHandOver(nullptr);
        for (UIOwner owner : {UIOwner::kFavourites, UIOwner::kDestinationLaunchers, UIOwner::kAddressWizard,
                              UIOwner::kRouteScreens})
            SetOwnerUIFunctions(owner, nullptr, 0);
        WizMgr::DeleteInstance();
        DestroySettingBindingTable();
        DeleteDataSourceMgr();
        DeleteRoot();
        // The cached pictures are dropped while the display is still open, and the module is
        // released only after both are gone.
        if (ImageCache* cache = GetImageCache()) cache->Clear();
        GetSurfaceMgr()->CloseDisplay();
        GrfxEngineModule::Instance().Release();
        DrawnRootTest::TearDown();
    }
    QorWidget* Top() { return m_root->GetTopDialog(false); }
    // Gives an empty string when no dialog is open, so a page that failed to appear shows as a
    // name mismatch.
    std::string TopName() { return Top() != nullptr ? Narrow(Top()->Name()) : ""; }
    void Draw(const char* gallery) {
        // Forces a full repaint, so the picture holds the whole page and not just the parts that
        // changed since the last one.
        m_root->SetForceRepaint(true);
        m_root->UpdateScreen();
        testsupport::WriteGalleryRgb565(gallery, Pixels(), kScreenW, kScreenH);
    }
    // Calls a UI function as a widget would, with the top dialog as its second argument. The name
    // has to be one that was bound in SetUp.
    void Run(const char16_t* name, QorWidget* source) { m_root->GetUIFunction(W(name))(source, Top()); }

    // The display is opened on this window, which as a member lasts until after TearDown has
    // closed the display.
    mgrtest::TestWindow m_moduleWindow{kScreenW, kScreenH};
    bool m_ready = false;
};

TEST_F(FavoriteScreensDrawTest, TheFavouritesTheirKeepingTheRecentsAndAConfirmedFavourite) {
    // Two ordinary stops, a home and a work place, so that each kind's icon appears in the drawn
    // list.
    StopList* favourites = StopList_Get(StopList::kFavorites);
    ASSERT_NE(favourites, nullptr);
    favourites->AddStop(Stop(u"Casino de Monte-Carlo", u"Monaco", 7427700, 43739300, kStopCodeOrdinary),
                        false, false);
    favourites->AddStop(Stop(u"Port Hercule", u"Monaco", 7425000, 43735000, kStopCodeOrdinary), false, false);
    favourites->AddStop(Stop(u"Home", u"Monaco", 7420000, 43730000, kStopCodeHome), false, false);
    favourites->AddStop(Stop(u"Office", u"Fontvieille", 7415000, 43728000, kStopCodeWork), false, true);
    StopList_Get(StopList::kRecents)
        ->AddStop(Stop(u"Stade Louis II", u"Fontvieille", 7415600, 43727600, kStopCodeOrdinary), true, true);

    m_root->GetUIFunction(W(u"ShowRecentWizard"))(nullptr, nullptr);
    ASSERT_EQ(TopName(), "recentstopsdlg");
    Draw("favorites_recentstopsdlg.png");
    // Ends the recents wizard before the favourites one is started.
    m_root->GetUIFunction(W(u"WizMgrCancel"))(nullptr, Top());

    m_root->GetUIFunction(W(u"ShowFavoriteWizard"))(nullptr, nullptr);
    ASSERT_EQ(TopName(), "favoritedlg");
    QorWidget* list = Top()->FindChild(W(u"favorites_list"), true);
    ASSERT_EQ(list->GetRowCount(), 4);
    Draw("favorites_favoritedlg.png");

    QorWidget* manage = m_root->ShowDialog(W(kManageFavouritesPage), false);
    ASSERT_NE(manage, nullptr);
    QorWidget* managed = manage->FindChild(W(u"favorites_list"), true);
    // The result is dropped on purpose; the call has the list count its rows before one of them is
    // selected.
    managed->GetRowCount();
    managed->DataSource()->Select(0);
    // The selection was made in code, so the button update is called by hand, and after Select so
    // that it sees the chosen row.
    ToggleFavoritesButtons(nullptr, manage);
    Draw("favorites_settings_favorites.png");
    QorWidget* edit = m_root->ShowDialog(W(kEditFavouritePage), false);
    ASSERT_NE(edit, nullptr);
    Draw("favorites_settings_favorites_edit.png");
    // Closed in the reverse order of opening, which brings the favourites page back to the top for
    // the check below.
    edit->Close(1, 0);
    manage->Close(1, 0);

    ASSERT_EQ(TopName(), "favoritedlg");
    // Row 2 is the casino although it was added first: two rows stand before it, so the list does
    // not show the stops in the order they were added.
    list->DataSource()->Select(2);
    Run(u"ChooseFavorite", list);
    ASSERT_EQ(TopName(), "confirm_destination");
    EXPECT_EQ(Narrow(Top()->FindChild(W(u"Label"), true)->Text()), "Casino de Monte-Carlo");
    Draw("favorites_confirm_destination.png");
}

} // namespace
