// The leg search over maps drawn as sketches and written by the map-set writer, read back through the
// real grid readers: the route it reads back, the levels it keeps and re-uses, the air leg, and the
// read-backs it repeats.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "dqorutil/CEventListener.h"
#include "dqorutil/CEventPayload.h"
#include "dqorutil/ProgressHandle.h"
#include "dqorutil/GeoMath.h"
#include "grid/GridModule.h"
#include "link/LinkShape.h"
#include "link/MapMatch.h"
#include "link/NearestLink.h"
#include "testsupport/mapsketch/InstalledMapSet.h"
#include "testsupport/mapsketch/MapSketch.h"
#include "tools/mapset/Lattice.h"
#include "tools/mapset/MapSetWriter.h"
#include "tools/mapset/OsmTags.h"
#include "tools/mapset/tests/OsmTagTable.h"
#include "trip/CTrip.h"
#include "trip/TripEvents.h"
#include "trip/TripGrid.h"
#include "trip/TripOptions.h"
#include "trip/TripStopReader.h"
#include "trip/route/RouteCostParams.h"
#include "trip/route/RouteLeg.h"
#include "trip/route/RouteRestrictions.h"
#include "trip/route/SearchLevel.h"
#include "InstalledGridOpener.h"
#include "PlainDijkstra.h"
#include "TripFixture.h"

using testsupport::MapSketch;

namespace {

// Counts the level phases (event 40 with (2, 0)): one per level prepared or searched.
class LevelPhases final : public CEventListener {
public:
    LevelPhases() : CEventListener(kIds, 1) { Subscribe(); }
    ~LevelPhases() override { Unsubscribe(); }
    int32_t OnEvent(uint32_t, CEventPayload* payload) override {
        if (payload && payload->kind == kPayloadCodeValue && static_cast<CodeValueEventPayload*>(payload)->code == 2)
            ++count;
        return 0;
    }
    int count = 0;

private:
    static constexpr uint32_t kIds[] = {kEventRoutePhase};
};

// A street of four blocks with a loop to the north.
const char* const kTown = R"(
    E-------F
    |       |
    A---B---C---D
)";
// 200 m cells, seven degrees east.
const testsupport::SketchOptions kScale = {.metresPerCell = 200, .origin = {7000000, 0}};

class LegMapTest : public routetest::InstalledSketchTest {
protected:
    ~LegMapTest() override {
        RouteLeg::SetSearchSteps(nullptr);
        Grid_SwapIndexes(nullptr);
        Grid_SwapDataMgr(nullptr);
    }

    void Install(MapSketch& sketch) {
        m_sketch = &sketch;
        WriteSketch(sketch);
        if (HasFatalFailure()) return;
        UseGridModule();
    }
    // The town drawn in the fixture's own sketch: High Street along the bottom, a local loop above.
    void InstallTown() {
        m_town = std::make_unique<MapSketch>(kTown, kScale);
        m_town->Way("ABCD", {{"class", "6"}, {"name", "High Street"}});
        m_town->Way("AEFC", {{"class", "8"}});
        Install(*m_town);
    }
    // The snaps and link queries read the installed grids through the Grid module.
    void UseGridModule() {
        Grid_SwapIndexes(&m_installed.Indexes());
        Grid_SwapDataMgr(&m_installed.Manager());
    }

    // A stop on the sketch link (named in its way's direction) at the share of its length from its
    // first point, right on the road.
    StopRecord StopOn(const std::string& link, double share) {
        StopRecord r;
        ResetStopRecord(&r);
        const GeoPoint a = m_sketch->Point(link.front());
        const GeoPoint b = m_sketch->Point(link.back());
        r.Longitude = a.x + int32_t((b.x - a.x) * share);
        r.Latitude = a.y + int32_t((b.y - a.y) * share);
        const std::vector<MapSetLinkRef> refs = m_set->Links(link);
        EXPECT_EQ(refs.size(), 1u) << link;
        if (refs.empty()) return r;
        r.Grid[0] = int32_t(refs[0].gridId);
        r.Link[0] = refs[0].link;
        r.Distance[0] = 0;
        const int32_t along = int32_t(share * 10000 + 0.5);
        r.Percent[0] = uint16_t(refs[0].reversed ? 10000 - along : along);
        r.Direction = 3;
        return r;
    }

    // The links of the leg's segments as sketch link names in driving order.
    std::vector<std::string> Names(const RouteLeg& leg, const std::vector<std::string>& candidates) {
        std::vector<std::string> out;
        for (uint32_t i = 0; i < leg.segments.Count(); ++i) {
            const RouteSegment& s = leg.segments[i];
            std::string found = "?";
            for (const std::string& name : candidates) {
                const std::vector<MapSetLinkRef> refs = m_set->Links(name);
                if (!refs.empty() && refs[0].gridId == s.gridId && refs[0].link == s.link) found = name;
            }
            out.push_back(found);
        }
        return out;
    }

    // How often the route across the ladder, from its upper street to its lower one, drives the
    // connector BE (-1 when no route was found).
    int ConnectorCrossings(CTrip& trip) {
        static const std::vector<std::string> kLadderLinks = {"AB", "BC", "DE", "EF", "AD", "CF", "BE"};
        const StopRecord upper = StopOn("AB", 0.9);
        const StopRecord lower = StopOn("DE", 0.9);
        RouteLeg across(&upper, &lower);
        if (across.Run(trip, nullptr, false, false) != 0) return -1;
        const std::vector<std::string> names = Names(across, kLadderLinks);
        return int(std::count(names.begin(), names.end(), "BE"));
    }

