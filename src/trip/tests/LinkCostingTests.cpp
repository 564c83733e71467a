#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cmath>
#include <optional>
#include <thread>
#include <vector>

#include "RouteGraphFixture.h"
#include "TripFixture.h"
#include "trip/CTrip.h"
#include "trip/TripOptions.h"
#include "trip/route/LinkCosting.h"
#include "trip/route/RouteRestrictions.h"
#include "trip/route/SearchLevel.h"
#include "trip/route/TurnCodes.h"
#include "testsupport/PassCount.h"

using namespace routetest;

namespace {

void Tuesday1759(CalendarTime* out) {
    *out = CalendarTime{2026, 12, 2, 15, 17, 59, 0, 0};
}

// A decoder of the tests' own: the first word is the weight limit, the second the hazmat code.
bool PlainDecoder(uint32_t first, uint32_t second, int32_t* limit, int32_t* flag, int32_t* hazmat) {
    *limit = int32_t(first >> 16);
    *flag = 0;
    *hazmat = int32_t(second >> 16);
    return true;
}

class RestrictionTest : public triptest::TripTest {
protected:
    void SetUp() override {
        TripTest::SetUp();
        Trip_SetLocalTimeSource(Tuesday1759);
        Trip_SetConditionalDecoder(PlainDecoder);
    }
    void TearDown() override {
        Trip_SetLocalTimeSource(nullptr);
        Trip_SetConditionalDecoder(nullptr);
        TripTest::TearDown();
    }
};

} // namespace

TEST(LinkCostingTest, PenaltiesRoundingAndClamping) {
    struct Case {
        uint8_t bits;
        double cost;
        uint32_t roadClass;
        uint32_t restrictedLength;
        int32_t expected;
    } cases[] = {
        {0, 10.5, 4, 0, 11},
        {0, -10.5, 4, 0, -11},
        {kPenaltyBorder, 0.0, 4, 0, 5000},
        {kPenaltyClosed, 0.0, 4, 0, 5000000},
        // The restricted penalty grows with the restricted length, a link of none counting one.
        {kPenaltyRestricted, 100.0, 4, 1000, 1000100},
        {kPenaltyRestricted, 100.0, 4, 30, 30100},
        {kPenaltyRestricted, 100.0, 4, 0, 1100},
        {kPenaltyRestricted, 100.0, 4, 3000000, INT32_MAX},
        {kPenaltyRestricted, 2000000.0, 4, 1000, 8000000},
        {kPenaltyRestricted, 1.0, 5, 1000, 6000001},
        {kPenaltyClosed, 3.0e9, 4, 0, INT32_MAX},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LinkPenaltyCost(c.bits, c.cost, c.roadClass, c.restrictedLength), c.expected)
            << int(c.bits) << " " << c.cost << " " << c.restrictedLength;
    EXPECT_EQ(RoundCost(-3.0e9), INT32_MIN);
    // Halves away from zero and the limits, as the C library's round and a clamp.
    for (double x : {0.5, -0.5, 0.49999999999999994, -0.49999999999999994, 2.5, -2.5, 1e9 + 0.5, -1e9 - 0.5,
                     2147483646.4999998, 2147483646.5, -2147483647.4999998, -2147483647.5, 4503599627370495.5,
                     -0.0, 1e300, -1e300}) {
        const double r = std::round(x);
        const int32_t expected = r >= double(INT32_MAX) ? INT32_MAX : r <= double(INT32_MIN) ? INT32_MIN : int32_t(r);
        EXPECT_EQ(RoundCost(x), expected) << x;
    }
    EXPECT_EQ(RoundCost(std::nan("")), 0);
    // A prohibited hazardous load: 50 times its base and the restricted penalty.
    const double base = 1000.0;
    EXPECT_EQ(LinkPenaltyCost(kPenaltyRestricted, base * HazmatRestrictionTable::Multiplier(kHazmatProhibited), 4, 1000),
              1050000);
}

