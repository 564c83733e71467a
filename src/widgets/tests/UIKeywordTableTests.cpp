/*
 * Walks the shared keyword table by index and by name, then releases it to see that the next
 * lookup builds it again.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "widgets/UIKeywordTable.h"

namespace {

TEST(UIKeywordTableTest, HoldsTwoHundredFiftyDistinctEntriesWithTheEmptyOne) {
    // A repeated entry would fall together with its twin in the set and make the count smaller
    // than 250.
    std::set<std::u16string> seen;
    for (uint32_t i = 0; i < UIKeywordTable::kEntryCount; ++i) {
        const CWideString& entry = UIKeyword(UIKw(i));
        seen.insert(std::u16string(entry.GetBuffer(), entry.GetLength()));
    }
    EXPECT_EQ(seen.size(), 250u);
    EXPECT_TRUE(UIKeyword(UIKw::kEmptyText).IsEmpty());
    EXPECT_TRUE(UIKeyword(UIKw::kSpace).EqualsText(u" "));
    EXPECT_TRUE(UIKeyword(UIKw::kWizardSpace).EqualsText(u"Wizard "));
    EXPECT_TRUE(UIKeyword(UIKw::kGuimainPrefix).EqualsText(u"guimain\\"));
    EXPECT_TRUE(UIKeyword(UIKw::kDefaultStyle).EqualsText(u"Default"));
    EXPECT_FALSE(UIKeyword(UIKw::kLabel).EqualsText(u"Label")) << "type names match exactly";
}

TEST(UIKeywordTableTest, ReleasedTablesAreBuiltAgainOnTheNextUse) {
    // Taken as a copy, not a reference, because the table's own strings are gone after Release().
    const CWideString text = UIKeyword(UIKw::kUtilCloseDlg);
    UIKeywordTable::Release();
    EXPECT_FALSE(UIKeywordTable::Exists());
    // This lookup alone rebuilds the table; no call to create it comes first.
    EXPECT_TRUE(UIKeyword(UIKw::kUtilCloseDlg).Equals(text));
    EXPECT_TRUE(UIKeywordTable::Exists());
}

} // namespace
