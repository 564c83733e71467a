// The flow layer's rules: band widths by zoom and road class, the switch to images, the offset lines
// beside the road, the road classes asked for by grid level; and the drawer the Traffic module's
// provider makes for "TrafficFlow".
#include "traffic/TrafficFlowDrawer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "map/DrawerFactory.h"
#include "traffic/TrafficModule.h"

namespace {

// The scale is the inverse of the drawer's own constant, so distances given in miles here convert
// with the factor the drawer itself uses.
constexpr double kMicroPerMile = 1.0 / TrafficFlowDrawer::kMilesPerMicroDegree;

// Rounding to the nearest unit keeps 2.9 and 3.1 miles on their own sides of the switch to images.
int32_t Micro(double miles) {
    return int32_t(std::lround(miles * kMicroPerMile));
}

using XY = std::pair<int32_t, int32_t>;

std::vector<XY> Points(const CDynArray<GeoPoint>& line) {
    std::vector<XY> out;
    for (uint32_t i = 0; i < line.Count(); ++i)
        out.emplace_back(line[i].x, line[i].y);
    return out;
}

TEST(TrafficFlowRules, WidthsModesAndClasses) {
    EXPECT_EQ(TrafficFlowDrawer::LineWidthFor(0), 2);
    EXPECT_EQ(TrafficFlowDrawer::LineWidthFor(6), 3);
    EXPECT_EQ(TrafficFlowDrawer::LineWidthFor(12), 4);

    EXPECT_FALSE(TrafficFlowDrawer::ImageModeFor(Micro(2.9), Micro(2.9)));
    EXPECT_FALSE(TrafficFlowDrawer::ImageModeFor(Micro(3.1), Micro(2.9))) << "both sides must be larger";
    EXPECT_TRUE(TrafficFlowDrawer::ImageModeFor(Micro(3.1), Micro(3.1)));

    // With a line width of 4, classes 2 and 3 get a fill of 4 inside an outline of 6, which leaves
    // one pixel of edge on either side. Classes 4 and 5 get 2 inside 3.
    struct Band {
        int32_t roadClass;
        int32_t offset, fill, outline;
    } bands[] = {{5, 2, 2, 3}, {2, 3, 4, 6}, {3, 3, 4, 6}, {4, 2, 2, 3}};
    for (const Band& b : bands) {
        EXPECT_EQ(TrafficFlowDrawer::OffsetFor(4, b.roadClass), b.offset) << b.roadClass;
        EXPECT_EQ(TrafficFlowDrawer::BandWidth(false, 4, b.roadClass, true), b.fill) << b.roadClass;
        EXPECT_EQ(TrafficFlowDrawer::BandWidth(true, 4, b.roadClass, true), b.outline) << b.roadClass;
        EXPECT_EQ(TrafficFlowDrawer::BandWidth(false, 4, b.roadClass, false), 0) << "no value, no band";
    }

    // The level sits in the top two bits of the grid id: 0x40000000 is level 1. The result has one
    // bit per road class, so 127 asks for classes 0 to 6, 3 for classes 0 and 1, and 1 for class 0
    // alone.
    EXPECT_EQ(TrafficFlowDrawer::FrcMaskFor(0x00000000u), 127);
    EXPECT_EQ(TrafficFlowDrawer::FrcMaskFor(0x40000000u), 3);
    EXPECT_EQ(TrafficFlowDrawer::FrcMaskFor(0x80000000u), 1);
    EXPECT_EQ(TrafficFlowDrawer::FrcMaskFor(0xC0000000u), 1);
}

TEST(TrafficFlowRules, OffsetLinesRunBesideTheRoadAndMeetAtTheirJoints) {
    CDynArray<GeoPoint> positive(8), negative(8);
    // East, then north (screen y grows downwards), with a repeated point that is skipped.
    const GeoPoint shape[] = {{0, 0}, {100, 0}, {100, 0}, {100, -100}};
    // The positive line lies to the right of travel: below the eastward leg (y = 3) and east of
    // the northward one (x = 103). The joint is where these two lines cross, (103, 3), and the
    // negative side meets at (97, -3) in the same way.
    TrafficFlowDrawer::OffsetLines(shape, 4, 3, false, positive, negative);
    EXPECT_EQ(Points(positive), (std::vector<XY>{{0, 3}, {103, 3}, {103, -100}}));
    EXPECT_EQ(Points(negative), (std::vector<XY>{{0, -3}, {97, -3}, {97, -100}}));

    // The lists still hold the lines of the call before. Three points are expected again, so
    // OffsetLines must replace the contents rather than append. Left-hand traffic swaps the sides.
    TrafficFlowDrawer::OffsetLines(shape, 4, 3, true, positive, negative);
    EXPECT_EQ(Points(positive), (std::vector<XY>{{0, -3}, {97, -3}, {97, -100}})) << "left-hand traffic";

    // Straight on: the joint is the mid-point of the two ends.
    const GeoPoint straight[] = {{0, 0}, {50, 0}, {100, 0}};
    // Parallel offset lines have no crossing point to compute, so a joint without a bend needs its
    // own case.
    TrafficFlowDrawer::OffsetLines(straight, 3, 2, false, positive, negative);
    EXPECT_EQ(Points(positive), (std::vector<XY>{{0, 2}, {50, 2}, {100, 2}}));

    const GeoPoint one[] = {{5, 5}, {5, 5}};
    TrafficFlowDrawer::OffsetLines(one, 2, 2, false, positive, negative);
    EXPECT_EQ(positive.Count(), 0u) << "a link of no length has no band";
}

TEST(TrafficFlowRulesConcurrent, TheProviderMakesTheLayerOnlyForItsName) {
    EXPECT_EQ(TrafficModule::LookupDrawer("Network"), nullptr);
    EXPECT_EQ(TrafficModule::LookupDrawer(nullptr), nullptr);
    DrawerFactory* factory = TrafficModule::LookupDrawer("TrafficFlow");
    ASSERT_NE(factory, nullptr);
    MapDrawer* drawer = factory->Create();
    auto* flow = dynamic_cast<TrafficFlowDrawer*>(drawer);
    // The cast gives a second pointer to the same object and takes no reference, so the one
    // Release on drawer below also ends the use of flow.
    ASSERT_NE(flow, nullptr);
    EXPECT_FALSE(flow->IsVisible()) << "made hidden";
    EXPECT_TRUE(flow->ImageMode());
    flow->InitViewMask();
    EXPECT_EQ(flow->ViewMask(), TrafficFlowDrawer::kLayerBit);
    MapHitInfo hit{};
    EXPECT_EQ(flow->HitTest(RectPoint{10, 10}, &hit, TrafficFlowDrawer::kHitKind), 0) << "no view, no hit";
    // The hit is still zeroed and the description pointer is null: without a view the call has to
    // end with kNoTable before it needs either.
    EXPECT_EQ(flow->DescribeLink(hit, nullptr), TrafficFlowDrawer::kNoTable);
    flow->DropImages();
    drawer->Release();
    factory->Release();
}

} // namespace