TEST(LinkCostingTest, HazmatTableAndTruckValues) {
    uint8_t value = 9;
    EXPECT_EQ(HazmatRestrictionTable::Lookup(4, 1, &value), 1);
    EXPECT_EQ(value, kHazmatProhibited);
    EXPECT_EQ(HazmatRestrictionTable::Lookup(15, 1, &value), 0);
    EXPECT_EQ(value, kHazmatRestricted);
    EXPECT_EQ(HazmatRestrictionTable::Lookup(15, 2), 1);
    EXPECT_EQ(HazmatRestrictionTable::Lookup(6, 7), 1);
    for (int32_t code : {0, 32, -1})
        EXPECT_EQ(HazmatRestrictionTable::Value(code, 1), kHazmatNone) << code;
    EXPECT_EQ(HazmatRestrictionTable::Value(4, 0), kHazmatNone) << "HazType 0 restricts nothing";
    EXPECT_STREQ(HazmatRestrictionTable::Name(31), "Radioactive & Explosive Restricted");
    EXPECT_DOUBLE_EQ(HazmatRestrictionTable::Multiplier(kHazmatPreferred), 0.625);

    EXPECT_EQ(TruckLengthValue(1200), 10);
    EXPECT_EQ(TruckLengthValue(1201), 10);
    EXPECT_EQ(TruckLengthValue(1202), 11);
    EXPECT_EQ(TruckLengthValue(1), 0);
    EXPECT_EQ(TruckTenthsValue(135), 13);
}

TEST(LinkCostingTest, VehiclesWithoutARestrictionBitNeverMatch) {
    using namespace RouteVehicle;
    for (int32_t t : {kVan, kRV, kTruckEdit, kMotorcycle, kCrowFlies, 12})
        EXPECT_FALSE(RestrictionVehicleMatch(0xFFFF, t)) << t;
    EXPECT_TRUE(RestrictionVehicleMatch(0x0010, kTruck));
    EXPECT_TRUE(RestrictionVehicleMatch(0x0001, kAuto));
    EXPECT_FALSE(RestrictionVehicleMatch(0x0002, kAuto));
    EXPECT_TRUE(RestrictionVehicleMatch(0x2000, kBicycle));
}

TEST_F(RestrictionTest, TheClockAndItsForcedHourAndDay) {
    CalendarTime c = ReadSearchClock();
    EXPECT_EQ(c.dayOfWeek, 2);
    EXPECT_EQ(c.hour, 17);
    EXPECT_EQ(c.minute, 59);
    Store().SetAutoSave(false);
    ASSERT_EQ(Store().SetInt("user\\User Settings", "ForceHours", 0), 1);
    ASSERT_EQ(Store().SetInt("user\\User Settings", "ForceDays", 6), 1);
    c = ReadSearchClock();
    EXPECT_EQ(c.hour, 0) << "midnight";
    EXPECT_EQ(c.dayOfWeek, 6);
    EXPECT_EQ(c.minute, 59);
}

// The forced hour and day are kept per thread between changes: a change made on any thread, and a store
// installed in place of another, are seen at the next read on every thread.
TEST_F(RestrictionTest, ConcurrentChangesToTheForcedClockAreSeenAtTheNextRead) {
    Store().SetAutoSave(false);
    auto readHour = [] { return int32_t(ReadSearchClock().hour); };
    auto readElsewhere = [&] {
        int32_t hour = -1;
        std::thread([&] { hour = readHour(); }).join();
        return hour;
    };
    auto setElsewhere = [&](int32_t hours) {
        std::thread([&] { ASSERT_EQ(Store().SetInt("user\\User Settings", "ForceHours", hours), 1); }).join();
    };
    EXPECT_EQ(readHour(), 17);
    setElsewhere(4);
    EXPECT_EQ(readHour(), 4) << "changed on another thread";
    EXPECT_EQ(readElsewhere(), 4);
    ASSERT_EQ(Store().SetInt("user\\User Settings", "ForceHours", -1), 1);
    EXPECT_EQ(readElsewhere(), 17) << "changed here";
    EXPECT_EQ(readHour(), 17);

    // Readers and a writer at once: every read answers one of the values written, and the last is seen.
    std::vector<std::thread> readers;
    std::atomic<bool> stop{false};
    std::atomic<int32_t> odd{0};
    testsupport::PassCount passes;
    for (int t = 0; t < 3; ++t)
        readers.emplace_back([&] {
            while (!stop.load()) {
                const int32_t h = readHour();
                if (h != 17 && (h < 0 || h > 9)) odd.fetch_add(1);
                passes.Add();
            }
        });
    // Each change after a read, so that reads and changes interleave.
    int seen = 0;
    int32_t h = 0;
    for (; h < 10 && passes.WaitPast(&seen); ++h)
        setElsewhere(h);
    stop.store(true);
    for (std::thread& r : readers)
        r.join();
    ASSERT_EQ(h, 10) << "the readers stopped reading";
    EXPECT_EQ(odd.load(), 0);
    EXPECT_EQ(readHour(), 9);
    EXPECT_EQ(readElsewhere(), 9);

    // Stores installed in turn, the second made where the first stood, answer their own values.
    ConfigDefaults::Tables defaults;
    ASSERT_EQ(ConfigDefaults::RegisterAll(defaults), 1);
    std::optional<ConfigStore> other;
    for (int32_t hours : {21, 22}) {
        other.emplace(&defaults, "/");
        other->SetAutoSave(false);
        ASSERT_EQ(other->SetInt("user\\User Settings", "ForceHours", hours), 1);
        SetConfigStoreInstance(&*other);
        EXPECT_EQ(readHour(), hours);
        SetConfigStoreInstance(nullptr);
        other.reset();
    }
    ConfigDefaults::DestroyAll(defaults);
    SetConfigStoreInstance(&Store());
    EXPECT_EQ(readHour(), 9);
}

