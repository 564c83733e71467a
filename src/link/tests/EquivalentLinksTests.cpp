// The same road on the other levels, on a map written by the map-set writer with all four levels and
// read back through the installed set's grid indexes and grid data manager. Every road crosses a
// level-0 cell border that no coarser level has, so level 0 holds it in two pieces and the levels
// above in one.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <utility>

#include "grid/GridCells.h"
#include "grid/GridId.h"
#include "link/EquivalentLinks.h"
#include "testsupport/mapsketch/InstalledMapSet.h"
#include "tools/mapset/MapSetWriter.h"

namespace {

constexpr int32_t kX = 7420000; // micro-degrees, near Monaco
constexpr int32_t kY = 43730000;
constexpr int32_t kHalfSpan = 5000;

// Parallel east-west roads, by their offset north of the base line: a two-way motorway, a one-way
// motorway eastwards beside it, one westwards beside that, and two two-way class-3 roads to the south.
enum Declared : uint32_t { kTwoWay, kEastward, kWestward, kNear, kFar };
struct Road {
    int32_t dy;
    uint8_t roadClass;
    RoadDirection direction;
    bool westwards;
} constexpr kRoads[] = {{0, 1, RoadDirection::kBoth, false},
                        {50, 1, RoadDirection::kForward, false},
                        {100, 1, RoadDirection::kForward, true},
                        {-50, 3, RoadDirection::kBoth, false},
                        {-100, 3, RoadDirection::kBoth, false}};

using LevelLink = std::pair<uint32_t, uint32_t>; // (level, declared link)

class EquivalentLinksTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The line between the two halves of a depth-10 cell (level 1's) is a border of the depth-12
        // cells of level 0 only; the roads run along the middle of a row of depth-12 cells.
        const GridCellRect cell = GridCellRectOf(GridCellAtPoint(kX, kY, 10), 10);
        const int32_t border = GridCellMidpoint(cell.minX, cell.maxX);
        const int32_t y = cell.minY + (cell.maxY - cell.minY) / 8 * 3;
        RoadNetwork n;
        for (const Road& r : kRoads) {
            const uint32_t west = n.AddNode(border - kHalfSpan, y + r.dy);
            const uint32_t east = n.AddNode(border + kHalfSpan, y + r.dy);
            RoadLinkSpec s;
            s.from = r.westwards ? east : west;
            s.to = r.westwards ? west : east;
            s.roadClass = r.roadClass;
            s.direction = r.direction;
            n.AddLink(s);
        }
        ASSERT_EQ(BuildMapSetGrids(n, MapSetBuildOptions(), &m_build), MapSetBuildResult::kOk);
        ASSERT_EQ(m_set.Install(m_build), MapSetResult::kOk);
        m_sources = {&m_set.Indexes(), &m_set.Manager(), nullptr};
        for (uint32_t d = 0; d < std::size(kRoads); ++d) {
            ASSERT_EQ(Pieces(0, d).size(), 2u) << d;
            for (uint32_t level = 1; level < 4; ++level)
                ASSERT_EQ(Pieces(level, d).size(), kRoads[d].roadClass == 1 || level < 3 ? 1u : 0u) << d;
        }
    }

