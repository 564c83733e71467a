// The choice page: over a town sketched with the map-set writer (geocode/tests/AddressTown.h) and the
// real search session, on an 800 x 480 screen that draws, Market runs through two postcode areas on two
// separate links, each numbered 1 to 9, so its house number 5 is two places and the wizard forks to the
// choice page with both; choosing the second takes that link's place. And its map as the program has
// it: the hub's current map of the map module, its numbered-point drawer holding the candidates.
// (The map module's case runs after the Monaco wizard's: a module it starts would otherwise change
// what that case's city list offers.)
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/AppEventHandler.h"
#include "app/AppHub.h"
#include "app/AppSearchSession.h"
#include "app/DataSourceMgr.h"
#include "app/UiThreadState.h"
#include "app/WizMgr.h"
#include "app_widgets/AppWidgets.h"
#include "app_windows/destinations/AddressWizard.h"
#include "app_windows/destinations/DataSourceFactory.h"
#include "app_windows/destinations/DestinationLaunchers.h"
#include "app_windows/settings/UIHandlerRegistry.h"
#include "dqorutil/CResultList.h"
#include "geocode/StreetSearchJob.h"
#include "geocode/tests/AddressTown.h"
#include "language/LanguageModule.h"
#include "map/MapControl.h"
#include "map/MapInstance.h"
#include "map/MapInstanceList.h"
#include "map/MapModule.h"
#include "map/MapView.h"
#include "map/NumberedPointDrawer.h"
#include "map/NumberedPointSource.h"
#include "testsupport/Gallery.h"
#include "widgets/UIDataSource.h"
#include "widgets/tests/DrawnRootFixture.h"
#include "widgets/tests/GuiRootFixture.h"

