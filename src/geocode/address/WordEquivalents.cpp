// The other spellings of a street name's first and last words, and house numbers written as words.

#include <cstring>
#include <string>

#include "dqorutil/CaseMapping.h"
#include "geocode/address/AddressParser.h"
#include "geocode/address/ParserText.h"
#include "geocode/address/SynonymTables.h"

using parsertext::AnsiFromWide;
using parsertext::IsDigit;
using parsertext::IsLetter;
using parsertext::WideFromAnsi;
using parsertext::WideText;

namespace {

// Callers size their arrays from this, and a row's texts beyond this count are not used.
constexpr int32_t kMaxEquivalents = 2;
// Counts the characters of the word as typed, a full stop included. It limits the alias search
// only, not the rows.
constexpr int32_t kLongestLookedUpWord = 11;
constexpr uint32_t kSearchedTypeEntries = 32767;
constexpr const char16_t* kStrasse = u"strasse";
constexpr uint32_t kStrasseChars = 7;

// One row of spellings: each of its words gives all of its texts, or, in a pairwise row, the word at
// the same place in the list.
struct EquivalentRow {
    // Compared with the upper-cased word byte for byte, so these have to be in capitals. A shared
    // row such as "CTY|CO." gives County for either word; in a pairwise row "2ND", at place 1,
    // gives only Second.
    const char* words; // '|' between words
    const char* texts; // '|' between texts
    // Ends up in the alwaysTry field of the variant made from the row's text.
    uint8_t mark;
    // Skipped for a last word: "ST" opening a name becomes Saint, while a closing "ST" goes on to
    // the later rows and the alias list.
    bool firstWordOnly;
    bool pairwise;
};

// Tried in this order; the first row holding the word decides.
constexpr EquivalentRow kRows[] = {
    {"E", "East|E.", 0, false, false},
    {"S", "South|S.", 0, false, false},
    {"N", "North|N.", 0, false, false},
    {"W", "West|W.", 0, false, false},
    {"E.", "East", 0, false, false},
    {"S.", "South", 0, false, false},
    {"ST", "Saint", 1, true, false},
    {"N.", "North", 0, false, false},
    {"W.", "West", 0, false, false},
    {"RT", "Route", 0, false, false},
    {"FT", "Fort", 1, false, false},
    {"FM", "Farm-to-Market Road", 1, false, false},
    {"PT", "Point|Port", 1, false, false},
    {"MT", "Mount", 1, false, false},
    {"ST.", "Saint", 1, true, false},
    {"RT.|RTE", "Route", 0, true, false},
    {"HWY|HY.", "Highway", 0, true, false},
    {"RO.", "Road", 1, true, false},
    {"MT.", "Mount", 1, true, false},
    {"FT.", "Fort", 1, true, false},
    {"F-M", "Farm-to-Market Road", 1, true, false},
    {"PT.", "Point|Port", 1, true, false},
    {"CTY|CO.", "County", 0, false, false},
    {"1ST|2ND|3RD|4TH|5TH|6TH|7TH|8TH|9TH", "First|Second|Third|Fourth|Fifth|Sixth|Seventh|Eighth|Ninth", 1,
     false, true},
    {"EAST", "E|E.", 0, false, false},
    {"HWY.", "Highway", 0, false, false},
    {"WEST", "W|W.", 0, false, false},
    {"10TH|11TH|12TH", "Tenth|Eleventh|Twelfth", 1, false, true},
    {"SOUTH", "S|S.", 0, false, false},
    {"NORTH", "N|N.", 0, false, false},
    {"SAINT", "ST|ST.", 1, false, false},
    {"FIFTH|FIRST|SIXTH|TENTH|THIRD|NINTH", "5th|1st|6th|10th|3rd|9th", 1, false, true},
    {"MOUNT", "MT|MT.", 1, false, false},
    {"EIGHTH|SECOND|FOURTH", "8th|2nd|4th", 1, false, true},
    {"SEVENTH|TWELFTH", "7th|12th", 1, false, true},
    {"INTERSTATE", "I", 0, false, false},
};

// Piece index of a '|'-separated list; empty past its end.
std::string NarrowPiece(const char* list, int32_t index) {
    // Steps over index separators. For "Point|Port", index 1 gives Port; index 2 finds no further
    // separator, start becomes null and the result is empty, which is how callers notice the end.
    const char* start = list;
    for (int32_t i = 0; i < index && start; ++i) {
        start = std::strchr(start, '|');
        if (start) ++start;
    }
    if (start == nullptr) return {};
    const char* end = std::strchr(start, '|');
    return end ? std::string(start, size_t(end - start)) : std::string(start);
}

// The bytes of a piece against a wide text, as NarrowEqualsText compares a whole text.
bool PieceEqualsText(const char* piece, size_t bytes, const CWideString& text) {
    // Each byte stands for one wide character here, so differing lengths settle it before any
    // character is compared.
    if (text.GetLength() != bytes) return false;
    const char16_t* wide = text.GetBuffer();
    for (size_t i = 0; i < bytes; ++i)
        if (wide[i] != AnsiCodePageToWide(uint8_t(piece[i]))) return false;
    return true;
}

CWideString Piece(const char* list, int32_t index) {
    return WideFromAnsi(NarrowPiece(list, index).c_str());
}

char16_t Fold(char16_t c) {
    return FoldCharForSearch(ToUpperChar(c));
}

// Compares only the first count characters, so a may be longer than b. The test for b's terminator
// comes first and stops the loop from reading past its end.
bool FoldedEqualsOver(const CWideString& a, const char16_t* b, uint32_t count) {
    if (a.GetLength() < count) return false;
    for (uint32_t i = 0; i < count; ++i)
        if (b[i] == 0 || Fold(a.GetBuffer()[i]) != Fold(b[i])) return false;
    return true;
}

bool FoldedEquals(const CWideString& a, const CWideString& b) {
    return a.GetLength() == b.GetLength() && FoldedEqualsOver(a, b.GetBuffer(), b.GetLength());
}

// Capitals only: the caller has already upper-cased the word.
bool IsNoRowInitial(char16_t c) {
    return c == u'S' || c == u'R' || c == u'F' || c == u'P' || c == u'M' || c == u'H';
}

} // namespace

