/*
 * Reads names in two steps: a city record gives a run of index records, one of them is chosen by
 * language or by a typed text, and its offset leads to the text in the name pool. CityFiles goes
 * from a city number to its name; CityFileSet goes the other way, from the beginning of a name to
 * its first entry in the sorted index. Names travel as unterminated pointers into the names window
 * with a separate length, so they must be used or copied before the same pool is read again.
 */
#include "data/CityFiles.h"

#include <algorithm>
#include <cstring>

#include "dqorutil/CTextConverter.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/EncodingConversion.h"
#include "dqorutil/TextCompare.h"
#include "language/Language.h"
#include "language/LanguageModule.h"
#include "language/LanguageTable.h"

namespace {

// The names window is 80 bytes: no name text read through it is longer.
constexpr uint32_t kWindowBytes = 80;
constexpr int kFoldedNames = CTextConverter::kIgnoreCase | CTextConverter::kFoldAccents;

struct Preference {
    int32_t language;
    int32_t family;
};

// The mask lets a stored id be as high as 127, so the range is tested before the Language object
// is asked. Without that object each id has family 0, the wanted family too, and the first record
// open to choice by language counts as a family match.
int32_t FamilyOf(const Language* language, int32_t id) {
    return language && id >= 0 && id < kLanguageCount ? language->FamilyNumber(id) : 0;
}

Preference PreferenceOf(const Language* language) {
    const int32_t current = language ? language->CurrentLanguageId() : kLanguageUsEnglish;
    return Preference{current, FamilyOf(language, current)};
}

// The name at a pool offset; null and 0 when nothing could be read there.
const char* NameAt(RecordFile<80>& names, uint32_t offset, uint32_t* length) {
    uint32_t n = 0;
    const uint8_t* text = names.GetName(offset, &n);
    // The pool's length byte can say up to 255, but the window holds 80 bytes: a length of 100
    // becomes 80. The copies into fixed buffers below rely on this bound.
    if (length) *length = text ? std::min(n, kWindowBytes) : 0;
    return reinterpret_cast<const char*>(text);
}

// The preferred name of an index run.
const char* PreferredName(RecordFile<12>& index, RecordFile<80>& names, uint32_t first, uint32_t count,
                          uint32_t* length, const Language* language) {
    if (length) *length = 0;
    const uint32_t chosen = CityFiles::SelectLanguage(index, first, count, language);
    // The record is sought again because SelectLanguage may have moved the index window past the
    // one it chose.
    const uint8_t* entry = index.Seek(chosen);
    if (entry == nullptr) return nullptr;
    return NameAt(names, RecordBytes::U32(entry + CityNameIndex::kOffsetAt), length);
}

// A null text gives an empty string. The limit counts bytes, not characters: 12 bytes into a size
// of 10 give 9 bytes and the terminator at buffer[9].
int32_t CopyNarrow(const char* text, uint32_t length, char* buffer, int32_t size) {
    if (buffer == nullptr || size <= 0) return 0;
    const int32_t n = text ? int32_t(std::min<uint32_t>({length, uint32_t(size - 1), kWindowBytes})) : 0;
    if (n > 0) std::memcpy(buffer, text, size_t(n));
    buffer[n] = 0;
    return n;
}

// The bytes of the whole characters within the first limit bytes: a UTF-8 sequence that would cross
// the limit is left out whole; text that is not UTF-8 is one byte a character.
int32_t WholeCharacterBytes(const char* text, int32_t limit) {
    const int32_t available = int32_t(std::strlen(text));
    const int32_t end = std::min(available, limit);
    if (NarrowToWideLength(text, available) == available) return end; // one byte a character
    int32_t at = 0;
    while (at < end) {
        const int32_t k = CTextConverter::SequenceLength(uint8_t(text[at]));
        // With limit 31 and a two-byte letter starting at byte 30, 30 + 2 exceeds 31 and the
        // result is 30. A byte that starts no sequence ends the walk too.
        if (k == 0 || at + k > end) break;
        at += k;
    }
    return at;
}

// The whole characters of the text within its first limit bytes, as UTF-16 into capacity units
// (terminator included); the units written.
int32_t CopyWide(const char* text, uint32_t length, int32_t limit, char16_t* buffer, int32_t capacity) {
    if (buffer == nullptr || capacity <= 0) return 0;
    // Set before the checks below, so that a missing name leaves an empty string.
    buffer[0] = 0;
    if (text == nullptr || limit <= 0) return 0;
    // The name in the window has no terminator, and WholeCharacterBytes measures with strlen; the
    // zeroed extra byte ends a full 80-byte name.
    char copy[kWindowBytes + 1] = {};
    std::memcpy(copy, text, std::min(length, kWindowBytes));
    NarrowToWide(copy, WholeCharacterBytes(copy, limit), buffer, capacity);
    int32_t units = 0;
    while (units < capacity && buffer[units] != 0)
        ++units;
    return units;
}

} // namespace

