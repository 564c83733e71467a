/*
 * Answers the type-ahead searches for postcodes and cities and hands the results to a job's
 * listener as PlaceResultItem objects. Both jobs run alike: the typed text is brought into the
 * form the index compares, a bisection finds the first entry with that prefix, a forward walk
 * builds stop records up to a limit, and the sorted list is offered between Hold(1) and Hold(0).
 * City searches also try spelling variants, walk one state's run when the state is recognised, and
 * merge postcode aliases into their city. Loops test Cancelled() so that an abandoned search ends
 * early.
 */
#include "geocode/address/PlaceLists.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "config/ConfigStore.h"
#include "dqorutil/CBlockPool.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/CTextConverter.h"
#include "dqorutil/EncodingConversion.h"
#include "dqorutil/SafeSort.h"
#include "dqorutil/TextCompare.h"
#include "dqorutil/TextHelpers.h"
#include "geocode/GeoModule.h"
#include "geocode/NameIndexReaders.h"
#include "grid/GridIndex.h"
#include "language/Language.h"
#include "link/NearestLink.h"
#include "region/RegionCodes.h"
#include "region/RegionFunctions.h"
#include "region/RegionModule.h"
#include "region/RegionTables.h"

namespace {

namespace PL = PlaceList;

// CitySearchJob::Step clears and fills a whole candidate inside one block, so a larger candidate
// would write past the block's end.
static_assert(sizeof(CityListCandidate) <= GeoModule::kEntryBlockBytes, "a candidate is one pool block");

// The city number follows directly on the twelve text bytes of a 16-byte postcode record.
constexpr uint32_t kZstCityAt = 12;
constexpr int32_t kNameBytes = 255;
constexpr int32_t kRegionCodeBytes = 16;
constexpr int32_t kCountyBytes = 127;
// The postcode job keeps at most this many cities' texts.
constexpr size_t kCachedCities = 4096;

// Takes 64 bits so that callers can pass the difference of two 32-bit values without overflow.
int Sign(int64_t v) {
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

// The fallback counts only when there is no store at all; for an absent key the store's own answer
// is returned.
int32_t SettingOr(const char* section, const char* key, int32_t missing) {
    ConfigStore* store = GetConfigStore();
    return store ? store->GetInt(section, key) : missing;
}

// "MaxTypeAhead" within 0 .. kMostResults: the searches double it and multiply it.
int32_t TypeAheadLength() {
    // Without a store this is 0, and a postcode search then offers nothing.
    return std::clamp(SettingOr("User Settings", "MaxTypeAhead", 0), 0, PL::kMostResults);
}

int32_t Length16(const char16_t* text) {
    return int32_t(std::char_traits<char16_t>::length(text));
}

// A field set from UTF-8, at most maxChars characters and its capacity.
void SetField(char16_t* field, int32_t units, const char* utf8, int32_t bytes, int32_t maxChars) {
    // Null text or zero bytes empty the field; -1 bytes stand for a terminated text.
    char16_t wide[StopRecord::kNameUnits] = {};
    if (utf8 && bytes != 0) NarrowToWide(utf8, bytes, wide, StopRecord::kNameUnits);
    // The smallest of the text, the caller's limit and the capacity less one, so the terminator
    // always has room.
    const int32_t n = std::min<int32_t>({Length16(wide), maxChars, units - 1});
    std::memcpy(field, wide, size_t(n) * sizeof(char16_t));
    field[n] = 0;
}

// The text of a 16-byte postcode record (at most 12 bytes, not always terminated).
int32_t RecordText(const uint8_t* record, char* out) {
    // `out` must hold one byte more than the record's text, for the terminator the record may
    // lack.
    const int32_t n = int32_t(strnlen(reinterpret_cast<const char*>(record), kTextRecordTextBytes));
    std::memcpy(out, record, size_t(n));
    out[n] = 0;
    return n;
}

// The folded comparisons take their length in characters, not bytes: "Köln" is 5 bytes of UTF-8
// but 4 characters, and passing 5 would compare beyond the prefix.
int32_t CharCount(const char* text, int32_t bytes) {
    return NarrowToWideLength(text, bytes);
}

// Tables given with the sources go before the program's own; the result can be null, and the
// callers here check for that.
const region::RegionTables* TablesOf(const GeoPlaceSources& sources) {
    return sources.links.tables ? sources.links.tables : GetRegionTables();
}

int32_t CurrentRegion(const GeoPlaceSources& sources) {
    const region::RegionTables* tables = TablesOf(sources);
    return tables ? tables->currentRegion.load(std::memory_order_acquire) : 0;
}

// The abbreviation the country of a city record goes by ("EU", "NA"): its region code.
void CountryAbbrev(const GeoPlaceSources& sources, uint8_t country, char* out, int32_t size) {
    // Emptied first, so an unknown country or absent tables leave an empty abbreviation.
    out[0] = 0;
    const region::RegionTables* tables = TablesOf(sources);
    const region::CountryRecord* record = tables ? tables->Country(country) : nullptr;
    if (record) WideToNarrow(record->regionCode, -1, out, size);
}

void SetRegion(StopRecord* stop, const char* abbrev) {
    // Clearing the whole field keeps it terminated after the bounded copy and leaves no old bytes
    // behind a short abbreviation.
    std::memset(stop->Region, 0, sizeof stop->Region);
    std::strncpy(stop->Region, abbrev, sizeof stop->Region - 1);
}

// -1 stands both for a grid index that is not there and for a point outside every grid.
int32_t GridAt(const GeoPlaceSources& sources, int32_t x, int32_t y) {
    GridIndexSet* set = Link_GridIndexes(sources.links);
    const GridIndex* level0 = set ? set->ForLevel(0) : nullptr;
    if (level0 == nullptr) return -1;
    const uint32_t id = level0->GridIdAtPoint(x, y);
    return id == GridIndex::kNoGrid ? -1 : int32_t(id);
}

const Language* LanguageOf(const GeoPlaceSources& sources) {
    return sources.language;
}

// The 8-bit (sanitize) or UTF-8 form of a name as the searches compare it, terminated; its bytes.
int32_t ComparedName(const uint8_t* stored, uint32_t length, bool sanitize, char* out, int32_t size) {
    if (sanitize) return Utf8ToNarrow(out, size, reinterpret_cast<const char*>(stored), int32_t(length));
    const int32_t n = std::min<int32_t>(int32_t(length), size - 1);
    std::memcpy(out, stored, size_t(n));
    out[n] = 0;
    return n;
}

// The name of a name-index entry in its compared form; false when it cannot be read.
bool EntryName(RecordFile<8>& index, RecordFile<80>& names, int32_t i, bool sanitize, char* out, int32_t size,
               uint32_t* offsetOut = nullptr, uint32_t* cityOut = nullptr) {
    // The entry's offset and city number are handed out before the name is read, so they are set
    // even when false comes back for an unreadable name.
    if (i < 0) return false;
    const uint8_t* entry = index.Seek(uint32_t(i));
    if (entry == nullptr) return false;
    const uint32_t offset = RecordBytes::U32(entry + CitySortedName::kOffsetAt);
    if (offsetOut) *offsetOut = offset;
    if (cityOut) *cityOut = RecordBytes::U32(entry + CitySortedName::kCityAt);
    uint32_t length = 0;
    const uint8_t* stored = names.GetName(offset, &length);
    if (stored == nullptr) return false;
    ComparedName(stored, length, sanitize, out, size);
    return true;
}

void DeliverItem(TypeAheadListener* listener, CResultEntry* item) {
    if (item == nullptr) return;
    // This reference keeps the item alive through Deliver, whatever the listener does with it. A
    // null item, from an allocation that failed, was passed over above.
    item->AddRef();
    if (listener) listener->Deliver(item);
    // The list took its own reference when it kept the item; a refused one goes here.
    item->Release();
}

CWideString Wide(const char* utf8) {
    CWideString out;
    out.AssignNarrow(utf8);
    return out;
}

// Joins the non-empty parts with " ," (the right-to-left order of the Arabic texts).
CWideString JoinRightToLeft(std::initializer_list<const char16_t*> parts) {
    // Empty parts take their separator with them: "", "BW", "Ulm" gives "BW ,Ulm".
    CWideString out;
    out.Assign(u"");
    for (const char16_t* p : parts) {
        if (p == nullptr || p[0] == 0) continue;
        if (out.GetLength()) out.Append(u" ,");
        out.Append(p);
    }
    return out;
}

// Needs both the Arabic language and the matching region; with either alone the left-to-right
// layout is used.
bool RightToLeft(const GeoPlaceSources& sources) {
    return LanguageIsArabic() && CurrentRegion(sources) == PL::kRightToLeftRegion;
}

// The typed text as 8-bit or UTF-8 bytes, at most kTextBytes, cut on a whole character.
int32_t TypedBytes(const CWideString& text, char* out, int32_t size) {
    // The conversion gets a larger buffer than the result, so that the cut to kTextBytes is left
    // to Geo_CopyText. The length returned is the one after the cut.
    out[0] = 0;
    if (text.GetLength() == 0) return 0;
    char utf8[PL::kTextBytes * 4 + 1] = {};
    WideToNarrow(text.GetBuffer(), int32_t(text.GetLength()), utf8, sizeof utf8);
    Geo_CopyText(out, std::min(size, PL::kTextBytes + 1), utf8, uint32_t(std::strlen(utf8)));
    return int32_t(std::strlen(out));
}

} // namespace

// ---- the item ----

PlaceResultItem::PlaceResultItem(const CWideString& displayText, const CWideString& key, int32_t value,
                                 int32_t kindOfOwner, const StopRecord& record)
    : CResultEntry(displayText, key, value, false, &m_info), ownerKind(kindOfOwner) {
    // The base class receives the address of m_info before that member is constructed, so the kind
    // can be filled in only here.
    m_info.kind = PlaceList::kItemKind;
    std::memcpy(&stop, &record, sizeof stop);
}

// Despite its name this is a three-way comparison: 0 means the same item, and the sign orders
// different ones, first by kind and then by the stop.
int PlaceResultItem::IsSameAs(const CResultEntry& other) const {
    if (other.Kind() != Kind()) return Sign(int64_t(Kind()) - other.Kind());
    // Another class of kind 1 (the stop items of the street detail lists) is told apart by its text.
    const auto* place = dynamic_cast<const PlaceResultItem*>(&other);
    if (place == nullptr) return Sign(text.Compare(other.text));
    return Sign(StopRecord_Compare(&stop, &place->stop));
}

// An entry of another class gives null, and so does a null entry.
const StopRecord* PlaceItemStop(const CResultEntry* entry) {
    const auto* place = dynamic_cast<const PlaceResultItem*>(entry);
    return place ? &place->stop : nullptr;
}

// ---- the per-state bisection ----

int32_t CityStateRun_FindFirst(RecordFile<4>& runs, RecordFile<8>& sorted, RecordFile<80>& names,
                               int32_t state, const char* variant, int32_t variantBytes, bool sanitize) {
    if (state < 0 || variant == nullptr || variantBytes <= 0) return PL::kEnd;
    // Record s of the runs file holds the first entry of state s and record s + 1 the entry behind
    // its last. The final record is therefore only an end mark, and a state needs both.
    const uint32_t runCount = runs.GetCount();
    if (uint32_t(state) + 1 >= runCount) return PL::kEnd;
    const uint8_t* a = runs.Seek(uint32_t(state));
    if (a == nullptr) return PL::kEnd;
    const uint32_t start = RecordBytes::U32(a);
    const uint8_t* b = runs.Seek(uint32_t(state) + 1);
    if (b == nullptr) return PL::kEnd;
    const uint32_t end = RecordBytes::U32(b);
    // Equal bounds mean a state without cities.
    if (end <= start) return PL::kEnd;
    const uint32_t entries = sorted.GetCount();
    const uint32_t last = end - 1;
    // Bounds outside the sorted file are refused before an entry is read. Positions must also fit
    // a signed 32-bit number, because negative values mean the end.
    if (start >= entries || last >= entries || last > uint32_t(INT32_MAX)) return PL::kEnd;
    const int32_t chars = CharCount(variant, variantBytes);
    char name[kNameBytes + 1];
    // Compares only as many characters as the variant has, so 0 means that the name starts with
    // it. False means that the entry could not be read.
    auto compare = [&](int32_t i, int* out) {
        if (!EntryName(sorted, names, i, sanitize, name, sizeof name)) return false;
        *out = CompareUtf8Folded(name, variant, chars);
        return true;
    };
    int32_t lo = int32_t(start), hi = int32_t(last);
    // Names below the variant move `lo`, all others move `hi`, so the first match stays within lo
    // .. hi. With 100 .. 199 the first middle is 149; the narrowing stops at four entries or
    // fewer.
    while (hi - lo > 3) {
        const int32_t mid = lo + (hi - lo) / 2;
        int c = 0;
        // An unreadable entry ends the narrowing; the walk below then covers the wider range that
        // is left.
        if (!compare(mid, &c)) break;
        if (c < 0)
            lo = mid;
        else
            hi = mid;
    }
    int32_t found = PL::kEnd;
    // Going backward leaves the lowest match in `found`. For "Ulm" over Ula, Ulm, Ulm, Uma it
    // passes Uma, notes both Ulm entries and stops at Ula, giving the second position.
    for (int32_t i = hi; i >= lo; --i) {
        int c = 0;
        if (!compare(i, &c) || c < 0) break;
        if (c == 0) found = i;
    }
    return found;
}

// ---- postcodes ----

PostcodeSearchJob::PostcodeSearchJob(const CNarrowString& filter, const GeoPlaceSources& sources)
    : stateFilter(filter), m_sources(sources), m_index(GeoFiles::kCityPostcodes, sources.registry),
      m_cities(sources.registry, sources.language), m_county(sources.registry) {
    kind = PlaceList::kPostcodeJobKind;
    maxResults = TypeAheadLength();
    // Nothing to prepare: a search never waits for the preload worker.
    preloaded.store(true, std::memory_order_release);
}

// The job's memory comes from the program's own heap and has to go back there, not through plain
// delete.
void PostcodeSearchJob::Destroy() {
    HeapDelete(this);
}

// Fills `results` from the postcode index and from the postcode points, then sorts pointers to
// these records and offers the best of them. A cancelled search returns before anything is
// offered.
void PostcodeSearchJob::Search(const CWideString& text) {
    char typed[PL::kTextBytes + 1];
    const int32_t typedBytes = TypedBytes(text, typed, sizeof typed);
    // Doubling cannot overflow, since TypeAheadLength bounds maxResults.
    const int32_t limit = typedBytes >= PL::kLongPostcodeBytes ? 2 * maxResults : maxResults;
    results.Clear();
    // The entries point to records of `results`, so both are emptied together; an entry kept would
    // refer to an earlier search.
    entries.SetCount(0);
    char key[PL::kTextBytes + 1] = {};
    int32_t keyBytes = 0;
    if (Geo_SanitizeZips()) {
        keyBytes = Utf8ToNarrow(key, sizeof key, typed, typedBytes);
    } else {
        keyBytes = typedBytes;
        std::memcpy(key, typed, size_t(keyBytes));
    }
    // Without a state filter more candidates are gathered than will be shown, which gives the sort
    // a choice; Offer cuts the list back to `limit`.
    const int32_t n = stateFilter.IsEmpty() ? maxResults * PL::kUnfilteredFactor : maxResults;
    // The index is scanned only when a digit stands among the first few bytes, so a typed place
    // name costs no scan here.
    bool digit = false;
    for (int32_t i = 0; i < std::min(keyBytes, PL::kDigitLookBytes); ++i)
        digit = digit || (key[i] >= '0' && key[i] <= '9');
    if (digit && keyBytes > 0) ScanIndex(key, keyBytes, n);
    // Longer keys also look for postcode points, which join the same result list and are sorted
    // with the others.
    if (keyBytes > PL::kPointMinBytes && !Cancelled()) {
        GeoCancel cancel;
        cancel.progress = &progress;
        Geo_ListPostcodes(results, key, n, cancel, m_sources.registry);
    }
    if (Cancelled()) return;
    const uint32_t typedUnits = text.GetLength();
    for (uint32_t i = 0; i < results.Count(); ++i) {
        StopRecord* stop = results.GetAt(i);
        // Tests the postcode as shown against the text as typed. The two can differ from the forms
        // the index compared, so a match of the index need not be a prefix here. Typing "893"
        // flags "89312".
        const bool prefix = typedUnits > 0 && uint32_t(Length16(stop->Zip)) >= typedUnits &&
                            CompareWideFoldedN(stop->Zip, text.GetBuffer(), int32_t(typedUnits)) == 0;
        entries.Append(FlaggedStop{stop, uint8_t(prefix ? 1 : 0)});
    }
    if (entries.Count() > 1)
        SortElements(entries.Data(), entries.Count(), sizeof(FlaggedStop), [](const void* a, const void* b) {
            return CompareFlaggedStop(static_cast<const FlaggedStop*>(a), static_cast<const FlaggedStop*>(b));
        });
    Offer(text, limit);
}

// Walks forward from the first entry that has the key's prefix, up to `n` accepted records.
// Records the filter refuses do not count towards `n`.
void PostcodeSearchJob::ScanIndex(const char* key, int32_t keyBytes, int32_t n) {
    RecordFile<16>& index = m_index;
    const int32_t count = int32_t(std::min<uint32_t>(index.GetCount(), INT32_MAX));
    int32_t i = TextIndexFile::FindFirst(index, key, keyBytes, 0, count);
    if (i < 0) return;
    const bool sanitize = Geo_SanitizeZips() != 0;
    const int32_t keyChars = CharCount(key, keyBytes);
    char filter[PL::kStateBytes + 1] = {};
    Geo_CopyText(filter, sizeof filter, stateFilter.GetBuffer() ? stateFilter.GetBuffer() : "",
                 uint32_t(stateFilter.GetLength()));
    int32_t accepted = 0;
    // The walk reads the index in order: a window of records at once.
    constexpr uint32_t kWindow = 64;
    uint8_t window[kWindow * 16];
    int64_t windowFirst = -1;
    uint32_t windowCount = 0;
    for (; i < count && accepted < n; ++i) {
        if (Cancelled()) return;
        // The window is refilled from position `i` on; a read that brings nothing ends the scan at
        // the next test.
        if (windowFirst < 0 || int64_t(i) >= windowFirst + windowCount) {
            windowFirst = i;
            windowCount = index.Read(uint32_t(i), window, kWindow);
        }
        if (int64_t(i) >= windowFirst + windowCount) return;
        const uint8_t* read = window + size_t(i - windowFirst) * 16;
        char text[kTextRecordTextBytes + 1];
        char shown[kTextRecordTextBytes + 1];
        int32_t textBytes = RecordText(read, text);
        // `shown` keeps the stored spelling for the Zip field, while `text` may be turned into its
        // 8-bit form for the comparison.
        std::memcpy(shown, text, size_t(textBytes) + 1);
        const uint32_t cityNumber = RecordBytes::U32(read + kZstCityAt);
        if (sanitize) {
            char narrow[kTextRecordTextBytes + 1];
            textBytes = Utf8ToNarrow(narrow, sizeof narrow, text, textBytes);
            std::memcpy(text, narrow, size_t(textBytes) + 1);
        }
        // The index is sorted, so the first text beyond the prefix ends the walk.
        if (CompareUtf8Folded(text, key, keyChars) > 0) break;
        // The pointer holds only until the next CityOf, which may empty the cache. It is used
        // within this round alone.
        const CityPart* part = CityOf(cityNumber);
        if (part == nullptr) continue;
        const uint8_t* city = part->record;
        StopRecord s;
        ResetStopRecord(&s);
        std::memcpy(s.City, part->city, sizeof part->city);
        SetField(s.State, StopRecord::kStateUnits, part->state, -1, PL::kPostcodeStateChars);
        std::memcpy(s.County, part->county, sizeof s.County);
        SetField(s.Zip, StopRecord::kZipUnits, shown, -1, PL::kZipChars);
        char abbrev[kRegionCodeBytes] = {};
        CountryAbbrev(m_sources, city[CityRecord::kCountryAt], abbrev, sizeof abbrev);
        SetRegion(&s, abbrev);
        s.Longitude = int32_t(RecordBytes::U32(city + CityRecord::kLongitudeAt));
        s.Latitude = int32_t(RecordBytes::U32(city + CityRecord::kLatitudeAt));
        s.Grid[0] = GridAt(m_sources, s.Longitude, s.Latitude);
        s.Glyph = PL::kGlyph;
        s.Type = PL::kPostcodeType;
        s.Sequence = uint16_t(accepted);
        // The filter touches only cities whose country has the EU abbreviation. The state field
        // was cut to a few characters, so it is compared over its own length and a longer filter
        // still matches. An empty state would match everything and is refused.
        if (std::strcmp(abbrev, PL::kEuAbbrev) == 0 && filter[0] != 0) {
            char16_t wanted[StopRecord::kStateUnits + PL::kStateBytes] = {};
            NarrowToWide(filter, -1, wanted, int32_t(std::size(wanted)));
            const int32_t stateUnits = Length16(s.State);
            if (stateUnits == 0 || CompareWideFoldedN(s.State, wanted, stateUnits) != 0) continue;
        }
        if (results.AppendCopy(&s) == CPtrArray::kFailed) continue;
        ++accepted;
    }
}

// Many postcodes share a city, so its record and converted texts are read once and kept. An
// unreadable record gives null and is not remembered, so the next call tries again.
const PostcodeSearchJob::CityPart* PostcodeSearchJob::CityOf(uint32_t cityNumber) {
    if (const auto it = m_cityParts.find(cityNumber); it != m_cityParts.end()) return &it->second;
    const uint8_t* read = m_cities.cities.Seek(cityNumber);
    if (read == nullptr) return nullptr;
    CityPart part{};
    // Copied out because the lookups that follow go on reading through the city files.
    std::memcpy(part.record, read, sizeof part.record);
    m_cities.GetCityNameWide(cityNumber, part.city);
    if (part.record[CityRecord::kCountyNameCountAt] != 0)
        CityFiles::GetCountyName(m_county, part.record, part.county, StopRecord::kCountyUnits,
                                 LanguageOf(m_sources));
    Geo_StateText(int32_t(RecordBytes::U16(part.record + CityRecord::kStateAt)), part.state,
                  sizeof part.state);
    // A full cache is emptied whole rather than by age, which ends every pointer handed out
    // before.
    if (m_cityParts.size() >= kCachedCities) m_cityParts.clear();
    return &m_cityParts.emplace(cityNumber, part).first->second;
}

void PostcodeSearchJob::Offer(const CWideString& text, int32_t limit) {
    (void)text;
    // The lower bound matters: a negative limit cast to unsigned would let the whole list through.
    const uint32_t count = std::min<uint32_t>(entries.Count(), uint32_t(std::max(limit, 0)));
    const bool rtl = RightToLeft(m_sources);
    const CWideString key = Wide(PL::kPostcodeKey);
    // The matching Hold(0) is reached on every path, since cancelling only ends the loop.
    if (listener) listener->Hold(1);
    for (uint32_t i = 0; i < count && !Cancelled(); ++i) {
        const StopRecord& s = *entries.AtOrDefault(i).stop;
        CWideString shown;
        if (rtl) {
            shown = JoinRightToLeft({s.County, s.State, s.City, s.Zip});
        } else if (s.Type == PL::kPostcodePointType) {
            // A postcode point is shown by its postcode alone; the other kinds add city, state and
            // county.
            shown.Assign(s.Zip);
        } else {
            shown.Assign(s.Zip);
            shown.Append(u"  ");
            shown.Append(s.City);
            shown.Append(u", ");
            shown.Append(s.State);
            shown.Append(u", ");
            shown.Append(s.County);
        }
        // The value falls from `count` to 1, which carries the sorted order along with the items.
        DeliverItem(listener, HeapNew<PlaceResultItem>(shown, key, int32_t(count - i), kind, s));
    }
    if (listener) listener->Hold(0);
}

// ---- cities ----

namespace {

// The byte offset of character n of a compared text (8-bit: a byte a character); -1 past its end.
int32_t CharOffset(const char* text, int32_t bytes, int32_t n, bool eightBit) {
    // A name that ends exactly at character n gives -1, because no character follows. In UTF-8
    // "Köln-Ost" with n = 4 gives byte 5, the hyphen, as the second letter takes two bytes.
    if (eightBit) return n < bytes ? n : -1;
    int32_t at = 0;
    for (int32_t k = 0; k < n && at < bytes; ++k) {
        const int32_t step = CTextConverter::SequenceLength(uint8_t(text[at]));
        // A byte that starts no valid sequence counts as one character, so the loop always moves
        // on.
        at += step > 0 ? step : 1;
    }
    return at < bytes ? at : -1;
}

// Includes the terminator of the longer text, so "Ulm" and "Ulmen" are different.
bool SameUnits(const char16_t* a, const char16_t* b) {
    return std::char_traits<char16_t>::compare(a, b, size_t(std::max(Length16(a), Length16(b))) + 1) == 0;
}

// Gives the block back to the pool without running a destructor; a candidate must therefore stay
// plain data that owns nothing.
void FreeCandidate(CityListCandidate* c) {
    if (c == nullptr) return;
    if (CBlockPool* pool = GeoModule::Instance().EntryPool()) pool->Free(c);
}

// Leading and trailing blanks removed.
std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return std::string();
    const size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

std::string Utf8Of(const CNarrowString& text) {
    // A std::string must not be built from a null pointer, so an unset text becomes an empty one
    // here.
    return text.GetBuffer() ? std::string(text.GetBuffer(), text.GetLength()) : std::string();
}

} // namespace

CitySearchJob::CitySearchJob(int32_t jobKind, const CNarrowString& state, const CNarrowString& county,
                             bool shortOnly, bool exact, bool needState, const GeoPlaceSources& sources)
    : stateText(state), countyFilter(county), shortList(shortOnly ? 1 : 0), exactFirst(exact ? 1 : 0),
      stateRequired(needState ? 1 : 0), m_sources(sources), m_files(sources.registry),
      m_county(sources.registry), m_postcodes(GeoFiles::kCityPostcodes, sources.registry),
      m_stateSorted(PL::kStateSortedFile, sources.registry),
      m_stateRuns(PL::kStateRunsFile, sources.registry) {
    kind = jobKind;
    maxResults = TypeAheadLength();
    preloaded.store(true, std::memory_order_release);
}

// Made without a required state, so RunSearch returns nothing once text follows a comma. The limit
// is shortListSize instead of the type-ahead length.
CitySearchJob* CitySearchJob::MakeShortList(const GeoPlaceSources& sources) {
    return HeapNew<CitySearchJob>(PL::kShortCityJobKind, CNarrowString(), CNarrowString(), true, false, false,
                                  sources);
}

// Takes no state either, but its limit follows the type-ahead length and doubles for longer texts.
CitySearchJob* CitySearchJob::MakeFullList(const GeoPlaceSources& sources) {
    return HeapNew<CitySearchJob>(PL::kCityJobKind, CNarrowString(), CNarrowString(), false, false, false,
                                  sources);
}

// The array holds bare pointers to pool blocks, so they must be given back before it goes.
CitySearchJob::~CitySearchJob() {
    ClearResults();
}

void CitySearchJob::Destroy() {
    HeapDelete(this);
}

void CitySearchJob::ClearResults() {
    for (uint32_t i = 0; i < m_results.Count(); ++i)
        FreeCandidate(m_results.AtOrDefault(i));
    m_results.SetCount(0);
}

// With exactFirst set, the first run accepts only whole names, and prefixes are tried when that
// finds nothing. Offer then shows whatever the last run left in m_results.
void CitySearchJob::Search(const CWideString& text) {
    // Any length may be typed: the text splits first, its parts are cut to their own sizes afterwards.
    std::string typed;
    if (text.GetLength()) {
        // Three bytes for each UTF-16 unit are enough, since a surrogate pair takes four bytes for
        // its two units. The extra zero byte terminates the text.
        std::vector<char> utf8(size_t(text.GetLength()) * 3 + 1, 0);
        WideToNarrow(text.GetBuffer(), int32_t(text.GetLength()), utf8.data(), int32_t(utf8.size()));
        typed = utf8.data();
    }
    const int32_t found = RunSearch(typed.c_str(), exactFirst != 0);
    if (found == 0 && exactFirst && !Cancelled()) RunSearch(typed.c_str(), false);
    if (!Cancelled()) Offer();
}

// A recognised state selects the per-state index. The count is capped because positions are signed
// and a negative one means the end.
int32_t CitySearchJob::IndexCount(const Walk& walk) {
    const uint32_t n = walk.state > 0 ? m_stateSorted.GetCount() : m_files.sorted.GetCount();
    return int32_t(std::min<uint32_t>(n, INT32_MAX));
}

// One window serves both indexes, so it is reloaded when the walk changes index as well as when
// `i` lies outside it. A new window starts at `i`, which suits a forward walk.
bool CitySearchJob::EntryAt(const Walk& walk, int32_t i, uint32_t* offset, uint32_t* city) {
    if (i < 0) return false;
    const bool perState = walk.state > 0;
    if (perState != m_windowPerState || m_windowFirst < 0 || i < m_windowFirst ||
        int64_t(i) >= m_windowFirst + m_windowCount) {
        m_windowPerState = perState;
        m_windowFirst = i;
        m_windowCount = Index(walk).Read(uint32_t(i), m_window, kWindowEntries);
        // Marks the window as empty after a failed read, so the next call reads again instead of
        // trusting old bytes.
        if (m_windowCount == 0) m_windowFirst = -1;
    }
    if (m_windowFirst < 0 || int64_t(i) >= m_windowFirst + m_windowCount) return false;
    const uint8_t* e = m_window + size_t(i - m_windowFirst) * CitySortedName::kBytes;
    *offset = RecordBytes::U32(e + CitySortedName::kOffsetAt);
    *city = RecordBytes::U32(e + CitySortedName::kCityAt);
    return true;
}

// The record is copied to the caller, never lent, because the cache can be emptied by a later
// call.
bool CitySearchJob::CityRecordAt(uint32_t city, uint8_t* out) {
    if (const auto it = m_records.find(city); it != m_records.end()) {
        std::memcpy(out, it->second.data(), CityRecord::kBytes);
        return true;
    }
    const uint8_t* read = m_files.cities.Seek(city);
    if (read == nullptr) return false;
    std::memcpy(out, read, CityRecord::kBytes);
    if (m_records.size() >= kCachedItems) m_records.clear();
    std::array<uint8_t, CityRecord::kBytes> kept;
    std::memcpy(kept.data(), out, CityRecord::kBytes);
    m_records.emplace(city, kept);
    return true;
}

// Names are kept by their offset in the name file, so entries that share an offset read the name
// once.
bool CitySearchJob::StoredName(uint32_t offset, std::string* out) {
    if (const auto it = m_names.find(offset); it != m_names.end()) {
        *out = it->second;
        return true;
    }
    uint32_t length = 0;
    const uint8_t* stored = m_files.names.GetName(offset, &length);
    if (stored == nullptr) return false;
    out->assign(reinterpret_cast<const char*>(stored), length);
    if (m_names.size() >= kCachedItems) m_names.clear();
    m_names.emplace(offset, *out);
    return true;
}

bool CitySearchJob::ZipText(uint32_t record, std::string* out) {
    // Cleared first, so a failed read leaves an empty text; MergeAlias relies on that and ignores
    // the result.
    out->clear();
    if (const auto it = m_zips.find(record); it != m_zips.end()) {
        *out = it->second;
        return true;
    }
    const uint8_t* r = m_postcodes.Seek(record);
    if (r == nullptr) return false;
    char zip[kTextRecordTextBytes + 1];
    RecordText(r, zip);
    out->assign(zip);
    if (m_zips.size() >= kCachedItems) m_zips.clear();
    m_zips.emplace(record, *out);
    return true;
}

// Results tend to repeat few states, so a plain list is searched. Use the returned text before the
// next call, as adding a name may move the list's storage.
const char* CitySearchJob::StateText(uint16_t code) {
    for (const StateName& n : m_stateNames)
        if (n.code == code) return n.text;
    StateName n{code, {}};
    Geo_StateText(int32_t(code), n.text, sizeof n.text);
    m_stateNames.push_back(n);
    return m_stateNames.back().text;
}

// The text is looked up among the states of the current country. 0 means not recognised, and the
// search then walks the index of all names.
int32_t CitySearchJob::RecognisedState(const char* statePart) const {
    if (statePart == nullptr || statePart[0] == 0) return 0;
    const region::RegionTables* tables = TablesOf(m_sources);
    if (tables == nullptr) return 0;
    char country[kRegionCodeBytes] = {};
    tables->GetCurrentCountryName(country, sizeof country);
    const int32_t code =
        Region_FindJurisdictionW(country, statePart, region::kFormState, region::kSpaceState);
    return code >= 1 ? code : 0;
}

// Splits the typed text into city and state, collects candidates for every spelling variant and
// filters them by state. With `split` set a name must match as a whole, not as a prefix. Returns
// the number of candidates left in m_results.
int32_t CitySearchJob::RunSearch(const char* typed, bool split) {
    // The files may change between searches (a data set replaced): nothing read is kept across them.
    m_windowFirst = -1;
    m_stateNames.clear();
    const int32_t typedBytes = int32_t(std::strlen(typed));
    int32_t limit = typedBytes >= PL::kLongCityBytes ? 2 * maxResults : maxResults;
    if (shortList) limit = shortListSize;
    ClearResults();

    std::string cityPart = typed;
    std::string statePart = Utf8Of(stateText);
    // A state given to the job wins over a typed one. Otherwise the first comma divides the text:
    // "Ulm, BW" becomes "Ulm" and " BW", and the typed comma also demands a whole name.
    if (statePart.empty()) {
        if (const size_t comma = cityPart.find(','); comma != std::string::npos) {
            statePart = cityPart.substr(comma + 1);
            cityPart.resize(comma);
            split = true;
        }
    }
    // This kind of job refuses a state. "Ulm," still passes, since nothing follows the comma, and
    // finds cities named exactly Ulm; "Ulm, BW" finds none.
    if (!stateRequired) {
        if (!statePart.empty()) return 0;
    } else {
        // Without a comma the last blank divides the text, so "Springfield IL" gives city
        // Springfield and state IL. The state is taken before the city is shortened, or it would
        // be lost.
        if (statePart.empty()) {
            if (const size_t blank = cityPart.rfind(' '); blank != std::string::npos) {
                statePart = cityPart.substr(blank + 1);
                cityPart.resize(blank);
                split = true;
            }
        }
        if (statePart.empty()) return 0;
    }
    // "Vaduz, LI" names the state LI; the blank typed right after the comma, with nothing after it
    // yet, stays and matches no state.
    if (const size_t first = statePart.find_first_not_of(' '); first != std::string::npos)
        statePart.erase(0, first);

    const bool sanitize = Geo_SanitizeCities() != 0;
    char city[PL::kTextBytes + 1] = {};
    {
        // Blanks go before the cut, so they do not use up the room of the name.
        const std::string trimmed = Trimmed(cityPart);
        char cut[PL::kTextBytes + 1] = {};
        Geo_CopyText(cut, sizeof cut, trimmed.c_str(), uint32_t(trimmed.size()));
        if (sanitize)
            Utf8ToNarrow(city, sizeof city, cut, -1);
        else
            std::memcpy(city, cut, sizeof city);
    }
    char state[PL::kStateBytes + 1] = {};
    Geo_CopyText(state, sizeof state, statePart.c_str(), uint32_t(statePart.size()));

    // An empty city part starts no search, so a text such as ",LI" has no results.
    if (city[0] != 0) {
        m_variants.Build(m_wordPairs, city, typed);
        if (!sanitize) m_variants.AddSeparatorVariants();
        const int32_t code = RecognisedState(state);
        // All variants add to the same result list; a city found under two spellings is reduced to
        // one by SortAndUnique after the loop.
        for (uint32_t v = 0; v < m_variants.Count() && !Cancelled(); ++v) {
            const SearchVariant& variant = *m_variants.GetAt(v);
            const std::string text = variant.text.GetNarrowText() ? variant.text.GetNarrowText() : "";
            if (text.empty()) continue;
            // The walk points into `text`, which therefore has to outlive it within this round.
            Walk walk{text.c_str(),
                      int32_t(text.size()),
                      CharCount(text.c_str(), int32_t(text.size())),
                      variant.wordLength,
                      split,
                      code};
            int32_t i = code > 0 ? CityStateRun_FindFirst(m_stateRuns, m_stateSorted, m_files.names, code,
                                                          walk.variant, walk.variantBytes, sanitize)
                                 : m_files.FindFirstPrefix(walk.variant, walk.variantBytes, 0,
                                                           IndexCount(walk), sanitize);
            // The limit counts index entries visited, not cities found, and starts afresh for each
            // variant. Skipped entries use it up as well.
            for (int32_t calls = 0; calls < limit && i >= 0 && !Cancelled(); ++calls)
                i = Step(walk, i);
        }
        SortAndUnique();
    }
    // Runs even when the walk was already confined to a recognised state, so the typed text must
    // also be a prefix of the State field.
    if (!Cancelled() && state[0] != 0) FilterByState(state);
    return int32_t(m_results.Count());
}

// Examines one index entry, adds at most one candidate and returns the next position. kEnd ends
// the walk: the prefix or the state is behind, or something could not be read.
int32_t CitySearchJob::Step(const Walk& walk, int32_t i) {
    if (Cancelled() || i < 0) return PL::kEnd;
    uint32_t offset = 0, cityNumber = 0;
    if (!EntryAt(walk, i, &offset, &cityNumber)) return PL::kEnd;
    uint8_t record[CityRecord::kBytes];
    if (!CityRecordAt(cityNumber, record)) return PL::kEnd;
    int32_t next = i + 1;

    const uint16_t placeClass = RecordBytes::U16(record + CityRecord::kPlaceClassAt);
    // An alias with a postcode either merges into a listed city or goes on to become a candidate
    // itself. An alias without one takes the other branch and is skipped, as are all classes but
    // the city.
    if (placeClass == PL::kPostcodeAliasClass && RecordBytes::U32(record + CityRecord::kPostcodeAt) != 0) {
        if (MergeAlias(walk, record, int32_t(offset), i, &next)) return next;
    } else if (placeClass != PL::kCityClass) {
        return next;
    }
    // In a state's run, a record of another state means that the run is over.
    if (walk.state > 0 && RecordBytes::U16(record + CityRecord::kStateAt) != walk.state) return PL::kEnd;

    std::string storedName;
    if (!StoredName(offset, &storedName)) return PL::kEnd;
    char name[kNameBytes + 1] = {};
    uint32_t length = uint32_t(std::min<size_t>(storedName.size(), kNameBytes));
    std::memcpy(name, storedName.data(), length);
    const bool sanitize = Geo_SanitizeCities() != 0;
    char compared[kNameBytes + 1];
    const int32_t comparedBytes =
        ComparedName(reinterpret_cast<const uint8_t*>(name), length, sanitize, compared, sizeof compared);
    // Names come in sorted order, so the first one beyond the variant ends the walk.
    if (CompareUtf8Folded(compared, walk.variant, walk.variantChars) > 0) return PL::kEnd;

    if (!walk.split) {
        // The variant's word must end where the name's word ends. With a length of 3, "Bad Ulm"
        // passes on its blank, while "Baden" fails on its "e", and a name ending there is skipped
        // too.
        if (walk.wordLength != 0) {
            const int32_t at = CharOffset(compared, comparedBytes, walk.wordLength, sanitize);
            if (at < 0) return next;
            const char c = compared[at];
            if (c != ' ' && c != '-' && c != '.') return next;
        }
    } else {
        char whole[PL::kWholeNameBytes + 1] = {};
        // The clamp keeps the count usable even if the copy reports a negative or oversized
        // length. The prefix already matched, so equal lengths mean a whole name: "Ulm" stays,
        // "Ulmen" goes.
        const int32_t n = std::clamp(Geo_CopyCityName(whole, PL::kWholeNameBytes, name, int32_t(length)), 0,
                                     PL::kWholeNameBytes);
        if (CharCount(whole, n) != walk.variantChars) return next;
    }

    void* block = Geo_AllocTypeAheadEntry();
    if (block == nullptr) return next;
    // The block arrives as raw memory; clearing it also sets the `merged` mark to 0.
    std::memset(block, 0, sizeof(CityListCandidate));
    auto* c = static_cast<CityListCandidate*>(block);
    std::memcpy(c->record, record, sizeof record);
    c->nameOffset = int32_t(offset);
    // The block goes back when the county filter refuses it, when it equals the candidate before
    // it, or when the array cannot grow. BuildStop has to come first, because the comparison reads
    // the stop it fills. After a successful Append the block belongs to m_results.
    if (!BuildStop(c, name, length) ||
        (m_results.Count() > 0 &&
         CompareStopIdentity(m_results.AtOrDefault(m_results.Count() - 1)->stop, c->stop) == 0) ||
        m_results.Append(c) == CDynArray<CityListCandidate*>::kFailed)
        FreeCandidate(c);
    return next;
}

// Folds an alias into the listed cities of the same name, counties, state and country. True means
// that it found one and needs no line of its own. `next` may be moved past further aliases of that
// name.
bool CitySearchJob::MergeAlias(const Walk& walk, const uint8_t* record, int32_t nameOffset, int32_t i,
                               int32_t* next) {
    const uint16_t countyFirst = RecordBytes::U16(record + CityRecord::kFirstCountyNameAt);
    const uint8_t countyCount = record[CityRecord::kCountyNameCountAt];
    const uint16_t state = RecordBytes::U16(record + CityRecord::kStateAt);
    const uint8_t country = record[CityRecord::kCountryAt];
    const int32_t x = int32_t(RecordBytes::U32(record + CityRecord::kLongitudeAt));
    const int32_t y = int32_t(RecordBytes::U32(record + CityRecord::kLatitudeAt));
    std::string zipText;
    ZipText(RecordBytes::U32(record + CityRecord::kPostcodeAt), &zipText);
    const char* zip = zipText.c_str();
    bool matched = false, any = false, allMerged = true;
    for (uint32_t k = m_results.Count(); k-- > 0;) {
        CityListCandidate* c = m_results.AtOrDefault(k);
        // Entries arrive in name order, so candidates of the same name are the last ones in the
        // list and the first other name ends the search.
        if (c->nameOffset != nameOffset) break;
        any = true;
        if (RecordBytes::U16(c->record + CityRecord::kFirstCountyNameAt) == countyFirst &&
            c->record[CityRecord::kCountyNameCountAt] == countyCount &&
            RecordBytes::U16(c->record + CityRecord::kStateAt) == state &&
            c->record[CityRecord::kCountryAt] == country) {
            matched = true;
            const bool samePoint = c->stop.Longitude == x && c->stop.Latitude == y;
            // An alias at the city's own point sets the postcode and marks the city as merged. One
            // at another point only fills an empty postcode, which a later alias at the city's
            // point may still replace.
            if (c->stop.Zip[0] == 0 || samePoint)
                SetField(c->stop.Zip, StopRecord::kZipUnits, zip, -1, PL::kZipChars);
            if (samePoint) c->merged = 1;
        }
        if (!c->merged) allMerged = false;
    }
    // The jump is taken only when every listed city of this name has its own postcode; otherwise
    // each alias still has to be looked at.
    if (any && allMerged) {
        // The city's further aliases follow it in the name order: probe ahead a hundred at a time.
        const int64_t count = IndexCount(walk);
        const int64_t j = int64_t(i) + 1;
        int64_t at = j;
        // Starting from i = 500 with aliases up to 820, the probes at 601, 701 and 801 succeed and
        // 901 fails, so the walk goes on singly from 801. Entries between probes are not read.
        for (int64_t probe = j + PL::kAliasSkip; probe < count && !Cancelled(); probe += PL::kAliasSkip) {
            uint32_t probedOffset = 0, probedCity = 0;
            if (!EntryAt(walk, int32_t(probe), &probedOffset, &probedCity) ||
                int32_t(probedOffset) != nameOffset)
                break;
            uint8_t r[CityRecord::kBytes];
            std::string probedZip;
            if (!CityRecordAt(probedCity, r) ||
                RecordBytes::U16(r + CityRecord::kPlaceClassAt) != PL::kPostcodeAliasClass ||
                !ZipText(RecordBytes::U32(r + CityRecord::kPostcodeAt), &probedZip) ||
                RecordBytes::U16(r + CityRecord::kFirstCountyNameAt) != countyFirst ||
                RecordBytes::U16(r + CityRecord::kStateAt) != state || r[CityRecord::kCountryAt] != country)
                break;
            at = probe;
        }
        *next = int32_t(std::min<int64_t>(at, INT32_MAX));
    }
    return matched;
}

// Fills the stop from the candidate's city record. False comes back only when a county filter is
// set and the city does not meet it.
bool CitySearchJob::BuildStop(CityListCandidate* c, const char* name, uint32_t nameBytes) {
    StopRecord& s = c->stop;
    ResetStopRecord(&s);
    const uint8_t* record = c->record;
    SetField(s.City, StopRecord::kCityUnits, name, int32_t(nameBytes), PL::kCityChars);
    SetField(s.State, StopRecord::kStateUnits, StateText(RecordBytes::U16(record + CityRecord::kStateAt)), -1,
             PL::kCityStateChars);
    const Language* language = LanguageOf(m_sources);
    // With a filter, the county name that matched is the one shown, since a city may have several.
    // A city without county names cannot match.
    if (!countyFilter.IsEmpty()) {
        if (record[CityRecord::kCountyNameCountAt] == 0) return false;
        uint32_t length = 0;
        const char* county = CityFiles::MatchName(&length, countyFilter.GetBuffer(),
                                                  RecordBytes::U16(record + CityRecord::kFirstCountyNameAt),
                                                  record[CityRecord::kCountyNameCountAt], m_county.index,
                                                  m_county.names, CityFiles::kWholeText, false, language);
        if (county == nullptr) return false;
        char text[kCountyBytes + 1] = {};
        Geo_CopyText(text, sizeof text, county, length);
        SetField(s.County, StopRecord::kCountyUnits, text, -1, StopRecord::kCountyUnits - 1);
    } else if (record[CityRecord::kCountyNameCountAt] != 0) {
        CityFiles::GetCountyName(m_county, record, s.County, StopRecord::kCountyUnits, language);
    }
    // Record number 0 stands for a city without a postcode.
    if (const uint32_t z = RecordBytes::U32(record + CityRecord::kPostcodeAt); z != 0) {
        std::string zip;
        if (ZipText(z, &zip)) SetField(s.Zip, StopRecord::kZipUnits, zip.c_str(), -1, PL::kZipChars);
    }
    char abbrev[kRegionCodeBytes] = {};
    CountryAbbrev(m_sources, record[CityRecord::kCountryAt], abbrev, sizeof abbrev);
    SetRegion(&s, abbrev);
    s.Longitude = int32_t(RecordBytes::U32(record + CityRecord::kLongitudeAt));
    s.Latitude = int32_t(RecordBytes::U32(record + CityRecord::kLatitudeAt));
    s.Grid[0] = GridAt(m_sources, s.Longitude, s.Latitude);
    s.Glyph = PL::kCityGlyph;
    s.Type = PL::kCityType;
    // Three bits are kept, so the size is 0 to 7 and stays a single digit in the key Offer builds.
    s.Size = int8_t(RecordBytes::U16(record + CityRecord::kSizeClassAt) & 7);
    return true;
}

// Sorting brings equal stops next to each other, which the single pass below depends on.
void CitySearchJob::SortAndUnique() {
    if (m_results.Count() > 1) {
        if (Geo_SanitizeCities())
            SortElements(m_results.Data(), m_results.Count(), sizeof(CityListCandidate*),
                         [](const void* a, const void* b) {
                             // The array holds pointers, so the sort passes pointers to pointers;
                             // the comparison in turn expects the address of a pointer to a stop.
                             const StopRecord* x = &(*static_cast<CityListCandidate* const*>(a))->stop;
                             const StopRecord* y = &(*static_cast<CityListCandidate* const*>(b))->stop;
                             return CompareTypeAheadCity(&x, &y);
                         });
        else
            SortElements(m_results.Data(), m_results.Count(), sizeof(CityListCandidate*),
                         [](const void* a, const void* b) {
                             const StopRecord* x = &(*static_cast<CityListCandidate* const*>(a))->stop;
                             const StopRecord* y = &(*static_cast<CityListCandidate* const*>(b))->stop;
                             return CompareTypeAheadCityExact(&x, &y);
                         });
    }
    // Packs the list in place. `kept` never passes `k`, so no candidate is overwritten before it
    // was read; a freed duplicate's slot is simply reused.
    uint32_t kept = 0;
    for (uint32_t k = 0; k < m_results.Count(); ++k) {
        CityListCandidate* c = m_results.AtOrDefault(k);
        if (kept > 0 && CompareStopIdentity(m_results.AtOrDefault(kept - 1)->stop, c->stop) == 0) {
            FreeCandidate(c);
            continue;
        }
        m_results.Data()[kept++] = c;
    }
    m_results.SetCount(kept);
}

// Keeps candidates whose state starts with the typed text: "B" keeps both BW and BY. The order
// stays as sorted.
void CitySearchJob::FilterByState(const char* statePart) {
    char16_t wanted[PL::kStateBytes + 1] = {};
    NarrowToWide(statePart, -1, wanted, int32_t(std::size(wanted)));
    const int32_t n = Length16(wanted);
    uint32_t kept = 0;
    for (uint32_t k = 0; k < m_results.Count(); ++k) {
        CityListCandidate* c = m_results.AtOrDefault(k);
        // The length test comes first, because a state shorter than the typed text cannot start
        // with it.
        if (Length16(c->stop.State) < n || CompareWideFoldedN(c->stop.State, wanted, n) != 0) {
            FreeCandidate(c);
            continue;
        }
        m_results.Data()[kept++] = c;
    }
    m_results.SetCount(kept);
}

// Builds "City, State, Zip, County label", leaving out empty parts with their commas. The result
// depends on the neighbours in the sorted list, so it must be asked for after sorting and
// filtering.
CWideString CitySearchJob::DisplayText(uint32_t i, int32_t region, const CWideString& countyLabel,
                                       bool rightToLeft) const {
    const StopRecord& s = m_results.AtOrDefault(i)->stop;
    if (rightToLeft) return JoinRightToLeft({s.County, s.State, s.City});
    CWideString shown;
    shown.Assign(s.City);
    if (s.State[0]) {
        shown.Append(u", ");
        shown.Append(s.State);
    }
    if (s.Zip[0]) {
        // Two lines with equal city, state and county could not be told apart, so their postcodes
        // are shown.
        auto twin = [&s](const CityListCandidate* o) {
            return o && SameUnits(o->stop.City, s.City) && SameUnits(o->stop.State, s.State) &&
                   SameUnits(o->stop.County, s.County);
        };
        // Looking at the direct neighbours is enough where the sort has put such twins side by
        // side.
        bool show = (i > 0 && twin(m_results.AtOrDefault(i - 1))) ||
                    (i + 1 < m_results.Count() && twin(m_results.AtOrDefault(i + 1)));
        // In one region, cities of one jurisdiction show their postcode even without a twin. The
        // lookup runs only when that is still undecided.
        if (!show && region == PL::kZipShownRegion)
            show = Region_FindJurisdiction(nullptr, s.State, region::kFormAbbrev, region::kSpaceState) ==
                   PL::kZipShownJurisdiction;
        if (show) {
            shown.Append(u", ");
            shown.Append(s.Zip);
        }
    }
    if (s.County[0]) {
        shown.Append(u", ");
        shown.Append(s.County);
        // The label follows a county name only, so a city without one never ends in a bare label.
        if (countyLabel.GetLength()) {
            shown.Append(u" ");
            shown.Append(countyLabel);
        }
    }
    return shown;
}

void CitySearchJob::Offer() {
    const uint32_t n = m_results.Count();
    const int32_t region = CurrentRegion(m_sources);
    const bool rightToLeft = RightToLeft(m_sources);
    CWideString label;
    // Fetched once for the whole list, and not at all when there is nothing to show.
    if (n > 0) Region_GetCountyLabel(label, region);
    if (listener) listener->Hold(1);
    // Without a listener no item is built, since nobody would take it over.
    for (uint32_t i = 0; i < n && listener && !Cancelled(); ++i) {
        const StopRecord& s = m_results.AtOrDefault(i)->stop;
        char key[8] = {};
        // The key is the prefix with the size digit behind it, so cities of different sizes get
        // different keys.
        std::snprintf(key, sizeof key, "%s%d", PL::kCityKeyPrefix, int(s.Size & 7));
        // As with the postcodes, the value falls from `n` to 1 along the sorted list. The item
        // copies the stop, so it stays valid after the candidates are freed.
        DeliverItem(listener, HeapNew<PlaceResultItem>(DisplayText(i, region, label, rightToLeft), Wide(key),
                                                       int32_t(n - i), kind, s));
    }
    if (listener) listener->Hold(0);
}
