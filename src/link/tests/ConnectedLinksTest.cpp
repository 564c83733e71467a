#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "grid/GridBlobBuilder.h"
#include "grid/GridCells.h"
#include "grid/LinkBaseRecord.h"
#include "grid/NodeCoordsRecord.h"
#include "link/ConnectedLinks.h"
#include "link/LinkEnds.h"
#include "link/tests/LinkTestSupport.h"
#include "testsupport/mapsketch/InstalledMapSet.h"
#include "tools/mapset/MapSetWriter.h"

namespace {

constexpr uint32_t kGrid = 0x00004321;

struct Leg {
    uint8_t roadClass;
    uint8_t directions; // 1 from-to, 2 to-from, 3 both
    bool startsAtJunction;
};

// Node 0 is the junction; leg i runs between it and node i + 1.
GridRef Junction(const std::vector<Leg>& legs) {
    GridBlobBuilder b(kGrid);
    b.Append(NodeCoordsRecord{0, 0, 0, 0, 0});
    for (size_t i = 0; i < legs.size(); ++i) b.Append(NodeCoordsRecord{int32_t(100 * (i + 1)), 50, 0, 0, 0});
    for (size_t i = 0; i < legs.size(); ++i) {
        const uint16_t other = uint16_t(i + 1);
        const uint8_t flags = uint8_t(legs[i].directions << LinkBaseRecord::kDirectionsShift);
        const uint8_t kind = uint8_t(legs[i].roadClass << 4);
        b.Append(legs[i].startsAtJunction ? LinkBaseRecord{0, other, kind, flags} : LinkBaseRecord{other, 0, kind, flags});
    }
    return linktest::Build(b);
}

std::vector<uint16_t> Links(const ConnectedLinkArray& out) {
    std::vector<uint16_t> links;
    for (uint32_t i = 0; i < out.Count(); ++i) links.push_back(out.At(i).link);
    return links;
}

TEST(ConnectedLinksTest, MotorwayJunctionsKeepMotorwaysAndRamps) {
    struct Case {
        const char* what;
        std::vector<uint8_t> classes;
        std::vector<uint16_t> kept;
    } cases[] = {
        {"two motorways, a ramp and a class 3", {1, 1, 7, 3}, {0, 1, 2}},
        {"one motorway, a ramp and a class 3", {1, 7, 3}, {0, 1, 2}},
        {"two motorways and two class 6", {1, 1, 6, 6}, {0, 1}},
        {"two motorways, a class 3 and a class 4", {1, 1, 3, 4}, {0, 1, 2, 3}},
        {"no motorway", {6, 6, 3}, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        std::vector<Leg> legs;
        for (uint8_t rc : c.classes) legs.push_back({rc, 3, true});
        const GridRef grid = Junction(legs);
        ConnectedLinkArray out;
        EXPECT_EQ(Link_GetConnectedLinks(grid, 0, 0, out, false), c.kept.size()) << c.what;
        EXPECT_EQ(Links(out), c.kept) << c.what;
    }
}

TEST(ConnectedLinksTest, DepartingOnlyLeavesOutLinksThatOnlyArriveButKeepsTheArrivingOne) {
    // Leg 0, the arriving link, can only be driven towards the junction; leg 1 leaves it one-way; leg 2
    // only arrives; leg 3 is closed; leg 4 ends at the junction but is driven away from it.
    const GridRef grid = Junction({{6, 2, true}, {6, 1, true}, {6, 1, false}, {6, 0, true}, {6, 2, false}});
    ConnectedLinkArray out;
    EXPECT_EQ(Link_GetConnectedLinks(grid, 0, 0, out, true), 3u);
    EXPECT_EQ(Links(out), (std::vector<uint16_t>{0, 1, 4}));
    const ConnectedLink first = out.At(0);
    EXPECT_EQ(first.startsHere, 1);
    EXPECT_EQ(first.far.x, 100);
    EXPECT_EQ(out.At(2).startsHere, 0);
    EXPECT_EQ(out.At(2).near.x, 0);
    EXPECT_EQ(out.At(2).node, 0);
    ConnectedLinkArray all;
    EXPECT_EQ(Link_GetConnectedLinks(grid, 0, 0, all, false), 5u);
    EXPECT_EQ(out.At(9).link, 0) << "outside the array: the zero entry";
}

bool Same(GeoPoint a, GeoPoint b) {
    return a.x == b.x && a.y == b.y;
}

// A road written by the map-set writer across the border of two level-0 cells, read back through the
// installed set: the piece in the west grid meets the piece in the east grid at the border node.
class ConnectedLinksBorderTest : public ::testing::Test {
protected:
    void Install(RoadDirection direction) {
        const GridCellRect cell = GridCellRectOf(GridCellAtPoint(7420000, 43730000, 12), 12);
        const int32_t y = GridCellMidpoint(cell.minY, cell.maxY);
        m_border = GeoPoint{cell.maxX, y + 300}; // a quarter of the way from the shape point to the east end
        RoadNetwork n;
        RoadLinkSpec s;
        s.from = n.AddNode(cell.maxX - 3000, y);
        s.to = n.AddNode(cell.maxX + 3000, y);
        s.shape = {{cell.maxX - 1000, y + 400}};
        s.direction = direction;
        n.AddLink(s);
        m_build = MapSetBuild();
        ASSERT_EQ(BuildMapSetGrids(n, MapSetBuildOptions(), &m_build), MapSetBuildResult::kOk);
        m_set.reset(); // one installed set at a time
        m_set = std::make_unique<testsupport::InstalledMapSet>();
        ASSERT_EQ(m_set->Install(m_build), MapSetResult::kOk);
        m_sources = {&m_set->Indexes(), &m_set->Manager(), nullptr};
        const std::vector<MapSetLinkRef> pieces = m_build.layout.LinksOf(0, 0);
        ASSERT_EQ(pieces.size(), 2u);
        m_west = pieces[0];
        m_east = pieces[1];
        ASSERT_NE(m_west.gridId, m_east.gridId);
    }
    // The Node Coords row of the border node in a piece's grid.
    uint16_t BorderNode(MapSetLinkRef piece) {
        const GridRef grid = m_set->Grid(piece.gridId);
        const LinkBaseRecord base = LinkBaseView(grid).Get(piece.link);
        const NodeCoordsView nodes(grid);
        const uint16_t row = nodes.Get(base.fromNode).x == m_border.x ? base.fromNode : base.toNode;
        EXPECT_NE(nodes.Get(row).borderMark, 0);
        return row;
    }

    GeoPoint m_border{};
    MapSetBuild m_build;
    std::unique_ptr<testsupport::InstalledMapSet> m_set;
    NearestLinkSources m_sources;
    MapSetLinkRef m_west, m_east;
};

TEST_F(ConnectedLinksBorderTest, TheRoadGoesOnInTheNeighbouringGrid) {
    struct Case {
        RoadDirection direction;
        bool departingOnly;
        bool fromWest; // arriving on the west piece (else on the east one)
        bool other;    // the other grid's piece is listed
    } cases[] = {
        {RoadDirection::kBoth, false, true, true},
        {RoadDirection::kForward, true, true, true},   // eastwards: the east piece leaves the border
        {RoadDirection::kBackward, true, true, false}, // westwards: the east piece only arrives
        {RoadDirection::kBackward, true, false, true},
        {RoadDirection::kForward, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.direction) << " " << c.departingOnly << " " << c.fromWest);
        Install(c.direction);
        const MapSetLinkRef arriving = c.fromWest ? m_west : m_east;
        const MapSetLinkRef other = c.fromWest ? m_east : m_west;
        ConnectedLinkArray out;
        ASSERT_EQ(Link_GetConnectedLinks(arriving.gridId, arriving.link, BorderNode(arriving), out, c.departingOnly,
                                         m_sources),
                  c.other ? 2u : 1u);
        EXPECT_EQ(out.At(0).grid, int32_t(arriving.gridId));
        EXPECT_EQ(out.At(0).link, arriving.link);
        if (!c.other) continue;
        const ConnectedLink e = out.At(1);
        EXPECT_EQ(e.grid, int32_t(other.gridId));
        EXPECT_EQ(e.link, other.link);
        EXPECT_TRUE(Same(e.near, m_border));
        EXPECT_EQ(e.node, BorderNode(other));
        GeoPoint from{}, to{};
        ASSERT_TRUE(Link_GetEndPoints(m_set->Grid(other.gridId), other.link, &from, &to, nullptr, nullptr));
        EXPECT_EQ(e.startsHere, Same(from, m_border) ? 1 : 0);
        EXPECT_TRUE(Same(e.far, Same(from, m_border) ? to : from));
    }
}

} // namespace
