// The route line over trips written by hand (legs, segments and shape points set directly), drawn on a
// view with a sheet of the test's own through a drawer that records each polyline it paints.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dqorutil/CHeap.h"
#include "grfxengine/DisplaySurface.h"
#include "grfxengine/StyleSheet.h"
#include "grid/LinkTravelTimeRecord.h"
#include "map/MapContext.h"
#include "map/MapView.h"
#include "map/RouteDrawer.h"
#include "map/tests/MapViewTestSupport.h"
#include "testsupport/drawing/TestDisplayContext.h"
#include "tools/stylesheet/StyleSheetText.h"
#include "trip/CTrip.h"
#include "trip/TripOptions.h"
#include "trip/route/RouteLeg.h"
#include "testsupport/PassCount.h"

namespace {

using maptest::kMonacoX;
using maptest::kMonacoY;

// The display context is built on first use and lives until the process ends, so surfaces made in
// different tests share one context and it outlasts each fixture.
testsupport::TestDisplayContext& Display() {
    static testsupport::TestDisplayContext display;
    return display;
}

// MakeTrip turns one sketch into one RouteLeg. A segment names just the shape point it starts at
// and no end, so an index past the last point can be written on purpose, as
// BrokenTripsDrawWhatIsValid does.
struct LegSketch {
    std::vector<GeoPoint> points;               // offsets from Monaco's centre, micro-degrees
    std::vector<std::pair<uint16_t, uint8_t>> segments; // first shape point, road class
    std::vector<GeoPoint> bypassed;             // list 1
};

// The record is reset first and the coordinates set after it, so the other fields hold whatever
// ResetStopRecord gives and the order of the two steps matters.
StopRecord StopAt(GeoPoint offset) {
    StopRecord s;
    ResetStopRecord(&s);
    s.Longitude = kMonacoX + offset.x;
    s.Latitude = kMonacoY + offset.y;
    return s;
}

// A routed trip of the legs, with a stop where each leg starts and one where the last ends (a leg
// without points starts at the centre), and any further stops (whose legs have no route); each
// segment is link i of grid 1, driven forward.
std::unique_ptr<CTrip> MakeTrip(int32_t id, const std::vector<LegSketch>& legs, const std::vector<GeoPoint>& more = {}) {
    auto trip = std::make_unique<CTrip>(id);
    // Stops go in before the legs: n legs give n + 1 stops, and leg l starts at stop l. With
    // kStraight and one extra point the trip has three stops but a leg at index 0 alone.
    for (const LegSketch& leg : legs) trip->AppendStop(StopAt(leg.points.empty() ? GeoPoint{0, 0} : leg.points.front()));
    if (!legs.empty()) trip->AppendStop(StopAt(legs.back().points.empty() ? GeoPoint{0, 0} : legs.back().points.back()));
    for (GeoPoint p : more) trip->AppendStop(StopAt(p));
    for (size_t l = 0; l < legs.size(); ++l) {
        // The leg comes from the program's heap and is passed to the trip as a raw pointer by
        // SetLeg; nothing here releases it.
        RouteLeg* leg = HeapNew<RouteLeg>(nullptr, nullptr);
        for (GeoPoint p : legs[l].points) leg->shapePoints.Append(RoutePoint{kMonacoX + p.x, kMonacoY + p.y});
        for (GeoPoint p : legs[l].bypassed) leg->changedPoints.Append(RoutePoint{kMonacoX + p.x, kMonacoY + p.y});
        for (size_t s = 0; s < legs[l].segments.size(); ++s) {
            RouteSegment seg{};
            seg.shapeIndex = legs[l].segments[s].first;
            seg.roadClass = legs[l].segments[s].second;
            seg.gridId = 1;
            // The link number is the segment's position in its leg, which lets a test pick a
            // segment through RecordingRoutes::congestion. Numbers start again at 0 in each leg,
            // so equal positions in two legs share one congestion entry.
            seg.link = uint16_t(s);
            seg.forward = 1;
            leg->AppendSegment(seg, false);
        }
        // The points given stand: the shape is not read again from grids.
        leg->shapeRebuildIndex = RouteLeg::kShapeCurrent;
        trip->SetLeg(int32_t(l), leg);
    }
    // The routed mark is part of what makes a trip paint: with it cleared, a leg with good points
    // and a segment gives no polylines.
    trip->SetRouted(true);
    return trip;
}

// One call of PaintPolyline. Width and colour are copied from the context's style at the moment of
// the call, because the same context is restyled for the next polyline. Pass 0 is the line itself,
// 1 the congestion outline and 2 the congestion colour.
struct Painted {
    int32_t pass;
    int32_t width;
    uint32_t colour;
    uint32_t points;
};

// Stands in for what the drawer asks of the rest of the program (trips, congestion, the flow
// switch, pixel scaling, painting) with plain members a test can set. The decision what to draw,
// and in which order, stays with RouteDrawer.
class RecordingRoutes : public RouteDrawer {
public:
    // Borrowed pointers; the fixture's owned list keeps the trips alive. Erasing an entry makes a
    // trip vanish for the drawer without destroying it.
    std::map<int32_t, CTrip*> trips;
    std::map<uint16_t, int32_t> congestion; // by link
    int32_t flow = 0;
    std::vector<Painted> painted;

