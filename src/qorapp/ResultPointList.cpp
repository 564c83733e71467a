#include "qorapp/ResultPointList.h"

#include <algorithm>

#include "gpsdata/GPSData.h"

namespace {

// How far the rectangle reaches beyond its points, micro-degrees, and how much it grows at the end.
constexpr int32_t kExtentMarginMicroDegrees = 3000;
constexpr double kExtentScale = 1.2;

void Include(Rect* rect, int32_t x, int32_t y) {
    if (rect->left == 0 && rect->top == 0 && rect->right == 0 && rect->bottom == 0) {
        *rect = {x, y, x, y};
        return;
    }
    rect->left = std::min(rect->left, x);
    rect->right = std::max(rect->right, x);
    rect->top = std::min(rect->top, y);
    rect->bottom = std::max(rect->bottom, y);
}

} // namespace

int ResultPointList_GetExtent(ResultPointList& list, Rect* rect, int32_t first, int32_t last) {
    if (rect == nullptr) return 1;
    for (int32_t i = first; i <= last; ++i) {
        const ResultPoint p = list.GetLatLongAt(i);
        Include(rect, p.x, p.y);
        if (i == first) {
            rect->left -= kExtentMarginMicroDegrees;
            rect->top -= kExtentMarginMicroDegrees;
            rect->right += kExtentMarginMicroDegrees;
            rect->bottom += kExtentMarginMicroDegrees;
        }
    }
    int32_t lon = 0, lat = 0;
    if (list.aroundCurrentPosition && GpsData_GetPositionOrLast(&lon, &lat, nullptr, 1) > 0)
        Include(rect, lon, lat);
    if (rect->left > rect->right) std::swap(rect->left, rect->right);
    if (rect->top > rect->bottom) std::swap(rect->top, rect->bottom);
    rect->Scale(kExtentScale, kExtentScale, Rect::kAnchorCentre);
    return 1;
}
