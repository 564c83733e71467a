// The two 16-bit pixel layouts of the engine's surfaces, described only by their field masks. Every
// conversion and blend is written once over these masks, so RGB555 and RGB565 cannot drift apart.
// Colours outside a surface are 0x00BBGGRR (red in the low byte); channels read back keep their low
// bits zero, so a colour read and written again is unchanged.
#pragma once

#include <bit>
#include <cstdint>

template <uint16_t RedMask, uint16_t GreenMask, uint16_t BlueMask, uint16_t KeyColour, int DisplayFormatCode>
struct FieldFormat {
    static constexpr uint16_t kRedMask = RedMask;
    static constexpr uint16_t kGreenMask = GreenMask;
    static constexpr uint16_t kBlueMask = BlueMask;
    // Magenta: the pixel that key-colour copies leave out.
    static constexpr uint16_t kKey = KeyColour;
    // What GetDisplayFormat answers for pixels in this layout.
    static constexpr int kDisplayFormat = DisplayFormatCode;

    static constexpr int kRedShift = std::countr_zero(RedMask);
    static constexpr int kGreenShift = std::countr_zero(GreenMask);
    static constexpr int kBlueShift = std::countr_zero(BlueMask);
    static constexpr int kRedBits = std::popcount(RedMask);
    static constexpr int kGreenBits = std::popcount(GreenMask);
    static constexpr int kBlueBits = std::popcount(BlueMask);

    static constexpr uint16_t FromColour(uint32_t colour) {
        const uint32_t r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
        return uint16_t(((r >> (8 - kRedBits)) << kRedShift) | ((g >> (8 - kGreenBits)) << kGreenShift) |
                        ((b >> (8 - kBlueBits)) << kBlueShift));
    }

    static constexpr uint32_t ToColour(uint16_t p) {
        const uint32_t r = uint32_t((p & kRedMask) >> kRedShift) << (8 - kRedBits);
        const uint32_t g = uint32_t((p & kGreenMask) >> kGreenShift) << (8 - kGreenBits);
        const uint32_t b = uint32_t((p & kBlueMask) >> kBlueShift) << (8 - kBlueBits);
        return r | (g << 8) | (b << 16);
    }
};

using Rgb555 = FieldFormat<0x7C00, 0x03E0, 0x001F, 0x7C1F, 0>;
using Rgb565 = FieldFormat<0xF800, 0x07E0, 0x001F, 0xF81F, 1>;

// GetDisplayFormat before any pixels are attached.
constexpr int kDisplayFormatNone = 4;
