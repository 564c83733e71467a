// Street names of road links: the name in the user's language chosen among a link's names, its base
// text read from the grid's Street Names table or from the global file "street.snm", and the full name
// composed from the base text and its prefix, street-type and suffix words (LinkListCache). A signposted
// ramp is named by its exit text (ExitText.h) and a nameless roundabout, ramp or ferry by its kind.
//
// Name references are 24-bit: below 0x800000 a byte offset into the grid's Street Names table; from
// 0x800000 on, while that table holds fewer than 0x800000 bytes, the offset (reference - 0x800000) into
// "street.snm". Phoneme references work alike with Phoneme Names and "phoneme.snm" (80-byte records).
//
// Names come from map files: every length is cut where its table, file or output ends, and every
// output stays terminated. 8-bit texts are UTF-8 (a cut never splits a character).
//
// The forms that take a GridRef, a view, a stream, a list cache or a language object read those;
// the others use the grid data manager and the Link and Language modules. No state; any thread.
#pragma once

#include <cstdint>

#include "grid/GridRef.h"
#include "grid/LinkInfoRecord.h"
#include "grid/NameInfoRecord.h"
#include "grid/PhonemeNamesRecord.h"
#include "grid/StreetNamesRecord.h"
#include "language/LanguageTable.h"

class DataStream;
class Language;
class LinkListCache;
struct AffixRecord;
namespace region {
class RegionTables;
}

namespace StreetNameLimits {
constexpr uint32_t kGlobalReference = 0x800000;
constexpr uint32_t kFileOffsetMask = 0x7FFFFF;
constexpr uint32_t kEntryHeaderBytes = 4; // the geocoder's key
constexpr uint32_t kHeaderWithLength = 5;
constexpr int32_t kBaseTextBytes = 128;      // base text kept by the composer, terminator included
constexpr int32_t kFoldScratchBytes = 80;    // a folded file name is read through this
constexpr uint32_t kPhonemeRecordBytes = 80; // records of "phoneme.snm"
constexpr int32_t kPhonemeOutBytes = 64;     // phoneme output, terminator included
constexpr int32_t kPhonemeChars = 63;
constexpr int32_t kWideNameBytes = 63;   // the 8-bit name behind Link_GetStreetNameW
constexpr int32_t kBaseNameBytes = 255;  // Link_GetBaseName's output
constexpr int32_t kWordBufferBytes = 32; // one affix word with its separator
} // namespace StreetNameLimits

// Exit-text flags the usual name query passes on.
constexpr int32_t kExitTextUsualFlags = 7;

// Which of a link's names to show and how.
struct StreetNameOptions {
    bool withPrefix = true;
    bool withType = true;
    bool withSuffix = true;
    int32_t exitTextFlags = kExitTextUsualFlags;
    bool abbreviate = false;
};

// The sources a name is read from; null members stand for the Link and Language modules' own.
struct StreetNameSources {
    LinkListCache* lists = nullptr;
    DataStream* nameFile = nullptr;
    DataStream* phonemeFile = nullptr;
    Language* language = nullptr;
    const region::RegionTables* tables = nullptr; // for the exit texts of ramps (null: the Region module's)
    bool useModules = true;                       // false: null members mean "none" (tests of missing files)

    LinkListCache* Lists() const;
    DataStream* NameFile() const;
    DataStream* PhonemeFile() const;
    Language* LanguageObject() const;
};

// ---- base texts ----

// The text of a name entry into out (length bytes); empty when the entry is not there.
void StreetName_GetText(uint32_t reference, const StreetNamesView& names, char* out, int32_t length,
                        bool fold, const StreetNameSources& sources = {});
// A reference into "street.snm" (the low 23 bits are the offset).
void StreetNameFile_ReadName(DataStream* file, char* out, int32_t length, uint32_t reference, bool fold);
void StreetNameFile_ReadName(char* out, int32_t length, uint32_t reference, bool fold);
// The entry's 4 header bytes and its length byte (zeros where they are not there); 1 when all five were.
int StreetName_ReadHeader(uint32_t reference, const StreetNamesView& names, uint8_t out[5],
                          const StreetNameSources& sources = {});
