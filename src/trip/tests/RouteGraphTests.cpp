#include <gtest/gtest.h>

#include "RouteGraphFixture.h"
#include "trip/route/SearchLevel.h"
#include "trip/route/TurnCodes.h"

using namespace routetest;

namespace {

// A junction at node 1 of a level-0 grid:
//
//   0 ---L0--- 1 ---L1--- 2
//              |         /
//              L2      L3 (closed)
//              |     /
//              3 ---
//
// L0 and L1 two-way, L2 one-way from 1 to 3, L3 closed both ways.
constexpr int32_t E = 4;

void AddJunctionGrid(TestGrids& grids, uint32_t id, uint8_t classL0 = 4,
                     std::vector<TurnDataRecord> turns = {}) {
    GridBlobBuilder b(id);
    AddRoadTables(b, {{0, 0}, {100, 0}, {200, 0}, {100, -100}},
                  {{0, 1, classL0, 3}, {1, 2, 4, 3}, {1, 3, 4, 1}, {3, 2, 4, 0}});
    b.ListTable(GridTableId::kTurnData);
    for (const TurnDataRecord& t : turns)
        b.Append(t);
    grids.Add(b);
}

} // namespace

TEST_F(RouteGraphTest, AClosedLinkHasNoEdgesUnlessPedestrian) {
    AddJunctionGrid(m_grids, kGridA);
    Load({kGridA});
    const RouteGraph& g = Graph(kLevelForward);
    ASSERT_EQ(g.NodeCount(), 2 * E);
    EXPECT_EQ(SuccessorsOf(g, 0), (std::vector<int32_t>{1, 2, E + 0}))
        << "on along L1 or L2, or back along L0";
    EXPECT_TRUE(SuccessorsOf(g, 3).empty());
    EXPECT_TRUE(SuccessorsOf(g, E + 3).empty());
    EXPECT_TRUE(SuccessorsOf(g, E + 2).empty()) << "L2 cannot be driven from 3 to 1";
    for (int32_t d = 0; d < 2 * E; ++d)
        for (int32_t s : SuccessorsOf(g, d)) {
            EXPECT_NE(s, 3);
            EXPECT_NE(s, E + 3);
            EXPECT_NE(s, E + 2);
        }

    const RouteGraph& walking = Graph(kLevelForward | kLevelPedestrian);
    EXPECT_FALSE(SuccessorsOf(walking, 3).empty());
    EXPECT_FALSE(SuccessorsOf(walking, E + 2).empty());
}

// Nodes no link touches make more nodes than a level's offsets, where the moves are counted as the
// index is built; the graph must not change with them.
TEST_F(RouteGraphTest, NodesNoLinkTouchesLeaveTheMovesAsTheyAre) {
    auto successors = [&](uint8_t flags) {
        const RouteGraph& g = Graph(flags);
        std::vector<std::vector<int32_t>> all;
        for (int32_t d = 0; d < g.NodeCount(); ++d)
            all.push_back(SuccessorsOf(g, d));
        return all;
    };
    const uint8_t kinds[] = {kLevelForward, 0, kLevelForward | kLevelPedestrian};
    AddJunctionGrid(m_grids, kGridA);
    Load({kGridA});
    std::vector<std::vector<std::vector<int32_t>>> plain;
    for (uint8_t flags : kinds)
        plain.push_back(successors(flags));

    GridBlobBuilder b(kGridB);
    std::vector<Node> nodes = {{0, 0}, {100, 0}, {200, 0}, {100, -100}};
    for (int32_t i = 0; i < 3 * E; ++i)
        nodes.push_back({1000 + i, 1000});
    AddRoadTables(b, nodes, {{0, 1, 4, 3}, {1, 2, 4, 3}, {1, 3, 4, 1}, {3, 2, 4, 0}});
    m_grids.Add(b);
    ASSERT_GT(Load({kGridB}).NodeCount(), 2 * E + 1);
    for (size_t k = 0; k < std::size(kinds); ++k)
        EXPECT_EQ(successors(kinds[k]), plain[k]) << "level flags " << int(kinds[k]);
}

TEST_F(RouteGraphTest, AReversedGraphFollowsTheLinksAgainstTheirWays) {
    AddJunctionGrid(m_grids, kGridA);
    Load({kGridA});
    const RouteGraph& g = Graph(0);
    EXPECT_TRUE(g.Reversed());
    // Reversed, node E + 2 is L2 walked back from 3 to 1, that is driven from 1 to 3; node 2 would be
    // L2 driven from 3 to 1, which its one way forbids.
    EXPECT_TRUE(SuccessorsOf(g, 2).empty());
    EXPECT_EQ(SuccessorsOf(g, E + 2), (std::vector<int32_t>{1, E + 0}))
        << "before L2 comes L1 driven from 2 (node 1) or L0 driven from 0 (node E + 0)";
}

