// The main and destination menus of the project's own documents, shown with scripted engine facts (and
// the real navigation screen controller for the route demonstration): which items the show handlers
// enable, hide or remove, and where the items lead.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/AppEventHandler.h"
#include "app/AppHub.h"
#include "app/UiThreadState.h"
#include "app/WizMgr.h"
#include "app/tests/AppFixture.h"
#include "app_windows/destinations/DestinationLaunchers.h"
#include "app_windows/driving/DrivingScreen.h"
#include "app_windows/driving/NavDlg.h"
#include "app_windows/driving/tests/DrivingFixture.h"
#include "app_windows/settings/MainMenu.h"
#include "app_windows/settings/UIHandlerRegistry.h"
#include "config/ConfigStore.h"
#include "dqorutil/CEventBus.h"
#include "widgets/QorButton.h"
#include "widgets/QorGrid.h"
#include "widgets/UIDataSource.h"
#include "widgets/UITimer.h"

namespace {

using uitest::Narrow;
using uitest::W;
using namespace WidgetState;

// What the engines tell the menus, scripted; the route demonstration is the real controller's.
class ScriptedFacts final : public MenuFacts {
public:
    // The starting values describe a menu with nothing disabled, so a test changes just the facts
    // it is about.
    bool sdkConnected = false;
    // Matters while a client is connected: 0 then means that the client holds the menu.
    int32_t sdkMenuFlag = 1;
    // Of the values tried here, 7 and 8 disable the detour, 0 and 9 do not.
    int32_t vehicle = 0;
    bool guidedStops = true;
    bool muted = false;
    bool lastFix = true;
    bool position = true;
    double speed = 0;
    // 1, 2 and 3 count as driving in the fleet cases; 0 and negative values do not.
    int32_t fixStatus = 2;
    int32_t places = 25;
    bool lastKnown = true;
    // 0 means no fix, which takes away the current location as a destination; 1 is already enough
    // for it.
    int32_t fixKind = 2;
    // 4 is the North American data, which has no grid reference item.
    int32_t region = 2;
    // Counts the calls of DrivingFixStatus, so that a test can tell that the question was not even
    // asked.
    int drivingAsked = 0;

    bool SdkServerConnected() override { return sdkConnected; }
    int32_t SdkMenuFlag() override { return sdkMenuFlag; }
    int32_t CurrentTripVehicle() override { return vehicle; }
    bool GuidedTripHasStops() override { return guidedStops; }
    bool SpeechMuted() override { return muted; }
    bool HasLastFix() override { return lastFix; }
    bool PositionKnown() override { return position; }
    double CurrentSpeedMph() override { return speed; }
    // The limit between standing and moving. It is exclusive: the cases below treat 5 as standing
    // and 6 as moving.
    double MovingSpeedMph() override { return 5.0; }
    int32_t DrivingFixStatus() override {
        ++drivingAsked;
        return fixStatus;
    }
    int32_t SearchablePlaces() override { return places; }
    bool HasLastKnownPosition() override { return lastKnown; }
    int32_t CurrentFixKind() override { return fixKind; }
    int32_t DataRegion() override { return region; }
};

// Answers each data source request with an empty source of its own, so that the menus' lists and
// groups can be built without the modules behind them.
int32_t AnswerSourceRequest(uint32_t, CEventPayload* payload) {
    if (auto* request = static_cast<DataSourceRequest*>(payload)) request->result = HeapNew<HeldRowsSource>();
    return 0;
}

// Replaces the pause a button makes on a click, so that the tests do not wait for it.
void NoPause(uint32_t) {}

// The names of the widgets that Record was called for, in order; emptied by the fixture before a
// test.
std::vector<std::string> g_called;
// Notes the widget that was pressed, not the function it asked for, so one recorder can serve
// several registered names. A call without a source widget is noted as an empty name.
int32_t Record(QorWidget* source, QorWidget*) {
    g_called.push_back(source != nullptr ? Narrow(source->Name()) : "");
    return 0;
}

class MainMenuTest : public apptest::AppTest {
protected:
    // The facts and engines are handed over as pointers to the fixture's members, so the
    // destructor has to take them back.
    MainMenuTest() {
        const uint32_t request = kEventDataSourceRequest;
        GetEventBus()->AddCallback(&AnswerSourceRequest, &request, 1);
        SetMenuFacts(&facts);
        RegisterDrivingScreen();
        SetDrivingEngines(&engines);
        g_called.clear();
        QorButton::SetClickPause(&NoPause);
    }
    // The root goes first, because its pages may still use the facts, the engines and the source
    // callback while they are destroyed. The hub goes before the engines are withdrawn, as it owns
    // the real screen controller. WizMgr is deleted too, which keeps a purpose set by one test out
    // of the next.
    ~MainMenuTest() override {
        HeapDelete(m_root);
        m_root = nullptr;
        SetMenuFacts(nullptr);
        NavDlg::DeleteInstance();
        if (PeekAppHub() != nullptr) DeleteAppHub();
        SetDrivingEngines(nullptr);
        WizMgr::DeleteInstance();
        GetEventBus()->RemoveCallback(&AnswerSourceRequest);
        QorButton::SetClickPause(nullptr);
    }
    // The root with the installed menus, texts and wizards, every handler bound.
    void Menus(std::vector<packwriter::Entry> more = {}, bool installedError = false) {
        // The installed menus are added behind the documents passed in, all of them before Root
        // builds from the list.
        for (const char* name : {"menu_main", "menu_destination", "menu_myplaces", "menu_coordinates",
                                 "guidata", "wizmgr", "guimain", "styles_group"})
            more.push_back({name, drivingtest::ReadSource(std::string("content/ui/") + name + ".cfg")});
        // Root's own handling of the error page is switched off when the installed one is given,
        // so that the pack has one source for it.
        if (installedError) more.push_back({"error", drivingtest::ReadSource("content/ui/error.cfg")});
        Root(std::move(more), !installedError);
        // Both passes are needed, base before full; the menus' show handlers are looked up by name
        // on this root.
        BindUIHandlers(m_root, UIPass::kBase);
        BindUIHandlers(m_root, UIPass::kFull);
        // The trip planner's menu comes with its own screens; the menu offers the item only when its
        // function is there, which these cases (about the item's place and state) stand in for.
        m_root->RegisterUIFunction(W(u"ShowTripMenu"), &Record);
    }
    // Builds the default root when the test has not done so; a test that needs more documents has
    // to call Menus first. The screen is updated before the page is returned, so that states and
    // positions are read after the page's update has run.
    QorWidget* ShowMenu(const char16_t* name) {
        if (m_root == nullptr) Menus();
        QorWidget* page = m_root->ShowDialog(W(name), true);
        m_root->UpdateScreen();
        return page;
    }
    QorWidget* Item(QorWidget* page, const char16_t* name) { return page->FindChild(W(name), true); }
    // The item has to exist: a removed one would be a null pointer here. Use Item for those, or
    // DisabledOf, which skips them.
    bool Disabled(QorWidget* page, const char16_t* name) {
        return Item(page, name)->TestState(kDisabled, false);
    }
    bool Visible(QorWidget* page, const char16_t* name) {
        return Item(page, name)->TestState(kVisible, false);
    }
    // The disabled ones among the names.
    std::set<std::string> DisabledOf(QorWidget* page, std::initializer_list<const char16_t*> names) {
        // A name that is not on the page is left out just like an enabled one, so an empty result
        // does not prove that the items are there.
        std::set<std::string> out;
        for (const char16_t* name : names)
            if (QorWidget* w = Item(page, name); w != nullptr && w->TestState(kDisabled, false))
                out.insert(Narrow(W(name)));
        return out;
    }
    // For either setting, 0 leaves its button alone, 1 disables it and 2 hides it. They are
    // written before the page is shown, since the show handler is what reads them.
    void Settings(int32_t hide, int32_t quit) {
        Config_SetUserInt("Application", "ButtonStateHide", hide);
        Config_SetUserInt("Application", "ButtonStateQuit", quit);
    }