namespace {

// Hours bits 0-23, weekdays bits 24-30 (Sunday first).
RestrictionTimeRecord Hours(uint32_t hours, uint32_t weekdays) {
    RestrictionTimeRecord r{};
    r.hoursAndWeekdays = (hours & 0xFFFFFF) | (weekdays << 24);
    return r;
}

} // namespace

TEST_F(RestrictionTest, TimedTurnsAndClosuresThatApplyNow) {
    CTrip trip(1);
    trip.SetOption(TripOption::kWeight, 3000);
    GridBlobBuilder b(0x00000001);
    // Time rows: 0 unused (index 0 means none), 1 Tuesdays 17-18h, 2 mornings only.
    b.Append(RestrictionTimeRecord{});
    b.Append(Hours(1u << 17 | 1u << 18, 1u << 2));
    b.Append(Hours(1u << 8, 0x7F));
    // SpecRestr rows: 0 closure direction 2 at row-1 time, 1 closure of a bad direction, 2 a conditional
    // closure for trucks over 2000 in direction byte 1, 3 one that never matches the time.
    b.Append(SpecRestrRecord{0x0001, kSpecRestrClosure, 0, 2, 1});
    b.Append(SpecRestrRecord{0x0001, kSpecRestrClosure, 0, 7, 1});
    b.Append(SpecRestrRecord{0x0001, kSpecRestrConditionalClosure, 1, 0, 1});
    b.Append(SpecRestrRecord{0x0001, kSpecRestrClosure, 0, 1, 2});
    // Link SpecialRestr: link 0 rows 0 and 3, link 1 row 1, link 2 row 2.
    b.Append(LinkSpecialRestrRecord{0, 0, 1, {0, 0}});
    b.Append(LinkSpecialRestrRecord{1, 1, 1, {0, 0}});
    b.Append(LinkSpecialRestrRecord{2, 2, 1, {0, 0}});
    // Turn Data: untimed for all, timed now, timed in the morning, for trucks only.
    b.Append(Turn(0, 1, 1));
    b.Append(TurnDataRecord{0, 2, 1, 0x313F, 1, 0});
    b.Append(TurnDataRecord{1, 2, 1, 0x313F, 2, 0});
    b.Append(TurnDataRecord{2, 0, 1, 0x0030, 0, 0});
    GridRef grid;
    grid.Adopt(b.Build());
    RestrictionViews views;
    views.Bind(grid);

    EXPECT_FALSE(TurnRestrictionApplies(views, RouteVehicle::kAuto, 0, trip, true, ReadSearchClock()))
        << "the graph applies it for good";
    EXPECT_TRUE(TurnRestrictionApplies(views, RouteVehicle::kAuto, 0, trip, false, ReadSearchClock()))
        << "but a sequence takes it";

    SearchLevel level;
    level.ReadClock();
    level.CollectTimedTurnRestrictions(views, 1, 3, RouteVehicle::kAuto, trip);
    ASSERT_EQ(level.TimedTurns().Count(), 1u);
    EXPECT_EQ(level.TimedTurns()[0].to.link, 2);

    EXPECT_EQ(level.ApplySpecialRestrictions(views, 1, 0, RouteVehicle::kAuto, trip), 0);
    EXPECT_EQ(level.ApplySpecialRestrictions(views, 1, 1, RouteVehicle::kAuto, trip), kRestrictionPenaltyBit);
    ASSERT_EQ(level.ClosedLinks().Count(), 1u);
    EXPECT_EQ(level.ClosedLinks()[0].flag, 1) << "direction 2 closes node n";
    // The conditional closure's value decodes (PlainDecoder) to a weight limit of 260: the trip's 3000
    // is heavier, so direction byte 1 closes node N + n only.
    EXPECT_EQ(level.ApplySpecialRestrictions(views, 1, 2, RouteVehicle::kAuto, trip), 0);
    ASSERT_EQ(level.ClosedLinks().Count(), 2u);
    EXPECT_EQ(level.ClosedLinks()[1].link, 2);
    EXPECT_EQ(level.ClosedLinks()[1].flag, 0);
    trip.SetOption(TripOption::kWeight, -1);
    EXPECT_EQ(level.ApplySpecialRestrictions(views, 1, 2, RouteVehicle::kAuto, trip), 0);
    EXPECT_EQ(level.ClosedLinks().Count(), 2u) << "no weight given: the limit does not apply";
    EXPECT_EQ(level.ApplySpecialRestrictions(views, 1, 0, RouteVehicle::kVan, trip), 0);
    EXPECT_EQ(level.ClosedLinks().Count(), 2u) << "no row names a van";
}

