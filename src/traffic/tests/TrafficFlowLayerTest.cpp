// The flow layer in a map view over a sketched network whose links carry flow written by the service's
// override writer, read back through the Grid module: which directions get bands, what a tap finds,
// what the layer asks the service for, and the switch to images for a large view. The frame goes to
// the gallery.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "config/ConfigModule.h"
#include "config/ConfigStore.h"
#include "config/DataSetInfo.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/ProgramDirectory.h"
#include "dqorutil/StopRecord.h"
#include "grfxengine/DisplaySurface.h"
#include "grfxengine/StyleSheet.h"
#include "grid/GridModule.h"
#include "grid/GridRef.h"
#include "grid/LinkTravelTimeRecord.h"
#include "link/NearestLink.h"
#include "map/MapView.h"
#include "platform/fs/DeviceFiles.h"
#include "platform/shell/SpecialFolders.h"
#include "region/RegionModule.h"
#include "testsupport/TempDir.h"
#include "testsupport/drawing/GallerySurface.h"
#include "testsupport/drawing/TestDisplayContext.h"
#include "testsupport/mapsketch/MapSketch.h"
#include "tools/mapset/MapSetFiles.h"
#include "tools/stylesheet/StyleSheetText.h"
#include "traffic/FlowTrafficService.h"
#include "traffic/TrafficFlowDrawer.h"
#include "trip/CTrip.h"
#include "trip/TripManager.h"
#include "trip/TripModule.h"
#include "trip/route/RouteLeg.h"

namespace {

constexpr int32_t kOriginX = 7420000, kOriginY = 43740000;
// SetUp stores the layer's key below this section and MakeView loads the view from it, so both
// must use the same path.
constexpr const char* kSection = "user\\FlowLayer";

// The static is built on first use and outlives every fixture, so surfaces made over its context
// never lose it between tests.
testsupport::TestDisplayContext& Display() {
    static testsupport::TestDisplayContext display;
    return display;
}

// SetUp builds the map, the service and the styles. A test then writes its speeds with Flow, makes
// the view with MakeView and draws it with Render. The view reaches back through static callbacks
// whose ctx is the fixture, so the fixture's service and style table must outlive the view.
class TrafficFlowLayerConcurrentTest : public ::testing::Test {
protected:
    // The raw string begins with a line break, so row 1 is the first with text and A falls on the
    // origin. A to B spans 17 cells of 20 metres, 340 metres in all, and the three roads lie 40
    // metres apart.
    TrafficFlowLayerConcurrentTest()
        : sketch(R"(
A----------------B

C----------------D

E----------------F
)",
                 {.metresPerCell = 20, .origin = {kOriginX, kOriginY}, .originLine = 1, .originColumn = 0}) {}

    void SetUp() override {
        DQorUtil::Instance().AddRef();
        platform::fs::SetDeviceRoot(m_device.Path());
        platform::fs::SetStorageCards({});
        platform::SetProgramFilesFolder("\\Program Files");
        std::filesystem::create_directories(m_program.File("navigator"));
        SetProgramFileName(m_program.File("navigator/trovela").c_str());
        DataSetInfo::ResetSearchCounters();
        m_device.Write("trovela/info/routecod.syn", "r");
        m_device.Write("trovela/info/synonym.afx", "s");
        sketch.Way("AB", {{"class", "2"}});
        // The one-way road stands between two two-way ones, so the band count can show that its
        // opposite direction is left out.
        sketch.Way("CD", {{"class", "5"}, {"oneway", "yes"}});
        sketch.Way("EF", {{"class", "2"}});
        map = std::make_unique<testsupport::SketchMapSet>(sketch);
        ASSERT_EQ(map->Result(), testsupport::SketchResult::kOk) << map->Error();
        // The map files and folders are in place before the Config and Grid modules are
        // referenced, so that what those modules look up is found in this test's directories.
        ASSERT_EQ(map->Write(m_device.File("trovela")), MapSetResult::kOk);
        ConfigModule::Instance().AddRef();
        GridModule::Instance().AddRef();
        // This entry makes LoadConfig ask MakeDrawer for a "TrafficFlow" child. It has to be
        // stored before MakeView runs, or FindChild has nothing to return.
        GetConfigStore()->SetInt((std::string(kSection) + "\\TrafficFlow").c_str(), "Order", 1);
        service = std::make_unique<FlowTrafficService>();
        service->SetYieldHook([](FlowTrafficService&, void*) {}, nullptr);
        service->Start();
        // With the worker paused, requests stay in the queue, where the tests count them. A
        // running worker could take them out first.
        service->Worker().Pause();
        Sheet();
    }
    void TearDown() override {
        // The view goes first because its flow drawer holds a bare pointer to the service and its
        // styles come from table and index.
        view.reset();
        // Both pointers may still be null here: TearDown also runs when an ASSERT has ended SetUp
        // before Sheet was reached.
        if (index) index->Release();
        if (table) table->Release();
        service.reset();
        GridModule::Instance().Release();
        ConfigModule::Instance().Release();
        SetProgramFileName(nullptr);
        platform::SetProgramFilesFolder("");
        platform::fs::SetDeviceRoot("");
        DQorUtil::Instance().Release();
    }

