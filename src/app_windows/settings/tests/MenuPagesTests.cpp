// The main menu's handlers on a real grid: the footer's title, the page indicator's rows and selection,
// the arrows, the keypad form, the page turns; and the day/night map switch's setting.
#include <gtest/gtest.h>

#include <string>

#include "app/tests/AppFixture.h"
#include "app_windows/settings/MenuPages.h"
#include "app_windows/settings/UIHandlerRegistry.h"
#include "config/ConfigStore.h"
#include "dqorutil/CEventBus.h"
#include "widgets/QorGrid.h"
#include "widgets/UIDataSource.h"

namespace {

using uitest::Narrow;
using uitest::W;

// Stands in for whatever supplies data sources: each request gets a new, separate HeldRowsSource
// in its result field. A null payload stays null through the cast and is skipped.
int32_t AnswerSourceRequest(uint32_t, CEventPayload* payload) {
    if (auto* request = static_cast<DataSourceRequest*>(payload)) request->result = HeapNew<HeldRowsSource>();
    return 0;
}

// Menus are built inside each test by ShowMenu, since the number of buttons, and with it the
// number of pages, differs. SetUp only puts the data source callback in place, ahead of any page
// whose indicator names a source.
class MenuPagesTest : public apptest::AppTest {
protected:
    void SetUp() override {
        const uint32_t request = kEventDataSourceRequest;
        GetEventBus()->AddCallback(&AnswerSourceRequest, &request, 1);
    }
    void TearDown() override {
        // The callback is taken off the bus by its function address, the same one SetUp
        // registered, so it does not go on answering requests after this test.
        GetEventBus()->RemoveCallback(&AnswerSourceRequest);
        HeapDelete(m_root);
        m_root = nullptr;
    }
    // "menupage": a one-cell-a-page menu of the given buttons, its footer, indicator and arrows.
    QorWidget* ShowMenu(int buttons, const std::string& more = "") {
        std::string page = "[this]\n\"rect\"=\"0 0 240 320\"\n"
                           "[mainmenu]\n\"widget\"=\"group\"\n\"rect\"=\"0 0 240 200\"\n\"usemorebutton\"=0\n";
        // Each button fills a page of its own, so the count passed in is also the page count: 3
        // buttons give 3 pages.
        for (int i = 0; i < buttons; ++i)
            page += "[mainmenu\\m" + std::to_string(i) + "]\n\"widget\"=\"button\"\n\"rect\"=\"0 0 100 50\"\n";
        // Both the touch form's footer and the keypad form's header and "more" button are present,
        // so a test can see which form was updated and which was left. Extra sections passed by
        // the caller go at the end and may add further widgets.
        page += "[footer]\n\"widget\"=\"label\"\n\"rect\"=\"0 290 240 30\"\n"
                "[page_icon_group]\n\"widget\"=\"group\"\n\"rect\"=\"0 260 240 20\"\n\"datasource\"=\"held\"\n"
                "[menu_controls]\n\"widget\"=\"group\"\n\"autolayout\"=0\n\"rect\"=\"0 200 240 60\"\n"
                "[menu_controls\\menu_back]\n\"widget\"=\"button\"\n\"rect\"=\"0 0 100 50\"\n"
                "[menu_controls\\menu_next]\n\"widget\"=\"button\"\n\"rect\"=\"120 0 100 50\"\n"
                "[header]\n\"widget\"=\"label\"\n\"rect\"=\"0 0 240 20\"\n"
                "[more]\n\"widget\"=\"button\"\n\"rect\"=\"0 0 40 20\"\n" +
                more;
        // A test may call ShowMenu more than once, so the previous root and then the manager are
        // dropped before new ones are made. Widgets from an earlier call must not be used
        // afterwards.
        HeapDelete(m_root);
        m_root = nullptr;
        m_manager.reset();
        // "guidata" holds the title under the page's own name; "Main menu" in the footer or header
        // is read from here.
        Root({{"menupage", page}, {"guidata", "[Menu_Page_Titles]\n\"menupage\"=\"Main menu\"\n"}});
        BindUIHandlers(m_root, UIPass::kBase);
        BindUIHandlers(m_root, UIPass::kFull);
        QorWidget* dialog = m_root->ShowDialog(W(u"menupage"), true);
        m_root->UpdateScreen();
        return dialog;
    }
    QorWidget* Find(QorWidget* page, const char16_t* name) { return page->FindChild(W(name), true); }
    QorGrid* Menu(QorWidget* page) { return static_cast<QorGrid*>(Find(page, u"mainmenu")); }
    bool Disabled(QorWidget* page, const char16_t* name) { return Find(page, name)->TestState(WidgetState::kDisabled, false); }
    // Runs the handler as the tables bind it.
    void Run(const char16_t* name, QorWidget* page, QorWidget* source = nullptr) {
        // With no source given the page itself is passed, not null. The screen is updated after
        // the handler, so the checks that follow see the result of both.
        UIFunction f = m_root->GetUIFunction(W(name));
        ASSERT_NE(f, nullptr);
        f(source != nullptr ? source : page, page);
        m_root->UpdateScreen();
    }
    // Copies the selected row indexes into a plain vector, so they can be compared with an
    // expected list in one check. Rows count from 0.
    static std::vector<int32_t> Selection(QorWidget* w) {
        CDynArray<int32_t> s{8};
        w->GetSelection(s);
        return std::vector<int32_t>(s.Data(), s.Data() + s.Count());
    }
};

TEST_F(MenuPagesTest, TheTablesBindTheMenuHandlersInPlaceOfTheirStandIns) {
    for (const char16_t* name : {u"UpdateMenuPage", u"UpdateSPMenuPage", u"MenuNext", u"MenuBack", u"TurnSPMenuPage",
                                 u"ToggleDayNightMap"}) {
        // Starts as true so that a lookup which never sets the flag fails the check below.
        bool standIn = true;
        EXPECT_NE(RegistryFunction(name, &standIn), nullptr);
        EXPECT_FALSE(standIn) << Narrow(W(name));
    }
}

TEST_F(MenuPagesTest, OnePageGivesNoIndicatorRowsAndDisablesTheArrows) {
    QorWidget* page = ShowMenu(1);
    ASSERT_EQ(Menu(page)->PageCount(), 1);
    Run(u"UpdateMenuPage", page);
    EXPECT_EQ(Narrow(Find(page, u"footer")->Text()), "Main menu");
    // A single page gives no rows at all, not one row.
    EXPECT_EQ(Find(page, u"page_icon_group")->GetRowCount(), 0);
    EXPECT_TRUE(Disabled(page, u"menu_next"));
    EXPECT_TRUE(Disabled(page, u"menu_back"));
}

TEST_F(MenuPagesTest, ThreePagesOnPageTwoGiveThreeRowsWithTheSecondSelected) {
    QorWidget* page = ShowMenu(3);
    QorGrid* menu = Menu(page);
    ASSERT_EQ(menu->PageCount(), 3);
    // MenuNext turns the grid; the indicator and arrows are checked only after UpdateMenuPage has
    // run as well.
    Run(u"MenuNext", page);
    ASSERT_EQ(menu->CurrentPage(), 2);
    Run(u"UpdateMenuPage", page);
    auto* indicator = static_cast<QorGrid*>(Find(page, u"page_icon_group"));
    EXPECT_EQ(indicator->GetRowCount(), 3);
    EXPECT_EQ(indicator->Rows(), 1);
    EXPECT_EQ(indicator->Cols(), 3);
    // Pages count from 1 and rows from 0, so page 2 selects row 1. The indicator is one row high
    // with a column for each page, here 1 x 3.
    EXPECT_EQ(Selection(indicator), (std::vector<int32_t>{1}));
    EXPECT_FALSE(Disabled(page, u"menu_next"));
    EXPECT_FALSE(Disabled(page, u"menu_back"));
    // Again on the same count: the rows stay (only the selection moves).
    Run(u"MenuNext", page);
    Run(u"UpdateMenuPage", page);
    EXPECT_EQ(indicator->GetRowCount(), 3);
    EXPECT_EQ(Selection(indicator), (std::vector<int32_t>{2}));
    // On from the last page is the first; back from the first the last.
    Run(u"MenuNext", page);
    EXPECT_EQ(menu->CurrentPage(), 1);
    Run(u"MenuBack", page);
    EXPECT_EQ(menu->CurrentPage(), 3);
}

TEST_F(MenuPagesTest, TheKeypadFormEnablesMoreFromTwoPages) {
    for (int buttons : {1, 2}) {
        SCOPED_TRACE(buttons);
        QorWidget* page = ShowMenu(buttons);
        // Set after ShowMenu, which makes a new root on each pass and would lose an earlier
        // setting. Zero selects the keypad form, where the title goes to the header.
        m_root->touchScreen = 0;
        Run(u"UpdateMenuPage", page);
        EXPECT_EQ(Narrow(Find(page, u"header")->Text()), "Main menu");
        // One page leaves nothing to turn to, so "more" is disabled; with two pages it is enabled
        // and TurnSPMenuPage goes from 1 to 2.
        EXPECT_EQ(Disabled(page, u"more"), buttons < 2);
        EXPECT_EQ(Narrow(Find(page, u"footer")->Text()), "") << "the keypad form leaves the footer";
        if (buttons == 2) {
            Run(u"TurnSPMenuPage", page);
            EXPECT_EQ(Menu(page)->CurrentPage(), 2);
        }
    }
}

// Here "mainmenu" is a label, so the handlers have to find out what the widget is before using it
// as a grid. The page is built without ShowMenu and checked through Find, because Menu casts
// without a check.
TEST_F(MenuPagesTest, AMenuThatIsNoGridIsLeftAlone) {
    HeapDelete(m_root);
    m_root = nullptr;
    Root({{"plainmenu", "[this]\n\"rect\"=\"0 0 240 320\"\n[mainmenu]\n\"widget\"=\"label\"\n"
                        "[footer]\n\"widget\"=\"label\"\n\"text\"=\"kept\"\n"}});
    BindUIHandlers(m_root, UIPass::kBase);
    BindUIHandlers(m_root, UIPass::kFull);
    QorWidget* page = m_root->ShowDialog(W(u"plainmenu"), true);
    for (const char16_t* name : {u"UpdateMenuPage", u"MenuNext", u"MenuBack", u"TurnSPMenuPage"})
        Run(name, page);
    EXPECT_EQ(Narrow(Find(page, u"footer")->Text()), "kept");
}

TEST_F(MenuPagesTest, TheDayNightSwitchWritesTheModeByItsSource) {
    QorWidget* page = ShowMenu(1, "[day_map]\n\"widget\"=\"button\"\n[night_map]\n\"widget\"=\"button\"\n");
    Run(u"ToggleDayNightMap", page, Find(page, u"day_map"));
    EXPECT_EQ(GetConfigStore()->GetInt("User Settings", "DayNightMode"), 0);
    Run(u"ToggleDayNightMap", page, Find(page, u"night_map"));
    EXPECT_EQ(GetConfigStore()->GetInt("User Settings", "DayNightMode"), 1);
    // Puts the mode back to 0 first, so the 1 read below can only come from the run with the
    // footer as its source.
    Run(u"ToggleDayNightMap", page, Find(page, u"day_map"));
    Run(u"ToggleDayNightMap", page, Find(page, u"footer"));
    EXPECT_EQ(GetConfigStore()->GetInt("User Settings", "DayNightMode"), 1) << "any other widget selects night";
}

} // namespace