    // A stop a tenth of the way from one node of the installed sketch to the next, snapped as the trip
    // snaps it.
    StopRecord SnappedPast(char node, char next) {
        const GeoPoint a = m_sketch->Point(node), b = m_sketch->Point(next);
        StopRecord r;
        ResetStopRecord(&r);
        r.Longitude = a.x + (b.x - a.x) / 10;
        r.Latitude = a.y + (b.y - a.y) / 10;
        const NearestLinkSources sources{&m_installed.Indexes(), &m_installed.Manager(), nullptr};
        EXPECT_EQ(Trip_SnapStop(&r, NearestLink::kLevel0, sources), 1);
        return r;
    }

    // The shortest routes from a to b and back are no longer than the plain shortest way over level 0
    // (thousandths of a mile; one for the rounding of the pieces' positions). Answers whether one of
    // them searched the levels above.
    bool ExpectPlainShortestBothWays(const StopRecord& a, const StopRecord& b, const char* why) {
        const routetest::PlainDijkstra plain(routetest::PlainDijkstra::Level0Grids(m_installed.Indexes()),
                                             Open);
        bool climbed = false;
        for (const bool back : {false, true}) {
            SCOPED_TRACE(back ? "back" : "there");
            CTrip trip(0);
            trip.SetOption(TripOption::kRouteType, int32_t(TripRouteType::kShortest));
            trip.AppendStop(back ? b : a);
            trip.AppendStop(back ? a : b);
            EXPECT_EQ(trip.RunRoute(nullptr, false, false), 0);
            const RouteLeg* leg = trip.GetLeg(0);
            if (leg == nullptr) {
                ADD_FAILURE() << "no leg";
                continue;
            }
            climbed = climbed || leg->searchLevels.Count() > 1;
            const double reference = back ? plain.Shortest(b, a) : plain.Shortest(a, b);
            EXPECT_GT(reference, 0);
            EXPECT_LE(leg->distance, reference + 1) << why << "; " << leg->searchLevels.Count() << " levels";
        }
        return climbed;
    }

    std::unique_ptr<MapSketch> m_town;
    MapSketch* m_sketch = nullptr;
};

const std::vector<std::string> kTownLinks = {"AB", "BC", "CD", "AE", "EF", "FC"};

TEST_F(LegMapTest, ALegIsReadBackInDrivingOrderFromStartToEnd) {
    InstallTown();
    CTrip trip(0);
    const StopRecord start = StopOn("AB", 0.5);
    const StopRecord end = StopOn("CD", 0.5);
    RouteLeg leg(&start, &end);
    ASSERT_EQ(leg.Run(trip, nullptr, false, false), 0);
    EXPECT_EQ(Names(leg, kTownLinks), (std::vector<std::string>{"AB", "BC", "CD"}));
    ASSERT_EQ(leg.segments.Count(), 3u);
    EXPECT_EQ(leg.segments[0].entryPosition, 5000);
    EXPECT_EQ(leg.segments[2].exitPosition, 5000);
    // Half a block, a block, half a block of 800 m each: 1600 m, in thousandths of a mile.
    EXPECT_NEAR(leg.distance, 1600 / 1.609344, 15);
    EXPECT_GT(leg.time, 0);
    EXPECT_EQ(leg.rootLongitude, end.Longitude);
    EXPECT_GE(leg.searchLevels.Count(), 1u);
}

TEST_F(LegMapTest, AnUnmovedRootWithAWholeLevelMaskSearchesNothing) {
    InstallTown();
    CTrip trip(0);
    trip.CostParams()->SetWholeLevelMask(0x40000000);
    const StopRecord start = StopOn("AB", 0.25);
    const StopRecord end = StopOn("CD", 0.25);
    RouteLeg leg(&start, &end);
    LevelPhases phases;
    ASSERT_EQ(leg.Run(trip, nullptr, false, false), 0);
    EXPECT_GT(phases.count, 0);
    const std::vector<std::string> first = Names(leg, kTownLinks);
    const int32_t distance = leg.distance;

    phases.count = 0;
    ASSERT_EQ(leg.Run(trip, nullptr, false, false), 0);
    EXPECT_EQ(phases.count, 0);
    EXPECT_EQ(Names(leg, kTownLinks), first);
    EXPECT_EQ(leg.distance, distance);

    // A moved destination searches the kept plan again, from the new destination only.
    const StopRecord moved = StopOn("CD", 0.75);
    StopRecord_Copy(&leg.endStop, &moved);
    ASSERT_EQ(leg.Run(trip, nullptr, false, false), 0);
    EXPECT_GT(phases.count, 0);
    ASSERT_EQ(leg.segments.Count(), 3u);
    EXPECT_EQ(leg.segments[2].exitPosition, 7500);
}

int g_readBacks = 0;
int32_t AlwaysReadAgain(RouteLeg&, CTrip&, ProgressHandle*, const StopRecord&, bool) {
    ++g_readBacks;
    return RouteLeg::kRunReadAgain;
}

TEST_F(LegMapTest, AReadBackThatKeepsAskingForASearchIsRepeatedTenTimes) {
    InstallTown();
    static const RouteLeg::SearchSteps steps = {nullptr, nullptr, AlwaysReadAgain};
    RouteLeg::SetSearchSteps(&steps);
    g_readBacks = 0;
    CTrip trip(0);
    const StopRecord start = StopOn("AB", 0.5);
    const StopRecord end = StopOn("CD", 0.5);
    RouteLeg leg(&start, &end);
    EXPECT_EQ(leg.Run(trip, nullptr, false, false), RouteLeg::kRunReadAgain);
    EXPECT_EQ(g_readBacks, 11);
    EXPECT_EQ(leg.retryFlag, 0);
}

