// The route line drawn for real into a view's surface, flat and tilted, in a drawer tree whose road
// network (3D road width 12, no grids) makes the route draw ground ribbons when tilted: how wide the
// ribbon is, where the translucent line is blended, and what stays clear of it near the eye.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "dqorutil/CHeap.h"
#include "grfxengine/DisplaySurface.h"
#include "grfxengine/GrfxEngineModule.h"
#include "grfxengine/StyleSheet.h"
#include "map/LinkCache.h"
#include "map/MapContext.h"
#include "map/MapView.h"
#include "map/NetworkDrawer.h"
#include "map/RouteDrawer.h"
#include "map/tests/MapViewTestSupport.h"
#include "grfxengine/qorsurfacemgr_common/CQorSurfaceMgr.h"
#include "platform/window/Window.h"
#include "testsupport/drawing/TestDisplayContext.h"
#include "tools/stylesheet/StyleSheetText.h"
#include "trip/CTrip.h"
#include "trip/route/RouteLeg.h"

namespace {

using maptest::kMonacoX;
using maptest::kMonacoY;

constexpr int32_t kWidth = 320, kHeight = 240;
constexpr int32_t kRoadWidth3D = 12;
constexpr int32_t kClassPen = 6; // "S12_Layer1" and "S13_Layer1": class 6 at detail 12 and in 3D
constexpr uint32_t kWhite = 0xFFFFFF;

testsupport::TestDisplayContext& Display() {
    static testsupport::TestDisplayContext display;
    return display;
}

StopRecord StopAt(GeoPoint p) {
    StopRecord s;
    ResetStopRecord(&s);
    s.Longitude = p.x;
    s.Latitude = p.y;
    return s;
}

// One leg of class-6 segments over the points (offsets from Monaco's centre): one segment per piece
// between them, or a single one for the whole (one run drawn, its bends inside it).
std::unique_ptr<CTrip> TripAlong(int32_t id, const std::vector<GeoPoint>& offsets, bool oneSegment = false) {
    auto trip = std::make_unique<CTrip>(id);
    std::vector<GeoPoint> points;
    for (GeoPoint o : offsets) points.push_back({kMonacoX + o.x, kMonacoY + o.y});
    trip->AppendStop(StopAt(points.front()));
    trip->AppendStop(StopAt(points.back()));
    RouteLeg* leg = HeapNew<RouteLeg>(nullptr, nullptr);
    for (GeoPoint p : points) leg->shapePoints.Append(RoutePoint{p.x, p.y});
    for (size_t s = 0; s + 1 < (oneSegment ? 2 : points.size()); ++s) {
        RouteSegment seg{};
        seg.shapeIndex = uint16_t(s);
        seg.roadClass = 6;
        seg.gridId = 1;
        seg.link = uint16_t(s);
        seg.forward = 1;
        leg->AppendSegment(seg, false);
    }
    leg->shapeRebuildIndex = RouteLeg::kShapeCurrent;
    trip->SetLeg(0, leg);
    trip->SetRouted(true);
    return trip;
}

class OneTrip : public RouteDrawer {
public:
    CTrip* trip = nullptr;
    CTrip* FindTrip(int32_t id) override { return trip && trip->Id() == id ? trip : nullptr; }
    int32_t ScalePixels(int32_t length) override { return length; }
};

class TiltedRouteTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The scratch surface the translucent line is drawn in comes from the surface manager.
        GrfxEngineModule::Instance().AddRef();
        ASSERT_EQ(GetSurfaceMgr()->OpenDisplay(window, nullptr, 0), 0);
        std::string bytes, error;
        ASSERT_TRUE(stylesheet::Compile("Default lineWidth=1 lineKind=1 lineColour=0x808080 alpha=255\n"
                                        "Route lineWidth=2 lineKind=1 lineColour=0x0000C0 fillColour=0x0000C0 fillKind=1 alpha=160\n"
                                        "S12_Layer1 lineWidth=6 lineKind=1 lineColour=0xFFFFFF alpha=255\n"
                                        "S13_Layer1 lineWidth=6 lineKind=1 lineColour=0xFFFFFF alpha=255\n",
                                        &bytes, &error))
            << error;
        table = StyleTable::FromBytes("route", reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), StyleScaling{});
        ASSERT_NE(table, nullptr);
        index = StyleIndex::Create(*table);
        MapDrawSources s;
        s.ctx = this;
        s.makeSurface = &MakeSurface;
        s.globalStyle = &GlobalStyle;
        s.lockLinks = [](void*, bool) {};
        view.SetDrawSources(s);
        view.LoadConfig("user\\NoSuchMap");
        ASSERT_NE(view.RootDrawer(), nullptr);
        NetworkDrawerSources sources;
        sources.cache = &cache;
        sources.roadWidth3D = kRoadWidth3D;
        sources.threeDAs2D = 3;
        sources.useSmoother = false;
        network = HeapNew<NetworkDrawer>(sources);
        Adopt(network, NetworkDrawer::kName);
        route = HeapNew<OneTrip>();
        Adopt(route, RouteDrawer::kName);
        route->SetSmoothing(false);
    }
    void TearDown() override {
        if (context) view.ReleaseContext(context);
        context = nullptr;
        // The context's scratch surface came from the display: the view and its context go first.
        owner.reset();
        GetSurfaceMgr()->CloseDisplay();
        GrfxEngineModule::Instance().Release();
        platform::window::DestroyWindowObject(window);
    }
    ~TiltedRouteTest() override {
        if (index) index->Release();
        if (table) table->Release();
    }
    void Adopt(MapDrawer* d, const char* name) {
        d->AddRef();
        d->SetName(name);
        EXPECT_GE(view.RootDrawer()->AddChild(d), 0);
        d->SetView(&view);
        d->Release();
    }
    // A 4000 x 3000 micro-degree view about Monaco's centre; tilted by the perspective value, with the
    // centre three quarters down the screen, where the driving map keeps the vehicle.
    void Frame(double pitch) {
        if (context) view.ReleaseContext(context);
        maptest::Frame(view, kWidth, kHeight, kMonacoX, kMonacoY, 4000, 3000);
        view.SetPerspective(pitch);
        if (pitch > 0) view.MoveScreenPointTo(GeoPoint{kMonacoX, kMonacoY}, GeoPoint{kWidth / 2, kHeight * 3 / 4});
        view.EnsureSurfaces();
        context = view.GetContext();
        ASSERT_NE(context, nullptr);
        route->LoadStyles();
        network->BeginDraw();
        ASSERT_EQ(network->Ribbons3D(), pitch > 0);
    }
    // The trip's route drawn alone on a white surface.
    Surface* Draw(std::unique_ptr<CTrip> trip) {
        held = std::move(trip);
        route->trip = held.get();
        EXPECT_EQ(route->AddTripRoute(held->Id(), nullptr), 0);
        Surface* surface = view.BackSurface();
        surface->FillRectColor(nullptr, kWhite, 0, nullptr);
        surface->GetPixel(0, 0, &white);
        route->Draw(context);
        return surface;
    }
    uint32_t Pixel(Surface* s, int32_t x, int32_t y) const {
        uint32_t c = white;
        s->GetPixel(x, y, &c);
        return c;
    }
    static Surface* MakeSurface(void*, int32_t w, int32_t h) {
        Surface* s = DisplaySurface565::New(Display().Context());
        if (s && w > 0 && h > 0) s->Create(0, w, h);
        return s;
    }
    static void GlobalStyle(void* ctx, StyleTable** t, StyleIndex** i) {
        auto* self = static_cast<TiltedRouteTest*>(ctx);
        *t = self->table;
        *i = self->index;
    }

    platform::window::HWND window = platform::window::CreateWindowObject({0, 0, kWidth, kHeight});
    StyleTable* table = nullptr;
    StyleIndex* index = nullptr;
    LinkCache cache{1 << 20};
    std::unique_ptr<MapView> owner = std::make_unique<MapView>(MapViewSettings{});
    MapView& view = *owner;
    MapContext* context = nullptr;
    NetworkDrawer* network = nullptr;
    OneTrip* route = nullptr;
    std::unique_ptr<CTrip> held;
    uint32_t white = kWhite;
};