    ScriptedFacts facts;
    drivingtest::FakeEngines engines;
};

TEST_F(MainMenuTest, TheHideAndQuitStatesShowDisableOrHideTheButtonsOrTheItems) {
    struct Case {
        int32_t hide, quit;
        // hide_button visible, enabled; quit_button visible, enabled; the two items visible.
        bool hideShown, hideEnabled, quitShown, quitEnabled, hideItem, quitItem;
    };
    // The two settings act together in one case: with 2 and 2 both buttons stay and the two menu
    // items go instead. With 2 and 0 just hide_button goes, and both items stay. A hidden button
    // is not disabled as well, which is why hideEnabled remains true in that row.
    const Case cases[] = {
        {0, 0, true, true, true, true, true, true},
        {2, 2, true, true, true, true, false, false},
        {2, 0, false, true, true, true, true, true},
        {0, 2, true, true, false, true, true, true},
        {1, 0, true, false, true, true, true, true},
        {1, 2, true, false, false, true, true, true},
        {0, 1, true, true, true, false, true, true},
        // Other values neither disable nor hide.
        {7, -3, true, true, true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.hide) + " " + std::to_string(c.quit));
        Settings(c.hide, c.quit);
        QorWidget* page = ShowMenu(u"menu_main");
        EXPECT_EQ(Visible(page, u"hide_button"), c.hideShown);
        EXPECT_EQ(!Disabled(page, u"hide_button"), c.hideEnabled);
        EXPECT_EQ(Visible(page, u"quit_button"), c.quitShown);
        EXPECT_EQ(!Disabled(page, u"quit_button"), c.quitEnabled);
        EXPECT_EQ(Visible(page, u"hide_trovela"), c.hideItem);
        EXPECT_EQ(Visible(page, u"quit_trovela"), c.quitItem);
        // The page is closed and its deletion carried out, so that the next case gets a new page
        // and its show handler runs again.
        m_root->CloseDialog(page, 1, 1);
        m_root->FlushDeletions();
    }
}

TEST_F(MainMenuTest, AnSdkClientHoldingTheMenuLeavesOnlyTheHideItemAndSkipsTheRest) {
    facts.sdkConnected = true;
    facts.sdkMenuFlag = 0;
    // Muted speech would turn the icon to "menu_sound_on"; the "menu_sound_off" expected below
    // therefore shows that this step is skipped too.
    facts.muted = true;
    QorWidget* page = ShowMenu(u"menu_main");
    QorWidget* menu = Item(page, u"mainmenu");
    std::set<std::string> enabled;
    // Collects what is left enabled instead of checking a list of names, so an item added to the
    // menu later is covered as well.
    for (uint32_t i = 0; i < menu->GetChildCount(); ++i)
        if (QorWidget* item = menu->Child(i); !item->TestState(kDisabled, false))
            enabled.insert(Narrow(item->Name()));
    EXPECT_EQ(enabled, std::set<std::string>{"hide_trovela"});
    EXPECT_EQ(Narrow(Item(page, u"footer")->Text()), "") << "the page update does not run";
    EXPECT_NE(Item(page, u"DataDownload"), nullptr) << "nor does the removal";
    EXPECT_EQ(Narrow(Item(page, u"mute")->Icon()), "menu_sound_off");

    // The flag set again (or no connection): the menu is the driver's.
    for (bool connected : {true, false}) {
        facts.sdkConnected = connected;
        // Two ways to be free: a connected client with the flag at 1, and no client with the flag
        // at 0. The flag alone does not hold the menu.
        facts.sdkMenuFlag = connected ? 1 : 0;
        m_root->CloseDialog(page, 1, 1);
        m_root->FlushDeletions();
        page = ShowMenu(u"menu_main");
        EXPECT_EQ(Narrow(Item(page, u"footer")->Text()), "Main menu");
        EXPECT_FALSE(Disabled(page, u"quit_trovela"));
        // Removed from the page altogether, not just hidden, so the lookup finds nothing.
        EXPECT_EQ(Item(page, u"DataDownload"), nullptr);
        EXPECT_EQ(Item(page, u"dataregion"), nullptr);
    }
}

