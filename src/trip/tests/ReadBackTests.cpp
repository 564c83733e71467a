// The read-back of searched levels on maps written by the map-set writer: the path from a start node to
// its seed as segments, the multi-link restriction that sends the search round again, the chain of
// layer-1 links an upper-level link stands for, and the seeds found by node.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "RouteGraphFixture.h"
#include "grid/GridId.h"
#include "testsupport/mapsketch/InstalledMapSet.h"
#include "testsupport/mapsketch/MapSketch.h"
#include "trip/CTrip.h"
#include "trip/route/RouteCostParams.h"
#include "trip/route/RouteLeg.h"
#include "trip/route/SearchLevel.h"
#include "trip/route/TurnCodes.h"
#include "InstalledGridOpener.h"

using testsupport::MapSketch;

namespace {

constexpr uint16_t kFull = RouteLeg::kFullPosition;

// Answers false for whatever grid it is asked about, so the level descriptors here get no
// rectangle.
bool NoRect(uint32_t, int32_t*) {
    return false;
}

// Prepares a search level over an installed sketch. The level is reversed: seeds are put where a
// route ends, and ReadBack starts from the link where the route begins. Install has to run before
// Driven and Seed, which work on m_level.
class ReadBackTest : public routetest::InstalledSketchTest {
protected:
    void SetUp() override { m_tripOwned = std::make_unique<CTrip>(1); }
    // Members are destroyed in reverse order of declaration, which would take the trip before the
    // level. Resetting here lets the level go first, while trip, heap and descriptor still exist.
    ~ReadBackTest() override { m_level.reset(); }

    // Writes the sketch and prepares a reversed level over its grids of the level (the core-link grids
    // above level 0).
    void Install(MapSketch& sketch, uint32_t level = 0) {
        m_levelNumber = level;
        WriteSketch(sketch);
        // A fatal failure inside WriteSketch leaves only that function, so it has to be asked for
        // before its results are used.
        if (HasFatalFailure()) return;
        std::vector<uint32_t> ids;
        for (uint32_t id : m_set->GridIds(level))
            if (level == 0 || ((id >> 28) & 3) == 2) ids.push_back(id);
        ASSERT_FALSE(ids.empty());
        // The shift puts the level into the top two bits of the 32-bit value.
        m_description.Init(ids.data(), uint32_t(ids.size()), level << 30, true, false, false, NoRect);
        m_level = std::make_unique<SearchLevel>(&m_description, false, SearchMemory(&m_heap), Open);
        ASSERT_EQ(m_level->Prepare(m_tripOwned.get()), SearchLevel::kSearchDone);
    }

    // The level's node of a sketch link driven the way its name reads: on a reversed level node n is
    // link n driven against its stored direction, N + n along it.
    int32_t Driven(const std::string& name) {
        const std::vector<MapSetLinkRef> refs = m_set->Links(name);
        EXPECT_EQ(refs.size(), 1u) << name;
        if (refs.empty()) return -1;
        const int32_t n = m_level->NodeOfLink(refs[0].gridId, refs[0].link);
        return refs[0].reversed ? n : n + m_level->LinkCount();
    }

    // The defaults describe a stop's own seed. A test that wants to recognise a seed again passes
    // its own tag and origin.
    void Seed(int32_t node, uint16_t position, uint8_t tag = SearchLevel::kSeedFromStop,
              int32_t origin = -1) {
        ASSERT_TRUE(
            m_level->AddSeed(SearchSeed{SearchLevel::kSeedOneWay, tag, position, 0, node, origin, 0}));
    }

    // The sketch names of the leg's segments ("?" for a link of none of the names).
    std::vector<std::string> Path(const RouteLeg& leg, const std::vector<std::string>& names,
                                  uint32_t level = 0) {
        // Compares grid and link, not direction, so a link driven backwards still gets its listed
        // name. If two names fit, the later one in the list is reported.
        std::vector<std::string> path;
        for (uint32_t i = 0; i < leg.segments.Count(); ++i) {
            std::string found = "?";
            for (const std::string& name : names)
                for (const MapSetLinkRef& r : m_set->Links(name, level))
                    if (r.gridId == leg.segments[i].gridId && r.link == leg.segments[i].link) found = name;
            path.push_back(found);
        }
        return path;
    }

