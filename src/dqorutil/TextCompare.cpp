#include "dqorutil/TextCompare.h"

#include "dqorutil/CTextConverter.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/EncodingConversion.h"
#include "platform/locale/CharClass.h"

namespace {

constexpr int kCaseAndAccents = CTextConverter::kIgnoreCase | CTextConverter::kFoldAccents;
constexpr int32_t kStripBufferBytes = 128;
constexpr int32_t kAlnumFilterUnits = 127;
constexpr int32_t kAlnumCopyUnits = 255;

int Sign(int v) {
    return (v > 0) - (v < 0);
}

int CompareCounts(int32_t a, int32_t b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}

bool IsAsciiAlnum(uint8_t c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool Inside(const char* text, int32_t bytes, int32_t i) {
    return (bytes < 0 || i < bytes) && text[i] != 0;
}

// Bytes taken by the first n characters, within the text's byte length.
int32_t BytesOfChars(const char* text, int32_t bytes, int32_t n) {
    int32_t i = 0;
    for (int32_t chars = 0; chars < n && Inside(text, bytes, i); ++chars) {
        int32_t len = CTextConverter::SequenceLength(uint8_t(text[i]));
        if (len == 0) len = 1;
        for (int32_t k = 0; k < len && Inside(text, bytes, i); ++k)
            ++i;
    }
    return i;
}

int32_t WideLength(const char16_t* text, int32_t length) {
    if (text == nullptr) return 0;
    if (length >= 0) return length;
    int32_t n = 0;
    while (text[n] != 0)
        ++n;
    return n;
}

} // namespace

int CompareUtf8NoCase(const char* a, const char* b) {
    CTextConverter* converter = GetTextConverter();
    return converter ? converter->CompareUtf8(a, b, CTextConverter::kIgnoreCase, CTextConverter::kAllChars)
                     : 0;
}

int CompareNoCaseN(const char* a, const char* b, int32_t n) {
    CTextConverter* converter = GetTextConverter();
    return converter ? converter->CompareUtf8(a, b, CTextConverter::kIgnoreCase, n) : 0;
}

int CompareUtf8Folded(const char* a, const char* b, int32_t n) {
    CTextConverter* converter = GetTextConverter();
    return converter ? converter->CompareUtf8(a, b, kCaseAndAccents, n) : 0;
}

int CompareUtf8Counted(const char* a, int32_t aBytes, const char* b, int32_t bBytes) {
    CTextConverter* converter = GetTextConverter();
    if (converter == nullptr) return 0;
    int32_t aChars = NarrowToWideLength(a, aBytes);
    int32_t bChars = NarrowToWideLength(b, bBytes);
    int32_t common = aChars < bChars ? aChars : bChars;
    int result = common > 0 ? converter->CompareUtf8Within(a, aBytes, b, bBytes, kCaseAndAccents, common) : 0;
    return result != 0 ? Sign(result) : CompareCounts(aChars, bChars);
}

int CompareUtf8Prefix(const char* text, int32_t bytes, const char* other, int32_t otherBytes, int32_t n,
                      bool strip) {
    char stripped[kStripBufferBytes];
    if (strip) {
        bytes = Utf8StripPunctuation(stripped, sizeof stripped, text, bytes);
        text = stripped;
    }
    if (n >= 0 && text && NarrowToWideLength(text, bytes) > n) bytes = BytesOfChars(text, bytes, n);
    return CompareUtf8Counted(text, bytes, other, otherBytes);
}

int CompareWideFoldedN(const char16_t* a, const char16_t* b, int32_t n) {
    CTextConverter* converter = GetTextConverter();
    return converter ? converter->CompareWideFoldedN(a, b, n) : 0;
}

int CompareWideFoldedCounted(const char16_t* a, int32_t aLength, const char16_t* b, int32_t bLength) {
    if (GetTextConverter() == nullptr) return 0;
    aLength = WideLength(a, aLength);
    bLength = WideLength(b, bLength);
    int32_t common = aLength < bLength ? aLength : bLength;
    int result = common > 0 ? CompareWideFoldedN(a, b, common) : 0;
    return result != 0 ? Sign(result) : CompareCounts(aLength, bLength);
}

int CompareAlnumFolded(const char16_t* a, int32_t aLength, const char16_t* b, int32_t bLength,
                       bool filterFirst, bool filterSecond) {
    char16_t aFiltered[kAlnumFilterUnits + 1];
    char16_t bFiltered[kAlnumFilterUnits + 1];
    if (filterFirst) {
        aLength = FilterAlnum(aFiltered, kAlnumFilterUnits, a, aLength);
        a = aFiltered;
    }
    if (filterSecond) {
        bLength = FilterAlnum(bFiltered, kAlnumFilterUnits, b, bLength);
        b = bFiltered;
    }
    return CompareWideFoldedCounted(a, aLength, b, bLength);
}

void Utf8MakeUpper(char* text, int32_t byteSize, int32_t maxChars) {
    if (CTextConverter* converter = GetTextConverter()) converter->MapCase(true, text, byteSize, maxChars);
}

void Utf8MakeLower(char* text, int32_t byteSize, int32_t maxChars) {
    if (CTextConverter* converter = GetTextConverter()) converter->MapCase(false, text, byteSize, maxChars);
}

int32_t FoldUtf8Text(char* out, int32_t outSize, const char* text, int32_t bytes) {
    CTextConverter* converter = GetTextConverter();
    return converter ? converter->FoldText(out, outSize, text, bytes) : 0;
}

int32_t Utf8StripPunctuation(char* out, int32_t outSize, const char* text, int32_t bytes) {
    if (out == nullptr || outSize <= 0) return 0;
    int32_t written = 0;
    for (int32_t i = 0; text && Inside(text, bytes, i);) {
        uint8_t lead = uint8_t(text[i]);
        int32_t len = CTextConverter::SequenceLength(lead);
        if (len == 0 || (len == 1 && !IsAsciiAlnum(lead))) {
            ++i;
            continue;
        }
        if (BytesOfChars(text + i, bytes < 0 ? -1 : bytes - i, 1) < len) break; // cut by the end
        if (written + len + 1 > outSize) break;
        for (int32_t k = 0; k < len; ++k)
            out[written++] = text[i++];
    }
    out[written] = 0;
    return written;
}

int32_t FilterAlnum(char16_t* out, int32_t max, const char16_t* text, int32_t length) {
    if (out == nullptr || max < 0) return 0;
    int32_t count = 0;
    length = WideLength(text, length);
    for (int32_t i = 0; i < length && count < max && text[i] != 0; ++i)
        if (platform::IsAlnumChar(text[i])) out[count++] = text[i];
    out[count] = 0;
    return count;
}

CWideString AlnumOnlyCopy(const CWideString& text) {
    char16_t filtered[kAlnumCopyUnits + 1];
    int32_t n = FilterAlnum(filtered, kAlnumCopyUnits, text.GetBuffer(), int32_t(text.GetLength()));
    CWideString copy;
    copy.Assign(filtered, n);
    return copy;
}
