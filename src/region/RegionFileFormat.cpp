#include "region/RegionFileFormat.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dqorutil/EncodingConversion.h"

namespace region::regionfile {

namespace {

// Columns of country.dat.
constexpr uint32_t kCountryNameColumn = 0;
constexpr uint32_t kCountryNameChars = 40;
constexpr uint32_t kIso3Column = 40;
constexpr uint32_t kNumericCodeColumn = 43;
constexpr uint32_t kNumericCodeWidth = 5;
constexpr uint32_t kShortCodeColumn = 50;
constexpr uint32_t kCountryCodeColumn = 53;
constexpr uint32_t kCountryCodeWidth = 3;
constexpr uint32_t kEuCodeColumn = 58;
constexpr uint32_t kEuCodeChars = 5;
constexpr uint32_t kRegionCodeColumn = 63;
constexpr uint32_t kRegionCodeChars = 4;
constexpr uint32_t kSideColumn = 67;
constexpr uint32_t kPresentColumn = 68;
constexpr uint32_t kRoutePrefixColumn = 71;
constexpr uint32_t kIso2Column = 73;
// From the reading position after the Y/N letter and iso2Code: the address-order mark, then the
// postcode mark.
constexpr uint32_t kFieldStep = 2;
constexpr uint32_t kPostcodeMarkProbe = 7;
constexpr uint32_t kPostcodeMarkOffset = 8;
constexpr uint32_t kPostcodeGapSpaces = 8;

// Columns of region.dat.
constexpr uint32_t kRegionNameChars = 16;
constexpr uint32_t kRegionCodeFieldColumn = 16;
constexpr uint32_t kRegionCodeFieldChars = 4;
constexpr uint32_t kRegionNumberColumn = 20;
constexpr uint32_t kRegionPresentColumn = 21;
constexpr uint32_t kRegionPresentMinLength = 23;
constexpr uint32_t kRegionCurrentColumn = 23;
constexpr uint32_t kRegionCurrentMinLength = 25;

// Columns of jurisdiction.dat.
constexpr uint32_t kStateNameChars = 28;
constexpr uint32_t kStateAbbrevColumn = 28;
constexpr uint32_t kStateAbbrevChars = 4;
constexpr uint32_t kStateNumbersColumn = 32;

// accessrule.dat.
constexpr uint32_t kRuleCodeChars = 4;

// Decimal texts longer than this saturate; every bound in use is far below it.
constexpr int64_t kDecimalCap = 10000000000LL;
constexpr int32_t kLineUnits = 128; // a formatted line: at most 127 characters

bool IsBlank(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f';
}
bool IsHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// One line decoded into UTF-16; columns are indexes into it.
class Line {
public:
    Line(const char* bytes, uint32_t length) {
        if (length > kMaxLineBytes) length = kMaxLineBytes;
        NarrowToWide(bytes, int32_t(length), m_units, int32_t(kLineBufferBytes));
        while (m_length < kMaxLineBytes && m_units[m_length] != 0)
            ++m_length;
    }

    uint32_t Length() const { return m_length; }
    char16_t At(uint32_t column) const { return column < m_length ? m_units[column] : 0; }
    bool Holds(uint32_t column) const { return column < m_length; }

    // The units of [start, start + width) that the line has, without a surrogate cut at either edge.
    void Span(uint32_t start, uint32_t width, uint32_t* from, uint32_t* to) const {
        uint32_t a = start < m_length ? start : m_length;
        uint32_t b = width < m_length - a ? a + width : m_length;
        if (a < b && IsLowSurrogate(m_units[a])) ++a;
        if (a < b && IsHighSurrogate(m_units[b - 1])) --b;
        *from = a;
        *to = b;
    }

    // The field's text with trailing blanks (and leading ones when asked) removed, then cut to keep
    // at most keep units, then trailing blanks removed again.
    void Field(uint32_t start, uint32_t width, bool trimLeading, uint32_t keep, char16_t* out,
               uint32_t outUnits) const {
        uint32_t a, b;
        Span(start, width, &a, &b);
        while (b > a && IsBlank(m_units[b - 1]))
            --b;
        while (trimLeading && a < b && IsBlank(m_units[a]))
            ++a;
        if (b - a > keep) b = a + keep;
        if (a < b && IsHighSurrogate(m_units[b - 1])) --b;
        while (b > a && IsBlank(m_units[b - 1]))
            --b;
        uint32_t n = b - a < outUnits - 1 ? b - a : outUnits - 1;
        std::memcpy(out, m_units + a, n * sizeof(char16_t));
        out[n] = 0;
    }

