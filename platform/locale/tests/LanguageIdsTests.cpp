#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/locale/LanguageIds.h"

namespace {

// Expected values: the language identifiers Microsoft publishes in its Windows language code
// identifier reference ([MS-LCID]), for example 0x0407 de-DE, 0x0809 en-GB, 0x2C0A es-AR.
TEST(LanguageIds, LocaleNamesGiveTheHandheldsIdentifiers) {
    struct Case {
        const char* name;
        uint16_t id;
    };
    const Case cases[] = {
        {"de_DE.UTF-8", 0x0407},
        {"de-DE", 0x0407},
        {"de_AT.UTF-8", 0x0C07},
        {"de", 0x0407},
        {"en_US.UTF-8", 0x0409},
        {"en_GB.UTF-8", 0x0809},
        {"en_AU", 0x0C09},
        {"en_NZ.UTF-8", 0x1409},
        {"en_XX", 0x0409},
        {"es_ES.UTF-8", 0x0C0A},
        {"es_AR.UTF-8", 0x2C0A},
        {"es_BO", 0x400A},
        {"es_MX", 0x080A},
        {"zh_TW.UTF-8", 0x0404},
        {"zh_CN.UTF-8", 0x0804},
        {"pt_BR.UTF-8", 0x0416},
        {"pt_PT.UTF-8", 0x0816},
        {"sr_RS.UTF-8", 0x0C1A},
        {"sr_RS.UTF-8@latin", 0x081A},
        {"hr_HR.UTF-8", 0x041A},
        {"nb_NO.UTF-8", 0x0414},
        {"nn_NO.UTF-8", 0x0814},
        {"fr_CA.ISO-8859-1", 0x0C0C},
        {"ca_ES.UTF-8@valencia", 0x0403},
        {"C", 0x0409},
        {"POSIX", 0x0409},
        {"C.UTF-8", 0x0409},
        {"", 0},
        {"xx_YY.UTF-8", 0},
        {"german", 0},
        {"de_DEUTSCHLAND", 0},
        {"de_DE trailing", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::LanguageIdFromLocaleName(c.name), c.id) << '"' << c.name << '"';
    EXPECT_EQ(platform::LanguageIdFromLocaleName(nullptr), 0);
}

// Keeps the test's changes to the environment from reaching the tests after it.
class SavedVariable {
public:
    explicit SavedVariable(const char* name) : m_name(name) {
        const char* value = std::getenv(name);
        m_set = value != nullptr;
        if (m_set) m_value = value;
    }
    ~SavedVariable() {
        if (m_set)
            setenv(m_name, m_value.c_str(), 1);
        else
            unsetenv(m_name);
    }
    void Set(const char* value) {
        if (value)
            setenv(m_name, value, 1);
        else
            unsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_set;
    std::string m_value;
};

TEST(LanguageIds, EachLanguageFollowsItsLocaleCategories) {
    SavedVariable all("LC_ALL");
    SavedVariable messages("LC_MESSAGES");
    SavedVariable numeric("LC_NUMERIC");
    SavedVariable lang("LANG");
    all.Set(nullptr);
    messages.Set(nullptr);
    numeric.Set(nullptr);
    lang.Set(nullptr);
    EXPECT_EQ(platform::MessagesLanguageId(), 0x0409) << "nothing set: the C locale";

    lang.Set("fr_FR.UTF-8");
    EXPECT_EQ(platform::MessagesLanguageId(), 0x040C);
    EXPECT_EQ(platform::FormatsLanguageId(), 0x040C);

    messages.Set("en_US.UTF-8");
    numeric.Set("de_DE.UTF-8");
    EXPECT_EQ(platform::MessagesLanguageId(), 0x0409);
    EXPECT_EQ(platform::FormatsLanguageId(), 0x0407);

    messages.Set("");
    EXPECT_EQ(platform::MessagesLanguageId(), 0x040C) << "an empty variable counts as not set";

    all.Set("it_IT.UTF-8");
    EXPECT_EQ(platform::MessagesLanguageId(), 0x0410);
    EXPECT_EQ(platform::FormatsLanguageId(), 0x0410);
}

} // namespace
