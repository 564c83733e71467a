#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dqorutil/CNarrowString.h"
#include "dqorutil/CStringPool.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/WideStringArray.h"

namespace {

CWideString W(const char16_t* text) {
    CWideString s;
    s.Assign(text);
    return s;
}

std::u16string Text(const CWideString& s) {
    return std::u16string(s.GetBuffer(), s.GetLength());
}

// Every character from the length through the capacity must stay zero.
void ExpectZeroTail(const CWideString& s) {
    const StringHeader* h = s.GetHeader();
    if (h == nullptr) return;
    const char16_t* t = h->Text<char16_t>();
    for (uint32_t i = h->length; i <= h->capacity; ++i)
        ASSERT_EQ(t[i], 0) << "at " << i;
}

} // namespace

TEST(CWideString, EditTable) {
    struct Case {
        const char* what;
        const char16_t* start;
        std::function<int(CWideString&)> edit;
        int result;
        std::u16string expected;
    } cases[] = {
        {"insert past the end pads with spaces", u"ab", [](CWideString& s) { return s.Insert(5, u"x"); }, 1,
         u"ab   x"},
        {"insert inside moves the tail", u"abc", [](CWideString& s) { return s.Insert(1, u"XY"); }, 1,
         u"aXYbc"},
        {"insert at a negative index", u"ab", [](CWideString& s) { return s.Insert(-1, u"x"); }, 0, u"ab"},
        {"assign one character over five", u"hello", [](CWideString& s) { return s.AssignChar(u'a'); }, 1,
         u"a"},
        {"assign the zero character", u"hello", [](CWideString& s) { return s.AssignChar(0); }, 1, u""},
        {"assign empty text", u"hello", [](CWideString& s) { return s.Assign(u""); }, 1, u""},
        {"assign a count that stops early", u"", [](CWideString& s) { return s.Assign(u"abcdef", 3); }, 1,
         u"abc"},
        {"assign a part of itself", u"abcdef", [](CWideString& s) { return s.Assign(s.GetBuffer() + 2); }, 1,
         u"cdef"},
        {"append to itself", u"ab", [](CWideString& s) { return s.Append(s.GetBuffer()); }, 1, u"abab"},
        {"append null", u"ab", [](CWideString& s) { return s.Append(nullptr); }, 0, u"ab"},
        {"delete the only character", u"a", [](CWideString& s) { return s.DeleteAt(0); }, 0, u"a"},
        {"delete the first of two", u"ab", [](CWideString& s) { return s.DeleteAt(0); }, 1, u"b"},
        {"delete past the end", u"ab", [](CWideString& s) { return s.DeleteAt(2); }, 0, u"ab"},
        {"set a character past the end", u"ab", [](CWideString& s) { return s.SetAt(2, u'x'); }, 0, u"ab"},
        {"set a character", u"ab", [](CWideString& s) { return s.SetAt(1, u'x'); }, 1, u"ax"},
        {"overwrite from the middle", u"abcdef", [](CWideString& s) { return s.OverwriteFrom(2, u"XYZ", 2); },
         1, u"abXY"},
        {"overwrite past the length", u"ab", [](CWideString& s) { return s.OverwriteFrom(3, u"X", 1); }, 0,
         u"ab"},
        {"truncate", u"abcdef", [](CWideString& s) { return s.SetLength(2); }, 1, u"ab"},
        {"backslash added", u"dir", [](CWideString& s) { return s.AppendBackslash(); }, 1, u"dir\\"},
        {"no backslash after a slash", u"dir/", [](CWideString& s) { return s.AppendBackslash(); }, 1,
         u"dir/"},
        {"no backslash on empty", u"", [](CWideString& s) { return s.AppendBackslash(); }, 1, u""},
        {"replace growing", u"a.b", [](CWideString& s) { return s.Replace(u".", u"::"); }, 1, u"a::b"},
        {"replace shrinking from start", u"xaxa", [](CWideString& s) { return s.Replace(u"xa", u"y", 1); }, 1,
         u"xay"},
        {"replace not found", u"abc", [](CWideString& s) { return s.Replace(u"z", u"y"); }, 0, u"abc"},
        {"replace both empty", u"abc", [](CWideString& s) { return s.Replace(u"", u""); }, 0, u"abc"},
        {"replace all bounded", u"aaaa", [](CWideString& s) { return s.ReplaceAll(u"a", u"b", 3); }, 1,
         u"bbba"},
        {"replace all re-finds its own output", u"x",
         [](CWideString& s) { return s.ReplaceAll(u"x", u"xx", 4); }, 1, u"xxxxx"},
        {"upper case with Latin-1", u"abc\u00e9\u00ff1", [](CWideString& s) { return s.MakeUpper(); }, 1,
         u"ABC\u00c9\u01781"},
        {"lower case", u"ABC\u00c9", [](CWideString& s) { return s.MakeLower(); }, 1, u"abc\u00e9"},
        {"capitalise words", u"hELLO wORLD", [](CWideString& s) { return s.Capitalize(); }, 1,
         u"Hello World"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CWideString s = W(c.start);
        EXPECT_EQ(c.edit(s), c.result);
        EXPECT_EQ(Text(s), c.expected);
        ExpectZeroTail(s);
        // The same edit on a copy that shares the header leaves the original alone.
        CWideString original = W(c.start);
        CWideString copy(original);
        c.edit(copy);
        EXPECT_EQ(Text(copy), c.expected);
        EXPECT_EQ(Text(original), std::u16string(c.start));
    }
}

TEST(CWideString, SearchTable) {
    CWideString abc = W(u"ABC"), abab = W(u"abab"), path = W(u"a\\b/c"), ws = W(u"  x \t");
    EXPECT_EQ(abc.Find(u"b", 0, true), 1);
    EXPECT_EQ(abc.Find(u"b", 0, false), -1);
    EXPECT_EQ(abc.Find(u"A", 3, true), -1);
    EXPECT_EQ(abab.Find(u"ab", 1), 2);
    EXPECT_EQ(abab.Find(nullptr), -1);
    EXPECT_EQ(abab.ReverseFind(u"ab"), 2);
    EXPECT_EQ(abab.ReverseFind(u"abc"), -1);
    EXPECT_EQ(path.ReverseFindOneOf(u"\\/"), 3);
    EXPECT_EQ(path.FindOneOf(u"\\/", 2), 3);
    EXPECT_EQ(path.FindNotOneOf(u"a\\"), 2);
    EXPECT_EQ(ws.ReverseFindNotOneOf(), 2);
    EXPECT_EQ(CWideString().Find(u"a"), -1);
}

TEST(CWideString, SubstringsAndTrimming) {
    EXPECT_EQ(Text(W(u"abcdef").Mid(2, 3)), u"cde");
    EXPECT_EQ(Text(W(u"abcdef").Mid(4)), u"ef");
    EXPECT_EQ(Text(W(u"abcdef").Mid(4, 3)), u"") << "past the end";
    EXPECT_EQ(Text(W(u"abcdef").Mid(-1, 2)), u"");
    EXPECT_EQ(Text(W(u" \t\r\n").Trimmed()), u"");
    EXPECT_EQ(Text(W(u" a b ").TrimmedCopy()), u"a b");
}

TEST(CWideString, Comparison) {
    CWideString none, empty = W(u""), a = W(u"a"), b = W(u"B");
    EXPECT_EQ(none.Compare(a), -1);
    EXPECT_EQ(a.Compare(none), 1);
    EXPECT_EQ(none.Compare(empty), 0);
    EXPECT_EQ(a.Compare(b), 1) << "ordinal: 'a' after 'B'";
    EXPECT_LT(a.Compare(b, true), 0);
    EXPECT_EQ(W(u"\u00c9").Compare(W(u"\u00e9"), true), 0);
    EXPECT_EQ(W(u"\xFFFF").Compare(W(u"a")), 1) << "units compare unsigned";
    EXPECT_TRUE(W(u"ab").Equals(W(u"ab")));
    EXPECT_TRUE(W(u"ab").NotEquals(W(u"abc")));
    EXPECT_TRUE(none.EqualsText(nullptr));
    EXPECT_TRUE(empty.EqualsText(u""));
    EXPECT_FALSE(none.EqualsText(u"a"));
    EXPECT_TRUE(a.EqualsText(u"a"));
}

TEST(CWideString, Numbers) {
    EXPECT_EQ(Text(CWideString::FromInt(-2147483647 - 1)), u"-2147483648");
    EXPECT_EQ(Text(CWideString::FromDouble(1.0, -1)), u"1.000000");
    EXPECT_EQ(Text(CWideString::FromDouble(2.5, 0)), u"2");
    EXPECT_EQ(Text(CWideString::FromDouble(3.14159, 2)), u"3.14");
    EXPECT_EQ(CWideString::FromDouble(1e300, 2).GetLength(), uint32_t(CWideString::kMaxFormattedDoubleChars));
    struct {
        const char16_t* text;
        bool number;
    } numbers[] = {{u"+12", true}, {u"-0", true}, {u"7", true}, {u"-", false}, {u"1a", false}, {u"", false}};
    for (auto& n : numbers)
        EXPECT_EQ(W(n.text).IsNumber(), n.number) << testing::PrintToString(std::u16string(n.text));
}

TEST(CWideString, EmailAddresses) {
    struct {
        const char16_t* text;
        bool valid;
    } cases[] = {
        {u"a@b.c", true},
        {u"first.last@mail-host.example.org", true},
        {u"\"quoted @ part\"@b.c", true},
        {u"a@[1.2.3.4]", true},
        {u"a@[::1]", true},
        {u"a@[fe80::1:2.3.4.5]", true},
        {u"a@bc", false},
        {u".a@b.c", false},
        {u"a.@b.c", false},
        {u"a..b@b.c", false},
        {u"a@b..c", false},
        {u"a@.b.c", false},
        {u"a@b.c-", false},
        {u"a@-b.c", false},
        {u"a b@c.d", false},
        {u"\"open@b.c", false},
        {u"a@", false},
        {u"@b.c", false},
        {u"abc", false},
        {u"a@[1.2.3.256]", false},
        {u"a@[1.2.3]", false},
        {u"a@[-1.2.3.4]", false},
        {u"a@[1::2::3]", false},
        {u"a@[1:2:3:4:5:6:7:8:9]", false},
        {u"a@[12345::1]", false},
        {u"a@b_c.d", false},
    };
    for (auto& c : cases)
        EXPECT_EQ(W(c.text).IsEmailAddress(), c.valid) << testing::PrintToString(std::u16string(c.text));
    std::u16string longLocal(65, u'a');
    EXPECT_FALSE(W((longLocal + u"@b.c").c_str()).IsEmailAddress());
    std::u16string longLabel(64, u'a');
    EXPECT_FALSE(W((u"a@" + longLabel + u".c").c_str()).IsEmailAddress());
}

TEST(CWideString, PhoneNumbers) {
    EXPECT_TRUE(W(u"+1 (555) 123-4567 x89").IsPhoneNumber());
    EXPECT_TRUE(W(u"555X1").IsPhoneNumber());
    EXPECT_FALSE(W(u"555 call").IsPhoneNumber());
    EXPECT_FALSE(W(u"").IsPhoneNumber());
}

TEST(CWideString, CapacityRoundingAndLimit) {
    struct {
        int32_t request;
        int result;
        uint32_t capacity;
    } cases[] = {{0, 1, 0},   {1, 1, 8},   {8, 1, 8},         {9, 1, 16},    {48, 1, 48},
                 {49, 1, 56}, {56, 1, 56}, {65528, 1, 65528}, {65529, 0, 0}, {-1, 0, 0}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.request);
        CWideString s;
        EXPECT_EQ(s.Reserve(c.request), c.result);
        if (!c.result) {
            EXPECT_EQ(s.GetHeader(), nullptr) << "a refused request leaves the string unchanged";
            continue;
        }
        ASSERT_NE(s.GetHeader(), nullptr);
        EXPECT_EQ(s.GetHeader()->capacity, c.capacity);
        if (c.capacity == 0) {
            EXPECT_EQ(s.GetHeader(), CStringPool::EmptyWide());
        }
    }
    CWideString big;
    ASSERT_EQ(big.SetLength(65528), 1);
    EXPECT_EQ(big.Append(u"x"), 0) << "no text beyond the largest capacity";
    EXPECT_EQ(big.GetLength(), 65528u);

    // A longer narrow text (a 70,000-character place name) is cut at the capacity, on a character
    // boundary, not left empty: an empty name matches every place.
    const std::string ascii(70000, 'n');
    std::string utf8;
    for (int i = 0; i < 35000; ++i) utf8 += "\xC3\xA9"; // U+00E9
    utf8 += "\xF0\x9F\x98\x80";                     // a pair at the end
    for (const std::string* text : {&ascii, static_cast<const std::string*>(&utf8)}) {
        CWideString wide;
        EXPECT_EQ(wide.AssignNarrow(text->c_str(), int32_t(text->size())), 1);
        EXPECT_GE(wide.GetLength(), 35000u);
        EXPECT_LE(wide.GetLength(), 65528u);
        EXPECT_EQ(wide.GetBuffer()[0], char16_t((*text)[0] == 'n' ? u'n' : u'\u00E9'));
        EXPECT_EQ(wide.GetBuffer()[wide.GetLength()], 0);
    }
    CWideString cut;
    cut.AssignNarrow(ascii.c_str(), -1);
    EXPECT_EQ(cut.GetLength(), 65528u);
}

