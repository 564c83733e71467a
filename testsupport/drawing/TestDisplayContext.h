// A display-library context whose display state a test sets by hand: an open 16-bit panel of the
// given size whose frame buffer pitches run in the given directions, in one of the four
// orientations, reporting RGB565 or RGB555. Surfaces made on it lay themselves out as they would on
// such a display, so drawing and blits can be checked in every scan order without a panel.
#pragma once

#include <cstdint>

#include "grfxengine/displaylib/DlDevice.h"

namespace testsupport {

constexpr uint32_t kTestRgb565Display = kDlFormatRgb565 | kDlFormatDirect;
constexpr uint32_t kTestRgb555Display = kDlFormatRgb555 | kDlFormatDirect;

// The direction a frame buffer runs in, by the signs of its x and y pitch.
struct PitchSigns {
    int32_t x;
    int32_t y;
    const char* name;
};

inline const PitchSigns kPitchSigns[] = {
    {1, -1, "XUp_YDown"}, {-1, 1, "XDown_YUp"}, {1, 1, "XUp_YUp"}, {-1, -1, "XDown_YDown"}};
inline const int32_t kOrientations[] = {kDlOrient0, kDlOrient90, kDlOrient270, kDlOrient180};

class TestDisplayContext {
public:
    explicit TestDisplayContext(PitchSigns signs = {1, 1, "XUp_YUp"}, int32_t orientation = kDlOrient0,
                                uint32_t format = kTestRgb565Display, int32_t width = 320, int32_t height = 240) {
        DlDevice& d = Device();
        d.properties.width = width;
        d.properties.height = height;
        d.properties.xPitch = signs.x * 2;
        d.properties.yPitch = signs.y * width * 2;
        d.properties.bitsPerPixel = 16;
        d.properties.formatFlags = format;
        d.open = 1;
        d.currentOrientation = d.requestedOrientation = orientation;
    }
    DlContext* Context() { return &m_context; }
    DlDevice& Device() { return *m_context.Device(); }

private:
    DlContext m_context;
};

} // namespace testsupport
