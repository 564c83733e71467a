// The turn analysis of one leg whose segments the test lays out itself: junctions stated link by link
// with exact headings (where the angle decides), and maps drawn as sketches and written as an installed
// data set (where names and route numbers decide). Also the small decisions on plain values.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "RouteGraphFixture.h"
#include "dqorutil/GeoMath.h"
#include "grid/GridModule.h"
#include "language/LanguageModule.h"
#include "link/ConnectedLinks.h"
#include "link/LinkModule.h"
#include "link/LinkShape.h"
#include "link/NearestLink.h"
#include "link/StreetNames.h"
#include "region/RegionModule.h"
#include "region/RegionTables.h"
#include "testsupport/TempDir.h"
#include "tools/mapset/OsmImport.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/StopRecord.h"
#include "grid/LinkBaseRecord.h"
#include "grid/LinkDirectionFlagsRecord.h"
#include "grid/LinkInfoRecord.h"
#include "link/LinkAttributes.h"
#include "testsupport/mapsketch/InstalledMapSet.h"
#include "testsupport/mapsketch/MapSketch.h"
#include "trip/CTrip.h"
#include "trip/TripGrid.h"
#include "trip/TripOptions.h"
#include "trip/TripStop.h"
#include "trip/directions/ManeuverList.h"
#include "trip/directions/TripDirections.h"
#include "trip/directions/ManeuverPasses.h"
#include "trip/route/RouteCostParams.h"
#include "trip/route/RouteLeg.h"
#include "trip/route/TurnCodes.h"
#include "InstalledGridOpener.h"
#include "KeptModules.h"
#include "MonacoFixture.h"

namespace {

using testsupport::InstalledMapSet;
using testsupport::MapSketch;

struct Driven {
    uint32_t gridId;
    uint16_t link;
    bool forward;
    uint8_t roadClass;
    RoutePoint from;
    RoutePoint to;
    uint8_t turnCode = 0; // stored turn code of the move out of this segment
};

using directionstest::KeepModulesUp;

// What the analysis carries from one leg of a trip to the next: the break clock, the road identity and
// the street name of the maneuver last made.
struct LegCarry {
    double clock = 0;
    NameInfoRecord identity = NoRoadIdentity();
    char16_t previous[ManeuverList::kStreetNameUnits] = {};
};

// The leg analysed into the list as the trip's leg `index`, continuing the one before when told.
void AnalyseInto(ManeuverList& list, RouteLeg& leg, LegCarry& carry, int32_t index = 0,
                 bool continuing = false) {
    list.AnalyseLeg(leg, index, continuing, carry.clock, 0, carry.identity, carry.previous,
                    ManeuverList::kStreetNameChars, ManeuverList::kNoSegmentLimit);
}

StopRecord StopAt(RoutePoint p, const Driven& d) {
    StopRecord s;
    ResetStopRecord(&s);
    s.Longitude = p.x;
    s.Latitude = p.y;
    s.Grid[0] = int32_t(d.gridId);
    s.Link[0] = d.link;
    s.Distance[0] = 0;
    return s;
}

// A leg over the driven links in order, one shape point per node.
std::unique_ptr<RouteLeg> MakeLeg(const std::vector<Driven>& route) {
    const StopRecord start = StopAt(route.front().from, route.front());
    const StopRecord end = StopAt(route.back().to, route.back());
    auto leg = std::make_unique<RouteLeg>(&start, &end);
    for (size_t i = 0; i < route.size(); ++i) {
        const Driven& d = route[i];
        RouteSegment s{};
        s.gridId = d.gridId;
        s.link = d.link;
        s.forward = d.forward ? 1 : 0;
        s.roadClass = d.roadClass;
        s.entryPosition = d.forward ? 0 : 10000;
        s.exitPosition = d.forward ? 10000 : 0;
        s.linkLength = 500;
        s.linkTime = 10;
        s.turnCode = d.turnCode;
        s.shapeIndex = uint16_t(i);
        leg->AppendSegment(s, false);
        leg->shapePoints.Append(d.from);
    }
    leg->shapePoints.Append(route.back().to);
    return leg;
}

class TurnAnalysisTest : public ::testing::Test {
protected:
    TurnAnalysisTest() { KeepModulesUp(); }
    static constexpr uint32_t kGrid = 0x00000001;

    void Analyse(RouteLeg& leg) {
        LegCarry carry;
        AnalyseInto(list, leg, carry);
    }

    std::vector<uint32_t> Reasons() const {
        std::vector<uint32_t> out;
        for (uint32_t k = 0; k < list.Count(); ++k)
            out.push_back(list.GetAt(k)->reasons);
        return out;
    }

    ManeuverList list{nullptr};
};

// A junction B at the origin: the route arrives from A heading east (0 degrees) and leaves on BC at
// the leaving heading; a third link BD leaves at the branch heading.
class JunctionTest : public TurnAnalysisTest {
protected:
    static RoutePoint Towards(int32_t degrees) {
        const double r = degrees * 3.14159265358979323846 / 180.0;
        return RoutePoint{int32_t(1000 * std::cos(r)), int32_t(1000 * std::sin(r))};
    }

