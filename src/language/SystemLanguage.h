// The language the program starts in when the user has not chosen one: the system's language, mapped
// onto the language table. The platform gives two language identifiers (platform/locale/LanguageIds.h):
// the language of the messages, and the language of the formats, which decides between the English
// languages when the messages are in an English without a country of its own in the table.
// No state, no lock.
#pragma once

#include <cstdint>

// The language id for the two identifiers; 1 (UK English) for a primary language not in the map.
int32_t SystemLanguageFromIds(uint16_t messages, uint16_t formats);
// The same for the identifiers of the running process.
int32_t GetSystemLanguageId();
