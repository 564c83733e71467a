// Filling a translated template with the numbers and names of the sentence it was made from. The
// argument list holds the arguments in order, each followed by "|". In the template, "##" takes the
// number at the argument cursor, "%s" the text up to the next "|", and "%" with a digit d field d of
// the list (from 1, wherever the cursor stands), so a translation may reorder its arguments; any other
// "%" and a single "#" stand for themselves. No state, no lock.
#pragma once

#include <cstdint>

#include "dqorutil/CWideString.h"

// The result of FormatWithArgs holds at most this many characters.
constexpr int32_t kFormattedArgsChars = 511;

// A character that starts or continues a number: a digit, or ".", ",", "+" or "-" before a digit.
// next is the character after c (0 at the end). Asked for every character of a marked text.
inline bool IsNumberChar(char16_t c, char16_t next) {
    if (c >= u'0' && c <= u'9') return true;
    return (c == u'.' || c == u',' || c == u'+' || c == u'-') && next >= u'0' && next <= u'9';
}

// Writes the filled template into out (count characters, always terminated, cut to fit); the
// characters written.
int32_t SubstituteArgs(char16_t* out, int32_t count, const char16_t* templateText, const char16_t* args);
// The filled template, at most 511 characters. Takes both strings by value and lets them go.
CWideString FormatWithArgs(CWideString templateText, CWideString args);
// Marks the text as a variable of a marked text: "<<" in front, ">>" behind, in place.
void WrapTranslationKey(CWideString& text);
