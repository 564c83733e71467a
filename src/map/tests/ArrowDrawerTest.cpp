// The manoeuvre arrow over trips and manoeuvre lists written by hand, in a drawer tree of a route drawer
// and an arrow drawer on a view with surfaces of the test display; and the arrow's map functions over a
// Map module of the test's own.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "MapInstanceTestSupport.h"
#include "dqorutil/CHeap.h"
#include "grfxengine/DisplaySurface.h"
#include "grfxengine/StyleSheet.h"
#include "map/ArrowDrawer.h"
#include "map/MapContext.h"
#include "map/MapView.h"
#include "map/RouteDrawer.h"
#include "map/tests/MapViewTestSupport.h"
#include "testsupport/drawing/TestDisplayContext.h"
#include "tools/stylesheet/StyleSheetText.h"
#include "trip/CTrip.h"
#include "trip/directions/Maneuver.h"
#include "trip/directions/ManeuverList.h"
#include "trip/route/RouteLeg.h"

namespace {

using maptest::kMonacoX;
using maptest::kMonacoY;

testsupport::TestDisplayContext& Display() {
    // Made at the first surface and kept until the program ends, so it outlives the surfaces of
    // each fixture.
    static testsupport::TestDisplayContext display;
    return display;
}

StopRecord StopAt(int32_t x, int32_t y) {
    StopRecord s;
    ResetStopRecord(&s);
    s.Longitude = x;
    s.Latitude = y;
    return s;
}

// One routed leg due east along Monaco's latitude: points `step` micro-degrees apart from x0, a segment
// every `perSegment` points.
std::unique_ptr<CTrip> StraightTrip(int32_t id, int32_t points, int32_t step, int32_t perSegment) {
    auto trip = std::make_unique<CTrip>(id);
    // Puts the middle point on kMonacoX, the centre of the view: point 50 of 101, or point 1 of 3.
    const int32_t x0 = kMonacoX - points / 2 * step;
    trip->AppendStop(StopAt(x0, kMonacoY));
    trip->AppendStop(StopAt(x0 + (points - 1) * step, kMonacoY));
    RouteLeg* leg = HeapNew<RouteLeg>(nullptr, nullptr);
    for (int32_t i = 0; i < points; ++i) leg->shapePoints.Append(RoutePoint{x0 + i * step, kMonacoY});
    // A segment starts at every perSegment-th point except the last point, which only ends one.
    // 101 points by 10 give ten segments starting at 0 to 90; 3 points by 1 give two, at 0 and 1.
    for (int32_t s = 0; s * perSegment < points - 1; ++s) {
        RouteSegment seg{};
        seg.shapeIndex = uint16_t(s * perSegment);
        seg.roadClass = 6;
        seg.link = uint16_t(s);
        leg->AppendSegment(seg, false);
    }
    leg->shapeRebuildIndex = RouteLeg::kShapeCurrent;
    trip->SetLeg(0, leg);
    trip->SetRouted(true);
    return trip;
}

// Manoeuvres over segment ranges of leg 0, their reference points at the ends of the ranges.
void AddManeuvers(ManeuverList& list, CTrip& trip, const std::vector<std::pair<int16_t, int16_t>>& ranges,
                  int16_t leg = 0) {
    // Points and segments are taken from leg 0 whatever leg says; leg goes only into legIndex,
    // which lets a test name a leg the trip does not have. The ranges are not checked and must lie
    // within leg 0's segments.
    RouteLeg* routeLeg = trip.GetLeg(0);
    const RoutePoint* points = nullptr;
    const uint32_t n = routeLeg->GetShapePoints(&points, RouteLeg::kShapePoints);
    for (const auto& [first, last] : ranges) {
        Maneuver* m = HeapNew<Maneuver>();
        m->legIndex = leg;
        m->firstSegment = first;
        m->lastSegment = last;
        const RouteSegment* segs = nullptr;
        const uint32_t count = routeLeg->GetSegments(&segs);
        const uint32_t a = segs[first].shapeIndex;
        // A manoeuvre ends where the segment after its range starts, or at the last shape point if
        // there is none. For the ten-segment trip, {0, 3} runs from point 0 to 40, {4, 5} from 40
        // to 60 and {6, 9} from 60 to 100.
        const uint32_t b = uint32_t(last) + 1 < count ? segs[last + 1].shapeIndex : n - 1;
        m->startPoint = points[a];
        m->startNext = points[std::min(a + 1, n - 1)];
        m->endPoint = points[b];
        m->endPrevious = points[b > 0 ? b - 1 : 0];
        list.Append(m);
    }
}

// Finds trips in the fixture's map, so that no trip store is needed. The map must be set before
// the first lookup, since the pointer is not checked.
class HeldRoutes : public RouteDrawer {
public:
    std::map<int32_t, CTrip*>* trips = nullptr;
    CTrip* FindTrip(int32_t id) override {
        auto it = trips->find(id);
        return it == trips->end() ? nullptr : it->second;
    }
};

// Takes trips and manoeuvre lists from the fixture. Lengths are left unscaled and the stretch is a
// plain switch, so the pixel limits of 12 and 18 hold on whatever display runs the tests.
class TestArrows : public ArrowDrawer {
public:
    std::map<int32_t, CTrip*>* trips = nullptr;
    std::map<int32_t, ManeuverList*> lists;
    bool stretched = false;
    CTrip* FindTrip(int32_t id) override {
        auto it = trips->find(id);
        return it == trips->end() ? nullptr : it->second;
    }
    ManeuverList* Maneuvers(CTrip& trip) override {
        auto it = lists.find(trip.Id());
        return it == lists.end() ? nullptr : it->second;
    }
    int32_t ScalePixels(int32_t length) override { return length; }
    bool StretchedDisplay() override { return stretched; }
};

template <class T> T* Child(MapDrawer* root, const char* name) {
    T* d = HeapNew<T>();
    // Held during AddChild and let go afterwards, which leaves the tree as the owner. The pointer
    // returned carries no reference and lasts only as long as root keeps the child.
    d->AddRef();
    d->SetName(name);
    EXPECT_GE(root->AddChild(d), 0);
    d->Release();
    return d;
}

// The usual course of a test: Show registers a trip with both drawers, AddManeuver lists what is
// wanted, and DrawFrame paints and counts. Frame changes scale or pitch in between and replaces
// the context, so a context pointer must not be kept across it.
class ArrowDrawerTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string bytes, error;
        ASSERT_TRUE(stylesheet::Compile("Default lineWidth=1 lineKind=1 lineColour=0x808080 alpha=255\n"
                                        "Route lineWidth=6 lineKind=1 lineColour=0xC00000 fillColour=0xC00000 fillKind=1 alpha=255\n"
                                        "ArrowOuter lineWidth=2 lineKind=1 lineColour=0x202020 fillColour=0xE0E0E0 fillKind=1 alpha=255\n"
                                        "ArrowInner lineWidth=1 lineKind=1 lineColour=0x2080D0 fillColour=0x3090E0 fillKind=1 alpha=255\n",
                                        &bytes, &error))
            << error;
        table = StyleTable::FromBytes("arrow", reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), StyleScaling{});
        index = StyleIndex::Create(*table);
        MapDrawSources s;
        // The view passes this pointer back to the callbacks; GlobalStyle casts it to the fixture
        // to reach the style table and index.
        s.ctx = this;
        s.makeSurface = &MakeSurface;
        s.globalStyle = &GlobalStyle;
        s.lockLinks = [](void*, bool) {};
        view.SetDrawSources(s);
        view.LoadConfig("user\\NoSuchMap");
        route = Child<HeldRoutes>(view.RootDrawer(), RouteDrawer::kName);
        arrows = Child<TestArrows>(view.RootDrawer(), ArrowDrawer::kName);
        route->trips = &trips;
        arrows->trips = &trips;
        route->SetView(&view);
        arrows->SetView(&view);
        // Smoothing is off so that an arrow's points can be checked one by one; the pitch test
        // expects exactly three.
        route->SetSmoothing(false);
        arrows->SetSmoothing(false);
        // Comes last because Frame loads the styles of both drawers and so needs them in place.
        Frame(20000);
    }
    void TearDown() override {
        if (context) view.ReleaseContext(context);
    }
    ~ArrowDrawerTest() override {
        // Either pointer can still be null here, as a failed assertion in SetUp returns before
        // they are made.
        if (index) index->Release();
        if (table) table->Release();
    }
    void Frame(int32_t width, double pitch = 0) {
        // The old context goes back before the view is resized and its surfaces are made anew.
        if (context) view.ReleaseContext(context);
        // The width is in micro-degrees over 320 pixels: 20000 gives 62.5 a pixel. An arrow of 150
        // m is about 1860 micro-degrees here, so it is some 30 pixels long at 20000, 15 at 40000
        // and 1.5 at 400000.
        maptest::Frame(view, 320, 240, kMonacoX, kMonacoY, width, width * 3 / 4);
        // Set on each call, so a Frame without a pitch makes the view flat again.
        view.SetPerspective(pitch);
        view.EnsureSurfaces();
        context = view.GetContext();
        ASSERT_NE(context, nullptr);
        route->LoadStyles();
        arrows->LoadStyles();
    }
    static Surface* MakeSurface(void*, int32_t w, int32_t h) {
        Surface* s = DisplaySurface565::New(Display().Context());
        if (s && w > 0 && h > 0) s->Create(0, w, h);
        return s;
    }
    static void GlobalStyle(void* ctx, StyleTable** t, StyleIndex** i) {
        auto* self = static_cast<ArrowDrawerTest*>(ctx);
        *t = self->table;
        *i = self->index;
    }
    // The trip held by the route drawer, shown by the arrow drawer with its manoeuvres.
    CTrip* Show(std::unique_ptr<CTrip> trip, const std::vector<std::pair<int16_t, int16_t>>& ranges, int16_t leg = 0) {
        // Taken before the unique_ptr is moved into owned; the trip itself stays where it is, so
        // the pointer remains good in both drawers' lookups.
        CTrip* t = trip.get();
        trips[t->Id()] = t;
        lists.push_back(std::make_unique<ManeuverList>(t));
        AddManeuvers(*lists.back(), *t, ranges, leg);
        arrows->lists[t->Id()] = lists.back().get();
        owned.push_back(std::move(trip));
        EXPECT_EQ(route->AddTripRoute(t->Id(), nullptr), 0);
        // Changing the trip empties the arrow list, so manoeuvres are added after Show.
        arrows->SetTrip(t->Id());
        return t;
    }
    // One frame: the route (for its width), then the arrows.
    uint32_t DrawFrame() {
        route->Draw(context);
        arrows->PrepareDraw(context);
        arrows->Draw(context);
        // The arrows painted in this frame, not those listed: a listed manoeuvre may well draw
        // nothing.
        return arrows->ArrowsDrawn();
    }
    // Metres from the manoeuvre point to each end of the last arrow.
    static double Metres(GeoPoint a, RoutePoint b) {
        // A distance without direction, equal for a point to the west or the east, so the tests
        // compare x as well to tell the sides apart.
        return GeoOffset(a, GeoPoint{b.x, b.y}, kGeoUnitMetres);
    }

    StyleTable* table = nullptr;
    StyleIndex* index = nullptr;
    MapView view{MapViewSettings{}};
    MapContext* context = nullptr;
    HeldRoutes* route = nullptr;
    TestArrows* arrows = nullptr;
    // Lent pointers by trip id, read by both drawers; owned keeps the trips alive.
    std::map<int32_t, CTrip*> trips;
    std::vector<std::unique_ptr<ManeuverList>> lists;
    std::vector<std::unique_ptr<CTrip>> owned;
};

