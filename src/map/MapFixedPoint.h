// Integer helpers of the projection: 64-bit arithmetic that saturates instead of overflowing, for
// views and points that the 32-bit fixed point of the transforms would carry past its range (a wide
// screen over a tiny extent, a pitch near the 3D threshold, points across the world). Pure functions.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace mapfp {

// Intermediate values are held inside +-2^61 so that a sum or difference of two of them stays in
// 64 bits.
constexpr int64_t kLimit = int64_t(1) << 61;

constexpr int32_t Sat32(int64_t v) {
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int32_t(v);
}

constexpr int64_t Clamp(int64_t v) {
    return v > kLimit ? kLimit : v < -kLimit ? -kLimit : v;
}

inline int64_t Clamp128(__int128 v) {
    return v > kLimit ? kLimit : v < -kLimit ? -kLimit : int64_t(v);
}

// v << s (s >= 0) held inside the limit.
inline int64_t Shl(int64_t v, int32_t s) {
    if (v == 0) return 0;
    if (s >= 62) return v > 0 ? kLimit : -kLimit;
    const int64_t room = kLimit >> s;
    if (v > room) return kLimit;
    if (v < -room) return -kLimit;
    return v * (int64_t(1) << s);
}

// a x b held inside the limit.
inline int64_t Mul(int64_t a, int64_t b) {
    int64_t p;
    if (!__builtin_mul_overflow(a, b, &p)) return Clamp(p);
    return Clamp128(__int128(a) * b);
}

// a x b / c truncated toward zero (c != 0), held inside the limit.
inline int64_t MulDiv(int64_t a, int64_t b, int64_t c) {
    int64_t p;
    if (!__builtin_mul_overflow(a, b, &p)) return Clamp(p / c);
    return Clamp128(__int128(a) * b / c);
}

// Nearest integer, halves away from zero, held inside the limit; 0 for NaN.
inline int64_t Round64(double d) {
    if (d != d) return 0;
    const double r = d < 0.0 ? d - 0.5 : d + 0.5;
    if (r >= double(kLimit)) return kLimit;
    if (r <= -double(kLimit)) return -kLimit;
    return int64_t(r);
}

} // namespace mapfp
