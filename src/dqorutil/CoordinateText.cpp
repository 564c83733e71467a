#include "dqorutil/CoordinateText.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dqorutil/EncodingConversion.h"

namespace {

constexpr double kMicrodegreesPerDegree = 1000000.0;
constexpr double kSecondsPerDegree = 3600.0;
constexpr double kMinutesPerDegree = 60.0;
// A part of a pair is read on its first characters only.
constexpr int32_t kPartChars = 127;
// A UTF-16 part may take up to three bytes a unit once converted.
constexpr int32_t kPartBytes = kPartChars * 3 + 1;
constexpr int32_t kPackedBytes = 24;
// Packed texts are longer than this; the last five characters hold minutes, seconds and the letter.
constexpr size_t kPackedMinChars = 5;
constexpr int32_t kPackedMinDigits = 6;
constexpr int32_t kPackedMaxDigits = 8;
constexpr char kSeparators[] = ";&,";
constexpr char16_t kSeparatorsW[] = u";&,";
constexpr char kNumberChars[] = "0123456789+-.";
// Beyond this the value has no 32-bit form.
constexpr double kInt32Limit = 2147483648.0;

struct Part {
    char text[kPartBytes];
    int32_t numberChars = 0;
    bool hasDot = false;
    char letter = 0; // upper-cased; 0 when no letter follows the number
    bool trailing = false; // more than blanks after the number and its letter
};

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

bool IsAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Strips leading blanks, then notes the leading number and the letter after it, cutting the text
// right after that letter.
void Analyse(Part& part) {
    size_t skip = 0;
    while (IsBlank(part.text[skip]))
        ++skip;
    std::memmove(part.text, part.text + skip, std::strlen(part.text + skip) + 1);
    int32_t n = 0;
    while (part.text[n] != '\0' && std::strchr(kNumberChars, part.text[n]) != nullptr) {
        if (part.text[n] == '.') part.hasDot = true;
        ++n;
    }
    part.numberChars = n;
    const int32_t rest = IsAsciiLetter(part.text[n]) ? n + 1 : n;
    for (int32_t i = rest; part.text[i] != '\0'; ++i)
        if (!IsBlank(part.text[i])) part.trailing = true;
    if (!IsAsciiLetter(part.text[n])) return;
    part.letter = char(part.text[n] & ~0x20);
    part.text[n] = part.letter;
    part.text[n + 1] = '\0';
}

// The decimal value of the part's leading number, read the same way in every locale.
double NumberValue(const Part& part) {
    const char* first = part.text;
    const char* last = part.text + part.numberChars;
    if (first < last && *first == '+') ++first;
    double value = 0;
    std::from_chars(first, last, value);
    return value;
}

// Truncation toward zero; false when the value has no 32-bit form.
bool Truncate(double value, int32_t* out) {
    if (!(std::fabs(value) < kInt32Limit)) return false;
    *out = int32_t(value);
    return true;
}

bool IsLongitudeLetter(char c) {
    return c == 'E' || c == 'W';
}

bool IsLatitudeLetter(char c) {
    return c == 'N' || c == 'S';
}

bool IsPacked(const Part& part) {
    return !part.hasDot && part.numberChars >= kPackedMinDigits && part.numberChars <= kPackedMaxDigits;
}

int ParseParts(Part& first, Part& second, int32_t* longitude, int32_t* latitude) {
    Analyse(first);
    Analyse(second);
    if (first.numberChars == 0 || second.numberChars == 0) return 0;
    // "43.7,7.4,1,2,3" is no pair: the second number ends the text.
    if (second.trailing) return 0;

    int32_t lon = 0, lat = 0;
    if (first.letter == 0 && second.letter == 0) {
        if (!first.hasDot || !second.hasDot) return 0;
        if (!Truncate(NumberValue(second) * kMicrodegreesPerDegree, &lon) ||
            !Truncate(NumberValue(first) * kMicrodegreesPerDegree, &lat))
            return 0;
        *longitude = lon;
        *latitude = lat;
        return 1;
    }

    const Part* lonPart = nullptr;
    const Part* latPart = nullptr;
    if (IsLongitudeLetter(first.letter))
        lonPart = &first;
    else if (IsLatitudeLetter(first.letter))
        latPart = &first;
    if (IsLongitudeLetter(second.letter) && lonPart == nullptr)
        lonPart = &second;
    else if (IsLatitudeLetter(second.letter) && latPart == nullptr)
        latPart = &second;
    if (lonPart == nullptr || latPart == nullptr) return 0;

    double lonDegrees, latDegrees;
    if (IsPacked(*lonPart) && IsPacked(*latPart)) {
        lonDegrees = ParsePackedDms(lonPart->text);
        latDegrees = ParsePackedDms(latPart->text);
    } else {
        lonDegrees = NumberValue(*lonPart) * (lonPart->letter == 'E' ? 1 : -1);
        latDegrees = NumberValue(*latPart) * (latPart->letter == 'N' ? 1 : -1);
    }
    if (!Truncate(lonDegrees * kMicrodegreesPerDegree, &lon) ||
        !Truncate(latDegrees * kMicrodegreesPerDegree, &lat))
        return 0;
    *longitude = lon;
    *latitude = lat;
    return 1;
}

void CopyPart(Part& part, const char* text, size_t length) {
    if (length > size_t(kPartChars)) length = kPartChars;
    std::memcpy(part.text, text, length);
    part.text[length] = '\0';
}

void CopyPartW(Part& part, const char16_t* text, size_t length) {
    if (length > size_t(kPartChars)) length = kPartChars;
    WideToNarrow(text, int32_t(length), part.text, sizeof(part.text));
}

// A decimal integer of the digits in [first, last); saturates instead of overflowing.
long ReadInteger(const char* first, const char* last) {
    char digits[kPackedBytes] = {};
    size_t n = size_t(last - first);
    if (n >= sizeof(digits)) n = sizeof(digits) - 1;
    std::memcpy(digits, first, n);
    return std::strtol(digits, nullptr, 10);
}

} // namespace

