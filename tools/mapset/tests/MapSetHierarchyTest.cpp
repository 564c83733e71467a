#include <gtest/gtest.h>

#include "grid/GridId.h"
#include "testsupport/mapsketch/MapSketch.h"
#include "tools/mapset/tests/MapSetHierarchyCheck.h"

using namespace mapsettest;
using testsupport::MapSketch;
using testsupport::SketchMapSet;

namespace {

// A motorway ABCDE crossed at C by a primary road PCQ, a local street BL, and a ring road RSTU (class 2)
// that meets nothing.
MapSketch Hierarchy() {
    MapSketch sketch(R"(
        P             R-----S
        |             |     |
A---B---C---D---E     |     |
    |   |             U-----T
    L   Q
)");
    sketch.Way("ABCDE", {{"class", "motorway"}, {"ref", "A1"}});
    sketch.Way("PCQ", {{"class", "primary"}});
    sketch.Way("BL");
    sketch.Way("RSTUR", {{"class", "trunk"}});
    sketch.NoTurn("BCP");
    sketch.NoTurn("LBCD");
    return sketch;
}

struct ChainCase {
    uint32_t level;
    const char* way; // a link of the chain
    uint32_t pieces; // links in its chain
};

} // namespace

// Level 1 and 2 hold the motorway, the primary and the ring; level 3 the motorway and the ring. Chains
// break where the level's own roads meet, at the breaks of the level above, and once in the ring.
TEST(MapSetHierarchy, UpperLevelsHoldTheHigherClassesInChains) {
    MapSketch sketch = Hierarchy();
    const MapSetBuildOptions options;
    SketchMapSet set(sketch, options);
    ASSERT_EQ(set.Result(), 0) << set.Error();
    for (uint32_t level = 1; level < kGridLevelCount; ++level)
        EXPECT_FALSE(set.GridIds(level).empty());

    const ChainCase cases[] = {
        {3, "AB", 4}, {3, "DE", 4}, {3, "RS", 4}, {2, "AB", 2}, {2, "CD", 2},
        {2, "PC", 1}, {1, "AB", 2}, {1, "CQ", 1}, {1, "TU", 4},
    };
    for (const ChainCase& c : cases) {
        const std::vector<MapSetLinkRef> links = set.Links(c.way, c.level);
        ASSERT_EQ(links.size(), 1u) << c.way;
        const MapSetLinkRef core = set.Build().layout.CoreLinkOf(links[0]);
        ASSERT_NE(core.gridId, kNoGridId);
        const std::vector<CoreLinkRead> cores = ReadCoreLinks(set.Grid(core.gridId));
        EXPECT_EQ(cores[core.link].chain.linkCount, c.pieces) << "level " << c.level << " " << c.way;
    }

    HierarchyCheck check(set.Network(), set.Build(), options);
    check.Run();
    EXPECT_GT(check.junctionsChecked, 0u);
}

// A turn restriction is a Turn Data row at level 0 and one between core links on the upper levels that
// hold both links; a restricted sequence is a head row and its follower rows at level 0 only.
TEST(MapSetHierarchy, TurnRestrictionsReadBack) {
    MapSketch sketch = Hierarchy();
    SketchMapSet set(sketch);
    ASSERT_EQ(set.Result(), 0) << set.Error();

    const MapSetLinkRef bc = set.Links("BC")[0];
    const MapSetLinkRef cp = set.Links("CP")[0];
    const MapSetLinkRef bl = set.Links("BL")[0];
    const MapSetLinkRef cd = set.Links("CD")[0];
    const std::vector<TurnDataRecord> rows = ReadTurns(set.Grid(bc.gridId));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].fromLink, bc.link);
    EXPECT_EQ(rows[0].ToLink(), cp.link);
    EXPECT_EQ(rows[0].Type(), 0u);
    EXPECT_EQ(rows[0].toGrid, cp.gridId);
    EXPECT_EQ(rows[0].condition, kRoadAccessAll);
    // L -> B -> C -> D: the head names LB, BC and its 2 rows, the follower CD and no vehicle.
    EXPECT_EQ(rows[1].fromLink, bl.link);
    EXPECT_EQ(rows[1].ToLink(), bc.link);
    EXPECT_EQ(rows[1].Type(), 2u);
    EXPECT_EQ(rows[1].condition, kRoadAccessAll);
    EXPECT_EQ(rows[2].fromLink, bc.link);
    EXPECT_EQ(rows[2].ToLink(), cd.link);
    EXPECT_EQ(rows[2].Type(), 0u);
    EXPECT_EQ(rows[2].condition, 0);

    for (uint32_t level = 1; level <= 2; ++level) {
        const MapSetLinkRef from = set.Build().layout.CoreLinkOf(set.Links("BC", level)[0]);
        const MapSetLinkRef to = set.Build().layout.CoreLinkOf(set.Links("CP", level)[0]);
        const std::vector<TurnDataRecord> core = ReadTurns(set.Grid(from.gridId));
        ASSERT_EQ(core.size(), 1u) << level;
        EXPECT_EQ(core[0].fromLink, from.link);
        EXPECT_EQ(core[0].ToLink(), to.link);
        EXPECT_EQ(core[0].toGrid, to.gridId);
    }
    const MapSetLinkRef level3 = set.Build().layout.CoreLinkOf(set.Links("BC", 3)[0]);
    EXPECT_TRUE(ReadTurns(set.Grid(level3.gridId)).empty());
}
