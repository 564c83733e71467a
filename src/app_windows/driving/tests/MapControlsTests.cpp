// The map controls and the view controls of the driving screen on the content's driving documents:
// handlers run by their bound names from the documents' own buttons, against a recording main map.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "DrivingFixture.h"
#include "app/UIHandlers.h"
#include "app_windows/driving/AvoidControls.h"
#include "app_windows/driving/MapControls.h"
#include "app_windows/driving/ViewControls.h"
#include "dqorutil/StopRecord.h"
#include "widgets/UIDataSource.h"

using drivingtest::DrivingTest;
using uitest::W;

namespace {

// Stands in for the main map. Pitch, heading, convergence and the dragged flag are stored where
// the getters read them, so a handler that reads, changes and writes back can be followed over
// several presses. SetPitch, SetHeading and SetDragged leave no entry in the call list; the tests
// look at their fields instead.
class RecordingMap final : public MapControlOps {
public:
    int32_t id = 3;
    double pitch = 0, convergence = 1, heading = 0;
    bool dragged = false, openGL = false;
    int32_t panPercent = 0;
    int32_t pitchedId = 0; // the map the last SetPitch went to
    std::function<int32_t()> idSource; // the main map's id when set, else id
    std::vector<std::string> calls;

    // Asked anew at each call, so with idSource set the id can change in the middle of a handler,
    // as when the shown document is replaced.
    int32_t MainMapId() override { return idSource ? idSource() : id; }
    // Derived from the stored pitch, so a handler that tilts the map also changes the answer to
    // the next Is3D.
    bool Is3D(int32_t) override { return pitch > 0.001; }
    bool Pitch(int32_t, double* p) override {
        *p = pitch;
        // Fails for an id of 0 or less, the state of having no main map; the pitch is written out
        // all the same.
        return id > 0;
    }
    void SetPitch(int32_t to, double p) override {
        pitch = p;
        pitchedId = to;
    }
    bool Convergence(int32_t, double* c) override {
        *c = convergence;
        return true;
    }
    // The entry in the list tells a write of an equal value from no write at all, which the stored
    // number alone can't show.
    void SetConvergence(int32_t, double c) override {
        convergence = c;
        calls.push_back("convergence");
    }
    // std::to_string gives six decimals, so 0.5 becomes "0.500000" and its first three characters
    // are logged as "0.5".
    void Zoom(int32_t, double f) override { calls.push_back("zoom " + std::to_string(f).substr(0, 3)); }
    void StepZoomLevel(int32_t step) override { calls.push_back("step " + std::to_string(step)); }
    bool Heading(int32_t, double* h) override {
        *h = heading;
        return true;
    }
    void SetHeading(int32_t, double h) override { heading = h; }
    void SetDragged(int32_t, bool d) override { dragged = d; }
    void Pan(int32_t, uint32_t directions, float fraction) override {
        calls.push_back("pan " + std::to_string(directions) + " " + std::to_string(fraction).substr(0, 4));
    }
    // A percentage turned into a fraction: 20 gives 0.20, and the default 0 gives a fraction of 0.
    float PanFraction() override { return float(panPercent) * 0.01f; }
    bool UsesOpenGL() override { return openGL; }
    void ShowToolTip(int32_t, int32_t x, int32_t y, const char* text) override {
        calls.push_back("tooltip " + std::to_string(x) + "," + std::to_string(y) + " " + text);
    }
};

// Stands in for what the view controls reach outside the driving screen. The actions are logged in
// call order; the answers come from fields a test sets beforehand. Nothing here changes the view
// state, which stays with the controller.
class RecordingViews final : public ViewControlOps {
public:
    std::vector<std::string> calls;
    bool recognizer = false;
    int32_t width = 0, height = 0;
    // While display is false, Display reports failure even though it fills in the sizes; a test
    // that wants an orientation has to set this as well as width and height.
    bool display = false, orientationTest = true;
    bool known = true;
    StopRecord wizardStop{};
    void SaveActiveProfile() override { calls.push_back("save profile"); }
    void Recalculate() override { calls.push_back("recalculate"); }
    bool RecognizerInstalled() override { return recognizer; }
    bool Display(int32_t* w, int32_t* h, bool* test) override {
        *w = width;
        *h = height;
        *test = orientationTest;
        return display;
    }
    void SetFollowMode(int32_t mode) override { calls.push_back("follow " + std::to_string(mode)); }
    void ClearMapDragged() override { calls.push_back("undragged"); }
    void RecentreOnLatestPosition() override { calls.push_back("recentre"); }
    bool BestKnownPosition(int32_t* lon, int32_t* lat) override {
        *lon = 7427700;
        *lat = 43739300;
        return known;
    }
    void SetWizardStop(const StopRecord& stop) override { wizardStop = stop; }
};

// Opens the driving screen on the content's documents with both recorders in place of the real map
// and view operations. The constructor hands out pointers to its own members, so the recorders
// live exactly as long as the fixture. Tests then run handlers through Press and read the result
// from the recorders, the controller and the settings store.
class MapControlsTest : public DrivingTest {
protected:
    MapControlsTest() {
        // The recorders go in first, so that whatever opening the dialog and applying the view
        // mode ask of the map already reaches them.
        SetMapControlOps(&map);
        SetViewControlOps(&views);
        // The driving documents with the controls' popups.
        std::vector<packwriter::Entry> documents;
        for (const std::string& name : drivingtest::DrivingDocuments())
            documents.push_back({name, drivingtest::ReadSource("content/ui/" + name + ".cfg")});
        for (const char* name : {"popup_toolbar", "popup_vehicle", "popup_avoidroad"})
            documents.push_back({name, drivingtest::ReadSource(std::string("content/ui/") + name + ".cfg")});
        documents.push_back(uitest::GuiRootTest::Dialog("menu_main"));
        documents.push_back({"guimain", drivingtest::ReadSource("content/ui/guimain.cfg")});
        documents.push_back({"styles_group", drivingtest::ReadSource("content/ui/styles_group.cfg")});
        // The root gets its documents before the handlers are bound and the dialog is asked for;
        // ApplyViewMode comes last because it needs both to show a driving document.
        RootWith(std::move(documents));
        BindDrivingUIHandlers(m_root);
        NavDlg::GetInstance();
        Controller()->ApplyViewMode();
    }
    // The destructor's body runs before the members are destroyed, so the global pointers are
    // reset while the recorders still exist.
    ~MapControlsTest() override {
        SetMapControlOps(nullptr);
        SetViewControlOps(nullptr);
    }
    QorWidget* Shown() { return NavDlg::GetInstance()->Dialog(); }
    // Searches the document shown at this moment. After a change of view the same name gives
    // another widget, or null if the new document has none, so a pointer from before the change
    // must not be kept.
    QorWidget* Button(const char16_t* name) {
        QorWidget* dialog = Shown();
        return dialog != nullptr ? dialog->FindChild(W(name), true) : nullptr;
    }
    // The handler the button's document binds, run as the framework runs it.
    void Press(const char16_t* name, const char16_t* function) {
        QorWidget* button = Button(name);
        ASSERT_NE(button, nullptr) << W(name).GetNarrowText();
        // The handler is looked up by the given name and not compared with what the button binds.
        // That lets a test run MapRotate with the zoom button as its source.
        UIFunction f = m_root->GetUIFunction(W(function));
        ASSERT_NE(f, nullptr) << W(function).GetNarrowText();
        f(button, Shown());
    }
    // Carries out the pending deletions before it asks for the top document; Top() alone answers
    // without that step.
    std::string DocumentShown() {
        m_root->FlushDeletions();
        return Top();
    }
    RecordingMap map;
    RecordingViews views;
};

TEST_F(MapControlsTest, TiltingDownFromFlatOpensTheThreeDimensionalViewAndUpReturnsToFlat) {
    ASSERT_EQ(DocumentShown(), "navdlg_2d");
    // The tilted document's map is another map than the flat one's: the first tilt goes to it.
    map.idSource = [this] { return Top() == "navdlg_3d" ? 4 : 3; };
    // The id is 3 while the flat document is on top and 4 once the tilted one is. A pitchedId of 4
    // therefore proves that the document was switched before the pitch was set.
    Press(u"MapTilt", u"MapPowerToysPerspectiveDown");
    EXPECT_EQ(map.pitch, kPitchFloor);
    EXPECT_EQ(map.pitchedId, 4) << "the flat map's pitch was set, the tilted one kept its own";
    map.idSource = nullptr;
    // The view state and the stored setting use different numbers: tilted is state 4 and
    // HybridView 3, flat is state 1 and HybridView 2.
    EXPECT_EQ(Controller()->ViewState(), 4);
    EXPECT_EQ(m_store->GetInt("User Settings", "HybridView"), 3);
    EXPECT_EQ(DocumentShown(), "navdlg_3d");
    // One step up from 0.04 gives about 0.028, under the floor of 1/32 = 0.03125. The pitch then
    // drops to 0 instead of stopping at the floor, and that is what brings the flat document back.
    map.pitch = 0.04;
    Press(u"MapFlatten", u"MapPowerToysPerspectiveUp");
    EXPECT_EQ(map.pitch, 0.0) << "0.028 is below 1/32: flat";
    EXPECT_EQ(Controller()->ViewState(), 1);
    EXPECT_FALSE(Controller()->Preference()->threeDimensional);
    EXPECT_EQ(m_store->GetInt("User Settings", "HybridView"), 2);
    EXPECT_EQ(DocumentShown(), "navdlg_2d");
}

// Pitch and convergence change by a factor, not by a fixed amount. Starting from 1.0 therefore
// yields the factor itself, while the starts at 100, 0.04 and 30 run into the limits.
TEST_F(MapControlsTest, PitchStepsAreClampedAndConvergenceOnlyChangesInThreeDimensions) {
    const struct {
        double from;
        bool down;
        double to;
    } pitches[] = {{1.0, false, kPitchStepUp},
                   {1.0, true, kPitchStepDown},
                   {100.0, true, kPitchCeiling},
                   {kPitchCeiling, true, kPitchCeiling},
                   {0.05, false, 0.05 * kPitchStepUp}};
    // The steps are called directly and not through a button, so a row depends on the pitch it
    // sets and not on the document left by the row before.
    for (const auto& c : pitches) {
        map.pitch = c.from;
        c.down ? NavDlgView::PerspectiveDown() : NavDlgView::PerspectiveUp();
        EXPECT_DOUBLE_EQ(map.pitch, c.to) << c.from << (c.down ? " down" : " up");
    }
    const struct {
        double pitch, from;
        const char16_t* handler;
        double to;
    } convergences[] = {{0, 1, u"MapPowerToysConvergenceUp", 1},
                        {1, 1, u"MapPowerToysConvergenceUp", kPitchStepDown},
                        {1, 0.04, u"MapPowerToysConvergenceDown", kConvergenceFloor},
                        {1, 30, u"MapPowerToysConvergenceUp", kConvergenceCeiling}};
    // Convergence up uses the same factor as tilting down, hence kPitchStepDown in the second row.
    // In the first row the pitch is 0, so the value stays 1.
    for (const auto& c : convergences) {
        map.pitch = c.pitch;
        map.convergence = c.from;
        map.calls.clear();
        // The source is null: these handlers work on the main map and need no button.
        m_root->GetUIFunction(W(c.handler))(nullptr, Shown());
        EXPECT_DOUBLE_EQ(map.convergence, c.to) << c.pitch << " " << c.from;
        EXPECT_EQ(map.calls.empty(), c.pitch == 0) << "a flat map keeps its convergence";
    }
}

// Covers how the main map is turned, zoomed and panned. Turning goes by the name of the pressed
// button, zooming by whether the map is tilted, and panning by the fraction the map reports.
TEST_F(MapControlsTest, RotationZoomAndPanOfTheMainMap) {
    const struct {
        const char16_t* button;
        double from, to;
    } rotations[] = {{u"MapRotate_Right", 5, 355}, {u"MapRotate_Left", 355, 5}, {u"MapZoomIn", 40, 40}};
    // A turn is 10 degrees and wraps: right from 5 gives -5, which becomes 355, and left from 355
    // gives 365, which becomes 5. MapZoomIn is neither rotate button, so the heading stays 40, but
    // the map still counts as dragged.
    for (const auto& c : rotations) {
        map.heading = c.from;
        map.dragged = false;
        Press(c.button, u"MapRotate");
        EXPECT_NEAR(map.heading, c.to, 1e-9) << W(c.button).GetNarrowText();
        EXPECT_TRUE(map.dragged) << "a rotated map no longer follows by itself";
    }
    map.calls.clear();
    Press(u"MapZoomIn", u"MapZoomIn");
    Press(u"MapZoomOut", u"MapZoomOut");
    // With a pitch of 1.0 the recorder reports a tilted map, and the same two buttons now step the
    // zoom level by 1 and -1 instead of scaling by 0.5 and 2.0.
    map.pitch = 1.0;
    Press(u"MapZoomIn", u"MapZoomIn");
    Press(u"MapZoomOut", u"MapZoomOut");
    EXPECT_EQ(map.calls, (std::vector<std::string>{"zoom 0.5", "zoom 2.0", "step 1", "step -1"}));

    // A pan fraction of 0 pans nothing; the map's fraction is taken as it stands at each pan.
    map.calls.clear();
    PanMainMap(0x80);
    EXPECT_TRUE(map.calls.empty());
    map.panPercent = 20;
    PanMainMap(0x10);
    PanMainMap(0x10);
    // With OpenGL in use the logged fraction is 0.05 although the map still reports 0.20. The
    // directions are logged in decimal, so 0x10 reads 16 and 0x20 reads 32.
    map.openGL = true;
    PanMainMap(0x20);
    EXPECT_EQ(map.calls, (std::vector<std::string>{"pan 16 0.20", "pan 16 0.20", "pan 32 0.05"}));
    // idSource is not set in this test, so the main map's id is now 0.
    map.id = 0;
    map.calls.clear();
    Press(u"MapZoomIn", u"MapZoomIn");
    PanMainMap(0x10);
    Press(u"MapRotate_Left", u"MapRotate");
    EXPECT_TRUE(map.calls.empty()) << "no main map: nothing";
}

TEST_F(MapControlsTest, TheToolTipStandsAtTheCentreOfAnOddSizedWidget) {
    QorWidget* button = Button(u"MapZoomIn"); // 34 x 26 at 362, 30
    ASSERT_NE(button, nullptr);
    // Half of 35 is 17.5 and half of 27 is 13.5; both are cut down, giving 17 and 13. Rounding up
    // would give 18 and 14, which the even document size of 34 x 26 could not reveal.
    button->SetRect(362, 30, 35, 27);
    ShowWidgetTooltip(button, "Zoom");
    // A null widget is accepted and leaves no entry: the list below holds the one tooltip for the
    // button.
    ShowWidgetTooltip(nullptr, "none");
    const ShortRect r = button->GetAbsoluteRect();
    EXPECT_EQ(map.calls, (std::vector<std::string>{"tooltip " + std::to_string(r.left + 17) + "," +
                                                   std::to_string(r.top + 13) + " Zoom"}));
}

} // namespace

