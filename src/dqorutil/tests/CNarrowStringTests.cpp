// Windows-1252 values are from the Unicode Consortium's mapping table for that code page
// (MAPPINGS/VENDORS/MICSFT/WINDOWS/CP1252.TXT); UTF-8 forms from RFC 3629.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dqorutil/CHeap.h"
#include "dqorutil/CNarrowString.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/EncodingConversion.h"

namespace {

CNarrowString N(const char* text) {
    CNarrowString s;
    s.Assign(text);
    return s;
}

std::string Text(const CNarrowString& s) {
    return std::string(s.GetBuffer(), s.GetLength());
}

std::u16string Wide(const char* bytes, int32_t count = -1) {
    CWideString w;
    w.AssignNarrow(bytes, count);
    return std::u16string(w.GetBuffer(), w.GetLength());
}

} // namespace

TEST(EncodingConversion, NarrowToWideFallsBackToTheCodePage) {
    struct {
        const char* what;
        const char* bytes;
        std::u16string wide;
    } cases[] = {
        {"valid UTF-8", "caf\xC3\xA9", u"caf\u00e9"},
        {"four-byte UTF-8 as a pair", "\xF0\x9F\x98\x80", u"\U0001F600"},
        {"invalid UTF-8 byte", "\xE9", u"\u00e9"},
        {"code page block 0x80-0x9F", "\x80\x8A\x9F\x81", u"\u20ac\u0160\u0178\u0081"},
        {"overlong form is not UTF-8", "\xC0\x80x", u"\u00c0\u20acx"},
        {"truncated sequence at the end", "ab\xC3", u"ab\u00c3"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        char16_t buffer[16];
        ASSERT_EQ(NarrowToWide(c.bytes, -1, buffer, 16), 1);
        EXPECT_EQ(std::u16string(buffer), c.wide);
        EXPECT_EQ(Wide(c.bytes), c.wide) << "CWideString::AssignNarrow";
    }
}

TEST(EncodingConversion, BuffersAreAlwaysTerminatedAndNeverOverrun) {
    char16_t wide[4] = {1, 1, 1, 1};
    EXPECT_EQ(NarrowToWide("abcdef", -1, wide, 3), 1);
    EXPECT_EQ(std::u16string(wide), u"ab");
    EXPECT_EQ(wide[3], 1);
    // Valid UTF-8 that does not fit is cut at a character, not re-read in the code page.
    EXPECT_EQ(NarrowToWide("\xC3\xA9\xC3\xA9\xC3\xA9", -1, wide, 3), 1);
    EXPECT_EQ(std::u16string(wide), u"\u00e9\u00e9");
    EXPECT_EQ(NarrowToWide("a", -1, nullptr, 3), 0);
    EXPECT_EQ(NarrowToWide("a", -1, wide, 0), 0);

    char narrow[5] = {1, 1, 1, 1, 1};
    EXPECT_EQ(WideToNarrow(u"\u20ac\u20ac", -1, narrow, 4), 0) << "only one euro sign fits";
    EXPECT_STREQ(narrow, "\xE2\x82\xAC");
    EXPECT_EQ(narrow[4], 1);
    EXPECT_EQ(WideToNarrow(u"ab\xD800z", -1, narrow, 5), 0) << "stops at the unpaired surrogate";
    EXPECT_STREQ(narrow, "ab");
    EXPECT_EQ(WideToNarrow(u"ab", -1, narrow, 5), 1);
}

TEST(EncodingConversion, LengthCounters) {
    EXPECT_EQ(WideToNarrowLength(u"A\u00e9\u20ac", -1), 7);
    EXPECT_EQ(WideToNarrowLength(u"ab\xDC00xyz", -1), 3) << "counting stops at the surrogate";
    EXPECT_EQ(WideToNarrowLength(u"abc", 1), 2);
    struct {
        const char* bytes;
        int32_t limit;
        int32_t chars;
    } cases[] = {
        {"\xC3\xA9", -1, 1},  {"\xE9", -1, 1},   {"\xE9", 1, 1},           {"\xF0\x9F\x98\x80", -1, 1},
        {"a\xC3\xA9z", 3, 2}, {"ab\xFF", -1, 3}, {"a\xC3\xA9\x80", -1, 4},
    };
    for (auto& c : cases)
        EXPECT_EQ(NarrowToWideLength(c.bytes, c.limit), c.chars) << testing::PrintToString(c.bytes);
    EXPECT_EQ(Utf8CharCountToBytes("a\xC3\xA9\xE2\x82\xAC", 2), 3);
    EXPECT_EQ(Utf8CharCountToBytes("a\xC3\xA9\xE2\x82\xAC", 9), 6);
    EXPECT_EQ(N("\xC3\xA9t\xC3\xA9").GetCharCount(), 3);
}

TEST(EncodingConversion, Utf8ToNarrowReducesToTheCodePage) {
    struct {
        const char* text;
        int32_t length;
        int32_t outSize;
        const char* narrow;
    } cases[] = {
        {"Z\xC3\xBCrich", -1, 16, "Z\xFCrich"},         // Latin-1 letter
        {"\xE2\x82\xAC 5", -1, 16, "\x80 5"},          // the euro sign's code-page byte
        {"\xD0\x92" "a\xE6\x97\xA5", -1, 16, "?a?"},     // Cyrillic and CJK have no byte
        {"\xE9t\xE9", -1, 16, "\xE9t\xE9"},            // already code-page text
        {"\xC3", -1, 16, "\xC3"},                       // a cut sequence is one byte
        {"\xC3\xA9", 1, 16, "\xC3"},                   // the length cuts it too
        {"abcdef", -1, 4, "abc"},                        // room for the terminator
    };
    for (auto& c : cases) {
        char out[16];
        std::memset(out, 'x', sizeof out);
        const int32_t n = Utf8ToNarrow(out, c.outSize, c.text, c.length);
        EXPECT_STREQ(out, c.narrow) << testing::PrintToString(c.text);
        EXPECT_EQ(n, int32_t(std::strlen(c.narrow)));
    }
    char out[2] = {'x', 'x'};
    EXPECT_EQ(Utf8ToNarrow(out, 0, "a", -1), 0);
    EXPECT_EQ(out[0], 'x');
    EXPECT_EQ(Utf8ToNarrow(nullptr, 2, "a", -1), 0);
}

TEST(CNarrowString, AssignWide) {
    CNarrowString s;
    ASSERT_EQ(s.AssignWide(u"ok\xD800"), 1);
    EXPECT_EQ(Text(s), "ok") << "the text before a lone high surrogate";
    ASSERT_EQ(s.AssignWide(u"\U0001F600\u00e9"), 1);
    EXPECT_EQ(Text(s), "\xF0\x9F\x98\x80\xC3\xA9");
    ASSERT_EQ(s.AssignWide(u"\xD800"), 1);
    EXPECT_TRUE(s.IsEmpty());
    ASSERT_EQ(s.AssignWide(nullptr), 1);
    EXPECT_TRUE(s.IsEmpty());
}

TEST(CNarrowString, EditsAndSearches) {
    CNarrowString s = N("a     b  c");
    EXPECT_EQ(s.CollapseSpaces(), 1);
    EXPECT_EQ(Text(s), "a b c");
    CNarrowString copy(s);
    EXPECT_EQ(copy.Replace("b", "BEE"), 1);
    EXPECT_EQ(Text(copy), "a BEE c");
    EXPECT_EQ(Text(s), "a b c") << "editing a copy leaves the original";
    EXPECT_EQ(copy.Replace("zz", "y"), 0);
    EXPECT_EQ(copy.Find("bee", true), 2);
    EXPECT_EQ(copy.Find("bee"), -1);
    EXPECT_EQ(copy.FindOneOf("Ec", 4), 4);
    EXPECT_EQ(copy.ReverseFindOneOf("E"), 4);
    EXPECT_EQ(N("ab \r\n").ReverseFindNotOneOf(), 1);
    EXPECT_EQ(Text(N(" \tx y\n").Trimmed()), "x y");
    EXPECT_EQ(Text(N("hello").Mid(1, 3)), "ell");
    EXPECT_EQ(N("x").Append(nullptr), 0);
    CNarrowString m = N("abcdef");
    EXPECT_EQ(m.AssignMax("uvwxyz", 2), 1);
    EXPECT_EQ(Text(m), "uv");
    CNarrowString up = N("stra\xC3\x9f"
                         "e caf\xC3\xA9 \xE9");
    EXPECT_EQ(up.MakeUpper(), 1);
    EXPECT_EQ(Text(up), "STRA\xC3\x9f"
                        "E CAF\xC3\x89 \xE9")
        << "sharp s has no one-character capital here";
}

TEST(CNarrowString, Comparison) {
    CNarrowString none, empty = N(""), a = N("a");
    EXPECT_LT(none.Compare(a), 0);
    EXPECT_GT(a.Compare(none), 0);
    EXPECT_EQ(none.Compare(empty), 0);
    EXPECT_TRUE(none.Equals(empty));
    EXPECT_LT(N("abc").Compare(N("abd")), 0);
    EXPECT_EQ(N("abc").Compare(N("abd"), false, 2), 0);
    EXPECT_GT(N("\xC3\xA9").Compare(N("z")), 0) << "bytes compare unsigned";
    EXPECT_EQ(N("CAF\xC3\x89").Compare(N("caf\xC3\xA9"), true), 0);
    EXPECT_EQ(N("ABx").Compare(N("aby"), true, 2), 0);
    EXPECT_TRUE(none.EqualsText(""));
    EXPECT_FALSE(none.EqualsText("a"));
    EXPECT_TRUE(a.EqualsText("a"));
}

TEST(CNarrowString, Hash) {
    EXPECT_EQ(CNarrowString().Hash(), 0u);
    EXPECT_EQ(N("a").Hash(), 0x61u ^ (0x61u << 8) ^ (0x61u << 16) ^ 1u);
    // A byte above 0x7F is sign-extended before it is shifted.
    EXPECT_EQ(N("\xE9").Hash(), 0xFFFFFFE9u ^ 0xFFFFE900u ^ 0xFFE90000u ^ 1u);
    EXPECT_EQ(N("abcd").Hash(), 0x61u ^ (0x62u << 8) ^ (0x63u << 16) ^ 4u ^ (0x64u << 24));
}

TEST(CNarrowString, WideCopyAndNumbers) {
    CNarrowString s = N("caf\xC3\xA9");
    CWideString* w = s.GetWide();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(std::u16string(w->GetBuffer()), u"caf\u00e9");
    EXPECT_EQ(s.GetWide(), w);
    ASSERT_EQ(s.Append("!"), 1);
    EXPECT_EQ(std::u16string(s.GetWide()->GetBuffer()), u"caf\u00e9!");
    EXPECT_EQ(Text(CNarrowString::FromInt(-42)), "-42");
}

TEST(CNarrowString, HeapArrayReleasesItsElements) {
    CNarrowString* array = CNarrowString::NewArray(3);
    ASSERT_NE(array, nullptr);
    for (int i = 0; i < 3; ++i)
        array[i].Assign("a string long enough for its own header");
    CNarrowString keep(array[1]);
    CNarrowString::DeleteArray(array);
    EXPECT_EQ(keep.GetHeader()->refCount.load(), 1);
    CNarrowString* single = HeapNew<CNarrowString>();
    single->Assign("x");
    single->Delete(true);
}