TEST(CWideString, ReserveNeverLosesTextOfASharedHeader) {
    CWideString s = W(u"0123456789");
    CWideString copy(s);
    ASSERT_EQ(copy.Reserve(3), 1);
    EXPECT_NE(copy.GetHeader(), s.GetHeader());
    EXPECT_EQ(Text(copy), u"0123456789");
}

TEST(CWideString, CopiesShareUntilOneIsEdited) {
    CWideString s = W(u"shared");
    CWideString copy(s);
    EXPECT_EQ(copy.GetHeader(), s.GetHeader());
    EXPECT_EQ(s.GetHeader()->refCount.load(), 2);
    CWideString assigned;
    assigned = copy;
    EXPECT_EQ(s.GetHeader()->refCount.load(), 3);
    CWideString& alias = assigned;
    assigned = alias;
    EXPECT_EQ(s.GetHeader()->refCount.load(), 3) << "self-assignment";
    ASSERT_EQ(copy.Append(u"!"), 1);
    EXPECT_NE(copy.GetHeader(), s.GetHeader());
    EXPECT_EQ(s.GetHeader()->refCount.load(), 2);
    EXPECT_EQ(Text(s), u"shared");
}

TEST(CWideString, The256thHolderGetsItsOwnHeader) {
    CWideString s = W(u"text");
    std::vector<CWideString> holders(254, s);
    EXPECT_EQ(s.GetHeader()->refCount.load(), 255);
    CWideString extra(s);
    EXPECT_NE(extra.GetHeader(), s.GetHeader());
    EXPECT_EQ(Text(extra), u"text");
    EXPECT_EQ(extra.GetHeader()->refCount.load(), 1);
    CWideString assigned;
    assigned = s;
    EXPECT_NE(assigned.GetHeader(), s.GetHeader());
    holders.clear(); // both headers go back when their holders are gone (leaks show under ASan)
    EXPECT_EQ(s.GetHeader()->refCount.load(), 1);
}

