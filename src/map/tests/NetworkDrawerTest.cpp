// The road network drawer through the view's own drawing cycle, over small sketched networks read
// with the real grid readers and a sheet compiled from text: which styles draw which classes in which
// pass, 2D against ribbons in a pitched view, the sky, batches under a small budget, the layout of
// single grids, and what the recording painter receives.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <map>
#include <set>
#include <mutex>
#include <memory>
#include <string>
#include <vector>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "config/ConfigStore.h"
#include "dqorutil/CHeap.h"
#include "grfxengine/DisplaySurface.h"
#include "grfxengine/GrfxEngineModule.h"
#include "grfxengine/StyleSheet.h"
#include "grfxengine/qorsurfacemgr_common/CQorSurfaceMgr.h"
#include "grid/GridBlobBuilder.h"
#include "grid/LinkBaseRecord.h"
#include "grid/LinkShapeRecord.h"
#include "grid/NodeCoordsRecord.h"
#include "grid/ShapePointRecord.h"
#include "map/InteractionDrawers.h"
#include "map/LinkCache.h"
#include "map/LinkLabelDrawer.h"
#include "map/MapContext.h"
#include "map/MapErrors.h"
#include "map/MapInstanceList.h"
#include "map/MapView.h"
#include "map/NetworkDrawer.h"
#include "map/ShieldDrawer.h"
#include "map/ToolTipDrawer.h"
#include "map/tests/MapViewTestSupport.h"
#include "platform/window/Window.h"
#include "testsupport/PassCount.h"
#include "testsupport/TempDir.h"
#include "testsupport/drawing/GallerySurface.h"
#include "testsupport/drawing/TestDisplayContext.h"
#include "testsupport/mapsketch/InstalledMapSet.h"
#include "testsupport/mapsketch/MapSketch.h"
#include "tools/mapset/OsmImport.h"
#include "tools/stylesheet/StyleSheetText.h"
#include <cstring>

namespace {

using testsupport::MapSketch;

struct Call {
    std::string kind; // "select", "width", "line", "fill", "line26", "joint"
    int32_t style = -1;
    uint8_t flags = 0;
    std::vector<GeoPoint> points;
};

class RecordingPainter : public RoadPainter {
public:
    void SelectForLink(MapContext*, int32_t style, uint8_t flags) override {
        calls.push_back({"select", style, flags, {}});
        m_style = style;
    }
    void SelectWithWidth(MapContext*, int32_t style, int32_t width) override {
        calls.push_back({"width", style, uint8_t(width), {}});
        m_style = style;
    }
    void Polyline(MapContext*, const GeoPoint* p, uint32_t n) override { Add("line", p, n); }
    void FillPolygon(MapContext*, const GeoPoint* p, uint32_t n) override { Add("fill", p, n); }
    void Line26(MapContext*, const GeoPoint* p, uint32_t n) override { Add("line26", p, n); }
    void Joint(MapContext*, GeoPoint at, int32_t, int32_t) override { Add("joint", &at, 1); }
    // The overlays' style choice is kept for the calls after it, not recorded as a call of its own.
    void Select(MapContext*, int32_t style) override { m_style = style; }
    void Ellipse(MapContext*, const Rect& r) override {
        const GeoPoint corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
        Add("ellipse", corners, 2);
    }

    int Count(const std::string& kind) const {
        return int(std::count_if(calls.begin(), calls.end(), [&](const Call& c) { return c.kind == kind; }));
    }
    // The styles drawing calls of a kind were made with, in order, repeats kept.
    std::vector<int32_t> StylesOf(const std::string& kind) const {
        std::vector<int32_t> out;
        for (const Call& c : calls)
            if (c.kind == kind) out.push_back(c.style);
        return out;
    }
    std::vector<Call> calls;

private:
    void Add(const char* kind, const GeoPoint* p, uint32_t n) { calls.push_back({kind, m_style, 0, {p, p + n}}); }
    int32_t m_style = -1;
};

testsupport::TestDisplayContext& Display() {
    static testsupport::TestDisplayContext display;
    return display;
}

constexpr int32_t kOriginX = 7420000, kOriginY = 43740000;
int32_t g_skyHeight = 0; // what the image source reports for "sk3"; 0: no image

class NetworkFixture : public testing::Test {
protected:
    static constexpr const char* kSection = "user\\NetworkMap";

    NetworkFixture(const char* drawing, int32_t metresPerCell)
        : sketch(drawing, {.metresPerCell = metresPerCell, .origin = {kOriginX, kOriginY}, .originLine = 1,
                           .originColumn = 12}) {
        GetConfigStore()->SetInt((std::string(kSection) + "\\Network").c_str(), "Order", 1);
    }
    ~NetworkFixture() override {
        view.reset();
        if (index) index->Release();
        if (table) table->Release();
    }

    void Install() {
        map = std::make_unique<testsupport::SketchMapSet>(sketch);
        ASSERT_EQ(map->Result(), testsupport::SketchResult::kOk) << map->Error();
        ASSERT_EQ(installed.Install(map->Build().grids), MapSetResult::kOk);
        linkSources.manager = &installed.Manager();
        linkSources.indexes = &installed.Indexes();
        linkSources.useModuleDefaults = false;
    }

    // The sheet: a default entry, then one line per named style.
    void Sheet(const std::vector<std::string>& names, int32_t width = 3) {
        std::string text = "Default lineWidth=1 lineKind=1 lineColour=0x808080 alpha=255\n";
        uint32_t colour = 0x101010;
        for (const std::string& n : names) {
            char line[160];
            std::snprintf(line, sizeof line, "%s lineWidth=%d lineKind=1 lineColour=0x%06X fillColour=0x%06X fillKind=1 alpha=255\n",
                          n.c_str(), int(width), unsigned(colour), unsigned(colour));
            text += line;
            colour += 0x080808;
        }
        std::string bytes, error;
        ASSERT_TRUE(stylesheet::Compile(text, &bytes, &error)) << error;
        if (index) index->Release();
        if (table) table->Release();
        table = StyleTable::FromBytes("network", reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                      StyleScaling{});
        ASSERT_NE(table, nullptr);
        index = StyleIndex::Create(*table);
    }
    int32_t Style(const char* name) const { return index ? index->FindNarrow(name) : -1; }

    static MapDrawer* MakeDrawer(void* ctx, const char* type, const char*) {
        auto* self = static_cast<NetworkFixture*>(ctx);
        if (type == nullptr) {
            MapDrawer* root = HeapNew<MapDrawer>();
            root->AddRef();
            return root;
        }
        if (std::string(type) == LinkLabelDrawer::kName) {
            LinkLabelDrawer* labels = HeapNew<LinkLabelDrawer>(self->labelSources);
            labels->AddRef();
            return labels;
        }
        if (std::string(type) == ShieldDrawer::kName) {
            ShieldDrawer* shields = HeapNew<ShieldDrawer>(self->shieldSources);
            shields->AddRef();
            return shields;
        }
        if (std::string(type) == LinkHighlightDrawer::kName) {
            if (!self->highlighting) return nullptr;
            auto* links = HeapNew<LinkHighlightDrawer>();
            links->AddRef();
            return links;
        }
        if (std::string(type) != NetworkDrawer::kName) return nullptr;
        NetworkDrawer* d = HeapNew<NetworkDrawer>(self->drawerSources);
        d->AddRef();
        return d;
    }
    static Surface* MakeSurface(void*, int32_t w, int32_t h) {
        Surface* s = DisplaySurface565::New(Display().Context());
        if (s && w > 0 && h > 0) s->Create(0, w, h);
        return s;
    }
    static void GlobalStyle(void* ctx, StyleTable** t, StyleIndex** i) {
        auto* self = static_cast<NetworkFixture*>(ctx);
        *t = self->table;
        *i = self->index;
    }
    static void NoLock(void* ctx, bool lock) {
        auto* self = static_cast<NetworkFixture*>(ctx);
        if (!self->frameLocking) return;
        if (lock) {
            self->frameLock.lock();
        } else {
            self->frameLock.unlock();
        }
    }
    static uint32_t Ticks(void*) { return 0; }

    // A view over the network with the drawer made from the section; extent in micro-degrees.
    NetworkDrawer* MakeView(int32_t extent, double pitch = 0, int64_t budget = 1 << 22) {
        cache = std::make_unique<LinkCache>(budget);
        cache->SetSources(linkSources);
        drawerSources.cache = cache.get();
        shieldSources.cache = cache.get();
        labelSources.cache = cache.get();
        drawerSources.painter = recording ? &painter : nullptr;
        drawerSources.roadWidth3D = 12;
        drawerSources.useSmoother = false;
        drawerSources.grids = &installed.Manager();
        if (drawerSources.threeDAs2D < 0) drawerSources.threeDAs2D = 3;
        view = std::make_unique<MapView>(MapViewSettings{});
        MapDrawSources s;
        s.ctx = this;
        s.makeSurface = &MakeSurface;
        s.makeDrawer = &MakeDrawer;
        s.lockLinks = &NoLock;
        s.globalStyle = &GlobalStyle;
        s.ticks = &Ticks;
        view->SetDrawSources(s);
        view->SetGridIndexes(&installed.Indexes());
        EXPECT_EQ(view->LoadConfig(kSection), 0);
        maptest::Frame(*view, 320, 240, centre.x, centre.y, extent, extent * 3 / 4);
        if (pitch > 0) view->SetPerspective(pitch);
        auto* d = dynamic_cast<NetworkDrawer*>(view->RootDrawer()->FindChild(NetworkDrawer::kName));
        EXPECT_NE(d, nullptr);
        return d;
    }
    void Render() {
        painter.calls.clear();
        view->SetRedraw();
        view->Render(true, false);
    }
    // The link of a class in the cache (the grids of this sketch hold one link of each).
    const CachedLink* LinkOf(uint8_t roadClass, const LinkCacheGrid** grid = nullptr) const {
        for (uint32_t g = 0; g < cache->EntryCount(); ++g)
            for (uint32_t l = 0; l < cache->EntryAt(g)->links.Count(); ++l)
                if (cache->EntryAt(g)->links[l].roadClass == roadClass) {
                    if (grid) *grid = cache->EntryAt(g);
                    return &cache->EntryAt(g)->links[l];
                }
        return nullptr;
    }
    // The index of the first "line" call whose first point is the class's link's first screen point.
    int LineOf(uint8_t roadClass) const {
        const LinkCacheGrid* grid = nullptr;
        const CachedLink* link = LinkOf(roadClass, &grid);
        if (link == nullptr || link->screenCount == 0) return -1;
        const GeoPoint first = grid->screenPoints[uint32_t(link->firstScreen)];
        for (size_t i = 0; i < painter.calls.size(); ++i) {
            const Call& c = painter.calls[i];
            if (c.kind == "line" && !c.points.empty() && c.points[0].x == first.x && c.points[0].y == first.y)
                return int(i);
        }
        return -1;
    }

    MapSketch sketch;
    testsupport::InstalledMapSet installed;
    std::unique_ptr<testsupport::SketchMapSet> map;
    LinkCacheSources linkSources;
    std::unique_ptr<LinkCache> cache;
    NetworkDrawerSources drawerSources;
    ShieldDrawerSources shieldSources;
    LinkLabelSources labelSources;
    bool frameLocking = false; // the view's frame lock is a real one
    std::recursive_mutex frameLock;
    RecordingPainter painter;
    bool recording = true; // false: the program's painter draws on the view's surface
    bool highlighting = false; // the "LinkHighlight" section makes its drawer
    std::unique_ptr<MapView> view;
    StyleTable* table = nullptr;
    StyleIndex* index = nullptr;
    GeoPoint centre = {kOriginX + 400, kOriginY - 110};
};

// Five parallel roads 6 m apart, one per class: 8 (local), 1, 2, 0 and 5.
class NetworkDrawerTest : public NetworkFixture {
protected:
    NetworkDrawerTest()
        : NetworkFixture(R"(
            A----------B
            C----------D
            E----------F
            G----------H
            J----------K
        )",
                         6) {
        sketch.Way("AB", {{"class", "8"}});
        sketch.Way("CD", {{"class", "1"}});
        sketch.Way("EF", {{"class", "2"}});
        sketch.Way("GH", {{"class", "0"}});
        sketch.Way("JK", {{"class", "5"}});
        Install();
    }
};

// Two roads 64 km long, across several grids.
class NetworkBatchTest : public NetworkFixture {
protected:
    NetworkBatchTest()
        : NetworkFixture(R"(
            A--------------------------------B
            C--------------------------------D
        )",
                         2000) {
        sketch.Way("AB", {{"class", "3"}});
        sketch.Way("CD", {{"class", "3"}});
        Install();
    }
};

// Street-level extent that gives zoom level 12, and one farther out.
constexpr int32_t kStreetExtent = 600;
constexpr int32_t kWideExtent = 6000;

