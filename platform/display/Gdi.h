// The few device-context services the display library lends its surfaces through: DIB sections
// (16-bit top-down pixel blocks described by their colour masks), the screen device context, memory
// device contexts made compatible with it, and selecting a DIB into one. Code that draws "through
// GDI" here writes the DIB selected into a memory context, either pixel by pixel or through the
// description `GetDcBitmap` gives (the imaging stand-in draws that way).
//
// Handles are our own objects; every one made must be deleted by its owner. Nothing here is locked:
// as on the handheld, one thread uses a context at a time. A fault hook lets tests make the context
// calls fail, and a live-object count shows that no failure path leaves an object behind.
#pragma once

#include <cstdint>

namespace platform::display {

struct DeviceContext;
struct DibSection;
using HDC = DeviceContext*;
using HBITMAP = DibSection*;

// Bit-field compression: the colour masks below say where each channel lies.
constexpr uint32_t kBiBitfields = 3;
constexpr uint32_t kBitmapInfoHeaderSize = 40;

// The header of a DIB section request, in the shape the library fills it.
struct BitmapInfo {
    uint32_t size = kBitmapInfoHeaderSize;
    int32_t width = 0;
    int32_t height = 0; // negative: the first row in memory is the top one
    uint16_t planes = 1;
    uint16_t bitCount = 16;
    uint32_t compression = kBiBitfields;
    uint32_t sizeImage = 0;
    uint32_t redMask = 0;
    uint32_t greenMask = 0;
    uint32_t blueMask = 0;
};

// Only 16-bit, one-plane, top-down, bit-field requests with red-green-blue masks of RGB565 or RGB555
// and a header of 40 bytes are made; anything else gives null. *bits receives the cleared pixel block
// (rows of |width| pixels, top row first), or null.
HBITMAP CreateDibSection(const BitmapInfo& info, void** bits);
bool DeleteBitmap(HBITMAP bitmap);

// The screen's context; given back with ReleaseScreenDc.
HDC GetScreenDc();
bool ReleaseScreenDc(HDC screen);
// A memory context, with no bitmap selected, that draws like the given one.
HDC CreateCompatibleDc(HDC dc);
bool DeleteDc(HDC dc);
// Selects the bitmap into a memory context; answers the one selected before (null at first). A
// bitmap stays owned by whoever made it: deleting the context does not delete it.
HBITMAP SelectBitmap(HDC dc, HBITMAP bitmap);

// What is selected into a context: its pixels as the DIB holds them.
struct DcBitmap {
    uint16_t* bits = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0; // pixels from one row to the next
    bool rgb555 = false;
};
bool GetDcBitmap(HDC dc, DcBitmap* bitmap);

// A colour 0x00BBGGRR written into the selected bitmap in its own format; false outside it.
bool SetDcPixel(HDC dc, int32_t x, int32_t y, uint32_t colour);
// The pixel as stored, or -1 outside the bitmap.
int32_t GetDcPixel(HDC dc, int32_t x, int32_t y);

// A window's context: drawing into it lands on the panel at the window's position (the window is
// shown on the panel's screen). Null for no window. Given back with ReleaseWindowDc.
HDC GetWindowDc(uintptr_t window);
bool ReleaseWindowDc(uintptr_t window, HDC dc);
bool IsWindowDc(HDC dc);

// Copies w x h pixels from the source context's bitmap at (sx, sy) to the destination at (x, y), cut
// to both; only kSrcCopy. Into a window context the pixels go onto the panel, which then announces a
// presented frame. Non-zero on success.
constexpr uint32_t kSrcCopy = 0xCC0020;
int32_t BitBlt(HDC destination, int32_t x, int32_t y, int32_t w, int32_t h, HDC source, int32_t sx, int32_t sy,
               uint32_t rop);

// The one capability asked for: logical pixels per inch across the screen.
constexpr int32_t kLogPixelsX = 88;
constexpr int32_t kScreenDpi = 96;
int32_t GetDeviceCaps(HDC dc, int32_t index);

// Test hooks.
enum class GdiCall { kScreenDc, kCompatibleDc, kDibSection, kWindowDc, kBitBlt };
using GdiFaultHook = bool (*)(GdiCall call); // true makes the call fail
void SetGdiFaultHook(GdiFaultHook hook);
// Contexts and bitmaps made and not yet deleted (the screen context counts while it is lent).
int32_t LiveGdiObjects();

} // namespace platform::display