int NarrowEqualsText(const char* text, const CWideString& string) {
    const bool noText = text == nullptr || *text == 0;
    // Null and empty text are the same here: equal to an empty string, different from anything
    // else.
    if (noText || string.IsEmpty()) return noText && string.IsEmpty() ? 1 : 0;
    // Byte by byte through the code page, as the converted text would compare, without making it.
    const char16_t* wide = string.GetBuffer();
    const uint32_t n = string.GetLength();
    uint32_t i = 0;
    // The length test comes before the read, so a longer text stops at the end of the string. Case
    // counts.
    for (; text[i] != 0; ++i)
        if (i >= n || wide[i] != AnsiCodePageToWide(uint8_t(text[i]))) return 0;
    return i == n ? 1 : 0;
}

// Adds variants in which one word of the name is respelled: first the split of an attached "str",
// then the spellings of the first word, then those of the last. The range ends before end. First
// and last word are not respelled together, so two spellings of each give four variants, not
// eight.
void AddressParser::AddEquivalentVariants(int32_t first, int32_t end, int32_t nameStart, int32_t prefix,
                                          int32_t type, int32_t suffix, uint32_t position) {
    CWideString texts[kMaxEquivalents + 1];
    int32_t chosenType = type;
    // A split may also change chosenType, and the variants added after it use that type as well.
    if (SplitStrasse(nameStart, texts, &chosenType))
        AddVariantWithWord(first, end, nameStart, prefix, chosenType, suffix, 0, texts[0], position);
    uint8_t firstMark = 0;
    const int32_t firstCount = FindEquivalents(nameStart, texts, &firstMark, true);
    for (int32_t i = 0; i < firstCount; ++i)
        AddVariantWithWord(first, end, nameStart, prefix, chosenType, suffix, firstMark, texts[i], position);
    // For a name of one word the last word is the first one, which has been dealt with above.
    if (nameStart < end - 1) {
        uint8_t lastMark = 0;
        const int32_t lastCount = FindEquivalents(end - 1, texts, &lastMark, false);
        // The texts of the first word are finished with by now, so the array is used again.
        for (int32_t i = 0; i < lastCount; ++i)
            AddVariantWithWord(first, end, end - 1, prefix, chosenType, suffix,
                               (firstMark || lastMark) ? 1 : 0, texts[i], position);
    }
}

