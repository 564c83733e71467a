// The written data set read back through the program's readers: the grid indexes find every grid where
// its links lie, the grid data manager hands out the bytes that were built, and the grids that share a
// border node find each other around it as the connected-links query looks for them.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "grid/GridCells.h"
#include "grid/GridId.h"
#include "testsupport/mapsketch/InstalledMapSet.h"
#include "testsupport/mapsketch/MapSketch.h"
#include "tools/mapset/Lattice.h"
#include "tools/mapset/tests/MapSetReadBack.h"

using namespace mapsettest;
using testsupport::InstalledMapSet;

namespace {

// Runs each test once per storage form. Install has to come first: it fills m_build, which the
// checks take as the expected side, and m_installed, whose indexes and grids they read back and
// compare with it.
class MapSetRoundTrip : public ::testing::TestWithParam<MapSetStorage> {
protected:
    // A failed build returns before anything is installed, so what is read back comes from the
    // network given here.
    void Install(const RoadNetwork& network, const MapSetBuildOptions& options) {
        ASSERT_EQ(BuildMapSetGrids(network, options, &m_build), MapSetBuildResult::kOk);
        ASSERT_EQ(m_installed.Install(m_build.grids, GetParam()), MapSetResult::kOk);
    }

    void ExpectEveryGridServedAsBuilt() {
        for (const MapSetGrid& g : m_build.grids) {
            const GridRef ref = m_installed.Grid(g.gridId);
            ASSERT_TRUE(ref.HasGrid()) << std::hex << g.gridId;
            // Whole byte vectors are compared, so a blob of the right content but another length
            // fails too. With compressed storage this shows that the reader restores the exact
            // bytes the builder made.
            const GridBlob& blob = *ref.Blob();
            EXPECT_EQ(std::vector<uint8_t>(blob.Data(), blob.Data() + blob.DataSize()), g.blob)
                << std::hex << g.gridId;
        }
    }

    // Each grid's cell is where the index puts it, and the first segment of every link lies in it.
    void ExpectLinksInTheirCells() {
        for (const MapSetGrid& g : m_build.grids) {
            if (GridLayer(g.gridId) == 2) continue;
            GridIndex& index = *m_installed.Indexes().ForLevel(g.gridId);
            GridRect rect;
            ASSERT_EQ(index.GetGridRect(g.gridId, &rect), 1);
            // The cell worked out from the id and depth alone has to agree with the rectangle the
            // index gives for the same id.
            const GridCellRect cell = GridCellRectOf(g.gridId, uint32_t(g.depth));
            EXPECT_EQ(rect, (GridRect{cell.minX, cell.minY, cell.maxX, cell.maxY}));
            for (const ReadLink& l : ReadLinks(m_installed.Grid(g.gridId))) {
                // The middle of the first segment is tested, not its end, because an end may be a
                // border node shared by several grids. The sum is taken in 64 bits: two
                // coordinates near the int32 limit would overflow before the division.
                const int32_t x = int32_t((int64_t(l.points[0].x) + l.points[1].x) / 2);
                const int32_t y = int32_t((int64_t(l.points[0].y) + l.points[1].y) / 2);
                // The point lookup answers with an id free of layer bits, so they are stripped
                // from the built id before comparing.
                EXPECT_EQ(index.GridIdAtPoint(x, y), GridWithoutLayer(g.gridId)) << x << "," << y;
            }
        }
    }

    // A border node's neighbours are found in the half-cell around it at its level.
    void ExpectBorderNodesFindEachOther(uint32_t levelBits) {
        // Keyed by position and node key, with x in the upper 32 bits and y in the lower. The cast
        // of y to uint32_t keeps a negative y from spilling into x: x 1, y -1 packs to 0x1FFFFFFFF
        // and unpacks to the same pair below. The set counts a grid once even if it lists the node
        // twice.
        std::map<std::pair<int64_t, uint16_t>, std::set<uint32_t>> holders;
        for (const MapSetGrid& g : m_build.grids) {
            if (GridLevelBits(g.gridId) != levelBits || GridLayer(g.gridId) == 1) continue;
            const NodeCoordsView nodes(m_installed.Grid(g.gridId));
            // MaxIndex is the last valid index, not a count, so the loop includes it.
            for (int32_t i = 0; i <= nodes.MaxIndex(); ++i) {
                const NodeCoordsRecord n = nodes.Get(i);
                if (n.borderMark) holders[{(int64_t(n.x) << 32) | uint32_t(n.y), n.nodeKey}].insert(g.gridId);
            }
        }
        // Without a border node the loop below would pass having checked nothing, so a caller may
        // only name levels at which its network has some.
        ASSERT_FALSE(holders.empty());
        for (const auto& [node, grids] : holders) {
            EXPECT_GE(grids.size(), 2u) << "a border node is held by more than one grid";
            const int32_t x = int32_t(node.first >> 32);
            const int32_t y = int32_t(uint32_t(node.first));
            GridIndex& index = *m_installed.Indexes().ForLevel(levelBits);
            GridRect rect;
            ASSERT_EQ(index.GetGridRect(*grids.begin(), &rect), 1);
            // Half the cell's size on each side makes a window one cell wide around the node: a
            // cell 1000 wide gives x - 500 to x + 500.
            const int32_t w = std::abs(rect.maxX - rect.minX) / 2;
            const int32_t h = std::abs(rect.maxY - rect.minY) / 2;
            CDynArray<uint32_t> around;
            index.GridIdsInRect(x - w, y - h, x + w, y + h, around, *grids.begin() & kGridLayerMask);
            std::set<uint32_t> found(around.Data(), around.Data() + around.Count());
            // The window may return further grids; only the holders of the node have to be among
            // them.
            for (uint32_t g : grids)
                EXPECT_TRUE(found.count(g)) << std::hex << g << " around " << std::dec << x << "," << y;
        }
    }

