#include "testsupport/ImageFixtures.h"

#include <png.h>

namespace testsupport {

namespace {

void Append(png_structp png, png_bytep data, size_t length) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void Flush(png_structp) {}

void Put16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

void Put32(Bytes& b, uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

} // namespace

Bytes EncodePng(const PngSpec& spec) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    const size_t rowBytes = spec.height > 0 ? spec.rows.size() / spec.height : 0;
    std::vector<png_bytep> rows(spec.height);
    for (uint32_t y = 0; y < spec.height; ++y)
        rows[y] = const_cast<png_bytep>(spec.rows.data() + y * rowBytes);
    std::vector<png_color> palette;
    for (size_t i = 0; i + 2 < spec.palette.size(); i += 3)
        palette.push_back({spec.palette[i], spec.palette[i + 1], spec.palette[i + 2]});
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_set_write_fn(png, &out, Append, Flush);
        png_set_IHDR(png, info, spec.width, spec.height, spec.bitDepth, spec.colourType,
                     spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        if (!palette.empty()) png_set_PLTE(png, info, palette.data(), int(palette.size()));
        if (!spec.transparency.empty())
            png_set_tRNS(png, info, spec.transparency.data(), int(spec.transparency.size()), nullptr);
        png_set_rows(png, info, rows.data());
        png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    } else {
        out.clear();
    }
    png_destroy_write_struct(&png, &info);
    return out;
}

Bytes EncodeBmp(const BmpSpec& spec) {
    const uint32_t headers = 14 + 40;
    const uint32_t offset = spec.pixelOffset >= 0 ? uint32_t(spec.pixelOffset) : headers + 4 * uint32_t(spec.palette.size());
    Bytes b{'B', 'M'};
    Put32(b, headers + 4 * uint32_t(spec.palette.size()) + uint32_t(spec.pixels.size()));
    Put32(b, 0);
    Put32(b, offset);
    Put32(b, 40);
    Put32(b, uint32_t(spec.width));
    Put32(b, uint32_t(spec.height));
    Put16(b, 1);
    Put16(b, spec.bitsPerPixel);
    Put32(b, spec.compression);
    Put32(b, uint32_t(spec.pixels.size()));
    Put32(b, 2835);
    Put32(b, 2835);
    Put32(b, uint32_t(spec.palette.size()));
    Put32(b, 0);
    for (uint32_t c : spec.palette) {
        b.push_back(uint8_t(c));
        b.push_back(uint8_t(c >> 8));
        b.push_back(uint8_t(c >> 16));
        b.push_back(0);
    }
    b.insert(b.end(), spec.pixels.begin(), spec.pixels.end());
    return b;
}

} // namespace testsupport
