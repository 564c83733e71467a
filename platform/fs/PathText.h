// Path texts between the program's UTF-16 and the host's UTF-8 file names. Only paths cross here; the
// library's own converters handle every other text.
#pragma once

#include <string>

namespace platform::fs {

// Unpaired surrogates become U+FFFD.
std::string PathToUtf8(const char16_t* path);
// 8-bit paths are UTF-8 when they are valid UTF-8; otherwise each byte stands for itself (Latin-1),
// as on the handheld's ANSI code page for the letters its names use.
std::u16string NarrowPathToUtf16(const char* path);
std::string NarrowPathToUtf8(const char* path);
std::string Utf16ToUtf8(const std::u16string& text);
std::u16string Utf8ToUtf16(const std::string& text);

// Whole code points of a UTF-8 text; invalid bytes come out as themselves.
std::u32string DecodeUtf8(const std::string& text);
// Compares two UTF-8 names as the handheld's file system does: letters of either case are equal.
bool NamesEqualIgnoringCase(const std::string& a, const std::string& b);
char32_t FoldCase(char32_t c);

} // namespace platform::fs