// A ribbon of pen width K is K times the 3D road width wide on the ground, as the network's roads are
// (their ground offsets taken the same way, from the segment's normal): down the screen's middle column
// it covers what that ground width projects to, plus its edge lines.
TEST_F(TiltedRouteTest, TheTiltedRibbonIsAsWideOnTheGroundAsTheRoads) {
    Frame(8);
    Surface* s = Draw(TripAlong(1, {{-3000, 0}, {3000, 0}}));
    const int32_t K = kClassPen + ((kClassPen * route->WidthAdjScale()) >> 6);
    const int32_t half = K * kRoadWidth3D / 2;
    GeoPoint pair[2] = {{kMonacoX - 3000, kMonacoY}, {kMonacoX + 3000, kMonacoY}}, normal[2];
    Map_PerpendicularOffsets(pair, 2, view.YFactor1024(), normal);
    const int32_t dy = normal[0].y * half / 64;
    GeoPoint edges[2] = {{kMonacoX, kMonacoY + dy}, {kMonacoX, kMonacoY - dy}}, screen[2];
    view.WorldToScreen(edges, screen, 2);
    const int32_t expected = std::abs(screen[1].y - screen[0].y);
    ASSERT_GT(expected, 10) << "the ribbon lies in view";
    int32_t covered = 0;
    for (int32_t y = 0; y < kHeight; ++y) covered += Pixel(s, kWidth / 2, y) != white ? 1 : 0;
    const int32_t T = route->WidthAdjPixel();
    EXPECT_GE(covered, expected - 1);
    EXPECT_LE(covered, expected + T + 2);
}

