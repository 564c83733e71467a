// The segment list of a leg: the clean-up after the read-back, the shape points made from small grids
// stated by hand (and partly copied after a re-route), the cut of a link's polyline, the changed points
// of a detour, and routes received as records from outside.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <vector>

#include "RouteGraphFixture.h"
#include "TripFixture.h"
#include "grid/GridBytes.h"
#include "trip/CTrip.h"
#include "trip/TripOptions.h"
#include "trip/route/RouteLeg.h"
#include "trip/route/RouteRestrictions.h"

using routetest::TestGrids;

// Found by argument lookup for the global RoutePoint.
bool operator==(const RoutePoint& a, const RoutePoint& b) {
    return a.x == b.x && a.y == b.y;
}
// GoogleTest picks this overload up by argument lookup too, so a failed comparison shows
// coordinates instead of raw bytes.
void PrintTo(const RoutePoint& p, std::ostream* os) {
    *os << "(" << p.x << ", " << p.y << ")";
}

namespace {

// ShapeTest builds its blob under this id, so a segment that names it resolves to the A-B-C-D
// roads there.
constexpr uint32_t kGrid = 0x00000001;

// The tests fill this by position, so the field order is part of each case: to set forward, a case
// must spell out turn before it. Positions run from 0 to 10000 over the link, whatever its length,
// and entry above exit means it is driven backwards.
struct Seg {
    uint32_t grid;
    uint16_t link;
    int32_t node;
    uint16_t entry;
    uint16_t exit;
    uint8_t turn = 0;
    uint8_t forward = 1;
};

// The record is zeroed first, so fields that Seg doesn't carry, such as m2m and shapeIndex, start
// at 0 instead of holding stack noise.
RouteSegment Make(const Seg& s) {
    RouteSegment r;
    std::memset(&r, 0, sizeof r);
    r.gridId = s.grid;
    r.link = s.link;
    r.node = s.node;
    r.entryPosition = s.entry;
    r.exitPosition = s.exit;
    r.turnCode = s.turn;
    r.forward = s.forward;
    return r;
}

void Fill(RouteLeg& leg, const std::vector<Seg>& segs) {
    leg.segments.SetCount(0);
    for (const Seg& s : segs)
        leg.AppendSegment(Make(s), false);
}

// GetShapePoints also brings the shape up to date, so calling this is what fills shapeIndex and
// resets shapeRebuildIndex. The points are copied out, which lets a test alter the leg afterwards
// and still compare with the earlier result.
std::vector<RoutePoint> Shape(RouteLeg& leg) {
    const RoutePoint* p = nullptr;
    const uint32_t n = leg.GetShapePoints(&p, RouteLeg::kShapePoints);
    return std::vector<RoutePoint>(p, p + n);
}

std::vector<RoutePoint> Changed(RouteLeg& leg) {
    const RoutePoint* p = nullptr;
    const uint32_t n = leg.GetShapePoints(&p, RouteLeg::kChangedPoints);
    return std::vector<RoutePoint>(p, p + n);
}

// The reset comes first because it would otherwise overwrite the coordinates; x is the longitude
// and y the latitude.
StopRecord StopAt(int32_t x, int32_t y) {
    StopRecord s;
    ResetStopRecord(&s);
    s.Longitude = x;
    s.Latitude = y;
    return s;
}

// A trip needs the settings store and the environment of the trip tests.
class SegmentListTrip : public triptest::TripTest {};

} // namespace

