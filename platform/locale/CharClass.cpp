#include "platform/locale/CharClass.h"

#include <locale.h>
#include <wctype.h>

namespace platform {

namespace {

// The C.UTF-8 locale classifies all of Unicode independently of the user's settings; without it only
// ASCII letters and digits count.
locale_t UnicodeLocale() {
    static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
    return locale;
}

bool IsAsciiAlnum(char32_t c) {
    return (c >= U'0' && c <= U'9') || (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z');
}

} // namespace

bool IsAlnumChar(char32_t c) {
    if (c < 0x80) return IsAsciiAlnum(c);
    locale_t locale = UnicodeLocale();
    if (locale == locale_t(0)) return false;
    return iswalnum_l(wint_t(c), locale) != 0;
}

bool IsAlphaChar(char32_t c) {
    if (c < 0x80) return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z');
    locale_t locale = UnicodeLocale();
    if (locale == locale_t(0)) return false;
    return iswalpha_l(wint_t(c), locale) != 0;
}

bool IsSpaceChar(char32_t c) {
    if (c < 0x80) return c == U' ' || (c >= U'\t' && c <= U'\r');
    locale_t locale = UnicodeLocale();
    if (locale == locale_t(0)) return false;
    return iswspace_l(wint_t(c), locale) != 0;
}

} // namespace platform
