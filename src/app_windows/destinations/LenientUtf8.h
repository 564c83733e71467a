// Text another program wrote as UTF-8, taken as UTF-16 whatever its bytes: each byte that does not
// start a well-formed character (a stray continuation byte, an overlong form, an encoded surrogate, a
// value past U+10FFFF, a character cut short) becomes U+FFFD, and decoding goes on at the next byte.
// Header only, so that its fuzz target needs nothing else.
#pragma once

#include <cstdint>
#include <string>

inline std::u16string DecodeUtf8Lenient(const std::string& bytes) {
    constexpr char16_t kReplacement = 0xFFFD;
    std::u16string out;
    const size_t n = bytes.size();
    for (size_t i = 0; i < n;) {
        const uint8_t lead = uint8_t(bytes[i]);
        uint32_t cp = 0;
        size_t extra = 0;
        uint32_t least = 0;
        if (lead < 0x80) {
            cp = lead;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            cp = lead & 0x1F, extra = 1, least = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            cp = lead & 0x0F, extra = 2, least = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            cp = lead & 0x07, extra = 3, least = 0x10000;
        } else {
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        bool good = i + extra < n || extra == 0;
        for (size_t k = 1; good && k <= extra; ++k) {
            const uint8_t next = uint8_t(bytes[i + k]);
            if ((next & 0xC0) != 0x80)
                good = false;
            else
                cp = (cp << 6) | (next & 0x3F);
        }
        if (!good || (extra > 0 && cp < least) || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        i += extra + 1;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(char16_t(0xD800 + (cp >> 10)));
            out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(char16_t(cp));
        }
    }
    return out;
}