TEST_F(RouteGraphTest, SameLinkTurnsOnlyOnMinorRoadsOfLevelZero) {
    struct Case {
        uint8_t roadClass;
        uint32_t grid;
        bool uTurn;
    } cases[] = {
        {4, kGridA, true}, {8, kGridA, true}, {1, kGridA, false}, {5, kGridA, false}, {7, kGridA, false}};
    for (const Case& c : cases) {
        TestGrids grids;
        AddJunctionGrid(grids, c.grid, c.roadClass);
        Load({c.grid});
        const RouteGraph& g = Graph(kLevelForward);
        EXPECT_EQ(g.KindOf(0, E + 0) >= 0, c.uTurn) << int(c.roadClass);
        if (c.uTurn) {
            EXPECT_EQ(g.KindOf(0, E + 0), kTurnAround);
        }
    }
}

TEST_F(RouteGraphTest, NoSameLinkTurnsAboveLevelZero) {
    // Level 1: core links in layer 2, their layer-1 links in layer 1 (one each).
    constexpr uint32_t kCore = 0x60000001, kLayer1 = 0x50000001, kLevel = 0x40000001;
    GridBlobBuilder core(kCore), layer1(kLayer1);
    AddRoadTables(core, {{0, 0}, {100, 0}, {200, 0}}, {{0, 1, 4, 3}, {1, 2, 4, 3}});
    core.Append(CoreLinksRecord{0, 1});
    core.Append(CoreLinksRecord{1, 1});
    AddRoadTables(layer1, {{0, 0}, {100, 0}, {200, 0}}, {{0, 1, 6, 3}, {1, 2, 8, 3}});
    m_grids.Add(core);
    m_grids.Add(layer1);
    RouteGraphBuilder& b = Load({kLevel});
    ASSERT_EQ(b.LinkCount(), 2);
    EXPECT_EQ(b.Links()[0].classA, 6) << "classes come from the layer-1 links";
    EXPECT_EQ(b.Links()[1].classB, 8);
    const RouteGraph& g = Graph(kLevelForward);
    EXPECT_EQ(g.KindOf(0, 2 + 0), -1);
    EXPECT_EQ(SuccessorsOf(g, 0), (std::vector<int32_t>{1}));
}

TEST_F(RouteGraphTest, BorderNodesOnOnePointBecomeTheFirstOfThem) {
    GridBlobBuilder a(kGridA), b(kGridB), c(kGridC);
    AddRoadTables(a, {{0, 0}, {100, 0, 1}}, {{0, 1}});
    AddRoadTables(b, {{100, 0, 1}, {200, 0}}, {{0, 1}});
    AddRoadTables(c, {{100, 0, 1}, {100, 100}, {150, 50, 1}}, {{0, 1}, {1, 2}});
    m_grids.Add(a);
    m_grids.Add(b);
    m_grids.Add(c);
    auto expectMerged = [](const RouteGraphBuilder& builder, const char* how) {
        SCOPED_TRACE(how);
        ASSERT_EQ(builder.NodeCount(), 7);
        EXPECT_EQ(builder.SharedNodeCount(), 4u);
        EXPECT_EQ(builder.Links()[0].nodeB, 1);
        EXPECT_EQ(builder.Links()[1].nodeA, 1) << "grid B's copy maps to grid A's";
        EXPECT_EQ(builder.Links()[2].nodeA, 1) << "and so does grid C's";
        EXPECT_EQ(builder.Links()[3].nodeB, 6) << "a border node alone stays itself";
    };
    // Merged grid by grid as they are added (the level's list counts their border nodes), and when
    // grids come that the list does not hold, some so and the rest after the last one.
    RouteGraphBuilder& builder = Load({kGridA, kGridB, kGridC});
    expectMerged(builder, "grids of the list");
    const RouteGraph& g = Graph(kLevelForward);
    EXPECT_EQ(g.KindOf(0, 1), kTurnStraight) << "grid A's link runs on into grid B's";
    EXPECT_GE(g.KindOf(0, 2), 0) << "and into grid C's";

    LevelGridList shortList;
    shortList.Init(&kGridC, 1);
    RouteGraphBuilder unlisted(shortList, false, Memory(), TestGrids::Open);
    for (uint32_t id : {kGridA, kGridB, kGridC})
        unlisted.AddGrid(id);
    unlisted.MergeSharedNodes();
    expectMerged(unlisted, "grids the list does not hold");
}

