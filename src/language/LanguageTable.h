// The fixed table of the 52 languages the program knows: for each language id its key prefix (the
// start of its lines in the text files), its family name (also the key of its family setting), its
// locale (used in file names), its ISO 639-2 and ISO 3166 alpha-3 codes, and the default of its family
// number. Ids 0..30 are the ones a user's choice may store.
//
// Constant data: any thread may read it without a lock. Look-ups of an id the table does not have
// answer no row (null), never a row of another language, unless a caller asks for row 0 as fall-back.
#pragma once

#include <cstdint>

constexpr int32_t kLanguageCount = 52;
constexpr int32_t kNoLanguageId = -1;
constexpr int32_t kLanguageUsEnglish = 0;
constexpr int32_t kLanguageUkEnglish = 1;
constexpr int32_t kLanguageGerman = 2;
constexpr int32_t kLanguageFrench = 3;
constexpr int32_t kLanguageArabic = 18;
// The highest id the stored choice accepts.
constexpr int32_t kLastStorableLanguage = 30;
// The family of the English languages, whose keys are the texts themselves.
constexpr int32_t kEnglishFamily = 1;

// Columns of GetLanguageColumn.
constexpr int kColumnPrefix = 1;
constexpr int kColumnFamilyName = 2;
constexpr int kColumnLocale = 3;
constexpr int kColumnIso639 = 4;
constexpr int kColumnIso3166 = 5;

// The ANSI locale is cut to this many characters.
constexpr int32_t kMaxAnsiLocaleChars = 31;

struct LanguageRow {
    int32_t id;
    const char16_t* prefix;
    const char16_t* familyName;
    const char16_t* locale;
    const char16_t* iso639;
    const char16_t* iso3166;
    // The family number when the settings do not give one; 0 where there is none.
    int32_t defaultFamily;
};

// Row i has id i.
const LanguageRow* LanguageRows();
// The row of the id, or null.
const LanguageRow* FindLanguageRow(int32_t id);
// The text of column 1..5 of the id's row. An id without a row gives row 0's text when fallback is set
// and the id is not 0; any other column number, and an id without a row otherwise, give null.
const char16_t* GetLanguageColumn(int column, int32_t id, bool fallback);
// The id of the first row whose family name equals the text, ignoring case and accents; -1 for none.
int32_t FindLanguageByFamilyName(const char16_t* familyName);

// The family name into out (count characters, terminated, cut to fit); the characters written, 0 for
// an id without a row. The Ansi form writes UTF-8 into out8 (count bytes).
int32_t GetLanguageFamilyName(int32_t id, char16_t* out, int32_t count);
int32_t GetLanguageFamilyNameAnsi(int32_t id, char* out8, int32_t count);
// The locale into out, with the fall-back rule of GetLanguageColumn; the characters written.
int32_t GetLanguageLocale(int32_t id, char16_t* out, int32_t count, bool fallback);
// The locale as 8-bit text of at most kMaxAnsiLocaleChars characters; 0 for an id without a row.
int32_t GetLanguageLocaleAnsi(int32_t id, char* out8, int32_t count);