TEST_F(SegmentListTrip, CleanUpRemovesZeroLengthEndsAndExcursionsAndMovesTheirTurnCodes) {
    constexpr uint32_t kUpper = 0x50000001; // level 1, layer 1
    struct Case {
        const char* what;
        std::vector<Seg> in;
        std::vector<uint16_t> links; // links left, in order
        std::vector<uint8_t> turns;  // their turn codes
    };
    // A removed segment in the middle or at the end hands its turn code to the one before it: in
    // the fourth case 9 replaces 4, and with two in a row 9 and then 10 pass back, leaving 10. A
    // removed start has nothing before it, so its 9 is dropped and the next keeps 5. After the
    // excursion goes, the pieces 0-5000 and 5000-10000 stay two segments; they are not joined.
    const std::vector<Case> cases = {
        {"a zero-length start on the link's end, the next the same link and node",
         {{kGrid, 1, 7, 10000, 10000, 9}, {kGrid, 1, 7, 0, 10000, 5}, {kGrid, 2, 8, 0, 10000, 1}},
         {1, 2},
         {5, 1}},
        {"a zero-length start kept when the next lies on another node",
         {{kGrid, 1, 7, 10000, 10000, 9}, {kGrid, 1, 9, 0, 10000, 5}},
         {1, 1},
         {9, 5}},
        {"a zero-length end on the link before",
         {{kGrid, 1, 7, 0, 10000, 4}, {kGrid, 2, 8, 0, 10000, 5}, {kGrid, 2, 8, 0, 0, 6}},
         {1, 2},
         {4, 6}},
        {"a zero-length middle segment, its turn code to the one before",
         {{kGrid, 1, 7, 0, 10000, 4}, {kGrid, 3, 8, 0, 0, 9}, {kGrid, 2, 9, 0, 10000, 5}},
         {1, 2},
         {9, 5}},
        {"an excursion onto another layer between two pieces of one link",
         {{kGrid, 1, 7, 0, 5000, 4}, {kUpper, 3, 8, 0, 10000, 8}, {kGrid, 1, 7, 5000, 10000, 5}},
         {1, 1},
         {8, 5}},
        {"two zero-length segments in a row both go",
         {{kGrid, 1, 7, 0, 10000, 4},
          {kGrid, 3, 8, 0, 0, 9},
          {kGrid, 4, 9, 0, 0, 10},
          {kGrid, 2, 9, 0, 10000, 5}},
         {1, 2},
         {10, 5}},
    };
    CTrip trip(1);
    for (const Case& c : cases) {
        RouteLeg leg(nullptr, nullptr);
        Fill(leg, c.in);
        leg.MergeSegments(trip);
        // An assertion that ends the test, because the loop below indexes the segments by the
        // expected count.
        ASSERT_EQ(leg.segments.Count(), c.links.size()) << c.what;
        for (uint32_t i = 0; i < c.links.size(); ++i) {
            EXPECT_EQ(leg.segments[i].link, c.links[i]) << c.what << " #" << i;
            EXPECT_EQ(leg.segments[i].turnCode, c.turns[i]) << c.what << " #" << i;
        }
    }
}

TEST_F(SegmentListTrip, AWalkerLeavesTheFirstLinkAfterAStubAndADriverDoesNot) {
    struct Case {
        int32_t vehicle;
        Seg first;
        uint16_t stub; // the first segment's exit and the second's entry afterwards
    };
    // From 3000 forwards the stub ends 250 positions on, at 3250. From 9900 the same step would
    // give 10150, so the end of the link holds it at 10000; driven backwards from 100, the lower
    // bound is 0.
    const std::vector<Case> cases = {
        {RouteVehicle::kWalking, {kGrid, 1, 7, 100, 0, 0, 0}, 0},         // backwards, kept at 0
        {RouteVehicle::kBicycle, {kGrid, 1, 7, 3000, 10000, 0, 1}, 3250}, // forwards
        {RouteVehicle::kBicycle, {kGrid, 1, 7, 9900, 10000, 0, 1}, 10000},
        {RouteVehicle::kAuto, {kGrid, 1, 7, 3000, 10000, 0, 1}, 10000}, // untouched
    };
    for (const Case& c : cases) {
        CTrip trip(1);
        trip.SetOption(TripOption::kVehicleType, c.vehicle);
        RouteLeg leg(nullptr, nullptr);
        // The second segment lies on the same link and starts where the first one ends. In the
        // 3000 case it begins as 10000-10000, with no length; after the trim the first covers
        // 3000-3250 and the second takes over 3250-10000.
        Seg second = c.first;
        second.entry = c.first.exit;
        second.exit = c.first.forward ? 10000 : 0;
        second.node = 8;
        Fill(leg, {c.first, second});
        leg.TrimFirstStub(trip);
        ASSERT_EQ(leg.segments.Count(), 2u);
        EXPECT_EQ(leg.segments[0].exitPosition, c.stub) << c.vehicle;
        // Both sides of the cut must move together, or the route would have a gap or an overlap on
        // the link.
        EXPECT_EQ(leg.segments[1].entryPosition, c.stub) << c.vehicle;
    }
}

