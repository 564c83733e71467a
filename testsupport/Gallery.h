// The gallery: pictures that drawing tests write as PNG into "gallery/" at the top of the build tree,
// so that a person can look at what a test checked. Writing a picture never makes a test fail by
// itself; the functions answer whether it was written.
#pragma once

#include <cstdint>
#include <string>

namespace testsupport {

// <build>/gallery, created when missing.
std::string GalleryDir();

// Writes width x height pixels of 8-bit RGBA, rows top to bottom, as <gallery>/<name>.
bool WriteGalleryPng(const std::string& name, uint32_t width, uint32_t height, const uint8_t* rgba);

} // namespace testsupport
