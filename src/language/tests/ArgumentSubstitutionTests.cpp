/*
 * Checks how argument lists fill the placeholders of a template, how results are cut to their
 * buffers and how a key is wrapped. The first test runs a table through SubstituteArgs and
 * compares both text and returned length.
 */
#include "language/ArgumentSubstitution.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ArgumentSubstitution, PlaceholdersTakeTheirArgumentsInTurnOrByNumber) {
    struct Case {
        const char16_t* templateText;
        const char16_t* args;
        const char16_t* expected;
    };
    // Numbered placeholders do not use up a turn: after "%1, %1" the next %s still takes the first
    // argument. In "12abc|" the number ends at "a", which is passed over as if it were the
    // separator, leaving "bc" for %s.
    const Case cases[] = {
        {u"## km", u"2,5|", u"2,5 km"},
        {u"In ## m turn into %s", u"-300|Main Street|", u"In -300 m turn into Main Street"},
        {u"%2 before %1", u"first|second|", u"second before first"},
        {u"%1, %1 and %s", u"a|b|", u"a, a and a"},
        {u"%0 and %9.", u"a|", u" and ."},
        {u"100% # %x", u"", u"100% # %x"},
        {u"## and ##", u"1|2|", u"1 and 2"},
        {u"##, %s", u"12abc|", u"12, bc"},
        {u"## ## %s", u"", u"  "},
        {u"no placeholders", u"ignored|", u"no placeholders"},
        {u"%", u"a|", u"%"},
        {u"#", u"1|", u"#"},
    };
    for (const Case& c : cases) {
        char16_t out[64];
        int32_t n = SubstituteArgs(out, 64, c.templateText, c.args);
        EXPECT_EQ(std::u16string(out), c.expected) << std::u16string(c.templateText).size();
        EXPECT_EQ(n, int32_t(std::u16string(c.expected).size()));
    }
    // The array has one element more than the size passed, and its "#" must survive, which shows
    // that nothing is written past the fourth character.
    char16_t small[5] = {u'x', u'x', u'x', u'x', u'#'};
    EXPECT_EQ(SubstituteArgs(small, 4, u"%s street", u"Main|"), 3);
    EXPECT_EQ(std::u16string(small), u"Mai");
    EXPECT_EQ(small[4], u'#');
}

TEST(ArgumentSubstitution, FormatWithArgsIsCutAndWrappedKeysAreMarked) {
    CWideString templateText;
    // 600 characters are more than the formatted result may hold, so its length must equal the
    // limit.
    templateText.Assign(std::u16string(600, u'a').c_str());
    CWideString args;
    EXPECT_EQ(FormatWithArgs(templateText, args).GetLength(), uint32_t(kFormattedArgsChars));
    templateText.Assign(u"Exit %s");
    args.Assign(u"12B|");
    EXPECT_TRUE(FormatWithArgs(templateText, args).EqualsText(u"Exit 12B"));

    CWideString name;
    name.Assign(u"5th Avenue");
    WrapTranslationKey(name);
    EXPECT_TRUE(name.EqualsText(u"<<5th Avenue>>"));
}

} // namespace
