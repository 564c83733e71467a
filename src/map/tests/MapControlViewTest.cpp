// The map control functions by id over a module of the test's own: every function's codes for a
// missing map, a map without a view and missing arguments; refused numbers; what the functions do to
// the view (pans in steps, drags, the tool tip, zoom levels, feature flags, hit tests, photo marker).
#include "map/tests/MapInstanceTestSupport.h"

#include <climits>
#include <cmath>
#include <functional>
#include <limits>

#include "map/MapDrawer.h"
#include "map/RouteDrawer.h"
#include "map/tests/MapViewTestSupport.h"
#include "trip/CTrip.h"

namespace {

using maptest::kMonacoX;
using maptest::kMonacoY;
using maptest::MapInstanceFixture;

// The ids follow from the order in which the fixture's constructor fills the list: a complete map,
// an instance without a view, one whose view has no extent. The fourth is the first id that
// nothing uses.
constexpr int32_t kMap = 1;
constexpr int32_t kNoView = 2;
constexpr int32_t kNoExtent = 3;
constexpr int32_t kPastTheEnd = 4;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

class MapControlViewTest : public MapInstanceFixture {
protected:
    MapControlViewTest() {
        // The pan setting is written before the map is made; the pan test likewise writes it anew
        // ahead of each map it builds.
        GetConfigStore()->SetInt("user\\Features", "ActivePans", 3);
        Drawer("Network", 1);
        Drawer("ToolTip", 2);
        Drawer("Hit", 3, 1);
        Drawer("PhotoNav", 4);
        Drawer("Route", 5);
        Drawer("LinkHighlight", 6);
        // EXPECT is used throughout because the fatal ASSERT macros return from the function and
        // cannot be used in a constructor.
        EXPECT_EQ(Create(), kMap);
        MapInstance* bare = HeapNew<MapInstance>(sources);
        bare->AddRef();
        // Add answers the zero-based slot, so 1 here is kNoView (2) and the 2 further down is
        // kNoExtent (3).
        EXPECT_EQ(List().Add(bare), 1u);
        MapInstance* unset = HeapNew<MapInstance>(sources);
        unset->AddRef();
        // This view is a member of the fixture and is handed over without any size or extent,
        // which gives the state between "no view" and "ready".
        unset->SetView(&unsetView);
        EXPECT_EQ(List().Add(unset), 2u);
        // The look-up takes a reference that the destructor gives back, so the pointer stays good
        // for the whole test.
        map = MapControl_Acquire(*module, kMap);
        map->Resize(240, 320);
        const GeoPoint monaco = {kMonacoX, kMonacoY};
        // A radius of 1.0 about Monaco is the start that the tests build on; read back in
        // hundredths it is 100.
        EXPECT_EQ(MapControl_SetCenter(*module, kMap, &monaco, 1.0f), 0);
        // Drawing caused by the set-up is forgotten here, so that a test can read an empty list as
        // "nothing drawn".
        frames.clear();
    }
    // The own reference goes first, then the maps from the highest id down. This body runs before
    // the members are destroyed, so unsetView is still alive while the instance that points to it
    // is removed.
    ~MapControlViewTest() override {
        map->Release();
        for (int32_t id = kNoExtent; id >= kMap; --id)
            MapControl_Destroy(*module, id);
    }
    MapView& View() { return *map->View(); }
    // The result of the look-up is dereferenced unchecked, so this may be used only with the
    // "ToolTip" drawer set up in the constructor.
    ToolTipDrawer& Tip() {
        return *dynamic_cast<ToolTipDrawer*>(View().RootDrawer()->FindChild(ToolTipDrawer::kName));
    }

