/*
 * Checks the dqorutil text helpers by comparing their results with literal values: searches that
 * ignore case, two ways of comparing names, the bucket number of a name, and the parsing of
 * coordinate pairs typed as text. Most checks run over a table of rows, with a trace that names
 * the row when one fails. The narrow and wide parsers get the same rows and must give the same
 * answers.
 */
#include <gtest/gtest.h>

#include "dqorutil/CoordinateText.h"
#include "dqorutil/TextHelpers.h"

TEST(TextHelpers, FindWordNoCaseLooksOnlyAtTheGivenNumberOfPositions) {
    const char* line = "trovela -Demo -map=eu";
    EXPECT_EQ(FindWordNoCase(line, "-DEMO", 100), line + 8);
    EXPECT_EQ(FindWordNoCase(line, "-map", 100), line + 14);
    // The limit counts starting positions: 14 allows offsets 0 to 13, and "-map" starts at offset
    // 14.
    EXPECT_EQ(FindWordNoCase(line, "-map", 14), nullptr) << "the match starts at the 15th position";
    EXPECT_EQ(FindWordNoCase(line, "-mapx", 100), nullptr) << "the word runs past the text";
    EXPECT_EQ(FindWordNoCase("", "-map", 100), nullptr);
}

TEST(TextHelpers, FindTextNoCase) {
    // Offsets are in bytes, so the two-byte letter in the first word puts "am" at 8 and the
    // capital M at 11. The literal is split because a hex escape takes in every hex digit after
    // it, and the following "e" is one.
    const char* text = "Stra\xc3\x9f"
                       "e am M\xc3\x9chlbach";
    EXPECT_EQ(FindTextNoCase(text, "M\xc3\xbchl", -1), text + 11) << "a UTF-8 letter in the other case";
    EXPECT_EQ(FindTextNoCase(text, "AM", -1), text + 8);
    // Here the limit covers the whole match: "am" takes up bytes 8 and 9, and a limit of 9 ends
    // after byte 8. FindWordNoCase limits the start alone.
    EXPECT_EQ(FindTextNoCase(text, "am", 9), nullptr) << "the limit ends the search";
    EXPECT_EQ(FindTextNoCase(text, "bachx", -1), nullptr);
    EXPECT_EQ(FindTextNoCase(text, "", -1), text);
    EXPECT_EQ(FindTextNoCase(text, nullptr, -1), text);
    EXPECT_EQ(FindTextNoCase(nullptr, "a", -1), nullptr);
    EXPECT_TRUE(IsEmptyText(nullptr));
    EXPECT_TRUE(IsEmptyText(""));
    EXPECT_FALSE(IsEmptyText(" "));
}

// Passing false selects the plain comparison. With "whole" false, a second name that is a prefix
// of the first compares equal; with it true, the longer name sorts after.
TEST(TextHelpers, ComparePlainNamesOnElevenUpperCasedBytesWithoutBlanks) {
    struct Case {
        const char* a;
        const char* b;
        bool whole;
        int result;
    } cases[] = {
        {"main street", "MAINSTREET", true, 0},
        {"Main", "main st", true, -1},
        {"main st", "main", false, 0}, // b a prefix of a
        {"main st", "main", true, 1},
        {"abcdefghijkX", "abcdefghijkY", true, 0}, // past the eleventh byte everything is zero
        {"abc", "abd", true, -1},
        {"\xe9tang", "\xc9TANG", true, 0}, // Latin-1 letters upper-cased too
        {"", "", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " / " << c.b << " whole " << c.whole);
        EXPECT_EQ(CompareUtf8Aware(c.a, int32_t(strlen(c.a)), c.b, int32_t(strlen(c.b)), false, c.whole),
                  c.result);
    }
}

// Case makes no difference, and a null name or a single character gives bucket 0. Different names
// may share a bucket, as "~a" and "a " do at 702, so an equal bucket does not prove an equal name.
TEST(TextHelpers, NameBucketIndex) {
    struct Case {
        const char* name;
        int32_t bucket;
    } cases[] = {
        {"ab", 715},
        {"AB", 715},
        {"aB", 715},
        {"a", 0},
        {nullptr, 0},
        {"00", 2},
        {"9z", 668},
        {"#a", 0},
        {"?a", 701},
        {"a?", 713},
        {"~a", 702},
        {"zz", 2489},
        {"\xc0\xc0", 2562},
        {"\xe0\xe0", 2562},
        {"a\xff", 4491},
        {"\xff"
         "a",
         4491},
        {"a ", 702},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(null)");
        int32_t bucket = NameBucketIndex(c.name);
        EXPECT_EQ(bucket, c.bucket);
        // The bucket must stay below kNameBucketCount even for bytes such as 0xff.
        EXPECT_LT(bucket, kNameBucketCount);
    }
}

