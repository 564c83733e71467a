/*
 * Checks ApplyTextFlags, which changes a text in place: first the case of its first letter, then
 * the marks the flags ask for. The count is the whole buffer with its terminator, so a count of 5
 * leaves four characters, and a guard character behind the buffer shows any write past it.
 */
#include "language/TextFlags.h"

#include <gtest/gtest.h>

#include <string>

#include "dqorutil/DQorUtil.h"

namespace {

TEST(TextFlags, CaseComesFirstThenTheMarksInTheirOrderInsideTheBuffer) {
    struct Case {
        const char16_t* text;
        int32_t count;
        uint32_t flags;
        const char16_t* expected;
    };
    constexpr uint32_t kAll = kTextCapitalise | kTextLeadingSpace | kTextFullStop | kTextColon |
                              kTextTrailingSpace | kTextTwoSpaces | kTextQuestionMark | kTextLineFeed;
    // Flags without kTextCapitalise lower the first letter, as "Done." to "done." shows, while
    // flags of 0 change nothing. A full stop or trailing space already there is not added again.
    // In a buffer of 5, "abcd" with capital, leading space and full stop goes from "Abcd" to "
    // Abc" to " Ab.".
    const Case cases[] = {
        {u"cancel", 64, kTextCapitalise, u"Cancel"},
        {u"Cancel", 64, kTextLowerFirst, u"cancel"},
        {u"Cancel", 64, 0, u"Cancel"},
        {u"Done.", 64, kTextFullStop, u"done."},
        {u"Done", 64, kTextCapitalise | kTextFullStop, u"Done."},
        {u"", 64, kTextFullStop, u"."},
        {u"", 64, kTextTrailingSpace, u" "},
        {u"Wait ", 64, kTextTrailingSpace, u"wait "},
        {u"Name", 64, kTextCapitalise | kTextColon, u"Name:"},
        {u"ok", 64, kTextCapitalise | kTextLeadingSpace, u" Ok"},
        {u"Why", 64, kTextCapitalise | kTextQuestionMark | kTextLineFeed, u"Why?\n"},
        {u"go", 64, kAll, u" Go.:   ?\n"},
        {u"ärger", 64, kTextCapitalise, u"Ärger"},
        {u"Öl", 64, kTextLowerFirst, u"öl"},
        // Full buffers: a mark replaces the last characters, a leading space pushes the last one out.
        {u"abcd", 5, kTextCapitalise | kTextFullStop, u"Abc."},
        {u"abcd", 5, kTextCapitalise | kTextLeadingSpace, u" Abc"},
        {u"abcd", 5, kTextCapitalise | kTextTwoSpaces, u"Ab  "},
        {u"abc", 5, kTextCapitalise | kTextTwoSpaces, u"Ab  "},
        {u"abc", 5, kTextCapitalise | kTextFullStop | kTextColon, u"Abc:"},
        {u"abcd", 5, kTextCapitalise | kTextFullStop | kTextLeadingSpace, u" Ab."},
        {u"", 2, kTextTwoSpaces, u" "},
        {u"", 1, kTextFullStop | kTextLeadingSpace, u""},
    };
    DQorUtil::Instance().AddRef(); // case mapping beyond ASCII
    for (const Case& c : cases) {
        char16_t buffer[65] = {};
        // The copy adds no terminator; the zeros the buffer starts with end the text.
        std::u16string(c.text).copy(buffer, 63);
        buffer[c.count] = u'#'; // a guard just past the buffer
        ApplyTextFlags(buffer, c.count, c.flags);
        EXPECT_EQ(std::u16string(buffer), c.expected) << "flags " << c.flags << " count " << c.count;
        EXPECT_EQ(buffer[c.count], u'#') << "written past the buffer";
    }
    DQorUtil::Instance().Release();
}

TEST(TextFlags, AnUnterminatedTextIsReadOnlyWithinItsBuffer) {
    // There is no terminator among the five characters: the e gives its place to one, and the full
    // stop then replaces the d.
    char16_t buffer[6] = {u'a', u'b', u'c', u'd', u'e', u'#'};
    ApplyTextFlags(buffer, 5, kTextCapitalise | kTextFullStop);
    EXPECT_EQ(std::u16string(buffer), u"Abc.");
    EXPECT_EQ(buffer[5], u'#');
}

} // namespace
