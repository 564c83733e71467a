// The comparisons and text helpers the program calls without holding the text converter. Each one
// takes the converter from the utility module and answers 0 (leaving its buffer untouched) while
// there is none. Lengths in bytes (UTF-8) or units (UTF-16); below 0 means up to the terminator.
// Results of the counted forms are -1, 0 or 1; the others carry the order in their sign.
#pragma once

#include <cstdint>

#include "dqorutil/CWideString.h"
#include "dqorutil/CaseMapping.h"

// Case-insensitive, all characters.
int CompareUtf8NoCase(const char* a, const char* b);
// Case-insensitive over n characters.
int CompareNoCaseN(const char* a, const char* b, int32_t n);
// Case- and accent-insensitive over n characters.
int CompareUtf8Folded(const char* a, const char* b, int32_t n);
// Case- and accent-insensitive over the characters both texts have; when those agree, the text with
// fewer characters sorts first.
int CompareUtf8Counted(const char* a, int32_t aBytes, const char* b, int32_t bBytes);
// CompareUtf8Counted of the text's first n characters (n below 0: all of them) against the other
// text. With strip set, the text first loses its punctuation (at most 127 bytes remain).
int CompareUtf8Prefix(const char* text, int32_t bytes, const char* other, int32_t otherBytes, int32_t n,
                      bool strip);

// Case- and accent-insensitive over the first n units (at most 255).
int CompareWideFoldedN(const char16_t* a, const char16_t* b, int32_t n);
int CompareWideFoldedCounted(const char16_t* a, int32_t aLength, const char16_t* b, int32_t bLength);
// As CompareWideFoldedCounted, after reducing each flagged text to its letters and digits (at most 127).
int CompareAlnumFolded(const char16_t* a, int32_t aLength, const char16_t* b, int32_t bLength,
                       bool filterFirst, bool filterSecond);

// Case mapping in place of at most maxChars characters (below 0: all) within byteSize bytes.
void Utf8MakeUpper(char* text, int32_t byteSize, int32_t maxChars);
void Utf8MakeLower(char* text, int32_t byteSize, int32_t maxChars);
// The accent-folded copy; the bytes written.
int32_t FoldUtf8Text(char* out, int32_t outSize, const char* text, int32_t bytes);

// Copies the text without its ASCII punctuation, spaces and invalid bytes; characters beyond ASCII
// stay whole. Always terminated within outSize; the bytes written.
int32_t Utf8StripPunctuation(char* out, int32_t outSize, const char* text, int32_t bytes);
// Copies at most max letters and digits, then a terminator (out holds max + 1 units); the count.
int32_t FilterAlnum(char16_t* out, int32_t max, const char16_t* text, int32_t length);
// The letters and digits of the string, at most 255.
CWideString AlnumOnlyCopy(const CWideString& text);
