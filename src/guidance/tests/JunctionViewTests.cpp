// The junction view over sketched junctions whose lanes the map-set writer stores: when it is built on
// the route, its arms, feeds and signs, and the debug generator over the whole map.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "trip/route/RouteLeg.h"

#include "guidance/GuidanceMapDrawers.h"
#include "guidance/TurnView.h"
#include "guidance/tests/JunctionViewFixture.h"
#include "map/LaneAssistSource.h"

using guidancetest::JunctionViewTest;

TEST_F(JunctionViewTest, BuiltBetweenATenthAndHalfAMileBeforeTheJunction) {
    Start();
    RouteTo("BeF");
    struct Step {
        double share;
        bool built;
    };
    for (const Step& s : {Step{0.6, false}, Step{0.75, true}, Step{0.9, true}, Step{0.98, false}}) {
        DriveTo(s.share);
        const double d = DistanceToB();
        const int32_t arms = view->RefreshJunctionView();
        EXPECT_EQ(arms == 2, s.built) << d << " mi ahead";
        EXPECT_EQ(state->IsLaneAssistAvailable(), s.built ? 1 : 0) << d << " mi ahead";
        if (s.built) {
            EXPECT_GT(d, 0.1);
            EXPECT_LT(d, 0.5);
        } else {
            EXPECT_TRUE(d <= 0.1 || d >= 0.5) << d;
        }
        EXPECT_EQ(view->GetJunctionView()->arms.Count(), s.built ? 2u : 0u);
    }
}

TEST_F(JunctionViewTest, ArmsInAngleOrderWithTheirFeedsAndSigns) {
    Start();
    RouteTo("BeF");
    DriveTo(0.8);
    ASSERT_EQ(view->RefreshJunctionView(), 2);
    const std::shared_ptr<const JunctionView> v = view->GetJunctionView();
    EXPECT_EQ(v->grid, Ref("AB").gridId);
    EXPECT_EQ(v->link, Ref("AB").link);
    EXPECT_EQ(v->laneCount, 3);
    // The ramp's row comes first in the table; straight on (angle 0) comes first in the view.
    const JunctionArm* on = v->arms.GetAt(0);
    const JunctionArm* ramp = v->arms.GetAt(1);
    EXPECT_EQ(on->link, Ref("BC").link);
    EXPECT_LT(on->angle, ramp->angle);
    EXPECT_EQ(on->feedCount, 3);
    EXPECT_EQ(on->lanes.Count(), 3u);
    EXPECT_EQ(on->leftmostFeed, 1);
    EXPECT_EQ(on->laneCount, 2);
    EXPECT_EQ(on->onRoute, 0);
    // Lane 3 (leftmost) into BC's lane 2, its leftmost: position 1.
    bool leftToLeft = false;
    for (uint32_t k = 0; k < on->lanes.Count(); ++k)
        leftToLeft = leftToLeft || (on->lanes[k].sourceLane == 3 && on->lanes[k].targetPosition == 1);
    EXPECT_TRUE(leftToLeft);
    EXPECT_EQ(ramp->link, Ref("BeF").link);
    EXPECT_EQ(ramp->feedCount, 1);
    EXPECT_EQ(ramp->leftmostFeed, 3) << "the right lane";
    EXPECT_EQ(ramp->laneCount, 1) << "no lane counts: the lanes that feed it";
    EXPECT_EQ(ramp->onRoute, 1);
    // Only the ramp has a sign connection: its exit and texts, and AB's jurisdiction byte.
    ASSERT_EQ(v->signs.Count(), 2u);
    EXPECT_EQ(v->signs.GetAt(0)->signPostFlag, 0);
    EXPECT_EQ(v->signs.GetAt(0)->exitNumber, -1);
    const JunctionLanes* sign = v->signs.GetAt(1);
    EXPECT_EQ(sign->signPostFlag, 1);
    EXPECT_EQ(sign->exitNumber, 56);
    EXPECT_EQ(sign->jurisdiction, 3);
    ASSERT_EQ(sign->signTexts.Count(), 1u);
    EXPECT_EQ(std::u16string(sign->signTexts.GetAt(0)->text.GetBuffer()), u"Monaco");
}

