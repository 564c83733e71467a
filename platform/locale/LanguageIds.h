// The user's languages as the handheld reports them: 16-bit language identifiers, the primary language
// in the low 10 bits and the sublanguage (usually the country) in the 6 bits above. Here they come
// from the process locale of the environment, read at each call:
// - the messages language: LC_ALL, else LC_MESSAGES, else LANG (the language texts are shown in);
// - the formats language: LC_ALL, else LC_NUMERIC, else LANG (the one the number settings of
//   NumberFormat.h follow, and that tells where the user lives when the messages are in English).
// A name is "language[_COUNTRY][.codeset][@modifier]" ("de_DE.UTF-8"; "de-DE" is read as well).
// The C and POSIX locales (also where no variable is set) show untranslated, that is English,
// messages and answer US English; a name that names an unknown language answers 0, the neutral
// identifier.
//
// No lock: the environment is only read, and nothing here keeps state.
#pragma once

#include <cstdint>

namespace platform {

constexpr uint16_t kLanguageNeutral = 0;
constexpr uint16_t kPrimaryLanguageMask = 0x03FF;
constexpr int kSublanguageShift = 10;
constexpr uint16_t kSublanguageDefault = 1;

constexpr uint16_t MakeLanguageId(uint16_t primary, uint16_t sublanguage) {
    return uint16_t((sublanguage << kSublanguageShift) | (primary & kPrimaryLanguageMask));
}
constexpr uint16_t PrimaryLanguageOf(uint16_t id) {
    return uint16_t(id & kPrimaryLanguageMask);
}
constexpr uint16_t SublanguageOf(uint16_t id) {
    return uint16_t(id >> kSublanguageShift);
}

// The identifier of a locale name; kLanguageNeutral for null, empty and unknown names.
uint16_t LanguageIdFromLocaleName(const char* name);

uint16_t MessagesLanguageId();
uint16_t FormatsLanguageId();

} // namespace platform
