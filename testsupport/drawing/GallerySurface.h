// Writes any surface into the gallery (testsupport/Gallery.h), each pixel read through GetPixel so
// that the layout and the row direction do not matter; small test surfaces can be enlarged.
#pragma once

#include <string>
#include <vector>

#include "grfxengine/Surface.h"
#include "testsupport/Gallery.h"

namespace testsupport {

inline bool WriteGalleryPng(const std::string& name, Surface& surface, int scale = 1) {
    const int32_t w = surface.GetWidth(), h = surface.GetHeight();
    if (w <= 0 || h <= 0 || scale < 1 || surface.PixelAddress(0, 0) == nullptr) return false;
    const uint32_t sw = uint32_t(w) * uint32_t(scale), sh = uint32_t(h) * uint32_t(scale);
    std::vector<uint8_t> rgba(size_t(sw) * sh * 4);
    for (uint32_t y = 0; y < sh; ++y) {
        for (uint32_t x = 0; x < sw; ++x) {
            uint32_t c = 0;
            surface.GetPixel(int32_t(x / uint32_t(scale)), int32_t(y / uint32_t(scale)), &c);
            uint8_t* p = &rgba[(size_t(y) * sw + x) * 4];
            p[0] = uint8_t(c);
            p[1] = uint8_t(c >> 8);
            p[2] = uint8_t(c >> 16);
            p[3] = 0xFF;
        }
    }
    return WriteGalleryPng(name, sw, sh, rgba.data());
}

} // namespace testsupport