TEST_F(LegMapTest, StopsNearerThanTheirSnapDistancesMakeAnAirLeg) {
    InstallTown();
    CTrip trip(0);
    StopRecord start = StopOn("AB", 0.5);
    StopRecord end = StopOn("AB", 0.52);
    start.Distance[0] = 300; // thousandths of a mile off the road
    end.Distance[0] = 300;
    RouteLeg leg(&start, &end);
    ASSERT_EQ(leg.Run(trip, nullptr, false, false), 0);
    EXPECT_EQ(leg.segments.Count(), 0u);
    EXPECT_EQ(leg.searchLevels.Count(), 0u);
    EXPECT_EQ(leg.time, RouteLeg::kNoRoute);
    EXPECT_GT(leg.distance, 0);
}

TEST_F(LegMapTest, ALegRaisedPastTheTopIsRefusedWithItsSegmentsCleared) {
    InstallTown();
    CTrip trip(0);
    const StopRecord start = StopOn("AB", 0.5);
    const StopRecord end = StopOn("CD", 0.5);
    RouteLeg leg(&start, &end);
    ASSERT_EQ(leg.Run(trip, nullptr, false, false), 0);
    const int32_t distance = leg.distance;
    leg.lowestLevel = RouteLeg::kTopLevel;
    EXPECT_EQ(leg.Run(trip, nullptr, true, false), RouteLeg::kRunNotPossible);
    EXPECT_EQ(leg.segments.Count(), 0u);
    EXPECT_EQ(leg.distance, distance);
}

TEST_F(LegMapTest, ANewStartOnTheRouteIsReadFromTheKeptLevels) {
    InstallTown();
    CTrip trip(0);
    const StopRecord start = StopOn("AB", 0.25);
    const StopRecord end = StopOn("CD", 0.5);
    RouteLeg leg(&start, &end);
    ASSERT_EQ(leg.Run(trip, nullptr, false, false), 0);
    const int32_t before = leg.distance;

    // The vehicle has driven on along the route.
    const StopRecord moved = StopOn("AB", 0.75);
    StopRecord_Copy(&leg.startStop, &moved);
    LevelPhases phases;
    ASSERT_EQ(leg.ReuseSearchTree(trip), 0);
    EXPECT_EQ(phases.count, 0);
    EXPECT_EQ(Names(leg, kTownLinks), (std::vector<std::string>{"AB", "BC", "CD"}));
    EXPECT_EQ(leg.segments[0].entryPosition, 7500);
    EXPECT_LT(leg.distance, before);

    // A moved destination cannot be served from levels rooted at the old one.
    const StopRecord otherEnd = StopOn("EF", 0.5);
    StopRecord_Copy(&leg.endStop, &otherEnd);
    EXPECT_EQ(leg.ReuseSearchTree(trip), RouteLeg::kRunNoSeeds);
}

TEST_F(LegMapTest, AOneWayStreetIsDrivenOnlyItsWay) {
    //   A---B---C    BC one way towards C: from C to A the route goes round by D.
    //   |       |
    //   E---D---+
    MapSketch sketch(R"(
        A---B---C
        |       |
        E-------D
    )", kScale);
    sketch.Way("AB", {{"class", "6"}});
    sketch.Way("BC", {{"class", "6"}, {"oneway", "yes"}});
    sketch.Way("CD", {{"class", "8"}});
    sketch.Way("DE", {{"class", "8"}});
    sketch.Way("EA", {{"class", "8"}});
    Install(sketch);
    CTrip trip(0);
    const StopRecord atC = StopOn("CD", 0.1);
    const StopRecord atA = StopOn("AB", 0.1);
    RouteLeg back(&atC, &atA);
    ASSERT_EQ(back.Run(trip, nullptr, false, false), 0);
    EXPECT_EQ(Names(back, {"AB", "BC", "CD", "DE", "EA"}), (std::vector<std::string>{"CD", "DE", "EA", "AB"}));
    RouteLeg along(&atA, &atC);
    ASSERT_EQ(along.Run(trip, nullptr, false, false), 0);
    EXPECT_EQ(Names(along, {"AB", "BC", "CD", "DE", "EA"}), (std::vector<std::string>{"AB", "BC", "CD"}));
}