    CTrip& Trip() { return *m_tripOwned; }

    // Declared before m_level, which is given its address, and so outlives it. The same holds for
    // m_description.
    CPageHeap m_heap{2097152, CSyncLock::kCriticalSection, false};
    routetest::QuietGridLog m_log;
    LevelDescriptor m_description;
    std::unique_ptr<SearchLevel> m_level;
    uint32_t m_levelNumber = 0;
    std::unique_ptr<CTrip> m_tripOwned;
};

} // namespace

TEST_F(ReadBackTest, ARestrictedSequenceOfThreeLinksIsMarkedAndTheNextSearchGoesRoundIt) {
    // AB, BE, EF is forbidden as a sequence (each turn alone is allowed); the way round by C is longer.
    MapSketch sketch(R"(
        A---B---C
            |   |
            E---F---G
    )");
    for (const char* way : {"AB", "BE", "EF", "CF", "FG"})
        sketch.Way(way);
    // The extra length makes the way by BE the cheaper one, so the first search runs into the
    // forbidden sequence.
    sketch.Way("BC", {{"length", "1500"}});
    // Four letters name three links, AB, BE and EF, which is the count of 3 checked further down.
    sketch.NoTurn("ABEF");
    Install(sketch);
    const std::vector<std::string> names = {"AB", "BC", "CF", "BE", "EF", "FG"};
    // The seed is on the last link of the route; reading starts at AB and walks towards it.
    const int32_t seed = Driven("FG");
    Seed(seed, 0);
    ASSERT_EQ(m_level->Run(Trip()), SearchLevel::kSearchDone);

    RouteLeg leg(nullptr, nullptr);
    // The read-back returns a code here instead of the seed's node, and the leg keeps the links
    // read so far, without FG.
    EXPECT_EQ(m_level->ReadBack(Driven("AB"), kFull, Trip(), leg, nullptr, nullptr, true, true),
              SearchLevel::kReadBackRestricted);
    EXPECT_EQ(Path(leg, names), (std::vector<std::string>{"AB", "BE", "EF"}))
        << "read up to the sequence's end";
    EXPECT_TRUE(m_level->LabelsReset()) << "the caller searches again";
    ASSERT_EQ(m_level->MultiLinkRestrictionCount(), 1u);
    uint32_t count = 0;
    m_level->MultiLinkRestriction(0, &count);
    EXPECT_EQ(count, 3u);

    // Drops the part read by the failed attempt, which would otherwise stand in front of the new
    // route.
    leg.segments.SetCount(0);
    // The level is searched again with the restriction it has just noted. Clearing the labels
    // comes first, as the old ones still lead through BE.
    m_level->ResetLabels();
    ASSERT_EQ(m_level->Run(Trip()), SearchLevel::kSearchDone);
    EXPECT_EQ(m_level->ReadBack(Driven("AB"), kFull, Trip(), leg, nullptr, nullptr, true, true), seed);
    EXPECT_EQ(Path(leg, names), (std::vector<std::string>{"AB", "BC", "CF", "FG"}));
    EXPECT_EQ(m_level->MultiLinkRestrictionCount(), 0u) << "consumed by a read-back that reached its seed";
    for (uint32_t i = 0; i < leg.segments.Count(); ++i) {
        const RouteSegment& s = leg.segments[i];
        EXPECT_EQ(s.forward, 1) << i;
        EXPECT_EQ(s.entryPosition, 0) << i;
        EXPECT_EQ(s.exitPosition, kFull) << i;
        // A segment stores the link's plain node, without the link count that Driven adds for a
        // link driven along its stored direction.
        EXPECT_EQ(s.node, m_level->NodeOfLink(s.gridId, s.link)) << i;
        EXPECT_GT(s.linkLength, 0u) << i;
        EXPECT_GT(s.linkTime, 0.0) << i;
        // The ways of this sketch give no class, and their links read back as 8.
        EXPECT_EQ(s.roadClass, 8) << i;
    }
    EXPECT_NE(leg.segments[0].turnCode & kTurnDirectionMask, kTurnNone) << "the turn from AB into BC";

    // From here the restriction check is driven by hand: the restrictions are collected again,
    // then links are passed in driving order. AB and BE pass as a beginning, and EF completes the
    // sequence.
    m_level->SetNoMark(true);
    m_level->CollectMultiLinkRestrictions(Trip());
    const std::vector<MapSetLinkRef> ab = m_set->Links("AB"), be = m_set->Links("BE"),
                                     ef = m_set->Links("EF");
    EXPECT_EQ(m_level->CheckMultiLinkRestrictions(ab[0].gridId, ab[0].link), SearchLevel::kRestrictionPassed);
    EXPECT_EQ(m_level->CheckMultiLinkRestrictions(be[0].gridId, be[0].link), SearchLevel::kRestrictionPassed);
    EXPECT_EQ(m_level->CheckMultiLinkRestrictions(ef[0].gridId, ef[0].link),
              SearchLevel::kReadBackRestricted);
    EXPECT_EQ(m_level->CheckMultiLinkRestrictions(be[0].gridId, be[0].link), SearchLevel::kRestrictionPassed)
        << "a completed sequence counts afresh";
}

