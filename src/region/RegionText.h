// Text helpers shared by the region tables and their flat functions: the comparisons the look-ups use
// and bounded copies into the callers' buffers. Without the utility module's text converter the
// comparisons fall back to ASCII letter case, never to "equal".
#pragma once

#include <cstddef>
#include <cstdint>

namespace region::text {

// Equal after case mapping and accent folding (UTF-16 texts).
bool FoldedEquals(const char16_t* a, const char16_t* b);
// Equal ignoring letter case (8-bit texts).
bool NoCaseEquals(const char* a, const char* b);

bool IsEmpty(const char16_t* text);
bool IsEmpty(const char* text);

// Clears out (size units), copies at most size - 1 units of the text, never ending inside a surrogate
// pair, and terminates. Answers the units copied; 0 for a null out or a size below 1.
int32_t CopyOut(char16_t* out, int32_t size, const char16_t* text);
// The UTF-8 form of the text into out (size bytes), cut at a character and always terminated;
// the bytes written.
int32_t CopyOutNarrow(char* out, int32_t size, const char16_t* text);
// The first maxChars bytes of an 8-bit text into out (size bytes), terminated.
void CopyPrefix(char* out, size_t size, const char* text, size_t maxChars);

} // namespace region::text
