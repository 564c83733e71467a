// Snapping on a small network written by the map-set writer and read back through the installed
// set's grid indexes and grid data manager: level 0 and the core links of level 1.
#include <gtest/gtest.h>

#include <cstring>

#include "link/MatchParams.h"
#include "link/NearestLink.h"
#include "region/RegionTables.h"
#include "testsupport/mapsketch/InstalledMapSet.h"
#include "tools/mapset/MapSetWriter.h"

namespace {

constexpr int32_t kX = 7420000; // micro-degrees, near Monaco
constexpr int32_t kY = 43730000;
// In micro-degrees, 0.01 degree: about 800 m at this latitude. Percent values also run from 0 to
// 10000, so a point's offset east of kX equals the percent expected on a link that is not
// reversed.
constexpr int32_t kSpan = 10000;
constexpr uint8_t kUsa = 224;

// Each value is at once the row index in Network(), the index of the link's node pair and the
// position of its AddLink call. All three orders have to stay in step, or the tests look up the
// wrong link.
enum Declared : uint32_t { kMotorway, kLocal, kRamp, kNoCars, kClosed };

RoadNetwork Network() {
    RoadNetwork n;
    // Five east-west links kSpan long, at these offsets north of kY.
    const int32_t rows[] = {0, 2000, 1000, -1000, -3000};
    for (int32_t dy : rows) {
        n.AddNode(kX, kY + dy);
        n.AddNode(kX + kSpan, kY + dy);
    }
    n.regions.regions = {{4, "North America", "NA", true, true}};
    n.regions.countries = {{kUsa, "United States", "USA", "US", "USA", "", "NA", 840, 'R', true}};
    // Row i owns nodes 2i (west) and 2i + 1 (east), so links are declared eastward and percents
    // count from the west end unless the stored link is reversed.
    const auto link = [&](uint32_t i) {
        RoadLinkSpec s;
        s.from = 2 * i;
        s.to = 2 * i + 1;
        s.country = kUsa;
        return s;
    };
    RoadLinkSpec motorway = link(kMotorway);
    motorway.roadClass = 1;
    // The shape point lies on the straight line between the end nodes, so the link has two
    // segments but unchanged geometry.
    motorway.shape = {{kX + kSpan / 2, kY}};
    motorway.routeNumbers = {RoadRouteNumber::FromText("I8")};
    n.AddLink(motorway);
    n.AddLink(link(kLocal));
    RoadLinkSpec ramp = link(kRamp);
    ramp.form = RoadForm::kRamp;
    n.AddLink(ramp);
    RoadLinkSpec noCars = link(kNoCars);
    // Clears one access bit and leaves the rest, so the link stays a candidate for snapping,
    // unlike the ramp and the closed link.
    noCars.access = kRoadAccessAll & ~uint16_t(0x0001);
    n.AddLink(noCars);
    RoadLinkSpec closed = link(kClosed);
    closed.direction = RoadDirection::kNone;
    n.AddLink(closed);
    return n;
}

// Every test gets its own freshly built and installed network. Tests name links by their declared
// index, and the build's layout translates that into the grid and link numbers a snapped record
// holds, so no test depends on how the writer numbers links.
class NearestLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        RoadNetwork network = Network();
        ASSERT_EQ(BuildMapSetGrids(network, MapSetBuildOptions(), &m_build), MapSetBuildResult::kOk);
        ASSERT_EQ(m_set.Install(m_build), MapSetResult::kOk);
        m_tables.Load(region::RegionSettings::FromConfigStore());
        // Holds addresses of fixture members, so the sources are valid only as long as the fixture
        // and are set after the install and the table load.
        m_sources = {&m_set.Indexes(), &m_set.Manager(), &m_tables};
    }

    StopRecord At(int32_t x, int32_t y) {
        StopRecord r;
        // Zeroing first means that a -1 or 5000 found in a slot later was written by the snap and
        // not left over.
        std::memset(&r, 0, sizeof r);
        r.Longitude = x;
        r.Latitude = y;
        return r;
    }
    MapSetLinkRef Level0(uint32_t declared) {
        // The tests rely on each declared link staying in one piece at level 0. If the list is
        // empty, the expectation fails and an empty reference is returned, so the caller does not
        // index an empty vector.
        const std::vector<MapSetLinkRef> pieces = m_build.layout.LinksOf(0, declared);
        EXPECT_EQ(pieces.size(), 1u);
        return pieces.empty() ? MapSetLinkRef{} : pieces[0];
    }
    bool InSlot(const StopRecord& r, int slot, uint32_t declared) {
        const MapSetLinkRef ref = Level0(declared);
        // A link number identifies a link only together with its grid, so both have to match.
        return r.Grid[slot] == int32_t(ref.gridId) && r.Link[slot] == ref.link;
    }
    int Snap(StopRecord& r, bool bestOnly = false, int32_t routeNumber = 0, bool ignore = false) {
        return Link_GetNearestGridAndLinkDefault(r, NearestLink::kLevel0, bestOnly, routeNumber, ignore, m_sources);
    }

    MapSetBuild m_build;
    testsupport::InstalledMapSet m_set;
    region::RegionTables m_tables;
    NearestLinkSources m_sources;
};