    CTrip* FindTrip(int32_t id) override {
        auto it = trips.find(id);
        return it == trips.end() ? nullptr : it->second;
    }
    // A link without an entry answers -1, the same as an entry of -1: no congestion figure, so the
    // segment gets neither outline nor congestion colour.
    int32_t SegmentCongestion(const RouteSegment& s) override {
        auto it = congestion.find(s.link);
        return it == congestion.end() ? -1 : it->second;
    }
    int32_t FlowTrafficEnabled() override { return flow; }
    // Lengths pass through unscaled, so expected widths follow straight from the sheet: 6 in the
    // style stays 6 pixels.
    int32_t ScalePixels(int32_t length) override { return length; }
    // Nothing reaches the surface. The point values are not kept, just their count; a test that
    // needs the points reads TripRoute::WorldPoints. The list grows until a test clears it.
    void PaintPolyline(MapContext* context, const GeoPoint*, uint32_t count, int32_t pass) override {
        painted.push_back({pass, context->Style().lineWidth, context->Style().lineColour, count});
    }
};

// The values are all different, so a recorded colour alone tells which style painted a polyline.
constexpr uint32_t kRouteColour = 0x0000C0, kPenalColour = 0x00C000, kOutlineColour = 0x202020,
                   kClosedColour = 0x000001, kHeavyColour = 0x000002, kLightColour = 0x000003, kNoneColour = 0x000004;

// Joins a view, a style sheet and a recording drawer for each test. A test gives trips to Hold,
// adds their routes to the drawer, then draws one route with DrawRoute or all of them with
// drawer.Draw and checks drawer.painted.
class RouteDrawerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The sheet comes first, because GlobalStyle hands out table and index and both are null
        // until Sheet has run.
        Sheet();
        MapDrawSources s;
        s.ctx = this;
        s.makeSurface = &MakeSurface;
        s.globalStyle = &GlobalStyle;
        s.lockLinks = &Lock;
        view.SetDrawSources(s);
        // 320 by 240 pixels and 20000 by 15000 units have the same 4:3 shape, 62.5 units to a
        // pixel on either axis, so the map is not stretched in one direction.
        maptest::Frame(view, 320, 240, kMonacoX, kMonacoY, 20000, 15000);
        view.EnsureSurfaces();
        // Taken once here and given back in TearDown; the tests paint through this one context.
        context = view.GetContext();
        ASSERT_NE(context, nullptr);
        drawer.SetView(&view);
        // The points and polyline counts expected below are worked out with smoothing off.
        drawer.SetSmoothing(false);
        drawer.LoadStyles();
    }
    // The context goes back to the view, and the drawer lets go of the view, while both objects
    // still exist; the fixture's members are destroyed after TearDown.
    void TearDown() override {
        view.ReleaseContext(context);
        drawer.SetView(nullptr);
    }
    // Either pointer is still null when Sheet stopped at a failed assertion, hence the checks. The
    // index was made from the table and is released before it.
    ~RouteDrawerTest() override {
        if (index) index->Release();
        if (table) table->Release();
    }
    void Sheet() {
        // snprintf cuts the text at 1023 characters, so the buffer has to grow with the sheet when
        // styles are added.
        char text[1024];
        // The ten colour arguments follow the text: two each for Route, RoutePenal and
        // CongestionOutline (line, then fill), then one for each of the four congestion styles.
        // S12_Layer1 is the sole layer style, so at detail 12 road class 6 has a width of its own
        // and a class such as 3 falls back to the default.
        std::snprintf(text, sizeof text,
                      "Default lineWidth=1 lineKind=1 lineColour=0x808080 alpha=255\n"
                      "Route lineWidth=2 lineKind=1 lineColour=0x%06X fillColour=0x%06X fillKind=1 alpha=160\n"
                      "RoutePenal lineWidth=2 lineKind=1 lineColour=0x%06X fillColour=0x%06X fillKind=1 alpha=160\n"
                      "CongestionOutline lineWidth=1 lineKind=1 lineColour=0x%06X fillColour=0x%06X alpha=255\n"
                      "CongestionClosed lineWidth=1 lineKind=1 lineColour=0x%06X alpha=255\n"
                      "CongestionHeavy lineWidth=1 lineKind=1 lineColour=0x%06X alpha=255\n"
                      "CongestionLight lineWidth=1 lineKind=1 lineColour=0x%06X alpha=255\n"
                      "CongestionNone lineWidth=1 lineKind=1 lineColour=0x%06X alpha=255\n"
                      "S12_Layer1 lineWidth=6 lineKind=1 lineColour=0xFFFFFF alpha=255\n",
                      kRouteColour, kRouteColour, kPenalColour, kPenalColour, kOutlineColour, kOutlineColour,
                      kClosedColour, kHeavyColour, kLightColour, kNoneColour);
        std::string bytes, error;
        ASSERT_TRUE(stylesheet::Compile(text, &bytes, &error)) << error;
        table = StyleTable::FromBytes("route", reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), StyleScaling{});
        ASSERT_NE(table, nullptr);
        index = StyleIndex::Create(*table);
    }
    // A surface is given its size when both sides are positive; for an empty size it is returned
    // without Create, and a failed New comes back as null.
    static Surface* MakeSurface(void*, int32_t w, int32_t h) {
        Surface* s = DisplaySurface565::New(Display().Context());
        if (s && w > 0 && h > 0) s->Create(0, w, h);
        return s;
    }
    // Hands out the fixture's own pointers without adding a reference; the destructor releases
    // them.
    static void GlobalStyle(void* ctx, StyleTable** t, StyleIndex** i) {
        auto* self = static_cast<RouteDrawerTest*>(ctx);
        *t = self->table;
        *i = self->index;
    }
    // The view calls this around its work on shared data. Acquisitions are counted while the mutex
    // is held, nested ones included; unlocking does not change the count.
    static void Lock(void* ctx, bool lock) {
        auto* self = static_cast<RouteDrawerTest*>(ctx);
        if (lock) {
            self->frame.lock();
            ++self->locks;
        } else {
            self->frame.unlock();
        }
    }
    // The raw pointer is taken before the move and stays valid, since moving a unique_ptr does not
    // move the trip. A second trip with the same id replaces the first in the drawer's lookup,
    // while both remain owned until the test ends.
    CTrip* Hold(std::unique_ptr<CTrip> trip) {
        CTrip* t = trip.get();
        drawer.trips[t->Id()] = t;
        owned.push_back(std::move(trip));
        return t;
    }
    // The values are read from the drawer at the time of the call, so set drawer.flow before
    // calling this. The default detail of 12 matches the S12_Layer1 style.
    RouteDrawParams Params(int32_t zoom, int32_t detail = 12) {
        RouteDrawParams p;
        p.routeStyle = drawer.RouteStyle();
        p.penalStyle = drawer.PenalStyle();
        p.zoomLevel = zoom;
        p.detailLevel = detail;
        p.widthAdjScale = drawer.WidthAdjScale();
        p.widthAdjPixel = drawer.WidthAdjPixel();
        p.flowTraffic = drawer.flow != 0;
        return p;
    }
    // Draws one route directly, without RouteDrawer::Draw, and returns the polylines of this call
    // alone. A trip whose route is not held gives an empty list, just like a route that paints
    // nothing, so assert AddTripRoute first.
    std::vector<Painted> DrawRoute(int32_t tripId, const RouteDrawParams& params) {
        drawer.painted.clear();
        TripRoute* route = drawer.FindRoute(tripId);
        if (route) route->Draw(drawer, context, params);
        return drawer.painted;
    }

    StyleTable* table = nullptr;
    StyleIndex* index = nullptr;
    // Recursive, because a test may hold the lock around a draw that locks again on the same
    // thread. It is declared before view and drawer and so destroyed after them, which keeps it
    // usable for a Lock call made while they are being destroyed.
    std::recursive_mutex frame;
    std::atomic<int> locks{0};
    MapView view{MapViewSettings{}};
    MapContext* context = nullptr;
    RecordingRoutes drawer;
    std::vector<std::unique_ptr<CTrip>> owned;
};