// Long legs over the writer's lattice climb the road hierarchy: their plans hold upper levels, and the
// route read back through them (level-0 links at its ends, the upper levels' own links between) is a
// chain of links, each beginning where the one before ends.
TEST_F(LegMapTest, LongLegsClimbTheHierarchyAndComeDownAsConnectedLinks) {
    RoadNetwork network;
    LatticeOptions lattice;
    lattice.links = 40000;
    ASSERT_EQ(MakeLattice(lattice, &network), 0);
    MapSetBuild build;
    ASSERT_EQ(BuildMapSetGrids(network, MapSetBuildOptions{}, &build), MapSetBuildResult::kOk);
    ASSERT_EQ(m_installed.Install(build.grids), MapSetResult::kOk);
    Trip_SetGridOpener(Open);
    UseGridModule();

    int32_t minX = INT32_MAX, minY = INT32_MAX, maxX = INT32_MIN, maxY = INT32_MIN;
    for (uint32_t n = 0; n < network.NodeCount(); ++n) {
        minX = std::min(minX, network.Node(n).x);
        maxX = std::max(maxX, network.Node(n).x);
        minY = std::min(minY, network.Node(n).y);
        maxY = std::max(maxY, network.Node(n).y);
    }
    const NearestLinkSources sources{&m_installed.Indexes(), &m_installed.Manager(), nullptr};
    auto snap = [&](int32_t x, int32_t y, StopRecord* r) {
        ResetStopRecord(r);
        r->Longitude = x;
        r->Latitude = y;
        return Link_GetNearestGridAndLinkDefault(*r, NearestLink::kLevel0, false, 0, false, sources) ==
               NearestLink::kFound;
    };
    // Corner to corner and across, well over the distance that takes a plan up a level.
    const int32_t dx = (maxX - minX) / 20, dy = (maxY - minY) / 20;
    const std::vector<std::array<int32_t, 4>> legs = {{minX + dx, minY + dy, maxX - dx, maxY - dy},
                                                      {maxX - dx, minY + dy, minX + dx, maxY - dy},
                                                      {minX + dx, (minY + maxY) / 2, maxX - dx, (minY + maxY) / 2}};
    CDynArray<GeoPoint> points;
    for (size_t k = 0; k < legs.size(); ++k) {
        StopRecord a, b;
        ASSERT_TRUE(snap(legs[k][0], legs[k][1], &a));
        ASSERT_TRUE(snap(legs[k][2], legs[k][3], &b));
        CTrip trip(1);
        trip.AppendStop(a);
        trip.AppendStop(b);
        ASSERT_EQ(trip.RunRoute(nullptr, false, false), 0) << "leg " << k;
        const RouteLeg* leg = trip.GetLeg(0);
        EXPECT_GT(leg->searchLevels.Count(), 1u) << "leg " << k << " climbs";
        ASSERT_GT(leg->segments.Count(), 1u);
        GeoPoint previousExit{0, 0};
        for (uint32_t i = 0; i < leg->segments.Count(); ++i) {
            const RouteSegment& s = leg->segments[i];
            ASSERT_GT(Link_GetPolyline(s.gridId, s.link, points), 0);
            const GeoPoint entry = s.forward ? points[0] : points[points.Count() - 1];
            const GeoPoint exit = s.forward ? points[points.Count() - 1] : points[0];
            if (i > 0) {
                ASSERT_TRUE(entry.x == previousExit.x && entry.y == previousExit.y)
                    << "leg " << k << ": segment " << i << " does not begin where segment " << i - 1 << " ends";
            }
            previousExit = exit;
        }
        // No shorter than the straight line between the stops.
        EXPECT_GE(leg->distance, int32_t(GeoDistance(a.Longitude, a.Latitude, b.Longitude, b.Latitude,
                                                     kGeoUnitMiles) * 1000));
    }
}

// A main road S..4 (class 3, on levels 0 to 2) bends north round AB by C and D, and the cheap local
// road AB (class 8, on level 0 alone) cuts the bend: 1.5 km against 2.0 km (250 m cells). The shortest
// routes from S to points ever farther along the main road, and back, all take AB: the short ones stay
// on level 0, the long ones climb, and the search must hand the cost at B (inside one core link of the
// level above) over between the levels undiminished, as the plain shortest way over level 0 says. The
// bend lies 1.5 km from S, and 20 km, in the middle of the longest legs.
TEST_F(LegMapTest, ACheapRoadOnlyTheLowerLevelHoldsIsKeptAcrossTheHandOver) {
    for (const int approachCells : {6, 80}) {
        SCOPED_TRACE(approachCells);
        const std::string pad(8 + approachCells + 1, ' ');
        const std::string drawing = "\n" + pad + "C-----D\n" + pad + "|     |\n        S" +
                                    std::string(approachCells, '-') +
                                    "A-----B-----1-----2-----------3-----------------------4\n";
        MapSketch sketch(drawing, {.metresPerCell = 250, .origin = {7000000, 45000000}});
        sketch.Way("SA", {{"class", "3"}, {"name", "Main Road"}});
        sketch.Way("ACDB", {{"class", "3"}, {"name", "Main Road"}});
        sketch.Way("B1234", {{"class", "3"}, {"name", "Main Road"}});
        sketch.Way("AB", {{"class", "8"}, {"name", "Short Cut"}});
        Install(sketch);
        if (HasFatalFailure()) return;
        const StopRecord start = SnappedPast('S', 'A');
        bool climbed = false;
        for (const auto& [node, next] : {std::pair{'1', '2'}, {'2', '3'}, {'3', '4'}, {'4', '3'}}) {
            SCOPED_TRACE(std::string("to ") + node);
            climbed = ExpectPlainShortestBothWays(start, SnappedPast(node, next),
                                                  "the bend is 311 thousandths of a mile longer") ||
                      climbed;
        }
        EXPECT_TRUE(climbed) << "the long legs search the levels above";
    }
}

// A motorway S..C (class 1, drawn as one two-way road) and, near its far end, a local road L..E below
// it, reached by the ramps AL and BE (250 m cells). The stop T lies on the local road 500 m from E: the
// shortest way from S leaves the motorway early, at A, and drives the local road to T, 1 km shorter
// than staying on to B and coming back from E. The longer legs climb the levels and come down again
// near T, where the early exit must still count; the local road is 2 to 8 km, the approach 5 to 30 km.
TEST_F(LegMapTest, AnEarlyExitNearTheEndIsKeptAcrossTheHandOver) {
    for (const int approachCells : {20, 60, 120}) {
        for (const int localCells : {8, 16, 32}) {
            SCOPED_TRACE("approach " + std::to_string(approachCells) + ", local " + std::to_string(localCells));
            const int motorwayCells = localCells + 2; // A to B, as L to E
            const std::string pad(8 + approachCells, ' ');
            const std::string drawing = "\n        S" + std::string(approachCells - 1, '-') + "A" +
                                        std::string(motorwayCells - 1, '-') + "B-----C\n" + pad + "|" +
                                        std::string(motorwayCells - 1, ' ') + "|\n" + pad + "L" +
                                        std::string(localCells - 1, '-') + "T-E\n";
            MapSketch sketch(drawing, {.metresPerCell = 250, .origin = {7000000, 45000000}});
            sketch.Way("SABC", {{"class", "1"}, {"name", "Motorway"}});
            sketch.Way("AL", {{"class", "7"}});
            sketch.Way("BE", {{"class", "7"}});
            sketch.Way("LTE", {{"class", "8"}, {"name", "Local Road"}});
            Install(sketch);
            if (HasFatalFailure()) return;
            const bool climbed =
                ExpectPlainShortestBothWays(SnappedPast('S', 'A'), SnappedPast('T', 'L'), "staying on to B is longer");
            if (approachCells >= 60) EXPECT_TRUE(climbed) << "the long legs search the levels above";
        }
    }
}

