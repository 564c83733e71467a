// The route graph of small maps drawn as sketches, written by the map-set writer as an installed data
// set and read back through the grid data manager, as the program reads its map: what the builder-made
// grids of RouteGraphTests.cpp state by hand is here what the writer really stores (direction bits of
// a closed way, a restriction row, border nodes of the cells a way is cut into).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "RouteGraphFixture.h"
#include "testsupport/mapsketch/InstalledMapSet.h"
#include "testsupport/mapsketch/MapSketch.h"
#include "trip/route/TurnCodes.h"
#include "InstalledGridOpener.h"

using testsupport::MapSketch;

namespace {

class WriterMapGraphTest : public routetest::InstalledSketchTest {
protected:
    // Writes the sketch's grids and builds the builder of its level-0 grids through the real readers.
    void Install(MapSketch& sketch) {
        WriteSketch(sketch);
        if (HasFatalFailure()) return;
        m_ids = m_set->GridIds(0);
        m_list.Init(m_ids.data(), uint32_t(m_ids.size()));
        m_builder = std::make_unique<RouteGraphBuilder>(m_list, false, SearchMemory(&m_heap), Open);
        for (uint32_t id : m_ids)
            ASSERT_TRUE(m_builder->AddGrid(id)) << std::hex << id;
        m_builder->MergeSharedNodes();
    }

    RouteGraph& Graph(uint8_t flags) {
        m_graph = std::make_unique<RouteGraph>(SearchMemory(&m_heap));
        m_graph->SetFlags(flags, false);
        EXPECT_TRUE(m_graph->BuildFromBuilder(*m_builder));
        return *m_graph;
    }

    // The level-wide number of a sketch link's piece (first or last), and its graph node driven the
    // way the name reads it.
    int32_t Number(const std::string& name, bool last = false) {
        const std::vector<MapSetLinkRef> refs = m_set->Links(name);
        EXPECT_FALSE(refs.empty()) << name;
        if (refs.empty()) return -1;
        const MapSetLinkRef r = last ? refs.back() : refs.front();
        int32_t n = -1;
        EXPECT_TRUE(m_list.IndexOfLink(r.gridId, r.link, &n)) << name;
        return n;
    }
    int32_t Driven(const std::string& name, bool last = false) {
        const std::vector<MapSetLinkRef> refs = m_set->Links(name);
        const int32_t n = Number(name, last);
        const bool reversed = last ? refs.back().reversed : refs.front().reversed;
        return reversed ? m_list.LinkCount() + n : n;
    }
    // Arriving at the name's end node, leaving from its start node.
    int32_t Arriving(const std::string& name) { return Driven(name, true); }
    int32_t Leaving(const std::string& name) { return Driven(name, false); }

    CPageHeap m_heap{2097152, CSyncLock::kCriticalSection, false};
    routetest::QuietGridLog m_log;
    std::vector<uint32_t> m_ids;
    LevelGridList m_list;
    std::unique_ptr<RouteGraphBuilder> m_builder;
    std::unique_ptr<RouteGraph> m_graph;
};

} // namespace

TEST_F(WriterMapGraphTest, ClosedWaysOneWaysAndSameLinkTurnsByClass) {
    //   A---B---C        AB class 4, BC a closed way, BE one-way towards E
    //       |
    //       E---F        EF a motorway
    MapSketch sketch(R"(
        A---B---C
            |
            E---F
    )");
    sketch.Way("AB", {{"class", "4"}});
    sketch.Way("BC", {{"class", "4"}, {"oneway", "closed"}});
    sketch.Way("BE", {{"class", "4"}, {"oneway", "yes"}});
    sketch.Way("EF", {{"class", "motorway"}});
    Install(sketch);
    ASSERT_EQ(m_ids.size(), 1u);
    const int32_t E = m_list.LinkCount();
    ASSERT_EQ(E, 4);
    const RouteGraph& g = Graph(kLevelForward);

    const int32_t bc = Number("BC");
    for (int32_t d = 0; d < g.NodeCount(); ++d)
        for (int32_t i = g.FirstEdge(d); i < g.EndEdge(d); ++i) {
            EXPECT_NE(g.Successor(i) % E, bc) << "nothing leads onto the closed way";
            EXPECT_NE(d % E, bc) << "and nothing leaves it";
        }
    EXPECT_GE(g.KindOf(Arriving("AB"), Leaving("BE")), 0) << "down the one way";
    EXPECT_EQ(g.KindOf(Arriving("FE"), Leaving("EB")), -1) << "not up it";

    EXPECT_EQ(g.KindOf(Arriving("AB"), Leaving("BA")) & kTurnDirectionMask, kTurnAround)
        << "a class-4 road turns back on itself at level 0";
    EXPECT_EQ(g.KindOf(Arriving("EF"), Leaving("FE")), -1) << "a motorway does not";
}

