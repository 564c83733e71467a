// The display library's picture decoders on arbitrary bytes: PNG through libpng and Windows bitmaps
// through our own decoder, into a surface of an open RGB565 display whose layout the input picks.
// Every pixel of the result is read back, so a write outside the surface or a read outside the data
// shows under the sanitizers. Bytes no decoder of ours takes would go to the platform's imaging
// factory, which is gdk-pixbuf's code, not ours: they are skipped.
#include <png.h>

#include <cstddef>
#include <cstdint>

#include "grfxengine/displaylib/DlSurface.h"

namespace {

// Pictures larger than this are skipped: a tiny run-length file may claim the largest surface, and
// clearing gigabytes says nothing about the parser.
constexpr uint64_t kMaxFuzzPixels = 1u << 22;

uint32_t Big32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

uint32_t Little32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

int64_t Magnitude(uint32_t v) {
    const int64_t s = int32_t(v);
    return s < 0 ? -s : s;
}

DlContext& Context() {
    static DlContext* context = [] {
        auto* c = new DlContext;
        DlDevice& d = *c->Device();
        d.properties = {320, 240, 2, 640, 16, kDlFormatRgb565 | kDlFormatDirect};
        d.open = 1;
        return c;
    }();
    return *context;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > UINT32_MAX) return 0;
    const bool png = size >= 8 && png_sig_cmp(data, 0, 8) == 0;
    const bool bmp = size >= 14 && data[0] == 'B' && data[1] == 'M';
    if (!png && !bmp) return 0;
    if (png && size >= 24 && uint64_t(Big32(data + 16)) * Big32(data + 20) > kMaxFuzzPixels) return 0;
    if (bmp && size >= 26 && uint64_t(Magnitude(Little32(data + 18))) * uint64_t(Magnitude(Little32(data + 22))) >
                                 kMaxFuzzPixels)
        return 0;

    static const int32_t kCodes[] = {kDlOrient0, kDlOrient90, kDlOrient270, kDlOrient180};
    static const int32_t kPitches[][2] = {{2, 640}, {-2, 640}, {2, -640}, {-2, -640}};
    DlDevice& device = *Context().Device();
    const uint8_t pick = data[size - 1];
    device.currentOrientation = device.requestedOrientation = kCodes[pick & 3];
    device.properties.xPitch = kPitches[(pick >> 2) & 3][0];
    device.properties.yPitch = kPitches[(pick >> 2) & 3][1];

    DlSurface surface(&Context());
    surface.CreateFromMemory((pick & 0x10) ? kDlAlphaMask : 0, data, uint32_t(size));
    DlLockInfo lock;
    if (surface.GetWidth() > 0 && surface.Lock(&lock) == DL_OK) {
        uint32_t sum = 0;
        for (int32_t y = 0; y < lock.height; ++y)
            for (int32_t x = 0; x < lock.width; ++x)
                sum += lock.bits[(ptrdiff_t(x) * lock.xPitch + ptrdiff_t(y) * lock.yPitch) / 2];
        volatile uint32_t kept = sum;
        (void)kept;
        surface.Unlock();
    }
    return 0;
}