TEST_F(JunctionViewTest, TheGeneratorWalksTheMapsJunctionsInGridOrder) {
    Start();
    view = Guidance_GetTurnView();
    ASSERT_NE(view, nullptr);
    SetUser("LaneAssistDebug", "FabricateJunctions", 1);
    // AB's fork and BC's at C, one after the other, then none and from the start again.
    ASSERT_EQ(view->FabricateJunctionView(), 2);
    const uint16_t first = view->GetJunctionView()->link;
    ASSERT_EQ(view->FabricateJunctionView(), 2);
    const uint16_t second = view->GetJunctionView()->link;
    EXPECT_NE(first, second);
    EXPECT_EQ((std::set<uint16_t>{first, second}), (std::set<uint16_t>{Ref("AB").link, Ref("BC").link}));
    EXPECT_EQ(view->FabricateJunctionView(), 0);
    EXPECT_EQ(view->GetJunctionView()->arms.Count(), 0u);
    EXPECT_EQ(view->FabricateJunctionView(), 2);
    EXPECT_EQ(view->GetJunctionView()->link, first);
    EXPECT_EQ(state->IsLaneAssistAvailable(), 1) << "the query asks the generator";

    // Forced to one grid and link: the same junction every call; out of range: none.
    SetUser("LaneAssistDebug", "ForceGrid", 0);
    SetUser("LaneAssistDebug", "ForceLane", Ref("BC").link);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(view->FabricateJunctionView(), 2);
        EXPECT_EQ(view->GetJunctionView()->link, Ref("BC").link);
    }
    SetUser("LaneAssistDebug", "ForceGrid", 5);
    EXPECT_EQ(view->FabricateJunctionView(), 0);
    SetUser("LaneAssistDebug", "ForceGrid", 0);
    SetUser("LaneAssistDebug", "ForceLane", 4000);
    EXPECT_EQ(view->FabricateJunctionView(), 0);
}

namespace {

// The same roads with every lane of AB leading on into BC: one arm.
class OneArmTest : public JunctionViewTest {
protected:
    testsupport::MapSketch Sketch() const override { return Fork(false); }
};

} // namespace

TEST_F(OneArmTest, LanesThatAllLeadToOneArmMakeNoView) {
    Start();
    RouteTo("BC");
    DriveTo(0.8);
    EXPECT_EQ(view->RefreshJunctionView(), 0);
    EXPECT_EQ(view->GetJunctionView()->arms.Count(), 0u);
    EXPECT_EQ(state->IsLaneAssistAvailable(), 0);
    // The generator finds no junction either (BC's fork is left out here).
    SetUser("LaneAssistDebug", "FabricateJunctions", 1);
    EXPECT_EQ(view->FabricateJunctionView(), 0);
}

namespace {

// The fork on a road of class 4 (its kind byte 0x40), and on a roundabout link.
class ClassFourTest : public JunctionViewTest {
protected:
    testsupport::MapSketch Sketch() const override { return Fork(true, "4"); }
};
class RoundaboutTest : public JunctionViewTest {
protected:
    testsupport::MapSketch Sketch() const override { return Fork(true, "motorway", "roundabout"); }
};

} // namespace

TEST_F(ClassFourTest, NoJunctionViewOnAClassFourRoadThoughItsLanesAreShown) {
    Start();
    RouteTo("BeF");
    DriveTo(0.8);
    EXPECT_EQ(view->RefreshJunctionView(), 0);
    EXPECT_TRUE(view->UpdateLaneAssist(view->routeArrows, view->otherArrows, view->dividers))
        << "heads-up lane assist takes every kind of road";
}

TEST_F(RoundaboutTest, NoJunctionViewOnARoundaboutWhoseLanesAllCountAsTheRoutes) {
    Start();
    RouteTo("BeF");
    DriveTo(0.8);
    EXPECT_EQ(view->RefreshJunctionView(), 0);
    // Every lane of a roundabout link is a route lane: nothing to choose, nothing shown.
    EXPECT_FALSE(view->UpdateLaneAssist(view->routeArrows, view->otherArrows, view->dividers));
    ASSERT_EQ(view->routeArrows.Count(), 3u);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_NE(view->routeArrows[i] & 0x7FFF, 0) << i;
}

