// The search on levels stated as links and edges, without grids: costs written into the per-link
// arrays, the graph built from its edge list.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "dqorutil/CHeap.h"
#include "dqorutil/CPageHeap.h"
#include "trip/route/LevelGrids.h"
#include "trip/route/RouteCostParams.h"
#include "trip/route/RouteGraph.h"
#include "trip/route/SearchLevel.h"
#include "trip/route/TurnCodes.h"

namespace {

constexpr int32_t kUnreached = SearchLevel::kUnreached;
constexpr int32_t kMarkedMoveCost = 50000; // the marked band's default price

struct LinkCost {
    int32_t forward;
    int32_t reverse;
};

class SmallSearchTest : public ::testing::Test {
protected:
    explicit SmallSearchTest(const LevelDescriptor* description = nullptr)
        : m_level(std::make_unique<SearchLevel>(description, false, SearchMemory(&m_pages))) {}

    void Links(const std::vector<LinkCost>& costs) {
        const int32_t n = int32_t(costs.size());
        ASSERT_TRUE(m_level->ReserveLinks(n));
        m_level->SetLinkCount(n);
        for (int32_t i = 0; i < n; ++i) {
            m_level->MutableForwardCosts()[i] = costs[size_t(i)].forward;
            m_level->MutableReverseCosts()[i] = costs[size_t(i)].reverse;
        }
    }
    void Edges(const std::vector<RouteGraphEdge>& edges) {
        RouteGraph* graph = m_level->NewGraph();
        ASSERT_NE(graph, nullptr);
        ASSERT_TRUE(graph->BuildFromEdges(m_level->NodeCount(), m_level->LinkCount(), edges.data(),
                                          uint32_t(edges.size())));
    }
    void Seed(int32_t node, int32_t cost, uint16_t position = 0, uint8_t kind = SearchLevel::kSeedOneWay) {
        SearchSeed s{kind, SearchLevel::kSeedFromStop, position, position, node, -1, cost};
        ASSERT_TRUE(m_level->AddSeed(s));
    }
    int32_t Run(bool m2m = false) { return m_level->Run(m_params, m2m); }
    int32_t Label(int32_t node) const { return m_level->Label(node); }

    CPageHeap m_pages{1048576, CSyncLock::kCriticalSection, false};
    RouteCostParams m_params{0, 0};
    std::unique_ptr<SearchLevel> m_level;
};

} // namespace

TEST_F(SmallSearchTest, SeedsAreClampedMirroredAndPricedFromTheirPosition) {
    Links({{100, 200}, {10, 10}});
    // Node 0 leads to link 1 in the first direction, node 2 (link 0 the other way) to link 1 in the second.
    Edges({{0, 1, kTurnNone}, {2, 3, kTurnNone}});
    Seed(0, 5, 12000, SearchLevel::kSeedBothWays);
    ASSERT_EQ(Run(), SearchLevel::kSearchDone);

    ASSERT_EQ(m_level->SeedCount(), 2);
    EXPECT_EQ(m_level->Seeds()[0].kind, SearchLevel::kSeedOneWay);
    const SearchSeed& mirror = m_level->Seeds()[1];
    EXPECT_EQ(mirror.node, 2);
    EXPECT_EQ(mirror.position, 0) << "10000 - the clamped position";
    EXPECT_EQ(mirror.cost, 5);
    EXPECT_EQ(m_level->EntryPosition(0), 10000);
    EXPECT_EQ(m_level->Predecessor(0), SearchLevel::kSeedNode);
    EXPECT_EQ(Label(1), 5) << "a seed at the link's end adds nothing of its link";
    EXPECT_EQ(Label(3), 205) << "the mirror pays the whole link the other way";
    EXPECT_EQ(m_level->Predecessor(3), 2);
    EXPECT_FALSE(m_level->LabelsReset());
}