TEST(SegmentList, ALinksAttributesFillASegmentAsItIsDriven) {
    // Links 0..7 carry one-way codes 0..7; link 3 is in a zone and of jurisdiction 37.
    GridBlobBuilder b(kGrid);
    // The low three bits of the last byte hold the one-way code, so eight links cover each value
    // it can take.
    for (uint8_t code = 0; code < 8; ++code)
        b.Append(LinkBaseRecord{0, 1, 0x70, uint8_t(0x18 | code)});
    // The table is sparse: its one record names link 3, and the seven links without a record must
    // come out with zone flag 0.
    b.Append(LinkRoutingRecord{3, 0x313F, 0x02, 0});
    // The top bit is set on each length, so a reader that forgot to mask it would report more than
    // two thousand million instead of 100 to 107.
    for (uint32_t i = 0; i < 8; ++i)
        b.Append(LinkInfoRecord{0, 0, 0, 0x80000000u | (100 + i)});
    for (uint8_t i = 0; i < 8; ++i)
        b.Append(LinkJurisdictionRecord{uint8_t(i == 3 ? 37 : 1), 0, 0, 0});
    GridRef grid;
    grid.Adopt(b.Build());
    const LinkInfoView info(grid);
    const LinkBaseView base(grid);
    const LinkJurisdictionView jurisdiction(grid);
    // Unlike the three views above, this one is made from a table id and a record size and reads
    // nothing of the grid until it is bound in the next step.
    GridTableView routing(GridTableId::kLinkRouting, LinkRoutingRecord::kSize);
    GridTableView_BindLinkRouting(routing, grid);

    // The one-way code as seen by a driver going against the link's direction: 1 and 3 change
    // places, as do 2 and 4, and 0 stays. Codes 5 to 7 become 0 here, though driven forwards they
    // are passed on unchanged.
    const uint8_t against[8] = {0, 3, 4, 1, 2, 0, 0, 0};
    for (uint16_t link = 0; link < 8; ++link)
        for (uint8_t forward : {0, 1}) {
            RouteSegment s;
            std::memset(&s, 0, sizeof s);
            // An input to the fill, not a result: it decides which way round the one-way code is
            // read, so it has to be set before the call.
            s.forward = forward;
            RouteLeg::FillSegmentFromLink(s, kGrid, link, 50.0, info, base, routing, jurisdiction);
            EXPECT_EQ(s.oneWay, forward ? link : against[link]) << link << " forward " << int(forward);
            EXPECT_EQ(s.linkLength, 100u + link) << "the marked bit is no part of the length";
            // Time is length over speed; link 3 gives 103 / 50 = 2.06.
            EXPECT_DOUBLE_EQ(s.linkTime, (100.0 + link) / 50.0);
            EXPECT_EQ(s.roadClass, 7);
            EXPECT_EQ(s.zoneFlag, link == 3 ? 1 : 0);
            EXPECT_EQ(s.jurisdiction, link == 3 ? 37 : 1);
            EXPECT_EQ(s.gridId, kGrid);
            EXPECT_EQ(s.link, link);
        }
    RouteSegment slow;
    std::memset(&slow, 0, sizeof slow);
    // Dividing 101 by 0.5 would give 202; a speed this low yields 0 instead.
    RouteLeg::FillSegmentFromLink(slow, kGrid, 1, 0.5, info, base, routing, jurisdiction);
    EXPECT_EQ(slow.linkTime, 0.0) << "no time below one mile an hour";
}

TEST(SegmentList, TrimLinkShapeCutsThePolylineAtItsMeasuredPositions) {
    struct Case {
        uint16_t entry, exit;
        std::vector<RoutePoint> out;
    };
    // Along the equator distances are proportional to longitude.
    const std::vector<RoutePoint> line = {{0, 0}, {2000, 0}, {4000, 0}};
    // The line is 4000 long, so 2500 falls at 1000 and 7500 at 3000, and the vertex at 2000
    // between them is kept. A cut that lands on a vertex, as 5000 does, gives that point once.
    // Equal positions still give two points, both at 400, so the result remains a line with a
    // start and an end.
    const std::vector<Case> cases = {
        {2500, 7500, {{1000, 0}, {2000, 0}, {3000, 0}}},
        {7500, 10000, {{3000, 0}, {4000, 0}}},
        {0, 5000, {{0, 0}, {2000, 0}}},
        {0, 10000, {{0, 0}, {2000, 0}, {4000, 0}}},
        {1000, 1000, {{400, 0}, {400, 0}}},
    };
    for (const Case& c : cases) {
        CDynArray<RoutePoint> p;
        p.Append(line.data(), uint32_t(line.size()));
        TrimLinkShape(p, c.entry, c.exit);
        EXPECT_EQ(std::vector<RoutePoint>(p.Data(), p.Data() + p.Count()), c.out) << c.entry << "-" << c.exit;
    }
    CDynArray<RoutePoint> one;
    one.Append(RoutePoint{5, 5});
    TrimLinkShape(one, 2000, 3000);
    EXPECT_EQ(one.Count(), 1u) << "a single point stays";
}

