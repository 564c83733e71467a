// City and county names. Cities and counties may carry several names, one per language: the texts lie
// once in a name pool (cities.nms, counties.nms: a length byte, then the UTF-8 text), a name index
// (cities.cni, counties.cni: 12-byte records) lists each city's or county's run of names with their
// language, and the 40-byte city records of cities.dat point into both. The readers here pick the name
// of the current language (or, failing that, one of the same language family), read it as 8-bit or
// UTF-16 text, and find the name of a city that matches a typed text.
//
// Record layouts (little-endian):
//   cities.cni, counties.cni  0 u32 byte offset of the name in its pool; 4 u8 bits 0-6 the language
//                             (0..51), bit 7 never chosen by language; 5..11 not read here
//   cities.dat (40 bytes)     12 u32 first cities.cni record of the city; 16 u8 their number;
//                             24 u16 first counties.cni record of its county; 26 u8 their number
//                             (the geocoder reads the other fields, CityRecord.h)
//   cities.nst (8 bytes)      0 u32 name offset in cities.nms; 4 u32 city number; sorted by
//                             CityFiles::CompareNames
//
// Language: the current language and the family number of each language come from the Language
// object given at construction (null: the Language module's); a language of 52 or more has family 0.
//
// Threads: an object changes the buffers of its record files, so each thread (or search object) uses
// its own. The language data is read without a lock. Nothing here logs; an unreadable record gives no
// name (null, or 0 bytes copied), and no text is read beyond the bytes really read from a file.
#pragma once

#include <cstdint>

#include "data/DataFileRegistry.h"
#include "data/RecordFile.h"

class Language;

namespace CityRecord {
constexpr uint32_t kBytes = 40;
constexpr uint32_t kGridAt = 0;
constexpr uint32_t kLongitudeAt = 4;
constexpr uint32_t kLatitudeAt = 8;
constexpr uint32_t kFirstNameAt = 12;
constexpr uint32_t kNameCountAt = 16;
constexpr uint32_t kCountryAt = 17;
constexpr uint32_t kStateAt = 18;
constexpr uint32_t kPlaceClassAt = 20;
constexpr uint32_t kSizeClassAt = 22;
constexpr uint32_t kFirstCountyNameAt = 24;
constexpr uint32_t kCountyNameCountAt = 26;
constexpr uint32_t kPostcodeAt = 28;     // cities.zst record of its main postcode, 0 none
constexpr uint32_t kCanadaPostAt = 32;   // canposts.dat record, 0 none
constexpr uint32_t kSplcAt = 36;         // splcs.dat record, 0 none
} // namespace CityRecord

namespace CityNameIndex {
constexpr uint32_t kBytes = 12;
constexpr uint32_t kOffsetAt = 0;
constexpr uint32_t kLanguageAt = 4;
constexpr uint8_t kLanguageMask = 0x7F;
constexpr uint8_t kNotByPreference = 0x80;
} // namespace CityNameIndex

namespace CitySortedName {
constexpr uint32_t kBytes = 8;
constexpr uint32_t kOffsetAt = 0;
constexpr uint32_t kCityAt = 4;
} // namespace CitySortedName

// The county names a city record points into (counties.nms, counties.cni).
struct CountyFiles {
    explicit CountyFiles(DataFileRegistry* registry = nullptr)
        : names(kCountyNamesFile, registry), index(kCountyIndexFile, registry) {}
    static constexpr int32_t kCountyNamesFile = 28;
    static constexpr int32_t kCountyIndexFile = 29;
    RecordFile<80> names;
    RecordFile<12> index;
};

class CityFiles {
public:
    static constexpr int32_t kNamesFile = 6;
    static constexpr int32_t kCitiesFile = 5;
    static constexpr int32_t kIndexFile = 7;
    // A city name read as UTF-16 keeps at most this many characters (a StopRecord's City).
    static constexpr int32_t kWideCityChars = 31;
    // MatchName copies a name into a buffer of this size before comparing it.
    static constexpr uint32_t kMatchBufferBytes = 300;
    // Compare length that means the whole texts.
    static constexpr int32_t kWholeText = -1;
    // Name texts converted to 8-bit for comparison keep at most this many bytes.
    static constexpr int32_t kSanitizedNameBytes = 139;

    // The record files start unbound (no stream, no current record); they bind on first use.
    explicit CityFiles(DataFileRegistry* registry = nullptr, const Language* language = nullptr);

