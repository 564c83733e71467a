// The phonetic keys and the fuzzy distance of the city search. Soundex values of the classic names are
// those of the U.S. National Archives' description of the coding (Robert, Rupert R163, Lee L000,
// Pfister P123 with its F coded).
#include "geocode/PhoneticKeys.h"

#include <gtest/gtest.h>

#include <string>

#include "dqorutil/WideLiteral.h"
#include "geocode/GeoContext.h"

namespace {

using wideliteral::Wide;

TEST(SoundexKey, LettersAsTypedThenTheDigitsOfChangedLetters) {
    struct {
        const char* text;
        const char* key;
    } cases[] = {
        {"Robert", "R163"}, {"Rupert", "R163"}, {"Lee", "L000"}, {"Pfister", "P123"}, {"bb", "B100"},
        {"Bb", "B000"},     {"Tymczak", "T522"}, {"A", "A000"},   {"", "0000"},
    };
    for (auto& c : cases) {
        char key[5];
        SoundexKey(c.text, int32_t(std::char_traits<char>::length(c.text)), key);
        EXPECT_STREQ(key, c.key) << c.text;
        char16_t wide[5];
        std::u16string text(c.text, c.text + std::char_traits<char>::length(c.text));
        SoundexKeyWide(text.c_str(), int32_t(text.size()), wide);
        EXPECT_EQ(std::u16string(wide), std::u16string(c.key, c.key + 4)) << c.text;
    }
}

TEST(ConsonantSkeleton, SkeletonsAndTheirComparison) {
    GeoContext context;
    context.SetLookupKeys(Wide(u"Springfield"));
    EXPECT_EQ(std::u16string(context.skeletonKey.GetBuffer()), u"SPRNGFLD");
    struct {
        const char16_t* name;
        int32_t result;
    } cases[] = {
        {u"Springfeld", -2},  // vowels are not in the skeleton
        {u"Springfild", -2},
        {u"Springfiel", -1},  // one consonant dropped
        {u"Sprinkfield", -1}, // one changed
        {u"Springfixeld", -1}, // one inserted past the sixth character
        {u"Strangfalt", 0},   // more than one
    };
    for (auto& c : cases)
        EXPECT_EQ(SkeletonCompare(context, Wide(c.name)), c.result) << std::string(c.name, c.name + 5);
}

TEST(FuzzyDistance, FromSevenForAnotherFirstLetterToOneForAlikeNames) {
    GeoContext context;
    context.SetLookupKeys(Wide(u"Triesen"));
    struct {
        const char16_t* name;
        int32_t distance;
    } cases[] = {
        {u"Triesen", 1}, {u"Trisen", 1}, {u"Triesenberg", 2}, {u"Balzers", 7}, {u"Tuass", 6}, {u"Trachsel", 4},
    };
    for (auto& c : cases)
        EXPECT_EQ(context.FuzzyDistance(Wide(c.name)), c.distance) << std::string(c.name, c.name + 4);
}

TEST(CollapseBlanks, RunsShrinkAndEndsGo) {
    GeoContext context;
    CWideString text = Wide(u"  New   York  ");
    CollapseBlanks(context, text);
    EXPECT_EQ(std::u16string(text.GetBuffer()), u"New York");
    text = Wide(u"a\t b");
    CollapseBlanks(context, text);
    EXPECT_EQ(std::u16string(text.GetBuffer()), u"a\t b") << "only blanks are collapsed";
}

} // namespace