    std::unique_ptr<RouteLeg> Junction(int32_t leaving, int32_t branch, uint8_t leavingClass = 4,
                                       uint8_t branchClass = 4, uint8_t firstTurn = 0,
                                       bool withBranch = true) {
        const RoutePoint a{-1000, 0}, b{0, 0}, c = Towards(leaving), d = Towards(branch);
        std::vector<routetest::Node> nodes = {{a.x, a.y}, {b.x, b.y}, {c.x, c.y}, {d.x, d.y}};
        std::vector<routetest::Link> links = {{0, 1, 4, 3, 0, 0},
                                              {1, 2, leavingClass, 3, uint16_t(leaving), uint16_t(leaving)}};
        if (withBranch) links.push_back({1, 3, branchClass, 3, uint16_t(branch), uint16_t(branch)});
        GridBlobBuilder builder(kGrid);
        routetest::AddRoadTables(builder, nodes, links);
        m_grids.Add(builder);
        Driven ab{kGrid, 0, true, 4, a, b, firstTurn};
        Driven bc{kGrid, 1, true, leavingClass, b, c};
        return MakeLeg({ab, bc});
    }

    routetest::TestGrids m_grids;
};

TEST_F(JunctionTest, BendsAndTurnsPastABranch) {
    struct Case {
        int32_t leaving;
        int32_t branch;
        uint32_t count;
        uint8_t code;
    } cases[] = {
        {342, 30, 2, kTurnKeepRight}, // an 18-degree bend to the right, a branch 30 degrees to the left
        {18, 330, 2, kTurnKeepLeft},  // the same mirrored
        {350, 30, 1, 0},              // a bend of 10 degrees needs no instruction
        {60, 0, 2, kTurnLeft},        // a turn with a branch straight on keeps its own code
    };
    for (const Case& c : cases) {
        list.Clear();
        auto leg = Junction(c.leaving, c.branch);
        Analyse(*leg);
        ASSERT_EQ(list.Count(), c.count) << c.leaving;
        if (c.count < 2) continue;
        EXPECT_EQ(list.GetAt(1)->reasons, 0x100u) << c.leaving;
        EXPECT_EQ(list.GetAt(1)->turnCode, c.code) << c.leaving;
        EXPECT_EQ(list.GetAt(0)->turnCode, 0);
    }
}

TEST_F(JunctionTest, CondensedListsLeaveOutTheJunctionAnalysis) {
    // A left turn past a branch straight on, onto a road of the same (no) name and number.
    for (uint8_t condensed : {0, 1}) {
        list.Clear();
        list.condensed = condensed;
        auto leg = Junction(90, 0);
        Analyse(*leg);
        EXPECT_EQ(list.Count(), condensed ? 1u : 2u);
    }
}

TEST_F(JunctionTest, RampLeavingTheThroughRoadIsAKeepToItsSide) {
    // The through road goes on east; the ramp leaves 10 degrees off it, which alone reads as straight.
    struct Case {
        int32_t ramp;
        uint8_t code;
    } cases[] = {{350, kTurnKeepRight}, {10, kTurnKeepLeft}};
    for (const Case& c : cases) {
        list.Clear();
        auto leg = Junction(c.ramp, 0, 7, 4);
        Analyse(*leg);
        ASSERT_EQ(list.Count(), 2u) << c.ramp;
        EXPECT_TRUE(list.GetAt(1)->reasons & 0x4) << c.ramp;
        EXPECT_EQ(list.GetAt(1)->turnCode, c.code) << c.ramp;
        EXPECT_EQ(list.GetAt(1)->roadClass, 7);
    }
}

TEST_F(JunctionTest, TurnAroundAlwaysBeginsAManeuver) {
    auto leg = Junction(0, 90, 4, 4, kTurnAround);
    Analyse(*leg);
    ASSERT_EQ(list.Count(), 2u);
    EXPECT_TRUE(list.GetAt(1)->reasons & 0x20);
    EXPECT_EQ(list.GetAt(1)->turnCode, kTurnAround);
}

TEST_F(JunctionTest, OneManeuverCoversTheWholeLegWhenNothingChanges) {
    auto leg = Junction(0, 90, 4, 4, 0, false);
    Analyse(*leg);
    ASSERT_EQ(list.Count(), 1u);
    const Maneuver* m = list.GetAt(0);
    EXPECT_EQ(m->distance, 1000);
    EXPECT_DOUBLE_EQ(m->time, 20.0);
    EXPECT_EQ(m->links.Count(), 2u);
    EXPECT_EQ(m->firstSegment, 0);
    EXPECT_EQ(m->lastSegment, 1);
    EXPECT_EQ(m->startPoint.x, -1000);
    EXPECT_EQ(m->endPoint.x, 1000);
    EXPECT_EQ(m->legIndex, 0);
}

// Maps drawn as sketches, written as an installed data set and read through the program's readers.
class SketchLegTest : public routetest::InstalledSketchFixture<TurnAnalysisTest> {
protected:
    ~SketchLegTest() override {
        Grid_SwapIndexes(nullptr);
        Grid_SwapDataMgr(nullptr);
        LinkModule::Instance().UseDataRegistry(nullptr);
    }

    void Install(MapSketch& sketch) {
        m_sketch = &sketch;
        WriteSketch(sketch, routetest::SketchFiles::kWholeBuild);
        if (HasFatalFailure()) return;
        LinkModule::Instance().UseDataRegistry(&m_installed.Registry());
        // The road identities and the equivalent links are read through the program's grid manager.
        Grid_SwapIndexes(&m_installed.Indexes());
        Grid_SwapDataMgr(&m_installed.Manager());
    }

