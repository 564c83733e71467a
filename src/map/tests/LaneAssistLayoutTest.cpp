// The junction picture's geometry, checks and dividers on a 480 x 272 view with a 480 x 96 sky and a
// 240 x 176 road edge (no scaling, screen family 0, no doubling).
#include <gtest/gtest.h>

#include <string>

#include "map/LaneAssistLayout.h"

namespace {

using namespace laneassist;

// Feeds fixed inputs to the layout, check and divider functions and compares the results with
// worked values. The layout tests start from Plain() and change just the field or view size under
// study, so a different result traces back to that change. In the divider tests a percentage of
// lane counts picks a row, a column and a mirror flag, and the first two end up in a name. The
// tests share no state and can run in any order.
SceneInputs Plain() {
    SceneInputs s;
    s.skyWidth = 480;
    s.skyHeight = 96;
    s.edgeWidth = 240;
    s.edgeHeight = 176;
    return s;
}

TEST(LaneAssistLayout, ThePlainSceneLaysOutAsDerived) {
    Layout l;
    ASSERT_TRUE(ComputeLayout(480, 272, Plain(), &l));
    EXPECT_EQ(l.ground, 176);
    EXPECT_EQ(l.sky, 96);
    EXPECT_EQ(l.laneUnit, 13);
    EXPECT_EQ(l.vanishing.x, 240);
    // One lane unit above the bottom of the sky: 96 - 13 = 83.
    EXPECT_EQ(l.vanishing.y, 83);
    EXPECT_EQ(l.spread, 326);
    // The road's foot is wider than the view: 240 - 326 = -86, and twice 326 gives the width of
    // 652.
    EXPECT_EQ(l.bottomLeft.x, -86);
    EXPECT_EQ(l.bottomLeft.y, 272);
    EXPECT_EQ(l.bottomWidth, 652);
    EXPECT_EQ(l.branchHeight, 90);
    EXPECT_EQ(l.lowerBase, 184);
    EXPECT_EQ(l.lowerHalfWidth, 174);
    EXPECT_EQ(l.scalePercent, 0);
    // The branch points lie on the road's edges at the branch height, mirrored about the centre.
    EXPECT_EQ(l.leftBranch.y, 90);
    EXPECT_EQ(l.rightBranch.x - 240, 240 - l.leftBranch.x);
    // Rules out both points meeting at the centre, which the mirror check alone would accept.
    EXPECT_LT(l.leftBranch.x, 240);
    EXPECT_EQ(l.middleBranch.x, 240);
}

TEST(LaneAssistLayout, LaneUnitsByDisplayAndScaledScenes) {
    const struct {
        int32_t layoutClass, family;
        bool doubled;
        int32_t unit;
    } cases[] = {{8, 0, false, 11}, {10, 0, false, 21}, {0, 1, false, 26}, {0, 0, true, 27}};
    for (const auto& c : cases) {
        SceneInputs s = Plain();
        s.layoutClass = c.layoutClass;
        s.screenFamily = c.family;
        s.doubled = c.doubled;
        Layout l;
        ASSERT_TRUE(ComputeLayout(480, 272, s, &l));
        // The doubled unit is 27, not 26, so doubling can't start from the plain unit already cut
        // to 13.
        EXPECT_EQ(l.laneUnit, c.unit) << c.layoutClass << " " << c.family << " " << c.doubled;
    }
    // Twice as wide as the sky: the scene is scaled by 1 (100 %) and the lane unit grows with it.
    Layout wide;
    ASSERT_TRUE(ComputeLayout(960, 272, Plain(), &wide));
    EXPECT_EQ(wide.scalePercent, 100);
    EXPECT_EQ(wide.laneUnit, 27);
    // No road edge or no sky: nothing to lay out. A 1 x 1 view lays out without dividing by zero.
    SceneInputs none = Plain();
    // The edge width stays 240: one zero dimension is enough for a refusal.
    none.edgeHeight = 0;
    EXPECT_FALSE(ComputeLayout(480, 272, none, &wide));
    Layout tiny;
    EXPECT_TRUE(ComputeLayout(1, 1, Plain(), &tiny));
}

TEST(LaneAssistLayout, PointsOfLinesAtAHeight) {
    EXPECT_EQ(XAtHeight({10, 0}, {10, 50}, 20), 10);
    // A level line never reaches height 20 and its y difference is 0, so this guards the division.
    EXPECT_EQ(XAtHeight({0, 5}, {50, 5}, 20), 0);
    EXPECT_EQ(XAtHeight({0, 0}, {100, 100}, 40), 40);
}

TEST(LaneAssistLayout, JunctionChecksAndTheirTexts) {
    // The variants below change one value each: the last marks the branch to take, the fourth
    // counts the lanes out. Passing just the first of these branches, which isn't taken, must
    // still report the branch count.
    const Branch two[2] = {{1, 2, 2, 2, 0}, {1, 3, 1, 1, 1}};
    const Branch four[4] = {two[0], two[1], two[0], two[0]};
    const Branch bothTaken[2] = {{1, 2, 2, 2, 1}, {1, 3, 1, 1, 1}};
    const Branch noneOut[2] = {{1, 2, 2, 0, 0}, {1, 3, 1, 1, 1}};
    const struct {
        const Branch* branches;
        int32_t count;
        JunctionCheck result;
        const char* text;
    } cases[] = {
        {two, 2, JunctionCheck::kOk, ""},
        {four, 4, JunctionCheck::kBranchCount, "[4] junctions not supported"},
        {two, 1, JunctionCheck::kBranchCount, "[1] junctions not supported"},
        {bothTaken, 2, JunctionCheck::kTakeCount, "Only 1 path to take is valid - not [2] paths"},
        {noneOut, 2, JunctionCheck::kNoLanesOut, "Junction has 0 lanes out - not realistic"},
    };
    for (const auto& c : cases) {
        // Left unset on purpose of the check: even kOk has to write an empty string here.
        char text[96];
        EXPECT_EQ(CheckJunction(c.branches, c.count, text, sizeof text), c.result) << c.text;
        EXPECT_EQ(std::string(text), c.text);
    }
}

// The cases sit on both sides of each limit. Ratios below 100 mirror the picture of their inverse:
// 66 and 150 share row 5, column 3, while 50 and 200 share row 6, column 4.
TEST(LaneAssistLayout, DividersByTheRatioOfLanes) {
    const struct {
        int32_t ratio, row, column;
        bool mirrored;
    } cases[] = {{100, 6, 3, false}, {99, 5, 3, true},   {66, 5, 3, true},   {65, 6, 4, true},
                 {50, 6, 4, true},   {49, 4, 3, true},   {33, 4, 3, true},   {32, 5, 4, true},
                 {25, 5, 4, true},   {24, 6, 5, true},   {0, 6, 5, true},    {101, 5, 3, false},
                 {150, 5, 3, false}, {151, 6, 4, false}, {200, 6, 4, false}, {201, 4, 3, false},
                 {300, 4, 3, false}, {301, 5, 4, false}, {400, 5, 4, false}, {401, 6, 5, false}};
    for (const auto& c : cases) {
        const Divider d = DividerForRatio(c.ratio);
        EXPECT_EQ(d.row, c.row) << c.ratio;
        EXPECT_EQ(d.column, c.column) << c.ratio;
        EXPECT_EQ(d.mirrored, c.mirrored) << c.ratio;
    }
    // 3 and 3 lanes out; 2 and 3 (66, mirrored).
    char name[32];
    DividerName(DividerForRatio(100 * 3 / 3), false, name, sizeof name);
    EXPECT_STREQ(name, "6_lane_single_3");
    // 66.67 is cut to 66, the lowest ratio that still gives row 5, column 3; 65 moves on to row 6,
    // column 4.
    DividerName(DividerForRatio(int32_t(100.0 * 2 / 3)), false, name, sizeof name);
    EXPECT_STREQ(name, "5_lane_single_3");
    // The name doesn't carry the mirroring, so a caller has to read the flag as well.
    EXPECT_TRUE(DividerForRatio(int32_t(100.0 * 2 / 3)).mirrored);
    DividerName(DividerForRatio(300), true, name, sizeof name);
    EXPECT_STREQ(name, "4_lane_double_3");
}

TEST(LaneAssistLayout, AWideBranchOfThreeIsDrawnWithTheOthersLanes) {
    // Left is cut from 4 to 1 + 1 = 2. The ratios use the cut value: left to the rest is 2 / 2 =
    // 100, left and middle to right is 3 / 1 = 300.
    const ThreeBranches wideLeft = DrawnThreeBranches(4, 1, 1);
    EXPECT_EQ(wideLeft.left, 2);
    EXPECT_EQ(wideLeft.ratio1, 100);
    EXPECT_EQ(wideLeft.ratio2, 300);
    const ThreeBranches wideRight = DrawnThreeBranches(1, 1, 5);
    EXPECT_EQ(wideRight.right, 2);
    // 2 is below 1 + 2, so nothing is cut: 2 / 3 gives 66 and 3 / 2 gives 150.
    const ThreeBranches even = DrawnThreeBranches(2, 1, 2);
    EXPECT_EQ(even.left + even.middle + even.right, 5);
    EXPECT_EQ(even.ratio1, 66);
    EXPECT_EQ(even.ratio2, 150);
}

} // namespace
