// JPEG fixtures written with libjpeg's own compressor, for the tests that decode them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

namespace grfx_test {

enum class Kind { kColour, kGrey, kCmyk, kProgressive };

// A fixture written with libjpeg's own compressor: a colour gradient (red across, blue down, green
// constant), its grey form, or CMYK.
inline std::vector<uint8_t> MakeJpeg(uint32_t width, uint32_t height, Kind kind = Kind::kColour, int quality = 95) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err{};
    // The standard handler ends the process on a fatal libjpeg error, so MakeJpeg has no failure
    // result. It must be set before jpeg_create_compress, which can already report errors.
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // Starting from a null pointer and size 0 makes libjpeg allocate the buffer itself and enlarge
    // it as needed.
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = width;
    cinfo.image_height = height;
    const int comps = kind == Kind::kGrey ? 1 : kind == Kind::kCmyk ? 4 : 3;
    cinfo.input_components = comps;
    cinfo.in_color_space = kind == Kind::kGrey ? JCS_GRAYSCALE : kind == Kind::kCmyk ? JCS_CMYK : JCS_RGB;
    // The defaults depend on in_color_space, so that is set first; quality and progression adjust
    // the defaults and must come after.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    if (kind == Kind::kProgressive) jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row(size_t(width) * comps);
    while (cinfo.next_scanline < height) {
        const uint32_t y = cinfo.next_scanline;
        for (uint32_t x = 0; x < width; ++x) {
            // The last column reaches exactly 255. Width 1 divides by 1 instead of 0 and gives 0.
            const JSAMPLE red = JSAMPLE(x * 255 / (width > 1 ? width - 1 : 1));
            const JSAMPLE blue = JSAMPLE(y * 255 / (height > 1 ? height - 1 : 1));
            JSAMPLE* p = &row[size_t(x) * comps];
            if (kind == Kind::kGrey) {
                p[0] = red;
            } else if (kind == Kind::kCmyk) {
                p[0] = red, p[1] = 0x80, p[2] = blue, p[3] = 0;
            } else {
                p[0] = red, p[1] = 0x80, p[2] = blue;
            }
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    // Finishing flushes the remaining bytes and settles out and size, so the copy waits for it.
    // Destroying the compressor does not free the buffer.
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<uint8_t> bytes(out, out + size);
    std::free(out);
    return bytes;
}

} // namespace grfx_test
