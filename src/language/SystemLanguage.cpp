/*
 * Turns the platform's language identifiers into the program's own language numbers. The messages
 * identifier is split into primary language and sublanguage; four primaries choose by sublanguage
 * in a switch, and the others go through a table. The formats identifier matters for English
 * alone. Some answer is given for every input, so callers need no failure case.
 */
#include "language/SystemLanguage.h"

#include "language/LanguageTable.h"
#include "platform/locale/LanguageIds.h"

namespace {

// Primary languages and sublanguages of the platform's identifiers.
constexpr uint16_t kArabic = 0x01;
constexpr uint16_t kBulgarian = 0x02;
constexpr uint16_t kCatalan = 0x03;
constexpr uint16_t kChinese = 0x04;
constexpr uint16_t kCzech = 0x05;
constexpr uint16_t kDanish = 0x06;
constexpr uint16_t kGerman = 0x07;
constexpr uint16_t kGreek = 0x08;
constexpr uint16_t kEnglish = 0x09;
constexpr uint16_t kSpanish = 0x0A;
constexpr uint16_t kFinnish = 0x0B;
constexpr uint16_t kFrench = 0x0C;
constexpr uint16_t kHungarian = 0x0E;
constexpr uint16_t kItalian = 0x10;
constexpr uint16_t kDutch = 0x13;
constexpr uint16_t kNorwegian = 0x14;
constexpr uint16_t kPolish = 0x15;
constexpr uint16_t kPortuguese = 0x16;
constexpr uint16_t kRomanian = 0x18;
constexpr uint16_t kRussian = 0x19;
constexpr uint16_t kCroatianSerbian = 0x1A;
constexpr uint16_t kSlovak = 0x1B;
constexpr uint16_t kSwedish = 0x1D;
constexpr uint16_t kTurkish = 0x1F;
constexpr uint16_t kSlovenian = 0x24;

constexpr uint16_t kChineseTraditional = 1;
constexpr uint16_t kEnglishUk = 2;
constexpr uint16_t kEnglishAustralia = 3;
// Both ends of this range are included: sublanguage 8 gives language 30, while 7 and 17 give
// language 4.
constexpr uint16_t kSpanishLatinFirst = 8; // Venezuela
constexpr uint16_t kSpanishLatinLast = 16; // Bolivia
constexpr uint16_t kSerbianLatin = 2;
constexpr uint16_t kSerbianCyrillic = 3;
// These two are whole identifiers, compared unsplit: 0x0809 is sublanguage 2 shifted left by ten
// bits plus primary 0x09.
constexpr uint16_t kFormatsUkEnglish = 0x0809;
constexpr uint16_t kFormatsGerman = 0x0407;

struct PrimaryMapping {
    uint16_t primary;
    int32_t language;
};

// The languages whose sublanguage does not matter.
constexpr PrimaryMapping kPlainMappings[] = {
    {kArabic, 18},    {kBulgarian, 22}, {kCatalan, 21},    {kCzech, 9},      {kDanish, 10},  {kGerman, 2},
    {kGreek, 14},     {kFinnish, 13},   {kFrench, 3},      {kHungarian, 19}, {kItalian, 5},  {kDutch, 7},
    {kNorwegian, 12}, {kPolish, 16},    {kPortuguese, 11}, {kRomanian, 23},  {kRussian, 17}, {kSlovak, 29},
    {kSwedish, 8},    {kTurkish, 15},   {kSlovenian, 20},
};

// These are the program's numbers, not the platform's, and MarkedText.cpp repeats several of them
// for its punctuation rules, so the two must agree.
constexpr int32_t kSimplifiedChinese = 24;
constexpr int32_t kChineseLanguage = 25;
constexpr int32_t kAustralian = 6;
constexpr int32_t kSpanishLanguage = 4;
constexpr int32_t kLatinAmericanSpanish = 30;
constexpr int32_t kCroatian = 26;
constexpr int32_t kSerbian = 28;

// The sublanguage is tested first, so formats decide just for the remaining kinds of English.
// Messages 0x0409 with formats 0x0407 give German, but messages 0x0809 with the same formats stay
// UK English.
int32_t EnglishFor(uint16_t sublanguage, uint16_t formats) {
    if (sublanguage == kEnglishUk) return kLanguageUkEnglish;
    if (sublanguage == kEnglishAustralia) return kAustralian;
    if (formats == kFormatsUkEnglish) return kLanguageUkEnglish;
    if (formats == kFormatsGerman) return kLanguageGerman;
    return kLanguageUsEnglish;
}

} // namespace

int32_t SystemLanguageFromIds(uint16_t messages, uint16_t formats) {
    const uint16_t primary = platform::PrimaryLanguageOf(messages);
    const uint16_t sublanguage = platform::SublanguageOf(messages);
    switch (primary) {
    case kChinese:
        // Any sublanguage but 1, a neutral 0 included, counts as Simplified Chinese.
        return sublanguage == kChineseTraditional ? kChineseLanguage : kSimplifiedChinese;
    case kEnglish:
        return EnglishFor(sublanguage, formats);
    case kSpanish:
        return sublanguage >= kSpanishLatinFirst && sublanguage <= kSpanishLatinLast ? kLatinAmericanSpanish
                                                                                     : kSpanishLanguage;
    case kCroatianSerbian:
        // Croatian and Serbian share one primary language, so the sublanguage alone separates
        // them; values other than 2 and 3 give Croatian.
        return sublanguage == kSerbianLatin || sublanguage == kSerbianCyrillic ? kSerbian : kCroatian;
    default:
        break;
    }
    for (const PrimaryMapping& mapping : kPlainMappings)
        if (mapping.primary == primary) return mapping.language;
    // A primary language found in neither the switch nor the table, such as 0x11, ends here. This
    // differs from English of an unlisted sublanguage, which falls back to US English.
    return kLanguageUkEnglish;
}

int32_t GetSystemLanguageId() {
    return SystemLanguageFromIds(platform::MessagesLanguageId(), platform::FormatsLanguageId());
}