TEST_F(SmallSearchTest, EdgesRefusedAndPricedByKindCostAndClosure) {
    // Chain: node 0 (link 0) -> node 1 (link 1) -> node 2 (link 2), seeded at node 0 with cost 0.
    struct Case {
        const char* name;
        uint8_t firstKind;
        int32_t cost0, cost1;
        bool closeNode1;
        int32_t label1, label2;
    } cases[] = {
        {"plain", kTurnNone, 7, 10, false, 7, 17},
        {"a restricted move is priced from the marked band", kTurnMarked, 7, 10, false, kMarkedMoveCost + 7,
         kMarkedMoveCost + 17},
        {"a forbidden move is never taken", kTurnNotAllowed, 7, 10, false, kUnreached, kUnreached},
        {"a link of cost -1 is never entered", kTurnNone, 7, -1, false, kUnreached, kUnreached},
        {"nor a closed one", kTurnNone, 7, kUnreached, false, kUnreached, kUnreached},
        {"a seed may sit on a link of cost -1 and leave it", kTurnNone, -1, 10, false, 0, 10},
        {"a closed node is reached but not left", kTurnNone, 7, 10, true, 7, kUnreached},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_level = std::make_unique<SearchLevel>(nullptr, false, SearchMemory(&m_pages));
        Links({{c.cost0, 1}, {c.cost1, 1}, {4, 1}});
        Edges({{0, 1, c.firstKind}, {1, 2, kTurnNone}});
        if (c.closeNode1) m_level->ClosedNodes().Append(1);
        Seed(0, 0);
        ASSERT_EQ(Run(), SearchLevel::kSearchDone);
        EXPECT_EQ(Label(1), c.label1);
        EXPECT_EQ(Label(2), c.label2);
        EXPECT_EQ(m_level->Predecessor(2), c.label2 == kUnreached ? -1 : 1);
        if (c.label1 != kUnreached) {
            EXPECT_EQ(m_level->PredecessorKind(1), int8_t(c.firstKind));
        }
    }
}

TEST_F(SmallSearchTest, ALabelThatWouldOverflowStaysUnreached) {
    struct Case {
        int32_t seedCost, linkCost;
    } cases[] = {
        {0x7F000000, 0x7F000000}, // the sum wraps negative
        {0x7F7F0000, 0x00800000}, // the sum passes the unreached value without wrapping
    };
    for (const Case& c : cases) {
        m_level = std::make_unique<SearchLevel>(nullptr, false, SearchMemory(&m_pages));
        Links({{c.linkCost, 1}, {1, 1}});
        Edges({{0, 1, kTurnNone}});
        Seed(0, c.seedCost);
        ASSERT_EQ(Run(), SearchLevel::kSearchDone);
        EXPECT_EQ(Label(1), kUnreached);
        EXPECT_EQ(m_level->Predecessor(1), -1);
        EXPECT_EQ(m_level->CostAt(1, 5000), kUnreached);
    }
}

TEST_F(SmallSearchTest, CostAtInterpolatesFromTheEntryAndRefusesBehindIt) {
    EXPECT_EQ(m_level->CostAt(0, 0), -1) << "no labels yet";
    Links({{3, 1}, {-1, 1}, {5, 5}});
    Edges({{0, 2, kTurnNone}});
    Seed(0, 100, 2000);
    Seed(1, 40, 0);
    ASSERT_EQ(Run(), SearchLevel::kSearchDone);
    struct Case {
        int32_t node;
        uint32_t position;
        int32_t expected;
    } cases[] = {
        {0, 1999, -1},         // behind the seed's entry
        {0, 2000, 100},        // at it
        {0, 7000, 102},        // 5000 x 3 x 0.0001 = 1.5, rounded up
        {0, 60000, 102},       // read as 10000: 8000 x 3 x 0.0001 = 2.4
        {1, 9000, 40},         // a link of unknown cost gives the label
        {3, 5000, kUnreached}, // unreached
        {2, 10000, 107},       // entered from node 0 at 100 + 2 (2.4 rounded), then its whole link
        {99, 0, -1},           // no such node
    };
    for (const Case& c : cases)
        EXPECT_EQ(m_level->CostAt(c.node, c.position), c.expected) << c.node << " at " << c.position;
}