// A corner where a side road leaves a street 10 m from a stop on the street, 25 m cells.
const char* const kCorner = R"(
        D
        |
    A---B---C
)";
const testsupport::SketchOptions kCloseScale = {.metresPerCell = 25, .origin = {7000000, 0}};

// A stop on AB 10 m from B also has the side road BD as a candidate 6 thousandths of a mile away,
// which would spare the route the left turn at B. The stop starts (or ends) on the street it lies on
// while that street is reached; only when it leads nowhere (AB one way into the dead end at A, or
// only out of it) does the route take the farther road.
TEST_F(LegMapTest, AStopJoinsTheRoadItLiesOnWhileThatRoadIsReached) {
    struct Case {
        const char* oneway; // of AB
        bool startOnStreet; // the stop on AB is the start (else the end)
        const char* expected;
        const char* what;
    } cases[] = {
        {"no", true, "AB", "a two-way street: the left turn is no reason to start elsewhere"},
        {"no", false, "AB", "and the same for a destination"},
        {"-1", true, "BD", "AB leads only into the dead end at A"},
        {"yes", false, "BD", "AB is reached only from the dead end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MapSketch corner(kCorner, kCloseScale);
        corner.Way("AB", {{"class", "8"}, {"oneway", c.oneway}});
        corner.Way("BC", {{"class", "8"}});
        corner.Way("BD", {{"class", "8"}});
        Install(corner);
        if (HasFatalFailure()) return;
        StopRecord street = StopOn("AB", 0.9);
        street.Distance[0] = 1;
        const StopRecord side = StopOn("BD", 0.0);
        street.Grid[1] = side.Grid[0];
        street.Link[1] = side.Link[0];
        street.Percent[1] = side.Percent[0];
        street.Distance[1] = 6;
        const StopRecord other = StopOn("BD", 0.6);
        CTrip trip(0);
        RouteLeg leg(c.startOnStreet ? &street : &other, c.startOnStreet ? &other : &street);
        ASSERT_EQ(leg.Run(trip, nullptr, false, false), 0);
        const std::vector<std::string> names = Names(leg, {"AB", "BC", "BD"});
        ASSERT_FALSE(names.empty());
        EXPECT_EQ(c.startOnStreet ? names.front() : names.back(), c.expected);
    }
}

// Two streets joined at both ends and by a road open only to reach a place on it (its Link Routing
// row without the car bit, as the importer stores access=destination), 25 m cells.
constexpr uint16_t kCarAccess = 0x0001;
const char* const kLadder = R"(
    A---B---C
    |   |   |
    D---E---F
)";

TEST_F(LegMapTest, AClosedConnectorIsNeverCrossedButARouteToItEndsOnIt) {
    MapSketch ladder(kLadder, kCloseScale);
    ladder.Way("ABC", {{"class", "8"}, {"name", "Upper"}});
    ladder.Way("DEF", {{"class", "8"}, {"name", "Lower"}});
    ladder.Way("AD", {{"class", "8"}});
    ladder.Way("CF", {{"class", "8"}});
    ladder.Way("BE", {{"class", "8"}, {"access", std::to_string(kRoadAccessAll & ~kCarAccess)}});
    Install(ladder);
    const std::vector<std::string> links = {"AB", "BC", "DE", "EF", "AD", "CF", "BE"};
    for (const int32_t routeType : {int32_t(TripRouteType::kQuickest), int32_t(TripRouteType::kShortest)}) {
        SCOPED_TRACE(routeType);
        CTrip trip(0);
        trip.SetOption(TripOption::kRouteType, routeType);
        EXPECT_EQ(ConnectorCrossings(trip), 0);
        const StopRecord upper = StopOn("AB", 0.9);

        // Snapped as the program snaps it: the connector first, the open streets 25 m away after it.
        StopRecord onConnector;
        ResetStopRecord(&onConnector);
        onConnector.Longitude = (ladder.Point('B').x + ladder.Point('E').x) / 2;
        onConnector.Latitude = (ladder.Point('B').y + ladder.Point('E').y) / 2;
        const NearestLinkSources sources{&m_installed.Indexes(), &m_installed.Manager(), nullptr};
        ASSERT_EQ(
            Link_GetNearestGridAndLinkDefault(onConnector, NearestLink::kLevel0, false, 0, false, sources),
            NearestLink::kFound);
        ASSERT_NE(onConnector.Grid[1], -1) << "an open street is a candidate too";
        RouteLeg to(&upper, &onConnector);
        ASSERT_EQ(to.Run(trip, nullptr, false, false), 0);
        EXPECT_EQ(Names(to, links).back(), "BE");
    }
    // A van, a carpool and a taxi are cars to the connector as well.
    for (const int32_t vehicle : {RouteVehicle::kVan, RouteVehicle::kCarpool, RouteVehicle::kTaxi}) {
        SCOPED_TRACE(vehicle);
        CTrip trip(0);
        trip.SetOption(TripOption::kVehicleType, vehicle);
        EXPECT_EQ(ConnectorCrossings(trip), 0);
    }
}