TEST_F(RestrictionTest, CostsOfALevelFromItsGrids) {
    // L0 class 0 (no class factor), L1 class 4, L2 class 4 closed both ways, L3 class 0 closed, L4 a
    // border crossing, L5 prohibited for hazardous loads (Link Truck code 4), L6 in a congestion zone.
    auto costs = [&](int32_t bordersOpen, int32_t hazType, SearchLevel** out, const CostingLeg* leg = nullptr) {
        TestGrids grids;
        GridBlobBuilder b(0x00000001);
        for (uint32_t id : {GridTableId::kNodeCoords, GridTableId::kLinkBase, GridTableId::kLinkRouting,
                            GridTableId::kLinkTruck})
            b.ListTable(id);
        AddRoadTables(b, {{0, 0}, {100, 0}, {200, 0}, {300, 0}, {400, 0}, {500, 0}, {600, 0}, {700, 0}},
                      {{0, 1, 0, 3, 0, 0, 1000},
                       {1, 2, 4, 3, 0, 0, 1000},
                       {2, 3, 4, 0, 0, 0, 1000},
                       {3, 4, 0, 0, 0, 0, 1000},
                       {4, 5, 4, 3, 0, 0, 1000},
                       {5, 6, 4, 3, 0, 0, 1000},
                       {6, 7, 4, 3, 0, 0, 1000}});
        b.Append(LinkRoutingRecord{4, 0x313F, 0x08, 0});
        b.Append(LinkRoutingRecord{6, 0x313F, 0x02, 0});
        b.Append(LinkTruckRecord{5, 0, 4, 0, 0, 0, 0, 0, 0});
        grids.Add(b);
        CTrip trip(1);
        trip.SetOption(TripOption::kBordersOpen, bordersOpen);
        trip.SetOption(TripOption::kHazType, hazType);
        trip.SetOption(TripOption::kCongestionZonesOpen, bordersOpen);
        LevelDescriptor d;
        const uint32_t ids[] = {0x00000001};
        d.Init(ids, 1, 0, true, false, false, [](uint32_t, int32_t*) { return false; });
        static CPageHeap heap{2097152, CSyncLock::kCriticalSection, false};
        *out = new SearchLevel(&d, false, SearchMemory(&heap), TestGrids::Open);
        EXPECT_TRUE((*out)->CostLinks(&trip, leg));
        return std::vector<int32_t>((*out)->ForwardCosts(), (*out)->ForwardCosts() + (*out)->LinkCount());
    };
    SearchLevel* level = nullptr;
    const std::vector<int32_t> open = costs(1, 0, &level);
    ASSERT_EQ(open.size(), 7u);
    const int32_t base = open[1];
    EXPECT_GT(base, 0);
    EXPECT_EQ(open[0], 0) << "a zero class factor leaves only the penalties";
    EXPECT_EQ(open[3], kPenaltyClosedCost) << "and a closed one costs only its penalty";
    EXPECT_GT(open[2], kPenaltyClosedCost) << "closed both ways: +5000000 on its base";
    EXPECT_EQ(level->PenaltyBits()[2], kPenaltyClosed);
    EXPECT_EQ(level->PenaltyBits()[1], 0);
    EXPECT_EQ(open[4], base + kPenaltyBorderCost) << "an open border";
    EXPECT_EQ(open[5], base) << "no hazardous load, no restriction";
    EXPECT_EQ(open[6], base) << "congestion zones open";
    EXPECT_EQ(level->LinkLengths()[1], 1000);
    ASSERT_NE(level->Builder(), nullptr);
    EXPECT_EQ(level->Builder()->LinkCount(), 7);
    delete level;

    const std::vector<int32_t> closed = costs(0, 1, &level);
    EXPECT_EQ(closed[4], base + kPenaltyClosedCost) << "a closed border";
    EXPECT_NEAR(closed[5], 50.0 * base + RestrictedPenalty(uint32_t(level->LinkLengths()[5])), 50.0)
        << "50 times its base and the penalty of its length";
    EXPECT_EQ(closed[1], base);
    EXPECT_EQ(closed[6], base + kPenaltyClosedCost) << "a congestion zone avoided";
    delete level;

    const CostingLeg inZone{{1, 6, 1, 0, 0}, {LinkRef::kNoGrid, LinkRef::kNoLink, 1, 0, 0}};
    const std::vector<int32_t> exempt = costs(0, 0, &level, &inZone);
    EXPECT_EQ(exempt[6], base) << "a leg that starts in the zone may drive it";
    delete level;
}

