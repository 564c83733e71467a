// Case services the strings need from the text converter. The converter installs its hooks once it
// exists; until then, and for any hook it leaves null, the strings use ASCII and Latin-1 rules.
#pragma once

#include <cstdint>

struct TextCaseHooks {
    // The other case of one character, or the character itself when it has none.
    char16_t (*mapCase)(char16_t c, bool toUpper);
    // Case-insensitive comparison of two zero-terminated UTF-16 texts; the sign carries the result.
    int (*compareFolded)(const char16_t* a, const char16_t* b);
    // Case-insensitive comparison of zero-terminated UTF-8 texts over at most count characters (count
    // below 0: the whole texts).
    int (*compareUtf8)(const char* a, const char* b, int32_t count);
};

// hooks must outlive every later call; null restores the fallbacks.
void SetTextCaseHooks(const TextCaseHooks* hooks);

// ASCII letters by 32 directly; anything from U+0080 up through the converter's tables.
char16_t ToUpperChar(char16_t c);
char16_t ToLowerChar(char16_t c);

int CompareFoldedText(const char16_t* a, const char16_t* b);
int CompareUtf8NoCase(const char* a, const char* b, int32_t count);

// The fixed, locale-free case folding the searches use: ASCII and Latin-1 to lower case.
char16_t FoldCharForSearch(char16_t c);
char FoldByteForSearch(char c);
