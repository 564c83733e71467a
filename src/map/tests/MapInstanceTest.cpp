// The map instance's operations on a map made by id with counted frames: turning, the animated zoom
// and its limits, zooming to a stop, size and paint messages, the region presets, hit tests and the
// settings read when the view is made.
#include "map/tests/MapInstanceTestSupport.h"

#include <cmath>
#include <functional>

#include "dqorutil/StopRecord.h"
#include "map/tests/MapViewTestSupport.h"
#include "platform/window/Window.h"

namespace {

using maptest::kMonacoX;
using maptest::kMonacoY;
using maptest::MapInstanceFixture;
using maptest::Point;
namespace win = platform::window;

int32_t Width(const Rect& r) {
    return r.right - r.left;
}
int32_t Height(const Rect& r) {
    return r.bottom - r.top;
}

class MapInstanceTest : public MapInstanceFixture {
public:
    MapInstanceTest() {
        Drawer("ToolTip", 1);
        Drawer("Sprite", 2);
        Drawer("Hit", 3, 1);
    }
    // A map of 240 x 320 showing 4000 x 3000 micro-degrees around Monaco.
    MapInstance* Framed() {
        m_id = Create();
        MapInstance* map = MapControl_Acquire(*module, m_id);
        map->Resize(240, 320);
        const Rect world = maptest::Around(kMonacoX, kMonacoY, 4000, 3000);
        map->SetExtent(&world, nullptr);
        // Frames drawn while setting up are dropped, so a case counts only its own.
        frames.clear();
        return map;
    }
    void Done(MapInstance* map) {
        map->Release();
        EXPECT_EQ(MapControl_Destroy(*module, m_id), 0);
    }
    Rect Extent(MapInstance* map) {
        Rect r = {0, 0, 0, 0};
        map->GetExtent(&r, nullptr);
        return r;
    }
    ToolTipDrawer* Tip(MapInstance* map) {
        return static_cast<ToolTipDrawer*>(map->View()->RootDrawer()->FindChild("ToolTip"));
    }

