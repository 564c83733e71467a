// Small helpers of the bitmap tests: pixels built from their fields and a bitmap of either format
// behind one interface, so that one table of cases runs on both.
#pragma once

#include <cstdint>
#include <memory>

#include "grfxengine/PixelFormat.h"
#include "testsupport/drawing/MemoryBitmap.h"

namespace grfx_test {

template <class F> constexpr uint16_t Pack(uint16_t r, uint16_t g, uint16_t b) {
    return uint16_t(r << F::kRedShift | g << F::kGreenShift | b << F::kBlueShift);
}

struct Fields {
    int r, g, b;
    bool operator==(const Fields&) const = default;
};

template <class F> Fields Unpack(uint16_t p) {
    return {(p & F::kRedMask) >> F::kRedShift, (p & F::kGreenMask) >> F::kGreenShift,
            (p & F::kBlueMask) >> F::kBlueShift};
}

enum class Fmt { k555, k565 };

inline const char* FmtName(Fmt f) {
    return f == Fmt::k555 ? "555" : "565";
}

// A memory bitmap of the chosen format, reached as BitmapBase.
inline std::unique_ptr<BitmapBase> MakeBitmap(Fmt f, int32_t w, int32_t h,
                                              testsupport::Layout layout = testsupport::Layout::kRows) {
    if (f == Fmt::k555) return std::make_unique<testsupport::MemoryBitmap555>(w, h, layout);
    return std::make_unique<testsupport::MemoryBitmap565>(w, h, layout);
}

inline Fields FieldsAt(Fmt f, BitmapBase& b, int32_t x, int32_t y) {
    const uint16_t p = *b.PixelAddress(x, y);
    return f == Fmt::k555 ? Unpack<Rgb555>(p) : Unpack<Rgb565>(p);
}

inline int GreenMax(Fmt f) {
    return f == Fmt::k555 ? 31 : 63;
}

} // namespace grfx_test

inline std::ostream& operator<<(std::ostream& os, const grfx_test::Fields& f) {
    return os << "(" << f.r << ", " << f.g << ", " << f.b << ")";
}