    // A sketch link driven the way its name reads.
    Driven Drive(const std::string& name) {
        const std::vector<MapSetLinkRef> refs = m_set->Links(name);
        EXPECT_EQ(refs.size(), 1u) << name;
        const MapSetLinkRef r = refs.empty() ? MapSetLinkRef{} : refs.front();
        const GridRef grid = m_installed.Grid(r.gridId);
        const LinkBaseRecord base = LinkBaseView(grid).Get(r.link);
        const GeoPoint from = m_sketch->Point(name.front()), to = m_sketch->Point(name.back());
        return Driven{r.gridId,         r.link,      !r.reversed, uint8_t(base.RoadClass()),
                      {from.x, from.y}, {to.x, to.y}};
    }
    std::unique_ptr<RouteLeg> Route(const std::vector<std::string>& names) {
        std::vector<Driven> route;
        for (const std::string& n : names)
            route.push_back(Drive(n));
        return MakeLeg(route);
    }

    MapSketch* m_sketch = nullptr;
};

TEST_F(SketchLegTest, NameChangeNeedsAJunction) {
    // Where only the two links meet, a new name on a straight road is no instruction; where a side
    // road joins, it is.
    for (bool side : {false, true}) {
        list.Clear();
        MapSketch sketch(R"(
A-----B-----C
      |
      D
)");
        sketch.Way("AB", {{"class", "4"}, {"name", "First Avenue"}});
        sketch.Way("BC", {{"class", "4"}, {"name", "Second Avenue"}});
        if (side) sketch.Way("BD", {{"class", "4"}, {"name", "Side Road"}});
        Install(sketch);
        auto leg = Route({"AB", "BC"});
        Analyse(*leg);
        const std::vector<uint32_t> expected =
            side ? std::vector<uint32_t>{0, 0x10} : std::vector<uint32_t>{0};
        EXPECT_EQ(Reasons(), expected) << side;
    }
}

// A ramp whose first link bears only the word "Ramp" is named after the first of its later links that
// has a name of its own; that name then stays.
TEST_F(SketchLegTest, ARampNamedRampTakesTheNextName) {
    MapSketch sketch(R"(
A-----B-----C-----D
)");
    sketch.Way("AB", {{"class", "7"}, {"form", "ramp"}, {"oneway", "yes"}, {"name", "Ramp"}});
    sketch.Way("BC", {{"class", "7"}, {"form", "ramp"}, {"oneway", "yes"}, {"name", "Harbour Link"}});
    sketch.Way("CD", {{"class", "7"}, {"form", "ramp"}, {"oneway", "yes"}, {"name", "Quay Link"}});
    Install(sketch);
    auto leg = Route({"AB", "BC", "CD"});
    Analyse(*leg);
    ASSERT_EQ(list.Count(), 1u);
    EXPECT_EQ(std::u16string(list.GetAt(0)->name), u"Harbour Link");
}

TEST_F(SketchLegTest, RouteNumbersThatJoinAndLeave) {
    struct Case {
        const char* ab;
        const char* bc;
        const char* cd;
        std::vector<uint32_t> reasons;
        uint32_t ended;
    } cases[] = {
        // A concurrent number joins: still one road; then the first one leaves.
        {"I80", "I80;I10", "I10", {0, 0x8}, 0},
        // Of two numbers one ends and the primary goes on.
        {"I10;I80", "I10", "I10", {0, 0x80}, 80},
    };
    for (const Case& c : cases) {
        list.Clear();
        MapSketch sketch(R"(
A-----B-----C-----D
)");
        sketch.Way("AB", {{"class", "2"}, {"ref", c.ab}});
        sketch.Way("BC", {{"class", "2"}, {"ref", c.bc}});
        sketch.Way("CD", {{"class", "2"}, {"ref", c.cd}});
        Install(sketch);
        auto leg = Route({"AB", "BC", "CD"});
        Analyse(*leg);
        EXPECT_EQ(Reasons(), c.reasons) << c.ab;
        if (list.Count() == 2) {
            EXPECT_EQ(list.GetAt(1)->endedRoute & 0xFFFF, c.ended) << c.ab;
        }
    }
}

TEST_F(JunctionTest, SnapDistancesOfTheStopsBecomeLocalStretches) {
    // 1.2 x 42 reaches the 50 that a stretch needs; 1.2 x 40 does not.
    auto leg = Junction(0, 90, 4, 4, 0, false);
    leg->startStop.Distance[0] = 42;
    leg->endStop.Distance[0] = 40;
    Analyse(*leg);
    ASSERT_EQ(list.Count(), 2u);
    EXPECT_EQ(list.GetAt(0)->roadClass, 8);
    EXPECT_EQ(list.GetAt(0)->distance, 50);
    EXPECT_NE(list.GetAt(0)->name[0], 0);
    EXPECT_EQ(list.GetAt(1)->distance, 1000);
    list.Clear();
    leg->endStop.Distance[0] = 42;
    Analyse(*leg);
    ASSERT_EQ(list.Count(), 3u);
    EXPECT_EQ(list.GetAt(2)->roadClass, 8);
}

TEST_F(JunctionTest, NextLegContinuesTheLastManeuver) {
    auto leg = Junction(0, 90, 4, 4, 0, false);
    LegCarry carry;
    for (bool continuing : {false, true})
        AnalyseInto(list, *leg, carry, continuing ? 1 : 0, continuing);
    ASSERT_EQ(list.Count(), 1u);
    EXPECT_EQ(list.GetAt(0)->distance, 2000);
    EXPECT_EQ(list.GetAt(0)->links.Count(), 4u);
    EXPECT_DOUBLE_EQ(carry.clock, 40.0);
}

TEST_F(JunctionTest, StopOffTheRoadEndsTheContinuedManeuver) {
    auto leg = Junction(0, 90, 4, 4, 0, false);
    LegCarry carry;
    AnalyseInto(list, *leg, carry);
    leg->startStop.Distance[0] = 100;
    AnalyseInto(list, *leg, carry, 1, true);
    ASSERT_EQ(list.Count(), 3u);
    EXPECT_EQ(list.GetAt(0)->distance, 1000);
    EXPECT_EQ(list.GetAt(1)->roadClass, 8);
    EXPECT_EQ(list.GetAt(1)->distance, 120);
    EXPECT_EQ(list.GetAt(2)->distance, 1000);
    EXPECT_EQ(list.GetAt(2)->legIndex, 1);
}

TEST_F(JunctionTest, TrucksMeetTheRestrictionsOfTheirRoadsAndCarsDoNot) {
    // The links have no Link Truck rows: no road is designated National Network.
    for (int32_t vehicle : {VehicleType::kAuto, VehicleType::kTruck}) {
        CTrip trip(0);
        trip.SetOption(TripOption::kVehicleType, vehicle);
        trip.SetOption(TripOption::kNationalNetwork, 1);
        trip.CostParams()->SetVehicleAndRoute(uint32_t(vehicle), 0, true);
        ManeuverList trucks(&trip);
        auto leg = Junction(0, 90, 4, 4, 0, false);
        LegCarry carry;
        AnalyseInto(trucks, *leg, carry);
        if (vehicle == VehicleType::kAuto) {
            ASSERT_EQ(trucks.Count(), 1u);
            EXPECT_EQ(trucks.GetAt(0)->truckFlags, 0u);
            continue;
        }
        // The first segment of a leg counts as clean; the change shows where the next one begins.
        ASSERT_EQ(trucks.Count(), 2u);
        EXPECT_EQ(trucks.GetAt(0)->truckFlags, 0u);
        EXPECT_EQ(trucks.GetAt(1)->reasons, 0x800u);
        EXPECT_EQ(trucks.GetAt(1)->truckFlags, TruckFlag::kNotNationalNetwork);
        EXPECT_EQ(trucks.GetAt(1)->accessDistance, -1);
    }
}

// A road, a ramp and a road east along the x axis; the last road's table-44 row restricts it for trucks
// driven along it. With 53-foot routing the undesignated ramp raises nothing, the road after it does;
// the restricted link is listed only when the route drives it the restricted way.
TEST_F(JunctionTest, FiftyThreeFootTrucksAndTheRoadsRestrictedOneWay) {
    const RoutePoint a{0, 0}, b{1000, 0}, c{2000, 0}, d{3000, 0};
    GridBlobBuilder builder(kGrid);
    routetest::AddRoadTables(builder, {{a.x, a.y}, {b.x, b.y}, {c.x, c.y}, {d.x, d.y}},
                             {{0, 1, 4, 3, 0, 0}, {1, 2, 7, 3, 0, 0}, {2, 3, 4, 3, 0, 0}});
    builder.ListTable(GridTableId::kLinkDirectionFlags);
    builder.Append(LinkDirectionFlagsRecord{2, 0x02, 0}); // restricted directions 1: along the link
    m_grids.Add(builder);
    CTrip trip(0);
    trip.SetOption(TripOption::kVehicleType, VehicleType::kTruck);
    trip.SetOption(TripOption::kFiftyThreeFootRouting, 1);
    trip.CostParams()->SetVehicleAndRoute(uint32_t(VehicleType::kTruck), 0, true);
    for (const bool east : {true, false}) {
        SCOPED_TRACE(east ? "east" : "west");
        auto leg = east ? MakeLeg({{kGrid, 0, true, 4, a, b}, {kGrid, 1, true, 7, b, c}, {kGrid, 2, true, 4, c, d}})
                        : MakeLeg({{kGrid, 2, false, 4, d, c}, {kGrid, 1, false, 7, c, b}, {kGrid, 0, false, 4, b, a}});
        ManeuverList trucks(&trip);
        LegCarry carry;
        AnalyseInto(trucks, *leg, carry);
        for (uint32_t k = 0; k < trucks.Count(); ++k) {
            const Maneuver* m = trucks.GetAt(k);
            const bool onRamp = m->roadClass == Maneuver::kRampClass;
            const bool onLastRoad = m->links.Count() > 0 && m->links[0].link == (east ? 2 : 0);
            if (onRamp) {
                EXPECT_EQ(m->truckFlags & TruckFlag::kNot53Foot, 0u) << "an undesignated ramp is forgiven";
            }
            if (onLastRoad) {
                EXPECT_NE(m->truckFlags & TruckFlag::kNot53Foot, 0u) << "the road after it is not";
                EXPECT_NE(m->reasons & ManeuverReason::kTruckState, 0u);
            }
        }
        const CDynArray<RestrictedLink>& restricted = trucks.RestrictedLinks();
        ASSERT_EQ(restricted.Count(), east ? 1u : 0u);
        if (east) {
            EXPECT_EQ(restricted[0].link, 2);
        }
    }
}

// On duty at the first stop with FirstStop set, its 30 minutes start the driver's clock at 500.
TEST_F(JunctionTest, TheFirstStopsDutyStartsTheBreakClock) {
    auto leg = Junction(0, 90, 4, 4, 0, false);
    for (const bool onDuty : {true, false}) {
        CTrip trip(0);
        trip.AppendStop(leg->startStop);
        trip.AppendStop(leg->endStop);
        trip.SetOption(TripOption::kFirstStop, 1);
        trip.GetStop(0)->Time = 30;
        trip.GetStop(0)->OnDuty = onDuty ? 1 : 0;
        ManeuverList timed(&trip);
        LegCarry carry;
        AnalyseInto(timed, *leg, carry);
        EXPECT_DOUBLE_EQ(carry.clock, (onDuty ? 500.0 : 0.0) + 20.0) << "and the two links' 10 each";
    }
}

TEST_F(TurnAnalysisTest, LegWithoutRoadIsOneLocalStretch) {
    // Stops a tenth of a mile apart, routed as a straight line: 1.2 times the air distance.
    StopRecord a, b;
    ResetStopRecord(&a);
    ResetStopRecord(&b);
    a.Latitude = 0;
    b.Latitude = 1448; // 0.1 mile of latitude
    RouteLeg leg(&a, &b);
    leg.RouteAsAirLeg();
    Analyse(leg);
    ASSERT_EQ(list.Count(), 1u);
    EXPECT_EQ(list.GetAt(0)->roadClass, 8);
    EXPECT_NEAR(list.GetAt(0)->distance, 120, 1);
    EXPECT_EQ(list.GetAt(0)->links.Count(), 0u);
}

TEST_F(SketchLegTest, RoundaboutIsAManeuverOfItsOwnWithItsExitCount) {
    MapSketch sketch(R"(
      G
      |
      B
    /   \
A--C     E--F
    \   /
      D
      |
      H
)");
    for (const char* ring : {"CD", "DE", "EB", "BC"})
        sketch.Way(ring, {{"class", "4"}, {"form", "roundabout"}, {"oneway", "yes"}});
    for (const char* road : {"AC", "EF", "BG", "DH"})
        sketch.Way(road, {{"class", "4"}});
    Install(sketch);
    auto leg = Route({"AC", "CD", "DE", "EF"});
    Analyse(*leg);
    ASSERT_EQ(list.Count(), 3u);
    const Maneuver* ring = list.GetAt(1);
    EXPECT_TRUE(Maneuver::IsRoundaboutForm(ring->linkForm));
    EXPECT_TRUE(ring->reasons & 0x2000);
    EXPECT_EQ(ring->links.Count(), 2u);
    // Past the side road at D, out at E.
    EXPECT_EQ(ring->roundaboutExit, 2);
    EXPECT_TRUE(list.GetAt(2)->reasons & 0x2000);
    EXPECT_EQ(list.GetAt(2)->roundaboutExit, 0);
}

TEST(DriverBreakTest, ManeuversAreCutWhereTheBreakClockPassesTheInterval) {
    KeepModulesUp();
    CTrip trip(0);
    trip.SetOption(TripOption::kBreakTime, 240); // four hours: 4000 thousandths
    struct Case {
        double time;
        double clock; // after the maneuver was added
        std::vector<double> parts;
    } cases[] = {
        {1000, 4600, {400, 600}},
        {5000, 8600, {400, 4000, 600}}, // longer than the interval: cut twice
        {1000, 3900, {1000}},
    };
    for (const Case& c : cases) {
        ManeuverList list(&trip);
        Maneuver* m = HeapNew<Maneuver>();
        m->time = c.time;
        m->distance = 1000;
        m->name[0] = u'M';
        double clock = c.clock;
        bool inList = false;
        list.SplitForBreaks(0, m, inList, uint32_t(LinkRef::kNoGrid), 0, clock);
        ASSERT_NE(m, nullptr);
        list.Append(m);
        ASSERT_EQ(list.Count(), c.parts.size()) << c.time;
        int32_t distance = 0;
        for (uint32_t k = 0; k < list.Count(); ++k) {
            const Maneuver* part = list.GetAt(k);
            EXPECT_NEAR(part->time, c.parts[k], 1e-6) << c.time << " part " << k;
            EXPECT_EQ(part->reasons, k == 0 ? 0u : 0x200u);
            EXPECT_EQ(part->name[0], u'M');
            distance += part->distance;
        }
        EXPECT_EQ(distance, 1000) << "nothing lost in the cuts";
        if (c.parts.size() > 1) {
            EXPECT_NEAR(clock, c.parts.back(), 1e-6);
        }
        if (c.parts.size() == 2) {
            EXPECT_EQ(list.GetAt(0)->distance, 400);
        }
    }
}

TEST(TurnPassTest, HeadingsAtAJunction) {
    const LinkAngleRecord angle{10, 100}; // leaves its start at 20 degrees, arrives at its end at 200
    EXPECT_EQ(maneuverpass::GetLinkHeadingAtJunction(angle, true, false), 20);
    EXPECT_EQ(maneuverpass::GetLinkHeadingAtJunction(angle, true, true), 200);
    EXPECT_EQ(maneuverpass::GetLinkHeadingAtJunction(angle, false, false), 20);
    EXPECT_EQ(maneuverpass::GetLinkHeadingAtJunction(angle, false, true), 200);
    EXPECT_EQ(maneuverpass::HeadingLeaving(angle, true), 200);
    EXPECT_EQ(maneuverpass::HeadingLeaving(angle, false), 200);
    EXPECT_EQ(maneuverpass::HeadingEntering(angle, true), 20);
    EXPECT_EQ(maneuverpass::HeadingEntering(angle, false), 20);
}

TEST(TurnPassTest, SignificantBranches) {
    using maneuverpass::IsSignificantBranch;
    struct Case {
        uint8_t maneuverClass, branchClass, code;
        int32_t category;
        bool significant;
    } cases[] = {
        {5, 8, kTurnStraight, 1, true},  {5, 3, kTurnKeepLeft, 1, false}, {4, 4, kTurnStraight, 2, true},
        {4, 5, kTurnStraight, 1, false}, {3, 8, kTurnRight, 3, false},    {4, 8, kTurnRight, 3, true},
        {3, 6, kTurnLeft, 3, true},      {3, 3, kTurnStraight, 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsSignificantBranch(c.maneuverClass, c.branchClass, c.code, c.category), c.significant)
            << int(c.maneuverClass) << "/" << int(c.branchClass) << "/" << int(c.code);
    EXPECT_EQ(maneuverpass::TurnCategory(kTurnSharpLeft), 3);
    EXPECT_EQ(maneuverpass::TurnCategory(kTurnAround), 0);
    EXPECT_EQ(maneuverpass::KeepSide(342, 30), kTurnKeepRight);
    EXPECT_EQ(maneuverpass::KeepSide(18, 330), kTurnKeepLeft);
}

} // namespace

// Directions over real data: OpenStreetMap data of Monaco (monaco.osm.pbf in the project's shared
// data, as published in the test data of a public routing engine; OpenStreetMap data (c) OpenStreetMap
// contributors, Open Database License 1.0), imported, installed and routed by the trip's calculation.
// The roundabouts and streets are found in the data itself. Skipped when the extract is not there.
namespace {

struct GridLink {
    uint32_t gridId;
    uint16_t link;
};

class MonacoDirectionsTest : public routetest::MonacoLinkTest {
protected:
    static std::vector<uint32_t> BaseGrids() {
        CDynArray<uint32_t> ids;
        s_set->Indexes().ForLevel(0)->CollectGridIds(ids, 0);
        return std::vector<uint32_t>(ids.Data(), ids.Data() + ids.Count());
    }