    // The text is compiled to the binary form and loaded from there, so the layer finds its
    // outline and congestion styles by name as in a real sheet. The fixture keeps the references
    // to table and index until TearDown.
    void Sheet() {
        const char* text = "Default lineWidth=1 lineKind=1 lineColour=0x808080 alpha=255\n"
                           "CongestionOutline lineWidth=1 lineKind=1 lineColour=0x303030 alpha=255\n"
                           "CongestionClosed lineWidth=1 lineKind=1 lineColour=0x000080 alpha=255\n"
                           "CongestionHeavy lineWidth=1 lineKind=1 lineColour=0x0000E0 alpha=255\n"
                           "CongestionLight lineWidth=1 lineKind=1 lineColour=0x00B0F0 alpha=255\n"
                           "CongestionNone lineWidth=1 lineKind=1 lineColour=0x30B030 alpha=255\n";
        std::string bytes, error;
        ASSERT_TRUE(stylesheet::Compile(text, &bytes, &error)) << error;
        table = StyleTable::FromBytes("flow", reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                      StyleScaling{});
        ASSERT_NE(table, nullptr);
        index = StyleIndex::Create(*table);
    }

    // Flow of a link's two stored directions (reference and measured mph).
    void Flow(const char* name, int32_t posRef, int32_t pos, int32_t negRef, int32_t neg) {
        const std::vector<MapSetLinkRef> refs = map->Links(name);
        ASSERT_FALSE(refs.empty()) << name;
        // A way may be stored as several links, so the same speeds are written to each of them.
        for (const MapSetLinkRef& ref : refs) {
            GridRef grid;
            ASSERT_EQ(grid.Open(ref.gridId), 1);
            LinkTravelTimeView travel(grid);
            // The top two bits of the grid id are its level, and the writer keeps a separate list
            // for each level. A record put in another level's list would not belong to the grid it
            // names.
            OverrideRecordList& list = service->Writer().LevelList(ref.gridId >> 30);
            ASSERT_EQ(TravelTime::MakeOverride(travel, ref.gridId, ref.link, posRef, pos, negRef, neg, list),
                      kGridDone)
                << name;
        }
        // MakeOverride only collects records in the list; Flush writes them out. Tests therefore
        // call Flow before they render.
        service->Writer().Flush();
    }

    // A null type gets a plain MapDrawer, the flow layer's name gets the layer bound to the
    // fixture's service, and other names give null. The reference added at the end belongs to the
    // caller.
    static MapDrawer* MakeDrawer(void* ctx, const char* type, const char*) {
        auto* self = static_cast<TrafficFlowLayerConcurrentTest*>(ctx);
        MapDrawer* drawer = nullptr;
        if (type == nullptr)
            drawer = HeapNew<MapDrawer>();
        else if (std::string(type) == TrafficFlowDrawer::kName)
            drawer = HeapNew<TrafficFlowDrawer>(self->service.get());
        if (drawer) drawer->AddRef();
        return drawer;
    }
    static Surface* MakeSurface(void*, int32_t w, int32_t h) {
        Surface* s = DisplaySurface565::New(Display().Context());
        // A request without a positive width and height still returns a surface object, but Create
        // is not called on it.
        if (s && w > 0 && h > 0) s->Create(0, w, h);
        return s;
    }
    // The pointers are lent: no reference is added here, and the fixture releases its own in
    // TearDown.
    static void GlobalStyle(void* ctx, StyleTable** t, StyleIndex** i) {
        auto* self = static_cast<TrafficFlowLayerConcurrentTest*>(ctx);
        *t = self->table;
        *i = self->index;
    }
    static void NoLock(void*, bool) {}
    // The clock stands still, so nothing the view times by it can change the frame from run to
    // run.
    static uint32_t Ticks(void*) { return 0; }

