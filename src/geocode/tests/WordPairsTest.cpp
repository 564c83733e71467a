/*
 * Checks how a search text is turned into variants by swapping its leading word for the long or
 * short form, and then by exchanging its separators. Of flattens a SearchVariants into text and
 * word length pairs, so the first test compares content and order at once. The second test counts
 * the permutations and looks for a few of them.
 */
#include "geocode/WordPairs.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "dqorutil/DQorUtil.h"

namespace {

using Variants = std::vector<std::pair<std::string, int32_t>>;

Variants Of(const SearchVariants& v) {
    Variants out;
    for (uint32_t i = 0; i < v.Count(); ++i)
        out.emplace_back(v.GetAt(i)->text.GetNarrowText(), v.GetAt(i)->wordLength);
    return out;
}

class WordPairsTest : public ::testing::Test {
protected:
    WordPairsTest() { DQorUtil::Instance().AddRef(); }
    WordPairTable m_table;
};

// The number beside each variant is the length of its leading word, 5 for SAINT and 2 for ST. It
// is 0 where no pair applied, as for a lone ST with nothing after it.
TEST_F(WordPairsTest, TheLeadingWordIsExpandedOrContracted) {
    ASSERT_EQ(m_table.Count(), 19u);
    struct {
        const char* text;
        Variants variants;
    } cases[] = {
        {"St Louis", {{"SAINT LOUIS", 5}, {"ST LOUIS", 2}}},
        {"SAINT PAUL", {{"SAINT PAUL", 5}, {"ST PAUL", 2}}},
        {"NORTH MAIN", {{"NORTH MAIN", 0}}}, // directions are never contracted
        {"N MAIN", {{"N MAIN", 1}, {"NORTH MAIN", 5}}},
        {"MOUNTAIN VIEW", {{"MOUNTAIN VIEW", 0}}},
        {"ST", {{"ST", 0}}},
        {"STE. MARIE", {{"SAINTE. MARIE", 6}, {"STE. MARIE", 3}}},
        {"", {{"A", 0}}},
    };
    for (auto& c : cases) {
        SearchVariants v;
        v.Build(m_table, c.text, c.text);
        EXPECT_EQ(Of(v), c.variants) << c.text;
    }
}

TEST_F(WordPairsTest, SeparatorPermutationsOfAtMostThreeSeparators) {
    SearchVariants v;
    v.Build(m_table, "ST. LOUIS", "ST. LOUIS");
    ASSERT_EQ(v.Count(), 2u);
    v.AddSeparatorVariants();
    Variants all = Of(v);
    // Both variants have two separators, the full stop and the blank. Each place can take one of
    // three characters, giving 9 texts, less the one already listed.
    EXPECT_EQ(all.size(), 2u + 8u + 8u) << "3^2 - 1 for each of the two";
    auto has = [&](const std::string& text, int32_t length) {
        return std::find(all.begin(), all.end(), std::make_pair(text, length)) != all.end();
    };
    EXPECT_TRUE(has("ST  LOUIS", 2));
    EXPECT_TRUE(has("ST-.LOUIS", 2));
    EXPECT_TRUE(has("ST--LOUIS", 2));
    SearchVariants blanks;
    blanks.Build(m_table, "            ", "            ");
    blanks.AddSeparatorVariants();
    EXPECT_EQ(blanks.Count(), 1u) << "twelve separators: no permutations";
    // Build replaces the earlier variants, so the object can be reused. Four separators are one
    // over the limit.
    blanks.Build(m_table, "A B C D E", "A B C D E");
    blanks.AddSeparatorVariants();
    EXPECT_EQ(blanks.Count(), 1u);
    blanks.Build(m_table, "A B C", "A B C");
    blanks.AddSeparatorVariants();
    EXPECT_EQ(blanks.Count(), 9u);
}

} // namespace
