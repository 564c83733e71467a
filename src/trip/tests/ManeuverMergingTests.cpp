// The clean-up passes of a leg's maneuvers: the merge rules on lists stated maneuver by maneuver, the
// display unit, compass directions, the roundabout chain and exit count on a small grid of a ring
// and its side roads, and the points a maneuver keeps of its shape.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KeptModules.h"
#include "RouteGraphFixture.h"
#include "dqorutil/CHeap.h"
#include "grid/GridModule.h"
#include "language/LanguageModule.h"
#include "link/LinkModule.h"
#include "region/RegionModule.h"
#include "region/tests/RegionTestFiles.h"
#include "trip/directions/ManeuverList.h"
#include "trip/directions/ManeuverPasses.h"
#include "trip/route/TurnCodes.h"

namespace {

using routetest::TestGrids;

struct Spec {
    int32_t distance;
    uint8_t roadClass;
    uint8_t turnCode;
    uint32_t reasons;
    const char16_t* name;
    uint8_t linkForm = 0;
    std::vector<uint16_t> links = {};
};

using directionstest::KeepModulesUp;

void SetName(Maneuver& m, const char16_t* name) {
    int i = 0;
    for (; name[i] != 0 && i + 1 < Maneuver::kNameUnits; ++i)
        m.name[i] = name[i];
    m.name[i] = 0;
}

class ManeuverMergingTest : public ::testing::Test {
protected:
    ManeuverMergingTest() { KeepModulesUp(); }
    static constexpr uint32_t kGrid = 0x00000001;

    void Build(const std::vector<Spec>& specs) {
        list.Clear();
        for (size_t k = 0; k < specs.size(); ++k) {
            const Spec& s = specs[k];
            Maneuver* m = HeapNew<Maneuver>();
            ASSERT_NE(m, nullptr);
            m->distance = s.distance;
            m->roadClass = s.roadClass;
            m->turnCode = s.turnCode;
            m->reasons = s.reasons;
            m->linkForm = s.linkForm;
            m->legIndex = 0;
            m->firstSegment = m->lastSegment = int16_t(k);
            SetName(*m, s.name);
            for (uint16_t l : s.links)
                m->links.Append(ManeuverLink{1.0, l, kGrid, 1});
            m->endPoint = RoutePoint{int32_t(k) * 1000 + 1000, 0};
            list.Append(m);
        }
    }

    std::vector<std::u16string> Names() const {
        std::vector<std::u16string> out;
        for (uint32_t k = 0; k < list.Count(); ++k)
            out.emplace_back(list.GetAt(k)->name);
        return out;
    }
    std::vector<int32_t> Distances() const {
        std::vector<int32_t> out;
        for (uint32_t k = 0; k < list.Count(); ++k)
            out.push_back(list.GetAt(k)->distance);
        return out;
    }
    std::vector<uint16_t> LinksOf(uint32_t k) const {
        std::vector<uint16_t> out;
        const Maneuver* m = list.GetAt(k);
        for (uint32_t i = 0; i < m->links.Count(); ++i)
            out.push_back(m->links[i].link);
        return out;
    }

