// The text handed to the speech queue, made from an instruction text meant for the screen: toll markers
// and (unless Speech\VerboseSpeech) anything in brackets go, a road number's two-letter prefix before
// a hyphen is spoken as the region tables convert it, the en-gb exit word becomes "Junction", the
// spoken part of a "display<tab>spoken" text is taken, spaces are tidied and the sentence ends with a
// period. UI thread (the settings, language and region tables it reads allow any thread).
#pragma once

#include <cstdint>

// Rewrites text in place within capacity characters (terminator included). An empty text stays empty;
// a text that fills its buffer takes the final period in place of its last character.
void NormalizeSpokenText(char16_t* text, int32_t capacity);

// The spoken form of a two-letter jurisdiction prefix (out holds size characters with the
// terminator); 1 when it converted. The built-in one asks the region tables (state abbreviation to
// state abbreviation, in the current region).
using SpokenPrefixConverter = int32_t (*)(const char16_t* prefix, char16_t* out, int32_t size);
// Null restores the built-in converter.
void Guidance_SetSpokenPrefixConverter(SpokenPrefixConverter converter);

// Resolves the marks of a composed sentence in place, as the language's marked-text translation does
// ("Approaching <<Place du Casino>>" reads "Approaching Place du Casino", a sentence the language has
// a text for reads as that text); without a language object the marks are only taken out. Cut to the
// buffer and terminated.
void ResolveMarkedText(char16_t* text, int32_t capacity);
