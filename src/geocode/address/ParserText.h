// Character tests and 8-bit conversions the address parser's files share. Street words are kept as
// 8-bit text in the ANSI code page (one byte a character), as the street-word lists are; the parser's
// own texts are UTF-16.
#pragma once

#include <cstdint>
#include <string>

#include "dqorutil/CNarrowString.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/EncodingConversion.h"
#include "platform/locale/CharClass.h"

namespace parsertext {

inline bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}
inline bool IsLetter(char16_t c) {
    return c != 0 && platform::IsAlphaChar(c);
}
inline bool IsBlank(char16_t c) {
    return c != 0 && platform::IsSpaceChar(c);
}
// Character i of a text of n characters, 0 outside it.
inline char16_t At(const char16_t* text, int32_t n, int32_t i) {
    return i >= 0 && i < n ? text[i] : 0;
}

inline CWideString WideText(const char16_t* text) {
    CWideString out;
    out.Assign(text ? text : u"");
    return out;
}

inline CWideString WideFromAnsi(const char* text) {
    std::u16string wide;
    for (const char* p = text ? text : ""; *p; ++p)
        wide.push_back(AnsiCodePageToWide(uint8_t(*p)));
    CWideString out;
    out.Assign(wide.c_str(), int32_t(wide.size()));
    return out;
}

// A character the code page lacks becomes '?'.
inline CNarrowString AnsiFromWide(const CWideString& text) {
    std::string narrow;
    const char16_t* p = text.GetBuffer();
    for (uint32_t i = 0; i < text.GetLength(); ++i) {
        const uint8_t b = WideToAnsiCodePage(p[i]);
        narrow.push_back(b != 0 ? char(b) : '?');
    }
    CNarrowString out;
    out.Assign(narrow.c_str(), int32_t(narrow.size()));
    return out;
}

} // namespace parsertext
