#include "platform/display/Gdi.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

#include "platform/display/Panel.h"
#include "platform/window/Window.h"

namespace platform::display {

namespace {

constexpr uint32_t kRed565 = 0xF800, kGreen565 = 0x07E0, kRed555 = 0x7C00, kGreen555 = 0x03E0,
                   kBlue5 = 0x001F;

std::atomic<GdiFaultHook> g_faultHook{nullptr};
std::atomic<int32_t> g_live{0};

bool Fails(GdiCall call) {
    GdiFaultHook hook = g_faultHook.load();
    return hook != nullptr && hook(call);
}

} // namespace

struct DibSection {
    uint16_t* bits = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    bool rgb555 = false;
};

struct DeviceContext {
    bool screen = false;
    DibSection* selected = nullptr;
    uintptr_t window = 0; // a window's context draws onto the panel
};

HBITMAP CreateDibSection(const BitmapInfo& info, void** bits) {
    if (bits != nullptr) *bits = nullptr;
    if (Fails(GdiCall::kDibSection)) return nullptr;
    if (info.size != kBitmapInfoHeaderSize || info.planes != 1 || info.bitCount != 16 ||
        info.compression != kBiBitfields || info.width <= 0 || info.height >= 0 || info.blueMask != kBlue5)
        return nullptr;
    bool is565 = info.redMask == kRed565 && info.greenMask == kGreen565;
    bool is555 = info.redMask == kRed555 && info.greenMask == kGreen555;
    if (!is565 && !is555) return nullptr;
    int64_t rows = -int64_t(info.height);
    size_t pixels = size_t(info.width) * size_t(rows);
    auto* dib = new (std::nothrow) DibSection;
    if (dib == nullptr) return nullptr;
    dib->bits = static_cast<uint16_t*>(std::calloc(pixels, sizeof(uint16_t)));
    if (dib->bits == nullptr) {
        delete dib;
        return nullptr;
    }
    dib->width = info.width;
    dib->height = int32_t(rows);
    dib->rgb555 = is555;
    ++g_live;
    if (bits != nullptr) *bits = dib->bits;
    return dib;
}

bool DeleteBitmap(HBITMAP bitmap) {
    if (bitmap == nullptr) return false;
    std::free(bitmap->bits);
    delete bitmap;
    --g_live;
    return true;
}

HDC GetScreenDc() {
    if (Fails(GdiCall::kScreenDc)) return nullptr;
    auto* dc = new (std::nothrow) DeviceContext;
    if (dc == nullptr) return nullptr;
    dc->screen = true;
    ++g_live;
    return dc;
}

bool ReleaseScreenDc(HDC screen) {
    if (screen == nullptr || !screen->screen) return false;
    delete screen;
    --g_live;
    return true;
}

HDC CreateCompatibleDc(HDC dc) {
    if (dc == nullptr || Fails(GdiCall::kCompatibleDc)) return nullptr;
    auto* memory = new (std::nothrow) DeviceContext;
    if (memory == nullptr) return nullptr;
    ++g_live;
    return memory;
}

bool DeleteDc(HDC dc) {
    if (dc == nullptr || dc->screen || dc->window != 0) return false;
    delete dc;
    --g_live;
    return true;
}

HBITMAP SelectBitmap(HDC dc, HBITMAP bitmap) {
    if (dc == nullptr || dc->screen) return nullptr;
    HBITMAP previous = dc->selected;
    dc->selected = bitmap;
    return previous;
}

bool GetDcBitmap(HDC dc, DcBitmap* bitmap) {
    if (dc == nullptr || bitmap == nullptr || dc->selected == nullptr) return false;
    bitmap->bits = dc->selected->bits;
    bitmap->width = dc->selected->width;
    bitmap->height = dc->selected->height;
    bitmap->stride = dc->selected->width;
    bitmap->rgb555 = dc->selected->rgb555;
    return true;
}

bool SetDcPixel(HDC dc, int32_t x, int32_t y, uint32_t colour) {
    DcBitmap target;
    if (!GetDcBitmap(dc, &target) || x < 0 || y < 0 || x >= target.width || y >= target.height) return false;
    uint32_t r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
    uint16_t pixel = target.rgb555 ? uint16_t((r >> 3) << 10 | (g >> 3) << 5 | b >> 3)
                                   : uint16_t((r >> 3) << 11 | (g >> 2) << 5 | b >> 3);
    target.bits[size_t(y) * size_t(target.stride) + size_t(x)] = pixel;
    return true;
}

int32_t GetDcPixel(HDC dc, int32_t x, int32_t y) {
    DcBitmap source;
    if (!GetDcBitmap(dc, &source) || x < 0 || y < 0 || x >= source.width || y >= source.height) return -1;
    return source.bits[size_t(y) * size_t(source.stride) + size_t(x)];
}

HDC GetWindowDc(uintptr_t window) {
    if (!platform::window::IsWindow(window) || Fails(GdiCall::kWindowDc)) return nullptr;
    auto* dc = new (std::nothrow) DeviceContext;
    if (dc == nullptr) return nullptr;
    dc->window = window;
    ++g_live;
    return dc;
}

bool ReleaseWindowDc(uintptr_t window, HDC dc) {
    if (dc == nullptr || dc->window == 0 || dc->window != window) return false;
    delete dc;
    --g_live;
    return true;
}

bool IsWindowDc(HDC dc) {
    return dc != nullptr && dc->window != 0;
}

int32_t BitBlt(HDC destination, int32_t x, int32_t y, int32_t w, int32_t h, HDC source, int32_t sx, int32_t sy,
               uint32_t rop) {
    DcBitmap from;
    if (destination == nullptr || rop != kSrcCopy || !GetDcBitmap(source, &from) || Fails(GdiCall::kBitBlt)) return 0;
    // The source part that exists; the destination is cut by the panel or its own bitmap.
    if (sx < 0) {
        x -= sx, w += sx, sx = 0;
    }
    if (sy < 0) {
        y -= sy, h += sy, sy = 0;
    }
    w = std::min(w, from.width - sx);
    h = std::min(h, from.height - sy);
    if (w <= 0 || h <= 0) return 0;
    const uint16_t* first = from.bits + size_t(sy) * size_t(from.stride) + size_t(sx);
    if (destination->window != 0) {
        platform::window::WindowRect rect;
        if (!platform::window::GetWindowRect(destination->window, &rect)) return 0;
        if (!WritePanelPixels(rect.left + x, rect.top + y, w, h, first, from.stride, from.rgb555)) return 0;
        NotifyFramePresented();
        return 1;
    }
    DcBitmap to;
    if (!GetDcBitmap(destination, &to)) return 0;
    for (int32_t j = 0; j < h; ++j)
        for (int32_t i = 0; i < w; ++i) {
            const int32_t tx = x + i, ty = y + j;
            if (tx < 0 || ty < 0 || tx >= to.width || ty >= to.height) continue;
            to.bits[size_t(ty) * size_t(to.stride) + size_t(tx)] = first[size_t(j) * size_t(from.stride) + size_t(i)];
        }
    return 1;
}

int32_t GetDeviceCaps(HDC dc, int32_t index) {
    if (dc == nullptr) return 0;
    return index == kLogPixelsX ? kScreenDpi : 0;
}

void SetGdiFaultHook(GdiFaultHook hook) {
    g_faultHook.store(hook);
}

int32_t LiveGdiObjects() {
    return g_live.load();
}

} // namespace platform::display
