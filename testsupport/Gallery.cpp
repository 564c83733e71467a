#include "testsupport/Gallery.h"

#include <cstdio>
#include <filesystem>
#include <png.h>
#include <vector>

namespace testsupport {

std::string GalleryDir() {
    const std::string dir = TROVELA_GALLERY_DIR;
    std::error_code ignored;
    std::filesystem::create_directories(dir, ignored);
    return dir;
}

bool WriteGalleryPng(const std::string& name, uint32_t width, uint32_t height, const uint8_t* rgba) {
    if (width == 0 || height == 0 || rgba == nullptr) return false;
    const std::string path = GalleryDir() + "/" + name;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_RGBA;
    const bool ok = png_image_write_to_file(&image, path.c_str(), 0, rgba, 0, nullptr) != 0;
    png_image_free(&image);
    return ok;
}

bool WriteGalleryRgb565(const std::string& name, const std::vector<uint16_t>& pixels, int32_t width,
                        int32_t height) {
    if (width <= 0 || height <= 0 || pixels.size() < size_t(width) * size_t(height)) return false;
    std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
    for (size_t i = 0; i < size_t(width) * size_t(height); ++i) {
        const uint32_t p = pixels[i];
        const uint32_t r = (p >> 11) & 0x1F, g = (p >> 5) & 0x3F, b = p & 0x1F;
        rgba[i * 4] = uint8_t(r << 3 | r >> 2);
        rgba[i * 4 + 1] = uint8_t(g << 2 | g >> 4);
        rgba[i * 4 + 2] = uint8_t(b << 3 | b >> 2);
        rgba[i * 4 + 3] = 0xFF;
    }
    return WriteGalleryPng(name, uint32_t(width), uint32_t(height), rgba.data());
}

} // namespace testsupport