TEST_F(RouteGraphTest, ARestrictionForbidsBothDirectionsOfTheMoveAndTheUTurn) {
    // No turn from L0 into L1 at node 1 (for every vehicle), and a conditional row that this graph
    // leaves to the timed restrictions.
    AddJunctionGrid(m_grids, kGridA, 4, {Turn(0, 1, kGridA), Turn(0, 2, kGridA, 0x0001)});
    Load({kGridA});
    ASSERT_EQ(m_list.Entry(0).turnRows, 2);
    const RouteGraph& g = Graph(kLevelForward);
    EXPECT_EQ(g.KindOf(0, 1), kTurnNotAllowed);
    EXPECT_EQ(g.KindOf(0, E + 0), kTurnNotAllowed) << "nor back onto L0 where the move was refused";
    EXPECT_NE(g.KindOf(0, 2), kTurnNotAllowed) << "the conditional row does nothing here";
    EXPECT_NE(g.KindOf(E + 1, E + 0), kTurnNotAllowed) << "from L1 into L0 stays open";

    const RouteGraph& reversed = Graph(0);
    // Reversed, node E + 1 is L1 driven from 1 to 2 and E + 0 is L0 driven from 0 to 1, before it.
    EXPECT_EQ(reversed.KindOf(E + 1, E + 0), kTurnNotAllowed);
    EXPECT_EQ(reversed.KindOf(E + 1, 1), kTurnNotAllowed) << "and the U-turn on the side where it matched";
    EXPECT_NE(reversed.KindOf(E + 1, 2), kTurnNotAllowed);
}

TEST_F(RouteGraphTest, TurnRowsNamingLinksOffTheLevelAreIgnored) {
    AddJunctionGrid(m_grids, kGridA, 4, {Turn(0, 9, kGridA), Turn(0, 1, 0x00000077)});
    Load({kGridA});
    const RouteGraph& g = Graph(kLevelForward);
    for (int32_t i = 0; i < g.EdgeCount(); ++i)
        EXPECT_NE(g.Kind(i), kTurnNotAllowed);
}

TEST_F(RouteGraphTest, LinkNumbersAcrossTheGridsOfALevel) {
    const uint32_t ids[] = {0x60000004, 0x60000005, 0x60000006};
    m_list.Init(ids, 3);
    EXPECT_EQ(m_list.SetGridCounts(0x60000004, 10, 3, 0, 0), 0);
    EXPECT_EQ(m_list.SetGridCounts(0x60000005, 10, 0, 0, 0), 1);
    EXPECT_EQ(m_list.SetGridCounts(0x60000006, 10, 4, 0, 0), 2);
    EXPECT_EQ(m_list.SetGridCounts(0x60000007, 1, 1, 0, 0), -1);
    int32_t n = -1;
    EXPECT_TRUE(m_list.IndexOfLink(0x50000006, 2, &n)) << "found with another layer";
    EXPECT_EQ(n, 5);
    EXPECT_FALSE(m_list.IndexOfLink(0x60000006, 4, &n)) << "a link index equal to the grid's count";
    EXPECT_FALSE(m_list.IndexOfLink(0x60000005, 0, &n));
    EXPECT_FALSE(m_list.IndexOfLink(0x60000008, 0, &n));
    // Asked grid by grid, in any order, each answers from its own entry.
    const struct {
        uint32_t gridId;
        int32_t link, number;
    } turns[] = {{0x60000006, 1, 4}, {0x60000004, 2, 2}, {0x60000006, 0, 3}, {0x60000004, 0, 0}};
    for (const auto& t : turns) {
        EXPECT_TRUE(m_list.IndexOfLink(t.gridId, t.link, &n)) << std::hex << t.gridId;
        EXPECT_EQ(n, t.number) << std::hex << t.gridId;
    }
    const int32_t expected[] = {0, 0, 0, 2, 2, 2, 2, -1, -1};
    for (int32_t i = 0; i < 8; ++i)
        EXPECT_EQ(m_list.EntryOfIndex(i), expected[i]) << i;
    EXPECT_EQ(m_list.EntryOfIndex(-1), -1);
    EXPECT_EQ(m_list.EntryOfIndex(1), 0) << "after a miss";
    LevelGridList empty;
    EXPECT_EQ(empty.EntryOfIndex(0), -1);

    // A grid listed twice (on two layers) answers from its first entry, also in a list made anew
    // after the grid was found at another place of the old one.
    EXPECT_TRUE(m_list.IndexOfLink(0x60000006, 0, &n));
    const uint32_t twice[] = {0x50000006, 0x60000007, 0x60000006};
    m_list.Init(twice, 3);
    m_list.SetGridCounts(0x50000006, 1, 2, 0, 0);
    m_list.SetGridCounts(0x60000007, 1, 3, 0, 0);
    m_list.SetGridCounts(0x60000006, 1, 4, 0, 0);
    EXPECT_TRUE(m_list.IndexOfLink(0x60000006, 1, &n));
    EXPECT_EQ(n, 1);
    EXPECT_TRUE(m_list.IndexOfLink(0x60000007, 2, &n));
    EXPECT_EQ(n, 4);
    EXPECT_FALSE(m_list.IndexOfLink(0x60000006, 3, &n)) << "the first entry's count decides";
}