TEST_F(MainMenuTest, ARouteDemonstrationDisablesTheRouteItemsButATrackPlaybackDoesNot) {
    // `kind` is what the demonstration is started with, `state` what it is then set to.
    struct Case {
        int32_t kind, state;
        bool demo;
    };
    // Kinds 1 and 2 count as a demonstration in states 0 and 1. Kind 3 does not in either state,
    // and states 2 and 3 end it for the other kinds.
    const Case cases[] = {{1, 0, true},  {1, 1, true},  {2, 0, true},  {2, 1, true},
                          {3, 0, false}, {3, 1, false}, {1, 2, false}, {2, 3, false}};
    const std::set<std::string> routeItems = {"pick_destination", "MyPlaces",        "plan_trip",
                                              "delete_next_stop", "CurrentLocation", "AddStopNearbyPoi"};
    // Called outright because the controller is asked for before the first ShowMenu, which would
    // otherwise build the root.
    Menus();
    NavScreenController* controller = NavScreenController::Get();
    ASSERT_NE(controller, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + " " + std::to_string(c.state));
        // The state is set after the start, so that the case's value is the one the menus see.
        controller->StartDemonstration(c.kind);
        controller->SetDemoState(c.state);
        EXPECT_EQ(IsRouteDemoActive(), c.demo);
        QorWidget* page = ShowMenu(u"menu_main");
        EXPECT_EQ(DisabledOf(page, {u"pick_destination", u"MyPlaces", u"plan_trip", u"delete_next_stop",
                                    u"CurrentLocation", u"AddStopNearbyPoi"}),
                  c.demo ? routeItems : std::set<std::string>{});
        // Opened on top of the main menu, and closed before it below. The nearby search is on both
        // menus and has to agree on them.
        QorWidget* destination = ShowMenu(u"menu_destination");
        EXPECT_EQ(Disabled(destination, u"AddStopNearbyPoi"), c.demo);
        m_root->CloseDialog(destination, 1, 1);
        m_root->CloseDialog(page, 1, 1);
        m_root->FlushDeletions();
    }
}

TEST_F(MainMenuTest, TheTripTheFixAndTheSpeechDecideTheirItems) {
    struct Case {
        int32_t vehicle;
        bool stops, lastFix, position, muted;
        std::set<std::string> disabled;
        const char* icon;
        const char* text;
    };
    // Vehicles 7 and 8 lose the detour, and a trip without stops also has none to delete. With
    // neither a last fix nor a known position, both the nearby search and the current location go.
    // The mute item offers the opposite of the present state: "Sound on" while muted.
    const Case cases[] = {
        {0, true, true, true, false, {}, "menu_sound_off", "Mute"},
        {7, true, true, true, true, {"detour"}, "menu_sound_on", "Sound on"},
        {8, false, true, true, false, {"detour", "delete_next_stop"}, "menu_sound_off", "Mute"},
        {9, true, false, false, false, {"AddStopNearbyPoi", "CurrentLocation"}, "menu_sound_off", "Mute"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vehicle);
        facts.vehicle = c.vehicle;
        facts.guidedStops = c.stops;
        facts.lastFix = c.lastFix;
        facts.position = c.position;
        facts.muted = c.muted;
        QorWidget* page = ShowMenu(u"menu_main");
        // pick_destination and plan_trip are asked about although no case expects them, to show
        // that these facts leave them alone.
        EXPECT_EQ(DisabledOf(page, {u"detour", u"delete_next_stop", u"AddStopNearbyPoi", u"CurrentLocation",
                                    u"pick_destination", u"plan_trip"}),
                  c.disabled);
        EXPECT_EQ(Narrow(Item(page, u"mute")->Icon()), c.icon);
        EXPECT_EQ(Narrow(Item(page, u"mute")->Text()), c.text);
        m_root->CloseDialog(page, 1, 1);
        m_root->FlushDeletions();
    }
}

TEST_F(MainMenuTest, TheFleetLimitsDisablePlanningQuittingAndEntryWhileMoving) {
    struct Case {
        int32_t limit, planning, exit, inMotion;
        double speed;
        int32_t fix;
        std::set<std::string> disabled;
    };
    // The items that lead to entering something, which the motion limit takes away as a group.
    const std::set<std::string> entry = {"pick_destination", "AddStopNearbyPoi", "driving_views",
                                         "LargeButtons_more"};
    // Everything the limits can disable: the motion group together with planning and quitting.
    std::set<std::string> all = entry;
    all.insert({"plan_trip", "quit_trovela"});
    // A limit of 0 turns all of it off, even with every access at 0. With it on, planning and exit
    // at 0 each disable their item at any speed. Entry goes when inMotion is 0, the speed is above
    // 5 and the fix status is positive: speed 6 with status 2 disables it, while speed 5, or
    // status 0, does not. Not-a-number fails the comparison and counts as standing, as does -30.
    const Case cases[] = {
        {0, 0, 0, 0, 6, 2, {}},
        // The defaults of the Access section.
        {1, 0, 0, 1, 6, 2, {"plan_trip", "quit_trovela"}},
        {1, 1, 1, 0, 6, 2, entry},
        {1, 1, 1, 0, 6, 1, entry},
        {1, 0, 0, 0, 70, 3, all},
        {1, 1, 1, 0, 4, 2, {}},
        {1, 1, 1, 0, 5, 2, {}},
        {1, 1, 1, 0, 6, 0, {}},
        {1, 1, 1, 0, 6, -7, {}},
        {1, 1, 1, 0, std::nan(""), 2, {}},
        {1, 1, 1, 0, -30, 2, {}},
    };
    for (const Case& c : cases) {
        // The speed and the fix are in the trace because several rows differ in nothing else.
        SCOPED_TRACE(std::to_string(c.limit) + " " + std::to_string(c.inMotion) + " " +
                     std::to_string(c.speed) + " " + std::to_string(c.fix));
        Config_SetUserInt("User Settings", "LimitMenuAccess", c.limit);
        Config_SetUserInt("Access", "Planning", c.planning);
        Config_SetUserInt("Access", "Exit", c.exit);
        Config_SetUserInt("Access", "InMotion", c.inMotion);
        facts.speed = c.speed;
        facts.fixStatus = c.fix;
        // The settings and facts are all in place before this, as the limits are applied while the
        // menu is shown.
        QorWidget* page = ShowMenu(u"menu_main");
        EXPECT_EQ(DisabledOf(page, {u"pick_destination", u"AddStopNearbyPoi", u"driving_views",
                                    u"LargeButtons_more", u"plan_trip", u"quit_trovela"}),
                  c.disabled);
        m_root->CloseDialog(page, 1, 1);
        m_root->FlushDeletions();
    }
}