TEST(CWideString, EmptyHeaderIsNeverWrittenOrFreed) {
    std::vector<CWideString> many(300);
    for (CWideString& s : many)
        ASSERT_EQ(s.Reserve(0), 1);
    CWideString copy(many[0]);
    EXPECT_EQ(copy.GetHeader(), CStringPool::EmptyWide());
    EXPECT_EQ(copy.Assign(u""), 1);
    EXPECT_EQ(copy.SetLength(0), 1);
    EXPECT_EQ(copy.MakeUpper(), 1);
    many.clear();
    EXPECT_EQ(CStringPool::EmptyWide()->length, 0);
    EXPECT_EQ(CStringPool::EmptyWide()->Text<char16_t>()[0], 0);
    ASSERT_EQ(copy.Append(u"x"), 1);
    EXPECT_NE(copy.GetHeader(), CStringPool::EmptyWide());
}

TEST(CWideString, FlagsFollowTheText) {
    CWideString s = W(u"abc");
    StringHeader* h = const_cast<StringHeader*>(s.GetHeader());
    EXPECT_TRUE(h->HasFlag(StringHeader::kStaleCopy));
    ASSERT_NE(s.GetNarrow(), nullptr);
    EXPECT_FALSE(h->HasFlag(StringHeader::kStaleCopy));
    ASSERT_EQ(s.MakeUpper(), 1);
    EXPECT_TRUE(h->HasFlag(StringHeader::kAllUpper));
    EXPECT_TRUE(h->HasFlag(StringHeader::kStaleCopy));
    ASSERT_EQ(s.SetLength(2), 1);
    EXPECT_TRUE(h->HasFlag(StringHeader::kAllUpper)) << "truncation keeps the case flags";
    ASSERT_EQ(s.SetAt(0, u'q'), 1);
    EXPECT_FALSE(h->HasFlag(StringHeader::kAllUpper));
    ASSERT_EQ(s.MakeUpper(), 1);
    EXPECT_EQ(Text(s), u"QB");
}

