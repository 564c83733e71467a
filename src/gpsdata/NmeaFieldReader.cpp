#include "gpsdata/NmeaFieldReader.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "dqorutil/NmeaChecksum.h"

namespace {

constexpr size_t kFieldChars = NmeaFieldReader::kFieldBytes - 1;
constexpr int kCheckDigits = 2;
// A number's text is copied here before conversion; longer forms are not numbers a receiver sends.
constexpr size_t kNumberBytes = 64;

bool IsSeparator(char c) {
    return c == ',' || c == '*';
}

bool EndsField(char c) {
    return c == ',' || c == '\n' || c == '\r' || c == '\0';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

const char* SkipBlanks(const char* p) {
    while (*p == ' ' || *p == '\t')
        ++p;
    return p;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The length of the leading decimal form of text: [sign] digits [. digits] [e [sign] digits], with
// at least one digit in the mantissa; 0 when there is none.
size_t DecimalFormLength(const char* text) {
    const char* p = text;
    if (*p == '+' || *p == '-') ++p;
    size_t digits = 0;
    while (IsDigit(*p))
        ++p, ++digits;
    if (*p == '.') {
        ++p;
        while (IsDigit(*p))
            ++p, ++digits;
    }
    if (digits == 0) return 0;
    if (*p == 'e' || *p == 'E') {
        const char* e = p + 1;
        if (*e == '+' || *e == '-') ++e;
        if (IsDigit(*e)) {
            while (IsDigit(*e))
                ++e;
            p = e;
        }
    }
    return size_t(p - text);
}

} // namespace

double NmeaParseDouble(const char* text) {
    if (text == nullptr) return 0.0;
    const char* p = SkipBlanks(text);
    size_t n = DecimalFormLength(p);
    if (n == 0 || n >= kNumberBytes) return 0.0;
    char number[kNumberBytes];
    std::memcpy(number, p, n);
    number[n] = 0;
    double value = std::strtod(number, nullptr);
    // Beyond the range of a double is no value a receiver or a file can mean.
    return std::isfinite(value) ? value : 0.0;
}

int32_t NmeaParseInt(const char* text) {
    if (text == nullptr) return 0;
    const char* p = SkipBlanks(text);
    bool negative = *p == '-';
    if (*p == '+' || *p == '-') ++p;
    int64_t value = 0;
    constexpr int64_t kLimit = int64_t(std::numeric_limits<int32_t>::max()) + 1;
    for (; IsDigit(*p); ++p) {
        value = value * 10 + (*p - '0');
        if (value > kLimit) value = kLimit;
    }
    if (negative) return int32_t(-value);
    return value >= kLimit ? std::numeric_limits<int32_t>::max() : int32_t(value);
}

NmeaFieldReader::NmeaFieldReader(const char* sentence, int32_t length)
    : m_sentence(sentence), m_length(Bounded(sentence, length)) {
    m_field[0] = 0;
}

int32_t NmeaFieldReader::Bounded(const char* text, int32_t length) {
    if (text == nullptr || length <= 0) return 0;
    const void* zero = std::memchr(text, 0, size_t(length));
    return zero ? int32_t(static_cast<const char*>(zero) - text) : length;
}

int32_t NmeaFieldReader::GetField(int32_t index) {
    m_field[0] = 0;
    if (index < 0 || m_length == 0) return 0;
    int32_t at = m_sentence[0] == '$' ? 1 : 0;
    for (int32_t seen = 0; seen < index; ++at) {
        if (at >= m_length) return 0;
        if (IsSeparator(m_sentence[at])) ++seen;
    }
    size_t n = 0;
    while (at < m_length && n < kFieldChars && !EndsField(m_sentence[at]))
        m_field[n++] = m_sentence[at++];
    m_field[n] = 0;
    return int32_t(n);
}

double NmeaFieldReader::GetDouble(int32_t index) {
    return GetField(index) ? NmeaParseDouble(m_field) : 0.0;
}

int32_t NmeaFieldReader::GetInt(int32_t index) {
    return GetField(index) ? NmeaParseInt(m_field) : 0;
}

char NmeaFieldReader::GetChar(int32_t index) {
    return GetField(index) ? m_field[0] : 0;
}

int NmeaFieldReader::VerifyChecksum(int32_t minField) {
    if (GetField(minField) == 0) return 0;
    // The sum starts behind the first byte, the "$" of every sentence the framer hands out.
    uint8_t computed = NmeaChecksum(m_sentence + 1, m_length - 1);
    int expected = 0;
    for (int32_t at = m_length - 1; at >= 0; --at) {
        if (m_sentence[at] != '*') continue;
        for (int32_t d = 1; d <= kCheckDigits && at + d < m_length; ++d) {
            int v = HexValue(m_sentence[at + d]);
            if (v < 0) break;
            expected = expected * 16 + v;
        }
        break;
    }
    return expected == computed ? 1 : 0;
}
