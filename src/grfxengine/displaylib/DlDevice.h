// The display library's context and the display state it owns. A `DlContext` is made by the
// display-backed surface manager and is the owner of every surface of the library; its `DlDevice`
// says whether the display is open, how its frame buffer is laid out (size, pitches, pixel format in
// the panel's native orientation) and which orientation every surface's memory layout follows.
// Tests set the device's fields by hand. No locks: one thread at a time uses a context.
#pragma once

#include <cstdint>

#include "grfxengine/displaylib/DlPixel.h"
#include "platform/window/Window.h"

// Display orientation codes.
constexpr int32_t kDlOrient0 = 1;
constexpr int32_t kDlOrient90 = 2;
constexpr int32_t kDlOrient270 = 4;
constexpr int32_t kDlOrient180 = 8;

// Pixel-format flags of the display properties.
constexpr uint32_t kDlFormatLandscape = 0x08;
constexpr uint32_t kDlFormatDirect = 0x20;
constexpr uint32_t kDlFormatRgb555 = 0x40;
constexpr uint32_t kDlFormatRgb565 = 0x80;
constexpr uint32_t kDlFormatPalette = 0x200;

// The frame buffer as the panel sees it in its native orientation; pitches are in bytes and their
// signs give the direction in which memory advances to the right and downwards.
struct DlDisplayProperties {
    int32_t width = 0;
    int32_t height = 0;
    int32_t xPitch = 0;
    int32_t yPitch = 0;
    int32_t bitsPerPixel = 0;
    uint32_t formatFlags = 0;
};

struct DlDevice {
    DlDisplayProperties properties;
    platform::window::HWND window = platform::window::kNoWindow;
    int32_t rawFrameBuffer = 0;
    int32_t nativeOrientation = kDlOrient0;
    int32_t open = 0;
    int32_t accessOpened = 0;
    int32_t currentOrientation = kDlOrient0;
    int32_t requestedOrientation = kDlOrient0;
    int32_t deviceQuirk = 0;
    DlPixelOperators* operators = nullptr;

    // Every drawing operation writes RGB565 and refuses any other display format.
    bool IsRgb565() const {
        return (properties.formatFlags & kDlFormatRgb565) != 0 && (properties.formatFlags & kDlFormatRgb555) == 0;
    }
};

class DlContext {
public:
    DlContext();
    virtual ~DlContext();
    DlContext(const DlContext&) = delete;
    DlContext& operator=(const DlContext&) = delete;

    // False when the device or its operators could not be allocated.
    bool IsReady() const { return m_device != nullptr; }
    DlDevice* Device() const { return m_device; }

private:
    DlDevice* m_device = nullptr;
};

// Makes the context's device an open 16-bit (RGB 565) panel of w x h pixels with no screen behind it,
// upright: what tools and benchmarks draw whole frames into.
void DlOpenOffscreen(DlContext& context, int32_t w, int32_t h);
