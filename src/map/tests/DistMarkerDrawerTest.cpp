// Distance marks over trips and maneuver lists written by hand, in a drawer tree of a route drawer and
// the marks drawer on a view with surfaces of the test display; the marks' shapes are recorded.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dqorutil/CHeap.h"
#include "grfxengine/DisplaySurface.h"
#include "grfxengine/StyleSheet.h"
#include "map/DistMarkerDrawer.h"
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

constexpr int32_t kStep = 100; // micro-degrees between shape points, about 8 m

// One routed leg due east: `points` shape points from x0, a segment every `perSegment` points, each
// segment's link `linkLength` thousandths of a mile, driven whole.
std::unique_ptr<CTrip> StraightTrip(int32_t id, int32_t points, int32_t perSegment, uint32_t linkLength) {
    auto trip = std::make_unique<CTrip>(id);
    const int32_t x0 = kMonacoX - points / 2 * kStep;
    trip->AppendStop(StopAt(x0, kMonacoY));
    trip->AppendStop(StopAt(x0 + (points - 1) * kStep, kMonacoY));
    RouteLeg* leg = HeapNew<RouteLeg>(nullptr, nullptr);
    for (int32_t i = 0; i < points; ++i)
        leg->shapePoints.Append(RoutePoint{x0 + i * kStep, kMonacoY});
    for (int32_t s = 0; s * perSegment < points - 1; ++s) {
        RouteSegment seg{};
        seg.shapeIndex = uint16_t(s * perSegment);
        seg.roadClass = 6;
        seg.gridId = 77;
        seg.link = uint16_t(100 + s);
        seg.linkLength = linkLength;
        seg.entryPosition = 0;
        seg.exitPosition = 10000;
        leg->AppendSegment(seg, false);
    }
    leg->shapeRebuildIndex = RouteLeg::kShapeCurrent;
    trip->SetLeg(0, leg);
    trip->SetRouted(true);
    return trip;
}

class HeldRoutes : public RouteDrawer {
public:
    std::map<int32_t, CTrip*>* trips = nullptr;
    CTrip* FindTrip(int32_t id) override {
        auto it = trips->find(id);
        return it == trips->end() ? nullptr : it->second;
    }
};

class TestMarks : public DistMarkerDrawer {
public:
    std::map<int32_t, CTrip*>* trips = nullptr;
    std::map<int32_t, ManeuverList*> lists;
    int32_t unit = 0, detail = 9, sky = 0;
    std::vector<GeoPoint> flat, tilted;
    std::vector<int32_t> radii;

protected:
    CTrip* FindTrip(int32_t id) override {
        auto it = trips->find(id);
        return it == trips->end() ? nullptr : it->second;
    }
    ManeuverList* Maneuvers(CTrip& trip) override {
        auto it = lists.find(trip.Id());
        return it == lists.end() ? nullptr : it->second;
    }
    int32_t DisplayUnit() override { return unit; }
    int32_t DetailLevel() override { return detail; }
    int32_t ScalePixels(int32_t length) override { return length; }
    int32_t MeasureSkyHeight() override { return sky; }
    void DrawFlatMark(MapContext*, GeoPoint screen, int32_t r) override {
        flat.push_back(screen);
        radii.push_back(r);
    }
    void DrawTiltedMark(MapContext*, GeoPoint world, int32_t radius, int32_t) override {
        tilted.push_back(world);
        radii.push_back(radius);
    }
};

template <class T> T* Child(MapDrawer* root, const char* name) {
    T* d = HeapNew<T>();
    d->AddRef();
    d->SetName(name);
    EXPECT_GE(root->AddChild(d), 0);
    d->Release();
    return d;
}

class DistMarkerDrawerTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string bytes, error;
        ASSERT_TRUE(
            stylesheet::Compile("Default lineWidth=1 lineKind=1 lineColour=0x808080 alpha=255\n"
                                "Route lineWidth=6 lineKind=1 lineColour=0xC00000 alpha=255\n"
                                "DistMarker lineWidth=1 lineKind=1 lineColour=0x202020 fillColour=0xFFFFFF "
                                "fillKind=1 alpha=255\n",
                                &bytes, &error))
            << error;
        table = StyleTable::FromBytes("marks", reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                      StyleScaling{});
        index = StyleIndex::Create(*table);
        MapDrawSources s;
        s.ctx = this;
        s.makeSurface = &MakeSurface;
        s.globalStyle = &GlobalStyle;
        s.lockLinks = [](void*, bool) {};
        view.SetDrawSources(s);
        view.LoadConfig("user\\NoSuchMap");
        route = Child<HeldRoutes>(view.RootDrawer(), RouteDrawer::kName);
        marks = Child<TestMarks>(view.RootDrawer(), DistMarkerDrawer::kName);
        route->trips = &trips;
        marks->trips = &trips;
        route->SetView(&view);
        marks->SetView(&view);
        route->SetSmoothing(false);
        marks->SetSmoothing(false);
        marks->SetWidthAdjustments(48, 1);
        Frame(40000);
    }
    void TearDown() override {
        if (context) view.ReleaseContext(context);
    }
    ~DistMarkerDrawerTest() override {
        if (index) index->Release();
        if (table) table->Release();
    }
    void Frame(int32_t width, double pitch = 0) {
        if (context) view.ReleaseContext(context);
        maptest::Frame(view, 320, 240, kMonacoX, kMonacoY, width, width * 3 / 4);
        view.SetPerspective(pitch);
        view.EnsureSurfaces();
        context = view.GetContext();
        ASSERT_NE(context, nullptr);
        context->UpdateWorldBounds(nullptr);
        marks->LoadStyles();
    }
    static Surface* MakeSurface(void*, int32_t w, int32_t h) {
        Surface* s = DisplaySurface565::New(Display().Context());
        if (s && w > 0 && h > 0) s->Create(0, w, h);
        return s;
    }
    static void GlobalStyle(void* ctx, StyleTable** t, StyleIndex** i) {
        auto* self = static_cast<DistMarkerDrawerTest*>(ctx);
        *t = self->table;
        *i = self->index;
    }
    // The trip held by the route drawer, with one maneuver per segment range and the distances given.
    CTrip* Show(std::unique_ptr<CTrip> trip, const std::vector<std::pair<int16_t, int16_t>>& ranges,
                const std::vector<int32_t>& distances, uint8_t showMarkers = 1) {
        CTrip* t = trip.get();
        trips[t->Id()] = t;
        lists.push_back(std::make_unique<ManeuverList>(t));
        RouteLeg* leg = t->GetLeg(0);
        const RoutePoint* points = nullptr;
        const uint32_t n = leg->GetShapePoints(&points, RouteLeg::kShapePoints);
        const RouteSegment* segs = nullptr;
        const uint32_t count = leg->GetSegments(&segs);
        for (size_t i = 0; i < ranges.size(); ++i) {
            Maneuver* m = HeapNew<Maneuver>();
            m->legIndex = 0;
            m->firstSegment = ranges[i].first;
            m->lastSegment = ranges[i].second;
            m->distance = distances[i];
            const uint32_t a = segs[ranges[i].first].shapeIndex;
            const uint32_t b =
                uint32_t(ranges[i].second) + 1 < count ? segs[ranges[i].second + 1].shapeIndex : n - 1;
            m->bounds[0] = points[a].x;
            m->bounds[1] = points[a].y;
            m->bounds[2] = points[b].x;
            m->bounds[3] = points[b].y;
            lists.back()->Append(m);
        }
        marks->lists[t->Id()] = lists.back().get();
        owned.push_back(std::move(trip));
        TripRouteOptions options;
        options.showMarkers = showMarkers;
        EXPECT_EQ(route->AddTripRoute(t->Id(), &options), 0);
        return t;
    }
    uint32_t DrawFrame() {
        marks->flat.clear();
        marks->tilted.clear();
        marks->radii.clear();
        route->NoteLineWidth(10);
        marks->BeginDraw();
        marks->Draw(context);
        return marks->MarksDrawn();
    }
    // The marks' distances from the leg's first point, micro-degrees of longitude.
    std::vector<int32_t> Offsets(const CTrip& trip) const {
        std::vector<int32_t> out;
        for (uint32_t i = 0; i < marks->Marks().Count(); ++i)
            out.push_back(marks->Marks()[i].x - trip.GetLeg(0)->shapePoints[0].x);
        return out;
    }

    StyleTable* table = nullptr;
    StyleIndex* index = nullptr;
    MapView view{MapViewSettings{}};
    MapContext* context = nullptr;
    HeldRoutes* route = nullptr;
    TestMarks* marks = nullptr;
    std::map<int32_t, CTrip*> trips;
    std::vector<std::unique_ptr<ManeuverList>> lists;
    std::vector<std::unique_ptr<CTrip>> owned;
};

