/*
 * Turns a locale name from the environment into a 16-bit language identifier. The name is split
 * into language, country and script, the language selects a row of the primary table, and the
 * country or script then refines the sublanguage. The two public readers differ only in the middle
 * variable they consult. A name that can't be split, or whose language is not listed, ends as the
 * neutral identifier; an unlisted country only falls back to the language's own sublanguage.
 */
#include "platform/locale/LanguageIds.h"

#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

constexpr size_t kCodeBytes = 4; // a language or country code of at most three letters, terminated
constexpr uint16_t kPrimaryEnglish = 0x09;
constexpr uint16_t kSublanguageUnitedStates = 1;
// Croatian, Serbian and Bosnian share this primary number, so only the sublanguage tells them
// apart.
constexpr uint16_t kPrimarySerbianCroatian = 0x1A;
constexpr uint16_t kSublanguageSerbianLatin = 2;
constexpr uint16_t kSublanguageSerbianCyrillic = 3;
constexpr const char* kLatinModifier = "latin";
constexpr const char* kDefaultLocale = "C";

// One row for each language code. Two codes may share a number, as "nb" and "no" do, but a code
// must appear once, since the search stops at the first match.
struct PrimaryCode {
    const char* language;
    uint16_t primary;
    // The sublanguage of the language without a country, or of a country not listed below.
    uint16_t sublanguage;
};

// The handheld's primary language numbers of the languages a user may run with.
constexpr PrimaryCode kPrimaries[] = {
    {"ar", 0x01, 1}, {"bg", 0x02, 1}, {"ca", 0x03, 1}, {"zh", 0x04, 2}, {"cs", 0x05, 1}, {"da", 0x06, 1},
    {"de", 0x07, 1}, {"el", 0x08, 1}, {"en", 0x09, 1}, {"es", 0x0A, 3}, {"fi", 0x0B, 1}, {"fr", 0x0C, 1},
    {"he", 0x0D, 1}, {"hu", 0x0E, 1}, {"is", 0x0F, 1}, {"it", 0x10, 1}, {"ja", 0x11, 1}, {"ko", 0x12, 1},
    {"nl", 0x13, 1}, {"nb", 0x14, 1}, {"no", 0x14, 1}, {"nn", 0x14, 2}, {"pl", 0x15, 1}, {"pt", 0x16, 2},
    {"ro", 0x18, 1}, {"ru", 0x19, 1}, {"hr", 0x1A, 1}, {"sr", 0x1A, 3}, {"bs", 0x1A, 5}, {"sk", 0x1B, 1},
    {"sq", 0x1C, 1}, {"sv", 0x1D, 1}, {"th", 0x1E, 1}, {"tr", 0x1F, 1}, {"ur", 0x20, 1}, {"id", 0x21, 1},
    {"uk", 0x22, 1}, {"be", 0x23, 1}, {"sl", 0x24, 1}, {"et", 0x25, 1}, {"lv", 0x26, 1}, {"lt", 0x27, 1},
    {"fa", 0x29, 1}, {"vi", 0x2A, 1}, {"hy", 0x2B, 1}, {"az", 0x2C, 1}, {"eu", 0x2D, 1}, {"mk", 0x2F, 1},
    {"af", 0x36, 1}, {"ka", 0x37, 1}, {"fo", 0x38, 1}, {"hi", 0x39, 1}, {"mt", 0x3A, 1}, {"ga", 0x3C, 2},
    {"ms", 0x3E, 1}, {"kk", 0x3F, 1}, {"sw", 0x41, 1}, {"uz", 0x43, 1}, {"cy", 0x52, 1}, {"gl", 0x56, 1},
};

// A pair missing here is not an error: the sublanguage of the language's PrimaryCode row is used
// instead.
struct CountryCode {
    const char* language;
    const char* country;
    uint16_t sublanguage;
};

// Sublanguages by country, for the languages whose countries the handheld tells apart.
constexpr CountryCode kCountries[] = {
    {"ar", "SA", 1},  {"ar", "IQ", 2},  {"ar", "EG", 3},  {"ar", "LY", 4},  {"ar", "DZ", 5},
    {"ar", "MA", 6},  {"ar", "TN", 7},  {"ar", "OM", 8},  {"ar", "YE", 9},  {"ar", "SY", 10},
    {"ar", "JO", 11}, {"ar", "LB", 12}, {"ar", "KW", 13}, {"ar", "AE", 14}, {"ar", "BH", 15},
    {"ar", "QA", 16}, {"zh", "TW", 1},  {"zh", "CN", 2},  {"zh", "HK", 3},  {"zh", "SG", 4},
    {"zh", "MO", 5},  {"de", "DE", 1},  {"de", "CH", 2},  {"de", "AT", 3},  {"de", "LU", 4},
    {"de", "LI", 5},  {"en", "US", 1},  {"en", "GB", 2},  {"en", "AU", 3},  {"en", "CA", 4},
    {"en", "NZ", 5},  {"en", "IE", 6},  {"en", "ZA", 7},  {"en", "JM", 8},  {"en", "BZ", 10},
    {"en", "TT", 11}, {"en", "ZW", 12}, {"en", "PH", 13}, {"en", "IN", 16}, {"en", "MY", 17},
    {"en", "SG", 18}, {"es", "ES", 3},  {"es", "MX", 2},  {"es", "GT", 4},  {"es", "CR", 5},
    {"es", "PA", 6},  {"es", "DO", 7},  {"es", "VE", 8},  {"es", "CO", 9},  {"es", "PE", 10},
    {"es", "AR", 11}, {"es", "EC", 12}, {"es", "CL", 13}, {"es", "UY", 14}, {"es", "PY", 15},
    {"es", "BO", 16}, {"es", "SV", 17}, {"es", "HN", 18}, {"es", "NI", 19}, {"es", "PR", 20},
    {"es", "US", 21}, {"fr", "FR", 1},  {"fr", "BE", 2},  {"fr", "CA", 3},  {"fr", "CH", 4},
    {"fr", "LU", 5},  {"fr", "MC", 6},  {"it", "IT", 1},  {"it", "CH", 2},  {"nl", "NL", 1},
    {"nl", "BE", 2},  {"pt", "BR", 1},  {"pt", "PT", 2},  {"ro", "RO", 1},  {"ro", "MD", 2},
    {"ru", "RU", 1},  {"ru", "MD", 2},  {"sv", "SE", 1},  {"sv", "FI", 2},  {"hr", "HR", 1},
    {"hr", "BA", 4},  {"ms", "MY", 1},  {"ms", "BN", 2},
};