    // A stop snapped to the middle of a link's shape.
    static bool StopOn(const GridLink& l, StopRecord* out) {
        CDynArray<GeoPoint> points;
        if (Link_GetPolyline(l.gridId, l.link, points) < 2) return false;
        const GeoPoint a = points[0], b = points[1];
        ResetStopRecord(out);
        out->Longitude = a.x + (b.x - a.x) / 2;
        out->Latitude = a.y + (b.y - a.y) / 2;
        const NearestLinkSources sources{&s_set->Indexes(), &s_set->Manager(), s_tables};
        return Link_GetNearestGridAndLinkDefault(*out, NearestLink::kLevel0, false, 0, false, sources) ==
                   NearestLink::kFound &&
               uint32_t(out->Grid[0]) == l.gridId && out->Link[0] == l.link;
    }

    // The trip routed from one link to another, or null when it is not routed over road links.
    static std::unique_ptr<CTrip> RouteBetween(const GridLink& from, const GridLink& to) {
        StopRecord a, b;
        if (!StopOn(from, &a) || !StopOn(to, &b)) return nullptr;
        auto trip = std::make_unique<CTrip>(1);
        trip->AppendStop(a);
        trip->AppendStop(b);
        if (trip->RunRoute(nullptr, false, false) != 0) return nullptr;
        const RouteLeg* leg = trip->GetLeg(0);
        if (leg == nullptr || leg->segments.Count() < 3 || leg->CompareWithAirDistance()) return nullptr;
        return trip;
    }