TEST_F(SmallSearchTest, RunResultsAndLabelsKeptBetweenPasses) {
    EXPECT_EQ(Run(), SearchLevel::kSearchNoBuilder) << "no graph and nothing to build one from";
    Links({{10, 10}, {10, 10}, {10, 10}});
    Edges({{0, 1, kTurnNone}, {2, 1, kTurnNone}});
    EXPECT_EQ(Run(), SearchLevel::kSearchNoSeeds);
    Seed(0, 0);
    ASSERT_EQ(Run(), SearchLevel::kSearchDone);
    EXPECT_EQ(Label(1), 10);
    EXPECT_EQ(Label(2), kUnreached);

    // A second pass on the same labels adds to what the first settled: node 1 keeps its cheaper label.
    m_level->ClearSeeds();
    Seed(2, 3);
    ASSERT_EQ(Run(), SearchLevel::kSearchDone);
    EXPECT_EQ(Label(1), 10);
    EXPECT_EQ(m_level->Predecessor(1), 0);
    EXPECT_EQ(Label(2), 3);

    ASSERT_EQ(m_level->ReserveNodes(), SearchLevel::kSearchDone);
    EXPECT_TRUE(m_level->LabelsReset());
    EXPECT_EQ(Label(1), kUnreached);
    EXPECT_EQ(m_level->Predecessor(0), -1);
}