// At most 63 characters of the phoneme text into out (64 bytes); ignoredLength as callers pass it (63).
void Link_GetPhonemeText(uint32_t reference, const PhonemeNamesView& phonemes, char* out,
                         int32_t ignoredLength, const StreetNameSources& sources = {});

// ---- the name to use ----

// The Name Info row of the name for the wanted language: the first name in it, else the first of its
// family, else the link's first name. Names with bit 31 are never chosen by language.
int32_t Link_GetNameLanguage(const LinkInfoRecord& info, const NameInfoView& names, int32_t wanted,
                             const int32_t (&families)[kLanguageCount]);
int32_t Link_GetNameLanguage(const LinkInfoRecord& info, const NameInfoView& names, int32_t wanted,
                             const Language* language);
NameInfoRecord LinkInfo_GetNameInfo(const LinkInfoRecord& info, const NameInfoView& names,
                                    const Language* language);

// ---- composing ----

void NameText_EnsureSeparator(char* text, int32_t capacity);
void NameText_AppendPrefix(char* out, int32_t length, const AffixRecord& prefix, bool abbreviate);
void NameText_AppendType(char* out, int32_t length, const AffixRecord& type, bool abbreviate);
void NameText_AppendSuffix(char* out, int32_t length, const AffixRecord& suffix, bool abbreviate);

// Prefix, base text, type and suffix as the words' flags place them; the length of out.
int32_t StreetName_Compose(int32_t prefixRow, int32_t typeRow, int32_t suffixRow, const char* base, char* out,
                           int32_t length, const StreetNameOptions& options, LinkListCache* lists);
int32_t Link_ComposeNameFromRef(int32_t prefixRow, uint32_t reference, int32_t typeRow, int32_t suffixRow,
                                const StreetNamesView& names, char* out, int32_t length,
                                const StreetNameOptions& options, const StreetNameSources& sources = {});

// ---- the name of a link ----

int32_t Link_ComposeStreetName(const GridRef& grid, int32_t link, const NameInfoRecord& name, char* out,
                               int32_t length, const StreetNameOptions& options,
                               const StreetNameSources& sources = {});
int32_t Link_GetStreetName(const GridRef& grid, int32_t link, char* out, int32_t length,
                           const StreetNameOptions& options, const StreetNameSources& sources = {});
int32_t Link_GetStreetName(uint32_t gridId, int32_t link, char* out, int32_t length, bool withPrefix,
                           bool withType, bool withSuffix, int32_t ignored, int32_t exitTextFlags,
                           bool abbreviate, Language* language);
// The name as UTF-16 (through 63 bytes of UTF-8); the length of out in units.
int32_t Link_GetStreetNameW(const GridRef& grid, int32_t link, char16_t* out, int32_t length,
                            const StreetNameOptions& options, const StreetNameSources& sources = {});
int32_t Link_GetStreetNameW(uint32_t gridId, int32_t link, char16_t* out, int32_t length, bool withPrefix,
                            bool withType, bool withSuffix, int32_t ignored, int32_t exitTextFlags,
                            bool abbreviate, Language* language);
// The composed name without the exit-text and kind rules.
int32_t Link_GetPlainStreetName(const GridRef& grid, int32_t link, char* out, int32_t length,
                                const StreetNameOptions& options, const StreetNameSources& sources = {});
// The chosen name's base text (kBaseNameBytes), without words and folding.
void Link_GetBaseName(const GridRef& grid, int32_t link, char* out, const StreetNameSources& sources = {});

// The street-type row whose full or short form is the word (letter case and surrounding blanks
// ignored); 0 for none.
int32_t StreetType_FindByWord(const char* text, LinkListCache* lists);
int32_t StreetType_FindByWord(const char* text);
