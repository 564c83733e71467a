/*
 * Turns a name into two keys, a letter with three digits and a string of consonants, and measures
 * how far a candidate lies from the name looked up. SetLookupKeys stores both keys of that name in
 * the context; FuzzyDistance builds the same keys for a candidate and compares them with the
 * stored ones, so SetLookupKeys has to run first. The short key decides coarsely, and the
 * consonants are compared when at least three of its four characters agree. A smaller distance
 * means a closer name.
 */
#include "geocode/PhoneticKeys.h"

#include <vector>

#include "dqorutil/CaseMapping.h"
#include "dqorutil/EncodingConversion.h"
#include "geocode/GeoContext.h"

namespace {

constexpr int32_t kKeyDigits = 3;
constexpr int32_t kKeyChars = 4;
// Past this index a difference of two skeletons counts as small whatever it is.
constexpr int32_t kSkeletonCheckedChars = 5;
// The distance of two names whose keys share nothing; each agreeing key character takes one off.
constexpr int32_t kFarthest = 7;
constexpr int32_t kKeyCharsForSkeleton = 3;

char UpperAnsi(char c) {
    const uint8_t b = uint8_t(c);
    if (b >= 'a' && b <= 'z') return char(b - 'a' + 'A');
    if (b >= 0xE0 && b <= 0xFE && b != 0xF7) return char(b - 0x20);
    return c;
}

// The key digit of an upper-case character, or 0 for none.
char DigitOf(char32_t c) {
    switch (c) {
    case 'B': case 'F': case 'P': case 'V': return '1';
    case 'C': case 'G': case 'J': case 'K': case 'Q': case 'S': case 'X': case 'Z': return '2';
    case 'D': case 'T': return '3';
    case 'L': return '4';
    case 'M': case 'N': return '5';
    case 'R': return '6';
    default: return 0;
    }
}

// A digit is written for a letter that differs from the letter just before it; different letters
// of one digit group are not merged. "Robert" gives R163, "Jackson" J222, and "Main" M500 through
// the zeros filled in at the end.
template <class Char, class Upper> void Key(const Char* text, int32_t length, Char* out, Upper upper) {
    for (int32_t i = 0; i <= kKeyChars; ++i)
        out[i] = 0;
    // Without text the key is "0000", so two empty names agree in all four characters.
    if (text == nullptr || length <= 0) {
        for (int32_t i = 0; i < kKeyChars; ++i)
            out[i] = Char('0');
        return;
    }
    out[0] = upper(text[0]);
    Char previous = text[0];
    int32_t digits = 0;
    for (int32_t j = 1; j < length && digits < kKeyDigits; ++j) {
        const Char c = upper(text[j]);
        const char digit = DigitOf(char32_t(c));
        if (c != previous && digit != 0) out[1 + digits++] = Char(digit);
        previous = c;
    }
    for (int32_t i = 1 + digits; i < kKeyChars; ++i)
        out[i] = Char('0');
}

bool IsLetter(char16_t c) {
    if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z')) return true;
    if (c < 0xC0 || c == 0xD7 || c == 0xF7) return false;
    return c < 0x2000 || c > 0x2BFF; // general punctuation, symbols and arrows are no letters
}

// Expects upper case. Accented vowels are not listed and therefore stay in the skeleton.
bool IsSkippedLetter(char16_t c) {
    switch (c) {
    case u'A': case u'E': case u'H': case u'I': case u'O': case u'U': case u'W': case u'Y': case u'Z':
        return true;
    default:
        return false;
    }
}

// c from ci against k from ki, to the end of the shorter: all equal.
bool RestEqual(const CWideString& c, int32_t ci, const CWideString& k, int32_t ki) {
    const int32_t a = int32_t(c.GetLength());
    const int32_t b = int32_t(k.GetLength());
    for (; ci < a && ki < b; ++ci, ++ki)
        if (c.GetBuffer()[ci] != k.GetBuffer()[ki]) return false;
    return true;
}

} // namespace

void SoundexKey(const char* text, int32_t length, char* out) {
    if (out == nullptr) return;
    Key(text, length, out, UpperAnsi);
}

