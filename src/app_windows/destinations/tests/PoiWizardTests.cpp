// The POI search wizard over the program's own documents (content/ui) and the imported Monaco extract,
// with the real search on its own thread: the brand page's rule, the location buttons, the searching
// text, the search's events as notifications on the UI thread, over-the-air pages, the confirmation and
// the quick stop, and a pharmacy near the Casino made the wizard's stop.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "PoiFixtures.h"
#include "app/AppEventHandler.h"
#include "app/DataSourceMgr.h"
#include "app/UIHandlers.h"
#include "app/WizMgr.h"
#include "app/tests/AppFixture.h"
#include "app_widgets/AppWidgets.h"
#include "app_windows/destinations/DataSourceFactory.h"
#include "app_windows/destinations/PoiListSources.h"
#include "app_windows/destinations/PoiWizard.h"
#include "app_windows/driving/AppNotifications.h"
#include "app_windows/settings/UIHandlerRegistry.h"
#include "dqorutil/CEventBus.h"
#include "poi/POIImages.h"

namespace {

using uitest::Narrow;
using uitest::W;

// The order of the fields counts: tests fill the struct by position, as in FakeGps{true, lastFix,
// fix, routed}. The callbacks below read it at each call, so a test can change the situation while
// the wizard is open.
struct FakeGps {
    bool position = true;
    bool lastFix = true;
    bool fix = true;
    bool routed = false;
} g_gps;

// Without a position it returns 0 and leaves the three outputs as they were, so a caller may read
// them only after a 1.
int AtTheCasino(int32_t* lat, int32_t* lon, double* course, void*) {
    if (!g_gps.position) return 0;
    *lat = 43739300;
    *lon = 7427700;
    *course = 0;
    return 1;
}
bool HasFix(void*) {
    return g_gps.fix;
}
bool Routed(void*) {
    return g_gps.routed;
}
bool HasLastFix() {
    return g_gps.lastFix;
}
// Along the route: the cells around the Casino, as guidance would give them for a route through it.
bool RouteCells(int32_t lon, int32_t lat, double, CDynArray<uint32_t>&, void*) {
    // The array of cells is left as it came. The quick stop test, which goes along the route,
    // checks the mode and the page, not which places are found.
    return lon != 0 && lat != 0;
}

// The bus hook is a plain function with no context argument, so it finds the application through
// this pointer. It is set in SetUp and is null outside a running test.
apptest::TestApp* g_app = nullptr;
// The bus's event 1 into the test's application queue, as the shell's forwarder does.
int32_t ToTheQueue(uint32_t, CEventPayload* payload) {
    auto* event = static_cast<AppEventPayload*>(payload);
    // Posting, not handling, is the point: the event may be raised on the search thread, while the
    // widgets belong to the UI thread. The queued copy carries just the code and the parameter,
    // and waits there until Drain.
    if (g_app != nullptr && event != nullptr)
        g_app->PostEvent(int32_t(event->code), int32_t(event->param), {}, nullptr, false);
    return 0;
}

std::string ReadContent(const std::string& name) {
    std::ifstream in(std::string(TROVELA_SOURCE_DIR) + "/content/ui/" + name + ".cfg");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class PoiWizardTest : public apptest::AppTest {
protected:
    void SetUp() override {
        poiscreens::MonacoPlaces& monaco = poiscreens::MonacoPlaces::Get();
        SetConfigStoreInstance(m_store.get());
        platform::fs::SetDeviceRoot(m_dir.Path());
        if (!monaco.ready) GTEST_SKIP() << "no imported Monaco extract";
        monaco.LinkInto(m_dir.Path());
        // The struct is global, so without this reset a test would start with the fix and route
        // left by the one before it.
        g_gps = FakeGps{};
        POIImages_SetLookup(nullptr);
        std::vector<packwriter::Entry> documents;
        for (const char* name : {"wizmgr", "guidata", "guimain", "styles_scrollbars", "styles_group",
                                 "keyboard", "poi_category", "poi_brand", "poi_search_location",
                                 "poi_results", "poi_name_search", "poi_details", "poi_quickstop"})
            documents.push_back({name, ReadContent(name)});
        Root(documents);
        RegisterAppWidgets();
        RegisterListDataSources(GetDataSourceMgr());
        PoiLists_SetSession(nullptr);
        RegisterPoiScreens();
        BindUIHandlers(m_root, UIPass::kBase);
        BindUIHandlers(m_root, UIPass::kFull);
        RegisterAppEventHandler();
        g_app = &m_app;
        // With the next line this makes the whole path of a search event: the search raises it on
        // the bus, the hook queues it, and Drain later hands it to DispatchAppNotification on the
        // test's thread.
        GetEventBus()->SetAppHook(&ToTheQueue);
        m_app.onNotification = [this](const AppEvent& event) { DispatchAppNotification(&m_app, event); };
        PoiWiz_SetLastFixTest(&HasLastFix);

        PoiSearchSessionSources sources;
        sources.manager = monaco.manager;
        sources.geo = monaco.places;
        sources.getPosition = AtTheCasino;
        sources.hasFix = HasFix;
        sources.routeCalculated = Routed;
        sources.collectRouteCells = RouteCells;
        m_session = std::make_unique<PoiSearchSession>(sources);
        PoiLists_SetSession(m_session.get());
        // The ids are looked up by key, so the tests don't depend on the numbers the imported
        // extract gave its categories.
        m_pharmacy = monaco.CategoryKeyed("pharmacy");
        m_health = monaco.CategoryKeyed("health");
    }
    void TearDown() override {
        // A skipped test comes here too, without root or session, and the same condition that made
        // SetUp skip is asked again.
        if (!poiscreens::MonacoPlaces::Get().ready) return;
        while (m_root->DialogCount() > 0)
            m_root->CloseDialog(m_root->DialogAt(m_root->DialogCount() - 1), 1, 0);
        // Has to come before the lines below: a search still running could raise an event through
        // the hook to g_app, or use the session while it is being destroyed.
        m_session->SearchObject()->Wait();
        GetEventBus()->SetAppHook(nullptr);
        g_app = nullptr;
        RemoveAppEventHandler();
        PoiWiz_SetLastFixTest(nullptr);
        PoiLists_SetSession(nullptr);
        SetPlaceSearchRows(nullptr, nullptr);
        m_session.reset();
        WizMgr::DeleteInstance();
        DestroySettingBindingTable();
        DeleteDataSourceMgr();
        HeapDelete(m_root);
        m_root = nullptr;
        AppTest::TearDown();
    }

    // Calls a handler by the name it is registered under, with the widget clicked and the top
    // dialog as its arguments. An unknown name records a failure and returns 0, so the test goes
    // on without calling a null function.
    int32_t Run(const char16_t* name, QorWidget* source = nullptr) {
        UIFunction f = m_root->GetUIFunction(W(name));
        EXPECT_NE(f, nullptr) << Narrow(W(name));
        return f != nullptr ? f(source, Top()) : 0;
    }
    // The list's rows as the UI thread sees them after the search's refresh.
    int32_t RowCount(QorWidget* list) {
        list->DataSource()->Cache_Sync();
        return list->GetRowCount();
    }
    QorWidget* Top() { return m_root->GetTopDialog(false); }
    std::string TopName() { return Top() != nullptr ? Narrow(Top()->Name()) : ""; }
    QorWidget* Widget(const char16_t* name) {
        // Null when no dialog is open. Disabled and Visible use the result unchecked, so a test
        // should first assert that it is on the expected page.
        return Top() != nullptr ? Top()->FindChild(W(name), true) : nullptr;
    }
    bool Disabled(const char16_t* name) { return Widget(name)->TestState(WidgetState::kDisabled, false); }
    bool Visible(const char16_t* name) { return Widget(name)->TestState(WidgetState::kVisible, false); }
    // The row of the list whose value is that, selected; false when the list has none.
    bool SelectValue(QorWidget* list, int32_t value) {
        const int32_t row = list->FindRowByValue(value);
        if (row < 0) return false;
        // Cleared first so that a row chosen earlier doesn't stay selected beside the new one.
        list->DataSource()->ClearSelection();
        list->DataSource()->Select(row);
        return true;
    }
    // The search ended and its notifications handled here, on the UI thread.
    void Settle() {
        // The wait comes first: once the search has ended its last notification is already queued.
        // Draining earlier could miss it and leave the page in its searching state.
        m_session->SearchObject()->Wait();
        Drain();
    }
    // From the launcher through Health and its brand Pharmacy to the results near the Casino.
    void SearchPharmaciesNearTheCasino() {
        // An ASSERT in a helper leaves just the helper, not the test that called it, so after a
        // failure here the test still runs on from whatever page was reached.
        Run(u"ShowPoiWizard");
        ASSERT_EQ(TopName(), "poi_category");
        QorWidget* list = Widget(u"category_list");
        list->GetRowCount();
        ASSERT_TRUE(SelectValue(list, m_health));
        Run(u"PoiWizCatListClicked", list);
        ASSERT_EQ(TopName(), "poi_brand");
        QorWidget* brands = Widget(u"brand_list");
        brands->GetRowCount();
        ASSERT_TRUE(SelectValue(brands, m_pharmacy));
        Run(u"PoiWizBrandListClicked", brands);
        ASSERT_EQ(TopName(), "poi_search_location");
        // No category or mode is set by hand on this way: the two list clicks and this button do
        // it, unlike the tests that take the RouteOrLocation fork themselves.
        Run(u"PoiWizSearchTypeChanged", Widget(u"NearCurrentLocation"));
        ASSERT_EQ(TopName(), "poi_results");
        Settle();
    }
    std::vector<std::string> TakeReports() { return m_errors.Take(); }

    std::unique_ptr<PoiSearchSession> m_session;
    uint16_t m_pharmacy = 0, m_health = 0;
    apptest::Pages m_pages;
};

TEST_F(PoiWizardTest, TheBrandPageOnlyForThreeRowsOrMoreAndNeverForTheRoot) {
    // Every row of the category list, each from a fresh wizard: brands follow the category's rows in
    // the tree with its catch-all row counted.
    Run(u"ShowPoiWizard");
    // The count comes from a first wizard; the loop then opens a new one for each row, since a
    // click leaves the category page.
    const int32_t rows = Widget(u"category_list")->GetRowCount();
    ASSERT_GT(rows, 2);
    const POICategoryRef tree = poiscreens::MonacoPlaces::Get().manager->GetCategoryTree(1);
    int brandPages = 0, straight = 0;
    for (int32_t i = 0; i < rows; ++i) {
        Run(u"ShowPoiWizard");
        QorWidget* list = Widget(u"category_list");
        list->GetRowCount();
        const int32_t id = list->GetRowValue(i);
        POICategoryRef found;
        POICategory::FindById(tree, uint16_t(id), found, false);
        // A category whose entry count is 2 goes straight to the location page, and one with 3
        // gets the brand page. The id 2 goes straight on whatever its count.
        const bool brand = id != 2 && POICategoryRef::GetEntryCount(found) >= 3;
        SCOPED_TRACE(id);
        list->DataSource()->ClearSelection();
        list->DataSource()->Select(i);
        Run(u"PoiWizCatListClicked", list);
        EXPECT_EQ(TopName(), brand ? "poi_brand" : "poi_search_location");
        (brand ? brandPages : straight)++;
        // Ends the wizard's run before its dialogs are closed, so the next ShowPoiWizard starts
        // from the category page with none of the old ones beneath it.
        WizMgr::Instance()->Cancel();
        while (m_root->DialogCount() > 0)
            m_root->CloseDialog(m_root->DialogAt(m_root->DialogCount() - 1), 1, 0);
    }
    EXPECT_GT(brandPages, 0);
    EXPECT_GT(straight, 0) << "at least the row for any category";
    Run(u"ShowPoiWizard");
    Widget(u"category_list")->DataSource()->ClearSelection();
    EXPECT_EQ(Run(u"PoiWizCatListClicked", Widget(u"category_list")), PoiWiz::kNoSelection);
    EXPECT_EQ(TopName(), "poi_category") << "a click without a row changes nothing";
}

TEST_F(PoiWizardTest, TheLocationButtonsFollowFixRouteAndOverTheAir) {
    // The rows amount to three rules: near needs a last fix; along needs a fix and a route and is
    // off over the air; the map is off over the air. In the second row a last fix without a
    // present fix keeps near enabled but disables along.
    struct Case {
        bool lastFix, fix, routed;
        int32_t overTheAir;
        bool nearDisabled, alongDisabled, mapDisabled;
    } cases[] = {
        {true, true, true, 0, false, false, false},  {true, false, true, 0, false, true, false},
        {true, true, false, 0, false, true, false},  {true, true, true, 1, false, true, true},
        {false, false, false, 0, true, true, false},
    };
    Run(u"ShowPoiWizard");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.lastFix) + std::to_string(c.fix) + std::to_string(c.routed) +
                     std::to_string(c.overTheAir));
        g_gps = FakeGps{true, c.lastFix, c.fix, c.routed};
        // Set, like g_gps, before the fork, because the buttons get their states as the page
        // opens.
        WizMgr::Instance()->OtaMode = c.overTheAir;
        WizMgr::Instance()->TakeFork(W(u"NoBrand"), true);
        ASSERT_EQ(TopName(), "poi_search_location");
        EXPECT_EQ(Disabled(u"NearCurrentLocation"), c.nearDisabled);
        EXPECT_EQ(Disabled(u"AlongMyRoute"), c.alongDisabled);
        EXPECT_EQ(Disabled(u"PickFromMap"), c.mapDisabled);
        // Steps back to the category page, so the next case takes the same fork and the location
        // page is set up anew.
        WizMgr::Instance()->Back(1);
    }
}

