// The factory rows of the map screens, and the map window against recording map calls: its settings,
// the view it makes, its input messages, its drawing steps and the zoom it keeps for the next map.
#include <gtest/gtest.h>

#include "AppWidgetsFixture.h"
#include "app_widgets/CompassWidget.h"
#include "app_widgets/MapWidget.h"
#include "map/MapControl.h"
#include "map/RouteShield.h"
#include "widgets/GuiDrawContext.h"

namespace {

using uitest::W;
using widgettest::AppWidgetTest;

// Runs real MapWidgets from small documents against the recording sources and compares what they
// ask of the map. Opening a document already creates the map and records its calls, so tests
// interested in later steps empty the lists first. Deleting m_root runs the widget's destructor,
// which is how the tests reach the zoom kept at closing, while the hub and settings carry over to
// the next map. The last two parts check the flow traffic message key and the painting of a route
// shield, which need no dialog.
std::string MapDocument(const std::string& mapLines) {
    return "[this]\n\"widget\"=\"testdlg\"\n\"rect\"=\"0 0 240 320\"\n[Map]\n\"widget\"=\"mapwidget\"\n"
           "\"rect\"=\"0 0 200 100\"\n" +
           mapLines;
}

class MapWidgetTest : public AppWidgetTest {
protected:
    MapWidget* Open(const std::string& mapLines) {
        // The given lines follow the [Map] section, which is the last in the document, so they add
        // keys to it; a line such as "[Demo]" starts a further section.
        Root({{"mapdlg", MapDocument(mapLines)}});
        dialog = Show(u"mapdlg");
        EXPECT_NE(dialog, nullptr);
        QorWidget* map = dialog != nullptr ? dialog->FindChild(W(u"Map"), true) : nullptr;
        EXPECT_NE(map, nullptr);
        EXPECT_EQ(map != nullptr ? map->Kind() : 0, WidgetKind::kMap);
        return static_cast<MapWidget*>(map);
    }
    // The default point 5,6 is what turns up in the expected messages. The parameter carries the
    // key code for event 29 and the second point for the gestures.
    static UIEvent Event(uint32_t code, int32_t x = 5, int32_t y = 6, int32_t parameter = 0) {
        return UIEvent{code, 0, parameter, 0, {x, y}};
    }
    // Hands the messages over and leaves the list empty, so the next check sees only what was sent
    // in between.
    std::vector<std::string> TakeMessages() { return std::exchange(sources.messages, {}); }
    QorWidget* dialog = nullptr;
};

TEST_F(MapWidgetTest, TheFactoryMakesTheMapAndCompassAheadOfTheShellsTypes) {
    Root({{"kinds", "[this]\n\"widget\"=\"testdlg\"\n[A]\n\"widget\"=\"compass\"\n\"pendraw\"=1\n"
                    "[B]\n\"widget\"=\"compass\"\n[C]\n\"widget\"=\"mapwidget\"\n"}});
    struct Case {
        const char16_t* type;
        const char16_t* path;
        bool made;
        int kind;
        bool penDraw;
    };
    // Type names are matched with their case: "compass" is made, "Compass" is not.
    // "turnarrowwidget" shows that types the map screens' maker does not know still reach the
    // shell's own, and the two compass rows differ only in the section's "pendraw".
    const Case cases[] = {
        {u"compass", u"kinds\\A", true, WidgetKind::kCompass, true},
        {u"compass", u"kinds\\B", true, WidgetKind::kCompass, false},
        {u"mapwidget", u"kinds\\C", true, WidgetKind::kMap, false},
        {u"turnarrowwidget", u"kinds\\B", true, WidgetKind::kCustom, false},
        {u"MapWidget", u"kinds\\C", false, 0, false},
        {u"Compass", u"kinds\\A", false, 0, false},
    };
    for (const Case& c : cases) {
        QorWidget* made = nullptr;
        EXPECT_EQ(CreateCustomWidget(W(c.type), W(c.path), &made), c.made) << W(c.type).GetNarrowText();
        // Rows that make nothing have no widget to examine or delete.
        if (!c.made) continue;
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->Kind(), c.kind);
        if (c.kind == WidgetKind::kCompass)
            EXPECT_EQ((made->State() & WidgetState::kPenDraw) != 0, c.penDraw) << W(c.path).GetNarrowText();
        // Made directly and put into no parent, so the test has to delete the widget itself.
        HeapDelete(made);
    }
    // Without the map screens' maker the shell knows neither.
    SetScreenWidgetMaker(nullptr);
    QorWidget* made = nullptr;
    EXPECT_FALSE(CreateCustomWidget(W(u"compass"), W(u"kinds\\A"), &made));
}