const LegSketch kStraight = {{{-4000, 0}, {0, 0}, {4000, 0}}, {{0, 6}}, {}};

TEST_F(RouteDrawerTest, RoutesAreHeldOnePerTripAndAnswerForThemselves) {
    Hold(MakeTrip(1, {kStraight}, {{-5000, 2000}}));
    Hold(MakeTrip(2, {kStraight}));
    Hold(MakeTrip(3, {kStraight}));

    // These calls run before the first successful add, since the codes depend on it: trip 1 exists
    // but has no route yet, which is kMapErrorNoTrip for an update and kMapErrorNotHeld for the
    // style, while the style of the unknown trip 99 gives kMapErrorNoTrip.
    EXPECT_EQ(drawer.AddTripRoute(99, nullptr), kMapErrorNoTrip);
    EXPECT_EQ(drawer.UpdateTripRoute(1, nullptr), kMapErrorNoTrip) << "not held yet";
    EXPECT_EQ(drawer.GetTripRouteStyle(1, nullptr, nullptr), kMapErrorNotHeld);
    EXPECT_EQ(drawer.GetTripRouteStyle(99, nullptr, nullptr), kMapErrorNoTrip);
    EXPECT_EQ(drawer.AddTripRoute(1, nullptr), 0);
    EXPECT_EQ(drawer.UpdateTripRoute(1, nullptr), 0);
    TripRouteOptions options;
    options.minZoomLevel = 7;
    EXPECT_EQ(drawer.AddTripRoute(1, &options), 0) << "a second add replaces the first";
    EXPECT_EQ(drawer.RouteCount(), 1u);
    TripRouteOptions back;
    DrawStyle style{};
    EXPECT_EQ(drawer.GetTripRouteStyle(1, &back, &style), 0);
    EXPECT_EQ(back.minZoomLevel, 7);
    EXPECT_EQ(back.showStops, 3);

    // The box holds the points and the stops.
    Rect box;
    EXPECT_EQ(drawer.GetTripRouteBounds(1, nullptr), kMapErrorMissingArgument);
    EXPECT_EQ(drawer.GetTripRouteBounds(2, &box), kMapErrorNoTrip);
    ASSERT_EQ(drawer.GetTripRouteBounds(1, &box), 0);
    // The left and bottom edges come from the extra stop at (-5000, 2000), which no leg reaches;
    // the right and top edges come from the leg. Top is the smaller latitude.
    EXPECT_EQ(box.left, kMonacoX - 5000);
    EXPECT_EQ(box.right, kMonacoX + 4000);
    EXPECT_EQ(box.top, kMonacoY);
    EXPECT_EQ(box.bottom, kMonacoY + 2000);

    EXPECT_EQ(drawer.AddTripRoute(3, nullptr), 0);
    EXPECT_EQ(drawer.AddTripRoute(2, nullptr), 0);
    std::vector<int32_t> walked;
    // An id of 0 asks for the first route, and 0 comes back after the last. The order is that of
    // adding (1, 3, 2), not of the ids. The limit of ten ends the loop should the walk go round in
    // circles.
    int32_t id = 0;
    do {
        ASSERT_EQ(drawer.GetNextTripRoute(&id), 0);
        if (id) walked.push_back(id);
    } while (id != 0 && walked.size() < 10);
    EXPECT_EQ(walked, (std::vector<int32_t>{1, 3, 2}));
    id = 42;
    EXPECT_EQ(drawer.GetNextTripRoute(&id), kMapErrorNoTrip);
    EXPECT_EQ(id, 0);
    EXPECT_EQ(drawer.GetNextTripRoute(nullptr), kMapErrorMissingArgument);

    EXPECT_EQ(drawer.RemoveTripRoute(3), 0);
    EXPECT_EQ(drawer.RemoveTripRoute(3), kMapErrorNoTrip);
    EXPECT_EQ(drawer.RouteCount(), 2u);
    // Every change of the list ran under the frame lock.
    EXPECT_GE(locks.load(), 6);
}

