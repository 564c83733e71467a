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