// Each piece of the fixture's leg (100 micro-degrees of longitude at Monaco) measures 4.86 thousandths
// of a mile and 7.82 of a kilometre, which the walk rounds to 5 and 8; the legs' distances are whole
// numbers of pieces, so that the marks fall at known points: the mark of n still to go lies
// (D - n) / J pieces from the start.
TEST_F(DistMarkerDrawerTest, PiecesOfTheFixture) {
    const GeoPoint a{kMonacoX, kMonacoY}, b{kMonacoX + kStep, kMonacoY};
    EXPECT_EQ(std::lround(GeoOffset(a, b, kGeoUnitMiles) * 1000), 5);
    EXPECT_EQ(std::lround(GeoOffset(a, b, kGeoUnitKilometres) * 1000), 8);
}

// 0.24 mi to go: the coarse step (0.25) of detail level 7 has no mark below it; level 9 counts down
// by 0.1 and marks 0.2 and 0.1 before the end (never 0, the stop itself).
TEST_F(DistMarkerDrawerTest, MarksCountDownToTheEndOfTheLegByTheLevelsStep) {
    CTrip* trip = Show(StraightTrip(1, 49, 48, 240), {{0, 0}}, {240});
    marks->detail = 7;
    EXPECT_EQ(DrawFrame(), 0u);
    marks->detail = 9;
    ASSERT_EQ(DrawFrame(), 2u);
    EXPECT_EQ(Offsets(*trip), (std::vector<int32_t>{800, 2800})) << "8 and 28 pieces on";
}

TEST_F(DistMarkerDrawerTest, KilometresMeasureTheLegInKilometres) {
    marks->unit = 1;
    CTrip* trip = Show(StraightTrip(1, 41, 40, 211), {{0, 0}}, {320});
    ASSERT_EQ(DrawFrame(), 3u);
    EXPECT_EQ(Offsets(*trip), (std::vector<int32_t>{250, 1500, 2750}));
}

// Three segments of 50 thousandths of a mile each in one maneuver: a position on the third takes the
// first two off (in kilometres by 1648 / 1024); a position on none of them leaves D as it was.
TEST_F(DistMarkerDrawerTest, ThePositionTakesOffTheSegmentsPassed) {
    CTrip* trip = Show(StraightTrip(1, 31, 10, 50), {{0, 2}}, {150});
    struct Case {
        int32_t unit, grid;
        uint16_t link;
        int64_t start;
    } const cases[] = {
        {0, 77, 102, 150 - 100}, {1, 77, 102, 150 - 2 * (50 * 1648 / 1024)},
        {0, 77, 105, 150}, // no such segment
        {0, 78, 102, 150}, // another grid's link of that index
        {0, -1, 102, 150}, // grid not known
        {0, 77, 0x1FFF, 150},
    };
    for (const Case& c : cases) {
        marks->unit = c.unit;
        marks->SetTripPosition(trip->Id(), 0, c.grid, c.link);
        DrawFrame();
        EXPECT_EQ(marks->StartDistance(), c.start) << c.unit << " " << c.grid << " " << c.link;
    }
}

TEST_F(DistMarkerDrawerTest, WhatDrawsNoMarks) {
    CTrip* trip = Show(StraightTrip(1, 101, 100, 500), {{0, 0}}, {500}, 0);
    EXPECT_EQ(DrawFrame(), 0u) << "show-markers 0";
    TripRouteOptions options;
    options.showMarkers = 1;
    route->UpdateTripRoute(trip->Id(), &options);
    ASSERT_GT(DrawFrame(), 0u);

    marks->detail = 6;
    EXPECT_EQ(DrawFrame(), 0u) << "flat, below the detailed levels";
    Frame(40000, 8);
    EXPECT_GT(DrawFrame(), 0u) << "pitched at the same level";
    EXPECT_FALSE(marks->tilted.empty());
    marks->sky = 100000;
    marks->BeginDraw();
    // The sky height is measured once; a drawer made anew would see the new sky.
    EXPECT_GT(DrawFrame(), 0u);

    Frame(40000);
    marks->detail = 9;
    const uint32_t flags = view.DrawFlags();
    view.SetDrawFlags(flags & ~DistMarkerDrawer::kMarkerFeature);
    EXPECT_EQ(DrawFrame(), 0u) << "the marks' feature bit";
    view.SetDrawFlags(flags & ~DistMarkerDrawer::kRouteFeature);
    EXPECT_EQ(DrawFrame(), 0u) << "the route's feature bit";
    view.SetDrawFlags(flags);

    struct Bad {
        int32_t maneuver;
    } const bad[] = {{-1}, {1}, {400}};
    for (const Bad& b : bad) {
        marks->SetTripPosition(trip->Id(), b.maneuver, -1, 0x1FFF);
        EXPECT_EQ(DrawFrame(), 0u) << b.maneuver;
    }
}

