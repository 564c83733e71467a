// The settings menu of the project's own document with scripted engine facts (its removals, the short
// form and the toggle), the map page's compass entry, the view switches on the real navigation screen
// controller, and a routing page whose check group saves its whole selection into the current trip.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/AppContainerRoot.h"
#include "app/AppHub.h"
#include "app/DataSourceMgr.h"
#include "app/UIHandlers.h"
#include "app/WizMgr.h"
#include "app/tests/AppFixture.h"
#include "app_windows/driving/DrivingScreen.h"
#include "app_windows/driving/NavScreenController.h"
#include "app_windows/driving/tests/DrivingFixture.h"
#include "app_windows/settings/MainMenu.h"
#include "app_windows/settings/SettingsMenu.h"
#include "app_windows/settings/UIHandlerRegistry.h"
#include "config/ConfigStore.h"
#include "data/DataVersion.h"
#include "dqorutil/CEventBus.h"
#include "region/RegionModule.h"
#include "region/RegionTables.h"
#include "trip/CTrip.h"
#include "trip/TripManager.h"
#include "trip/TripModule.h"
#include "widgets/QorButton.h"
#include "widgets/QorGrid.h"
#include "widgets/UIDataSource.h"

namespace {

using uitest::Narrow;
using uitest::W;
using namespace WidgetState;

// The tests change these fields before they show a page, since the menu's entries are settled when
// the page is built. With the starting values the time zone and Qibla entries are left out and the
// camera entries are usable.
class ScriptedFacts final : public MenuFacts {
public:
    int32_t vendor = DataVendor::kTeleAtlas;
    bool cameras = true;
    int32_t language = 0;
    int32_t region = 4;
    bool zonesUnsupported = true;