TEST_F(NetworkDrawerTest, LocalRoadsDrawOnlyWhereTheSheetHasTheirStyle) {
    Sheet({"I12_Layer1", "I11_Layer1", "I9_Layer1", "I8_Layer1", "F12_Layer1"});
    NetworkDrawer* d = MakeView(kStreetExtent);
    ASSERT_EQ(view->ZoomLevel(), 12);
    Render();
    for (int32_t level = 0; level < NetworkDrawer::kDetailRows; ++level)
        for (int32_t layer = 0; layer < NetworkDrawer::kLayers; ++layer)
            EXPECT_EQ(d->RoadStyle(level, layer, 8), -1) << level << " " << layer;
    EXPECT_EQ(LineOf(8), -1) << "no L style, no local road";
    EXPECT_NE(LineOf(1), -1);

    Sheet({"I12_Layer1", "L12_Layer1"});
    Render();
    EXPECT_EQ(d->RoadStyle(12, 1, 8), Style("L12_Layer1"));
    ASSERT_NE(LineOf(8), -1);
    int localLines = 0;
    for (const Call& c : painter.calls) localLines += c.kind == "line" && c.style == Style("L12_Layer1");
    EXPECT_EQ(localLines, 1) << "one layer";

    // Another detail level has no L row.
    MakeView(kWideExtent);
    ASSERT_LT(view->ZoomLevel(), 12);
    Render();
    for (const Call& c : painter.calls) EXPECT_NE(c.style, Style("L12_Layer1"));
}

TEST_F(NetworkDrawerTest, PassesRunOuterLayersFirstAndClassTwoAfterClassOneWithItsStyles) {
    Sheet({"I12_Layer1", "I12_Layer2", "F12_Layer1", "F12_Layer2", "L12_Layer1", "L12_Layer2"});
    NetworkDrawer* d = MakeView(kStreetExtent);
    Render();
    EXPECT_EQ(d->PassStyle(2, 1), Style("I12_Layer1"));
    // Layer 2 of every class lies under layer 1 of any; in a layer class 5 first, then 8, then 1, 2.
    const std::vector<int32_t> expected = {Style("F12_Layer2"), Style("L12_Layer2"), Style("I12_Layer2"),
                                           Style("I12_Layer2"), Style("F12_Layer1"), Style("L12_Layer1"),
                                           Style("I12_Layer1"), Style("I12_Layer1")};
    EXPECT_EQ(painter.StylesOf("line"), expected);
    const int one = LineOf(1), two = LineOf(2);
    ASSERT_NE(one, -1);
    ASSERT_NE(two, -1);
    EXPECT_LT(one, two);

    // Class 0 is laid out and counted, never drawn.
    const LinkCacheGrid* grid = nullptr;
    const CachedLink* zero = LinkOf(0, &grid);
    ASSERT_NE(zero, nullptr);
    EXPECT_EQ(zero->visible, 1);
    EXPECT_GE(zero->screenCount, 2);
    EXPECT_EQ(grid->classBuckets[0].count, 1);
    EXPECT_EQ(painter.calls.size(), 16u) << "per layer and styled class one selection and one line";
}

TEST_F(NetworkDrawerTest, DirectionBitsDoNotChangeTheStyleButOtherFlagsDo) {
    Sheet({"F12_Layer1"});
    MakeView(kStreetExtent);
    Render();
    // Three links of one class in one grid: flags differing only in the direction bits, then a toll.
    LinkCacheGrid* grid = cache->EntryAt(0);
    ASSERT_NE(grid, nullptr);
    for (uint32_t l = 0; l < grid->links.Count(); ++l) grid->links[l].roadClass = 5;
    ASSERT_GE(grid->links.Count(), 3u);
    grid->links[0].flags = CachedLinkFlag::kBase08;
    grid->links[1].flags = CachedLinkFlag::kBase10;
    grid->links[2].flags = CachedLinkFlag::kBase10 | CachedLinkFlag::kToll;
    for (uint32_t l = 3; l < grid->links.Count(); ++l) grid->links[l].flags = CachedLinkFlag::kToll;
    Render();
    std::vector<uint8_t> selected;
    for (const Call& c : painter.calls)
        if (c.kind == "select") selected.push_back(c.flags);
    EXPECT_EQ(selected, (std::vector<uint8_t>{CachedLinkFlag::kBase08, CachedLinkFlag::kBase10 | CachedLinkFlag::kToll}));
}

// Pitched: below "3Das2D" the normal rows as 2D polylines, at or above it the ribbon row; the third
// styled layer of a class is its centre line.
TEST_F(NetworkDrawerTest, APitchedViewDrawsPolylinesBelowTheThresholdAndRibbonsAtIt) {
    Sheet({"I12_Layer1", "I12_Layer2", "I13_Layer1", "I13_Layer2", "I13_Layer3", "F13_Layer1", "F13_Layer2"});
    drawerSources.threeDAs2D = 13; // above any adjusted detail level
    NetworkDrawer* d = MakeView(kStreetExtent, 30);
    ASSERT_TRUE(view->Is3D());
    Render();
    EXPECT_FALSE(d->Ribbons3D());
    EXPECT_EQ(painter.Count("line26") + painter.Count("fill"), 0);
    for (int32_t s : painter.StylesOf("line")) EXPECT_TRUE(s == Style("I12_Layer1") || s == Style("I12_Layer2"));
    EXPECT_EQ(painter.Count("line"), 4) << "classes 1 and 2 in two layers";

    drawerSources.threeDAs2D = 1;
    d = MakeView(kStreetExtent, 30);
    Render();
    EXPECT_TRUE(d->Ribbons3D());
    EXPECT_EQ(painter.Count("line"), 0);
    std::vector<int32_t> centreStyles, ribbonStyles;
    for (const Call& c : painter.calls) {
        if (c.kind == "select") centreStyles.push_back(c.style);
        if (c.kind == "width") ribbonStyles.push_back(c.style);
    }
    // Class 1 and 2: layers 3 and 2 are ribbons, layer 1 (the third) the centre line; class 5 has two
    // styled layers and so no centre line.
    EXPECT_EQ(centreStyles, (std::vector<int32_t>{Style("I13_Layer1"), Style("I13_Layer1")}));
    EXPECT_EQ(std::count(ribbonStyles.begin(), ribbonStyles.end(), Style("F13_Layer1")), 1);
    EXPECT_EQ(std::count(ribbonStyles.begin(), ribbonStyles.end(), Style("I13_Layer3")), 2);
    EXPECT_GT(painter.Count("line26"), 0);
    for (const Call& c : painter.calls) {
        if (c.kind == "width") {
            EXPECT_GE(c.flags, 3) << "edge pen: layer + 2";
        }
    }
}

// The passes skip the classes a grid showed none of at its lay-out: a view moved off the roads and
// back must draw them again, flat and pitched.
TEST_F(NetworkDrawerTest, AViewMovedOffTheRoadsAndBackDrawsThemAgain) {
    Sheet({"I12_Layer1", "F12_Layer1", "I13_Layer1", "I13_Layer2", "F13_Layer1", "F13_Layer2"});
    drawerSources.threeDAs2D = 1;
    for (double pitch : {0.0, 30.0}) {
        SCOPED_TRACE(pitch);
        MakeView(kStreetExtent, pitch);
        auto place = [&](int32_t x) {
            maptest::Frame(*view, 320, 240, x, centre.y, kStreetExtent, kStreetExtent * 3 / 4);
            if (pitch > 0) view->SetPerspective(pitch);
            Render();
        };
        const int32_t off = centre.x + 40 * kStreetExtent;
        place(off);
        ASSERT_GT(cache->EntryCount(), 0u);
        EXPECT_TRUE(painter.calls.empty()) << "nothing in view selects or draws";
        place(centre.x);
        const size_t on = painter.calls.size();
        EXPECT_GT(painter.Count(pitch > 0 ? "width" : "line"), 0);
        place(off);
        EXPECT_TRUE(painter.calls.empty());
        place(centre.x);
        EXPECT_EQ(painter.calls.size(), on);
    }
}

TEST_F(NetworkDrawerTest, TheSkyImageKeepsTheWorldAreaAndBandsBelowIt) {
    constexpr int32_t kSky = 60;
    g_skyHeight = kSky;
    drawerSources.imageSize = [](const char* name, int32_t* w, int32_t* h) {
        if (std::string(name) != "sk3" || g_skyHeight == 0) return false;
        *w = 320;
        *h = g_skyHeight;
        return true;
    };
    NetworkDrawer* d = MakeView(kStreetExtent, 30);
    d->LoadResources(nullptr);
    EXPECT_EQ(d->SkyHeight(), kSky);
    d->BeginDraw();
    EXPECT_EQ(d->DrawingArea().top, kSky);
    const GeoPoint row[2] = {{0, kSky}, {320, kSky}};
    GeoPoint world[2];
    view->ScreenToWorld(row, world, 2);
    EXPECT_EQ(d->WorldArea().bottom, std::max(world[0].y, world[1].y)) << "the farthest row is the sky's edge";
    ASSERT_EQ(d->Bands().Count(), 4u);
    for (uint32_t i = 0; i < 4; ++i) {
        const Rect& b = d->Bands()[i];
        EXPECT_LE(b.bottom, d->WorldArea().bottom);
        EXPECT_GE(b.top, d->WorldArea().top);
    }
    EXPECT_EQ(d->Bands()[3].bottom, d->WorldArea().bottom) << "the top strip last";

    // A missing image keeps the height; a flat view has no bands and ignores the sky.
    g_skyHeight = 0;
    d->LoadResources(nullptr);
    EXPECT_EQ(d->SkyHeight(), kSky);
    view->SetPerspective(0);
    d->BeginDraw();
    EXPECT_EQ(d->DrawingArea().top, 0);
    EXPECT_EQ(d->Bands().Count(), 0u);
}

TEST_F(NetworkDrawerTest, SegmentsAreRejectedOnlyWhenBothEndsLieBeyondOneEdge) {
    NetworkDrawer* d = MakeView(kStreetExtent);
    d->BeginDraw();
    const Rect a = d->WorldArea();
    const int32_t midX = (a.left + a.right) / 2, midY = (a.top + a.bottom) / 2;
    struct Case {
        GeoPoint p, q;
        bool visible;
    } cases[] = {
        {{midX, midY}, {midX + 1, midY}, true},
        {{a.left - 10, midY}, {a.left - 1, midY + 5}, false},
        {{a.right + 1, a.top}, {a.right + 9, a.bottom}, false},
        {{midX, a.bottom + 1}, {midX, a.bottom + 50}, false},
        {{midX, a.top - 1}, {midX, a.top - 50}, false},
        {{a.left - 10, midY}, {a.right + 10, midY}, true}, // crosses the whole area
        {{a.left - 10, a.top - 10}, {a.right + 10, a.bottom + 10}, true},
    };
    for (const Case& c : cases) EXPECT_EQ(d->IsSegmentVisible(c.p, c.q), c.visible) << c.p.x << "," << c.p.y;
}

// The lay-out passes over links by their boxes; whatever it decides must be what the segment test
// says of the link's segments, flat and pitched (where the four bands cut the trapezoid's corners),
// also after the points moved in place and after links were added.
TEST_F(NetworkDrawerTest, ALinkIsVisibleExactlyWhenOneOfItsSegmentsIs) {
    for (double pitch : {0.0, 30.0}) {
        SCOPED_TRACE(pitch);
        NetworkDrawer* d = MakeView(kStreetExtent, pitch);
        d->BeginDraw();
        ASSERT_TRUE(d->ExactVisibility());
        const Rect a = d->WorldArea();
        const int32_t w = a.right - a.left, h = a.bottom - a.top;
        // Bent three-point links on a lattice twice the area's size in each direction.
        LinkCacheGrid grid;
        grid.lonScale = 740;
        constexpr int kSteps = 24;
        for (int i = 0; i < kSteps; ++i)
            for (int j = 0; j < kSteps; ++j) {
                const int32_t x = a.left - w / 2 + 2 * w * i / kSteps, y = a.top - h / 2 + 2 * h * j / kSteps;
                CachedLink link{};
                link.firstShape = int32_t(grid.points.Count());
                link.shapeCount = 3;
                link.roadClass = uint8_t(1 + (i + j) % 8);
                grid.points.Append(GeoPoint{x, y});
                grid.points.Append(GeoPoint{x + w / 9, y});
                grid.points.Append(GeoPoint{x + w / 9, y + h / 7});
                grid.links.Append(link);
            }
        grid.drawer = d;
        grid.view = view.get();
        auto expectSegmentAnswers = [&](const char* when) {
            grid.PrepareForView();
            int visible = 0;
            for (uint32_t l = 0; l < grid.links.Count(); ++l) {
                const CachedLink& link = grid.links[l];
                const GeoPoint* p = grid.points.Data() + link.firstShape;
                bool any = false;
                for (uint32_t k = 0; k + 1 < link.shapeCount; ++k) any = any || d->IsSegmentVisible(p[k], p[k + 1]);
                EXPECT_EQ(link.visible, any ? 1 : 0) << when << ": link " << l;
                visible += any;
            }
            EXPECT_GT(visible, 0) << when;
            EXPECT_LT(visible, int(grid.links.Count())) << when;
        };
        expectSegmentAnswers("laid out");
        for (uint32_t k = 0; k < grid.points.Count(); ++k)
            grid.points[k] = GeoPoint{grid.points[k].x + w / 3, grid.points[k].y - h / 5};
        grid.LinksChanged();
        expectSegmentAnswers("moved");
        CachedLink inside{};
        inside.firstShape = int32_t(grid.points.Count());
        inside.shapeCount = 2;
        inside.roadClass = 3;
        grid.points.Append(view->Center());
        grid.points.Append(GeoPoint{view->Center().x + 5, view->Center().y});
        grid.links.Append(inside);
        expectSegmentAnswers("a link added");
        EXPECT_EQ(grid.links[grid.links.Count() - 1].visible, 1);
        grid.drawer = nullptr;
        grid.view = nullptr;
    }
}