TEST_F(ArrowDrawerTest, ManeuversAreListedOnceAndATripChangeClearsThem) {
    // No trip with this id is registered: listing manoeuvres works on numbers alone, and a trip is
    // needed only for drawing.
    arrows->SetTrip(4);
    arrows->AddManeuver(2, false);
    arrows->AddManeuver(5, true);
    // The flag is tried in both orders: 2 gets it with the second call, 5 has it from the first
    // and must not lose it.
    arrows->AddManeuver(2, true);
    arrows->AddManeuver(5, false);
    ASSERT_EQ(arrows->ArrowCount(), 2u);
    EXPECT_EQ(arrows->Arrows()[0].maneuver, 2);
    EXPECT_EQ(arrows->Arrows()[0].continueFlag, 1);
    EXPECT_EQ(arrows->Arrows()[1].continueFlag, 1) << "either call's flag stays";
    arrows->SetTrip(4);
    EXPECT_EQ(arrows->ArrowCount(), 2u) << "the same trip keeps them";
    arrows->SetTrip(7);
    EXPECT_EQ(arrows->ArrowCount(), 0u);
    EXPECT_EQ(arrows->TripId(), 7);
}

// 101 points 100 micro-degrees apart (about 8 m), a segment every 10; manoeuvres over segments 0-3,
// 4-5 and 6-9. The arrow of manoeuvre 0 reaches 75 m back from its end and 75 m on into the next; with
// the continue flag it runs through manoeuvre 1 and 75 m into manoeuvre 2.
TEST_F(ArrowDrawerTest, TheArrowReachesItsLengthOnEachSideAlongTheRoute) {
    CTrip* trip = Show(StraightTrip(1, 101, 100, 10), {{0, 3}, {4, 5}, {6, 9}});
    const RoutePoint* p = nullptr;
    trip->GetLeg(0)->GetShapePoints(&p, RouteLeg::kShapePoints);
    struct Case {
        bool through;
        // Point 40 is the end of manoeuvre 0 and point 60 that of manoeuvre 1, the one run through
        // with the flag.
        int32_t endPoint; // the shape point the far end is measured from
        double endMetres;
    } cases[] = {{false, 40, 75.0}, {true, 60, 75.0}};
    for (const Case& c : cases) {
        // A listed manoeuvre keeps its continue flag, so each case starts from an empty list.
        arrows->ClearArrows();
        arrows->AddManeuver(0, c.through);
        ASSERT_EQ(DrawFrame(), 1u) << c.through;
        const CDynArray<GeoPoint>& arrow = arrows->LastArrow();
        ASSERT_GE(arrow.Count(), 2u);
        // 75 m is a little over nine steps of about 8 m, so the start falls between points 30 and
        // 31. An arrow cut at a whole point would be off by more than the 1 m allowed. The flag
        // moves only the far end.
        EXPECT_NEAR(Metres(arrow[0], p[40]), 75.0, 1.0) << c.through;
        EXPECT_LT(arrow[0].x, p[40].x);
        const GeoPoint end = arrow[arrow.Count() - 1];
        EXPECT_NEAR(Metres(end, p[c.endPoint]), c.endMetres, 1.0) << c.through;
        EXPECT_GT(end.x, p[c.endPoint].x);
    }
}

