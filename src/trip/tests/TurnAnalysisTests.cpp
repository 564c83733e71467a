// The turn analysis of one leg whose segments the test lays out itself: junctions stated link by link
// with exact headings (where the angle decides), and maps drawn as sketches and written as an installed
// data set (where names and route numbers decide). Also the small decisions on plain values.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "RouteGraphFixture.h"
#include "dqorutil/StopRecord.h"
#include "grid/GridDataMgr.h"
#include "grid/GridModule.h"
#include "grid/LinkBaseRecord.h"
#include "grid/LinkInfoRecord.h"
#include "link/LinkModule.h"
#include "testsupport/mapsketch/InstalledMapSet.h"
#include "testsupport/mapsketch/MapSketch.h"
#include "trip/TripGrid.h"
#include "trip/directions/ManeuverList.h"
#include "trip/directions/ManeuverPasses.h"
#include "trip/route/RouteLeg.h"
#include "trip/route/TurnCodes.h"

namespace {

using testsupport::InstalledMapSet;
using testsupport::MapSketch;
using testsupport::SketchMapSet;

struct Driven {
    uint32_t gridId;
    uint16_t link;
    bool forward;
    uint8_t roadClass;
    RoutePoint from;
    RoutePoint to;
    uint8_t turnCode = 0; // stored turn code of the move out of this segment
};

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
    static constexpr uint32_t kGrid = 0x00000001;

    void Analyse(RouteLeg& leg) {
        double clock = 0;
        NameInfoRecord identity = NoRoadIdentity();
        char16_t previous[ManeuverList::kStreetNameUnits] = {};
        list.AnalyseLeg(leg, 0, false, clock, 0, identity, previous, ManeuverList::kStreetNameChars,
                        ManeuverList::kNoSegmentLimit);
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
                                       uint8_t branchClass = 4, uint8_t firstTurn = 0, bool withBranch = true) {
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
class SketchLegTest : public TurnAnalysisTest {
protected:
    SketchLegTest() { Installed() = &m_installed; }
    ~SketchLegTest() override {
        ForgetModuleGrids();
        Trip_SetGridOpener(nullptr);
        LinkModule::Instance().UseDataRegistry(nullptr);
        Installed() = nullptr;
    }

    // The road identities are read through the program's grid manager, which caches what it read from
    // the installed folder: a map of the next case (or test) must not find the grids of this one.
    void ForgetModuleGrids() {
        GridDataMgr* manager = GetGridDataMgr();
        if (!m_set || manager == nullptr) return;
        for (uint32_t level = 0; level < 4; ++level)
            for (uint32_t id : m_set->GridIds(level))
                manager->RemoveGrid(id);
    }

    void Install(MapSketch& sketch) {
        ForgetModuleGrids();
        m_sketch = &sketch;
        m_set = std::make_unique<SketchMapSet>(sketch);
        ASSERT_EQ(m_set->Result(), testsupport::SketchResult::kOk) << m_set->Error();
        ASSERT_EQ(m_installed.Install(m_set->Build()), MapSetResult::kOk);
        LinkModule::Instance().UseDataRegistry(&m_installed.Registry());
        Trip_SetGridOpener(Open);
    }

    // A sketch link driven the way its name reads.
    Driven Drive(const std::string& name) {
        const std::vector<MapSetLinkRef> refs = m_set->Links(name);
        EXPECT_EQ(refs.size(), 1u) << name;
        const MapSetLinkRef r = refs.empty() ? MapSetLinkRef{} : refs.front();
        const GridRef grid = m_installed.Grid(r.gridId);
        const LinkBaseRecord base = LinkBaseView(grid).Get(r.link);
        const GeoPoint from = m_sketch->Point(name.front()), to = m_sketch->Point(name.back());
        return Driven{r.gridId, r.link, !r.reversed, uint8_t(base.RoadClass()), {from.x, from.y}, {to.x, to.y}};
    }
    std::unique_ptr<RouteLeg> Route(const std::vector<std::string>& names) {
        std::vector<Driven> route;
        for (const std::string& n : names)
            route.push_back(Drive(n));
        return MakeLeg(route);
    }

    static int Open(uint32_t gridId, GridRef& ref) {
        if (!Installed()) return kGridNotDone;
        ref = Installed()->Grid(gridId);
        return ref.HasGrid() ? kGridDone : kGridNotDone;
    }
    static InstalledMapSet*& Installed() {
        static InstalledMapSet* installed = nullptr;
        return installed;
    }

    InstalledMapSet m_installed;
    std::unique_ptr<SketchMapSet> m_set;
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
        const std::vector<uint32_t> expected = side ? std::vector<uint32_t>{0, 0x10} : std::vector<uint32_t>{0};
        EXPECT_EQ(Reasons(), expected) << side;
    }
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
        if (list.Count() == 2) EXPECT_EQ(list.GetAt(1)->endedRoute & 0xFFFF, c.ended) << c.ab;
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

TEST(TurnPassTest, HeadingsAtAJunction) {
    const LinkAngleRecord angle{10, 100}; // leaves its start at 20 degrees, arrives at its end at 200
    EXPECT_EQ(maneuverpass::HeadingAtJunction(angle, true, false), 20);
    EXPECT_EQ(maneuverpass::HeadingAtJunction(angle, true, true), 200);
    EXPECT_EQ(maneuverpass::HeadingAtJunction(angle, false, false), 20);
    EXPECT_EQ(maneuverpass::HeadingAtJunction(angle, false, true), 200);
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