// A road closed to cars, A to B by P and Q, where the closed spurs PX and QY cut it into three links,
// and a stop on its long link QB 110 m from Q (50 m cells). Its short way out is west, 510 m of the
// closed road to A, then 1800 m round by C and D; its long way out east, 990 m of it to B, then 300 m.
// A route that starts there, or ends there, drives the least of the closed road and takes the short
// way out, for the longer drive after it: a fixed price a closed link took the one link to B.
TEST_F(LegMapTest, AStopOnAClosedRoadLeavesItByItsShortestStretch) {
    MapSketch sketch(R"(
        X   Y
        |   |
    A---P---Q---------------------B
    |                             |
    C-----------------------------D---T
)",
                     {.metresPerCell = 50, .origin = {7000000, 0}});
    const std::string closed = std::to_string(kRoadAccessAll & ~kCarAccess);
    sketch.Way("APQB", {{"class", "8"}, {"access", closed}});
    sketch.Way("PX", {{"class", "8"}, {"access", closed}});
    sketch.Way("QY", {{"class", "8"}, {"access", closed}});
    sketch.Way("ACDB", {{"class", "8"}});
    sketch.Way("DT", {{"class", "8"}});
    Install(sketch);
    if (HasFatalFailure()) return;
    const std::vector<std::string> links = {"AP", "PQ", "QB", "PX", "QY", "AC", "CD", "DB", "DT"};
    const StopRecord onClosed = StopOn("QB", 0.1);
    const StopRecord t = StopOn("DT", 1.0);
    for (const int32_t routeType : {int32_t(TripRouteType::kQuickest), int32_t(TripRouteType::kShortest)}) {
        for (const bool starts : {true, false}) {
            SCOPED_TRACE(std::to_string(routeType) + (starts ? ", from the closed road" : ", to it"));
            CTrip trip(0);
            trip.SetOption(TripOption::kRouteType, routeType);
            RouteLeg leg(starts ? &onClosed : &t, starts ? &t : &onClosed);
            ASSERT_EQ(leg.Run(trip, nullptr, false, false), 0);
            std::vector<std::string> expected = {"QB", "PQ", "AP", "AC", "CD", "DT"};
            if (!starts) std::reverse(expected.begin(), expected.end());
            EXPECT_EQ(Names(leg, links), expected);
        }
    }
}

// The ladder's connector BE tagged as in the map data and read by the importer: a bus drives a road
// open to buses alone and keeps out of one closed to it, a car keeps out of both.
TEST_F(LegMapTest, ABusDrivesABusOnlyRoadThatACarDoesNot) {
    using mapsettest::Tags;
    const struct {
        Tags tags;
        bool busCrosses;
        const char* what;
    } cases[] = {
        {Tags({{"access", "no"}, {"bus", "yes"}}), true, "a bus lane"},
        {Tags({{"access", "no"}, {"psv", "yes"}}), true, "a road for public service vehicles"},
        {Tags({{"access", "psv"}}), true, "the same said with access"},
        {Tags({{"access", "no"}}), false, "closed to all"},
        {Tags({{"access", "destination"}}), false, "open only to reach a place on it"},
        {Tags({{"motor_vehicle", "no"}}), false, "closed to motor vehicles"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MapSketch ladder(kLadder, kCloseScale);
        ladder.Way("ABC", {{"class", "8"}});
        ladder.Way("DEF", {{"class", "8"}});
        ladder.Way("AD", {{"class", "8"}});
        ladder.Way("CF", {{"class", "8"}});
        ladder.Way("BE", {{"class", "8"}, {"access", std::to_string(ReadOsmAccess(c.tags))}});
        Install(ladder);
        if (HasFatalFailure()) return;
        for (const int32_t vehicle : {RouteVehicle::kBus, RouteVehicle::kAuto}) {
            SCOPED_TRACE(vehicle);
            CTrip trip(0);
            trip.SetOption(TripOption::kVehicleType, vehicle);
            const int crossings = ConnectorCrossings(trip);
            ASSERT_GE(crossings, 0);
            EXPECT_EQ(crossings > 0, vehicle == RouteVehicle::kBus && c.busCrosses);
        }
    }
}

// A one-way ramp RJ joins a two-way street WJE; the street's other way round to W is the loop E, T, S
// (25 m cells).
// Leaving the ramp for W is a sharp right of about 143 degrees where the ramp comes down steeply, and a
// turn back of about 173 degrees where it runs beside the street: the first is an ordinary move priced
// as a sharp turn, the second turns back onto the street's other side and keeps the loop.
TEST_F(LegMapTest, ASharpTurnOffARampIsTakenButNotATurnBack) {
    struct Case {
        const char* drawing;
        std::vector<std::string> expected;
        const char* what;
    } cases[] = {
        {R"(
            R
            .
            .
            W---J---E
            |       |
            S-------T
        )",
         {"RJ", "WJ"},
         "a sharp right off the ramp"},
        {R"(
            R
            W-------J---E
            |           |
            S-----------T
        )",
         {"RJ", "JE", "ET", "ST", "WS", "WJ"},
         "a turn back beside the ramp"},
    };
    const std::vector<std::string> links = {"RJ", "WJ", "JE", "ET", "ST", "WS"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MapSketch sketch(c.drawing, kCloseScale);
        sketch.Way("RJ", {{"class", "7"}, {"form", "ramp"}, {"oneway", "yes"}});
        sketch.Way("WJE", {{"class", "3"}, {"name", "Avenue"}});
        sketch.Way("ETSW", {{"class", "8"}});
        Install(sketch);
        if (HasFatalFailure()) return;
        for (const int32_t routeType :
             {int32_t(TripRouteType::kQuickest), int32_t(TripRouteType::kShortest)}) {
            SCOPED_TRACE(routeType);
            CTrip trip(0);
            trip.SetOption(TripOption::kRouteType, routeType);
            const StopRecord onRamp = StopOn("RJ", 0.2);
            const StopRecord west = StopOn("WJ", 0.3);
            RouteLeg leg(&onRamp, &west);
            ASSERT_EQ(leg.Run(trip, nullptr, false, false), 0);
            EXPECT_EQ(Names(leg, links), c.expected);
        }
    }
}