TEST_F(MainMenuTest, TheDefaultAccessSettingsLimitPlanningAndQuitting) {
    // The "Access" section is left unset on purpose, so that the values used are the defaults for
    // missing settings.
    Config_SetUserInt("User Settings", "LimitMenuAccess", 1);
    // Above the limit of 5, so entry would be disabled if motion were restricted by default.
    facts.speed = 6;
    QorWidget* page = ShowMenu(u"menu_main");
    EXPECT_EQ(DisabledOf(page, {u"pick_destination", u"AddStopNearbyPoi", u"plan_trip", u"quit_trovela"}),
              (std::set<std::string>{"plan_trip", "quit_trovela"}));
    // With InMotion allowing entry, the fix status cannot change the outcome and is not queried.
    EXPECT_EQ(facts.drivingAsked, 0) << "destination entry while moving stays allowed";
}

TEST_F(MainMenuTest, TheDestinationMenuFollowsThePurposeThePlacesAndTheReturnPoint) {
    // `purpose` is what the destination is being picked for; `lat` and `lon` are the stored return
    // point.
    struct Case {
        int32_t purpose, places, lat, lon;
        bool lastKnown;
        std::set<std::string> disabled;
    };
    // Purpose 2 disables the saved places and the coordinates; no searchable places disables the
    // search. A return point with longitude 0 still counts, as in the third row, but 0 and 0
    // together mean there is none. The last row has no last known position to return from.
    const Case cases[] = {
        {0, 25, 43739300, 7427700, true, {}},
        {2, 25, 43739300, 7427700, true, {"MyPlaces", "Coordinates"}},
        {1, 0, 43739300, 0, true, {"AddStopPOISearch"}},
        {4, 25, 0, 0, true, {"ReturnTrip"}},
        {0, 25, 0, 7427700, false, {"ReturnTrip"}},
    };
    Menus();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.purpose);
        // Set directly on the wizard manager, without starting a wizard, because the menu reads
        // the purpose when it is shown.
        WizMgr::Instance()->Purpose = c.purpose;
        facts.places = c.places;
        facts.lastKnown = c.lastKnown;
        Config_SetUserInt("Return Trip", "Lat", c.lat);
        Config_SetUserInt("Return Trip", "Lon", c.lon);
        QorWidget* page = ShowMenu(u"menu_destination");
        EXPECT_EQ(DisabledOf(page, {u"Address", u"AddStopPOISearch", u"MyPlaces", u"Coordinates",
                                    u"ReturnTrip", u"CurrentLocation", u"AddStopNearbyPoi"}),
                  c.disabled);
        EXPECT_EQ(Narrow(Item(page, u"footer")->Text()), "Destination");
        m_root->CloseDialog(page, 1, 1);
        m_root->FlushDeletions();
    }
}

TEST_F(MainMenuTest, TheFourResetNamesClearThePurpose) {
    Menus();
    for (const char16_t* name : {u"OnUnloadMenuManagePOIs", u"CancelAddingNewFavorite", u"OnUnloadTripDlg",
                                 u"OnFinishSendSMSLocationWizard"}) {
        // Set again for each name; otherwise the first handler's reset would make the later ones
        // pass.
        WizMgr::Instance()->Purpose = 2;
        // Called without widgets, which these handlers have to put up with.
        m_root->GetUIFunction(W(name))(nullptr, nullptr);
        EXPECT_EQ(WizMgr::Instance()->Purpose, 0) << Narrow(W(name));
    }
}

TEST_F(MainMenuTest, WithoutAFixTheCurrentLocationIsNoDestinationAndManagingPlacesDropsTheSearches) {
    Menus({Dialog("menu_manage_pois")});
    facts.fixKind = 0;
    QorWidget* page = ShowMenu(u"menu_destination");
    EXPECT_TRUE(Disabled(page, u"CurrentLocation"));
    // Still there, so its absence further down comes from managing places and not from the menu
    // itself.
    EXPECT_NE(Item(page, u"AddStopPOISearch"), nullptr);
    m_root->CloseDialog(page, 1, 1);
    m_root->FlushDeletions();

    facts.fixKind = 1;
    // Left open beneath the destination menu: its being on the stack is what the show handler goes
    // by.
    m_root->ShowDialog(W(u"menu_manage_pois"), true);
    page = ShowMenu(u"menu_destination");
    EXPECT_FALSE(Disabled(page, u"CurrentLocation"));
    EXPECT_EQ(Item(page, u"AddStopPOISearch"), nullptr);
    EXPECT_EQ(Item(page, u"MyPlaces"), nullptr);
    // Only the searches go; typing an address stays possible while places are managed.
    EXPECT_NE(Item(page, u"Address"), nullptr);
}

