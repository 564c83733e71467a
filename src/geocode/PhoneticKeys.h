// Phonetic keys of names and the fuzzy distance the city search orders its candidates by: a
// four-character Soundex-style key (a letter and three digits), a consonant skeleton, the comparison
// of two skeletons allowing one changed, inserted or dropped consonant, and the collapsing of blanks
// applied to names before they are keyed. Pure functions; any thread.
#pragma once

#include <cstdint>

#include "dqorutil/CWideString.h"

class GeoContext;

// The key of the first length characters of an 8-bit text into out (5 bytes, terminated); the first
// character as typed, upper-cased, then the digits of the letters that differ from the one before.
void SoundexKey(const char* text, int32_t length, char* out);
void SoundexKeyWide(const char16_t* text, int32_t length, char16_t* out);

// The first character upper-cased, then every further letter that is no vowel (nor H, W, Y, Z) and
// differs from the letter before it.
CWideString& ConsonantSkeleton(const GeoContext& context, CWideString& out, const CWideString& name);
// The skeleton of the name against the context's: -2 the same from the second character on, -1 one
// consonant changed, added or dropped (or any difference past the sixth), 0 more different.
int32_t SkeletonCompare(const GeoContext& context, const CWideString& name);

// Drops leading and trailing blanks and shrinks inner runs of blanks to one (tabs stay).
void CollapseBlanks(const GeoContext& context, CWideString& text);
