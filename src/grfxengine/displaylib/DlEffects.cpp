// Colour effects of the copy blit: each source pixel becomes an effect value (hue rotation,
// colourise, multiply, screen, overlay), optionally mixed back towards the source by a strength, and is
// then written with the usual opacity.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "grfxengine/displaylib/DlBlitRuns.h"

namespace {

constexpr int32_t kMaxChannel = 255;
constexpr int32_t kHueLimitDegrees = 180;
constexpr double kDegreesPerHalfTurn = 180.0;
constexpr double kTrigScale = 256.0;
// Luma and the colour-difference axes on an 8-bit scale (weights out of 256).
constexpr int32_t kLumaR = 76, kLumaG = 150, kLumaB = 29;
// The weights of each difference axis cancel out (179 = 151 + 28, 228 = 77 + 151), so equal
// channels give a difference of zero and leave only luma.
constexpr int32_t kIr = 179, kIg = 151, kIb = 28;
constexpr int32_t kQb = 228, kQr = 77, kQg = 151;
constexpr int32_t kGreenFromQ = 49, kGreenFromI = 131;
constexpr int32_t kRampOne = 65536;

struct Rgb {
    int32_t r, g, b;
};

// The low bits stay zero instead of being filled up, so the brightest pixel expands to 248, 252,
// 248 and not to 255.
Rgb Expand(uint16_t s) {
    return {(s >> 8) & 0xF8, (s >> 3) & 0xFC, (s & 0x1F) << 3};
}

// Masks and does not clamp, so channels must already lie in 0 to 255: 256 would pack as 0.
uint16_t Pack(int32_t r, int32_t g, int32_t b) {
    return uint16_t((r & 0xF8) << 8 | (g & 0xFC) << 3 | (b & 0xFF) >> 3);
}

int32_t Clamp(int32_t v) {
    return std::clamp(v, 0, kMaxChannel);
}

int32_t Luma(const Rgb& c) {
    return (kLumaR * c.r + kLumaG * c.g + kLumaB * c.b) >> 8;
}

// Red is in the lowest byte: 0x00FF8040 gives r 0x40, g 0x80 and b 0xFF. The top byte is ignored.
Rgb ColourOf(int32_t parameter) {
    const uint32_t c = uint32_t(parameter);
    return {int32_t(c & 0xFF), int32_t((c >> 8) & 0xFF), int32_t((c >> 16) & 0xFF)};
}

// Turns the two colour differences by the angle and leaves luma alone; c and n are cosine and sine
// times 256. At 90 degrees they are 0 and 256, so pure red with y = 73, i = 173, q = -75 gets i2 =
// -75 and q2 = -173 and comes out as green 144 with red and blue clamped to 0.
struct HueRotation {
    int32_t c = 0, n = 0;
    explicit HueRotation(int32_t angle) {
        if (angle < -kHueLimitDegrees || angle > kHueLimitDegrees) return; // every pixel turns grey
        const double radians = angle * std::numbers::pi / kDegreesPerHalfTurn;
        c = int32_t(std::trunc(std::cos(radians) * kTrigScale));
        n = int32_t(std::trunc(std::sin(radians) * kTrigScale));
    }
    uint16_t operator()(uint16_t s) const {
        const Rgb x = Expand(s);
        const int32_t i = (kIr * x.r - kIg * x.g - kIb * x.b) >> 8;
        const int32_t q = (kQb * x.b - kQr * x.r - kQg * x.g) >> 8;
        const int32_t y = Luma(x);
        const int32_t i2 = (c * i + n * q) >> 8;
        const int32_t q2 = (c * q - n * i) >> 8;
        return Pack(Clamp(y + i2), Clamp(y + ((-kGreenFromQ * q2 - kGreenFromI * i2) >> 8)), Clamp(y + q2));
    }
};

// Maps source luma onto two straight ramps, from black to the target colour up to the target's own
// luma l, and from there to white. The reciprocals k1 and k2 are computed once, so pixels need no
// division.
struct Colourise {
    Rgb t;
    int32_t l, k1, k2;
    explicit Colourise(int32_t parameter) : t(ColourOf(parameter)) {
        l = Luma(t);
        // Keeps both ramps' divisions away from zero.
        if (l == 0) l = 1;
        if (l == kMaxChannel) l = kMaxChannel - 1;
        k1 = kRampOne / l;
        k2 = kRampOne / (kMaxChannel - l);
    }
    int32_t Channel(int32_t tx, int32_t y) const {
        // With tx = 200 and l = 100, k1 is 655 and y = 50 gives 99, about half the target. As y is
        // below l, k1 * y stays under 65536, so the product fits 32 bits and the result cannot
        // exceed tx.
        if (y < l) return (tx * k1 * y) >> 16;
        return tx + (((kMaxChannel - tx) * (y - l) * k2) >> 16);
    }
    uint16_t operator()(uint16_t s) const {
        const int32_t y = Luma(Expand(s));
        return Pack(Channel(t.r, y), Channel(t.g, y), Channel(t.b, y));
    }
};

// The shift divides by 256, not 255, so even a full target channel darkens slightly: 248 * 255 >>
// 8 is 247, which packs as 240.
struct Multiply {
    Rgb t;
    explicit Multiply(int32_t parameter) : t(ColourOf(parameter)) {}
    uint16_t operator()(uint16_t s) const {
        const Rgb x = Expand(s);
        return Pack((x.r * t.r) >> 8, (x.g * t.g) >> 8, (x.b * t.b) >> 8);
    }
};

// Multiplies the inverted channels and inverts the result, so it brightens: 128 with 128 gives 255
// - (127 * 127 >> 8) = 192.
struct Screen {
    Rgb t;
    explicit Screen(int32_t parameter) : t(ColourOf(parameter)) {}
    static int32_t Channel(int32_t x, int32_t tx) { return kMaxChannel - (((kMaxChannel - x) * (kMaxChannel - tx)) >> 8); }
    uint16_t operator()(uint16_t s) const {
        const Rgb x = Expand(s);
        return Pack(Channel(x.r, t.r), Channel(x.g, t.g), Channel(x.b, t.b));
    }
};

struct Overlay {
    Rgb t;
    explicit Overlay(int32_t parameter) : t(ColourOf(parameter)) {}
    // The source channel chooses the half: dark ones are multiplied, bright ones screened, both
    // doubled by shifting 7 instead of 8. The largest product, 127 * 255 >> 7, is 253, so no clamp
    // is needed.
    static int32_t Channel(int32_t x, int32_t tx) {
        if (x < 128) return (tx * x) >> 7;
        return kMaxChannel - (((kMaxChannel - x) * (kMaxChannel - tx)) >> 7);
    }
    uint16_t operator()(uint16_t s) const {
        const Rgb x = Expand(s);
        return Pack(Channel(x.r, t.r), Channel(x.g, t.g), Channel(x.b, t.b));
    }
};

uint16_t Mix(uint16_t value, uint16_t base, const DlOpacity& mode) {
    switch (mode.mode) {
    case DlMode::kHalf:
        return DlHalfOp::Apply(value, base, 0);
    case DlMode::kWeighted:
        return DlWeightedOp::Apply(value, base, mode.weight);
    case DlMode::kSkip: // weight 0: the base stays
        return base;
    case DlMode::kOpaque:
        break;
    }
    return value;
}

template <class Effect>
void Run(const DlRunPair& runs, const Effect& effect, bool key, uint16_t keyPixel, bool strength,
         const DlOpacity& strengthMode, const DlOpacity& opacityMode) {
    // The key is compared with the untouched source pixel. Strength must be mixed in before
    // opacity, since it blends the effect with the source and opacity blends that result with the
    // destination.
    runs.ForEach([&](uint16_t& d, uint16_t s) {
        if (key && s == keyPixel) return;
        uint16_t e = effect(s);
        if (strength) e = Mix(e, s, strengthMode);
        d = Mix(e, d, opacityMode);
    });
}

} // namespace