TEST_F(MainMenuTest, NorthAmericanDataHasNoGridReferenceAndTheMenuClosesTheGap) {
    for (int32_t region : {2, 4}) {
        SCOPED_TRACE(region);
        facts.region = region;
        QorWidget* page = ShowMenu(u"menu_coordinates");
        // The cast relies on "mainmenu" being a grid in the installed document.
        auto* grid = static_cast<QorGrid*>(Item(page, u"mainmenu"));
        EXPECT_EQ(Item(page, u"OSGrid") != nullptr, region != 4);
        // One item is left for region 4 and two for region 2, counted on the grid itself, so an
        // item that was merely hidden would be noticed.
        EXPECT_EQ(grid->GetChildCount(), region == 4 ? 1u : 2u);
        // The same index with and without the grid reference item, so no empty cell is left in
        // front of it.
        EXPECT_EQ(Item(page, u"LatLon")->PageIndex(), 0) << "the first cell";
        EXPECT_EQ(Narrow(Item(page, u"footer")->Text()), "Coordinates");
        m_root->CloseDialog(page, 1, 1);
        m_root->FlushDeletions();
    }
}

TEST_F(MainMenuTest, AMenuWithoutItsItemsIsLeftWholeWhateverTheSettings) {
    // A page with a single button, "other", which none of the menu handlers knows by name.
    Menus({{"bare", "[this]\n\"rect\"=\"0 0 400 240\"\n[other]\n\"widget\"=\"button\"\n"}});
    // From here to the open places page, each setting is one that hides, disables or removes
    // something on a real menu, so the handlers take those paths on the bare page.
    Settings(2, 1);
    Config_SetUserInt("User Settings", "LimitMenuAccess", 1);
    Config_SetUserInt("Access", "InMotion", 0);
    facts.speed = 6;
    facts.region = 4;
    m_root->ShowDialog(W(u"menu_manage_pois"), true);
    // The real menu goes through the same settings first and must log nothing: each report taken
    // below has to name the bare page.
    QorWidget* page = ShowMenu(u"menu_main");
    m_root->CloseDialog(page, 1, 1);
    QorWidget* bare = ShowMenu(u"bare");
    // Run by hand, since the bare page names no show handler of its own.
    for (const char16_t* name : {u"OnShowMainMenu", u"OnShowMenuDestination",
                                 u"OnShowMenuDestinationWithCurLoc", u"OnShowMenuCoordinates"})
        m_root->GetUIFunction(W(name))(bare, bare);
    // The second round takes the path where a client holds the menu, which looks items up
    // separately. The last call has no page at all and must add no report.
    facts.sdkConnected = true;
    facts.sdkMenuFlag = 0;
    m_root->GetUIFunction(W(u"OnShowMainMenu"))(bare, bare);
    m_root->GetUIFunction(W(u"OnShowMainMenu"))(nullptr, nullptr);
    // The items every such page has are logged as missing; the others are skipped.
    std::set<std::string> logged;
    for (const std::string& report : m_errors.Take()) {
        const std::string prefix = "[bare]\nCan't find widget named '";
        // Checks that the report starts with the prefix. It has to be an assertion that stops the
        // test, as the next step cuts the text at the prefix's length.
        ASSERT_EQ(report.rfind(prefix, 0), 0u) << report;
        // Takes what lies between the prefix and the closing quote: a report ending in named
        // 'detour' gives detour. The set folds repeated reports of one name together.
        logged.insert(report.substr(prefix.size(), report.size() - prefix.size() - 1));
    }
    EXPECT_EQ(logged, (std::set<std::string>{"hide_button", "quit_button", "detour", "plan_trip",
                                             "quit_trovela", "pick_destination", "AddStopNearbyPoi",
                                             "driving_views", "LargeButtons_more", "AddStopPOISearch",
                                             "MyPlaces", "CurrentLocation", "mainmenu"}));
    // The root is included because a lookup that fell back to a parent would hide or disable that
    // instead.
    for (QorWidget* w : {bare, Item(bare, u"other"), static_cast<QorWidget*>(m_root)}) {
        EXPECT_TRUE(w->TestState(kVisible, false)) << Narrow(w->Name());
        EXPECT_FALSE(w->TestState(kDisabled, false)) << Narrow(w->Name());
    }
}

TEST_F(MainMenuTest, TheItemsAskTheRegistryForTheirWizardsAndOpenTheirMenus) {
    Menus({{"navdlg_2d", drivingtest::ReadSource("content/ui/navdlg_2d.cfg")}});
    // Registered after Menus, so that the recorder replaces whatever the passes bound under these
    // names.
    for (const char16_t* name : {u"ShowAddressWiz", u"ShowPoiWizard", u"ShowFavoriteWizard",
                                 u"ShowRecentWizard", u"ShowLatLonWizard", u"ReturnTrip"})
        m_root->RegisterUIFunction(W(name), &Record);
    // Notes the pages that the buttons ask for. It does not open them, which is why each is shown
    // with ShowMenu after the click.
    apptest::Pages pages;
    // The driving screen's menu button opens the main menu.
    drivingtest::MapWidgetMaker maps;
    QorWidget* driving = ShowMenu(u"navdlg_2d");
    auto* menuButton = static_cast<QorButton*>(Item(driving, u"MenuButton"));
    // The popup's name comes from the driving screen's own document, and the click below goes
    // through it.
    EXPECT_EQ(Narrow(menuButton->PopupName()), "menu_main");
    menuButton->Click();
    QorWidget* main = ShowMenu(u"menu_main");
    static_cast<QorButton*>(Item(main, u"pick_destination"))->Click();
    QorWidget* destination = ShowMenu(u"menu_destination");
    // Three of the five start something and go to g_called; MyPlaces and Coordinates open menus
    // and go to pages.shown. The two lists are compared separately, each in the order of the
    // clicks.
    for (const char16_t* name : {u"Address", u"AddStopPOISearch", u"ReturnTrip", u"MyPlaces", u"Coordinates"})
        static_cast<QorButton*>(Item(destination, name))->Click();
    QorWidget* places = ShowMenu(u"menu_myplaces");
    for (const char16_t* name : {u"Favorites", u"Recents"})
        static_cast<QorButton*>(Item(places, name))->Click();
    QorWidget* coordinates = ShowMenu(u"menu_coordinates");
    static_cast<QorButton*>(Item(coordinates, u"LatLon"))->Click();
    EXPECT_EQ(pages.shown, (std::vector<std::string>{"menu_main", "menu_destination", "menu_myplaces",
                                                     "menu_coordinates"}));
    EXPECT_EQ(g_called, (std::vector<std::string>{"Address", "AddStopPOISearch", "ReturnTrip", "Favorites",
                                                  "Recents", "LatLon"}));
    // Each menu's close button goes back to what lies beneath, the main menu's to the driving screen.
    for (QorWidget* menu : {coordinates, places, destination, main}) {
        // From the top of the stack down, as a user would leave them. The deletion is carried out
        // after each, so the next menu is on top when its button is pressed.
        static_cast<QorButton*>(Item(menu, u"close"))->Click();
        m_root->FlushDeletions();
    }
    EXPECT_EQ(Stack(), std::vector<std::string>{"navdlg_2d"});
}

