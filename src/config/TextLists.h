// Lists carried in one text value: "223;71;198" (market codes), "f;TrackWheelUp" (a function binding),
// version names split at "." or "_". Pieces are neither trimmed nor dropped when empty unless a
// function says otherwise.
#pragma once

#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/OwnedPtrArray.h"

// A split never yields more pieces than this; the rest of the text is dropped.
constexpr uint32_t kMaxSplitPieces = 128;
// Characters of one piece that ParseNumberList reads; the rest of a longer piece is ignored.
constexpr uint32_t kMaxNumberPieceChars = 31;

// Appends one new string per piece of text between occurrences of separator (exact, letter case
// counting). The search for the next separator starts one character after the beginning of the last
// one, so the other characters of a longer separator stay at the front of the next piece. An empty
// text gives no piece; nothing is cleared first.
void StringSplit(const CWideString& text, const CWideString& separator, OwnedPtrArray<CWideString>& list);
// The pieces of StringSplit read as decimal integers; an empty or non-numeric piece gives 0.
void StringSplitToInts(const CWideString& text, const CWideString& separator, CDynArray<int32_t>& values);
// Reads at most `most` integers from text, cut in place at runs of the delimiter bytes. A token holding
// a lower-case 'x' is hexadecimal (an optional "0x" allowed), any other decimal. The number written.
int32_t ParseNumberListNarrow(char* text, const char* delimiters, int32_t* values, int32_t most);
// Reads integers from the non-empty pieces between characters of separators, the same way, into at
// most capacity slots: the list comes from settings a user can edit, so its length is not trusted.
// The number written.
int32_t ParseNumberList(const CWideString& text, const CWideString& separators, int32_t* values,
                        int32_t capacity);
// Cuts text in place at every ';' and appends a pointer to each piece, the last one too (empty when
// the text ends in ';'). An empty text adds nothing. The array's count afterwards.
uint32_t SplitAtSemicolons(char* text, CDynArray<char*>& pointers);
