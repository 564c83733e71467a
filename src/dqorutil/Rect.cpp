#include "dqorutil/Rect.h"

#include <cstdlib>

#include "dqorutil/Rounding.h"

namespace {

constexpr double kHalf = 0.5;

// Outcode bits of ContainsPoint.
constexpr uint32_t kLeftOf = 1;
constexpr uint32_t kRightOf = 2;
constexpr uint32_t kAbove = 4;
constexpr uint32_t kBelow = 8;

// Rectangle arithmetic wraps in 32 bits as the drawing code has always assumed; doing it unsigned
// keeps extreme coordinates from being undefined behaviour.
int32_t Add32(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
int32_t Sub32(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
int32_t Abs32(int32_t a) {
    return a < 0 ? Sub32(0, a) : a;
}
int32_t Signed(int32_t sign, int32_t size) {
    return sign < 0 ? Sub32(0, size) : size;
}

// Resizes the span [low, high] to `size`, keeping low (keepLow), high (keepHigh) or the centre.
// The extent is signed, so an inverted span stays inverted.
void SetSpanAnchored(int32_t& low, int32_t& high, int32_t size, bool keepLow, bool keepHigh) {
    if (Sub32(high, low) == size) return;
    const int32_t sign = high >= low ? 1 : -1;
    const int32_t extent = Signed(sign, size);
    if (keepLow) {
        high = Add32(low, extent);
        return;
    }
    if (keepHigh) {
        low = Sub32(high, extent);
        return;
    }
    const int32_t centre = Add32(low, high) / 2;
    low = RoundToInt(centre - sign * static_cast<double>(size) * kHalf);
    high = Add32(low, extent);
}

} // namespace

Rect& Rect::ExtendToPoint(RectPoint p) {
    if (left == 0 && top == 0 && right == 0 && bottom == 0) {
        left = right = p.x;
        top = bottom = p.y;
        return *this;
    }
    if (p.x < left) {
        left = p.x;
    } else if (p.x > right) {
        right = p.x;
    }
    if (p.y < top) {
        top = p.y;
    } else if (p.y > bottom) {
        bottom = p.y;
    }
    return *this;
}

int32_t Rect::ContainsPoint(RectPoint p) const {
    uint32_t outcode = 0;
    if (p.x < left) {
        outcode |= kLeftOf;
    } else if (p.x > right) {
        outcode |= kRightOf;
    }
    if (p.y < top) {
        outcode |= kAbove;
    } else if (p.y > bottom) {
        outcode |= kBelow;
    }
    return outcode == 0 ? 1 : 0;
}

void Rect::SetWidthAnchored(int32_t width, uint32_t mode) {
    if (mode != kAnchorCentre && mode != kKeepLeft && mode != kKeepRight) return;
    SetSpanAnchored(left, right, width, mode == kKeepLeft, mode == kKeepRight);
}

void Rect::SetHeightAnchored(int32_t height, uint32_t mode) {
    if (mode != kAnchorCentre && mode != kKeepTop && mode != kKeepBottom) return;
    SetSpanAnchored(top, bottom, height, mode == kKeepTop, mode == kKeepBottom);
}

void Rect::MakeSquare() {
    const int32_t width = Abs32(Sub32(right, left));
    const int32_t height = Abs32(Sub32(bottom, top));
    if (width > height)
        SetHeightAnchored(width, kAnchorCentre);
    else
        SetWidthAnchored(height, kAnchorCentre);
}

void Rect::SetSizeAnchored(int32_t width, int32_t height, uint32_t flags) {
    const bool keepLeft = (flags & kKeepLeft) != 0;
    const bool keepTop = (flags & kKeepTop) != 0;
    SetSpanAnchored(left, right, width, keepLeft, !keepLeft && (flags & kKeepRight) != 0);
    SetSpanAnchored(top, bottom, height, keepTop, !keepTop && (flags & kKeepBottom) != 0);
}

void Rect::Scale(double fx, double fy, uint32_t flags) {
    const int32_t w = Abs32(Sub32(right, left));
    const int32_t h = Abs32(Sub32(bottom, top));
    SetSizeAnchored(RoundToInt(w * fx), RoundToInt(h * fy), flags);
}

int16_t ShortRect::Height() const {
    return static_cast<int16_t>(std::abs(static_cast<int32_t>(bottom) - static_cast<int32_t>(top)));
}
