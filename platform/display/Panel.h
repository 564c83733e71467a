// The display panel: a 16-bit frame buffer in memory (RGB565 or RGB555) whose x and y pitches, in
// bytes, may run either way, with the queries the display library makes of the platform: the raw
// frame-buffer escape, the OEM information text, the OS version and the display rotation query.
// The program's panel comes from the environment variable TROVELA_SCREEN ("800x480",
// "240x320:555:rot90"; default 800 x 480 RGB565, rows running down); tests set one with SetPanel.
// The frame pointer addresses native pixel (0, 0); with a negative pitch the memory lies below it.
// A panel's memory stays valid until the next SetPanel. One lock guards the panel's description; the
// frame listener has a lock of its own, never held together with it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/display/Gdi.h"

namespace platform::display {

constexpr const char* kScreenVariable = "TROVELA_SCREEN";

// Codes of the rotation query (the platform's display orientation values).
constexpr int32_t kRotation0 = 0;
constexpr int32_t kRotation90 = 1;
constexpr int32_t kRotation180 = 2;
constexpr int32_t kRotation270 = 4;

struct PanelConfig {
    int32_t width = 800;
    int32_t height = 480;
    // Bytes to the right neighbour and to the pixel below; both 0: rows of width pixels running down.
    int32_t xPitch = 0;
    int32_t yPitch = 0;
    bool rgb555 = false;
    int32_t rotation = kRotation0; // what the rotation query reports
    std::string oemInfo = "Trovela Linux panel";
    int32_t osVersion = -1; // major * 100 + minor; -1: the running kernel's
    bool rawFrameBuffer = true; // whether the raw frame-buffer escape answers
    bool rotationQuery = true;  // whether the display-settings call answers rotation queries
};

// "WxH", optionally ":555" or ":565" and ":rot0", ":rot90", ":rot180", ":rot270". False (config
// unchanged) for anything else or sides outside 1 to 4096.
bool ParseScreenSpec(const char* text, PanelConfig* config);

// Replaces the panel; its memory is new and cleared. False when the pitches leave no room for
// every pixel or the memory cannot be had.
bool SetPanel(const PanelConfig& config);
PanelConfig CurrentPanel();
uint16_t* PanelFramePointer();
// Native pixel (x, y) as stored; 0 outside the panel.
uint16_t PanelPixel(int32_t x, int32_t y);

// The panel's pixels as native rows (width x height, top row first) and its format; false before any
// panel could be made.
bool ReadPanel(std::vector<uint16_t>* pixels, int32_t* width, int32_t* height, bool* rgb555);
// Writes w x h pixels (rows stride pixels apart, RGB565 unless rgb555) at native (x, y), converted to
// the panel's format and cut to the panel; false when nothing of it lies on the panel.
bool WritePanelPixels(int32_t x, int32_t y, int32_t w, int32_t h, const uint16_t* pixels, int32_t stride, bool rgb555);

// Whoever shows the panel listens for presented frames; the display's Present and copies into a
// window's device context announce them. The listener runs on the presenting thread and must be quick.
using FrameListener = void (*)(void* context);
// Null stops listening. Once it returns, the previous listener is not running and will not run again.
void SetFrameListener(FrameListener listener, void* context);
void NotifyFramePresented();
// Frames announced since the process started.
uint32_t PresentedFrameCount();

// The display-settings call of the platform's system library, as far as the program uses it: with
// kCdsTest, kDmDisplayQueryOrientation asks whether the display turns (the supported turns come
// back in displayQueryOrientation), kDmDisplayOrientation reads the current rotation code.
constexpr uint32_t kDmDisplayOrientation = 0x800000;
constexpr uint32_t kDmDisplayQueryOrientation = 0x1000000;
constexpr uint32_t kCdsTest = 2;
constexpr uint16_t kDevModeSize = 192;
constexpr int32_t kDispChangeSuccessful = 0;
constexpr int32_t kDispChangeFailed = -1;
constexpr int32_t kDispChangeBadParam = -5;
struct DevMode {
    uint16_t size = kDevModeSize;
    uint32_t fields = 0;
    uint32_t displayOrientation = 0;
    uint32_t displayQueryOrientation = 0;
};
int32_t ChangeDisplaySettingsEx(const char16_t* deviceName, DevMode* mode, uintptr_t window, uint32_t flags,
                                void* parameter);
using ChangeDisplaySettingsExFn = int32_t (*)(const char16_t*, DevMode*, uintptr_t, uint32_t, void*);

// The raw frame-buffer escape and its record.
constexpr int32_t kEscapeGetRawFrameBuffer = 0x20001;
constexpr uint16_t kRawFormatRgb565 = 1;
constexpr uint16_t kRawFormatRgb555 = 2;
struct RawFrameBufferInfo {
    uint16_t format = 0;
    uint16_t bitsPerPixel = 0;
    void* framePointer = nullptr;
    int32_t xStride = 0;
    int32_t yStride = 0;
    int32_t width = 0;
    int32_t height = 0;
};
// Positive when the escape filled output; 0 when the panel does not support it; negative for a bad
// request (an output smaller than the record).
int32_t ExtEscape(HDC dc, int32_t escape, int32_t inputSize, const void* input, int32_t outputSize, void* output);

// The OEM information text (system parameter 258), cut to fit bytes of UTF-16 with the terminator.
constexpr uint32_t kSpiGetOemInfo = 258;
bool GetOemInfo(char16_t* buffer, uint32_t bytes);
int32_t GetOsVersionNumber();
// False when the panel cannot say; else one of the rotation codes.
bool QueryDisplayRotation(int32_t* rotation);

// The frame buffer of a device model whose frame buffer lies at a fixed address on the handheld:
// here the panel's memory, and only when the panel has the model's geometry (else null).
uint16_t* FixedFramePointer(int32_t width, int32_t height, int32_t xPitch, int32_t yPitch);

} // namespace platform::display