TEST_F(MainMenuTest, AddressStartsTheAddressWizardOnItsCityPage) {
    uint32_t count = 0;
    const UIFunctionEntry* launchers = DestinationLauncherFunctions(&count);
    // Installed before Menus, which binds the handlers of every owner to the new root.
    SetOwnerUIFunctions(UIOwner::kDestinationLaunchers, launchers, count);
    // The city page is the address wizard's own business: a stand-in here.
    Menus({Dialog("address_city")});
    // The shell shows the pages the wizard asks for, as in the program.
    const std::thread::id outer = SetUiThreadId(std::this_thread::get_id());
    // The handler acts on the wizard's requests on the UI thread, so this thread was declared to
    // be that one first; the earlier id is kept and put back at the end.
    RegisterAppEventHandler();
    apptest::Pages pages;
    QorWidget* destination = ShowMenu(u"menu_destination");
    static_cast<QorButton*>(Item(destination, u"Address"))->Click();
    WizMgr* wizards = WizMgr::Instance();
    // The wizard is running under its own name, and the page asked for and the dialog on top
    // agree, so the request was both made and carried out.
    EXPECT_TRUE(wizards->IsRunning(W(u"Address")));
    EXPECT_EQ(pages.shown, std::vector<std::string>{"address_city"});
    QorWidget* top = m_root->GetTopDialog(false);
    EXPECT_EQ(top != nullptr ? Narrow(top->Name()) : "", "address_city");
    // Ended while the event handler is still registered. The steps after it undo the set-up in
    // reverse, down to the launchers, which are shared beyond this fixture.
    wizards->Cancel();
    RemoveAppEventHandler();
    SetUiThreadId(outer);
    SetOwnerUIFunctions(UIOwner::kDestinationLaunchers, nullptr, 0);
}

} // namespace

namespace {


// A tap in the middle of the widget, posted as the window posts it, and handled.
void TapPosted(apptest::TestApp& app, GuiRoot* root, QorWidget* widget) {
    // The centre in screen coordinates: left 10 and right 50 give 30. The rectangle is read before
    // anything is posted, since handling the tap may delete the widget.
    const ShortRect r = widget->GetAbsoluteRect();
    const AppPoint at{int16_t((r.left + r.right) / 2), int16_t((r.top + r.bottom) / 2)};
    app.PostEvent(46, 0, at, nullptr, false);
    app.PostEvent(47, 0, at, nullptr, false);
    // Runs until the queue is empty, so events that the handlers post in turn are handled as well.
    // Each record taken from the queue is given back to the app.
    while (app.Queue()->Count() > 0)
        if (AppEvent* record = app.Queue()->Dequeue(0)) {
            app.DispatchEvent(*record);
            app.ReleaseRecord(record);
        }
    root->FlushDeletions();
}

} // namespace

TEST_F(MainMenuTest, ThePageTwoItemsOpenTheirPagesByTapAfterThePageTurn) {
    Menus({Dialog("menu_drivingviews"), Dialog("menu_settings")});
    // Taps are aimed by position, so the root needs a real size before the pages are laid out.
    m_root->SetRect(0, 0, 400, 240);
    // Opens the pages the items ask for, so that the page on top tells where the tap led.
    apptest::ShellPages shell;
    struct Case {
        const char16_t* item;
        const char* opens;
    };
    for (const Case& c : {Case{u"driving_views", "menu_drivingviews"}, Case{u"LargeButtons_more", "menu_settings"}}) {
        SCOPED_TRACE(Narrow(W(c.item)));
        QorWidget* page = ShowMenu(u"menu_main");
        // Goes by the menu's own next button, as the items on the second page cannot be tapped
        // before it is turned to.
        TapPosted(m_app, m_root, Item(page, u"menu_next"));
        // The page turn is a motion of the UI timer's: it runs to its end.
        for (int i = 0; i < 100 && m_root->GetUITimer() != nullptr && m_root->GetUITimer()->Count() > 0; ++i)
            m_root->GetUITimer()->Tick();
        // Brings the layout up to date, because the next tap takes its position from the item's
        // rectangle.
        m_root->UpdateScreen();
        // Pages are counted from one here. The hundred ticks above are a bound: a turn that does
        // not finish fails at this line and does not hang the test.
        ASSERT_EQ(static_cast<QorGrid*>(Item(page, u"mainmenu"))->CurrentPage(), 2);
        TapPosted(m_app, m_root, Item(page, c.item));
        QorWidget* top = m_root->GetTopDialog(false);
        EXPECT_EQ(top != nullptr ? Narrow(top->Name()) : "", c.opens);
        // Skipped when the tap opened nothing: the menu itself is then on top, and it is closed by
        // the next line.
        if (top != nullptr && top != page) m_root->CloseDialog(top, 1, 1);
        m_root->CloseDialog(page, 1, 1);
        m_root->FlushDeletions();
    }
}