TEST_F(RouteGraphTest, AGridWhoseTablesDisagreeWithItsLinksIsLeftOut) {
    RecordingBox box;
    GridBlobBuilder good(kGridA), noAngles(kGridB), badNode(kGridC);
    AddRoadTables(good, {{0, 0}, {100, 0, 1}}, {{0, 1}});
    AddRoadTables(noAngles, {{100, 0, 1}, {200, 0}}, {{0, 1}, {1, 0}});
    noAngles.Append(LinkAngleRecord{0, 0}); // three angle rows for two links
    AddRoadTables(badNode, {{100, 0, 1}, {300, 0}}, {{0, 7}});
    m_grids.Add(good);
    m_grids.Add(noAngles);
    m_grids.Add(badNode);
    RouteGraphBuilder& b = Load({kGridA, kGridB, kGridC});
    EXPECT_EQ(box.shown,
              (std::vector<std::string>{"Trovela: Error!  Base and Angle attribute mismatch (2)"}));
    EXPECT_EQ(b.LinkCount(), 1);
    EXPECT_EQ(b.NodeCount(), 2);
    EXPECT_EQ(m_list.Entry(1).linkCount, 0);
    EXPECT_EQ(m_list.Entry(2).linkCount, 0);
    EXPECT_EQ(m_list.Entry(2).nodeEnd, 2);
    ASSERT_EQ(m_log.logged.size(), 1u) << "the node past the table is logged";
    const RouteGraph& g = Graph(kLevelForward);
    EXPECT_EQ(g.LinkCount(), 1);
    EXPECT_EQ(g.NodeCount(), 2);
}

TEST_F(RouteGraphTest, LinksPastTheLastLinkInfoRowTakeItsDefaultRecord) {
    // Link Info holds a row for the first link only: the second reads the table's default record,
    // and both links keep their own ends, classes and headings.
    GridBlobBuilder b(kGridA);
    b.ListTable(GridTableId::kNodeCoords);
    b.ListTable(GridTableId::kLinkBase);
    b.ListTable(GridTableId::kLinkInfo);
    b.ListTable(GridTableId::kLinkAngle);
    for (int32_t x : {0, 100, 200})
        b.Append(NodeCoordsRecord{x, 0, 0, 0, 0});
    b.Append(LinkBaseRecord{0, 1, 3 << 4, 3 << 3});
    b.Append(LinkBaseRecord{1, 2, 6 << 4, 1 << 3});
    b.Append(LinkInfoRecord{0, 0, 0, 250});
    b.Append(LinkAngleRecord{10, 20});
    b.Append(LinkAngleRecord{30, 40});
    m_grids.Add(b);
    const RouteGraphBuilder& builder = Load({kGridA});
    ASSERT_EQ(builder.LinkCount(), 2);
    const BuilderLink* links = builder.Links();
    EXPECT_EQ(links[0].length, 250u);
    EXPECT_EQ(links[1].length, LinkInfoView().Get(1).Length()) << "the default record's length";
    EXPECT_EQ(links[1].nodeA, 1);
    EXPECT_EQ(links[1].nodeB, 2);
    EXPECT_EQ(links[1].classA, 6);
    EXPECT_EQ(links[1].directions, kLinkOpenAToB);
    EXPECT_EQ(links[1].angleA, 60);
    EXPECT_EQ(links[1].angleB, 80);
}