namespace {

// A---B---C---D along the equator; AB bends through (500, 100). The start stop lies west of A, the end
// stop east of D.
class ShapeTest : public ::testing::Test {
protected:
    ShapeTest() {
        GridBlobBuilder b(kGrid);
        b.ListTable(GridTableId::kNodeCoords);
        b.ListTable(GridTableId::kLinkBase);
        b.ListTable(GridTableId::kLinkShape);
        b.ListTable(GridTableId::kShapePoints);
        routetest::AddRoadTables(b, {{0, 0}, {1000, 0}, {2000, 0}, {3000, 0}}, {{0, 1}, {1, 2}, {2, 3}});
        // The fields are the link, its number of intermediate points and the index of the first of
        // them. AB owns point 0; the other two have none.
        b.Append(LinkShapeRecord{0, 1, 0});
        b.Append(LinkShapeRecord{1, 0, 1});
        b.Append(LinkShapeRecord{2, 0, 1});
        b.Append(ShapePointRecord{500, 100});
        // Two monuments, a quarter along BC and half along CD, and the M2M link between them.
        b.Append(MonumentRecord{21, kGrid, 1, 2500, 0, {0, 0, 0}});
        b.Append(MonumentRecord{22, kGrid, 2, 5000, 0, {0, 0, 0}});
        M2MLinkRecord m{};
        // These are indexes into the monument records, so they depend on the order of the two
        // appends above.
        m.firstMonument = 0;
        m.secondMonument = 1;
        b.Append(m);
        m_grids.Add(b);
    }

    // Each call replaces the fixture's leg and destroys the one before, so a reference from an
    // earlier call must not be used after it.
    RouteLeg& Leg(const std::vector<Seg>& segs) {
        const StopRecord start = StopAt(-100, 0), end = StopAt(3100, 0);
        m_leg = std::make_unique<RouteLeg>(&start, &end);
        Fill(*m_leg, segs);
        return *m_leg;
    }

    TestGrids m_grids;
    std::unique_ptr<RouteLeg> m_leg;
};

} // namespace

TEST_F(ShapeTest, TheShapeRunsFromStopToStopThroughEachSegmentsStretch) {
    RouteLeg& leg = Leg({{kGrid, 0, 0, 0, 10000}, {kGrid, 1, 1, 0, 10000}, {kGrid, 2, 2, 0, 5000}});
    // The start stop is point 0, A is 1, the bend 2, B 3 and C 4. The last segment stops halfway
    // along CD, at 2500, and the end stop closes the line as point 6.
    const std::vector<RoutePoint> expected = {{-100, 0}, {0, 0},    {500, 100}, {1000, 0},
                                              {2000, 0}, {2500, 0}, {3100, 0}};
    EXPECT_EQ(Shape(leg), expected);
    EXPECT_EQ(leg.segments[0].shapeIndex, 1);
    EXPECT_EQ(leg.segments[1].shapeIndex, 3) << "the junction B once, as the first point of BC";
    EXPECT_EQ(leg.segments[2].shapeIndex, 4);
    EXPECT_EQ(leg.shapeRebuildIndex, RouteLeg::kShapeCurrent);
}

TEST_F(ShapeTest, ASegmentDrivenBackwardsOverTheWholeLinkGivesItsPointsReversed) {
    RouteLeg& leg = Leg({{kGrid, 0, 0, 10000, 0, 0, 0}});
    // The stops keep their places, since the route still runs from start to end; just the link's
    // own points turn round, bend included.
    const std::vector<RoutePoint> expected = {{-100, 0}, {1000, 0}, {500, 100}, {0, 0}, {3100, 0}};
    EXPECT_EQ(Shape(leg), expected);
}