// From X to Y the secondary road AD is 1200 m at its 30 mph, the primary road round by P and Q 1400 m at
// its 45 mph (100 m cells): the quickest route is the one whose time the route itself gives as the
// lesser, the primary road, and the shortest the secondary road.
TEST_F(LegMapTest, TheQuickestRouteIsTheOneItsOwnTimeSaysIsQuickest) {
    MapSketch sketch(R"(
            P-----------Q
            |           |
        X---A-----------D---Y
    )",
                     {.metresPerCell = 100, .origin = {7000000, 0}});
    sketch.Way("XA", {{"class", "4"}});
    sketch.Way("AD", {{"class", "4"}});
    sketch.Way("DY", {{"class", "4"}});
    sketch.Way("APQD", {{"class", "3"}});
    Install(sketch);
    const std::vector<std::string> links = {"XA", "AD", "DY", "AP", "PQ", "QD"};
    int32_t times[2] = {};
    const struct {
        uint32_t routeType;
        std::vector<std::string> expected;
    } cases[] = {
        {TripRouteType::kQuickest, {"XA", "AP", "PQ", "QD", "DY"}},
        {TripRouteType::kShortest, {"XA", "AD", "DY"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.routeType);
        CTrip trip(0);
        trip.SetOption(TripOption::kRouteType, int32_t(c.routeType));
        const StopRecord x = StopOn("XA", 0.5);
        const StopRecord y = StopOn("DY", 0.5);
        RouteLeg leg(&x, &y);
        ASSERT_EQ(leg.Run(trip, nullptr, false, false), 0);
        leg.ComputeTotals(trip);
        EXPECT_EQ(Names(leg, links), c.expected);
        times[c.routeType == TripRouteType::kQuickest ? 0 : 1] = leg.time;
    }
    EXPECT_LT(times[0], times[1]);
}

// A slip road XR leaves a one-way motorway AXB for a street RU (25 m cells). A point 8 m beside the
// ramp's middle lies some 40 m from the motorway and from the street: the trip's own snapping puts it
// on the ramp, and the route from it drives the ramp's continuation. With ramps left out (the address
// snapping's rule) it went to the motorway, from which no route reaches the street but the way round.
TEST_F(LegMapTest, ATripStopBesideARampIsOnTheRampAndDrivesItsContinuation) {
    MapSketch sketch(R"(
        A-------X-------B
                 .
                  .
                   .
                    R-------U
    )",
                     kCloseScale);
    sketch.Way("AXB", {{"class", "1"}, {"oneway", "yes"}});
    sketch.Way("XR", {{"class", "7"}, {"form", "ramp"}, {"oneway", "yes"}});
    sketch.Way("RU", {{"class", "6"}});
    Install(sketch);
    if (HasFatalFailure()) return;
    const GeoPoint x = sketch.Point('X'), r = sketch.Point('R');
    // Off the ramp's middle to the south-west, away from the motorway.
    const double metresPerMicroDegree = 0.111;
    const double dx = r.x - x.x, dy = r.y - x.y, length = std::hypot(dx, dy);
    StopRecord byRamp;
    ResetStopRecord(&byRamp);
    byRamp.Longitude = (x.x + r.x) / 2 + int32_t(-dy / length * 8 / metresPerMicroDegree);
    byRamp.Latitude = (x.y + r.y) / 2 + int32_t(dx / length * 8 / metresPerMicroDegree);
    const NearestLinkSources sources{&m_installed.Indexes(), &m_installed.Manager(), nullptr};
    StopRecord addressSnap = byRamp;
    ASSERT_EQ(Link_GetNearestGridAndLinkDefault(addressSnap, NearestLink::kLevel0, false, 0, false, sources),
              NearestLink::kFound);
    const std::vector<std::string> links = {"AX", "XB", "XR", "RU"};
    ASSERT_EQ(Trip_SnapStop(&byRamp, NearestLink::kLevel0, sources), 1);
    const StopRecord onRamp = StopOn("XR", 0.5);
    EXPECT_EQ(byRamp.Grid[0], onRamp.Grid[0]);
    EXPECT_EQ(byRamp.Link[0], onRamp.Link[0]);
    EXPECT_FALSE(addressSnap.Grid[0] == onRamp.Grid[0] && addressSnap.Link[0] == onRamp.Link[0]);

    CTrip trip(0);
    const StopRecord street = StopOn("RU", 0.5);
    RouteLeg leg(&byRamp, &street);
    ASSERT_EQ(leg.Run(trip, nullptr, false, false), 0);
    EXPECT_EQ(Names(leg, links), (std::vector<std::string>{"XR", "RU"}));
}

