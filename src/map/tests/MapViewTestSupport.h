// Views set up the way a map instance sets them up: settings stated by the test, a screen, then an
// extent.
#pragma once

#include <cstdlib>

#include "map/MapView.h"

namespace maptest {

constexpr int32_t kMonacoX = 7427700; // micro-degrees
constexpr int32_t kMonacoY = 43739300;

inline Rect Screen(int32_t w, int32_t h) {
    return Rect{0, 0, w, h};
}

// The rectangle of a centre and size.
inline Rect Around(int32_t x, int32_t y, int32_t w, int32_t h) {
    return Rect{x - w / 2, y - h / 2, x + w - w / 2, y + h - h / 2};
}

// A screen, then an extent centred on (x, y).
inline void Frame(MapView& view, int32_t screenW, int32_t screenH, int32_t x, int32_t y, int32_t w,
                  int32_t h) {
    view.SetScreenRect(Screen(screenW, screenH), false);
    view.SetExtent(Around(x, y, w, h));
}

inline bool Near(GeoPoint a, GeoPoint b, int32_t tolerance) {
    return std::abs(a.x - b.x) <= tolerance && std::abs(a.y - b.y) <= tolerance;
}

} // namespace maptest
