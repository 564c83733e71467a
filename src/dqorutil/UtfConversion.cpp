#include "dqorutil/UtfConversion.h"

namespace {

constexpr uint32_t kHighSurrogateFirst = 0xD800;
constexpr uint32_t kHighSurrogateLast = 0xDBFF;
constexpr uint32_t kLowSurrogateFirst = 0xDC00;
constexpr uint32_t kLowSurrogateLast = 0xDFFF;
constexpr uint32_t kSurrogateBase = 0x10000;
constexpr uint32_t kSurrogateShift = 10;
constexpr uint32_t kLowSurrogateMask = 0x3FF;
constexpr uint32_t kLargestBmp = 0xFFFF;
constexpr uint32_t kLargestCodePoint = 0x10FFFF;
constexpr uint32_t kReplacementChar = 0xFFFD;

constexpr uint8_t kContinuationMark = 0x80;
constexpr uint8_t kContinuationBits = 0x3F;
constexpr uint32_t kBitsPerContinuation = 6;

// What accumulating value = value * 64 + byte over a sequence adds on top of the character: the
// marks of the lead and continuation bytes, by number of trailing bytes.
constexpr uint32_t kOffsetsFromUtf8[6] = {0x00000000, 0x00003080, 0x000E2080,
                                          0x03C82080, 0xFA082080, 0x82082080};
// Lead-byte marks by total sequence length.
constexpr uint8_t kFirstByteMark[5] = {0x00, 0x00, 0xC0, 0xE0, 0xF0};

bool IsHighSurrogate(uint32_t c) {
    return c >= kHighSurrogateFirst && c <= kHighSurrogateLast;
}
bool IsLowSurrogate(uint32_t c) {
    return c >= kLowSurrogateFirst && c <= kLowSurrogateLast;
}

int32_t Utf8Length(uint32_t c) {
    if (c < 0x80) return 1;
    if (c < 0x800) return 2;
    if (c < 0x10000) return 3;
    return 4;
}

void WriteUtf8(uint32_t c, int32_t bytes, uint8_t* out) {
    for (int32_t i = bytes - 1; i > 0; --i) {
        out[i] = uint8_t(kContinuationMark | (c & kContinuationBits));
        c >>= kBitsPerContinuation;
    }
    out[0] = uint8_t(c | kFirstByteMark[bytes]);
}

} // namespace

int32_t Utf8TrailingBytes(uint8_t lead) {
    if (lead < 0xC0) return 0;
    if (lead < 0xE0) return 1;
    if (lead < 0xF0) return 2;
    if (lead < 0xF8) return 3;
    if (lead < 0xFC) return 4;
    return 5;
}

int32_t Utf16ToUtf8(const char16_t** source, const char16_t* sourceEnd, uint8_t** target,
                    uint8_t* targetEnd) {
    const char16_t* s = *source;
    uint8_t* t = *target;
    // The counting form is selected by a null target; its counter travels in the end pointer.
    int32_t* counter = t == nullptr ? reinterpret_cast<int32_t*>(targetEnd) : nullptr;
    if (counter) *counter = 0;
    int32_t result = utf::kConversionOk;
    while (s < sourceEnd) {
        const char16_t* start = s;
        uint32_t c = *s++;
        if (IsHighSurrogate(c)) {
            if (s >= sourceEnd) {
                s = start;
                result = utf::kSourceExhausted;
                break;
            }
            uint32_t low = *s;
            if (!IsLowSurrogate(low)) {
                s = start;
                result = utf::kSourceIllegal;
                break;
            }
            ++s;
            c = ((c - kHighSurrogateFirst) << kSurrogateShift) + (low - kLowSurrogateFirst) + kSurrogateBase;
        } else if (IsLowSurrogate(c)) {
            s = start;
            result = utf::kSourceIllegal;
            break;
        }
        if (c > kLargestCodePoint) c = kReplacementChar;
        int32_t bytes = Utf8Length(c);
        if (counter) {
            *counter += bytes;
            continue;
        }
        if (targetEnd - t < bytes) {
            s = start;
            result = utf::kTargetExhausted;
            break;
        }
        WriteUtf8(c, bytes, t);
        t += bytes;
    }
    *source = s;
    if (!counter) *target = t;
    return result;
}

int32_t Utf8ToUtf16(const uint8_t** source, const uint8_t* sourceEnd, char16_t** target,
                    char16_t* targetEnd) {
    const uint8_t* s = *source;
    char16_t* t = *target;
    int32_t result = utf::kConversionOk;
    while (s < sourceEnd) {
        int32_t extra = Utf8TrailingBytes(*s);
        if (extra >= sourceEnd - s) {
            result = utf::kSourceExhausted;
            break;
        }
        if (!IsLegalUtf8(s, extra + 1)) {
            result = utf::kSourceIllegal;
            break;
        }
        uint32_t c = 0;
        for (int32_t i = 0; i <= extra; ++i)
            c = (c << kBitsPerContinuation) + s[i];
        c -= kOffsetsFromUtf8[extra];
        if (t >= targetEnd) {
            result = utf::kTargetExhausted;
            break;
        }
        if (c <= kLargestBmp) {
            if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
                result = utf::kSourceIllegal;
                break;
            }
            *t++ = char16_t(c);
        } else {
            if (c > kLargestCodePoint) {
                result = utf::kSourceIllegal;
                break;
            }
            if (targetEnd - t < 2) {
                result = utf::kTargetExhausted;
                break;
            }
            c -= kSurrogateBase;
            *t++ = char16_t(kHighSurrogateFirst + (c >> kSurrogateShift));
            *t++ = char16_t(kLowSurrogateFirst + (c & kLowSurrogateMask));
        }
        s += extra + 1;
    }
    *source = s;
    *target = t;
    return result;
}

bool IsLegalUtf8(const uint8_t* sequence, int32_t length) {
    if (length < 1 || length > 4) return false;
    if (length >= 4 && (sequence[3] < 0x80 || sequence[3] > 0xBF)) return false;
    if (length >= 3 && (sequence[2] < 0x80 || sequence[2] > 0xBF)) return false;
    uint8_t lead = sequence[0];
    if (length >= 2) {
        uint8_t second = sequence[1];
        if (second > 0xBF) return false;
        uint8_t least = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
        if (second < least) return false;
        if (lead == 0xED && second > 0x9F) return false;
        if (lead == 0xF4 && second > 0x8F) return false;
    }
    return !(lead >= 0x80 && lead <= 0xC1) && lead <= 0xF4;
}