int32_t DlEffectPass(const DlRunPair& runs, uint32_t options, const DlBlitOptions* record, uint32_t sourceKeyColour) {
    if (record == nullptr) return E_INVALIDARG;
    const bool key = options & kDlBlitKeyColour;
    const uint16_t keyPixel = DlColorToPixel(sourceKeyColour);
    DlOpacity opacity;
    if (options & kDlBlitOpacity) {
        // Both parameters are checked before a pixel is written, so a refused call leaves the
        // destination unchanged.
        int32_t result = DlOpacityFromValue(record->opacity, &opacity);
        if (result != DL_OK) return result;
        if (opacity.mode == DlMode::kSkip) return DL_OK;
    }
    const bool strength = options & kDlBlitStrength;
    DlOpacity strengthMode;
    if (strength) {
        // The cast turns a negative strength into a large number, which is refused like any value
        // above 255. Strength 0 is valid and yields the plain source pixel.
        int32_t result = DlOpacityFromValue(uint32_t(record->xParameter), &strengthMode);
        if (result != DL_OK) return result;
    }
    // If several effect bits are set, the first in this order is used and the others are ignored.
    if (options & kDlEffectHue)
        Run(runs, HueRotation(record->angle), key, keyPixel, strength, strengthMode, opacity);
    else if (options & kDlEffectColourise)
        Run(runs, Colourise(record->parameter), key, keyPixel, strength, strengthMode, opacity);
    else if (options & kDlEffectMultiply)
        Run(runs, Multiply(record->parameter), key, keyPixel, strength, strengthMode, opacity);
    else if (options & kDlEffectScreen)
        Run(runs, Screen(record->parameter), key, keyPixel, strength, strengthMode, opacity);
    else if (options & kDlEffectOverlay)
        Run(runs, Overlay(record->parameter), key, keyPixel, strength, strengthMode, opacity);
    else
        return E_INVALIDARG;
    return DL_OK;
}
