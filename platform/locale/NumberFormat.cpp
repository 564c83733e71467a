/*
 * Answers locale queries and formats decimal numbers as text. Queries read either the settings
 * installed with SetNumberLocale or, without any, those taken once from the environment. The
 * formatter uses neither: it works only from the settings its caller passes. It handles the number
 * as strings of digits throughout, so length and precision are not bound by a numeric type. Both
 * write through PutText, which returns the length with the terminator, or 0 on failure.
 */
#include "platform/locale/NumberFormat.h"

#include "platform/locale/CountryCode.h"

#include <langinfo.h>
#include <locale.h>

#include <atomic>
#include <string>

namespace platform {

namespace {

constexpr char16_t kMinus = u'-';
constexpr char16_t kPoint = u'.';
// Valid negative orders run from 0 to 4, the cases WithSign tells apart.
constexpr int32_t kNegativeOrders = 5;

// Holds the caller's pointer, not a copy. The release store and acquire load let a reader on
// another thread see the settings filled in before they were installed.
std::atomic<const NumberLocale*> g_override{nullptr};

// Decodes a short UTF-8 separator of the environment's locale; false for anything longer than the
// settings can hold or not UTF-8 of the basic plane.
bool DecodeSeparator(const char* text, char16_t* out) {
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
    int32_t n = 0;
    while (*s != 0) {
        // The buffer holds this many characters and a terminator, so one more would overrun it.
        if (n == kMaxSeparatorChars) return false;
        char32_t c;
        // Each continuation byte is tested before the next is read, and a terminator fails the
        // test, so a cut-off sequence never reads past the end. The bytes E2 80 AF give 0x2000, 0
        // and 0x2F, together U+202F.
        if (s[0] < 0x80) {
            c = *s++;
        } else if ((s[0] & 0xE0) == 0xC0 && (s[1] & 0xC0) == 0x80) {
            c = char32_t(s[0] & 0x1F) << 6 | (s[1] & 0x3F);
            s += 2;
        } else if ((s[0] & 0xF0) == 0xE0 && (s[1] & 0xC0) == 0x80 && (s[2] & 0xC0) == 0x80) {
            c = char32_t(s[0] & 0x0F) << 12 | char32_t(s[1] & 0x3F) << 6 | (s[2] & 0x3F);
            s += 3;
        } else {
            return false;
        }
        out[n++] = char16_t(c);
    }
    out[n] = 0;
    return n > 0;
}

NumberLocale EnvironmentLocale() {
    NumberLocale settings;
    // A locale object of its own, so the process's global locale is neither needed nor changed.
    locale_t env = newlocale(LC_NUMERIC_MASK, "", locale_t(0));
    if (env == locale_t(0)) return settings;
    char16_t decoded[kMaxSeparatorChars + 1];
    if (DecodeSeparator(nl_langinfo_l(RADIXCHAR, env), decoded))
        std::u16string(decoded).copy(settings.decimal, kMaxSeparatorChars + 1);
    if (DecodeSeparator(nl_langinfo_l(THOUSEP, env), decoded))
        std::u16string(decoded).copy(settings.thousand, kMaxSeparatorChars + 1);
    freelocale(env);
    return settings;
}

const NumberLocale& CurrentLocale() {
    const NumberLocale* chosen = g_override.load(std::memory_order_acquire);
    if (chosen) return *chosen;
    // Read at the first call that finds no override and kept from then on; later changes to the
    // environment are not seen.
    static const NumberLocale environment = EnvironmentLocale();
    return environment;
}

// A size of 0 asks for the length: "." needs 2, with its terminator. A buffer that is too small is
// left untouched and gives 0.
int32_t PutText(const std::u16string& text, char16_t* buffer, int32_t size) {
    int32_t needed = int32_t(text.size()) + 1;
    if (size == 0) return needed;
    if (buffer == nullptr || size < needed) return 0;
    text.copy(buffer, text.size());
    buffer[text.size()] = 0;
    return needed;
}

bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

// Adds one unit in the last place of a string of digits; true when it carried out of the front.
bool Increment(std::u16string& digits) {
    // "199" becomes "200" and returns false; "99" becomes "00" and returns true, leaving the extra
    // leading digit to the caller. An empty string also returns true.
    for (size_t i = digits.size(); i-- > 0;) {
        if (digits[i] != u'9') {
            ++digits[i];
            return false;
        }
        digits[i] = u'0';
    }
    return true;
}

std::u16string Grouped(const std::u16string& whole, int32_t grouping, const char16_t* thousand) {
    if (grouping <= 0 || thousand == nullptr) return whole;
    std::u16string out;
    size_t n = whole.size();
    for (size_t i = 0; i < n; ++i) {
        // Counts the digits still to come, so groups are measured from the right: "1234567" by 3
        // gets separators with 6 and 3 digits left, giving 1,234,567.
        if (i > 0 && (n - i) % size_t(grouping) == 0) out += thousand;
        out += whole[i];
    }
    return out;
}

std::u16string WithSign(const std::u16string& number, int32_t order) {
    switch (order) {
    case 0:
        return u"(" + number + u")";
    case 2:
        return u"- " + number;
    case 3:
        return number + u"-";
    case 4:
        return number + u" -";
    // Order 1, the sign directly before the number.
    default:
        return u"-" + number;
    }
}

} // namespace

// The locale argument is ignored; the current settings answer for whichever locale is asked.
int32_t GetLocaleInfo(uint32_t, uint32_t item, char16_t* buffer, int32_t size) {
    const NumberLocale& settings = CurrentLocale();
    switch (item) {
    case kLocaleDecimalSeparator:
        return PutText(settings.decimal, buffer, size);
    case kLocaleThousandSeparator:
        return PutText(settings.thousand, buffer, size);
    case kLocaleDigits:
        // The remainder keeps the answer to a single digit character.
        return PutText(std::u16string(1, char16_t(u'0' + settings.digits % 10)), buffer, size);
    case kLocaleLeadingZero:
        return PutText(std::u16string(1, char16_t(u'0' + settings.leadingZero % 10)), buffer, size);
    case kLocaleNegativeOrder:
        return PutText(std::u16string(1, char16_t(u'0' + settings.negativeOrder % 10)), buffer, size);
    case kLocaleCountryCode:
        // A locale without a known code gives an empty text, which returns 1 for the terminator
        // and not 0.
        return PutText(LocaleCallingCode(), buffer, size);
    default:
        return 0;
    }
}

// The object must stay alive and unchanged while it is installed or a reader may still use it.
// Null goes back to the environment's settings.
void SetNumberLocale(const NumberLocale* locale) {
    g_override.store(locale, std::memory_order_release);
}

// With 2 digits, grouping by 3 with "," and order 1, "-1234.567" splits into "1234" and "567",
// rounds to "57" and comes out as "-1,234.57".
int32_t FormatNumberText(const char16_t* value, const NumberFormatSettings& settings, char16_t* buffer,
                         int32_t size) {
    if (value == nullptr || settings.digits < 0 || settings.negativeOrder < 0 ||
        settings.negativeOrder >= kNegativeOrders)
        return 0;
    const char16_t* p = value;
    bool negative = *p == kMinus;
    if (negative) ++p;
    std::u16string whole, fraction;
    while (IsDigit(*p))
        whole += *p++;
    if (*p == kPoint) {
        ++p;
        while (IsDigit(*p))
            fraction += *p++;
    }
    // Either side of the point may be missing, so "5." and ".5" pass, while "-", "." and text with
    // anything after the number fail.
    if (*p != 0 || (whole.empty() && fraction.empty())) return 0;

    size_t keep = size_t(settings.digits);
    // Looks at the first dropped digit, so it has to run before the resize cuts that digit off.
    // Halves round away from zero.
    bool roundUp = fraction.size() > keep && fraction[keep] >= u'5';
    fraction.resize(keep, u'0');
    // "9.99" to 1 digit turns the fraction "9" into "0" with a carry, then the whole "9" into "0"
    // with a carry, and the inserted 1 gives "10.0". With no digits kept, the empty fraction
    // passes the carry straight on.
    if (roundUp && Increment(fraction)) {
        if (Increment(whole)) whole.insert(whole.begin(), u'1');
    }
    // Leading zeros go before grouping, which would otherwise count them: "0001234" must give
    // "1,234". A whole part of zeros becomes empty.
    size_t firstSignificant = whole.find_first_not_of(u'0');
    whole.erase(0, firstSignificant == std::u16string::npos ? whole.size() : firstSignificant);
    // Taken after rounding, so "-0.004" to 2 digits counts as zero.
    bool isZero = whole.empty() && fraction.find_first_not_of(u'0') == std::u16string::npos;
    if (whole.empty() && settings.leadingZero) whole = u"0";

    std::u16string number = Grouped(whole, settings.grouping, settings.thousand);
    if (keep > 0) number += (settings.decimal ? settings.decimal : u".") + fraction;
    // A value that rounds to zero shows no sign.
    if (negative && !isZero) number = WithSign(number, settings.negativeOrder);
    if (size <= 0) return 0;
    return PutText(number, buffer, size);
}

} // namespace platform