TEST_F(SmallSearchTest, AnEqualCandidateKeepsTheFirstPredecessor) {
    // 0 -> 1 -> 3 and 0 -> 2 -> 3 cost the same; 1 leaves the heap first and keeps 3.
    Links({{4, 4}, {4, 4}, {4, 4}, {4, 4}});
    Edges({{0, 1, kTurnNone}, {0, 2, kTurnNone}, {1, 3, kTurnNone}, {2, 3, kTurnNone}});
    std::vector<int32_t> order;
    m_level->SetTrace([](void* context, int32_t node,
                         int32_t) { static_cast<std::vector<int32_t>*>(context)->push_back(node); },
                      &order);
    Seed(0, 0);
    ASSERT_EQ(Run(), SearchLevel::kSearchDone);
    EXPECT_EQ(order, (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(m_level->Predecessor(3), 1);
    EXPECT_EQ(Label(3), 8);
    EXPECT_EQ(m_level->Stats().settled, 4);
    EXPECT_EQ(m_level->Stats().improved, 3);
}

// A level too large for the core's own cache is searched by a loop of its own (it asks ahead for the
// labels the next node compares): it must reach what the small levels' loop reaches.
TEST_F(SmallSearchTest, ALargeLevelIsSearchedToTheSameLabels) {
    // A grid of links, each costing 1 and leading to its right and lower neighbours: from the corner
    // every link is as dear as its distance, and the reverse directions stay unreached.
    constexpr int32_t kWidth = 300, kHeight = 250;
    const int32_t n = kWidth * kHeight;
    Links(std::vector<LinkCost>(size_t(n), LinkCost{1, 1}));
    ASSERT_GT(m_level->NodeCount(), 1 << 16) << "the grid must be large enough for the other loop";
    std::vector<RouteGraphEdge> edges;
    for (int32_t y = 0; y < kHeight; ++y) {
        for (int32_t x = 0; x < kWidth; ++x) {
            const int32_t link = y * kWidth + x;
            if (x + 1 < kWidth) edges.push_back({link, link + 1, kTurnNone});
            if (y + 1 < kHeight) edges.push_back({link, link + kWidth, kTurnNone});
        }
    }
    Edges(edges);
    Seed(0, 0);
    ASSERT_EQ(Run(), SearchLevel::kSearchDone);
    int32_t wrong = 0;
    for (int32_t link = 0; link < n; ++link) {
        if (Label(link) != link % kWidth + link / kWidth) ++wrong;
        if (Label(n + link) != kUnreached) ++wrong;
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(m_level->Stats().settled, n);
}

TEST_F(SmallSearchTest, TurnPricesByLevelAndMonumentRouting) {
    struct Case {
        uint32_t levelGrid;
        bool m2m;
        uint8_t kind;
        int32_t label;
    } cases[] = {
        {0x00000000, false, kTurnStraight, 7 + 1},
        {0x40000000, false, kTurnStraight, 7}, // above level 0 a straight move is free
        {0x40000000, false, kTurnMarked, 7 + kMarkedMoveCost},
        {0x00000000, true, kTurnMarked, 7 + 3000}, // monument routing: x 0.001 x 60
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.levelGrid << " kind " << int(c.kind));
        LevelDescriptor d;
        const uint32_t ids[] = {c.levelGrid | 1};
        d.Init(ids, 1, c.levelGrid, true, false, false, [](uint32_t, int32_t*) { return false; });
        m_level = std::make_unique<SearchLevel>(&d, false, SearchMemory(&m_pages));
        Links({{7, 7}, {1, 1}});
        Edges({{0, 1, c.kind}});
        Seed(0, 0);
        ASSERT_EQ(Run(c.m2m), SearchLevel::kSearchDone);
        EXPECT_EQ(Label(1), c.label);
    }
    EXPECT_EQ(m_params.CurrentJurisdiction(), 0) << "the last link priced selects the set";
    EXPECT_EQ(m_params.TurnCost(224, kTurnStraight), 1) << "the sets keep their own straight price";
}

TEST_F(SmallSearchTest, AMonumentLevelsNodesArePricedByTheirLinksFirstDirectionOnly) {
    // One node a link: the reverse costs, far apart from the forward ones, must price nothing. The
    // seed enters its link halfway, so its node's share is priced from that entry.
    LevelDescriptor d;
    const uint32_t ids[] = {1};
    d.Init(ids, 1, 0, true, true, false, [](uint32_t, int32_t*) { return false; });
    m_level = std::make_unique<SearchLevel>(&d, false, SearchMemory(&m_pages));
    Links({{10, 1000}, {20, 2000}, {30, 3000}});
    ASSERT_EQ(m_level->NodeCount(), 3);
    Edges({{0, 1, kTurnNone}, {1, 2, kTurnNone}, {2, 0, kTurnNone}});
    Seed(0, 0, 5000);
    ASSERT_EQ(Run(), SearchLevel::kSearchDone);
    EXPECT_EQ(Label(1), 5);
    EXPECT_EQ(Label(2), 5 + 20);
    EXPECT_EQ(m_level->CostAt(2, 5000), 5 + 20 + 15);
    EXPECT_EQ(m_level->Predecessor(0), SearchLevel::kSeedNode) << "the seed is not entered again";
}

TEST_F(SmallSearchTest, EachNodesTurnsArePricedByItsJurisdictionsSetWhateverWasSelectedBefore) {
    // A chain of links of the three groups (224 group 1, 223 group 2, 0 group 3) joined by left and
    // right turns, which group 2 prices apart; searched from both ends, in both directions. The codes
    // change from link to link, or come in runs longer than a word of codes that end inside a word and
    // at the chain's end.
    const std::vector<uint8_t> patterns[] = {
        {0, 223, 224, 223, 0, 224, 223},
        {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 223, 223, 223, 223, 223, 223, 223, 223, 223, 224, 0, 0, 0, 0, 0, 0, 0,
         0, 0, 223, 223, 223, 223, 223, 223, 223, 223, 223, 223},
    };
    for (const std::vector<uint8_t>& mixed : patterns) {
        const int32_t n = int32_t(mixed.size());
        SCOPED_TRACE(testing::Message() << n << " links");
        const std::vector<uint8_t> plain(mixed.size(), 0);
        std::vector<RouteGraphEdge> edges;
        for (int32_t i = 0; i + 1 < n; ++i) {
            edges.push_back({i, i + 1, uint8_t(i % 2 ? kTurnLeft : kTurnRight)});
            edges.push_back({n + i + 1, n + i, uint8_t(i % 2 ? kTurnRight : kTurnLeft)});
        }
        struct Result {
            std::vector<int32_t> labels;
            RouteCostParams::Selection after;
        };
        auto search = [&](const RouteCostParams::Selection& before, const std::vector<uint8_t>& codes) {
            Result r;
            m_level = std::make_unique<SearchLevel>(nullptr, false, SearchMemory(&m_pages));
            Links(std::vector<LinkCost>(size_t(n), LinkCost{100, 100}));
            for (int32_t i = 0; i < n; ++i)
                m_level->MutableJurisdictions()[i] = codes[size_t(i)];
            Edges(edges);
            Seed(0, 0);
            Seed(2 * n - 1, 0);
            m_params.RestoreSelection(before);
            EXPECT_EQ(Run(), SearchLevel::kSearchDone);
            r.labels.assign(m_level->Labels(), m_level->Labels() + 2 * n);
            r.after = m_params.CurrentSelection();
            return r;
        };
        // The selection the set of 224 already current, none yet, and one whose set is not its code's
        // (the first link's code is another, so the node walk selects afresh from there).
        const RouteCostParams::Selection befores[] = {{true, 1, 224}, {false, 0, RouteCostParams::kNoJurisdiction},
                                                      {true, 3, 224}};
        const Result first = search(befores[0], mixed);
        for (const RouteCostParams::Selection& before : befores) {
            SCOPED_TRACE(testing::Message() << before.selected << " " << before.setIndex << " " << before.jurisdiction);
            const Result r = search(before, mixed);
            EXPECT_EQ(r.labels, first.labels);
            EXPECT_TRUE(r.after.selected);
            EXPECT_EQ(r.after.jurisdiction, 223) << "left at the last node's code";
            EXPECT_EQ(r.after.setIndex, RouteCostGroupOf(223));
        }
        EXPECT_NE(search(befores[0], plain).labels, first.labels) << "the groups' turn prices differ";
    }
}

namespace {

size_t g_refusedBytes = 0;
bool RefuseOneSize(size_t bytes) {
    return bytes != g_refusedBytes;
}

} // namespace

// The per-link arrays grow together; when one of them cannot grow, none is left holding the links of
// the level before (a later costing would read them as this level's).
TEST(SearchLevelArrays, AFailedReserveFreesEveryArrayOfTheLevel) {
    SearchLevel level(nullptr, false, SearchMemory(nullptr));
    ASSERT_TRUE(level.ReserveLinks(10));
    level.SetLinkCount(10);
    ASSERT_NE(level.MutableForwardCosts(), nullptr);
    const bool pools = CHeap::PoolsInUse();
    CHeap::SetPoolsInUse(false);
    constexpr int32_t kLinks = 20011;
    g_refusedBytes = kLinks; // the one-byte jurisdiction codes, the fourth array to grow
    CHeap::SetProcessHeapFaultHook(RefuseOneSize);
    const bool reserved = level.ReserveLinks(kLinks);
    CHeap::SetProcessHeapFaultHook(nullptr);
    CHeap::SetPoolsInUse(pools);
    EXPECT_FALSE(reserved);
    EXPECT_EQ(level.LinkCount(), 0);
    EXPECT_EQ(level.MutableForwardCosts(), nullptr);
    EXPECT_EQ(level.MutableReverseCosts(), nullptr);
    EXPECT_EQ(level.MutableLinkLengths(), nullptr);
}

namespace {

// Two levels of the same random graph (small costs, so many equal paths): one searched whole, the other
// told the places its caller weighs.
class PausedSearchTest : public ::testing::Test {
protected:
    static constexpr int32_t kLinks = 300;

    // Link costs of 1-4 times the scale.
    void Build(SearchLevel& level, uint32_t seed, int32_t costScale = 1) {
        ASSERT_TRUE(level.ReserveLinks(kLinks));
        level.SetLinkCount(kLinks);
        uint32_t state = seed;
        auto next = [&state](uint32_t bound) {
            state = state * 1103515245u + 12345u;
            return (state >> 16) % bound;
        };
        for (int32_t i = 0; i < kLinks; ++i) {
            level.MutableForwardCosts()[i] = int32_t(1 + next(4)) * costScale;
            level.MutableReverseCosts()[i] = int32_t(1 + next(4)) * costScale;
        }
        std::vector<RouteGraphEdge> edges;
        for (int32_t from = 0; from < 2 * kLinks; ++from)
            for (int k = 0; k < 3; ++k)
                edges.push_back({from, int32_t(next(2 * kLinks)), kTurnNone});
        RouteGraph* graph = level.NewGraph();
        ASSERT_NE(graph, nullptr);
        ASSERT_TRUE(graph->BuildFromEdges(level.NodeCount(), kLinks, edges.data(), uint32_t(edges.size())));
        SearchSeed s{SearchLevel::kSeedOneWay, SearchLevel::kSeedFromStop, 2500, 2500, 7, -1, 0};
        ASSERT_TRUE(level.AddSeed(s));
    }

    // The caller's choice: the cheapest group-0 place (the first on a tie), else of group 1.
    static int32_t Choose(const SearchLevel& level, const std::vector<SearchLevel::StopChoice>& choices) {
        int64_t best = INT64_MAX;
        int32_t chosen = -1;
        for (uint8_t group : {0, 1}) {
            std::vector<SearchLevel::StopChoice> pass;
            for (const SearchLevel::StopChoice& c : choices)
                if (c.group == group) pass.push_back(c);
            if (group == 0) level.FinishUnlessPausedFor(pass.data(), uint32_t(pass.size()));
            for (size_t i = 0; i < pass.size(); ++i) {
                const int32_t reached = level.StopCostAt(pass[i].node, pass[i].position);
                if (reached < 0 || reached >= kUnreached) continue;
                if (reached + pass[i].extra < best) {
                    best = reached + pass[i].extra;
                    chosen = pass[i].node;
                }
            }
            if (chosen >= 0) break;
        }
        return chosen;
    }

    CPageHeap m_pages{1048576, CSyncLock::kCriticalSection, false};
    RouteCostParams m_params{0, 0};
};

} // namespace

TEST_F(PausedSearchTest, APausedSearchChoosesAsTheWholeOneAndFinishesToTheSameLabels) {
    using Choice = SearchLevel::StopChoice;
    struct Case {
        const char* what;
        std::vector<Choice> choices;
    } cases[] = {
        {"both directions of one link", {{40, 5000, 0, 3}, {40 + kLinks, 5000, 0, 3}}},
        {"a far place cheap to walk to beside a near one dear to walk to",
         {{11, 100, 0, 400}, {250 + kLinks, 9000, 0, 0}, {90, 0, 1, 0}}},
        {"equal totals: the first keeps the choice", {{60, 0, 0, 0}, {61, 0, 0, 0}, {62, 0, 0, 0}}},
        {"a place behind the seed's entry and one unreachable", {{7, 1000, 0, 0}, {2 * kLinks - 1, 0, 0, 0}}},
    };
    int pauses = 0;
    for (uint32_t seed : {1u, 2u, 3u, 4u, 5u}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << ", graph " << seed);
            SearchLevel whole(nullptr, false, SearchMemory(&m_pages));
            SearchLevel paused(nullptr, false, SearchMemory(&m_pages));
            Build(whole, seed);
            Build(paused, seed);
            ASSERT_EQ(whole.Run(m_params, false), SearchLevel::kSearchDone);
            paused.SetStopChoices(c.choices.data(), uint32_t(c.choices.size()));
            ASSERT_EQ(paused.Run(m_params, false), SearchLevel::kSearchDone);
            const bool didPause = paused.SearchPaused();
            pauses += didPause;
            if (didPause) {
                EXPECT_LT(paused.Stats().settled, whole.Stats().settled);
            }
            // Its heap kept to be taken up again, and let go once finished.
            EXPECT_EQ(paused.PausedBytes() > 0, didPause);

            EXPECT_EQ(Choose(paused, c.choices), Choose(whole, c.choices));
            EXPECT_EQ(paused.SearchPaused(), didPause) << "the choice needed no more of the search";

            // Any other reading finishes the search: everything as the whole search left it.
            const int32_t nodes = whole.NodeCount();
            const std::vector<int32_t> labels(whole.Labels(), whole.Labels() + nodes);
            EXPECT_EQ(std::vector<int32_t>(paused.Labels(), paused.Labels() + nodes), labels);
            EXPECT_FALSE(paused.SearchPaused());
            EXPECT_EQ(std::vector<int32_t>(paused.Predecessors(), paused.Predecessors() + nodes),
                      std::vector<int32_t>(whole.Predecessors(), whole.Predecessors() + nodes));
            EXPECT_EQ(paused.Stats().settled, whole.Stats().settled);
            EXPECT_EQ(paused.PausedBytes(), 0u);
        }
    }
    EXPECT_GE(pauses, 10) << "most cases pause before the search's end";
}

