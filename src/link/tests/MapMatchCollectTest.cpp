// Collecting match candidates over networks written by the map-set writer into one level-0 cell and
// read back through the installed set's indexes and grid data manager.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "grid/GridCells.h"
#include "link/MapMatch.h"
#include "testsupport/mapsketch/InstalledMapSet.h"
#include "tools/mapset/MapSetWriter.h"

namespace {

// The centre of the level-0 cell (depth 12, 87890 by 43945 micro-degrees) that holds a point of Monaco:
// every node below lies within 41000 east-west and 20000 north-south of it, so the network stays one
// grid.
GeoPoint CellCentre() {
    const GridCellRect cell = GridCellRectOf(GridCellAtPoint(7420000, 43730000, 12), 12);
    return {(cell.minX + cell.maxX) / 2, (cell.minY + cell.maxY) / 2};
}

class MapMatchCollectTest : public ::testing::Test {
protected:
    // A link between two points given relative to the centre, with shape points in between.
    uint32_t Link(GeoPoint a, GeoPoint b, std::vector<GeoPoint> shape = {}) {
        RoadLinkSpec s;
        s.from = network.AddNode(c.x + a.x, c.y + a.y);
        s.to = network.AddNode(c.x + b.x, c.y + b.y);
        for (GeoPoint p : shape)
            s.shape.push_back({c.x + p.x, c.y + p.y});
        return network.AddLink(s);
    }
    // The far corners: eight nodes more than the threshold away, so a grid holds ten nodes and more.
    void Corners() {
        for (int32_t sx : {-1, 1})
            Link({sx * 41000, 20000}, {sx * 41000, 19000});
        for (int32_t sx : {-1, 1})
            Link({sx * 41000, -20000}, {sx * 41000, -19000});
    }
    void Install() {
        ASSERT_EQ(BuildMapSetGrids(network, MapSetBuildOptions(), &build), MapSetBuildResult::kOk);
        ASSERT_EQ(set.Install(build), MapSetResult::kOk);
        sources = {&set.Indexes(), &set.Manager(), nullptr};
    }
    // Candidates of a declared link at level 0.
    uint32_t Of(uint32_t declared) const {
        const std::vector<MapSetLinkRef> pieces = build.layout.LinksOf(0, declared);
        uint32_t n = 0;
        for (uint32_t i = 0; i < candidates.Count(); ++i)
            for (const MapSetLinkRef& p : pieces)
                if (uint32_t(candidates[i].grid) == p.gridId && candidates[i].link == p.link) ++n;
        return n;
    }
    int Collect(GeoPoint offset, const PositionFix* previous = nullptr,
                const CDynArray<uint32_t>& grids = None()) {
        GridRect box;
        return Link_CollectMatchCandidates({c.x + offset.x, c.y + offset.y}, MatchParams::LowSpeed(), 0,
                                           previous, candidates, &box, grids, false, sources);
    }

    static const CDynArray<uint32_t>& None() {
        static const CDynArray<uint32_t> none;
        return none;
    }

