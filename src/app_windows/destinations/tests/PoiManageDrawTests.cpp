// The user's own places' pages and the POI alert popup drawn with the program's documents and skin
// pictures, each into the gallery: the name page of a place being edited, the place list, the set list
// and the alert popup over three places ahead; the category and type pages of an edited cafe; the
// import wizard's pages (set name, category with its New button, type, new category's name and
// picture, options).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "PoiFixtures.h"
#include "PoiManageFixtures.h"
#include "alert/AlertMgr.h"
#include "alert/PlainAlertType.h"
#include "app/AppEventHandler.h"
#include "app/DataSourceMgr.h"
#include "app/UIHandlers.h"
#include "app/UiStartUp.h"
#include "app/WizMgr.h"
#include "app_widgets/AppWidgets.h"
#include "app_windows/destinations/DataSourceFactory.h"
#include "app_windows/destinations/FavoriteScreens.h"
#include "app_windows/destinations/PoiAlertDialog.h"
#include "app_windows/destinations/PoiListSources.h"
#include "app_windows/destinations/PoiManage.h"
#include "app_windows/destinations/PoiWizard.h"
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
// Class, scale and screen size belong together: the 400 x 240 layout fills the 800 x 480 screen
// only at this scale.
constexpr int32_t kWideClass = 8;
constexpr int32_t kDoubleScale = 128;
// Food is not in the table below; SetUp adds it on its own before the rows that name it as their
// parent.
constexpr uint16_t kFood = 10;
constexpr uint16_t kCafe = 12;
// The categories beside the places' own: id, parent, name (also the key of its picture).
const struct {
    // A parent stands before its children, as 30 does before 31 and 60 before 61 and 62. Keep that
    // order when adding rows.
    uint16_t id, parent;
    // SetUp builds the file name cat_poi_NAME_2d.png from it, so a new row also needs a picture of
    // that name in the content's skin folder.
    const char* name;
} kCategories[] = {
    {11, kFood, "bakery"}, {kCafe, kFood, "cafe"}, {13, kFood, "ice_cream"}, {14, kFood, "restaurant"},
    {20, 2, "fuel"},       {30, 2, "lodging"},     {31, 30, "hotel"},        {40, 2, "parking"},
    {50, 2, "pharmacy"},   {60, 2, "shopping"},    {61, 60, "supermarket"},  {62, 60, "mall"},
};

