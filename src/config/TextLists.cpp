/*
 * Cuts text values into pieces and reads numbers from them. The wide versions leave their input
 * alone, while ParseNumberListNarrow and SplitAtSemicolons write terminators into it. They also
 * differ on empty pieces: for "1;;2" StringSplitToInts gives 1, 0, 2, and both ParseNumberList
 * versions give 1, 2.
 */
#include "config/TextLists.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dqorutil/WideStringArray.h"

namespace {

constexpr int kDecimal = 10;
constexpr int kHexadecimal = 16;
// The temporary list of StringSplitToInts grows in steps of this many pieces.
constexpr uint32_t kPieceGrowBy = 8;

// The integer of a number piece: hexadecimal when it holds a lower-case 'x', else decimal, stopping at
// the first character that is no digit.
int32_t ReadNumber(const char* text) {
    int base = std::strchr(text, 'x') ? kHexadecimal : kDecimal;
    return int32_t(std::strtol(text, nullptr, base));
}

} // namespace

// "a;;b" gives "a", "" and "b". An empty separator gives the whole text as one piece. A failed
// append ends the split early, with the pieces so far left in the list.
void StringSplit(const CWideString& text, const CWideString& separator, OwnedPtrArray<CWideString>& list) {
    int32_t length = int32_t(text.GetLength());
    if (length == 0) return;
    int32_t start = 0;
    for (uint32_t pieces = 0; pieces < kMaxSplitPieces; ++pieces) {
        int32_t at = separator.IsEmpty() ? -1 : text.Find(separator.GetBuffer(), start, false);
        CWideString piece = text.Mid(start, at < 0 ? length - start : at - start);
        if (AddString(list, piece) == 0) return;
        if (at < 0) return;
        // Moves on by one character whatever the length of the separator: "1ab2" split at "ab"
        // gives "1" and "b2".
        start = at + 1;
    }
}

void StringSplitToInts(const CWideString& text, const CWideString& separator, CDynArray<int32_t>& values) {
    OwnedPtrArray<CWideString> pieces(kPieceGrowBy);
    StringSplit(text, separator, pieces);
    for (uint32_t i = 0; i < pieces.Count(); ++i) {
        const CWideString* piece = pieces.GetAt(i);
        // Always decimal, unlike the two parsers below: "0x10" stops at the 'x' and gives 0.
        int32_t value = piece ? int32_t(std::strtol(piece->GetNarrowText(), nullptr, kDecimal)) : 0;
        values.Append(value);
    }
}

int32_t ParseNumberListNarrow(char* text, const char* delimiters, int32_t* values, int32_t most) {
    if (text == nullptr || delimiters == nullptr || values == nullptr) return 0;
    int32_t count = 0;
    char* rest = nullptr;
    // The next token is cut before the count is tested, so text can be changed beyond the last
    // number stored.
    for (char* token = strtok_r(text, delimiters, &rest); token && count < most;
         token = strtok_r(nullptr, delimiters, &rest)) {
        if (std::strchr(token, 'x')) {
            // Read as unsigned so that the top bit survives where long has 32 bits: 0xFFFFFFFF
            // becomes -1, where strtol would stop at the largest positive value. The starting 0 is
            // what a token without a readable number stores.
            unsigned long value = 0;
            std::sscanf(token, "%lx", &value);
            values[count++] = int32_t(value);
        } else {
            values[count++] = ReadNumber(token);
        }
    }
    return count;
}

// With separators ";" and a capacity of 2, "223;71;198" stores 223 and 71 and returns 2. Each
// character of separators cuts on its own; when there are none, the whole text is one piece.
int32_t ParseNumberList(const CWideString& text, const CWideString& separators, int32_t* values,
                        int32_t capacity) {
    if (values == nullptr) return 0;
    const char16_t* units = text.GetBuffer();
    const char16_t* set = separators.GetBuffer();
    int32_t length = int32_t(text.GetLength());
    int32_t count = 0;
    int32_t i = 0;
    while (i < length && count < capacity) {
        int32_t start = i;
        while (i < length &&
               std::char_traits<char16_t>::find(set, separators.GetLength(), units[i]) == nullptr)
            ++i;
        if (i > start) {
            // Numbers are ASCII: any other unit ends the conversion as it would end the number.
            char piece[kMaxNumberPieceChars + 1];
            int32_t n = 0;
            for (; n < i - start && n < int32_t(kMaxNumberPieceChars); ++n) {
                char16_t c = units[start + n];
                piece[n] = c < 0x80 ? char(c) : '?';
            }
            piece[n] = 0;
            values[count++] = ReadNumber(piece);
        }
        // Steps over the separator that ended the piece; an empty piece got no slot above.
        ++i;
    }
    return count;
}

// The pointers lead into text itself, so it must outlive them and stay unchanged: "f;TrackWheelUp"
// becomes "f" and "TrackWheelUp" in the same buffer. The count returned includes pointers that
// were in the array before.
uint32_t SplitAtSemicolons(char* text, CDynArray<char*>& pointers) {
    if (text == nullptr || text[0] == 0) return pointers.Count();
    char* piece = text;
    for (char* semicolon = std::strchr(piece, ';'); semicolon; semicolon = std::strchr(piece, ';')) {
        *semicolon = 0;
        pointers.Append(piece);
        piece = semicolon + 1;
    }
    pointers.Append(piece);
    return pointers.Count();
}