TEST_F(MapWidgetTest, TheSettingWordsAreFoundInAnyCase) {
    sources.touchScreen = false;
    // With a drawer of this name present the widget's tooltip setting has something to act on,
    // seen below as "tooltip hide 0".
    sources.drawers = {"ToolTip"};
    MapWidget* map = Open("\"setting\"=\"PickStop DisableMapPopups ToolTipAlwaysOn\"\n");
    EXPECT_TRUE(map->PickStopSetting());
    EXPECT_TRUE(map->PickStopOn());
    EXPECT_FALSE(map->MapPopups());
    EXPECT_TRUE(map->ToolTipAlwaysOn());
    EXPECT_TRUE(sources.pickStopMode);
    EXPECT_EQ(sources.settings["Mouse\\EnableMousePopups"], 0);
    const std::vector<std::string>& calls = sources.calls;
    EXPECT_NE(std::find(calls.begin(), calls.end(), "show PickStop 1"), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "tooltip hide 0"), calls.end());
    // The section has no "type" line, so this is the view the widget falls back to.
    EXPECT_EQ(map->ViewType().GetNarrowText(), std::string("mapview_generic_2d"));
}

TEST_F(MapWidgetTest, ADynamicMapFollowsTheControllersViewWhateverItsType) {
    for (const bool threeD : {false, true}) {
        sources.controllerThreeD = threeD;
        sources.calls.clear();
        // The type asks for the flat generic view in both rounds, but dynamicmap makes the
        // controller's choice win, so the round with threeD expects mapview_nav_3d.
        MapWidget* map = Open("\"type\"=\"mapview_generic_2d\"\n\"dynamicmap\"=1\n\"group\"=\"navdlg\"\n");
        const std::string expected = threeD ? "mapview_nav_3d" : "mapview_nav_2d";
        EXPECT_EQ(map->ViewType().GetNarrowText(), expected);
        // Being first in the list, the creation comes before any other recorded call on the map.
        EXPECT_EQ(sources.calls.front(), "create " + expected);
        EXPECT_EQ(map->MapId(), 1);
        EXPECT_EQ(GetAppHub()->CurrentMapId(), 1);
        // The driving map is the GPS manager's.
        EXPECT_NE(std::find(sources.calls.begin(), sources.calls.end(), "attach 1"), sources.calls.end());
        // The page is deleted inside the loop so that the second round makes its map anew under
        // the other controller setting.
        HeapDelete(m_root);
        m_root = nullptr;
    }
}

// Its section's perspective would open the tilted driving map with the eye next to the ground; it
// opens at the tilt the Tilt button gives the flat map, before its speed zoom. Another tilted map on
// the same page keeps its own perspective.
TEST_F(MapWidgetTest, TheTiltedDrivingMapOpensGentlyTilted) {
    // Two separate conditions: this one selects the tilted view section, and the next makes the
    // created instance report that it is 3D.
    sources.controllerThreeD = true;
    sources.threeD = true;
    Open("\"dynamicmap\"=1\n\"group\"=\"navdlg\"\n"
         "[Demo]\n\"widget\"=\"mapwidget\"\n\"rect\"=\"0 100 200 100\"\n\"type\"=\"mapview_demo_3d\"\n");
    std::vector<std::string> seen;
    // Keeps only creations, pitches and speed zooms, so other initialisation steps may change
    // without failing the test while the order of these three is still checked.
    for (const std::string& call : sources.calls)
        if (call.rfind("pitch", 0) == 0 || call == "speed zoom" || call.rfind("create", 0) == 0) seen.push_back(call);
    // Both maps have id 1 here, so position is what assigns the pitch: it stands between the first
    // creation and its speed zoom, and the second map has none.
    EXPECT_EQ(seen, (std::vector<std::string>{"create mapview_nav_3d", "pitch 1 0.031250", "speed zoom",
                                              "create mapview_demo_3d", "speed zoom"}));
}

TEST_F(MapWidgetTest, AHeldButtonOnTheDrivingMapSendsTheHoldOnceUntilReleased) {
    MapWidget* map = Open("\"group\"=\"navdlg\"\n");
    // Event 53 repeats while the button is held. Five repeats give a single 1034, so the hold is
    // not sent again once it has gone out.
    for (int i = 0; i < 5; ++i)
        map->HandleEvent(Event(53));
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"1034 0 5,6"});
    // The release sends 514 and also starts the count afresh: the four repeats after it are enough
    // for a new hold message.
    map->HandleEvent(Event(47));
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"514 0 5,6"});
    for (int i = 0; i < 4; ++i)
        map->HandleEvent(Event(53));
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"1034 0 5,6"});
}

