// A display library context whose display state the tests set by hand, and helpers that read and
// write surfaces by logical coordinates through Lock.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "grfxengine/displaylib/DlSurface.h"
#include "testsupport/drawing/TestDisplayContext.h"

namespace dltest {

constexpr uint16_t kBlack = 0x0000;
constexpr uint16_t kWhite = 0xFFFF;
constexpr uint16_t kRed = 0xF800;
constexpr uint16_t kMagenta = 0xF81F;
constexpr uint32_t kRgb565Display = testsupport::kTestRgb565Display;
constexpr uint32_t kRgb555Display = testsupport::kTestRgb555Display;

using testsupport::kOrientations;
using testsupport::kPitchSigns;
using testsupport::PitchSigns;

// An open display of 320 x 240 pixels whose pitches have the given signs.
using TestContext = testsupport::TestDisplayContext;

// The surface's pixels by logical coordinates, row by row from the top.
inline std::vector<uint16_t> ReadPicture(DlSurface& surface) {
    DlLockInfo info;
    std::vector<uint16_t> picture;
    if (surface.Lock(&info) != DL_OK) {
        ADD_FAILURE() << "surface does not lock";
        return picture;
    }
    for (int32_t y = 0; y < info.height; ++y)
        for (int32_t x = 0; x < info.width; ++x)
            picture.push_back(info.bits[(x * info.xPitch + y * info.yPitch) / 2]);
    surface.Unlock();
    return picture;
}

inline void WritePicture(DlSurface& surface, const std::vector<uint16_t>& picture) {
    DlLockInfo info;
    ASSERT_EQ(surface.Lock(&info), DL_OK);
    ASSERT_EQ(picture.size(), size_t(info.width) * size_t(info.height));
    for (int32_t y = 0; y < info.height; ++y)
        for (int32_t x = 0; x < info.width; ++x)
            info.bits[(x * info.xPitch + y * info.yPitch) / 2] = picture[size_t(y) * size_t(info.width) + size_t(x)];
    ASSERT_EQ(surface.Unlock(), DL_OK);
}

inline uint16_t PixelAt(DlSurface& surface, int32_t x, int32_t y) {
    std::vector<uint16_t> picture = ReadPicture(surface);
    return picture.at(size_t(y) * size_t(surface.GetWidth()) + size_t(x));
}

// Deterministic pixels for pictures whose content does not matter, only that it differs everywhere.
inline std::vector<uint16_t> PatternPicture(int32_t width, int32_t height, uint32_t seed = 1) {
    std::vector<uint16_t> picture(size_t(width) * size_t(height));
    uint32_t state = seed * 2654435761u + 1;
    for (auto& p : picture) {
        state = state * 1664525u + 1013904223u;
        p = uint16_t(state >> 16);
    }
    return picture;
}

// Per-channel reference of the weighted write: d + floor((s - d) * w / 32) for each channel.
inline uint16_t ReferenceWeighted(uint16_t s, uint16_t d, uint32_t w) {
    auto channel = [&](int shift, int mask) {
        int cs = (s >> shift) & mask, cd = (d >> shift) & mask;
        int diff = (cs - cd) * int(w);
        int step = diff >= 0 ? diff / 32 : -((-diff + 31) / 32);
        return (cd + step) << shift;
    };
    return uint16_t(channel(11, 0x1F) | channel(5, 0x3F) | channel(0, 0x1F));
}

inline std::string LayoutName(const PitchSigns& signs, int32_t orientation) {
    return std::string(signs.name) + "_code" + std::to_string(orientation);
}

// The picture a person can look at: a frame, colour bars, a grey ramp, diagonals and a magenta patch
// (the key colour) in the middle.
void DrawTestCard(DlSurface& surface);

} // namespace dltest