    MapSetBuild m_build;
    InstalledMapSet m_installed;
};

} // namespace

TEST_P(MapSetRoundTrip, ASketchAroundTheOrigin) {
    testsupport::MapSketch sketch(R"(
A---------B
     N
     |
W----O----E
     |
     S
)",
                                  {.originLine = 4, .originColumn = 5});
    sketch.Way("AB", {{"class", "motorway"}});
    sketch.Way("WOE", {{"class", "primary"}});
    sketch.Way("NOS");
    RoadNetwork network;
    ASSERT_EQ(sketch.Build(&network), 0) << sketch.Error();
    Install(network, MapSetBuildOptions());
    ExpectEveryGridServedAsBuilt();
    ExpectLinksInTheirCells();
    for (uint32_t level : {0x00000000u, 0x40000000u})
        ExpectBorderNodesFindEachOther(level);
}

// Each way's maxspeed as the importer stores it, in every piece of the way.
TEST(MapSetSketchLimits, PostedLimitsReadBackFromTheLinkInfo) {
    testsupport::MapSketch sketch(R"(
A----B----C----D----E----F----G
)");
    // A null limit stands for a way with no maxspeed tag at all, as against one whose value cannot
    // be read.
    const std::pair<const char*, const char*> ways[] = {
        {"AB", "30"}, {"BC", "50"}, {"CD", "30 mph"}, {"DE", "none"}, {"EF", "abc"}, {"FG", nullptr}};
    for (const auto& [way, limit] : ways)
        sketch.Way(way, limit ? testsupport::SketchTags{{"maxspeed", limit}} : testsupport::SketchTags{});
    testsupport::SketchMapSet set(sketch);
    ASSERT_EQ(set.Result(), 0) << set.Error();
    // 30 without a unit is km/h, or 18.6 mph, and reads back as 18, so the fraction is dropped,
    // not rounded. A value in mph comes back unchanged, "none" is 255, and both an unreadable and
    // an absent limit are 0.
    const std::map<std::string, int> expected = {{"AB", 18}, {"BC", 31}, {"CD", 30}, {"DE", 255}, {"EF", 0}, {"FG", 0}};
    for (const auto& [way, mph] : expected)
        for (const MapSetLinkRef& ref : set.Links(way))
            EXPECT_EQ(int(ReadLinks(set.Grid(ref.gridId)).at(ref.link).speedLimit), mph) << way;
}

TEST_P(MapSetRoundTrip, ALatticeOverManyCells) {
    LatticeOptions lattice;
    // With at most 400 links a grid, 3000 links need at least eight grids, which gives the border
    // checks many shared nodes.
    lattice.links = 3000;
    lattice.spacingMetres = 150;
    lattice.origin = GeoPoint{-30000, 20000};
    RoadNetwork network;
    ASSERT_EQ(MakeLattice(lattice, &network), 0);
    MapSetBuildOptions options;
    options.maxLinksPerGrid = 400;
    options.minDepth[0] = 14;
    Install(network, options);
    ExpectEveryGridServedAsBuilt();
    ExpectLinksInTheirCells();
    for (uint32_t level : {0x00000000u, 0x40000000u, 0x80000000u})
        ExpectBorderNodesFindEachOther(level);
}

// The name function makes the storage form part of the test name; otherwise gtest would number the
// two.
INSTANTIATE_TEST_SUITE_P(Storages, MapSetRoundTrip,
                         ::testing::Values(MapSetStorage::kPlain, MapSetStorage::kCompressed),
                         [](const ::testing::TestParamInfo<MapSetStorage>& info) {
                             return std::string(info.param == MapSetStorage::kPlain ? "Plain" : "Compressed");
                         });
