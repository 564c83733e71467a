/*
 * Feeds byte strings built in memory to LanguageFileReader and compares the key and text pairs it
 * reports with the expected ones. The fixture's Read makes a reader for one prefix, lets a
 * Recorder collect the entries in the order they arrive, and hands them back with the result code
 * when it is asked for. The text converter comes from DQorUtil, so the fixture holds a reference
 * to it during each test.
 */
#include "language/LanguageFile.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "LanguageFixture.h"
#include "dqorutil/DQorUtil.h"

namespace {

using languagetest::Utf16File;
using Entries = std::vector<std::pair<std::string, std::u16string>>;

class Recorder final : public LanguageTextSink {
public:
    // Lengths leave out the terminating zero, but the reader must still put one at that position
    // in both buffers. The strings are copied by length, so an entry outlives the call.
    void OnEntry(const char* key, int32_t keyBytes, const char16_t* text, int32_t textUnits) override {
        EXPECT_EQ(key[keyBytes], 0);
        EXPECT_EQ(text[textUnits], 0);
        entries.emplace_back(std::string(key, size_t(keyBytes)), std::u16string(text, size_t(textUnits)));
    }
    Entries entries;
};

class LanguageFileTest : public ::testing::Test {
protected:
    void SetUp() override { DQorUtil::Instance().AddRef(); }
    void TearDown() override { DQorUtil::Instance().Release(); }

    Entries Read(const std::string& bytes, int32_t* result = nullptr, const char16_t* prefix = u"Ger=") {
        LanguageFileReader reader(GetTextConverter(), prefix);
        Recorder recorder;
        int32_t r = reader.Read(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), recorder);
        if (result) *result = r;
        return recorder.entries;
    }
    Entries Read(const std::u16string& text) { return Read(Utf16File(text)); }
};