// The translucent line is drawn into the scratch surface and blended from it only within the box the
// pass drew in: nothing drawn may lie outside that box, and a small route's box is small. The scratch
// is a mask: on white, every pixel of the route takes the one colour of the route blended on white (an
// edge mixed with the mask's key colour would blend a pink fringe).
TEST_F(TiltedRouteTest, TheBlendTakesEverythingTheRouteDrewAndLittleElse) {
    struct Case {
        const char* name;
        double pitch;
        std::vector<GeoPoint> offsets;
        bool onScreen; // else the box may reach as far as the pieces cut at the screen's edges
    } cases[] = {
        {"flat, a bend", 0, {{-600, -300}, {0, 0}, {500, -200}}, true},
        {"tilted, a bend", 8, {{-250, 150}, {0, 0}, {250, 100}}, true},
        {"tilted, beyond the screen's edge", 8, {{-9000, 400}, {0, 0}, {200, -200}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Frame(c.pitch);
        Surface* target = Draw(TripAlong(1, c.offsets));
        std::set<uint32_t> colours;
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
                if (const uint32_t p = Pixel(target, x, y); p != white) colours.insert(p);
        EXPECT_EQ(colours.size(), 1u);
        const Rect box = route->FindRoute(1)->BlendedBox();
        ASSERT_LT(box.left, box.right);
        ASSERT_LT(box.top, box.bottom);
        Surface* scratch = context->Scratch();
        ASSERT_NE(scratch, nullptr);
        uint32_t key = 0, drawn = 0, outside = 0;
        scratch->GetPixel(0, 0, &key);
        Rect ink = {kWidth, kHeight, 0, 0};
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x) {
                if (Pixel(scratch, x, y) == key) continue;
                ++drawn;
                if (x < box.left || x >= box.right || y < box.top || y >= box.bottom) ++outside;
                ink = {std::min(ink.left, x), std::min(ink.top, y), std::max(ink.right, x + 1), std::max(ink.bottom, y + 1)};
            }
        ASSERT_GT(drawn, 0u);
        EXPECT_EQ(outside, 0u) << "of " << drawn << " drawn pixels";
        if (!c.onScreen) continue;
        // Little else: the pens' margins about what was drawn.
        const int32_t margin = route->WidthAdjPixel() + 4;
        EXPECT_GE(ink.left - box.left, 0);
        EXPECT_LE(ink.left - box.left, margin);
        EXPECT_LE(ink.top - box.top, margin);
        EXPECT_LE(box.right - ink.right, margin);
        EXPECT_LE(box.bottom - ink.bottom, margin);
    }
}

// The ribbon's pieces leave a wedge open on the outside of a bend, which the round joint there fills:
// on the bisector of the two pieces' outer edges, near the joint's rim, the ground is the route's.
TEST_F(TiltedRouteTest, JointsCloseTheOuterCornerOfABend) {
    struct Case {
        const char* name;
        std::vector<GeoPoint> offsets; // east to the bend at the centre, then on
        double outX, outY;             // the bisector, a unit vector on the ground
    } cases[] = {
        {"left at a right angle", {{-1500, 0}, {0, 0}, {0, 1200}}, 0.707, -0.707},
        {"right, nearly back", {{-1500, 0}, {0, 0}, {-1200, -500}}, 0.92, 0.38},
        {"gently right, 15 degrees", {{-1500, 0}, {0, 0}, {1200, -322}}, 0.13, 0.99},
    };
    Frame(8);
    const int32_t K = kClassPen + ((kClassPen * route->WidthAdjScale()) >> 6);
    const int32_t half = K * kRoadWidth3D / 2;
    // The ground offsets of a width across a north and an east piece, in micro-degrees.
    GeoPoint north[2] = {{kMonacoX, kMonacoY}, {kMonacoX, kMonacoY + 1000}};
    GeoPoint east[2] = {{kMonacoX, kMonacoY}, {kMonacoX + 1000, kMonacoY}};
    GeoPoint across[2], up[2];
    Map_PerpendicularOffsets(north, 2, view.YFactor1024(), across);
    Map_PerpendicularOffsets(east, 2, view.YFactor1024(), up);
    const double radiusX = std::abs(across[0].x) * half / 64.0, radiusY = std::abs(up[0].y) * half / 64.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Surface* s = Draw(TripAlong(1, c.offsets, true));
        GeoPoint corner = {kMonacoX + int32_t(c.outX * radiusX * 0.9), kMonacoY + int32_t(c.outY * radiusY * 0.9)}, at;
        view.WorldToScreen(&corner, &at, 1);
        ASSERT_TRUE(at.x > 0 && at.x < kWidth && at.y > 0 && at.y < kHeight);
        EXPECT_NE(Pixel(s, at.x, at.y), white) << "at " << at.x << "," << at.y;
    }
}

} // namespace