    void Field(uint32_t start, uint32_t width, bool trimLeading, CWideString& out) const {
        char16_t text[kLineBufferBytes];
        Field(start, width, trimLeading, width, text, kLineBufferBytes);
        out.Assign(text);
    }

    // The decimal number from the column as the C library's atoi reads it: blanks skipped, a sign,
    // digits. found tells whether there was a digit; 0 without one.
    int64_t Decimal(uint32_t column, bool* found = nullptr) const {
        uint32_t at = column;
        while (Holds(at) && IsBlank(m_units[at]))
            ++at;
        bool negative = false;
        if (At(at) == u'+' || At(at) == u'-') negative = m_units[at++] == u'-';
        int64_t value = 0;
        bool digits = false;
        for (; At(at) >= u'0' && At(at) <= u'9'; ++at) {
            digits = true;
            if (value < kDecimalCap) value = value * 10 + (m_units[at] - u'0');
        }
        if (found) *found = digits;
        return negative ? -value : value;
    }

    // The printable ASCII character of the column; a space for any other, 0 past the end.
    char Mark(uint32_t column) const {
        if (!Holds(column)) return 0;
        char16_t c = m_units[column];
        return c >= 0x20 && c < 0x7F ? char(c) : ' ';
    }

private:
    char16_t m_units[kLineBufferBytes] = {};
    uint32_t m_length = 0;
};

bool InRange(int64_t value, int64_t low, int64_t high) {
    return value >= low && value <= high;
}

int32_t Saturate32(int64_t value) {
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return int32_t(value);
}

// A UTF-16 line built column by column.
class LineBuilder {
public:
    // At most maxChars units of the text, never ending inside a surrogate pair, padded with spaces to
    // width when the text is shorter.
    void Text(const char16_t* text, uint32_t maxChars, uint32_t width) {
        uint32_t n = 0;
        while (text && n < maxChars && text[n] != 0)
            ++n;
        if (n > 0 && n == maxChars && IsHighSurrogate(text[n - 1])) --n;
        for (uint32_t i = 0; i < n; ++i)
            Unit(text[i]);
        for (uint32_t i = n; i < width; ++i)
            Unit(u' ');
    }
    void Text(const CWideString& text, uint32_t maxChars, uint32_t width) {
        Text(text.GetBuffer(), maxChars, width);
    }
    void Ascii(const char* text) {
        while (*text)
            Unit(char16_t(uint8_t(*text++)));
    }
    void Char(char c) { Unit(c > 0 && uint8_t(c) < 0x80 ? char16_t(c) : u' '); }
    // Right-aligned in width columns.
    void Number(int64_t value, uint32_t width) {
        char digits[24];
        std::snprintf(digits, sizeof digits, "%*lld", int(width), static_cast<long long>(value));
        Ascii(digits);
    }
    // The UTF-8 line; a surrogate without its partner (a record not read from a file may hold one)
    // is written as '?', so that the rest of the line is not lost.
    uint32_t Write(char* out, uint32_t size) {
        if (out == nullptr || size == 0) return 0;
        out[0] = 0;
        for (uint32_t i = 0; i < m_length; ++i) {
            bool pair = IsHighSurrogate(m_units[i]) && i + 1 < m_length && IsLowSurrogate(m_units[i + 1]);
            if (pair) {
                ++i;
                continue;
            }
            if (IsHighSurrogate(m_units[i]) || IsLowSurrogate(m_units[i])) m_units[i] = u'?';
        }
        if (m_overflow || !WideToNarrow(m_units, int32_t(m_length), out, int32_t(size))) {
            out[0] = 0;
            return 0;
        }
        return uint32_t(std::strlen(out));
    }

private:
    void Unit(char16_t c) {
        if (m_length + 1 >= kLineUnits) {
            m_overflow = true;
            return;
        }
        m_units[m_length++] = c;
        m_units[m_length] = 0;
    }

