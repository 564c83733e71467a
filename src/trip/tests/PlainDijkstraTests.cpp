// The reference shortest distance itself, on small written maps read back through the grid readers.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "PlainDijkstra.h"
#include "testsupport/mapsketch/InstalledMapSet.h"
#include "testsupport/mapsketch/MapSketch.h"

using routetest::LinkPoint;
using routetest::PlainDijkstra;
using routetest::PlainLinkKey;
using testsupport::MapSketch;
using testsupport::SketchMapSet;

namespace {

// Takes a drawn map through the writer and the installed set to a PlainDijkstra. Open is static
// and has no access to the fixture, so the set it reads from is passed through Served, which the
// constructor fills and the destructor clears.
class PlainDijkstraTest : public ::testing::Test {
protected:
    PlainDijkstraTest() { Served() = &m_installed; }
    ~PlainDijkstraTest() override { Served() = nullptr; }

    // The order is fixed: the map is built, its grids are installed, and only then can the index
    // set list the level-0 grids to read.
    void Install(MapSketch& sketch) {
        m_map = std::make_unique<SketchMapSet>(sketch);
        ASSERT_EQ(m_map->Result(), testsupport::SketchResult::kOk) << m_map->Error();
        ASSERT_EQ(m_installed.Install(m_map->Build().grids), MapSetResult::kOk);
        m_dijkstra = std::make_unique<PlainDijkstra>(PlainDijkstra::Level0Grids(m_installed.Indexes()), Open);
    }

    // A point a share of the way along a sketch link as its name reads it (on its first stretch when
    // share is below 1, else at the end of its last stretch).
    LinkPoint At(const std::string& name, double share) {
        const std::vector<MapSetLinkRef> refs = m_map->Links(name);
        EXPECT_FALSE(refs.empty()) << name;
        const MapSetLinkRef r = share < 1.0 ? refs.front() : refs.back();
        // A link may be stored against the way its name reads. A share of 0.25 on such a link is
        // 0.75 from its stored start, giving position 7500.
        const double along = r.reversed ? 1.0 - share : share;
        // Adding 0.5 rounds to the nearest position where the cast alone would cut off.
        return LinkPoint{r.gridId, r.link, uint16_t(along * 10000.0 + 0.5)};
    }
    // Takes the first stretch, which is enough for links that lie in one grid.
    PlainLinkKey Key(const std::string& name) {
        const MapSetLinkRef r = m_map->Links(name).front();
        return PlainLinkKey{r.gridId, r.link};
    }

    static int Open(uint32_t gridId, GridRef& ref) {
        // With nothing served the reference is empty and kGridNotDone is returned, which the
        // constructor takes as a grid to skip.
        ref = Served() ? Served()->Grid(gridId) : GridRef();
        return ref.HasGrid() ? kGridDone : kGridNotDone;
    }
    // Returns a reference to the static pointer so that the constructor and destructor can assign
    // through it.
    static testsupport::InstalledMapSet*& Served() {
        static testsupport::InstalledMapSet* served = nullptr;
        return served;
    }

    //  A---B---C      AB, BC, AD a mile each; CF a mile, one-way from C to F
    //  |       |      DE, EF two miles each
    //  D---E---F      GH cut off from the rest
    //  G---H
    void InstallSquare() {
        m_sketch = std::make_unique<MapSketch>(R"(
            A---B---C
            |       |
            D---E---F
            G---H
        )");
        // Lengths are given in metres and read back in thousandths of a mile: 1609 becomes 1000
        // and 3219 becomes 2000.
        m_sketch->Way("AB", {{"length", "1609"}});
        m_sketch->Way("BC", {{"length", "1609"}});
        m_sketch->Way("CF", {{"length", "1609"}, {"oneway", "yes"}});
        m_sketch->Way("AD", {{"length", "1609"}});
        m_sketch->Way("DE", {{"length", "3219"}});
        m_sketch->Way("EF", {{"length", "3219"}});
        m_sketch->Way("GH", {{"length", "1609"}});
        Install(*m_sketch);
    }

    std::unique_ptr<MapSketch> m_sketch;
    testsupport::InstalledMapSet m_installed;
    std::unique_ptr<SketchMapSet> m_map;
    std::unique_ptr<PlainDijkstra> m_dijkstra;
};

} // namespace