TEST_F(PoiWizardTest, TheSearchingTextGivesTheRadiusInTheUsersUnits) {
    // The radius comes in miles: 5 miles are 8.05 km and read as 8 km. Below one a decimal is
    // kept, so 0.94 gives 0.9, while 2.5 gives 3, the half going up. Mode 2 names the route and
    // leaves the radius out.
    struct Case {
        int32_t mode;
        double miles;
        bool kilometres;
        const char* ends;
    } cases[] = {{1, 0.5, false, ": 0.5 mi"}, {1, 5.0, false, ": 5 mi"},
                 {3, 5.0, true, ": 8 km"},    {1, 0.94, false, ": 0.9 mi"},
                 {1, 2.5, false, ": 3 mi"},   {2, 5.0, false, "Searching for places along the route"}};
    for (const Case& c : cases) {
        const std::string text = Narrow(PoiWizSearchingText(c.mode, c.miles, c.kilometres));
        const std::string ends = c.ends;
        // Must stop the test, not just record a failure: the sizes are unsigned, so with a shorter
        // text the subtraction below would wrap and substr would throw.
        ASSERT_GE(text.size(), ends.size()) << text;
        EXPECT_EQ(text.substr(text.size() - ends.size()), ends) << c.miles;
    }
}

TEST_F(PoiWizardTest, ConcurrentSearchEventsBecomeNotificationsOnTheUiThread) {
    SearchPharmaciesNearTheCasino();
    EXPECT_EQ(PoiWiz_Subscriptions(), 3u);
    const std::string message = Narrow(Widget(u"SearchMessage")->Text());
    // rfind with position 0 looks at the start of the text alone, so 0 means that the message
    // begins with these words.
    EXPECT_EQ(message.rfind("Searching for places: ", 0), 0u) << message;
    EXPECT_EQ(message.substr(message.size() - 3), " mi") << message << ": the last pass's radius, from 72";
    EXPECT_FALSE(Visible(u"SearchingGroup")) << "73 hid it";
    EXPECT_FALSE(Visible(u"NoResults"));
    EXPECT_GT(RowCount(Widget(u"poi_list")), 0);

    // Cancelled while a pass runs: the thread is joined and the list is whole.
    PoiWizStartSearch();
    Run(u"PoiWizCancelClicked");
    EXPECT_FALSE(m_session->SearchObject()->IsRunning());
    // No lock is needed for this walk, as the search was just seen to have stopped.
    const uint32_t n = m_session->SearchObject()->GetCount();
    for (uint32_t i = 0; i < n; ++i)
        EXPECT_NE(m_session->SearchObject()->GetResultAt(i), nullptr) << i;

    // Cancelling the search left the results page open, so it is closed here by name to check what
    // its unload takes away.
    m_root->CloseDialog(m_root->FindDialog(W(u"poi_results")), 1, 0);
    EXPECT_EQ(PoiWiz_Subscriptions(), 0u) << "unload removed the three callbacks";
    EXPECT_EQ(GetEventBus()->SlotCount(kEventPOISearchPass), 0u);
    EXPECT_EQ(GetEventBus()->SlotCount(kEventPOISearchEnded), 0u);
    EXPECT_EQ(m_session->SearchObject()->GetCount(), 0u) << "the search cleared";
    // Notifications posted by the restarted search may still be queued. They are handled now that
    // the results page is gone, so the dispatcher has to cope with its absence.
    Drain();
}