// A dual road: the north carriageway BA runs west, the south one CD east, joined at both ends; the
// street AW goes on west (25 m cells). A vehicle 10 m north of the south carriageway and 15 m from the
// north one starts on the carriageway its heading fits, as guidance sets a route's start from the
// matched position (its link, place and direction); a point without a heading is on the nearer one and
// drives it its own way.
TEST_F(LegMapTest, AStartWithAHeadingIsOnTheCarriagewayItsDirectionFits) {
    MapSketch sketch(R"(
        W----A--------------B----E
             |              |
             C--------------D
    )",
                     kCloseScale);
    sketch.Way("BA", {{"class", "3"}, {"oneway", "yes"}, {"name", "Dual Road"}});
    sketch.Way("CD", {{"class", "3"}, {"oneway", "yes"}, {"name", "Dual Road"}});
    sketch.Way("AC", {{"class", "6"}});
    sketch.Way("BD", {{"class", "6"}});
    sketch.Way("WA", {{"class", "6"}});
    sketch.Way("BE", {{"class", "6"}});
    Install(sketch);
    if (HasFatalFailure()) return;
    const std::vector<std::string> links = {"BA", "CD", "AC", "BD", "WA", "BE"};
    const GeoPoint c = sketch.Point('C'), d = sketch.Point('D');
    const double metresPerMicroDegree = 0.111;
    const int32_t x = (c.x + d.x) / 2, y = c.y + int32_t(10 / metresPerMicroDegree);
    const NearestLinkSources sources{&m_installed.Indexes(), &m_installed.Manager(), nullptr};
    const StopRecord west = StopOn("WA", 0.5);
    const struct {
        double heading; // compass degrees; below 0: none
        const char* first;
        const char* what;
    } cases[] = {
        {270.0, "BA", "heading west: the farther carriageway, driven on to the street"},
        {90.0, "CD", "heading east: the nearer one, round by the far end"},
        {-1.0, "CD", "no heading: the nearer one, its own way"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        StopRecord start;
        ResetStopRecord(&start);
        start.Longitude = x;
        start.Latitude = y;
        if (k.heading >= 0) {
            GeoPoint matched{};
            uint32_t grid = 0;
            uint16_t link = 0, percent = 0;
            uint8_t direction = 0;
            ASSERT_GT(Link_MatchPosition(x, y, k.heading, 50.0, &matched, &grid, &link, &percent, &direction,
                                         0, false, sources),
                      0.0f);
            start.Grid[0] = int32_t(grid);
            start.Link[0] = link;
            start.Percent[0] = percent;
            start.Distance[0] = 0;
            start.Direction = int8_t(direction);
        } else {
            ASSERT_EQ(Trip_SnapStop(&start, NearestLink::kLevel0, sources), 1);
        }
        CTrip trip(0);
        RouteLeg leg(&start, &west);
        ASSERT_EQ(leg.Run(trip, nullptr, false, false), 0);
        const std::vector<std::string> names = Names(leg, links);
        ASSERT_FALSE(names.empty());
        EXPECT_EQ(names.front(), k.first);
        EXPECT_EQ(names.back(), "WA");
        if (std::string(k.first) == "BA") EXPECT_EQ(names.size(), 2u);
    }
}

// A close behind a gate (a road open only to reach a place on it) off a main street, 25 m cells.
const char* const kClose = R"(
    A---B---C
        |   |
        D---E
        |   |
        F---G
)";

// Every route into or out of the close crosses the gate, whichever stop the search starts from, so
// the leg is walled in; a second, open way in, both stops inside, or a stop on the gate itself leave
// routes that need not cross it.
TEST_F(LegMapTest, ALegIsWalledInOnlyWhenEveryRouteMustCrossThePenalisedStretch) {
    struct Case {
        const char* name;
        bool openBackRoad;
        const char* start;
        const char* end;
        bool walled;
    } cases[] = {
        {"into the close", false, "AB", "FG", true},
        {"out of the close", false, "FG", "AB", true},
        {"a second way in", true, "AB", "FG", false},
        {"both stops inside", false, "DE", "FG", false},
        {"a stop on the gate", false, "AB", "BD", false},
    };
    // The verdict reads the graphs a search leaves, which the trip manager keeps.
    const triptest::TripModuleHeld held;
    ASSERT_NE(Trip_GetManager(), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MapSketch close(kClose, kCloseScale);
        close.Way("ABC", {{"class", "8"}});
        close.Way("BD", {{"class", "8"}, {"access", std::to_string(kRoadAccessAll & ~kCarAccess)}});
        close.Way("DEGFD", {{"class", "8"}});
        if (c.openBackRoad) close.Way("CE", {{"class", "8"}});
        else close.Way("CE", {{"class", "8"}, {"access", std::to_string(kRoadAccessAll & ~kCarAccess)}});
        Install(close);
        if (HasFatalFailure()) return;
        CTrip trip(0);
        const StopRecord start = StopOn(c.start, 0.5);
        const StopRecord end = StopOn(c.end, 0.5);
        RouteLeg leg(&start, &end);
        ASSERT_EQ(leg.Run(trip, nullptr, false, false), RouteLeg::kRunDone);
        if (c.walled) EXPECT_TRUE(leg.ReentersPenalised());
        EXPECT_EQ(leg.PenalisedStretchUnavoidable(trip), c.walled);
    }
}

int32_t AnswerCancelled(int32_t code, int32_t, const char16_t*) {
    return code == kProgressAskCancelled ? 1 : 0;
}

TEST_F(LegMapTest, ACancelledCalculationLeavesTheTripNotRoutedAndItsLegsEmpty) {
    InstallTown();
    CTrip trip(1);
    trip.AppendStop(StopOn("AB", 0.5));
    trip.AppendStop(StopOn("CD", 0.5));
    trip.AppendStop(StopOn("EF", 0.5));
    ProgressHandle progress("LegMapCancel", AnswerCancelled);
    EXPECT_EQ(trip.RunRoute(&progress, false, false), CTrip::kRouteCancelled);
    EXPECT_FALSE(trip.IsRouted());
    ASSERT_NE(trip.GetLeg(0), nullptr);
    EXPECT_EQ(trip.GetLeg(0)->segments.Count(), 0u);
    EXPECT_EQ(trip.GetLeg(0)->searchLevels.Count(), 0u);
    EXPECT_EQ(trip.GetLeg(1), nullptr); // the calculation stopped at the first leg

    // Not cancelled, the same trip routes.
    ProgressHandle plain("LegMapPlain");
    EXPECT_EQ(trip.RunRoute(&plain, false, false), 0);
    EXPECT_TRUE(trip.IsRouted());
    EXPECT_EQ(Names(*trip.GetLeg(1), kTownLinks).back(), "EF");
}

} // namespace