TEST_F(ArrowDrawerTest, WhatDrawsNoArrow) {
    Show(StraightTrip(1, 101, 100, 10), {{0, 3}, {4, 5}, {6, 9}});
    arrows->AddManeuver(2, false);
    EXPECT_EQ(DrawFrame(), 0u) << "the last manoeuvre has nothing to turn into";
    arrows->AddManeuver(17, false);
    EXPECT_EQ(DrawFrame(), 0u) << "past the list";
    // The list is not cleared by the test, so this also shows that the two useless entries before
    // it do not keep a good one from being drawn.
    arrows->AddManeuver(0, false);
    EXPECT_EQ(DrawFrame(), 1u);
    // Far out the 150 m are a few pixels: no arrow, and none up to 18 px on a stretched display.
    Frame(400000);
    EXPECT_EQ(DrawFrame(), 0u);
    view.SetDrawFlags(view.DrawFlags() & ~ArrowDrawer::kFeatureBit);
    // Back to the scale that drew an arrow, so that the zero comes from the feature bit and not
    // from the arrow's size.
    Frame(20000);
    EXPECT_EQ(DrawFrame(), 0u) << "the view shows no arrows";
    // Switched on again to leave the marker option as the one thing that can stop the arrow. That
    // option belongs to the route drawer, and the arrows follow it.
    view.SetDrawFlags(view.DrawFlags() | ArrowDrawer::kFeatureBit);
    TripRouteOptions quiet;
    quiet.showMarkers = 0;
    ASSERT_EQ(route->UpdateTripRoute(1, &quiet), 0);
    EXPECT_EQ(DrawFrame(), 0u) << "the route shows no markers";
}

