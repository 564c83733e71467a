// Level preparation and the searches of maps written by the map-set writer, and the hand-over of labels
// between levels over grids stated row by row.
#include <gtest/gtest.h>

#include <atomic>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "InstalledGridOpener.h"
#include "RouteGraphFixture.h"
#include "TripFixture.h"
#include "testsupport/mapsketch/InstalledMapSet.h"
#include "testsupport/mapsketch/MapSketch.h"
#include "trip/CTrip.h"
#include "trip/TripOptions.h"
#include "trip/route/LinkCostCache.h"
#include "trip/route/LinkCosting.h"
#include "trip/route/RouteCostParams.h"
#include "trip/route/RouteGraphCache.h"
#include "trip/route/RouteRestrictions.h"
#include "trip/route/SearchLevel.h"
#include "trip/route/TurnCodes.h"
#include "testsupport/PassCount.h"

using testsupport::MapSketch;

namespace {

constexpr int32_t kUnreached = SearchLevel::kUnreached;

bool NoRect(uint32_t, int32_t*) {
    return false;
}
bool WholeWorld(uint32_t, int32_t rect[4]) {
    rect[0] = -180000000;
    rect[1] = -90000000;
    rect[2] = 180000000;
    rect[3] = 90000000;
    return true;
}

class WriterMapSearchTest : public routetest::InstalledSketchTest {
protected:
    ~WriterMapSearchTest() override { m_level.reset(); }

    // Writes the sketch and makes a reversed level over its level-0 grids.
    void Install(MapSketch& sketch) {
        WriteSketch(sketch);
        if (HasFatalFailure()) return;
        const std::vector<uint32_t> ids = m_set->GridIds(0);
        m_description.Init(ids.data(), uint32_t(ids.size()), 0, true, false, false, NoRect);
        m_level = std::make_unique<SearchLevel>(&m_description, false, SearchMemory(&m_heap), Open);
    }

    int32_t Number(const std::string& name) {
        const std::vector<MapSetLinkRef> refs = m_set->Links(name);
        EXPECT_EQ(refs.size(), 1u) << name;
        return refs.empty() ? -1 : m_level->NodeOfLink(refs.front().gridId, refs.front().link);
    }
    // The name of the way a level-wide link number belongs to ("?" for none).
    std::string NameOf(int32_t link, const std::vector<std::string>& names) {
        for (const std::string& n : names)
            if (Number(n) == link) return n;
        return "?";
    }

    CPageHeap m_heap{2097152, CSyncLock::kCriticalSection, false};
    routetest::QuietGridLog m_log;
    LevelDescriptor m_description;
    std::unique_ptr<SearchLevel> m_level;
};

} // namespace

TEST_F(WriterMapSearchTest, ALatticeIsSearchedBackFromItsEndAlongTheFastRoads) {
    //   A---B---C     the top row and the right column are a motorway, the rest local roads;
    //   |   |   |     searching back from HI, every node's predecessors lead towards HI, and from AB
    //   D---E---F     they keep to the motorway
    //   |   |   |
    //   G---H---I
    MapSketch sketch(R"(
        A-----B-----C
        |     |     |
        D-----E-----F
        |     |     |
        G-----H-----I
    )");
    sketch.Way("ABC", {{"class", "motorway"}});
    sketch.Way("CFI", {{"class", "motorway"}});
    sketch.Way("DEF", {{"class", "8"}});
    sketch.Way("GHI", {{"class", "8"}});
    sketch.Way("ADG", {{"class", "8"}});
    sketch.Way("BEH", {{"class", "8"}});
    Install(sketch);
    CTrip trip(1);
    ASSERT_EQ(m_level->Prepare(&trip), SearchLevel::kSearchDone);
    ASSERT_NE(m_level->Graph(), nullptr);
    EXPECT_EQ(m_level->Builder(), nullptr) << "the builder goes once the graph is made";
    EXPECT_TRUE(m_level->LabelsReset());
    const int32_t n = m_level->LinkCount();
    ASSERT_EQ(n, 12);

    const int32_t end = Number("HI");
    m_level->AddSeed(
        SearchSeed{SearchLevel::kSeedBothWays, SearchLevel::kSeedFromStop, 5000, 5000, end, -1, 0});
    ASSERT_EQ(m_level->Run(trip), SearchLevel::kSearchDone);
    EXPECT_EQ(m_level->Stats().settled, 2 * n) << "every directed link of a two-way lattice is reached";

    const std::vector<std::string> names = {"AB", "BC", "CF", "FI", "DE", "EF",
                                            "GH", "HI", "AD", "DG", "BE", "EH"};
    // The cheaper of AB's two nodes, walked to the seed.
    const int32_t ab = Number("AB");
    int32_t at = m_level->Label(ab) <= m_level->Label(ab + n) ? ab : ab + n;
    std::vector<std::string> path;
    for (int32_t steps = 0; at >= 0 && steps < 2 * n; ++steps) {
        path.push_back(NameOf(at % n, names));
        at = m_level->Predecessor(at);
    }
    EXPECT_EQ(at, SearchLevel::kSeedNode);
    EXPECT_EQ(path, (std::vector<std::string>{"AB", "BC", "CF", "FI", "HI"}));

    // Labels only fall towards the seed.
    for (int32_t v = 0; v < 2 * n; ++v) {
        const int32_t p = m_level->Predecessor(v);
        ASSERT_NE(p, -1) << v;
        if (p >= 0) {
            EXPECT_GE(m_level->Label(v), m_level->Label(p)) << v;
        }
    }
}

TEST_F(WriterMapSearchTest, UnchangedFlagsKeepTheGraphAndNewOnesRebuildItFromTheBuilder) {
    MapSketch sketch(R"(
        A---B---C
    )");
    sketch.Way("ABC", {{"oneway", "yes"}});
    Install(sketch);
    ASSERT_TRUE(m_level->LoadGrids());
    ASSERT_TRUE(m_level->BuildGraph(true));
    const RouteGraph* graph = m_level->Graph();
    m_level->SetFlags(RouteCostParams::kSearchBackward, false, false);
    EXPECT_EQ(m_level->Graph(), graph);
    m_level->SetFlags(RouteCostParams::kSearchForward, false, false);
    EXPECT_EQ(m_level->LevelFlags(), kLevelForward);
    ASSERT_NE(m_level->Graph(), nullptr);
    EXPECT_FALSE(m_level->Graph()->Reversed());

    m_level->FreeBuilder();
    m_level->SetFlags(RouteCostParams::kSearchForward, false, true);
    EXPECT_EQ(m_level->Graph(), nullptr) << "without a builder the level is left without a graph";
}