// Keep levels of a line with two spikes (worked by hand): 250 keeps points 3, 7, 8, 9; 500 keeps 7 and
// 8; the ends always stay. Zoom 2 draws the level-2 points, zoom 5 levels 1 and 2, zoom 8 all.
TEST_F(RouteDrawerTest, ZoomThinsTheLineByKeepLevels) {
    LegSketch spikes;
    // Points 7 and 9 lie flat but are kept because of the spike at 8: the straight line from point
    // 0 to point 8 passes 525 above point 7, more than 500, and the line from 8 to 10 passes 300
    // above point 9, between the two tolerances. Point 3 is 300 off the line from 0 to 7, so it
    // too falls between them.
    for (int32_t i = 0; i <= 10; ++i) spikes.points.push_back({i * 1000 - 5000, i == 3 ? 300 : i == 8 ? 600 : 0});
    spikes.segments = {{0, 6}};
    Hold(MakeTrip(1, {spikes}));
    ASSERT_EQ(drawer.AddTripRoute(1, nullptr), 0);
    struct Case {
        int32_t zoom;
        std::vector<int32_t> kept;
    } cases[] = {
        {2, {0, 7, 8, 10}},
        {5, {0, 3, 7, 8, 9, 10}},
        {8, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
    };
    // One held route serves all three zooms without being added again. The count is asserted
    // before the points are compared, because the inner loop indexes world by the expected list.
    for (const Case& c : cases) {
        DrawRoute(1, Params(c.zoom));
        const CDynArray<GeoPoint>& world = drawer.FindRoute(1)->WorldPoints();
        ASSERT_EQ(world.Count(), c.kept.size()) << "zoom " << c.zoom;
        for (size_t k = 0; k < c.kept.size(); ++k) {
            EXPECT_EQ(world[uint32_t(k)].x, kMonacoX + spikes.points[size_t(c.kept[k])].x) << "zoom " << c.zoom;
            EXPECT_EQ(world[uint32_t(k)].y, kMonacoY + spikes.points[size_t(c.kept[k])].y) << "zoom " << c.zoom;
        }
    }
    const RoutePiece* piece = drawer.FindRoute(1)->Piece(0);
    EXPECT_EQ(std::vector<int8_t>(piece->Levels().Data(), piece->Levels().Data() + 11),
              (std::vector<int8_t>{2, 0, 0, 1, 0, 0, 0, 2, 2, 1, 2}));
}

TEST_F(RouteDrawerTest, WidthsFollowTheRoadClassAndTheAdjustments) {
    // Class 6 has a style at detail 12 (6 px), class 3 none at all. The line runs beyond the view, so
    // that the close zoom's single run of the whole line does not apply.
    const LegSketch twoClasses = {{{-30000, 0}, {0, 0}, {30000, 0}}, {{0, 6}, {1, 3}}, {}};
    Hold(MakeTrip(1, {twoClasses}));
    ASSERT_EQ(drawer.AddTripRoute(1, nullptr), 0);
    const std::vector<Painted> painted = DrawRoute(1, Params(12));
    const int32_t T = drawer.WidthAdjPixel();
    // The class width grows by WidthAdjScale sixty-fourths of itself, rounded down: a scale of 16
    // would give 6 + (96 >> 6) = 7. WidthAdjPixel is then added once to the painted width.
    const int32_t k6 = 6 + ((6 * drawer.WidthAdjScale()) >> 6);
    ASSERT_EQ(painted.size(), 2u);
    EXPECT_EQ(painted[0].width, k6 + T);
    EXPECT_EQ(painted[1].width, RouteDrawer::kDefaultClassWidth + T) << "a class without a layer style";
    EXPECT_EQ(painted[0].colour, kRouteColour);
    // The current width is the larger of the two class widths and leaves out the added pixels.
    EXPECT_EQ(drawer.CurrentLineWidth(), std::max(k6, int32_t(RouteDrawer::kDefaultClassWidth)));
}

TEST_F(RouteDrawerTest, WhatIsDrawnFollowsTheZoomTheVehicleAndTheFeatureWord) {
    Hold(MakeTrip(1, {kStraight}));
    CTrip* straightLine = Hold(MakeTrip(2, {kStraight}));
    straightLine->SetOption(TripOption::kVehicleType, RouteDrawer::kStraightLineVehicle);
    TripRouteOptions options;
    options.minZoomLevel = 5;
    ASSERT_EQ(drawer.AddTripRoute(1, &options), 0);
    EXPECT_TRUE(DrawRoute(1, Params(4)).empty()) << "below its minimum zoom";
    EXPECT_FALSE(DrawRoute(1, Params(5)).empty());

    // Route 1 goes first, so that trip 2 is the sole route held and an empty result of drawer.Draw
    // can be put down to its vehicle type.
    ASSERT_EQ(drawer.RemoveTripRoute(1), 0);
    ASSERT_EQ(drawer.AddTripRoute(2, nullptr), 0);
    EXPECT_EQ(drawer.RouteCount(), 1u) << "a straight-line trip is held";
    drawer.painted.clear();
    drawer.Draw(context);
    EXPECT_TRUE(drawer.painted.empty()) << "but not drawn";

    ASSERT_EQ(drawer.AddTripRoute(1, nullptr), 0);
    drawer.painted.clear();
    drawer.Draw(context);
    EXPECT_FALSE(drawer.painted.empty());
    // Clears the one bit and keeps the other draw flags, so the missing route line is due to that
    // bit.
    view.SetDrawFlags(view.DrawFlags() & ~RouteDrawer::kFeatureBit);
    drawer.painted.clear();
    drawer.Draw(context);
    EXPECT_TRUE(drawer.painted.empty()) << "the view does not show routes";
}

TEST(TravelTimeRecordTest, CongestionFromTheDirectionsSpeeds) {
    // The steps as ratios: 10 of 50 (20 percent) gives 35, exactly 70 percent still gives 70, and
    // 36 of 50 (72 percent) gives 100. Speed 0 against a reference gives 0; a speed without a
    // reference gives 100.
    struct Case {
        uint16_t speed, reference;
        bool forward;
        int32_t congestion;
    } cases[] = {
        {0, 50, true, 0},   {10, 50, true, 35}, {35, 50, true, 70}, {36, 50, true, 100},
        {20, 0, true, 100}, {0, 50, false, 0},  {50, 50, false, 100},
    };
    for (const Case& c : cases) {
        uint8_t record[LinkTravelTimeRecord::kSize] = {};
        // The asked direction's pair; the other holds a value that would answer differently.
        const size_t at = c.forward ? 2 : 8, other = c.forward ? 8 : 2;
        // One byte is written for each number and the rest of the record stays zero, so speeds and
        // references in the table must be below 256.
        record[at] = uint8_t(c.speed);
        record[at + 2] = uint8_t(c.reference);
        record[other] = 1;
        record[other + 2] = 200;
        EXPECT_EQ(TravelTimeRecord::GetCongestion(record, c.forward), c.congestion)
            << c.speed << "/" << c.reference << (c.forward ? " forward" : " backward");
    }
    // Speed 0 with no reference is no data, unlike speed 0 against a reference of 50, which is a
    // congestion of 0.
    uint8_t empty[LinkTravelTimeRecord::kSize] = {};
    EXPECT_EQ(TravelTimeRecord::GetCongestion(empty, true), TravelTimeRecord::kNoData);
    empty[14] = 0xFF;
    EXPECT_EQ(TravelTimeRecord::GetCongestion(empty, true), 100) << "an override mark counts as data";
}

TEST_F(RouteDrawerTest, FlowColoursTheRouteLineButNotTheBypassedStretch) {
    LegSketch detour = {{{-4000, 0}, {0, 0}, {4000, 0}}, {{0, 6}, {1, 6}}, {{-4000, 500}, {4000, 500}}};
    Hold(MakeTrip(1, {detour}));
    // Link 0 is the first segment, and its 35 is painted in the heavy colour; link 1 has no figure
    // and keeps the plain route colour.
    drawer.congestion = {{0, 35}, {1, -1}};
    drawer.flow = 1;
    ASSERT_EQ(drawer.AddTripRoute(1, nullptr), 0);
    std::vector<std::pair<int32_t, uint32_t>> calls;
    for (const Painted& p : DrawRoute(1, Params(5))) calls.push_back({p.pass, p.colour});
    // The bypassed stretch first (one pass, its own style), then the line: both segments in pass 0,
    // the coloured one again as outline and as its congestion.
    const std::vector<std::pair<int32_t, uint32_t>> expected = {
        {0, kPenalColour}, {0, kRouteColour}, {0, kRouteColour}, {1, kOutlineColour}, {2, kHeavyColour}};
    EXPECT_EQ(calls, expected);
    // Far out (zoom 1-3) there is no colouring.
    calls.clear();
    // Flow is still on and link 0 still has its figure, so the zoom alone removes passes 1 and 2.
    // The two segments remain separate polylines.
    for (const Painted& p : DrawRoute(1, Params(2))) calls.push_back({p.pass, p.colour});
    EXPECT_EQ(calls, (std::vector<std::pair<int32_t, uint32_t>>{{0, kPenalColour}, {0, kRouteColour}, {0, kRouteColour}}));
}

// Trips from outside may be half made: whatever is valid is drawn, nothing is read outside a list.
TEST_F(RouteDrawerTest, BrokenTripsDrawWhatIsValid) {
    struct Case {
        const char* what;
        LegSketch leg;
        bool routed;
        size_t polylines;
    } cases[] = {
        {"segments beyond the points", {{{-4000, 0}, {0, 0}, {4000, 0}}, {{0, 6}, {9, 6}, {60000, 6}}, {}}, true, 1},
        {"no segments", {{{-4000, 0}, {4000, 0}}, {}, {}}, true, 0},
        {"no points", {{}, {{0, 6}}, {}}, true, 0},
        {"one point", {{{0, 0}}, {{0, 6}}, {}}, true, 0},
        {"not routed", {{{-4000, 0}, {4000, 0}}, {{0, 6}}, {}}, false, 0},
    };
    // Ids are raised before use and run from 11, which leaves id 1 free for the trip made after
    // the loop.
    int32_t id = 10;
    for (const Case& c : cases) {
        CTrip* trip = Hold(MakeTrip(++id, {c.leg}));
        trip->SetRouted(c.routed);
        // Adding succeeds for each of these trips, the unrouted one included; what is missing
        // shows up when drawing.
        ASSERT_EQ(drawer.AddTripRoute(id, nullptr), 0) << c.what;
        EXPECT_EQ(DrawRoute(id, Params(12)).size(), c.polylines) << c.what;
    }
    // A leg whose points changed since the levels were made gets new levels; a trip gone is skipped.
    CTrip* trip = Hold(MakeTrip(1, {kStraight}));
    ASSERT_EQ(drawer.AddTripRoute(1, nullptr), 0);
    DrawRoute(1, Params(5));
    // The point goes straight into the leg without UpdateTripRoute, so the second draw itself has
    // to notice that three levels no longer match four points.
    trip->GetLeg(0)->shapePoints.Append(RoutePoint{kMonacoX + 6000, kMonacoY});
    DrawRoute(1, Params(5));
    EXPECT_EQ(drawer.FindRoute(1)->Piece(0)->Levels().Count(), 4u);
    // The route is still held and the trip object still exists; just the lookup by id fails now,
    // which the draw must take as nothing to paint.
    drawer.trips.erase(1);
    EXPECT_TRUE(DrawRoute(1, Params(5)).empty());
}

TEST(IsPointNearSegmentTest, NearnessAlongShortAndLongSegments) {
    // The tolerance is exclusive: 249 off is near at 250, and 250 is not. It reaches past the ends
    // too, so 200 before the start is near and 300 past the end is not. Equal end points are
    // measured as a single point. The last case spans the whole int32 range, where the difference
    // of the ends, 4294967295, does not fit in a signed 32-bit number.
    struct Case {
        GeoPoint a, b, p;
        int32_t tolerance;
        bool near;
    } cases[] = {
        {{0, 0}, {1000, 0}, {500, 249}, 250, true},
        {{0, 0}, {1000, 0}, {500, 250}, 250, false},
        {{0, 0}, {1000, 0}, {-200, 0}, 250, true},
        {{0, 0}, {1000, 0}, {1300, 0}, 250, false},
        {{5, 5}, {5, 5}, {5, 100}, 250, true},
        // Far longer than 15 bits: split until the arithmetic fits.
        {{-170000000, -80000000}, {170000000, 80000000}, {85000000, 40000100}, 250, true},
        {{-170000000, -80000000}, {170000000, 80000000}, {85000000, 40001000}, 250, false},
        {{INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MAX}, {0, 0}, 250, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsPointNearSegment(c.a, c.b, c.p, c.tolerance), c.near)
            << c.a.x << "," << c.a.y << " " << c.b.x << "," << c.b.y << " " << c.p.x << "," << c.p.y;
}

// A piece whose first point is the world's origin keeps it in its box (an all-zero box is not
// taken for an empty one once it holds a point).
TEST(RoutePieceTest, TheBoxHoldsEveryPointOriginIncluded) {
    // The origin comes first, last and in the middle. In the third case each edge has its own
    // source: left and bottom from (-5, 7), right and top from (3, -2).
    struct Case {
        std::vector<RoutePoint> points;
        Rect box;
    } cases[] = {
        {{{0, 0}, {10, 20}}, {0, 0, 10, 20}},
        {{{10, 20}, {0, 0}}, {0, 0, 10, 20}},
        {{{-5, 7}, {0, 0}, {3, -2}}, {-5, -2, 3, 7}},
    };
    for (const Case& c : cases) {
        RoutePiece piece(0, 0);
        ASSERT_TRUE(piece.SetPoints(c.points.data(), uint32_t(c.points.size())));
        const Rect& b = piece.Box();
        EXPECT_EQ(b.left, c.box.left);
        EXPECT_EQ(b.top, c.box.top);
        EXPECT_EQ(b.right, c.box.right);
        EXPECT_EQ(b.bottom, c.box.bottom);
    }
}

// One thread draws frames under the frame lock while another removes and adds routes.
TEST_F(RouteDrawerTest, ConcurrentFramesWhileRoutesChange) {
    // The trips are registered before the thread starts and the map is left alone while it runs,
    // because FindTrip reads it without taking a lock.
    for (int32_t id = 1; id <= 3; ++id) Hold(MakeTrip(id, {kStraight}));
    std::atomic<bool> stop{false};
    std::atomic<int> changes{0};
    testsupport::PassCount frames;
    // Each change of the routes after a frame, so that frames and changes interleave.
    std::thread ui([&] {
        int seen = 0;
        // WaitPast keeps its place in seen and holds each change back until a further frame is
        // done. If it returns false the loop ends early, and the count checked at the end falls
        // short of 300.
        for (int i = 0; i < 300 && frames.WaitPast(&seen); ++i, ++changes) {
            // The three ids rotate: i = 0 adds 1 and removes 3, i = 1 adds 2 and removes 1, i = 2
            // adds 3 and removes 2, so one route is left after each pass. Results are not checked,
            // since a call may name a route not held at that moment, as the removal of 3 does at i
            // = 0.
            drawer.AddTripRoute(1 + i % 3, nullptr);
            drawer.UpdateTripRoute(1 + (i + 1) % 3, nullptr);
            drawer.RemoveTripRoute(1 + (i + 2) % 3);
        }
        stop = true;
    });
    while (!stop) {
        // The test takes the frame lock itself, as drawer.Draw is called here directly. The
        // painted list is emptied under the same lock to keep it from growing over the frames.
        Lock(this, true);
        drawer.Draw(context);
        drawer.painted.clear();
        Lock(this, false);
        // Counted after the lock is released, so the waiting thread can go straight on to change
        // the routes.
        frames.Add();
    }
    // The thread uses stop, changes and frames by reference, so it must end before they go out of
    // scope and before changes is read.
    ui.join();
    EXPECT_EQ(changes.load(), 300) << "the frames stopped";
}

} // namespace