// The class order is kept between frames; it must still list every link under its own class after
// the classes changed, whether the class counts moved or not.
TEST_F(NetworkDrawerTest, TheClassOrderFollowsTheLinksClasses) {
    NetworkDrawer* d = MakeView(kStreetExtent);
    d->BeginDraw();
    LinkCacheGrid grid;
    const GeoPoint c = view->Center();
    for (uint8_t roadClass : {3, 5, 3, 8, 1, 2}) {
        CachedLink link{};
        link.firstShape = int32_t(grid.points.Count());
        link.shapeCount = 2;
        link.roadClass = roadClass;
        grid.points.Append(c);
        grid.points.Append(GeoPoint{c.x + 10, c.y});
        grid.links.Append(link);
    }
    grid.drawer = d;
    grid.view = view.get();
    auto expectOrder = [&](const char* when) {
        grid.PrepareForView();
        grid.BuildClassOrder();
        for (uint32_t roadClass = 0; roadClass < LinkCacheGrid::kClassCount; ++roadClass) {
            std::vector<int32_t> listed, expected;
            const LinkCacheGrid::ClassBucket& b = grid.classBuckets[roadClass];
            for (int32_t k = 0; k < b.count; ++k) listed.push_back(grid.classOrder[uint32_t(b.start + k)]);
            for (uint32_t l = 0; l < grid.links.Count(); ++l)
                if (grid.links[l].roadClass == roadClass) expected.push_back(int32_t(l));
            EXPECT_EQ(listed, expected) << when << ": class " << roadClass;
        }
    };
    expectOrder("built");
    grid.links[0].roadClass = 5; // the counts move
    expectOrder("a class count moved");
    std::swap(grid.links[1].roadClass, grid.links[3].roadClass); // the counts stay
    grid.LinksChanged();
    expectOrder("classes swapped");
    grid.drawer = nullptr;
    grid.view = nullptr;
}

// The editor's grid options are not read each frame but again when the view hears that the data
// may have changed (and when it loads its configuration).
TEST_F(NetworkDrawerTest, TheEditorsGridLevelIsReadAgainWhenTheViewIsToldTheDataChanged) {
    MakeView(kStreetExtent);
    Render();
    const uint32_t automatic = view->GridLevelMask();
    CDynArray<uint32_t> grids;
    MapGridOptions fixed;
    fixed.drawGridLevel = 2;
    view->ComputeVisibleGrids(grids, fixed);
    const uint32_t levelTwo = view->GridLevelMask();
    ASSERT_NE(levelTwo, automatic);

    ASSERT_EQ(Config_SetUserInt("Editor Draw Options", "DrawGridLevel", 2), 1);
    Render();
    EXPECT_EQ(view->GridLevelMask(), automatic) << "the options of the first frame stand";
    view->OnEvent(kMapEventLanguageChanged, nullptr);
    Render();
    EXPECT_EQ(view->GridLevelMask(), levelTwo);
}

TEST_F(NetworkBatchTest, ABudgetBelowTwoGridsStillDrawsEveryGridInBatches) {
    Sheet({"D6_Layer1", "D7_Layer1", "D8_Layer1", "D9_Layer1", "D10_Layer1", "D11_Layer1", "D12_Layer1",
           "D5_Layer1", "D4_Layer1", "D3_Layer1"});
    centre = {kOriginX + 398000, kOriginY - 9000};
    NetworkDrawer* d = MakeView(50000);
    Render();
    const int all = painter.Count("line");
    ASSERT_GE(cache->EntryCount(), 2u) << "the view needs several grids";
    EXPECT_EQ(d->BatchCount(), 1u);

    d = MakeView(50000, 0, 1);
    Render();
    EXPECT_GT(d->BatchCount(), 1u);
    EXPECT_EQ(painter.Count("line"), all);
    EXPECT_LE(cache->EntryCount(), 1u) << "the last batch alone is left";
}

TEST_F(NetworkDrawerTest, ALinkOnOnePixelGetsTwoIdenticalPoints) {
    NetworkDrawer* d = MakeView(kStreetExtent);
    d->BeginDraw();
    ASSERT_TRUE(d->ExactVisibility());
    LinkCacheGrid grid;
    grid.lonScale = 740;
    const GeoPoint c = view->Center();
    for (GeoPoint p : {c, GeoPoint{c.x + 1, c.y}, GeoPoint{c.x, c.y + 1}, GeoPoint{c.x + 1, c.y + 1}})
        grid.points.Append(p);
    CachedLink link{};
    link.firstShape = 0;
    link.shapeCount = 4;
    link.roadClass = 3;
    grid.links.Append(link);
    grid.drawer = d;
    grid.view = view.get();
    grid.PrepareForView();
    const CachedLink& laid = grid.links[0];
    ASSERT_EQ(laid.visible, 1);
    ASSERT_EQ(laid.screenCount, 2);
    EXPECT_EQ(grid.screenPoints[0].x, grid.screenPoints[1].x);
    EXPECT_EQ(grid.screenPoints[0].y, grid.screenPoints[1].y);
    grid.drawer = nullptr;
    grid.view = nullptr;
}

// A road from behind the eye to the middle of a pitched view: its ribbon is cut at the near plane, so
// no corner is the behind-the-eye marker or folds back above the horizon.
TEST_F(NetworkDrawerTest, ARibbonAcrossTheNearPlaneEndsAtIt) {
    Sheet({"D13_Layer1"}, 6);
    drawerSources.threeDAs2D = 1;
    NetworkDrawer* d = MakeView(kStreetExtent, 40);
    Render();
    ASSERT_TRUE(d->Ribbons3D());
    LinkCacheGrid grid;
    grid.lonScale = 740;
    const GeoPoint c = view->Center();
    grid.points.Append(GeoPoint{c.x, c.y - 200000});
    grid.points.Append(c);
    CachedLink link{};
    link.shapeCount = 2;
    link.roadClass = 3;
    grid.links.Append(link);
    grid.drawer = d;
    grid.view = view.get();
    grid.PrepareForView();
    grid.BuildClassOrder();
    ASSERT_EQ(grid.links[0].visible, 1);
    painter.calls.clear();
    grid.DrawRibbons3D(view->Context(), 3, 1);
    ASSERT_GT(painter.Count("line26"), 0);
    const int32_t top = d->DrawingAreaSorted().top * 64;
    for (const Call& call : painter.calls) {
        if (call.kind != "line26") continue;
        for (const GeoPoint& p : call.points) {
            EXPECT_FALSE(p.x == MapView::kBehindEyeSubpixel && p.y == MapView::kBehindEyeSubpixel);
            EXPECT_GT(p.y, top) << "no corner beyond the eye folds back over the horizon";
        }
    }
    grid.drawer = nullptr;
    grid.view = nullptr;
}

TEST_F(NetworkDrawerTest, PickDistancesAreMilesTurnedIntoMicroDegrees) {
    // 69.046767 miles a degree: 0.010 mile is 144.8 micro-degrees.
    const std::pair<int32_t, int32_t> cases[] = {{0, 0}, {10, 145}, {1, 14}, {100, 1448}};
    for (const auto& [milli, micro] : cases) EXPECT_EQ(NetworkDrawer::PickDistance(milli), micro) << milli;
    NetworkDrawer* d = MakeView(kStreetExtent);
    EXPECT_EQ(d->LinkPickDistance(), 145);
    EXPECT_EQ(d->ShapePickDistance(), 0);
    EXPECT_EQ(d->MinPickPixels(), 5);
    EXPECT_EQ(d->RibbonWidth(), 12 * 64);
}

// A tap at a link's middle picks that link (its grid, index, a distance of about nothing and half way
// along it) out of five parallel roads; a tap far from every road, a mask without the road bit and a
// hidden drawer pick nothing.
TEST_F(NetworkDrawerTest, ATapPicksTheNearestLinkWithinThePickDistance) {
    Sheet({"I12_Layer1"});
    NetworkDrawer* d = MakeView(kStreetExtent);
    Render();
    const LinkCacheGrid* grid = nullptr;
    const CachedLink* link = LinkOf(1, &grid);
    ASSERT_NE(link, nullptr);
    ASSERT_GE(link->shapeCount, 2);
    const GeoPoint a = grid->points[uint32_t(link->firstShape)];
    const GeoPoint b = grid->points[uint32_t(link->firstShape + link->shapeCount - 1)];
    const GeoPoint middle = {a.x + (b.x - a.x) / 2, a.y + (b.y - a.y) / 2};
    GeoPoint onScreen = {0, 0};
    view->WorldToScreen(&middle, &onScreen, 1);
    const RectPoint tap = {onScreen.x, onScreen.y};
    struct Case {
        const char* what;
        RectPoint point;
        uint32_t mask;
        bool hidden;
        uint32_t kind;
    } cases[] = {
        {"the middle", tap, 0xFFFFFFFF, false, NetworkDrawer::kHitLink},
        {"far off", RectPoint{-5000, -5000}, 0xFFFFFFFF, false, 0},
        {"no road bit", tap, 0xFFFFFFFE, false, 0},
        {"hidden", tap, 0xFFFFFFFF, true, 0},
    };
    for (const Case& c : cases) {
        d->SetVisible(!c.hidden);
        MapHitInfo hit{};
        hit.words[1] = 7; // the caller's map id stays
        EXPECT_EQ(d->HitTest(c.point, &hit, c.mask) != 0, c.kind != 0) << c.what;
        EXPECT_EQ(hit.words[0], c.kind) << c.what;
        EXPECT_EQ(hit.words[1], 7u) << c.what;
        if (c.kind == 0) continue;
        EXPECT_EQ(hit.words[2], grid->gridId);
        EXPECT_EQ(hit.words[3], uint32_t(link - grid->links.Data()));
        // About 2 micro-degrees a pixel: the tap lies within a pixel or two of the middle.
        EXPECT_LE(hit.words[4], 5u);
        EXPECT_NEAR(double(hit.words[5]), 5000.0, 100.0);
    }
}

TEST_F(NetworkDrawerTest, FlushingEmptiesTheCacheOfAMapWithANetworkDrawer) {
    Sheet({"I12_Layer1"});
    MakeView(kStreetExtent);
    Render();
    ASSERT_GT(cache->EntryCount(), 0u);
    MapInstanceList list;
    MapInstance withView, withoutView, plain;
    // The list's own reference, as Map_Create takes it: a flush's hold never drops these to zero.
    for (MapInstance* m : {&withView, &withoutView, &plain}) m->AddRef();
    withView.SetView(view.get());
    MapView other{MapViewSettings{}};
    other.LoadConfig("user\\NoSuchMap"); // a root without children
    plain.SetView(&other);
    const int32_t a = int32_t(list.Add(&withView)) + 1, b = int32_t(list.Add(&withoutView)) + 1,
                  c = int32_t(list.Add(&plain)) + 1;
    EXPECT_EQ(Map_FlushNetworkCache(&list, 9), kMapErrorNoSuchMap);
    EXPECT_EQ(Map_FlushNetworkCache(&list, b), kMapErrorNoView);
    EXPECT_EQ(Map_FlushNetworkCache(&list, c), kMapErrorNotFound);
    EXPECT_GT(cache->EntryCount(), 0u);
    EXPECT_EQ(Map_FlushNetworkCache(&list, a), 1);
    EXPECT_EQ(cache->EntryCount(), 0u);
    EXPECT_EQ(cache->LinkTotal(), 0);
    EXPECT_EQ(cache->ByteTotal(), 0);
    list.Clear();
}

// A flush from another thread while a frame holds the cache's lock waits for the frame: the frame's
// grids stay whole while it reads them (ThreadSanitizer sees any overlap).
TEST_F(NetworkDrawerTest, ConcurrentFlushWaitsForTheFrame) {
    Sheet({"I12_Layer1", "F12_Layer1"});
    MakeView(kStreetExtent);
    Render();
    MapInstanceList list;
    MapInstance instance;
    instance.AddRef(); // the list's reference
    instance.SetView(view.get());
    const int32_t id = int32_t(list.Add(&instance)) + 1;
    cache->Lock();
    std::atomic<int32_t> flushed{0};
    std::thread flusher([&] { flushed = Map_FlushNetworkCache(&list, id); });
    for (int i = 0; i < 3; ++i) {
        Render();
        EXPECT_GT(painter.Count("line"), 0);
        for (uint32_t g = 0; g < cache->EntryCount(); ++g) EXPECT_GT(cache->EntryAt(g)->links.Count(), 0u);
    }
    cache->Unlock();
    flusher.join();
    EXPECT_EQ(flushed.load(), 1);
    EXPECT_EQ(cache->EntryCount(), 0u);
    list.Clear();
}

// ---- picking ----

