/*
 * Compares texts through the utility module's converter once that module is initialised, and by
 * ASCII letter case until then. The copies write into fixed buffers and end them with a
 * terminator. In both groups a null text counts as an empty one.
 */
#include "region/RegionText.h"

#include <cstring>

#include "dqorutil/CTextConverter.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/EncodingConversion.h"

namespace region::text {

namespace {

// The converter compares UTF-16 texts over at most this many units; every text of the tables is
// shorter.
constexpr int32_t kCompareUnits = CTextConverter::kWideCompareBytes - 1;

template <class Unit> Unit AsciiLower(Unit c) {
    return c >= 'A' && c <= 'Z' ? Unit(c - 'A' + 'a') : c;
}

template <class Unit> bool AsciiNoCaseEquals(const Unit* a, const Unit* b) {
    if (a == nullptr) a = reinterpret_cast<const Unit*>(u"");
    if (b == nullptr) b = reinterpret_cast<const Unit*>(u"");
    for (; *a && *b; ++a, ++b)
        if (AsciiLower(*a) != AsciiLower(*b)) return false;
    // The loop stops at the end of the shorter text, so these two units match only when both texts
    // end together: "AB" against "abc" ends with 0 against 'c' and is unequal.
    return *a == *b;
}

CTextConverter* Converter() {
    DQorUtil& module = DQorUtil::Instance();
    return module.IsInitialised() ? module.GetTextConverter() : nullptr;
}

} // namespace

bool FoldedEquals(const char16_t* a, const char16_t* b) {
    if (CTextConverter* converter = Converter())
        return converter->CompareWideFoldedN(a ? a : u"", b ? b : u"", kCompareUnits) == 0;
    return AsciiNoCaseEquals(a, b);
}

bool NoCaseEquals(const char* a, const char* b) {
    if (CTextConverter* converter = Converter())
        return converter->CompareUtf8(a ? a : "", b ? b : "", CTextConverter::kIgnoreCase,
                                      CTextConverter::kAllChars) == 0;
    return AsciiNoCaseEquals(a ? a : "", b ? b : "");
}

bool IsEmpty(const char16_t* text) {
    return text == nullptr || text[0] == 0;
}

bool IsEmpty(const char* text) {
    return text == nullptr || text[0] == 0;
}

int32_t CopyOut(char16_t* out, int32_t size, const char16_t* text) {
    if (out == nullptr || size < 1) return 0;
    std::memset(out, 0, size_t(size) * sizeof(char16_t));
    int32_t n = 0;
    while (text && n < size - 1 && text[n] != 0)
        ++n;
    // Only a cut can split a pair, hence the test that text remains. With size 3 and a text of one
    // letter and one pair, n falls from 2 to 1 and the lone high surrogate is dropped.
    if (n > 0 && text[n] != 0 && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
    if (n > 0) std::memcpy(out, text, size_t(n) * sizeof(char16_t));
    return n;
}

int32_t CopyOutNarrow(char* out, int32_t size, const char16_t* text) {
    if (out == nullptr || size < 1) return 0;
    out[0] = 0;
    WideToNarrow(text ? text : u"", -1, out, size);
    return int32_t(std::strlen(out));
}

void CopyPrefix(char* out, size_t size, const char* text, size_t maxChars) {
    if (out == nullptr || size == 0) return;
    size_t n = 0;
    // The test n + 1 < size keeps one byte for the terminator: a size of 4 takes at most 3 bytes,
    // however large maxChars is.
    while (text && n < maxChars && n + 1 < size && text[n] != 0) {
        out[n] = text[n];
        ++n;
    }
    out[n] = 0;
}

} // namespace region::text
