// Small searches and comparisons over 8-bit text: the command-line option search, case-insensitive
// search in UTF-8 text, and the compact name comparison and two-letter bucket number of the
// geocoder's name indexes.
#pragma once

#include <cstdint>

// Number of buckets NameBucketIndex answers (0 to kNameBucketCount - 1).
constexpr int32_t kNameBucketCount = 4693;

// True for a null or empty text.
bool IsEmptyText(const char* text);

// The first place in text, among its first tries positions, where word appears ignoring the case of
// ASCII letters; null when none.
const char* FindWordNoCase(const char* text, const char* word, int32_t tries);

// The first place in the UTF-8 text, within limit bytes (below 0: all of it), where pattern appears
// ignoring case; null when none. A null text or pattern, or an empty pattern, answers text.
const char* FindTextNoCase(const char* text, const char* pattern, int32_t limit);

// Compares a (alen bytes) with b (blen bytes): -1, 0 or 1. Plain 8-bit names (utf8 clear) compare on
// their first 11 bytes, upper-cased, blanks skipped; UTF-8 names on their letters and digits. Without
// whole, a b that is a prefix of a compares equal.
int CompareUtf8Aware(const char* a, int32_t alen, const char* b, int32_t blen, bool utf8, bool whole);

// Removes trailing blanks and NULs of a terminated text in place (up to its terminator).
void TrimTrailingSpaces(char* text);
void TrimTrailingSpacesW(char16_t* text);

// The bucket of a name by its first two bytes: upper- and lower-case letters, ASCII and Latin-1,
// share a bucket. 0 for a null name or one shorter than two bytes.
int32_t NameBucketIndex(const char* name);
