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

} // namespace testsupport