TEST_F(PoiWizardTest, AnEmptySearchShowsNoResults) {
    WizMgr* wiz = WizMgr::Instance();
    Run(u"ShowPoiWizard");
    // The name is searched together with the pharmacy category. The category alone would find
    // places, so it is the name that empties the result.
    wiz->PoiSearchName.Assign(u"zzzz no such place");
    m_session->locationMode = PoiWizMode::kNearPosition;
    wiz->PoiCategory = m_pharmacy;
    wiz->TakeFork(W(u"RouteOrLocation"), true);
    ASSERT_EQ(TopName(), "poi_results");
    Settle();
    EXPECT_TRUE(Visible(u"NoResults"));
    EXPECT_FALSE(Visible(u"SearchingGroup"));
}

TEST_F(PoiWizardTest, OverTheAirHidesTheMapsAndOffersMore) {
    Run(u"ShowPoiSearchWizard");
    WizMgr* wiz = WizMgr::Instance();
    wiz->OtaMode = 1;
    m_session->locationMode = PoiWizMode::kNearPosition;
    wiz->PoiCategory = m_pharmacy;
    wiz->TakeFork(W(u"RouteOrLocation"), true);
    ASSERT_EQ(TopName(), "poi_results");
    // Checked before Settle: the two buttons follow OtaMode from the moment the page opens, not
    // from what the search finds.
    EXPECT_FALSE(Visible(u"PoiResultsMapAll"));
    EXPECT_TRUE(Visible(u"PoiResultsMore"));
    Settle();
    QorWidget* more = Widget(u"PoiResultsMore");
    // Run after the first search has settled, so the disabled state seen next belongs to this
    // second search, and the Settle after it shows that the end notification enables the button
    // again.
    Run(u"PoiWizExpandSearch", more);
    EXPECT_TRUE(Disabled(u"PoiResultsMore")) << "until the search ends";
    Settle();
    EXPECT_FALSE(Disabled(u"PoiResultsMore"));
    // The index is set by hand in place of a click on the first row, and the Details fork then
    // opens that result.
    wiz->PoiResultIndex = 0;
    wiz->TakeFork(W(u"Details"), true);
    ASSERT_EQ(TopName(), "poi_details");
    EXPECT_FALSE(Visible(u"Map"));
}

