#include "platform/locale/CharClass.h"

#include <gtest/gtest.h>

namespace {

// The classes hold for the whole of Unicode whatever the process's own locale.
TEST(CharClass, LettersDigitsAndWhiteSpaceOfUnicode) {
    const struct {
        char32_t c;
        bool alnum;
        bool alpha;
        bool space;
    } cases[] = {
        {U'a', true, true, false},        {U'Z', true, true, false},        {U'7', true, false, false},
        {U'-', false, false, false},      {U' ', false, false, true},       {U'\t', false, false, true},
        {U'\u00E9', true, true, false},   {U'\u00DF', true, true, false},   {U'\u00D7', false, false, false},
        {U'\u3042', true, true, false},   {U'\u00A0', false, false, false}, {U'\u2003', false, false, true},
        {U'\xD800', false, false, false}, {0, false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::IsAlnumChar(c.c), c.alnum) << uint32_t(c.c);
        EXPECT_EQ(platform::IsAlphaChar(c.c), c.alpha) << uint32_t(c.c);
        EXPECT_EQ(platform::IsSpaceChar(c.c), c.space) << uint32_t(c.c);
    }
}

} // namespace