TEST_F(WriterMapGraphTest, ARestrictionRowForbidsTheMoveBothWaysRoundAndTheUTurn) {
    MapSketch sketch(R"(
        A---B---C
            |
            E
    )");
    sketch.Way("ABC", {{"class", "4"}});
    sketch.Way("BE", {{"class", "4"}});
    sketch.NoTurn("ABE");
    Install(sketch);
    ASSERT_EQ(m_list.Entry(0).turnRows, 1) << "the writer's row for the forbidden turn";
    const int32_t E = m_list.LinkCount();

    const RouteGraph& forward = Graph(kLevelForward);
    EXPECT_EQ(forward.KindOf(Arriving("AB"), Leaving("BE")), kTurnNotAllowed);
    EXPECT_EQ(forward.KindOf(Arriving("AB"), Leaving("BA")), kTurnNotAllowed) << "nor back where it matched";
    EXPECT_NE(forward.KindOf(Arriving("AB"), Leaving("BC")), kTurnNotAllowed);
    EXPECT_NE(forward.KindOf(Arriving("EB"), Leaving("BA")), kTurnNotAllowed) << "the other way in stays open";

    // Reversed, a node is its link driven the other way, and an edge leads to the link driven before.
    auto against = [E](int32_t node) { return node < E ? node + E : node - E; };
    const RouteGraph& reversed = Graph(0);
    EXPECT_EQ(reversed.KindOf(against(Leaving("BE")), against(Arriving("AB"))), kTurnNotAllowed);
    EXPECT_EQ(reversed.KindOf(against(Leaving("BE")), against(Arriving("EB"))), kTurnNotAllowed);
    EXPECT_NE(reversed.KindOf(against(Leaving("BC")), against(Arriving("AB"))), kTurnNotAllowed);
}

TEST_F(WriterMapGraphTest, GridsOfACellCornerShareTheirBorderNodesAndNumberOnePastAnother) {
    // X lies on the corner of four level-0 cells: PX runs in the north-west one, CX on the border line
    // of the south-west one, XD and the piece of QR east of the meridian in the south-east one.
    const std::string drawing = "P        \n"
                                "         \n"
                                "C---X---D\n"
                                "         \n"
                                "  Q---R  \n";
    MapSketch sketch(drawing, {.metresPerCell = 100, .origin = {0, 0}, .originLine = 2, .originColumn = 4});
    sketch.Way("PX");
    sketch.Way("CX");
    sketch.Way("XD");
    sketch.Way("QR");
    Install(sketch);
    ASSERT_EQ(m_ids.size(), 3u);
    ASSERT_EQ(m_set->Links("QR").size(), 2u) << "QR is cut at the meridian";

    const BuilderLink* links = m_builder->Links();
    const int32_t px = Number("PX"), cx = Number("CX"), xd = Number("XD");
    const int32_t x = links[px].nodeB;
    EXPECT_EQ(links[cx].nodeB, x);
    EXPECT_EQ(links[xd].nodeA, x);
    const uint32_t firstGrid = uint32_t(m_list.EntryOfIndex(std::min({px, cx, xd})));
    EXPECT_LT(x, m_list.Entry(firstGrid).nodeEnd) << "the three copies become the first grid's";
    EXPECT_GE(x, firstGrid ? m_list.Entry(firstGrid - 1).nodeEnd : 0);

    // Each grid's links follow those of the grids before it; a number is found only below the count.
    int32_t n = -1;
    for (uint32_t k = 0; k < m_list.Count(); ++k) {
        const LevelGrid& e = m_list.Entry(k);
        ASSERT_TRUE(m_list.IndexOfLink(e.gridId, e.linkCount - 1, &n));
        EXPECT_EQ(n, e.linkEnd - 1);
        EXPECT_FALSE(m_list.IndexOfLink(e.gridId, e.linkCount, &n));
    }
    const int32_t west = Number("QR"), east = Number("QR", true);
    EXPECT_NE(m_list.EntryOfIndex(west), m_list.EntryOfIndex(east));

    const RouteGraph& g = Graph(kLevelForward);
    EXPECT_GE(g.KindOf(Arriving("PX"), Leaving("XD")), 0) << "across three grids at the corner";
    EXPECT_GE(g.KindOf(Arriving("CX"), Leaving("XP")), 0);
    EXPECT_EQ(g.KindOf(Driven("QR"), Driven("QR", true)) & kTurnDirectionMask, kTurnStraight)
        << "the two pieces of a cut way meet again";
    EXPECT_FALSE(m_graph->BuildFromTables(m_list, Open)) << "the writer stores no ready-made tables";
}
