// Strict conversion between UTF-16 and UTF-8 on caller-supplied buffers. Both converters move in/out
// cursors, so a caller can stop at a full buffer and resume at the same character later. Neither
// writes a terminating zero.
#pragma once

#include <cstdint>

namespace utf {
constexpr int32_t kConversionOk = 0;    // the whole source was converted
constexpr int32_t kSourceExhausted = 1; // the source ends in the middle of a character
constexpr int32_t kTargetExhausted = 2; // the target has no room for the next character
constexpr int32_t kSourceIllegal = 3;   // the source holds an illegal sequence
} // namespace utf

// On return both cursors point just past the last character converted, whatever the result.
// Counting form: with *target null, targetEnd is the address of an int32_t counter that receives the
// number of UTF-8 bytes the text needs; nothing else is written.
int32_t Utf16ToUtf8(const char16_t** source, const char16_t* sourceEnd, uint8_t** target, uint8_t* targetEnd);

int32_t Utf8ToUtf16(const uint8_t** source, const uint8_t* sourceEnd, char16_t** target, char16_t* targetEnd);

// One sequence of 1 to 4 bytes; overlong forms, encoded surrogates, values above U+10FFFF and the
// five- and six-byte forms are refused.
bool IsLegalUtf8(const uint8_t* sequence, int32_t length);

// Number of bytes that follow a lead byte, from the lead byte alone (0 to 5).
int32_t Utf8TrailingBytes(uint8_t lead);