TEST_F(NearestLinkTest, APointOnALinkAndBeyondItsEnds) {
    // The writer may store the link against its declared direction. The quarter point then reads
    // 10000 - 2500 = 7500, and the two ends swap 0 and 10000.
    const bool reversed = Level0(kMotorway).reversed;
    struct Case {
        int32_t x;
        int32_t distance;
        uint16_t percent;
    } cases[] = {{kX + kSpan / 4, 1, 2500}, {kX - 300, -1, 0}, {kX + kSpan + 300, -1, 10000}};
    for (const Case& c : cases) {
        StopRecord r = At(c.x, kY);
        ASSERT_EQ(Snap(r), NearestLink::kFound) << c.x;
        EXPECT_TRUE(InSlot(r, 0, kMotorway)) << c.x;
        // A distance of -1 in the table means it is not checked. Those points lie 300
        // micro-degrees past an end, where the percent must stop at that end.
        if (c.distance >= 0) {
            EXPECT_EQ(r.Distance[0], c.distance) << "half a thousandth is added before rounding";
        }
        EXPECT_EQ(r.Percent[0], reversed ? 10000 - c.percent : c.percent) << c.x;
    }
}

TEST_F(NearestLinkTest, RampsAndClosedLinksAreNeverStored) {
    for (bool ignore : {false, true}) {
        for (int32_t y : {kY + 1000, kY - 3000}) {
            // These points lie exactly on the ramp and on the closed link, so a link let in by
            // mistake would take the first slot.
            StopRecord r = At(kX + kSpan / 2, y);
            ASSERT_EQ(Snap(r, false, 0, ignore), NearestLink::kFound);
            for (int s = 0; s < StopRecord::kLinkSlots; ++s) {
                EXPECT_FALSE(InSlot(r, s, kRamp)) << s;
                EXPECT_FALSE(InSlot(r, s, kClosed)) << s;
            }
        }
    }
}

TEST_F(NearestLinkTest, LinksAsNearAsEachOtherKeepTheOrderTheyWereFoundIn) {
    // Halfway between the motorway and the local road (the ramp between them is left out): both are
    // 1000 micro-degrees of latitude away, read from one grid in row order.
    const MapSetLinkRef motorway = Level0(kMotorway);
    const MapSetLinkRef local = Level0(kLocal);
    ASSERT_EQ(motorway.gridId, local.gridId);
    StopRecord r = At(kX + kSpan / 2, kY + 1000);
    ASSERT_EQ(Snap(r), NearestLink::kFound);
    EXPECT_EQ(r.Distance[0], r.Distance[1]);
    // The lower link number is read first, and a tie must not move it from slot 0.
    const uint32_t first = motorway.link < local.link ? kMotorway : kLocal;
    EXPECT_TRUE(InSlot(r, 0, first));
    EXPECT_TRUE(InSlot(r, 1, first == kMotorway ? kLocal : kMotorway));
}

TEST_F(NearestLinkTest, ARestrictedLinkNearerThanTheCleanOnesComesFirst) {
    // 100 micro-degrees from the restricted link at -1000 and 900 from the motorway at 0.
    StopRecord r = At(kX + kSpan / 2, kY - 900);
    ASSERT_EQ(Snap(r), NearestLink::kFound);
    EXPECT_TRUE(InSlot(r, 0, kNoCars));
    EXPECT_TRUE(InSlot(r, 1, kMotorway));

    StopRecord one = At(kX + kSpan / 2, kY - 900);
    ASSERT_EQ(Snap(one, true), NearestLink::kFound);
    EXPECT_TRUE(InSlot(one, 0, kNoCars));
    // With bestOnly the unused slots are reset, not left as they were: -1 for grid and link, 0 for
    // distance and 5000 for percent.
    for (int s = 1; s < StopRecord::kLinkSlots; ++s) {
        EXPECT_EQ(one.Grid[s], -1);
        EXPECT_EQ(one.Link[s], -1);
        EXPECT_EQ(one.Distance[s], 0);
        EXPECT_EQ(one.Percent[s], 5000);
    }
}

