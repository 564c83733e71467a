// The route number a road record carries (I-95, US 1 Business, A7): up to four bytes of prefix text and
// a 32-bit code. RouteFields is its decoded form. Plain values, passed by copy.
#pragma once

#include <cstdint>

namespace region {

// RouteNumber::code, bit by bit:
//   0-15  type * 10000 + number (type 0 to 5, number 0 to 9999)
//   16-23 suffix index (0 = none, up to 66)
//   24    always 0
//   25    the suffix follows the number
//   26    the prefix text follows the number
//   27    the direction follows the number
//   28-31 direction index (0 = none, up to 8)
constexpr uint32_t kRouteTypeNumberMask = 0xFFFF;
constexpr uint32_t kRouteTypeFactor = 10000;
constexpr uint32_t kRouteSuffixShift = 16;
constexpr uint32_t kRouteSuffixMask = 0xFF;
constexpr uint32_t kRouteSuffixAfterBit = 1u << 25;
constexpr uint32_t kRoutePrefixAfterBit = 1u << 26;
constexpr uint32_t kRouteDirectionAfterBit = 1u << 27;
constexpr uint32_t kRouteOrderMask = kRouteSuffixAfterBit | kRoutePrefixAfterBit | kRouteDirectionAfterBit;
constexpr uint32_t kRouteDirectionShift = 28;

constexpr int32_t kRoutePrefixBytes = 4;

struct RouteNumber {
    // Zero-padded; not terminated when all four bytes are used.
    char prefix[kRoutePrefixBytes] = {};
    uint32_t code = 0;
};

struct RouteFields {
    int32_t type = 0;
    int32_t number = 0;
    int32_t direction = 0;
    int32_t suffix = 0;
    char prefix[kRoutePrefixBytes + 1] = {};
    uint8_t directionAfter = 0;
    uint8_t suffixAfter = 0;
    uint8_t prefixAfter = 0;
};

// A value of code 0 with an empty prefix stands for no route number.
inline bool IsNoRouteNumber(const RouteNumber& value) {
    return value.code == 0 && value.prefix[0] == 0;
}

} // namespace region
