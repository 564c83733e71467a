// The grids a view draws, over OpenStreetMap data of Monaco (monaco.osm.pbf in the project's shared
// data; OpenStreetMap data (c) OpenStreetMap contributors, Open Database License 1.0), imported with
// the map-set importer and read through the grid indexes. Skipped when the extract is not there.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "dqorutil/CEventBus.h"
#include "dqorutil/DQorUtil.h"
#include "grid/GridId.h"
#include "grid/GridIndex.h"
#include "map/MapView.h"
#include "map/tests/MapViewTestSupport.h"
#include "testsupport/TempDir.h"
#include "testsupport/mapsketch/InstalledMapSet.h"
#include "tools/mapset/OsmImport.h"

namespace {

using maptest::kMonacoX;
using maptest::kMonacoY;

const std::string kExtract = std::string(TROVELA_SOURCE_DIR) + "/../shared/data/osm/monaco.osm.pbf";

std::set<uint32_t> Ids(const CDynArray<uint32_t>& list) {
    std::set<uint32_t> ids;
    for (uint32_t i = 0; i < list.Count(); ++i)
        ids.insert(list[i]);
    return ids;
}

class MapViewGridsTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!std::filesystem::exists(kExtract)) return;
        out = new testsupport::TempDir;
        MapSetBuild build;
        OsmImportReport report;
        std::string error;
        if (ImportOsmExtract(kExtract, out->File("trovela"), OsmImportOptions(), &report, &error, nullptr,
                             &build) != OsmImportResult::kOk)
            return;
        set = new testsupport::InstalledMapSet;
        if (set->Install(build) != MapSetResult::kOk) {
            delete set;
            set = nullptr;
        }
    }
    static void TearDownTestSuite() {
        delete set;
        set = nullptr;
        delete out;
        out = nullptr;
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

    static testsupport::TempDir* out;
    static testsupport::InstalledMapSet* set;
    MapView view{MapViewSettings{}};
};

testsupport::TempDir* MapViewGridsTest::out = nullptr;
testsupport::InstalledMapSet* MapViewGridsTest::set = nullptr;

// Zoomed in the densest level is drawn; farther out the levels of fewer roads (defaults: zoom levels
// 6-12 level 0, 4-5 level 1 on its layer of whole roads, 2-3 level 2 with level 3 added, 1 level 3).
TEST_F(MapViewGridsTest, TheLevelFollowsTheZoomLevel) {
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
TEST_F(MapViewGridsTest, ACellJustBeyondTheEdgeIsDrawnUnlessMemoryIsShort) {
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
TEST_F(MapViewGridsTest, AFixedLevelDrawsExactlyItsCells) {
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

} // namespace