TEST_F(ReadBackTest, AStartOnTheSeedGivesOneSegmentBetweenTheTwoPositions) {
    MapSketch sketch(R"(
        A---B---C     X---Y
    )");
    sketch.Way("ABC");
    sketch.Way("XY");
    Install(sketch);
    // The positions expected below hold for a link stored from A to B.
    ASSERT_FALSE(m_set->Links("AB")[0].reversed);
    const int32_t ab = Driven("AB");
    // The two seeds differ in tag, origin and position, so that FindSeed can be seen to return the
    // right one.
    Seed(ab, 3000);
    Seed(Driven("BC"), 1000, 2, 77);
    ASSERT_EQ(m_level->Run(Trip()), SearchLevel::kSearchDone);

    RouteLeg leg(nullptr, nullptr);
    // Start and seed are the same node, so the route is a part of one link and the node itself is
    // returned.
    EXPECT_EQ(m_level->ReadBack(ab, 8000, Trip(), leg, nullptr, nullptr, true, true), ab);
    ASSERT_EQ(leg.segments.Count(), 1u);
    // The link runs from the start at 8000 to the seed at 3000. Counted from the other side these
    // are 10000 - 8000 = 2000 and 10000 - 3000 = 7000.
    EXPECT_EQ(leg.segments[0].entryPosition, 2000) << "positions count from the search's side of the link";
    EXPECT_EQ(leg.segments[0].exitPosition, 7000);
    EXPECT_EQ(leg.segments[0].forward, 1);
    EXPECT_EQ(leg.segments[0].firstExitPosition, 7000);

    struct Case {
        int32_t start;
        const char* what;
        uint32_t appended;
    };
    // XY touches neither seeded link. Its start is a real node, so one segment is appended before
    // the walk finds no way on; the two negative starts append nothing.
    for (const Case& c : {Case{SearchLevel::kSeedNode, "a start of -2", 0},
                          Case{Driven("XY"), "an unreached start", 1}, Case{-1, "no start", 0}}) {
        RouteLeg none(nullptr, nullptr);
        EXPECT_EQ(m_level->ReadBack(c.start, 0, Trip(), none, nullptr, nullptr, true, false),
                  SearchLevel::kReadBackUnreached)
            << c.what;
        EXPECT_EQ(none.segments.Count(), c.appended)
            << c.what << ": what was read stays for the caller to drop";
    }

    // second begins at 1 so that the 0 expected after the call shows it was written.
    int32_t origin = 0;
    uint16_t position = 0, second = 1;
    EXPECT_EQ(m_level->FindSeed(Driven("BC"), &origin, &position, &second), 2);
    EXPECT_EQ(origin, 77);
    EXPECT_EQ(position, 1000);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(m_level->FindSeed(ab, &origin, &position, &second), -1) << "a stop's tag 0xFF reads as -1";
    EXPECT_EQ(origin, -1);
    EXPECT_EQ(m_level->FindSeed(Driven("XY"), &origin, &position, &second), SearchLevel::kNoSeed);
    EXPECT_EQ(origin, -1);
}