TEST_F(NearestLinkTest, TheRouteNumberFilterAndPointsWithoutCells) {
    StopRecord r = At(kX + kSpan / 2, kY + 2000);
    // The filter takes the bare number 8 for a route declared as "I8". The motorway wins from 2000
    // micro-degrees away.
    ASSERT_EQ(Snap(r, false, 8), NearestLink::kFound);
    EXPECT_TRUE(InSlot(r, 0, kMotorway)) << "the local road on the point carries no I8";

    // Outside the world rectangle no level has a cell. (A point far out at sea does have cells: level 3
    // sets no distance limit, so it snaps to the nearest road however far.)
    StopRecord nowhere = At(181000000, -40000000);
    EXPECT_EQ(Snap(nowhere), NearestLink::kNoLink);
    EXPECT_EQ(nowhere.Link[0], -1);
    // A record with both coordinates zero counts as having no coordinate.
    StopRecord none = At(0, 0);
    EXPECT_EQ(Snap(none), NearestLink::kNoCoordinate);
    StopRecord fine = At(kX, kY);
    EXPECT_EQ(Link_GetNearestGridAndLink(fine, 0, -1, false, 0, false, m_sources), NearestLink::kNoCoordinate);
}

TEST_F(NearestLinkTest, CoreLinksOfAnUpperLevelMapToTheirLayerLinks) {
    // The link is about 500 thousandths of a mile long, so rounding the quarter by up to half a
    // thousandth moves the percent by about 10, hence the tolerance below. Equal reversed flags on
    // the core and layer links leave 2500; differing ones give 7500.
    StopRecord r = At(kX + kSpan / 4, kY + 100);
    ASSERT_EQ(Link_GetNearestGridAndLinkDefault(r, NearestLink::kLevel1, false, 0, false, m_sources),
              NearestLink::kFound);
    const std::vector<MapSetLinkRef> layer1 = m_build.layout.LinksOf(1, kMotorway);
    ASSERT_EQ(layer1.size(), 1u);
    uint32_t chain = 0;
    const MapSetLinkRef core = m_build.layout.CoreLinkOf(layer1[0], &chain);
    EXPECT_EQ(r.Grid[0], int32_t(core.gridId));
    EXPECT_EQ(r.Link[0], core.link);
    EXPECT_EQ(uint32_t(r.Grid[0]) & 0x30000000u, 0x20000000u);
    // The quarter of the layer-1 link is rounded to its whole thousandths of a mile first.
    EXPECT_NEAR(r.Percent[0], core.reversed != layer1[0].reversed ? 7500 : 2500, 10);

    int32_t grid = 0;
    int16_t link = 0;
    // Takes the snapped record back to the layer link, then that link forward to the core link, so
    // the two mappings must be inverses here.
    ASSERT_TRUE(Link_MapToLayerLinks(r, &grid, &link, m_sources));
    EXPECT_EQ(grid, int32_t(layer1[0].gridId));
    EXPECT_EQ(link, layer1[0].link);
    uint32_t coreGrid = 0;
    uint16_t coreLink = 0;
    ASSERT_TRUE(Link_MapToCoreLink(layer1[0].gridId, layer1[0].link, &coreGrid, &coreLink, m_sources));
    EXPECT_EQ(coreGrid, core.gridId);
    EXPECT_EQ(coreLink, core.link);
    // A level-0 id passes through.
    ASSERT_TRUE(Link_MapToCoreLink(Level0(kLocal).gridId, 3, &coreGrid, &coreLink, m_sources));
    EXPECT_EQ(coreGrid, Level0(kLocal).gridId);
    // This record was never snapped. The outputs still hold the earlier results, so the checks
    // below show that a failed call overwrites them.
    EXPECT_FALSE(Link_MapToLayerLinks(At(kX, kY), &grid, &link, m_sources));
    EXPECT_EQ(grid, -1);
    EXPECT_EQ(link, 8191);
}

} // namespace

namespace {

TEST(MatchParamsTest, TheSetAndRouteWeightFollowSpeedAndPositionType) {
    struct Case {
        double speed;
        int32_t type;
        double routeWeight;
        int32_t range;
    } cases[] = {{30, 0, 0.075, 900}, {20, 0, 0.15, 1350}, {30, 1, 0.25, 1350}, {5, 2, 0.35, 1350}, {5, 9, 0.15, 1350}};
    for (const Case& c : cases) {
        const MatchParams p = Link_GetMatchParams(c.speed, c.type);
        // Compared exactly, so a weight computed with a different last bit would fail.
        EXPECT_EQ(p.routeWeight, c.routeWeight) << c.speed << " " << c.type;
        EXPECT_EQ(p.distanceRange, c.range) << c.speed << " " << c.type;
    }
}

} // namespace