namespace {

// Calls the view rules directly on a page of plain buttons, four views and two maps, so no
// handlers are bound.
class DrivingViewsTest : public apptest::AppTest {
protected:
    void SetUp() override {
        std::string page = "[this]\n\"rect\"=\"0 0 240 320\"\n";
        for (const char* name : {"3D", "2D_next_turn", "itinerary", "driver_safety", "day_map", "night_map"})
            page += std::string("[") + name + "]\n\"widget\"=\"button\"\n";
        Root({{"views", page}});
        m_page = m_root->ShowDialog(W(u"views"), true);
    }
    void TearDown() override {
        HeapDelete(m_root);
        m_root = nullptr;
    }
    // The disabled views, then "day"/"night" for the chosen map.
    std::string State() {
        // Folds the page into one string, so a case compares all six buttons at once. A disabled
        // view adds its name and a space, a chosen map only its name: "driver_safety day_map".
        // Both maps on at once would run together and match no case.
        std::string out;
        for (const char16_t* name : {u"3D", u"2D_next_turn", u"itinerary", u"driver_safety"})
            if (m_page->FindChild(W(name), true)->TestState(WidgetState::kDisabled, false)) out += Narrow(W(name)) + " ";
        for (const char16_t* name : {u"day_map", u"night_map"}) {
            QorWidget* w = m_page->FindChild(W(name), true);
            const bool on = w->TestState(WidgetState::kToggled | WidgetState::kToggleable, false);
            if (on) out += Narrow(W(name));
        }
        return out;
    }
    QorWidget* m_page = nullptr;
};

TEST_F(DrivingViewsTest, TheVehicleTheRouteAndTheDayNightModeDecide) {
    struct Case {
        int32_t vehicle;
        bool route;
        int32_t mode;
        const char* state;
    };
    // Mode 0 chooses the day map, 1 the night map and 2 neither. Vehicle 9 turns all four views
    // off even with a route, while 8 and 7 lose only the safety view. Vehicle 0 loses nothing with
    // a route, and the itinerary and safety view without one.
    const Case cases[] = {
        {9, true, 2, "3D 2D_next_turn itinerary driver_safety "},
        {8, true, 2, "driver_safety "},
        {7, true, 0, "driver_safety day_map"},
        {0, false, 1, "itinerary driver_safety night_map"},
        {0, true, 2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.vehicle) + (c.route ? " route " : " no route ") + std::to_string(c.mode));
        // All cases share one page, so the rules must also undo what the case before them set. The
        // last case expects an empty string straight after two views were disabled and the night
        // map chosen.
        ApplyDrivingViewsRules(m_page, c.vehicle, c.route, c.mode);
        EXPECT_EQ(State(), c.state);
    }
    // Without guidance there is no route: the itinerary and the safety view are off.
    Config_SetUserInt("User Settings", "DayNightMode", 0);
    // Takes only the page and finds the remaining inputs itself; the mode comes from the setting
    // just written, 0 for day. The last case left every view enabled, so the two disabled ones are
    // this call's doing.
    UpdateDrivingViewsMenu(m_page);
    EXPECT_EQ(State(), "itinerary driver_safety day_map");
}

} // namespace
