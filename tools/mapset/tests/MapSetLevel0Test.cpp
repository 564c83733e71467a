#include <gtest/gtest.h>

#include "grid/GridCells.h"
#include "testsupport/mapsketch/MapSketch.h"
#include "tools/mapset/tests/MapSetReadBack.h"

using namespace mapsettest;
using testsupport::MapSketch;
using testsupport::SketchMapSet;

namespace {

constexpr uint16_t kNoTrucks = kRoadAccessAll & ~0x0030;

// Three streets meeting at B, one of them one-way with a bend, all in one level-0 cell.
MapSketch Junction() {
    MapSketch sketch(R"(
A----B----C
     |
     d----E
)");
    sketch.Way("ABC", {{"class", "primary"}, {"name", "Main Street"}, {"ref", "A7;E45"}});
    sketch.Way("BdE",
               {{"oneway", "yes"}, {"name", "Mill Lane"}, {"name:3", "Rue du Moulin"}, {"speed", "20"}});
    sketch.Way("CE", {{"toll", "yes"}, {"access", "0x310F"}, {"form", "roundabout"}});
    return sketch;
}

const ReadLink* LinkBetween(const std::vector<ReadLink>& links, GeoPoint from, GeoPoint to) {
    for (const ReadLink& l : links)
        if (SamePoint(l.from.point, from) && SamePoint(l.to.point, to)) return &l;
    return nullptr;
}

} // namespace

TEST(MapSetLevel0, LinksNodesAndAttributesReadBack) {
    MapSketch sketch = Junction();
    SketchMapSet set(sketch);
    ASSERT_EQ(set.Result(), 0) << set.Error();
    const std::vector<uint32_t> grids = set.GridIds(0);
    ASSERT_EQ(grids.size(), 1u);
    const std::vector<ReadLink> links = ReadLinks(set.Grid(grids[0]));
    ASSERT_EQ(links.size(), 4u);

    const ReadLink* ab = LinkBetween(links, sketch.Point('A'), sketch.Point('B'));
    ASSERT_NE(ab, nullptr);
    EXPECT_EQ(ab->roadClass, 3u);
    EXPECT_EQ(ab->directions, 3u);
    EXPECT_EQ(ab->names, std::vector<std::string>{"Main Street"});
    EXPECT_EQ(ab->routes, (std::vector<std::string>{"A7", "E45"}));
    EXPECT_EQ(ab->points.size(), 2u);
    // 500 m are 311 thousandths of a mile; the link leaves A to the east (heading 0).
    EXPECT_NEAR(ab->length, 311, 1);
    EXPECT_EQ(ab->angle.fromHeading, 0);
    EXPECT_EQ(ab->access, kRoadAccessAll);
    EXPECT_FALSE(ab->from.border);

    // One link through the shape point d, leaving B to the south (270 degrees) and arriving at E going east.
    const ReadLink* be = LinkBetween(links, sketch.Point('B'), sketch.Point('E'));
    ASSERT_NE(be, nullptr);
    EXPECT_EQ(be->directions, 1u);
    ASSERT_EQ(be->points.size(), 3u);
    EXPECT_TRUE(SamePoint(be->points[1], sketch.Point('d')));
    EXPECT_EQ(be->angle.fromHeading, 135);
    EXPECT_EQ(be->angle.toHeading, 0);
    EXPECT_EQ(be->names, (std::vector<std::string>{"Mill Lane", "Rue du Moulin"}));
    EXPECT_TRUE(be->slow);
    EXPECT_FALSE(ab->slow);

    const ReadLink* ce = LinkBetween(links, sketch.Point('C'), sketch.Point('E'));
    ASSERT_NE(ce, nullptr);
    EXPECT_TRUE(ce->toll);
    EXPECT_EQ(ce->access, kNoTrucks);
    EXPECT_EQ(ce->form, 1u);
    EXPECT_TRUE(ce->names.empty());

    // B is one node shared by three links.
    const ReadLink* bc = LinkBetween(links, sketch.Point('B'), sketch.Point('C'));
    ASSERT_NE(bc, nullptr);
    EXPECT_EQ(ab->to.key, bc->from.key);
    EXPECT_EQ(ab->to.key, be->from.key);
}

namespace {

// The character O lies at (0, 0), where four level-0 cells meet: x = 0 is the first column of the
// eastern cells and y = 0 the first line of the southern ones.
MapSketch AroundTheOrigin() {
    MapSketch sketch(R"(
A---------B
     N
     |
W----O----E
     |
     S
)",
                     {.originLine = 4, .originColumn = 5});
    sketch.Way("AB", {{"name", "High Street"}});
    sketch.Way("WOE");
    sketch.Way("NOS");
    return sketch;
}