TEST_F(ShapeTest, AnM2MSegmentRunsFromOneMonumentToTheOther) {
    Seg m2m{kGrid, 0, 0, 0, 10000};
    RouteLeg& leg = Leg({m2m});
    // Seg has no such field, so the flag is set on the stored segment, before the shape is first
    // asked for. With it, link 0 means the M2M link and not the road AB: the line runs from a
    // quarter along BC, 1000 + 250 = 1250, to halfway along CD, 2500.
    leg.segments.Data()[0].m2m = 1;
    const std::vector<RoutePoint> expected = {{-100, 0}, {1250, 0}, {2500, 0}, {3100, 0}};
    EXPECT_EQ(Shape(leg), expected);
}

TEST_F(ShapeTest, RebuildIndexZeroRebuildsTwoSegmentsAndCopiesTheRest) {
    RouteLeg& leg = Leg({{kGrid, 0, 0, 0, 10000}, {kGrid, 1, 1, 0, 10000}, {kGrid, 2, 2, 0, 5000}});
    // This first build is needed by the partial one below, which copies from the old points and
    // finds the third segment's stretch through the shapeIndex set here.
    const std::vector<RoutePoint> full = Shape(leg);
    // Mark the old shape: the first two segments' points and the third's end, which only a copy keeps.
    leg.shapePoints.Data()[2] = RoutePoint{7, 7};
    // Point 2 is the bend of AB, in a rebuilt segment, so its mark must vanish; point 5 is the end
    // of the third segment, so its mark must survive.
    leg.shapePoints.Data()[5] = RoutePoint{8, 8};
    leg.shapeRebuildIndex = 0;
    std::vector<RoutePoint> expected = full;
    expected[5] = RoutePoint{8, 8};
    EXPECT_EQ(Shape(leg), expected) << "segments 0 and 1 from the grid, segment 2 from the old shape, "
                                       "the junction C kept once";
    EXPECT_EQ(leg.segments[2].shapeIndex, 4);
    EXPECT_EQ(leg.shapeRebuildIndex, RouteLeg::kShapeCurrent);

    // The marked point 5 is gone with the old shape, so it has to come back as (2500, 0) even
    // though the rebuild index is 0 again.
    leg.shapePoints.SetCount(0);
    leg.shapeRebuildIndex = 0;
    EXPECT_EQ(Shape(leg), full) << "with no old shape to copy from, every segment is rebuilt";
}

TEST_F(ShapeTest, ShapeIndexesStopAtTheLastPointInsteadOfWrapping) {
    // Two links of 40000 intermediate points each fill the shape; the third segment indexes its end.
    GridBlobBuilder b(0x00000002);
    b.ListTable(GridTableId::kNodeCoords);
    b.ListTable(GridTableId::kLinkBase);
    b.ListTable(GridTableId::kLinkShape);
    b.ListTable(GridTableId::kShapePoints);
    routetest::AddRoadTables(b, {{0, 0}, {40001, 0}, {80002, 0}, {80003, 0}}, {{0, 1}, {1, 2}, {2, 3}});
    b.Append(LinkShapeRecord{0, 40000, 0});
    // Both long links start at point 0 and so share the same 40000 records.
    b.Append(LinkShapeRecord{1, 40000, 0});
    b.Append(LinkShapeRecord{2, 0, 0});
    for (int i = 0; i < 40000; ++i)
        b.Append(ShapePointRecord{1, 0});
    m_grids.Add(b);
    RouteLeg& leg = Leg({{2, 0, 0, 0, 10000}, {2, 1, 1, 0, 10000}, {2, 2, 2, 0, 10000}});
    EXPECT_EQ(Shape(leg).size(), RouteLeg::kMaxShapePoints);
    // The start stop is point 0, the first node 1 and the 40000 points 2 to 40001, which puts the
    // next junction at 40002.
    EXPECT_EQ(leg.segments[1].shapeIndex, 40002);
    // Counted on, this junction would be 40002 + 40001 = 80003, which 16 bits would wrap to 14467,
    // a point in the middle of the first link. The index is held at the limit instead.
    EXPECT_EQ(leg.segments[2].shapeIndex, RouteLeg::kMaxShapePoints);
}