TEST_F(ArrowDrawerTest, AManeuverOnAMissingLegClearsTheArrows) {
    // The trip has only leg 0, while these manoeuvres name leg 3. One draw is enough to drop both
    // entries.
    Show(StraightTrip(1, 101, 100, 10), {{0, 3}, {4, 5}, {6, 9}}, 3);
    arrows->AddManeuver(0, false);
    arrows->AddManeuver(1, false);
    EXPECT_EQ(DrawFrame(), 0u);
    EXPECT_EQ(arrows->ArrowCount(), 0u);
}

TEST_F(ArrowDrawerTest, TheDisplaysStretchRaisesTheShortestArrow) {
    Show(StraightTrip(1, 101, 100, 10), {{0, 3}, {4, 5}, {6, 9}});
    arrows->AddManeuver(0, false);
    // About 150 m at some 15 px: drawn above the plain limit of 12, not above 18.
    Frame(40000);
    ASSERT_EQ(DrawFrame(), 1u);
    EXPECT_GT(arrows->ScreenLength(arrows->LastArrow()), 12);
    EXPECT_LE(arrows->ScreenLength(arrows->LastArrow()), 18);
    EXPECT_EQ(arrows->MinPixelLength(), 12);
    // A second drawer outside the tree, so trips, lists, view and styles are set by hand as SetUp
    // and Show do for the first. It draws the same arrow in the same context; only the stretch
    // differs, and 15 pixels lie between the limits of 12 and 18.
    auto stretched = std::make_unique<TestArrows>();
    stretched->trips = &trips;
    stretched->lists = arrows->lists;
    stretched->stretched = true;
    stretched->SetView(&view);
    stretched->SetSmoothing(false);
    stretched->SetTrip(1);
    stretched->AddManeuver(0, false);
    stretched->LoadStyles();
    stretched->PrepareDraw(context);
    stretched->Draw(context);
    EXPECT_EQ(stretched->MinPixelLength(), 18);
    EXPECT_EQ(stretched->ArrowsDrawn(), 0u);
    // Detached while the view still exists, before the drawer is destroyed at the end of the test.
    stretched->SetView(nullptr);
}