CityFiles::CityFiles(DataFileRegistry* registry, const Language* language)
    : names(kNamesFile, registry), cities(kCitiesFile, registry), index(kIndexFile, registry),
      m_language(language) {}

// Asked at each use, so an object built with null follows whatever the Language module gives at
// that time.
const Language* CityFiles::LanguageObject() const {
    return m_language ? m_language : GetLanguage();
}

uint32_t CityFiles::SelectLanguage(RecordFile<12>& index, uint32_t first, uint32_t count, const Language* language) {
    // With a single record there is nothing to choose, so it is returned unread, even if it is
    // marked as not chosen by language.
    if (count <= 1) return first;
    if (language == nullptr) language = GetLanguage();
    const Preference wanted = PreferenceOf(language);
    // Added in 64 bits, since a damaged record could make first + count wrap around, and cut to
    // the records the index has.
    const uint64_t end = std::min<uint64_t>(uint64_t(first) + count, index.GetCount());
    int64_t candidate = -1;
    for (uint64_t i = first; i < end; ++i) {
        const uint8_t* entry = index.Seek(uint32_t(i));
        if (entry == nullptr) continue;
        const uint8_t byte = entry[CityNameIndex::kLanguageAt];
        if (byte & CityNameIndex::kNotByPreference) continue;
        const int32_t id = byte & CityNameIndex::kLanguageMask;
        if (id == wanted.language) return uint32_t(i);
        // Keeps the first of the family while the search for the exact language goes on. For a run
        // at 100 whose languages are foreign, same family and wanted, the result is 102; without
        // the last it is 101, and without both it is 100.
        if (candidate < 0 && FamilyOf(language, id) == wanted.family) candidate = int64_t(i);
    }
    return candidate >= 0 ? uint32_t(candidate) : first;
}

const char* CityFiles::GetCityName(uint32_t city, uint32_t* length) {
    if (length) *length = 0;
    const uint8_t* record = cities.Seek(city);
    if (record == nullptr) return nullptr;
    return PreferredName(index, names, RecordBytes::U32(record + CityRecord::kFirstNameAt),
                         record[CityRecord::kNameCountAt], length, LanguageObject());
}

int32_t CityFiles::GetNameText(uint32_t first, uint32_t count, char* buffer, int32_t size) {
    uint32_t length = 0;
    const char* text = PreferredName(index, names, first, count, &length, LanguageObject());
    return CopyNarrow(text, length, buffer, size);
}

int32_t CityFiles::GetCityNameWide(uint32_t city, char16_t* buffer) {
    uint32_t length = 0;
    const char* text = GetCityName(city, &length);
    // The 31 is a limit in bytes as well: a name of 20 two-byte letters is cut to 15 of them, 30
    // bytes.
    return CopyWide(text, length, kWideCityChars, buffer, kWideCityChars + 1);
}

int32_t CityFiles::GetCityNameNarrow(uint32_t city, char* buffer, int32_t size) {
    uint32_t length = 0;
    const char* text = GetCityName(city, &length);
    return CopyNarrow(text, length, buffer, size);
}

