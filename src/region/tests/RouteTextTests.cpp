// Road names read as route numbers: the field each word fills, refusals, and the matching of
// several-word table entries.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "RegionTestFiles.h"
#include "region/RouteCoder.h"

using namespace region;
using regiontest::RegionFolder;

namespace {

constexpr int32_t kUsa = 224;
constexpr int32_t kFrance = 73;
// A single letter's suffix is 30 plus its place in the alphabet counted from 0: D is 30 + 3 = 33
// and N is 30 + 13 = 43. The "(B) 12" case expects 31 by the same rule.
constexpr int32_t kSuffixA = 30;
constexpr int32_t kSuffixD = 33;
constexpr int32_t kSuffixE = 34;
constexpr int32_t kSuffixN = 43;
constexpr int32_t kSuffixBusiness = 3;
constexpr int32_t kDirectionSouthEast = 8;

// "RUE" stands for a street-type word of the map's list.
int32_t StreetTypeRue(const char* word) {
    // The comparison is exact, so the word has to arrive in capitals. RN gives 0 and therefore
    // stays usable as a prefix.
    return std::strcmp(word, "RUE") == 0 ? 7 : 0;
}

// The defaults describe a text in which nothing was recognised, so a case names only the fields it
// fills. An After flag is 1 when that part stands behind the number.
struct Expected {
    int32_t type = 0;
    int32_t number = 0;
    int32_t suffix = 0;
    int32_t direction = 0;
    const char* prefix = "";
    uint8_t suffixAfter = 0;
    uint8_t directionAfter = 0;
    uint8_t prefixAfter = 0;
};

class RouteTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Written before the coder is made, because the constructor reads the file. m_plain has an
        // empty path and can be built as an ordinary member.
        m_folder.Put(kRouteSynonymFile, "Interstate: I\nNORTHWEST: NORTH WEST\n");
        m_synonyms = std::make_unique<RouteCoder>("\\grid\\routecod.syn", nullptr, false);
    }
    RegionFolder m_folder;
    RouteCoder m_plain{"", nullptr, false};
    std::unique_ptr<RouteCoder> m_synonyms;
};

TEST_F(RouteTextTest, FieldsAndRefusals) {
    struct Case {
        const char* text;
        int32_t country;
        // When true, a bare number is refused: "95" fails here but passes with false. A type word
        // is not the only thing that satisfies it; the prefix in "GR 653A" or the letter in "D
        // 6007" is enough.
        bool requireType;
        bool synonyms;
        bool accepted;
        // Position decides the field: in "NW 7 SE" the word before the number becomes the prefix
        // NW, while SE behind it becomes direction 8. In "N 7" the N is letter suffix 43, not a
        // direction. "D 6007" is accepted, but "D 2204 A" with its second letter is not.
        Expected fields;
    };
    const Case cases[] = {
        {"95", kUsa, true, false, false, {}},
        {"95", kUsa, false, false, true, {.number = 95}},
        {"I-95", kUsa, true, true, true, {.type = 1, .number = 95}},
        {"I-95", kUsa, true, false, false, {}},
        {"INTERSTATE 5", kUsa, true, false, true, {.type = 1, .number = 5}},
        {"INTERSTATE 5", kFrance, true, false, false, {}},
        {"US 1 Business",
         kUsa,
         true,
         false,
         true,
         {.type = 2, .number = 1, .suffix = kSuffixBusiness, .suffixAfter = 1}},
        {"N 7", kFrance, true, false, true, {.number = 7, .suffix = kSuffixN}},
        {"NW 7 SE",
         kFrance,
         true,
         false,
         true,
         {.number = 7, .direction = kDirectionSouthEast, .prefix = "NW", .directionAfter = 1}},
        {"a8", kFrance, true, false, true, {.number = 8, .suffix = kSuffixA}},
        {"D 6007", kFrance, true, false, true, {.number = 6007, .suffix = kSuffixD}},
        {"E 74", kFrance, true, false, true, {.number = 74, .suffix = kSuffixE}},
        {"GR 653A",
         kFrance,
         true,
         false,
         true,
         {.number = 653, .suffix = kSuffixA, .prefix = "GR", .suffixAfter = 1}},
        {"(B) 12", kFrance, true, false, true, {.number = 12, .suffix = 31}},
        {"D 2204 A", kFrance, true, false, false, {}},
        {"1 ST", kFrance, true, false, false, {}},
        {"2nd", kFrance, true, false, false, {}},
        {"303 01", kFrance, true, false, false, {}},
        {"433.1", kFrance, true, false, false, {}},
        {"Bretelle Vistaero", kFrance, true, false, false, {}},
        {"Rue du Mont Agel", kFrance, true, false, false, {}},
        {"----()()  ", kFrance, true, false, false, {}},
        {"", kFrance, true, false, false, {}},
        {"Avenue 5", kFrance, true, false, false, {}},
    };
    for (const Case& c : cases) {
        const RouteCoder& coder = c.synonyms ? *m_synonyms : m_plain;
        RouteNumber out;
        // 0xDEAD is 57005, which would read as type 5, number 7005. A refusal must therefore clear
        // the output itself, or the IsNoRouteNumber check fails.
        out.code = 0xDEAD;
        const int32_t r = coder.TextToCode(out, c.text, c.country, c.requireType);
        ASSERT_EQ(r, c.accepted ? 1 : 0) << c.text << " in " << c.country;
        if (!c.accepted) {
            EXPECT_TRUE(IsNoRouteNumber(out)) << c.text;
            continue;
        }
        RouteFields f;
        RouteCoder::DecodeFields(f, out);
        const Expected& e = c.fields;
        EXPECT_EQ(f.type, e.type) << c.text;
        EXPECT_EQ(f.number, e.number) << c.text;
        EXPECT_EQ(f.suffix, e.suffix) << c.text;
        EXPECT_EQ(f.direction, e.direction) << c.text;
        EXPECT_STREQ(f.prefix, e.prefix) << c.text;
        EXPECT_EQ(f.suffixAfter, e.suffixAfter) << c.text;
        EXPECT_EQ(f.directionAfter, e.directionAfter) << c.text;
        EXPECT_EQ(f.prefixAfter, e.prefixAfter) << c.text;
    }
}

