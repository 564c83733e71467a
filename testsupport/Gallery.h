// The gallery: pictures that drawing tests write as PNG into "gallery/" at the top of the build tree,
// so that a person can look at what a test checked. Writing a picture never makes a test fail by
// itself; the functions answer whether it was written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// <build>/gallery, created when missing.
std::string GalleryDir();

// Writes width x height pixels of 8-bit RGBA, rows top to bottom, as <gallery>/<name>.
bool WriteGalleryPng(const std::string& name, uint32_t width, uint32_t height, const uint8_t* rgba);

// Writes width x height RGB565 pixels, rows top to bottom, as <gallery>/<name>; each channel is widened
// by repeating its top bits, so white stays 255. False when fewer pixels are given.
bool WriteGalleryRgb565(const std::string& name, const std::vector<uint16_t>& pixels, int32_t width,
                        int32_t height);

} // namespace testsupport