// Links dear enough that where a place lies on its link weighs as much as the walk to it: the search
// may pause while a place whose label alone could still win is queued, as the rest of its link would
// lift it above the best. Random places over random graphs, the seeds' own links among them: a second,
// dear seed enters its link six tenths along, so a place there is weighed from its entry (one behind the
// entry is never chosen).
TEST_F(PausedSearchTest, APlaceIsWeighedWithItsShareOfItsLinkBeforeTheSearchPauses) {
    constexpr int32_t kDearSeedNode = 150;
    std::mt19937 random(17);
    int pauses = 0;
    for (uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        for (int trial = 0; trial < 40; ++trial) {
            SCOPED_TRACE(testing::Message() << "graph " << seed << ", trial " << trial);
            const SearchSeed dear{SearchLevel::kSeedOneWay, SearchLevel::kSeedFromStop, 6000, 6000, kDearSeedNode, -1,
                                  int32_t(6000 + random() % 12000)};
            SearchLevel whole(nullptr, false, SearchMemory(&m_pages));
            Build(whole, seed, 1000);
            ASSERT_TRUE(whole.AddSeed(dear));
            ASSERT_EQ(whole.Run(m_params, false), SearchLevel::kSearchDone);
            const int32_t nodes = whole.NodeCount();
            std::vector<SearchLevel::StopChoice> choices;
            for (int k = 0; k < 4; ++k) {
                int32_t node = int32_t(random() % uint32_t(nodes));
                if (k == 0 && trial % 4 == 0) node = 7;
                if (k == 0 && trial % 4 != 0) node = kDearSeedNode;
                choices.push_back({node, uint16_t(random() % (SearchLevel::kFullPosition + 1)), uint8_t(k < 3 ? 0 : 1),
                                   int64_t(random() % 3000)});
            }
            SearchLevel paused(nullptr, false, SearchMemory(&m_pages));
            Build(paused, seed, 1000);
            ASSERT_TRUE(paused.AddSeed(dear));
            paused.SetStopChoices(choices.data(), uint32_t(choices.size()));
            ASSERT_EQ(paused.Run(m_params, false), SearchLevel::kSearchDone);
            pauses += paused.SearchPaused();
            EXPECT_EQ(Choose(paused, choices), Choose(whole, choices));
            EXPECT_EQ(std::vector<int32_t>(paused.Labels(), paused.Labels() + nodes),
                      std::vector<int32_t>(whole.Labels(), whole.Labels() + nodes));
        }
    }
    EXPECT_GE(pauses, 100) << "most searches pause before their end";
}