int ParseTextPair(const char* text, int32_t* longitude, int32_t* latitude) {
    if (text == nullptr || longitude == nullptr || latitude == nullptr) return 0;
    const char* separator = std::strpbrk(text, kSeparators);
    if (separator == nullptr) return 0;
    Part first, second;
    CopyPart(first, text, size_t(separator - text));
    CopyPart(second, separator + 1, std::strlen(separator + 1));
    return ParseParts(first, second, longitude, latitude);
}

int ParseTextPairW(const char16_t* text, int32_t* longitude, int32_t* latitude) {
    if (text == nullptr || longitude == nullptr || latitude == nullptr) return 0;
    size_t length = 0;
    while (text[length] != 0)
        ++length;
    size_t separator = 0;
    while (separator < length &&
           std::char_traits<char16_t>::find(kSeparatorsW, 3, text[separator]) == nullptr)
        ++separator;
    if (separator == length) return 0;
    Part first, second;
    CopyPartW(first, text, separator);
    CopyPartW(second, text + separator + 1, length - separator - 1);
    return ParseParts(first, second, longitude, latitude);
}

double ParsePackedDms(const char* text) {
    if (text == nullptr) return 0;
    char packed[kPackedBytes];
    std::snprintf(packed, sizeof(packed), "%s", text);
    size_t n = std::strlen(packed);
    if (n < kPackedMinChars) return 0;
    char hemisphere = char(packed[n - 1] & ~0x20);
    const char* minutes = packed + n - 5;
    const char* seconds = packed + n - 3;
    double value = double(ReadInteger(seconds, seconds + 2)) / kSecondsPerDegree +
                   double(ReadInteger(minutes, minutes + 2)) / kMinutesPerDegree +
                   double(ReadInteger(packed, minutes));
    return (hemisphere == 'N' || hemisphere == 'E') ? value : -value;
}

double ParsePackedDmsW(const char16_t* text) {
    if (text == nullptr) return 0;
    char packed[kPackedBytes];
    WideToNarrow(text, -1, packed, sizeof(packed));
    return ParsePackedDms(packed);
}