// A road south from A through its shape point b to C (160 m), and one east from C to D (120 m).
class NetworkPickTest : public NetworkFixture {
protected:
    NetworkPickTest()
        : NetworkFixture(R"(
            A
            |
            |
            |
            |
            |
            |
            |
            b
            |
            |
            |
            |
            |
            |
            |
            C-----------D
        )",
                         10) {
        sketch.Way("AbC", {{"class", "3"}});
        sketch.Way("CD", {{"class", "3"}});
        centre = sketch.Point('b');
        Install();
        Sheet({"D12_Layer1"});
    }
    ~NetworkPickTest() override { Picks(10, 0, 0, 5); }
    // The "Editor Settings" a drawer reads when it is made (thousandths of a mile, pixels).
    static void Picks(int32_t links, int32_t shapes, int32_t nodes, int32_t pixels) {
        Config_SetUserInt("Editor Settings", "PickOffsetDistance_Links", links);
        Config_SetUserInt("Editor Settings", "PickOffsetDistance_Shapes", shapes);
        Config_SetUserInt("Editor Settings", "PickOffsetDistance_Nodes", nodes);
        Config_SetUserInt("Editor Settings", "PickOffsetDistance_MinPixDist", pixels);
    }
    // A view with its grid list, and a link cache emptied again: picking reads the grids themselves.
    NetworkDrawer* PickView(int32_t extent, double pitch = 0) {
        NetworkDrawer* d = MakeView(extent, pitch);
        Render();
        cache->Clear();
        return d;
    }
    RectPoint ScreenOf(GeoPoint world) const {
        GeoPoint screen = {0, 0};
        view->WorldToScreen(&world, &screen, 1);
        return RectPoint{screen.x, screen.y};
    }
    NetworkHit Tap(NetworkDrawer* d, GeoPoint world, uint32_t kinds) const {
        NetworkHit hit{};
        hit.map = 3;
        d->HitTestPoint(ScreenOf(world), &hit, kinds);
        return hit;
    }
    static GeoPoint Off(GeoPoint p, int32_t dx, int32_t dy) { return GeoPoint{p.x + dx, p.y + dy}; }
    MapSetLinkRef LinkRef(const std::string& name) const {
        const auto refs = map->Links(name);
        return refs.empty() ? MapSetLinkRef{} : refs[0];
    }
    static bool Is(const NetworkHit& hit, const MapSetLinkRef& link) {
        return uint32_t(hit.grid) == link.gridId && uint32_t(hit.index) == link.link;
    }
};

TEST_F(NetworkPickTest, TheLinkToleranceIsThePickDistanceOrTheMinimumPixelsWhicheverIsLarger) {
    // 145 micro-degrees (0.010 mile) against 5 pixels: about 9 micro-degrees on a 600-wide view, 188
    // on a 12000-wide one; a turned view takes half as much again, ribbons 60 before the pixels.
    const struct {
        const char* what;
        int32_t extent;
        double heading, pitch;
        int32_t tolerance;
    } cases[] = {
        {"street", kStreetExtent, 0, 0, 145},
        {"turned", kStreetExtent, 90, 0, 217},
        {"wide: the pixels", 12000, 0, 0, 188},
        {"ribbons", kStreetExtent, 0, 8, 60},
    };
    for (const auto& c : cases) {
        NetworkDrawer* d = PickView(c.extent, c.pitch);
        ASSERT_EQ(d->Ribbons3D(), c.pitch > 0) << c.what;
        if (c.heading != 0) view->Rotate(c.heading);
        EXPECT_EQ(d->LinkTolerance(view.get()), c.tolerance) << c.what;
    }
    NetworkDrawer* wideRibbons = PickView(12000, 8);
    ASSERT_TRUE(wideRibbons->Ribbons3D());
    EXPECT_GT(wideRibbons->LinkTolerance(view.get()), NetworkDrawer::kRibbonPickDistance)
        << "ribbons widened to the five pixels";
    // 170 micro-degrees east of the road: beyond the distance, inside five pixels of the wide view.
    const GeoPoint beside = Off(sketch.Point('b'), 170, 0);
    EXPECT_EQ(Tap(PickView(kStreetExtent), beside, 1).kind, 0);
    EXPECT_EQ(Tap(PickView(12000), beside, 1).kind, 1);
}

TEST_F(NetworkPickTest, ATapPicksTheLinkThenANearerShapePointOrNodeInOneUnit) {
    const MapSetLinkRef south = LinkRef("AbC"), east = LinkRef("CD");
    ASSERT_NE(south.gridId, kNoGridId);
    const GridRef grid = installed.Grid(south.gridId);
    const int32_t bRow = LinkShapeView(grid).Get(south.link).firstPoint;
    const GeoPoint b = sketch.Point('b'), d = sketch.Point('D');
    const struct {
        const char* what;
        int32_t shapes, nodes; // thousandths of a mile; 0 is off
        GeoPoint tap;
        uint32_t kinds;
        int32_t kind;
        bool southLink; // else the east link, for kinds 1 and 4
    } cases[] = {
        // 40 micro-degrees of longitude are 29 on the ground here: the shape point is nearer.
        {"beside the shape point", 10, 0, Off(b, 40, 0), 7, 4, true},
        {"shape and node picking off", 0, 0, Off(b, 40, 0), 7, 1, true},
        {"shape points not asked for", 10, 0, Off(b, 40, 0), 3, 1, true},
        // Both end nodes lie 0.05 mile (about 720 micro-degrees) away, the road 60.
        {"a node 0.05 mile off against the road 60 off", 0, 100, Off(b, 60, 0), 7, 1, true},
        {"beside the end node", 0, 100, Off(d, 0, 6), 7, 2, false},
        {"beside the end node, links only", 0, 100, Off(d, 0, 6), 1, 1, false},
        {"far from every road", 10, 100, Off(b, 3000, 0), 7, 0, false},
        {"no kind of the network", 10, 100, b, 8, 0, false},
    };
    for (const auto& c : cases) {
        Picks(10, c.shapes, c.nodes, 5);
        NetworkDrawer* drawer = PickView(kStreetExtent);
        const NetworkHit hit = Tap(drawer, c.tap, c.kinds);
        EXPECT_EQ(hit.kind, c.kind) << c.what;
        EXPECT_EQ(hit.map, 3) << c.what;
        const MapSetLinkRef& link = c.southLink ? south : east;
        if (c.kind == 1) {
            EXPECT_TRUE(Is(hit, link)) << c.what;
            EXPECT_LE(hit.distance, 64) << c.what;
        } else if (c.kind == 4) {
            EXPECT_EQ(hit.index, bRow) << c.what;
            EXPECT_EQ(uint32_t(hit.percentOrLink), link.link) << c.what;
            EXPECT_EQ(hit.distance, 2) << c.what; // thousandths of a mile
        } else if (c.kind == 2) {
            const NodeCoordsRecord node = NodeCoordsView(installed.Grid(uint32_t(hit.grid))).Get(hit.index);
            EXPECT_EQ(node.x, d.x) << c.what;
            EXPECT_EQ(node.y, d.y) << c.what;
        }
    }
}

TEST_F(NetworkPickTest, ALinkHitAtItsMiddleIsHalfWayAlongItsNearestSegment) {
    NetworkDrawer* drawer = PickView(kStreetExtent);
    const GeoPoint a = sketch.Point('A'), b = sketch.Point('b');
    const NetworkHit hit = Tap(drawer, Off(a, 0, (b.y - a.y) / 2), 1);
    ASSERT_EQ(hit.kind, 1);
    EXPECT_EQ(hit.shape, 0); // from A to b
    EXPECT_NEAR(hit.percentOrLink, 2500, 100);
    MapHitInfo tree{};
    tree.words[1] = 3;
    EXPECT_EQ(drawer->HitTest(ScreenOf(Off(a, 0, (b.y - a.y) / 2)), &tree, 1), 1) << "the drawer tree's form";
    EXPECT_EQ(std::memcmp(&tree, &hit, sizeof hit), 0);
}

TEST_F(NetworkPickTest, ARectangleSelectsTheLinksItsSegmentsMeetAndTheNodesInside) {
    NetworkDrawer* drawer = PickView(kStreetExtent);
    const MapSetLinkRef south = LinkRef("AbC"), east = LinkRef("CD");
    const GeoPoint c = sketch.Point('C'), d = sketch.Point('D');
    const struct {
        const char* what;
        Rect box; // corners as given
        uint32_t kinds;
        int links, southSegments, nodes;
    } cases[] = {
        {"the middle of the east road", {c.x + 900, c.y + 50, c.x + 500, c.y - 50}, 3, 1, 0, 0},
        {"its end node, links", {d.x - 20, d.y - 20, d.x + 20, d.y + 20}, 1, 1, 0, 0},
        {"its end node, links and nodes", {d.x - 20, d.y - 20, d.x + 20, d.y + 20}, 3, 1, 0, 1},
        {"its end node, nodes", {d.x - 20, d.y - 20, d.x + 20, d.y + 20}, 2, 0, 0, 1},
        {"everything", {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN}, 3, 3, 2, 3},
        {"nothing there", {d.x + 500, d.y, d.x + 900, d.y + 40}, 3, 0, 0, 0},
    };
    for (const auto& k : cases) {
        CDynArray<NetworkHit> hits;
        EXPECT_EQ(drawer->HitTestRect(k.box.left, k.box.top, k.box.right, k.box.bottom, k.kinds, &hits), 1)
            << k.what;
        int links = 0, southSegments = 0, nodes = 0;
        for (uint32_t i = 0; i < hits.Count(); ++i) {
            if (hits[i].kind == 1) {
                ++links;
                southSegments += Is(hits[i], south) ? 1 : 0;
                if (k.links == 1) EXPECT_TRUE(Is(hits[i], east)) << k.what;
            } else {
                EXPECT_EQ(hits[i].kind, 2) << k.what;
                EXPECT_EQ(hits[i].distance, NetworkDrawer::kNoDistance) << k.what;
                ++nodes;
            }
        }
        EXPECT_EQ(links, k.links) << k.what;
        EXPECT_EQ(southSegments, k.southSegments) << k.what;
        EXPECT_EQ(nodes, k.nodes) << k.what;
    }
    CDynArray<NetworkHit> hits;
    EXPECT_EQ(drawer->HitTestRect(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, 8, &hits), 0);
    view->SetDrawFlags(view->DrawFlags() & ~NetworkDrawer::kFeatureBit);
    EXPECT_EQ(drawer->HitTestRect(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, 3, &hits), 0);
    EXPECT_EQ(hits.Count(), 0u);
}

TEST_F(NetworkPickTest, ThePickedLinkOfAMapIsItsGridAndLink) {
    NetworkDrawer* drawer = PickView(kStreetExtent);
    MapInstanceList list;
    MapInstance withView, withoutView, plain;
    for (MapInstance* m : {&withView, &withoutView, &plain})
        m->AddRef();
    withView.SetView(view.get());
    MapView other{MapViewSettings{}};
    other.LoadConfig("user\\NoSuchMap");
    plain.SetView(&other);
    const int32_t id = int32_t(list.Add(&withView)) + 1, noView = int32_t(list.Add(&withoutView)) + 1,
                  noNetwork = int32_t(list.Add(&plain)) + 1;
    NetworkHit link = Tap(drawer, sketch.Point('b'), 1);
    ASSERT_EQ(link.kind, 1);
    link.map = id;
    NetworkHit node = link, elsewhere = link;
    node.kind = 2;
    elsewhere.map = noView;
    int32_t grid = -1, index = -1;
    EXPECT_EQ(Map_GetPickedLink(&list, id, nullptr, &grid, &index), kMapErrorMissingArgument);
    EXPECT_EQ(Map_GetPickedLink(&list, 99, &link, &grid, &index), kMapErrorNoSuchMap);
    EXPECT_EQ(Map_GetPickedLink(&list, noView, &link, &grid, &index), kMapErrorNoView);
    EXPECT_EQ(Map_GetPickedLink(&list, noNetwork, &link, &grid, &index), kMapErrorNotFound);
    EXPECT_EQ(Map_GetPickedLink(&list, id, &node, &grid, &index), kMapErrorWrongHit);
    EXPECT_EQ(Map_GetPickedLink(&list, id, &elsewhere, &grid, &index), kMapErrorWrongHit);
    EXPECT_EQ(grid, -1);
    EXPECT_EQ(Map_GetPickedLink(&list, id, &link, &grid, &index), 0);
    EXPECT_EQ(grid, link.grid);
    EXPECT_EQ(index, link.index);
    EXPECT_EQ(Map_GetPickedLink(&list, id, &link, nullptr, nullptr), 0);
    list.Clear();
}

// Grids as damaged data holds them, built in memory and handed out for every grid of the view's list.
GridRef& DamagedGrid() {
    static GridRef grid;
    return grid;
}
bool OpenDamaged(uint32_t, GridRef& out) {
    out = DamagedGrid();
    return out.HasGrid();
}

