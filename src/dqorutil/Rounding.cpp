#include "dqorutil/Rounding.h"

namespace {

constexpr double kHalf = 0.5;
constexpr double kInt32Max = 2147483647.0;
constexpr double kInt32Min = -2147483648.0;

} // namespace

int32_t TruncateToInt(double value) {
    if (value != value) return 0;
    if (value >= kInt32Max) return INT32_MAX;
    if (value <= kInt32Min) return INT32_MIN;
    return static_cast<int32_t>(value);
}

int32_t RoundToInt(double value) {
    return TruncateToInt(value < 0.0 ? value - kHalf : value + kHalf);
}

int16_t RoundToShort(double value) {
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(RoundToInt(value))));
}

int32_t CompareInts(const int32_t* a, const int32_t* b) {
    return static_cast<int32_t>(static_cast<uint32_t>(*a) - static_cast<uint32_t>(*b));
}