TEST_F(RouteGraphTest, ZeroLengthLinksAndEmptyLevels) {
    GridBlobBuilder a(kGridA);
    AddRoadTables(a, {{0, 0}, {0, 0}}, {{0, 1, 4, 3, 0, 0, 0}, {1, 1, 4, 3, 0, 0, 0}});
    m_grids.Add(a);
    Load({kGridA});
    EXPECT_EQ(m_builder->Links()[0].length, 0u);
    const RouteGraph& g = Graph(kLevelForward);
    EXPECT_GT(g.EdgeCount(), 0);

    Load({kGridB}); // not served
    RouteGraph empty(Memory());
    empty.SetFlags(kLevelForward, false);
    EXPECT_FALSE(empty.BuildFromBuilder(*m_builder));
    EXPECT_EQ(empty.NodeCount(), 0);
}

namespace {

// One road at the junction: its class and its heading there.
struct Arm {
    uint8_t roadClass;
    uint16_t heading; // degrees, away from J for arms leaving, towards J for the arm arriving
};

} // namespace

TEST_F(RouteGraphTest, EdgeKindsFromClassesAndHeadings) {
    struct Case {
        Arm in, out;
        bool vendorRules;
        int32_t expected;
        const char* what;
    } cases[] = {
        {{2, 0}, {3, 210}, false, kTurnMarked, "a sharp right between major roads is the bare mark"},
        {{4, 0}, {2, 0}, false, kTurnStraight | kTurnToLowerClass, "onto a lower class number"},
        {{6, 0}, {8, 0}, false, kTurnStraight | kTurnOntoLocal, "onto a local road"},
        {{8, 0}, {8, 90}, false, kTurnLeft, "local to local carries neither flag"},
        {{7, 0}, {4, 2}, false, kTurnKeepLeft, "leaving a ramp, 2 degrees is no longer straight"},
        {{7, 0}, {4, 358}, false, kTurnKeepRight, "nor is 2 degrees to the right"},
        {{4, 0}, {7, 2}, false, kTurnStraight, "onto a ramp the plain straight holds"},
        {{7, 0}, {7, 2}, false, kTurnStraight, "and from one ramp onto another"},
        {{4, 0}, {4, 180}, false, kTurnSharpLeft, "between two links the turn-around range is a sharp turn"},
        {{4, 0}, {4, 190}, false, kTurnSharpRight, "an acute turn to the right"},
        {{3, 0}, {3, 180}, false, kTurnMarked, "between major roads it is the bare mark, never forbidden"},
        {{1, 0}, {5, 300}, false, kTurnRight, "no junction rules without the vendor's"},
    };
    for (const Case& c : cases) {
        TestGrids grids;
        GridBlobBuilder b(kGridA);
        // Link 0 arrives at node 1 from node 0; link 1 leaves node 1 to node 2.
        AddRoadTables(b, {{-100, 0}, {0, 0}, {100, 0}},
                      {{0, 1, c.in.roadClass, 1, c.in.heading, c.in.heading},
                       {1, 2, c.out.roadClass, 1, c.out.heading, c.out.heading}});
        grids.Add(b);
        Load({kGridA});
        const RouteGraph& g = Graph(kLevelForward, c.vendorRules);
        EXPECT_EQ(g.KindOf(0, 1), c.expected) << c.what;
        // Reversed, the same move is the edge from link 1 walked back to link 0 walked back.
        EXPECT_EQ(Graph(0, c.vendorRules).KindOf(2 + 1, 2 + 0), c.expected) << c.what << ", reversed";
    }
}

TEST_F(RouteGraphTest, ALoopHasAMoveBackOntoItselfAtEitherEnd) {
    // L0 from node 0 to node 1 at heading 0; L1 a loop from node 1 back to node 1, leaving at heading 0
    // and arriving at heading 270. Both of L1's ends meet at node 1, so a move from L1 onto either is
    // one back onto L1.
    constexpr int32_t kLinks = 2;
    struct Case {
        uint8_t loopClass;
        std::vector<int32_t> fromLoop; // successors of L1 driven a to b
        const char* what;
    } cases[] = {
        {4, {1, kLinks + 0, kLinks + 1}, "minor roads turn back onto themselves"},
        {5, {kLinks + 0}, "class 5 does not, at either end"},
    };
    for (const Case& c : cases) {
        TestGrids grids;
        GridBlobBuilder b(kGridA);
        AddRoadTables(b, {{-100, 0}, {0, 0}}, {{0, 1, 4, 3, 0, 0}, {1, 1, c.loopClass, 3, 0, 270}});
        grids.Add(b);
        Load({kGridA});
        const RouteGraph& g = Graph(kLevelForward);
        EXPECT_EQ(SuccessorsOf(g, 1), c.fromLoop) << c.what;
        const int32_t back = c.loopClass == 4 ? kTurnAround : -1;
        EXPECT_EQ(g.KindOf(1, 1), back) << c.what;
        EXPECT_EQ(g.KindOf(1, kLinks + 1), back) << c.what;
        EXPECT_EQ(g.KindOf(0, 1), kTurnStraight) << "from L0 onto the loop at heading 0";
        EXPECT_EQ(g.KindOf(0, kLinks + 1), kTurnLeft) << "driven the other way it leaves at heading 90";
    }
}