    TrafficFlowDrawer* MakeView(int32_t extent) {
        view = std::make_unique<MapView>(MapViewSettings{});
        MapDrawSources s;
        s.ctx = this;
        s.makeSurface = &MakeSurface;
        s.makeDrawer = &MakeDrawer;
        s.lockLinks = &NoLock;
        s.globalStyle = &GlobalStyle;
        s.ticks = &Ticks;
        // The callbacks must be set before LoadConfig, which creates the drawers through
        // makeDrawer.
        view->SetDrawSources(s);
        view->SetGridIndexes(GetGridIndexes());
        EXPECT_EQ(view->LoadConfig(kSection), 0);
        view->SetScreenRect(Rect{0, 0, 320, 240}, false);
        // The height is three quarters of the extent, the same shape as the 320 by 240 screen. An
        // extent of 6000 gives 6000 by 4500 units, or 18.75 units to a pixel both ways.
        view->SetExtent(Rect{centre.x - extent / 2, centre.y - extent * 3 / 8, centre.x + extent / 2,
                             centre.y + extent * 3 / 8});
        // The layer is made hidden, so it takes three steps to show it: its bit in the view's draw
        // flags, SetVisible, and InitViewMask for the drawer's own mask. OnStylesChanged follows
        // once the style table can be reached through the view.
        view->SetDrawFlags(view->DrawFlags() | TrafficFlowDrawer::kLayerBit);
        auto* d = dynamic_cast<TrafficFlowDrawer*>(view->RootDrawer()->FindChild(TrafficFlowDrawer::kName));
        // ASSERT needs a function that returns void, so a missing layer is reported here and null
        // goes back for the test to check.
        EXPECT_NE(d, nullptr);
        if (d) {
            d->SetVisible(true);
            d->InitViewMask();
            d->OnStylesChanged();
        }
        return d;
    }
    // The surfaces must exist before the back surface is fetched, and the background is filled
    // before the layers draw over it. The returned surface stays the view's; callers do not
    // release it.
    Surface* Render() {
        view->EnsureSurfaces();
        Surface* back = view->BackSurface();
        if (back) back->FillRectColor(nullptr, 0xF0F0E8, 0, nullptr);
        view->SetRedraw();
        view->Render(true, false);
        return back;
    }
    // The result depends on the extent and screen rectangle set by MakeView, so it can be used
    // only after that call.
    RectPoint ScreenOf(GeoPoint world) {
        GeoPoint screen;
        view->WorldToScreen(&world, &screen, 1);
        return RectPoint{screen.x, screen.y};
    }

    testsupport::TempDir m_device;
    testsupport::TempDir m_program;
    testsupport::MapSketch sketch;
    std::unique_ptr<testsupport::SketchMapSet> map;
    std::unique_ptr<FlowTrafficService> service;
    std::unique_ptr<MapView> view;
    StyleTable* table = nullptr;
    StyleIndex* index = nullptr;
    // 360 micro-degrees of latitude are about 40 metres, two rows of the sketch, which puts the
    // middle of the view on the road CD with the other two roads on either side.
    GeoPoint centre = {kOriginX + 160 * 9, kOriginY - 360};
};

TEST_F(TrafficFlowLayerConcurrentTest, BandsGoWhereDirectionsCarryFlowAndATapFindsTheLink) {
    Flow("AB", 50, 10, 50, 30); // heavy one way, light the other
    // The second pair would count as heavy like AB's first, 10 of 50, so a band drawn for the
    // forbidden direction would show up in the count.
    Flow("CD", 50, 50, 50, 10); // one-way: only its own direction is drawn
    Flow("EF", 0, 0, 50, 10);   // no reference speed one way: that direction has no band
    // 6000 units are about 0.4 miles, well below the 3 miles or so where images take over.
    TrafficFlowDrawer* layer = MakeView(6000);
    ASSERT_NE(layer, nullptr);
    Surface* back = Render();
    ASSERT_NE(back, nullptr);
    testsupport::WriteGalleryPng("traffic_flow_layer_bands.png", *back, 2);
    EXPECT_FALSE(layer->ImageMode());
    // AB gives two bands, CD one and EF one.
    EXPECT_EQ(layer->BandsDrawn(), 4u);
    EXPECT_GE(layer->GridsDrawn(), 1u);
    EXPECT_GE(service->CountPending(FlowRequestKind::kBox, false), 1) << "the visible grids are asked for";

    const GeoPoint a = sketch.Point('A'), b = sketch.Point('B');
    const RectPoint middle = ScreenOf(GeoPoint{(a.x + b.x) / 2, a.y});
    MapHitInfo hit{};
    ASSERT_EQ(layer->HitTest(middle, &hit, TrafficFlowDrawer::kHitKind), 1);
    EXPECT_EQ(hit.words[0], TrafficFlowDrawer::kHitKind);
    const MapSetLinkRef ab = map->Links("AB")[0];
    EXPECT_EQ(hit.words[TrafficFlowDrawer::kHitGrid], ab.gridId);
    EXPECT_EQ(hit.words[TrafficFlowDrawer::kHitLink], ab.link);
    FlowLinkDescription description;
    EXPECT_EQ(layer->DescribeLink(hit, &description), 0);
    EXPECT_EQ(description.roadClass, 2);
    MapHitInfo none{};
    // AB is the top row, so moving up leads away from the other roads. The rows are about 19
    // pixels apart (360 / 18.75), so 25 pixels down would land close to CD.
    EXPECT_EQ(layer->HitTest(RectPoint{middle.x, middle.y - 25}, &none, TrafficFlowDrawer::kHitKind), 0)
        << "25 pixels off every flow link";
    // The point is the one that hit before; only the kind asked for differs.
    EXPECT_EQ(layer->HitTest(middle, &none, 0x1), 0) << "other kinds are not this layer's";
}