TEST_F(LanguageFileTest, EntriesComeFromTheKeyLineAndTheFirstLineOfTheLanguage) {
    struct Case {
        std::u16string text;
        Entries expected;
    };
    // A line feed or a zero ends a line, and a carriage return drops what follows it up to there.
    // The case with the zero gives its length, 11, because the literal would otherwise stop at
    // "A". A key pairs with the first matching text after it: a second text is ignored, a second
    // key replaces a waiting one, and a text before the first key is dropped. "German=B" gives
    // nothing because the prefix includes the equals sign.
    const Case cases[] = {
        {u"Key=Cancel\nUS=Cancel\nGer=Abbrechen\nFre=Annuler\n", {{"Cancel", u"Abbrechen"}}},
        {u"Key=A\r\nGer=B\r\n", {{"A", u"B"}}},
        {u"Key=A\nGer=B\rignored\n", {{"A", u"B"}}},
        {std::u16string(u"Key=A\0Ger=B", 11), {{"A", u"B"}}},
        {u"kEY=A\ngER=B", {{"A", u"B"}}},
        {u"KÉY=A\nGér=B", {{"A", u"B"}}},
        {u"//Key=X\nKey=A\n//Ger=comment\nG\n\nGer=B", {{"A", u"B"}}},
        {u"Key=A\nGer=B\nGer=C\n", {{"A", u"B"}}},
        {u"Key=A\nKey=B\nGer=C\n", {{"B", u"C"}}},
        {u"Ger=X\nKey=A\nUS=Y\nGer=Z", {{"A", u"Z"}}},
        {u"Key=A  \nGer=  B   \n", {{"A  ", u"  B   "}}},
        {u"Key=A\nGer=\n", {{"A", u""}}},
        {u"Key=Straße\nGer=Straße",
         {{"Stra\xC3\x9F"
           "e",
           u"Straße"}}},
        {u"Key=A\nGerman=B\n", {}},
        {u"Key=A\n", {}},
        {u"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Read(c.text), c.expected) << std::string(c.text.begin(), c.text.end());
}

TEST_F(LanguageFileTest, ALongLineIsCutAndItsRestReadAsTheNextLine) {
    // The four characters taken off are the room for "Ger=" or "Key=", so prefix and text together
    // make exactly kMaxLineChars.
    const std::u16string full(LanguageFileReader::kMaxLineChars - 4, u'x');
    // Exactly the longest line, then its line feed: nothing is lost.
    EXPECT_EQ(Read(u"Key=A\nGer=" + full + u"\nKey=B\nGer=b"), (Entries{{"A", full}, {"B", u"b"}}));
    // One character more: the 1024th is dropped and what follows is a line of its own.
    EXPECT_EQ(Read(u"Key=A\nGer=" + full + u"D" + u"Key=Z\nGer=z"), (Entries{{"A", full}, {"Z", u"z"}}));
    // The same for a key; the text of the cut line's rest is another line.
    const std::u16string longKey(LanguageFileReader::kMaxLineChars - 4, u'k');
    // The "!" is the character dropped at the cut, so "Ger=" begins the next line and its text
    // still finds the waiting key.
    EXPECT_EQ(Read(u"Key=" + longKey + u"!Ger=after the cut"),
              (Entries{{std::string(longKey.begin(), longKey.end()), u"after the cut"}}));
    // A carriage return early in a long line still ends its text; the cut applies to the raw line.
    EXPECT_EQ(Read(u"Key=A\nGer=t\r" + std::u16string(LanguageFileReader::kMaxLineChars, u'y') + u"\n"),
              (Entries{{"A", u"t"}}));
}

TEST_F(LanguageFileTest, WithoutTheByteOrderMarkNothingIsRead) {
    int32_t result = -1;
    EXPECT_TRUE(Read(Utf16File(u"Key=A\nGer=B", false), &result).empty());
    EXPECT_EQ(result, kLanguageTextNoMark);
    // The length is given because the string holds zero bytes: two for the mark and two for each
    // of five characters make 12.
    EXPECT_TRUE(Read(std::string("\xFE\xFF\0K\0e\0y\0=\0A", 12), &result).empty()) << "big-endian";
    EXPECT_EQ(result, kLanguageTextNoMark);
    EXPECT_TRUE(Read(std::string("\xFF"), &result).empty());
    EXPECT_EQ(result, kLanguageTextNoMark);
    EXPECT_TRUE(Read(std::string(), &result).empty());
    EXPECT_EQ(result, kLanguageTextNoMark);
    EXPECT_TRUE(Read(std::string("\xFF\xFE"), &result).empty());
    EXPECT_EQ(result, kLanguageTextRead) << "a file with the mark alone holds no entry";
    // An odd last byte is half a character and is not read.
    EXPECT_EQ(Read(Utf16File(u"Key=A\nGer=B") + "C", &result), (Entries{{"A", u"B"}}));
}

TEST_F(LanguageFileTest, UnpairedSurrogatesStayInTextsButStartNoEntry) {
    const std::u16string lone(1, char16_t(0xD800));
    EXPECT_EQ(Read(u"Key=A\nGer=a" + lone), (Entries{{"A", u"a" + lone}}));
    // Keys are reported in UTF-8, which has no valid form for a lone surrogate. This key is
    // therefore dropped, and "Ger=x" has no key to belong to.
    EXPECT_EQ(Read(u"Key=b" + lone + u"\nGer=x\nKey=C\nGer=c"), (Entries{{"C", u"c"}}));
    // A pair is a character like any other.
    EXPECT_EQ(Read(u"Key=\U0001F697\nGer=\U0001F697"), (Entries{{"\xF0\x9F\x9A\x97", u"\U0001F697"}}));
}

TEST_F(LanguageFileTest, OnlyTheGivenPrefixGivesTexts) {
    const std::u16string text = u"Key=Cancel\nUS=Cancel\nhun=Mégse\nTST=Test\n";
    EXPECT_EQ(Read(Utf16File(text), nullptr, u"hun="), (Entries{{"Cancel", u"Mégse"}}));
    EXPECT_EQ(Read(Utf16File(text), nullptr, u"tst="), (Entries{{"Cancel", u"Test"}}));
    // An empty prefix would match the start of any line, so the reader must give no entries for
    // it.
    EXPECT_TRUE(Read(Utf16File(text), nullptr, u"").empty());
}

} // namespace
