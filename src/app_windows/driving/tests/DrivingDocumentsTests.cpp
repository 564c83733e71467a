/*
 * Checks which document the driving screen opens for a view, and what changes when the view, the
 * vehicle or the minimized state does. The mapping is first tested alone as a table, then through
 * the controller: a view set there makes the dialog instance choose a document, the root opens it
 * in place of the old one, and the instance binds to its widgets. The resulting dialog stack, the
 * stored settings and the engines' recorded events are what the tests compare. Closed dialogs are
 * deleted later, so many checks flush the deletions first.
 */
#include <gtest/gtest.h>

#include "DrivingFixture.h"
#include "widgets/GuiRoot.h"

using drivingtest::DrivingTest;
using uitest::W;

namespace {

// Mode 9 follows the threeD flag, while 4 is tilted and 1, 3 and 7 are flat whatever it says;
// numbers without a view, such as 16 and -1, fall back to flat. Minimizing matters only where a
// minimized document exists, in the plain flat and tilted views: the hybrid and safety rows ignore
// it. That is also why vehicle 9 gets its own document in mode 0 with minimized set, but
// "navdlg_2d_minimized" in mode 3.
TEST(DrivingDocuments, EachViewModeHasItsDocument) {
    const struct {
        int32_t mode;
        bool threeD;
        bool minimized;
        int32_t vehicle;
        const char* document;
    } cases[] = {
        {9, true, false, 0, "navdlg_3d"},
        {9, false, false, 0, "navdlg_2d"},
        {4, false, false, 0, "navdlg_3d"},
        {4, true, true, 0, "navdlg_3d_minimized"},
        {9, true, true, 0, "navdlg_3d_minimized"},
        {3, false, true, 0, "navdlg_2d_minimized"},
        {1, true, false, 0, "navdlg_2d"},
        {7, false, false, 0, "navdlg_2d"},
        {10, false, true, 0, "navdlg_hybrid_2d"},
        {10, true, false, 0, "navdlg_hybrid_3d"},
        {0, false, true, 0, "navdlg_safety"},
        {8, false, false, 0, "navdlg_itinerary"},
        {11, false, false, 0, "navdlg_turnview"},
        {12, false, false, 0, "navdlg_mapviewer_2d"},
        {13, false, false, 0, "navdlg_cursormode_2d"},
        {14, false, false, 0, "navdlg_routedemo_3d"},
        {15, false, false, 0, "navdlg_routedemo_2d"},
        {16, false, false, 0, "navdlg_2d"},
        {-1, false, true, 0, "navdlg_2d_minimized"},
        // The straight-line vehicle: its own document unless a minimized one applies.
        {9, false, false, 9, "navdlg_crow"},
        {0, false, true, 9, "navdlg_crow"},
        {12, false, false, 9, "navdlg_crow"},
        {3, false, true, 9, "navdlg_2d_minimized"},
    };
    for (const auto& c : cases) {
        CWideString name;
        name.Assign(NavDlg::DocumentFor(c.mode, c.threeD, c.minimized, c.vehicle));
        EXPECT_EQ(name.GetNarrowText(), std::string(c.document))
            << c.mode << " " << c.threeD << " " << c.minimized << " " << c.vehicle;
    }
}

class DocumentsTest : public DrivingTest {
protected:
    DocumentsTest() { DrivingRoot(); }
    // The dialog instance has to come first, as the controller is asked for only once it exists. A
    // test that has deleted the instance can call this again to start over.
    NavDlg* Driving() {
        NavDlg* dlg = NavDlg::GetInstance();
        // The controller's first application only chooses the document: the driving screen opens.
        Controller()->ApplyViewMode();
        return dlg;
    }
};

TEST_F(DocumentsTest, TheControllersViewOpensItsDocumentAndChoosingWritesHybridView) {
    NavDlg* dlg = Driving();
    EXPECT_EQ(Stack(), std::vector<std::string>({"navdlg_2d"}));
    ASSERT_NE(dlg->Dialog(), nullptr);
    EXPECT_EQ(dlg->Dialog()->Name().GetNarrowText(), std::string("navdlg_2d"));
    EXPECT_NE(dlg->Widget(DrivingWidget::Map), nullptr);
    EXPECT_NE(dlg->Widget(DrivingWidget::TurnInstruction), nullptr);
    EXPECT_NE(dlg->Widget(DrivingWidget::NavBarBattery), nullptr);
    EXPECT_FALSE(dlg->Widget(DrivingWidget::NavBarBattery)->TestState(WidgetState::kVisible, false));
    Controller()->SetViewMode(4);
    EXPECT_EQ(Stack(), std::vector<std::string>({"navdlg_3d"}));
    // Choosing a document also stores the preference: the tilted view leaves 3, the flat one 2.
    // The home screen tests below start from that stored value.
    EXPECT_EQ(m_store->GetInt("User Settings", "HybridView"), 3);
    dlg->ChooseDocument(1);
    EXPECT_EQ(m_store->GetInt("User Settings", "HybridView"), 2);
    m_root->FlushDeletions();
    EXPECT_EQ(Stack(), std::vector<std::string>({"navdlg_2d"}));
    // The safety view has no map.
    Controller()->SetViewMode(0);
    // Widgets are looked up in the bound document, so one that existed a moment ago can be null
    // after a view change; code that uses Widget() has to check for that and must not keep the
    // pointer.
    EXPECT_EQ(dlg->Widget(DrivingWidget::Map), nullptr);
    EXPECT_NE(dlg->Widget(DrivingWidget::TurnArrow), nullptr);
}

// The home screen opens the driving screen by its flat document's name, with these view settings;
// the stack and the bound dialog's name after.
class HomeScreenTest : public DocumentsTest {
protected:
    // Both settings are written before the instance is created, so that it starts from them. The
    // answer lists the stack from the oldest dialog up and then the bound one, for instance
    // "navdlg_3d bound navdlg_3d"; a leftover flat document would show as an extra name in front.
    std::string OpenHome(int32_t defaultView, int32_t hybrid) {
        Config_SetUserInt("User Settings", "DefaultMapView", defaultView);
        Config_SetUserInt("User Settings", "HybridView", hybrid);
        NavDlg* dlg = NavDlg::GetInstance();
        if (Controller() == nullptr) return "no controller";
        m_root->ShowDialog(W(u"navdlg_2d"), false);
        m_root->FlushDeletions();
        const std::vector<std::string> stack = Stack();
        std::string shown;
        for (const std::string& name : stack) shown += name + " ";
        return shown + "bound " + (dlg->Dialog() ? dlg->Dialog()->Name().GetNarrowText() : "none");
    }
};

// Last time's tilted view ("HybridView" 3) opens its own document, so that Flat finds one to leave.
TEST_F(HomeScreenTest, TheLastTiltedViewOpensItsOwnDocument) {
    // The flat document is asked for by name, yet the stored 3 leaves only the tilted one on the
    // stack.
    EXPECT_EQ(OpenHome(0, 3), "navdlg_3d bound navdlg_3d");
    Controller()->SetViewMode(1);
    m_root->FlushDeletions();
    EXPECT_EQ(Stack(), std::vector<std::string>({"navdlg_2d"})) << "Flat's view";
}

// The product's default view is the tilted one (DefaultMapView 4) while the preference is flat: the
// home screen's flat document holds a flat map and stays.
TEST_F(HomeScreenTest, AFlatPreferenceKeepsTheFlatDocument) {
    EXPECT_EQ(OpenHome(4, 0), "navdlg_2d bound navdlg_2d");
}

TEST_F(DocumentsTest, UnderAPopupNothingOpensUntilTheOlderDocumentShowsAgain) {
    NavDlg* dlg = Driving();
    m_root->ShowDialog(W(u"menu_main"), false);
    Controller()->SetViewMode(4);
    EXPECT_EQ(Stack(), std::vector<std::string>({"navdlg_2d", "menu_main"}));
    // The view has changed but its document cannot open beneath the menu, so its name is kept
    // here. Showing the older document again is what triggers the switch: the flat one is
    // replaced, the tilted one lands above the menu, and the kept name is emptied so that it is
    // not opened twice.
    EXPECT_EQ(dlg->DocumentName().GetNarrowText(), std::string("navdlg_3d"));
    m_root->ShowDialog(W(u"navdlg_2d"), false);
    m_root->FlushDeletions();
    EXPECT_EQ(Stack(), std::vector<std::string>({"menu_main", "navdlg_3d"}));
    EXPECT_EQ(dlg->Dialog()->Name().GetNarrowText(), std::string("navdlg_3d"));
    EXPECT_TRUE(dlg->DocumentName().IsEmpty());
    // Bound to the new document, ticks reach it.
    dlg->OnTick();
    EXPECT_EQ(engines.ticksRun, 1);
}

// The shown-warning flag survives only a switch between the two slow vehicles, 7 and 8, which also
// keep the flat view and minimized controls. Going from 0 to 9 puts guidance into mode 2 with view
// 7, and leaving 9 for 3 brings back mode 0 and the tilted view 4.
TEST_F(DocumentsTest, AVehicleSwitchChangesTheViewTheGuidanceModeAndTheControls) {
    const struct {
        int32_t from;
        int32_t to;
        bool walkWarningKept;
        int32_t mode;
        int32_t view;
        bool minimized;
    } cases[] = {
        {8, 7, true, 0, 1, true},   {8, 0, false, 0, 4, false}, {7, 8, true, 0, 1, true},
        {0, 9, false, 2, 7, false}, {9, 3, false, 0, 4, false},
    };
    for (const auto& c : cases) {
        engines.vehicle = c.from;
        engines.mode = 0;
        NavDlg* dlg = Driving();
        // Nothing has switched yet, so the call reports false; it compares with the vehicle the
        // dialog last knew. The call at the end of the row is false again because the switch has
        // been taken in.
        EXPECT_FALSE(dlg->OnVehicleTypeChanged());
        dlg->SetWalkWarningShown(true);
        // Under a popup the new view's document waits, so only the switch itself speaks.
        m_root->ShowDialog(W(u"menu_main"), false);
        engines.vehicle = c.to;
        // Throws away the events of opening the screen, so that the count below covers the switch
        // alone.
        engines.TakeEvents();
        EXPECT_TRUE(dlg->OnVehicleTypeChanged());
        EXPECT_EQ(dlg->WalkWarningShown(), c.walkWarningKept) << c.from << " to " << c.to;
        EXPECT_EQ(engines.mode, c.mode) << c.from << " to " << c.to;
        EXPECT_EQ(Controller()->ViewState(), c.view) << c.from << " to " << c.to;
        EXPECT_EQ(dlg->ControlsMinimized(), c.minimized) << c.from << " to " << c.to;
        int fifties = 0;
        for (const std::string& e : engines.TakeEvents())
            if (e == "50 0") ++fifties;
        EXPECT_EQ(fifties, 1) << c.from << " to " << c.to;
        EXPECT_FALSE(dlg->OnVehicleTypeChanged());
        // Takes down the instance, the hub with its controller and every dialog, including the
        // menu still on top, so the next row begins with an empty stack and a dialog that knows no
        // earlier vehicle. The loop takes index 0 each time because the list shrinks as dialogs
        // close.
        NavDlg::DeleteInstance();
        DeleteAppHub();
        while (m_root->DialogCount() > 0)
            m_root->CloseDialog(m_root->DialogAt(0), 1, 0);
        m_root->FlushDeletions();
    }
}

TEST_F(DocumentsTest, MinimizingReChoosesTheDocumentAndSlowVehiclesKeepItMinimized) {
    NavDlg* dlg = Driving();
    UIFunction minimize = m_root->GetUIFunction(W(u"NavDlgMinimizeCtrls"));
    UIFunction maximize = m_root->GetUIFunction(W(u"NavDlgMaximizeCtrls"));
    ASSERT_NE(minimize, nullptr);
    ASSERT_NE(maximize, nullptr);
    minimize(nullptr, dlg->Dialog());
    m_root->FlushDeletions();
    EXPECT_EQ(Top(), "navdlg_2d_minimized");
    EXPECT_TRUE(dlg->Widget(DrivingWidget::Maximize)->TestState(WidgetState::kVisible, false));
    // The dialog is asked for again: minimizing replaced the document, and the one passed before
    // has been deleted by the flush.
    maximize(nullptr, dlg->Dialog());
    m_root->FlushDeletions();
    EXPECT_EQ(Top(), "navdlg_2d");
    // A walker's trip: the controls stay minimized and cannot be maximized.
    engines.vehicle = 8;
    NavDlg::DeleteInstance();
    dlg = NavDlg::GetInstance();
    dlg->ChooseDocument(1);
    m_root->FlushDeletions();
    EXPECT_EQ(Top(), "navdlg_2d_minimized");
    ASSERT_NE(NavDlg::GetInstance()->Widget(DrivingWidget::Maximize), nullptr);
    EXPECT_FALSE(
        NavDlg::GetInstance()->Widget(DrivingWidget::Maximize)->TestState(WidgetState::kVisible, false));
}

TEST_F(DocumentsTest, TheItineraryAndDemonstrationControls) {
    NavDlg* dlg = Driving();
    Controller()->SetViewMode(8);
    QorWidget* allow = dlg->Dialog()->FindChild(W(u"Itin_Allow"), true);
    ASSERT_NE(allow, nullptr);
    EXPECT_TRUE(allow->TestState(WidgetState::kDisabled, false));
    const struct {
        int32_t demo;
        bool shown;
    } cases[] = {{0, true}, {1, true}, {2, false}, {3, false}};
    Controller()->SetViewMode(15);
    ASSERT_EQ(Top(), "navdlg_routedemo_2d");
    QorWidget* demo = dlg->Dialog()->FindChild(W(u"Demo_controls"), true);
    ASSERT_NE(demo, nullptr);
    for (const auto& c : cases) {
        Controller()->SetDemoState(c.demo);
        // The new demonstration state is applied to the widgets by this call. It works on the open
        // document, so the widget found before the loop serves all four states.
        dlg->UpdateControls();
        EXPECT_EQ(demo->TestState(WidgetState::kVisible, false), c.shown) << c.demo;
    }
}

TEST_F(DocumentsTest, TheMapViewerShowsTheTripInfoOnlyForARoutedTrip) {
    NavDlg* dlg = Driving();
    Controller()->SetViewMode(12);
    ASSERT_EQ(Top(), "navdlg_mapviewer_2d");
    QorWidget* here = dlg->Dialog()->FindChild(W(u"my_location"), true);
    QorWidget* info = dlg->Dialog()->FindChild(W(u"info_group"), true);
    ASSERT_NE(here, nullptr);
    ASSERT_NE(info, nullptr);
    // No tick yet: no fix in the record.
    EXPECT_TRUE(here->TestState(WidgetState::kDisabled, false));
    EXPECT_FALSE(info->TestState(WidgetState::kVisible, false));
}

} // namespace