    MapView unsetView;
    MapInstance* map = nullptr;
};

// What every function answers for a map that does not exist, has no view, and lacks an argument.
TEST_F(MapControlViewTest, EveryFunctionAnswersItsCodes) {
    // The lambdas below capture this and the locals by reference, so all rows share one set of
    // arguments and see what earlier rows wrote.
    MapModule& m = *module;
    // Each call's arguments are usable unless `bad` asks for its missing ones.
    using Call = std::function<int(int32_t id, bool bad)>;
    GeoPoint point = {kMonacoX, kMonacoY};
    GeoPoint screenPoint = {10, 10};
    GeoPoint out = {0, 0};
    RectPoint size = {0, 0};
    // Input for SetCenterAndHeading but output for GetExtent and GetScreenRect. Those rows come
    // later in the table, so the framing call still gets this box around Monaco; moving them up
    // would feed it their results.
    Rect rect = {kMonacoX - 5000, kMonacoY - 5000, kMonacoX + 5000, kMonacoY + 5000};
    Rect selected = {0, 0, 0, 0};
    double value = 0.0;
    uint8_t buffer[16] = {};
    // In and out size of the image calls. RenderImage gets it with a null buffer, and its row
    // expects kMapErrorNoMemory even on the complete map.
    uint32_t bytes = sizeof buffer;
    StopRecord stop;
    ResetStopRecord(&stop);
    stop.Longitude = kMonacoX;
    stop.Latitude = kMonacoY;
    const MapThrowRequest still = {0, 0, 10, 10};
    // It must differ from each real entry in the `missing` column, which holds
    // kMapErrorMissingArgument or 0. A 0 there means that the function accepts null, as GetHeading
    // and GetExtent do.
    constexpr int kNotAsked = 1; // the function has no argument that may be missing
    // Each row gives the answers for the complete map, for the map without a view and for a
    // missing argument. The zoom calls and SetPhotoNavLocation use 1 for done and 0 for no view,
    // where the others use 0 and an error code.
    const struct {
        const char* name;
        Call call;
        int ok, noView, missing;
    } cases[] = {
        {"Pan", [&](int32_t id, bool) { return MapControl_Pan(m, id, kMapPanNorth, 0.1f); }, 0,
         kMapErrorNoView, kNotAsked},
        {"Throw", [&](int32_t id, bool bad) { return MapControl_Throw(m, id, bad ? nullptr : &still); }, 0,
         kMapErrorNoView, kMapErrorMissingArgument},
        {"Drag",
         [&](int32_t id, bool bad) {
             // Start and end are the same point, so this drag moves the map by nothing and leaves
             // the view as it was for the rows after it.
             return MapControl_Drag(m, id, &screenPoint, bad ? nullptr : &screenPoint);
         },
         0, kMapErrorNoView, kMapErrorMissingArgument},
        {"EndDrag", [&](int32_t id, bool) { return MapControl_EndDrag(m, id); }, 0, kMapErrorNoView,
         kNotAsked},
        {"TrackSelection", [&](int32_t id, bool) { return MapControl_TrackSelection(m, id, 1, 1, 0, 0); }, 0,
         kMapErrorNoView, kNotAsked},
        {"EndSelection", [&](int32_t id, bool) { return MapControl_EndSelection(m, id, 1, 1, &selected); }, 0,
         kMapErrorNoView, kNotAsked},
        {"HitTest",
         [&](int32_t id, bool) { return MapControl_HitTest(m, id, 1, 1, nullptr, nullptr, nullptr); }, 0,
         kMapErrorNoView, kNotAsked},
        {"GetScreenSize",
         [&](int32_t id, bool bad) { return MapControl_GetScreenSize(m, id, bad ? nullptr : &size); }, 0,
         kMapErrorNoView, kMapErrorMissingArgument},
        {"RenderImage",
         [&](int32_t id, bool) { return MapControl_RenderImage(m, id, 10, 10, nullptr, &bytes, 1); },
         kMapErrorNoMemory, kMapErrorNoView, kNotAsked},
        {"CopyImage",
         [&](int32_t id, bool bad) { return MapControl_CopyImage(m, id, bad ? nullptr : buffer, &bytes); },
         kMapErrorNoMemory, kMapErrorNoMemory, kMapErrorMissingArgument},
        {"ShowToolTip",
         [&](int32_t id, bool) { return MapControl_ShowToolTip(m, id, 0, 0, 0, nullptr, nullptr, 0); }, 0,
         kMapErrorNoView, kNotAsked},
        {"Refresh", [&](int32_t id, bool) { return MapControl_Refresh(m, id); }, 0, kMapErrorNoView,
         kNotAsked},
        {"ScreenToWorld",
         [&](int32_t id, bool bad) {
             return MapControl_ScreenToWorld(m, id, &screenPoint, bad ? nullptr : &out);
         },
         0, kMapErrorNoView, kMapErrorMissingArgument},
        {"SetRegionLimits", [&](int32_t id, bool) { return MapControl_SetRegionLimits(m, id, 0); }, -1, -1,
         kNotAsked},
        {"ZoomToRegion", [&](int32_t id, bool) { return MapControl_ZoomToRegion(m, id, 0); }, 0,
         kMapErrorNoView, kNotAsked},
        {"SetCenterAndHeading",
         [&](int32_t id, bool bad) {
             return MapControl_SetCenterAndHeading(m, id, bad ? nullptr : &rect, 0.0, nullptr);
         },
         0, kMapErrorNoView, kMapErrorMissingArgument},
        {"SetCenter", [&](int32_t id, bool) { return MapControl_SetCenter(m, id, &point, 0.5f); }, 0,
         kMapErrorNoView, kNotAsked},
        {"SetCenterNorthUp",
         [&](int32_t id, bool) { return MapControl_SetCenterNorthUp(m, id, &point, 0.5f); }, 0,
         kMapErrorNoView, kNotAsked},
        {"SetHeading", [&](int32_t id, bool) { return MapControl_SetHeading(m, id, 10.0); }, 0,
         kMapErrorNoView, kNotAsked},
        {"GetHeading",
         [&](int32_t id, bool bad) { return MapControl_GetHeading(m, id, bad ? nullptr : &value); }, 0,
         kMapErrorNoView, 0},
        {"GetExtent",
         [&](int32_t id, bool bad) { return MapControl_GetExtent(m, id, bad ? nullptr : &rect, nullptr); }, 0,
         kMapErrorNoView, 0},
        {"GetScreenRect",
         [&](int32_t id, bool bad) { return MapControl_GetScreenRect(m, id, bad ? nullptr : &rect); }, 0,
         kMapErrorNoView, kMapErrorMissingArgument},
        {"Zoom", [&](int32_t id, bool) { return MapControl_Zoom(m, id, 1.0); }, 1, 0, kNotAsked},
        {"ZoomTimed", [&](int32_t id, bool) { return MapControl_ZoomTimed(m, id, 1.0, 2); }, 1, 0, kNotAsked},
        {"ZoomAt", [&](int32_t id, bool) { return MapControl_ZoomAt(m, id, 1.0, &point, 2, 0); }, 1, 0,
         kNotAsked},
        {"ZoomToStop",
         [&](int32_t id, bool bad) { return MapControl_ZoomToStop(m, id, bad ? nullptr : &stop); }, 0,
         kMapErrorNoView, kMapErrorMissingArgument},
        {"MoveWorldPointToScreen",
         [&](int32_t id, bool bad) {
             return MapControl_MoveWorldPointToScreen(m, id, bad ? nullptr : &point, &screenPoint);
         },
         0, kMapErrorNoView, kMapErrorMissingArgument},
        {"GetPerspective",
         [&](int32_t id, bool bad) { return MapControl_GetPerspective(m, id, bad ? nullptr : &value); }, 0,
         kMapErrorNoView, kMapErrorMissingArgument},
        {"GetConvergence",
         [&](int32_t id, bool bad) { return MapControl_GetConvergence(m, id, bad ? nullptr : &value); }, 0,
         kMapErrorNoView, kMapErrorMissingArgument},
        {"GetZoomLevel", [&](int32_t id, bool) { return MapControl_GetZoomLevel(m, id, nullptr, nullptr); },
         0, kMapErrorNoView, kNotAsked},
        {"SetViewFlags", [&](int32_t id, bool) { return MapControl_SetViewFlags(m, id, 0, 0); }, 0,
         kMapErrorNoView, kNotAsked},
        {"SetPhotoNavLocation", [&](int32_t id, bool) { return MapControl_SetPhotoNavLocation(m, id, 1, 2); },
         1, 0, kNotAsked},
    };
    for (const auto& c : cases) {
        // Covers both sides of the valid range: 0 lies just below the first id and kPastTheEnd
        // just above the last. Even the calls that answer 0 without a view must give the error
        // code here.
        for (int32_t id : {0, kPastTheEnd, -1, INT32_MIN})
            EXPECT_EQ(c.call(id, false), kMapErrorNoSuchMap) << c.name << " for map " << id;
        EXPECT_EQ(c.call(kMap, false), c.ok) << c.name;
        EXPECT_EQ(c.call(kNoView, false), c.noView) << c.name << " without a view";
        if (c.missing != kNotAsked) {
            EXPECT_EQ(c.call(kMap, true), c.missing) << c.name << " without an argument";
            // CopyImage is left out by the second test, since it answers kMapErrorNoMemory rather
            // than kMapErrorNoView for a map without a view.
            if (c.missing == kMapErrorMissingArgument && c.noView == kMapErrorNoView) {
                // With both the view and the argument missing, the order of the two checks is left
                // open; the call just may not report success.
                EXPECT_NE(c.call(kNoView, true), 0) << c.name;
            }
        }
    }
    // The answers that differ from the rule.
    EXPECT_EQ(MapControl_Is3D(m, 0), 0);
    EXPECT_EQ(MapControl_Is3D(m, kPastTheEnd), 0);
    EXPECT_EQ(MapControl_Is3D(m, kNoView), 0);
    EXPECT_EQ(MapControl_Is3D(m, kMap), 0);
    EXPECT_EQ(MapControl_MoveWorldPointToScreen(m, 0, nullptr, nullptr), kMapErrorNoSuchMap)
        << "no map comes first";
    EXPECT_EQ(MapControl_GetScreenSize(m, kNoView, nullptr), kMapErrorMissingArgument) << "before the view";
    // The buffer is null here too, yet the answer is kMapErrorBadCount and not the
    // kMapErrorNoMemory of the 10 by 10 row: the sides are checked before the buffer.
    for (int32_t side : {0, -5})
        EXPECT_EQ(MapControl_RenderImage(m, kMap, side, 10, nullptr, &bytes, 3), kMapErrorBadCount) << side;
    EXPECT_EQ(MapControl_RenderImage(m, kNoView, 10, 0, nullptr, &bytes, 3), kMapErrorBadCount)
        << "before the view";
}

TEST_F(MapControlViewTest, BeforeAnExtentTheFunctionsSayNoExtentAndStillGiveTheHeading) {
    // A heading can be set on a view that has no extent, and it has to be readable in that state.
    unsetView.SetHeading(30.0);
    Rect rect = {1, 2, 3, 4};
    double heading = 0.0;
    // The two outputs are independent: the call fails because a rectangle was asked for, but the
    // heading is still written.
    EXPECT_EQ(MapControl_GetExtent(*module, kNoExtent, &rect, &heading), kMapErrorNoExtent);
    EXPECT_EQ(heading, 30.0);
    EXPECT_EQ(rect.left, 1) << "nothing written";
    // Without a rectangle to fill, the missing extent does not matter and the same call succeeds.
    EXPECT_EQ(MapControl_GetExtent(*module, kNoExtent, nullptr, &heading), 0);
    // An unset view has nothing to fall back on: here the point is missing, and in the next call
    // the radius is negative.
    EXPECT_EQ(MapControl_SetCenter(*module, kNoExtent, nullptr, 1.0f), kMapErrorNoExtent);
    const GeoPoint p = {kMonacoX, kMonacoY};
    EXPECT_EQ(MapControl_SetCenter(*module, kNoExtent, &p, -1.0f), kMapErrorNoExtent);
    EXPECT_FALSE(unsetView.ExtentSet());
    // The offset starts at 7 so that the 0 expected below must have been written by the call.
    int32_t level = 0, offset = 7;
    EXPECT_EQ(MapControl_GetZoomLevel(*module, kNoExtent, &level, &offset), 0);
    EXPECT_EQ(level, 1) << "no band yet: held at 1";
    EXPECT_EQ(offset, 0);
    // A point and a positive radius are enough to give the view its first extent. This has to stay
    // last, because it ends the state that the checks above depend on.
    EXPECT_EQ(MapControl_SetCenter(*module, kNoExtent, &p, 1.0f), 0);
    EXPECT_TRUE(unsetView.ExtentSet());
}

TEST_F(MapControlViewTest, NumbersThatCannotBeUsedAreRefusedAndChangeNothing) {
    // Centre and width are read once before the loop, so a change made by one row would also show
    // in the rows after it.
    const GeoPoint centre = View().Center();
    const int32_t width = View().RequestedWidth();
    const GeoPoint p = {kMonacoX, kMonacoY};
    const Rect rect = {0, 0, 10000, 10000};
    const struct {
        const char* what;
        std::function<int()> call;
    } cases[] = {
        {"pan NaN", [&] { return MapControl_Pan(*module, kMap, kMapPanNorth, float(kNaN)); }},
        {"pan infinite", [&] { return MapControl_Pan(*module, kMap, kMapPanEast, float(kInf)); }},
        {"heading NaN", [&] { return MapControl_SetHeading(*module, kMap, kNaN); }},
        {"heading infinite", [&] { return MapControl_SetHeading(*module, kMap, -kInf); }},
        {"centre and heading NaN",
         [&] { return MapControl_SetCenterAndHeading(*module, kMap, &rect, kNaN, nullptr); }},
        {"radius NaN", [&] { return MapControl_SetCenter(*module, kMap, &p, float(kNaN)); }},
        {"zoom 0", [&] { return MapControl_Zoom(*module, kMap, 0.0); }},
        {"zoom negative", [&] { return MapControl_ZoomTimed(*module, kMap, -2.0, 1); }},
        {"zoom NaN", [&] { return MapControl_ZoomAt(*module, kMap, kNaN, &p, 1, 1); }},
        {"zoom infinite", [&] { return MapControl_Zoom(*module, kMap, kInf); }},
    };
    // A refusal must leave centre, width and heading alone, so a call may not store one good value
    // before it finds the bad one: the row with a NaN heading also passes a usable rectangle.
    for (const auto& c : cases) {
        EXPECT_EQ(c.call(), kMapErrorBadConfig) << c.what;
        EXPECT_EQ(View().Center().x, centre.x) << c.what;
        EXPECT_EQ(View().Center().y, centre.y) << c.what;
        EXPECT_EQ(View().RequestedWidth(), width) << c.what;
        EXPECT_EQ(View().Heading(), 0.0) << c.what;
    }
    // Relies on the constructor having cleared the list; a refused call may not cause a redraw
    // either.
    EXPECT_TRUE(frames.empty()) << "nothing drawn";

    // Huge but usable values are held to the world.
    EXPECT_EQ(MapControl_Zoom(*module, kMap, 1e30), 1);
    EXPECT_LE(View().RequestedWidth(), MapView::kWorldMaxX - MapView::kWorldMinX);
    // 3e38 is finite but close to the largest float, about 3.4e38, so any size worked out from it
    // has to be limited before it becomes a 32-bit integer. A wrapped result would show as a width
    // below 1.
    EXPECT_EQ(MapControl_SetCenter(*module, kMap, &p, 3e38f), 0);
    EXPECT_GE(View().RequestedWidth(), 1);
    // The extreme corners of the integer range make plain 32-bit differences overflow, so the two
    // calls below need wider arithmetic or clamping to end inside the world.
    const GeoPoint far = {INT32_MIN, INT32_MAX};
    EXPECT_EQ(MapControl_MoveWorldPointToScreen(*module, kMap, &far, &far), 0);
    EXPECT_EQ(MapControl_Drag(*module, kMap, &far, &p), 0);
    // Finite, so it is accepted, unlike the infinite heading above, and reduced to less than a
    // full turn.
    EXPECT_EQ(MapControl_SetHeading(*module, kMap, 1e300), 0);
    EXPECT_LT(View().Heading(), 360.0);
    EXPECT_GE(View().Center().x, MapView::kWorldMinX);
    EXPECT_LE(View().Center().y, MapView::kWorldMaxY);
}

TEST_F(MapControlViewTest, PansGoInTheMapsStepsAndATenthAsFarIn3D) {
    // Each row asks for the same pan of 0.3 of the height. The extent is 16000 high, so the flat
    // map moves 4800 north and the tilted one 480, while a step count of 0 moves nothing and still
    // answers 0.
    const struct {
        const char* what;
        int32_t steps;
        double pitch;
        int frames;
        double share; // of the extent's height moved north
    } cases[] = {
        {"three steps", 3, 0.0, 3, 0.3},
        {"no steps", 0, 0.0, 0, 0.0},
        {"3D", 3, 0.5, 3, 0.03},
    };
    for (const auto& c : cases) {
        GetConfigStore()->SetInt("user\\Features", "ActivePans", c.steps);
        // A new map for each row, since the number of steps is set before the view is created.
        MapInstance* made = HeapNew<MapInstance>(sources);
        made->AddRef();
        ASSERT_EQ(made->CreateView(maptest::kMapSection), 0);
        const uint32_t slot = List().Add(made);
        // The fixture fills slots 0 to 2, so the first map made here gets slot 3 and id 4. The row
        // destroys it at its end, which frees the slot for the next one.
        const int32_t id = int32_t(slot) + 1;
        made->Resize(240, 320);
        // 12000 by 16000 has the same 3:4 shape as the 240 by 320 window, so the extent fits
        // without being widened in either direction.
        made->View()->SetExtent(Rect{kMonacoX - 6000, kMonacoY - 8000, kMonacoX + 6000, kMonacoY + 8000});
        made->View()->SetPerspective(c.pitch);
        made->ShowToolTip(true, "shown");
        const int32_t y = made->View()->Center().y;
        const double height = made->View()->ExtentHeight();
        // Cleared after the set-up, so that the frames counted below belong to the pan alone.
        frames.clear();
        EXPECT_EQ(MapControl_Pan(*module, id, kMapPanNorth, 0.3f), 0) << c.what;
        EXPECT_EQ(int(frames.size()), c.frames) << c.what << ": drawn after each step";
        // The 2 units of tolerance leave room for rounding in the single steps.
        EXPECT_NEAR(made->View()->Center().y - y, height * c.share, 2.0) << c.what;
        // A pan may shift the extent but not change its size, in 3D either.
        EXPECT_EQ(made->View()->RequestedHeight(), 16000) << c.what;
        EXPECT_EQ(MapControl_Destroy(*module, id), 0);
    }
}

TEST_F(MapControlViewTest, DragsMarkTheMapAndEndDragResetsThePoints) {
    EXPECT_FALSE(map->Dragged());
    const GeoPoint from = {100, 100}, to = {120, 90};
    GeoPoint grabbed = {0, 0};
    // Remembers which world point lies under the finger before the drag. The same point has to lie
    // under `to` afterwards, which tests the direction of the movement as well as its length.
    ASSERT_EQ(MapControl_ScreenToWorld(*module, kMap, &from, &grabbed), 0);
    EXPECT_EQ(MapControl_Drag(*module, kMap, &from, &to), 0);
    EXPECT_TRUE(map->Dragged());
    EXPECT_TRUE(View().DragActive());
    GeoPoint under = {0, 0};
    MapControl_ScreenToWorld(*module, kMap, &to, &under);
    // Screen points are whole pixels, so the match is only expected to within 100 world units.
    EXPECT_NEAR(under.x, grabbed.x, 100);
    EXPECT_NEAR(under.y, grabbed.y, 100);

    EXPECT_EQ(MapControl_EndDrag(*module, kMap), 0);
    EXPECT_FALSE(View().DragActive());
    // Ending a drag sets all three stored points back to the screen origin, so nothing of the old
    // drag is left for the next one to start from.
    const RectPoint origin = View().ScreenOrigin();
    for (GeoPoint p : {View().DragPoint(), View().DragDrawnPoint(), View().ImageOriginAtDrag()}) {
        EXPECT_EQ(p.x, origin.x);
        EXPECT_EQ(p.y, origin.y);
    }
    EXPECT_EQ(PointEquals(GeoPoint{3, 4}, GeoPoint{3, 4}), 1);
    // The same two numbers exchanged: comparing sums or crossed coordinates would wrongly call
    // these points equal.
    EXPECT_EQ(PointEquals(GeoPoint{3, 4}, GeoPoint{4, 3}), 0);
}

TEST_F(MapControlViewTest, TheToolTipShowsItsItemAndHidesAsTheMapMoves) {
    StopRecord item;
    ResetStopRecord(&item);
    // A value to recognise: it shows below that the map kept the contents of the record passed
    // with the tip.
    item.Longitude = 42;
    EXPECT_EQ(MapControl_ShowToolTip(*module, kMap, 1, 30, 40, "Casino", &item, 8), 0);
    EXPECT_TRUE(Tip().Shown());
    EXPECT_STREQ(Tip().Text().GetNarrowText(), "Casino");
    EXPECT_EQ(Tip().X(), 30);
    EXPECT_EQ(Tip().Flags(), 8);
    EXPECT_EQ(map->ToolTipItem().Longitude, 42);

    const MapThrowRequest still = {0, 0, 10, 10};
    EXPECT_EQ(MapControl_Throw(*module, kMap, &still), 0);
    EXPECT_FALSE(Tip().Shown()) << "a throw hides it";
    EXPECT_FALSE(Tip().IsVisible());
    // Hiding also empties the text, so no old text is left behind in the hidden drawer.
    EXPECT_TRUE(Tip().Text().IsEmpty());

    MapControl_ShowToolTip(*module, kMap, 1, 0, 0, "Port", nullptr, 0);
    MapControl_Pan(*module, kMap, kMapPanEast, 0.1f);
    EXPECT_FALSE(Tip().Shown()) << "a pan hides it";
    // Shown again because the pan has just hidden it; otherwise the hiding call below would have
    // nothing to prove.
    MapControl_ShowToolTip(*module, kMap, 1, 0, 0, "Port", nullptr, 0);
    // A show argument of 0 hides the tip even though an item comes with it.
    EXPECT_EQ(MapControl_ShowToolTip(*module, kMap, 0, 0, 0, nullptr, &item, 0), 0);
    EXPECT_FALSE(Tip().Shown());
}

// The animation timer's ticks reach the tip through every map's sprite step: a still tip stays eight
// ticks and goes at the ninth, each of those ticks counting its map as one to draw again, and the maps
// without a view or without sprites take the tick without harm.
TEST_F(MapControlViewTest, TheAnimationTickStepsEveryMapsSpritesAndHidesTheStillTip) {
    // The answer is the number of maps to draw again, and it is 0 as long as no tip is up.
    EXPECT_EQ(MapControl_AnimateSprites(*module), 0) << "nothing animates";
    ASSERT_EQ(MapControl_ShowToolTip(*module, kMap, 1, 30, 40, "Casino", nullptr, 0), 0);
    for (int tick = 1; tick <= ToolTipDrawer::kKeepTicks; ++tick) {
        EXPECT_EQ(MapControl_AnimateSprites(*module), 1) << "tick " << tick;
        EXPECT_TRUE(Tip().Shown()) << "tick " << tick;
    }
    // The tick that removes the tip still counts its map, because the picture with the tip has to
    // be replaced; only the tick after it is idle.
    EXPECT_EQ(MapControl_AnimateSprites(*module), 1) << "drawn once more, without the tip";
    EXPECT_FALSE(Tip().Shown());
    EXPECT_EQ(MapControl_AnimateSprites(*module), 0);
}

// The highlighted links are emptied by map id; a map without the drawer answers the look-up's code.
TEST_F(MapControlViewTest, TheLinkHighlightIsClearedByMapId) {
    auto* links =
        dynamic_cast<LinkHighlightDrawer*>(View().RootDrawer()->FindChild(LinkHighlightDrawer::kName));
    ASSERT_NE(links, nullptr);
    // Two entries, so that a count of 0 means the list was emptied and not just shortened by one.
    links->AddLink(LinkHighlightRef{7, 3, 0});
    links->AddLink(LinkHighlightRef{7, 4, 1});
    EXPECT_EQ(MapControl_ClearLinkHighlight(*module, kMap), 0);
    EXPECT_EQ(links->Count(), 0u);
    EXPECT_EQ(MapControl_ClearLinkHighlight(*module, kNoView), kMapErrorNoView);
    EXPECT_EQ(MapControl_ClearLinkHighlight(*module, kNoExtent), kMapErrorNotFound) << "a view without it";
    EXPECT_EQ(MapControl_ClearLinkHighlight(*module, kPastTheEnd), kMapErrorNoSuchMap);
}

TEST_F(MapControlViewTest, ZoomLevelsFlagsHitsAndTheSmallerQuestions) {
    int32_t level = 0, offset = -1;
    // The upper eight bits of an id are ignored: 0xFF000001 and 0x7F000001 both leave 1 after the
    // mask 0x00FFFFFF, so all three name the first map.
    for (int32_t id : {kMap, kMap | 0x7F000000, int32_t(0xFF000001)}) {
        EXPECT_EQ(MapControl_GetZoomLevel(*module, id, &level, &offset), 0) << "only the low 24 bits count";
        EXPECT_EQ(level, View().ZoomBand());
        EXPECT_EQ(offset, 0);
    }
    const Rect world = {MapView::kWorldMinX, MapView::kWorldMinY, MapView::kWorldMaxX, MapView::kWorldMaxY};
    EXPECT_EQ(MapControl_SetCenterAndHeading(*module, kMap, &world, 45.0, &level), 0);
    // The whole world gives the lowest level, while the 600-unit square below reaches level 12.
    EXPECT_EQ(level, 1);
    EXPECT_EQ(View().Heading(), 45.0);
    const Rect street = {kMonacoX, kMonacoY, kMonacoX + 600, kMonacoY + 600};
    // Headings wrap at a full turn: 725 less twice 360 is 5.
    EXPECT_EQ(MapControl_SetCenterAndHeading(*module, kMap, &street, 725.0, &level), 0);
    EXPECT_EQ(level, 12);
    EXPECT_EQ(View().Heading(), 5.0);
    double heading = 0.0;
    EXPECT_EQ(MapControl_GetHeading(*module, kMap, &heading), 0);
    EXPECT_EQ(heading, 5.0);
    // A null point is allowed here because the map already has an extent; the same kind of call on
    // the unset view was refused.
    EXPECT_EQ(MapControl_SetCenterNorthUp(*module, kMap, nullptr, 2.0f), 0);
    EXPECT_EQ(View().Heading(), 0.0);

    View().SetDrawFlags(0x0000FF00);
    EXPECT_EQ(MapControl_SetViewFlags(*module, kMap, 0, 0xFFFFFFFF), 0);
    EXPECT_EQ(View().DrawFlags(), 0x0000FF00u) << "mask 0 changes nothing";
    // Only the bits in the mask 0x00FFF000 may change. The old 0x0000FF00 keeps 0x00000F00 outside
    // it, the new value supplies 0x000F0000 inside it, and the low 0xFF of the new value is
    // dropped. Together that is 0x000F0F00.
    EXPECT_EQ(MapControl_SetViewFlags(*module, kMap, 0x00FFF000, 0x000F00FF), 0);
    EXPECT_EQ(View().DrawFlags(), 0x000F0F00u);

    MapHitInfo hit = {};
    // The kind goes both ways: it tells the call what to look for and comes back as what was
    // found, or 0 for nothing. It therefore has to be set again before each use.
    int32_t kind = int32_t(maptest::kHitKind);
    GeoPoint world15 = {0, 0};
    EXPECT_EQ(MapControl_HitTest(*module, kMap, 15, 15, &kind, &world15, &hit), 1);
    EXPECT_EQ(kind, int32_t(maptest::kHitKind));
    EXPECT_EQ(hit.words[1], uint32_t(kMap)) << "the map's id in the record";
    kind = 1;
    EXPECT_EQ(MapControl_HitTest(*module, kMap, 15, 15, &kind, nullptr, &hit), 0) << "another kind asked";
    EXPECT_EQ(kind, 0);
    // A null kind sets no filter, so the same spot is hit again.
    EXPECT_EQ(MapControl_HitTest(*module, kMap, 15, 15, nullptr, nullptr, &hit), 1) << "every kind";

    Rect screen = {};
    EXPECT_EQ(MapControl_GetScreenRect(*module, kMap, &screen), 0);
    EXPECT_EQ(screen.right, 240);
    RectPoint size = {};
    EXPECT_EQ(MapControl_GetScreenSize(*module, kMap, &size), 0);
    EXPECT_EQ(size.y, 320);
    double pitch = -1.0;
    View().SetPerspective(0.5);
    // The pitch starts at -1, so reading 0.5 means the call has written it.
    EXPECT_EQ(MapControl_GetPerspective(*module, kMap, &pitch), 0);
    EXPECT_EQ(pitch, 0.5);
    EXPECT_EQ(MapControl_Is3D(*module, kMap), 1);

    EXPECT_EQ(MapControl_SetPhotoNavLocation(*module, kMap, 11, 22), 1);
    MapDrawer* photo = nullptr;
    ASSERT_EQ(MapControl_GetDrawer(*module, kMap, "PhotoNav", &photo), 0);
    EXPECT_EQ(dynamic_cast<PhotoNavDrawer*>(photo)->Location().y, 22);

    View().SetRedraw();
    // The answer is -1 for a known map as well, so it says nothing about success; the limits
    // themselves are checked below.
    EXPECT_EQ(MapControl_SetRegionLimits(*module, kMap, 1), -1);
    EXPECT_EQ(View().WorldBounds().left, -27197440);
    EXPECT_EQ(View().WorldBounds().top, -50000000) << "ordered";
    EXPECT_EQ(MapControl_ZoomToRegion(*module, kMap, 99), 0);
    // The limits run from -27197440 in the west to 58000000 in the east, so the width they allow
    // is 85197440.
    EXPECT_EQ(View().RequestedWidth(), 58000000 + 27197440)
        << "an unknown region is the whole world, held in the limits";
}

} // namespace

