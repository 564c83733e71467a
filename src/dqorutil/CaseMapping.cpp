#include "dqorutil/CaseMapping.h"

#include <atomic>

#include "dqorutil/UtfConversion.h"

namespace {

constexpr char16_t kAsciiCaseOffset = 0x20;
constexpr char16_t kFirstNonAscii = 0x80;
// Latin-1 letters: upper case U+00C0..U+00DE and lower case U+00E0..U+00FE, 32 apart, except the
// multiplication and division signs in the middle; y with diaeresis has its capital outside the block.
constexpr char16_t kLatin1UpperFirst = 0xC0;
constexpr char16_t kLatin1UpperLast = 0xDE;
constexpr char16_t kLatin1LowerFirst = 0xE0;
constexpr char16_t kLatin1LowerLast = 0xFE;
constexpr char16_t kMultiplicationSign = 0xD7;
constexpr char16_t kDivisionSign = 0xF7;
constexpr char16_t kSmallYDiaeresis = 0xFF;
constexpr char16_t kCapitalYDiaeresis = 0x178;

std::atomic<const TextCaseHooks*> g_hooks{nullptr};

const TextCaseHooks* Hooks() {
    return g_hooks.load(std::memory_order_acquire);
}

char16_t Latin1Upper(char16_t c) {
    if (c >= u'a' && c <= u'z') return char16_t(c - kAsciiCaseOffset);
    if (c >= kLatin1LowerFirst && c <= kLatin1LowerLast && c != kDivisionSign)
        return char16_t(c - kAsciiCaseOffset);
    if (c == kSmallYDiaeresis) return kCapitalYDiaeresis;
    return c;
}

char16_t Latin1Lower(char16_t c) {
    if (c >= u'A' && c <= u'Z') return char16_t(c + kAsciiCaseOffset);
    if (c >= kLatin1UpperFirst && c <= kLatin1UpperLast && c != kMultiplicationSign)
        return char16_t(c + kAsciiCaseOffset);
    if (c == kCapitalYDiaeresis) return kSmallYDiaeresis;
    return c;
}

char16_t MapNonAscii(char16_t c, bool toUpper) {
    const TextCaseHooks* hooks = Hooks();
    if (hooks && hooks->mapCase) return hooks->mapCase(c, toUpper);
    return toUpper ? Latin1Upper(c) : Latin1Lower(c);
}

int Sign(int v) {
    return (v > 0) - (v < 0);
}

// One character of 8-bit text: a legal UTF-8 sequence, or else the single byte as it stands.
uint32_t NextChar(const char*& p) {
    const uint8_t* s = reinterpret_cast<const uint8_t*>(p);
    int32_t extra = Utf8TrailingBytes(s[0]);
    int32_t present = 0; // continuation bytes before the terminator, read one at a time
    while (present < extra && present < 3 && s[present + 1] != 0)
        ++present;
    bool complete = extra <= 3 && present == extra;
    if (extra == 0 || !complete || !IsLegalUtf8(s, extra + 1)) {
        ++p;
        return s[0];
    }
    uint32_t c = s[0] & (0x7Fu >> (extra + 1));
    for (int32_t i = 1; i <= extra; ++i)
        c = (c << 6) | (s[i] & 0x3Fu);
    p += extra + 1;
    return c;
}

uint32_t FoldCodePoint(uint32_t c) {
    return c <= 0xFFFF ? FoldCharForSearch(char16_t(c)) : c;
}

} // namespace

void SetTextCaseHooks(const TextCaseHooks* hooks) {
    g_hooks.store(hooks, std::memory_order_release);
}

char16_t ToUpperChar(char16_t c) {
    if (c < kFirstNonAscii) return (c >= u'a' && c <= u'z') ? char16_t(c - kAsciiCaseOffset) : c;
    return MapNonAscii(c, true);
}

char16_t ToLowerChar(char16_t c) {
    if (c < kFirstNonAscii) return (c >= u'A' && c <= u'Z') ? char16_t(c + kAsciiCaseOffset) : c;
    return MapNonAscii(c, false);
}

char16_t FoldCharForSearch(char16_t c) {
    return Latin1Lower(c);
}

char FoldByteForSearch(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c + kAsciiCaseOffset) : c;
}

int CompareFoldedText(const char16_t* a, const char16_t* b) {
    const TextCaseHooks* hooks = Hooks();
    if (hooks && hooks->compareFolded) return hooks->compareFolded(a, b);
    for (;; ++a, ++b) {
        char16_t x = FoldCharForSearch(*a), y = FoldCharForSearch(*b);
        if (x != y) return x < y ? -1 : 1;
        if (x == 0) return 0;
    }
}

int CompareUtf8NoCase(const char* a, const char* b, int32_t count) {
    const TextCaseHooks* hooks = Hooks();
    if (hooks && hooks->compareUtf8) return hooks->compareUtf8(a, b, count);
    for (int32_t n = 0; count < 0 || n < count; ++n) {
        if (*a == 0 || *b == 0) return Sign(int(uint8_t(*a)) - int(uint8_t(*b)));
        uint32_t x = FoldCodePoint(NextChar(a)), y = FoldCodePoint(NextChar(b));
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}