// Read as binary so that pictures come through byte for byte. A file that cannot be opened gives
// an empty string, not a failure, so a wrong path shows up only later.
std::string Content(const std::string& relative) {
    std::ifstream in(std::string(TROVELA_SOURCE_DIR) + "/content/" + relative, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class PoiManageDrawTest : public uitest::DrawnRootTest {
protected:
    PoiManageDrawTest() : DrawnRootTest(kScreenW, kScreenH) {
        m_graphics.SetLayoutClass(kWideClass);
        m_graphics.SetScale(kDoubleScale);
    }
    void SetUp() override {
        SetConfigStoreInstance(m_store.get());
        platform::fs::SetDeviceRoot(m_dir.Path());
        // These two are copied separately because neither name is in the table: one is the
        // fallback picture, the other belongs to food.
        for (const char* picture : {"cat_poi_other_2d.png", "cat_poi_food_2d.png"})
            m_dir.Write(std::string("skin/") + picture, Content(std::string("skin/") + picture));
        // The program's GUI sheet: the lists' frames, fills and the selected row's colours.
        EXPECT_EQ(symlink((std::string(TROVELA_PROGRAM_FOLDER) + "/maps/guistyles.stb").c_str(),
                          m_dir.File("skin/guistyles.stb").c_str()),
                  0);
        for (const auto& c : kCategories) {
            const std::string picture = std::string("skin/cat_poi_") + c.name + "_2d.png";
            m_dir.Write(picture, Content(picture));
        }
        // The error document is written inline and the rest come from content/ui. A test that
        // shows a further page needs that page's name in this list.
        std::vector<packwriter::Entry> documents = {{"error", "[this]\n"}};
        for (const char* name : {"wizmgr",
                                 "guidata",
                                 "guimain",
                                 "styles_scrollbars",
                                 "styles_group",
                                 "styles_datasource",
                                 "keyboard",
                                 "ui_ds",
                                 "poi_manage_name",
                                 "poi_manage_list",
                                 "poi_manage_sets",
                                 "popup_poialert",
                                 "poi_manage_category",
                                 "poi_manage_type",
                                 "poi_integrate_setname",
                                 "poi_integrate_category",
                                 "poi_integrate_type",
                                 "poi_integrate_newcat_name",
                                 "poi_integrate_newcat_image",
                                 "poi_integrate_options"})
            documents.push_back({name, Content(std::string("ui/") + name + ".cfg")});
        WritePack(documents);
        Manager();
        // This reference is paired with the Release() in TearDown.
        GrfxEngineModule::Instance().AddRef();
        ASSERT_EQ(GetSurfaceMgr()->OpenDisplay(m_moduleWindow.handle, nullptr, 0), 0);
        ImageCache* cache = GetImageCache();
        ASSERT_NE(cache, nullptr);
        cache->ResetImageDirectories();
        cache->SetDisplayClass();
        PoiLists_InstallImageLookup();
        // The rows' icons are measured by the engine's image cache, as in the program, not by the
        // fixture's table of fixed sizes (which knows no category picture).
        SetUIGraphics(nullptr);
        RegisterAppWidgets();
        RegisterListDataSources(GetDataSourceMgr());
        // The lists of declared rows ("static") of the import wizard's options.
        RegisterFavoriteScreens();

        // The manager holds the set once it is registered, so m_mine is only a borrowed pointer
        // and TearDown does not delete it.
        m_mine =
            HeapNew<poiscreens::PlacesSet>(&m_manager, m_manager.TakeSetId(), 2, kPOISetKindMain, "My POIs");
        m_mine->AddCategory(kFood, 2, "food");
        for (const auto& c : kCategories)
            m_mine->AddCategory(c.id, c.parent, c.name);
        m_manager.RegisterSet(m_mine);
        // A second set with no places, there so that the set list has two rows.
        m_manager.RegisterSet(HeapNew<poiscreens::PlacesSet>(&m_manager, m_manager.TakeSetId(), 2,
                                                             kPOISetKindMain, "Campsites"));
        // Both places are filed under food. Their order matters: the test loads record 0 and
        // expects Bakery.
        for (const char* name : {"Bakery", "Corner Cafe"}) {
            StopRecord stop;
            ResetStopRecord(&stop);
            const char16_t street[] = u"Place du Casino";
            // The loop stops before the terminator, so the end of the address comes from what
            // ResetStopRecord left in the field.
            for (size_t i = 0; street[i] != 0; ++i)
                stop.Address[i] = street[i];
            POIRecord record(0, m_mine->GetInfo().setId, stop, kFood);
            record.SetName(name, -1);
            m_mine->AddPOIRecord(record);
        }
        PoiSearchSessionSources sources;
        sources.manager = &m_manager;
        m_session = std::make_unique<PoiSearchSession>(sources);
        // The lists get a plain pointer to the session, which TearDown must take back before it
        // destroys the session.
        PoiLists_SetSession(m_session.get());
        RegisterPoiManageScreens();
        RegisterPoiAlertScreens();
        RegisterPoiScreens();
        RegisterAppEventHandler();
        // The root is made after the screens and handlers are registered, so that the binding
        // below finds them.
        m_root = HeapNew<GuiRoot>(&m_mgr);
        m_root->Initialize();
        BindUIHandlers(m_root, UIPass::kBase);
        BindUIHandlers(m_root, UIPass::kFull);
        // Set last, so TearDown unwinds only a SetUp that ran to its end; a failed ASSERT above
        // leaves it false.
        m_ready = true;
    }
    void TearDown() override {
        if (!m_ready) return;
        // Dialogs are closed from the top down while the session and the data sources they show
        // still exist. The count is read again each round because closing changes it.
        while (m_root->DialogCount() > 0)
            m_root->CloseDialog(m_root->DialogAt(m_root->DialogCount() - 1), 1, 0);
        RemoveAppEventHandler();
        SetPlaceSearchRows(nullptr, nullptr);
        SetPlaceImportRows(nullptr, nullptr);
        SetPoiStartCheck(nullptr);
        // The shared pointer is cleared before m_session.reset(), so that nothing is left pointing
        // at a destroyed session.
        PoiLists_SetSession(nullptr);
        POIImages_SetLookup(nullptr);
        m_session.reset();
        WizMgr::DeleteInstance();
        DestroySettingBindingTable();
        DeleteDataSourceMgr();
        DeleteRoot();
        // The cached pictures go while the display is still open; then the display is closed and
        // the module released, the reverse of SetUp.
        if (ImageCache* cache = GetImageCache()) cache->Clear();
        GetSurfaceMgr()->CloseDisplay();
        GrfxEngineModule::Instance().Release();
        DrawnRootTest::TearDown();
    }
    // Returns the dialog on top after the call. The pointer is of use only until that dialog is
    // closed.
    QorWidget* Show(const char16_t* name) {
        m_root->ShowDialog(W(name), true);
        return m_root->GetTopDialog(true);
    }
    // Closes whichever dialog is on top, so stacked pages go last opened first, one per call.
    void Close() { m_root->CloseDialog(m_root->GetTopDialog(true), 1, 0); }
    // The repaint is forced so that the picture holds the whole screen and not just what changed.
    // No pixel is compared here; the checks are made on the widgets.
    void Draw(const char* gallery) {
        m_root->SetForceRepaint(true);
        m_root->UpdateScreen();
        testsupport::WriteGalleryRgb565(gallery, Pixels(), kScreenW, kScreenH);
    }

    // The engine's display is opened on this window's handle, so it has to outlive the
    // CloseDisplay() in TearDown.
    mgrtest::TestWindow m_moduleWindow{kScreenW, kScreenH};
    POISetManager m_manager;
    poiscreens::PlacesSet* m_mine = nullptr;
    std::unique_ptr<PoiSearchSession> m_session;
    bool m_ready = false;
};

TEST_F(PoiManageDrawTest, TheNamePageThePlaceListTheSetListAndTheAlertPopup) {
    // The name page of an edit shows the stored name.
    POIRecord stored(0, m_mine->GetInfo().setId);
    ASSERT_EQ(m_manager.LoadRecord(stored, 0), 1);
    // The selected POI is what makes the name page an edit, which opens with the stored name
    // filled in and OK already on.
    m_session->SetSelectedPOI(stored);
    QorWidget* page = Show(u"poi_manage_name");
    EXPECT_EQ(Narrow(page->FindChild(W(u"Name"), true)->Text()), "Bakery");
    EXPECT_FALSE(page->FindChild(W(u"OK"), true)->TestState(WidgetState::kDisabled, false));
    Draw("poi_manage_name.png");
    Close();
    // Cleared so that the pages that follow do not take Bakery as the place being edited.
    m_session->ClearSelectedPOI();

    // The place list has no argument for its set; it shows the one named here, so this must come
    // before Show().
    WizMgr::Instance()->PoiSet = m_mine->GetInfo().setId;
    page = Show(u"poi_manage_list");
    QorWidget* list = page->FindChild(W(u"poi_list"), true);
    ASSERT_EQ(list->GetRowCount(), 2);
    // Only the first six characters are compared, since the row's text may go on after the name.
    EXPECT_EQ(Narrow(list->GetRowText(0)).substr(0, 6), "Bakery");
    list->DataSource()->Select(1);
    // The row is selected through the data source, so the function that updates the buttons is
    // called by hand before drawing.
    m_root->GetUIFunction(W(u"ToggleManagePOIListButtons"))(list, page);
    Draw("poi_manage_list.png");
    Close();

    page = Show(u"poi_manage_sets");
    // The two rows are My POIs and Campsites.
    ASSERT_EQ(page->FindChild(W(u"set_list"), true)->GetRowCount(), 2);
    Draw("poi_manage_sets.png");
    Close();

    AlertType* type =
        HeapNew<PlainAlertType>(AlertTypeIndex::kPoiApproach, AlertType_NameKey(3), "POIApproach", true);
    type->enabled.store(true);
    type->lookAhead = 3.0;
    // The call hands back the type that was in place, and the caller must delete it; null means
    // there was none.
    if (AlertType* old = AlertMgr_ReplaceAlertType(AlertTypeIndex::kPoiApproach, type)) HeapDelete(old);
    int32_t x = 7420000;
    for (const char16_t* name : {u"Bakery", u"Corner Cafe", u"Fuel"}) {
        TrafficEvent event;
        event.descriptionText = W(name);
        event.distance = 0.4;
        event.eventCode = kFood;
        event.onRoute = 1;
        // The step is added before the value is used, so the events lie at 7520000, 7620000 and
        // 7720000: three separate places on one latitude.
        event.x = (x += 100000);
        event.y = 43730000;
        type->AddEvent(event);
    }
    page = Show(u"popup_poialert");
    // The popup opens on the first of the three events added above, hence "1 of 3"; what follows
    // in the title is not checked.
    EXPECT_EQ(Narrow(page->FindChild(W(u"POITitle"), true)->Text()).substr(0, 6), "1 of 3");
    Draw("popup_poialert.png");
    Close();
    // Takes the test's type out again and frees it, so its three events do not reach a later test.
    if (AlertType* mine = AlertMgr_ReplaceAlertType(AlertTypeIndex::kPoiApproach, nullptr)) HeapDelete(mine);
}

TEST_F(PoiManageDrawTest, TheCategoryAndTypePagesOfAnEditedCafe) {
    StopRecord stop;
    ResetStopRecord(&stop);
    // This cafe is never added to the set. It exists only as the session's selected POI, which is
    // enough for both pages.
    POIRecord cafe(0, m_mine->GetInfo().setId, stop, kCafe);
    cafe.SetName("Corner Cafe", -1);
    m_session->SetSelectedPOI(cafe);

    // The category of the cafe's type is the one selected; Next is on.
    QorWidget* page = Show(u"poi_manage_category");
    QorWidget* list = page->FindChild(W(u"category_list"), true);
    // Six categories hang directly from 2: food, fuel, lodging, parking, pharmacy and shopping.
    ASSERT_GE(list->GetRowCount(), 6);
    // The cafe's own id is 12, but this page lists top categories, so its parent 10 is the row
    // selected.
    EXPECT_EQ(list->GetSelectedValue(), kFood);
    EXPECT_EQ(Narrow(list->GetRowText(list->GetSelectedIndex())), "food");
    EXPECT_FALSE(page->FindChild(W(u"Next"), true)->TestState(WidgetState::kDisabled, false));
    Draw("poi_manage_category.png");

    // The category's types, titled with its name, the cafe's own selected.
    m_session->category = kFood;
    // Opened on top of the category page, which stays open beneath it.
    page = Show(u"poi_manage_type");
    EXPECT_EQ(Narrow(page->FindChild(W(u"HeaderBar"), true)->Text()), "food");
    list = page->FindChild(W(u"Brand"), true);
    // Bakery, cafe, ice_cream and restaurant; there is no catch-all row, because a place needs one
    // definite type.
    ASSERT_EQ(list->GetRowCount(), 4);
    EXPECT_EQ(list->GetSelectedValue(), kCafe);
    EXPECT_FALSE(page->FindChild(W(u"Next"), true)->TestState(WidgetState::kDisabled, false));
    Draw("poi_manage_type.png");
    // Two calls for two stacked pages: the type page first, then the category page.
    Close();
    Close();
    m_session->ClearSelectedPOI();
}

TEST_F(PoiManageDrawTest, TheImportWizardsPages) {
    // The widget named for a page is one that belongs to its own content, so finding it shows that
    // the right document was built and not just an empty frame.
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
    // The type page lists the types of the session's category.
    m_session->category = kFood;
    // Each page is opened directly by name, not reached through the Next button, so a page that
    // fails its widget checks does not keep the later ones from being drawn.
    for (const auto& p : pages) {
        QorWidget* page = Show(p.page);
        ASSERT_NE(page, nullptr) << p.gallery;
        EXPECT_NE(page->FindChild(W(p.widget), true), nullptr) << p.gallery;
        EXPECT_NE(page->FindChild(W(u"back"), true), nullptr) << p.gallery;
        Draw(p.gallery);
        // Closed by its own pointer before the next page opens, so the pages never stack and each
        // picture shows one page.
        m_root->CloseDialog(page, 1, 0);
    }
}

} // namespace