    int m_id = 0;
};

TEST_F(MapInstanceTest, OperationsChangeTheViewAsCallersExpect) {
    // Each row starts on a freshly framed map, so no row depends on another's heading, extent or
    // flags. The fixture is passed in because the lambdas capture nothing.
    const struct Case {
        const char* what;
        std::function<void(MapInstanceTest&, MapInstance*)> run;
    } cases[] = {
        {"a heading of 725 turns to 5",
         [](MapInstanceTest&, MapInstance* map) {
             // Whole turns are taken off: 725 - 2 * 360 = 5.
             EXPECT_EQ(map->SetHeading(725.0), 0);
             EXPECT_DOUBLE_EQ(map->View()->Heading(), 5.0);
         }},
        {"a negative heading passes to the view as it is",
         [](MapInstanceTest&, MapInstance* map) {
             MapView reference;
             reference.SetHeading(-30.0);
             map->SetHeading(-30.0);
             EXPECT_DOUBLE_EQ(map->View()->Heading(), reference.Heading());
         }},
        {"a map that may not turn goes back north",
         [](MapInstanceTest&, MapInstance* map) {
             // The map is turned to 40 first, to tell going back north apart from merely ignoring
             // the 80: the result is 0, not 40.
             map->SetHeading(40.0);
             map->SetAllowsRotation(false);
             map->SetHeading(80.0);
             EXPECT_DOUBLE_EQ(map->View()->Heading(), 0.0);
         }},
        {"zooming out at the zoom-out limit is refused and keeps the tool tip",
         [](MapInstanceTest& t, MapInstance* map) {
             // Region 5 brings the map to the limit this row is about. Nothing clears the frames
             // after this, so the empty check below covers the region change and the tool tip as
             // well as the refused zoom.
             map->ShowRegion(5, true);
             map->ShowToolTip(true, "Harbour");
             const Rect before = t.Extent(map);
             EXPECT_EQ(map->Zoom(2.0, nullptr, 3, false), 0);
             EXPECT_TRUE(t.Tip(map)->Shown());
             EXPECT_EQ(t.Extent(map).left, before.left);
             EXPECT_TRUE(t.frames.empty());
         }},
        {"one step jumps to the target and hides the tool tip",
         [](MapInstanceTest& t, MapInstance* map) {
             map->ShowToolTip(true, "Harbour");
             const Rect before = t.Extent(map);
             // The factor scales the extent, so 0.5 zooms in to half the width and height. With
             // one step the single frame is already the target; the tolerance of 2 allows for
             // rounding to whole micro-degrees.
             EXPECT_EQ(map->Zoom(0.5, nullptr, 1, false), 1);
             ASSERT_EQ(t.frames.size(), 1u);
             EXPECT_NEAR(Width(t.frames[0]), Width(before) / 2, 2);
             EXPECT_NEAR(Height(t.frames[0]), Height(before) / 2, 2);
             EXPECT_FALSE(t.Tip(map)->Shown());
             EXPECT_TRUE(t.Tip(map)->Text().IsEmpty());
         }},
        {"three steps draw two frames between and restore the paused features",
         [](MapInstanceTest& t, MapInstance* map) {
             // A known set of flags goes in, 0x00800017 in all, so the last check can tell that
             // whatever the animation switched off has been switched on again.
             map->View()->SetDrawFlags(0x00800016 | 0x1);
             const Rect before = t.Extent(map);
             EXPECT_EQ(map->Zoom(2.0, nullptr, 3, false), 1);
             ASSERT_EQ(t.frames.size(), 3u);
             EXPECT_LT(Width(t.frames[0]), Width(t.frames[1]));
             EXPECT_NEAR(Width(t.frames[2]), Width(before) * 2, 2);
             EXPECT_EQ(map->View()->DrawFlags(), 0x00800016u | 0x1u);
         }},
        {"zooming about a point keeps the point where it was on the screen",
         [](MapInstanceTest&, MapInstance* map) {
             // The point is off the centre on purpose. The centre would stay put in a plain zoom
             // too, while a factor of 0.5 about the centre would double this point's distance from
             // it on the screen.
             const GeoPoint point = {kMonacoX + 1000, kMonacoY - 500};
             GeoPoint before = {0, 0}, after = {0, 0};
             map->View()->WorldToScreen(&point, &before, 1);
             map->Zoom(0.5, &point, 2, false);
             map->View()->WorldToScreen(&point, &after, 1);
             EXPECT_TRUE(maptest::Near(before, after, 1));
         }},
        {"the size message of kind 0 resizes to even sizes after the first",
         [](MapInstanceTest&, MapInstance* map) {
             RectPoint size = {0, 0};
             // The first message with a real size leaves the screen at 240 and only marks the
             // rotation as applied, so it takes a second message to see a resize.
             EXPECT_EQ(map->HandleMessage(win::kWmSize, 0, Point(101, 99), 0), 1);
             EXPECT_TRUE(map->RotationApplied());
             map->GetScreenSize(&size);
             EXPECT_EQ(size.x, 240) << "the first real size sets up the rotation only";
             // Odd sides go up to the next even number, 241 to 242, and even ones stay, as 320
             // does.
             EXPECT_EQ(map->HandleMessage(win::kWmSize, 0, Point(241, 320), 0), 1);
             map->GetScreenSize(&size);
             EXPECT_EQ(size.x, 242);
             EXPECT_EQ(size.y, 320);
             EXPECT_EQ(map->HandleMessage(win::kWmSize, 0, Point(0, 100), 0), 1);
             EXPECT_EQ(map->HandleMessage(win::kWmSize, 0, Point(-7, -9), 0), 1) << "no window to measure";
             map->GetScreenSize(&size);
             EXPECT_EQ(size.x, 242);
         }},
        {"zooming to a stop uses its minimum radius or one and a half of its nearest link",
         [](MapInstanceTest& t, MapInstance* map) {
             StopRecord stop;
             ResetStopRecord(&stop);
             stop.Longitude = kMonacoX;
             stop.Latitude = kMonacoY;
             stop.Address[0] = u'7';
             for (int i = 0; i < 4; ++i) {
                 stop.Grid[i] = 0x1234;
                 stop.Link[i] = 5;
             }
             const GeoPoint centre = {kMonacoX, kMonacoY};
             // The least of the four distances decides, wherever it stands in the array. 100 gives
             // 0.15, which is raised to the minimum of 0.5; 3000 gives 3000 * 1.5 / 1000 = 4.5.
             const struct {
                 int32_t distances[4];
                 float radius;
             } stops[] = {{{400, 100, 300, 200}, 0.5f}, {{3500, 3000, 5000, 4000}, 4.5f}};
             for (const auto& s : stops) {
                 for (int i = 0; i < 4; ++i)
                     stop.Distance[i] = s.distances[i];
                 EXPECT_EQ(map->ZoomToStop(&stop), 0);
                 const Rect zoomed = t.Extent(map);
                 map->SetCenter(&centre, s.radius);
                 EXPECT_EQ(Width(t.Extent(map)), Width(zoomed)) << s.radius;
             }
             EXPECT_EQ(map->ZoomToStop(nullptr), kMapErrorMissingArgument);
         }},
        {"a hit inside the hit drawer's box reports its kind and the world point",
         [](MapInstanceTest&, MapInstance* map) {
             MapHitInfo hit;
             GeoPoint world = {0, 0};
             EXPECT_EQ(map->HitTest(15, 15, maptest::kHitKind, &world, &hit), 1);
             EXPECT_EQ(hit.words[0], maptest::kHitKind);
             EXPECT_TRUE(maptest::Near(world, {kMonacoX, kMonacoY}, 4000));
             EXPECT_EQ(map->HitTest(100, 100, maptest::kHitKind, nullptr, &hit), 0);
             EXPECT_EQ(map->HitTest(15, 15, 1, nullptr, &hit), 0) << "another kind";
             EXPECT_EQ(map->HitTest(15, 15, maptest::kHitKind, &world, nullptr), 0);
         }},
        {"messages of another kind of window are refused; paint draws once",
         [](MapInstanceTest& t, MapInstance* map) {
             // The last argument is the kind of window, 0 for this map, so 3 is refused. Neither
             // this paint nor the erase may draw: the one frame counted below belongs to the paint
             // that follows them.
             EXPECT_EQ(map->HandleMessage(win::kWmPaint, 0, 0, 3), kMapErrorOtherWindow);
             EXPECT_EQ(map->HandleMessage(win::kWmEraseBackground, 0, 0, 0), 1);
             EXPECT_EQ(map->HandleMessage(win::kWmPaint, 0, 0, 0), 1);
             EXPECT_EQ(t.frames.size(), 1u);
             EXPECT_EQ(map->HandleMessage(0x7FFF, ~uintptr_t(0), -1, 0), 0);
         }},
        {"the animation message answers what the sprites still move",
         [](MapInstanceTest& t, MapInstance* map) {
             auto* sprite = static_cast<maptest::AnimatingSprite*>(map->View()->RootDrawer()->FindChild("Sprite"));
             sprite->steps = 1;
             EXPECT_EQ(MapControl_HandleMessage(*t.module, t.m_id, MapInstance::kMessageAnimate, 0, 0), 1);
             EXPECT_EQ(MapControl_HandleMessage(*t.module, t.m_id, MapInstance::kMessageAnimate, 0, 0), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MapInstance* map = Framed();
        // An ASSERT inside a row returns from its lambda only, so Done still runs and the map is
        // let go before the next row.
        c.run(*this, map);
        Done(map);
    }
}

TEST_F(MapInstanceTest, StepsFromTheSettingOfNoneAnimateNothing) {
    GetConfigStore()->SetInt("user\\Features", "ActiveZooms", 0);
    MapInstance* map = Framed();
    EXPECT_EQ(map->ZoomSteps(), 0);
    const Rect before = Extent(map);
    // -1 takes the step count from the setting, here 0. This call and the next differ just in the
    // last argument: with true nothing is drawn and the extent stays, with false the map jumps to
    // the target in one frame.
    EXPECT_EQ(map->Zoom(0.5, nullptr, -1, true), 1);
    EXPECT_TRUE(frames.empty());
    EXPECT_EQ(Extent(map).left, before.left) << "a 2D view centred on the point is left as it was";
    EXPECT_EQ(map->Zoom(0.5, nullptr, -1, false), 1);
    ASSERT_EQ(frames.size(), 1u) << "only the target";
    EXPECT_NEAR(Width(frames[0]), Width(before) / 2, 2);
    Done(map);
}

TEST_F(MapInstanceTest, WithoutAViewOrExtentTheOperationsAnswerTheirCodes) {
    MapInstance bare(sources);
    Rect r = {0, 0, 0, 0};
    GeoPoint p = {0, 0};
    RectPoint size = {0, 0};
    EXPECT_EQ(bare.GetExtent(&r, nullptr), kMapErrorNoView);
    EXPECT_EQ(bare.SetExtent(&r, nullptr), kMapErrorNoView);
    EXPECT_EQ(bare.GetCenter(&p), kMapErrorNoView);
    EXPECT_EQ(bare.SetCenter(&p, 1.0f), kMapErrorNoView);
    EXPECT_EQ(bare.SetHeading(10.0), kMapErrorNoView);
    EXPECT_EQ(bare.GetScreenSize(&size), kMapErrorNoView);
    // The argument is checked before the view: there is no view here either, yet the missing
    // argument is what is reported.
    EXPECT_EQ(bare.GetScreenSize(nullptr), kMapErrorMissingArgument);
    EXPECT_EQ(bare.ShowRegion(1, true), -1);
    EXPECT_EQ(bare.ShowToolTip(true, "x"), 0);

    MapView view;
    bare.SetView(&view);
    double heading = -1.0;
    EXPECT_EQ(bare.GetExtent(&r, &heading), kMapErrorNoExtent);
    // The rectangle is what needs an extent; asked for the heading alone, the same view answers 0.
    EXPECT_EQ(bare.GetExtent(nullptr, &heading), 0);
    EXPECT_EQ(bare.GetCenter(&p), kMapErrorNoExtent);
    EXPECT_EQ(bare.GetCenter(nullptr), 0);
    EXPECT_EQ(bare.SetCenter(nullptr, 1.0f), kMapErrorNoExtent);
    EXPECT_EQ(bare.SetCenter(&p, -1.0f), kMapErrorNoExtent);
    EXPECT_EQ(bare.SetExtent(nullptr, nullptr), kMapErrorMissingArgument);
    // The view is declared after the instance and so is destroyed first. Taking it out here keeps
    // the instance from holding a pointer to a dead view when its own destructor runs.
    bare.SetView(nullptr);
}

TEST_F(MapInstanceTest, RegionPresetsAreOrderedRectangles) {
    // Corners are in micro-degrees, 180000000 being 180 degrees. Types 0 and 7, on either side of
    // the regions 1 to 6, both give the same world-wide band; -1 brings no rectangle of its own
    // and only puts the given one in order.
    const struct {
        int32_t type;
        Rect expected;
    } cases[] = {
        {1, {-27197440, -50000000, 58000000, 41000000}},   {2, {24000000, -15000000, 155000000, 35000000}},
        {3, {-18129820, 27546273, 120000000, 72298419}},   {4, {-175934199, 11917140, -10000000, 79110478}},
        {5, {110000000, -50000000, 180000000, -9000000}},  {6, {-95000000, -75000000, -25000000, 25000000}},
        {0, {-180000000, -80000000, 180000000, 80000000}}, {7, {-180000000, -80000000, 180000000, 80000000}},
        {-1, {-5, -6, 10, 20}},
    };
    for (const auto& c : cases) {
        // Reversed in both directions and set anew for each row: with -1 the left and right swap
        // to -5 and 10, the top and bottom to -6 and 20.
        Rect r = {10, 20, -5, -6};
        EXPECT_EQ(MapInstance::GetRegionPreset(c.type, &r), 1);
        EXPECT_EQ(r.left, c.expected.left) << c.type;
        EXPECT_EQ(r.top, c.expected.top) << c.type;
        EXPECT_EQ(r.right, c.expected.right) << c.type;
        EXPECT_EQ(r.bottom, c.expected.bottom) << c.type;
    }
}

TEST_F(MapInstanceTest, MakingTheViewAppliesTheTrailAndDistanceSettingsAndTheRegion) {
    Drawer("Route", 4);
    Drawer("Trail", 5);
    // The first and last rows show that units 1 and 2 both count as kilometres. The second has
    // units 1 as well but neither trail nor trip, and expects no kilometres. The third has a trip
    // with units and trail at 0, so a trip alone turns nothing on.
    const struct {
        int32_t units, trail;
        bool trip, kilometres, trailShown;
    } cases[] = {
        {1, 1, true, true, true}, {1, 0, false, false, false}, {0, 0, true, false, false}, {2, 1, true, true, true}};
    for (const auto& c : cases) {
        GetConfigStore()->SetInt("user\\User Settings", "DistUnits", c.units);
        GetConfigStore()->SetInt("user\\User Settings", "DisplayBreadcrumbTrail", c.trail);
        // The two lambdas have different types; the unary plus turns each into a plain function
        // pointer, which gives both arms of the conditional one type.
        sources.hasCurrentTrip = c.trip ? +[] { return 1; } : +[] { return 0; };
        sources.regionType = 4;
        const int id = Create();
        MapInstance* map = MapControl_Acquire(*module, id);
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(map->UsesKilometres(), c.kilometres) << c.units;
        EXPECT_EQ(map->View()->RootDrawer()->FindChild("Trail")->IsVisible(), c.trailShown) << c.trail;
        // This is the left edge of region preset 4, which shows that the region type handed in
        // sets the map's limits.
        EXPECT_EQ(map->WorldLimits().left, -175934199);
        map->Release();
        EXPECT_EQ(MapControl_Destroy(*module, id), 0);
    }
}

} // namespace
