// Picture files written by the tests themselves: PNGs through libpng, Windows bitmaps field by field.
#pragma once

#include <cstdint>
#include <vector>

namespace testsupport {

using Bytes = std::vector<uint8_t>;

struct PngSpec {
    uint32_t width = 1;
    uint32_t height = 1;
    int colourType = 0; // PNG_COLOR_TYPE_*
    int bitDepth = 8;
    bool interlaced = false;
    std::vector<uint8_t> palette; // r, g, b triples
    std::vector<uint8_t> transparency; // tRNS bytes as stored
    Bytes rows; // packed rows without filter bytes, samples of 16 bits big-endian, as stored
};
Bytes EncodePng(const PngSpec& spec);

struct BmpSpec {
    int32_t width = 1;
    int32_t height = 1;
    uint16_t bitsPerPixel = 24;
    uint32_t compression = 0;
    std::vector<uint32_t> palette; // 0x00RRGGBB, stored as blue, green, red, 0
    Bytes pixels; // exactly as stored after the header and palette
    int64_t pixelOffset = -1; // the header's field; -1: right after the palette
};
Bytes EncodeBmp(const BmpSpec& spec);

} // namespace testsupport
