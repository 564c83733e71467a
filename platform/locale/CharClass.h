// Character classes as the handheld's wide-character tests answer them: the full Unicode letters and
// digits, whatever locale the process runs in.
#pragma once

namespace platform {

bool IsAlnumChar(char32_t c);
bool IsAlphaChar(char32_t c);
// Blanks, tabs and the other white space of Unicode.
bool IsSpaceChar(char32_t c);

} // namespace platform