namespace {

// Items whose action ends or hides the session the crawler walks in: named, not pressed.
const std::set<std::string> kSessionEnders = {"quit_trovela", "quit_button", "hide_trovela", "hide_button"};
// Items whose action needs an engine this fixture does not run (the GPS receiver's position).
const std::set<std::string> kNeedsEngines = {"menu_destination > CurrentLocation"};
// The main menu is walked at depth 0 and the pages it opens at depth 1. What those open in turn is
// opened and left again, but not walked.
constexpr int32_t kCrawlDepth = 1;
// The key code with which the crawler leaves a page it has opened.
constexpr int32_t kEscapeUp = 257;
// The most timer ticks a page turn may take before the crawler goes on without it.
constexpr int kMotionTicks = 100;

// Presses the buttons of a page one after the other and judges each by what happens to the dialog
// stack: the page closed, another opened, or neither. It keeps a line for each button it reaches
// and a fault for one that does nothing or whose page Escape does not leave. The app and the root
// are borrowed and have to outlive it.
class MenuCrawler {
public:
    MenuCrawler(apptest::TestApp& app, GuiRoot* root) : m_app(app), m_root(root) {}

    // Expects `page` to be on top. It is marked as visited before its buttons are pressed, so
    // pages that lead to each other do not send the walk round in circles. On return the page may
    // have been closed by its own close button.
    void Walk(QorWidget* page, int32_t depth) {
        const std::string pageName = Narrow(page->Name());
        m_visited.insert(pageName);
        std::vector<std::string> names;
        // Names are kept, not pointers: a button may close the page, and the page opened again has
        // new widgets.
        Buttons(page, &names);
        for (const std::string& name : names) {
            // An item may have closed its page (its close button): the page is opened again for the next.
            if (FindDialog(pageName) == nullptr) page = m_root->ShowDialog(W(Wide16(pageName).c_str()), true);
            else page = FindDialog(pageName);
            m_root->UpdateScreen();
            // Looked up afresh on every round, for the same reason. A button that is gone, hidden
            // or disabled by now is passed over without a line.
            QorWidget* button = page->FindChild(W(std::u16string(name.begin(), name.end()).c_str()), true);
            const std::string where = pageName + " > " + name;
            if (button == nullptr || !Pressable(button)) continue;
            // Checked with the page's name, so that an item of the same name on another page is
            // still pressed; the session enders are matched by the button's name alone.
            if (kNeedsEngines.count(where) != 0) {
                m_walked.push_back(where + ": action " + OnClick(button) + " (needs the GPS receiver, not pressed)");
                continue;
            }
            if (kSessionEnders.count(name) != 0) {
                m_walked.push_back(where + ": named action " + OnClick(button) + " (ends the session, not pressed)");
                continue;
            }
            BringIntoView(button);
            // Read before the tap, which may delete the button.
            const std::string function = OnClick(button);
            // The number of dialogs tells an opened page from one that was already lying beneath.
            const uint32_t before = m_root->DialogCount();
            Tap(button);
            // Comes before any further use of `page`, which points to a deleted widget once the
            // page has closed.
            if (FindDialog(pageName) == nullptr) {
                m_walked.push_back(where + ": closes " + pageName);
                continue;
            }
            QorWidget* top = m_root->GetTopDialog(true);
            // All three have to hold: something is on top, it is not this page, and there are more
            // dialogs than before the tap.
            if (top != nullptr && top != page && m_root->DialogCount() > before) {
                const std::string opened = Narrow(top->Name());
                m_walked.push_back(where + ": opens " + opened);
                // A page visited earlier is still opened and left again, so that its way back is
                // tested from here too.
                if (depth < kCrawlDepth && m_visited.count(opened) == 0) Walk(top, depth + 1);
                // Its walk may have left it by its own close button already.
                if (FindDialog(opened) != nullptr) Key(kEscapeUp);
                // Back means that this very page is on top again. Otherwise it is a fault, and the
                // pages above are closed by force so that the remaining buttons can still be
                // tried.
                if (m_root->GetTopDialog(true) != page) {
                    m_faults.push_back(where + ": Escape from " + opened + " does not come back");
                    // Ends at this page or at the number of dialogs from before the tap, whichever
                    // comes first, so it does not close more than was opened.
                    while (m_root->DialogCount() > before && m_root->GetTopDialog(true) != page) {
                        m_root->CloseDialog(m_root->GetTopDialog(true), 1, 1);
                        m_root->FlushDeletions();
                    }
                }
                continue;
            }
            // Neither opened nor closed anything. What counts then is whether a real function is
            // bound to the button: an empty name, an unregistered one and UINoOperation are all
            // dead.
            UIFunction bound = function.empty() ? nullptr : m_root->GetUIFunction(W(Wide16(function).c_str()));
            if (bound == nullptr || bound == &UINoOperation) {
                m_walked.push_back(where + ": DOES NOTHING (" + (function.empty() ? "no function" : function) + ")");
                // The test compares this wording with its list of known dead items, for example
                // "menu_main > mute does nothing", so the two have to change together.
                m_faults.push_back(where + " does nothing");
            } else {
                // Taken as working because a function is bound; its effect is not examined.
                m_walked.push_back(where + ": action " + function);
            }
        }
    }
    // The lines of the whole walk, deeper pages included, in the order of the presses.
    const std::vector<std::string>& Walked() const { return m_walked; }
    const std::vector<std::string>& Faults() const { return m_faults; }

private:
    // The first dialog of that name by index, or null when none is open. Walk uses it both to find
    // a page again and to see that it has closed.
    QorWidget* FindDialog(const std::string& name) {
        for (uint32_t i = 0; i < m_root->DialogCount(); ++i)
            if (Narrow(m_root->DialogAt(i)->Name()) == name) return m_root->DialogAt(i);
        return nullptr;
    }
    // Widens character by character, which is right for the plain ASCII names of the documents.
    static std::u16string Wide16(const std::string& s) { return std::u16string(s.begin(), s.end()); }
    // The function named in the button's declaration, or an empty string when there is no
    // declaration or no such entry.
    static std::string OnClick(QorWidget* button) {
        UICfgDecl* d = button->Decl();
        return d != nullptr ? Narrow(d->GetString(W(u"onclick"), W(u""))) : "";
    }
    // Visible and neither disabled nor inactive, looking at the widget's own states.
    static bool Pressable(QorWidget* w) {
        return w->TestState(kVisible, false) && !w->TestState(kDisabled, false) && !w->TestState(kInactive, false);
    }
    // The page's buttons in tree order, by name; the page's own controls included.
    static void Buttons(QorWidget* parent, std::vector<std::string>* out) {
        for (uint32_t i = 0; i < parent->GetChildCount(); ++i) {
            QorWidget* child = parent->Child(i);
            // A hidden child is passed over with everything inside it. A disabled one is still
            // listed, as Pressable decides on it at its turn.
            if (child == nullptr || !child->TestState(kVisible, false)) continue;
            // A button without a name cannot be found again and is left out, but its children are
            // still looked at.
            if (child->Kind() == WidgetKind::kButton && !child->Name().IsEmpty()) out->push_back(Narrow(child->Name()));
            Buttons(child, out);
        }
    }
    // An item on another page of its grid: that page is turned to first, the turn run to its end.
    void BringIntoView(QorWidget* button) {
        // Just for a button that sits directly in a grid; others are taken to be in view already.
        QorWidget* parent = button->Parent();
        if (parent == nullptr || parent->Kind() != WidgetKind::kGrid) return;
        static_cast<QorGrid*>(parent)->EnsureVisibility(button);
        for (int i = 0; i < kMotionTicks && m_root->GetUITimer() != nullptr && m_root->GetUITimer()->Count() > 0; ++i)
            m_root->GetUITimer()->Tick();
        // The positions have to be those after the turn, since Tap aims at the button's rectangle.
        m_root->UpdateScreen();
    }
    // Handles what is queued, including what the handlers add, and then deletes the closed dialogs
    // and updates the screen. Walk judges the stack right after a tap, so none of this may be left
    // pending.
    void Drain() {
        while (m_app.Queue()->Count() > 0)
            if (AppEvent* record = m_app.Queue()->Dequeue(0)) {
                m_app.DispatchEvent(*record);
                m_app.ReleaseRecord(record);
            }
        m_root->FlushDeletions();
        m_root->UpdateScreen();
    }
    // The button has to be in view, so BringIntoView comes before it; the position alone decides
    // what is hit.
    void Tap(QorWidget* widget) {
        const ShortRect r = widget->GetAbsoluteRect();
        const AppPoint at{int16_t((r.left + r.right) / 2), int16_t((r.top + r.bottom) / 2)};
        m_app.PostEvent(46, 0, at, nullptr, false);
        m_app.PostEvent(47, 0, at, nullptr, false);
        Drain();
    }
    // Both halves of the key press carry the same code and no position, so they go to whatever has
    // the keys at that moment.
    void Key(int32_t key) {
        m_app.PostEvent(29, key, AppPoint{}, nullptr, false);
        m_app.PostEvent(30, key, AppPoint{}, nullptr, false);
        Drain();
    }