TEST_F(RouteTextTest, OnlyANumberTooBigToEncodeIsReported) {
    struct Case {
        const char* text;
        // Text that must appear in the output; empty means nothing may be printed. "12345 6" stays
        // silent although 12345 exceeds 9999, because it is refused for its form and not for its
        // size. For the 30-digit number only the end of the message is compared.
        const char* line;
    };
    const Case cases[] = {
        {"12345", "Route Number 12345 is too big to encode. It will be stored as a road name\n"},
        {"A 123456789012345678901234567890", "is too big to encode"},
        {"303 01", ""},
        {"12345 6", ""},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        RouteNumber out;
        EXPECT_EQ(m_plain.TextToCode(out, c.text, kFrance, true), 0) << c.text;
        // Pushes out buffered text while stdout is still captured, so that the message is seen in
        // this case and not in a later one.
        std::fflush(stdout);
        const std::string printed = testing::internal::GetCapturedStdout();
        if (c.line[0] == 0)
            EXPECT_TRUE(printed.empty()) << c.text << ": " << printed;
        else
            EXPECT_NE(printed.find(c.line), std::string::npos) << c.text << ": " << printed;
    }
}

TEST_F(RouteTextTest, StreetTypeWordsAreNoPrefixUnlessBuildingData) {
    RouteNumber out;
    EXPECT_EQ(m_plain.TextToCode(out, "RUE 5", kFrance, true), 1) << "no street-type test: any word";
    RouteCoder typed("", nullptr, false);
    // With this function set, a word it recognises can no longer serve as a prefix, so "RUE 5" is
    // left with a bare number and is refused.
    typed.streetTypeByWord = StreetTypeRue;
    EXPECT_EQ(typed.TextToCode(out, "RUE 5", kFrance, true), 0);
    EXPECT_EQ(typed.TextToCode(out, "RN 5", kFrance, true), 1);
    // out.prefix is the raw array, which may lack a terminator, so the text is taken by length.
    EXPECT_STREQ(std::string(out.prefix, 2).c_str(), "RN");
    // Building data lifts the street-type refusal even though the function is still set.
    typed.buildData = true;
    EXPECT_EQ(typed.TextToCode(out, "RUE 5", kFrance, true), 1);
    EXPECT_EQ(std::string(out.prefix, 3), "RUE");
}