namespace {

// Two small levels over grids stated row by row, for the hand-overs.
class HandOverTest : public routetest::RouteGraphTest {
protected:
    static constexpr uint32_t kLow = 0x00000001;  // level 0
    static constexpr uint32_t kHigh = 0x40000001; // level 1; its core links in 0x60000001
    static constexpr uint32_t kHighCore = 0x60000001;

    std::unique_ptr<SearchLevel> Level(uint32_t gridId, const std::vector<int32_t>& costs,
                                       const std::vector<int32_t>& lengths, bool monument = false) {
        LevelDescriptor d;
        d.Init(&gridId, 1, gridId & 0xC0000000u, true, monument, false, NoRect);
        auto level = std::make_unique<SearchLevel>(&d, false, Memory(), routetest::TestGrids::Open);
        const int32_t n = int32_t(costs.size());
        level->Grids().SetGridCounts(gridId, 0, n, 0, 0);
        EXPECT_TRUE(level->ReserveLinks(n));
        level->SetLinkCount(n);
        for (int32_t i = 0; i < n; ++i) {
            level->MutableForwardCosts()[i] = level->MutableReverseCosts()[i] = costs[size_t(i)];
            level->MutableLinkLengths()[i] = lengths[size_t(i)];
        }
        EXPECT_NE(level->NewGraph(), nullptr);
        return level;
    }
    // Labels straight from seeds: a graph without edges settles nothing beyond them.
    static void Label(SearchLevel& level, const std::vector<std::pair<int32_t, int32_t>>& nodeCosts,
                      uint16_t position = 0) {
        ASSERT_TRUE(level.Graph()->BuildFromEdges(level.NodeCount(), level.LinkCount(), nullptr, 0));
        for (const auto& [node, cost] : nodeCosts)
            level.AddSeed(SearchSeed{SearchLevel::kSeedOneWay, SearchLevel::kSeedFromStop, position, position,
                                     node, -1, cost});
        RouteCostParams params(0, 0);
        ASSERT_EQ(level.Run(params, false), SearchLevel::kSearchDone);
    }
    void Junctions(const std::vector<LinkJunctionRecord>& rows) {
        GridBlobBuilder b(kHighCore);
        b.ListTable(GridTableId::kLinkJunction);
        for (const LinkJunctionRecord& r : rows)
            b.Append(r);
        m_grids.Add(b);
    }
};

} // namespace

TEST_F(HandOverTest, RisingSeedsKeepTheCheaperAndOnANearTieTheNearer) {
    // The level-0 source has links 0 and 1; both junction rows lead onto link 0 of the level-1 target,
    // at the positions given. The target's link costs nothing, so a seed's total is its cost.
    struct Row {
        uint16_t highPosition;
        uint16_t lowLink;
        uint16_t lowPosition;
    };
    // Given: the two junction rows, the costs of their source links and the target link's penalty bits.
    // Handed over: the pairs counted, and the position and cost of the one seed left.
    struct Given {
        Row first, second;
        int32_t cost0, cost1;
        uint8_t highPenalty;
    };
    struct HandedOver {
        int32_t pairs;
        uint16_t position;
        int32_t cost;
    };
    struct Case {
        const char* name;
        Given given;
        HandedOver want;
    } cases[] = {
        {"the cheaper second seed replaces the first",
         {{2000, 0, 0}, {6000, 1, 0}, 1000, 900, 0},
         {2, 6000, 900}},
        {"a dearer second one does not", {{2000, 0, 0}, {6000, 1, 0}, 900, 1000, 0}, {2, 2000, 900}},
        {"within 0.0001 the nearer one wins though dearer",
         {{6000, 0, 0}, {2000, 1, 0}, 999950, 1000000, 0},
         {2, 2000, 1000000}},
        {"and a farther one never replaces on a near tie",
         {{2000, 0, 0}, {6000, 1, 0}, 1000000, 999950, 0},
         {2, 2000, 1000000}},
        {"a position before the target's start becomes 0",
         {{2000, 0, 5000}, {2000, 0, 5000}, 700, 700, 0},
         {2, 0, 700}},
        {"a restricted upper link adds the penalty of its length",
         {{2000, 0, 0}, {2000, 0, 0}, 700, 700, kPenaltyRestricted},
         {2, 2000, 700 + int32_t(RestrictedPenalty(1000))}},
    };
    Trip_SetGridRectSource(WholeWorld);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto low = Level(kLow, {10, 10}, {1000, 1000});
        auto high = Level(kHigh, {0}, {1000});
        const Given& g = c.given;
        high->MutablePenaltyBits()[0] = g.highPenalty;
        Junctions({{0, g.first.highPosition, kLow, g.first.lowLink, uint16_t(g.first.lowPosition << 1)},
                   {0, g.second.highPosition, kLow, g.second.lowLink, uint16_t(g.second.lowPosition << 1)}});
        Label(*low, {{0, g.cost0}, {1, g.cost1}});
        EXPECT_EQ(HandOverByJunctions(*low, 3, *high, kHandOverRising), c.want.pairs);
        ASSERT_EQ(high->SeedCount(), 1) << "one seed per target node";
        const SearchSeed& s = high->Seeds()[0];
        EXPECT_EQ(s.node, 0);
        EXPECT_EQ(s.tag, 3);
        EXPECT_EQ(s.position, c.want.position);
        EXPECT_EQ(s.cost, c.want.cost);
    }
    Trip_SetGridRectSource(nullptr);
}

TEST_F(HandOverTest, RowsNamingALaterGridOfTheLevelTakeItsLinksAfterTheEarlierOnes) {
    // The level-0 source holds two grids, three links and then two; each row leads onto link 0 of the
    // level-1 target. The cheapest label sits on the second grid's first link (node 3), which a row
    // naming a fourth link of the first grid would reach were the links not counted per grid.
    constexpr uint32_t kLowSecond = 0x00000002;
    const uint32_t ids[] = {kLow, kLowSecond};
    LevelDescriptor d;
    d.Init(ids, 2, 0, true, false, false, NoRect);
    SearchLevel low(&d, false, Memory(), routetest::TestGrids::Open);
    low.Grids().SetGridCounts(kLow, 0, 3, 0, 0);
    low.Grids().SetGridCounts(kLowSecond, 0, 2, 0, 0);
    ASSERT_TRUE(low.ReserveLinks(5));
    low.SetLinkCount(5);
    for (int32_t i = 0; i < 5; ++i) {
        low.MutableForwardCosts()[i] = low.MutableReverseCosts()[i] = 10;
        low.MutableLinkLengths()[i] = 1000;
    }
    ASSERT_NE(low.NewGraph(), nullptr);
    auto high = Level(kHigh, {0}, {1000});
    Junctions({{0, 0, kLow, 3, 0},        // past the first grid's links: passed over
               {0, 0, kLowSecond, 1, 0},  // the second grid's link 1: node 3 + 1
               {0, 0, kLowSecond, 2, 0},  // past the second grid's links
               {0, 0, kLow, 1, 0}});
    Label(low, {{3, 100}, {4, 500}, {1, 800}});
    Trip_SetGridRectSource(WholeWorld);
    EXPECT_EQ(HandOverByJunctions(low, 0, *high, kHandOverRising), 2)
        << "the rows of node 4 and node 1, in their stored direction only (the other one is unreached)";
    Trip_SetGridRectSource(nullptr);
    ASSERT_EQ(high->SeedCount(), 1);
    EXPECT_EQ(high->Seeds()[0].origin, 4);
    EXPECT_EQ(high->Seeds()[0].cost, 500);
}

