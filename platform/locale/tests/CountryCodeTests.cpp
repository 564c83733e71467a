#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/locale/CountryCode.h"
#include "platform/locale/NumberFormat.h"

namespace {

// Sets the three variables the code reads and restores nothing: ctest runs each case in its own process.
void UseLocale(const char* all, const char* telephone, const char* lang) {
    const struct {
        const char* name;
        const char* value;
    } vars[] = {{"LC_ALL", all}, {"LC_TELEPHONE", telephone}, {"LANG", lang}};
    for (const auto& v : vars) {
        if (v.value)
            setenv(v.name, v.value, 1);
        else
            unsetenv(v.name);
    }
}

} // namespace

TEST(CountryCode, TerritoryOfTheFirstLocaleSet) {
    struct Case {
        const char* all;
        const char* telephone;
        const char* lang;
        std::u16string code;
    };
    const Case cases[] = {
        {"en_GB.UTF-8", "de_DE.UTF-8", nullptr, u"44"},
        {nullptr, "de_DE.UTF-8", "en_US.UTF-8", u"49"},
        {nullptr, nullptr, "fr_CA@euro", u"1"},
        {"C.UTF-8", nullptr, "en_GB.UTF-8", u""}, // the first one set decides, even without a territory
        {nullptr, nullptr, "xx_ZZ.UTF-8", u""},
        {nullptr, nullptr, "en_GBR", u""},
        {nullptr, nullptr, nullptr, u""},
    };
    for (const Case& c : cases) {
        UseLocale(c.all, c.telephone, c.lang);
        EXPECT_EQ(platform::LocaleCallingCode(), c.code) << (c.lang ? c.lang : "-");
    }
}

TEST(CountryCode, IsLocaleItemFive) {
    UseLocale(nullptr, nullptr, "da_DK.UTF-8");
    char16_t text[8];
    EXPECT_GT(platform::GetLocaleInfo(platform::kLocaleUserDefault, platform::kLocaleCountryCode, text, 8),
              0);
    EXPECT_EQ(std::u16string(text), u"45");
}