    int32_t MapDataVendor() override { return vendor; }
    // Answers yes to one exact question: category 64 with mask 2 while cameras is set. Asking for
    // 64 with mask 1, or for 65 with mask 2, gives false, so a menu that asks for the wrong
    // category fails the tests.
    bool HasPoiCategory(uint16_t id, int32_t typeMask) override {
        return cameras && id == 64 && typeMask == 2;
    }
    int32_t ProgramLanguage() override { return language; }
    int32_t DataRegion() override { return region; }
    bool TimeZonesUnsupported() override { return zonesUnsupported; }
};

// Every request gets the same kind of list, whatever name it carries. The answer travels in the
// payload; a null payload is left alone.
int32_t AnswerSourceRequest(uint32_t, CEventPayload* payload) {
    // The program's list of declared rows, which gives each row's button its text.
    if (auto* request = static_cast<DataSourceRequest*>(payload))
        request->result = HeapNew<ItemListDataSource>(HeldRowsSource::kNoModuleEvent);
    return 0;
}

// Stands in for the pause of a button click, so that the Click calls in these tests do not wait.
void NoPause(uint32_t) {}

// The 21 entries that the tests look for. Present and the absence check walk this list, so an
// entry added to the menu but not here goes unnoticed by both.
constexpr const char16_t* kEveryEntry[] = {u"routing",
                                           u"setup_units",
                                           u"map_settings",
                                           u"voice",
                                           u"guidance",
                                           u"safety_view",
                                           u"safety_alerts",
                                           u"speed",
                                           u"lane_assist",
                                           u"poi_alerts",
                                           u"managepois",
                                           u"routing_profiles",
                                           u"trackplayback",
                                           u"dataregion",
                                           u"timezone",
                                           u"orientation",
                                           u"qiblat_mainmenu",
                                           u"live",
                                           u"internal",
                                           u"multitasking_settings",
                                           u"show_hide"};

// The root is built late, by the first Show or by a direct call to Documents, so a test can change
// settings and facts beforehand. The fixture registers pointers to its own members, and the
// destructor withdraws them before those members die.
class SettingsMenuTest : public apptest::AppTest {
protected:
    SettingsMenuTest() {
        const uint32_t request = kEventDataSourceRequest;
        GetEventBus()->AddCallback(&AnswerSourceRequest, &request, 1);
        SetMenuFacts(&facts);
        RegisterDrivingScreen();
        SetDrivingEngines(&engines);
        QorButton::SetClickPause(&NoPause);
        Config_SetUserInt("User Settings", "AllowDataDownload", 1);
        Config_SetUserInt("User Settings", "ShowAllSettings", 1);
    }
    ~SettingsMenuTest() override {
        // The root is deleted before the binding table, facts, hub and engines that its pages may
        // use. Clearing the pointer keeps later teardown from seeing a deleted root.
        HeapDelete(m_root);
        m_root = nullptr;
        DestroySettingBindingTable();
        SetSettingBindingRegistrar(nullptr);
        SetMenuFacts(nullptr);
        if (PeekAppHub() != nullptr) DeleteAppHub();
        SetDrivingEngines(nullptr);
        WizMgr::DeleteInstance();
        GetEventBus()->RemoveCallback(&AnswerSourceRequest);
        QorButton::SetClickPause(nullptr);
    }
    GuiRoot* MakeRoot() override {
        return HeapNew<AppContainerRoot>(platform::window::HWND(0), m_app, nullptr,
                                         static_cast<AppRootServices*>(nullptr));
    }
    // Show calls this when there is no root yet. A test that needs handlers or the screen
    // controller without opening a page calls it directly. The handlers are bound after Root,
    // since binding needs m_root.
    void Documents() {
        std::vector<packwriter::Entry> docs;
        for (const char* name :
             {"menu_settings", "settings_map", "settings_routing_avoid_na", "settings_orientation", "guidata",
              "ui_ds", "styles_datasource", "wizmgr", "guimain"})
            docs.push_back({name, drivingtest::ReadSource(std::string("content/ui/") + name + ".cfg")});
        Root(std::move(docs));
        BindUIHandlers(m_root, UIPass::kBase);
        BindUIHandlers(m_root, UIPass::kFull);
    }
    // Later calls in the same test reuse the root but build a new page, which is how changed facts
    // and settings take effect.
    QorWidget* Show(const char16_t* name) {
        if (m_root == nullptr) Documents();
        QorWidget* page = m_root->ShowDialog(W(name), true);
        m_root->UpdateScreen();
        return page;
    }
    // Gives null when the entry was removed from the page. The tests rely on this to tell a
    // removed entry from one that is there but disabled.
    QorWidget* Item(QorWidget* page, const char16_t* name) { return page->FindChild(W(name), true); }
    // Returns a set so that two forms of the menu can be compared without regard to the order of
    // their entries.
    std::set<std::string> Present(QorWidget* page) {
        std::set<std::string> out;
        for (const char16_t* name : kEveryEntry)
            if (Item(page, name) != nullptr) out.insert(Narrow(W(name)));
        return out;
    }
    // The entry must be on the page, as the result of the search is used without a null check.
    bool Disabled(QorWidget* page, const char16_t* name) {
        return Item(page, name)->TestState(kDisabled, false);
    }
    // Flushing at once means the closed page is gone before the next one is built, so nothing can
    // be found in, or counted from, the old page.
    void Close(QorWidget* page) {
        m_root->CloseDialog(page, 1, 1);
        m_root->FlushDeletions();
    }

