// The turn view's sign list over sketched junctions with signposts, written by the map-set writer and
// read back through the grid tables, with the real navigator following a routed trip.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "guidance/TurnView.h"
#include "guidance/tests/RoutedTownFixture.h"
#include "trip/route/RouteLeg.h"

namespace {

using guidancetest::NavigatorMapTest;

std::u16string ExitText(const JunctionLanes& r) {
    char16_t exit[TurnView::kExitTextUnits];
    TurnView::RecordTexts(r, exit, TurnView::kExitTextUnits, nullptr, 0);
    return exit;
}
std::u16string SignText(const JunctionLanes& r) {
    char16_t sign[TurnView::kSignTextUnits];
    TurnView::RecordTexts(r, nullptr, 0, sign, TurnView::kSignTextUnits);
    return sign;
}

void AddText(JunctionLanes& r, uint8_t type, const char16_t* text) {
    JunctionSignText t;
    t.type = type;
    t.text.Assign(text);
    r.signTexts.AppendCopy(&t);
}

// A motorway runs east from A through B to C; at B the ramp of exit 56 "Monaco" bears off to the
// south-east through e to F. Both ways on from AB have sign connections, the ramp's declared first.
class SignPostTest : public NavigatorMapTest {
protected:
    testsupport::MapSketch Sketch() const override {
        testsupport::MapSketch sketch(
            R"(
        A------------------------B----------C
                                  e
                                   \
                                    F
    )",
            {.metresPerCell = 100, .origin = {7420000, 43730000}, .originLine = 1, .originColumn = 8});
        sketch.Way("AB", {{"class", "motorway"}, {"oneway", "yes"}, {"name", "A8"}});
        sketch.Way("BC", {{"class", "motorway"}, {"oneway", "yes"}, {"name", "A8"}, {"exit", "57"}});
        sketch.Way("BeF", {{"class", "motorway"},
                           {"form", "ramp"},
                           {"oneway", "yes"},
                           {"exit", "56"},
                           {"sign", "2:Monaco"}});
        sketch.Sign("AB", "BeF").Sign("AB", "BC");
        return sketch;
    }
    void RouteToF() {
        CTrip* trip = navigator->GetTrip();
        trip->AppendStop(StopOn("AB", 0.05));
        trip->AppendStop(StopOn("BeF", 0.9));
        ASSERT_EQ(trip->RunRoute(nullptr, false, false), 0);
        ASSERT_EQ(trip->BuildDirections(TripDirections::kGuidanceKind), 1);
        ASSERT_TRUE(OnRoute("BeF"));
    }
    // Drives AB up to the share of its length and rebuilds the sign list.
    const OwnedPtrArray<JunctionLanes>& SignsAt(double share, double mph = 50.0) {
        for (double s = 0.1; s < share; s += 0.05)
            Drive(At("AB", s), 90.0, mph);
        Drive(At("AB", share), 90.0, mph);
        view = Guidance_GetTurnView();
        EXPECT_NE(view, nullptr);
        view->UpdateSignPosts();
        return view->signPosts;
    }
    double DistanceToRamp() const {
        return state->GetRouteDistanceToLink(int32_t(Ref("BeF").gridId), Ref("BeF").link, true);
    }

    TurnView* view = nullptr;
};

} // namespace

TEST(TurnViewTexts, ExitAndSignTextsOfARecord) {
    JunctionLanes r;
    r.exitNumber = 12;
    r.exitPrefix[0] = u'E';
    r.exitSuffix[0] = u'A';
    AddText(r, 1, u"A8");
    AddText(r, 1, u"Nice");
    EXPECT_EQ(ExitText(r), u"E12A");
    EXPECT_EQ(SignText(r), u"A8 \u00B7 Nice");
    AddText(r, 2, u"Monaco");
    AddText(r, 2, u"Menton");
    EXPECT_EQ(SignText(r), u"A8 \u00B7 Nice \u00B7 Monaco") << "the first three texts";
    r.exitNumber = 0;
    EXPECT_EQ(ExitText(r), u"") << "no number, no exit text";

    // A copy holds every field and entry; a reset brings the none values back.
    r.exitNumber = 56;
    r.toGrid = 7;
    r.onRoute = 1;
    const JunctionLanes copy(r);
    EXPECT_EQ(ExitText(copy), u"E56A");
    EXPECT_EQ(SignText(copy), SignText(r));
    EXPECT_EQ(copy.toGrid, 7u);
    EXPECT_EQ(copy.onRoute, 1);
    r.Reset();
    EXPECT_EQ(r.exitNumber, -1);
    EXPECT_EQ(r.toLink, JunctionLanes::kNoLink);
    EXPECT_EQ(r.toGrid, JunctionLanes::kNoGrid);
    EXPECT_EQ(r.signTexts.Count(), 0u);
    EXPECT_EQ(SignText(copy), u"A8 \u00B7 Nice \u00B7 Monaco") << "the copy's texts are its own";
}

