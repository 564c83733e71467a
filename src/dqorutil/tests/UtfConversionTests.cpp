// Byte sequences are those of RFC 3629 (UTF-8) and RFC 2781 (UTF-16 surrogate pairs).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dqorutil/UtfConversion.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct ToUtf8Result {
    int32_t code;
    size_t consumed;
    Bytes out;
};

ToUtf8Result ToUtf8(const std::u16string& text, size_t room = 16) {
    Bytes buf(room, 0xEE);
    const char16_t* s = text.data();
    uint8_t* t = buf.data();
    int32_t code = Utf16ToUtf8(&s, text.data() + text.size(), &t, buf.data() + room);
    buf.resize(size_t(t - buf.data()));
    return {code, size_t(s - text.data()), buf};
}

struct ToUtf16Result {
    int32_t code;
    size_t consumed;
    std::u16string out;
};

ToUtf16Result ToUtf16(const Bytes& bytes, size_t room = 16) {
    std::u16string buf(room, u'\xEEEE');
    const uint8_t* s = bytes.data();
    char16_t* t = buf.data();
    int32_t code = Utf8ToUtf16(&s, bytes.data() + bytes.size(), &t, buf.data() + room);
    buf.resize(size_t(t - buf.data()));
    return {code, size_t(s - bytes.data()), buf};
}

} // namespace

TEST(UtfConversion, ValidTextRoundTrips) {
    struct Case {
        std::u16string utf16;
        Bytes utf8;
    } cases[] = {
        {u"A", {0x41}},
        {u"\u00E9", {0xC3, 0xA9}},
        {u"\u20AC", {0xE2, 0x82, 0xAC}},
        {u"\U0001F600", {0xF0, 0x9F, 0x98, 0x80}},
        {u"\uFFFF\U0010FFFF", {0xEF, 0xBF, 0xBF, 0xF4, 0x8F, 0xBF, 0xBF}},
        {u"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.utf8));
        ToUtf8Result a = ToUtf8(c.utf16);
        EXPECT_EQ(a.code, utf::kConversionOk);
        EXPECT_EQ(a.consumed, c.utf16.size());
        EXPECT_EQ(a.out, c.utf8);
        ToUtf16Result b = ToUtf16(c.utf8);
        EXPECT_EQ(b.code, utf::kConversionOk);
        EXPECT_EQ(b.consumed, c.utf8.size());
        EXPECT_EQ(b.out, c.utf16);
    }
}

TEST(UtfConversion, Utf16SurrogateFaultsStopOnTheFaultyUnit) {
    struct Case {
        std::u16string text;
        int32_t code;
        size_t consumed;
    } cases[] = {
        {u"ab\xD83D", utf::kSourceExhausted, 2}, // high surrogate with nothing after it
        {u"a\xDE00z", utf::kSourceIllegal, 1},   // low surrogate alone
        {u"a\xD83Dz", utf::kSourceIllegal, 1},   // high surrogate followed by a plain unit
    };
    for (const Case& c : cases) {
        ToUtf8Result r = ToUtf8(c.text);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.consumed, c.consumed);
        EXPECT_EQ(r.out.size(), c.consumed) << "everything before the fault is written";
    }
}

TEST(UtfConversion, Utf8IllegalAndTruncatedSequences) {
    struct Case {
        const char* what;
        Bytes bytes;
        int32_t code;
    } cases[] = {
        {"overlong NUL", {0x41, 0xC0, 0x80}, utf::kSourceIllegal},
        {"overlong three-byte", {0x41, 0xE0, 0x80, 0x80}, utf::kSourceIllegal},
        {"overlong four-byte", {0x41, 0xF0, 0x8F, 0xBF, 0xBF}, utf::kSourceIllegal},
        {"encoded surrogate", {0x41, 0xED, 0xA0, 0x80}, utf::kSourceIllegal},
        {"above U+10FFFF", {0x41, 0xF4, 0x90, 0x80, 0x80}, utf::kSourceIllegal},
        {"five-byte form", {0x41, 0xF8, 0x88, 0x80, 0x80, 0x80}, utf::kSourceIllegal},
        {"six-byte form", {0x41, 0xFC, 0x84, 0x80, 0x80, 0x80, 0x80}, utf::kSourceIllegal},
        {"lone continuation", {0x41, 0x80}, utf::kSourceIllegal},
        {"bad continuation", {0x41, 0xC3, 0x41}, utf::kSourceIllegal},
        {"cut two-byte", {0x41, 0xC3}, utf::kSourceExhausted},
        {"cut four-byte", {0x41, 0xF0, 0x9F, 0x98}, utf::kSourceExhausted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ToUtf16Result r = ToUtf16(c.bytes);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.consumed, 1u) << "cursor stays on the lead byte";
        EXPECT_EQ(r.out, u"A");
    }
}