namespace {

// A trunk road A-B-C-D: on level 1 one core link whose chain is the three layer-1 links AB, BC, CD.
class UpperReadBackTest : public ReadBackTest {
protected:
    void SetUp() override {
        ReadBackTest::SetUp();
        MapSketch sketch(R"(
            A-----B-----C-----D
        )");
        sketch.Way("ABCD", {{"class", "2"}});
        Install(sketch, 1);
        m_pieces = {m_set->Links("AB", 1)[0], m_set->Links("BC", 1)[0], m_set->Links("CD", 1)[0]};
        // A value the lookup has to replace: the first piece is expected at place 0 of its chain.
        uint32_t place = 9;
        m_core = m_set->Build().layout.CoreLinkOf(m_pieces[0], &place);
        ASSERT_NE(m_core.gridId, kNoGridId);
        // Checking the last piece against the first one's core link shows that the chain runs
        // through to D.
        ASSERT_EQ(m_set->Build().layout.CoreLinkOf(m_pieces[2]), m_core) << "one chain";
        ASSERT_EQ(place, 0u);
        const int32_t n = m_level->NodeOfLink(m_core.gridId, m_core.link);
        ASSERT_GE(n, 0);
        // The same rule as in Driven, applied to the core link instead of a named sketch link.
        m_node = m_core.reversed ? n : n + m_level->LinkCount();
    }

    std::vector<MapSetLinkRef> m_pieces;
    MapSetLinkRef m_core;
    int32_t m_node = -1;
};

} // namespace

