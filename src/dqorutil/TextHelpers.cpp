#include "dqorutil/TextHelpers.h"

#include <cstring>

#include "dqorutil/CaseMapping.h"
#include "dqorutil/EncodingConversion.h"
#include "dqorutil/TextCompare.h"

namespace {

// Plain 8-bit names compare on this many leading bytes, in buffers one byte longer.
constexpr int32_t kPlainCompareBytes = 11;
constexpr int32_t kPlainBufferBytes = 12;
constexpr char kBlank = ' ';
// UTF-8 names compare on their letters and digits, at most 63 bytes of them.
constexpr int32_t kUtf8CompareBytes = 64;

// Each first byte opens a block of this many second-byte offsets.
constexpr int32_t kBucketBlock = 70;
constexpr int32_t kBucketPunctuation = 701;
constexpr int32_t kBucketSymbol = 702;
constexpr int32_t kBucketLast = 4491;
constexpr int32_t kOffsetPunctuation = 11;
constexpr int32_t kOffsetSymbol = 38;
constexpr int32_t kNoResult = -1;

char UpperAscii(char c) {
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

// Upper case of ASCII and Latin-1 letters of a plain 8-bit name.
char UpperPlain(char c) {
    uint8_t b = uint8_t(c);
    if (b >= 0xE0 && b <= 0xFE && b != 0xF7) return char(b - 0x20);
    return UpperAscii(c);
}

bool WordAt(const char* text, const char* word) {
    for (; *word; ++text, ++word) {
        if (*text == '\0') return false;
        if (*text != *word && UpperAscii(*text) != UpperAscii(*word)) return false;
    }
    return true;
}

// The block base of a first byte; *result is set instead when the byte decides the bucket alone.
int32_t BucketBase(uint8_t c, int32_t* result) {
    *result = kNoResult;
    if (c < 0x30)
        *result = 0;
    else if (c <= 0x39)
        return kBucketBlock * c - 3359;
    else if (c <= 0x40 || (c >= 0x5B && c <= 0x60))
        *result = kBucketPunctuation;
    else if (c <= 0x5A)
        return kBucketBlock * c - 3848;
    else if (c <= 0x7A)
        return kBucketBlock * c - 6088;
    else if (c <= 0xBF || c == 0xDF)
        *result = kBucketSymbol;
    else if (c <= 0xDE)
        return kBucketBlock * c - 10917;
    else if (c <= 0xFE)
        return kBucketBlock * c - 13157;
    else
        *result = kBucketLast;
    return 0;
}

// The offset of a second byte within its block; kNoResult for the byte that decides the bucket.
int32_t BucketOffset(uint8_t c) {
    if (c < 0x30) return 0;
    if (c <= 0x39) return c - 47;
    if (c <= 0x40 || (c >= 0x5B && c <= 0x60)) return kOffsetPunctuation;
    if (c <= 0x5A) return c - 53;
    if (c <= 0x7A) return c - 85;
    if (c <= 0xBF || c == 0xDF) return kOffsetSymbol;
    if (c <= 0xDE) return c - 153;
    if (c <= 0xFE) return c - 185;
    return kNoResult;
}

void CopyPlainUpper(char* buffer, const char* text, int32_t length) {
    std::memset(buffer, 0, kPlainBufferBytes);
    int32_t n = length < kPlainCompareBytes ? length : kPlainCompareBytes;
    for (int32_t i = 0; i < n && text[i] != '\0'; ++i)
        buffer[i] = UpperPlain(text[i]);
}

// Bytes past the copied ones read as zero.
signed char PlainAt(const char* buffer, int32_t i) {
    return i < kPlainCompareBytes ? static_cast<signed char>(buffer[i]) : 0;
}

int ComparePlain(const char* a, int32_t alen, const char* b, int32_t blen, bool whole) {
    char x[kPlainBufferBytes], y[kPlainBufferBytes];
    CopyPlainUpper(x, a, alen);
    CopyPlainUpper(y, b, blen);
    int32_t i = 0, j = 0;
    for (;;) {
        while (i < alen && PlainAt(x, i) == kBlank)
            ++i;
        while (j < blen && PlainAt(y, j) == kBlank)
            ++j;
        if (i >= alen) return j < blen ? -1 : 0;
        if (j >= blen && !whole) return 0;
        signed char p = PlainAt(x, i), q = PlainAt(y, j);
        if (p != q) return p < q ? -1 : 1;
        ++i;
        ++j;
    }
}

// Letters and digits only; without whole, a is cut to b's number of characters when b has fewer.
int CompareUtf8Names(const char* a, int32_t alen, const char* b, int32_t blen, bool whole) {
    char x[kUtf8CompareBytes], y[kUtf8CompareBytes];
    int32_t xlen = Utf8StripPunctuation(x, sizeof(x), a, alen);
    int32_t ylen = Utf8StripPunctuation(y, sizeof(y), b, blen);
    if (!whole) {
        int32_t ychars = NarrowToWideLength(y, ylen);
        if (ychars < NarrowToWideLength(x, xlen)) {
            xlen = Utf8CharCountToBytes(x, ychars);
            x[xlen] = '\0';
        }
    }
    return CompareUtf8Counted(x, xlen, y, ylen);
}

} // namespace

bool IsEmptyText(const char* text) {
    return text == nullptr || *text == '\0';
}

const char* FindWordNoCase(const char* text, const char* word, int32_t tries) {
    if (text == nullptr || word == nullptr) return nullptr;
    for (; *text != '\0' && tries > 0; ++text, --tries) {
        if (UpperAscii(*text) == UpperAscii(*word) && WordAt(text, word)) return text;
    }
    return nullptr;
}

// The case-insensitive comparison is the strings' own service, which the text converter feeds once
// it exists and which falls back to ASCII and Latin-1 rules before: a search never claims a match it
// did not compare.
const char* FindTextNoCase(const char* text, const char* pattern, int32_t limit) {
    if (text == nullptr || pattern == nullptr) return text;
    int32_t n = NarrowToWideLength(pattern, -1);
    if (n == 0) return text;
    int64_t length = int64_t(std::strlen(text));
    if (limit >= 0 && limit < length) length = limit;
    for (int64_t i = 0; i <= length - n; ++i) {
        if (CompareUtf8NoCase(text + i, pattern, n) == 0) return text + i;
    }
    return nullptr;
}

int CompareUtf8Aware(const char* a, int32_t alen, const char* b, int32_t blen, bool utf8, bool whole) {
    if (a == nullptr) alen = 0, a = "";
    if (b == nullptr) blen = 0, b = "";
    return utf8 ? CompareUtf8Names(a, alen, b, blen, whole) : ComparePlain(a, alen, b, blen, whole);
}

int32_t NameBucketIndex(const char* name) {
    if (name == nullptr || name[0] == '\0' || name[1] == '\0') return 0;
    int32_t result = kNoResult;
    int32_t base = BucketBase(uint8_t(name[0]), &result);
    if (result != kNoResult) return result;
    int32_t offset = BucketOffset(uint8_t(name[1]));
    if (offset == kNoResult) return kBucketLast;
    return base + offset;
}

void TrimTrailingSpaces(char* text) {
    if (text == nullptr) return;
    size_t n = std::strlen(text);
    while (n > 0 && text[n - 1] == kBlank)
        text[--n] = 0;
}

void TrimTrailingSpacesW(char16_t* text) {
    if (text == nullptr) return;
    size_t n = 0;
    while (text[n] != 0)
        ++n;
    while (n > 0 && text[n - 1] == u' ')
        text[--n] = 0;
}