TEST(LinkCostingTest, RestrictedTurnsArePricedFromTheMarkedBand) {
    // 0 --L0-- 1 --L1-- 2, both two-way; reversed, an edge from a node of L1 onto L0 is the move from L0
    // into L1 in driving order.
    TestGrids grids;
    GridBlobBuilder b(0x00000001);
    AddRoadTables(b, {{0, 0}, {100, 0}, {200, 0}}, {{0, 1, 4, 3, 0, 0}, {1, 2, 4, 3, 0, 0}});
    grids.Add(b);
    LevelDescriptor d;
    const uint32_t ids[] = {0x00000001};
    d.Init(ids, 1, 0, true, false, false, [](uint32_t, int32_t*) { return false; });
    CPageHeap heap{2097152, CSyncLock::kCriticalSection, false};
    SearchLevel level(&d, false, SearchMemory(&heap), TestGrids::Open);
    level.MarkRestrictedTurns(0, 1); // no graph yet: nothing to do
    ASSERT_TRUE(level.LoadGrids());
    ASSERT_TRUE(level.BuildGraph());
    const RouteGraph& g = *level.Graph();
    const int32_t E = g.LinkCount();
    const std::vector<uint32_t> before(g.Edges(), g.Edges() + g.EdgeCount());
    level.MarkRestrictedTurns(0, 1);
    level.MarkRestrictedTurns(-1, 1);
    int32_t marked = 0;
    for (int32_t node = 0; node < g.NodeCount(); ++node)
        for (int32_t i = g.FirstEdge(node); i < g.EndEdge(node); ++i) {
            // The mark goes into the kind alone: the successor beside it in the edge word stays.
            EXPECT_EQ(g.Successor(i), RouteGraph::EdgeTarget(before[size_t(i)]));
            const uint8_t kind = RouteGraph::EdgeKind(before[size_t(i)]);
            const bool ontoL0FromL1 = node % E == 1 && g.Successor(i) % E == 0;
            EXPECT_EQ(g.Kind(i), ontoL0FromL1 ? uint8_t(kind | kTurnMarked) : kind);
            marked += ontoL0FromL1;
        }
    EXPECT_GT(marked, 0);
}
