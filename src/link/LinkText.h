// Small bounded text helpers the name and exit-text code share: copies and appends that never run past
// their buffer and never cut a UTF-8 character in two, first-letter case changes through the text
// converter, and 8-bit translations. No state; any thread.
#pragma once

#include <cstdint>

class Language;

namespace linktext {

// Bytes of text[0..n) that end on a character boundary.
int32_t Utf8Cut(const char* text, int32_t n);
// Appends up to n bytes of text (n < 0: all) to the terminated out of capacity bytes; the new length.
int32_t Append(char* out, int32_t capacity, const char* text, int32_t n = -1);
// Upper- or lower-cases the first character of text in its buffer of capacity bytes.
void ChangeFirstCase(char* text, int32_t capacity, bool upper);
// The translation of key (the key itself without a language object) with the text flags, as UTF-8.
void Translate(Language* language, const char* key, uint32_t flags, char* out, int32_t capacity);
void TranslateWide(Language* language, const char* key, uint32_t flags, char16_t* out, int32_t capacity);

} // namespace linktext