// Maneuvers naming segments past the leg or below 0, or a leg the trip does not have, give no marks
// and read nothing outside the leg.
TEST_F(DistMarkerDrawerTest, ManeuversPastTheLegGiveNoMarks) {
    CTrip* trip = Show(StraightTrip(1, 101, 100, 500), {{0, 0}}, {500});
    Maneuver* m = marks->lists[trip->Id()]->Get(0);
    ASSERT_GT(DrawFrame(), 0u);
    struct Case {
        int16_t first, last, leg;
        bool some;
    } const cases[] = {
        {1, 4, 0, false}, {-1, 0, 0, false},  {0, -1, 0, false},
        {0, 0, 3, false}, {-5, -2, 0, false}, {0, 40, 0, true}, // the last index is cut to the leg's
    };
    for (const Case& c : cases) {
        m->firstSegment = c.first;
        m->lastSegment = c.last;
        m->legIndex = c.leg;
        EXPECT_EQ(DrawFrame() > 0, c.some) << c.first << " " << c.last << " " << c.leg;
    }
}

TEST_F(DistMarkerDrawerTest, MarksAboveTheSkyLineAreSkipped) {
    Show(StraightTrip(1, 101, 100, 500), {{0, 0}}, {500});
    marks->sky = 100000;
    Frame(40000, 8);
    DrawFrame();
    EXPECT_GT(marks->Marks().Count(), 0u);
    EXPECT_EQ(marks->MarksDrawn(), 0u);
}

// W 10, DistMarkerWidthAdjScale 48, T 1: h = 5, r = max(240 / 64, 2) + 1 / 2 = 3.
TEST_F(DistMarkerDrawerTest, TheFlatMarkIsSizedFromTheRouteWidth) {
    Show(StraightTrip(1, 49, 48, 240), {{0, 0}}, {240});
    ASSERT_EQ(DrawFrame(), 2u);
    EXPECT_EQ(marks->radii, (std::vector<int32_t>{3, 3}));
    marks->SetWidthAdjustments(0, 4);
    DrawFrame();
    EXPECT_EQ(marks->LastRadius(), 2 + 2) << "never below 2, plus half the pen";
}

TEST_F(DistMarkerDrawerTest, AManeuverPlacesNoMoreThanFiftyMarks) {
    Frame(4000000);
    Show(StraightTrip(1, 1601, 1600, 8000), {{0, 0}}, {8000});
    DrawFrame();
    EXPECT_EQ(marks->Marks().Count(), 50u);
}

// Two maneuvers of one leg: the second's marks go on counting from the first's D. 0.4 to go at the
// start is a mark too.
TEST_F(DistMarkerDrawerTest, MarksRunOnAcrossManeuversOfTheLeg) {
    CTrip* trip = Show(StraightTrip(1, 81, 40, 200), {{0, 0}, {1, 1}}, {200, 200});
    ASSERT_EQ(DrawFrame(), 4u);
    EXPECT_EQ(Offsets(*trip), (std::vector<int32_t>{0, 2000, 4000, 6000}));
    marks->SetTripPosition(trip->Id(), 1, -1, 0x1FFF);
    ASSERT_EQ(DrawFrame(), 2u) << "from the second maneuver on";
    EXPECT_EQ(Offsets(*trip), (std::vector<int32_t>{4000, 6000}));
}

// A maneuver off the screen is passed by its length: the marks after it stay where they were.
TEST_F(DistMarkerDrawerTest, AManeuverOffTheScreenStillCounts) {
    const int32_t x0 = kMonacoX - 80 / 2 * kStep;
    Show(StraightTrip(1, 81, 40, 200), {{0, 0}, {1, 1}}, {200, 200});
    maptest::Frame(view, 320, 240, kMonacoX + 3000, kMonacoY, 1000, 750);
    context->UpdateWorldBounds(nullptr);
    ASSERT_LT(x0 + 4000, context->WorldBounds().left) << "the first maneuver lies off the screen";
    DrawFrame();
    ASSERT_EQ(marks->Marks().Count(), 2u);
    EXPECT_EQ(marks->Marks()[0].x - x0, 4000);
    EXPECT_EQ(marks->Marks()[1].x - x0, 6000);
}

} // namespace