namespace {

using uitest::Narrow;
using uitest::W;

constexpr int32_t kScreenW = 800;
constexpr int32_t kScreenH = 480;
constexpr int32_t kWideClass = 8;
constexpr int32_t kDoubleScale = 128;

// Takes a path from the top of the source tree, with its extension. A file that cannot be opened
// gives an empty string.
std::string Source(const std::string& path) {
    std::ifstream in(std::string(TROVELA_SOURCE_DIR) + "/" + path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Cleans up in its destructor and not in TearDown, in an order that matters: whatever reads the
// installed map set goes before the set itself.
class SketchAddressChoiceTest : public uitest::DrawnRootTest {
protected:
    SketchAddressChoiceTest() : DrawnRootTest(kScreenW, kScreenH) {
        // The layout class and the scale are set before any document is read, so the pages are
        // laid out for the wide screen from the start.
        m_graphics.SetLayoutClass(kWideClass);
        m_graphics.SetScale(kDoubleScale);
        // A fresh language module of this test's own (see the Monaco wizard's case).
        LanguageModule::Instance().AddRef();
        // Releasing the reference just taken ends the module when nobody else holds it, so the
        // AddRef after this starts it anew. That last reference is given back in the destructor.
        LanguageModule::Instance().Release();
        LanguageModule::Instance().AddRef();
    }
    // The wizard, the hub with its search session, the root and the cached search job go first,
    // since the session was given the installed set's sources. Only then is the set dropped.
    ~SketchAddressChoiceTest() override {
        WizMgr::DeleteInstance();
        if (PeekAppHub() != nullptr) DeleteAppHub();
        // Without this, a hub made by a later test would build its search session from the sources
        // of this one.
        AppHub::RegisterMaker(HubRow::kSearchSession, nullptr);
        DeleteRoot();
        StreetSearchJob::DropCached();
        m_installed.reset();
        // The installed set took the device folder and the settings while it lived.
        platform::fs::SetDeviceRoot(m_dir.Path());
        SetConfigStoreInstance(m_store.get());
        DeleteDataSourceMgr();
        RemoveAppEventHandler();
        SetOwnerUIFunctions(UIOwner::kAddressWizard, nullptr, 0);
        SetOwnerUIFunctions(UIOwner::kDestinationLaunchers, nullptr, 0);
        // Gives the thread id back that was set before this test. The module reference from the
        // constructor goes last.
        SetUiThreadId(m_outer);
        LanguageModule::Instance().Release();
    }
    QorWidget* Top() { return m_root->GetTopDialog(false); }
    std::string TopName() { return Top() != nullptr ? Narrow(Top()->Name()) : ""; }
    QorWidget* Find(const char16_t* name) { return Top()->FindChild(W(name), true); }
    UIFunction Function(const char16_t* name) { return m_root->GetUIFunction(W(name)); }
    // Types a text, starts the search on the session's own list and tells the widget's source to
    // read again. The list numbers used here are 1 for cities, 2 for streets and 3 for house
    // numbers. A failed ASSERT leaves only this helper, so the callers check their rows
    // themselves.
    void TypeAndWait(const char16_t* text, uint32_t sessionList, QorWidget* listWidget) {
        QorWidget* entry = Find(u"AddressEntry");
        ASSERT_NE(entry, nullptr);
        entry->SetText(W(text));
        CResultList* list = AppHub_GetSearchSession(GetAppHub())->List(sessionList);
        list->StartSearch(entry->Text(), true, false);
        listWidget->DataSource()->DataChanged();
    }
    void Draw(const std::string& name) {
        m_root->SetForceRepaint(true);
        m_root->UpdateScreen();
        testsupport::WriteGalleryRgb565(name, Pixels(), kScreenW, kScreenH);
    }
    std::vector<std::string> Rows(QorWidget* list) {
        std::vector<std::string> rows;
        for (int32_t i = 0; i < list->GetRowCount(); ++i)
            rows.push_back(Narrow(list->GetRowText(i)));
        return rows;
    }

    addresstown::World m_world;
    MapSetBuild m_build;
    // Held by pointer because the set can be installed only after the map is built, and must be
    // dropped at a chosen point of the destructor.
    std::unique_ptr<streettown::InstalledSources> m_installed;
    // The UI thread's id from before the test, as SetUiThreadId returned it.
    std::thread::id m_outer;
};

TEST_F(SketchAddressChoiceTest, NumberFiveOnTwoLinksOfMarketIsChosenOnTheChoicePage) {
    ASSERT_EQ(BuildMapSetGrids(m_world.town.network, streettown::GeoBuildOptions(), &m_build),
              MapSetBuildResult::kOk);
    m_installed = std::make_unique<streettown::InstalledSources>();
    ASSERT_TRUE(m_installed->Install(m_build));
    const std::string root = m_installed->set.Root();
    // The settings are written after Install, because the installed set brings its own settings
    // and device folder. Written earlier they would go to the fixture's store.
    Config_SetUserInt("User Settings", "EditUI", 0);
    Config_SetUserInt("User Settings", "FeedbackSoundEnabled", 0);
    Config_SetUserInt("User Settings", "MaxTypeAhead", 50);
    Config_SetUserInt("Geocoding", "MidStringGeocoding", 0);
    Config_SetUserInt("Geocoding", "UseCityLink", 1);
    // The device folder is now the set's root, so the skin is linked in there. SkinDir below names
    // it from that root.
    std::filesystem::create_directories(root + "/guiskin");
    std::filesystem::create_symlink(std::string(TROVELA_PROGRAM_FOLDER) + "/maps/guistyles.stb",
                                    root + "/guiskin/guistyles.stb");
    std::filesystem::create_symlink(kDejaVu, root + "/guiskin/trovela.cia");
    Config_SetUserString("Directories", "SkinDir", "/guiskin/");
    // A job cached by an earlier test would go on searching that test's map.
    StreetSearchJob::DropCached();
    // A hub an earlier test left would keep its session over that test's map.
    if (PeekAppHub() != nullptr) DeleteAppHub();
    SearchSessionSources sources;
    sources.geo = m_installed->sources;
    // Registered before the first page opens, so the hub made after this builds its session over
    // the sketched town.
    AppSearchSession_Register(sources);

    std::vector<packwriter::Entry> documents;
    for (const char* name : {"wizmgr", "address_city", "address_street", "address_housenum", "address_choose",
                             "keyboard", "guimain", "guidata", "styles_scrollbars"})
        documents.push_back({name, Source(std::string("content/ui/") + name + ".cfg")});
    // Only the name of this page is checked at the end, so a rectangle is all it needs.
    documents.push_back({"confirm_destination", "[this]\n\"rect\"=\"0 0 400 240\"\n"});
    documents.push_back({"error", "[this]\n"});
    std::filesystem::create_directories(root + "/" + kConfigFolder);
    // Written to the set's root by path, since that is the device folder now and no longer the
    // fixture's own.
    ASSERT_TRUE(packwriter::WritePack(root + "/" + kConfigFolder + "/uiconfig", documents));
    Manager();
    m_root = HeapNew<GuiRoot>(&m_mgr);
    m_root->Initialize();
    m_outer = SetUiThreadId(std::this_thread::get_id());
    RegisterAppEventHandler();
    RegisterListDataSources(GetDataSourceMgr());
    RegisterAppWidgets();
    // Both calls below write their table's length into this one variable, so each table has to be
    // registered before the next call overwrites it.
    uint32_t count = 0;
    const UIFunctionEntry* pages = AddressWizardFunctions(&count);
    SetOwnerUIFunctions(UIOwner::kAddressWizard, pages, count);
    const UIFunctionEntry* launchers = DestinationLauncherFunctions(&count);
    SetOwnerUIFunctions(UIOwner::kDestinationLaunchers, launchers, count);
    BindUIHandlers(m_root, UIPass::kBase);
    BindUIHandlers(m_root, UIPass::kFull);

    Function(u"ShowAddressWiz")(nullptr, nullptr);
    ASSERT_EQ(TopName(), "address_city");
    QorWidget* cities = Find(u"AddressList");
    TypeAndWait(u"Testburg", 1, cities);
    // The town of Washington, not its namesake in Oregon.
    cities->SelectRowByText(W(u"Testburg, WA, King County"));
    // A text that matches no row leaves no selection, and then the rows that were found are
    // printed.
    ASSERT_GE(cities->GetSelectedIndex(), 0) << ::testing::PrintToString(Rows(cities));
    Function(u"AWCityClicked")(cities, Top());
    ASSERT_EQ(TopName(), "address_street") << ::testing::PrintToString(Rows(cities));

    // The city page has a list of the same name. Find searches the top dialog only, so the widget
    // is looked up again on each new page.
    QorWidget* streets = Find(u"AddressList");
    TypeAndWait(u"Market", 2, streets);
    streets->SelectRowByText(W(u"Market"));
    ASSERT_GE(streets->GetSelectedIndex(), 0) << ::testing::PrintToString(Rows(streets));
    Function(u"AWStreetClicked")(streets, Top());
    ASSERT_EQ(TopName(), "address_housenum");
    QorWidget* numbers = Find(u"Validation_Group");
    TypeAndWait(u"5", 3, numbers);
    ASSERT_GE(numbers->GetRowCount(), 1);
    const std::vector<std::string> numberRows = Rows(numbers);
    int32_t five = -1;
    // The space after the 5 keeps rows such as "50 ..." from matching. The loop does not stop at a
    // match, so the last such row would win.
    for (int32_t i = 0; i < int32_t(numberRows.size()); ++i)
        if (numberRows[size_t(i)].rfind("5 ", 0) == 0) five = i;
    ASSERT_GE(five, 0) << ::testing::PrintToString(numberRows);
    numbers->DataSource()->Select(five);
    // Both links carry the number 5, so one chosen row still stands for two places. That is what
    // sends the wizard to the choice page and not straight to the confirmation.
    Function(u"AWHouseNumNext")(Find(u"Next"), Top());
    ASSERT_EQ(TopName(), "address_choose") << "5 is two places: the choice";

    QorWidget* choices = Find(u"AddressList");
    choices->DataSource()->DataChanged();
    const std::vector<std::string> rows = Rows(choices);
    ASSERT_EQ(rows.size(), 2u) << ::testing::PrintToString(rows);
    Draw("address_choose_sketch_800x480.png");
    // Each row names its link by its numbers and its postcode.
    EXPECT_EQ(rows, (std::vector<std::string>{"1-9 Market, 98101", "1-9 Market, 99999"}));

    // Row 1 is the second place, the link with postcode 99999. Taking the first by mistake would
    // show in the postcode and in the position below.
    choices->DataSource()->Select(1);
    Function(u"AWChooseClicked")(choices, Top());
    ASSERT_EQ(TopName(), "confirm_destination");
    const StopRecord& stop = WizMgr::Instance()->Stop;
    // The second link of Market (99999), number 5 halfway along its 1 to 9.
    EXPECT_EQ(Narrow(W(stop.Address)), "5 Market");
    EXPECT_EQ(Narrow(W(stop.Zip)), "99999");
    // Number 5 lies (5 - 1) / (9 - 1), or half, of the way along the link, hence half a step of
    // latitude. The link itself is three steps east of the town's origin. The tolerance of 20
    // micro-degrees is about two metres.
    const GeoPoint second = streettown::Deg(streettown::Town::kLon + 3 * streettown::Town::kStep,
                                            streettown::Town::kLat + streettown::Town::kStep / 2);
    EXPECT_NEAR(stop.Longitude, second.x, 20);
    EXPECT_NEAR(stop.Latitude, second.y, 20);
    // The stop above is a reference into the wizard manager, so it is read before the cancel. The
    // flush then deletes the closed dialogs while the root and the map set still exist.
    WizMgr::Instance()->Cancel();
    m_root->FlushDeletions();
}

} // namespace

namespace {

// Three candidates of one house number in Monte-Carlo, micro-degrees.
const std::vector<GeoPoint> kCandidates = {{7427700, 43739300}, {7421200, 43735400}, {7424000, 43731000}};
// Any heading other than north would do: it shows that the fit turns the map back to 0.
constexpr double kTurned = 45.0;

// A fixed list of points for the drawer. An index outside 0 to 2 gives 0 and leaves the point
// alone, and the current index of -1 marks none as chosen. The list never changes, so locking has
// nothing to do.
class Candidates final : public NumberedPointSource {
public:
    int GetPoint(GeoPoint* out, int32_t index, void*) override {
        if (index < 0 || index >= int32_t(kCandidates.size())) return 0;
        *out = kCandidates[size_t(index)];
        return 1;
    }
    int32_t GetCount() override { return int32_t(kCandidates.size()); }
    int32_t GetCurrent() override { return -1; }
    void SetCurrent(int32_t) override {}
    void Lock(void*) override {}
    void Unlock() override {}
    uint32_t AcceptsTap(RectPoint, MapHitInfo*, uint32_t) override { return 0; }
    uint32_t TapResult(int32_t, int32_t) override { return 0; }
};

// One map of the module's list with a view, with or without the drawer.
struct ModuleMap {
    // Puts a map into the module's list and makes it the hub's current one, which is how the
    // choice page's map finds it.
    explicit ModuleMap(bool withDrawer, bool withView = true) {
        view.LoadConfig("user\\NoSuchMap");
        view.SetScreenRect({0, 0, 400, 240}, true);
        // The middle of this extent is 7420000, 43735000, while the candidates' middle is 7424450,
        // 43735150. A fit that did nothing would therefore be noticed.
        view.SetExtent({7400000, 43720000, 7440000, 43750000});
        if (withDrawer) {
            drawer = HeapNew<NumberedPointDrawer>();
            // Our own reference keeps the drawer alive while it is added to the tree. After the
            // Release it belongs to the view's tree, so the pointer kept here is good only as long
            // as the view.
            drawer->AddRef();
            drawer->SetName(NumberedPointDrawer::kName);
            view.RootDrawer()->AddChild(drawer);
            drawer->Release();
        }
        if (withView) instance.SetView(&view);
        instance.AddRef(); // never dropped: the instance lives here
        slot = GetMapInstanceList()->Add(&instance);
        // Map ids are one above the list's slots, so slot 0 is map 1.
        id = int32_t(slot) + 1;
        GetAppHub()->SetCurrentMapId(id);
    }
    // The map leaves the module's list first, so nothing can find it there while its view is taken
    // away.
    ~ModuleMap() {
        GetMapInstanceList()->Remove(slot);
        instance.SetView(nullptr);
    }
    // Declared before the instance, so it is destroyed after it and the instance never outlives
    // the view it pointed to.
    MapView view{MapViewSettings{}};
    NumberedPointDrawer* drawer = nullptr;
    MapInstance instance;
    uint32_t slot = 0;
    int32_t id = 0;
};

// The test's own settings and device folder (the fixture's), and the map module held only while it
// runs: modules it starts would otherwise keep this test's folders for the tests after it.
class AddressChoiceMapTest : public uitest::GuiRootTest {
protected:
    void SetUp() override {
        // Takes away any map another test may have set, so that GetAddressChoiceMap works on the
        // hub's current map.
        SetAddressChoiceMap(nullptr);
        MapModule::Instance().AddRef();
        ASSERT_NE(GetMapInstanceList(), nullptr);
        ASSERT_NE(GetAppHub(), nullptr);
    }
    void TearDown() override {
        // The hub goes while the map module is still held, the reverse of the order in SetUp.
        if (PeekAppHub() != nullptr) DeleteAppHub();
        MapModule::Instance().Release();
    }
};

TEST_F(AddressChoiceMapTest, TheHubsMapShowsEveryCandidateNorthUpAndLetsTheListGo) {
    ModuleMap map(true);
    Candidates candidates;
    ASSERT_EQ(Map_SetNumberedPoints(map.id, &candidates), 1);
    // The map is turned before the fit, so the heading of 0 checked below has to come from the
    // fit.
    map.view.SetHeading(kTurned);
    Rect expected{0, 0, 0, 0};
    map.drawer->GetPointsBounds(&expected);

    GetAddressChoiceMap().FitToNumberedPoints();
    Rect shown{0, 0, 0, 0};
    // Starts at a value that is no result, so the 0 checked below must have been written by
    // GetExtent.
    double heading = -1;
    ASSERT_EQ(map.instance.GetExtent(&shown, &heading), 0);
    EXPECT_EQ(heading, 0.0);
    // Only the middle is compared with the points' bounds, within 2 micro-degrees, because the
    // extent shown may be larger to suit the shape of the screen.
    EXPECT_NEAR((shown.left + shown.right) / 2, (expected.left + expected.right) / 2, 2);
    EXPECT_NEAR((shown.top + shown.bottom) / 2, (expected.top + expected.bottom) / 2, 2);
    // The smaller and larger edge are worked out for each axis, so the check holds whichever way
    // top and bottom run.
    for (const GeoPoint& p : kCandidates) {
        EXPECT_GE(p.x, std::min(shown.left, shown.right));
        EXPECT_LE(p.x, std::max(shown.left, shown.right));
        EXPECT_GE(p.y, std::min(shown.top, shown.bottom));
        EXPECT_LE(p.y, std::max(shown.top, shown.bottom));
    }

    // The candidates are declared after the map and so are destroyed before it. The drawer must
    // have let go of them by then.
    GetAddressChoiceMap().ClearNumberedPoints();
    EXPECT_EQ(map.drawer->Source(), nullptr);
    EXPECT_FALSE(map.drawer->IsVisible());
}

TEST_F(AddressChoiceMapTest, AMapWithoutTheDrawerKeepsItsPlaceAndOneWithoutAViewIsLeftAlone) {
    {
        // The block ends this map before the next one is added, so each half has its own current
        // map.
        ModuleMap map(false);
        Rect before{0, 0, 0, 0};
        double heading = 0;
        ASSERT_EQ(map.instance.GetExtent(&before, &heading), 0);
        map.view.SetHeading(kTurned);
        GetAddressChoiceMap().FitToNumberedPoints();
        Rect after{0, 0, 0, 0};
        ASSERT_EQ(map.instance.GetExtent(&after, &heading), 0);
        // The middle stays where it was, but the heading still returns to 0: without points the
        // fit turns the map north and does not move it.
        EXPECT_EQ((after.left + after.right) / 2, (before.left + before.right) / 2) << "not moved to 0, 0";
        EXPECT_EQ((after.top + after.bottom) / 2, (before.top + before.bottom) / 2);
        EXPECT_EQ(heading, 0.0);
        GetAddressChoiceMap().ClearNumberedPoints();
    }
    {
        // This map is in the list and is the hub's current one, but has no view. Both calls must
        // get past that, and neither may give it a view.
        ModuleMap map(false, false);
        GetAddressChoiceMap().FitToNumberedPoints();
        GetAddressChoiceMap().ClearNumberedPoints();
        EXPECT_EQ(map.instance.View(), nullptr);
    }
}

} // namespace
