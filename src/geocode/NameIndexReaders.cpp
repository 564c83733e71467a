/*
 * Looks up cities, postcodes, areas and grids in sorted binary record files opened through the
 * given registry. The common path is to bisect to the first record of a run with the wanted key,
 * then step forward until the key changes, so results depend on the files being sorted the way the
 * comparisons here order them. Records refer to one another by index or id: a postcode record
 * leads to a city record, which in turn leads to a grid, a state, a county name and a time-zone
 * byte. City-name queries share one walk that hands matching city records to a callback. Functions
 * that collect ids append to the caller's array and then sort it and drop duplicates, except for
 * the city act entries, which keep file order.
 */
#include "geocode/NameIndexReaders.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "config/ConfigStore.h"
#include "dqorutil/EncodingConversion.h"
#include "dqorutil/ProgressHandle.h"
#include "dqorutil/SafeSort.h"
#include "dqorutil/TextHelpers.h"
#include "geocode/GeoModule.h"
#include "geocode/MatchContainers.h"
#include "region/RegionCodes.h"
#include "region/RegionFunctions.h"
#include "region/RegionModule.h"
#include "region/RegionTables.h"

namespace {

constexpr int32_t kSanitizedNameBytes = 139;
constexpr int32_t kComparedCityChars = 31;
// Counts UTF-16 units without the terminator; the narrow buffers below take three bytes per unit,
// the most UTF-8 needs for one.
constexpr int32_t kPostcodeChars = 11;
constexpr uint32_t kStopZipChars = 11;
constexpr uint16_t kPostcodeType = 8;
constexpr uint16_t kPostcodeGlyph = 2;
// This size and the two after it include the terminating zero, so a city name holds at most 31
// bytes.
constexpr int32_t kCityNameBytes = 32;
constexpr int32_t kCountyNameBytes = 32;
constexpr int32_t kStateTextBytes = 4;
constexpr int32_t kNoGridId = -1;

// Time-zone byte: bit 6 stored, bits 0-4 hours + 14, bit 5 a half, bit 7 a quarter.
constexpr uint8_t kZoneStored = 0x40;
// Half and quarter add up: both bits set mean three quarters of an hour.
constexpr uint8_t kZoneHalf = 0x20;
constexpr uint8_t kZoneQuarter = 0x80;
// The five hour bits run from 0 to 31, so with the bias they cover -14 to 17.
constexpr int32_t kZoneHourBias = 14;

// The text field is zero-padded but need not end in a zero when it is full, hence the bounded
// length.
std::string TextOf(const uint8_t* record, uint32_t at, uint32_t bytes) {
    const char* t = reinterpret_cast<const char*>(record + at);
    return std::string(t, strnlen(t, bytes));
}

// Reduces the comparison to -1, 0 or 1. With whole false a stored text that begins with the key
// counts as equal, which is what turns the bisections into prefix searches; with whole true the
// complete texts are compared.
int ComparePostcode(const std::string& stored, const char* key, int32_t keyLength, bool whole) {
    const int c = CompareUtf8Aware(stored.data(), int32_t(stored.size()), key, keyLength, Geo_SanitizeZips() != 0, whole);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// The lowest record of [lo, hi) whose text is not before the key, when its text begins with it.
template <uint32_t N>
int32_t FirstOfRun(RecordFile<N>& file, const char* key, int32_t keyLength, int32_t lo, int32_t hi, uint32_t textAt,
                   uint32_t textBytes) {
    if (key == nullptr || keyLength < 0 || lo < 0 || hi <= lo) return kGeoNotFound;
    // The caller's end is clipped to the records that exist; the 64-bit minimum keeps a large
    // unsigned count from turning negative.
    hi = std::min<int64_t>(hi, file.GetCount());
    int32_t a = lo, b = hi;
    while (a < b) {
        const int32_t mid = a + (b - a) / 2;
        const uint8_t* r = file.Seek(uint32_t(mid));
        if (r == nullptr) return kGeoNotFound;
        // An equal record moves the upper end down, so the search settles on the first of several
        // equals. For 100, 101, 101, 20 and key 101 the probes are index 2 (b = 2), 1 (b = 1) and
        // 0 (a = 1), giving 1.
        if (ComparePostcode(TextOf(r, textAt, textBytes), key, keyLength, false) < 0)
            a = mid + 1;
        else
            b = mid;
    }
    // The bisection yields an insertion point, not a match: it may be the end of the range or a
    // record that sorts after the key, so the record is read again and tested.
    if (a >= hi) return kGeoNotFound;
    const uint8_t* r = file.Seek(uint32_t(a));
    if (r == nullptr || ComparePostcode(TextOf(r, textAt, textBytes), key, keyLength, false) != 0) return kGeoNotFound;
    return a;
}

// The sorted run of records whose first word is key (unsigned); the first index, -1 when none.
template <uint32_t N> int32_t FirstOfKey(RecordFile<N>& file, uint32_t key) {
    // Indexes are signed so that -1 can mean not found; the count is capped to fit.
    int32_t a = 0, b = int32_t(std::min<uint32_t>(file.GetCount(), INT32_MAX));
    const int32_t count = b;
    while (a < b) {
        const int32_t mid = a + (b - a) / 2;
        const uint8_t* r = file.Seek(uint32_t(mid));
        if (r == nullptr) return kGeoNotFound;
        if (RecordBytes::U32(r) < key)
            a = mid + 1;
        else
            b = mid;
    }
    if (a >= count) return kGeoNotFound;
    const uint8_t* r = file.Seek(uint32_t(a));
    // A hit is the head of the run. Callers step on from it until the first word differs, which
    // relies on equal keys being adjacent.
    return r != nullptr && RecordBytes::U32(r) == key ? a : kGeoNotFound;
}

// Stored names and queries both go through here with the same flag, so that they are compared in
// the same form. Null gives an empty string.
std::string Narrowed(const char* text, bool sanitize) {
    if (text == nullptr) return {};
    if (!sanitize) return std::string(text, strnlen(text, kSanitizedNameBytes));
    char out[kSanitizedNameBytes + 1];
    const int32_t n = Utf8ToNarrow(out, sizeof out, text, -1);
    return std::string(out, size_t(n));
}

// The walk over the cities.nst entries of exactly the name (its first 31 characters), calling visit for
// each city record that passes the state and county tests.
template <class Visit>
void ForEachNamedCity(int32_t state, const char* cityName, const char* countyName, DataFileRegistry* registry,
                      Visit visit) {
    const bool sanitize = Geo_SanitizeCities() != 0;
    const std::string query = Narrowed(cityName, sanitize);
    // An empty name would be a prefix of everything, so it visits nothing.
    if (query.empty()) return;
    CityFileSet set(registry);
    CityFiles files(registry);
    CountyFiles county(registry);
    const int32_t count = int32_t(std::min<uint32_t>(set.sorted.GetCount(), INT32_MAX));
    // This finds the first name that merely begins with the query; the loop below narrows that to
    // exact names.
    const int32_t first = set.FindFirstPrefix(query.data(), int32_t(query.size()), 0, count, sanitize);
    if (first < 0) return;
    const std::string countyQuery = countyName ? countyName : "";
    const int32_t queryChars = NarrowToWideLength(query.data(), int32_t(query.size()));
    for (int32_t i = first; i < count; ++i) {
        const uint8_t* entry = set.sorted.Seek(uint32_t(i));
        if (entry == nullptr) break;
        const uint32_t city = RecordBytes::U32(entry + CitySortedName::kCityAt);
        uint32_t n = 0;
        const uint8_t* text = set.names.GetName(RecordBytes::U32(entry + CitySortedName::kOffsetAt), &n);
        if (text == nullptr) break;
        std::string stored = Narrowed(std::string(reinterpret_cast<const char*>(text), n).c_str(), sanitize);
        // Cut by characters, not bytes, so that a multi-byte name is not split and the length test
        // below counts the same unit as the limit.
        stored.resize(size_t(Utf8CharCountToBytes(stored.c_str(), kComparedCityChars)));
        const int32_t storedChars = NarrowToWideLength(stored.data(), int32_t(stored.size()));
        // The lengths must agree as well as the text. A query of 6 characters rejects a stored
        // name of 11, while a query of 40 needs a stored name that fills all 31 compared
        // characters. The first mismatch ends the walk, so exact names have to sort ahead of
        // longer names with the same beginning.
        if (storedChars != std::min(queryChars, kComparedCityChars) ||
            CityFiles::CompareNames(stored.data(), int32_t(stored.size()), query.data(), int32_t(query.size()), false) != 0)
            break;
        const uint8_t* r = files.cities.Seek(city);
        // A city record that can't be read skips this entry only, whereas an unreadable index
        // entry or name above ends the walk.
        if (r == nullptr) continue;
        uint8_t record[CityRecord::kBytes];
        std::memcpy(record, r, sizeof record);
        // A state of zero or less accepts cities of any state.
        if (state > 0 && RecordBytes::U16(record + CityRecord::kStateAt) != uint32_t(state)) continue;
        // The county can only rule a city out when the city has a county name that can be found; a
        // city without one passes.
        if (!countyQuery.empty() && record[CityRecord::kCountyNameCountAt] != 0) {
            uint32_t length = 0;
            const char* c = CityFiles::FindCountyName(county, record, &length, nullptr);
            if (c != nullptr) {
                const int32_t countyChars = NarrowToWideLength(countyQuery.data(), int32_t(countyQuery.size()));
                // The stored county is cut to the query's length in characters, so a query is
                // matched as a prefix: "Will" is compared with the first four characters of
                // "Williamson".
                const int32_t cut = Utf8CharCountToBytes(std::string(c, length).c_str(), countyChars);
                if (CityFiles::CompareNames(c, cut, countyQuery.data(), int32_t(countyQuery.size()), false) != 0) continue;
            }
        }
        visit(city, record);
    }
}

} // namespace

// Sorts first because the loop compares a value only with the last one kept. The compaction is
// done in place, as the write position never passes the read position: 7, 3, 7 becomes 3, 7, 7 and
// then 3, 7.
void Geo_SortUnique(CDynArray<uint32_t>& values) {
    SortElements(values.Data(), values.Count(), sizeof(uint32_t), CompareUnsigned32);
    uint32_t kept = 0;
    for (uint32_t i = 0; i < values.Count(); ++i)
        if (kept == 0 || values[i] != values[kept - 1]) values[kept++] = values[i];
    values.SetCount(kept);
}

// Size includes the terminating zero, and null text is written as an empty string. The backing up
// happens only when text is cut: for "abé" (4 bytes) and size 4, n starts at 3, where the next
// byte is the second half of "é", so n drops to 2 and the result is "ab".
void Geo_CopyText(char* out, int32_t size, const char* text, uint32_t length) {
    if (out == nullptr || size <= 0) return;
    if (text == nullptr) length = 0;
    int32_t n = int32_t(std::min<uint32_t>(length, uint32_t(size - 1)));
    // Never end inside a UTF-8 character.
    while (n > 0 && uint32_t(n) < length && (uint8_t(text[n]) & 0xC0) == 0x80)
        --n;
    if (n > 0) std::memcpy(out, text, size_t(n));
    out[n] = 0;
}

// ---- bisections ----

int32_t TextIndexFile::FindFirst(RecordFile<16>& file, const char* key, int32_t keyLength, int32_t lo, int32_t hi) {
    return FirstOfRun(file, key, keyLength, lo, hi, 0, kTextRecordTextBytes);
}

int32_t PostcodeFile::FindFirst(RecordFile<28>& file, const char* key, int32_t keyLength, int32_t lo, int32_t hi) {
    return FirstOfRun(file, key, keyLength, lo, hi, kPointTextAt, kPointTextBytes);
}

int32_t ZipBoxFile::FindFirst(RecordFile<36>& file, const char* key, int32_t keyLength, int32_t lo, int32_t hi,
                              int32_t state) {
    const int32_t first = FirstOfRun(file, key, keyLength, lo, hi, 0, kBoxTextBytes);
    // Without a state the head of the run will do. Otherwise the run is walked, since records with
    // the same text can belong to different states, and the result may lie past the head.
    if (first < 0 || state < 1) return first;
    const int32_t end = int32_t(std::min<int64_t>(hi, file.GetCount()));
    for (int32_t i = first; i < end; ++i) {
        const uint8_t* r = file.Seek(uint32_t(i));
        if (r == nullptr || ComparePostcode(TextOf(r, 0, kBoxTextBytes), key, keyLength, false) != 0) break;
        if (r[kBoxStateAt] == uint32_t(state)) return i;
    }
    return kGeoNotFound;
}

bool GeoCancel::Cancelled() const {
    // A query callback takes precedence; when it is set, the progress handle is not asked. With
    // neither set nothing is ever cancelled.
    if (query) return query(6, 0, 0) != 0;
    return progress != nullptr && progress->IsCancelled();
}

// ---- postcodes ----

int32_t Geo_ListPostcodes(OwnedPtrArray<StopRecord>& list, const char* text, int32_t maxCount, const GeoCancel& cancel,
                          DataFileRegistry* registry) {
    if (text == nullptr) return 0;
    RecordFile<28> points(GeoFiles::kPostcodePoints, registry);
    RecordFile<4> buckets(GeoFiles::kPostcodeBuckets, registry);
    const int32_t count = int32_t(std::min<uint32_t>(points.GetCount(), INT32_MAX));
    if (count == 0) return 0;
    // The bucket table gives the index in the points file at which postcodes for the text's bucket
    // start.
    const uint8_t* bucket = buckets.Seek(uint32_t(NameBucketIndex(text)));
    if (bucket == nullptr) return 0;
    int32_t start = int32_t(std::min<uint32_t>(RecordBytes::U32(bucket), INT32_MAX));
    const int32_t length = int32_t(std::strlen(text));
    // Texts of one or two bytes use the bucket start as it is. Longer ones bisect from there to
    // the end of the file, so the bucket start must not lie past the first match.
    if (length > 2) start = PostcodeFile::FindFirst(points, text, length, start, count);
    if (start < 0) return 0;
    int32_t appended = 0;
    for (int32_t i = start; i < count && appended < maxCount; ++i) {
        const uint8_t* r = points.Seek(uint32_t(i));
        if (r == nullptr) break;
        const std::string code = TextOf(r, kPointTextAt, kPointTextBytes);
        // Matches are contiguous, so the first record that does not begin with the text ends the
        // list.
        if (ComparePostcode(code, text, length, false) != 0) break;
        StopRecord stop;
        ResetStopRecord(&stop);
        NarrowToWide(code.c_str(), int32_t(code.size()), stop.Zip, int32_t(std::min<uint32_t>(kStopZipChars + 1, uint32_t(StopRecord::kZipUnits))));
        stop.Longitude = int32_t(RecordBytes::U32(r + 12));
        stop.Latitude = int32_t(RecordBytes::U32(r + 16));
        const int32_t grid = int32_t(RecordBytes::U32(r + 20));
        // Without a grid id, the grid and link fields stay as the reset left them.
        if (grid != kNoGridId) {
            stop.Grid[0] = grid;
            stop.Link[0] = RecordBytes::U16(r + 24);
        }
        stop.Type = kPostcodeType;
        stop.Glyph = kPostcodeGlyph;
        if (list.AppendCopy(&stop) == CPtrArray::kFailed) break;
        ++appended;
        // Checked after the append, so a cancelled listing still returns the stops gathered so far
        // and counts them.
        if (cancel.Cancelled()) break;
    }
    return appended;
}

float Geo_GetTimeZone(int32_t index, DataFileRegistry* registry) {
    // A bad index or missing record gives kNoTimeZone, which callers can tell from the 0.0 of a
    // record whose stored bit is clear.
    if (index < 0) return kNoTimeZone;
    RecordFile<1> zones(GeoFiles::kTimeZones, registry);
    const uint8_t* r = zones.Seek(uint32_t(index));
    if (r == nullptr) return kNoTimeZone;
    const uint8_t b = r[0];
    if (!(b & kZoneStored)) return 0.0f;
    // For 0x69 the stored and half bits are set and the low bits are 9, so hours is 9 - 14 = -5,
    // the value -5.5 and the result 5.5.
    const int32_t hours = int32_t(b & 0x1F) - kZoneHourBias;
    float fraction = 0;
    if ((b & kZoneHalf) && (b & kZoneQuarter))
        fraction = 0.75f;
    else if (b & kZoneHalf)
        fraction = 0.5f;
    else if (b & kZoneQuarter)
        fraction = 0.25f;
    // The fraction is applied away from zero, so it enlarges negative offsets too; the sign is
    // then flipped, as the file stores the opposite sign to the one returned.
    const float value = hours >= 0 ? float(hours) + fraction : float(hours) - fraction;
    return -value;
}

void Geo_StateText(int32_t state, char* out, int32_t size) {
    if (out == nullptr || size <= 0) return;
    // Emptied first so that an absent state or unloaded region tables leave a valid empty string.
    out[0] = 0;
    if (state <= 0 || GetRegionTables() == nullptr) return;
    Region_GetJurisdictionText(nullptr, state, region::kSpaceState, region::kFormState, out, size);
}

int Geo_LookupPostcode(const char* postcode, char* cityOut, int32_t citySize, char* stateOut, int32_t stateSize,
                       char* countyOut, int32_t countySize, int32_t* longitudeOut, int32_t* latitudeOut,
                       int32_t state, const char* cityName, int8_t* sizeClassOut, float* timeZoneOut,
                       DataFileRegistry* registry) {
    // Returns before the outputs are cleared, so an empty postcode leaves them untouched. After
    // any later failure the texts and coordinates are empty or zero, but the size class and time
    // zone keep the caller's values.
    if (postcode == nullptr || postcode[0] == 0) return 0;
    for (auto [out, size] : {std::pair{cityOut, citySize}, {stateOut, stateSize}, {countyOut, countySize}})
        if (out && size > 0) out[0] = 0;
    if (longitudeOut) *longitudeOut = 0;
    if (latitudeOut) *latitudeOut = 0;
    RecordFile<16> index(GeoFiles::kCityPostcodes, registry);
    const int32_t length = int32_t(std::strlen(postcode));
    const int32_t count = int32_t(std::min<uint32_t>(index.GetCount(), INT32_MAX));
    const int32_t first = TextIndexFile::FindFirst(index, postcode, length, 0, count);
    if (first < 0) return 0;
    CityFiles files(registry);
    // Wider than the 32-bit city index, so that -1 can mean none without clashing with a real
    // index.
    int64_t accepted = -1;
    uint8_t acceptedRecord[CityRecord::kBytes] = {};
    bool named = false;
    for (int32_t i = first; i < count; ++i) {
        const uint8_t* r = index.Seek(uint32_t(i));
        // The bisection matched a prefix, but here the whole postcode must agree. A partial code
        // such as 123 whose run starts at 12345 therefore stops at once and finds nothing.
        if (r == nullptr || ComparePostcode(TextOf(r, 0, kTextRecordTextBytes), postcode, length, true) != 0) break;
        const uint32_t city = RecordBytes::U32(r + kTextRecordTextBytes);
        const uint8_t* c = files.cities.Seek(city);
        if (c == nullptr) break;
        uint8_t record[CityRecord::kBytes];
        // Copied because the name lookup and later seeks work on the same city files, while this
        // record is still needed after the loop.
        std::memcpy(record, c, sizeof record);
        if (state != 0 && RecordBytes::U16(record + CityRecord::kStateAt) != uint32_t(state)) continue;
        // The name is considered only when there is a buffer to receive the city; with a null
        // cityOut the first city passing the state test is taken.
        if (cityName && cityName[0] && cityOut) {
            uint32_t n = 0;
            const char* match = files.Lookup(city, &n, cityName, int32_t(std::strlen(cityName)), true);
            if (match) {
                // The text written is the matching stored name returned by the lookup, not the
                // caller's spelling, and the main city name must not overwrite it later.
                Geo_CopyText(cityOut, citySize, match, n);
                named = true;
                accepted = city;
                std::memcpy(acceptedRecord, record, sizeof record);
                break;
            }
        }
        // The first city passing the state test is kept as a fallback. The loop goes on in case a
        // later city matches the name, and a name that matches none still yields this one.
        if (accepted < 0) {
            accepted = city;
            std::memcpy(acceptedRecord, record, sizeof record);
        }
    }
    if (accepted < 0) return 0;
    if (sizeClassOut) *sizeClassOut = int8_t(RecordBytes::U16(acceptedRecord + CityRecord::kSizeClassAt));
    // The zone of the accepted city, at its cities.dat index: one byte per city record.
    if (timeZoneOut) *timeZoneOut = Geo_GetTimeZone(int32_t(accepted), registry);
    if (!named && cityOut && citySize > 0) {
        uint32_t n = 0;
        const char* name = files.GetCityName(uint32_t(accepted), &n);
        Geo_CopyText(cityOut, std::min(citySize, kCityNameBytes), name ? name : "", name ? n : 0);
    }
    if (countyOut && countySize > 0 && acceptedRecord[CityRecord::kCountyNameCountAt] != 0) {
        CountyFiles county(registry);
        uint32_t n = 0;
        const char* name = CityFiles::FindCountyName(county, acceptedRecord, &n, nullptr);
        Geo_CopyText(countyOut, std::min(countySize, kCountyNameBytes), name ? name : "", name ? n : 0);
    }
    if (stateOut && stateSize > 0)
        Geo_StateText(RecordBytes::U16(acceptedRecord + CityRecord::kStateAt), stateOut, std::min(stateSize, kStateTextBytes));
    if (longitudeOut) *longitudeOut = int32_t(RecordBytes::U32(acceptedRecord + CityRecord::kLongitudeAt));
    if (latitudeOut) *latitudeOut = int32_t(RecordBytes::U32(acceptedRecord + CityRecord::kLatitudeAt));
    return 1;
}

int Geo_LookupPostcodeCity(const char* postcode, char* cityOut, int32_t citySize, char* stateOut, int32_t stateSize,
                           char* countyOut, int32_t countySize, int32_t* longitudeOut, int32_t* latitudeOut,
                           int32_t state, const char* cityName, int8_t* sizeClassOut, float* timeZoneOut,
                           DataFileRegistry* registry) {
    const int found = Geo_LookupPostcode(postcode, cityOut, citySize, stateOut, stateSize, countyOut, countySize,
                                         longitudeOut, latitudeOut, state, cityName, sizeClassOut, timeZoneOut, registry);
    if (found || cityName == nullptr || cityName[0] == 0) return found;
    return Geo_LookupPostcode(postcode, cityOut, citySize, stateOut, stateSize, countyOut, countySize, longitudeOut,
                              latitudeOut, state, nullptr, sizeClassOut, timeZoneOut, registry);
}

// The outputs carry no sizes: non-null buffers must hold 32 units for city, 4 for state and 32 for
// county. They are written even when nothing is found, and are then empty strings.
int Geo_LookupPostcodeW(const char16_t* postcode, char16_t* cityOut, char16_t* stateOut, char16_t* countyOut,
                        int32_t* longitudeOut, int32_t* latitudeOut, int32_t state, const char16_t* cityName,
                        DataFileRegistry* registry) {
    char code[kPostcodeChars * 3 + 1] = "";
    char name[kSanitizedNameBytes * 3 + 1] = "";
    if (postcode) WideToNarrow(postcode, -1, code, sizeof code);
    // A null name leaves the buffer empty, which the narrow lookup treats as no name given.
    if (cityName) WideToNarrow(cityName, -1, name, sizeof name);
    char city[kCityNameBytes] = "", stateText[kStateTextBytes] = "", county[kCountyNameBytes] = "";
    const int found = Geo_LookupPostcode(code, city, sizeof city, stateText, sizeof stateText, county, sizeof county,
                                         longitudeOut, latitudeOut, state, name, nullptr, nullptr, registry);
    if (cityOut) NarrowToWide(city, -1, cityOut, kCityNameBytes);
    if (stateOut) NarrowToWide(stateText, -1, stateOut, kStateTextBytes);
    if (countyOut) NarrowToWide(county, -1, countyOut, kCountyNameBytes);
    return found;
}

int32_t Geo_FindPostcodeGrid(int32_t state, const char16_t* postcode, DataFileRegistry* registry) {
    if (postcode == nullptr) return kNoGridId;
    // Zero-filled and one unit longer than the limit, so the cut postcode is terminated even when
    // the input has more than 11 units.
    char16_t cut[kPostcodeChars + 1] = {};
    for (int32_t i = 0; i < kPostcodeChars && postcode[i]; ++i)
        cut[i] = postcode[i];
    char code[kPostcodeChars * 3 + 1] = "";
    WideToNarrow(cut, -1, code, sizeof code);
    const int32_t length = int32_t(std::strlen(code));
    if (length == 0) return kNoGridId;
    RecordFile<16> index(GeoFiles::kCityPostcodes, registry);
    const int32_t count = int32_t(std::min<uint32_t>(index.GetCount(), INT32_MAX));
    const int32_t first = TextIndexFile::FindFirst(index, code, length, 0, count);
    if (first < 0) return kNoGridId;
    const region::RegionTables* tables = GetRegionTables();
    const int32_t region = tables ? tables->currentRegion.load() : 0;
    // When this holds, the first readable city of the postcode supplies the grid whatever its
    // state. Otherwise the state must be equal, and zero is no wildcard here, unlike in
    // Geo_LookupPostcode.
    const bool anyState = tables == nullptr || region == region::kRegionNorthAmerica ||
                          (region == region::kRegionOceania && !tables->ignoreOcJurisdictions);
    CityFiles files(registry);
    for (int32_t i = first; i < count; ++i) {
        const uint8_t* r = index.Seek(uint32_t(i));
        if (r == nullptr || ComparePostcode(TextOf(r, 0, kTextRecordTextBytes), code, length, true) != 0) break;
        const uint8_t* c = files.cities.Seek(RecordBytes::U32(r + kTextRecordTextBytes));
        if (c == nullptr) continue;
        if (anyState || RecordBytes::U16(c + CityRecord::kStateAt) == uint32_t(state))
            return int32_t(RecordBytes::U32(c + CityRecord::kGridAt));
    }
    return kNoGridId;
}

// ---- city links ----

bool Geo_UseCityLink(DataFileRegistry* registry) {
    ConfigStore* store = GetConfigStore();
    // The link needs both a nonzero setting and a city-area file with records; without a config
    // store it is off.
    if (store == nullptr || store->GetInt(GeoModule::kSection, "UseCityLink") == 0) return false;
    return Geo_HasCityAreas(registry);
}

bool Geo_HasCityAreas(DataFileRegistry* registry) {
    RecordFile<8> links(GeoFiles::kCityAreas, registry);
    return links.GetCount() > 0;
}

int32_t Geo_FindCityAreas(int32_t state, const char* cityName, const char* countyName, CDynArray<uint32_t>& areasOut,
                          DataFileRegistry* registry) {
    RecordFile<8> links(GeoFiles::kCityAreas, registry);
    // Several cities can carry the name, and each may own a run of areas, so the same area can
    // arrive more than once before the final sort.
    ForEachNamedCity(state, cityName, countyName, registry, [&](uint32_t city, const uint8_t*) {
        const int32_t first = FirstOfKey(links, city);
        // The test on first does not change during the loop; it only skips the loop when the city
        // has no run. The break ends it.
        for (int32_t i = first; first >= 0; ++i) {
            const uint8_t* r = links.Seek(uint32_t(i));
            if (r == nullptr || RecordBytes::U32(r) != city) break;
            areasOut.Append(RecordBytes::U32(r + 4));
        }
    });
    // Areas already in the array are kept and merged, so the returned count covers them as well as
    // the new ones.
    Geo_SortUnique(areasOut);
    return int32_t(areasOut.Count());
}

namespace {

int32_t AppendAreaGrids(RecordFile<8>& grids, uint32_t area, CDynArray<uint32_t>& out) {
    const int32_t first = FirstOfKey(grids, area);
    for (int32_t i = first; first >= 0; ++i) {
        const uint8_t* r = grids.Seek(uint32_t(i));
        if (r == nullptr || RecordBytes::U32(r) != area) break;
        out.Append(RecordBytes::U32(r + 4));
    }
    return int32_t(out.Count());
}

} // namespace

int32_t Geo_GetAreaGrids(uint32_t area, CDynArray<uint32_t>& gridsOut, DataFileRegistry* registry) {
    RecordFile<8> grids(GeoFiles::kAreaGrids, registry);
    AppendAreaGrids(grids, area, gridsOut);
    Geo_SortUnique(gridsOut);
    return int32_t(gridsOut.Count());
}

// Opens the grid file once for the whole list. Neighbouring areas may share grids, so duplicates
// are removed after the last area rather than per area.
int32_t Geo_AreasToGrids(const CDynArray<uint32_t>& areas, CDynArray<uint32_t>& gridsOut, DataFileRegistry* registry) {
    RecordFile<8> grids(GeoFiles::kAreaGrids, registry);
    for (uint32_t i = 0; i < areas.Count(); ++i)
        AppendAreaGrids(grids, areas.AtOrDefault(i), gridsOut);
    Geo_SortUnique(gridsOut);
    return int32_t(gridsOut.Count());
}

// Each record is three words, the key and two values. Entries are appended in file order with
// duplicates kept, and the count includes what the array held before.
int32_t Geo_GetCityActEntries(uint32_t key, CDynArray<CityActEntry>& out, DataFileRegistry* registry) {
    RecordFile<12> act(GeoFiles::kAreaCities, registry);
    const int32_t first = FirstOfKey(act, key);
    for (int32_t i = first; first >= 0; ++i) {
        const uint8_t* r = act.Seek(uint32_t(i));
        if (r == nullptr || RecordBytes::U32(r) != key) break;
        out.Append(CityActEntry{key, RecordBytes::U32(r + 4), RecordBytes::U32(r + 8)});
    }
    return int32_t(out.Count());
}

int32_t Geo_FindCityGrids(int32_t state, const char* cityName, const char* countyName, int8_t* sizeClassInOut,
                          int32_t grid, OwnedPtrArray<CWideString>& postcodesOut, DataFileRegistry* registry) {
    // A caller without a grid starts the size class at zero; one that passes a grid keeps its
    // incoming class as the minimum, so results can be accumulated over calls.
    if (grid == kNoGridId && sizeClassInOut) *sizeClassInOut = 0;
    RecordFile<16> zst(GeoFiles::kCityPostcodes, registry);
    ForEachNamedCity(state, cityName, countyName, registry, [&](uint32_t, const uint8_t* record) {
        const int32_t cityGrid = int32_t(RecordBytes::U32(record + CityRecord::kGridAt));
        // The first visited city fixes the grid for the rest. With cities on grid 5 (class 3) and
        // then grid 9 (class 7), the result is grid 5 and class 3, yet postcodes are gathered from
        // both. With no city visited, -1 is returned.
        if (grid == kNoGridId) grid = cityGrid;
        const int16_t size = int16_t(RecordBytes::U16(record + CityRecord::kSizeClassAt));
        if (grid == cityGrid && sizeClassInOut && size > *sizeClassInOut) *sizeClassInOut = int8_t(size);
        const uint32_t zip = RecordBytes::U32(record + CityRecord::kPostcodeAt);
        // Zero means the city has no postcode record. Returning here ends this visit only, and the
        // walk goes on to the next city.
        if (zip == 0) return;
        const uint8_t* z = zst.Seek(zip);
        if (z == nullptr) return;
        CWideString text;
        text.AssignNarrow(TextOf(z, 0, kTextRecordTextBytes).c_str());
        // Compared one by one with what the list already holds, including the caller's earlier
        // entries, so the order of first appearance is kept.
        for (uint32_t i = 0; i < postcodesOut.Count(); ++i)
            if (postcodesOut.GetAt(i)->Equals(text)) return;
        postcodesOut.AppendCopy(&text);
    });
    return grid;
}

int32_t Geo_FindCityGridsW(int32_t state, const char16_t* cityName, const char16_t* countyName, int8_t* sizeClassInOut,
                           int32_t grid, OwnedPtrArray<CWideString>& postcodesOut, DataFileRegistry* registry) {
    // Null names become empty strings: an empty city finds nothing, while an empty county means no
    // county test.
    char city[kSanitizedNameBytes * 3 + 1] = "", county[kSanitizedNameBytes * 3 + 1] = "";
    if (cityName) WideToNarrow(cityName, -1, city, sizeof city);
    if (countyName) WideToNarrow(countyName, -1, county, sizeof county);
    return Geo_FindCityGrids(state, city, county, sizeClassInOut, grid, postcodesOut, registry);
}
