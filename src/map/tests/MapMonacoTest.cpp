// The grids a view draws and the area polygons of each cell, over OpenStreetMap data of Monaco
// (monaco.osm.pbf in the project's shared data; OpenStreetMap data (c) OpenStreetMap contributors, Open
// Database License 1.0), imported with the map-set importer and read through the grid indexes and the
// polygon index, and the coast and political sets the Map module reads. Skipped when the extract is
// not there.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "config/ConfigStore.h"
#include "data/DataFileRegistry.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/DQorUtil.h"
#include "grid/GridId.h"
#include "grid/GridIndex.h"
#include "link/LinkShape.h"
#include "map/LinkCache.h"
#include "grfxengine/StyleSheet.h"
#include "map/MapContext.h"
#include "map/MapModule.h"
#include "map/MapView.h"
#include "map/PolygonIndex.h"
#include "map/tests/MapViewTestSupport.h"
#include "testsupport/drawing/GallerySurface.h"
#include "testsupport/drawing/MemoryBitmap.h"
#include "testsupport/mapsketch/InstalledMapSet.h"
#include "testsupport/mapsketch/SharedOsmImport.h"
#include "tools/mapset/OsmImport.h"

namespace {

using maptest::kMonacoX;
using maptest::kMonacoY;

const std::string kExtract = std::string(TROVELA_OSM_DIR) + "/monaco.osm.pbf";

std::set<uint32_t> Ids(const CDynArray<uint32_t>& list) {
    std::set<uint32_t> ids;
    for (uint32_t i = 0; i < list.Count(); ++i)
        ids.insert(list[i]);
    return ids;
}

class MapMonacoTest : public testing::Test {
protected:
    // The import goes into the installed set's device, so that its polygons folder is a device path.
    static void SetUpTestSuite() {
        if (!std::filesystem::exists(kExtract)) return;
        set = new testsupport::InstalledMapSet;
        std::string error;
        if (!testsupport::InstallOsmExtractShared(*set, kExtract, OsmImportOptions(), &error, "trovela")) {
            delete set;
            set = nullptr;
            return;
        }
        CWideString folder;
        folder.AssignNarrow("\\trovela\\EU\\polygons\\");
        GetConfigStore()->SetUserDirectory("PolyDir", folder);
        registry = new DataFileRegistry;
        registry->RegisterFixedFiles();
    }
    static void TearDownTestSuite() {
        delete registry;
        registry = nullptr;
        delete set;
        set = nullptr;
    }
    void SetUp() override {
        if (!set) GTEST_SKIP() << "the Monaco extract is not at " << kExtract << " or did not import";
        view.SetGridIndexes(&set->Indexes());
    }
    GridIndex& Level(uint32_t levelBits) { return *set->Indexes().ForLevel(levelBits); }
    std::set<uint32_t> Meeting(uint32_t levelBits, const Rect& r, uint32_t group = 0) {
        CDynArray<uint32_t> ids;
        Level(levelBits).GridIdsInRect(r.left, r.top, r.right, r.bottom, ids, group);
        return Ids(ids);
    }
    std::set<uint32_t> Visible(const MapGridOptions& options = {}) {
        CDynArray<uint32_t> ids;
        view.ComputeVisibleGrids(ids, options);
        EXPECT_EQ(Ids(ids), Ids(view.VisibleGrids()));
        return Ids(ids);
    }