namespace {

// UI functions are plain function pointers and carry no state of their own, so their log is
// global. The fixture's constructor empties it, otherwise entries would pass from one test to the
// next.
std::vector<std::string> g_bound;
int32_t g_vehicleSaveResult = 0;

int32_t RecordBound(QorWidget*, QorWidget*) {
    g_bound.push_back("hybrid");
    return 0;
}
int32_t RecordWhereAmI(QorWidget*, QorWidget*) {
    g_bound.push_back("where am i");
    return 0;
}
int32_t RecordView3D(QorWidget*, QorWidget*) {
    g_bound.push_back("3d");
    return 0;
}
void LoadNothing(CDynArray<int32_t>&) {}
// Needs at least one value. The result is or-ed into the mask, so bits set by another setting
// saved in the same pass are kept.
void SaveVehicle(const CDynArray<int32_t>& values, int32_t& mask) {
    const int32_t type = values[0];
    g_bound.push_back("vehicletype " + std::to_string(type));
    mask |= g_vehicleSaveResult;
}

// Adds recorders for three menu handlers. They are registered after the base constructor has bound
// the driving handlers, so these names lead to the log and a press that runs them leaves the view
// state as it was.
class ViewControlsTest : public MapControlsTest {
protected:
    ViewControlsTest() {
        g_bound.clear();
        m_root->RegisterUIFunction(W(u"MenuViewHybrid"), &RecordBound);
        m_root->RegisterUIFunction(W(u"MenuViewWhereAmI"), &RecordWhereAmI);
        m_root->RegisterUIFunction(W(u"MenuView3D"), &RecordView3D);
    }
    // Unlike Press, takes the source as it is, null included, and any dialog, so a handler can be
    // run for popups and for widgets no document holds.
    void Run(const char16_t* function, QorWidget* source, QorWidget* dialog) {
        UIFunction f = m_root->GetUIFunction(W(function));
        ASSERT_NE(f, nullptr);
        f(source, dialog);
    }
    // A popup of the content over the driving screen, its show handler run.
    QorWidget* Popup(const char* name) {
        // The name is widened character by character, which is right for the plain ASCII names
        // used here.
        return m_root->ShowDialog(W(std::u16string(name, name + std::strlen(name)).c_str()), false);
    }
};

// State 8 is the itinerary and 0 the safety view, and a press goes to the other one. From the turn
// view, 11, the view before it decides: 8 then 11 leads to 0, while 0 then 11 leads to 8.
TEST_F(ViewControlsTest, SafetyAndItineraryToggleByTheStateShownBeforeTheTurnView) {
    const struct {
        int32_t state, previous;
        int32_t newState, panel;
        bool hybridRun;
    } cases[] = {{0, -1, 8, 8, false},  {8, -1, 0, 0, false}, {9, -1, 8, 8, false},
                 {10, -1, 10, 8, true}, {11, 0, 8, 8, false}, {11, 8, 0, 0, false}};
    for (const auto& c : cases) {
        g_bound.clear();
        // The earlier view is entered first, so that the controller itself has something to
        // remember when state 11 follows.
        if (c.previous >= 0) Controller()->SetViewMode(c.previous);
        if (c.state == 10)
            Controller()->ShowHybridView();
        else
            Controller()->SetViewMode(c.state);
        // The preference is set by hand to match the row. It matters for the hybrid view, where
        // the state stays 10 and the press changes the panel from 0 to 8 and runs the hybrid
        // handler.
        Controller()->Preference()->preferredPanelView = c.state == 8 || c.previous == 8 ? 8 : 0;
        Run(u"OnClickSafetyItinerary", nullptr, Shown());
        EXPECT_EQ(Controller()->ViewState(), c.newState) << c.state << " after " << c.previous;
        EXPECT_EQ(Controller()->Preference()->preferredPanelView, c.panel) << c.state;
        EXPECT_EQ(!g_bound.empty(), c.hybridRun) << c.state;
        if (c.state == 11)
            EXPECT_EQ(Controller()->PreviousViewState(), c.previous) << "kept from the turn view";
        EXPECT_EQ(m_store->GetInt("User Settings", "HybridView"), 2);
    }
    // The dialog's toggle shows the view a press goes to next (the hybrid documents have one; this
    // display's layout is too narrow for the hybrid view to stay).
    QorWidget* dialog = HeapNew<QorWidget>(WidgetKind::kDialog, W(u"navdlg_hybrid_2d"));
    QorWidget* toggle = HeapNew<QorWidget>(WidgetKind::kButton, W(u"navdlg_hybrid_2d\\safety_toggle"));
    toggle->SetName(W(u"safety_toggle"));
    toggle->SetParent(dialog, true);
    // From panel 0 the first press selects 8, so the icon offers safety next; the second press
    // returns to 0 and the icon offers the itinerary.
    Controller()->Preference()->preferredPanelView = 0;
    Run(u"OnClickSafetyItinerary", nullptr, dialog);
    EXPECT_EQ(toggle->Icon().GetNarrowText(), std::string("hybrid_safety"));
    Run(u"OnClickSafetyItinerary", nullptr, dialog);
    EXPECT_EQ(toggle->Icon().GetNarrowText(), std::string("hybrid_itinerary"));
    HeapDelete(dialog);
}

TEST_F(ViewControlsTest, TheCursorModeReturnsToExactlyTheStateItWasEnteredFrom) {
    // (The hybrid view, 10, does not stay on this display's narrow layout: it becomes 2D or 3D.)
    for (int32_t from : {1, 4, 8, 2}) {
        Controller()->SetViewMode(from);
        // Emptied for each starting state, or the longitude check could pass on the stop left by
        // the round before.
        views.wizardStop = StopRecord{};
        Run(u"OnClickSPCursorMode", nullptr, Shown());
        EXPECT_EQ(Controller()->ViewState(), 13);
        EXPECT_EQ(views.wizardStop.Longitude, 7427700) << "the wizard's stop holds the best known position";
        m_root->FlushDeletions();
        ASSERT_EQ(Top(), "navdlg_cursormode_2d");
        // The header close compares with a name no document has: nothing.
        Run(u"OnClickHeaderClose", nullptr, Shown());
        EXPECT_EQ(Controller()->ViewState(), 13);
        Press(u"HeaderClose", u"OnClickSPCursorModeClose");
        EXPECT_EQ(Controller()->ViewState(), from);
    }
}

// The compass acts in states 1 to 3, with exactly one call to the view operations. The snap-back
// and 2D/3D handlers are checked on widgets chosen by the test.
TEST_F(ViewControlsTest, CompassSnapBackAnd2D3D) {
    for (int32_t state : {0, 1, 2, 3, 4, 8}) {
        Controller()->SetViewMode(state);
        views.calls.clear();
        Run(u"OnClickCompass", nullptr, Shown());
        EXPECT_EQ(views.calls.size(), state >= 1 && state <= 3 ? 1u : 0u) << state;
    }
    // State 1 gave a call in the loop above, so the absent manager is what makes the difference
    // here.
    engines.hasManager = false;
    Controller()->SetViewMode(1);
    views.calls.clear();
    Run(u"OnClickCompass", nullptr, Shown());
    EXPECT_TRUE(views.calls.empty()) << "no GPS manager";

    m_root->FlushDeletions();
    // The zoom button serves as the source: the handler hides whichever widget it is given. The
    // dragged flag is cleared before the map is recentred.
    QorWidget* back = Button(u"MapZoomIn");
    ASSERT_NE(back, nullptr);
    back->SetState(WidgetState::kVisible, true);
    Run(u"OnClickSnapBackFromDrag", back, Shown());
    EXPECT_FALSE(back->TestState(WidgetState::kVisible, false));
    EXPECT_EQ(views.calls, (std::vector<std::string>{"undragged", "recentre"}));

    // Both widgets have the same path and differ in the name set afterwards, which is what the
    // handler decides by.
    QorWidget two(WidgetKind::kButton, W(u"x"));
    two.SetName(W(u"2d"));
    QorWidget three(WidgetKind::kButton, W(u"x"));
    three.SetName(W(u"3d"));
    g_bound.clear();
    Run(u"OnClick2D3D", &two, Shown());
    Run(u"OnClick2D3D", &three, Shown());
    Controller()->ShowHybridView();
    Run(u"OnClick2D3D", &two, Shown());
    // Three presses give four entries: in the hybrid view the press on 2d runs the where-am-I
    // handler and then the hybrid one.
    EXPECT_EQ(g_bound, (std::vector<std::string>{"where am i", "3d", "where am i", "hybrid"}));
}

// Names match without regard to case; an unknown or empty name gives 0, the same as Auto.
TEST_F(ViewControlsTest, VehicleNamesAndTheVehiclePopup) {
    const struct {
        const char16_t* name;
        int32_t type;
    } names[] = {{u"Auto", 0},    {u"rv", 2},      {u"TRUCK", 3},      {u"Motorcycle", 6},
                 {u"bicycle", 7}, {u"Walking", 8}, {u"Hovercraft", 0}, {u"", 0}};
    for (const auto& c : names)
        EXPECT_EQ(VehicleTypeFromName(W(c.name)), c.type) << W(c.name).GetNarrowText();

    ASSERT_NE(GetSettingBindingTable(), nullptr);
    // The popup saves its choice through this table, so the recorder sees the vehicle type and
    // decides by its result what follows. Result 1 saves the profile and arms the warnings; result
    // 0 leaves just the recalculation.
    GetSettingBindingTable()->Insert(u"vehicletype", &LoadNothing, &SaveVehicle);
    QorWidget* popup = Popup("popup_vehicle");
    ASSERT_NE(popup, nullptr);
    const struct {
        const char16_t* button;
        int32_t saveResult;
        bool saved, armed;
    } presses[] = {{u"Truck", 1, true, true}, {u"Auto", 0, false, false}};
    for (const auto& c : presses) {
        g_bound.clear();
        views.calls.clear();
        g_vehicleSaveResult = c.saveResult;
        // Cleared for each press, so that a nonzero value afterwards comes from this press.
        Controller()->SetPendingWarnings(0);
        Run(u"OnClickVehiclePopup", popup->FindChild(W(c.button), true), popup);
        EXPECT_EQ(g_bound.size(), 1u);
        std::vector<std::string> expected;
        if (c.saved) expected.push_back("save profile");
        expected.push_back("recalculate");
        EXPECT_EQ(views.calls, expected) << W(c.button).GetNarrowText();
        EXPECT_EQ(Controller()->PendingWarnings() != 0, c.armed) << W(c.button).GetNarrowText();
    }
    // Type 6 is Motorcycle in the names above. The popup is already open, so its show handler is
    // run again to move the focus to the current vehicle.
    engines.vehicle = 6;
    Run(u"OnShowPopupVehicle", nullptr, popup);
    ASSERT_NE(m_root->FocusWidget(), nullptr);
    EXPECT_EQ(m_root->FocusWidget()->Name().GetNarrowText(), std::string("Motorcycle"));
    DestroySettingBindingTable();
}

// The toolbar drops the button for the view already shown and disables what the trip can't offer.
// The first table checks removal and focus, the second the trip's conditions, the third the
// orientation caption.
TEST_F(ViewControlsTest, TheToolbarShowsWhatTheViewAndTheTripAllow) {
    const struct {
        int32_t state;
        bool threeD;
        const char* removed;
        const char* focused;
    } cases[] = {{8, false, "Itinerary", nullptr},
                 {0, false, "Safety", nullptr},
                 {1, false, "2d", "3d"},
                 {4, true, "3d", "2d"}};
    for (const auto& c : cases) {
        Controller()->SetViewMode(c.state);
        Controller()->Preference()->threeDimensional = c.threeD;
        QorWidget* popup = Popup("popup_toolbar");
        ASSERT_NE(popup, nullptr);
        const std::u16string removed(c.removed, c.removed + std::strlen(c.removed));
        EXPECT_EQ(popup->FindChild(W(removed.c_str()), true), nullptr) << c.state;
        if (c.focused != nullptr) {
            ASSERT_NE(m_root->FocusWidget(), nullptr);
            EXPECT_EQ(m_root->FocusWidget()->Name().GetNarrowText(), std::string(c.focused));
        }
        // The popup is closed and deleted before the next row, so that row starts from the
        // document again, with the removed button back in place.
        m_root->CloseDialog(popup, 1, 0);
        m_root->FlushDeletions();
    }
    // No trip (-1) and a trip without stops both disable the two panels. Vehicle 8, walking,
    // disables safety but leaves the itinerary.
    const struct {
        int32_t tripId, stops, vehicle;
        bool safetyOff, itineraryOff;
    } trips[] = {
        {7, 2, 0, false, false}, {-1, 0, 0, true, true}, {7, 0, 0, true, true}, {7, 2, 8, true, false}};
    // State 1 removes neither Safety nor Itinerary, so the lookups below find both buttons.
    Controller()->SetViewMode(1);
    for (const auto& t : trips) {
        engines.tripId = t.tripId;
        engines.gpsTripStops = t.stops;
        engines.vehicle = t.vehicle;
        QorWidget* popup = Popup("popup_toolbar");
        ASSERT_NE(popup, nullptr);
        EXPECT_EQ(popup->FindChild(W(u"Safety"), true)->TestState(WidgetState::kDisabled, false),
                  t.safetyOff);
        EXPECT_EQ(popup->FindChild(W(u"Itinerary"), true)->TestState(WidgetState::kDisabled, false),
                  t.itineraryOff);
        EXPECT_TRUE(popup->FindChild(W(u"speak"), true)->TestState(WidgetState::kDisabled, false))
            << "no asr";
        m_root->CloseDialog(popup, 1, 0);
        m_root->FlushDeletions();
    }
    // 800 x 480 reads Landscape while the orientation test holds and Portrait when it doesn't.
    const struct {
        int32_t w, h;
        bool test;
        const char* caption;
    } displays[] = {{800, 480, true, "Landscape"},
                    {480, 800, true, "Portrait"},
                    {800, 480, false, "Portrait"},
                    {600, 600, true, "Portrait"}};
    views.display = true;
    views.recognizer = true;
    for (const auto& d : displays) {
        views.width = d.w;
        views.height = d.h;
        views.orientationTest = d.test;
        QorWidget* popup = Popup("popup_toolbar");
        ASSERT_NE(popup, nullptr);
        EXPECT_EQ(popup->FindChild(W(u"ScreenOrientation"), true)->Text().GetNarrowText(),
                  std::string(d.caption))
            << d.w << "x" << d.h << " " << d.test << " (equal sizes keep the document's caption)";
        EXPECT_FALSE(popup->FindChild(W(u"speak"), true)->TestState(WidgetState::kDisabled, false));
        m_root->CloseDialog(popup, 1, 0);
        m_root->FlushDeletions();
    }
}

} // namespace

