// Translation for callers that do not hold the language object: each form looks the key up in the
// current language of the program's Language module (bringing the module up on first use) and answers
// 0, or an empty text, while there is no language object. Keys are UTF-8; flags as in TextFlags.h.
// Any thread may call them (see Language.h for the locks).
#pragma once

#include <cstdint>

#include "dqorutil/CNarrowString.h"
#include "dqorutil/CWideString.h"

// The string forms translate into a buffer of this many characters (at most one less are kept).
constexpr int32_t kTranslateStringChars = 512;

// Language::Translate on the current language object; out is emptied when there is none.
int TranslateToBuffer(const char* key, char16_t* out, int32_t count, uint32_t flags);
CWideString TranslateString(const char* key, uint32_t flags);
// An empty object is the empty key.
CWideString TranslateStringObj(const CNarrowString& key, uint32_t flags);
// Translates into 511 characters and writes them as UTF-8 into out8 (len bytes, terminated); the
// found flag.
int TranslateToAnsi(const char* key, char* out8, int32_t len, uint32_t flags);
