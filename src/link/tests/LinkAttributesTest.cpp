/*
 * Checks what the attribute records of a link say about it: which vehicles may use it, its truck
 * limits and routing flag, the turn angle to a next link, its lane markers and the truck weights
 * of special restrictions. Tests write just the records they need into an in-memory grid or file
 * and read them back through the query under test. The access tests share one path: a LinkState
 * becomes a one-link grid, and the fixture's Access asks about its row 0 with region tables for
 * two countries. The other tests build their own data and share no state.
 */
#include "link/LinkAttributes.h"

#include <gtest/gtest.h>

#include "LinkTestSupport.h"
#include "grid/LaneMarkerRecord.h"
#include "grid/LinkAngleRecord.h"
#include "grid/LinkBaseRecord.h"
#include "grid/LinkRoutingRecord.h"
#include "grid/NodeCoordsRecord.h"
#include "grid/WeightPerAxleRecord.h"
#include "region/RegionCodes.h"

namespace {

using linktest::AddCountry;
using linktest::Build;

constexpr uint32_t kGrid = 0x00000123;
constexpr int32_t kCountryUsa = 224;
constexpr int32_t kCountryFrance = 73;
// SetUp adds no record for this country, so a lookup of its region data finds nothing.
constexpr int32_t kCountryNoRecord = 200;

// One link (row 0) with the records a case states.
struct LinkState {
    uint8_t directions = 3;
    // The default is open to cars and lies on the truck networks. 0x3130 clears the low four bits
    // and closes the link to cars; 0x0001 keeps one of them but takes the link off the truck
    // networks.
    uint16_t access = 0x313F;
    uint8_t truckFlags = 0;
    uint8_t routeType = 0;
    uint8_t length = 0, width = 0, height = 0;
    uint16_t weight = 0;
    uint16_t perAxleLimit = 0; // 0: no Weight Per Axle row
    // France is in "EU", so the rules for "NA" stay out of a case unless it sets the country
    // itself.
    uint8_t country = kCountryFrance;
    bool truckRecord = true;
};

// Writes the state as row 0 of each table, so that link 0 finds its base, routing, truck and
// jurisdiction data under the same number.
GridRef OneLink(const LinkState& s) {
    GridBlobBuilder b(kGrid);
    LinkBaseRecord base{0, 1, 0x30, uint8_t(s.directions << LinkBaseRecord::kDirectionsShift)};
    b.Append(base);
    b.Append(LinkRoutingRecord{0, s.access, 0, 0});
    if (s.truckRecord)
        b.Append(LinkTruckRecord{0, s.truckFlags, s.routeType, 0, s.length, s.width, s.height, 1, s.weight});
    b.Append(WeightPerAxleRecord{0, 0});
    b.Append(WeightPerAxleRecord{0, s.perAxleLimit});
    b.Append(LinkJurisdictionRecord{s.country, 0, 0, 0});
    return Build(b);
}

class LinkAccessTest : public ::testing::Test {
protected:
    void SetUp() override {
        AddCountry(m_tables, kCountryUsa, u"NA");
        AddCountry(m_tables, kCountryFrance, u"EU");
    }
    // Builds a new grid for each call, so a test can change one field of its LinkState and simply
    // ask again.
    int Access(const LinkState& s, int32_t vehicle, int32_t haz = 0, const VehicleDims* dims = nullptr) {
        return Link_GetVehicleAccess(OneLink(s), 0, vehicle, haz, dims, &m_tables);
    }
    region::RegionTables m_tables;
};

TEST_F(LinkAccessTest, TheAccessTableByVehicleType) {
    using namespace VehicleType;
    using namespace VehicleAccess;
    struct Case {
        const char* what;
        LinkState link;
        int32_t vehicle;
        int expected;
    };
    // Each of these states departs from the open default in one field, so an unexpected answer
    // points at the rule for that field.
    LinkState none;
    none.directions = 0;
    LinkState noCars;
    noCars.access = 0x3130;
    LinkState rvFlag;
    rvFlag.truckFlags = kTruckFlagRv;
    LinkState closedToTrucks;
    closedToTrucks.truckFlags = kTruckFlagClosed;
    LinkState heightLimited;
    heightLimited.height = 100;
    LinkState furtherFlag;
    furtherFlag.truckFlags = 0x08;
    LinkState offNetwork;
    offNetwork.access = 0x0001;
    // The code depends on who asks. A link off the networks answers kOffTruckNetwork to a truck,
    // while the map's truck question gets kTruckRestricted for a flag, a limit or a missing
    // network alike.
    const Case cases[] = {
        {"no directions: a car", none, kAuto, kNoDirection},
        {"no directions: a truck", none, kTruck, kNoDirection},
        {"no directions: a bicycle", none, kBicycle, kNoDirection},
        {"no directions: walking", none, kWalking, kAllowed},
        {"no directions: the map's truck question goes on", none, kTruckEdit, kAllowed},
        {"closed to cars: a car", noCars, kAuto, kClosed},
        {"closed to cars: a motorcycle", noCars, kMotorcycle, kClosed},
        {"closed to cars: an RV", noCars, kRv, kClosed},
        {"closed to cars: a bus is not examined", noCars, kBus, kAllowed},
        {"RV flag: an RV", rvFlag, kRv, kRvRestricted},
        {"RV flag: a car", rvFlag, kAuto, kAllowed},
        {"closed to trucks: a truck", closedToTrucks, kTruck, kClosedToTrucks},
        {"closed to trucks: the map", closedToTrucks, kTruckEdit, kTruckRestricted},
        {"a height limit: the map", heightLimited, kTruckEdit, kTruckRestricted},
        {"a further truck flag: the map", furtherFlag, kTruckEdit, kTruckRestricted},
        {"off the truck networks: the map", offNetwork, kTruckEdit, kTruckRestricted},
        {"off the truck networks: a truck", offNetwork, kTruck, kOffTruckNetwork},
        {"a plain link: the map", LinkState{}, kTruckEdit, kAllowed},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Access(c.link, c.vehicle), c.expected) << c.what;
}

TEST_F(LinkAccessTest, TruckRulesApplyInOrderAndTheRouteTypeWinsLast) {
    using namespace VehicleAccess;
    // This truck exceeds each limit set on the link. Removing the limits one at a time uncovers
    // the next check, which shows the order: length, width, height, weight, weight per axle and
    // last the truck network.
    VehicleDims big;
    big.Length = 100;
    big.Width = 100;
    big.Height = 200;
    big.Weight = 60000;
    big.WeightPerAxle = 900;
    LinkState all;
    all.length = 60;
    all.width = 50;
    all.height = 150;
    all.weight = 40000;
    all.perAxleLimit = 800;
    all.access = 0x0001;
    EXPECT_EQ(Access(all, VehicleType::kTruck, 0, &big), kLengthLimit);
    all.length = 0;
    EXPECT_EQ(Access(all, VehicleType::kTruck, 0, &big), kWidthLimit);
    all.width = 0;
    EXPECT_EQ(Access(all, VehicleType::kTruck, 0, &big), kHeightLimit);
    all.height = 0;
    EXPECT_EQ(Access(all, VehicleType::kTruck, 0, &big), kWeightLimit);
    all.weight = 0;
    EXPECT_EQ(Access(all, VehicleType::kTruck, 0, &big), kWeightLimit) << "weight per axle";
    // The link still has its per-axle limit of 800, but a truck that states 0 is not measured
    // against it. The next check but one does the reverse, with 900 on the truck and no limit on
    // the link.
    VehicleDims noAxle = big;
    noAxle.WeightPerAxle = 0;
    EXPECT_EQ(Access(all, VehicleType::kTruck, 0, &noAxle), kOffTruckNetwork) << "a weight per axle of 0";
    all.perAxleLimit = 0;
    EXPECT_EQ(Access(all, VehicleType::kTruck, 0, &big), kOffTruckNetwork) << "a per-axle limit of 0";

    // 200 exceeds the height limit of 150, which alone would answer kHeightLimit. The route type
    // is judged after the limits and replaces that answer; a truck of height 100 gets the same
    // one.
    LinkState tunnel;
    tunnel.height = 150;
    tunnel.routeType = 10;
    EXPECT_EQ(Access(tunnel, VehicleType::kTruck, 0, &big), kRouteTypeForbids) << "tunnel over the height";
    VehicleDims fits;
    fits.Height = 100;
    EXPECT_EQ(Access(tunnel, VehicleType::kTruck, 0, &fits), kRouteTypeForbids)
        << "tunnel, a truck that fits";
    // Route type 7 does not forbid explosives, so the earlier answer stands: 200 over the limit of
    // 150.
    LinkState explosiveDesignated;
    explosiveDesignated.routeType = 7;
    explosiveDesignated.height = 150;
    EXPECT_EQ(Access(explosiveDesignated, VehicleType::kTruck, HazClass::kExplosive, &big), kHeightLimit);
}

TEST_F(LinkAccessTest, RouteTypesForbidOnlyTheirClasses) {
    struct Case {
        uint8_t routeType;
        uint32_t forbidden; // bit c: class c gets 10
    };
    const Case cases[] = {
        {25, 1u << 4},
        {19, 1u << 2},
        {6, 1u << 7},
        {18, (1u << 2) | (1u << 4) | (1u << 5) | (1u << 6)},
        {21, (1u << 2) | (1u << 6)},
        {30, (1u << 2) | (1u << 4)},
        {4, 0xFF},
        {15, 0xFF},
        {3, 0},
        {28, 0},
    };
    for (const Case& c : cases) {
        LinkState s;
        s.routeType = c.routeType;
        for (int32_t haz = 0; haz <= 7; ++haz) {
            // Route type 21 has the mask 0x44. Shifted by 6 it leaves 1, so class 6 is forbidden;
            // shifted by 5 it leaves 2, whose lowest bit is 0, so class 5 is allowed.
            const int expected =
                (c.forbidden >> haz) & 1 ? VehicleAccess::kRouteTypeForbids : VehicleAccess::kAllowed;
            VehicleDims dims;
            EXPECT_EQ(Access(s, VehicleType::kTruck, haz, &dims), expected)
                << "route type " << int(c.routeType) << ", class " << haz;
        }
    }
}

TEST_F(LinkAccessTest, TheTruckNetworkIsTheTrucksOwnOnlyInNorthAmerica) {
    LinkState onlyB;
    // The link is on network B and the truck is limited to A. In the USA the truck's own mask
    // decides and rejects the link; in France being on either network is enough.
    onlyB.access = 0x0001 | kAccessTruckNetworkB;
    VehicleDims onA;
    onA.truckNetworkMask = kAccessTruckNetworkA;
    onlyB.country = kCountryUsa;
    EXPECT_EQ(Access(onlyB, VehicleType::kTruck, 0, &onA), VehicleAccess::kOffTruckNetwork);
    onlyB.country = kCountryFrance;
    EXPECT_EQ(Access(onlyB, VehicleType::kTruck, 0, &onA), VehicleAccess::kAllowed);
    // The map's question in "NA" looks at network B only.
    LinkState onlyA;
    onlyA.access = 0x0001 | kAccessTruckNetworkA;
    onlyA.country = kCountryUsa;
    EXPECT_EQ(Access(onlyA, VehicleType::kTruckEdit), VehicleAccess::kTruckRestricted);
    onlyA.country = kCountryFrance;
    EXPECT_EQ(Access(onlyA, VehicleType::kTruckEdit), VehicleAccess::kAllowed);
}

// A missing row is not the same as a row with no directions: the latter answers kNoDirection to a
// car, the former leaves the link open.
TEST_F(LinkAccessTest, AMissingLinkOrGridIsOpenToEveryVehicle) {
    GridBlobBuilder b(kGrid);
    // Both tables are listed but have no rows, so link 5 lies past their end, while the default
    // GridRef below stands for having no grid at all.
    b.ListTable(GridTableId::kLinkBase);
    b.ListTable(GridTableId::kLinkTruck);
    const GridRef empty = Build(b);
    const GridRef none;
    VehicleDims dims;
    for (int32_t vehicle = 0; vehicle <= 11; ++vehicle) {
        EXPECT_EQ(Link_GetVehicleAccess(empty, 5, vehicle, 0, &dims, &m_tables), 0) << vehicle;
        EXPECT_EQ(Link_GetVehicleAccess(none, 5, vehicle, 0, &dims, &m_tables), 0) << vehicle;
    }
    EXPECT_EQ(Link_GetVehicleAccess(empty, 5, VehicleType::kTruck, 0, nullptr, &m_tables), 0) << "no dims";
}

TEST_F(LinkAccessTest, LimitTestsFallBackOnTheCountryDefaults) {
    // The four tests take one limit each: A height, B length, C width, D weight. True means
    // restricted. A measure of 0 is replaced by the country's default before it is compared.
    const LinkJurisdictionRecord usa{kCountryUsa, 0, 0, 0};
    const LinkJurisdictionRecord france{kCountryFrance, 0, 0, 0};
    const LinkJurisdictionRecord unknown{kCountryNoRecord, 0, 0, 0};
    LinkTruckRecord t{};
    t.lengthLimit = 60;
    t.heightLimit = 150;
    // The default length 48 fits under 60, so the link is not restricted, while the default height
    // 162 in the next line exceeds 150.
    EXPECT_FALSE(LinkTruck::TestLimitB(t, usa, 0, &m_tables)) << "60 against the default length 48";
    EXPECT_TRUE(LinkTruck::TestLimitA(t, usa, 0, &m_tables)) << "150 against the default height 162";
    EXPECT_TRUE(LinkTruck::TestLimitB(t, france, 0, &m_tables)) << "no defaults: always restricted";
    EXPECT_TRUE(LinkTruck::TestLimitB(t, unknown, -1, &m_tables));
    EXPECT_TRUE(LinkTruck::TestLimitB(t, usa, 0, nullptr)) << "no region tables";
    // Only a measure above the limit is restricted: 61 against 60 is, 60 against 60 is not.
    EXPECT_TRUE(LinkTruck::TestLimitB(t, usa, 61, &m_tables));
    EXPECT_FALSE(LinkTruck::TestLimitB(t, usa, 60, &m_tables));
    // A limit of 0 means that there is none, so even 1000 passes.
    EXPECT_FALSE(LinkTruck::TestLimitC(t, usa, 1000, &m_tables)) << "no width limit";
    t.weightLimit = 8000;
    EXPECT_FALSE(LinkTruck::TestLimitD(t, usa, 0, &m_tables)) << "the default weight 8000 is not above";
    EXPECT_TRUE(LinkTruck::TestLimitD(t, usa, 8001, &m_tables));
}

TEST(LinkRoutingFlagTest, QueriesOneAndThree) {
    // Only flag bit 0x02 counts. Query 1 accepts it in country 10, while query 3 rejects it there
    // and accepts it in country 223. Queries 2 and 4 answer false even with the bit set.
    struct Case {
        uint8_t flags;
        uint8_t country;
        int32_t query;
        bool expected;
    };
    const Case cases[] = {
        {0x02, 10, 1, true},   {0x01, 10, 1, false},  {0x02, 10, 3, false},  {0x02, 223, 3, true},
        {0x00, 223, 3, false}, {0x02, 223, 2, false}, {0x02, 223, 4, false},
    };
    for (const Case& c : cases) {
        GridBlobBuilder b(kGrid);
        b.Append(LinkBaseRecord{0, 1, 0, 0x18});
        b.Append(LinkRoutingRecord{0, 0x313F, c.flags, 0});
        b.Append(LinkJurisdictionRecord{c.country, 0, 0, 0});
        EXPECT_EQ(Link_TestRoutingFlag(Build(b), 0, c.query), c.expected)
            << int(c.flags) << " " << int(c.country) << " " << c.query;
    }
    EXPECT_FALSE(Link_TestRoutingFlag(GridRef::kNoGrid, 0, 1));
}

// Two links meeting at node 1: link 0 from node 0 to 1, link 1 from node 1 to 2 (or 2 to 1).
GridRef TwoLinks(uint8_t inTo, uint8_t outFrom, bool outLeavesFromJunction) {
    GridBlobBuilder b(kGrid);
    for (int32_t x : {0, 100, 200})
        b.Append(NodeCoordsRecord{x, 0, 0, 0, 0});
    b.Append(LinkBaseRecord{0, 1, 0, 0x18});
    if (outLeavesFromJunction)
        b.Append(LinkBaseRecord{1, 2, 0, 0x18});
    else
        b.Append(LinkBaseRecord{2, 1, 0, 0x18});
    // An angle row holds the headings at the from node and at the to node in steps of 2 degrees,
    // so 45 means 90. Link 1 gets the same value at both ends, so its stored direction alone
    // decides whether the heading is reversed.
    b.Append(LinkAngleRecord{0, inTo});
    b.Append(LinkAngleRecord{outFrom, outFrom});
    return Build(b);
}

TEST(LinkTurnAngleTest, DifferencesComeIntoTheHalfOpenRange) {
    struct Case {
        int32_t in, out, expected;
    };
    // The result is the arriving heading minus the leaving one, brought above -180 and up to 180.
    // 350 - 10 = 340 becomes -20, and 10 - 190 = -180 becomes 180, the same answer as for 190 -
    // 10.
    const Case cases[] = {{350, 10, -20}, {10, 190, 180}, {190, 10, 180}, {10, 350, 20}, {90, 90, 0}};
    for (const Case& c : cases) {
        // Halving fits a heading into one byte, 350 as 175, and loses nothing because the headings
        // in the table are even.
        const GridRef grid = TwoLinks(uint8_t(c.in / 2), uint8_t(c.out / 2), true);
        // 9 is neither possible answer, so the 1 expected below must have been written by the
        // call.
        uint8_t fromStart = 9;
        int16_t in = 0, out = 0;
        EXPECT_EQ(Link_GetTurnAngle(grid, 0, 1, grid, 1, &fromStart, &in, &out), c.expected)
            << c.in << " " << c.out;
        EXPECT_EQ(fromStart, 1);
        EXPECT_EQ(in, c.in);
        EXPECT_EQ(out, c.out);
    }
}

TEST(LinkTurnAngleTest, AgainstTheStoredDirectionHeadingsTurnAround) {
    // The leaving link is stored towards the junction: it leaves along its to-node heading reversed.
    const GridRef grid = TwoLinks(45, 10, false);
    uint8_t fromStart = 9;
    int16_t in = 0, out = 0;
    Link_GetTurnAngle(grid, 0, 1, grid, 1, &fromStart, &in, &out);
    EXPECT_EQ(fromStart, 0);
    // The stored 10 means 20 degrees; leaving against the stored direction turns it to 200.
    EXPECT_EQ(out, (20 + 180) % 360);
    // Driving the arriving link backwards: its from-node heading reversed, junction at its from node.
    Link_GetTurnAngle(grid, 0, 0, grid, 1, &fromStart, &in, &out);
    EXPECT_EQ(in, 180);
    EXPECT_EQ(fromStart, 0) << "the leaving link does not start at node 0";
}

TEST(LinkTurnAngleTest, AcrossGridsTheJunctionIsFoundByItsCoordinate) {
    // The shared junction is node 1 here and node 0 in the second grid, both at (500, 7).
    // Comparing node numbers would miss it.
    GridBlobBuilder a(kGrid);
    a.Append(NodeCoordsRecord{0, 0, 0, 0, 0});
    a.Append(NodeCoordsRecord{500, 7, 0, 1, 0});
    a.Append(LinkBaseRecord{0, 1, 0, 0x18});
    a.Append(LinkAngleRecord{0, 0});
    GridBlobBuilder b(kGrid + 1);
    b.Append(NodeCoordsRecord{500, 7, 0, 1, 0});
    b.Append(NodeCoordsRecord{900, 7, 0, 0, 0});
    b.Append(LinkBaseRecord{0, 1, 0, 0x18});
    b.Append(LinkAngleRecord{45, 45});
    uint8_t fromStart = 0;
    // Arriving at 0 and leaving at 45 * 2 = 90 gives -90. Both heading outputs are optional and
    // may be null.
    EXPECT_EQ(Link_GetTurnAngle(Build(a), 0, 1, Build(b), 0, &fromStart, nullptr, nullptr), -90);
    EXPECT_EQ(fromStart, 1);
}

TEST(LinkLaneMarkersTest, RowsGoToTheirSlotsAndSlotsPastTheArrayAreDropped) {
    GridBlobBuilder b(kGrid);
    // Packs the link into the low 16 bits, the lane from bit 16 and the value from bit 24; row(3,
    // 2, 12) is 0x0C020003. The top bit marks a row for every lane, which leaves 7 bits for the
    // value.
    const auto row = [](uint32_t link, uint32_t lane, uint32_t value, bool all = false) {
        return LaneMarkerRecord{link | (lane << 16) | (value << 24) | (all ? 0x80000000u : 0)};
    };
    b.Append(row(3, 1, 11));
    b.Append(row(3, 2, 12));
    b.Append(row(3, 3, 13));
    b.Append(row(4, 1, 99)); // another link
    b.Append(row(3, 9, 19)); // beyond the caller's slots
    b.Append(row(3, 2, 22)); // a later row for the same slot wins
    const GridRef grid = Build(b);
    CDynArray<int32_t> values;
    // The caller's count sets how many slots can be filled. The row for lane 9 falls outside and
    // must not make the array grow.
    values.SetCount(4);
    // Split clear, forward, no side lanes: slot = lane.
    Link_GetLaneMarkers(grid, 3, values, 0, 3, 0, 0);
    EXPECT_EQ(values[0], 0);
    EXPECT_EQ(values[1], 11);
    EXPECT_EQ(values[2], 22);
    EXPECT_EQ(values[3], 13);

    CDynArray<int32_t> split;
    split.SetCount(4);
    // Split, reverse, 3 lanes of which 1 a side lane: other = 2, lanes above 2 go to 3 - lane.
    Link_GetLaneMarkers(grid, 3, split, 1, 3, 1, 1);
    // Lane 3 goes to slot 3 - 3 = 0. Lane 9 comes to 3 - 9 = -6, so a slot below the array has to
    // be dropped as well.
    EXPECT_EQ(split[0], 13);
    EXPECT_EQ(split[1], 0);

    GridBlobBuilder c(kGrid);
    // The lane is 0 because the flag for every lane takes its place; the slot then follows from
    // the call's arguments.
    c.Append(row(5, 0, 7, true));
    CDynArray<int32_t> all;
    all.SetCount(3);
    Link_GetLaneMarkers(Build(c), 5, all, 0, 3, 2, 1);
    EXPECT_EQ(all[2], 7) << "every lane, split, forward: the side-lane slot";
}

TEST(SpecRestrTruckWeightTest, WeightFlagAndRouteTypeFromTheValue) {
    linktest::MemoryFiles files;
    std::string weights;
    // The file is a plain list of 16-bit weights with the low byte first, so 1000 is stored as E8
    // 03. The position in the list is the entry number.
    for (uint16_t w : {0, 1000, 2000, 3000}) {
        weights += char(w & 0xFF);
        weights += char(w >> 8);
    }
    files.Put("truckweights.dat", weights);
    struct Case {
        uint8_t kind;
        int16_t value;
        bool answers;
        uint16_t weight;
        uint8_t flag, routeType;
    };
    // 0x0A82 splits into entry 2, which is 2000, the flag from 0x80 and route type 0x0A = 10.
    // Kinds 4, 5 and 7 answer, with weight 0 when the entry lies beyond the file; kinds 1 and 6
    // leave the outputs as they were.
    const Case cases[] = {
        {4, int16_t(0x0A82), true, 2000, 1, 10},
        {5, 3, true, 3000, 0, 0},
        {7, 4, true, 0, 0, 0}, // entry beyond the file
        {1, 3, false, 77, 7, 7},
        {6, 3, false, 77, 7, 7},
    };
    for (const Case& c : cases) {
        // Start values that no answering row expects, so an output left alone can be told from one
        // set to 0.
        uint16_t weight = 77;
        uint8_t flag = 7, routeType = 7;
        SpecRestrRecord r{0, c.kind, 0, c.value, 0};
        EXPECT_EQ(SpecRestr_GetTruckWeight(r, &weight, &flag, &routeType, &files.Registry()), c.answers);
        EXPECT_EQ(weight, c.weight) << int(c.kind);
        EXPECT_EQ(flag, c.flag);
        EXPECT_EQ(routeType, c.routeType);
    }
    linktest::MemoryFiles none;
    uint16_t weight = 5;
    // Without the file the record still answers true, but with weight 0. The flag and route type
    // outputs may be null.
    EXPECT_TRUE(SpecRestr_GetTruckWeight(SpecRestrRecord{0, 4, 0, 1, 0}, &weight, nullptr, nullptr,
                                         &none.Registry()));
    EXPECT_EQ(weight, 0) << "no truck weight file";
}

} // namespace
