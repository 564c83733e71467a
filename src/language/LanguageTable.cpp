/*
 * Answers questions about a language from one constant array, and finds a language's id from its
 * family name. The getters by id go through GetLanguageColumn, which picks the row with
 * FindLanguageRow and returns a pointer into constant data, or null. CopyText and CopyNarrow then
 * turn that pointer into a terminated text in the caller's buffer, and a null into an empty one,
 * so the getters need no check of their own. The search by name runs the other way, over the rows
 * in order, and takes its converter from the utility module at each call.
 */
#include "language/LanguageTable.h"

#include "dqorutil/CTextConverter.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/EncodingConversion.h"

namespace {

// The family names are compared over at most this many characters (all of them are shorter).
constexpr int32_t kFamilyCompareChars = 255;

// Position and id must stay equal, since callers of LanguageRows may index by id. A new language
// needs its row here and a higher kLanguageCount together: a count raised alone would leave a last
// row with id 0 and null texts, which the search by family name would then compare. Neither the
// family number nor the locale identifies a row: ids 0, 1 and 6 share family 1, and ids 25 and 36
// share the locale "zh".
constexpr LanguageRow kRows[kLanguageCount] = {
    {0, u"US=", u"Qor_US English", u"en-us", u"eng", u"usa", 1},
    {1, u"UK=", u"Qor_UK English", u"en-gb", u"eng", u"gbr", 1},
    {2, u"Ger=", u"Qor_German", u"de", u"deu", u"deu", 3},
    {3, u"Fre=", u"Qor_French", u"fr", u"fra", u"fra", 4},
    {4, u"Spa=", u"Qor_Spanish", u"es", u"spa", u"esp", 2},
    {5, u"Ita=", u"Qor_Italian", u"it", u"ita", u"ita", 5},
    {6, u"Aus=", u"Qor_Australian", u"en-au", u"eng", u"aus", 1},
    {7, u"Dut=", u"Qor_Dutch", u"nl", u"nld", u"nld", 6},
    {8, u"Swe=", u"Qor_Swedish", u"sv", u"swe", u"swe", 7},
    {9, u"Cze=", u"Qor_Czech", u"cs", u"ces", u"cze", 8},
    {10, u"Dan=", u"Qor_Danish", u"da", u"dan", u"dnk", 9},
    {11, u"Por=", u"Qor_Portuguese", u"pt", u"por", u"prt", 10},
    {12, u"Nor=", u"Qor_Norwegian", u"no", u"nno", u"nor", 11},
    {13, u"Fin=", u"Qor_Finnish", u"fi", u"fin", u"fin", 12},
    {14, u"Gre=", u"Qor_Greek", u"el", u"ell", u"grc", 13},
    {15, u"Tur=", u"Qor_Turkish", u"tr", u"tur", u"tur", 14},
    {16, u"Pol=", u"Qor_Polish", u"pl", u"pol", u"pol", 15},
    {17, u"Rus=", u"Qor_Russian", u"ru", u"rus", u"rus", 16},
    {18, u"Ara=", u"Qor_Arabic", u"ar", u"ara", u"", 17},
    {19, u"hun=", u"Qor_Hungarian", u"hu", u"hun", u"hun", 18},
    {20, u"slv=", u"Qor_Slovenian", u"sl", u"slv", u"svn", 19},
    {21, u"cat=", u"Qor_Catalan", u"ca", u"cat", u"", 20},
    {22, u"bul=", u"Qor_Bulgarian", u"bg", u"bul", u"bgr", 21},
    {23, u"ron=", u"Qor_Romanian", u"ro", u"ron", u"rou", 22},
    {24, u"zho=", u"Qor_Simplified Chinese", u"zh-si", u"zho", u"", 31},
    {25, u"chi=", u"Qor_Chinese", u"zh", u"zho", u"", 31},
    {26, u"hrv=", u"Qor_Croatian", u"hr", u"hrv", u"hrv", 23},
    {27, u"brz=", u"Qor_Brazilian Portuguese", u"pt-br", u"por", u"bra", 10},
    {28, u"srp=", u"Qor_Serbian", u"sr", u"srp", u"srb", 24},
    {29, u"slk=", u"Qor_Slovak", u"sk", u"slk", u"svk", 25},
    {30, u"las=", u"Qor_Latin American Spanish", u"es-la", u"spa", u"", 2},
    {31, u"TST=", u"TEST", u"en", u"eng", u"TST", 26},
    {32, u"Alb=", u"Qor_Albanian", u"sq", u"sqi", u"alb", 27},
    {33, u"Bas=", u"Qor_Basque", u"eu", u"eus", u"", 28},
    {34, u"Bel=", u"Qor_Belarusian", u"be", u"bel", u"blr", 29},
    {35, u"Bos=", u"Qor_Bosnian", u"bs", u"bos", u"bih", 30},
    {36, u"Chc=", u"Qor_Cantonese", u"zh", u"zho", u"", 31},
    {37, u"Est=", u"Qor_Estonian", u"et", u"est", u"est", 32},
    {38, u"Gal=", u"Qor_Galician", u"gl", u"glg", u"", 33},
    {39, u"Bah=", u"Qor_Indonesian_Bahasa", u"id", u"ind", u"idn", 34},
    {40, u"Kor=", u"Qor_Korean", u"ko", u"kor", u"kor", 35},
    {41, u"Lav=", u"Qor_Latvian", u"lv", u"lav", u"lva", 36},
    {42, u"Lth=", u"Qor_Lithuanian", u"lt", u"lit", u"ltu", 37},
    {43, u"Mac=", u"Qor_Macedonian", u"mk", u"mkd", u"mkd", 38},
    {44, u"Mal=", u"Qor_Malay", u"ml", u"mal", u"mys", 39},
    {45, u"Mlt=", u"Qor_Maltese", u"mt", u"mlt", u"mlt", 0},
    {46, u"Mol=", u"Qor_Moldovan", u"mo", u"ron", u"mda", 40},
    {47, u"Mne=", u"Qor_Montenegrin", u"mn", u"sla", u"mne", 41},
    {48, u"Tha=", u"Qor_Thai", u"th", u"tha", u"tha", 42},
    {49, u"Ukr=", u"Qor_Ukrainian", u"uk", u"ukr", u"ukr", 43},
    {50, u"Wel=", u"Qor_Welsh", u"cy", u"cym", u"", 44},
    {51, u"Tai=", u"Qor_Taiwanese", u"tw", u"", u"twn", 45},
};

// Leaves room for the terminator: "en-us" into 4 characters gives "en-" and returns 3, and a count
// of 1 gives just the terminator and 0. A null text gives an empty result; without a buffer or
// with a count below 1 nothing is written.
int32_t CopyText(const char16_t* text, char16_t* out, int32_t count) {
    if (out == nullptr || count <= 0) return 0;
    int32_t n = 0;
    if (text != nullptr)
        for (; n < count - 1 && text[n] != 0; ++n)
            out[n] = text[n];
    out[n] = 0;
    return n;
}

// Two limits apply in different units: maxChars bounds the UTF-16 units read from the text, count
// the bytes of the buffer including the terminator. The result is the number of UTF-8 bytes before
// the terminator, which exceeds the number of characters when the text is not pure ASCII.
int32_t CopyNarrow(const char16_t* text, char* out8, int32_t count, int32_t maxChars) {
    if (out8 == nullptr || count <= 0) return 0;
    // Set before the null check, so that an id without a row still leaves a terminated, empty
    // text.
    out8[0] = 0;
    if (text == nullptr) return 0;
    int32_t units = 0;
    while (text[units] != 0 && units < maxChars)
        ++units;
    WideToNarrow(text, units, out8, count);
    int32_t n = 0;
    while (out8[n] != 0)
        ++n;
    return n;
}

bool FamilyNamesEqual(const CTextConverter* converter, const char16_t* a, const char16_t* b) {
    if (converter != nullptr) return converter->CompareWideFoldedN(a, b, kFamilyCompareChars) == 0;
    // Without the converter (the utility module is down) only an exact match counts.
    for (; *a != 0 && *a == *b; ++a, ++b) {
    }
    // The loop also stops when one name ends, so equality here means both ended together:
    // "Qor_German" against "Qor_Germany" stops at the terminator and the "y", and differs.
    return *a == *b;
}

} // namespace