TEST(UtfConversion, IsLegalUtf8Boundaries) {
    struct Case {
        Bytes seq;
        bool legal;
    } cases[] = {
        {{0x7F}, true},
        {{0x80}, false},
        {{0xC2, 0x80}, true},
        {{0xC1, 0xBF}, false},
        {{0xE0, 0xA0, 0x80}, true},
        {{0xED, 0x9F, 0xBF}, true},
        {{0xF4, 0x8F, 0xBF, 0xBF}, true},
        {{0xF5, 0x80, 0x80, 0x80}, false},
        {{0xC3, 0xC0}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsLegalUtf8(c.seq.data(), int32_t(c.seq.size())), c.legal) << testing::PrintToString(c.seq);
    const uint8_t five[] = {0xF8, 0x88, 0x80, 0x80, 0x80};
    EXPECT_FALSE(IsLegalUtf8(five, 5));
    EXPECT_FALSE(IsLegalUtf8(five, 0));
}

TEST(UtfConversion, FullUtf8TargetResumesAtTheSameCharacter) {
    const std::u16string text = u"a\u20ACb";
    uint8_t buf[8] = {};
    const char16_t* s = text.data();
    const char16_t* end = text.data() + text.size();
    uint8_t* t = buf;
    // Room for "a" and one more byte: the euro sign needs three.
    ASSERT_EQ(Utf16ToUtf8(&s, end, &t, buf + 2), utf::kTargetExhausted);
    EXPECT_EQ(s - text.data(), 1);
    EXPECT_EQ(t - buf, 1);
    ASSERT_EQ(Utf16ToUtf8(&s, end, &t, buf + sizeof buf), utf::kConversionOk);
    EXPECT_EQ(Bytes(buf, t), (Bytes{0x61, 0xE2, 0x82, 0xAC, 0x62}));
}

TEST(UtfConversion, FullUtf16TargetResumesAtTheSameCharacter) {
    const Bytes bytes = {0x61, 0xF0, 0x9F, 0x98, 0x80};
    char16_t buf[4] = {};
    const uint8_t* s = bytes.data();
    char16_t* t = buf;
    // One unit of room left for a character that needs a surrogate pair.
    ASSERT_EQ(Utf8ToUtf16(&s, bytes.data() + bytes.size(), &t, buf + 2), utf::kTargetExhausted);
    EXPECT_EQ(s - bytes.data(), 1);
    EXPECT_EQ(t - buf, 1);
    ASSERT_EQ(Utf8ToUtf16(&s, bytes.data() + bytes.size(), &t, buf + 4), utf::kConversionOk);
    EXPECT_EQ(std::u16string(buf, t), u"a\U0001F600");
}

TEST(UtfConversion, CountingFormCountsAndWritesNothing) {
    const std::u16string text = u"A\u00E9\u20AC";
    const char16_t* s = text.data();
    uint8_t* t = nullptr;
    int32_t counter = -5;
    EXPECT_EQ(Utf16ToUtf8(&s, text.data() + text.size(), &t, reinterpret_cast<uint8_t*>(&counter)),
              utf::kConversionOk);
    EXPECT_EQ(counter, 6);
    EXPECT_EQ(t, nullptr);
    EXPECT_EQ(s, text.data() + text.size());

    const std::u16string cut = u"ab\xD800";
    s = cut.data();
    EXPECT_EQ(Utf16ToUtf8(&s, cut.data() + cut.size(), &t, reinterpret_cast<uint8_t*>(&counter)),
              utf::kSourceExhausted);
    EXPECT_EQ(counter, 2) << "counts up to the unpaired surrogate";
}
