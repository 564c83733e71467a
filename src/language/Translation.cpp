/*
 * Lets callers translate a key without holding the language object; the string and 8-bit forms all
 * go through TranslateToBuffer with a local buffer.
 */
#include "language/Translation.h"

#include "dqorutil/EncodingConversion.h"
#include "language/Language.h"
#include "language/LanguageModule.h"

int TranslateToBuffer(const char* key, char16_t* out, int32_t count, uint32_t flags) {
    Language* language = GetLanguage();
    if (language != nullptr) return language->Translate(key, out, count, flags);
    // The forms below read their uninitialised local buffers whatever this returns, so the text
    // has to be terminated here as well.
    if (out != nullptr && count > 0) out[0] = 0;
    return 0;
}

CWideString TranslateString(const char* key, uint32_t flags) {
    char16_t text[kTranslateStringChars];
    TranslateToBuffer(key, text, kTranslateStringChars, flags);
    CWideString result;
    result.Assign(text);
    return result;
}

CWideString TranslateStringObj(const CNarrowString& key, uint32_t flags) {
    return TranslateString(key.GetBuffer(), flags);
}

int TranslateToAnsi(const char* key, char* out8, int32_t len, uint32_t flags) {
    char16_t text[kTranslateStringChars];
    const int found = TranslateToBuffer(key, text, kTranslateStringChars, flags);
    if (out8 != nullptr && len > 0) WideToNarrow(text, -1, out8, len);
    return found;
}