// Results are in millionths of a degree. "0012030W" reads as 1 degree, 20 minutes, 30 seconds: 1 +
// 20/60 + 30/3600 = 1.341666..., negated for west and cut to -1341666. Without letters the
// latitude comes first in the text, although the longitude is the first output argument.
TEST(CoordinateText, PairsOfDecimalLetteredAndPackedDegrees) {
    struct Case {
        const char* text;
        int result;
        int32_t longitude;
        int32_t latitude;
    } cases[] = {
        {"51.5,-0.12", 1, -120000, 51500000},        // latitude first
        {"514500N,0012030W", 1, -1341666, 51750000}, // packed, truncated toward zero
        {"0012030w;514500n", 1, -1341666, 51750000}, // either order and case
        {"51.5N & 0.12W", 1, -120000, 51500000},
        {"0.12e,51.5s", 1, 120000, -51500000},
        {"51N,12E", 1, 12000000, 51000000}, // integers with letters are decimal degrees
        {"51,12", 0, 7, 7},                 // two integers without letters
        {"51.5", 0, 7, 7},                  // no separator
        {",12.5", 0, 7, 7},
        {"51.5N,12.5N", 0, 7, 7}, // two latitudes
        {"51.5X,12.5E", 0, 7, 7},
        {"99999999999.5,1.5", 0, 7, 7}, // no 32-bit value
        {"43.7,7.4,1,2,3", 0, 7, 7},    // the second number must end the text
        {"43.7,7.4x", 0, 7, 7},
        {"43.7N,7.4E 1", 0, 7, 7},
        {"43.7,7.4  ", 1, 7400000, 43700000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The value 7 marks the outputs as unwritten, so rows with result 0 also prove that a
        // refused text leaves both alone.
        int32_t lon = 7, lat = 7;
        EXPECT_EQ(ParseTextPair(c.text, &lon, &lat), c.result);
        EXPECT_EQ(lon, c.longitude);
        EXPECT_EQ(lat, c.latitude);

        // Widening byte by byte is enough because the rows are plain ASCII.
        std::u16string wide(c.text, c.text + strlen(c.text));
        lon = 7, lat = 7;
        EXPECT_EQ(ParseTextPairW(wide.c_str(), &lon, &lat), c.result);
        EXPECT_EQ(lon, c.longitude);
        EXPECT_EQ(lat, c.latitude);
    }
}

// Digits are read from the right: two for seconds, two for minutes, the rest for degrees.
// "0013000S" is 1 degree 30 minutes, so 1.5, and south makes it negative.
TEST(CoordinateText, PackedDegreesMinutesSeconds) {
    EXPECT_DOUBLE_EQ(ParsePackedDms("514500N"), 51.75);
    EXPECT_DOUBLE_EQ(ParsePackedDms("0013000S"), -1.5);
    EXPECT_DOUBLE_EQ(ParsePackedDms("3000E"), 0.5) << "no degrees before the minutes";
    EXPECT_DOUBLE_EQ(ParsePackedDms("000E"), 0) << "four characters are too few";
    EXPECT_DOUBLE_EQ(ParsePackedDmsW(u"514500n"), 51.75);
}

// Passing true selects the UTF-8 comparison, which skips blanks, hyphens and dots and folds
// accents, so "A.B." equals "ab".
TEST(TextHelpers, CompareUtf8NamesOnTheirLettersAndDigits) {
    struct Case {
        const char* a;
        const char* b;
        bool whole;
        int result;
    } cases[] = {
        {"Rue-de-la-Paix", "RUE DE LA PAIX", true, 0},
        {"\xc3\x89lys\xc3\xa9"
         "e",
         "elysee", true, 0}, // accents and case folded
        {"Champs \xc3\x89lys\xc3\xa9"
         "es",
         "champs", false, 0},
        {"Champs \xc3\x89lys\xc3\xa9"
         "es",
         "champs", true, 1}, // the longer name sorts after
        {"abc", "abd", true, -1},
        {"A.B.", "ab", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " / " << c.b << " whole " << c.whole);
        EXPECT_EQ(CompareUtf8Aware(c.a, int32_t(strlen(c.a)), c.b, int32_t(strlen(c.b)), true, c.whole),
                  c.result);
    }
}
