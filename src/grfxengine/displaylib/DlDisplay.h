// The display surface: a DlSurface of kind 2 whose pixels are the frame buffer, laid out for the
// current orientation so that logical pixel (0, 0) is the top-left of the turned picture, and a back
// buffer the program draws into; Present copies the back buffer to the frame buffer as plain rows,
// since both follow the frame buffer's scan order.
//
// The frame buffer is reached through the platform's raw frame-buffer escape (platform/display's
// panel), through the fixed frame buffer of one device model, or in principle through a table of
// display-access operations that here has fixed built-in answers and no library behind it.
// No locks: the surface manager opens, turns and closes the display while its drawing thread is
// paused, and presents on that thread.
#pragma once

#include <cstdint>

#include "dqorutil/Rect.h"
#include "grfxengine/displaylib/DlSurface.h"

// Open flags: the raw frame buffer may be used above 320 pixels a side.
constexpr uint32_t kDlOpenLargeRawFrameBuffer = 0x8000;
// OS versions (major * 100 + minor) from which the raw frame-buffer escape exists.
constexpr int32_t kDlRawFrameBufferVersion = 421;

// The display-access table: thirteen slots in the order of the platform's game display interface,
// of which the program uses six. Bind fills them once with built-in behaviours.
struct DlDisplayAccess {
    bool bound = false;
    int32_t (*openDisplay)(platform::window::HWND window, uint32_t flags) = nullptr;
    int32_t (*closeDisplay)() = nullptr;
    void* (*beginDraw)() = nullptr;
    int32_t (*endDraw)() = nullptr;
    void* openInput = nullptr;
    void* closeInput = nullptr;
    DlDisplayProperties (*displayProperties)() = nullptr;
    void* defaultKeys = nullptr;
    void* suspend = nullptr;
    void* resume = nullptr;
    void* setViewport = nullptr;
    int32_t (*isDisplayDramBuffer)() = nullptr;
    void* reserved = nullptr;
};
DlDisplayAccess& DisplayAccessTable();
int32_t BindDisplayAccess();

class DlDisplay : public DlSurface {
public:
    explicit DlDisplay(DlContext* owner);
    ~DlDisplay() override;

    // width, height and the three values after them are ignored: the frame buffer decides.
    int32_t Open(uint32_t flags, platform::window::HWND window, int32_t width, int32_t height, int32_t, int32_t,
                 int32_t, int32_t bitsPerPixel);
    int32_t Close();
    int32_t Present();
    int32_t SetOrientation(int32_t code);
    // Turns a point of the requested orientation's picture into the native orientation's.
    int32_t MapPoint(RectPoint* point);
    // Null unless the display is open and its window still exists.
    DlSurface* GetBackBuffer();

    // The steps of Open, for tests.
    int32_t OpenAccess(uint32_t flags, platform::window::HWND window);
    DlDisplayProperties GetDisplayProperties();
    uint16_t* GetFramePointer();
    // a and b are the pitches in pixels.
    void ComputeDisplayLayout(int32_t a, int32_t b);
    static int64_t MemoryStartOffset(const DlDisplayProperties& properties, int32_t a, int32_t b);

private:
    void SizeForOrientation();
    void PointAtFrame(uint16_t* framePointer);

    DlSurface m_backBuffer;
};
