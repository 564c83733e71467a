/*
 * Works out where the junction picture's parts stand in pixels, and turns lane counts into a
 * verdict, a divider image and the lane counts to draw. ComputeLayout fills a Layout from the view
 * and image sizes, taking the left branch point from XAtHeight and mirroring it for the right one.
 * The junction functions are separate from it and share no state. Fractional results are cut
 * toward zero rather than rounded, so the comparisons with whole percentages rely on truncated
 * values.
 */
#include "map/LaneAssistLayout.h"

#include <cmath>
#include <cstdio>

namespace laneassist {

namespace {

int32_t T(double value) {
    return int32_t(std::trunc(value));
}

} // namespace

// Solves the line's equation for x. With a (400,100), b (200,200) and y 150 the slope is -0.5, and
// (50 - 200) / -0.5 gives 300. The vertical test must come first, because equal x values would
// make the slope a division by zero.
int32_t XAtHeight(const RectPoint& a, const RectPoint& b, int32_t y) {
    if (a.x == b.x) return a.x;
    const double slope = double(a.y - b.y) / double(a.x - b.x);
    if (slope == 0) return 0;
    return T((y - a.y + slope * a.x) / slope);
}

bool ComputeLayout(int32_t width, int32_t height, const SceneInputs& scene, Layout* out) {
    if (out == nullptr || scene.edgeHeight <= 0 || scene.skyWidth <= 0) return false;
    Layout l;
    l.width = width;
    l.height = height;
    l.ground = T(kGroundShare * height);
    l.sky = height - l.ground;
    l.centre = width / 2;
    l.sceneWidth = scene.skyWidth;
    l.sceneHeight = scene.edgeHeight + scene.skyHeight;
    const bool tall = l.ground != scene.edgeHeight, wide = width != scene.skyWidth;
    const float fh = tall ? float(l.ground - scene.edgeHeight) / float(scene.edgeHeight) : 0.0f;
    const float fw = wide ? float(width - scene.skyWidth) / float(scene.skyWidth) : 0.0f;
    // The scale is the growth beyond the images' own size, not a factor: ground 390 over an edge
    // of 300 gives 0.3, width 1200 over a sky of 800 gives 0.5, and the larger, 0.5, wins. If only
    // one dimension differs, its value is taken even when negative.
    l.scale = tall && wide ? (fh > fw ? fh : fw) : tall ? fh : wide ? fw : 0.0f;
    l.scalePercent = T(l.scale * 100.0f);
    int32_t t = scene.layoutClass == 8    ? kLaneUnitClass8
                : scene.layoutClass == 10 ? kLaneUnitClass10
                : scene.screenFamily == 1 ? kLaneUnitFamily1
                                          : kLaneUnitOther;
    if (scene.doubled) t *= 2;
    // Only growth changes the lane unit; a shrunken scene keeps it. A unit of 24 at scale 0.5
    // becomes 36, and the division by kSpread below leaves 20.
    if (l.scalePercent > 0) t += T(t * l.scale);
    l.laneUnit = T(t * (1.0f / float(kSpread)));
    l.vanishing = RectPoint{l.centre, l.sky - l.laneUnit};
    l.spread = T((height + l.laneUnit - l.sky) * kSpread);
    l.bottomLeft = RectPoint{l.centre - l.spread, height};
    l.bottomWidth = width - 2 * (l.centre - l.spread);
    l.branchHeight = l.sky - l.laneUnit / 2;
    const int32_t leftX = XAtHeight(l.vanishing, l.bottomLeft, l.branchHeight);
    l.leftBranch = RectPoint{leftX, l.branchHeight};
    l.middleBranch = RectPoint{l.centre, l.branchHeight};
    l.rightBranch = RectPoint{2 * l.centre - leftX, l.branchHeight};
    l.lowerBase = height - l.ground / 2;
    l.lowerHalfWidth = T((l.lowerBase - (l.sky - l.laneUnit)) * kSpread);
    *out = l;
    return true;
}

JunctionCheck CheckJunction(const Branch* branches, int32_t count, char* text, uint32_t room) {
    if (text != nullptr && room > 0) text[0] = 0;
    if (count < kMinBranches || count > kMaxBranches || branches == nullptr) {
        if (text != nullptr) std::snprintf(text, room, "[%d] junctions not supported", int(count));
        return JunctionCheck::kBranchCount;
    }
    for (int32_t i = 0; i < count; ++i) {
        if (branches[i].lanesOut > 0) continue;
        if (text != nullptr) std::snprintf(text, room, "Junction has 0 lanes out - not realistic");
        return JunctionCheck::kNoLanesOut;
    }
    int32_t takes = 0;
    for (int32_t i = 0; i < count; ++i)
        if (branches[i].take == 1) ++takes;
    // Only a take of exactly 1 was counted, so no taken branch and several taken branches both
    // fail here.
    if (takes != 1) {
        if (text != nullptr)
            std::snprintf(text, room, "Only 1 path to take is valid - not [%d] paths", int(takes));
        return JunctionCheck::kTakeCount;
    }
    return JunctionCheck::kOk;
}

// The bounds suit truncated percentages: 2 lanes against 3 give 66 and image {5, 3} mirrored,
// while 3 against 2 give 150 and the same image unmirrored.
Divider DividerForRatio(int32_t r) {
    if (r == 100) return {6, 3, false};
    if (r < 100) {
        if (r >= 66) return {5, 3, true};
        if (r >= 50) return {6, 4, true};
        if (r >= 33) return {4, 3, true};
        if (r >= 25) return {5, 4, true};
        return {6, 5, true};
    }
    if (r <= 150) return {5, 3, false};
    if (r <= 200) return {6, 4, false};
    if (r <= 300) return {4, 3, false};
    if (r <= 400) return {5, 4, false};
    return {6, 5, false};
}

void DividerName(const Divider& divider, bool doubleForm, char* name, uint32_t room) {
    if (name == nullptr || room == 0) return;
    std::snprintf(name, room, doubleForm ? "%d_lane_double_%d" : "%d_lane_single_%d", int(divider.row),
                  int(divider.column));
}

ThreeBranches DrawnThreeBranches(int32_t l, int32_t m, int32_t r) {
    ThreeBranches b{l, m, r, 0, 0};
    auto ratios = [&b] {
        b.ratio1 = b.middle + b.right > 0 ? T(100.0 * b.left / (b.middle + b.right)) : 0;
        b.ratio2 = b.right > 0 ? T(100.0 * (b.left + b.middle) / b.right) : 0;
    };
    ratios();
    // Lanes 5, 1, 2 give ratios 166 and 300, so left is cut to 3 and the ratios become 100 and
    // 200. The ratios must be worked out again, since both depend on the changed count.
    if (b.ratio1 > 100 && b.ratio2 > 100) {
        b.left = b.middle + b.right;
        ratios();
    } else if (b.ratio1 < 100 && b.ratio2 < 100) {
        b.right = b.left + b.middle;
        ratios();
    }
    return b;
}

} // namespace laneassist
