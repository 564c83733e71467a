/*
 * Finds the telephone code by cutting the territory out of an environment locale name and looking
 * it up in a fixed table. The first variable that is set and not empty decides alone: with LC_ALL
 * as "C" and LANG as "en_GB" the answer is empty, not "44". The result is built anew at each call.
 */
#include "platform/locale/CountryCode.h"

#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

struct Territory {
    const char* code;
    const char* calling;
};

// ITU-T E.164 country calling codes (ITU-T Recommendation E.164, assigned country codes).
constexpr Territory kTerritories[] = {
    {"US", "1"},   {"CA", "1"},   {"PR", "1"},   {"RU", "7"},   {"KZ", "7"},   {"EG", "20"},  {"ZA", "27"},
    {"GR", "30"},  {"NL", "31"},  {"BE", "32"},  {"FR", "33"},  {"ES", "34"},  {"HU", "36"},  {"IT", "39"},
    {"RO", "40"},  {"CH", "41"},  {"AT", "43"},  {"GB", "44"},  {"DK", "45"},  {"SE", "46"},  {"NO", "47"},
    {"PL", "48"},  {"DE", "49"},  {"MX", "52"},  {"AR", "54"},  {"BR", "55"},  {"CL", "56"},  {"CO", "57"},
    {"MY", "60"},  {"AU", "61"},  {"ID", "62"},  {"PH", "63"},  {"NZ", "64"},  {"SG", "65"},  {"TH", "66"},
    {"JP", "81"},  {"KR", "82"},  {"CN", "86"},  {"TR", "90"},  {"IN", "91"},  {"PT", "351"}, {"LU", "352"},
    {"IE", "353"}, {"IS", "354"}, {"MT", "356"}, {"CY", "357"}, {"FI", "358"}, {"BG", "359"}, {"LT", "370"},
    {"LV", "371"}, {"EE", "372"}, {"UA", "380"}, {"RS", "381"}, {"HR", "385"}, {"SI", "386"}, {"CZ", "420"},
    {"SK", "421"}, {"MC", "377"}, {"AD", "376"}, {"SM", "378"}, {"LI", "423"},
};

constexpr const char* kLocaleVariables[] = {"LC_ALL", "LC_TELEPHONE", "LANG"};
constexpr size_t kTerritoryLetters = 2;

} // namespace

// Matches exactly, so "gb" finds nothing. The returned text is a constant of the table and is not
// to be freed.
const char* CallingCodeOfTerritory(const char* territory) {
    if (territory == nullptr) return nullptr;
    for (const Territory& t : kTerritories)
        if (std::strcmp(t.code, territory) == 0) return t.calling;
    return nullptr;
}

std::u16string LocaleCallingCode() {
    for (const char* variable : kLocaleVariables) {
        const char* name = std::getenv(variable);
        if (name == nullptr || name[0] == 0) continue;
        const char* cut = std::strchr(name, '_');
        if (cut == nullptr) return std::u16string();
        // Zero-filled, so the copied letters are terminated however many there are.
        char territory[kTerritoryLetters + 1] = {};
        for (size_t i = 0; i < kTerritoryLetters && cut[1 + i] >= 'A' && cut[1 + i] <= 'Z'; ++i)
            territory[i] = cut[1 + i];
        // The character after the two letters must end the territory. With fewer than two letters,
        // as in "en_G", the 'x' forces the rejection and nothing past the terminator is read;
        // "en_GBR" fails on its 'R'.
        const char after = territory[1] ? cut[1 + kTerritoryLetters] : 'x';
        if (after != 0 && after != '.' && after != '@') return std::u16string();
        const char* calling = CallingCodeOfTerritory(territory);
        std::u16string code;
        // An unlisted territory gives a null pointer here, and the code stays empty.
        for (const char* p = calling; p && *p; ++p)
            code += char16_t(*p);
        return code;
    }
    return std::u16string();
}

} // namespace platform
