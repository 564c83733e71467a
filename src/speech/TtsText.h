// The text the text-to-speech engine is given: English numbers read as a person reads them (route
// 123 as "1 23", exit 105 as "1o5", junction 1234 as one token), and street names replaced by phoneme
// elements of their transcriptions. Pure functions of their arguments, used by the engine player
// (SvoxTtsPlayer.h) on the speech thread and by any thread that prepares a file.
#pragma once

#include <cstdint>

#include "dqorutil/CWideString.h"

class KeyTextList;

// At most this many characters of a text are prepared; the rest is dropped.
constexpr int32_t kMaxPreparedChars = 511;
// Occurrences of one name replaced at most.
constexpr int32_t kMaxNameReplacements = 100;

// Words split at spaces and joined with one; with englishNumbers every word after the first has its
// numbers read out and a single letter before a number joins it ("i 95" -> "i95"); a final "." is set
// apart; then the first "<<" and the first ">>" are removed.
void PrepareText(CWideString& text, bool englishNumbers);

// The phoneme element's opening up to the transcription, "<phoneme alphabet='x-NAVTEQ-sampa_<locale>'
// ph='"; empty (no markup) for an empty locale.
CWideString PhonemePrefix(const char16_t* locale, int32_t languageId);

// Replaces each written name of the pairs (cut before "(", trimmed, lower case, "-" as space) in the
// text, which is taken as plain text, by the phoneme element of its transcription (or the written name
// itself when the transcription is empty). Markup characters of the text, the names and the
// transcriptions are escaped, so a name can never open an element of its own. Nothing changes without
// a prefix or without transcriptions.
void MarkPhonemes(CWideString& text, const KeyTextList& names, const CWideString& prefix);

// The text as markup: '&', '<', '>', '"' and '\'' as entities.
CWideString EscapeMarkup(const CWideString& text);