TEST_F(UpperReadBackTest, AWholeLinkGivesOneSegmentPerPieceOfItsChain) {
    // A seed at 0 and a start at kFull cover the core link from end to end, so no piece is cut.
    Seed(m_node, 0);
    ASSERT_EQ(m_level->Run(Trip()), SearchLevel::kSearchDone);
    RouteLeg leg(nullptr, nullptr);
    ASSERT_EQ(m_level->ReadBack(m_node, kFull, Trip(), leg, nullptr, nullptr, true, true), m_node);
    ASSERT_EQ(leg.segments.Count(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        const RouteSegment& s = leg.segments[i];
        EXPECT_EQ(s.gridId, m_pieces[i].gridId) << i;
        EXPECT_EQ(s.link, m_pieces[i].link) << i;
        // Each piece has its own stored direction, whatever that of the core link. A reversed
        // piece is entered at kFull and left at 0.
        EXPECT_EQ(s.forward, m_pieces[i].reversed ? 0 : 1) << i;
        EXPECT_EQ(s.entryPosition, s.forward ? 0 : kFull) << i;
        EXPECT_EQ(s.exitPosition, s.forward ? kFull : 0) << i;
        EXPECT_EQ(s.roadClass, 2) << i;
        EXPECT_GT(s.linkTime, 0.0) << i;
    }
    // Checked for the first two pieces, the ones followed by another piece of the chain.
    EXPECT_EQ(leg.segments[0].turnCode & kTurnDirectionMask, kTurnStraight) << "along a straight chain";
    EXPECT_EQ(leg.segments[1].turnCode & kTurnDirectionMask, kTurnStraight);
}

TEST_F(UpperReadBackTest, APartOfTheLinkInsideOnePieceKeepsBothPositionsInsideIt) {
    // The middle fifth of the core link lies within BC, its middle third.
    Seed(m_node, 4000);
    ASSERT_EQ(m_level->Run(Trip()), SearchLevel::kSearchDone);
    RouteLeg leg(nullptr, nullptr);
    ASSERT_EQ(m_level->ReadBack(m_node, 6000, Trip(), leg, nullptr, nullptr, true, true), m_node);
    ASSERT_EQ(leg.segments.Count(), 1u);
    const RouteSegment& s = leg.segments[0];
    EXPECT_EQ(s.link, m_pieces[1].link);
    // BC may be stored either way round, so the two positions are put in order before they are
    // compared.
    const uint16_t low = std::min(s.entryPosition, s.exitPosition),
                   high = std::max(s.entryPosition, s.exitPosition);
    EXPECT_GT(low, 0);
    EXPECT_LT(high, kFull);
    // BC covers about 3333 to 6667 of the core link. Position 4000 is then (4000 - 3333) / 3333 =
    // 0.2 of the piece and 6000 is 0.8, hence 2000 and 8000.
    EXPECT_NEAR(low, 2000, 100);
    EXPECT_NEAR(high, 8000, 100);
}

TEST_F(ReadBackTest, RunsOfAnEarlierRouteThatMatchAreCopiedUntilOneDoesNot) {
    MapSketch sketch(R"(
        A---B---C---D
    )");
    sketch.Way("ABCD");
    Install(sketch);
    const int32_t seed = Driven("CD");
    Seed(seed, 0);
    ASSERT_EQ(m_level->Run(Trip()), SearchLevel::kSearchDone);
    // This first read-back, made without an earlier route, provides both the segments to copy from
    // and the values to compare with.
    RouteLeg first(nullptr, nullptr);
    ASSERT_EQ(m_level->ReadBack(Driven("AB"), kFull, Trip(), first, nullptr, nullptr, true, true), seed);
    ASSERT_EQ(first.segments.Count(), 3u);

    // Copies are told apart by a link time no read-back would give, and by their node.
    CDynArray<RouteSegment> earlier;
    earlier.Append(first.segments.Data(), first.segments.Count());
    for (uint32_t i = 0; i < earlier.Count(); ++i) {
        // The times 900, 901 and 902 also show that the copies keep their order.
        earlier.Data()[i].linkTime = 900.0 + i;
        earlier.Data()[i].node = -5;
    }
    RouteLeg copied(nullptr, nullptr);
    // Goes in as the place to start in the earlier route and comes out as the place reached: 3
    // after three copies.
    int32_t index = 0;
    ASSERT_EQ(m_level->ReadBack(Driven("AB"), kFull, Trip(), copied, &earlier, &index, true, true), seed);
    ASSERT_EQ(copied.segments.Count(), 3u);
    EXPECT_EQ(index, 3);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(copied.segments[i].linkTime, 900.0 + i) << i;
        // The node is the exception to the copying: the -5 planted above is replaced by this
        // level's own number.
        EXPECT_EQ(copied.segments[i].node, first.segments[i].node) << "the node written into the copy";
    }

    // A first segment that no longer matches stops the copying for the rest of the walk.
    earlier.Data()[0].turnCode ^= 1;
    RouteLeg fresh(nullptr, nullptr);
    // Set back to 0 so that copying is tried again; the -1 afterwards reports that it was given
    // up.
    index = 0;
    ASSERT_EQ(m_level->ReadBack(Driven("AB"), kFull, Trip(), fresh, &earlier, &index, true, true), seed);
    EXPECT_EQ(index, -1);
    ASSERT_EQ(fresh.segments.Count(), 3u);
    // Segments 1 and 2 of the earlier route were left unchanged, yet their planted times do not
    // appear: one mismatch ends the copying for the later segments as well.
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_DOUBLE_EQ(fresh.segments[i].linkTime, first.segments[i].linkTime) << i;
}

