// The case and punctuation flags of a translation: after a text is looked up, ApplyTextFlags changes
// the case of its first character and adds the marks the caller asked for, always inside the caller's
// buffer. No state, no lock.
#pragma once

#include <cstdint>

constexpr uint32_t kTextCapitalise = 1;
// Any non-zero set of flags lower-cases the first character unless it holds kTextCapitalise; this is
// the value used for that alone.
constexpr uint32_t kTextLowerFirst = 2;
constexpr uint32_t kTextLeadingSpace = 4;
constexpr uint32_t kTextFullStop = 8;
constexpr uint32_t kTextTrailingSpace = 16;
constexpr uint32_t kTextTwoSpaces = 32;
constexpr uint32_t kTextColon = 64;
constexpr uint32_t kTextLineFeed = 128;
constexpr uint32_t kTextQuestionMark = 256;

// text is a terminated text in a buffer of count characters. In this order: the first character's
// case, a leading space, then ".", ":", " ", two spaces, "?" and a line feed as flagged ("." only
// when the text does not already end with one, " " only when it does not end with a space). A leading
// space in a full buffer pushes the last character out; a mark that does not fit replaces the last
// characters, so the mark itself is always kept whole when the buffer can hold it.
void ApplyTextFlags(char16_t* text, int32_t count, uint32_t flags);