TEST_F(JunctionViewTest, ALaneLeadsAlongTheRouteIntoTheSameRoadOnAnotherLevel) {
    Start();
    view = Guidance_GetTurnView();
    ASSERT_NE(view, nullptr);
    const std::vector<MapSetLinkRef> upper = m_map->Links("BC", 1);
    const std::vector<MapSetLinkRef> other = m_map->Links("CD", 1);
    ASSERT_EQ(upper.size(), 1u);
    ASSERT_EQ(other.size(), 1u);
    const auto segment = [](MapSetLinkRef r) {
        RouteSegment s{};
        s.gridId = r.gridId;
        s.link = r.link;
        s.forward = r.reversed ? 0 : 1;
        s.linkLength = 100;
        return s;
    };
    const MapSetLinkRef ab = Ref("AB");
    // AB's lane 3 leads into BC of level 0; the route goes on over BC's link of level 1, which lies along
    // it, and then a further segment.
    const RouteSegment along[] = {segment(ab), segment(upper[0]), segment(other[0])};
    EXPECT_NE(view->IsLaneOnRoute(ab.gridId, ab.link, 3, 0, along, 3), 0);
    // A route going on over another road of level 1: the lane does not lead there.
    const RouteSegment elsewhere[] = {segment(ab), segment(other[0]), segment(other[0])};
    EXPECT_EQ(view->IsLaneOnRoute(ab.gridId, ab.link, 3, 0, elsewhere, 3), 0);
}

TEST_F(JunctionViewTest, TheLaneListHoldsTheRouteLinksWithLaneDataOneAfterTheOther) {
    Start();
    RouteTo("CG");
    DriveTo(0.9);
    view->laneInstructions.ClearFrom(0);
    ASSERT_TRUE(view->BuildLaneInstructions(view->laneInstructions));
    // AB and BC carry lanes, the ramp CG that the route takes at C none: two junctions, of three and of
    // two lanes.
    ASSERT_EQ(view->laneInstructions.Count(), 2u);
    EXPECT_EQ(view->laneInstructions.GetAt(0)->lanes.Count(), 3u);
    EXPECT_EQ(view->laneInstructions.GetAt(1)->lanes.Count(), 2u);
    EXPECT_EQ(view->laneInstructions.GetAt(1)->lanes.GetAt(0)->link, Ref("BC").link);
}

TEST_F(JunctionViewTest, TheJunctionPictureReadsThePublishedViewAsBranchesLeftToRight) {
    Start();
    RouteTo("BeF");
    DriveTo(0.8);
    LaneAssistSource* source = Guidance_GetLaneAssistSource();
    ASSERT_NE(source, nullptr);
    ASSERT_EQ(view->RefreshJunctionView(), 2);
    const std::shared_ptr<const LaneAssistJunction> j = source->ReadJunction();
    ASSERT_NE(j, nullptr);
    EXPECT_EQ(source->ReadJunction(), j) << "one record per published view";
    EXPECT_EQ(j->grid, Ref("AB").gridId);
    EXPECT_EQ(j->approachLanes, 3);
    ASSERT_EQ(j->branches.size(), 2u);
    EXPECT_EQ(j->branches[0].link, Ref("BC").link);
    EXPECT_EQ(j->branches[0].lanesFed, 3);
    EXPECT_EQ(j->branches[0].lanesOut, 2);
    EXPECT_EQ(j->branches[0].lanes.size(), 3u);
    EXPECT_EQ(j->branches[0].take, 0);
    EXPECT_EQ(j->branches[1].take, 1) << "the route leaves by the ramp";
    // A rebuild publishes a new view; the record a frame holds stays whole.
    ASSERT_EQ(view->RefreshJunctionView(), 2);
    EXPECT_NE(source->ReadJunction(), j);
    EXPECT_EQ(j->branches.size(), 2u);
}