TEST_F(PoiWizardTest, QuickStopsSearchAlongTheRouteOrNearThePosition) {
    struct Case {
        bool lastFix, fix, routed;
        // With a fix and a route the click sets mode 2. With just a last fix it sets mode 1. With
        // neither it leaves the mode alone, which is why the last case begins with 4 and expects
        // 4.
        int32_t before, after;
    } cases[] = {{true, true, true, 0, 2}, {true, false, false, 0, 1}, {false, false, false, 4, 4}};
    Config_SetUserInt("POI", "QuickStop_Count", 3);
    Config_SetUserInt("POI", "QuickStop_0", m_pharmacy);
    Config_SetUserInt("POI", "QuickStop_1", m_health);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.before));
        g_gps = FakeGps{true, c.lastFix, c.fix, c.routed};
        Run(u"ShowQuickStopWizard");
        ASSERT_EQ(TopName(), "poi_quickstop");
        // Set after the page has opened and before the click, so that a change seen afterwards
        // comes from the click handler.
        m_session->locationMode = c.before;
        QorWidget* list = Widget(u"category_list");
        list->GetRowCount();
        EXPECT_EQ(Run(u"PoiWizQuickStopClicked", list), PoiWiz::kNoSelection) << "no row chosen";
        EXPECT_EQ(TopName(), "poi_quickstop");
        ASSERT_TRUE(SelectValue(list, m_pharmacy));
        Run(u"PoiWizQuickStopClicked", list);
        EXPECT_EQ(m_session->locationMode, c.after);
        EXPECT_EQ(WizMgr::Instance()->PoiCategory, m_pharmacy);
        EXPECT_EQ(TopName(), "poi_results");
        Settle();
        WizMgr::Instance()->Cancel();
        while (m_root->DialogCount() > 0)
            m_root->CloseDialog(m_root->DialogAt(m_root->DialogCount() - 1), 1, 0);
    }
}

