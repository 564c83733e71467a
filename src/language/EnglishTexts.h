// The English texts of the translation keys that are not their own text ("on(street)" reads "on"),
// built into the program from content/language/en-us.txt. A key missing from the current language's
// table answers its English text from here, so that no key reaches the driver as it is written.
#pragma once

#include <cstdint>

namespace language {

// The English text of the key (compared ignoring ASCII case), or null when the key is its own text.
const char16_t* EnglishTextOf(const char* key);

// The built-in source, in the line format of the language files ("Key=" then "US=" lines).
const char* EnglishTextsSource();

} // namespace language