TEST_F(SignPostTest, BothSignsOfTheJunctionInAngleOrderWithTheRoutesOneMarked) {
    Start();
    RouteToF();
    const OwnedPtrArray<JunctionLanes>& signs = SignsAt(0.85);
    ASSERT_LT(DistanceToRamp(), TurnView::kSignDistanceMiles);
    ASSERT_EQ(signs.Count(), 2u);
    const JunctionLanes* first = signs.GetAt(0);
    const JunctionLanes* second = signs.GetAt(1);
    EXPECT_LE(first->angle, second->angle);
    // Straight on is angle 0; the ramp bears right, which comes after it.
    EXPECT_EQ(first->toLink, Ref("BC").link);
    EXPECT_EQ(first->onRoute, 0);
    EXPECT_EQ(first->exitNumber, 57);
    EXPECT_EQ(first->signTexts.Count(), 0u) << "a signpost with a number only";
    EXPECT_EQ(second->toLink, Ref("BeF").link);
    EXPECT_EQ(second->toGrid, Ref("BeF").gridId);
    EXPECT_EQ(second->fromLink, Ref("AB").link);
    EXPECT_EQ(second->onRoute, 1);
    EXPECT_EQ(ExitText(*second), u"56");
    EXPECT_EQ(SignText(*second), u"Monaco");
}

TEST_F(SignPostTest, AJunctionHalfAMileAheadOrMoreShowsNoSign) {
    Start();
    RouteToF();

    EXPECT_EQ(SignsAt(0.5).Count(), 0u) << DistanceToRamp() << " mi ahead";
    EXPECT_GE(DistanceToRamp(), TurnView::kSignDistanceMiles);
    EXPECT_EQ(SignsAt(0.6).Count(), 2u) << DistanceToRamp() << " mi ahead";
    EXPECT_LT(DistanceToRamp(), TurnView::kSignDistanceMiles);
}

TEST_F(SignPostTest, WithoutAUsablePositionOrTripThePreviousListStays) {
    Start();
    RouteToF();
    ASSERT_EQ(SignsAt(0.85).Count(), 2u);
    // A standing vehicle far from every road: no match, the list is kept.
    Drive(GeoPoint{7500000, 43800000}, 90.0, 0.0);
    view->UpdateSignPosts();
    EXPECT_EQ(view->signPosts.Count(), 2u);
    // A route taken away: kept again.
    Drive(At("AB", 0.9), 90.0, 50.0);
    navigator->GetTrip()->ClearStops();
    view->UpdateSignPosts();
    EXPECT_EQ(view->signPosts.Count(), 2u);
}

namespace {

// Two roads meet at N: AN from the west and BN from the south, and NC leaves east with the sign of exit
// 7 "Port", whose only sign connection comes from BN.
class SignBackTest : public NavigatorMapTest {
protected:
    testsupport::MapSketch Sketch() const override {
        testsupport::MapSketch sketch(
            R"(
        A----N----C
             |
             B
    )",
            {.metresPerCell = 100, .origin = {7420000, 43730000}, .originLine = 1, .originColumn = 8});
        sketch.Way("AN", {{"class", "4"}});
        sketch.Way("BN", {{"class", "4"}});
        sketch.Way("NC", {{"class", "4"}, {"exit", "7"}, {"sign", "2:Port"}});
        sketch.Sign("BN", "NC");
        return sketch;
    }
    RouteSegment Segment(const std::string& link, uint32_t length) const {
        RouteSegment s{};
        s.gridId = Ref(link).gridId;
        s.link = Ref(link).link;
        s.forward = 1;
        s.linkLength = length;
        return s;
    }
};

} // namespace

TEST_F(SignBackTest, ASignBeforeTheManeuverIsFoundWithinHalfAMileBackAndNoFurther) {
    TurnView view;
    // The segments BN, AN, NC with the next maneuver on NC: the sign on BN is two segments back.
    const RouteSegment near[] = {Segment("BN", 300), Segment("AN", 300), Segment("NC", 300)};
    EXPECT_EQ(view.FindSignPostBack(near, 3, 0, 2, 2), 0);
    ASSERT_EQ(view.signPosts.Count(), 1u);
    const JunctionLanes* r = view.signPosts.GetAt(0);
    EXPECT_EQ(r->fromLink, Ref("BN").link);
    EXPECT_EQ(r->toLink, Ref("NC").link);
    EXPECT_EQ(r->onRoute, 1);
    EXPECT_EQ(ExitText(*r), u"7");
    EXPECT_EQ(SignText(*r), u"Port");

    TurnView far;
    const RouteSegment behind[] = {Segment("BN", 300), Segment("AN", 500), Segment("NC", 300)};
    EXPECT_EQ(far.FindSignPostBack(behind, 3, 0, 2, 2), -1) << "half a mile of AN lies between";
    EXPECT_EQ(far.signPosts.Count(), 0u);
    // Segment indexes outside the leg find nothing.
    EXPECT_EQ(far.FindSignPostBack(near, 3, 0, 3, 5), -1);
    EXPECT_EQ(far.FindSignPostBack(near, 3, 0, 2, 1), -1);
}