// A link whose Link Shape row counts 60000 points over a table of three walks those three; one of 1100
// points is cut at 1022 and goes on straight to its to-node; one whose to-node is past Node Coords is
// skipped (the table's default record would make up a segment to 0, 0); a grid without Node Coords
// gives nothing; a hit list that cannot grow keeps what it held.
TEST_F(NetworkPickTest, DamagedGridsAreWalkedOnlyAsFarAsTheirTablesGo) {
    const GeoPoint o = sketch.Point('b');
    auto at = [&](int32_t dx, int32_t dy) { return Off(o, dx, dy); };
    GridBlobBuilder b(0x77);
    const GeoPoint nodes[] = {o, at(4000, 0), at(0, -2000), at(0, -3000)};
    for (const GeoPoint& n : nodes)
        b.Append(NodeCoordsRecord{n.x, n.y, 0, 0, 0});
    b.Append(LinkBaseRecord{0, 1, 0x30, 0x18});
    b.Append(LinkBaseRecord{0, 7, 0x30, 0x18});
    b.Append(LinkBaseRecord{2, 3, 0x30, 0x18});
    b.Append(LinkShapeRecord{0, 60000, 1100}); // the last three rows
    b.Append(LinkShapeRecord{2, 1100, 0});
    for (int i = 0; i < 1100; ++i)
        b.Append(i < 1022 ? ShapePointRecord{1, 0} : ShapePointRecord{0, 1000});
    for (const ShapePointRecord step : {ShapePointRecord{1000, 1000}, {1000, 0}, {1000, -1000}})
        b.Append(step);
    GridBlobBuilder bare(0x78);
    bare.Append(LinkBaseRecord{0, 1, 0x30, 0x18});
    drawerSources.openGrid = &OpenDamaged;

    auto count = [&](NetworkDrawer* d, GeoPoint p, uint32_t kinds) {
        CDynArray<NetworkHit> hits;
        d->HitTestRect(p.x - 10, p.y - 10, p.x + 10, p.y + 10, kinds, &hits);
        return int(hits.Count());
    };
    const double k = 1e-4; // a point on the made-up segment from the from-node towards 0, 0
    const struct {
        const char* what;
        GeoPoint point;
        int hits;
    } cases[] = {
        {"the three shape points that are there", at(1500, 1000), 1},
        {"from the last of them to the to-node", at(3500, 0), 1},
        {"beyond the 1022nd point", at(1022, -2000 + 30000), 0},
        {"from the 1022nd point to the to-node", at(511, -2500), 1},
        {"towards a to-node past the table", GeoPoint{int32_t(o.x * (1 - k)), int32_t(o.y * (1 - k))}, 0},
    };
    DamagedGrid().Adopt(b.Build());
    NetworkDrawer* d = PickView(kStreetExtent);
    for (const auto& c : cases)
        EXPECT_EQ(count(d, c.point, 1), c.hits) << c.what;
    EXPECT_EQ(Tap(d, at(1500, 1000), 1).kind, 1);

    // Four nodes in the box; room for one.
    NetworkHit room[1];
    CDynArray<NetworkHit> full;
    full.Attach(room, 1, false);
    full.SetCount(0);
    EXPECT_EQ(d->HitTestRect(o.x - 5000, o.y - 5000, o.x + 5000, o.y + 5000, 2, &full), 1);
    EXPECT_EQ(full.Count(), 1u);

    DamagedGrid().Adopt(bare.Build());
    d = PickView(kStreetExtent);
    EXPECT_EQ(count(d, at(2000, 0), 3), 0);
    EXPECT_EQ(Tap(d, o, 7).kind, 0);
    DamagedGrid() = GridRef();
}

// ---- turning ----

TEST_F(NetworkPickTest, RotateTurnsTheHeadingByTheAngleBroughtIntoAHalfTurn) {
    MakeView(kStreetExtent);
    MapInstance map;
    map.SetView(view.get());
    const struct {
        double from, angle, heading;
    } cases[] = {{0, 270, 90}, {0, -90, 90}, {0, 90, 270}, {30, 0, 30}, {10, 370, 0}};
    for (const auto& c : cases) {
        view->Rotate(c.from);
        EXPECT_EQ(map.Rotate(c.angle), 0);
        EXPECT_NEAR(view->Heading(), c.heading, 1e-9) << c.from << " by " << c.angle;
    }
    // A drag on the screen: east of the centre to north of it turns by -90, the heading by +90.
    view->Rotate(0);
    EXPECT_EQ(map.RotateByDrag(GeoPoint{260, 120}, GeoPoint{260, 120}), 0);
    EXPECT_EQ(view->Heading(), 0.0);
    EXPECT_EQ(map.RotateByDrag(GeoPoint{260, 120}, GeoPoint{160, 20}), 0);
    EXPECT_NEAR(view->Heading(), 90.0, 1e-9);
    MapInstance none;
    EXPECT_EQ(none.Rotate(10), kMapErrorNoView);
    EXPECT_EQ(none.RotateByDrag(GeoPoint{0, 0}, GeoPoint{1, 1}), kMapErrorNoView);
}

TEST_F(NetworkPickTest, APitchedViewTurnsAboutItsPivotAndPansATenth) {
    MakeView(kStreetExtent, 8);
    MapInstance map;
    map.SetView(view.get());
    const GeoPoint pivot = map.Pivot3D();
    EXPECT_EQ(pivot.x, 160);
    EXPECT_EQ(pivot.y, 144);
    GeoPoint before = {0, 0}, after = {0, 0};
    view->ScreenToWorld(&pivot, &before, 1);
    EXPECT_EQ(map.Rotate(45), 0);
    EXPECT_NEAR(view->Heading(), 315.0, 1e-9);
    view->ScreenToWorld(&pivot, &after, 1);
    EXPECT_NEAR(after.x, before.x, 3);
    EXPECT_NEAR(after.y, before.y, 3);
    // A drag about the pivot: from the point under it straight ahead to the right turns the map.
    EXPECT_EQ(map.RotateByDrag(GeoPoint{160, 60}, GeoPoint{250, 144}), 0);
    EXPECT_NE(view->Heading(), 315.0);

    view->Rotate(0);
    for (double pitch : {0.0, 8.0}) {
        MakeView(kStreetExtent, pitch);
        map.SetView(view.get());
        const GeoPoint start = view->Center();
        const double height = view->ExtentHeight();
        EXPECT_EQ(map.Pan(kMapPanNorth, 0.3), 0);
        const double moved = double(view->Center().y) - start.y;
        EXPECT_NEAR(moved, height * (pitch > 0 ? 0.03 : 0.3), 3.0) << pitch;
    }
    map.SetView(nullptr);
}

} // namespace

// Monaco (OpenStreetMap data (c) OpenStreetMap contributors, Open Database License 1.0; monaco.osm.pbf
// of the project's shared data), imported with the map-set importer and drawn with the day sheet of
// content/styles through the program's painter. Skipped without the extract.

// ---- route shields ----

// One route, A8, in three links long enough for a shield, about 100 px each on the screen.
class ShieldTest : public NetworkFixture {
protected:
    ShieldTest()
        : NetworkFixture(R"(
            A----B----C----D
        )",
                         60) {
        sketch.Way("ABCD", {{"class", "3"}, {"ref", "A8"}});
        centre = {(sketch.Point('A').x + sketch.Point('D').x) / 2, sketch.Point('A').y};
        GetConfigStore()->SetInt((std::string(kSection) + "\\Shield").c_str(), "Order", 2);
        Install();
        Sheet({"D9_Layer1", "D8_Layer1", "D10_Layer1"});
    }
    ~ShieldTest() override { GetConfigStore()->SetInt((std::string(kSection) + "\\Shield").c_str(), "Order", 0); }
    ShieldDrawer* Shields() { return dynamic_cast<ShieldDrawer*>(view->RootDrawer()->FindChild(ShieldDrawer::kName)); }
    void Pan(int32_t dx) {
        centre.x += dx;
        maptest::Frame(*view, 320, 240, centre.x, centre.y, kExtent, kExtent * 3 / 4);
    }
    static constexpr int32_t kExtent = 6000;
};

TEST_F(ShieldTest, OnePerRouteNoneAtZeroAndSpacedApart) {
    for (int32_t max : {1, 0, 3}) {
        shieldSources.maxPerRoute = max;
        MakeView(kExtent);
        Render();
        ShieldDrawer* d = Shields();
        ASSERT_NE(d, nullptr);
        ASSERT_EQ(cache->EntryCount(), 1u);
        // Three candidates 100 px apart: with three allowed the middle one is too near the first.
        EXPECT_EQ(d->KeptCount(), uint32_t(max == 3 ? 2 : max)) << max;
        if (max == 3) {
            ASSERT_EQ(d->KeptCount(), 2u);
            const int64_t dx = d->Kept(0)->screen.x - d->Kept(1)->screen.x;
            EXPECT_GT(dx * dx, int64_t(d->Spacing()) * (5 + view->ZoomLevel() + 5));
        }
    }
}

TEST_F(ShieldTest, ADrawnShieldStaysPutWhilePanningAndATapHidesIt) {
    shieldSources.maxPerRoute = 1;
    MakeView(kExtent);
    Render();
    ShieldDrawer* d = Shields();
    ASSERT_EQ(d->KeptCount(), 1u);
    const ShieldDrawer::ShieldPlacement before = *d->Kept(0);
    Pan(300);
    Render();
    ASSERT_EQ(d->KeptCount(), 1u);
    EXPECT_EQ(d->Kept(0)->world.x, before.world.x);
    EXPECT_EQ(d->Kept(0)->link, before.link);
    EXPECT_LT(d->Kept(0)->screen.x, before.screen.x); // moved with the map

    // A tap on its road: gone at once and not gathered again; a second tap lets it back at the next
    // gathering.
    MapHitInfo hit{};
    hit.words[0] = ShieldDrawer::kHitLink;
    hit.words[2] = before.gridId;
    hit.words[3] = before.link;
    EXPECT_EQ(d->ToggleLinkShield(&hit), 0);
    EXPECT_EQ(d->KeptCount(), 0u);
    EXPECT_EQ(d->HiddenCount(), 1u);
    Pan(-300);
    Render();
    for (uint32_t i = 0; i < d->KeptCount(); ++i) EXPECT_NE(d->Kept(i)->link, before.link);
    EXPECT_EQ(d->ToggleLinkShield(&hit), 0);
    EXPECT_EQ(d->HiddenCount(), 0u);
    Pan(10);
    Render();
    EXPECT_EQ(d->KeptCount(), 1u);
    EXPECT_EQ(d->ToggleLinkShield(nullptr), -1010);
    EXPECT_EQ(Map_ToggleLinkShield(987654, &hit), -1001); // no such map
}

TEST_F(ShieldTest, TheBoxFollowsTheNumbersDigits) {
    MakeView(kExtent);
    ShieldDrawer* d = Shields();
    RouteShieldRecord* r = RouteShieldRecord::New();
    r->numberB = 1; // a second number: the box is margin x digits by 2 margins
    const struct {
        int16_t number;
        int32_t digits;
    } cases[] = {{1234, 4}, {999, 3}, {100, 3}, {99, 2}, {7, 2}};
    for (const auto& c : cases) {
        r->numberA = c.number;
        int32_t w = 0, h = 0;
        d->ShieldBox(*r, nullptr, &w, &h);
        EXPECT_EQ(w, d->Margin() * c.digits) << c.number;
        EXPECT_EQ(h, 2 * d->Margin());
    }
    r->Release();
}

TEST_F(ShieldTest, ConcurrentTogglesWhileFramesRun) {
    frameLocking = true;
    shieldSources.maxPerRoute = 1;
    MakeView(kExtent);
    Render();
    ShieldDrawer* d = Shields();
    ASSERT_EQ(d->KeptCount(), 1u);
    MapHitInfo hit{};
    hit.words[0] = ShieldDrawer::kHitLink;
    hit.words[2] = d->Kept(0)->gridId;
    hit.words[3] = d->Kept(0)->link;
    std::atomic<bool> stop{false};
    testsupport::PassCount frames;
    // Ten taps after each frame, so that taps and frames interleave; the last count wakes taps that
    // still wait once the frames are done.
    std::thread taps([&] {
        int seen = 0;
        for (int i = 0; i < 200 && !stop && (i % 10 != 0 || frames.WaitPast(&seen)); ++i)
            if (!stop) d->ToggleLinkShield(&hit);
    });
    for (int i = 0; i < 20; ++i) {
        Pan(i % 2 ? 50 : -50);
        Render();
        frames.Add();
    }
    stop = true;
    frames.Add();
    taps.join();
    EXPECT_LE(d->KeptCount(), 1u);
}

// ---- street names ----

TEST(StreetLabelRules, FitAndTheLengthsTextsAreTriedWith) {
    LinkLabelSources sources;
    sources.lengthFactor = 14;
    LinkCache cache(1 << 20);
    sources.cache = &cache;
    LinkLabelDrawer d(sources);
    const struct {
        int32_t width, variant;
        int64_t length;
        bool fits;
    } fits[] = {{100, 0, 140, false}, {100, 0, 141, true}, {60, 2, 60, false}, {60, 2, 61, true},
                {60, 1, 61, true},    {0, 2, 500, false}};
    for (const auto& c : fits) EXPECT_EQ(d.Fits(c.width, c.variant, c.length), c.fits) << c.width << " " << c.length;
    // Its own text again: a bonus of the step below 20, 40, ... 200, plus one; a longer text: a tenth off.
    const struct {
        int64_t length;
        int32_t k, current;
        int64_t expected;
    } lengths[] = {{15, 1, 1, 16}, {25, 1, 1, 27}, {199, 0, 0, 209}, {200, 2, 2, 211}, {110, 0, 1, 100}, {50, 2, 1, 50}};
    for (const auto& c : lengths) EXPECT_EQ(LinkLabelDrawer::AdjustedLength(c.length, c.k, c.current), c.expected) << c.length;
}