// Builds the grid tables and the level by hand instead of drawing a sketch. The level has a single
// link and no edges, so seed and start are the same node and the test is left with how that link
// is unfolded into road pieces.
TEST(MonumentReadBack, AConnectionBecomesItsPiecesFromTheFirstMonumentToTheSecond) {
    // One M2M link from monument 0 (30% along link 0) over links 0, 1 and, against it, 2 to monument 1
    // (60% along link 2). Link 2 is a one-way (code 1) whose bits are copied as they are.
    constexpr uint32_t kGrid = 0x00000001;
    routetest::TestGrids grids;
    GridBlobBuilder b(kGrid);
    b.Append(LinkBaseRecord{0, 1, 0x40, 0x18});
    b.Append(LinkBaseRecord{1, 2, 0x40, 0x18});
    // Stored from node 3 to node 2, so the connection, which arrives at node 2 from link 1, drives
    // it backwards.
    b.Append(LinkBaseRecord{3, 2, 0x40, 0x09});
    b.Append(MonumentRecord{11, kGrid, 0, 3000, 0, {0, 0, 0}});
    b.Append(MonumentRecord{12, kGrid, 2, 6000, 0, {0, 0, 0}});
    M2MLinkRecord m{};
    m.firstMonument = 0;
    m.secondMonument = 1;
    // The connection's pieces are a range of the M2MCoreLinkRecord rows: three rows beginning at
    // row 0.
    m.firstCoreLink = 0;
    m.coreLinkCount = 3;
    b.Append(m);
    b.Append(M2MCoreLinkRecord{kGrid, 0, 1, 0});
    b.Append(M2MCoreLinkRecord{kGrid, 1, 1, 0});
    // The third field is the driving direction: 1 along the stored direction for links 0 and 1, 0
    // against it for link 2.
    b.Append(M2MCoreLinkRecord{kGrid, 2, 0, 0});
    grids.Add(b);

    CPageHeap heap{2097152, CSyncLock::kCriticalSection, false};
    LevelDescriptor d;
    d.Init(&kGrid, 1, 0, true, true, false, NoRect);
    SearchLevel level(&d, false, SearchMemory(&heap), routetest::TestGrids::Open);
    level.Grids().SetGridCounts(kGrid, 0, 1, 0, 0);
    // Room for the link is reserved before the count is set, and the graph is built last because
    // its size comes from NodeCount().
    ASSERT_TRUE(level.ReserveLinks(1));
    level.SetLinkCount(1);
    ASSERT_NE(level.NewGraph(), nullptr);
    // No edges are passed: the route never leaves its one link.
    ASSERT_TRUE(level.Graph()->BuildFromEdges(level.NodeCount(), 1, nullptr, 0));
    ASSERT_TRUE(
        level.AddSeed(SearchSeed{SearchLevel::kSeedOneWay, SearchLevel::kSeedFromStop, 0, 0, 0, -1, 0}));
    RouteCostParams params(0, 0);
    ASSERT_EQ(level.Run(params, false), SearchLevel::kSearchDone);

    CTrip trip(1);
    RouteLeg leg(nullptr, nullptr);
    // The 0 returned is the number of the seed's node, not a status.
    ASSERT_EQ(level.ReadBack(0, kFull, trip, leg, nullptr, nullptr, true, true), 0);
    struct Piece {
        uint16_t link, entry, exit;
        uint8_t forward, oneWay;
    };
    // The first piece starts at the first monument, 3000, and runs to the link's end. The middle
    // one is whole. The last is driven backwards from 10000 down to the second monument at 6000.
    const std::vector<Piece> expected = {{0, 3000, 10000, 1, 0}, {1, 0, 10000, 1, 0}, {2, 10000, 6000, 0, 1}};
    ASSERT_EQ(leg.segments.Count(), expected.size());
    for (uint32_t i = 0; i < expected.size(); ++i) {
        const RouteSegment& s = leg.segments[i];
        EXPECT_EQ(s.gridId, kGrid) << i;
        EXPECT_EQ(s.link, expected[i].link) << i;
        EXPECT_EQ(s.entryPosition, expected[i].entry) << i;
        EXPECT_EQ(s.exitPosition, expected[i].exit) << i;
        EXPECT_EQ(s.forward, expected[i].forward) << i;
        EXPECT_EQ(s.oneWay, expected[i].oneWay) << i;
        EXPECT_EQ(s.m2m, 0) << i;
    }

    // Pieces that lie outside the M2M CoreLink rows make no segment.
    GridBlobBuilder broken(kGrid);
    // The connection now claims rows 0 to 3 while the grid holds row 0 alone. The one piece that
    // does exist makes no segment either.
    m.coreLinkCount = 4;
    broken.Append(m);
    broken.Append(M2MCoreLinkRecord{kGrid, 0, 1, 0});
    grids.Add(broken);
    RouteLeg none(nullptr, nullptr);
    // The seed is still reached, so the result is the same as for a good connection; the empty leg
    // is what tells them apart.
    ASSERT_EQ(level.ReadBack(0, kFull, trip, none, nullptr, nullptr, true, true), 0);
    EXPECT_EQ(none.segments.Count(), 0u);
}