    ScriptedFacts facts;
    drivingtest::FakeEngines engines;
};

// Each case sets the facts, opens a new menu and compares the exact set of missing entries, so one
// entry too many removed fails just as one too few does.
TEST_F(SettingsMenuTest, TheMenuLeavesOutWhatTheDataTheDeviceAndTheLanguageDoNotHave) {
    struct Case {
        const char* what;
        int32_t vendor;
        bool cameras;
        int32_t language, region;
        bool zonesUnsupported;
        std::set<std::string> absent;
        bool camerasDisabled;
    };
    // Removal and disabling are separate outcomes. The first case removes safety_alerts and speed
    // outright, while the lack of a camera category keeps safety_alerts but disables it. The Qibla
    // entry stays for language 18 or for region 2, and the time zone entry stays only in the case
    // whose zones are supported.
    const Case cases[] = {
        {"the maker's own data",
         DataVendor::kOwn,
         true,
         0,
         4,
         true,
         {"safety_alerts", "speed", "timezone", "qiblat_mainmenu", "internal", "multitasking_settings"},
         false},
        {"no camera category",
         DataVendor::kTeleAtlas,
         false,
         0,
         4,
         true,
         {"timezone", "qiblat_mainmenu", "internal", "multitasking_settings"},
         true},
        {"Arabic", DataVendor::kTeleAtlas, true, 18, 4, false, {"internal", "multitasking_settings"}, false},
        {"the Middle East's data",
         DataVendor::kTeleAtlas,
         true,
         0,
         2,
         true,
         {"timezone", "internal", "multitasking_settings"},
         false},
    };
    for (const Case& c : cases) {
        facts.vendor = c.vendor;
        facts.cameras = c.cameras;
        facts.language = c.language;
        facts.region = c.region;
        facts.zonesUnsupported = c.zonesUnsupported;
        QorWidget* page = Show(u"menu_settings");
        ASSERT_NE(page, nullptr) << c.what;
        std::set<std::string> absent;
        for (const char16_t* name : kEveryEntry)
            if (Item(page, name) == nullptr) absent.insert(Narrow(W(name)));
        EXPECT_EQ(absent, c.absent) << c.what;
        // In the first case this entry is absent and Disabled would follow a null pointer, so the
        // camerasDisabled value of that case is never read.
        if (Item(page, u"safety_alerts") != nullptr)
            EXPECT_EQ(Disabled(page, u"safety_alerts"), c.camerasDisabled) << c.what;
        EXPECT_FALSE(Disabled(page, u"routing")) << c.what;
        Close(page);
    }

    // The fleet limit, the internal page and the data region follow their settings.
    Config_SetUserInt("User Settings", "LimitMenuAccess", 1);
    Config_SetUserInt("Access", "Routing", 0);
    Config_SetUserInt("Internal", "DisplayInternalSettings", 1);
    Config_SetUserInt("User Settings", "AllowDataDownload", 0);
    QorWidget* page = Show(u"menu_settings");
    EXPECT_TRUE(Disabled(page, u"routing"));
    EXPECT_NE(Item(page, u"internal"), nullptr);
    EXPECT_EQ(Item(page, u"dataregion"), nullptr);
}

TEST_F(SettingsMenuTest, TheShortFormDropsEightEntriesAndTheToggleReopensTheFullFormOnePageBack) {
    // Written before the first Show, because the form is chosen when the menu is built.
    Config_SetUserInt("User Settings", "ShowAllSettings", 0);
    QorWidget* page = Show(u"menu_settings");
    for (const char16_t* name : kShortFormRemovals)
        EXPECT_EQ(Item(page, name), nullptr) << Narrow(W(name));
    EXPECT_EQ(Narrow(Item(page, u"show_hide")->Text()), "More");
    // Kept as names, not widgets, because the toggle destroys this page. The last check compares
    // it with the menu after two clicks.
    const std::set<std::string> shortForm = Present(page);

    // The click closes this menu and opens another, so page must not be used after the flush. The
    // new menu is fetched from the root as its top dialog.
    static_cast<QorButton*>(Item(page, u"show_hide"))->Click();
    m_root->FlushDeletions();
    EXPECT_EQ(GetConfigStore()->GetInt("User Settings", "ShowAllSettings"), 1);
    ASSERT_EQ(m_root->DialogCount(), 1u) << "the menu was closed and opened again";
    QorWidget* full = m_root->GetTopDialog(false);
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(Narrow(full->Name()), "menu_settings");
    for (const char16_t* name : kShortFormRemovals)
        EXPECT_NE(Item(full, name), nullptr) << Narrow(W(name));
    // The starting facts and settings leave out four of the 21 listed entries, so the full form
    // shows 17 and the short form 9.
    EXPECT_EQ(Present(full).size(), shortForm.size() + 8);
    EXPECT_EQ(Narrow(Item(full, u"show_hide")->Text()), "Fewer");
    auto* grid = static_cast<QorGrid*>(Item(full, u"mainmenu"));
    ASSERT_GT(grid->PageCount(), 1);
    // Pages are numbered from 1, so the last page's number equals the page count. The check above
    // for more than one page matters: with a single page, first and last would be the same and
    // this would prove nothing.
    EXPECT_EQ(grid->CurrentPage(), grid->PageCount())
        << "one page back from the first: the last, with the toggle";

    static_cast<QorButton*>(Item(full, u"show_hide"))->Click();
    m_root->FlushDeletions();
    EXPECT_EQ(Present(m_root->GetTopDialog(false)), shortForm);
}

TEST_F(SettingsMenuTest, TheLiveEntryOpensTheLiveServicesPageInBothForms) {
    for (int32_t all : {0, 1}) {
        Config_SetUserInt("User Settings", "ShowAllSettings", all);
        QorWidget* page = Show(u"menu_settings");
        ASSERT_NE(page, nullptr);
        auto* live = static_cast<QorButton*>(Item(page, u"live"));
        ASSERT_NE(live, nullptr) << all;
        // Created before the click, and anew for each form, so the list holds just the pages asked
        // for by this click. Comparing the whole vector also rules out a second page.
        apptest::Pages pages;
        live->Click();
        EXPECT_EQ(pages.shown, std::vector<std::string>{"settings_live"}) << all;
        Close(page);
    }
}

TEST_F(SettingsMenuTest, TheCompassEntryIsTheQiblaInArabicAndTheManagePlacesMenuMarksItsPurpose) {
    // The entry is the same widget in both languages and only its text differs: 18 gives Qibla and
    // 2 gives Compass.
    for (const auto& [language, text] : {std::pair{18, "Qibla"}, std::pair{2, "Compass"}}) {
        facts.language = language;
        QorWidget* page = Show(u"settings_map");
        EXPECT_EQ(Narrow(Item(page, u"compass")->Text()), text) << language;
        Close(page);
    }
    QorWidget* page = Show(u"menu_settings");
    ASSERT_NE(WizMgr::Instance(), nullptr);
    // Reset first, so that the 1 found afterwards must have come from the handler.
    WizMgr::Instance()->Purpose = 0;
    m_root->GetUIFunction(W(u"OnShowMenuManagePOIs"))(nullptr, page);
    EXPECT_EQ(WizMgr::Instance()->Purpose, 1);
}

// Each row puts the controller and the preference into a known state, calls one handler by name
// and checks mode, previous mode, 3D flag, panel and the stored view setting. No page is shown, so
// Documents is called directly to build the root.
TEST_F(SettingsMenuTest, TheViewSwitchesSetTheModeAndKeepThePreviousOneExceptFromTransientViews) {
    Documents();
    NavScreenController* controller = NavScreenController::Get();
    ASSERT_NE(controller, nullptr);
    ViewPreference* preference = controller->Preference();
    ASSERT_NE(preference, nullptr);
    // The from fields are the state before the handler runs; the fields after them are the state
    // expected when it returns.
    struct Case {
        const char16_t* handler;
        int32_t fromMode;
        bool from3D;
        int32_t fromPane;
        int32_t mode, previous;
        bool threeD;
        int32_t pane;
    };
    // The rows that start in modes 11, 14 and 15 expect the previous mode to stay 5, the value
    // planted below. From the other modes the starting mode becomes the previous one, as in the
    // itinerary row from 3, which expects 3. Some handlers choose by state: MenuViewSafetyItin
    // goes to mode 8 with panel 8 and to mode 0 with panel 0, and MenuViewMap goes to 4 in 3D and
    // to 1 when flat.
    const Case cases[] = {
        {u"MenuViewSafety", 1, true, 8, 0, 1, true, 0},
        {u"MenuViewWhereAmI", 4, true, 8, 1, 4, false, 8},
        {u"MenuViewNextTurn", 1, true, 0, 2, 1, false, 0},
        {u"MenuView3D", 1, false, 0, 4, 1, true, 0},
        {u"MenuViewDestination", 11, true, 0, 7, 5, true, 0},
        {u"MenuViewItinerary", 14, false, 0, 8, 5, false, 8},
        {u"MenuViewItinerary", 3, false, 0, 8, 3, false, 8},
        {u"MenuViewDestination", 15, false, 8, 7, 5, false, 8},
        // The controller's hybrid view takes itself for the previous mode.
        {u"MenuViewHybrid", 1, true, 8, 10, 10, true, 8},
        {u"MenuViewSafetyItin", 1, false, 8, 8, 1, false, 8},
        {u"MenuViewSafetyItin", 1, false, 0, 0, 1, false, 0},
        {u"MenuViewMap", 8, true, 0, 4, 8, true, 0},
        {u"MenuViewMap", 8, false, 0, 1, 8, false, 0},
    };
    for (const Case& c : cases) {
        const std::string what = Narrow(W(c.handler)) + " from " + std::to_string(c.fromMode);
        controller->SetPreviousViewState(5);
        controller->SetViewState(c.fromMode);
        // Set again because SetViewState may itself change the previous mode. Without this, a row
        // that expects 5 could not show that the handler left the value alone.
        controller->SetPreviousViewState(5);
        // Written after the mode is set, so that the row's own values are in force when the
        // handler runs.
        preference->threeDimensional = c.from3D;
        preference->preferredPanelView = c.fromPane;
        m_root->GetUIFunction(W(c.handler))(nullptr, nullptr);
        EXPECT_EQ(controller->ViewState(), c.mode) << what;
        EXPECT_EQ(controller->PreviousViewState(), c.previous) << what;
        EXPECT_EQ(preference->threeDimensional, c.threeD) << what;
        EXPECT_EQ(preference->preferredPanelView, c.pane) << what;
        // The stored setting must follow the 3D flag in every row, also where the handler leaves
        // the flag as it was: 3 for 3D, 2 for flat.
        EXPECT_EQ(GetConfigStore()->GetInt("User Settings", "HybridView"), c.threeD ? 3 : 2) << what;
    }
    controller->SetViewState(1);
    EnterCursorView(nullptr, nullptr);
    EXPECT_EQ(controller->ViewState(), 13);
}

TEST_F(SettingsMenuTest, TheOrientationPageShowsTheSettingAndWritesTheChoice) {
    Config_SetUserInt("Graphics", "ForceOrientation", 2);
    QorWidget* page = Show(u"settings_orientation");
    QorWidget* list = Item(page, u"orientation_radio");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetSelectedValue(), 2);
    // Selecting in the list's source changes the page's choice, and the OK click below saves it.
    // The setting began as 2, so reading 1 shows that the new choice was stored.
    list->DataSource()->Select(1);
    static_cast<QorButton*>(Item(page, u"ok"))->Click();
    EXPECT_EQ(GetConfigStore()->GetInt("Graphics", "ForceOrientation"), 1);
}