TEST(StreetLabelFile, RoundTripAndDamagedBlocksRefused) {
    StreetLabel* label = StreetLabel::New(7);
    ASSERT_NE(label, nullptr);
    label->placedCount = 1;
    LabelCandidate* c = label->AddCandidate(3);
    c->x0 = -5;
    c->y0 = 10;
    c->x1 = 300;
    c->y1 = 12;
    c->length = 305;
    c->segment = 2;
    c->state = 1;
    c->timer = 9;
    c->fontSize = 13;
    label->AddCandidate(4);
    CDynArray<uint8_t> bytes;
    linkcachefile::Writer w(bytes);
    label->Write(w);
    label->Release();
    EXPECT_EQ(bytes.Count(), 4u + 8u + 2 * 16u);
    {
        linkcachefile::Reader r(bytes.Data(), bytes.Count());
        StreetLabel* back = StreetLabel::Read(r, 5);
        ASSERT_NE(back, nullptr);
        EXPECT_TRUE(r.Ok());
        EXPECT_EQ(back->nameIndex, 7);
        EXPECT_EQ(back->placedCount, 1);
        ASSERT_EQ(back->candidates.Count(), 2u);
        const LabelCandidate& b = *back->candidates[0];
        EXPECT_EQ(b.x0, -5);
        EXPECT_EQ(b.y1, 12);
        EXPECT_EQ(b.link, 3);
        EXPECT_EQ(b.length, 305);
        EXPECT_EQ(b.segment, 2);
        EXPECT_EQ(b.state, 1);
        EXPECT_EQ(b.timer, 9);
        EXPECT_EQ(b.fontSize, 13);
        EXPECT_EQ(b.label, back);
        EXPECT_EQ(back->candidates[1]->state, LabelCandidate::kFree);
        back->Release();
    }
    // A link the grid does not have, a count past the bytes, bytes cut short: refused.
    for (uint32_t links : {4u, 3u}) {
        linkcachefile::Reader r(bytes.Data(), bytes.Count());
        EXPECT_EQ(StreetLabel::Read(r, links), nullptr) << links;
        EXPECT_FALSE(r.Ok());
    }
    CDynArray<uint8_t> many = bytes;
    many[4] = 0xFF;
    linkcachefile::Reader r(many.Data(), many.Count());
    EXPECT_EQ(StreetLabel::Read(r, 5), nullptr);
    linkcachefile::Reader cut(bytes.Data(), bytes.Count() - 1);
    EXPECT_EQ(StreetLabel::Read(cut, 5), nullptr);
}

// Main across the screen in links of 75 m, Elm Road below it.
class StreetLabelTest : public NetworkFixture {
protected:
    StreetLabelTest()
        : NetworkFixture(R"(
            A----B----C----D----E----F----G----H----J
            L----------------------------M

            N--a--b--c--d--e--f--g--h--P
        )",
                         15) {
        sketch.Way("ABCDEFGHJ", {{"class", "3"}, {"name", "Main"}});
        sketch.Way("LM", {{"class", "4"}, {"name", "Elm Road"}});
        // One link of many short straight segments.
        sketch.Way("NabcdefghP", {{"class", "4"}, {"name", "Long Walk"}});
        centre = {sketch.Point('E').x, (sketch.Point('A').y + sketch.Point('L').y) / 2};
        GetConfigStore()->SetInt((std::string(kSection) + "\\LinkLabel").c_str(), "Order", 3);
        labelSources.lengthFactor = 14;
        Install();
        std::string text = "Default lineWidth=1 lineKind=1 lineColour=0x808080 alpha=255 fontSize=12\n";
        for (int level = 1; level <= 12; ++level)
            text += "StreetNames_" + std::to_string(level) + " lineWidth=1 lineKind=1 alpha=255 fontSize=12 textColour=0x202020\n";
        text += "D11_Layer1 lineWidth=3 lineKind=1 lineColour=0xA0A0A0 alpha=255\n";
        std::string bytes, error;
        EXPECT_TRUE(stylesheet::Compile(text, &bytes, &error)) << error;
        table = StyleTable::FromBytes("labels", reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), StyleScaling{});
        index = StyleIndex::Create(*table);
    }
    ~StreetLabelTest() override {
        Map_SetVehicleLinkQuery(nullptr);
        GetConfigStore()->SetInt((std::string(kSection) + "\\LinkLabel").c_str(), "Order", 0);
    }
    LinkLabelDrawer* Labels() {
        return dynamic_cast<LinkLabelDrawer*>(view->RootDrawer()->FindChild(LinkLabelDrawer::kName));
    }
    int Named(const char* name) {
        LinkLabelDrawer* d = Labels();
        int n = 0;
        for (uint32_t i = 0; i < d->DrawnCount(); ++i) n += d->DrawnName(i).GetNarrowText() == std::string(name);
        return n;
    }
    static inline uint32_t s_grid = 0, s_link = 0;
};

TEST_F(StreetLabelTest, OneTwoOrThreeLabelsAStreetByDetail) {
    recording = false;
    const struct {
        int32_t extent, detail, perStreet;
    } cases[] = {{1500, 11, 3}, {3000, 10, 2}};
    for (const auto& c : cases) {
        MakeView(c.extent);
        ASSERT_EQ(view->ZoomLevel(), c.detail);
        Render();
        Render(); // the second frame revalidates what the first placed
        LinkLabelDrawer* d = Labels();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->LabelsPerStreet(), c.perStreet);
        EXPECT_EQ(Named("Main"), c.perStreet) << c.detail;
        EXPECT_EQ(Named("Elm Road"), 1) << "one link, one candidate";
    }
    // Detail 9 (the driving map's, a view of the closest zoom step) still names the long street;
    // far out (detail 6 and below) no labels at all.
    MakeView(6000);
    ASSERT_EQ(view->ZoomLevel(), 9);
    Render();
    EXPECT_EQ(Labels()->LabelsPerStreet(), 1);
    EXPECT_EQ(Named("Elm Road"), 1);
    // Each of its segments is short there: the name goes along the straight run of them.
    EXPECT_EQ(Named("Long Walk"), 1);
    MakeView(48000);
    ASSERT_LE(view->ZoomLevel(), 6);
    Render();
    EXPECT_EQ(Labels()->DrawnCount(), 0u);
}

TEST_F(StreetLabelTest, TheVehiclesStreetAndItsNamesakesGoUnlabelled) {
    recording = false;
    MakeView(1500);
    Render();
    ASSERT_EQ(Named("Main"), 3);
    // The vehicle on the first link of Main.
    const LinkCacheGrid* grid = cache->EntryAt(0);
    for (uint32_t l = 0; l < grid->links.Count(); ++l)
        if (grid->links[l].roadClass == 3) {
            s_grid = grid->gridId;
            s_link = l;
            break;
        }
    Map_SetVehicleLinkQuery([](uint32_t* g, uint32_t* l) {
        *g = s_grid;
        *l = s_link;
        return true;
    });
    Render();
    EXPECT_EQ(Named("Main"), 0);
    EXPECT_EQ(Named("Elm Road"), 1);
    EXPECT_EQ(std::string(Labels()->CurrentRoadName().GetNarrowText()), "Main");
    // Blocked for 20 frames, then free to be placed again.
    Map_SetVehicleLinkQuery(nullptr);
    Render();
    EXPECT_EQ(Named("Main"), 0);
    for (int frame = 0; frame < 20; ++frame) Render();
    EXPECT_GT(Named("Main"), 0);
}

TEST_F(StreetLabelTest, PitchedOneLabelAStreetNoneNearTheHorizon) {
    recording = false;
    labelSources.skyHeight = 0;
    MakeView(1500, 8);
    ASSERT_TRUE(view->Is3D());
    Render();
    LinkLabelDrawer* d = Labels();
    EXPECT_EQ(d->LabelsPerStreet(), 1);
    EXPECT_LE(Named("Main"), 1);
    // A segment whose mean y lies in the top fifth of the label area is refused; lower, it counts.
    const Rect& area = d->LabelArea();
    const int32_t fifth = area.bottom / 5;
    int16_t ends[4];
    EXPECT_EQ(d->ClippedLength({20, fifth - 2}, {200, fifth - 2}, ends), 0);
    EXPECT_EQ(d->ClippedLength({20, fifth + 20}, {200, fifth + 20}, ends), 180);
    // The font grows toward the bottom.
    EXPECT_LE(d->FontFor(area.top), d->FontFor(area.bottom));
    EXPECT_LT(d->FontFor(0), d->FontFor(area.bottom));
}

TEST_F(StreetLabelTest, OverTheCachesBudgetLabelsStayOff) {
    recording = false;
    MakeView(1500, 0, 1);
    Render();
    EXPECT_EQ(Labels()->DrawnCount(), 0u);
    EXPECT_GT(Labels()->SkipCountdown(), 0);
}

TEST_F(StreetLabelTest, LabelsComeBackFromTheCacheFile) {
    recording = false;
    MakeView(1500);
    Render();
    ASSERT_GT(cache->EntryAt(0)->labels.Count(), 0u);
    CDynArray<uint8_t> file;
    cache->Write(file);
    LinkCache back(1 << 22);
    back.SetSources(linkSources);
    ASSERT_TRUE(back.Read(file.Data(), file.Count()));
    const LinkCacheGrid* grid = back.EntryAt(0);
    uint32_t stored = 0;
    for (uint32_t i = 0; i < grid->labels.Count(); ++i) stored += grid->labels[i] != nullptr;
    EXPECT_EQ(stored, 3u);
    EXPECT_EQ(grid->labelTextsPending, 1);
    // The texts come back from the grid's name tables at the next frame.
    LinkLabelSources sources;
    sources.cache = &back;
    LinkLabelDrawer reader(sources);
    reader.SetView(view.get());
    reader.BeginDraw();
    reader.PrepareDraw(nullptr);
    EXPECT_EQ(grid->labelTextsPending, 0);
    std::set<std::string> texts;
    for (uint32_t i = 0; i < grid->labels.Count(); ++i)
        if (const StreetLabel* l = grid->labels[i]) texts.insert(l->texts[0].GetNarrowText());
    EXPECT_EQ(texts, (std::set<std::string>{"Elm Road", "Long Walk", "Main"}));
    // A candidate naming a link beyond the grid's: the whole file is refused.
    LinkCache damaged(1 << 22);
    CDynArray<uint8_t> bad = file;
    bool patched = false;
    for (uint32_t i = 0; i < grid->labels.Count() && !patched; ++i) {
        const StreetLabel* l = grid->labels[i];
        if (l == nullptr || l->candidates.Count() == 0) continue;
        // Find the label's header (placed count, name index) in the bytes and break its first link.
        for (uint32_t at = 0; at + 12 + 10 <= bad.Count(); ++at)
            if (bad[at + 2] == uint8_t(i) && bad[at + 3] == uint8_t(i >> 8) && bad[at + 4] == l->candidates.Count() &&
                bad[at + 8] == StreetLabel::kCandidatesGrowBy) {
                bad[at + 12 + 8] = 0xFF;
                bad[at + 12 + 9] = 0x7F;
                patched = true;
                break;
            }
    }
    ASSERT_TRUE(patched);
    EXPECT_FALSE(damaged.Read(bad.Data(), bad.Count()));
    EXPECT_EQ(damaged.EntryCount(), 0u);
}

// ---- one-way arrows and turn signs ----

// A scoped user setting.
class UserSetting {
public:
    UserSetting(const char* key, int32_t value) : m_key(key) {
        m_before = GetConfigStore()->GetInt("User Settings", key);
        GetConfigStore()->SetInt("user\\User Settings", key, value);
    }
    ~UserSetting() { GetConfigStore()->SetInt("user\\User Settings", m_key, m_before); }

private:
    const char* m_key;
    int32_t m_before;
};

// The 2-point line26 calls: the arrows' shafts and the signs' slashes.
std::vector<Call> Shafts(const RecordingPainter& p) {
    std::vector<Call> out;
    for (const Call& c : p.calls)
        if (c.kind == "line26" && c.points.size() == 2) out.push_back(c);
    return out;
}