// Swaps the new spelling into the shared token, lets AddVariant build from the tokens, then puts
// the typed text back. The token's list indexes are not touched and still describe the typed word.
void AddressParser::AddVariantWithWord(int32_t first, int32_t end, int32_t wordIndex, int32_t prefix,
                                       int32_t type, int32_t suffix, uint8_t mark, const CWideString& text,
                                       uint32_t position) {
    StreetWord* word = tokens.GetAt(uint32_t(wordIndex));
    if (word == nullptr) return;
    // A copy, not a reference, since the token's text is overwritten on the next line.
    const CNarrowString kept = word->text;
    word->text = AnsiFromWide(text);
    const uint32_t before = variants.Count();
    AddVariant(first, end, prefix, type, suffix, position);
    // AddVariant may add nothing, and the mark would then land on another variant. The new one is
    // expected directly behind position.
    if (variants.Count() > before) variants.GetAt(position + 1)->alwaysTry = mark;
    word->text = kept;
}

// Tries the fixed rows first and the alias list only when no row holds the word. Returns the
// number of texts filled, 0 to 2; the mark stays 0 for a word found through the alias list. "E"
// fills East and "E.", while "10TH" fills just Tenth.
int32_t AddressParser::FindEquivalents(int32_t wordIndex, CWideString* texts, uint8_t* markOut,
                                       bool isFirst) const {
    *markOut = 0;
    const StreetWord* word = tokens.GetAt(uint32_t(wordIndex));
    if (word == nullptr) return 0;
    CWideString w = WideFromAnsi(word->text.GetBuffer());
    w.MakeUpper();
    for (const EquivalentRow& row : kRows) {
        if (row.firstWordOnly && !isFirst) continue;
        // The pieces walked in place (no text made for each), compared as NarrowEqualsText compares.
        const char* piece = row.words;
        for (int32_t i = 0;; ++i) {
            const char* end = std::strchr(piece, '|');
            const size_t bytes = end ? size_t(end - piece) : std::strlen(piece);
            // After the last piece next points at the terminator, so the following turn sees zero
            // bytes and the row is done.
            if (bytes == 0) break;
            const char* next = end ? end + 1 : piece + bytes;
            const bool same = PieceEqualsText(piece, bytes, w);
            piece = next;
            if (!same) continue;
            *markOut = row.mark;
            // The piece's place picks the text: "11TH" is piece 1 of its row, so Eleventh is
            // taken.
            if (row.pairwise) {
                texts[0] = Piece(row.texts, i);
                return 1;
            }
            int32_t count = 0;
            while (count < kMaxEquivalents && !Piece(row.texts, count).IsEmpty()) {
                texts[count] = Piece(row.texts, count);
                ++count;
            }
            return count;
        }
    }
    const uint32_t n = w.GetLength();
    const char16_t lead = n ? w.GetBuffer()[0] : 0;
    if (n <= 1 || int32_t(n) > kLongestLookedUpWord) return 0;
    // Three-character words with these initials or a leading digit end here. "RTE" as a last word
    // skips its first-word row, reaches this test with n = 3 and lead R, and gets no equivalent;
    // "AVE" goes on to the aliases.
    if (n == 3 && (IsNoRowInitial(lead) || IsDigit(lead))) return 0;
    const SynonymTables* words = Tables();
    if (words == nullptr) return 0;
    // Walked from the start because the comparison folds characters, which FindAlias with its
    // exact byte order cannot do. The first match in alias order wins.
    for (uint32_t i = 0; i < words->TypeSynonyms.Count(); ++i) {
        const SynonymPair* pair = words->TypeSynonyms.GetAt(i);
        if (!FoldedEquals(WideFromAnsi(pair->alias.GetBuffer()), w)) continue;
        texts[0] = WideFromAnsi(pair->canonical.GetBuffer());
        return 1;
    }
    return 0;
}

