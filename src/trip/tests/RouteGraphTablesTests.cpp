#include <gtest/gtest.h>

#include "RouteGraphFixture.h"
#include "trip/route/TurnCodes.h"

using namespace routetest;

namespace {

// The ready-made graph of a grid of L links: the successors (grid-local numbers: v < L forward, v >= L
// link v - L in reverse) of its 2L directed links, and one kind for all of them.
void AddFormTables(GridBlobBuilder& b, const std::vector<std::vector<int32_t>>& successors, uint8_t kind) {
    const size_t L = successors.size() / 2;
    int32_t at = 0;
    std::vector<int32_t> offsets;
    for (size_t d = 0; d < 2 * L; ++d) {
        offsets.push_back(at);
        at += int32_t(successors[d].size());
    }
    offsets.push_back(at);
    b.ListTable(GridTableId::kFormConIndex);
    b.ListTable(GridTableId::kFormConLink);
    b.ListTable(GridTableId::kFormTurnCode);
    for (int32_t o : offsets)
        b.Append(FormConIndexRecord{o});
    for (const auto& list : successors)
        for (int32_t v : list) {
            b.Append(FormConLinkRecord{v});
            b.Append(FormTurnCodeRecord{kind});
        }
}

FormBorderLinkRecord Border(uint16_t link, uint16_t neighbourLink, uint32_t grid, uint8_t kind) {
    return FormBorderLinkRecord{link, neighbourLink, grid, kind, {0, 0, 0}};
}

class RouteGraphTablesTest : public RouteGraphTest {
protected:
    // Grid A: two links, L1 starting at the border point (50, 50). Grid B: four links, L0 starting there.
    void AddTwoGrids(uint8_t kindA = kTurnStraight, bool withBorder = true, uint8_t kindB = kTurnLeft) {
        GridBlobBuilder a(kGridA), b(kGridB);
        AddRoadTables(a, {{0, 0}, {100, 0}, {50, 50, 1}}, {{0, 1}, {2, 1}});
        AddFormTables(a, {{1}, {3}, {0}, {2}}, kindA);
        if (withBorder) a.Append(Border(1, 0, kGridB, 0x21));
        AddRoadTables(b, {{50, 50, 1}, {90, 90}, {120, 90}, {150, 90}, {150, 150}},
                      {{0, 1}, {1, 2}, {2, 3}, {3, 4}});
        AddFormTables(b, {{3}, {}, {}, {}, {7}, {}, {}, {}}, kindB);
        m_grids.Add(a);
        m_grids.Add(b);
    }
};

} // namespace

TEST_F(RouteGraphTablesTest, OneGridTakesItsSuccessorsAsStored) {
    GridBlobBuilder a(kGridA);
    AddRoadTables(a, {{0, 0}, {100, 0}, {50, 50}}, {{0, 1}, {2, 1}});
    AddFormTables(a, {{1}, {3}, {0}, {2}}, kTurnKeepLeft);
    m_grids.Add(a);
    Load({kGridA});
    RouteGraph g(Memory());
    g.SetFlags(0, true);
    ASSERT_TRUE(g.BuildFromTables(m_list, TestGrids::Open));
    EXPECT_EQ(g.LinkCount(), 2);
    EXPECT_EQ(g.EdgeCount(), 4);
    for (int32_t d = 0; d < 4; ++d)
        EXPECT_EQ(SuccessorsOf(g, d), (std::vector<int32_t>{(std::vector<int32_t>{1, 3, 0, 2})[d]}));
    EXPECT_EQ(g.KindOf(0, 1), kTurnKeepLeft);
}