TEST_F(RouteTextTest, ATwoWordEntryMatchesOnlyWhenBothWordsFollow) {
    RouteToken entry;
    entry.text.Assign("NORTH WEST");
    // Set by hand because the entry does not come from a table: one word follows the first.
    entry.extraWords = 1;
    RouteTokenList tokens;
    ASSERT_TRUE(RouteCoder::Tokenise("north west 7", tokens));
    int32_t cursor = 0;
    // 0 means a match, as with strcmp. The cursor ends on the last word matched, not past it: from
    // 0 it moves to 1, the place of WEST.
    EXPECT_EQ(RouteCoder::MatchTokens(tokens, cursor, entry), 0);
    EXPECT_EQ(cursor, 1);
    ASSERT_TRUE(RouteCoder::Tokenise("7 NORTH", tokens));
    // Starts on NORTH, the last token, so the entry's second word would lie past the end of the
    // list. That has to count as no match and leave the cursor where it was.
    cursor = 1;
    EXPECT_NE(RouteCoder::MatchTokens(tokens, cursor, entry), 0);
    EXPECT_EQ(cursor, 1);
    ASSERT_TRUE(RouteCoder::Tokenise("NORTH EAST", tokens));
    cursor = 0;
    // The first word fits and the second does not. The cursor must be back at 0, or the caller
    // would lose NORTH for its next attempt.
    EXPECT_NE(RouteCoder::MatchTokens(tokens, cursor, entry), 0);
    EXPECT_EQ(cursor, 0);

    // Through the table: the synonym reads as one direction, so the number keeps no prefix.
    RouteNumber out;
    ASSERT_EQ(m_synonyms->TextToCode(out, "7 NORTH WEST", kFrance, true), 1);
    RouteFields f;
    RouteCoder::DecodeFields(f, out);
    EXPECT_EQ(f.direction, 5);
    EXPECT_EQ(f.directionAfter, 1);
    EXPECT_STREQ(f.prefix, "");
}

TEST_F(RouteTextTest, DisplayTextsReadBackAsTheSameValue) {
    for (const char* text : {"D 6007", "E 74", "GR 653A", "NW 7 SE", "A8", "M 6007"}) {
        RouteNumber value;
        ASSERT_EQ(m_plain.TextToCode(value, text, kFrance, true), 1) << text;
        CNarrowString shown;
        ASSERT_EQ(m_plain.CodeToText(value, shown, kFrance, nullptr), 1);
        RouteNumber again;
        ASSERT_EQ(m_plain.TextToCode(again, shown.GetBuffer(), kFrance, true), 1) << shown.GetBuffer();
        // Values are compared, not texts, since the shown form may be spaced differently from the
        // input. Reading it back must still fill the same fields in the same order.
        EXPECT_EQ(again.code, value.code) << text << " shown as " << shown.GetBuffer();
        EXPECT_EQ(std::memcmp(again.prefix, value.prefix, kRoutePrefixBytes), 0) << text;
    }
    RouteNumber value;
    ASSERT_EQ(m_plain.TextToCode(value, "D 6007", kFrance, true), 1);
    CNarrowString shown;
    m_plain.CodeToText(value, shown, kFrance, nullptr);
    EXPECT_STREQ(shown.GetBuffer(), "D 6007");
}

TEST_F(RouteTextTest, LongTextsAreCutAndTokensBounded) {
    // The hyphens alone exceed the characters kept, so A7 is dropped before it can be read.
    std::string manyHyphens(1000, '-');
    manyHyphens += "A7";
    RouteNumber out;
    EXPECT_EQ(m_plain.TextToCode(out, manyHyphens.c_str(), kFrance, true), 0)
        << "the route lies past the cut";
    // Every change between letter and digit starts a new token, so 400 characters ask for 400
    // tokens, the densest input possible.
    std::string alternating;
    for (int i = 0; i < 200; ++i)
        alternating += "a1";
    RouteTokenList tokens;
    ASSERT_TRUE(RouteCoder::Tokenise(alternating.c_str(), tokens));
    // One token for each character kept: the list needs room for kMaxTextChars entries and must
    // stop there.
    EXPECT_EQ(tokens.count, RouteTokenList::kMaxTextChars);
    EXPECT_EQ(m_plain.TextToCode(out, alternating.c_str(), kFrance, true), 0);
    // Five bytes above 0x7F, which are negative where char is signed, ending in one that is not
    // valid UTF-8. They must be neither cut down to a prefix nor skipped to leave a plain 12.
    EXPECT_EQ(m_plain.TextToCode(out, "\xC3\xA9\xC3\xA9\xFF 12", kFrance, true), 0)
        << "a long non-ASCII word is no prefix";
}

} // namespace