TEST_F(TrafficFlowLayerConcurrentTest, ALargeViewShowsImagesWithDoubleWidthAndAsksNothingByGrid) {
    Flow("AB", 50, 10, 50, 30);
    TrafficFlowDrawer* layer = MakeView(60000); // some 4.1 by 3.1 miles
    ASSERT_NE(layer, nullptr);
    Render();
    EXPECT_TRUE(layer->ImageMode());
    // Whatever the base width is, its double is even, so the check holds without knowing the
    // zoom's width.
    EXPECT_EQ(layer->LineWidth() % 2, 0);
    EXPECT_EQ(layer->BandsDrawn(), 0u) << "no image yet, no bands";
    EXPECT_EQ(service->CountPending(FlowRequestKind::kBox, false), 0);
    // Drawing alone is not relied on to ask for the image: the request is made here, and the
    // paused worker leaves it in the queue to be counted.
    layer->RequestImage();
    EXPECT_EQ(service->CountPending(FlowRequestKind::kImage, false), 1);
    EXPECT_GT(layer->RequestedArea()[2], layer->RequestedArea()[0]);
}

// The detour search over a network with one road between the stops: the planner can only find the
// route already driven, so the first pass ends the search without a detour.
TEST_F(TrafficFlowLayerConcurrentTest, TheSameRouteAgainIsNoDetour) {
    GetConfigStore()->SetInt("user\\FlowTraffic", "MaxFlowRerequests", 1);
    TripManager* trips = Trip_GetManager();
    ASSERT_NE(trips, nullptr);
    const int32_t id = trips->CreateTrip();
    CTrip* trip = trips->GetTrip(id);
    ASSERT_NE(trip, nullptr);
    for (char c : {'A', 'B'}) {
        StopRecord stop;
        ResetStopRecord(&stop);
        // The stops are moved 40 units inwards, about 3 metres here, so they fall on the link AB
        // itself and not on its end points.
        stop.Longitude = sketch.Point(c).x + (c == 'A' ? 40 : -40);
        stop.Latitude = sketch.Point(c).y;
        const NearestLinkSources sources{GetGridIndexes(), GetGridDataMgr(), GetRegionTables()};
        // The lookup ties the stop to its nearest link, which routing needs, so it runs before the
        // stop is appended.
        ASSERT_EQ(Link_GetNearestGridAndLinkDefault(stop, NearestLink::kLevel0, false, 0, false, sources),
                  NearestLink::kFound);
        trip->AppendStop(stop);
    }
    ASSERT_EQ(trip->RunRoute(nullptr, false, false), 0);
    uint32_t free = 0, flow = 0;
    ASSERT_EQ(service->ComputeRouteTimes(id, -1, 8191, 0, &free, &flow), 1);
    ASSERT_GT(free, 0u);
    // Two stops make a single leg, so the signature of leg 0 stands for the whole route. The
    // search compares what it finds with this.
    const RouteSignature current = trip->GetLeg(0)->GetSignature();
    ASSERT_EQ(service->CreateDetourTrip(id), 1);
    // The id is kept now because the search is expected to delete the detour trip, and the check
    // below looks it up by this number.
    const int32_t detour = service->DetourTripId();
    // As if the current route were stuck for an hour: only the same route can be found.
    EXPECT_EQ(service->SearchFlowDetour(current, free, free + 1000, -1, 8191, 0, nullptr), 0);
    EXPECT_EQ(service->DetourState(), FlowTrafficService::kDetourNone);
    EXPECT_EQ(trips->GetTrip(detour), nullptr);
    EXPECT_FALSE(service->detourAvailable.load());
    // The trip manager is not owned by the fixture, so the test removes the trip it created
    // itself.
    trips->DeleteTrip(id);
}

} // namespace