TEST_F(PoiWizardTest, APharmacyNearTheCasinoBecomesTheStop) {
    SearchPharmaciesNearTheCasino();
    EXPECT_EQ(Narrow(Widget(u"HeaderBar")->Text()), "Health - Pharmacy");
    QorWidget* list = Widget(u"poi_list");
    ASSERT_GT(RowCount(list), 1);
    DSItem first;
    list->DataSource()->GetRow(0, first);
    EXPECT_EQ(Narrow(first.text[0]), "Bughin");
    EXPECT_EQ(Narrow(first.text[1]), "0.2 mi");
    for (int32_t i = 1; i < list->GetRowCount(); ++i) {
        DSItem row;
        list->DataSource()->GetRow(uint32_t(i), row);
        // stod reads the leading number and stops at the unit, so "0.2 mi" gives 0.2. Each row is
        // compared with the first row's distance, not with the row before it.
        EXPECT_GE(std::stod(Narrow(row.text[1])), 0.2) << "nearest first";
    }
    EXPECT_EQ(Run(u"PoiWizResultsListClicked", nullptr), PoiWiz::kNoSelection);

    // OK on a chosen index past the results: the page stays and the stop is untouched.
    WizMgr* wiz = WizMgr::Instance();
    // Rows count from 0, so the row count itself is the first index with no result: with five
    // rows, index 5.
    wiz->PoiResultIndex = RowCount(list);
    wiz->TakeFork(W(u"Details"), true);
    ASSERT_EQ(TopName(), "poi_details");
    EXPECT_EQ(Narrow(Widget(u"PoiDetails")->Text()), "") << "no result there";
    // A marker: had OK written an empty or wrong place into the stop, the K would be gone. The
    // zero ends the string in the fixed buffer.
    wiz->Stop.Name[0] = u'K';
    wiz->Stop.Name[1] = 0;
    Run(u"PoiWizDetailsOkClicked", Widget(u"OK"));
    EXPECT_EQ(TopName(), "poi_details");
    EXPECT_EQ(Narrow(CWideString::ConcatText(wiz->Stop.Name, CWideString())), "K");

    m_root->CloseDialog(Top(), 1, 0);
    wiz->Back(1);
    ASSERT_EQ(TopName(), "poi_results");
    QorWidget* results = Widget(u"poi_list");
    results->DataSource()->ClearSelection();
    results->DataSource()->Select(0);
    Run(u"PoiWizResultsListClicked", results);
    ASSERT_EQ(TopName(), "poi_details");
    EXPECT_NE(Narrow(Widget(u"PoiDetails")->Text()).find("Bughin"), std::string::npos);
    EXPECT_TRUE(Disabled(u"PoiCall")) << "no phone entry in the program";
    EXPECT_TRUE(Visible(u"Map"));
    // Forgets pages shown on the way here, so the comparison at the end sees just what OK brings
    // up.
    m_pages.shown.clear();
    // The search goes on behind the details and re-sorts its list: the row no longer holds the place.
    POISearchWrapper* search = PoiLists_Session()->SearchObject();
    // The results are shared with the search thread, so taking one out needs the lock. TakeResult
    // hands the object to the caller, who deletes it. Row 0 then no longer holds Bughin, and OK
    // can succeed only with the place remembered when the details opened.
    search->LockResults();
    delete search->TakeResult(0);
    search->UnlockResults();
    Run(u"PoiWizDetailsOkClicked", Widget(u"OK"));
    EXPECT_EQ(Narrow(CWideString::ConcatText(wiz->Stop.Name, CWideString())), "Bughin")
        << "the place the details showed";
    EXPECT_EQ(Narrow(CWideString::ConcatText(wiz->Stop.City, CWideString())), "Monaco");
    // The stop is in millionths of a degree. The tolerance of 0.01 degree is about 1.1 km north to
    // south and 0.8 km east to west here, wide enough for a pharmacy 0.2 miles, or 0.3 km, from
    // the Casino.
    EXPECT_NEAR(wiz->Stop.Latitude / 1e6, 43.7393, 0.01);
    EXPECT_NEAR(wiz->Stop.Longitude / 1e6, 7.4277, 0.01);
    EXPECT_EQ(m_pages.shown, (std::vector<std::string>{"confirm_destination"}))
        << "the confirmation page is next";
    TakeReports();
}

} // namespace
