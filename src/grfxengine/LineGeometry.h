// Integer helpers the lines share: the approximate length max + min^2 / max / 2 (within 6 % of the
// true length, at most over it) and saturation back to 32 bits of sums formed in 64.
#pragma once

#include <algorithm>
#include <cstdint>

namespace line_geometry {

inline int64_t ApproximateLength(int64_t p, int64_t q) {
    const int64_t hi = std::max(p, q), lo = std::min(p, q);
    return hi == 0 ? 0 : hi + (lo * lo / hi) / 2;
}

inline int32_t Saturate(int64_t v) {
    return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

} // namespace line_geometry
