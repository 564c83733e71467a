// The geometry and the checks of the junction picture (the "LaneAssist" drawer): a fixed perspective
// scene of the road ahead splitting into two or three branches. The layout follows the view's size,
// the scene images' sizes and the display's lane unit; the junction is checked before any lane is
// drawn, and the divider image between branches is chosen by the ratio of their lanes.
//
// Pure functions of their arguments; any thread.
#pragma once

#include <cstdint>

#include "dqorutil/Rect.h"

namespace laneassist {

constexpr double kGroundShare = 0.65;
constexpr double kSpread = 1.73; // road half-width per pixel of height below the vanishing point
constexpr int32_t kLaneUnitClass8 = 20;
constexpr int32_t kLaneUnitClass10 = 38;
constexpr int32_t kLaneUnitFamily1 = 46;
constexpr int32_t kLaneUnitOther = 24;
constexpr int32_t kMinBranches = 2;
constexpr int32_t kMaxBranches = 3;

// What the layout depends on besides the view.
struct SceneInputs {
    int32_t skyWidth = 0, skyHeight = 0;
    int32_t edgeWidth = 0, edgeHeight = 0;
    int32_t layoutClass = 0;
    int32_t screenFamily = 0;
    bool doubled = false; // the display doubles base-layout lengths
};

struct Layout {
    int32_t width = 0, height = 0;
    int32_t ground = 0;   // G
    int32_t sky = 0;      // S, the horizon's y
    int32_t centre = 0;   // C
    int32_t laneUnit = 0; // t
    RectPoint vanishing{0, 0};
    int32_t spread = 0; // w
    RectPoint bottomLeft{0, 0};
    int32_t bottomWidth = 0;
    int32_t branchHeight = 0; // B
    RectPoint leftBranch{0, 0}, middleBranch{0, 0}, rightBranch{0, 0};
    int32_t lowerBase = 0, lowerHalfWidth = 0;
    int32_t sceneWidth = 0, sceneHeight = 0;
    float scale = 0.0f;
    int32_t scalePercent = 0;
};

// The layout of a width x height view; false (nothing laid out) without a road-edge height or a sky.
bool ComputeLayout(int32_t width, int32_t height, const SceneInputs& scene, Layout* out);

// The x of the line through a and b at height y: a vertical line's x, 0 for a level one.
int32_t XAtHeight(const RectPoint& a, const RectPoint& b, int32_t y);

// One branch as the checks and the dividers see it.
struct Branch {
    uint32_t grid = 0;
    uint16_t link = 0;
    uint8_t lanesFed = 0;
    uint8_t lanesOut = 0;
    uint8_t take = 0;
};

enum class JunctionCheck { kOk, kBranchCount, kNoLanesOut, kTakeCount };

// The first failing check of the junction and its log text (room bytes), or kOk and the text empty.
JunctionCheck CheckJunction(const Branch* branches, int32_t count, char* text, uint32_t room);

// The divider image between branches by the ratio (percent) of their lanes.
struct Divider {
    int32_t row = 0, column = 0;
    bool mirrored = false;
};
Divider DividerForRatio(int32_t ratio);
// "%d_lane_single_%d" or "%d_lane_double_%d".
void DividerName(const Divider& divider, bool doubleForm, char* name, uint32_t room);

// Lanes drawn per branch of a three-branch junction (a branch with more lanes than the other two
// together is drawn with their sum) and the two ratios from the drawn counts.
struct ThreeBranches {
    int32_t left = 0, middle = 0, right = 0;
    int32_t ratio1 = 0, ratio2 = 0;
};
ThreeBranches DrawnThreeBranches(int32_t left, int32_t middle, int32_t right);

} // namespace laneassist
