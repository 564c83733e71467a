#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dqorutil/CTextConverter.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/TextCompare.h"

namespace {

constexpr int kAccents = CTextConverter::kFoldAccents;
constexpr int kCase = CTextConverter::kIgnoreCase;
constexpr int kBoth = kAccents | kCase;
constexpr int kPrefix = CTextConverter::kPrefixOnly;
constexpr int32_t kAll = CTextConverter::kAllChars;

int Sign(int v) {
    return (v > 0) - (v < 0);
}

const CTextConverter& Converter() {
    static CTextConverter converter;
    return converter;
}

} // namespace

TEST(CTextConverter, ComparesByCaseAndAccentMode) {
    struct Case {
        const char* a;
        const char* b;
        int mode;
        int32_t count;
        int sign;
    };
    const Case cases[] = {
        {"Müller", "MULLER", kBoth, kAll, 0},
        {"café", "CAFE", kBoth, kAll, 0},
        // A letter folding to two letters compares as the first of them.
        {"straße", "strase", kAccents, kAll, 0},
        {"straße", "strasse", kAccents, kAll, -1},
        {"ß", "S", kBoth, kAll, 1},
        {"ß", "s", kBoth, kAll, 1},
        {"é", "É", kCase, kAll, 0},
        {"é", "e", kCase, kAll, 1},
        {"é", "e", kAccents, kAll, 0},
        {"é", "E", kAccents, kAll, 1},
        // Final and ordinary sigma both upper-case to capital sigma.
        {"ς", "Σ", kCase, kAll, 0},
        {"σ", "Σ", kCase, kAll, 0},
        {"Ð", "D", kBoth, kAll, 0},
        {"ð", "D", kBoth, kAll, 0},
        {"þ", "P", kBoth, kAll, 0},
        {"Þ", "P", kBoth, kAll, 0},
        {"Ώρα", "ΩΡΑ", kBoth, kAll, 0},
        {"Œuvre", "OEUVRE", kBoth, kAll, 1}, // the ligature does not fold
        {"", "Berlin", kCase, kAll, -1},
        {"", "Berlin", kCase | kPrefix, kAll, 0},
        {"Berl", "Berlin", kCase, kAll, -1},
        {"Berl", "berlin", kCase | kPrefix, kAll, 0},
        {"Berlin", "Berl", kCase | kPrefix, kAll, 0},
        {"Berlin", "BERGEN", kCase, 3, 0},
        {"Berlin", "BERGEN", kCase, kAll, 1},
        {"abc", "abd", 0, kAll, -1},
        {"abc", "ABC", 0, kAll, 1},
        {nullptr, "", kBoth, kAll, 0},
        {nullptr, "a", kBoth, kAll, -1},
        // Bytes that cannot start a character, and a character cut by the terminator, count as one byte.
        {"\xFF"
         "a",
         "\xFF"
         "A",
         kBoth, kAll, 0},
        {"x\xC3", "x\xC3", kBoth, kAll, 0},
        {"x\xC3", "x\xC3\xA9", 0, kAll, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.a ? c.a : "(null)") << " / " << c.b << " mode " << c.mode);
        EXPECT_EQ(Sign(Converter().CompareUtf8(c.a, c.b, c.mode, c.count)), c.sign);
    }
}

TEST(CTextConverter, TablesKeepTheFirstEntryForAKey) {
    const CTextConverter& tc = Converter();
    EXPECT_EQ(CTextConverter::PackUtf8Char("é"), 0xA9C3u);
    EXPECT_STREQ(tc.UpperOf("ς"), "Σ");
    EXPECT_STREQ(tc.LowerOf("Σ"), "σ") << "the ordinary sigma was paired first";
    EXPECT_STREQ(tc.UpperOf("ÿ"), "Ÿ");
    EXPECT_STREQ(tc.LowerOf("İ"), "ı");
    EXPECT_STREQ(tc.UpperOf("ж"), "Ж");
    EXPECT_STREQ(tc.UpperOf("ў"), "Ў");
    bool mapped = true;
    EXPECT_STREQ(tc.UpperOf("ß", &mapped), "ß");
    EXPECT_FALSE(mapped);
    EXPECT_STREQ(tc.UpperOf("1", &mapped), "1");
    EXPECT_FALSE(mapped);
    EXPECT_EQ(tc.FoldOf("Œ"), nullptr);
    EXPECT_STREQ(tc.FoldOf("ΐ"), "ι");
    // 158 case pairs, capital sigma paired twice; the fold table's rows name 169 distinct characters.
    EXPECT_EQ(tc.UpperCount(), 158u);
    EXPECT_EQ(tc.LowerCount(), 157u);
    EXPECT_EQ(tc.FoldCount(), 169u);
}