uint32_t CellAt(GeoPoint p) {
    return GridCellAtPoint(p.x, p.y, MapSetBuildOptions().minDepth[0]);
}

} // namespace

// A link across a border is cut at the border into one link per cell; the cut point is a border node
// of both grids with one key. Links along a border line stay whole in the cell that holds the line.
TEST(MapSetLevel0, LinksAreCutAtCellBorders) {
    MapSketch sketch = AroundTheOrigin();
    SketchMapSet set(sketch);
    ASSERT_EQ(set.Result(), 0) << set.Error();
    EXPECT_EQ(set.GridIds(0).size(), 4u);

    const std::vector<MapSetLinkRef> ab = set.Links("AB");
    ASSERT_EQ(ab.size(), 2u);
    EXPECT_EQ(ab[0].gridId, CellAt(sketch.Point('A')));
    EXPECT_EQ(ab[1].gridId, CellAt(sketch.Point('B')));
    const ReadLink west = ReadLinks(set.Grid(ab[0].gridId))[ab[0].link];
    const ReadLink east = ReadLinks(set.Grid(ab[1].gridId))[ab[1].link];
    EXPECT_TRUE(SamePoint(west.from.point, sketch.Point('A')));
    EXPECT_TRUE(SamePoint(east.to.point, sketch.Point('B')));
    EXPECT_TRUE(SamePoint(west.to.point, (GeoPoint{0, sketch.Point('A').y})));
    EXPECT_TRUE(SamePoint(west.to.point, east.from.point));
    EXPECT_EQ(west.to.key, east.from.key);
    EXPECT_TRUE(west.to.border && east.from.border);
    EXPECT_FALSE(west.from.border || east.to.border);
    EXPECT_NEAR(west.length + east.length, 621, 1);
    EXPECT_NEAR(double(west.length), double(east.length), 1.0);
    EXPECT_EQ(east.names, std::vector<std::string>{"High Street"});
    // "BA" reads the same pieces backwards.
    const std::vector<MapSetLinkRef> ba = set.Links("BA");
    ASSERT_EQ(ba.size(), 2u);
    EXPECT_EQ(ba[0].gridId, ab[1].gridId);
    EXPECT_TRUE(ba[0].reversed);

    // ON runs along x = 0 (east) and is not cut; O itself is a border node of the three grids it is in.
    EXPECT_EQ(set.Links("ON").size(), 1u);
    EXPECT_EQ(set.Links("ON")[0].gridId, CellAt(sketch.Point('B')));
    for (const char* way : {"WO", "OE", "ON", "OS"}) {
        const MapSetLinkRef ref = set.Links(way)[0];
        const ReadLink link = ReadLinks(set.Grid(ref.gridId))[ref.link];
        const ReadNode& o = SamePoint(link.from.point, GeoPoint{0, 0}) ? link.from : link.to;
        EXPECT_TRUE(SamePoint(o.point, GeoPoint{0, 0})) << way;
        EXPECT_TRUE(o.border) << way;
        EXPECT_EQ(o.key, uint16_t(sketch.Node('O'))) << way;
    }
    EXPECT_EQ(set.Links("WO")[0].gridId, CellAt(sketch.Point('W')));
    EXPECT_EQ(set.Links("OS")[0].gridId, set.Links("OE")[0].gridId);
}

// A diagonal through the corner of four cells is cut once, at the corner, into two links.
TEST(MapSetLevel0, ADiagonalThroughACornerIsCutOnce) {
    MapSketch sketch(R"(
G
 \
  +
   \
    H
)",
                     {.originLine = 3, .originColumn = 2});
    sketch.Way("GH");
    SketchMapSet set(sketch);
    ASSERT_EQ(set.Result(), 0) << set.Error();
    const std::vector<MapSetLinkRef> gh = set.Links("GH");
    ASSERT_EQ(gh.size(), 2u);
    const ReadLink first = ReadLinks(set.Grid(gh[0].gridId))[gh[0].link];
    EXPECT_TRUE(SamePoint(first.to.point, GeoPoint{0, 0}));
    EXPECT_EQ(gh[0].gridId, CellAt(sketch.Point('G')));
    EXPECT_EQ(gh[1].gridId, CellAt(sketch.Point('H')));
}