TEST(SegmentList, ChangedPointsAreTheStretchTheShapeDoesNotShare) {
    const std::vector<RoutePoint> shape = {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}};
    struct Case {
        const char* what;
        std::vector<RoutePoint> shape, list, changed;
    };
    // What counts is the list without the head and the tail it has in common with the shape. In
    // the detour (1, 1) and (2, 2) match at the front and (4, 4) and (5, 5) at the back, which
    // leaves (9, 9) and (8, 8); the shape's own (3, 3) is not reported. A list that ends early but
    // matches so far has no changes.
    const std::vector<Case> cases = {
        {"equal", shape, shape, {}},
        {"a list the shape begins with", shape, {{1, 1}, {2, 2}, {3, 3}}, {}},
        {"an empty shape", {}, {{1, 1}, {9, 9}}, {{1, 1}, {9, 9}}},
        {"a detour in the middle", shape, {{1, 1}, {2, 2}, {9, 9}, {8, 8}, {4, 4}, {5, 5}}, {{9, 9}, {8, 8}}},
        {"a different end", shape, {{1, 1}, {2, 2}, {3, 3}, {9, 9}}, {{9, 9}}},
        {"a list longer than the shape", {{1, 1}}, {{1, 1}, {2, 2}}, {{2, 2}}},
    };
    for (const Case& c : cases) {
        // Stops far apart and no segments: the shape stays as it is given.
        const StopRecord a = StopAt(0, 0), b = StopAt(50000000, 0);
        RouteLeg leg(&a, &b);
        // A leftover from an earlier detour: the call below must replace it, which shows in the
        // cases that expect no points.
        leg.changedPoints.Append(RoutePoint{6, 6});
        for (const RoutePoint& p : c.shape)
            leg.shapePoints.Append(p);
        leg.SetChangedPoints(c.list.data(), uint32_t(c.list.size()));
        EXPECT_EQ(Changed(leg), c.changed) << c.what;
    }
}

namespace {

// The offsets and widths here mirror what AppendReceivedSegments reads, so the two must change
// together. The time is in hundredths: 1250 is read back as 12.5.
std::vector<uint8_t> SegmentRecord(int32_t time100, uint32_t length, uint32_t grid, uint16_t link,
                                   uint16_t shapeIndex, uint16_t entry, uint16_t exit, uint8_t roadClass,
                                   uint8_t forward, uint8_t penalised) {
    std::vector<uint8_t> r(RouteLeg::kReceivedSegmentBytes, 0xEE); // bytes not read are noise
    StoreI32(&r[0], time100);
    StoreU32(&r[4], length);
    StoreU32(&r[8], grid);
    StoreU16(&r[12], link);
    StoreU16(&r[14], shapeIndex);
    StoreU16(&r[16], entry);
    StoreU16(&r[18], exit);
    r[22] = roadClass;
    r[23] = forward;
    r[24] = penalised;
    return r;
}

// Point i is (i, -i), so a value read back tells which record it came from. The stride of 8 bytes
// is written out and has to agree with kReceivedPointBytes. A count of 0 gives an empty buffer.
std::vector<uint8_t> PointRecords(uint32_t n) {
    std::vector<uint8_t> bytes(size_t(n) * RouteLeg::kReceivedPointBytes);
    for (uint32_t i = 0; i < n; ++i) {
        StoreI32(&bytes[size_t(i) * 8], int32_t(i));
        StoreI32(&bytes[size_t(i) * 8 + 4], -int32_t(i));
    }
    return bytes;
}

} // namespace