TEST(CTextConverter, MapsCaseInPlaceWithinTheLimits) {
    struct Case {
        bool upper;
        const char* text;
        int32_t maxChars;
        const char* expected;
    };
    const Case cases[] = {
        {true, "straße čšž ÿ", kAll, "STRAßE ČŠŽ Ÿ"},
        {false, "ĞÜNEŞ ΣΟΦΊΑ", kAll, "ğüneş σοφία"},
        {true, "élan", 2, "ÉLan"},
        {true,
         "ab\xFF"
         "cd",
         kAll,
         "AB\xFF"
         "cd"}, // stops at a byte that cannot start a character
        {true, "ab\xC3", kAll, "AB\xC3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        char buffer[64];
        std::strcpy(buffer, c.text);
        Converter().MapCase(c.upper, buffer, sizeof buffer, c.maxChars);
        EXPECT_STREQ(buffer, c.expected);
    }
    char exact[] = "éa"; // a byte size that ends inside the text maps only what lies inside it
    Converter().MapCase(true, exact, 2, kAll);
    EXPECT_STREQ(exact, "Éa");
}

TEST(CTextConverter, FoldsTextIntoABoundedBuffer) {
    struct Case {
        const char* text;
        int32_t bytes;
        int32_t outSize;
        const char* expected;
    };
    const Case cases[] = {
        {"Crème Brûlée, Straße", kAll, 64, "Creme Brulee, Strasse"},
        {"Ωμέγα", kAll, 64, "Ωμεγα"},
        {"éé", 2, 64, "e"},   // the byte length ends the text
        {"aß", kAll, 3, "a"}, // the folded text does not fit with the terminator
        {"a\xFF"
         "b",
         kAll, 64, "a"}, // an invalid lead byte ends the copy
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        char out[64];
        int32_t n = Converter().FoldText(out, c.outSize, c.text, c.bytes);
        EXPECT_STREQ(out, c.expected);
        EXPECT_EQ(n, int32_t(std::strlen(c.expected)));
    }
}

TEST(CTextConverter, ConnectsToTheStringsCaseServices) {
    ASSERT_NE(GetTextConverter(), nullptr);
    EXPECT_EQ(ToLowerChar(u'Σ'), u'σ');
    EXPECT_EQ(ToUpperChar(u'ς'), u'Σ');
    EXPECT_EQ(ToUpperChar(u'ş'), u'Ş');
    EXPECT_EQ(ToUpperChar(u'ß'), u'ß');
    EXPECT_EQ(ToUpperChar(u'\u4E2D'), u'\u4E2D');
    CWideString a, b;
    a.Assign(u"Ğüneş Ψ");
    b.Assign(u"ğÜNEŞ ψ");
    EXPECT_EQ(a.Compare(b, true), 0);
    EXPECT_EQ(CompareUtf8NoCase("ŁÓDŹ", "łódź"), 0);
    EXPECT_NE(CompareUtf8NoCase("ŁÓDŹ", "LODZ"), 0) << "case only, no accents";
}

TEST(TextCompare, CountedAndUtf16Comparisons) {
    EXPECT_EQ(CompareUtf8Folded("Zürich", "ZURICH", kAll), 0);
    EXPECT_EQ(CompareNoCaseN("Berlin", "BERGEN", 3), 0);
    // The byte lengths bound the texts; agreeing texts sort by their character counts.
    EXPECT_EQ(CompareUtf8Counted("Müllerstraße", 8, "MULLER", 6), 1);
    EXPECT_EQ(CompareUtf8Counted("Müllerstraße", 7, "MULLER", 6), 0);
    EXPECT_EQ(CompareUtf8Counted("Müller", 7, "MULLERSTRASSE", 13), -1);
    EXPECT_EQ(CompareUtf8Counted("abcX", 3, "ABCY", 3), 0);
    EXPECT_EQ(CompareUtf8Counted("abd", 3, "ABC", 3), 1);
    EXPECT_EQ(CompareUtf8Counted("", 0, "a", 1), -1);
    EXPECT_EQ(CompareUtf8Prefix("Saint-Étienne", -1, "SAINTE", 6, 6, true), 0);
    EXPECT_EQ(CompareUtf8Prefix("Saint-Étienne", -1, "SAINT-", 6, 6, false), 0);
    EXPECT_EQ(CompareUtf8Prefix("Sain", -1, "SAINT", 5, 6, false), -1);

    EXPECT_EQ(CompareWideFoldedN(u"Ärzte", u"ARZTIN", 4), 0);
    EXPECT_EQ(CompareWideFoldedCounted(u"Köln", 4, u"KOLNER", 6), -1);
    EXPECT_EQ(CompareWideFoldedCounted(u"Kölsch", 6, u"KOLN", 4), 1);
    EXPECT_EQ(CompareAlnumFolded(u"St.-Jean", 8, u"st jean", 7, true, true), 0);
    EXPECT_NE(CompareAlnumFolded(u"St.-Jean", 8, u"st jean", 7, false, false), 0);
    EXPECT_EQ(Converter().CompareFoldedN(u"élan", u"ÉLAN vital", 4), 0);
    EXPECT_NE(Converter().CompareFolded(u"élan", u"ELAN"), 0) << "case only, no accents";
}

TEST(TextCompare, StripsAndFiltersToLettersAndDigits) {
    struct Case {
        const char* text;
        int32_t bytes;
        int32_t outSize;
        const char* expected;
    };
    const Case cases[] = {
        {"A-B.C", kAll, 64, "ABC"}, {"ÉTÉ!", kAll, 64, "ÉTÉ"}, {"4 rue d'Été", kAll, 64, "4ruedÉté"},
        {"\xFFx", kAll, 64, "x"},   {"a\xC3", kAll, 64, "a"}, // a character cut by the end is left out
        {"a\xC3\xA9", 2, 64, "a"},  {"abc", kAll, 3, "ab"},    {"aé", kAll, 3, "a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        char out[64];
        int32_t n = Utf8StripPunctuation(out, c.outSize, c.text, c.bytes);
        EXPECT_STREQ(out, c.expected);
        EXPECT_EQ(n, int32_t(std::strlen(c.expected)));
    }

    char16_t filtered[8];
    EXPECT_EQ(FilterAlnum(filtered, 7, u"Ž-2 Ωx!", -1), 4);
    EXPECT_EQ(std::u16string(filtered), u"Ž2Ωx");
    EXPECT_EQ(FilterAlnum(filtered, 2, u"abc", -1), 2);
    EXPECT_EQ(std::u16string(filtered), u"ab");

    CWideString text;
    text.Assign(u"N° 12, rue Molière");
    EXPECT_TRUE(AlnumOnlyCopy(text).EqualsText(u"N12rueMolière"));
}