TEST(TurnViewLanes, LanesNumberFromTheRightEdgeOfTheStoredDirection) {
    struct Case {
        uint32_t lane;
        bool forwards;
        uint32_t total, forward;
        bool leftHand;
        uint8_t position;
    };
    const Case cases[] = {
        // A one-way link of three lanes driven forwards in right-hand traffic: lane 1 rightmost.
        {1, true, 3, 3, false, 2},
        {3, true, 3, 3, false, 0},
        // Two ways of two lanes each, driven backwards: lanes 3 and 4 only, lane 3 leftmost.
        {3, false, 4, 2, false, 0},
        {4, false, 4, 2, false, 1},
        {2, false, 4, 2, false, TurnView::kOtherDirection},
        {1, true, 4, 2, false, 1},
        // Left-hand traffic forwards: lane total leftmost; backwards lane 1 leftmost.
        {4, true, 4, 2, true, 0},
        {3, true, 4, 2, true, 1},
        {2, true, 4, 2, true, TurnView::kOtherDirection},
        {1, false, 4, 2, true, 0},
        // Lanes outside the counts and counts that do not fit.
        {0, true, 3, 3, false, TurnView::kOtherDirection},
        {4, true, 3, 3, false, TurnView::kOtherDirection},
        {1, true, 2, 3, false, TurnView::kOtherDirection},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TurnView::LaneDisplayIndex(c.lane, c.forwards, c.total, c.forward, c.leftHand), c.position)
            << "lane " << c.lane << (c.forwards ? " forwards " : " backwards ") << c.total << "/" << c.forward
            << (c.leftHand ? " left-hand" : "");
}

TEST(TurnViewLanes, ConnectionsOfALaneKeepTheirAngleOrder) {
    LaneInstructionLane lane;
    const auto add = [&](int16_t angle, uint8_t target, bool forwards) {
        const uint32_t at = LaneInstruction::InsertPosition(lane, forwards, angle, target);
        const uint32_t entry = LaneInstructionLane::LaneEntry(target, 1, 0);
        lane.angles.Insert(&angle, at, 1);
        lane.lanes.Insert(&entry, at, 1);
    };
    add(30, 1, true);
    add(-20, 1, true);
    add(30, 3, true); // equal angle into a target left forwards: descending target positions
    add(30, 2, true);
    add(30, 9, false); // left backwards: after them
    add(0, 1, true);
    const std::vector<std::pair<int16_t, int>> expected = {{-20, 1}, {0, 1},  {30, 3},
                                                           {30, 2},  {30, 1}, {30, 9}};
    ASSERT_EQ(lane.angles.Count(), expected.size());
    for (uint32_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(lane.angles[i], expected[i].first) << i;
        EXPECT_EQ(LaneInstructionLane::TargetPosition(lane.lanes[i]), expected[i].second) << i;
    }
}

namespace {

// A three-lane motorway AB forks at B: its left two lanes go on into the two lanes of BC, the right one
// both on into BC and off onto the ramp BeF, which has no lane data.
class LaneAssistTest : public NavigatorMapTest {
protected:
    testsupport::MapSketch Sketch() const override {
        testsupport::MapSketch sketch(
            R"(
        A----------------------------------------B----------C
                                                  e
                                                   \
                                                    F
    )",
            {.metresPerCell = 100, .origin = {7420000, 43730000}, .originLine = 1, .originColumn = 8});
        sketch.Way("AB", {{"class", "motorway"}, {"oneway", "yes"}, {"lanes", "3"}, {"ref", "A8"}});
        sketch.Way("BC", {{"class", "trunk"}, {"oneway", "yes"}, {"lanes", "2"}, {"ref", "N7"}});
        sketch.Way("BeF", {{"class", "motorway"}, {"form", "ramp"}, {"oneway", "yes"}});
        sketch.Lane("AB", 3, "BC", 2).Lane("AB", 2, "BC", 1).Lane("AB", 1, "BC", 1).Lane("AB", 1, "BeF", 1);
        return sketch;
    }
    void RouteTo(const std::string& link) {
        CTrip* trip = navigator->GetTrip();
        trip->AppendStop(StopOn("AB", 0.02));
        trip->AppendStop(StopOn(link, 0.9));
        ASSERT_EQ(trip->RunRoute(nullptr, false, false), 0);
        ASSERT_EQ(trip->BuildDirections(TripDirections::kGuidanceKind), 1);
        ASSERT_TRUE(OnRoute(link));
        view = Guidance_GetTurnView();
        ASSERT_NE(view, nullptr);
    }
    void DriveTo(double share) {
        for (double s = 0.05; s < share; s += 0.05)
            Drive(At("AB", s), 90.0, 60.0);
        Drive(At("AB", share), 90.0, 60.0);
    }
    bool Assist() { return view->UpdateLaneAssist(view->routeArrows, view->otherArrows, view->dividers); }
    double DistanceToB(const std::string& next) const {
        return state->GetRouteDistanceToLink(int32_t(Ref(next).gridId), Ref(next).link, true);
    }
    // The arrow of the route's move at B, as the route stores it on AB's segment.
    uint16_t RouteTurn() const {
        const RouteSegment* segments = nullptr;
        navigator->GetTrip()->GetLeg(0)->GetSegments(&segments);
        return uint16_t(TurnCodeToLaneBits(segments[0].turnCode));
    }
    std::vector<uint16_t> Route() const {
        return std::vector<uint16_t>(view->routeArrows.Data(),
                                     view->routeArrows.Data() + view->routeArrows.Count());
    }
    std::vector<uint16_t> Other() const {
        return std::vector<uint16_t>(view->otherArrows.Data(),
                                     view->otherArrows.Data() + view->otherArrows.Count());
    }