    char16_t m_units[kLineUnits] = {};
    uint32_t m_length = 0;
    bool m_overflow = false;
};

// The rule's code in accessrule.dat: the first blank-delimited token of at most maxBytes bytes;
// *next is where reading goes on.
bool Token(const char* text, uint32_t maxBytes, char* out, const char** next) {
    while (*text == ' ' || (*text >= '\t' && *text <= '\r'))
        ++text;
    uint32_t n = 0;
    while (text[n] != 0 && text[n] != ' ' && !(text[n] >= '\t' && text[n] <= '\r') && n < maxBytes) {
        out[n] = text[n];
        ++n;
    }
    out[n] = 0;
    *next = text + n;
    return n > 0;
}

bool ReadLong(const char** text, int64_t* value) {
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(*text, &end, 10);
    if (end == *text) return false;
    *value = v;
    *text = end;
    return true;
}

bool ReadDouble(const char** text, double* value) {
    char* end = nullptr;
    double v = std::strtod(*text, &end);
    if (end == *text) return false;
    *value = v;
    *text = end;
    return true;
}

} // namespace

int32_t ParseCountryLine(const char* bytes, uint32_t length, CountryRecord& out) {
    Line line(bytes, length);
    CountryRecord record;
    int64_t code = line.Decimal(kCountryCodeColumn);
    if (!InRange(code, 0, kMaxCountryCode)) return kLineCodeOutOfRange;
    record.code = int16_t(code);
    line.Field(kCountryNameColumn, kCountryNameChars, false, record.name);
    line.Field(kIso3Column, kCodeChars, false, kCodeChars, record.iso3Code, kCodeUnits);
    int64_t numeric = line.Decimal(kNumericCodeColumn);
    // Not an index, but a cut value would match another country's numeric code.
    record.numericCode = InRange(numeric, 0, kMaxNumericCode) ? uint16_t(numeric) : 0;
    line.Field(kShortCodeColumn, kCodeChars, false, kCodeChars, record.shortCode, kCodeUnits);
    line.Field(kEuCodeColumn, kEuCodeChars, false, kCodeChars, record.euCode, kCodeUnits);
    line.Field(kRegionCodeColumn, kRegionCodeChars, false, kCodeChars, record.regionCode, kCodeUnits);
    record.side = line.Mark(kSideColumn);
    record.present = line.Decimal(kPresentColumn) == 1;

    uint32_t p = kRoutePrefixColumn;
    if (line.Holds(kRoutePrefixColumn)) {
        char16_t mark = line.At(kRoutePrefixColumn);
        if (mark == u'N' || mark == u'n') record.showsRoutePrefix = false;
        p = kIso2Column;
    }
    if (line.Holds(p)) {
        line.Field(p, kIso2Chars, false, kIso2Chars, record.iso2Code, kCodeUnits);
        p += kFieldStep;
    }
    if (line.Holds(p)) {
        char mark = line.Mark(p + 1);
        record.addressOrder = mark ? mark : ' ';
        p += kFieldStep;
    }
    if (line.Holds(p + kPostcodeMarkProbe)) record.postcodeFirst = line.At(p + kPostcodeMarkOffset) == u'P';
    ApplyTruckDefaults(record);
    out = record;
    return kLineParsed;
}

int32_t ParseRegionLine(const char* bytes, uint32_t length, RegionRecord& out) {
    Line line(bytes, length);
    RegionRecord record;
    int64_t number = line.Decimal(kRegionNumberColumn);
    if (!InRange(number, 0, kMaxRegionNumber)) return kLineCodeOutOfRange;
    record.number = int32_t(number);
    line.Field(0, kRegionNameChars, true, record.name);
    line.Field(kRegionCodeFieldColumn, kRegionCodeFieldChars, true, record.code);
    if (line.Length() >= kRegionPresentMinLength) record.present = line.Decimal(kRegionPresentColumn) == 1;
    if (line.Length() >= kRegionCurrentMinLength) record.current = line.Decimal(kRegionCurrentColumn) == 1;
    out = record;
    return kLineParsed;
}

int32_t ParseJurisdictionLine(const char* bytes, JurisdictionRecord& out) {
    if (bytes == nullptr) return kLineNumbersMissing;
    Line line(bytes, uint32_t(strnlen(bytes, kMaxLineBytes)));
    bool codeFound = false, countryFound = false;
    int64_t code = line.Decimal(kStateNumbersColumn, &codeFound);
    uint32_t after = kStateNumbersColumn;
    // The second number follows the first: find where the first one ended.
    while (line.Holds(after) && IsBlank(line.At(after)))
        ++after;
    if (line.At(after) == u'+' || line.At(after) == u'-') ++after;
    while (line.At(after) >= u'0' && line.At(after) <= u'9')
        ++after;
    int64_t country = line.Decimal(after, &countryFound);
    if (!codeFound || !countryFound) return kLineNumbersMissing;
    if (!InRange(code, 0, kMaxJurisdictionCode)) return kLineCodeOutOfRange;

    JurisdictionRecord record;
    record.code = int32_t(code);
    record.countryCode = Saturate32(country);
    line.Field(0, kStateNameChars, true, record.name);
    // The abbreviation is the first token inside its own four columns, so a state without one does
    // not take the digits of its code for it.
    uint32_t a, b;
    line.Span(kStateAbbrevColumn, kStateAbbrevChars, &a, &b);
    char16_t abbrev[kStateAbbrevChars + 1] = {};
    uint32_t n = 0;
    for (uint32_t i = a; i < b; ++i) {
        char16_t c = line.At(i);
        if (IsBlank(c)) {
            if (n > 0) break;
            continue;
        }
        abbrev[n++] = c;
    }
    record.abbrev.Assign(abbrev);
    out = record;
    return kLineParsed;
}

int32_t ParseAccessRuleLine(const char* bytes, AccessRule& out) {
    if (bytes == nullptr) return kLineNumbersMissing;
    char text[kLineBufferBytes];
    std::snprintf(text, sizeof text, "%s", bytes);
    char code[kRuleCodeChars + 1];
    const char* at = text;
    int64_t number = 0;
    AccessRule rule;
    if (!Token(at, kRuleCodeChars, code, &at) || !ReadLong(&at, &number) || !ReadDouble(&at, &rule.value1) ||
        !ReadDouble(&at, &rule.value2) || !ReadDouble(&at, &rule.value3))
        return kLineNumbersMissing;
    if (!InRange(number, 0, kMaxAccessRuleNumber)) return kLineCodeOutOfRange;
    rule.code.AssignNarrow(code);
    rule.number = int32_t(number);
    out = rule;
    return kLineParsed;
}

uint32_t FormatCountryLine(const CountryRecord& c, char* out, uint32_t size) {
    LineBuilder line;
    line.Text(c.name, kCountryNameChars, kCountryNameChars);
    line.Text(c.iso3Code, kCodeChars, kCodeChars);
    line.Number(c.numericCode, kNumericCodeWidth);
    line.Ascii("  ");
    line.Text(c.shortCode, kCodeChars, kCodeChars);
    line.Number(c.code, kCountryCodeWidth);
    line.Ascii("  ");
    line.Text(c.euCode, kCodeChars, kEuCodeChars);
    // Left-aligned over all four columns, so that a code of one or three characters keeps the columns
    // after it in place.
    line.Text(c.regionCode, kCodeChars, kRegionCodeChars);
    line.Char(c.side ? c.side : ' ');
    line.Ascii(" ");
    line.Ascii(c.present ? "1" : "0");
    line.Ascii(" ");
    line.Ascii(c.showsRoutePrefix ? "Y " : "N ");
    line.Text(c.iso2Code, kIso2Chars, kIso2Chars);
    line.Ascii(" ");
    line.Char(c.addressOrder ? c.addressOrder : ' ');
    for (uint32_t i = 0; i < kPostcodeGapSpaces; ++i)
        line.Ascii(" ");
    line.Ascii(c.postcodeFirst ? "P" : "C");
    line.Ascii("\r\n");
    return line.Write(out, size);
}

uint32_t FormatRegionLine(const RegionRecord& r, char* out, uint32_t size) {
    LineBuilder line;
    line.Text(r.name, kRegionNameChars, kRegionNameChars);
    line.Text(r.code, kRegionCodeFieldChars, kRegionCodeFieldChars);
    line.Number(r.number, 0);
    line.Ascii(r.present ? " 1" : " 0");
    line.Ascii(r.current ? " 1" : " 0");
    line.Ascii("\r\n");
    return line.Write(out, size);
}

uint32_t FormatJurisdictionLine(const JurisdictionRecord& s, char* out, uint32_t size) {
    LineBuilder line;
    line.Text(s.name, kStateNameChars, kStateNameChars);
    line.Text(s.abbrev, kStateAbbrevChars, kStateAbbrevChars);
    line.Number(s.code, 0);
    line.Ascii(" ");
    line.Number(s.countryCode, 0);
    line.Ascii("\r\n");
    return line.Write(out, size);
}

uint32_t FormatAccessRuleLine(const AccessRule& rule, char* out, uint32_t size) {
    if (out == nullptr || size == 0) return 0;
    // At most the bytes the reader takes, cut at a character.
    char code[kRuleCodeChars + 1];
    WideToNarrow(rule.code.GetBuffer(), -1, code, sizeof code);
    int n = std::snprintf(out, size, "%s %d %.17g %.17g %.17g\r\n", code, rule.number, rule.value1,
                          rule.value2, rule.value3);
    if (n < 0 || uint32_t(n) >= size) {
        out[0] = 0;
        return 0;
    }
    return uint32_t(n);
}

} // namespace region::regionfile