TEST(SegmentList, ReceivedSegmentsAreReadUntilTheFirstThatCannotBeRight) {
    const std::vector<uint8_t> good = SegmentRecord(1250, 800, 0x00000005, 17, 3, 0, 10000, 4, 1, 1);
    RouteLeg leg(nullptr, nullptr);
    std::vector<uint8_t> bytes = good;
    bytes.push_back(0); // a part record is not read
    EXPECT_EQ(leg.AppendReceivedSegments(uint32_t(bytes.size()), bytes.data()), 1u);
    ASSERT_EQ(leg.segments.Count(), 1u);
    const RouteSegment& s = leg.segments[0];
    // Not part of the record: reading a segment marks it complete by itself.
    EXPECT_EQ(s.complete, 1);
    EXPECT_DOUBLE_EQ(s.linkTime, 12.5);
    EXPECT_EQ(s.linkLength, 800u);
    EXPECT_EQ(s.gridId, 0x00000005u);
    EXPECT_EQ(s.link, 17);
    EXPECT_EQ(s.shapeIndex, 3);
    EXPECT_EQ(s.exitPosition, 10000);
    EXPECT_EQ(s.roadClass, 4);
    EXPECT_EQ(s.forward, 1);
    EXPECT_EQ(s.penalised, 1);
    // The record has no place for this or for the node, so they must be 0 and not pick up the 0xEE
    // noise.
    EXPECT_EQ(s.linkCopy, 0);
    EXPECT_EQ(s.node, 0);

    struct Case {
        const char* what;
        std::vector<uint8_t> bad;
        uint32_t shapePoints;
    };
    // 10001 is the first position out of range and 65535 the largest the field can hold. Four
    // points have the indexes 0 to 3, so index 4 is the first one past them.
    const std::vector<Case> cases = {
        {"an entry position above 10000", SegmentRecord(0, 1, 5, 1, 0, 10001, 0, 4, 1, 0), 0},
        {"an exit position above 10000", SegmentRecord(0, 1, 5, 1, 0, 0, 65535, 4, 1, 0), 0},
        {"a shape index past the points held", SegmentRecord(0, 1, 5, 1, 4, 0, 10000, 4, 1, 0), 4},
    };
    for (const Case& c : cases) {
        RouteLeg received(nullptr, nullptr);
        const std::vector<uint8_t> points = PointRecords(c.shapePoints);
        // The shape goes in before the segments, because the index is checked against the points
        // held at that moment. With none held it isn't checked: the good record above has index 3
        // and was accepted by an empty leg.
        received.SetReceivedShape(uint32_t(points.size()), points.data());
        std::vector<uint8_t> run = SegmentRecord(0, 1, 5, 0, 0, 0, 10000, 4, 1, 0);
        // A good record follows the bad one, so a reader that merely skipped the bad one would
        // return 2.
        run.insert(run.end(), c.bad.begin(), c.bad.end());
        run.insert(run.end(), good.begin(), good.end());
        EXPECT_EQ(received.AppendReceivedSegments(uint32_t(run.size()), run.data()), 1u) << c.what;
        EXPECT_EQ(received.segments.Count(), 1u) << c.what << ": nothing after the bad record";
    }
}

TEST(SegmentList, AReceivedShapeHoldsAtMostTheIndexablePointsAndEndsTheSegmentsPastIt) {
    RouteLeg leg(nullptr, nullptr);
    leg.changedPoints.Append(RoutePoint{1, 1});
    std::vector<uint8_t> segments;
    // Here the segments arrive before the shape, so these indexes are accepted now and checked
    // when the points come. Three points allow 0 to 2: the third segment, with 3, goes, and the
    // fourth goes with it although its index 1 would fit, since a route can't continue past a
    // hole.
    for (uint16_t index : {0, 2, 3, 1})
        for (uint8_t b : SegmentRecord(0, 1, 5, 1, index, 0, 10000, 4, 1, 0))
            segments.push_back(b);
    ASSERT_EQ(leg.AppendReceivedSegments(uint32_t(segments.size()), segments.data()), 4u);

    std::vector<uint8_t> points = PointRecords(3);
    points.push_back(7); // a part record is not read
    EXPECT_EQ(leg.SetReceivedShape(uint32_t(points.size()), points.data()), 3u);
    EXPECT_EQ(leg.changedPoints.Count(), 0u);
    EXPECT_EQ(leg.segments.Count(), 2u) << "the segment indexing point 3 and every one after it go";
    const std::vector<RoutePoint> shape = Shape(leg);
    ASSERT_EQ(shape.size(), 3u);
    EXPECT_EQ(shape[2], (RoutePoint{2, -2})) << "copied as received, not rebuilt from the map";

    // More points than a 16-bit index can reach; the surplus is dropped and the return value
    // counts what was kept.
    const std::vector<uint8_t> many = PointRecords(70000);
    EXPECT_EQ(leg.SetReceivedShape(uint32_t(many.size()), many.data()), RouteLeg::kMaxShapePoints);
    EXPECT_EQ(leg.shapePoints.Count(), RouteLeg::kMaxShapePoints);
}