// Two stretches of about 120 m: the arrow is cut to 75 m on each side; pitched, its last stretch to
// 30 m, unless the next manoeuvre's direction code is 2.
TEST_F(ArrowDrawerTest, PitchedTheLastStretchIsCut) {
    // Three points 1500 micro-degrees apart with two manoeuvres meeting at p[1]. Each side is
    // longer than 75 m, so the arrow is just its start, p[1] and its end.
    CTrip* trip = Show(StraightTrip(1, 3, 1500, 1), {{0, 0}, {1, 1}});
    const RoutePoint* p = nullptr;
    trip->GetLeg(0)->GetShapePoints(&p, RouteLeg::kShapePoints);
    arrows->AddManeuver(0, false);
    struct Case {
        double pitch;
        uint8_t direction;
        double metres;
    } cases[] = {{0, 0, 75}, {50, 0, 30}, {50, 2, 75}, {50, 0x12, 75}};
    for (const Case& c : cases) {
        // Set on the manoeuvre that follows the listed one, since the arrow's last stretch runs
        // into it.
        lists.back()->Get(1)->direction = c.direction;
        Frame(20000, c.pitch);
        ASSERT_EQ(DrawFrame(), 1u) << c.pitch;
        const CDynArray<GeoPoint>& arrow = arrows->LastArrow();
        ASSERT_EQ(arrow.Count(), 3u);
        // The pitch shortens only the stretch after the manoeuvre point; the one before it stays
        // at 75 m in each case.
        EXPECT_NEAR(Metres(arrow[0], p[1]), 75.0, 1.0);
        EXPECT_NEAR(Metres(arrow[2], p[1]), c.metres, 1.0) << c.pitch << " direction " << int(c.direction);
    }
}