TEST_F(MapWidgetTest, HoldsOnAnotherMapSendNothing) {
    // Without the group "navdlg" this is not the driving map, and the same five repeats send
    // nothing.
    MapWidget* map = Open("");
    for (int i = 0; i < 5; ++i)
        map->HandleEvent(Event(53));
    EXPECT_TRUE(TakeMessages().empty());
}

TEST_F(MapWidgetTest, KeysPanAndPointerEventsBecomeMessages) {
    MapWidget* map = Open("");
    const struct {
        int32_t key;
        const char* pan;
    } keys[] = {{136, "pan 128"}, {137, "pan 16"}, {139, "pan 32"}, {138, "pan 64"}};
    // The key codes do not map to directions in numeric order: 138 pans 64 and 139 pans 32. Each
    // direction is a single bit.
    for (const auto& k : keys) {
        // Drops the calls made by opening the map and by the previous key, so that the comparison
        // is with one pan only.
        sources.calls.clear();
        map->HandleEvent(Event(29, 0, 0, k.key));
        EXPECT_EQ(sources.calls, std::vector<std::string>{k.pan});
    }
    map->HandleEvent(Event(46, 7, 8));
    map->HandleEvent(Event(35, 9, 10));
    // Event 37 ends in the same message, 514, as the release event 47 in the hold test.
    map->HandleEvent(Event(37, 11, 12));
    EXPECT_EQ(TakeMessages(), (std::vector<std::string>{"513 0 7,8", "512 0 9,10", "514 0 11,12"}));
}

TEST_F(MapWidgetTest, GesturesGoOutOnlyWhileTheMapIsNotBusy) {
    MapWidget* map = Open("");
    // Two 16-bit halves in one number, 20 high and 30 low, which makes 1310750. It must arrive
    // unchanged as the first parameter of message 1056.
    const int32_t second = (20 << 16) | 30;
    map->HandleEvent(Event(41, 1, 2, second));
    // The middle event of a gesture goes out as ordinary input, the first and last through the
    // gesture call; hence the differing texts below.
    map->HandleEvent(Event(43, 1, 2, second));
    map->HandleEvent(Event(42, 1, 2, second));
    EXPECT_EQ(TakeMessages(),
              (std::vector<std::string>{"gesture 1055", "1056 " + std::to_string(second) + " 1,2",
                                        "gesture 1057"}));
    sources.busy = true;
    map->HandleEvent(Event(41));
    map->HandleEvent(Event(42));
    EXPECT_TRUE(TakeMessages().empty());
    // The map is idle again, so in the last step it is the 3D view alone that keeps the gesture
    // from going out.
    sources.busy = false;
    sources.threeD = true;
    map->HandleEvent(Event(41));
    EXPECT_TRUE(TakeMessages().empty());
}

TEST_F(MapWidgetTest, ADisabledMapIgnoresTapsAndKeys) {
    MapWidget* map = Open("");
    map->SetState(WidgetState::kDisabled, true);
    // Opening the map has recorded calls of its own; without this the final check for an empty
    // list would fail.
    sources.calls.clear();
    map->HandleEvent(Event(46));
    map->HandleEvent(Event(29, 0, 0, 136));
    EXPECT_TRUE(TakeMessages().empty());
    EXPECT_TRUE(sources.calls.empty());
}

TEST_F(MapWidgetTest, TheTouchHandlersReportsBecomeProgramEvents) {
    Open("");
    // Opening a map widget is what installs the callback; the reports below go through the map's
    // own entry point to reach it.
    EXPECT_EQ(Map_GetMouseCallback(), &MapWidgetMouseCallback);
    const int32_t value = 77;
    EXPECT_EQ(Map_ReportMouse(1053, nullptr), 1);
    EXPECT_EQ(Map_ReportMouse(8, &value), 1);
    // For 1052 only the presence of a record counts: the value 77 still becomes "5 1", and null
    // becomes "5 0".
    EXPECT_EQ(Map_ReportMouse(1052, &value), 1);
    EXPECT_EQ(Map_ReportMouse(1052, nullptr), 1);
    EXPECT_EQ(Map_ReportMouse(0x10000000, nullptr), 1);
    // An unknown message is answered with 0 and adds no event to the list below.
    EXPECT_EQ(Map_ReportMouse(513, nullptr), 0);
    EXPECT_EQ(sources.events, (std::vector<std::string>{"24", "17 77", "5 1", "5 0"}));
    // The callback is global and would stay in place for later tests after this fixture's sources
    // are gone.
    Map_SetMouseCallback(nullptr);
}