namespace {

std::vector<std::string> g_avoidLog;

// The using declaration opens the member for naming from outside. The pointer taken through it
// still has the type of a QorWidget member, so it applies to an ordinary widget; no object of this
// type is created.
struct SourceAccess : QorWidget {
    using QorWidget::ReplaceDataSource;
};

void RecordPrompt(int32_t prompt) {
    g_avoidLog.push_back("say " + std::to_string(prompt));
}
int32_t RecordPreview(QorWidget* source, QorWidget*) {
    g_avoidLog.push_back("preview from " +
                         (source != nullptr ? source->Name().GetNarrowText() : std::string("none")));
    return 0;
}

// Starts on the itinerary view, whose document holds the turn list and the allow button. The
// engine's row count is set to 3 to agree with the rows ListWithRows supplies.
class AvoidControlsTest : public ViewControlsTest {
protected:
    AvoidControlsTest() {
        g_avoidLog.clear();
        SetAvoidPromptSink(&RecordPrompt);
        m_root->RegisterUIFunction(W(u"OnShowDetourPreview"), &RecordPreview);
        engines.itineraryRows = 3;
        engines.mode = 1;
        Controller()->SetViewMode(8);
        m_root->FlushDeletions();
    }
    ~AvoidControlsTest() override { SetAvoidPromptSink(nullptr); }
    // The itinerary's turn list with three rows, the given one selected (-1 none).
    QorWidget* ListWithRows(int32_t selected) {
        QorWidget* list = Button(u"Itin_List");
        if (list == nullptr) return nullptr;
        auto* rows = HeapNew<HeldRowsSource>();
        rows->SetOwner(list);
        for (const char16_t* text : {u"Start", u"Turn right onto Boulevard Albert 1er", u"Arrive"}) {
            DSItem item;
            item.text[0] = W(text);
            rows->AddRow(item);
        }
        rows->Cache_Sync();
        // The turn list's own source comes with the list sources; the test gives it its rows.
        void (QorWidget::*replace)(UIDataSource*) = &SourceAccess::ReplaceDataSource;
        (list->*replace)(rows);
        if (selected >= 0) rows->Select(selected);
        return list;
    }
    // Takes and empties both logs, so a result covers what happened since the last call. The
    // engine's entries are appended after the recorded ones: their place in the list doesn't show
    // when they ran relative to a prompt or preview.
    std::vector<std::string> TakeLog() {
        std::vector<std::string> log = std::exchange(g_avoidLog, {});
        // rfind with position 0 tests for a prefix; engine calls that start with neither text are
        // dropped.
        for (const std::string& call : engines.TakeCalls())
            if (call.rfind("navigator", 0) == 0 || call.rfind("clear avoids", 0) == 0) log.push_back(call);
        return log;
    }
};

TEST_F(AvoidControlsTest, AvoidingAndAllowingTheRowsOfTheTurnList) {
    ASSERT_EQ(Top(), "navdlg_itinerary");
    QorWidget* list = ListWithRows(1);
    ASSERT_NE(list, nullptr);
    Controller()->SetPendingWarnings(0);
    Run(u"AvoidHighlightedSegment", nullptr, Shown());
    EXPECT_EQ(TakeLog(),
              (std::vector<std::string>{"say 22", "preview from Itin_Allow", "navigator avoids 101 kind 2"}));
    EXPECT_NE(Controller()->PendingWarnings(), 0u) << "the new route's warnings armed";
    EXPECT_EQ(list->GetSelectedIndex(), -1) << "the selection is cleared";
    EXPECT_TRUE(Button(u"Itin_Allow")->TestState(WidgetState::kDisabled, false))
        << "the navigator holds none yet";

    // Without a selection: no avoid, but the button and the preview all the same.
    Run(u"AvoidHighlightedSegment", nullptr, Shown());
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"preview from Itin_Allow"}));

    Run(u"AllowHighlightedSegment", nullptr, Shown());
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"say 23", "clear avoids recalculating"}));
    // Nothing avoided: clearing says nothing and previews nothing.
    Run(u"ClearAllAvoidedSegments", nullptr, Shown());
    EXPECT_TRUE(TakeLog().empty());
}

// The popup takes its row from the list in the driving screen beneath it. Here avoiding gives the
// prompt and the navigator call, without the preview that the itinerary's own button runs.
TEST_F(AvoidControlsTest, ThePopupNamesAndAvoidsTheDrivingScreensRow) {
    QorWidget* popup = Popup("popup_avoidroad");
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->FindChild(W(u"Roadname"), true)->Text().IsEmpty()) << "no selection: empty";
    Run(u"OnClickPopupAvoidRoadOK", nullptr, popup);
    EXPECT_TRUE(TakeLog().empty());

    ASSERT_NE(ListWithRows(1), nullptr);
    // The name was filled in when the popup opened, before there were rows, so the show handler
    // has to run again to pick up the selection.
    Run(u"OnShowPopupAvoidRoad", nullptr, popup);
    EXPECT_EQ(popup->FindChild(W(u"Roadname"), true)->Text().GetNarrowText(),
              std::string("Turn right onto Boulevard Albert 1er"));
    Run(u"OnClickPopupAvoidRoadOK", nullptr, popup);
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"say 22", "navigator avoids 101 kind 2"}));
}

} // namespace
