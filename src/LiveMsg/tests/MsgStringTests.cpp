#include "LiveMsg/MsgString.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "dqorutil/CNarrowString.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Written(const MsgString& field) {
    Bytes out(field.WireSize() + 8, 0xEE);
    uint8_t* end = MsgString::Write(field, out.data(), out.data() + out.size());
    EXPECT_NE(end, nullptr);
    out.resize(end ? size_t(end - out.data()) : 0);
    return out;
}

std::string Utf8(const MsgString& field) {
    return field.text.IsEmpty() ? "" : field.text.GetNarrowText();
}

TEST(MsgString, SetAndWrite) {
    struct Case {
        const char* text;
        int32_t count;
        Bytes wire;
    };
    const Case cases[] = {
        {nullptr, 0, {0, 0}},
        {"", 0, {0, 0}},
        {"abc", 4, {4, 0, 'a', 'b', 'c', 0}},
        // UTF-8 bytes, not UTF-16 units: u-umlaut takes two.
        {"Z\xC3\xBCrich", 8, {8, 0, 'Z', 0xC3, 0xBC, 'r', 'i', 'c', 'h', 0}},
    };
    for (const Case& c : cases) {
        MsgString field;
        SetTextField(field, c.text);
        EXPECT_EQ(field.count, c.count) << (c.text ? c.text : "null");
        EXPECT_EQ(Written(field), c.wire) << (c.text ? c.text : "null");
    }
}

TEST(MsgString, Read) {
    struct Case {
        Bytes wire;
        const char* text; // null: the read fails
        int32_t count;
        size_t advance;
    };
    const Case cases[] = {
        {{4, 0, 'a', 'b', 'c', 0}, "abc", 4, 6},
        // The last byte is never taken, NUL or not.
        {{3, 0, 'a', 'b', 'c'}, "ab", 3, 5},
        // The text ends at its first NUL.
        {{5, 0, 'a', 0, 'b', 'c', 0}, "a", 5, 7},
        {{0, 0}, "", 0, 2},
        {{1, 0, 0}, "", 1, 3},
        // Counts past the bytes there.
        {{10, 0, 'a', 'b', 'c', 0}, nullptr, 0, 0},
        {{0xFF, 0xFF, 'a'}, nullptr, 0, 0},
        {{4}, nullptr, 0, 0},
        {{}, nullptr, 0, 0},
    };
    for (const Case& c : cases) {
        // A copy of exactly the wire bytes, so a read past them is caught.
        Bytes in(c.wire);
        MsgString field;
        SetTextField(field, "old");
        const uint8_t* end = MsgString::Read(field, in.data(), in.data() + in.size());
        if (c.text == nullptr) {
            EXPECT_EQ(end, nullptr);
            EXPECT_TRUE(field.text.IsEmpty());
            continue;
        }
        ASSERT_NE(end, nullptr);
        EXPECT_EQ(size_t(end - in.data()), c.advance);
        EXPECT_EQ(field.count, c.count);
        EXPECT_EQ(Utf8(field), c.text);
    }
}

TEST(MsgString, NonUtf8TextWrittenAgainCountsItsBytes) {
    // Latin-1 bytes are no UTF-8: read in the code page, they are written back as UTF-8, longer.
    const Bytes wire = {4, 0, 'Z', 0xFC, 'r', 0};
    MsgString field;
    ASSERT_NE(MsgString::Read(field, wire.data(), wire.data() + wire.size()), nullptr);
    EXPECT_EQ(field.count, 4);
    const Bytes again = Written(field);
    ASSERT_EQ(again.size(), 7u);
    EXPECT_EQ(again[0], 5);
    EXPECT_EQ(again[1], 0);
    EXPECT_EQ(std::string(again.begin() + 2, again.end()), std::string("Z\xC3\xBCr\0", 5));
}

TEST(MsgString, WideTextAndLoneSurrogates) {
    MsgString field;
    SetTextFieldW(field, u"Z\u00FCrich");
    EXPECT_EQ(field.count, 8);
    // A lone high and a lone low surrogate each become U+FFFD (three UTF-8 bytes); the pair stays.
    const char16_t text[] = {u'a', 0xD800, u'b', 0xDC00, 0xD83D, 0xDE00, 0};
    SetTextFieldW(field, text);
    const std::string expected = "a\xEF\xBF\xBD"
                                 "b\xEF\xBF\xBD\xF0\x9F\x98\x80";
    EXPECT_EQ(Utf8(field), expected);
    EXPECT_EQ(field.count, int32_t(expected.size() + 1));
    EXPECT_EQ(Written(field).size(), expected.size() + 3);
    SetTextFieldW(field, nullptr);
    EXPECT_EQ(field.count, 0);
    EXPECT_TRUE(field.text.IsEmpty());
}

TEST(MsgString, CopySharesTextAndCount) {
    MsgString a, b;
    SetTextField(a, "abc");
    SetTextField(b, "longer text");
    CopyTextField(b, a);
    EXPECT_EQ(b.count, 4);
    EXPECT_EQ(Utf8(b), "abc");
    EXPECT_EQ(Written(b), Written(a));
}

TEST(MsgString, WriteRefusesWhatDoesNotFit) {
    MsgString field;
    SetTextField(field, "abc");
    uint8_t out[5];
    EXPECT_EQ(MsgString::Write(field, out, out + sizeof out), nullptr);
    EXPECT_EQ(MsgString::Write(field, nullptr, out + sizeof out), nullptr);
    // Three UTF-8 bytes a unit: more than a count can say, and more than the UTF-8 copy can hold.
    std::u16string big(30000, u'\u20AC');
    SetTextFieldW(field, big.c_str());
    Bytes wide(100000);
    EXPECT_EQ(MsgString::Write(field, wide.data(), wide.data() + wide.size()), nullptr);
    big.resize(21000);
    SetTextFieldW(field, big.c_str());
    EXPECT_EQ(field.count, 63001);
    EXPECT_EQ(MsgString::Write(field, wide.data(), wide.data() + wide.size()), wide.data() + 2 + 63001);
}

} // namespace
