// Names on the device's file system ignore case. The host's names are UTF-8; these compare them as the
// device does.
#pragma once

#include <string>

namespace platform::fs {

// Whole code points of a UTF-8 text; a byte that is not part of valid UTF-8 comes out as itself.
std::u32string DecodeUtf8(const std::string& text);
// Letters of either case are equal.
bool NamesEqualIgnoringCase(const std::string& a, const std::string& b);
char32_t FoldCase(char32_t c);

} // namespace platform::fs