    static void Analyse(CTrip& trip, ManeuverList& list) {
        LegCarry carry;
        AnalyseInto(list, *trip.GetLeg(0), carry);
    }
};

// An entry road into a roundabout, the ring links driven and the exit road taken after them, with the
// number of the exit: the ring nodes passed where a road can be driven away from the ring.
struct Passage {
    GridLink entry;
    GridLink exit;
    std::vector<uint16_t> ring;
    int exitNumber = 0;
};

std::vector<Passage> RoundaboutPassages(uint32_t gridId) {
    std::vector<Passage> out;
    const GridRef grid = MonacoDirectionsTest::s_set->Grid(gridId);
    const LinkBaseView bases(grid);
    const auto isRing = [&](uint16_t link) {
        return Maneuver::IsRoundaboutForm(uint8_t(bases.Get(link).Form()));
    };
    // The roads that can be driven away from the ring at a node (in this grid).
    const auto roadsAway = [&](uint16_t ringLink, uint16_t node) {
        std::vector<uint16_t> roads;
        ConnectedLinkArray away;
        Link_GetConnectedLinks(grid, ringLink, node, away, true);
        for (uint32_t i = 0; i < away.Count(); ++i) {
            const ConnectedLink c = away.At(i);
            if (uint32_t(c.grid) == gridId && c.link != ringLink && !isRing(c.link)) roads.push_back(c.link);
        }
        return roads;
    };
    for (uint32_t l = 0; l < bases.RecordCount(); ++l) {
        const LinkBaseRecord first = bases.Get(int32_t(l));
        if (!isRing(uint16_t(l)) || first.Directions() != 1) continue;
        ConnectedLinkArray in;
        Link_GetConnectedLinks(grid, uint16_t(l), first.fromNode, in, false);
        int32_t entry = -1;
        for (uint32_t i = 0; i < in.Count(); ++i) {
            const ConnectedLink c = in.At(i);
            if (uint32_t(c.grid) == gridId && !isRing(c.link) && (c.directions & (c.startsHere ? 2 : 1)))
                entry = c.link;
        }
        if (entry < 0) continue;
        // Round the ring one link after another, leaving at the second exit met (or the first).
        Passage p;
        p.entry = {gridId, uint16_t(entry)};
        uint16_t current = uint16_t(l);
        for (int step = 0; step < 8; ++step) {
            p.ring.push_back(current);
            const LinkBaseRecord b = bases.Get(current);
            const std::vector<uint16_t> roads = roadsAway(current, b.toNode);
            if (!roads.empty()) ++p.exitNumber;
            if (!roads.empty() && (p.exitNumber == 2 || step == 7)) {
                p.exit = {gridId, roads.back()};
                break;
            }
            int32_t next = -1;
            ConnectedLinkArray on;
            Link_GetConnectedLinks(grid, current, b.toNode, on, true);
            for (uint32_t i = 0; i < on.Count(); ++i) {
                const ConnectedLink c = on.At(i);
                if (uint32_t(c.grid) == gridId && c.link != current && isRing(c.link) && c.startsHere)
                    next = c.link;
            }
            if (next < 0) {
                if (!roads.empty()) p.exit = {gridId, roads.back()};
                break;
            }
            current = uint16_t(next);
        }
        if (p.exitNumber > 0 && p.exit.gridId == gridId && p.exit.link != p.entry.link) out.push_back(p);
    }
    return out;
}

// True when the leg drives the passage: from its entry road onto the ring links in order, then out.
bool DrivesPassage(const RouteLeg& leg, uint32_t gridId, const Passage& passage) {
    const RouteSegment* s = leg.segments.Data();
    const uint32_t n = leg.segments.Count();
    const size_t ring = passage.ring.size();
    for (uint32_t i = 1; i + ring < n; ++i) {
        if (s[i - 1].gridId != gridId || s[i - 1].link != passage.entry.link) continue;
        bool same = true;
        for (size_t k = 0; k < ring && same; ++k)
            same = s[i + k].gridId == gridId && s[i + k].link == passage.ring[k];
        if (same && s[i + ring].gridId == gridId && s[i + ring].link == passage.exit.link) return true;
    }
    return false;
}

// Routes are chosen by the links they drive, so every route through a ring must announce it.
TEST_F(MonacoDirectionsTest, RouteThroughARoundaboutAnnouncesItsExit) {
    int routed = 0;
    for (uint32_t gridId : BaseGrids()) {
        for (const Passage& passage : RoundaboutPassages(gridId)) {
            auto trip = RouteBetween(passage.entry, passage.exit);
            if (!trip || !DrivesPassage(*trip->GetLeg(0), gridId, passage)) continue;
            ++routed;
            ManeuverList list(trip.get());
            Analyse(*trip, list);
            const Maneuver* ring = nullptr;
            uint32_t ringIndex = 0;
            for (uint32_t k = 0; k < list.Count(); ++k)
                if (Maneuver::IsRoundaboutForm(list.GetAt(k)->linkForm)) ring = list.GetAt(ringIndex = k);
            // Only routes that drive the ring as the passage does.
            if (ring == nullptr || ring->links.Count() != passage.ring.size()) continue;
            bool same = true;
            for (uint32_t i = 0; i < ring->links.Count(); ++i)
                same = same && ring->links[i].link == passage.ring[i] && ring->links[i].gridId == gridId;
            if (!same) continue;
            ++routed;
            EXPECT_EQ(ring->roundaboutExit, passage.exitNumber)
                << std::hex << gridId << " link " << passage.entry.link;
            EXPECT_NE(ring->turnCode, 0);
            // The exit road is driven under the roundabout's instruction, not a second one after it.
            if (ringIndex + 1 < list.Count()) {
                EXPECT_FALSE(list.StartsGroup(ringIndex + 1));
            }
            if (routed >= 8) return;
        }
    }
    EXPECT_GT(routed, 0) << "no route through a roundabout";
}

// Three or more links of one street in a row, two-way, going on within 10 degrees at each node.
std::vector<std::vector<GridLink>> StraightStreets(uint32_t gridId) {
    std::vector<std::vector<GridLink>> out;
    const GridRef grid = MonacoDirectionsTest::s_set->Grid(gridId);
    const LinkBaseView bases(grid);
    const LinkAngleView angles(grid);
    const auto nameOf = [&](uint16_t link) {
        char16_t name[64] = {};
        Link_GetStreetNameW(grid, link, name, 63, StreetNameOptions{});
        return std::u16string(name);
    };
    std::vector<bool> used(bases.RecordCount(), false);
    for (uint32_t l = 0; l < bases.RecordCount(); ++l) {
        const LinkBaseRecord first = bases.Get(int32_t(l));
        if (used[l] || first.Directions() != 3 || first.RoadClass() == 7 || first.Form() != 0) continue;
        const std::u16string name = nameOf(uint16_t(l));
        if (name.empty()) continue;
        std::vector<GridLink> street = {{gridId, uint16_t(l)}};
        used[l] = true;
        uint16_t at = first.toNode;
        uint16_t current = uint16_t(l);
        bool forward = true;
        while (street.size() < 6) {
            ConnectedLinkArray links;
            Link_GetConnectedLinks(grid, current, at, links, false);
            const int32_t leaving = maneuverpass::HeadingLeaving(angles.Get(current), forward);
            int32_t next = -1;
            bool nextForward = true;
            for (uint32_t i = 0; i < links.Count(); ++i) {
                const ConnectedLink c = links.At(i);
                if (uint32_t(c.grid) != gridId || c.link == current || used[c.link]) continue;
                const LinkBaseRecord b = bases.Get(c.link);
                if (b.Directions() != 3 || b.Form() != 0 || nameOf(c.link) != name) continue;
                const int32_t entering = maneuverpass::HeadingEntering(angles.Get(c.link), c.startsHere != 0);
                if (HeadingDifference(leaving, entering) > 10) continue;
                next = c.link;
                nextForward = c.startsHere != 0;
            }
            if (next < 0) break;
            used[uint32_t(next)] = true;
            street.push_back({gridId, uint16_t(next)});
            const LinkBaseRecord b = bases.Get(next);
            at = nextForward ? b.toNode : b.fromNode;
            current = uint16_t(next);
            forward = nextForward;
        }
        if (street.size() >= 3) out.push_back(street);
    }
    return out;
}

TEST_F(MonacoDirectionsTest, RouteAlongOneStreetIsOneManeuver) {
    int routed = 0;
    for (uint32_t gridId : BaseGrids()) {
        for (const auto& street : StraightStreets(gridId)) {
            auto trip = RouteBetween(street.front(), street.back());
            if (!trip) continue;
            // Only routes that keep to the street itself.
            const RouteLeg* leg = trip->GetLeg(0);
            bool onStreet = true;
            for (uint32_t i = 0; i < leg->segments.Count(); ++i) {
                bool found = false;
                for (const GridLink& l : street)
                    found = found || (leg->segments[i].gridId == l.gridId && leg->segments[i].link == l.link);
                onStreet = onStreet && found;
            }
            if (!onStreet) continue;
            ++routed;
            ManeuverList list(trip.get());
            Analyse(*trip, list);
            // Along one street a new maneuver begins only where another branch competes with the street
            // (a fork the driver must be told which way to take), never for the name.
            uint32_t onRoad = 0;
            for (uint32_t k = 0; k < list.Count(); ++k) {
                const Maneuver* m = list.GetAt(k);
                if (m->links.Count() == 0) continue; // the stretches off the road have no links
                if (onRoad++ == 0) continue;
                EXPECT_EQ(m->reasons, ManeuverReason::kJunction)
                    << std::hex << gridId << " link " << street.front().link;
                EXPECT_TRUE(m->turnCode == kTurnKeepLeft || m->turnCode == kTurnKeepRight)
                    << int(m->turnCode);
            }
            EXPECT_GE(onRoad, 1u);
            if (routed >= 5) return;
        }
    }
    EXPECT_GT(routed, 0) << "no route kept to one street";
}

// Along routed trips over Monaco the vehicle, placed in the middle of each segment in turn, is found on
// the maneuver that holds the segment, and the distance to the stop falls as it goes and is the rest of
// the route (the stops lie on their links: no stretch off the road at either end).
TEST_F(MonacoDirectionsTest, AVehicleAlongTheRouteIsFoundWhereItIs) {
    int routed = 0;
    for (uint32_t gridId : BaseGrids()) {
        const LinkBaseView bases(s_set->Grid(gridId));
        for (uint32_t l = 0; l + 300 < bases.RecordCount() && routed < 3; l += 97) {
            auto trip = RouteBetween({gridId, uint16_t(l)}, {gridId, uint16_t(l + 300)});
            if (!trip) continue;
            ++routed;
            ASSERT_EQ(trip->BuildDirections(0), 1);
            const ManeuverList& list = trip->Directions()->Maneuvers();
            const RouteLeg& leg = *trip->GetLeg(0);
            std::vector<double> rest(leg.segments.Count() + 1, 0.0); // thousandths of a mile after segment i
            for (uint32_t i = leg.segments.Count(); i-- > 0;) {
                const RouteSegment& s = leg.segments[i];
                rest[i] = rest[i + 1] +
                          std::abs(int32_t(s.exitPosition) - int32_t(s.entryPosition)) * 1e-4 * s.linkLength;
            }
            int32_t index = 0;
            double before = 1e9;
            for (uint32_t i = 0; i < leg.segments.Count(); ++i) {
                const RouteSegment& s = leg.segments[i];
                const double share = std::abs(int32_t(s.exitPosition) - int32_t(s.entryPosition)) * 1e-4;
                const double entered = (s.forward ? s.entryPosition : 10000 - s.entryPosition) * 1e-4;
                const ManeuverList::RoutePosition at{s.gridId, s.link, s.forward != 0, entered + share / 2};
                ManeuverList::DistancesAhead ahead;
                double hours = 0;
                uint32_t route = 0;
                int32_t country = 0;
                ASSERT_EQ(list.LocatePosition(at, &ahead, &index, &hours, &route, nullptr, &country), 1)
                    << "segment " << i;
                const Maneuver* m = list.GetAt(uint32_t(index));
                EXPECT_LE(m->firstSegment, int32_t(i));
                EXPECT_GE(m->lastSegment, int32_t(i));
                EXPECT_NEAR(ahead.toStop, (rest[i + 1] + share / 2 * s.linkLength) * 0.001, 0.01)
                    << "segment " << i;
                EXPECT_LE(ahead.toStop, before + 1e-9);
                before = ahead.toStop;
            }
        }
    }
    EXPECT_GT(routed, 0);
}

} // namespace