    static testsupport::InstalledMapSet* set;
    static DataFileRegistry* registry;
    MapView view{MapViewSettings{}};
};

testsupport::InstalledMapSet* MapMonacoTest::set = nullptr;
DataFileRegistry* MapMonacoTest::registry = nullptr;

// Zoomed in the densest level is drawn; farther out the levels of fewer roads (defaults: zoom levels
// 6-12 level 0, 4-5 level 1 on its layer of whole roads, 2-3 level 2 with level 3 added, 1 level 3).
TEST_F(MapMonacoTest, TheLevelFollowsTheZoomLevel) {
    struct Case {
        int32_t width;
        uint32_t levelBits;
        uint32_t layerBits;
    };
    const Case cases[] = {
        {600, 0x00000000, 0},    {100000, 0x40000000, 0x10000000}, {300000, 0x40000000, 0x10000000},
        {800000, 0x80000000, 0}, {2000000, 0x80000000, 0},         {5000000, 0xC0000000, 0}};
    for (const Case& c : cases) {
        maptest::Frame(view, 240, 320, kMonacoX, kMonacoY, c.width, c.width);
        const std::set<uint32_t> ids = Visible();
        EXPECT_EQ(view.GridLevelMask(), c.levelBits) << c.width << " at zoom level " << view.ZoomLevel();
        ASSERT_FALSE(ids.empty()) << c.width;
        uint32_t ofLevel = 0;
        for (uint32_t id : ids) {
            if (GridLevelBits(id) == c.levelBits) {
                ++ofLevel;
                EXPECT_EQ(id & kGridLayerMask, c.layerBits) << std::hex << id;
            } else {
                EXPECT_EQ(c.levelBits, 0x80000000u) << "only level 2 takes another level's grids";
                EXPECT_EQ(GridLevelBits(id), 0xC0000000u) << std::hex << id;
            }
        }
        EXPECT_GT(ofLevel, 0u) << c.width;
        // The cell under the centre is always among them.
        const uint32_t centre = Level(c.levelBits).GridIdAtPoint(kMonacoX, kMonacoY) | c.layerBits;
        EXPECT_TRUE(ids.count(centre)) << std::hex << centre;
    }
}

// The rectangle is widened by an eighth of the narrowest cell found, so a cell just past the edge of
// the visible rectangle is drawn too; a 3D view on a low-memory device goes without.
TEST_F(MapMonacoTest, ACellJustBeyondTheEdgeIsDrawnUnlessMemoryIsShort) {
    GridIndex& level0 = Level(0);
    GridRect cell;
    ASSERT_TRUE(level0.GetGridRect(level0.GridIdAtPoint(kMonacoX, kMonacoY), &cell));
    const int32_t eighth = (cell.maxX - cell.minX) / 8;
    const uint32_t east = level0.GridIdAtPoint(cell.maxX, kMonacoY);
    if (east == GridIndex::kNoGrid) GTEST_SKIP() << "no cell east of the centre's";
    // End the visible rectangle half an eighth short of the cell's east edge.
    maptest::Frame(view, 240, 240, cell.maxX, kMonacoY, 2000, 2000);
    const int32_t reach = view.VisibleRect().right - view.Center().x;
    maptest::Frame(view, 240, 240, cell.maxX - eighth / 2 - reach, kMonacoY, 2000, 2000);
    ASSERT_LT(view.VisibleRect().right, cell.maxX);
    ASSERT_EQ(view.GridLevelMask(), 0u);
    EXPECT_FALSE(Meeting(0, view.VisibleRect()).count(east));
    EXPECT_TRUE(Visible().count(east));

    view.SetPerspective(0.5);
    MapGridOptions lowMemory;
    lowMemory.memoryTier = 0;
    const std::set<uint32_t> unwidened = Visible(lowMemory);
    const std::set<uint32_t> widened = Visible();
    EXPECT_TRUE(std::includes(widened.begin(), widened.end(), unwidened.begin(), unwidened.end()));
    EXPECT_LE(unwidened.size(), widened.size());
    for (uint32_t id : unwidened)
        EXPECT_EQ(GridLevelBits(id), 0u);
}

// An editor's fixed level draws exactly that level's cells of the visible rectangle: no widening, no
// level-3 cells, the layer the group names.
TEST_F(MapMonacoTest, AFixedLevelDrawsExactlyItsCells) {
    maptest::Frame(view, 240, 320, kMonacoX, kMonacoY, 600, 600);
    struct Case {
        int32_t level, group;
        uint32_t levelBits, layerBits;
    };
    const Case cases[] = {{2, 0, 0x80000000, 0},
                          {1, 2, 0x40000000, 0x20000000},
                          {3, 1, 0xC0000000, 0x10000000},
                          {7, 0, 0x00000000, 0}};
    for (const Case& c : cases) {
        MapGridOptions options;
        options.drawGridLevel = c.level;
        options.drawGridGroup = c.group;
        const std::set<uint32_t> ids = Visible(options);
        EXPECT_EQ(view.GridLevelMask(), c.levelBits) << c.level;
        EXPECT_EQ(ids, Meeting(c.levelBits, view.VisibleRect(), c.layerBits)) << c.level;
        EXPECT_FALSE(ids.empty()) << c.level;
    }
    // The street band may take level 0 whatever the zoom level.
    maptest::Frame(view, 240, 320, kMonacoX, kMonacoY, 2000000, 2000000);
    MapGridOptions streets;
    streets.drawLevelStreets = 1;
    Visible(streets);
    EXPECT_EQ(view.GridLevelMask(), 0u);
    // A calculated route drops them until the next computation.
    ASSERT_GT(view.VisibleGrids().Count(), 0u);
    ValueEventPayload payload(0);
    GetEventBus()->Send(kMapEventRouteCalculated, &payload);
    EXPECT_EQ(view.VisibleGrids().Count(), 0u);
}

// Every cell of every level: its polygons' points lie in their box and in the cell (borders
// included); level 0 has parks and built-up land, and the thinned level 3 fewer points than level 0.
TEST_F(MapMonacoTest, ThePolygonsOfEachCellLieInIt) {
    PolygonSources sources;
    sources.registry = registry;
    sources.indexes = &set->Indexes();
    sources.budgetBytes = 1 << 20;
    PolygonIndex polygons(sources);
    uint64_t points[4] = {};
    std::set<uint32_t> classesOfLevel0;
    CDynArray<GeoPoint> decoded;
    for (uint32_t level = 0; level < 4; ++level) {
        const uint32_t levelBits = level << kGridLevelShift;
        CDynArray<uint32_t> ids;
        Level(levelBits).CollectGridIds(ids, levelBits);
        for (uint32_t i = 0; i < ids.Count(); ++i) {
            PolygonRef ref;
            if (!polygons.GetPolygons(ids[i], ref)) continue;
            GridRect cell;
            ASSERT_TRUE(Level(levelBits).GetGridRect(ids[i], &cell));
            const PolygonItem& item = *ref.Item();
            for (uint32_t g = 0; g < item.GroupCount(); ++g) {
                for (uint32_t p = 0; p < item.Groups()[g].polygonCount; ++p) {
                    const PolygonHeader h = item.Polygon(item.Groups()[g], p);
                    if (level == 0) classesOfLevel0.insert(h.polygonClass);
                    const uint32_t n = PolygonIndex::DecodePolygonPoints(h, decoded);
                    ASSERT_GE(n, h.lineFlag ? 2u : 3u);
                    points[level] += n;
                    for (uint32_t k = 0; k < n; ++k) {
                        const GeoPoint q = decoded[k];
                        ASSERT_TRUE(q.x >= h.minX && q.x <= h.maxX && q.y >= h.minY && q.y <= h.maxY)
                            << std::hex << ids[i] << std::dec << " polygon " << p << " point " << k;
                        ASSERT_TRUE(q.x >= cell.minX && q.x <= cell.maxX && q.y >= cell.minY &&
                                    q.y <= cell.maxY)
                            << std::hex << ids[i] << std::dec << " polygon " << p << " point " << k;
                    }
                }
            }
        }
    }
    EXPECT_TRUE(classesOfLevel0.count(MapPolygonClass::kPark));
    EXPECT_TRUE(classesOfLevel0.count(MapPolygonClass::kBuiltUp));
    EXPECT_GT(points[3], 0u);
    EXPECT_LT(points[3], points[0]);
}

// The link cache over a street-level view of the town: every entry holds exactly the points the link
// module gives for its links, and the totals are the formula's.
TEST_F(MapMonacoTest, TheLinkCacheHoldsEveryLinksShape) {
    maptest::Frame(view, 240, 320, kMonacoX, kMonacoY, 6000, 6000);
    Visible();
    ASSERT_GT(view.VisibleGrids().Count(), 0u);
    LinkCache cache(int64_t(64) << 20);
    LinkCacheSources sources;
    sources.manager = &set->Manager();
    sources.indexes = &set->Indexes();
    sources.useModuleDefaults = false;
    cache.SetSources(sources);
    cache.SyncToView(view);
    EXPECT_TRUE(LinkCache::IsDetailed(view));
    EXPECT_EQ(cache.MissingGrids().Count(), view.VisibleGrids().Count());
    cache.FillMissing(LinkCache::WantsShapes(view), false);
    ASSERT_EQ(cache.EntryCount(), view.VisibleGrids().Count());

    int64_t bytes = 0;
    int32_t links = 0;
    for (uint32_t i = 0; i < cache.EntryCount(); ++i) {
        const LinkCacheGrid* entry = cache.EntryAt(i);
        GridRef grid = set->Grid(entry->gridId);
        for (uint32_t l = 0; l < entry->links.Count(); ++l) {
            CDynArray<GeoPoint> expected;
            Link_GetShapePoints(expected, grid, int32_t(l), nullptr);
            const CachedLink& link = entry->links[l];
            ASSERT_EQ(link.shapeCount, expected.Count()) << std::hex << entry->gridId << " " << l;
            for (uint32_t p = 0; p < expected.Count(); ++p) {
                const GeoPoint& got = entry->points[uint32_t(link.firstShape) + p];
                ASSERT_TRUE(got.x == expected[p].x && got.y == expected[p].y) << l << "/" << p;
            }
        }
        links += int32_t(entry->links.Count());
        bytes += 416 + 28 * int64_t(entry->links.Count()) + 8 * int64_t(entry->points.Count());
    }
    EXPECT_GT(links, 100);
    EXPECT_EQ(cache.LinkTotal(), links);
    EXPECT_EQ(cache.ByteTotal(), bytes);
    // The same view again builds nothing (unsmoothed here, so that the points compare with the link
    // module's; a detailed view would ask for smoothed grids).
    cache.SyncToGrids(view.VisibleGrids(), false, LinkCache::WantsShapes(view));
    EXPECT_EQ(cache.MissingGrids().Count(), 0u);
}


bool NoScaling(int32_t*, int32_t*) {
    return false;
}

MapModuleSources ModuleSources(DataFileRegistry* registry, GridIndexSet* indexes) {
    MapModuleSources s;
    s.polygons.registry = registry;
    s.polygons.indexes = indexes;
    s.linkCacheBudget = 1 << 20;
    s.displayScale = &NoScaling;
    s.loadStyle = [](const char*) -> StyleTable* { return nullptr; };
    return s;
}

int64_t Distance2(GeoPoint a, GeoPoint b) {
    const int64_t dx = int64_t(a.x) - b.x, dy = int64_t(a.y) - b.y;
    return dx * dx + dy * dy;
}

// The coastline runs along Monaco's shore: its nearest point to the Casino (about 200 m from the sea)
// lies within 600 m, and the boundary of Monaco, one of the political sets, holds the Casino.
TEST_F(MapMonacoTest, TheCoastFollowsTheShoreAndABoundarySetHoldsTheCasino) {
    MapModule module(ModuleSources(registry, &set->Indexes()));
    const PolygonSet* sets = nullptr;
    const PolygonChain* chains = nullptr;
    const GeoPoint* points = nullptr;
    const uint8_t* thinning = nullptr;
    // The mainland closed along the extract's box and two islands, each a set of one closed ring.
    const uint32_t coast = module.GetCoastPolygons(&sets, &chains, &points, &thinning);
    ASSERT_EQ(coast, 3u);
    EXPECT_FALSE(module.CoastTables().UsesFallback());
    const GeoPoint casino{kMonacoX, kMonacoY};
    int64_t nearest = INT64_MAX;
    uint32_t cuts = 0;
    for (uint32_t s = 0; s < coast; ++s) {
        ASSERT_EQ(sets[s].chainCount, 1);
        const PolygonChain& chain = chains[sets[s].firstChain];
        ASSERT_GT(chain.pointCount, 3);
        for (int32_t i = 0; i < chain.pointCount; ++i) {
            nearest = std::min(nearest, Distance2(points[chain.firstPoint + i], casino));
            EXPECT_GE(thinning[chain.firstPoint + i] & 0x0F, 1);
            EXPECT_LE(thinning[chain.firstPoint + i] & 0x0F, 12);
            cuts += (thinning[chain.firstPoint + i] & 0x80) != 0;
        }
        EXPECT_EQ(thinning[chain.firstPoint] & 0x0F, 1) << "a ring's first point is always drawn";
        const GeoPoint first = points[chain.firstPoint],
                       last = points[chain.firstPoint + chain.pointCount - 1];
        EXPECT_TRUE(first.x == last.x && first.y == last.y) << "closed";
    }
    EXPECT_GE(cuts, 3u) << "the box's edge closing the mainland";
    EXPECT_LT(nearest, int64_t(6000) * 6000) << "micro-degrees squared";

    const uint32_t political = module.GetPoliticalPolygons(&sets, &chains, &points);
    ASSERT_GT(political, 0u);
    bool holds = false;
    for (uint32_t s = 0; s < political; ++s)
        holds |= sets[s].minX <= casino.x && casino.x <= sets[s].maxX && sets[s].minY <= casino.y &&
                 casino.y <= sets[s].maxY;
    EXPECT_TRUE(holds);
}

// The sets drawn through a view and its context the way a drawer would: coast in blue, boundaries in
// red, each coast point only from its level on. The picture goes to the gallery.
TEST_F(MapMonacoTest, TheSetsDrawOverMonaco) {
    constexpr int32_t kSize = 480;
    constexpr uint32_t kBlue = 0xFF0000, kRed = 0x0000FF, kWhite = 0xFFFFFF;
    MapModule module(ModuleSources(registry, &set->Indexes()));
    maptest::Frame(view, kSize, kSize, 7425000, 43738000, 40000, 40000);
    testsupport::MemoryBitmap565 target{kSize, kSize};
    target.FillRectColor(nullptr, kWhite, 0, nullptr);
    MapContext2D context(&view);
    context.Attach(&target);
    context.UpdateWorldBounds(nullptr);
    auto pen = [&](uint32_t colour) {
        DrawStyle s{};
        s.lineWidth = 2;
        s.lineKind = kLineSolidRound;
        s.lineColour = colour;
        s.alpha = 255;
        context.PushStyle(s);
    };
    auto draw = [&](const PolygonSet* sets, uint32_t count, const PolygonChain* chains, const GeoPoint* points,
                    const uint8_t* thinning) {
        std::vector<GeoPoint> kept;
        std::vector<uint32_t> lengths;
        for (uint32_t s = 0; s < count; ++s)
            for (int32_t c = 0; c < sets[s].chainCount; ++c) {
                const PolygonChain& chain = chains[sets[s].firstChain + c];
                const size_t before = kept.size();
                for (int32_t i = 0; i < chain.pointCount; ++i)
                    if (!thinning || view.ZoomLevel() >= (thinning[chain.firstPoint + i] & 0x0F))
                        kept.push_back(points[chain.firstPoint + i]);
                lengths.push_back(uint32_t(kept.size() - before));
            }
        context.DrawPolylinePartsAtWorld(kept.data(), lengths.data(), uint32_t(lengths.size()));
    };
    const PolygonSet* sets = nullptr;
    const PolygonChain* chains = nullptr;
    const GeoPoint* points = nullptr;
    const uint8_t* thinning = nullptr;
    pen(kBlue);
    uint32_t count = module.GetCoastPolygons(&sets, &chains, &points, &thinning);
    draw(sets, count, chains, points, thinning);
    pen(kRed);
    count = module.GetPoliticalPolygons(&sets, &chains, &points);
    draw(sets, count, chains, points, nullptr);
    testsupport::WriteGalleryPng("map_monaco_coast_and_boundaries.png", target);

    uint32_t blue = 0, red = 0;
    for (int32_t y = 0; y < kSize; ++y)
        for (int32_t x = 0; x < kSize; ++x) {
            uint32_t c = 0;
            target.GetPixel(x, y, &c);
            blue += (c & 0xF8F8F8) == (kBlue & 0xF8F8F8);
            red += (c & 0xF8F8F8) == (kRed & 0xF8F8F8);
        }
    EXPECT_GT(blue, uint32_t(kSize)) << "the coast crosses the picture";
    EXPECT_GT(red, uint32_t(kSize / 2));
}

} // namespace
