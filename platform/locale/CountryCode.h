// The country telephone code of the process locale, the handheld's locale item 5. The territory is the
// part after "_" of the first locale name the environment sets among LC_ALL, LC_TELEPHONE and LANG
// ("en_GB.UTF-8" gives GB, so "44"); a locale without a territory, or one the table does not list,
// has no code. Reads the environment only; any thread.
#pragma once

#include <string>

namespace platform {

constexpr uint32_t kLocaleCountryCode = 0x0005;

// The calling code of a two-letter territory ("GB" gives "44", "US" and "CA" give "1"), or null.
const char* CallingCodeOfTerritory(const char* territory);
// The code of the process locale's territory; empty when none is known.
std::u16string LocaleCallingCode();

} // namespace platform