namespace {

// Framing a trip: the trips are the test's own, held by the map's "Route" drawer; a trip that is not
// routed has the box of its stops.
class MapZoomToRouteTest : public MapControlViewTest {
protected:
    MapZoomToRouteTest() {
        // The lambdas capture nothing; they reach the fixture through this context pointer, which
        // each of them gets as its first argument.
        routes.ctx = this;
        // Knows a single trip, id 7. Any other id gives null, which is how the tests ask for a
        // trip that does not exist.
        routes.trip = [](void* ctx, int32_t id) -> CTrip* {
            auto* self = static_cast<MapZoomToRouteTest*>(ctx);
            return id == self->trip.Id() ? &self->trip : nullptr;
        };
        routes.region = [](void*) { return int32_t(2); };
        MapDrawer* drawer = nullptr;
        EXPECT_EQ(MapControl_GetDrawer(*module, kMap, "Route", &drawer), 0);
        route = dynamic_cast<maptest::TestRouteDrawer*>(drawer);
        if (route) route->trips.push_back(&trip);
        // Turned away from north on purpose: framing a route must bring the heading to 0, and a
        // refused call must leave the 30.
        View().SetHeading(30.0);
    }
    void AddStop(int32_t x, int32_t y) {
        StopRecord s;
        ResetStopRecord(&s);
        s.Longitude = x;
        s.Latitude = y;
        s.Address[0] = u'1';
        trip.AppendStop(s);
    }
    // Centre and requested size.
    Rect Requested() {
        const GeoPoint c = View().Center();
        // A Rect used only as a holder for four numbers: left and top are the centre, right and
        // bottom the requested width and height, not edges.
        return Rect{c.x, c.y, View().RequestedWidth(), View().RequestedHeight()};
    }