TEST_F(HandOverTest, DescendingSeedsStartTheLowerLinkWhereItJoins) {
    // Level-1 link 0 (cost 200, 2000 long), searched from position 1000, holds level-0 link 0 (1000 long),
    // entered against its stored direction at its position 2000: the seed is the lower link's second
    // node. Seen that way the junction lies 8000 into the lower link, 4000 of the upper one.
    struct Case {
        const char* name;
        uint16_t highPosition;
        int32_t pairs;
        uint16_t second;
        int32_t cost;
    } cases[] = {
        {"the lower link starts 4000 into the upper one", 8000, 1, 4000, 50 + 60},
        {"a start before the upper link's reads as 0, behind the search's entry: no cost", 2000, 0, 0, 0},
    };
    Trip_SetGridRectSource(WholeWorld);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto high = Level(kHigh, {200}, {2000});
        auto low = Level(kLow, {10}, {1000});
        Junctions({{0, c.highPosition, kLow, 0, uint16_t((2000 << 1) | 1)},
                   {0, c.highPosition, 0xFFFFFFFF, 0, 0},   // no other grid
                   {0, c.highPosition, 0x00000009, 0, 0}}); // a grid not on the level
        Label(*high, {{0, 50}}, 1000);
        EXPECT_EQ(HandOverByJunctions(*high, 1, *low, kHandOverDescending), c.pairs)
            << "the upper link's other direction is unreached and gives no pair";
        ASSERT_EQ(low->SeedCount(), c.pairs);
        if (!c.pairs) continue;
        const SearchSeed& s = low->Seeds()[0];
        EXPECT_EQ(s.node, 1) << "node N + 0";
        EXPECT_EQ(s.position, 0);
        EXPECT_EQ(s.secondPosition, c.second);
        EXPECT_EQ(s.origin, 0);
        EXPECT_EQ(s.tag, 1);
        EXPECT_EQ(s.cost, c.cost);
    }
    Trip_SetGridRectSource(nullptr);
}