void SoundexKeyWide(const char16_t* text, int32_t length, char16_t* out) {
    if (out == nullptr) return;
    Key(text, length, out, ToUpperChar);
}

// The result is emptied before the name is read, so out and name must be different objects.
// Skipped letters still count as the letter before: "Bananas" gives BNNS, both N kept because an A
// stands between them.
CWideString& ConsonantSkeleton(const GeoContext&, CWideString& out, const CWideString& name) {
    out.Assign(u"");
    const int32_t n = int32_t(name.GetLength());
    if (n == 0) return out;
    const char16_t* s = name.GetBuffer();
    std::vector<char16_t> kept;
    kept.push_back(ToUpperChar(s[0]));
    char16_t previous = u' ';
    for (int32_t i = 1; i < n; ++i) {
        const char16_t c = ToUpperChar(s[i]);
        if (!IsLetter(c)) continue;
        if (c != previous && !IsSkippedLetter(c)) kept.push_back(c);
        previous = c;
    }
    out.Assign(kept.data(), int32_t(kept.size()));
    return out;
}

int32_t SkeletonCompare(const GeoContext& context, const CWideString& name) {
    CWideString c;
    ConsonantSkeleton(context, c, name);
    const CWideString& k = context.skeletonKey;
    const int32_t a = int32_t(c.GetLength());
    const int32_t b = int32_t(k.GetLength());
    bool substitution = true;
    int32_t i = 1;
    while (true) {
        while (i < a && i < b && c.GetBuffer()[i] == k.GetBuffer()[i])
            ++i;
        if (i >= a || i >= b) break;
        if (a != b) {
            if (i > kSkeletonCheckedChars) return -1;
            // One letter more in c: it is stepped over and the rests must match. MLTR against MLR
            // part at index 2, then R meets R, which gives -1.
            if (a == b + 1) return RestEqual(c, i + 1, k, i) ? -1 : 0;
            if (b == a + 1) return RestEqual(c, i, k, i + 1) ? -1 : 0;
            return 0;
        }
        if (!substitution) return 0;
        if (i > kSkeletonCheckedChars) return -1;
        substitution = false;
        ++i;
    }
    // Different lengths at this point mean that, the first character aside, one skeleton is the
    // beginning of the other, however many letters follow.
    if (a != b) return substitution ? -1 : 0;
    return substitution ? -2 : -1;
}

void CollapseBlanks(const GeoContext&, CWideString& text) {
    const int32_t n = int32_t(text.GetLength());
    std::vector<char16_t> out;
    bool blank = false;
    for (int32_t i = 0; i < n; ++i) {
        const char16_t c = text.GetBuffer()[i];
        if (c == u' ') {
            blank = true;
            continue;
        }
        // A blank is written when the next character arrives, so trailing blanks vanish, and
        // leading ones find the output still empty.
        if (blank && !out.empty()) out.push_back(u' ');
        blank = false;
        out.push_back(c);
    }
    text.Assign(out.data(), int32_t(out.size()));
}

void GeoContext::SetLookupKeys(const CWideString& name) {
    const char* narrow = name.GetNarrowText();
    char reduced[256];
    const int32_t bytes = Utf8ToNarrow(reduced, sizeof reduced, narrow, -1);
    SoundexKey(reduced, bytes, soundexKey);
    ConsonantSkeleton(*this, skeletonKey, name);
}

int32_t GeoContext::FuzzyDistance(const CWideString& name) const {
    const char* narrow = name.GetNarrowText();
    char reduced[256];
    Utf8ToNarrow(reduced, sizeof reduced, narrow, -1);
    char key[kSoundexBytes];
    SoundexKey(reduced, int32_t(name.GetLength()), key);
    int32_t agree = 0;
    // Counting stops at the first difference, so a different first letter gives 7 even when all
    // the digits agree.
    while (agree < kKeyChars && key[agree] == soundexKey[agree])
        ++agree;
    if (agree < kKeyCharsForSkeleton) return kFarthest - agree;
    // Three agreeing characters give 2 to 4 and four give 1 to 3, as the skeletons take off up to
    // two more; the early return above gives 5 to 7.
    return kFarthest - agree + SkeletonCompare(*this, name);
}