    CTrip trip{7};
    MapZoomToRouteSources routes;
    maptest::TestRouteDrawer* route = nullptr;
};

TEST_F(MapZoomToRouteTest, SeveralStopsFrameTheRouteNorthUpWithAMargin) {
    ASSERT_NE(route, nullptr);
    // The first stop is the eastern, southern one and the second the western, northern one, so the
    // box cannot be taken from the stops in their order: it needs the least and greatest of each
    // coordinate.
    AddStop(kMonacoX + 10000, kMonacoY);
    AddStop(kMonacoX, kMonacoY + 4000);
    ASSERT_EQ(MapControl_AddTripRoute(*module, kMap, 7, nullptr), 0);
    MapControl_ZoomToRoute(*module, kMap, 7, &routes);
    const Rect r = Requested();
    EXPECT_EQ(r.left, kMonacoX + 5000) << "centred on the route";
    EXPECT_EQ(r.top, kMonacoY + 2000);
    // The stops span 10000 by 4000, which gives 10000 * 1.2 = 12000 and 4000 * 1.3 = 5200.
    EXPECT_EQ(r.right, 12000) << "1.2 times its width";
    EXPECT_EQ(r.bottom, 5200) << "1.3 times its height";
    EXPECT_EQ(View().Heading(), 0.0) << "north up";
}

TEST_F(MapZoomToRouteTest, WhatCannotBeFramedLeavesTheMapOrShowsTheStopOrRegion) {
    ASSERT_NE(route, nullptr);
    // Taken once; each refused call below is compared with this first state, so a change would
    // show even several calls later.
    const Rect start = Requested();
    auto unchanged = [&](const char* what) {
        const Rect now = Requested();
        EXPECT_EQ(now.left, start.left) << what;
        EXPECT_EQ(now.top, start.top) << what;
        EXPECT_EQ(now.right, start.right) << what;
        EXPECT_EQ(View().Heading(), 30.0) << what;
    };
    // Both stops share one longitude, so their box has height but no width. The first zoom fails
    // earlier than that, because the map has not been given the route yet.
    AddStop(kMonacoX, kMonacoY);
    AddStop(kMonacoX, kMonacoY + 4000);
    MapControl_ZoomToRoute(*module, kMap, 7, &routes);
    unchanged("no route held");
    ASSERT_EQ(MapControl_AddTripRoute(*module, kMap, 7, nullptr), 0);
    MapControl_ZoomToRoute(*module, kMap, 7, &routes);
    unchanged("a route of no width");
    trip.ClearStops();
    AddStop(kMonacoX, kMonacoY);
    AddStop(kMonacoX + 4000, kMonacoY + 4000);
    // The new stops span 4000 each way and could be framed, so only the tilt is left as a reason
    // to refuse. The route is added again because the stops have changed.
    ASSERT_EQ(MapControl_AddTripRoute(*module, kMap, 7, nullptr), 0);
    View().SetPerspective(0.5);
    MapControl_ZoomToRoute(*module, kMap, 7, &routes);
    // Set back to flat before the comparison, as the calls further down need a map that can be
    // framed.
    View().SetPerspective(0.0);
    unchanged("a 3D map");
    MapControl_ZoomToRoute(*module, kPastTheEnd, 7, &routes);
    MapControl_ZoomToRoute(*module, kNoView, 7, &routes);
    unchanged("no such map");

    // No trip: the installed region.
    MapControl_ZoomToRoute(*module, kMap, 99, &routes);
    // The region callback answers 2, and that region runs from 24000000 to 155000000, a width of
    // 131000000.
    EXPECT_EQ(View().RequestedWidth(), 155000000 - 24000000);
    // One stop: zoomed to it.
    trip.ClearStops();
    // The odd offsets make sure that the centre found below comes from this stop and not from an
    // earlier framing.
    AddStop(kMonacoX + 777, kMonacoY - 333);
    MapControl_ZoomToRoute(*module, kMap, 7, &routes);
    EXPECT_EQ(View().Center().x, kMonacoX + 777);
    EXPECT_EQ(View().Center().y, kMonacoY - 333);
    // Two stops whose first cannot be read: the region again.
    trip.ClearStops();
    StopRecord s;
    ResetStopRecord(&s);
    // Writing stop 1 of an empty trip makes it two stops long and leaves stop 0 without a record.
    // The count alone would send this trip down the path for several stops.
    trip.ReplaceStop(1, s);
    ASSERT_EQ(trip.GetStopCount(), 2);
    ASSERT_EQ(trip.GetStop(0), nullptr);
    MapControl_ZoomToRoute(*module, kMap, 7, &routes);
    // The call before this one had zoomed to a single stop, so the region's width can only come
    // from this call.
    EXPECT_EQ(View().RequestedWidth(), 155000000 - 24000000);
}

} // namespace