TEST_F(RouteGraphTest, AReversedGraphIsTheForwardOneWithEveryEdgeTurnedRound) {
    // Each forward edge d -> e is the reversed edge from e's opposite to d's opposite, with the same
    // kind: on the junction grid above (a closed and a one-way link, same-link moves) and on two
    // motorways meeting two class-5 roads and a ramp under the vendor's rules.
    struct Case {
        std::vector<Node> nodes;
        std::vector<Link> links;
        bool vendorRules;
    } cases[] = {
        {{{0, 0}, {100, 0}, {200, 0}, {100, -100}},
         {{0, 1, 4, 3}, {1, 2, 4, 3}, {1, 3, 4, 1}, {3, 2, 4, 0}},
         false},
        {{{-100, 0}, {0, 0}, {100, 0}, {0, 100}, {0, -100}, {50, 50}},
         {{0, 1, 1, 3, 0, 0}, {1, 2, 1, 3, 0, 0}, {1, 3, 5, 3, 90, 90}, {1, 4, 5, 3, 270, 270},
          {1, 5, 7, 3, 2, 2}},
         true},
    };
    for (const Case& c : cases) {
        TestGrids grids;
        GridBlobBuilder b(kGridA);
        AddRoadTables(b, c.nodes, c.links);
        grids.Add(b);
        Load({kGridA});
        const int32_t links = int32_t(c.links.size());
        auto opposite = [links](int32_t d) { return d < links ? d + links : d - links; };
        std::vector<RouteGraphEdge> forward;
        const RouteGraph& f = Graph(kLevelForward, c.vendorRules);
        for (int32_t d = 0; d < 2 * links; ++d)
            for (int32_t e : SuccessorsOf(f, d))
                forward.push_back({d, e, uint8_t(f.KindOf(d, e))});
        ASSERT_FALSE(forward.empty());
        const RouteGraph& r = Graph(0, c.vendorRules);
        EXPECT_EQ(r.EdgeCount(), int32_t(forward.size()));
        for (const RouteGraphEdge& edge : forward)
            EXPECT_EQ(r.KindOf(opposite(edge.to), opposite(edge.from)), edge.kind)
                << edge.from << " -> " << edge.to << " of " << links << " links";
    }
}

TEST_F(RouteGraphTest, JunctionRulesOfTheVendorForbidMotorwaysMeetingLesserRoads) {
    // Two motorway ends and two class-5 ends at node 1: the move from the motorway onto a class-5 road is
    // not allowed with the vendor's rules, and an ordinary left without them. The class-5 roads leave
    // node 1 as their node a, or, drawn the other way, end there as their node b (each end's class is
    // counted at its own node).
    constexpr int32_t kLinks = 4;
    struct Case {
        std::vector<Link> lesser;
        int32_t ontoLesser; // the directed link leaving node 1 at heading 90
        const char* what;
    } cases[] = {
        {{{1, 3, 5, 1, 90, 90}, {1, 4, 5, 1, 270, 270}}, 2, "class-5 roads leaving node 1"},
        {{{3, 1, 5, 2, 270, 270}, {4, 1, 5, 2, 90, 90}}, kLinks + 2, "class-5 roads ending at node 1"},
    };
    for (const Case& c : cases) {
        TestGrids grids;
        GridBlobBuilder b(kGridA);
        std::vector<Link> links = {{0, 1, 1, 1, 0, 0}, {1, 2, 1, 1, 0, 0}};
        links.insert(links.end(), c.lesser.begin(), c.lesser.end());
        AddRoadTables(b, {{-100, 0}, {0, 0}, {100, 0}, {0, 100}, {0, -100}}, links);
        grids.Add(b);
        Load({kGridA});
        EXPECT_EQ(Graph(kLevelForward, true).KindOf(0, c.ontoLesser), kTurnNotAllowed) << c.what;
        EXPECT_EQ(Graph(kLevelForward, true).KindOf(0, 1), kTurnStraight) << "along the motorway, " << c.what;
        EXPECT_EQ(Graph(kLevelForward, false).KindOf(0, c.ontoLesser), kTurnLeft) << c.what;
    }
}

