// Pixel arithmetic shared by every drawing operation of the display library: colours 0x00BBGGRR to
// RGB565 pixels, the three ways a pixel is written (opaque, half, weighted), and the opacity
// parameter that picks one of them. All pixels handled here are RGB565.
#pragma once

#include <cstdint>

#include "grfxengine/displaylib/DlResult.h"

// The low bits of each channel are dropped, never rounded, so a colour and its pixel compare exactly
// with what the image decoders write.
constexpr uint16_t DlColorToPixel(uint32_t colour) {
    return uint16_t(((colour & 0xFF) >> 3) << 11 | (((colour >> 8) & 0xFF) >> 2) << 5 | ((colour >> 16) & 0xFF) >> 3);
}

constexpr uint16_t kDlHalfMask = 0x7BEF;
// Weights run 0 to 31 and divide by 32: even 31 leaves a step short of the source.
constexpr uint32_t kDlWeightShift = 5;
constexpr uint32_t kDlOpacityOpaque = 255;
constexpr uint32_t kDlOpacityHalf = 128;

// The write modes as operator objects: the loops take one as a template argument, so a mode costs no
// test per pixel. The weight only matters to the weighted mode.
struct DlOpaqueOp {
    static uint16_t Apply(uint16_t s, uint16_t, uint32_t) { return s; }
};
struct DlHalfOp {
    static uint16_t Apply(uint16_t s, uint16_t d, uint32_t) {
        return uint16_t(((s >> 1) & kDlHalfMask) + ((d >> 1) & kDlHalfMask));
    }
};
// Each channel becomes d + floor((s - d) * w / 32). The products fit 16 bits and the shift is
// arithmetic, so the compiler can blend eight pixels at once with 16-bit lanes.
struct DlWeightedOp {
    static uint16_t Apply(uint16_t s, uint16_t d, uint32_t w) {
        const int32_t k = int32_t(w & 0x1F); // the bound lets the products narrow to 16 bits
        const int32_t rd = d >> 11, gd = (d >> 5) & 0x3F, bd = d & 0x1F;
        const int32_t r = rd + ((((s >> 11) - rd) * k) >> kDlWeightShift);
        const int32_t g = gd + (((((s >> 5) & 0x3F) - gd) * k) >> kDlWeightShift);
        const int32_t b = bd + ((((s & 0x1F) - bd) * k) >> kDlWeightShift);
        return uint16_t(r << 11 | g << 5 | b);
    }
};

// The block of stateless operators every drawing operation receives from the display state.
struct DlPixelOperators {
    DlOpaqueOp opaque;
    DlHalfOp half;
    DlWeightedOp weighted;
};

enum class DlMode { kSkip, kOpaque, kHalf, kWeighted };

struct DlOpacity {
    DlMode mode = DlMode::kOpaque;
    uint32_t weight = 0;
};

// The opacity parameter: given with a null pointer or above 255 is E_INVALIDARG; 0 draws nothing
// (kSkip); 255 is opaque; 128 half; anything else weighted by opacity >> 3.
int32_t DlReadOpacity(bool given, const uint32_t* opacity, DlOpacity* out);
// The same rule on a value already read (the option record's opacity and strength fields).
int32_t DlOpacityFromValue(uint32_t value, DlOpacity* out);