TEST_F(MapWidgetTest, DrawingSetsTheViewportAndKeepsTheDrivingRectangle) {
    MapWidget* map = Open("\"group\"=\"navdlg\"\n");
    sources.calls.clear();
    m_root->SetForceRepaint(true);
    m_root->UpdateScreen();
    // Drawn nowhere (the plain root has no surface manager): the steps run all the same when painted.
    GuiDrawContext context(nullptr);
    // The 200 by 100 widget drawn at origin 10,20 covers 10,20 to 210,120, the rectangle expected
    // in the viewport call.
    context.origin = GuiOrigin{10, 20};
    map->Draw(&context);
    EXPECT_EQ(sources.calls, (std::vector<std::string>{"viewport 10,20,210,120", "draw 1"}));
    // These are the values of the sources' visible rectangle, 1,2,3,4: after drawing, the driving
    // map leaves it in the hub.
    const Rect kept = GetAppHub()->DrivingMapRect();
    EXPECT_EQ(kept.left, 1);
    EXPECT_EQ(kept.bottom, 4);
    sources.calls.clear();
    // A busy map still gets its viewport but is not drawn in that pass.
    sources.busy = true;
    map->Draw(&context);
    EXPECT_EQ(sources.calls, std::vector<std::string>{"viewport 10,20,210,120"});
    // A pending map update only readies the maps, and stays while the map is busy.
    m_root->SetMapUpdatePending(true);
    // The map is still busy, so the pending flag has to survive this pass; if it were cleared, the
    // update would be lost.
    map->Draw(&context);
    EXPECT_TRUE(m_root->MapUpdatePending());
    sources.busy = false;
    sources.calls.clear();
    // Now idle, the same call clears the flag and returns without setting a viewport or drawing,
    // so the map's picture waits for a later pass.
    map->Draw(&context);
    EXPECT_FALSE(m_root->MapUpdatePending());
    EXPECT_TRUE(sources.calls.empty());
}

TEST_F(MapWidgetTest, TheNextDrivingMapOpensWhereTheLastWas) {
    Open("\"group\"=\"navdlg\"\n");
    // The rectangle lives in the hub, not in the widget, and so outlasts the page deleted next.
    GetAppHub()->SetDrivingMapRect(Rect{10, 20, 30, 40});
    HeapDelete(m_root);
    m_root = nullptr;
    sources.calls.clear();
    Open("\"group\"=\"navdlg\"\n");
    EXPECT_NE(std::find(sources.calls.begin(), sources.calls.end(), "rect 10,20,30,40"), sources.calls.end());
}

TEST_F(MapWidgetTest, ClosingA2DMapKeepsItsZoomForTheNextOne) {
    sources.zoomRadius = 375;
    Open("");
    HeapDelete(m_root);
    m_root = nullptr;
    // Written while the page was being deleted; the number is the radius the sources reported,
    // 375.
    EXPECT_EQ(sources.settings["User Settings\\MapDefault2DZoomRadiusx100"], 375);
    EXPECT_NE(std::find(sources.calls.begin(), sources.calls.end(), "destroy 1"), sources.calls.end());
    // Removes the first map's calls, so that the "default zoom 375" found below can only come from
    // the second map.
    sources.calls.clear();
    Open("");
    EXPECT_NE(std::find(sources.calls.begin(), sources.calls.end(), "default zoom 375"), sources.calls.end());
    HeapDelete(m_root);
    m_root = nullptr;
    // A 3D map leaves it.
    sources.threeD = true;
    // A different radius from the kept one: had the 3D map stored its zoom, the last check would
    // read 99.
    sources.zoomRadius = 99;
    Open("");
    HeapDelete(m_root);
    m_root = nullptr;
    EXPECT_EQ(sources.settings["User Settings\\MapDefault2DZoomRadiusx100"], 375);
}