TEST(OneWayArrowGeometry, LengthHeadAndDirections) {
    RecordingPainter painter;
    NetworkDrawerSources sources;
    sources.painter = &painter;
    sources.useSmoother = false;
    sources.roadWidth3D = 12;
    LinkCache cache(1 << 20);
    sources.cache = &cache;
    NetworkDrawer drawer(sources);
    // 15 px long, centred on the segment; a head of 5 px, 7.5 px in the large form.
    for (bool large : {false, true}) {
        painter.calls.clear();
        EXPECT_EQ(drawer.DrawOneWayArrow(nullptr, {10, 20}, {50, 20}, large, 1), 0);
        ASSERT_EQ(painter.calls.size(), 2u);
        const Call& shaft = painter.calls[0];
        EXPECT_EQ(shaft.points[0].x, 30 * 64 - 480);
        EXPECT_EQ(shaft.points[1].x, 30 * 64 + 480);
        const Call& head = painter.calls[1];
        ASSERT_EQ(head.points.size(), 3u);
        EXPECT_EQ(head.points[1].x, shaft.points[1].x);
        EXPECT_EQ(shaft.points[1].x - head.points[0].x, large ? 480 : 320);
        EXPECT_EQ(head.points[0].y - 20 * 64, (large ? 480 : 320) / 2);
        EXPECT_EQ(head.points[2].y - 20 * 64, -(large ? 480 : 320) / 2);
    }
    // Shorter than the arrow: none. Against the digitisation: reversed. Neither direction: two apart.
    painter.calls.clear();
    EXPECT_EQ(drawer.DrawOneWayArrow(nullptr, {10, 20}, {24, 20}, false, 1), -1);
    EXPECT_TRUE(painter.calls.empty());
    EXPECT_EQ(drawer.DrawOneWayArrow(nullptr, {10, 20}, {50, 20}, false, 2), 0);
    ASSERT_EQ(painter.calls.size(), 2u);
    EXPECT_GT(painter.calls[0].points[0].x, painter.calls[0].points[1].x);
    painter.calls.clear();
    EXPECT_EQ(drawer.DrawOneWayArrow(nullptr, {20, 10}, {20, 60}, false, 0), 0);
    const std::vector<Call> both = Shafts(painter);
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0].points[1].y, both[1].points[0].y);
    EXPECT_EQ(both[0].points[0].y, both[1].points[1].y);
    EXPECT_GT(both[0].points[1].y, both[1].points[1].y); // the heads at opposite ends
    painter.calls.clear();
    EXPECT_EQ(drawer.DrawOneWayArrow(nullptr, {20, 10}, {20, 60}, false, 3), 0);
    EXPECT_TRUE(painter.calls.empty());
    // A shaft of no length draws no head.
    const GeoPoint still[2] = {{64, 64}, {64, 64}};
    drawer.DrawArrow(nullptr, still, 320);
    EXPECT_EQ(painter.calls.size(), 1u);
}

// One-way links of four and three points, interstate and trunk one-ways, a link closed both ways.
class OneWayTest : public NetworkFixture {
protected:
    OneWayTest()
        : NetworkFixture(R"(
            A-b-c-D
            E--f--G
            H-----J
            K-----L
            M-----N
        )",
                         6) {
        sketch.Way("AbcD", {{"class", "3"}, {"oneway", "yes"}});
        sketch.Way("EfG", {{"class", "4"}, {"oneway", "-1"}});
        sketch.Way("HJ", {{"class", "1"}, {"oneway", "yes"}});
        sketch.Way("KL", {{"class", "2"}, {"oneway", "yes"}});
        sketch.Way("MN", {{"class", "6"}, {"oneway", "closed"}});
        centre = {kOriginX + 230, kOriginY - 110};
        Install();
        Sheet({"OneWay"});
    }
    // The shafts drawn over the link of a class: their middles, in pixels.
    std::vector<std::pair<GeoPoint, GeoPoint>> ShaftsOn(uint8_t roadClass) {
        const LinkCacheGrid* grid = nullptr;
        const CachedLink* link = LinkOf(roadClass, &grid);
        std::vector<std::pair<GeoPoint, GeoPoint>> out;
        if (link == nullptr || link->screenCount < 2) return out;
        const int32_t y = grid->screenPoints[uint32_t(link->firstScreen)].y;
        for (const Call& c : Shafts(painter))
            if (std::abs(c.points[0].y / 64 - y) <= 1) out.push_back({c.points[0], c.points[1]});
        return out;
    }
    GeoPoint Middle(uint8_t roadClass, uint32_t segment) {
        const LinkCacheGrid* grid = nullptr;
        const CachedLink* link = LinkOf(roadClass, &grid);
        const GeoPoint a = grid->screenPoints[uint32_t(link->firstScreen) + segment];
        const GeoPoint b = grid->screenPoints[uint32_t(link->firstScreen) + segment + 1];
        return {(a.x + b.x) * 32, (a.y + b.y) * 32};
    }
};

TEST_F(OneWayTest, ArrowsOnTheMiddleSegmentInTheAllowedDirection) {
    MakeView(kStreetExtent);
    ASSERT_GE(view->ZoomLevel(), 10);
    Render();
    NetworkDrawer* d = dynamic_cast<NetworkDrawer*>(view->RootDrawer()->FindChild(NetworkDrawer::kName));
    ASSERT_NE(d, nullptr);
    // Four points: the middle segment; three: the first. Along (class 3) and against (class 4).
    const LinkCacheGrid* grid = nullptr;
    ASSERT_EQ(LinkOf(3, &grid)->screenCount, 4);
    ASSERT_EQ(LinkOf(4)->screenCount, 3);
    auto on3 = ShaftsOn(3), on4 = ShaftsOn(4);
    ASSERT_EQ(on3.size(), 1u);
    ASSERT_EQ(on4.size(), 1u);
    const GeoPoint m3 = Middle(3, 1), m4 = Middle(4, 0);
    EXPECT_NEAR((on3[0].first.x + on3[0].second.x) / 2, m3.x, 64);
    EXPECT_NEAR((on4[0].first.x + on4[0].second.x) / 2, m4.x, 64);
    EXPECT_LT(on3[0].first.x, on3[0].second.x);
    EXPECT_GT(on4[0].first.x, on4[0].second.x);
    // The interstate is left out while SkipOneWayOnInterstate is on; class 2 is not; closed both
    // ways gives two.
    EXPECT_TRUE(ShaftsOn(1).empty());
    EXPECT_EQ(ShaftsOn(2).size(), 1u);
    EXPECT_EQ(ShaftsOn(6).size(), 2u);
    EXPECT_EQ(d->OneWayArrowCount(), 4u);
    {
        UserSetting all("SkipOneWayOnInterstate", 0);
        Render();
        EXPECT_EQ(ShaftsOn(1).size(), 1u);
    }
    {
        UserSetting never("DrawOneWayDetail", 13);
        Render();
        EXPECT_TRUE(Shafts(painter).empty());
    }
    // Without the view's feature bit, none.
    view->SetDrawFlags(MapView::kAllDrawFlags & ~NetworkDrawer::kOneWayFeature);
    Render();
    EXPECT_TRUE(Shafts(painter).empty());
}

// A crossing: forbidden left from AB into BC, right from DB into BC, straight from AB into BD.
class TurnSignTest : public NetworkFixture {
protected:
    TurnSignTest()
        : NetworkFixture(R"(
                C
                |
            A---B---D
                |
                E
        )",
                         8) {
        for (const char* way : {"AB", "BC", "BD", "BE"}) sketch.Way(way, {{"class", "4"}});
        sketch.NoTurn("ABC");
        sketch.NoTurn("DBC");
        sketch.NoTurn("ABD");
        centre = sketch.Point('B');
        Install();
        Sheet({"TurnSignCircle", "TurnSignArrow"});
    }
    std::vector<Call> Of(const std::string& kind) const {
        std::vector<Call> out;
        for (const Call& c : painter.calls)
            if (c.kind == kind) out.push_back(c);
        return out;
    }
};

TEST_F(TurnSignTest, LeftAndRightSignsMirroredStraightOnNone) {
    UserSetting on("DisplayTurnRestrictions", 1);
    NetworkDrawer* d = MakeView(kStreetExtent);
    ASSERT_EQ(view->ZoomLevel(), 12);
    Render();
    const std::vector<Call> circles = Of("ellipse");
    ASSERT_EQ(circles.size(), 2u);
    EXPECT_EQ(d->TurnSignCount(), 2u);
    for (const Call& c : circles) EXPECT_EQ(c.style, Style("TurnSignCircle"));
    // The bent arrows (three points after each circle), relative to their circle's centre.
    std::vector<std::vector<GeoPoint>> bent;
    for (size_t i = 0; i < painter.calls.size(); ++i) {
        if (painter.calls[i].kind != "ellipse") continue;
        const GeoPoint c{(painter.calls[i].points[0].x + painter.calls[i].points[1].x) / 2,
                         (painter.calls[i].points[0].y + painter.calls[i].points[1].y) / 2};
        ASSERT_LT(i + 1, painter.calls.size());
        const Call& arrow = painter.calls[i + 1];
        ASSERT_EQ(arrow.points.size(), 3u);
        EXPECT_EQ(arrow.style, Style("TurnSignArrow"));
        std::vector<GeoPoint> rel;
        for (const GeoPoint& p : arrow.points) rel.push_back({p.x - c.x, p.y - c.y});
        bent.push_back(rel);
    }
    ASSERT_EQ(bent.size(), 2u);
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(bent[0][k].x, -bent[1][k].x, 2) << k;
        EXPECT_NEAR(bent[0][k].y, bent[1][k].y, 2) << k;
    }
    // Both turn into BC, which leaves upward: each bent arrow ends above where it bends.
    for (const auto& b : bent) EXPECT_LT(b[2].y, b[1].y);
    // The boxes are taken now: drawn again in the same frame, no sign finds room.
    painter.calls.clear();
    for (uint32_t g = 0; g < cache->EntryCount(); ++g) d->DrawTurnRestrictions(nullptr, *cache->EntryAt(g));
    EXPECT_TRUE(Of("ellipse").empty());
}

TEST_F(TurnSignTest, OnlyAtTheClosestScalesAndWhenSwitchedOn) {
    MakeView(kStreetExtent);
    Render();
    EXPECT_TRUE(Of("ellipse").empty()) << "DisplayTurnRestrictions is off by default";
    UserSetting on("DisplayTurnRestrictions", 1);
    MakeView(kWideExtent);
    ASSERT_LT(view->ZoomLevel(), 12);
    Render();
    EXPECT_TRUE(Of("ellipse").empty());
}

// The headless display, for the surfaces drawers take from the surface manager (the scratch surface,
// the tool tip's bitmaps).
class OpenDisplay {
public:
    OpenDisplay() {
        GrfxEngineModule::Instance().AddRef();
        ok = GetSurfaceMgr()->OpenDisplay(window, nullptr, 0) == 0;
    }
    ~OpenDisplay() {
        GetSurfaceMgr()->CloseDisplay();
        GrfxEngineModule::Instance().Release();
        platform::window::DestroyWindowObject(window);
    }
    platform::window::HWND window = platform::window::CreateWindowObject({0, 0, 480, 320});
    bool ok = false;
};

uint32_t Packed565(uint32_t bgr) {
    const uint32_t r = bgr & 0xFF, g = (bgr >> 8) & 0xFF, b = (bgr >> 16) & 0xFF;
    return (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3);
}

// A highlighted road is drawn wider than the road, in the highlight's colour: a pen under 6 pixels
// grows by 4, a wider one doubles.
class LinkHighlightTest : public NetworkFixture {
protected:
    LinkHighlightTest()
        : NetworkFixture(R"(
            A----------B
        )",
                         6) {
        sketch.Way("AB", {{"class", "6"}});
        centre = {kOriginX + 400, kOriginY - 10};
        Install();
        GetConfigStore()->SetInt((std::string(kSection) + "\\LinkHighlight").c_str(), "Order", 2);
        highlighting = true;
        recording = false;
    }
    ~LinkHighlightTest() override { view.reset(); }
    // The road's pen in every detail level's layer style, and the highlight's look.
    void Pen(int32_t width) {
        std::vector<std::string> names;
        for (int level = 1; level <= 13; ++level) names.push_back("S" + std::to_string(level) + "_Layer1");
        names.push_back("LinkHighlight");
        Sheet(names, width);
    }
    OpenDisplay display;
};

TEST_F(LinkHighlightTest, ARoadOfPenFiveIsNinePixelsWideAndOneOfSixTwelve) {
    ASSERT_TRUE(display.ok);
    for (const auto& [pen, wide] : {std::pair{5, 9}, std::pair{6, 12}}) {
        SCOPED_TRACE(pen);
        Pen(pen);
        MakeView(kStreetExtent);
        auto* links = dynamic_cast<LinkHighlightDrawer*>(view->RootDrawer()->FindChild(LinkHighlightDrawer::kName));
        ASSERT_NE(links, nullptr);
        view->EnsureSurfaces();
        Surface* back = view->BackSurface();
        back->FillRectColor(nullptr, 0xFFFFFF, 0, nullptr);
        Render();
        const LinkCacheGrid* grid = nullptr;
        const CachedLink* road = LinkOf(6, &grid);
        ASSERT_NE(road, nullptr);
        ASSERT_GE(road->screenCount, 2);
        const GeoPoint a = grid->screenPoints[uint32_t(road->firstScreen)];
        const GeoPoint b = grid->screenPoints[uint32_t(road->firstScreen + road->screenCount - 1)];
        const int32_t x = (a.x + b.x) / 2, y = (a.y + b.y) / 2;
        ASSERT_TRUE(x > 0 && x < 320 && y > 20 && y < 220) << x << "," << y;
        DrawStyle look{};
        table->GetEntry(Style("LinkHighlight"))->ToDrawStyle(&look);
        // How many pixels of the middle column the colour covers, the line's smoothed edges by their
        // share (read in the green channel, from white to the colour).
        auto column = [&](uint32_t colour) {
            uint32_t white = 0;
            back->GetPixel(x, y - 20, &white);
            const double from = double((white >> 8) & 0xFF), to = double((colour >> 8) & 0xF8);
            double n = 0;
            for (int32_t row = y - 20; row <= y + 20; ++row) {
                uint32_t pixel = 0;
                back->GetPixel(x, row, &pixel);
                n += (from - double((pixel >> 8) & 0xFF)) / (from - to);
            }
            return n;
        };
        auto exact = [&](uint32_t colour) {
            int32_t n = 0;
            for (int32_t row = y - 20; row <= y + 20; ++row) {
                uint32_t pixel = 0;
                back->GetPixel(x, row, &pixel);
                n += Packed565(pixel) == Packed565(colour);
            }
            return n;
        };
        EXPECT_EQ(exact(look.lineColour), 0) << "nothing is highlighted before a link is listed";

        links->AddLink(LinkHighlightRef{grid->gridId, uint16_t(road - grid->links.Data()), 0});
        back->FillRectColor(nullptr, 0xFFFFFF, 0, nullptr);
        Render();
        EXPECT_EQ(links->DrawnCount(), 1u);
        EXPECT_NEAR(column(look.lineColour), double(wide), 0.5);
        links->Clear();
    }
}