// Language in lower case and country in upper case, as the tables spell them, because the lookups
// compare exactly. An empty country matches no row of kCountries.
struct LocaleParts {
    char language[kCodeBytes] = {};
    char country[kCodeBytes] = {};
    bool latinScript = false;
};

// Tests ASCII ranges directly, so the answer does not depend on the process locale that is being
// worked out.
bool IsAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

char Upper(char c) {
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

// Copies a run of letters or digits (at most three) in the given case; false for an empty or a longer run.
bool TakeCode(const char*& p, char* out, bool upper) {
    size_t n = 0;
    while (IsAsciiLetter(*p) || (*p >= '0' && *p <= '9')) {
        // Three characters are already stored and the last byte is kept for the terminator, so a
        // fourth makes the run too long.
        if (n == kCodeBytes - 1) return false;
        out[n++] = upper ? Upper(*p) : Lower(*p);
        ++p;
    }
    out[n] = 0;
    return n > 0;
}

// Moves one cursor through the name. "sr_RS.UTF-8@latin" gives "sr", then "RS", skips the codeset
// and sets latinScript. The parts may be half filled when it returns false, so they are to be used
// only after true.
bool Split(const char* name, LocaleParts* parts) {
    const char* p = name;
    if (!TakeCode(p, parts->language, false)) return false;
    if (*p == '_' || *p == '-') {
        ++p;
        // Once a separator is there a country must follow, so "de_" is refused, and so is
        // "zh_Hant" for its four letters.
        if (!TakeCode(p, parts->country, true)) return false;
    }
    // Stops at the modifier or, without one, at the end of the name.
    if (*p == '.') p += std::strcspn(p, "@");
    if (*p == '@') {
        ++p;
        // Another modifier is accepted and ignored: "de_DE@euro" reads as "de_DE".
        parts->latinScript = std::strcmp(p, kLatinModifier) == 0;
        return true;
    }
    // Text left over after the country, as in "en_GB_x", makes the name unknown.
    return *p == 0;
}

// The "C." prefix takes in names such as "C.UTF-8". The comparison is case-sensitive, so Catalan's
// "ca" is not caught.
bool IsUntranslated(const char* name) {
    return std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0 || std::strncmp(name, "C.", 2) == 0;
}

uint16_t SublanguageFor(const LocaleParts& parts, const PrimaryCode& primary) {
    // For Serbian the script decides and the country is not looked at: "sr_RS" gives sublanguage 3
    // and the identifier 0x0C1A, "sr_RS@latin" gives 2 and 0x081A.
    if (primary.primary == kPrimarySerbianCroatian && std::strcmp(parts.language, "sr") == 0)
        return parts.latinScript ? kSublanguageSerbianLatin : kSublanguageSerbianCyrillic;
    for (const CountryCode& c : kCountries)
        if (std::strcmp(c.language, parts.language) == 0 && std::strcmp(c.country, parts.country) == 0)
            return c.sublanguage;
    // Reached without a country or with one not listed: "pt" takes 2 from its row and becomes
    // 0x0816, and "en_NG" takes 1 and becomes 0x0409.
    return primary.sublanguage;
}

// The first variable that is set to a non-empty text; with none set the process runs in the C locale.
const char* FirstSet(const char* const* names, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        // The text returned belongs to the environment, so it has to be used before anything
        // changes that variable.
        const char* value = std::getenv(names[i]);
        if (value != nullptr && value[0] != 0) return value;
    }
    return kDefaultLocale;
}

} // namespace

uint16_t LanguageIdFromLocaleName(const char* name) {
    if (name == nullptr || name[0] == 0) return kLanguageNeutral;
    // Must come before the split, which would read "C" as an unlisted language "c" and refuse
    // "POSIX" for its length; both would then answer neutral instead of 0x0409.
    if (IsUntranslated(name)) return MakeLanguageId(kPrimaryEnglish, kSublanguageUnitedStates);
    LocaleParts parts;
    if (!Split(name, &parts)) return kLanguageNeutral;
    for (const PrimaryCode& primary : kPrimaries)
        if (std::strcmp(primary.language, parts.language) == 0)
            return MakeLanguageId(primary.primary, SublanguageFor(parts, primary));
    return kLanguageNeutral;
}

// LC_ALL outranks the others, so LC_ALL as "C" answers US English even when LANG names German.
uint16_t MessagesLanguageId() {
    static constexpr const char* kOrder[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    return LanguageIdFromLocaleName(FirstSet(kOrder, sizeof kOrder / sizeof kOrder[0]));
}

uint16_t FormatsLanguageId() {
    static constexpr const char* kOrder[] = {"LC_ALL", "LC_NUMERIC", "LANG"};
    return LanguageIdFromLocaleName(FirstSet(kOrder, sizeof kOrder / sizeof kOrder[0]));
}

} // namespace platform
