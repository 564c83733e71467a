// The locale's number settings and the number formatter the platform object uses. The settings come
// from the environment's LC_NUMERIC (decimal point, thousands separator); the handheld's other items
// (two decimals, a leading zero, the minus sign in front) are fixed. Where the environment's locale
// gives no thousands separator (the C locale), ',' is used.
#pragma once

#include <cstdint>

namespace platform {

constexpr uint32_t kLocaleUserDefault = 0x0400;

// Locale items, by the handheld's numbers.
constexpr uint32_t kLocaleDecimalSeparator = 0x000E;
constexpr uint32_t kLocaleThousandSeparator = 0x000F;
constexpr uint32_t kLocaleDigits = 0x0011;
constexpr uint32_t kLocaleLeadingZero = 0x0012;
constexpr uint32_t kLocaleNegativeOrder = 0x1010;

constexpr int32_t kMaxSeparatorChars = 3;

struct NumberLocale {
    char16_t decimal[kMaxSeparatorChars + 1] = u".";
    char16_t thousand[kMaxSeparatorChars + 1] = u",";
    int32_t digits = 2;
    int32_t leadingZero = 1;
    int32_t negativeOrder = 1;
};

// Writes the item's text and a terminator; the characters written with the terminator, the size
// needed when size is 0, or 0 for an unknown item or a buffer too small.
int32_t GetLocaleInfo(uint32_t locale, uint32_t item, char16_t* buffer, int32_t size);
// Tests install fixed settings; null restores the environment's.
void SetNumberLocale(const NumberLocale* locale);

struct NumberFormatSettings {
    int32_t digits = 0;
    int32_t leadingZero = 1;
    int32_t grouping = 3; // digits per group, 0 for none
    const char16_t* decimal = u".";
    const char16_t* thousand = u",";
    // 0 "(1.1)", 1 "-1.1", 2 "- 1.1", 3 "1.1-", 4 "1.1 -"
    int32_t negativeOrder = 1;
};

// Formats a value written as an optional '-', digits and an optional '.' with digits, rounded half
// away from zero to the settings' decimals. The characters written with the terminator, or 0 when the
// value is not such a number or the result does not fit in size characters.
int32_t FormatNumberText(const char16_t* value, const NumberFormatSettings& settings, char16_t* buffer,
                         int32_t size);

} // namespace platform
