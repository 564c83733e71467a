/*
 * Computes how far an animation moves on one axis per step: an easing function proposes a distance
 * and ClampMotionStep bounds it.
 */
#include "widgets/WidgetMotion.h"

#include <algorithm>
#include <cstdlib>

int32_t StepWhole(int32_t remaining) {
    return remaining;
}

int32_t StepQuarter(int32_t remaining) {
    return int32_t((int64_t(remaining) + 3) >> 2);
}

int32_t StepEighth(int32_t remaining) {
    return int32_t((int64_t(remaining) + 7) >> 3);
}

// For remaining -3, StepQuarter gives 0 and the clamp makes it -2; for remaining 1 the minimum
// yields and 1 comes out.
int32_t ClampMotionStep(int32_t remaining, int32_t f, bool magnitude) {
    int64_t s = f;
    if (magnitude) {
        const int64_t size = std::max<int64_t>(std::llabs(s), WidgetMotion::kMinStep);
        s = remaining < 0 ? -size : size;
    }
    if (remaining > 0) return int32_t(std::min<int64_t>(std::max<int64_t>(s, WidgetMotion::kMinStep), remaining));
    if (remaining < 0) return int32_t(std::max<int64_t>(std::min<int64_t>(s, -WidgetMotion::kMinStep), remaining));
    return 0;
}