    // The name-index record to use among first .. first + count - 1: the first of the current
    // language, else the first of its family, else first. Records that cannot be read and records
    // never chosen by language are passed over.
    static uint32_t SelectLanguage(RecordFile<12>& index, uint32_t first, uint32_t count, const Language* language);
    uint32_t SelectLanguage(uint32_t first, uint32_t count) { return SelectLanguage(index, first, count, m_language); }

    // The city's name in the preferred language: a pointer into the names window (valid until the
    // window moves), not terminated, with its byte length; null and 0 when the city record or its
    // index record cannot be read.
    const char* GetCityName(uint32_t city, uint32_t* length);
    // The preferred name of an index run copied as 8-bit text: at most size - 1 (and 80) bytes and a
    // terminator; the bytes copied. Size below 1 copies nothing.
    int32_t GetNameText(uint32_t first, uint32_t count, char* buffer, int32_t size);
    // The preferred city name as UTF-16, cut to the whole characters within its first 31 bytes, into a
    // buffer of kWideCityChars + 1 units; the characters written.
    int32_t GetCityNameWide(uint32_t city, char16_t* buffer);
    // The preferred city name as 8-bit text (at most size - 1 and 80 bytes, terminated); bytes copied.
    int32_t GetCityNameNarrow(uint32_t city, char* buffer, int32_t size);

    // With an empty text, GetCityName; otherwise MatchName over the city's names.
    const char* Lookup(uint32_t city, uint32_t* length, const char* text, int32_t compareLength, bool prefix);
    // The name of the run first .. first + count - 1 that matches the text (folded comparison over
    // compareLength characters, kWholeText: all; with prefix set a name shorter than compareLength is
    // compared over its own length), preferring the current language, then its family, then the first
    // match of any language, names never chosen by language included. Null when none matches.
    static const char* MatchName(uint32_t* length, const char* text, uint32_t first, uint32_t count,
                                 RecordFile<12>& index, RecordFile<80>& names, int32_t compareLength, bool prefix,
                                 const Language* language);

    // The county name of a city record (40 bytes) in the preferred language, as GetCityName answers;
    // null for a city whose county count is 0 (no county).
    static const char* FindCountyName(CountyFiles& county, const uint8_t* cityRecord, uint32_t* length,
                                      const Language* language);
    // As UTF-16 into size characters (terminator included), cut to the whole characters within its
    // first size bytes; the characters written.
    static int32_t GetCountyName(CountyFiles& county, const uint8_t* cityRecord, char16_t* buffer, int32_t size,
                                 const Language* language);
    static int32_t GetCountyNameNarrow(CountyFiles& county, const uint8_t* cityRecord, char* buffer, int32_t size,
                                       const Language* language);

    // The order of the sorted name index (cities.nst) and of every city-name search over it: case and
    // accents ignored over the characters both names have, then the shorter name first. With sanitize
    // both names are first reduced from UTF-8 to 8-bit text (kSanitizedNameBytes), as the geocoder
    // reads names of data whose city names are UTF-8. -1, 0 or 1.
    static int CompareNames(const char* a, int32_t aBytes, const char* b, int32_t bBytes, bool sanitize);

    const Language* LanguageObject() const;

    RecordFile<80> names;
    RecordFile<40> cities;
    RecordFile<12> index;

private:
    const Language* m_language;
};

// The files the geocoder's city-name search reads together: the sorted name index, the names, the
// city records, the name index and the phonetic names.
class CityFileSet {
public:
    static constexpr int32_t kSortedFile = 8;
    static constexpr int32_t kPhonemesFile = 9;

    explicit CityFileSet(DataFileRegistry* registry = nullptr)
        : sorted(kSortedFile, registry), names(CityFiles::kNamesFile, registry),
          cities(CityFiles::kCitiesFile, registry), index(CityFiles::kIndexFile, registry),
          phonemes(kPhonemesFile, registry) {}

    // The lowest entry of cities.nst in [lo, hi) whose name begins with the text's characters
    // (CompareNames over the text's character count); -1 when none. Callers pass the entry count as
    // hi; entries that cannot be read are passed over, and the walk never goes below lo.
    int32_t FindFirstPrefix(const char* text, int32_t length, int32_t lo, int32_t hi, bool sanitize);

    RecordFile<8> sorted;
    RecordFile<80> names;
    RecordFile<40> cities;
    RecordFile<12> index;
    RecordFile<80> phonemes;

private:
    // The name of entry i cut to chars characters, compared with the query; 2 when it cannot be read.
    int CompareEntry(int32_t i, const char* text, int32_t length, int32_t chars, bool sanitize);
};