    std::vector<MapSetLinkRef> Pieces(uint32_t level, uint32_t declared) const {
        return m_build.layout.LinksOf(level, declared);
    }
    MapSetLinkRef Piece(uint32_t level, uint32_t declared, uint32_t i = 0) const {
        return Pieces(level, declared).at(i);
    }
    static LinkRef Ref(MapSetLinkRef r) { return LinkRef{int32_t(r.gridId), r.link, 1, 0, 0}; }
    static CDynArray<LinkRef> List(std::initializer_list<MapSetLinkRef> refs) {
        CDynArray<LinkRef> list;
        for (MapSetLinkRef r : refs)
            list.Append(Ref(r));
        return list;
    }
    std::optional<MapSetLinkRef> Find(const LinkRef& r) const {
        for (uint32_t level = 0; level < 4; ++level)
            for (uint32_t d = 0; d < std::size(kRoads); ++d)
                for (const MapSetLinkRef& p : m_build.layout.LinksOf(level, d))
                    if (int32_t(p.gridId) == r.gridId && p.link == r.link) return p;
        return std::nullopt;
    }
    std::multiset<LevelLink> Named(const CDynArray<LinkRef>& list) const {
        std::multiset<LevelLink> named;
        for (uint32_t i = 0; i < list.Count(); ++i) {
            const std::optional<MapSetLinkRef> p = Find(list[i]);
            named.insert(p ? LevelLink{GridLevel(p->gridId), uint32_t(m_build.layout.DeclaredLinkOf(*p))}
                           : LevelLink{99, 99});
        }
        return named;
    }

    MapSetBuild m_build;
    testsupport::InstalledMapSet m_set;
    NearestLinkSources m_sources;
};

TEST_F(EquivalentLinksTest, CandidatesAreTheLinksOfTheRoadClassOnTheLevelsTheModeSelects) {
    using L = std::multiset<LevelLink>;
    const L motorways0 = {{0, kTwoWay},   {0, kTwoWay},   {0, kEastward},
                          {0, kEastward}, {0, kWestward}, {0, kWestward}};
    L upToLevel2 = motorways0;
    for (uint32_t level : {1u, 2u})
        for (uint32_t d : {kTwoWay, kEastward, kWestward})
            upToLevel2.insert({level, d});
    struct Case {
        const char* what;
        int mode;
        uint32_t limit;
        L want;
    } cases[] = {
        {"layer 1 of level 1 only",
         EquivalentLinks::kModeOneLevel,
         0x50000000,
         {{1, kTwoWay}, {1, kEastward}, {1, kWestward}}},
        {"a prefix without layer-0 or layer-1 grids", EquivalentLinks::kModeOneLevel, 0x60000000, {}},
        {"level 0 and below", EquivalentLinks::kModeUpToLevel, 0, motorways0},
        {"up to layer 1 of level 2", EquivalentLinks::kModeUpToLevel, 0x90000000, upToLevel2},
        {"an unknown mode", 2, EquivalentLinks::kAllLevels, {}},
    };
    for (const Case& c : cases) {
        // The same link twice: the answer still names each candidate once.
        const CDynArray<LinkRef> in = List({Piece(0, kEastward), Piece(0, kEastward)});
        CDynArray<LinkRef> out;
        EXPECT_EQ(Link_FindNearbySameClassLinks(in, out, c.mode, c.limit, m_sources), c.want.size())
            << c.what;
        EXPECT_EQ(Named(out), c.want) << c.what;
        const auto key = [](const LinkRef& r) { return std::pair(uint32_t(r.gridId), r.link); };
        for (uint32_t i = 1; i < out.Count(); ++i)
            EXPECT_LT(key(out[i - 1]), key(out[i])) << c.what;
    }
}