    GeoPoint c = CellCentre();
    RoadNetwork network;
    MapSetBuild build;
    testsupport::InstalledMapSet set;
    NearestLinkSources sources;
    MatchCandidateArray candidates;
};

// A link whose ends and midpoint are far (beyond 4 x 13499 by |dx| + |dy|) while its shape passes the
// position is reached only when the grid has at most one near node: the threshold then doubles.
TEST_F(MapMatchCollectTest, OneNearNodeAmongTenDoublesTheThreshold) {
    Link({1000, 0}, {40000, 15000}); // one near node
    const uint32_t far = Link({-40000, 16000}, {-40000, 15000}, {{0, 50}});
    Corners();
    Install();
    EXPECT_EQ(Collect({0, 0}), 0);
    EXPECT_GT(Of(far), 0u);
}

TEST_F(MapMatchCollectTest, TwoNearNodesKeepTheThreshold) {
    Link({1000, 0}, {40000, 15000});
    const uint32_t far = Link({-40000, 16000}, {-40000, 15000}, {{0, 50}});
    const uint32_t near = Link({-1000, 0}, {-2000, 500});
    Corners();
    Install();
    Collect({0, 0});
    EXPECT_EQ(Of(far), 0u);
    EXPECT_GT(Of(near), 0u);
}

// The search box is the position +-2700 at level 0; a link must reach inside it, touching is not enough.
TEST_F(MapMatchCollectTest, ALinkOnlyTouchingTheBoxIsOut) {
    const uint32_t touching = Link({2700, -5000}, {2700, 5000});
    const uint32_t inside = Link({-2699, -5000}, {-2699, 5000});
    Install();
    Collect({0, 0});
    EXPECT_EQ(Of(touching), 0u);
    EXPECT_EQ(Of(inside), 2u);
}

TEST_F(MapMatchCollectTest, NoGridListedAndGridsWithoutLinkBase) {
    Link({-1000, 0}, {1000, 0});
    Install();
    // Far from any cell, with no list: nothing was listed on any level.
    candidates.Append(MatchCandidate{});
    EXPECT_EQ(Collect({20000000, 0}), MapMatch::kNoGridListed);
    EXPECT_EQ(candidates.Count(), 0u) << "emptied first";
    GridRect box;
    EXPECT_EQ(Link_CollectMatchCandidates({200000000, 0}, MatchParams::LowSpeed(), 0, nullptr, candidates,
                                          &box, None(), false, sources),
              MapMatch::kNoGridListed)
        << "outside the world";
    // A listed grid that is not installed has no Link Base: counted once, also when the previous fix
    // names it too.
    const uint32_t absent = GridCellAtPoint(c.x + 20000000, c.y, 12);
    CDynArray<uint32_t> grids;
    grids.Append(absent);
    PositionFix previous;
    previous.match.gridId = int32_t(absent);
    EXPECT_EQ(Collect({0, 0}, &previous, grids), 1);
    EXPECT_EQ(candidates.Count(), 2u) << "the link at the position, both ways";
    // The previous fix's own grid is the one the position lies in: searched once, its candidates once.
    previous.match.gridId = int32_t(candidates[0].grid);
    EXPECT_EQ(Collect({0, 0}, &previous), 0);
    EXPECT_EQ(candidates.Count(), 2u);
}

// Matching one position whole: the nearest link going the right way, its point and share.
TEST_F(MapMatchCollectTest, MatchingAPosition) {
    const uint32_t eastward = Link({-5000, 0}, {5000, 0});
    const uint32_t northward = Link({300, -5000}, {300, 5000});
    Install();
    struct Case {
        double heading;
        uint32_t declared;
        uint8_t direction;
    };
    const Case cases[] = {{90.0, eastward, MapMatch::kDirectionAlong},
                          {270.0, eastward, MapMatch::kDirectionAgainst},
                          {0.0, northward, MapMatch::kDirectionAlong}};
    for (const Case& k : cases) {
        GeoPoint point;
        uint32_t grid = 0;
        uint16_t link = 0;
        uint16_t percent = 0;
        uint8_t direction = 0;
        const float score = Link_MatchPosition(c.x + 100, c.y + 40, k.heading, 30.0, &point, &grid, &link,
                                               &percent, &direction, 0, false, sources);
        EXPECT_GT(score, 0.0f) << k.heading;
        const MapSetLinkRef ref = build.layout.LinksOf(0, k.declared)[0];
        EXPECT_EQ(grid, ref.gridId) << k.heading;
        EXPECT_EQ(link, ref.link) << k.heading;
        const bool forward = !ref.reversed;
        EXPECT_EQ(direction, forward == (k.direction == MapMatch::kDirectionAlong)
                                 ? MapMatch::kDirectionAlong
                                 : MapMatch::kDirectionAgainst);
        if (k.declared == eastward) {
            EXPECT_EQ(point.y, c.y) << "the foot on the link";
            EXPECT_NEAR(percent, forward ? 5100 : 4900, 1);
        }
    }
    GeoPoint point{1, 1};
    uint32_t grid = 77;
    EXPECT_EQ(Link_MatchPosition(c.x + 20000000, c.y, 0.0, 30.0, &point, &grid, nullptr, nullptr, nullptr, 0,
                                 false, sources),
              MapMatch::kNoScore);
    EXPECT_EQ(point.x, 0);
    EXPECT_EQ(point.y, 0);
    EXPECT_EQ(grid, 77u) << "unwritten without a match";
}

// Positions as receivers may give them: nothing to match far from the roads and outside the world;
// on a road, headings and speeds of any value still give a defined match on it.
TEST_F(MapMatchCollectTest, PositionsAndHeadingsOfAnyValue) {
    const uint32_t road = Link({-5000, 0}, {5000, 0});
    Install();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        GeoPoint at;
        double heading, speed;
        bool matched;
    };
    const Case cases[] = {
        {"the origin", {-c.x, -c.y}, 0.0, 30.0, false},
        {"far from the roads", {0, 20000000}, 0.0, 30.0, false},
        {"outside the world", {INT32_MAX - c.x, INT32_MAX - c.y}, 0.0, 30.0, false},
        {"a heading that is no number", {100, 20}, nan, 30.0, true},
        {"a huge heading", {100, 20}, 1e300, 30.0, true},
        {"a speed that is no number", {100, 20}, 90.0, nan, true},
        {"an endless speed", {100, 20}, 90.0, inf, true},
        {"a negative speed", {100, 20}, 90.0, -40.0, true},
    };
    const MapSetLinkRef ref = build.layout.LinksOf(0, road)[0];
    for (const Case& k : cases) {
        GeoPoint point{7, 7};
        uint32_t grid = 0;
        uint16_t link = 0;
        uint16_t percent = 0;
        uint8_t direction = 0;
        const float score = Link_MatchPosition(c.x + k.at.x, c.y + k.at.y, k.heading, k.speed, &point, &grid,
                                               &link, &percent, &direction, 0, false, sources);
        if (!k.matched) {
            EXPECT_EQ(score, MapMatch::kNoScore) << k.name;
            EXPECT_EQ(point.x, 0) << k.name;
            EXPECT_EQ(point.y, 0) << k.name;
            continue;
        }
        EXPECT_NE(score, MapMatch::kNoScore) << k.name;
        EXPECT_EQ(grid, ref.gridId) << k.name;
        EXPECT_EQ(link, ref.link) << k.name;
        EXPECT_LE(percent, 10000) << k.name;
        EXPECT_EQ(point.y, c.y) << k.name;
    }
}

} // namespace