TEST(CWideString, NarrowCopyFollowsEveryEdit) {
    CWideString s = W(u"caf\u00e9");
    EXPECT_STREQ(s.GetNarrowText(), "caf\xC3\xA9");
    const CNarrowString* first = s.GetNarrow();
    EXPECT_EQ(s.GetNarrow(), first) << "converted once per change";
    ASSERT_EQ(s.Append(u"!"), 1);
    EXPECT_STREQ(s.GetNarrowText(), "caf\xC3\xA9!");
    // Another holder of the header clearing its stale-copy flag must not revive an outdated copy.
    CWideString t = W(u"one");
    t.GetNarrow();
    ASSERT_EQ(t.Assign(u"two"), 1);
    CWideString other(t);
    other.GetNarrow();
    EXPECT_STREQ(t.GetNarrowText(), "two");
    EXPECT_STREQ(CWideString().GetNarrowText(true), "") << "a string without a header reads as empty text";
}

TEST(CWideString, ConcatenationAndNarrowConstruction) {
    EXPECT_EQ(Text(CWideString::Concat(W(u"ab"), W(u"cd"))), u"abcd");
    EXPECT_EQ(Text(CWideString::ConcatText(u"x", W(u"y"))), u"xy");
    CNarrowString n;
    n.Assign("\xF0\x9F\x98\x80");
    CWideString w(n);
    EXPECT_EQ(Text(w), u"\U0001F600");
    EXPECT_EQ(CWideString().GetBuffer(true)[0], 0);
    CWideString truncated = W(u"abc");
    ASSERT_EQ(truncated.SetLength(0), 1);
    EXPECT_EQ(truncated.GetBuffer(true), nullptr) << "a header holding no text, with emptyAsNull";
    EXPECT_EQ(truncated.GetBuffer()[0], 0);
}

TEST(CWideString, AddStringToOwningAndBorrowingArrays) {
    CWideString s = W(u"entry");
    OwnedPtrArray<CWideString> owning;
    EXPECT_EQ(AddString(owning, s), 1u);
    EXPECT_NE(owning.GetAt(0), &s);
    EXPECT_EQ(owning.GetAt(0)->GetHeader(), s.GetHeader()) << "the copy shares the text";
    OwnedPtrArray<CWideString> borrowing;
    borrowing.SetOwnsElements(false);
    EXPECT_EQ(AddString(borrowing, s), 1u);
    EXPECT_EQ(borrowing.GetAt(0), &s);
}
