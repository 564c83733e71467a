/*
 * Pins the fixed table of languages: rows are found by id, single columns are read as wide or
 * narrow text, and a family name leads back to its id. It also checks when an unknown id falls
 * back to the first row, how texts are cut to a small buffer, and that the family numbers agree
 * with the built-in settings. The tests that compare family names or open a settings store hold a
 * DQorUtil reference meanwhile.
 */
#include "language/LanguageTable.h"

#include <gtest/gtest.h>

#include <string>

#include "LanguageFixture.h"
#include "dqorutil/DQorUtil.h"

namespace {

// A null answer becomes "(none)", which keeps a missing text apart from an empty one such as the
// kColumnIso3166 text of row 18.
std::u16string Column(int column, int32_t id, bool fallback) {
    const char16_t* text = GetLanguageColumn(column, id, fallback);
    return text ? text : u"(none)";
}

TEST(LanguageTable, EveryRowIsFoundByItsIdWithTheTablesTexts) {
    for (int32_t id = 0; id < kLanguageCount; ++id) {
        const LanguageRow* row = FindLanguageRow(id);
        ASSERT_NE(row, nullptr) << id;
        EXPECT_EQ(row->id, id);
    }
    EXPECT_EQ(FindLanguageRow(kLanguageCount), nullptr);
    EXPECT_EQ(FindLanguageRow(-1), nullptr);
    // Prefixes are matched in files without regard to case, but file names take them as written.
    EXPECT_EQ(Column(kColumnPrefix, 19, false), u"hun=");
    EXPECT_EQ(Column(kColumnPrefix, 31, false), u"TST=");
    EXPECT_EQ(Column(kColumnLocale, 24, false), u"zh-si");
    EXPECT_EQ(Column(kColumnIso3166, 18, false), u"");
    EXPECT_EQ(Column(kColumnIso639, 51, false), u"");
}

TEST(LanguageTable, ColumnsFallBackToTheFirstRowOnlyWhenAsked) {
    struct Case {
        int column;
        int32_t id;
        bool fallback;
        const char16_t* expected;
    };
    // Ids 52 and -7 lie outside the table, so the fallback gives them the first row's "en-us". It
    // replaces only the row: columns 0 and 6 do not exist and give null even with it.
    const Case cases[] = {
        {kColumnLocale, 2, false, u"de"},
        {kColumnLocale, 2, true, u"de"},
        {kColumnLocale, 52, false, u"(none)"},
        {kColumnLocale, 52, true, u"en-us"},
        {kColumnLocale, -7, true, u"en-us"},
        {kColumnFamilyName, 30, false, u"Qor_Latin American Spanish"},
        {kColumnIso639, 3, false, u"fra"},
        {kColumnIso3166, 9, false, u"cze"},
        {0, 2, true, u"(none)"},
        {6, 2, true, u"(none)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Column(c.column, c.id, c.fallback), c.expected)
            << c.column << " " << c.id << " " << c.fallback;

    char16_t locale[3];
    // The answer counts the characters written, without the terminator: a buffer of three holds
    // "pt" and its zero, hence 2.
    EXPECT_EQ(GetLanguageLocale(27, locale, 3, false), 2) << "cut to the buffer";
    EXPECT_EQ(std::u16string(locale), u"pt");
    EXPECT_EQ(GetLanguageLocale(99, locale, 3, true), 2);
    EXPECT_EQ(std::u16string(locale), u"en");
    EXPECT_EQ(GetLanguageLocale(99, locale, 3, false), 0);
    char narrow[64];
    EXPECT_EQ(GetLanguageLocaleAnsi(0, narrow, sizeof narrow), 5);
    EXPECT_STREQ(narrow, "en-us");
    // The narrow form takes no fallback argument, and an unknown id gives length 0 instead of the
    // first row's text.
    EXPECT_EQ(GetLanguageLocaleAnsi(52, narrow, sizeof narrow), 0);
    EXPECT_EQ(GetLanguageFamilyNameAnsi(24, narrow, sizeof narrow), 22);
    EXPECT_STREQ(narrow, "Qor_Simplified Chinese");
    char16_t family[8];
    EXPECT_EQ(GetLanguageFamilyName(2, family, 8), 7);
    EXPECT_EQ(std::u16string(family), u"Qor_Ger");
    EXPECT_EQ(GetLanguageFamilyName(60, family, 8), 0);
}

TEST(LanguageTable, FamilyNamesAreFoundWithoutRegardToCaseOrAccents) {
    DQorUtil::Instance().AddRef(); // the text converter
    EXPECT_EQ(FindLanguageByFamilyName(u"Qor_German"), 2);
    EXPECT_EQ(FindLanguageByFamilyName(u"QOR_GERMAN"), 2);
    EXPECT_EQ(FindLanguageByFamilyName(u"qor_gérman"), 2);
    EXPECT_EQ(FindLanguageByFamilyName(u"test"), 31);
    // The whole name must match: one letter less or one more finds nothing.
    EXPECT_EQ(FindLanguageByFamilyName(u"Qor_Germa"), kNoLanguageId);
    EXPECT_EQ(FindLanguageByFamilyName(u"Qor_Germany"), kNoLanguageId);
    DQorUtil::Instance().Release();
}

// The table's family numbers are the defaults when there are no settings; the built-in settings say
// the same, so a language has one family whichever way it is asked.
TEST(LanguageTable, FamilyDefaultsAgreeWithTheBuiltInSettings) {
    DQorUtil::Instance().AddRef();
    {
        // The inner block ends the store and the folder before the DQorUtil reference is given up.
        testsupport::TempDir dir;
        ConfigDefaults::Tables defaults;
        ConfigDefaults::RegisterAll(defaults);
        // The folder is new and holds no settings file, so the values read below can only come
        // from the registered defaults.
        ConfigStore store(&defaults, dir.Path().c_str());
        for (int32_t id = 0; id < kLanguageCount; ++id) {
            const LanguageRow* row = FindLanguageRow(id);
            char key[64];
            GetLanguageFamilyNameAnsi(id, key, sizeof key);
            EXPECT_EQ(store.GetInt("LanguageFamilies", key), row->defaultFamily) << key;
        }
        EXPECT_EQ(store.GetInt("LanguageFamilies", "Qor_Transliterated"), 1);
        ConfigDefaults::DestroyAll(defaults);
    }
    DQorUtil::Instance().Release();
}

} // namespace