const char* CityFiles::Lookup(uint32_t city, uint32_t* length, const char* text, int32_t compareLength,
                              bool prefix) {
    if (length) *length = 0;
    // An empty text sets no condition, so compareLength and prefix play no part and the language
    // alone decides.
    if (text == nullptr || text[0] == 0) return GetCityName(city, length);
    const uint8_t* record = cities.Seek(city);
    if (record == nullptr) return nullptr;
    return MatchName(length, text, RecordBytes::U32(record + CityRecord::kFirstNameAt),
                     record[CityRecord::kNameCountAt], index, names, compareLength, prefix, LanguageObject());
}

const char* CityFiles::MatchName(uint32_t* length, const char* text, uint32_t first, uint32_t count,
                                 RecordFile<12>& index, RecordFile<80>& names, int32_t compareLength, bool prefix,
                                 const Language* language) {
    if (length) *length = 0;
    if (language == nullptr) language = GetLanguage();
    const Preference wanted = PreferenceOf(language);
    const CTextConverter* converter = GetTextConverter();
    int64_t result = -1;
    bool familyTaken = false;
    for (uint64_t i = first; i < uint64_t(first) + count; ++i) {
        const uint8_t* entry = index.Seek(uint32_t(i));
        if (entry == nullptr) continue;
        const uint32_t offset = RecordBytes::U32(entry + CityNameIndex::kOffsetAt);
        const uint8_t byte = entry[CityNameIndex::kLanguageAt];
        uint32_t n = 0;
        const char* stored = NameAt(names, offset, &n);
        // Zeroed so that the copied name is terminated; NameAt's bound of 80 bytes keeps it well
        // inside the buffer. An unreadable name is compared as an empty one.
        char name[kMatchBufferBytes] = {};
        if (stored) std::memcpy(name, stored, n);
        int32_t k = compareLength;
        // With "Bonn" stored and a compareLength of 6, prefix lowers k to 4, so the typed "Bonn
        // am" matches; without prefix the 6 stays.
        if (compareLength != kWholeText && prefix && compareLength >= int32_t(n)) k = int32_t(n);
        // Without a converter each name counts as a match, and the language alone decides.
        const bool matches = converter == nullptr || converter->CompareUtf8(name, text, kFoldedNames, k) == 0;
        if (!matches) continue;
        // Stands before the test of the mark, so that a name not chosen by language can still be
        // found by its text. A later match in the wanted family or language replaces it.
        if (result < 0) result = offset;
        if (byte & CityNameIndex::kNotByPreference) continue;
        const int32_t id = byte & CityNameIndex::kLanguageMask;
        if (id == wanted.language) {
            result = offset;
            break;
        }
        // Needs its own flag because result may already hold a match of another language. The
        // first match of the family stays until one in the wanted language ends the loop.
        if (!familyTaken && FamilyOf(language, id) == wanted.family) {
            result = offset;
            familyTaken = true;
        }
    }
    if (result < 0) return nullptr;
    // Read again from its offset, as later names may have moved the window since the match.
    return NameAt(names, uint32_t(result), length);
}

const char* CityFiles::FindCountyName(CountyFiles& county, const uint8_t* cityRecord, uint32_t* length,
                                      const Language* language) {
    if (length) *length = 0;
    // A count of 0 means the city has no county; the run's first record would belong to another.
    if (cityRecord == nullptr || cityRecord[CityRecord::kCountyNameCountAt] == 0) return nullptr;
    if (language == nullptr) language = GetLanguage();
    return PreferredName(county.index, county.names, RecordBytes::U16(cityRecord + CityRecord::kFirstCountyNameAt),
                         cityRecord[CityRecord::kCountyNameCountAt], length, language);
}

int32_t CityFiles::GetCountyName(CountyFiles& county, const uint8_t* cityRecord, char16_t* buffer, int32_t size,
                                 const Language* language) {
    uint32_t length = 0;
    const char* text = FindCountyName(county, cityRecord, &length, language);
    // Size serves both as the limit in bytes and as the capacity in units, so two-byte letters
    // fill about half of the buffer.
    return CopyWide(text, length, size, buffer, size);
}

