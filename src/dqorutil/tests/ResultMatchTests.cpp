#include <gtest/gtest.h>

#include "FakeTypeAheadSource.h"
#include "dqorutil/CResultList.h"

TEST(ResultMatchTest, MatchClassLadder) {
    struct Case {
        const char16_t* entry;
        const char16_t* search;
        int32_t expected;
    };
    const Case cases[] = {
        {u"Main Street", u"MA", 0},      // start, any case
        {u"O'Brien Road", u"obrien", 1}, // start once punctuation is gone
        {u"St.-Jean", u"stj", 1},        // likewise
        {u"Old-Town", u"town", 2},       // start of a word
        {u"Rue St Jean", u"st", 2},      // likewise
        {u"Rue St.-Jean", u"stjean", 3}, // a word's start, once punctuation is gone
        {u"Le Mont-d'Or", u"dor", 3},    // likewise
        {u"Dorfstrasse", u"str", 4},     // inside a word
        {u"Bahnhof-str", u"hofstr", 5},  // inside, once punctuation is gone
        {u"Oak Lane", u"elm", 6},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchClassOf(fake::Wide(c.entry), fake::Wide(c.search)), c.expected)
            << fake::Wide(c.entry).GetNarrowText() << " / " << fake::Wide(c.search).GetNarrowText();
}

TEST(ResultMatchTest, RanksOfKinds) {
    EXPECT_LT(ResultRankOf(14), ResultRankOf(0));
    EXPECT_EQ(ResultRankOf(16), 3);
    EXPECT_EQ(PreloadRankOf(16), 15);
    EXPECT_EQ(PreloadRankOf(15), 100);
    EXPECT_EQ(ResultRankOf(-1), 1000);
    EXPECT_EQ(PreloadRankOf(17), 1000);
}