namespace monaco {

const std::string kExtract = std::string(TROVELA_OSM_DIR) + "/monaco.osm.pbf";

std::string ReadText(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    std::string text;
    if (f == nullptr) return text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    std::fclose(f);
    return text;
}

uint32_t To565(uint32_t bgr) {
    const uint32_t r = bgr & 0xFF, g = (bgr >> 8) & 0xFF, b = (bgr >> 16) & 0xFF;
    return (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3);
}

class NetworkMonacoTest : public NetworkFixture {
protected:
    NetworkMonacoTest() : NetworkFixture("A-B", 10) {}
    static void SetUpTestSuite() {
        if (!std::filesystem::exists(kExtract)) return;
        build = new MapSetBuild;
        OsmImportReport report;
        std::string error;
        testsupport::TempDir dir;
        if (ImportOsmExtract(kExtract, dir.Path() + "/trovela", OsmImportOptions(), &report, &error, nullptr, build) !=
            OsmImportResult::kOk) {
            delete build;
            build = nullptr;
        }
    }
    static void TearDownTestSuite() {
        delete build;
        build = nullptr;
    }
    void SetUp() override {
        if (build == nullptr) GTEST_SKIP() << "the Monaco extract is not at " << kExtract << " or did not import";
        ASSERT_EQ(installed.Install(*build), MapSetResult::kOk);
        linkSources.manager = &installed.Manager();
        linkSources.indexes = &installed.Indexes();
        linkSources.useModuleDefaults = false;
        std::string sheet, error;
        const std::string text = ReadText(std::string(TROVELA_SOURCE_DIR) + "/content/styles/international.txt");
        ASSERT_TRUE(stylesheet::Compile(text, &sheet, &error)) << error;
        table = StyleTable::FromBytes("international", reinterpret_cast<const uint8_t*>(sheet.data()), sheet.size(),
                                      StyleScaling{});
        ASSERT_NE(table, nullptr);
        index = StyleIndex::Create(*table);
    }
    static inline MapSetBuild* build = nullptr;
};

TEST_F(NetworkMonacoTest, RoadsAreDrawnInTheirStylesColourWhereTheLinksAre) {
    centre = {7424600, 43738400};
    recording = false;
    NetworkDrawer* d = MakeView(6000);
    view->SetScreenRect(maptest::Screen(480, 320), false);
    view->SetExtent(maptest::Around(centre.x, centre.y, 6000, 4000));
    view->EnsureSurfaces();
    Surface* back = view->BackSurface();
    ASSERT_NE(back, nullptr);
    back->FillRectColor(nullptr, 0xF0F0E8, 0, nullptr);
    view->Render(true, false);
    ASSERT_GT(cache->EntryCount(), 0u);
    testsupport::WriteGalleryPng("map_monaco_network.png", *back);

    // The inner layer of every drawn class is its fill; the centre pixel of a long straight piece of a
    // visible link shows it unless a later link crossed there, so most such pixels must match.
    int checked = 0, matching = 0;
    for (uint32_t g = 0; g < cache->EntryCount(); ++g) {
        const LinkCacheGrid* grid = cache->EntryAt(g);
        for (uint32_t l = 0; l < grid->links.Count(); ++l) {
            const CachedLink& link = grid->links[l];
            const int32_t style = d->PassStyle(link.roadClass, 1);
            if (!link.visible || link.screenCount < 2 || style < 0) continue;
            const GeoPoint a = grid->screenPoints[uint32_t(link.firstScreen)];
            const GeoPoint b = grid->screenPoints[uint32_t(link.firstScreen + 1)];
            const GeoPoint m{(a.x + b.x) / 2, (a.y + b.y) / 2};
            if (std::abs(b.x - a.x) + std::abs(b.y - a.y) < 12 || m.x < 0 || m.y < 0 || m.x >= 480 || m.y >= 320) continue;
            DrawStyle fill{};
            table->GetEntry(style)->ToDrawStyle(&fill);
            uint32_t pixel = 0;
            back->GetPixel(m.x, m.y, &pixel);
            ++checked;
            matching += To565(pixel) == To565(fill.lineColour);
        }
    }
    ASSERT_GT(checked, 20);
    EXPECT_GT(matching * 10, checked * 7) << matching << " of " << checked;
}

// Pitched at the configured 3D perspective with the city's centre where the driving map keeps the
// vehicle, the streets run from the bottom of the screen up to the sky line.
TEST_F(NetworkMonacoTest, APitchedViewShowsStreetsFromTheBottomUpToTheSkyLine) {
    constexpr int32_t kW = 480, kH = 272, kSky = 40;
    constexpr uint32_t kGround = 0xF0F0E8;
    drawerSources.imageSize = [](const char*, int32_t* w, int32_t* h) {
        *w = kW;
        *h = kSky;
        return true;
    };
    centre = {7424600, 43738400};
    recording = false;
    NetworkDrawer* d = MakeView(6000);
    view->SetScreenRect(maptest::Screen(kW, kH), false);
    view->SetExtent(maptest::Around(centre.x, centre.y, 24000, 13600));
    view->SetPerspective(8);
    view->MoveScreenPointTo(centre, {kW / 2, kH * 45 / 64});
    d->LoadResources(nullptr);
    view->EnsureSurfaces();
    Surface* back = view->BackSurface();
    ASSERT_NE(back, nullptr);
    back->FillRectColor(nullptr, kGround, 0, nullptr);
    view->Render(true, false);
    testsupport::WriteGalleryPng("map_monaco_network_pitched.png", *back);
    EXPECT_TRUE(d->Ribbons3D());

    // Road pixels in the strip just under the sky line, about the vehicle's row and at the bottom.
    auto roadShare = [&](int32_t top, int32_t bottom) {
        int road = 0, all = 0;
        for (int32_t y = top; y < bottom; ++y)
            for (int32_t x = 0; x < kW; ++x, ++all) {
                uint32_t pixel = 0;
                back->GetPixel(x, y, &pixel);
                road += To565(pixel) != To565(kGround);
            }
        return double(road) / all;
    };
    EXPECT_GT(roadShare(kSky, kSky + 20), 0.15);
    EXPECT_GT(roadShare(kH * 45 / 64 - 10, kH * 45 / 64 + 10), 0.15);
    EXPECT_GT(roadShare(kH - 20, kH), 0.1);
}

// The road overlays over Monaco with the day sheet: street names about the Casino with the one-way
// arrows, no-turn signs at the closest scale, the A 8 and the M 6007 shields farther out.
class MonacoOverlaysTest : public NetworkMonacoTest {
protected:
    void SetUp() override {
        NetworkMonacoTest::SetUp();
        if (IsSkipped()) return;
        GetConfigStore()->SetInt((std::string(kSection) + "\\Shield").c_str(), "Order", 2);
        GetConfigStore()->SetInt((std::string(kSection) + "\\LinkLabel").c_str(), "Order", 3);
        recording = false;
    }
    void TearDown() override {
        GetConfigStore()->SetInt((std::string(kSection) + "\\Shield").c_str(), "Order", 0);
        GetConfigStore()->SetInt((std::string(kSection) + "\\LinkLabel").c_str(), "Order", 0);
    }
    Surface* Frame(GeoPoint at, int32_t extent, const char* gallery) {
        centre = at;
        MakeView(extent);
        view->SetScreenRect(maptest::Screen(800, 480), false);
        view->SetExtent(maptest::Around(centre.x, centre.y, extent, extent * 3 / 5));
        view->EnsureSurfaces();
        Surface* back = view->BackSurface();
        if (back == nullptr) return nullptr;
        back->FillRectColor(nullptr, 0xF0F0E8, 0, nullptr);
        view->Render(true, false);
        testsupport::WriteGalleryPng(gallery, *back);
        return back;
    }
    template <class T> T* Drawer(const char* name) { return dynamic_cast<T*>(view->RootDrawer()->FindChild(name)); }
};

// The tool tip of the Casino over the day map, in the day sheet's look, opening upward from the
// middle of the frame; the map beside the bubble and its pointer is left as it was drawn.
TEST_F(MonacoOverlaysTest, TheToolTipStandsOverTheMap) {
    OpenDisplay display;
    ASSERT_TRUE(display.ok);
    const GeoPoint casino = {7427700, 43739300};
    Surface* back = Frame(casino, 6000, "map_monaco_before_tool_tip.png");
    ASSERT_NE(back, nullptr);
    auto* tip = HeapNew<ToolTipDrawer>();
    tip->AddRef();
    tip->SetName(ToolTipDrawer::kName);
    ASSERT_GE(view->RootDrawer()->AddChild(tip), 0);
    tip->SetView(view.get());
    tip->Release();
    GeoPoint at{};
    view->WorldToScreen(&casino, &at, 1);
    uint32_t beside = 0;
    back->GetPixel(at.x - 30, at.y - 10, &beside);
    ASSERT_EQ(tip->Show(1, at.x, at.y, "Casino de Monte-Carlo", ToolTipDrawer::kFlagTappable), 0);
    MapContext* context = view->GetContext();
    ASSERT_NE(context, nullptr);
    tip->DrawSprite(back, context, false);
    view->ReleaseContext(context);
    testsupport::WriteGalleryPng("map_monaco_tool_tip.png", *back);

    const Rect bubble = tip->BubbleRect();
    EXPECT_EQ(bubble.bottom, at.y + 1) << "below the middle it opens upward";
    DrawStyle look{};
    table->GetEntry(index->FindNarrow("ToolTip"))->ToDrawStyle(&look);
    uint32_t inside = 0, left = 0;
    back->GetPixel(bubble.right - 3, bubble.top + 2, &inside);
    back->GetPixel(at.x - 30, at.y - 10, &left);
    EXPECT_EQ(To565(inside), To565(look.fillColour));
    EXPECT_EQ(left, beside) << "the band beside the bubble is the map";
    // The bitmaps come from the display: they go before it does.
    view.reset();
}

TEST_F(MonacoOverlaysTest, NamesArrowsSignsAndShields) {
    ASSERT_NE(Frame({7427700, 43739300}, 6000, "map_monaco_street_names.png"), nullptr);
    auto* labels = Drawer<LinkLabelDrawer>(LinkLabelDrawer::kName);
    ASSERT_NE(labels, nullptr);
    std::set<std::string> names;
    for (uint32_t i = 0; i < labels->DrawnCount(); ++i) names.insert(labels->DrawnName(i).GetNarrowText());
    EXPECT_GE(names.size(), 5u) << labels->DrawnCount();
    EXPECT_GT(Drawer<NetworkDrawer>(NetworkDrawer::kName)->OneWayArrowCount(), 0u);

    {
        UserSetting on("DisplayTurnRestrictions", 1);
        Surface* back = Frame({7429900, 43740200}, 700, "map_monaco_turn_signs.png");
        ASSERT_NE(back, nullptr);
        ASSERT_EQ(view->ZoomLevel(), 12);
        EXPECT_GT(Drawer<NetworkDrawer>(NetworkDrawer::kName)->TurnSignCount(), 0u);
        // The middle of the frame enlarged, where the signs stand, for review.
        Surface* middle = MakeSurface(nullptr, 160, 120);
        const Rect from{320, 60, 480, 180};
        const Point to{0, 0};
        middle->Blt(&to, back, &from, 0, nullptr);
        testsupport::WriteGalleryPng("map_monaco_turn_signs_enlarged.png", *middle, 4);
        delete middle;
    }

    ASSERT_NE(Frame({7427700, 43739300}, 48000, "map_monaco_shields.png"), nullptr);
    auto* shields = Drawer<ShieldDrawer>(ShieldDrawer::kName);
    ASSERT_NE(shields, nullptr);
    std::set<std::string> texts;
    const int32_t zoom = std::clamp(view->ZoomLevel() + view->ZoomOffset(), 1, 12);
    for (uint32_t i = 0; i < shields->KeptCount(); ++i) {
        const ShieldText t = ComposeShieldText(*shields->Kept(i)->route, zoom);
        texts.insert(std::string(t.text1) + t.text2);
    }
    EXPECT_TRUE(texts.count("A8")) << shields->KeptCount();
    EXPECT_TRUE(texts.count("M6007")) << shields->KeptCount();
}

} // namespace monaco