int32_t CityFiles::GetCountyNameNarrow(CountyFiles& county, const uint8_t* cityRecord, char* buffer, int32_t size,
                                       const Language* language) {
    uint32_t length = 0;
    const char* text = FindCountyName(county, cityRecord, &length, language);
    return CopyNarrow(text, length, buffer, size);
}

int CityFiles::CompareNames(const char* a, int32_t aBytes, const char* b, int32_t bBytes, bool sanitize) {
    // The lengths are passed on, so names straight from the window need no terminator. With
    // sanitize both sides are reduced, which keeps the comparison between texts of the same kind.
    if (!sanitize) return CompareUtf8Counted(a, aBytes, b, bBytes);
    char x[kSanitizedNameBytes + 1];
    char y[kSanitizedNameBytes + 1];
    const int32_t xBytes = Utf8ToNarrow(x, sizeof x, a, aBytes);
    const int32_t yBytes = Utf8ToNarrow(y, sizeof y, b, bBytes);
    return CompareUtf8Counted(x, xBytes, y, yBytes);
}

namespace {

// Lies outside the -1, 0 and 1 of CompareNames, so it cannot be taken for an order.
constexpr int kUnreadable = 2;
// A stored name reduced to 8-bit text in the prefix search keeps at most this many bytes.
constexpr int32_t kPrefixNameBytes = 127;

} // namespace

int CityFileSet::CompareEntry(int32_t i, const char* text, int32_t length, int32_t chars, bool sanitize) {
    const uint8_t* entry = sorted.Seek(uint32_t(i));
    if (entry == nullptr) return kUnreadable;
    uint32_t n = 0;
    const char* name = NameAt(names, RecordBytes::U32(entry + CitySortedName::kOffsetAt), &n);
    if (name == nullptr) return kUnreadable;
    char copy[kWindowBytes + 1] = {};
    std::memcpy(copy, name, n);
    char reduced[kPrefixNameBytes + 1] = {};
    const char* stored = copy;
    if (sanitize) {
        Utf8ToNarrow(reduced, sizeof reduced, copy, int32_t(n));
        stored = reduced;
    }
    // Cut to the query's number of characters, so that a longer name still compares as equal:
    // "Berlin" cut to 3 is "Ber" and gives 0 for "ber". The cut follows the reduction because that
    // changes how many bytes a character takes.
    const int32_t cut = Utf8CharCountToBytes(stored, chars);
    // False, as the stored name is already reduced; the query is compared just as the caller
    // passed it.
    return CityFiles::CompareNames(stored, cut, text, length, false);
}

int32_t CityFileSet::FindFirstPrefix(const char* text, int32_t length, int32_t lo, int32_t hi, bool sanitize) {
    if (text == nullptr || length < 0 || lo < 0 || hi < lo) return -1;
    const int32_t chars = NarrowToWideLength(text, length);
    // Entries that sort before the text move lo, and equal ones move hi, so the range closes in on
    // the first match. It must stop early: with hi = lo + 1, mid would equal lo and lo = mid would
    // change nothing.
    while (hi - lo > 3) {
        const int32_t mid = lo + (hi - lo) / 2;
        const int c = CompareEntry(mid, text, length, chars, sanitize);
        // An unreadable middle entry does not tell which half to keep, so the search gives up; the
        // walk below can pass over such an entry.
        if (c == kUnreadable) return -1;
        if (c < 0)
            lo = mid;
        else
            hi = mid;
    }
    int32_t found = -1;
    // Starts at hi itself, which may have been left on a match. With matches at 6 and 7 and a
    // range of 0 to 10, mid 5 sets lo and mid 7 sets hi; the walk then finds 7 and 6, and stops at
    // 5 with 6 as the answer.
    for (int32_t i = hi; i >= lo; --i) {
        const int c = CompareEntry(i, text, length, chars, sanitize);
        if (c == kUnreadable) continue;
        if (c < 0) break;
        if (c == 0) found = i;
    }
    return found;
}