const LanguageRow* LanguageRows() {
    return kRows;
}

const LanguageRow* FindLanguageRow(int32_t id) {
    // The direct index works while row and id agree; the check of the stored id turns a misplaced
    // row into a slower search instead of a wrong language. An id such as -1 or 52 fails the range
    // test, matches no row in the loop and gives null.
    if (id >= 0 && id < kLanguageCount && kRows[id].id == id) return &kRows[id];
    for (const LanguageRow& row : kRows)
        if (row.id == id) return &row;
    return nullptr;
}

const char16_t* GetLanguageColumn(int column, int32_t id, bool fallback) {
    const LanguageRow* row = FindLanguageRow(id);
    // With fallback set, id 99 or -1 reads row 0, so its locale is "en-us". Without it the null
    // goes back to the caller, who must be ready for it.
    if (row == nullptr && fallback && id != kLanguageUsEnglish) row = &kRows[0];
    if (row == nullptr) return nullptr;
    switch (column) {
    case kColumnPrefix:
        return row->prefix;
    case kColumnFamilyName:
        return row->familyName;
    case kColumnLocale:
        return row->locale;
    case kColumnIso639:
        return row->iso639;
    case kColumnIso3166:
        return row->iso3166;
    default:
        return nullptr;
    }
}

// The name must match as a whole, including its "Qor_" start: "Qor_German" gives 2, "German" gives
// -1.
int32_t FindLanguageByFamilyName(const char16_t* familyName) {
    if (familyName == nullptr) return kNoLanguageId;
    const CTextConverter* converter = GetTextConverter();
    for (const LanguageRow& row : kRows)
        if (FamilyNamesEqual(converter, row.familyName, familyName)) return row.id;
    return kNoLanguageId;
}

int32_t GetLanguageFamilyName(int32_t id, char16_t* out, int32_t count) {
    return CopyText(GetLanguageColumn(kColumnFamilyName, id, false), out, count);
}

int32_t GetLanguageFamilyNameAnsi(int32_t id, char* out8, int32_t count) {
    // Passing count as the unit limit as well never shortens a text that would fit, because UTF-8
    // needs at least one byte for each UTF-16 unit.
    return CopyNarrow(GetLanguageColumn(kColumnFamilyName, id, false), out8, count, count);
}

int32_t GetLanguageLocale(int32_t id, char16_t* out, int32_t count, bool fallback) {
    return CopyText(GetLanguageColumn(kColumnLocale, id, fallback), out, count);
}

int32_t GetLanguageLocaleAnsi(int32_t id, char* out8, int32_t count) {
    // The longest locale in the table has 5 characters, so the limit cuts none of the present
    // rows.
    return CopyNarrow(GetLanguageColumn(kColumnLocale, id, false), out8, count, kMaxAnsiLocaleChars);
}
