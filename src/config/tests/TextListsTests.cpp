/*
 * Checks how texts are cut at separators and turned into numbers: what becomes of empty pieces and
 * of pieces that are no number, and where the piece limit, the caller's array or the piece length
 * ends the work. Some arrays start at -1 so that a write beyond the expected count shows.
 */
#include "config/TextLists.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

CWideString Wide(const char* text) {
    CWideString s;
    s.AssignNarrow(text);
    return s;
}

std::vector<std::string> Split(const char* text, const char* separator) {
    OwnedPtrArray<CWideString> list;
    StringSplit(Wide(text), Wide(separator), list);
    std::vector<std::string> pieces;
    for (uint32_t i = 0; i < list.Count(); ++i)
        pieces.push_back(list.GetAt(i)->GetNarrowText());
    return pieces;
}

// After a hit the search goes on one character further, not one separator further: in "aXYb" the
// "XY" is found at 1 and the next piece starts at 2, giving "Yb". Case counts, so "A" is no hit
// for "a". A separator at the end adds an empty piece, but an empty text gives no piece.
TEST(TextListsTest, SplitKeepsEmptyPiecesAndSearchesOnOneCharacterOn) {
    struct Case {
        const char* text;
        const char* separator;
        std::vector<std::string> pieces;
    };
    const Case cases[] = {
        {"223;71;198", ";", {"223", "71", "198"}},
        {"", ";", {}},
        {"whole", ";", {"whole"}},
        {"a;b;", ";", {"a", "b", ""}},
        {";a", ";", {"", "a"}},
        {"aXYb", "XY", {"a", "Yb"}},
        {"A;a", "a", {"A;", ""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Split(c.text, c.separator), c.pieces) << c.text;
}

TEST(TextListsTest, SplitStopsAfter128Pieces) {
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += std::to_string(i) + ";";
    // The text would give 201 pieces, the last one empty. The rest after piece "127" is dropped,
    // not joined to it.
    std::vector<std::string> pieces = Split(text.c_str(), ";");
    ASSERT_EQ(pieces.size(), kMaxSplitPieces);
    EXPECT_EQ(pieces.back(), "127");
}

TEST(TextListsTest, NumberListsFromTexts) {
    CDynArray<int32_t> ints;
    // An empty piece and "x" both keep their place as 0, whereas ParseNumberListNarrow below skips
    // the empty piece and returns 3 for four pieces.
    StringSplitToInts(Wide("5;;7;x"), Wide(";"), ints);
    ASSERT_EQ(ints.Count(), 4u);
    EXPECT_EQ(ints.Data()[0], 5);
    EXPECT_EQ(ints.Data()[1], 0);
    EXPECT_EQ(ints.Data()[2], 7);
    EXPECT_EQ(ints.Data()[3], 0);

    char narrow[] = "0x1F,,10, 12";
    int32_t values[4] = {};
    EXPECT_EQ(ParseNumberListNarrow(narrow, ",", values, 4), 3);
    EXPECT_EQ(values[0], 31);
    EXPECT_EQ(values[1], 10);
    EXPECT_EQ(values[2], 12);
    char again[] = "0x1F,10";
    int32_t one[2] = {0, -1};
    EXPECT_EQ(ParseNumberListNarrow(again, ",", one, 1), 1);
    EXPECT_EQ(one[0], 31);
    EXPECT_EQ(one[1], -1);
}

TEST(TextListsTest, ParseNumberListStopsAtTheCallersCapacity) {
    int32_t values[4] = {-1, -1, -1, -1};
    EXPECT_EQ(ParseNumberList(Wide("1,,0x10"), Wide(","), values, 3), 2);
    EXPECT_EQ(values[0], 1);
    EXPECT_EQ(values[1], 16);

    // A list edited to be longer than the array must not write past it.
    int32_t slots[3] = {-1, -1, -1};
    // The separator acts as a set of characters here: taken as one string, "; " does not occur in
    // this text, and 8 would not come out as a number of its own.
    EXPECT_EQ(ParseNumberList(Wide("7;8 9;10"), Wide("; "), slots, 2), 2);
    EXPECT_EQ(slots[0], 7);
    EXPECT_EQ(slots[1], 8);
    EXPECT_EQ(slots[2], -1);
    EXPECT_EQ(ParseNumberList(Wide("7"), Wide(","), slots, 0), 0);

    // Only the first 31 characters of a piece are read.
    std::string longPiece = std::string(30, '0') + "12";
    // The 30 zeros and the "1" fill the 31 characters, so the "2" is lost.
    EXPECT_EQ(ParseNumberList(Wide(longPiece.c_str()), Wide(","), slots, 1), 1);
    EXPECT_EQ(slots[0], 1);
}

TEST(TextListsTest, SplitAtSemicolonsCutsInPlace) {
    char text[] = "a;b;";
    CDynArray<char*> pointers;
    EXPECT_EQ(SplitAtSemicolons(text, pointers), 3u);
    EXPECT_STREQ(pointers.Data()[0], "a");
    EXPECT_STREQ(pointers.Data()[1], "b");
    EXPECT_STREQ(pointers.Data()[2], "");
    char empty[] = "";
    // An empty text adds nothing, and the list is not cleared: the 3 counts the pointers left from
    // the call before.
    EXPECT_EQ(SplitAtSemicolons(empty, pointers), 3u);
}

} // namespace