TEST_F(RouteGraphTest, JunctionClassCountersStopAtTheirLargestValue) {
    // Two motorway ends, one class-5 end and many class-3 ends at node 0. The rules compare the ends
    // of any class but 1 and 7 with those of classes 3 and 4: unequal below a counter's largest value,
    // the move from the motorway onto the class-5 road is forbidden; at it both counters stay there,
    // equal, and the move is marked instead (a counter that wrapped would leave the junction plain).
    struct Case {
        uint16_t classThreeEnds;
        int32_t expected;
    } cases[] = {{254, kTurnNotAllowed}, {255, kTurnLeft | kTurnMarked}};
    for (const Case& c : cases) {
        TestGrids grids;
        GridBlobBuilder b(kGridA);
        std::vector<Node> nodes = {{0, 0}, {-100, 0}, {100, 0}, {0, 100}};
        std::vector<Link> links = {{1, 0, 1, 1, 0, 0}, {0, 2, 1, 1, 0, 0}, {0, 3, 5, 1, 90, 90}};
        for (uint16_t k = 0; k < c.classThreeEnds; ++k) {
            nodes.push_back({-100 - k, -100});
            links.push_back({0, uint16_t(nodes.size() - 1), 3, 1, 270, 270});
        }
        AddRoadTables(b, nodes, links);
        grids.Add(b);
        Load({kGridA});
        EXPECT_EQ(Graph(kLevelForward, true).KindOf(0, 2), c.expected) << c.classThreeEnds << " class-3 ends";
    }
}