namespace {

// The zoom a map window keeps for the next map: the radius it shows in hundredths of a mile comes back
// through the setting, about the map's centre; an unset setting leaves the zoom.
TEST_F(MapControlViewTest, TheKeptZoomRadiusOpensTheNextMapAtTheSameZoom) {
    EXPECT_EQ(View().GetZoomRadiusx100(), 100);
    const GeoPoint monaco = {kMonacoX, kMonacoY};
    EXPECT_EQ(MapControl_SetCenter(*module, kMap, &monaco, 2.5f), 0);
    const int32_t kept = View().GetZoomRadiusx100();
    EXPECT_EQ(kept, 250);
    // Back to 1.0, so that the 250 expected at the end has to come from the setting and not from
    // the earlier call.
    EXPECT_EQ(MapControl_SetCenter(*module, kMap, &monaco, 1.0f), 0);
    // 0 stands for "not set": the call still succeeds and the radius stays at 100.
    Config_SetUserInt("User Settings", "MapDefault2DZoomRadiusx100", 0);
    EXPECT_EQ(MapControl_SetDefaultZoom(*module, kMap), 0);
    EXPECT_EQ(View().GetZoomRadiusx100(), 100);
    Config_SetUserInt("User Settings", "MapDefault2DZoomRadiusx100", kept);
    EXPECT_EQ(MapControl_SetDefaultZoom(*module, kMap), 0);
    EXPECT_EQ(View().GetZoomRadiusx100(), kept);
    // Opening at the kept zoom changes the size only; the centre is not part of the setting.
    EXPECT_EQ(View().Center().x, kMonacoX);
    EXPECT_EQ(MapControl_SetDefaultZoom(*module, kNoView), kMapErrorNoView);
    EXPECT_EQ(MapControl_SetDefaultZoom(*module, 99), kMapErrorNoSuchMap);
    // The radius is applied about the current centre, which a view without an extent cannot give,
    // even though the setting now holds 250.
    EXPECT_EQ(MapControl_SetDefaultZoom(*module, kNoExtent), kMapErrorNoExtent);
    Rect viewport{};
    EXPECT_EQ(MapControl_GetViewport(*module, kMap, &viewport), 0);
    EXPECT_EQ(viewport.right, 240);
    EXPECT_EQ(viewport.bottom, 320);
    EXPECT_EQ(MapControl_GetViewport(*module, 99, &viewport), kMapErrorNoSuchMap);
}

} // namespace