TEST_F(EquivalentLinksTest, MatchingWeighsDeviationLevelAndDirections) {
    // Candidates for the western level-0 piece of the two-way motorway, whatever their class.
    const MapSetLinkRef self = Piece(0, kTwoWay);
    const CDynArray<LinkRef> candidates =
        List({self, Piece(0, kTwoWay, 1), Piece(0, kNear), Piece(1, kNear), Piece(1, kFar),
              Piece(1, kEastward), Piece(2, kTwoWay), Piece(2, kTwoWay)});
    CDynArray<LinkRef> out;
    out.Append(LinkRef{7, 7, 7, 7, 7}); // appended to, not replaced
    ASSERT_EQ(Link_MatchEquivalents(self.gridId, self.link, 0, candidates, out, m_sources), 4u);
    struct Want {
        MapSetLinkRef ref;
        int32_t mean, largest;
    } const want[] = {{self, 0, 0}, {Piece(1, kNear), 2500, 2500}, {Piece(2, kTwoWay), 0, 0}};
    for (uint32_t i = 0; i < std::size(want); ++i) {
        const LinkRef r = out[i + 1];
        EXPECT_EQ(r.gridId, int32_t(want[i].ref.gridId)) << i;
        EXPECT_EQ(r.link, want[i].ref.link) << i;
        EXPECT_EQ(r.flag, want[i].ref.reversed == self.reversed ? 0 : 1) << i;
        EXPECT_EQ(r.valueA, want[i].mean) << i;
        EXPECT_EQ(r.valueB, want[i].largest) << i;
    }
    // Beside it: the other piece (same level), the class-3 road of level 0 (same level), the one 100
    // away (mean 10000 beyond 90 squared), the one-way motorway, the repeated level-2 link.

    CDynArray<LinkRef> none;
    EXPECT_EQ(Link_MatchEquivalents(self.gridId, 65000, 1, candidates, none, m_sources), 0u);
}

TEST_F(EquivalentLinksTest, TheSameRoadOnEveryLevelAndWholeUpToTheLimit) {
    struct Case {
        uint32_t declared;
        uint32_t limit;
        bool bothPieces; // the other level-0 piece, found from the coarser level
    } cases[] = {
        {kEastward, EquivalentLinks::kLevel0, false},    {kEastward, EquivalentLinks::kUpToLevel2, true},
        {kWestward, EquivalentLinks::kUpToLevel2, true}, {kTwoWay, EquivalentLinks::kLevel0, false},
        {kTwoWay, EquivalentLinks::kUpToLevel2, true},
    };
    for (const Case& c : cases) {
        const MapSetLinkRef input = Piece(0, c.declared);
        // The direction bytes are those of the link the answer was last matched from.
        const MapSetLinkRef basis = c.bothPieces ? Piece(2, c.declared) : input;
        std::multiset<LevelLink> want = {{0, c.declared}, {1, c.declared}, {2, c.declared}, {3, c.declared}};
        if (c.bothPieces) want.insert({0, c.declared});
        CDynArray<LinkRef> out;
        out.Append(LinkRef{7, 7, 7, 7, 7}); // replaced
        EXPECT_EQ(Link_GetEquivalentLinks(input.gridId, input.link, out, c.limit, m_sources), want.size())
            << c.declared << " " << c.limit;
        // The neighbouring carriageway of the other direction and the two-way road beside the one-way
        // ones are no equivalents; each link is named once.
        EXPECT_EQ(Named(out), want) << c.declared << " " << c.limit;
        for (uint32_t i = 0; i < out.Count(); ++i) {
            const std::optional<MapSetLinkRef> p = Find(out[i]);
            ASSERT_TRUE(p.has_value());
            EXPECT_EQ(out[i].flag, p->reversed == basis.reversed ? 1 : 0) << c.declared << " " << i;
        }
    }
}

TEST_F(EquivalentLinksTest, AListInPlaceAndLinksOfNoRoad) {
    CDynArray<LinkRef> list = List({Piece(0, kEastward), Piece(0, kWestward)});
    list[1].flag = 0;
    EXPECT_EQ(Link_GetEquivalentLinkList(list, list, EquivalentLinks::kLevel0, m_sources), 8u);
    std::multiset<LevelLink> want;
    for (uint32_t d : {kEastward, kWestward})
        for (uint32_t level = 0; level < 4; ++level)
            want.insert({level, d});
    EXPECT_EQ(Named(list), want);

    CDynArray<LinkRef> out;
    EXPECT_EQ(Link_GetEquivalentLinks(Piece(0, kEastward).gridId, 65000, out, EquivalentLinks::kUpToLevel2,
                                      m_sources),
              0u);
    EXPECT_EQ(Link_GetEquivalentLinks(0x0FFFFFFF, 0, out, EquivalentLinks::kUpToLevel2, m_sources), 0u);
}

} // namespace
