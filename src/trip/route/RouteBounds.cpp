/*
 * Grows a rectangle in place, so a caller can pass point runs one after another.
 */
#include "trip/route/RouteBounds.h"

#include <algorithm>

void ExtendBounds(int32_t rect[4], const RoutePoint* points, uint32_t count) {
    // Without this start, points at x 5 and 9 would give 0 to 9.
    if (count > 0 && rect[0] == 0 && rect[1] == 0 && rect[2] == 0 && rect[3] == 0) {
        rect[0] = rect[2] = points[0].x;
        rect[1] = rect[3] = points[0].y;
    }
    for (uint32_t i = 0; i < count; ++i) {
        rect[0] = std::min(rect[0], points[i].x);
        rect[1] = std::min(rect[1], points[i].y);
        rect[2] = std::max(rect[2], points[i].x);
        rect[3] = std::max(rect[3], points[i].y);
    }
    // Matters only when count is 0; the loop leaves both axes ordered.
    if (rect[0] > rect[2]) std::swap(rect[0], rect[2]);
    if (rect[1] > rect[3]) std::swap(rect[1], rect[3]);
}
