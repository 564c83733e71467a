// The destination confirmation page, the shortcuts, the route calculation screen and the start of
// guidance on the content's documents, with recorded engines.
#include <gtest/gtest.h>

#include "RouteScreensFixture.h"
#include "app_windows/driving/DestinationConfirm.h"
#include "dqorutil/CEventBus.h"
#include "stopmgr/StopList.h"

using drivingtest::RouteScreensTest;
using uitest::W;

namespace {

// Drives the confirmation page, the shortcuts and the route calculation screen through named UI
// functions, wizard walks and bus events, then checks widgets, wizard state and the recorded
// engine calls. Walk puts confirm_destination first, so a page that declines to show leaves
// next_page on top. ConfirmTest reaches its page through such a walk, while the route calculation
// tests mostly open their screen directly. Tests that open a screen several times end the walk, or
// close the dialog and flush deletions, before the next round, because the screen takes up the
// changed settings as it loads.
constexpr const char* kWizards =
    "[Walk]\n\"pages\"=\"confirm_destination next_page\"\n"
    "[ConfirmDestination]\n\"pages\"=\"confirm_destination\"\n"
    "[Home]\n\"pages\"=\"next_page confirm_destination\"\n"
    "[Work]\n\"pages\"=\"next_page confirm_destination\"\n"
    "[PreviewRoute]\n\"pages\"=\"route_calc route_go\"\n\"onfinish\"=\"CloseOutToNavDlg\"\n";

class ConfirmTest : public RouteScreensTest {
protected:
    ConfirmTest() { ScreensRoot(kWizards); }
    WizMgr* Wizards() { return WizMgr::Instance(); }
    // The confirmation page shown by a wizard walk for a stop of that kind.
    QorWidget* ShowPage(int32_t kind, const char* name = "Casino") {
        WizMgr* wizards = Wizards();
        // Tests set Purpose, PoiCategory and the like before calling ShowPage and rely on them
        // surviving this Reset.
        wizards->Reset(nullptr);
        wizards->DestSource = kind;
        CWideString text;
        text.AssignNarrow(name);
        // Stops one unit short of the field and writes no closing zero, so the units after the
        // name must already be zero. An empty name copies nothing at all.
        for (uint32_t i = 0; i < text.GetLength() && i + 1 < uint32_t(StopRecord::kNameUnits); ++i)
            wizards->Stop.Name[i] = text.GetBuffer()[i];
        wizards->StartWizard_Internal(W(u"Walk"), false, false);
        // Null when the page passed itself by, which the test of the purposes relies on.
        return m_root->FindDialog(W(u"confirm_destination"));
    }
    // Cancels only while a wizard runs, so it can be called whether or not the walk is still
    // going.
    void EndWalk() {
        if (Wizards()->IsRunning(CWideString())) Wizards()->Cancel();
    }
};

TEST_F(ConfirmTest, ForAnythingButDrivingThePageNeverShows) {
    // The walk is not stopped by the skipped page: it moves on, so next_page is on top for each of
    // these purposes.
    for (int32_t purpose : {1, 2, 3, 4}) {
        Wizards()->Purpose = purpose;
        EXPECT_EQ(ShowPage(0), nullptr) << purpose;
        EXPECT_EQ(Top(), "next_page") << purpose;
        EndWalk();
    }
    // The same walk with purpose 0 shows the page, so it was the purpose that kept it away above.
    Wizards()->Purpose = 0;
    ASSERT_NE(ShowPage(0), nullptr);
    EXPECT_EQ(Top(), "confirm_destination");
}

TEST_F(ConfirmTest, ThePageShowsTheNameTheAddressAndTheIconOfTheKind) {
    Wizards()->PoiCategory = 42;
    // Saving is disabled for 1, 2 and 5, the kinds that show a favourite's icon. Kind 3 builds its
    // icon from the category, so 42 gives "cat_poi_42", and kinds 0 and 9 share the plain flag.
    const struct {
        int32_t kind;
        const char* icon;
        bool saveDisabled;
    } cases[] = {
        {0, "flag_destination", false},  {1, "favorite_home", true},        {2, "favorite_work", true},
        {3, "cat_poi_42", false},        {4, "destination_contact", false}, {5, "favorite_favorite", true},
        {6, "cat_poi_recent_2d", false}, {7, "photo_location", false},      {9, "flag_destination", false}};
    for (const auto& c : cases) {
        QorWidget* page = ShowPage(c.kind);
        ASSERT_NE(page, nullptr) << c.kind;
        QorWidget* group = Widget(page, u"AddressGroup");
        EXPECT_EQ(TextOf(group, u"Label"), "Casino") << c.kind;
        EXPECT_EQ(TextOf(group, u"Address"), "7 Avenue Albert II\nMonaco") << c.kind;
        EXPECT_EQ(std::string(Widget(group, u"Icon")->Icon().GetNarrowText()), c.icon) << c.kind;
        EXPECT_EQ(Disabled(page, u"SaveFavorite"), c.saveDisabled) << c.kind;
        EndWalk();
    }
    // A stop without a name is asked to be confirmed as an address.
    QorWidget* page = ShowPage(0, "");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(TextOf(Widget(page, u"AddressGroup"), u"Label"), "Confirm the address");
}

TEST_F(ConfirmTest, ShowRouteIsHiddenInTheMapViewer) {
    Controller()->SetViewState(int32_t(NavViewState::MapViewer));
    QorWidget* page = ShowPage(0);
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(Visible(Widget(page, u"WizBtns"), u"ShowRoute"));
    // The walk has to end before the view state changes: the button is judged when the page loads,
    // so the second ShowPage must load it afresh.
    EndWalk();
    Controller()->SetViewState(int32_t(NavViewState::Map2D));
    page = ShowPage(0);
    EXPECT_TRUE(Visible(Widget(page, u"WizBtns"), u"ShowRoute"));
}

TEST_F(ConfirmTest, TheKindGoesBackToAnAddressWhenTheWizardStartsOrThePageUnloads) {
    QorWidget* page = ShowPage(1);
    ASSERT_NE(page, nullptr);
    EndWalk();
    EXPECT_EQ(Wizards()->DestSource, 0);
    // Set by hand while no page is shown, so only the handler called next can bring it back to 0.
    // The first half covers the other way, the page unloading.
    Wizards()->DestSource = 6;
    m_root->GetUIFunction(W(u"OnStartWizMgrAddress"))(nullptr, nullptr);
    EXPECT_EQ(Wizards()->DestSource, 0);
}

TEST_F(ConfirmTest, SavingAsFavouriteFilesTheStopAndMarksTheAnswer) {
    // Ordinary mode adds to the end of list 1, over-the-air mode to the front of list 3. The
    // answer is the place the stop got: 3 in list 1 gives "code 1,3=1" and 2 in list 3 gives "code
    // 3,2=1". With -1 nothing is coded and the mark is the cross.
    const struct {
        int32_t ota;
        int32_t answer;
        std::vector<std::string> calls;
        const char* mark;
    } cases[] = {
        {0, 3, {"add to list 1", "code 1,3=1"}, "icon_ok"},
        {1, 2, {"add to list 3 front", "code 3,2=1"}, "icon_ok"},
        // Already there (or at the front): no code changes.
        {0, 0, {"add to list 1"}, "icon_ok"},
        {0, -1, {"add to list 1"}, "icon_close"},
    };
    for (const auto& c : cases) {
        QorWidget* page = ShowPage(0);
        ASSERT_NE(page, nullptr);
        // Set after the page has opened and put back to 0 at the end of the round, so each page
        // loads in its ordinary form and only the click sees the mode.
        Wizards()->OtaMode = c.ota;
        route.addAnswer = c.answer;
        // Drops what opening the page recorded, so the comparison holds the calls of the click
        // alone.
        route.TakeCalls();
        m_root->GetUIFunction(W(u"OnClickSetAsFavorite"))(nullptr, page);
        EXPECT_EQ(route.TakeCalls(), c.calls) << c.answer;
        QorWidget* check = Widget(page, u"SaveFavoriteCheck");
        EXPECT_EQ(std::string(check->Icon().GetNarrowText()), c.mark) << c.answer;
        EXPECT_TRUE(check->TestState(WidgetState::kVisible, false));
        EndWalk();
        Wizards()->OtaMode = 0;
    }
}

TEST_F(ConfirmTest, GoDrawsTheRouteAndDrivesWithoutThePreview) {
    QorWidget* page = ShowPage(0);
    ASSERT_NE(page, nullptr);
    route.TakeCalls();
    // One call and no more: the route is added to the map, and the walk then moves on to next_page
    // by itself.
    m_root->GetUIFunction(W(u"OnClickConfirmDestGo"))(nullptr, page);
    EXPECT_EQ(Wizards()->PreviewOnAdd, 0);
    EXPECT_EQ(route.TakeCalls(), std::vector<std::string>{"add route"});
    EXPECT_EQ(Top(), "next_page");
}

TEST_F(ConfirmTest, HomeAndWorkConfirmTheFavouriteOrLetTheUserChooseIt) {
    for (uint8_t code : {kStopCodeHome, kStopCodeWork}) {
        const bool home = code == kStopCodeHome;
        const char16_t* shortcut = home ? u"AddHome" : u"AddWork";
        // None yet: the choosing wizard with an empty stop, in its ordinary form.
        route.hasFavourite = false;
        // Leftovers planted on purpose: the mode and the latitude are both expected to be 0
        // afterwards, which proves that the shortcut clears them.
        Wizards()->OtaMode = 1;
        Wizards()->Stop.Latitude = 5;
        m_root->GetUIFunction(W(shortcut))(nullptr, nullptr);
        EXPECT_TRUE(Wizards()->IsRunning(W(home ? u"Home" : u"Work")));
        EXPECT_EQ(Wizards()->OtaMode, 0);
        EXPECT_EQ(Wizards()->Stop.Latitude, 0);
        EndWalk();
        // Kept: its kind and the confirmation.
        route.hasFavourite = true;
        // This place differs from the fake's current position, so latitude 43728126 in the
        // wizard's stop can only come from the favourite.
        route.favourite = StopAt(7414099, 43728126);
        route.favourite.Code = code;
        m_root->GetUIFunction(W(shortcut))(nullptr, nullptr);
        EXPECT_TRUE(Wizards()->IsRunning(W(u"ConfirmDestination")));
        EXPECT_EQ(Wizards()->DestSource, home ? 1 : 2);
        EXPECT_EQ(Wizards()->Stop.Latitude, 43728126);
        EXPECT_EQ(Top(), "confirm_destination");
        EndWalk();
    }
}

TEST_F(ConfirmTest, TheCurrentLocationGoesToTheTripOnlyWhenItSnaps) {
    // Two refusals in turn, first no position and then a position that does not snap. The call
    // list is checked once after both, so neither may send the stop on.
    route.position = false;
    m_root->GetUIFunction(W(u"AddCurrentLocation"))(nullptr, nullptr);
    route.position = true;
    route.snaps = false;
    m_root->GetUIFunction(W(u"AddCurrentLocation"))(nullptr, nullptr);
    EXPECT_TRUE(route.TakeCalls().empty());
    route.snaps = true;
    m_root->GetUIFunction(W(u"AddCurrentLocation"))(nullptr, nullptr);
    // Both flags are false. The latitude below is the fake's own position, and the X is what its
    // street lookup writes.
    EXPECT_EQ(route.TakeCalls(), std::vector<std::string>{"go to stop 00"});
    EXPECT_EQ(Wizards()->Stop.Latitude, 43739300);
    EXPECT_EQ(Wizards()->Stop.Address[0], u'X');
}

// ---- the route calculation screen ----

class RouteCalcTest : public RouteScreensTest {
protected:
    // The start equals the fake's current position, so opening the screen finds no start to move
    // or insert, and a plain test sees just one route run.
    RouteCalcTest() {
        ScreensRoot(kWizards);
        route.stops = {StopAt(7427700, 43739300), StopAt(7414099, 43728126)};
        engines.stops = 2;
    }
    QorWidget* Open() { return m_root->ShowDialog(W(u"route_calc"), false); }
    // Counts without regard to order; tests that care about the order compare the whole list.
    int Count(const std::vector<std::string>& calls, const std::string& what) {
        return int(std::count(calls.begin(), calls.end(), what));
    }
    // The recorded events are compared as decimal text, which is why the id is turned into a
    // string.
    int Events(uint32_t id) {
        const std::vector<std::string> events = engines.TakeEvents();
        return int(std::count(events.begin(), events.end(), std::to_string(id)));
    }
};

TEST_F(RouteCalcTest, ARoutedTripShowsItsSummaryAndPlansOnTheMap) {
    QorWidget* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(Visible(dialog, u"routecalctripinfo"));
    EXPECT_EQ(TextOf(dialog, u"routecalctripinfo"), "Trip  1.5 mi, 4 min");
    EXPECT_FALSE(Visible(dialog, u"MapImage"));
    EXPECT_EQ(engines.mode, 1);
    const std::vector<std::string> calls = route.TakeCalls();
    EXPECT_EQ(Count(calls, "route"), 1);
    EXPECT_EQ(Count(calls, "turn list"), 1);
    EXPECT_EQ(Count(calls, "draw route"), 1);
    EXPECT_EQ(Count(calls, "warnings"), 1);
    EXPECT_FALSE(Controller()->RouteCalculationFailed());
    // The bit is armed for a good route too. Whether the route really failed is held by the
    // separate flag checked above, so the two must not be taken for one another.
    EXPECT_TRUE(Controller()->PendingWarnings() & PendingWarning::kRouteFailed);
    EXPECT_FALSE(Disabled(Widget(dialog, u"Edit_Drive"), u"RightButton"));
    EXPECT_FALSE(Disabled(dialog, u"routecalcgroup"));
    EXPECT_EQ(Events(kEventRouteCalcUpdated), 1);
}

// Routing, Options and Edit open pages of their own: a button whose page is not there is not offered;
// one whose function is there stays, and the turn list and Drive always do.
TEST_F(RouteCalcTest, AButtonWhosePageIsNotThereIsNotOffered) {
    // Registered before the screen opens, because the buttons are judged as it loads.
    // UINoOperation is recognised as doing nothing, so Options is hidden just like routing, for
    // which nothing is registered.
    m_root->RegisterUIFunction(W(u"OnShowMenuRouteOptions"), &UINoOperation);
    // Returns 0 and does nothing either, but it is not UINoOperation, so it counts as a page and
    // LeftButton stays.
    m_root->RegisterUIFunction(W(u"OnClickTripPreviewEdit"), [](QorWidget*, QorWidget*) { return int32_t(0); });
    QorWidget* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(Visible(dialog, u"routing"));
    EXPECT_FALSE(Visible(dialog, u"Options")) << "a function that does nothing is no page";
    EXPECT_TRUE(Visible(dialog, u"LeftButton"));
    EXPECT_TRUE(Visible(dialog, u"preview"));
    EXPECT_TRUE(Visible(dialog, u"RightButton"));
}

TEST_F(RouteCalcTest, AFailedRouteHidesTheSummaryDisablesDriveAndIsStillDrawn) {
    // A single result repeats, so each further run in this test would fail as well.
    route.routeResults = {-101};
    QorWidget* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(Visible(dialog, u"routecalctripinfo"));
    EXPECT_TRUE(Disabled(Widget(dialog, u"Edit_Drive"), u"RightButton"));
    EXPECT_TRUE(Disabled(dialog, u"routecalcgroup"));
    // Only Drive is closed off; Edit stays usable, so the driver can change the trip that could
    // not be routed.
    EXPECT_FALSE(Disabled(Widget(dialog, u"Edit_Drive"), u"LeftButton"));
    EXPECT_TRUE(Controller()->RouteCalculationFailed());
    EXPECT_EQ(Count(route.TakeCalls(), "draw route"), 1);
}

// The keypad layouts: Options and Done without the touch groups.
class KeypadRouteCalcTest : public RouteScreensTest {
protected:
    // The small document replaces the content's screen but keeps its load handler. It has neither
    // Edit_Drive nor routecalcgroup, so the handler has to manage without them.
    KeypadRouteCalcTest() {
        ScreensRoot(kWizards, "[this]\n\"onload\"=\"OnLoadRouteCalcDlg\"\n"
                              "[routecalctripinfo]\n\"widget\"=\"label\"\n"
                              "[Options]\n\"widget\"=\"button\"\n[Done]\n\"widget\"=\"button\"\n");
        route.stops = {StopAt(7427700, 43739300), StopAt(7414099, 43728126)};
    }
};

TEST_F(KeypadRouteCalcTest, WithoutATouchScreenDoneFollowsTheResult) {
    m_root->touchScreen = 0;
    for (bool failing : {true, false}) {
        // The failing round comes first, so the second also shows that Done is enabled again on a
        // freshly loaded screen. Options stays enabled in both.
        route.routeResults = {failing ? -1 : 0};
        QorWidget* dialog = m_root->ShowDialog(W(u"route_calc"), false);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(Disabled(dialog, u"Done"), failing);
        EXPECT_FALSE(Disabled(dialog, u"Options"));
        m_root->CloseDialog(dialog, 1, 1);
        // A closed dialog is really gone only after the flush; without it the next round could
        // meet the old one.
        m_root->FlushDeletions();
    }
}

TEST_F(RouteCalcTest, AZoneAnsweredYesRoutesAgainBeforeTheWarnings) {
    // The first yes causes a second full run, from "traffic reset" to "redraw". The no to the
    // second question ends the loop, and only then do the warnings come.
    route.zoneAnswers = {true, false};
    ASSERT_NE(Open(), nullptr);
    EXPECT_EQ(route.TakeCalls(),
              (std::vector<std::string>{"zoom stop 0", "traffic reset", "route", "turn list", "draw route",
                                        "zoom route", "redraw", "zone question", "traffic reset", "route",
                                        "turn list", "draw route", "zoom route", "redraw", "zone question",
                                        "warnings", "update route", "zoom route"}));
    // Sent once for the whole calculation, although the route ran twice.
    EXPECT_EQ(Events(kEventRouteCalcUpdated), 1);
}

TEST_F(RouteCalcTest, TheZoneChoicePreparesTheZoneCheck) {
    // Choice 0 asks for request 1, choice 2 for request 3 along with a reset of the permission,
    // and choice 1 for nothing. In the last row there is no trip, so the option reads -1 and the 2
    // in zones has no effect: the request is 1 and nothing is reset.
    const struct {
        bool trip;
        int32_t zones;
        uint32_t request;
        bool reset;
    } cases[] = {{true, 0, 1, false}, {true, 2, 3, true}, {true, 1, 0, false}, {false, 2, 1, false}};
    for (const auto& c : cases) {
        route.hasTrip = c.trip;
        route.zones = c.zones;
        // Cleared in each round, or the 3 left by the second row would still be there in the
        // third, which expects 0.
        Controller()->Services().zoneCheckRequest = 0;
        route.TakeCalls();
        QorWidget* dialog = Open();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(Controller()->Services().zoneCheckRequest, c.request) << c.zones;
        EXPECT_EQ(Count(route.TakeCalls(), "zones reset"), c.reset ? 1 : 0) << c.zones;
        m_root->CloseDialog(dialog, 1, 1);
        m_root->FlushDeletions();
    }
}

TEST_F(RouteCalcTest, FuelCostIsAddedOnlyForAConsumptionAboveZero) {
    Config_SetUserInt("FuelCost", "ShowFuelCost", 1);
    Config_SetUserString("FuelCost", "FuelCostCurrency", "$");
    Config_SetUserString("FuelCost", "FuelCostPerUnit", "1.50");
    // Only the distance for the cost changes; the summary text is fixed, so it goes on saying 1.5
    // mi in each row.
    route.length = 100;
    // 100 divided by 25 is 4 units of fuel, and 4 times 1.50 gives $6.00. A consumption that is
    // zero, negative, empty or not wholly a number adds nothing: "1,5" is not read as 1.
    const struct {
        const char* perDistance;
        const char* shown;
    } cases[] = {{"25", "Trip  1.5 mi, 4 min, $6.00"}, {"0", "Trip  1.5 mi, 4 min"},
                 {"", "Trip  1.5 mi, 4 min"},          {"abc", "Trip  1.5 mi, 4 min"},
                 {"1,5", "Trip  1.5 mi, 4 min"},       {"-3", "Trip  1.5 mi, 4 min"}};
    for (const auto& c : cases) {
        Config_SetUserString("FuelCost", "FuelCostMPG", c.perDistance);
        QorWidget* dialog = Open();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(TextOf(dialog, u"routecalctripinfo"), c.shown) << c.perDistance;
        m_root->CloseDialog(dialog, 1, 1);
        m_root->FlushDeletions();
    }
    EXPECT_EQ(std::string(FuelCostText(100, "25", "1.50", "$").GetNarrowText()), ", $6.00");
    // 160.9 divided by 10 and times 1.2 is 19.308, shown with two decimals as 19.31. The currency
    // text goes in front exactly as given, with its own space.
    EXPECT_EQ(std::string(FuelCostText(160.9, "10", "1.2", "EUR ").GetNarrowText()), ", EUR 19.31");
    // The price follows the same rule as the consumption: unless it is a number above zero the
    // whole text is empty, not a cost of 0.00.
    for (const char* price : {"", "abc", "1,5", "0", "-2"})
        EXPECT_TRUE(FuelCostText(100, "25", price, "$").IsEmpty()) << price;
    // Leading blanks are accepted, but anything left after the number makes the whole value 0.
    EXPECT_DOUBLE_EQ(ParseFuelNumber(" 2.5"), 2.5);
    EXPECT_DOUBLE_EQ(ParseFuelNumber("2.5x"), 0);
}

TEST_F(RouteCalcTest, SlowVehiclesAreWarnedOfRoutesStrictlyLongerThanTheirSetting) {
    // Vehicle 8 is warned at 150 miles but not at exactly 100. With kilometres set, 241.4 is about
    // 150 miles and warns, while 160.9344 is exactly 100 miles and does not. Vehicle 7 is still
    // quiet at 150 and warned at 200.5; vehicles 0 and 3 are not warned even at 1000.
    const struct {
        int32_t vehicle;
        double length;
        bool kilometres;
        bool warns;
    } cases[] = {{8, 150, false, true},   {8, 241.4, true, true},  {8, 90, false, false},
                 {8, 144.8, true, false}, {8, 100, false, false},  {8, 160.9344, true, false},
                 {7, 150, false, false},  {7, 200.5, false, true}, {0, 1000, false, false},
                 {3, 1000, true, false}};
    for (const auto& c : cases)
        EXPECT_EQ(RouteWarningWanted(c.vehicle, c.length, c.kilometres), c.warns)
            << c.vehicle << " " << c.length << " " << c.kilometres;
    // On the screen: the sound and the popup over it.
    route.vehicle = 8;
    route.length = 150;
    ASSERT_NE(Open(), nullptr);
    EXPECT_EQ(engines.sounds, std::vector<std::string>{"message"});
    EXPECT_EQ(Top(), "popup_routewarning");
}

TEST_F(RouteCalcTest, WithoutAStartTheScreenWaitsForTheFirstFix) {
    // Both have to be off: with either one the screen would have something to start from and would
    // not wait.
    route.fix = false;
    route.lastFix = false;
    // A one-stop trip: the destination only.
    route.stops = {StopAt(7414099, 43728126)};
    QorWidget* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(Count(route.TakeCalls(), "route"), 0);
    // Options is closed off while the screen waits and opens again once the route has run.
    EXPECT_TRUE(Disabled(dialog, u"Options"));
    EXPECT_TRUE(GpsFixWaitRegistered());
    EXPECT_EQ(Events(kEventRouteCalcUpdated), 0);
    // Ticks without a fix change nothing.
    SendDrivingEventValue(kEventUiTick, 1);
    EXPECT_EQ(Count(route.TakeCalls(), "route"), 0);
    // The first fix: a start at (0, 0) becomes the current location, and the route is calculated.
    route.stops.insert(route.stops.begin(), StopAt(0, 0));
    route.fix = true;
    route.lastFix = true;
    SendDrivingEventValue(kEventUiTick, 2);
    const std::vector<std::string> calls = route.TakeCalls();
    EXPECT_EQ(Count(calls, "replace 0"), 1);
    EXPECT_EQ(Count(calls, "route"), 1);
    // The latitude of the fake's current position, which shows where the new start came from.
    EXPECT_EQ(route.stops[0].Latitude, 43739300);
    EXPECT_FALSE(Disabled(dialog, u"Options"));
    EXPECT_FALSE(Disabled(Widget(dialog, u"routecalcgroup"), u"preview"));
    // The wait ends with the fix that served it, so the third tick below starts no second run.
    EXPECT_FALSE(GpsFixWaitRegistered());
    SendDrivingEventValue(kEventUiTick, 3);
    EXPECT_EQ(Count(route.TakeCalls(), "route"), 0);
}

// A lone destination keeps its place: the vehicle's place goes in front of it, then the route runs.
TEST_F(RouteCalcTest, ALoneDestinationGetsTheCurrentLocationInFront) {
    // With a fix; with the first fix after the screen opened; and with a fix already kept when the trip
    // was made without its start (the wizard's hand-over came before the first fix was kept).
    const struct {
        bool kept;
        bool waited;
    } cases[] = {{false, false}, {false, true}, {true, false}};
    for (const auto& [kept, waited] : cases) {
        // In the waited row both switches are off as the screen opens, so nothing runs until tick
        // 1 brings the fix. In the first row there is a fix but no last one, and in the third both
        // are there from the start.
        route.lastFix = kept;
        route.fix = !waited;
        route.stops = {StopAt(7414099, 43728126)};
        route.TakeCalls();
        QorWidget* dialog = Open();
        ASSERT_NE(dialog, nullptr);
        if (waited) {
            route.fix = true;
            route.lastFix = true;
            SendDrivingEventValue(kEventUiTick, 1);
        }
        const std::vector<std::string> calls = route.TakeCalls();
        // Inserted, not replaced: the destination moves from index 0 to 1, and the two latitudes
        // below check that it kept its own place.
        EXPECT_EQ(Count(calls, "insert 0"), 1) << waited;
        EXPECT_EQ(Count(calls, "route"), 1) << waited;
        ASSERT_EQ(route.stops.size(), 2u);
        EXPECT_EQ(route.stops[0].Latitude, 43739300);
        EXPECT_EQ(route.stops[1].Latitude, 43728126);
        m_root->CloseDialog(dialog, 1, 1);
        m_root->FlushDeletions();
    }
}

// A start made from where the car stood before (the saved position, taken while the receiver had no
// fix yet) moves to the fix before the route runs, so that the route starts at the car; a start the
// fix already names, one farther off than the start tolerance (the driver's own) and any start
// without a fix stay.
TEST_F(RouteCalcTest, AStartFromTheSavedPositionMovesToTheFix) {
    // startLat is the latitude expected after opening. The saved place is 12426 units of longitude
    // and 10517 of latitude away from the fix and moves to it; the one in Nice is 165700 and 39300
    // away and stays.
    const struct {
        const char* name;
        int32_t lon, lat;
        bool fix;
        int32_t startLat;
    } cases[] = {{"the saved place in Fontvieille", 7415274, 43728783, true, 43739300},
                 {"at the car already", 7427700, 43739300, true, 43739300},
                 {"in Nice, the driver's", 7262000, 43700000, true, 43700000},
                 {"in Fontvieille without a fix", 7415274, 43728783, false, 43728783}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        route.fix = c.fix;
        route.lastFix = true;
        route.stops = {StopAt(c.lon, c.lat), StopAt(7414099, 43728126)};
        route.TakeCalls();
        QorWidget* dialog = Open();
        ASSERT_NE(dialog, nullptr);
        const std::vector<std::string> calls = route.TakeCalls();
        // A replacement is expected exactly when the start should change: once for the saved place
        // with a fix, 43728783 to 43739300, and not at all in the other three rows.
        EXPECT_EQ(Count(calls, "replace 0"), c.startLat != c.lat ? 1 : 0);
        EXPECT_EQ(Count(calls, "route"), 1);
        ASSERT_EQ(route.stops.size(), 2u);
        EXPECT_EQ(route.stops[0].Latitude, c.startLat);
        EXPECT_EQ(route.stops[1].Latitude, 43728126);
        m_root->CloseDialog(dialog, 1, 1);
        m_root->FlushDeletions();
    }
}

TEST_F(RouteCalcTest, TheFixWaitGoesWithTheScreen) {
    route.fix = false;
    route.lastFix = false;
    route.stops = {StopAt(7414099, 43728126)};
    QorWidget* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(GpsFixWaitRegistered());
    // Counting the bus slots checks the subscription itself, not only the answer of
    // GpsFixWaitRegistered. The test needs the bus to have no other listener for the tick.
    EXPECT_EQ(GetEventBus()->SlotCount(kEventUiTick), 1u);
    // Loaded twice, it still waits once.
    RegisterGpsFixWait();
    EXPECT_EQ(GetEventBus()->SlotCount(kEventUiTick), 1u);
    m_root->CloseDialog(dialog, 1, 1);
    // The wait is checked after the flush, when the dialog has really been deleted.
    m_root->FlushDeletions();
    EXPECT_FALSE(GpsFixWaitRegistered());
    EXPECT_EQ(GetEventBus()->SlotCount(kEventUiTick), 0u);
    // A later tick reaches nothing of the deleted screen.
    route.fix = true;
    route.lastFix = true;
    SendDrivingEventValue(kEventUiTick, 4);
    EXPECT_EQ(Count(route.TakeCalls(), "route"), 0);
}

TEST_F(RouteCalcTest, OverTheAirWithoutAPositionTheScreenIsPassedBy) {
    WizMgr::Instance()->OtaMode = 1;
    route.fix = false;
    route.lastFix = false;
    route.stops = {StopAt(7414099, 43728126)};
    // ShowDialog still returns a dialog here. That the screen was passed by shows only in
    // FindDialog, in the wizard's Skip and in the one message.
    ASSERT_NE(Open(), nullptr);
    EXPECT_EQ(m_root->FindDialog(W(u"route_calc")), nullptr);
    EXPECT_TRUE(WizMgr::Instance()->Skip());
    ASSERT_EQ(engines.messages.size(), 1u);
    EXPECT_EQ(engines.messages[0],
              "Trovela 48 Your position is not known yet. Try again once the GPS has a fix.");
    WizMgr::Instance()->OtaMode = 0;
}

// With no screen open no route is run, but the event is still sent, so whoever listens for the end
// of a calculation is not left waiting.
TEST_F(RouteCalcTest, ClosedScreenOnlyTellsThatItWasUpdated) {
    CalculateRouteForScreen();
    EXPECT_EQ(Count(route.TakeCalls(), "route"), 0);
    EXPECT_EQ(Events(kEventRouteCalcUpdated), 1);
}

TEST_F(RouteCalcTest, ArmingTheWarningsSetsTheirBitsAndClearsTheFailure) {
    // Set first, so that the false at the end proves the arming cleared it.
    Controller()->SetRouteCalculationFailed(true);
    NavScreenController* controller = ArmRouteWarnings();
    ASSERT_EQ(controller, Controller());
    // Masks the two lowest bits, both of which must be set; other pending bits are left out of the
    // check.
    EXPECT_EQ(controller->PendingWarnings() & 3u, 3u);
    EXPECT_FALSE(controller->RouteCalculationFailed());
}

TEST_F(RouteCalcTest, GuidanceStartsUnderOneHoldWithTheTripScreenClosed) {
    m_root->ShowDialog(W(u"tripdlg"), false);
    // Set by hand because the route screen, which otherwise brings mode 1, is not opened here.
    engines.mode = 1;
    StartGuidance();
    EXPECT_EQ(engines.mode, 0);
    EXPECT_EQ(m_root->FindDialog(W(u"tripdlg")), nullptr);
    // The order matters: the hold comes before the first change and the release after the last, so
    // all the steps happen inside one hold.
    EXPECT_EQ(route.TakeCalls(),
              (std::vector<std::string>{"hold", "return trip", "live handlers", "flow request", "release"}));
    EXPECT_EQ(route.holds, 1);
    EXPECT_EQ(route.releases, 1);
}

TEST_F(RouteCalcTest, DriveOnThePreviewStartsGuidanceAndLeavesForTheDrivingScreen) {
    // Shown first so that it lies beneath the preview; at the end it must be the one dialog left
    // on the stack.
    m_root->ShowDialog(W(u"navdlg_2d"), false);
    // Started as a wizard, not opened directly, because leaving for the driving screen is the work
    // of this wizard's onfinish entry.
    WizMgr::Instance()->StartWizard_Internal(W(u"PreviewRoute"), false, false);
    QorWidget* dialog = m_root->FindDialog(W(u"route_calc"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(engines.mode, 1);
    // Calls the function as a press on Drive would, with the button and its dialog. From
    // route_calc the wizard moves on to route_go and finishes, after which no wizard may be
    // running.
    m_root->GetUIFunction(W(u"WizMgrNext"))(Widget(Widget(dialog, u"Edit_Drive"), u"RightButton"), dialog);
    m_root->FlushDeletions();
    EXPECT_EQ(engines.mode, 0);
    EXPECT_EQ(Stack(), std::vector<std::string>{"navdlg_2d"});
    EXPECT_FALSE(WizMgr::Instance()->IsRunning(CWideString()));
    // A single release shows that guidance was started once on the way, not again when the wizard
    // finished.
    EXPECT_EQ(route.releases, 1);
}

} // namespace