    ManeuverList list{nullptr};
};

// Straight on, and the only change a route number or street name.
constexpr uint8_t S = kTurnStraight;
constexpr uint32_t kName = 0x10;

TEST_F(ManeuverMergingTest, SameNameRunPassesOverOtherNamesUpToTheLastMatch) {
    Build({{500, 3, 0, 0, u"Main"},
           {400, 3, S, kName, u"Side"},
           {300, 3, S, kName, u"MAIN"},
           {900, 3, kTurnLeft, kName, u"Other"}});
    list.MergeManeuvers(0);
    EXPECT_EQ(Names(), (std::vector<std::u16string>{u"Main", u"Other"}));
    EXPECT_EQ(Distances(), (std::vector<int32_t>{1200, 900}));
    EXPECT_EQ(list.GetAt(0)->lastSegment, 2);
    EXPECT_EQ(list.GetAt(0)->endPoint.x, 3000);
}

TEST_F(ManeuverMergingTest, SameNameRunStopsAtReasonsOtherThanNames) {
    // A country border between the two stretches of one name keeps them apart.
    Build({{500, 3, 0, 0, u"Main"}, {400, 3, S, 0x1000 | kName, u"Main"}, {900, 3, kTurnLeft, kName, u"X"}});
    list.MergeManeuvers(0);
    EXPECT_EQ(list.Count(), 3u);
}

TEST_F(ManeuverMergingTest, ShortFollowUpTakesTheNameOnlyAfterAVeryShortStretch) {
    struct Case {
        int32_t first;
        std::u16string survivor;
    } cases[] = {{60, u"B"}, {80, u"A"}};
    for (const Case& c : cases) {
        Build({{c.first, 4, 0, 0, u"A"}, {40, 4, S, kName, u"B"}, {900, 4, kTurnRight, kName, u"C"}});
        list.MergeManeuvers(0);
        EXPECT_EQ(Names(), (std::vector<std::u16string>{c.survivor, u"C"})) << c.first;
        EXPECT_EQ(list.GetAt(0)->distance, c.first + 40);
    }
}

TEST_F(ManeuverMergingTest, NameChangeOnTheWayDependsOnTheRoadClassBeforeIt) {
    struct Case {
        uint8_t roadClass;
        uint32_t count;
    } cases[] = {{3, 2}, {5, 3}};
    for (const Case& c : cases) {
        Build({{900, c.roadClass, 0, 0, u"A"}, {600, 2, S, 0x80, u"B"}, {900, 2, kTurnLeft, kName, u"C"}});
        list.MergeManeuvers(0);
        EXPECT_EQ(list.Count(), c.count) << int(c.roadClass);
    }
}

TEST_F(ManeuverMergingTest, NamelessConnectorTakesTheNextName) {
    // 900 is too far for a name change on the way; the stretch before has no name.
    Build({{200, 5, 0, 0, u""}, {900, 5, S, kName, u"B"}, {900, 5, kTurnLeft, kName, u"C"}});
    list.MergeManeuvers(0);
    EXPECT_EQ(Names(), (std::vector<std::u16string>{u"B", u"C"}));
    EXPECT_EQ(list.GetAt(0)->distance, 1100);
}

TEST_F(ManeuverMergingTest, ShortJogMergesBackwardsThenIntoTheRoadBefore) {
    // Links 0, 1, 2 on one line, all heading east: the turn out of the jog comes out straight.
    TestGrids grids;
    GridBlobBuilder b(kGrid);
    routetest::AddRoadTables(b, {{0, 0}, {1000, 0}, {2000, 0}, {3000, 0}},
                             {{0, 1, 3, 3, 0, 0}, {1, 2, 4, 3, 0, 0}, {2, 3, 3, 3, 0, 0}});
    grids.Add(b);
    Build({{500, 3, 0, 0, u"Main", 0, {0}},
           {20, 4, kTurnLeft, kName, u"Jog", 0, {1}},
           {700, 3, kTurnRight, kName, u"Main", 0, {2}}});
    list.MergeManeuvers(0);
    ASSERT_EQ(list.Count(), 1u);
    EXPECT_EQ(LinksOf(0), (std::vector<uint16_t>{0, 1, 2}));
    EXPECT_EQ(list.GetAt(0)->distance, 1220);
}

TEST_F(ManeuverMergingTest, JogNeedsTheSameNameCharacterForCharacter) {
    Build({{500, 3, 0, 0, u"Main", 0, {0}},
           {20, 4, kTurnLeft, kName, u"Jog", 0, {1}},
           {700, 3, kTurnRight, kName, u"MAIN", 0, {2}}});
    list.MergeManeuvers(0);
    EXPECT_EQ(list.Count(), 3u);
}

TEST_F(ManeuverMergingTest, MergesNothingBeforeTheStartIndex) {
    Build({{500, 3, 0, 0, u"Main"}, {400, 3, S, kName, u"Main"}, {300, 3, S, kName, u"Main"}});
    list.MergeManeuvers(1);
    EXPECT_EQ(Distances(), (std::vector<int32_t>{500, 700}));
}

TEST_F(ManeuverMergingTest, ScaleDistancesRoundsManeuversAndKeepsLinkFractions) {
    Build({{500, 3, 0, 0, u"A", 0, {0}}, {-500, 3, S, kName, u"B"}});
    list.ScaleDistances(0, 1.609344);
    EXPECT_EQ(Distances(), (std::vector<int32_t>{805, -805}));
    EXPECT_DOUBLE_EQ(list.GetAt(0)->links[0].distance, 1.609344);
}

TEST_F(ManeuverMergingTest, DirectionFromNumberParityOrGeometry) {
    Maneuver m;
    m.startPoint = RoutePoint{0, 0};
    m.endPoint = RoutePoint{100, 5000}; // mostly north
    struct Case {
        uint32_t number;
        bool countryFour;
        uint8_t direction;
    } cases[] = {
        {10080, true, 2},  // even: east-west, dx > 0
        {10095, true, 1},  // odd: north-south
        {10080, false, 1}, // elsewhere the geometry decides
        {95, true, 1},     // not a number of that kind
    };
    for (const Case& c : cases) {
        m.routeNumber = c.number;
        EXPECT_EQ(ManeuverList::DirectionOf(m, c.countryFour), c.direction) << c.number;
    }
    m.endPoint = RoutePoint{-100, 5000};
    m.routeNumber = 10080;
    EXPECT_EQ(ManeuverList::DirectionOf(m, true), 4);
    m.endPoint = m.startPoint;
    m.routeNumber = 0;
    EXPECT_EQ(ManeuverList::DirectionOf(m, false), 3);
}

TEST_F(ManeuverMergingTest, GeometryKeepsTheFirstStartAndTheLastEnd) {
    // A point of 0, 0 counts as none, so the shape lies away from it.
    const RoutePoint points[] = {{10, 10}, {100, 50}, {200, -30}, {300, 10}};
    Maneuver m;
    SetManeuverGeometry(m, points, 0, 1, 4, false);
    SetManeuverGeometry(m, points, 1, 3, 4, false);
    EXPECT_EQ(m.startPoint.x, 10);
    EXPECT_EQ(m.startNext.x, 100);
    EXPECT_EQ(m.endPoint.x, 300);
    EXPECT_EQ(m.endPrevious.x, 200);
    EXPECT_EQ(m.bounds[0], 10);
    EXPECT_EQ(m.bounds[1], -30);
    EXPECT_EQ(m.bounds[2], 300);
    EXPECT_EQ(m.bounds[3], 50);
}

TEST_F(ManeuverMergingTest, RoundaboutGeometryTakesPointsSeventyFiveMetresOut) {
    // 1000 micro-degrees of latitude are about 111 metres.
    const RoutePoint points[] = {{0, 0}, {0, 1000}, {0, 1100}, {0, 2100}, {0, 2150}};
    Maneuver m;
    m.linkForm = 1;
    SetManeuverGeometry(m, points, 1, 2, 5, true);
    EXPECT_EQ(m.approachPoint.x, 0);
    EXPECT_NEAR(m.approachPoint.y, 1000 - 675, 3);
    EXPECT_NEAR(m.exitPoint.y, 1100 + 675, 3);
    // The shape ends before 75 metres: no exit point.
    Maneuver n;
    n.linkForm = 4;
    SetManeuverGeometry(n, points, 3, 3, 5, true);
    EXPECT_EQ(n.exitPoint.y, 0);
    EXPECT_NE(n.approachPoint.y, 0);
}

TEST(RoundaboutChainTest, ChainsInDrivingOrderFromEntryToExit) {
    using maneuverpass::RingLink;
    const GeoPoint p[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    // Given out of order; the third is stored against the driving direction.
    const std::vector<RingLink> links = {
        {1, 2, p[2], p[3], 1}, {1, 1, p[1], p[2], 1}, {1, 3, p[0], p[3], 2}, {1, 0, p[0], p[1], 1}};
    bool reached = false;
    const auto chain = maneuverpass::ChainRing(links, p[0], p[0], &reached);
    // Entry and exit at one point: the chain goes round once.
    ASSERT_EQ(chain.size(), 4u);
    EXPECT_TRUE(reached);
    EXPECT_EQ(chain[0].link, 0);
    EXPECT_EQ(chain[3].link, 3);
    EXPECT_FALSE(chain[3].forward);

    const auto part = maneuverpass::ChainRing(links, p[0], p[2], &reached);
    EXPECT_EQ(part.size(), 2u);
    EXPECT_TRUE(reached);
}

TEST(RoundaboutChainTest, BrokenRingEndsAfterEveryLinkOnce) {
    using maneuverpass::RingLink;
    const GeoPoint p[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    const GeoPoint nowhere{500, 500};
    // A closed ring whose exit is not on it: the walk would go round for ever.
    const std::vector<RingLink> ring = {
        {1, 0, p[0], p[1], 1}, {1, 1, p[1], p[2], 1}, {1, 2, p[2], p[3], 1}, {1, 3, p[3], p[0], 1}};
    bool reached = true;
    EXPECT_EQ(maneuverpass::ChainRing(ring, p[0], nowhere, &reached).size(), 4u);
    EXPECT_FALSE(reached);
    // A gap in the ring ends the chain where the gap is.
    const std::vector<RingLink> gap = {{1, 0, p[0], p[1], 1}, {1, 2, p[2], p[3], 1}};
    EXPECT_EQ(maneuverpass::ChainRing(gap, p[0], p[3], &reached).size(), 1u);
    EXPECT_FALSE(reached);
    // A link closed both ways is never taken.
    EXPECT_TRUE(maneuverpass::ChainRing({{1, 0, p[0], p[1], 0}}, p[0], p[1], &reached).empty());
}

// A one-way ring R0 -> R1 -> ... -> R5 -> R0 (links 0-5) with side roads: two-way at R1, R2, R4 and R5,
// one-way into the ring at R3, and the road the route came in on at R0.
class RoundaboutExitTest : public ManeuverMergingTest {
protected:
    void SetUp() override {
        std::vector<routetest::Node> nodes;
        for (int i = 0; i < 6; ++i)
            nodes.push_back({i * 100, (i % 2) * 100});
        for (int i = 0; i < 6; ++i)
            nodes.push_back({i * 100, 1000 + i});
        std::vector<routetest::Link> links;
        for (uint16_t i = 0; i < 6; ++i)
            links.push_back({i, uint16_t((i + 1) % 6), 4, 1});
        const uint8_t sideDirections[6] = {3, 3, 3, 1, 3, 3}; // R3: from the side road into the ring
        for (uint16_t i = 0; i < 6; ++i)
            links.push_back({uint16_t(6 + i), i, 4, sideDirections[i]});
        // The ring links are a roundabout (form 1).
        GridBlobBuilder r(kGrid);
        r.ListTable(GridTableId::kNodeCoords);
        r.ListTable(GridTableId::kLinkBase);
        r.ListTable(GridTableId::kLinkAngle);
        for (const routetest::Node& n : nodes)
            r.Append(NodeCoordsRecord{n.x, n.y, 0, 0, 0});
        for (size_t i = 0; i < links.size(); ++i) {
            const routetest::Link& l = links[i];
            const uint8_t form = i < 6 ? 1 : 0;
            r.Append(LinkBaseRecord{l.a, l.b, uint8_t(l.roadClass << 4),
                                    uint8_t((l.directions << 3) | (form << 5))});
            r.Append(LinkAngleRecord{0, 0});
        }
        m_grids.Add(r);
    }
    TestGrids m_grids;
};

TEST_F(RoundaboutExitTest, CountsJunctionsWhereTwoLinksLeave) {
    // In at R0, round to R5: R1, R2, R4 and R5 are exits, R3 only lets traffic in.
    Build({{300, 4, 0, 0, u"In"},
           {200, 4, kTurnRight, 0x2000, u"", 1, {0, 1, 2, 3, 4}},
           {300, 4, 0, 0x2000, u"Out"}});
    EXPECT_EQ(list.CountRoundaboutExits(1), 4);
    list.CompleteRoundabouts(0);
    EXPECT_EQ(list.GetAt(1)->roundaboutExit, 4);
    EXPECT_EQ(list.GetAt(0)->roundaboutExit, 0);
}

TEST_F(RoundaboutExitTest, RoundaboutWithoutCentreTakesItsTurnFromItsNeighbours) {
    Build({{300, 4, 0, 0, u"In"}, {200, 4, 0, 0x2000, u"", 1, {0, 1}}, {300, 4, 0, 0x2000, u"Out"}});
    Maneuver* in = list.GetAt(0);
    in->startPoint = RoutePoint{0, -1000};
    in->endPoint = RoutePoint{0, 0};
    // The maneuver after the roundabout ends to the west: a left turn from going north.
    list.GetAt(2)->endPoint = RoutePoint{-1000, 0};
    list.CompleteRoundabouts(0);
    EXPECT_EQ(list.GetAt(1)->turnCode, kTurnLeft);
}

// A follow-up shorter than 50 thousandths of a mile is merged and the turn after it is taken again
// from the links around it: the three links lie on one line, so the "right" stated for the third
// maneuver becomes straight on. A longer follow-up keeps the turn as stated.
TEST_F(ManeuverMergingTest, AVeryShortFollowUpRecomputesTheTurnAfterIt) {
    TestGrids grids;
    GridBlobBuilder b(kGrid);
    routetest::AddRoadTables(b, {{0, 0}, {1000, 0}, {2000, 0}, {3000, 0}},
                             {{0, 1, 3, 3, 0, 0}, {1, 2, 3, 3, 0, 0}, {2, 3, 3, 3, 0, 0}});
    grids.Add(b);
    struct Case {
        int32_t followUp;
        uint8_t turn;
    } cases[] = {{40, kTurnStraight}, {60, kTurnRight}};
    for (const Case& c : cases) {
        Build({{500, 3, 0, 0, u"A", 0, {0}},
               {c.followUp, 3, S, kName, u"B", 0, {1}},
               {900, 3, kTurnRight, kName, u"C", 0, {2}}});
        list.MergeManeuvers(0);
        ASSERT_EQ(list.Count(), 2u) << c.followUp;
        EXPECT_EQ(list.GetAt(1)->turnCode & kTurnDirectionMask, c.turn) << c.followUp;
    }
}

// A junction drawn as two nodes 5 m apart: left onto Cross for 3 thousandths of a mile, then keep right
// onto the road ahead (links 0 and 2 on one heading, 1 across them). The few metres go into the
// maneuver after them, whose turn becomes the whole move; a stretch as long as "0.01 mi", a roundabout's
// ring, a border, a stop and one before a maneuver without links stay.
TEST_F(ManeuverMergingTest, AStretchOfAFewMetresGoesIntoTheManeuverAfterIt) {
    TestGrids grids;
    GridBlobBuilder b(kGrid);
    routetest::AddRoadTables(b, {{0, 0}, {1000, 0}, {1000, 10}, {2000, 10}},
                             {{0, 1, 3, 3, 0, 0}, {1, 2, 6, 3, 90, 90}, {2, 3, 8, 3, 0, 0}});
    grids.Add(b);
    constexpr uint32_t kJunction = 0x100;
    struct Case {
        int32_t distance;
        uint8_t linkForm;
        uint32_t reasons;
        bool stop;
        std::vector<uint16_t> afterLinks;
        bool merged;
        const char* what;
    } cases[] = {
        {3, 0, kJunction | kName, false, {2}, true, "a few metres between two turns"},
        {5, 0, kJunction | kName, false, {2}, false, "long enough to read 0.01 mi"},
        {3, 1, kJunction | kName, false, {2}, false, "a roundabout's ring"},
        {3, 0, kJunction | 0x1000, false, {2}, false, "a border crossed there"},
        {3, 0, kJunction | kName, true, {2}, false, "a stop at its end"},
        {3, 0, kJunction | kName, false, {}, false, "the maneuver after it has no links"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Build({{500, 4, 0, 0, u"Main", 0, {0}},
               {c.distance, 6, kTurnLeft, c.reasons, u"Cross", c.linkForm, {1}},
               {300, 8, kTurnKeepRight, kJunction | kName, u"", 0, c.afterLinks}});
        if (c.stop) list.GetAt(1)->stopNumber = 1;
        list.MergeManeuvers(0);
        if (!c.merged) {
            EXPECT_EQ(list.Count(), 3u);
            continue;
        }
        ASSERT_EQ(list.Count(), 2u);
        EXPECT_EQ(Names(), (std::vector<std::u16string>{u"Main", u""}));
        EXPECT_EQ(Distances(), (std::vector<int32_t>{500, 303}));
        EXPECT_EQ(LinksOf(1), (std::vector<uint16_t>{1, 2}));
        EXPECT_EQ(list.GetAt(1)->turnCode, kTurnStraight);
    }
}

// A start on a node: 0 thousandths of a mile, then right onto Main. The start takes Main in, with its
// name and class; a start of 5 or more stays.
TEST_F(ManeuverMergingTest, AStartOfNoLengthStartsOnTheRoadAfterIt) {
    for (const int32_t start : {0, 5}) {
        SCOPED_TRACE(start);
        Build({{start, 8, 0, 0, u"", 0, {0}}, {300, 4, kTurnRight, 0x100 | kName, u"Main", 0, {1}}});
        list.MergeManeuvers(0);
        if (start > 0) {
            EXPECT_EQ(list.Count(), 2u);
            continue;
        }
        ASSERT_EQ(list.Count(), 1u);
        EXPECT_EQ(Names(), (std::vector<std::u16string>{u"Main"}));
        EXPECT_EQ(list.GetAt(0)->roadClass, 4);
        EXPECT_EQ(list.GetAt(0)->turnCode, 0);
        EXPECT_EQ(LinksOf(0), (std::vector<uint16_t>{0, 1}));
    }
}

// Route numbers 10001-10099 tell their compass direction by parity only in countries of region 4; a
// road numbered 10080 (even: east-west) that runs north is east there and north elsewhere.
TEST_F(ManeuverMergingTest, NumberParityGivesTheDirectionOnlyInRegionFour) {
    region::RegionTables* tables = GetRegionTables();
    ASSERT_NE(tables, nullptr);
    const std::string regions = regiontest::SmallRegions(), countries = regiontest::SmallCountries();
    tables->AddRegionData(regions.data(), regions.size());
    tables->AddCountryData(countries.data(), countries.size());
    tables->ComputeMembers();
    struct Case {
        int32_t country;
        uint8_t direction;
    } cases[] = {{224, 2}, {80, 1}}; // the United States (region 4), Germany (region 3)
    for (const Case& c : cases) {
        Build({{900, 2, 0, 0, u"A"}});
        Maneuver* m = list.GetAt(0);
        m->startPoint = RoutePoint{0, 0};
        m->endPoint = RoutePoint{100, 5000};
        m->routeNumber = 10080;
        m->country = c.country;
        m->direction = 0;
        list.DeriveDirections(0);
        EXPECT_EQ(m->direction, c.direction) << c.country;
    }
    tables->countries.ClearFrom(0);
    tables->regions.ClearFrom(0);
    tables->ComputeMembers();
}

TEST_F(ManeuverMergingTest, MissingTurnCodesComeFromTheShapeAroundTheJunction) {
    Build({{300, 4, 0, 0, u"A"}, {300, 4, 0, kName, u"B"}});
    list.GetAt(0)->endPrevious = RoutePoint{0, -100};
    list.GetAt(0)->endPoint = RoutePoint{0, 0};
    list.GetAt(1)->startNext = RoutePoint{100, 0}; // north, then east
    list.FillMissingTurnCodes(0);
    EXPECT_EQ(list.GetAt(0)->turnCode, 0);
    EXPECT_EQ(list.GetAt(1)->turnCode, kTurnRight);
    EXPECT_NE(list.GetAt(1)->turnText[0], 0);
}

} // namespace