TEST_F(HandOverTest, SameLayerSeedsFromStopSeedsThenSharedGridsSampledWhenLarge) {
    struct Case {
        const char* name;
        int32_t links;
        int32_t index;
        bool everyNode; // else two seeds only, on nodes 1 and N + 2 at position 3000
        int32_t added;
    } cases[] = {
        {"the first level's stop seeds directly, then the same labels", 10, 0, false, 2 + 2},
        {"a later level's labels only", 10, 1, false, 2},
        {"after a seeded link a large grid steps by 5, past link 2", 60, 0, false, 2 + 1},
        {"more than eight seeds: labels only, every link both ways", 10, 0, true, 20},
        {"sampled: links 0, 5, ..., 55 both ways", 60, 0, true, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<int32_t> costs(size_t(c.links), 10), lengths(size_t(c.links), 100);
        auto source = Level(kLow, costs, lengths);
        auto target = Level(kLow, costs, lengths);
        if (c.everyNode) {
            std::vector<std::pair<int32_t, int32_t>> all;
            for (int32_t v = 0; v < 2 * c.links; ++v)
                all.push_back({v, 100 + v});
            Label(*source, all);
        } else {
            Label(*source, {{1, 5}, {c.links + 2, 7}}, 3000);
        }
        EXPECT_EQ(HandOverSameLayer(*source, c.index, *target), c.added);
        ASSERT_EQ(target->SeedCount(), c.added);
        const SearchSeed& first = target->Seeds()[0];
        if (!c.everyNode && c.index == 0) {
            EXPECT_EQ(first.node, 1);
            EXPECT_EQ(first.position, 3000);
            EXPECT_EQ(first.cost, 5) << "the cost at the seed's own entry";
            EXPECT_EQ(target->Seeds()[1].node, c.links + 2);
        }
        for (int32_t i = 0; i < target->SeedCount(); ++i) {
            const SearchSeed& s = target->Seeds()[i];
            EXPECT_EQ(s.tag, c.index);
            EXPECT_EQ(s.origin, s.node) << "the levels number the shared grid alike";
            EXPECT_EQ(s.cost, source->Label(s.origin));
        }
    }
}

TEST_F(HandOverTest, MonumentPathsRunFromTheSeedsToTheFirstMonumentLink) {
    // Predecessors 3 -> 2 -> 1 -> 0 (the seed); link 1 holds a monument of its own grid, so the marks end
    // there. The rows without an id or of another grid mark nothing.
    GridBlobBuilder b(kLow);
    b.ListTable(GridTableId::kMonument);
    b.Append(MonumentRecord{5, kLow, 1, 5000, 0, {}});
    b.Append(MonumentRecord{0, kLow, 3, 5000, 0, {}});
    b.Append(MonumentRecord{6, 0x00000009, 2, 5000, 0, {}});
    m_grids.Add(b);
    auto level = Level(kLow, {1, 1, 1, 1}, {100, 100, 100, 100});
    const RouteGraphEdge edges[] = {{0, 1, kTurnNone}, {1, 2, kTurnNone}, {2, 3, kTurnNone}};
    ASSERT_TRUE(level->Graph()->BuildFromEdges(8, 4, edges, 3));
    level->AddSeed(SearchSeed{SearchLevel::kSeedOneWay, SearchLevel::kSeedFromStop, 0, 0, 0, -1, 0});
    RouteCostParams params(0, 0);
    ASSERT_EQ(level->Run(params, false), SearchLevel::kSearchDone);
    level->MarkMonumentPaths();
    ASSERT_NE(level->Marks(), nullptr);
    const std::vector<uint8_t> marks(level->Marks(), level->Marks() + 8);
    EXPECT_EQ(marks, (std::vector<uint8_t>{1, 1, 0, 0, 0, 0, 0, 0}));
}

TEST_F(HandOverTest, RisingMonumentSeedsComeFromMarkedLinksInTheirOpenDirections) {
    // Monument 7 lies at 4000 on level-0 link 1; the monument level's one link runs from monument 7 to 8.
    constexpr uint32_t kUpper = 0x40000002, kUpperLinks = 0x50000002;
    struct Case {
        const char* name;
        uint8_t directions; // of level-0 link 1
        bool marked;
        int32_t pairs;
        int32_t origin, cost;
    } cases[] = {
        {"two-way: both directions, the cheaper kept", 3, true, 2, 1, 100 + 4},
        {"open the second way only", 2, true, 1, 3, 200 + 4},
        {"open the first way only", 1, true, 1, 1, 100 + 4},
        {"a link off the monument paths", 3, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        routetest::TestGrids grids;
        GridBlobBuilder low(kLow);
        routetest::AddRoadTables(low, {{0, 0}, {100, 0}, {200, 0}},
                                 {{0, 1, 4, 3, 0, 0, 100}, {1, 2, 4, c.directions, 0, 0, 100}});
        low.ListTable(GridTableId::kMonument);
        low.Append(MonumentRecord{7, kLow, 1, 4000, 0, {}});
        grids.Add(low);
        GridBlobBuilder upper(kUpper);
        upper.ListTable(GridTableId::kMonument);
        upper.Append(MonumentRecord{7, kLow, 1, 4000, 0, {}});
        upper.Append(MonumentRecord{8, kLow, 0, 0, 0, {}});
        grids.Add(upper);
        GridBlobBuilder links(kUpperLinks);
        links.ListTable(GridTableId::kM2MLink);
        links.Append(M2MLinkRecord{0, 1, {}, 0, 0});
        grids.Add(links);

        auto source = Level(kLow, {10, 10}, {100, 100});
        auto target = Level(kUpper, {50}, {100}, true);
        EXPECT_EQ(HandOverByMonuments(*source, 0, *target, kHandOverRising), 0) << "no marks yet";
        Label(*source, c.marked ? std::vector<std::pair<int32_t, int32_t>>{{1, 100}, {3, 200}}
                                : std::vector<std::pair<int32_t, int32_t>>{{0, 100}});
        source->MarkMonumentPaths();
        EXPECT_EQ(HandOverByMonuments(*source, 0, *target, kHandOverRising), c.pairs);
        ASSERT_EQ(target->SeedCount(), c.pairs ? 1 : 0);
        if (!c.pairs) continue;
        const SearchSeed& s = target->Seeds()[0];
        EXPECT_EQ(s.node, 0);
        EXPECT_EQ(s.position, 0);
        EXPECT_EQ(s.origin, c.origin);
        EXPECT_EQ(s.cost, c.cost) << "the label plus 4000 of a link of cost 10";
    }
}

namespace {

void Tuesday1759(CalendarTime* out) {
    *out = CalendarTime{2026, 12, 2, 15, 17, 59, 0, 0};
}

class PrepareRestrictionTest : public triptest::TripTest {
protected:
    void SetUp() override {
        TripTest::SetUp();
        Trip_SetLocalTimeSource(Tuesday1759);
    }
    void TearDown() override {
        Trip_SetLocalTimeSource(nullptr);
        TripTest::TearDown();
    }
};

} // namespace

TEST_F(PrepareRestrictionTest, ClosuresCloseNodesAndTimedTurnsMarkMovesAfreshEachPreparation) {
    // 0 --L0-- 1 --L1-- 2 --L2-- 3, class 3 (no same-link turns). Now (Tuesday 17:59) link 1 is closed in
    // its direction 2 and the move from L0 into L1 is forbidden.
    routetest::TestGrids grids;
    routetest::QuietGridLog log;
    GridBlobBuilder b(0x00000001);
    routetest::AddRoadTables(b, {{0, 0}, {100, 0}, {200, 0}, {300, 0}},
                             {{0, 1, 3, 3, 0, 0, 100}, {1, 2, 3, 3, 0, 0, 100}, {2, 3, 3, 3, 0, 0, 100}});
    RestrictionTimeRecord tuesdayEvening{};
    tuesdayEvening.hoursAndWeekdays = (1u << 17 | 1u << 18) | (1u << 2) << 24;
    b.Append(RestrictionTimeRecord{});
    b.Append(tuesdayEvening);
    b.Append(SpecRestrRecord{0x0001, kSpecRestrClosure, 0, 2, 1});
    b.Append(LinkSpecialRestrRecord{0, 0, 0, {0, 0}});
    b.Append(LinkSpecialRestrRecord{1, 0, 1, {0, 0}});
    b.Append(LinkSpecialRestrRecord{2, 0, 0, {0, 0}});
    b.Append(TurnDataRecord{0, 1, 1, 0x313F, 1, 0});
    grids.Add(b);

    CTrip trip(1);
    LevelDescriptor d;
    const uint32_t ids[] = {0x00000001};
    d.Init(ids, 1, 0, true, false, false, NoRect);
    CPageHeap heap{2097152, CSyncLock::kCriticalSection, false};
    SearchLevel level(&d, false, SearchMemory(&heap), routetest::TestGrids::Open);
    level.SetEvaluatesRestrictions(true);
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        ASSERT_EQ(level.Prepare(&trip), SearchLevel::kSearchDone);
        ASSERT_EQ(level.ClosedNodes().Count(), 1u) << "made afresh, not added to";
        EXPECT_EQ(level.ClosedNodes()[0], 1) << "direction 2 closes node n of link 1";
        ASSERT_NE(level.Graph(), nullptr);
        const RouteGraph& g = *level.Graph();
        int32_t marked = 0;
        for (int32_t v = 0; v < g.NodeCount(); ++v)
            for (int32_t e = g.FirstEdge(v); e < g.EndEdge(v); ++e)
                if (g.Kind(e) & kTurnMarked) {
                    ++marked;
                    EXPECT_EQ(v % 3, 1) << "from a node of link 1";
                    EXPECT_EQ(g.Successor(e) % 3, 0) << "onto link 0";
                }
        EXPECT_EQ(marked, 1) << "the timed move is marked, once";
    }

    // Node 0 leads to node 1 and node 1 to node 2: closed, node 1 is reached and not left.
    ASSERT_GE(level.Graph()->KindOf(0, 1), 0);
    ASSERT_GE(level.Graph()->KindOf(1, 2), 0);
    level.AddSeed(SearchSeed{SearchLevel::kSeedOneWay, SearchLevel::kSeedFromStop, 0, 0, 0, -1, 0});
    ASSERT_EQ(level.Run(trip), SearchLevel::kSearchDone);
    EXPECT_LT(level.Label(1), kUnreached);
    EXPECT_EQ(level.Predecessor(1), 0);
    EXPECT_EQ(level.Label(2), kUnreached);
    for (int32_t v = 0; v < level.NodeCount(); ++v)
        EXPECT_NE(level.Predecessor(v), 1) << v;
}

namespace {

// A graph cache of the test's own in place of the module's (the module is started first, so that its
// start does not install its own over this one).
struct OwnGraphCache {
    OwnGraphCache() {
        SearchMemory::ModuleHeap();
        module = RouteGraphCache::Shared();
        RouteGraphCache::Install(&cache);
    }
    ~OwnGraphCache() { RouteGraphCache::Install(module); }
    RouteGraphCache cache;
    RouteGraphCache* module = nullptr;
};

} // namespace

TEST_F(PrepareRestrictionTest, AGridTheBuilderRefusesIsLeftOutOfTheCostsToo) {
    // A and C are sound; B has three angle rows for two links and is left out of the graph. C's link
    // must keep the number the graph gives it, 2, with its own length, and a search must run.
    routetest::TestGrids grids;
    routetest::QuietGridLog log;
    routetest::RecordingBox box;
    GridBlobBuilder a(0x00000001), b(0x00000002), c(0x00000003);
    routetest::AddRoadTables(a, {{0, 0}, {100, 0}, {200, 0}}, {{0, 1, 3, 3, 90, 90, 100}, {1, 2, 3, 3, 90, 90, 100}});
    routetest::AddRoadTables(b, {{300, 0}, {400, 0}, {500, 0}}, {{0, 1}, {1, 2}});
    b.Append(LinkAngleRecord{0, 0});
    routetest::AddRoadTables(c, {{600, 0}, {700, 0}}, {{0, 1, 3, 3, 90, 90, 700}});
    grids.Add(a);
    grids.Add(b);
    grids.Add(c);

    CTrip trip(1);
    LevelDescriptor d;
    const uint32_t ids[] = {0x00000001, 0x00000002, 0x00000003};
    d.Init(ids, 3, 0, true, false, false, NoRect);
    CPageHeap heap{2097152, CSyncLock::kCriticalSection, false};
    SearchLevel level(&d, false, SearchMemory(&heap), routetest::TestGrids::Open);
    ASSERT_EQ(level.Prepare(&trip), SearchLevel::kSearchDone);
    EXPECT_EQ(box.shown.size(), 1u);
    ASSERT_NE(level.Graph(), nullptr);
    EXPECT_EQ(level.LinkCount(), 3);
    EXPECT_EQ(level.Graph()->LinkCount(), level.LinkCount());
    const int32_t onC = level.NodeOfLink(0x00000003, 0);
    ASSERT_EQ(onC, 2);
    EXPECT_EQ(level.LinkLengths()[onC], 700);
    EXPECT_EQ(level.NodeOfLink(0x00000002, 0), SearchLevel::kNoNode);
    level.AddSeed(SearchSeed{SearchLevel::kSeedOneWay, SearchLevel::kSeedFromStop, 0, 0, 0, -1, 0});
    ASSERT_EQ(level.Run(trip), SearchLevel::kSearchDone);
    EXPECT_LT(level.Label(1), kUnreached) << "A's other link is reached over their junction";

    // A level with a refused grid is built every time: its message is shown again.
    ASSERT_EQ(level.Prepare(&trip), SearchLevel::kSearchDone);
    EXPECT_EQ(box.shown.size(), 2u);
}

TEST_F(PrepareRestrictionTest, AKeptGraphServesOnlyTheGridBlobsItWasBuiltFrom) {
    OwnGraphCache own;
    RouteGraphCache* cache = &own.cache;
    routetest::TestGrids grids;
    routetest::QuietGridLog log;
    auto install = [&](uint8_t middleDirections) {
        GridBlobBuilder g(0x00000001);
        routetest::AddRoadTables(g, {{0, 0}, {100, 0}, {200, 0}, {300, 0}},
                                 {{0, 1, 3, 3, 90, 90, 100}, {1, 2, 3, middleDirections, 90, 90, 100},
                                  {2, 3, 3, 3, 90, 90, 100}});
        grids.Add(g);
    };
    auto edges = [](const RouteGraph& g) {
        std::vector<std::pair<int32_t, int32_t>> out;
        for (int32_t v = 0; v < g.NodeCount(); ++v)
            for (int32_t e = g.FirstEdge(v); e < g.EndEdge(v); ++e)
                out.emplace_back(v, g.Successor(e) * 256 + g.Kind(e));
        return out;
    };
    install(3);
    CTrip trip(1);
    LevelDescriptor d;
    const uint32_t ids[] = {0x00000001};
    d.Init(ids, 1, 0, true, false, false, NoRect);
    CPageHeap heap{2097152, CSyncLock::kCriticalSection, false};
    SearchLevel level(&d, false, SearchMemory(&heap), routetest::TestGrids::Open);

    const uint64_t hits = cache->Hits();
    ASSERT_EQ(level.Prepare(&trip), SearchLevel::kSearchDone);
    const auto built = edges(*level.Graph());
    EXPECT_EQ(cache->Count(), 1u);
    ASSERT_EQ(level.Prepare(&trip), SearchLevel::kSearchDone);
    EXPECT_EQ(cache->Hits(), hits + 1);
    EXPECT_EQ(edges(*level.Graph()), built) << "the kept graph is the one built";
    EXPECT_EQ(level.Grids().Entry(0).linkCount, 3);

    // The grid read again, now with its middle link one way: another blob, so the graph is built anew.
    install(1);
    ASSERT_EQ(level.Prepare(&trip), SearchLevel::kSearchDone);
    EXPECT_EQ(cache->Hits(), hits + 1);
    EXPECT_NE(edges(*level.Graph()), built);
    EXPECT_EQ(cache->Count(), 2u);

    // A level of other flags is another graph.
    LevelDescriptor forward;
    forward.Init(ids, 1, 0, false, false, false, NoRect);
    SearchLevel other(&forward, false, SearchMemory(&heap), routetest::TestGrids::Open);
    ASSERT_EQ(other.Prepare(&trip), SearchLevel::kSearchDone);
    EXPECT_EQ(cache->Hits(), hits + 1);
    EXPECT_FALSE(other.Graph()->Reversed());

    Trip_SetGridOpener(routetest::TestGrids::Open);
    EXPECT_EQ(cache->Count(), 0u) << "a new opener lets every kept graph go";
}

// A full cache keeps a graph only when it is built again while its refusal is remembered: a graph
// built once pushes out none of those routes ask for again, and the memory of refusals is bounded.
TEST_F(PrepareRestrictionTest, AFullCacheKeepsOnlyAGraphBuiltAgainSoon) {
    OwnGraphCache own;
    routetest::TestGrids grids;
    routetest::QuietGridLog log;
    constexpr uint32_t kFull = RouteGraphCache::kMaxEntries;
    constexpr uint32_t kForgotten = kFull + 1;
    constexpr uint32_t kLevels = kForgotten + 1 + RouteGraphCache::kRecentKeys;
    std::vector<LevelDescriptor> levels(kLevels);
    for (uint32_t i = 0; i < kLevels; ++i) {
        GridBlobBuilder g(i + 1);
        routetest::AddRoadTables(g, {{0, 0}, {100, 0}, {200, 0}},
                                 {{0, 1, 3, 3, 90, 90, 100}, {1, 2, 3, 3, 90, 90, 100}});
        grids.Add(g);
        const uint32_t id = i + 1;
        levels[i].Init(&id, 1, 0, true, false, false, NoRect);
    }
    CTrip trip(1);
    CPageHeap heap{2097152, CSyncLock::kCriticalSection, false};
    // Whether the level's graph came from the cache.
    auto hit = [&](uint32_t i) {
        SearchLevel level(&levels[i], false, SearchMemory(&heap), routetest::TestGrids::Open);
        const uint64_t before = own.cache.Hits();
        EXPECT_EQ(level.Prepare(&trip), SearchLevel::kSearchDone) << i;
        return own.cache.Hits() > before;
    };
    for (uint32_t i = 0; i < kFull; ++i)
        EXPECT_FALSE(hit(i)) << i;
    EXPECT_EQ(own.cache.Count(), kFull) << "kept while there is room";

    EXPECT_FALSE(hit(kFull)) << "built once: refused";
    EXPECT_TRUE(hit(0)) << "the least recently used graph stays";
    EXPECT_FALSE(hit(kFull)) << "built again: kept";
    EXPECT_TRUE(hit(kFull));
    EXPECT_FALSE(hit(1)) << "pushed out by it";
    EXPECT_EQ(own.cache.Count(), kFull);

    // A refusal is remembered until as many others come after it as are remembered.
    EXPECT_FALSE(hit(kForgotten));
    for (uint32_t i = kForgotten + 1; i < kLevels; ++i)
        EXPECT_FALSE(hit(i)) << i;
    EXPECT_FALSE(hit(kForgotten)) << "forgotten: refused anew";
    EXPECT_FALSE(hit(kForgotten));
    EXPECT_TRUE(hit(kForgotten));
}

// The kept link costs of many grids, each found again under its own key and blobs only; a grid
// priced again replaces its costs in place, and the bytes follow what is kept.
TEST(LinkCostCacheTest, ManyGridsAreFoundUnderTheirOwnKeysAndReplacedInPlace) {
    LinkCostCache cache;
    constexpr uint32_t kGrids = 1000;
    GridBlobBuilder a(1), b(2);
    GridRef routing, attribute, other;
    routing.Adopt(a.Build());
    attribute.Adopt(b.Build());
    other.Adopt(GridBlobBuilder(3).Build());
    auto keyOf = [](uint32_t grid, uint64_t context) {
        return LinkCostCache::GridKey{
            context, grid, uint8_t(grid % 4), {grid % 2 == 0, grid % 3, int32_t(grid % 5)}};
    };
    auto costsOf = [](size_t links) {
        auto c = std::make_shared<LinkCostCache::GridCosts>();
        c->forward.assign(links, 1);
        c->reverse.assign(links, 2);
        c->length.assign(links, 3);
        c->jurisdiction.assign(links, 4);
        c->penalty.assign(links, 5);
        return c;
    };
    std::vector<std::shared_ptr<LinkCostCache::GridCosts>> stored;
    size_t bytes = 0;
    for (uint32_t g = 0; g < kGrids; ++g) {
        stored.push_back(costsOf(g % 7 + 1));
        bytes += stored.back()->Bytes();
        cache.Store(keyOf(g, 1), routing, attribute, stored.back());
    }
    EXPECT_EQ(cache.Bytes(), bytes);
    for (uint32_t g = 0; g < kGrids; ++g)
        ASSERT_EQ(cache.Find(keyOf(g, 1), routing, attribute), stored[g]) << g;
    const struct {
        const char* what;
        LinkCostCache::GridKey key;
        const GridRef& routing;
    } misses[] = {
        {"another context", keyOf(5, 2), routing},
        {"a grid never kept", keyOf(kGrids, 1), routing},
        {"another selection", {1, 5, uint8_t(5 % 4), {true, 5 % 3, 5 % 5}}, routing},
        {"another routing blob", keyOf(5, 1), other},
    };
    for (const auto& m : misses)
        EXPECT_EQ(cache.Find(m.key, m.routing, attribute), nullptr) << m.what;

    const auto again = costsOf(20);
    cache.Store(keyOf(7, 1), routing, attribute, again);
    EXPECT_EQ(cache.Find(keyOf(7, 1), routing, attribute), again);
    EXPECT_EQ(cache.Bytes(), bytes - stored[7]->Bytes() + again->Bytes());
    for (uint32_t g = 0; g < kGrids; ++g) {
        if (g == 7) continue;
        ASSERT_EQ(cache.Find(keyOf(g, 1), routing, attribute), stored[g]) << g;
    }

    cache.Clear();
    EXPECT_EQ(cache.Bytes(), 0u);
    EXPECT_EQ(cache.Find(keyOf(3, 1), routing, attribute), nullptr);
    cache.Store(keyOf(3, 1), routing, attribute, stored[3]);
    EXPECT_EQ(cache.Find(keyOf(3, 1), routing, attribute), stored[3]) << "kept again after the drop";
}

// A kept graph is read in place, not copied; a trip's timed turns mark a copy of its edges, never the
// kept ones, which the next level over the same grids reads unmarked.
TEST_F(PrepareRestrictionTest, AKeptGraphIsReadInPlaceAndMarkedOnlyInACopy) {
    OwnGraphCache own;
    routetest::TestGrids grids;
    routetest::QuietGridLog log;
    // As above: now the move from L0 into L1 is forbidden.
    GridBlobBuilder b(0x00000001);
    routetest::AddRoadTables(b, {{0, 0}, {100, 0}, {200, 0}, {300, 0}},
                             {{0, 1, 3, 3, 0, 0, 100}, {1, 2, 3, 3, 0, 0, 100}, {2, 3, 3, 3, 0, 0, 100}});
    RestrictionTimeRecord tuesdayEvening{};
    tuesdayEvening.hoursAndWeekdays = (1u << 17 | 1u << 18) | (1u << 2) << 24;
    b.Append(RestrictionTimeRecord{});
    b.Append(tuesdayEvening);
    b.Append(TurnDataRecord{0, 1, 1, 0x313F, 1, 0});
    grids.Add(b);
    CTrip trip(1);
    LevelDescriptor d;
    const uint32_t ids[] = {0x00000001};
    d.Init(ids, 1, 0, true, false, false, NoRect);
    CPageHeap heap{2097152, CSyncLock::kCriticalSection, false};
    auto marked = [](const RouteGraph& g) {
        int32_t count = 0;
        for (int32_t e = 0; e < g.EdgeCount(); ++e)
            count += (g.Kind(e) & kTurnMarked) != 0;
        return count;
    };
    struct Case {
        bool evaluates;
        bool hit;
        int32_t marked;
    } cases[] = {{true, false, 1}, {true, true, 1}, {false, true, 0}, {true, true, 1}};
    for (const Case& c : cases) {
        SearchLevel level(&d, false, SearchMemory(&heap), routetest::TestGrids::Open);
        level.SetEvaluatesRestrictions(c.evaluates);
        const uint64_t hits = own.cache.Hits();
        ASSERT_EQ(level.Prepare(&trip), SearchLevel::kSearchDone);
        const RouteGraph& g = *level.Graph();
        SCOPED_TRACE(testing::Message() << "evaluates " << c.evaluates << ", hit " << c.hit);
        EXPECT_EQ(own.cache.Hits(), hits + (c.hit ? 1 : 0));
        EXPECT_EQ(g.Shared(), c.hit);
        EXPECT_EQ(marked(g), c.marked);
        EXPECT_EQ(g.NodeCount(), 6);
        EXPECT_GE(g.KindOf(0, 1), 0);
        // A shared graph holds no arrays of its own but the kinds it had to mark.
        if (c.hit) {
            EXPECT_EQ(g.Bytes() == 0, c.marked == 0);
        }
        level.AddSeed(SearchSeed{SearchLevel::kSeedOneWay, SearchLevel::kSeedFromStop, 0, 0, 0, -1, 0});
        ASSERT_EQ(level.Run(trip), SearchLevel::kSearchDone);
        EXPECT_LT(level.Label(1), kUnreached);
    }
}

namespace {

// One level-0 grid holding a straight road of three links, and the level over it.
void AddStraightRoadLevel(routetest::TestGrids& grids, LevelDescriptor& d) {
    GridBlobBuilder g(0x00000001);
    routetest::AddRoadTables(g, {{0, 0}, {100, 0}, {200, 0}, {300, 0}},
                             {{0, 1, 3, 3, 90, 90, 100}, {1, 2, 3, 3, 90, 90, 100}, {2, 3, 3, 3, 90, 90, 100}});
    grids.Add(g);
    static const uint32_t ids[] = {0x00000001};
    d.Init(ids, 1, 0, true, false, false, NoRect);
}

} // namespace

TEST_F(PrepareRestrictionTest, ConcurrentPreparationsOfOneLevelShareOneKeptGraph) {
    OwnGraphCache own;
    routetest::TestGrids grids;
    routetest::QuietGridLog log;
    LevelDescriptor d;
    AddStraightRoadLevel(grids, d);
    constexpr int kRounds = 40;
    int32_t edges[2] = {-1, -1};
    bool same[2] = {false, false};
    // The trips are made here: making one tells the fixture's event log, which is not for two threads.
    CTrip first(1), second(1);
    CTrip* trips[2] = {&first, &second};
    auto prepare = [&](int who) {
        CTrip& trip = *trips[who];
        CPageHeap heap{2097152, CSyncLock::kCriticalSection, false};
        SearchLevel level(&d, false, SearchMemory(&heap), routetest::TestGrids::Open);
        same[who] = true;
        for (int r = 0; r < kRounds; ++r) {
            if (level.Prepare(&trip) != SearchLevel::kSearchDone || !level.Graph()) {
                same[who] = false;
                return;
            }
            if (r == 0) edges[who] = level.Graph()->EdgeCount();
            same[who] = same[who] && level.Graph()->EdgeCount() == edges[who];
        }
    };
    std::thread other(prepare, 1);
    prepare(0);
    other.join();
    EXPECT_TRUE(same[0]);
    EXPECT_TRUE(same[1]);
    EXPECT_EQ(edges[0], edges[1]);
    EXPECT_GT(edges[0], 0);
    EXPECT_EQ(own.cache.Count(), 1u) << "both threads' levels are one graph";
    EXPECT_EQ(own.cache.Hits() + own.cache.Misses(), uint64_t(2 * kRounds));
}

// Searches read a kept graph's arrays in place while the cache lets every graph go again and again:
// a graph read stays until its last reader goes, and every search settles as over the graph built.
TEST_F(PrepareRestrictionTest, ConcurrentSearchesOverAKeptGraphTheCacheLetsGo) {
    OwnGraphCache own;
    routetest::TestGrids grids;
    routetest::QuietGridLog log;
    LevelDescriptor d;
    AddStraightRoadLevel(grids, d);
    constexpr int kRounds = 30;
    CTrip reference(1), first(1), second(1);
    auto labels = [&](CTrip& trip, CPageHeap& heap, bool* shared) {
        SearchLevel level(&d, false, SearchMemory(&heap), routetest::TestGrids::Open);
        std::vector<int32_t> out;
        if (level.Prepare(&trip) != SearchLevel::kSearchDone) return out;
        *shared = level.Graph()->Shared();
        level.AddSeed(SearchSeed{SearchLevel::kSeedOneWay, SearchLevel::kSeedFromStop, 0, 0, 0, -1, 0});
        if (level.Run(trip) != SearchLevel::kSearchDone) return out;
        for (int32_t v = 0; v < level.NodeCount(); ++v)
            out.push_back(level.Label(v));
        return out;
    };
    CPageHeap referenceHeap{2097152, CSyncLock::kCriticalSection, false};
    bool shared = false;
    const std::vector<int32_t> built = labels(reference, referenceHeap, &shared);
    ASSERT_EQ(built.size(), 6u);
    EXPECT_FALSE(shared) << "built";
    std::atomic<int> wrong{0};
    std::atomic<int> searched{0};
    testsupport::PassCount clears;
    // Each search after a clearing of the cache, so that searches and clearings interleave.
    auto search = [&](CTrip* trip) {
        CPageHeap heap{2097152, CSyncLock::kCriticalSection, false};
        int seen = 0;
        for (int r = 0; r < kRounds && clears.WaitPast(&seen); ++r, ++searched) {
            bool hit = false;
            if (labels(*trip, heap, &hit) != built) wrong.fetch_add(1);
        }
    };
    std::atomic<bool> stop{false};
    std::thread clearing([&] {
        while (!stop.load()) {
            own.cache.Clear();
            clears.Add();
        }
    });
    std::thread other(search, &second);
    search(&first);
    other.join();
    stop.store(true);
    clearing.join();
    ASSERT_EQ(searched.load(), 2 * kRounds) << "the clearing stopped";
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(own.cache.Hits() + own.cache.Misses(), uint64_t(2 * kRounds + 1));
    EXPECT_EQ(labels(reference, referenceHeap, &shared), built);
}

namespace {

void Tuesday1200(CalendarTime* out) {
    *out = CalendarTime{2026, 12, 2, 15, 12, 0, 0, 0};
}

// Every per-link array of a prepared level and the link directions it closed.
struct LevelCosts {
    std::vector<int32_t> forward, reverse, length;
    std::vector<uint8_t> jurisdiction, penalty;
    std::vector<int32_t> closed;
    bool operator==(const LevelCosts&) const = default;
};

LevelCosts CostsOf(const SearchLevel& level) {
    const size_t n = size_t(level.LinkCount());
    LevelCosts c;
    c.forward.assign(level.ForwardCosts(), level.ForwardCosts() + n);
    c.reverse.assign(level.ReverseCosts(), level.ReverseCosts() + n);
    c.length.assign(level.LinkLengths(), level.LinkLengths() + n);
    c.jurisdiction.assign(level.Jurisdictions(), level.Jurisdictions() + n);
    c.penalty.assign(level.PenaltyBits(), level.PenaltyBits() + n);
    for (uint32_t i = 0; i < level.ClosedNodes().Count(); ++i)
        c.closed.push_back(level.ClosedNodes()[i]);
    return c;
}

} // namespace

TEST_F(PrepareRestrictionTest, KeptLinkCostsPriceAsAFreshCostingWhateverChangedBetween) {
    // Four links: link 1 is closed in direction 2 and link 2 restricted on Tuesday evenings, link 3 is a
    // toll road. After each change the costs a preparation takes from the kept ones must be those of a
    // costing with nothing kept.
    OwnGraphCache own;
    routetest::TestGrids grids;
    routetest::QuietGridLog log;
    auto install = [&](uint32_t lastLength) {
        GridBlobBuilder b(0x00000001);
        routetest::AddRoadTables(b, {{0, 0}, {100, 0}, {200, 0}, {300, 0}, {400, 0}},
                                 {{0, 1, 3, 3, 90, 90, 100}, {1, 2, 3, 3, 90, 90, 100}, {2, 3, 4, 3, 90, 90, 150},
                                  {3, 4, 2, 3, 90, 90, lastLength}});
        for (uint16_t l = 0; l < 4; ++l)
            b.Append(LinkRoutingRecord{l, LinkRoutingRecord::kAllVehicles, uint8_t(l == 3 ? 1 : 0), 0});
        RestrictionTimeRecord tuesdayEvening{};
        tuesdayEvening.hoursAndWeekdays = (1u << 17 | 1u << 18) | (1u << 2) << 24;
        b.Append(RestrictionTimeRecord{});
        b.Append(tuesdayEvening);
        b.Append(SpecRestrRecord{0x0001, kSpecRestrClosure, 0, 2, 1});
        b.Append(SpecRestrRecord{0x0001, kSpecRestrClosure, 0, 3, 1});
        b.Append(LinkSpecialRestrRecord{0, 0, 0, {0, 0}});
        b.Append(LinkSpecialRestrRecord{1, 0, 1, {0, 0}});
        b.Append(LinkSpecialRestrRecord{2, 1, 1, {0, 0}});
        b.Append(LinkSpecialRestrRecord{3, 0, 0, {0, 0}});
        grids.Add(b);
    };
    install(200);
    CTrip trip(1);
    LevelDescriptor d;
    const uint32_t ids[] = {0x00000001};
    d.Init(ids, 1, 0, true, false, false, NoRect);
    CPageHeap heap{2097152, CSyncLock::kCriticalSection, false};
    SearchLevel level(&d, false, SearchMemory(&heap), routetest::TestGrids::Open);
    LinkCostCache& kept = own.cache.Costs();

    struct Step {
        const char* name;
        std::function<void()> change;
        bool hit; // the costs come from the kept ones
    };
    const Step steps[] = {
        {"first costing", [] {}, false},
        {"the same trip again", [] {}, true},
        {"at noon the closure and the restriction are gone", [] { Trip_SetLocalTimeSource(Tuesday1200); }, true},
        {"back in the evening", [] { Trip_SetLocalTimeSource(Tuesday1759); }, true},
        {"tolls avoided", [&] { trip.SetOption(TripOption::kTollAvoid, 1); }, false},
        {"the shortest route", [&] { trip.SetOption(TripOption::kRouteType, int32_t(TripRouteType::kShortest)); },
         false},
        {"the grid read again", [&] { install(900); }, false},
        {"the level not evaluating restrictions", [&] { level.SetEvaluatesRestrictions(false); }, true},
    };
    level.SetEvaluatesRestrictions(true);
    std::vector<LevelCosts> seen;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        const uint64_t hits = kept.Hits();
        ASSERT_EQ(level.Prepare(&trip), SearchLevel::kSearchDone);
        EXPECT_EQ(kept.Hits() > hits, step.hit);
        const LevelCosts fromKept = CostsOf(level);
        own.cache.Clear();
        ASSERT_EQ(level.Prepare(&trip), SearchLevel::kSearchDone);
        EXPECT_EQ(fromKept, CostsOf(level));
        seen.push_back(fromKept);
    }
    // The steps did change what the links cost.
    EXPECT_NE(seen[1].penalty, seen[2].penalty) << "the restriction follows the clock";
    EXPECT_NE(seen[1].closed, seen[2].closed) << "the closure follows the clock";
    EXPECT_NE(seen[3].forward, seen[4].forward) << "avoided tolls cost more";
    EXPECT_NE(seen[4].forward, seen[5].forward);
    EXPECT_NE(seen[5].length, seen[6].length);
}