TEST_F(RouteGraphTest, GraphsStatedAsEdges) {
    const RouteGraphEdge edges[] = {{0, 1, 1}, {2, 0, 5}, {0, 2, 9}, {1, 2, 0}};
    RouteGraph g(Memory());
    ASSERT_TRUE(g.BuildFromEdges(3, 3, edges, 4));
    EXPECT_EQ(SuccessorsOf(g, 0), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(g.KindOf(0, 2), 9);
    EXPECT_EQ(g.KindOf(2, 0), 5);
    const RouteGraphEdge bad[] = {{0, 3, 1}};
    EXPECT_FALSE(g.BuildFromEdges(3, 3, bad, 1));
}

// An edge word holds its successor in the bits below its kind: the last node they can name keeps every
// bit, beside a kind of every bit, and a graph of one node more is refused rather than built wrong.
TEST_F(RouteGraphTest, EdgeWordsNameEveryNodeUpToTheirLimit) {
    const int32_t last = RouteGraph::kMaxNodes - 1;
    const RouteGraphEdge edges[] = {{0, last, 0xFF}, {last, 0, kTurnMarked}, {last, last - 1, 0}};
    RouteGraph g(Memory());
    ASSERT_TRUE(g.BuildFromEdges(RouteGraph::kMaxNodes, 1, edges, 3));
    EXPECT_EQ(g.NodeCount(), RouteGraph::kMaxNodes);
    EXPECT_EQ(SuccessorsOf(g, 0), (std::vector<int32_t>{last}));
    EXPECT_EQ(SuccessorsOf(g, last), (std::vector<int32_t>{0, last - 1}));
    EXPECT_EQ(g.KindOf(0, last), 0xFF);
    EXPECT_EQ(g.KindOf(last, 0), kTurnMarked);
    EXPECT_EQ(g.KindOf(last, last - 1), 0);
    EXPECT_FALSE(g.BuildFromEdges(RouteGraph::kMaxNodes + 1, 1, edges, 3));
}

TEST_F(RouteGraphTest, GraphMemoryComesFromTheSearchHeap) {
    AddJunctionGrid(m_grids, kGridA);
    Load({kGridA});
    const RouteGraph& g = Graph(kLevelForward);
    EXPECT_TRUE(m_heap.Holds(g.Edges()));
    EXPECT_TRUE(m_heap.Holds(g.Offsets()));
    EXPECT_TRUE(m_heap.Holds(m_builder->Links()));
}

TEST_F(RouteGraphTest, MonumentLevelsDropTheUTurnContinuationOnlyWhenReversed) {
    // Monuments 0, 1, 2; monument links m0 from 0 to 1 over road link 5, m1 from 1 back to 0 over link 5
    // the other way, m2 from 1 to 2 over road link 6.
    GridBlobBuilder b(kGridA);
    for (int32_t id = 1; id <= 3; ++id)
        b.Append(MonumentRecord{id, kGridA, 5, 5000, 0, {0, 0, 0}});
    b.Append(M2MLinkRecord{0, 1, {}, 0, 1});
    b.Append(M2MLinkRecord{1, 0, {}, 1, 1});
    b.Append(M2MLinkRecord{1, 2, {}, 2, 1});
    b.Append(M2MCoreLinkRecord{kGridA, 5, 1, 0});
    b.Append(M2MCoreLinkRecord{kGridA, 5, 0, 0});
    b.Append(M2MCoreLinkRecord{kGridA, 6, 1, 0});
    m_grids.Add(b);
    RouteGraphBuilder& builder = Load({kGridA}, true);
    ASSERT_EQ(builder.LinkCount(), 3);
    ASSERT_EQ(builder.NodeCount(), 3);
    EXPECT_EQ(builder.LinkRefs()[2].row, 2);

    const RouteGraph& forward = Graph(kLevelForward | kLevelMonument);
    ASSERT_EQ(forward.NodeCount(), 3) << "one node per monument link";
    EXPECT_EQ(SuccessorsOf(forward, 0), (std::vector<int32_t>{1})) << "no U-turn check forwards";
    const RouteGraph& reversed = Graph(kLevelMonument);
    EXPECT_EQ(SuccessorsOf(reversed, 0), (std::vector<int32_t>{2})) << "m1 turns back on road link 5";
    for (int32_t i = 0; i < reversed.EdgeCount(); ++i)
        EXPECT_EQ(reversed.Kind(i), 0);
}

TEST_F(RouteGraphTest, ASearchLevelBuildsItsGraphOnceAndKeepsIt) {
    AddJunctionGrid(m_grids, kGridA);
    LevelDescriptor d;
    const uint32_t ids[] = {kGridB, kGridA};
    d.Init(ids, 2, 0, true, false, false, [](uint32_t id, int32_t* rect) {
        if (id != kGridA) return false;
        rect[0] = 10, rect[1] = 20, rect[2] = 30, rect[3] = 40;
        return true;
    });
    EXPECT_EQ(d.gridIds[0], kGridA) << "sorted";
    EXPECT_EQ(d.levelFlags, 0) << "reversed";
    EXPECT_EQ(std::vector<int32_t>(d.rect, d.rect + 4), (std::vector<int32_t>{10, 20, 30, 40}));
    LevelDescriptor same;
    same.Init(ids, 2, 0, true, false, false, [](uint32_t, int32_t*) { return false; });
    EXPECT_TRUE(LevelDescriptor::Equals(d, same));
    same.Init(ids, 2, 0, false, false, false, [](uint32_t, int32_t*) { return false; });
    EXPECT_FALSE(LevelDescriptor::Equals(d, same));

    SearchLevel level(&d, false, Memory(), TestGrids::Open);
    ASSERT_TRUE(level.LoadGrids());
    ASSERT_TRUE(level.BuildGraph());
    EXPECT_EQ(level.Builder(), nullptr) << "the builder goes once the graph stands";
    ASSERT_NE(level.Graph(), nullptr);
    EXPECT_EQ(level.Graph()->NodeCount(), 2 * E);
    EXPECT_EQ(level.NodeOfLink(kGridA, 2), 2);
    EXPECT_EQ(level.NodeOfLink(kGridA, 4), SearchLevel::kNoNode);
    EXPECT_EQ(level.NodeOfLink(kGridB, 0), SearchLevel::kNoNode) << "grid B is not served and holds no links";
    level.FreeGraph();
    EXPECT_EQ(level.Graph(), nullptr);
    EXPECT_FALSE(level.BuildGraph()) << "without a builder";
}

TEST_F(RouteGraphTest, BuilderArraysGrowGeometricallyAndEndAtTheirCount) {
    // Grid by grid, a level of a thousand grids must not copy its arrays a thousand times.
    SearchArray<BuilderLink> links(Memory());
    uint32_t moves = 0;
    size_t capacity = 0;
    for (size_t n = 1; n <= 100000; n += 64) {
        ASSERT_TRUE(links.Grow(n));
        ASSERT_TRUE(links.Resize(n));
        if (links.Capacity() != capacity) ++moves, capacity = links.Capacity();
    }
    EXPECT_LT(moves, 40u);
    links.ShrinkToFit();
    EXPECT_EQ(links.Capacity(), links.Count());

    AddJunctionGrid(m_grids, kGridA);
    RouteGraphBuilder& b = Load({kGridA});
    EXPECT_EQ(b.Bytes(), size_t(b.LinkCount()) * sizeof(BuilderLink) + size_t(b.NodeCount()) * sizeof(BuilderNode))
        << "no spare room once the grids are merged";
}