namespace {

TEST_F(MapControlViewTest, PitchAndConvergenceAreSetUnlessUnusableOrWithinFivePerCent) {
    EXPECT_EQ(MapControl_SetPerspective(*module, kMap, 0.5), 0);
    EXPECT_EQ(View().Pitch(), 0.5);
    EXPECT_EQ(MapControl_Is3D(*module, kMap), 1);
    // A new value is compared with the stored one: 0.51 is 2 % away from 0.5, and the 4.1 below is
    // 2.5 % away from 4.0. Both are ignored, yet the calls answer 0.
    EXPECT_EQ(MapControl_SetPerspective(*module, kMap, 0.51), 0);
    EXPECT_EQ(View().Pitch(), 0.5) << "within 5 %: kept";
    EXPECT_EQ(MapControl_SetConvergence(*module, kMap, 4.0), 0);
    EXPECT_EQ(View().Convergence(), 4.0);
    EXPECT_EQ(MapControl_SetConvergence(*module, kMap, 4.1), 0);
    EXPECT_EQ(View().Convergence(), 4.0) << "within 5 %: kept";
    // NaN is in the list because ordinary comparisons with it are false, so a plain "less than 0"
    // test would let it through.
    for (double bad : {kNaN, kInf, -1.0}) {
        EXPECT_EQ(MapControl_SetPerspective(*module, kMap, bad), kMapErrorBadConfig) << bad;
        EXPECT_EQ(MapControl_SetConvergence(*module, kMap, bad), kMapErrorBadConfig) << bad;
    }
    // Zero separates the two settings: it is no usable convergence, but as a pitch it is valid and
    // means a flat map, as the call further down shows.
    EXPECT_EQ(MapControl_SetConvergence(*module, kMap, 0.0), kMapErrorBadConfig);
    // The refused values have left both settings as they were.
    EXPECT_EQ(View().Pitch(), 0.5);
    EXPECT_EQ(View().Convergence(), 4.0);
    EXPECT_EQ(MapControl_SetPerspective(*module, kMap, 0.0), 0);
    EXPECT_EQ(MapControl_Is3D(*module, kMap), 0) << "flat again";
    EXPECT_EQ(MapControl_SetPerspective(*module, 99, 1.0), kMapErrorNoSuchMap);
    EXPECT_EQ(MapControl_SetConvergence(*module, 99, 1.0), kMapErrorNoSuchMap);
}

} // namespace