// The map functions over maps of a module of the test's own: one with an arrow drawer, one without.
class ArrowsOfAMap : public maptest::MapInstanceFixture {
protected:
    static MapDrawer* Make(void* ctx, const char* type, const char* section) {
        // The arrow and route drawers are the real ones; other types fall through to the support
        // code's test drawer. The type may be null, so it is tested before the string is built.
        if (type && std::string(type) == ArrowDrawer::kName) return maptest::Held<ArrowDrawer>();
        if (type && std::string(type) == RouteDrawer::kName) return maptest::Held<RouteDrawer>();
        return maptest::MakeTestDrawer(ctx, type, section);
    }
};

TEST_F(ArrowsOfAMap, TheFunctionsFindTheDrawerByName) {
    sources.draw.makeDrawer = &Make;
    Drawer("Plain", 1);
    // Map 1 is created before the arrow and route drawers are configured and so has neither; map 2
    // has both.
    ASSERT_EQ(Create(), 1);
    Drawer("Arrow", 2);
    Drawer("Route", 3);
    ASSERT_EQ(Create(), 2);

    EXPECT_EQ(MapControl_GetArrowLength(*module, 2), ArrowDrawer::kDefaultLengthMetres);
    // The getters answer 0 where the drawer is missing, so a count of 0 does not tell an empty
    // list from a map without arrows. SetArrowTrip does tell them apart, with one error for a
    // missing drawer and another for an unknown map.
    EXPECT_EQ(MapControl_GetArrowLength(*module, 1), 0);
    EXPECT_EQ(MapControl_GetArrowCount(*module, 1), 0);
    EXPECT_EQ(MapControl_SetArrowTrip(*module, 1, 3), kMapErrorNotFound);
    EXPECT_EQ(MapControl_SetArrowTrip(*module, 9, 3), kMapErrorNoSuchMap);
    EXPECT_EQ(MapControl_SetArrowTrip(*module, 2, 3), 0);
    EXPECT_EQ(MapControl_AddArrowManeuver(*module, 2, 4, false), 0);
    // The same manoeuvre again with another flag succeeds but adds no entry, hence the count of 1
    // below.
    EXPECT_EQ(MapControl_AddArrowManeuver(*module, 2, 4, true), 0);
    EXPECT_EQ(MapControl_GetArrowCount(*module, 2), 1);

    // The route functions do nothing where the drawer is missing; showing a drawer answers its lookup.
    EXPECT_EQ(MapControl_AddTripRoute(*module, 1, 5, nullptr), 0);
    EXPECT_EQ(MapControl_RemoveTripRoute(*module, 1, 5), 0);
    EXPECT_EQ(MapControl_ShowDrawer(*module, 2, ArrowDrawer::kName, false), 0);
    MapDrawer* arrow = nullptr;
    ASSERT_EQ(MapControl_GetDrawer(*module, 2, ArrowDrawer::kName, &arrow), 0);
    // Asks the drawer itself, as the 0 from ShowDrawer only says that it was found.
    EXPECT_FALSE(arrow->IsVisible());
    EXPECT_EQ(MapControl_ShowDrawer(*module, 1, ArrowDrawer::kName, true), kMapErrorNotFound);
    EXPECT_EQ(MapControl_Destroy(*module, 1), 0);
    EXPECT_EQ(MapControl_Destroy(*module, 2), 0);
}

} // namespace