// Splits a word that ends in "str" or "str.": HAUPTSTR. has 9 characters and STR at 5, so 5 + 4 ==
// 9 and the text is HAUPT. HAUPTSTRASSE is left whole because more than a full stop follows its
// STR. Returns 1 for a split even if no matching type is listed.
int32_t AddressParser::SplitStrasse(int32_t wordIndex, CWideString* texts, int32_t* typeOut) const {
    const StreetWord* word = tokens.GetAt(uint32_t(wordIndex));
    if (word == nullptr) return 0;
    CWideString w = WideFromAnsi(word->text.GetBuffer());
    w.MakeUpper();
    const int32_t at = w.ReverseFind(u"STR");
    const int32_t n = int32_t(w.GetLength());
    // A word that is only the abbreviation leaves no name.
    if (at <= 0 || !(at + 3 == n || (at + 4 == n && w.GetBuffer()[at + 3] == u'.'))) return 0;
    // Cut from the upper-cased copy, so the text is in capitals whatever was typed.
    texts[0] = w.Mid(0, at);
    // typeOut is written only on a match; otherwise the caller keeps the type it passed in.
    if (const SynonymTables* words = Tables()) {
        const uint32_t count =
            words->TypeNames.Count() < kSearchedTypeEntries ? words->TypeNames.Count() : kSearchedTypeEntries;
        for (uint32_t i = 0; i < count; ++i) {
            const AffixName* entry = words->TypeNames.GetAt(i);
            const CWideString name = WideFromAnsi(entry->name.GetBuffer());
            if (!entry->attached || name.IsEmpty() || name.GetLength() > kStrasseChars) continue;
            // Accepts an attached type that is a leading part of "strasse", such as STR or
            // STRASSE. The list is in byte order, so the shorter of two such entries comes first
            // and is taken.
            if (!FoldedEqualsOver(name, kStrasse, name.GetLength())) continue;
            *typeOut = int32_t(i);
            break;
        }
    }
    return 1;
}

// Knows a few number words, in either case, so "Five" gives 5. Otherwise the word must consist of
// letters and digits and end in a digit, and its letters are dropped: "N12" gives 12, while "12B"
// is refused.
int AddressParser::HouseNumberFromWord(const CWideString& word, StreetVariant& variant) {
    // Cleared first, so a refused word leaves no number from an earlier call.
    variant.houseNumber.Assign(u"");
    static constexpr struct {
        const char16_t* word;
        const char16_t* number;
    } kNumberWords[] = {{u"one", u"1"},  {u"two", u"2"},  {u"three", u"3"},  {u"four", u"4"},
                        {u"five", u"5"}, {u"ten", u"10"}, {u"twenty", u"20"}};
    for (const auto& k : kNumberWords) {
        if (!FoldedEquals(word, WideText(k.word))) continue;
        variant.houseNumber.Assign(k.number);
        return 1;
    }
    const uint32_t n = word.GetLength();
    if (n == 0 || !IsDigit(word.GetBuffer()[n - 1])) return 0;
    // The whole word is checked before anything is appended; testing and appending in one loop
    // could leave half a number behind on refusal.
    for (uint32_t i = 0; i < n; ++i) {
        const char16_t c = word.GetBuffer()[i];
        if (c > 256 || !(IsLetter(c) || IsDigit(c))) return 0;
    }
    for (uint32_t i = 0; i < n; ++i) {
        const char16_t c = word.GetBuffer()[i];
        if (!IsLetter(c)) variant.houseNumber.Append(&c, 1);
    }
    return variant.houseNumber.IsEmpty() ? 0 : 1;
}
