// Map images of any content and shape go out as GIF files: the input is a small bitmap (its depth and
// sides from the first bytes, the rest its pixels and colour table). Whatever it holds, the file must
// decode with the tests' own reader to the bitmap's colours as the encoder's palette gives them, and
// exactly when the bitmap has at most 256 colours.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <vector>

#include "dqorutil/CHeap.h"
#include "map/GifEncoder.h"
#include "map/tests/GifTestDecoder.h"

namespace {
constexpr int kDepths[] = {8, 16, 24, 32};
constexpr size_t kShapeBytes = 3;
constexpr int kMaxSide = 64;

uint32_t ColourAt(const GifBitmap& b, size_t stride, int x, int y) {
    const uint8_t* line = b.pixels + size_t(b.height - 1 - y) * stride;
    switch (b.bitsPerPixel) {
    case 8: {
        const uint32_t i = line[x];
        if (i >= b.colourCount) return 0;
        const uint8_t* e = b.colourTable + i * 4;
        return uint32_t(e[2]) | uint32_t(e[1]) << 8 | uint32_t(e[0]) << 16;
    }
    case 16: {
        const uint32_t v = uint32_t(line[x * 2]) | uint32_t(line[x * 2 + 1]) << 8;
        return ((v >> 10) & 31) << 3 | (((v >> 5) & 31) << 3) << 8 | ((v & 31) << 3) << 16;
    }
    default: {
        const uint8_t* p = line + size_t(x) * size_t(b.bitsPerPixel / 8);
        return uint32_t(p[2]) | uint32_t(p[1]) << 8 | uint32_t(p[0]) << 16;
    }
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kShapeBytes) return 0;
    const int depth = kDepths[data[0] % 4];
    const int width = data[1] % kMaxSide + 1, height = data[2] % kMaxSide + 1;
    const size_t stride = (size_t(width) * size_t(depth / 8) + 3) & ~size_t(3);
    std::vector<uint8_t> pixels(stride * size_t(height), 0);
    std::memcpy(pixels.data(), data + kShapeBytes, std::min(pixels.size(), size - kShapeBytes));
    // An 8-bit bitmap's table: what follows the pixels, in whole entries.
    const size_t rest = size - kShapeBytes > pixels.size() ? size - kShapeBytes - pixels.size() : 0;
    std::vector<uint8_t> table(data + size - rest, data + size);
    GifBitmap bitmap{width, height, int32_t(stride), depth, pixels.data(), table.data(), uint32_t(std::min<size_t>(table.size() / 4, 256))};

    uint32_t length = 0;
    uint8_t* gif = EncodeGif(bitmap, &length, kGifNoTransparent);
    if (gif == nullptr) __builtin_trap();
    const DecodedGif decoded = DecodeGifForTest(gif, length);
    CHeap::FreeAny(gif);
    if (!decoded.ok || decoded.width != width || decoded.height != height) __builtin_trap();
    std::vector<uint32_t> distinct;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t c = ColourAt(bitmap, stride, x, y);
            if (distinct.size() <= 256 && std::find(distinct.begin(), distinct.end(), c) == distinct.end())
                distinct.push_back(c);
        }
    if (distinct.size() > 256) return 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (decoded.Colour(size_t(y) * size_t(width) + size_t(x)) != ColourAt(bitmap, stride, x, y)) __builtin_trap();
    return 0;
}
