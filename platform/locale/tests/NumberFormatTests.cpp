#include <gtest/gtest.h>

#include <string>

#include "platform/locale/NumberFormat.h"

TEST(NumberFormat, FormatsDecimalTextWithTheSettings) {
    struct Case {
        const char16_t* value;
        int32_t digits;
        int32_t leadingZero;
        int32_t negativeOrder;
        const char16_t* expected; // null: refused
    };
    const Case cases[] = {
        {u"1234567.891", 2, 1, 1, u"1,234,567.89"},
        {u"1234567", 2, 1, 1, u"1,234,567.00"},
        {u"999.996", 2, 1, 1, u"1,000.00"},
        {u"0.995", 2, 1, 1, u"1.00"},
        {u".5", 1, 1, 1, u"0.5"},
        {u"0.5", 1, 0, 1, u".5"},
        {u"2.5", 0, 1, 1, u"3"},
        {u"000123", 0, 1, 1, u"123"},
        {u"-0.001", 2, 1, 1, u"0.00"},
        {u"-1234.5", 2, 1, 0, u"(1,234.50)"},
        {u"-1234.5", 2, 1, 1, u"-1,234.50"},
        {u"-1234.5", 2, 1, 2, u"- 1,234.50"},
        {u"-1234.5", 2, 1, 3, u"1,234.50-"},
        {u"-1234.5", 2, 1, 4, u"1,234.50 -"},
        {u"12a", 2, 1, 1, nullptr},
        {u"1e5", 2, 1, 1, nullptr},
        {u"1.2.3", 2, 1, 1, nullptr},
        {u"-", 2, 1, 1, nullptr},
        {u"", 2, 1, 1, nullptr},
        {u" 12", 2, 1, 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::u16string(c.value).size());
        platform::NumberFormatSettings settings;
        settings.digits = c.digits;
        settings.leadingZero = c.leadingZero;
        settings.negativeOrder = c.negativeOrder;
        char16_t out[64] = u"untouched";
        int32_t n = platform::FormatNumberText(c.value, settings, out, 64);
        if (c.expected == nullptr) {
            EXPECT_EQ(n, 0);
            continue;
        }
        EXPECT_EQ(std::u16string(out), c.expected);
        EXPECT_EQ(n, int32_t(std::u16string(c.expected).size()) + 1);
    }
    platform::NumberFormatSettings settings;
    settings.digits = 2;
    char16_t small[5];
    EXPECT_EQ(platform::FormatNumberText(u"1234", settings, small, 5), 0) << "does not fit";
}

TEST(NumberFormat, LocaleItemsComeFromTheInstalledSettings) {
    platform::NumberLocale fixed;
    std::u16string(u",").copy(fixed.decimal, 2);
    fixed.decimal[1] = 0;
    std::u16string(u"\u202F").copy(fixed.thousand, 1);
    fixed.thousand[1] = 0;
    fixed.digits = 3;
    platform::SetNumberLocale(&fixed);
    char16_t text[8];
    EXPECT_EQ(
        platform::GetLocaleInfo(platform::kLocaleUserDefault, platform::kLocaleDecimalSeparator, text, 8), 2);
    EXPECT_EQ(std::u16string(text), u",");
    EXPECT_EQ(
        platform::GetLocaleInfo(platform::kLocaleUserDefault, platform::kLocaleThousandSeparator, text, 8),
        2);
    EXPECT_EQ(std::u16string(text), u"\u202F");
    EXPECT_EQ(platform::GetLocaleInfo(platform::kLocaleUserDefault, platform::kLocaleDigits, text, 8), 2);
    EXPECT_EQ(std::u16string(text), u"3");
    EXPECT_EQ(platform::GetLocaleInfo(platform::kLocaleUserDefault, platform::kLocaleDigits, nullptr, 0), 2)
        << "size 0 asks for the size";
    EXPECT_EQ(platform::GetLocaleInfo(platform::kLocaleUserDefault, platform::kLocaleDigits, text, 1), 0);
    EXPECT_EQ(platform::GetLocaleInfo(platform::kLocaleUserDefault, 0x7777, text, 8), 0);
    platform::SetNumberLocale(nullptr);
}