    TurnView* view = nullptr;
};

constexpr uint16_t kStraight = 0x001;
constexpr uint16_t kTwo = TurnView::kTwoArrows;

} // namespace

TEST_F(LaneAssistTest, TheRampsLaneIsTheOneToTakeWithinAMile) {
    Start();
    RouteTo("BeF");
    DriveTo(0.3);
    ASSERT_GE(DistanceToB("BeF"), 1.0);
    EXPECT_FALSE(Assist()) << DistanceToB("BeF") << " mi ahead";
    DriveTo(0.6);
    ASSERT_LT(DistanceToB("BeF"), 1.0);
    ASSERT_TRUE(Assist()) << DistanceToB("BeF") << " mi ahead";
    // Left to right: lanes 3, 2 and 1. Lane 1 takes the ramp (a link without lane data) and also goes
    // on straight, off the route: two arrows in both arrays.
    EXPECT_EQ(Route(), (std::vector<uint16_t>{0, 0, uint16_t(RouteTurn() | kTwo)}));
    EXPECT_EQ(Other(), (std::vector<uint16_t>{kStraight, kStraight, uint16_t(kStraight | kTwo)}));
    EXPECT_EQ(view->dividers.Count(), 2u);

    // The lane instruction list within half a mile: the junction's three lanes, lane 1 with both its
    // ways in angle order.
    view->laneInstructions.ClearFrom(0);
    EXPECT_FALSE(view->BuildLaneInstructions(view->laneInstructions)) << DistanceToB("BeF") << " mi ahead";
    DriveTo(0.85);
    ASSERT_TRUE(view->BuildLaneInstructions(view->laneInstructions));
    ASSERT_EQ(view->laneInstructions.Count(), 1u) << "the ramp has no lane data";
    const LaneInstruction* junction = view->laneInstructions.GetAt(0);
    ASSERT_EQ(junction->lanes.Count(), 3u);
    const LaneInstructionLane* right = junction->lanes.GetAt(2);
    ASSERT_EQ(right->angles.Count(), 2u);
    EXPECT_LT(right->angles[0], right->angles[1]);
    EXPECT_EQ(right->targetLinks[0], Ref("BC").link);
    EXPECT_EQ(LaneInstructionLane::OnRoute(right->lanes[0]), 0);
    EXPECT_EQ(right->targetLinks[1], Ref("BeF").link);
    EXPECT_NE(LaneInstructionLane::OnRoute(right->lanes[1]), 0);
    EXPECT_EQ(LaneInstructionLane::TargetPosition(right->lanes[1]), 0)
        << "the ramp has no lanes to place it on";
    // Lane 3 goes into BC's lane 2, its leftmost: position 1 on BC.
    EXPECT_EQ(LaneInstructionLane::TargetPosition(junction->lanes.GetAt(0)->lanes[0]), 1);
}

TEST_F(LaneAssistTest, WhenEveryLaneLeadsAlongTheRouteNothingIsShown) {
    Start();
    RouteTo("BC");
    DriveTo(0.8);
    EXPECT_FALSE(Assist());
    EXPECT_EQ(Route(), (std::vector<uint16_t>{kStraight, kStraight, uint16_t(kStraight | kTwo)}));
    ASSERT_EQ(Other().size(), 3u);
    EXPECT_EQ(Other()[2] & kTwo, kTwo) << "the ramp, off the route";
}