TEST_F(SettingsMenuTest, ACheckGroupPageSavesItsWholeSelectionIntoTheTrip) {
    // These references keep the trip manager and the region tables available for the test. They
    // are released in the opposite order at the end.
    TripModule::Instance().AddRef();
    RegionModule::Instance().AddRef();
    ASSERT_NE(Trip_GetManager(), nullptr);
    region::RegionTables* tables = GetRegionTables();
    ASSERT_NE(tables, nullptr);
    // The region tables are shared, so the old region is remembered and put back at the end.
    // Region 4 is set before the page is built.
    const int32_t region = tables->currentRegion.load();
    tables->currentRegion.store(4);
    CTrip* trip = Trip_GetManager()->GetTrip(TripManager::kCurrentTrip);
    ASSERT_NE(trip, nullptr);
    // The one option switched on beforehand. It should appear as the single selected value, 3,
    // which shows that the page reads the trip when it opens.
    trip->StoreOption(TripOption::kBordersOpen, 1);

    QorWidget* page = Show(u"settings_routing_avoid_na");
    QorWidget* group = Item(page, u"routingcheckboxes_na");
    ASSERT_NE(group, nullptr);
    std::vector<int32_t> shown;
    CDynArray<int32_t> values{8};
    group->GetSelectedValues(values);
    for (uint32_t i = 0; i < values.Count(); ++i)
        shown.push_back(values[i]);
    EXPECT_EQ(shown, std::vector<int32_t>{3}) << "the page loads the trip's options";
    group->DataSource()->Select(0);
    group->DataSource()->Select(1);
    // Clearing a loaded value is the important half: it must reach the trip as 0. Saving just the
    // selected rows would store 0 and 1 but leave the borders option at its old 1.
    group->DataSource()->Deselect(3);
    EXPECT_TRUE(group->DataSource()->MultiSelect());
    static_cast<QorButton*>(Item(page, u"ok"))->Click();
    m_root->FlushDeletions();
    EXPECT_EQ(trip->GetOption(TripOption::kFerryClosed), 1);
    EXPECT_EQ(trip->GetOption(TripOption::kScenicRoute), 1);
    EXPECT_EQ(trip->GetOption(TripOption::kBordersOpen), 0);
    EXPECT_EQ(m_root->DialogCount(), 0u) << "OK closes the page";

    // Done before the release below, because the tables were obtained under that reference to the
    // region module.
    tables->currentRegion.store(region);
    RegionModule::Instance().Release();
    TripModule::Instance().Release();
}

} // namespace