TEST_F(RouteGraphTablesTest, TwoGridsAreNumberedLevelWideAndJoinedAtTheirBorder) {
    AddTwoGrids();
    Load({kGridA, kGridB});
    RouteGraph g(Memory());
    g.SetFlags(0, true);
    ASSERT_TRUE(g.BuildFromTables(m_list, TestGrids::Open));
    const int32_t E = 6, baseB = 2;
    EXPECT_EQ(g.NodeCount(), 2 * E);
    EXPECT_EQ(SuccessorsOf(g, baseB + 0), (std::vector<int32_t>{baseB + 3})) << "B's forward successor 3";
    EXPECT_EQ(SuccessorsOf(g, E + baseB + 0), (std::vector<int32_t>{E + baseB + 3}))
        << "B's reverse successor L + 3";
    EXPECT_EQ(SuccessorsOf(g, E + 0), (std::vector<int32_t>{0}));
    // A's L1 and B's L0 meet at node a of both: A's L1 in reverse leads to B's L0 forward, first.
    EXPECT_EQ(SuccessorsOf(g, E + 1), (std::vector<int32_t>{baseB + 0, E + 0}));
    EXPECT_EQ(g.KindOf(E + 1, baseB + 0), 0x21);
    EXPECT_EQ(g.EdgeCount(), 7);
    for (int32_t n = 0; n < g.NodeCount(); ++n)
        EXPECT_LE(g.FirstEdge(n), g.EndEdge(n));
    EXPECT_EQ(g.EndEdge(2 * E - 1), g.EdgeCount());
}

TEST_F(RouteGraphTablesTest, ABadSampleOrTablesThatDisagreeGoBackToTheBuilder) {
    // Both tables are short, so the sample is the last one's rows: none holds a turn code of 1..14.
    AddTwoGrids(15, false, 0);
    Load({kGridA, kGridB});
    RouteGraph g(Memory());
    g.SetFlags(0, true);
    EXPECT_FALSE(g.BuildFromTables(m_list, TestGrids::Open));
    EXPECT_EQ(g.NodeCount(), 0) << "untouched";
    ASSERT_TRUE(g.Build(*m_builder));
    EXPECT_NE(g.EdgeCount(), 6) << "derived from the links, not the 6 stored successors";

    // The tables hold two links where the level counts three.
    TestGrids other;
    GridBlobBuilder a(kGridA);
    AddRoadTables(a, {{0, 0}, {100, 0}, {50, 50}}, {{0, 1}, {2, 1}, {1, 2}});
    AddFormTables(a, {{1}, {3}, {0}, {2}}, kTurnStraight);
    other.Add(a);
    Load({kGridA});
    RouteGraph mismatch(Memory());
    mismatch.SetFlags(0, true);
    EXPECT_FALSE(mismatch.BuildFromTables(m_list, TestGrids::Open));

    // A successor beyond the grid's directed links.
    TestGrids third;
    GridBlobBuilder c(kGridA);
    AddRoadTables(c, {{0, 0}, {100, 0}, {50, 50}}, {{0, 1}, {2, 1}});
    AddFormTables(c, {{1}, {9}, {0}, {2}}, kTurnStraight);
    third.Add(c);
    Load({kGridA});
    EXPECT_FALSE(mismatch.BuildFromTables(m_list, TestGrids::Open));
}

TEST_F(RouteGraphTablesTest, TwentyGridsAreNeverBuiltFromTables) {
    std::vector<uint32_t> ids;
    for (uint32_t i = 1; i <= RouteGraph::kTableGridLimit; ++i) {
        GridBlobBuilder b(i);
        AddRoadTables(b, {{int32_t(i) * 1000, 0}, {int32_t(i) * 1000 + 10, 0}}, {{0, 1}});
        AddFormTables(b, {{1}, {0}}, kTurnStraight);
        m_grids.Add(b);
        ids.push_back(i);
    }
    Load(ids);
    RouteGraph g(Memory());
    g.SetFlags(0, true);
    EXPECT_FALSE(g.BuildFromTables(m_list, TestGrids::Open));
    ids.pop_back();
    Load(ids);
    EXPECT_TRUE(g.BuildFromTables(m_list, TestGrids::Open));
}

TEST_F(RouteGraphTablesTest, OnlyReversedRoadGraphsTryTheTables) {
    AddTwoGrids();
    Load({kGridA, kGridB});
    RouteGraph forward(Memory());
    forward.SetFlags(kLevelForward, true);
    ASSERT_TRUE(forward.Build(*m_builder));
    EXPECT_NE(forward.EdgeCount(), 7);
    RouteGraph reversed(Memory());
    reversed.SetFlags(0, true);
    ASSERT_TRUE(reversed.Build(*m_builder));
    EXPECT_EQ(reversed.EdgeCount(), 7);
}
