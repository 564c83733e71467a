#include "dqorutil/EncodingConversion.h"

#include <algorithm>
#include <cstring>

#include "dqorutil/UtfConversion.h"

namespace {

constexpr uint8_t kContinuationMask = 0xC0;
constexpr uint8_t kContinuationBits = 0x80;
constexpr uint8_t kFirstCodePageByte = 0x80;
constexpr uint8_t kLastCodePageByte = 0x9F;

// Windows-1252 bytes 0x80..0x9F; every other byte is the Latin-1 character of the same value. The five
// bytes the code page leaves undefined map to the C1 control of the same value, as the platform did.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

int32_t StrLen(const char16_t* text) {
    int32_t n = 0;
    while (text[n])
        ++n;
    return n;
}

// Sequence length announced by a lead byte, 0 for a byte that cannot lead.
int32_t AnnouncedLength(uint8_t lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 0;
}

bool IsContinuation(uint8_t b) {
    return (b & kContinuationMask) == kContinuationBits;
}

// Units of the strict conversion of exactly n bytes, or -1 when they are not strictly valid UTF-8.
int64_t StrictUnits(const uint8_t* s, uint32_t n) {
    int64_t units = 0;
    for (uint32_t i = 0; i < n;) {
        int32_t extra = Utf8TrailingBytes(s[i]);
        if (uint32_t(extra) >= n - i || !IsLegalUtf8(s + i, extra + 1)) return -1;
        units += extra == 3 ? 2 : 1;
        i += uint32_t(extra) + 1;
    }
    return units;
}

// Most texts the program converts are plain ASCII, which is UTF-8 with one unit a byte.
bool AllAscii(const uint8_t* s, size_t n) {
    uint8_t any = 0;
    for (size_t i = 0; i < n; ++i)
        any |= s[i];
    return any < 0x80;
}

} // namespace

char16_t AnsiCodePageToWide(uint8_t byte) {
    if (byte >= kFirstCodePageByte && byte <= kLastCodePageByte)
        return kCp1252High[byte - kFirstCodePageByte];
    return byte;
}

uint8_t WideToAnsiCodePage(char32_t character) {
    if (character < kFirstCodePageByte || (character > kLastCodePageByte && character <= 0xFF))
        return uint8_t(character);
    for (uint32_t i = 0; i < sizeof kCp1252High / sizeof kCp1252High[0]; ++i)
        if (kCp1252High[i] == character) return uint8_t(kFirstCodePageByte + i);
    return 0;
}

int32_t Utf8ToNarrow(char* out, int32_t outSize, const char* text, int32_t length) {
    if (out == nullptr || outSize <= 0) return 0;
    if (text == nullptr) length = 0;
    if (length < 0) length = int32_t(std::strlen(text));
    const uint8_t* s = reinterpret_cast<const uint8_t*>(text);
    int32_t written = 0;
    for (int32_t i = 0; i < length && s[i] != 0 && written < outSize - 1;) {
        const int32_t k = AnnouncedLength(s[i]);
        if (k <= 1 || i + k > length || !IsLegalUtf8(s + i, k)) {
            out[written++] = char(s[i++]);
            continue;
        }
        char32_t c = s[i] & (0xFF >> (k + 1));
        for (int32_t j = 1; j < k; ++j)
            c = (c << 6) | (s[i + j] & 0x3F);
        const uint8_t b = WideToAnsiCodePage(c);
        out[written++] = b ? char(b) : '?';
        i += k;
    }
    out[written] = 0;
    return written;
}

uint32_t NarrowToWideUnits(const char* text, uint32_t byteCount) {
    if (text == nullptr) return 0;
    if (AllAscii(reinterpret_cast<const uint8_t*>(text), byteCount)) return byteCount;
    int64_t units = StrictUnits(reinterpret_cast<const uint8_t*>(text), byteCount);
    return units < 0 ? byteCount : uint32_t(units);
}

int NarrowToWide(const char* text, int32_t byteCount, char16_t* buffer, int32_t bufferSize) {
    if (buffer == nullptr || bufferSize <= 0) return 0;
    if (text == nullptr) byteCount = 0;
    if (byteCount < 0) byteCount = int32_t(std::strlen(text));
    const uint8_t* begin = reinterpret_cast<const uint8_t*>(text);
    const uint8_t* s = begin;
    char16_t* t = buffer;
    char16_t* end = buffer + bufferSize - 1; // the terminator always fits
    if (AllAscii(begin, size_t(byteCount))) {
        const int32_t n = std::min(byteCount, bufferSize - 1);
        for (int32_t i = 0; i < n; ++i)
            t[i] = char16_t(begin[i]);
        t[n] = 0;
        return 1;
    }
    int32_t r = Utf8ToUtf16(&s, begin + byteCount, &t, end);
    if (r == utf::kSourceExhausted || r == utf::kSourceIllegal) {
        t = buffer;
        for (int32_t i = 0; i < byteCount && t < end; ++i)
            *t++ = AnsiCodePageToWide(begin[i]);
    }
    *t = 0;
    return 1;
}

int WideToNarrow(const char16_t* text, int32_t count, char* buffer, int32_t bufferSize) {
    if (buffer == nullptr || bufferSize <= 0) return 0;
    if (text == nullptr) count = 0;
    if (count < 0) count = StrLen(text);
    const char16_t* s = text;
    uint8_t* begin = reinterpret_cast<uint8_t*>(buffer);
    uint8_t* t = begin;
    int32_t r = Utf16ToUtf8(&s, text + count, &t, begin + bufferSize - 1);
    *t = 0;
    return r == utf::kConversionOk ? 1 : 0;
}

int32_t WideToNarrowLength(const char16_t* text, int32_t count) {
    if (text == nullptr) return 1;
    if (count < 0) count = StrLen(text);
    const char16_t* s = text;
    uint8_t* t = nullptr;
    int32_t bytes = 0;
    Utf16ToUtf8(&s, text + count, &t, reinterpret_cast<uint8_t*>(&bytes));
    return bytes + 1;
}

int32_t NarrowToWideLength(const char* text, int32_t byteLimit) {
    if (text == nullptr) return 0;
    const uint8_t* s = reinterpret_cast<const uint8_t*>(text);
    auto inside = [&](int32_t i) { return (byteLimit < 0 || i < byteLimit) && s[i] != 0; };
    int32_t chars = 0;
    int32_t i = 0;
    bool utf8Shape = true;
    while (inside(i)) {
        int32_t k = AnnouncedLength(s[i]);
        if (k == 0) {
            utf8Shape = false;
            break;
        }
        int32_t j = 1;
        while (j < k && inside(i + j) && IsContinuation(s[i + j]))
            ++j;
        // A sequence cut by the limit counts as not UTF-8: the bytes past the limit are never read, and
        // a string's own text ends at its length, so the conversion would fall back for it too.
        if (j < k) {
            utf8Shape = false;
            break;
        }
        ++chars;
        i += k;
    }
    if (utf8Shape) return chars;
    int32_t bytes = 0;
    while (inside(bytes))
        ++bytes;
    return bytes;
}

int32_t Utf8CharCountToBytes(const char* text, int32_t n) {
    if (text == nullptr) return 0;
    const uint8_t* s = reinterpret_cast<const uint8_t*>(text);
    int32_t i = 0;
    for (int32_t c = 0; c < n && s[i] != 0; ++c) {
        int32_t k = 1 + Utf8TrailingBytes(s[i]);
        for (int32_t j = 0; j < k && s[i] != 0; ++j)
            ++i;
    }
    return i;
}