TEST_F(MapWidgetTest, AMapNeverMadeLeavesTheZoomAndAnswersNothing) {
    sources.settings["User Settings\\MapDefault2DZoomRadiusx100"] = 500;
    sources.nextId = -1006; // a view section no map is made of
    MapWidget* map = Open("\"type\"=\"nosuchview\"\n");
    // The negative answer is not kept as an id; the widget stays at 0, the value that means it has
    // no map.
    EXPECT_EQ(map->MapId(), 0);
    map->HandleEvent(Event(46));
    GuiDrawContext context(nullptr);
    // Creation was attempted and recorded, so the list is emptied to show that drawing without a
    // map makes no call.
    sources.calls.clear();
    map->Draw(&context);
    EXPECT_TRUE(sources.calls.empty());
    HeapDelete(m_root);
    m_root = nullptr;
    EXPECT_EQ(sources.settings["User Settings\\MapDefault2DZoomRadiusx100"], 500);
    // The second way to have no zoom: the map gets the valid id 1, but it has no view and its
    // radius cannot be read. The stored 500 must survive this as well.
    sources.hasView = false;
    sources.nextId = 1;
    Open("");
    HeapDelete(m_root);
    m_root = nullptr;
    EXPECT_EQ(sources.settings["User Settings\\MapDefault2DZoomRadiusx100"], 500);
}

} // namespace

namespace {

TEST(FlowTrafficStatusTest, LoadingAtAnyZoomZoomMoreOverTenThousandMilesElseNothing) {
    const Rect wide{-80000000, 0, 80000000, 1000}; // 11,048 miles across
    // The height counts as well as the width: 150 degrees from south to north is also more than
    // ten thousand miles, though this rectangle is almost without width.
    const Rect tall{0, -75000000, 1000, 75000000};
    const Rect town{7400000, 43700000, 7450000, 43760000};
    const Rect edge{0, 0, 144827000, 0}; // just under 10000 miles
    // Loading wins over the size, as the town and wide rows show. A null rectangle is allowed and
    // gives a message only while loading.
    const struct {
        bool loading;
        const Rect* visible;
        const char* key;
    } cases[] = {{true, &town, "flowtrafficloading"},
                 {true, nullptr, "flowtrafficloading"},
                 {true, &wide, "flowtrafficloading"},
                 {false, &wide, "flowtrafficzoommore"},
                 {false, &tall, "flowtrafficzoommore"},
                 {false, &town, nullptr},
                 {false, &edge, nullptr},
                 {false, nullptr, nullptr}};
    for (const auto& c : cases) {
        const char16_t* key = FlowTrafficStatusWidget::StatusKey(c.loading, c.visible);
        if (c.key == nullptr) {
            EXPECT_EQ(key, nullptr);
            continue;
        }
        // Ends the test on a null key before it is turned into a string.
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(std::string(W(key).GetNarrowText()), c.key);
    }
}

} // namespace

namespace {

struct PaintedShield {
    int32_t x, y, kind;
    std::string text1;
};
// The painter is passed as a lambda without captures, so it has no local list to write to and
// records here; the test empties the list itself.
std::vector<PaintedShield> g_shields;

TEST(RouteShieldPaintTest, TheWidgetsRecordIsDrawnWithItsStyleAtTheCentre) {
    RouteShield_SetPainter([](GraphicsContext*, int32_t x, int32_t y, int32_t kind, int32_t, const char* t1,
                              const char*, const char*) {
        g_shields.push_back({x, y, kind, t1});
    });
    RouteShieldWidget* shield = HeapNew<RouteShieldWidget>(W(u"dash\\shield"));
    ASSERT_NE(shield, nullptr);
    EXPECT_EQ(shield->ShieldRecord().code, 0);
    EXPECT_EQ(shield->ShieldStyle(), 0);
    // The last two numbers are the size: 41 and 21 halve to 20 and 10, and with the origin 100,50
    // the centre is 120,60. The 5,5 is not added, since the context's origin already is the
    // widget's corner.
    shield->SetRect(5, 5, 41, 21);
    // A jurisdiction no region table lists shows its prefix.
    shield->SetShield(RouteNumRecord{{'M', 0, 0, 0}, 25}, 81);
    GuiDrawContext context(nullptr);
    context.origin = GuiOrigin{100, 50};
    shield->Draw(&context);
    // Must hold before the first record is read.
    ASSERT_EQ(g_shields.size(), 1u);
    EXPECT_EQ(g_shields[0].x, 120);
    EXPECT_EQ(g_shields[0].y, 60);
    EXPECT_EQ(g_shields[0].text1, "M25");
    // Unsets the global painter for later tests, and the draw that follows shows that a shield
    // without a painter draws nothing.
    RouteShield_SetPainter(nullptr);
    g_shields.clear();
    shield->Draw(&context);
    EXPECT_TRUE(g_shields.empty());
    HeapDelete(shield);
}

} // namespace