TEST_F(PlainDijkstraTest, ShortestWayHonoursOneWaysAndPositions) {
    InstallSquare();
    ASSERT_EQ(m_dijkstra->LinkCount(), 7u);

    // Half of AB to half of EF is 500 + 1000 + 1000 + 1000 = 3500 by C, against 500 + 1000 + 2000
    // + 1000 = 4500 by D. F to A cannot use CF, so it takes 2000 + 2000 + 1000.
    struct Case {
        const char* name;
        LinkPoint from, to;
        double length;
    } cases[] = {
        {"A to F over the top, down the one-way", At("AB", 0), At("EF", 1.0), 3000},
        {"F to A round the bottom, not up the one-way", At("FE", 0), At("BA", 1.0), 5000},
        {"half of AB to half of EF", At("AB", 0.5), At("EF", 0.5), 3500},
        {"along one link", At("DE", 0.25), At("DE", 0.75), 1000},
        {"backwards along one link", At("ED", 0.25), At("ED", 0.75), 1000},
        {"back down a one-way goes round", At("CF", 0.75), At("CF", 0.25),
         250 + 2000 + 2000 + 1000 + 1000 + 1000 + 250},
        {"cut off", At("AB", 0), At("GH", 0.5), PlainDijkstra::kUnreachable},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(m_dijkstra->Shortest(c.from, c.to), c.length, 1e-6) << c.name;
    }

    std::vector<PlainLinkKey> path;
    m_dijkstra->Shortest(At("FE", 0), At("BA", 1.0), &path);
    // AB is listed although none of its length is driven: the end point is its A end, and the end
    // link is always part of the path.
    EXPECT_EQ(path, (std::vector<PlainLinkKey>{Key("EF"), Key("DE"), Key("AD"), Key("AB")}));
}

TEST_F(PlainDijkstraTest, GridsMeetAtTheirBorderNodes) {
    // 13 km of road crossing level-0 cells about 7 km wide: its stretches lie in two grids or more.
    MapSketch sketch(
        R"(
        A-------------B
    )",
        {.metresPerCell = 1000, .origin = {7400000, 43700000}, .originLine = 1, .originColumn = 8});
    sketch.Way("AB", {{"length", "8047"}});
    Install(sketch);
    // Without at least two stretches the test would say nothing about joined border nodes.
    ASSERT_GE(m_map->Links("AB").size(), 2u);
    // The route exists only if the stretches share a junction at the grid border. 8047 metres are
    // about 5000 thousandths of a mile.
    EXPECT_NEAR(m_dijkstra->Shortest(At("AB", 0), At("AB", 1.0)), 5000, 2);

    StopRecord a, b;
    ResetStopRecord(&a);
    ResetStopRecord(&b);
    // Share 0 of BA is the B end of the road, so the stops repeat the route above through their
    // slot 0.
    const LinkPoint from = At("AB", 0), to = At("BA", 0);
    a.Grid[0] = int32_t(from.gridId);
    a.Link[0] = from.link;
    a.Percent[0] = from.position;
    b.Grid[0] = int32_t(to.gridId);
    b.Link[0] = to.link;
    b.Percent[0] = to.position;
    EXPECT_NEAR(m_dijkstra->Shortest(a, b), 5000, 2);
}

TEST_F(PlainDijkstraTest, StopsAreJoinedByTheirNearestOrTheirCheapestCandidates) {
    InstallSquare();
    // Fills one slot by hand; the reset records end their candidates at the first slot left
    // unfilled.
    auto candidate = [](StopRecord& stop, int slot, const LinkPoint& p, int32_t distance) {
        stop.Grid[slot] = int32_t(p.gridId);
        stop.Link[slot] = p.link;
        stop.Percent[slot] = p.position;
        stop.Distance[slot] = distance;
    };
    StopRecord a, b;
    ResetStopRecord(&a);
    ResetStopRecord(&b);
    candidate(a, 0, At("GH", 0.5), 10); // nearest, but cut off
    candidate(a, 1, At("AB", 0.0), 400);
    candidate(a, 2, At("AD", 0.5), 100);
    candidate(b, 0, At("EF", 1.0), 20);
    EXPECT_EQ(m_dijkstra->Shortest(a, b), PlainDijkstra::kUnreachable) << "slot 0 alone";
    // Start values that no slot can have, so the checks below show that the outputs were written.
    int from = -1, to = -1;
    // From A: 3000 + 1.2 x 420; from the middle of AD: 500 + 4000 + 1.2 x 120.
    EXPECT_NEAR(m_dijkstra->ShortestOverCandidates(a, b, 1.2, &from, &to), 3000 + 1.2 * 420, 1e-6);
    EXPECT_EQ(from, 1);
    EXPECT_EQ(to, 0);
    // Without snap costs the network length alone decides: slot 1 gives 3000, slot 2 gives 500 +
    // 3000 = 3500 by way of A.
    EXPECT_NEAR(m_dijkstra->ShortestOverCandidates(a, b, 0.0, &from, &to), 3000, 1e-6);
    EXPECT_EQ(from, 1);
}
