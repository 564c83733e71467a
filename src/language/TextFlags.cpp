/*
 * Applies case and punctuation flags to a text in place, treating the buffer as characters, length
 * and capacity. ApplyTextFlags first finds the length and forces a terminator, then runs the
 * helpers in a fixed order on the same Text, so a later mark can overwrite an earlier one when the
 * buffer is full.
 */
#include "language/TextFlags.h"

#include "dqorutil/CaseMapping.h"

namespace {

struct Text {
    char16_t* chars;
    int32_t length;
    int32_t capacity; // characters without the terminator
};

bool EndsWith(const Text& text, char16_t c) {
    return text.length > 0 && text.chars[text.length - 1] == c;
}

void ChangeFirstCase(Text& text, bool upper) {
    if (text.length == 0) return;
    text.chars[0] = upper ? ToUpperChar(text.chars[0]) : ToLowerChar(text.chars[0]);
}

// In a full buffer the last character is given up before the shift, so "abc" with capacity 3
// becomes " ab". The copy runs from the end backwards because source and target overlap.
void InsertLeadingSpace(Text& text) {
    if (text.capacity == 0) return;
    int32_t kept = text.length < text.capacity ? text.length : text.capacity - 1;
    for (int32_t i = kept; i > 0; --i)
        text.chars[i] = text.chars[i - 1];
    text.chars[0] = u' ';
    text.length = kept + 1;
    text.chars[text.length] = 0;
}

// A mark that does not fit is laid over the end of the text: "." on "abcd" with capacity 4 gives
// fits 1, at 3 and the result "abc.". With capacity 0 only the terminator is written.
void AppendMark(Text& text, const char16_t* mark, int32_t markLength) {
    int32_t fits = markLength < text.capacity ? markLength : text.capacity;
    int32_t at = text.length + markLength <= text.capacity ? text.length : text.capacity - fits;
    for (int32_t i = 0; i < fits; ++i)
        text.chars[at + i] = mark[i];
    text.length = at + fits;
    text.chars[text.length] = 0;
}

} // namespace

void ApplyTextFlags(char16_t* chars, int32_t count, uint32_t flags) {
    if (chars == nullptr || count <= 0 || flags == 0) return;
    Text text{chars, 0, count - 1};
    while (text.length < text.capacity && chars[text.length] != 0)
        ++text.length;
    chars[text.length] = 0;

    ChangeFirstCase(text, (flags & kTextCapitalise) != 0);
    if (flags & kTextLeadingSpace) InsertLeadingSpace(text);
    if ((flags & kTextFullStop) && !EndsWith(text, u'.')) AppendMark(text, u".", 1);
    if (flags & kTextColon) AppendMark(text, u":", 1);
    if ((flags & kTextTrailingSpace) && !EndsWith(text, u' ')) AppendMark(text, u" ", 1);
    if (flags & kTextTwoSpaces) AppendMark(text, u"  ", 2);
    if (flags & kTextQuestionMark) AppendMark(text, u"?", 1);
    if (flags & kTextLineFeed) AppendMark(text, u"\n", 1);
}