// A level offered the search of a twin (the same level searched before) takes it over, paused where
// it paused, only when the twin read everything this search would read: the choice, the pause and the
// labels then come out as a search of its own gives them. A twin that read another seed, link cost or
// set of stop places is left alone and the level searches.
TEST_F(PausedSearchTest, ATwinsSearchIsTakenOverOnlyWhenItReadTheSame) {
    using Choice = SearchLevel::StopChoice;
    const std::vector<Choice> places = {{11, 100, 0, 400}, {250 + kLinks, 9000, 0, 0}, {90, 0, 1, 0}};
    const std::vector<Choice> otherPlaces = {{60, 0, 0, 0}, {61, 0, 0, 0}};
    struct Case {
        const char* what;
        int32_t seedCost;
        int32_t linkCost; // link 0's forward cost, or 0 for the graph's own
        const std::vector<Choice>* choices;
        bool takenOver;
    } cases[] = {
        {"the same", 0, 0, &places, true},
        {"a dearer seed", 3, 0, &places, false},
        {"another link cost", 0, 9, &places, false},
        {"other stop places", 0, 0, &otherPlaces, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each search starts from the cost selection the twin's started from.
        const RouteCostParams::Selection start = m_params.CurrentSelection();
        SearchLevel twin(nullptr, false, SearchMemory(&m_pages));
        Build(twin, 3);
        twin.SetStopChoices(places.data(), uint32_t(places.size()));
        ASSERT_EQ(twin.Run(m_params, false), SearchLevel::kSearchDone);
        ASSERT_TRUE(twin.SearchPaused());

        auto make = [&](SearchLevel& level) {
            Build(level, 3);
            if (c.seedCost) {
                level.ClearSeeds();
                ASSERT_TRUE(level.AddSeed(SearchSeed{SearchLevel::kSeedOneWay, SearchLevel::kSeedFromStop,
                                                     2500, 2500, 7, -1, c.seedCost}));
            }
            if (c.linkCost) level.MutableForwardCosts()[0] = c.linkCost;
            level.SetStopChoices(c.choices->data(), uint32_t(c.choices->size()));
        };
        SearchLevel level(nullptr, false, SearchMemory(&m_pages));
        SearchLevel own(nullptr, false, SearchMemory(&m_pages));
        make(level);
        make(own);
        level.OfferTwin(&twin);
        m_params.RestoreSelection(start);
        ASSERT_EQ(level.Run(m_params, false), SearchLevel::kSearchDone);
        const RouteCostParams::Selection after = m_params.CurrentSelection();
        m_params.RestoreSelection(start);
        ASSERT_EQ(own.Run(m_params, false), SearchLevel::kSearchDone);
        const RouteCostParams::Selection ownAfter = m_params.CurrentSelection();
        EXPECT_TRUE(after.selected == ownAfter.selected && after.setIndex == ownAfter.setIndex &&
                    after.jurisdiction == ownAfter.jurisdiction)
            << "the selection left as the search leaves it";
        EXPECT_EQ(level.TookOverTwin(), c.takenOver);
        EXPECT_EQ(level.SearchPaused(), own.SearchPaused());
        EXPECT_EQ(Choose(level, *c.choices), Choose(own, *c.choices));
        const int32_t nodes = own.NodeCount();
        EXPECT_EQ(std::vector<int32_t>(level.Labels(), level.Labels() + nodes),
                  std::vector<int32_t>(own.Labels(), own.Labels() + nodes));
        EXPECT_EQ(std::vector<int32_t>(level.Predecessors(), level.Predecessors() + nodes),
                  std::vector<int32_t>(own.Predecessors(), own.Predecessors() + nodes));
    }
}

TEST_F(PausedSearchTest, ASecondRunAndAResetFinishOrForgetThePausedSearch) {
    SearchLevel whole(nullptr, false, SearchMemory(&m_pages));
    SearchLevel paused(nullptr, false, SearchMemory(&m_pages));
    Build(whole, 9);
    Build(paused, 9);
    const SearchLevel::StopChoice near{7, 9000, 0, 0};
    ASSERT_EQ(whole.Run(m_params, false), SearchLevel::kSearchDone);
    paused.SetStopChoices(&near, 1);
    ASSERT_EQ(paused.Run(m_params, false), SearchLevel::kSearchDone);
    ASSERT_TRUE(paused.SearchPaused());

    // A second run adds to a whole first one, as it always did.
    const SearchSeed more{SearchLevel::kSeedOneWay, SearchLevel::kSeedFromStop, 0, 0, 100, -1, 1};
    ASSERT_TRUE(whole.AddSeed(more));
    ASSERT_TRUE(paused.AddSeed(more));
    ASSERT_EQ(whole.Run(m_params, false), SearchLevel::kSearchDone);
    ASSERT_EQ(paused.Run(m_params, false), SearchLevel::kSearchDone);
    EXPECT_FALSE(paused.SearchPaused()) << "the places are forgotten after a run";
    for (int32_t n = 0; n < whole.NodeCount(); ++n) ASSERT_EQ(paused.Label(n), whole.Label(n)) << n;

    paused.SetStopChoices(&near, 1);
    ASSERT_EQ(paused.ReserveNodes(), SearchLevel::kSearchDone);
    ASSERT_EQ(paused.Run(m_params, false), SearchLevel::kSearchDone);
    ASSERT_TRUE(paused.SearchPaused());
    paused.ResetLabels();
    EXPECT_FALSE(paused.SearchPaused());
    EXPECT_EQ(paused.Label(7), kUnreached);
}
