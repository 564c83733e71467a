/*
 * Turns RGB565 pixels into an 8-bit RGB PNG with libpng, one converted row at a time, in a folder
 * that is created when needed.
 */
#include "GalleryPng.h"

#include <png.h>

#include <cstdio>
#include <filesystem>

namespace dltest {

std::string GalleryDir() {
    std::filesystem::path dir(TROVELA_GALLERY_DIR);
    // A failure to create the folder is not reported here; it shows up when the file in it cannot
    // be opened.
    std::error_code ignored;
    std::filesystem::create_directories(dir, ignored);
    return dir.string();
}

bool WriteGalleryPng(const std::string& name, const std::vector<uint16_t>& pixels, int32_t width, int32_t height) {
    // Casting before multiplying keeps the product out of 32-bit signed overflow. Surplus pixels
    // are ignored.
    if (width <= 0 || height <= 0 || pixels.size() < size_t(width) * size_t(height)) return false;
    const std::string path = GalleryDir() + "/" + name;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    std::vector<png_byte> row(size_t(width) * 3);
    bool written = false;
    // libpng reports errors by jumping back to this setjmp, which then skips the block with
    // written still false. The row buffer is built beforehand, so the jump passes over no
    // destructor.
    if (info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width; ++x) {
                const uint16_t p = pixels[size_t(y) * size_t(width) + size_t(x)];
                // Channels widened by repeating their top bits, so white stays 255.
                const uint32_t r = (p >> 11) & 0x1F, g = (p >> 5) & 0x3F, b = p & 0x1F;
                row[size_t(x) * 3] = png_byte(r << 3 | r >> 2);
                row[size_t(x) * 3 + 1] = png_byte(g << 2 | g >> 4);
                row[size_t(x) * 3 + 2] = png_byte(b << 3 | b >> 2);
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
        written = true;
    }
    png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
    // fclose stands first so that it runs even after a failed write; its own failure also counts,
    // since buffered data may be flushed only then.
    return std::fclose(file) == 0 && written;
}

} // namespace dltest