    apptest::TestApp& m_app;
    GuiRoot* m_root;
    // Shared by all levels of the walk and not cleared, so a page is walked once at most for each
    // crawler.
    std::set<std::string> m_visited;
    std::vector<std::string> m_walked;
    std::vector<std::string> m_faults;
};

} // namespace

TEST_F(MainMenuTest, TheCrawlerWalksTheMainMenusPagesAndEveryItemOpensAPageOrActs) {
    // The pages the items open, as installed.
    std::vector<packwriter::Entry> pages;
    // The settings menu's own pages are the settings tests' (their lists need the list sources): here they
    // open as the error page under their names, which is enough to see that they open and are left.
    for (const char* name : {"menu_drivingviews", "menu_settings"})
        pages.push_back({name, drivingtest::ReadSource(std::string("content/ui/") + name + ".cfg")});
    pages.push_back({"home", "[this]\n\"rect\"=\"0 0 400 240\"\n"});
    // With the installed error page, as the walk comes upon pages that are not in the pack.
    Menus(pages, true);
    m_root->SetRect(0, 0, 400, 240);
    m_root->ShowDialog(W(u"home"), true); // the screen beneath, which Escape never closes
    // Has to be in place before the walk, because a page that is merely asked for would look like
    // a button that opened nothing.
    apptest::ShellPages shell;
    MenuCrawler crawler(m_app, m_root);
    // Depth 0 is the main menu, so the pages it opens are walked as well.
    crawler.Walk(ShowMenu(u"menu_main"), 0);
    std::string listing;
    for (const std::string& line : crawler.Walked())
        listing += "  " + line + "\n";
    // Printed on success too, as the listing shows where each item led, which the checks alone do
    // not.
    std::printf("walked:\n%s", listing.c_str());
    // Guards against a walk that ends early, as when the menu comes up nearly empty.
    EXPECT_GT(crawler.Walked().size(), 10u);
    // What still does nothing here: the wizards and actions of screens this fixture does not run. A
    // mended one leaves the list, a new dead button fails.
    const std::set<std::string> known = {
        "menu_destination > Address does nothing",      "menu_destination > AddStopPOISearch does nothing",
        "menu_destination > AddStopNearbyPoi does nothing", "menu_destination > Intersection does nothing",
        "menu_destination > PickOnMap does nothing",    "menu_myplaces > Favorites does nothing",
        "menu_myplaces > Recents does nothing",
        "menu_main > delete_next_stop does nothing",
        "menu_main > AddStopNearbyPoi does nothing",    "menu_main > mute does nothing",
        "menu_main > SendLocation does nothing",
    };
    std::string faults;
    for (const std::string& line : crawler.Faults())
        faults += "  " + line + "\n";
    // Compared as sets, so the order of the walk and repeated faults do not matter. An Escape that
    // does not come back is a fault outside the list and fails here too.
    EXPECT_EQ(std::set<std::string>(crawler.Faults().begin(), crawler.Faults().end()), known) << faults;
}
