// Writes the tests' pictures as PNG files into the build tree's gallery folder, so a person can look
// at what a drawing test drew.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dltest {

// The gallery folder, created on first use.
std::string GalleryDir();
// pixels: width * height RGB565 values, row by row from the top. False when the file cannot be written.
bool WriteGalleryPng(const std::string& name, const std::vector<uint16_t>& pixels, int32_t width, int32_t height);

} // namespace dltest
