/*
 * Copies and assigns a KeyTextList, compares both results with the source, then changes and clears
 * the source to show that neither result follows it.
 */
#include "language/KeyTextList.h"

#include <gtest/gtest.h>

#include "dqorutil/WideLiteral.h"

namespace {

using wideliteral::Wide;

TEST(KeyTextList, CopiesHoldTheirOwnItemsOfEachListWithItsOwnLength) {
    KeyTextList list;
    list.value = 7;
    ASSERT_EQ(list.Add(Wide(u"'ka:l"), Wide(u"Karl")), 1);
    ASSERT_EQ(list.Add(Wide(u"'ma:i"), Wide(u"Main")), 1);
    CWideString extra = Wide(u"Extra");
    list.Written().AppendCopy(&extra); // the lists need not be of one length

    KeyTextList copy(list);
    KeyTextList assigned;
    assigned.Add(Wide(u"x"), Wide(u"y"));
    assigned = list;
    for (KeyTextList* c : {&copy, &assigned}) {
        EXPECT_EQ(c->value, 7);
        ASSERT_EQ(c->Phonetic().Count(), 2u);
        ASSERT_EQ(c->Written().Count(), 3u);
        EXPECT_TRUE(c->Written().GetAt(2)->EqualsText(u"Extra"));
        EXPECT_NE(c->Phonetic().GetAt(0), list.Phonetic().GetAt(0)) << "an item of its own";
    }
    // The source is changed in place before it is emptied: a copy that shared its items would now
    // read "changed" where "Karl" is expected.
    list.Written().GetAt(0)->Assign(u"changed");
    list.Clear();
    EXPECT_TRUE(copy.Written().GetAt(0)->EqualsText(u"Karl"));
    EXPECT_TRUE(assigned.Phonetic().GetAt(1)->EqualsText(u"'ma:i"));
}

} // namespace
