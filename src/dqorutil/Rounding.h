// Rounding of doubles to integers and the integer comparator used with sorting and binary search.
#pragma once

#include <cstdint>

// Truncation toward zero that saturates at the 32-bit limits and gives 0 for NaN, as the device's
// conversion instruction does, instead of leaving out-of-range values undefined.
int32_t TruncateToInt(double value);

// Nearest integer with halves going away from zero (2.5 -> 3, -2.5 -> -3), for both signs alike;
// out-of-range values saturate as in TruncateToInt.
int32_t RoundToInt(double value);

// Rounds as RoundToInt and keeps the low 16 bits, so 40000.0 wraps to -25536.
int16_t RoundToShort(double value);

// Three-way comparison of two 32-bit values by their wrapping difference: correct for any two values
// less than 2^31 apart, which covers every caller (block addresses of one page heap, list indexes).
int32_t CompareInts(const int32_t* a, const int32_t* b);
