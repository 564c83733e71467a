// The search step of a context: postcodes in the postcode index of their kind, city names in the sorted
// name index with their variants and fuzzy tiers, then pruning and merging of the city list.
#include <algorithm>
#include <cstring>

#include "dqorutil/EncodingConversion.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/SafeSort.h"
#include "dqorutil/TextCompare.h"
#include "dqorutil/TextHelpers.h"
#include "geocode/GeoContext.h"
#include "geocode/GeoModule.h"
#include "geocode/NameIndexReaders.h"
#include "geocode/PhoneticKeys.h"
#include "geocode/address/WordSynonyms.h"

namespace {

constexpr int32_t kStateChars = 3;
constexpr int32_t kStopZipChars = 11;
constexpr int32_t kStopCityChars = 31;
constexpr int32_t kCountyChars = 63;
constexpr int32_t kUsZipChars = 5;
constexpr int32_t kCanadaFullChars = 7;
constexpr int32_t kSplcChars = 9;
constexpr int32_t kAreaCentreDigits = 3;
constexpr uint16_t kStoredClass800 = 800;
// The first 12 bytes of a 16-byte postcode record hold its text; the last four hold the number of
// the city it belongs to.
constexpr uint32_t kZstCityAt = 12;
// Coordinates are stored as whole millionths of a degree; this factor turns them into degrees.
constexpr double kMicro = 1e-6;
// The longest stored name the names window gives.
constexpr uint32_t kNameWindowBytes = 80;

// A wide text as UTF-8 into out (size bytes, terminated); its bytes.
int32_t Narrow(const CWideString& text, char* out, int32_t size) {
    // The terminator is written first because the conversion is skipped for an empty text, and the
    // length is then measured with strlen.
    out[0] = 0;
    if (!text.IsEmpty()) WideToNarrow(text.GetBuffer(), int32_t(text.GetLength()), out, size);
    return int32_t(std::strlen(out));
}

// The text of a 16-byte postcode record (at most 12 bytes, not always terminated).
int32_t RecordText(const uint8_t* record, char* out) {
    // A text that fills all 12 bytes has no terminator, so the length is bounded here and out
    // needs room for 13 bytes.
    const int32_t n = int32_t(strnlen(reinterpret_cast<const char*>(record), kTextRecordTextBytes));
    std::memcpy(out, record, size_t(n));
    out[n] = 0;
    return n;
}

// The whole text is widened first and cut afterwards, so maxChars counts UTF-16 units and not
// UTF-8 bytes. The cut is the smallest of the text's length, maxChars and units - 1, which leaves
// room for the terminator. A null text clears the field.
void SetField(char16_t* field, int32_t units, const char* utf8, int32_t maxChars) {
    char16_t wide[StopRecord::kNameUnits] = {};
    NarrowToWide(utf8 ? utf8 : "", -1, wide, StopRecord::kNameUnits);
    const int32_t n = std::min<int32_t>({int32_t(std::char_traits<char16_t>::length(wide)), maxChars, units - 1});
    std::memcpy(field, wide, size_t(n) * sizeof(char16_t));
    field[n] = 0;
}

int32_t Chars(const char* text, int32_t bytes) {
    return NarrowToWideLength(text, bytes);
}

// The letters and digits of a text.
CWideString LettersAndDigits(const CWideString& text) {
    CWideString out;
    out.Assign(u"");
    for (uint32_t i = 0; i < text.GetLength(); ++i) {
        const char16_t c = text.GetBuffer()[i];
        // Units outside ASCII are all kept, so accented letters survive; blanks, hyphens, dots and
        // other ASCII signs are dropped.
        const bool ascii = c < 0x80;
        if (!ascii || (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'))
            out.Append(&c, 1);
    }
    return out;
}

// The list holds pointers, so the sort hands over the address of a pointer and not of a candidate.
int CompareCandidates(const void* a, const void* b) {
    return CompareCityCandidate(static_cast<const CityCandidate* const*>(a), static_cast<const CityCandidate* const*>(b));
}

void SortCandidates(OwnedPtrArray<CityCandidate>& list) {
    if (list.Count() > 1) SortElements(list.Items().Data(), list.Count(), sizeof(void*), CompareCandidates);
}

// Candidates are copied, so both lists own their elements afterwards. The count is read on each
// pass, so the two lists must not be the same one.
void AppendAll(OwnedPtrArray<CityCandidate>& to, const OwnedPtrArray<CityCandidate>& from) {
    for (uint32_t i = 0; i < from.Count(); ++i)
        to.AppendCopy(from.GetAt(i));
}

} // namespace

void GeoContext::InitSearchState() {
    for (CWideString* s : {&country, &cityName, &cityGiven, &stateText, &countyText, &postcodeText})
        s->Assign(u"");
    // ResetSearch leaves this list alone: it lasts from one search to the next until a full
    // postcode is scanned again.
    postcodePoints.Clear();
    owner = this;
    wordPairs.Init();
    ResetSearch();
}

// Clears what a search produces but keeps the texts, the search kind and the modes, so it can run
// at the start of each search step.
void GeoContext::ResetSearch() {
    postcodeResults.Clear();
    nameVariants.Clear();
    cities.Clear();
    secondCities.Clear();
    // With the largest value as the starting distance, any candidate with a smaller distance opens
    // the best tier.
    bestDistance = secondDistance = INT32_MAX;
    exact = 0;
    exactClass = 0;
    exactTie = 0;
    sawClass800 = 0;
    soundexKey[0] = 0;
    skeletonKey.Assign(u"");
    lookupLength = 0;
    searchFlags = 0;
    statusFlags = 0;
}

// cityName is a working text that the look-ups overwrite with each variant, while cityGiven keeps
// what was typed for the final ordering. RunSearchStep does not restore cityName, so the texts
// have to be set again before another search.
void GeoContext::SetSearchTexts(const CWideString& postcode, const CWideString& city, const CWideString& state,
                                const CWideString& county) {
    postcodeText = postcode;
    cityName = city;
    cityGiven = city;
    stateText = state;
    countyText = county;
}

// Postcode kinds fill postcodeResults and the default kind fills cities; the return value is 1
// even when nothing was found, so callers must look at the lists and searchFlags. In splcMode with
// a code given, a country other than "NA" searches nothing.
int GeoContext::RunSearchStep() {
    ResetSearch();
    rangeStart = 0;
    char t[kQueryBytes + 1];
    const int32_t len = Narrow(postcodeText, t, sizeof t);
    // Record counts are unsigned but the search range is signed, so the count is capped at
    // INT32_MAX.
    auto count = [](RecordFile<16>& view) { return int32_t(std::min<uint32_t>(view.GetCount(), INT32_MAX)); };
    if (splcMode && len > 0) {
        if (country.EqualsText(u"NA")) {
            exact = uint8_t(len == kSplcChars);
            rangeEnd = count(splcFile);
            ScanPostcodeIndex(splcFile, t, len);
        }
    } else {
        switch (searchKind) {
        case AddressParser::kUsZip: {
            // Only a first guess from the length: the scan can still set exact when a record has
            // the query's full length, and the check after the switch clears it when a postcode
            // kind found nothing.
            exact = uint8_t(len == kUsZipChars);
            rangeEnd = count(postcodeFile);
            ScanPostcodeIndex(postcodeFile, t, len);
            // Three digits select every postcode that begins with them. "606" lists those records
            // first, and then their centre is put in front as the answer for the whole area.
            const bool digits = len == kAreaCentreDigits && std::all_of(t, t + len, [](char c) { return c >= '0' && c <= '9'; });
            if (digits) {
                AddPostcodeAreaCentre(postcodeText);
                exact = 1;
            }
            break;
        }
        case AddressParser::kCanadaPartial:
        case AddressParser::kCanadaFull:
            exact = uint8_t(len == kCanadaFullChars);
            rangeEnd = count(canadaPostcodeFile);
            ScanPostcodeIndex(canadaPostcodeFile, t, len);
            break;
        case AddressParser::kNumeric:
        case AddressParser::kFullPostcode:
            rangeEnd = count(postcodeFile);
            ScanPostcodeIndex(postcodeFile, t, len);
            // Set after the scan on purpose: for these kinds a single result is what counts as
            // exact, whatever the scan decided from the record's length.
            exact = uint8_t(postcodeResults.Count() == 1);
            break;
        default:
            rangeEnd = int32_t(std::min<uint32_t>(cityIndex.cities.GetCount(), INT32_MAX));
            SearchCity();
            break;
        }
    }
    if (searchKind > AddressParser::kPlace) {
        if (postcodeResults.Count() > 0)
            lookupLength = uint32_t(len);
        else
            exact = 0;
    }
    return 1;
}

void GeoContext::CityStateText(const uint8_t* cityRecord, char* out, int32_t size) {
    Geo_StateText(int32_t(RecordBytes::U16(cityRecord + CityRecord::kStateAt)), out, size);
}

// Fills postcodeResults in one of two ways: a full postcode is listed as points through
// Geo_ListPostcodes, and any other text is looked up in the sorted index, whose run of matching
// records is filtered by city, state and county. Finding nothing is reported through searchFlags.
void GeoContext::ScanPostcodeIndex(RecordFile<16>& view, const char* text, int32_t length) {
    bool accepted = false;
    char stateCut[kStateChars + 1] = {};
    if (!stateText.IsEmpty())
        WideToNarrow(stateText.GetBuffer(), std::min<int32_t>(int32_t(stateText.GetLength()), kStateChars), stateCut,
                     sizeof stateCut);
    if (searchKind == AddressParser::kFullPostcode) {
        postcodePoints.Clear();
        const int32_t n = Geo_ListPostcodes(postcodePoints, text, kMaxPostcodePoints, {}, m_sources.registry);
        for (uint32_t i = 0; i < postcodePoints.Count(); ++i) {
            // The state is written into a copy, so postcodePoints keeps the points as they were
            // listed. Without a state in the query the copy's state becomes empty.
            StopRecord point = *postcodePoints.GetAt(i);
            SetField(point.State, StopRecord::kStateUnits, stateCut, kStateChars);
            postcodeResults.AppendCopy(&point);
        }
        exact = uint8_t(n == 1);
    } else {
        // A position outside the range means that no record matches.
        int32_t i = TextIndexFile::FindFirst(view, text, length, rangeStart, rangeEnd);
        if (i >= rangeStart && i < rangeEnd) {
            StopRecord s;
            ResetStopRecord(&s);
            const bool utf8 = Geo_SanitizeZips() != 0;
            char name8[kQueryBytes + 1];
            const int32_t nameBytes = Narrow(cityName, name8, sizeof name8);
            for (; i < rangeEnd; ++i) {
                const uint8_t* record = view.Seek(uint32_t(i));
                if (record == nullptr) return; // a failed read ends the scan without the outcome bits
                char recordText[kTextRecordTextBytes + 1];
                const int32_t recordLength = RecordText(record, recordText);
                const uint32_t cityNumber = RecordBytes::U32(record + kZstCityAt);
                // Matching records lie together in the index, so the first one that differs ends
                // the run.
                if (CompareUtf8Aware(recordText, recordLength, text, length, utf8, false) != 0) break;
                s.Glyph = 2;
                const uint8_t* read = cityFiles.cities.Seek(cityNumber);
                if (read == nullptr) return;
                uint8_t city[CityRecord::kBytes];
                // Copied out before further look-ups in the same files, so the code below does not
                // depend on what a later Seek does to the returned buffer.
                std::memcpy(city, read, sizeof city);
                // Tested before the state, so such a city is remembered even when it lies in
                // another state; the flag is reported only if no other result is found.
                if (RecordBytes::U16(city + CityRecord::kPlaceClassAt) == kStoredClass800) {
                    sawClass800 = 1;
                    continue;
                }
                uint32_t n = 0;
                const char* found = cityFiles.Lookup(cityNumber, &n, name8, nameBytes, true);
                if (found == nullptr) continue;
                char cityText[CityFiles::kMatchBufferBytes] = {};
                std::memcpy(cityText, found, std::min<size_t>(n, sizeof cityText - 1));
                SetField(s.City, StopRecord::kCityUnits, cityText, kStopCityChars);
                char state[16] = {};
                CityStateText(city, state, sizeof state);
                if (stateCut[0] != 0 && std::strncmp(stateCut, state, kStateChars) != 0) continue;
                // Set once the state has passed, before the county is tested. A postcode rejected
                // by its county alone therefore does not raise kNoStateMatch.
                accepted = true;
                SetField(s.State, StopRecord::kStateUnits, state, kStateChars);
                SetField(s.Zip, StopRecord::kZipUnits, recordText, kStopZipChars);
                s.Longitude = int32_t(RecordBytes::U32(city + CityRecord::kLongitudeAt));
                s.Latitude = int32_t(RecordBytes::U32(city + CityRecord::kLatitudeAt));
                s.Grid[0] = int32_t(RecordBytes::U32(city + CityRecord::kGridAt));
                // The same record is filled again for each match, so a city without a county name
                // would otherwise show the county of the one before.
                s.County[0] = 0;
                if (city[CityRecord::kCountyNameCountAt] != 0)
                    CityFiles::GetCountyName(countyFiles, city, s.County, StopRecord::kCountyUnits,
                                             cityFiles.LanguageObject());
                if (!countyText.IsEmpty()) {
                    char county[32] = {};
                    CityFiles::GetCountyNameNarrow(countyFiles, city, county, sizeof county,
                                                   cityFiles.LanguageObject());
                    char wanted[kQueryBytes + 1];
                    Narrow(countyText, wanted, sizeof wanted);
                    // The comparison covers only the typed length, so the beginning of a county's
                    // name is enough to accept it.
                    if (CompareUtf8Folded(wanted, county, int32_t(countyText.GetLength())) != 0) continue;
                }
                // Equal lengths mean the whole postcode matched and not just its beginning.
                if (recordLength == length) exact = 1;
                s.Type = uint16_t(splcMode ? 3 : 2);
                postcodeResults.AppendCopy(&s);
            }
        }
    }
    // More than one bit can be set. For a full postcode accepted stays false, so finding nothing
    // also raises kNoStateMatch.
    if (postcodeResults.Count() == 0) {
        if (sawClass800) searchFlags |= GeoFlags::kOnlyClass800;
        if (!accepted) searchFlags |= GeoFlags::kNoStateMatch;
        searchFlags |= GeoFlags::kPostcodeNotFound;
    }
}

// Puts the plain mean of all results at index 0, ahead of the postcodes it was made from. A
// postcode listed for two cities weighs twice. Latitudes 41800000 and 41900000 give 41.85 degrees,
// stored as about 41850000. With fewer than two results there is nothing to average and the list
// stays as it is.
void GeoContext::AddPostcodeAreaCentre(const CWideString& postcode) {
    const uint32_t n = postcodeResults.Count();
    if (n < 2) return;
    double lon = 0, lat = 0;
    for (uint32_t i = 0; i < n; ++i) {
        lon += postcodeResults.GetAt(i)->Longitude * kMicro;
        lat += postcodeResults.GetAt(i)->Latitude * kMicro;
    }
    const StopRecord& first = *postcodeResults.GetAt(0);
    StopRecord c;
    ResetStopRecord(&c);
    std::memcpy(c.State, first.State, sizeof c.State);
    c.State[StopRecord::kStateUnits - 1] = 0;
    const int32_t zip = std::min<int32_t>(int32_t(postcode.GetLength()), StopRecord::kZipUnits - 1);
    std::memcpy(c.Zip, postcode.GetBuffer(), size_t(zip) * sizeof(char16_t));
    c.Zip[zip] = 0;
    c.Longitude = int32_t(lon * (1.0 / n) * 1000000);
    c.Latitude = int32_t(lat * (1.0 / n) * 1000000);
    c.Grid[0] = GridAt(c.Longitude, c.Latitude);
    c.Type = first.Type;
    // The list owns the copy once it is inserted; after a failed insert it must be freed here.
    StopRecord* copy = HeapNew<StopRecord>(c);
    if (copy != nullptr && postcodeResults.Insert(copy, 0) == CPtrArray::kFailed) HeapDelete(copy);
}

// Works in one of three ways. With useActiveSort, every variant is looked up and the finds compete
// by distance. A name starting with '*' looks up three fixed signs. Otherwise variants are tried
// in order until one gives an exact find, and cities from the earlier tries stay in the list.
void GeoContext::SearchCity() {
    char text[kVariantBytes + 1];
    char name8[kVariantBytes + 1];
    const int32_t nameBytes = Narrow(cityName, name8, sizeof name8);
    const int32_t n0 = Geo_CopyCityName(text, kVariantBytes, name8, nameBytes);
    text[std::clamp(n0, 0, kVariantBytes)] = 0;
    CWideString base = cityName;
    // The name as given stays at index 0: it is looked up first, and the variants added below are
    // compared with it.
    nameVariants.AppendCopy(&base);

    if (useActiveSort) {
        SearchVariants list;
        list.Build(wordPairs, text, name8);
        if (!Geo_SanitizeCities()) list.AddSeparatorVariants();
        for (uint32_t i = 0; i < list.Count(); ++i) {
            CWideString v = list.GetAt(i)->text;
            if (v.Compare(*nameVariants.GetAt(0), true) != 0) nameVariants.AppendCopy(&v);
        }
        // The tiers are not reset between variants, so a variant that matches more closely pushes
        // out what earlier ones found.
        for (uint32_t i = 0; i < nameVariants.Count(); ++i) {
            SetLookupName(*nameVariants.GetAt(i));
            LookupCityName();
        }
        // The tier of the last look-up decides whether the list is pruned.
        const uint32_t last = cities.Count();
        // Each tier is sorted on its own before they are joined, so a city of the second tier
        // never moves ahead of one from the best tier.
        SortCandidates(cities);
        SortCandidates(secondCities);
        AppendAll(cities, secondCities);
        if (last > kKeepCities) PruneCities();
        if (cities.Count() > 0) MergeDuplicateCities();
    } else if (cityName.GetLength() > 0 && cityName.GetBuffer()[0] == u'*') {
        for (const char16_t* one : {u"+", u"#", u"@"}) {
            CWideString name;
            name.Assign(one);
            SetLookupName(name);
            LookupCityName();
        }
    } else {
        // Without synonyms the row count is 0, so the substitution loop below is never entered and
        // the null pointer is not used.
        const int32_t rows = synonyms ? synonyms->RowCount() : 0;
        AddHyphenVariants(cityName);
        // The returned count covers the whole list, so the loop below tries the name itself, then
        // the hyphen variants, then the airport ones.
        int32_t n = AddAirportVariants(cityName);
        bool found = false;
        for (int32_t k = 0; k < n && !found; ++k) {
            SetLookupName(*nameVariants.GetAt(uint32_t(k)));
            found = LookupCityName() >= 1 && exact;
        }
        // Substitutions start again from the given name and its airport variants only; the hyphen
        // variants are dropped.
        nameVariants.Clear();
        nameVariants.AppendCopy(&base);
        n = AddAirportVariants(base);
        for (int32_t k = 0; k < n && !found; ++k) {
            const CWideString variant = *nameVariants.GetAt(uint32_t(k));
            int32_t cursor = 0;
            while (cursor < rows && !found) {
                // The substituted text goes into cityName, which is where LookupCityName reads its
                // query; the cursor carries on from row to row of the same variant.
                if (!synonyms->NextVariant(variant, cityName, &cursor)) break;
                // A substitution made by the last row is not looked up.
                if (cursor >= rows) break;
                found = LookupCityName() >= 1 && exact;
            }
        }
    }
    if (cities.Count() == 0) searchFlags |= GeoFlags::kNoCity;
}

// The keys are made from the text after its blanks are collapsed, so text and keys must be set
// together and in this order.
void GeoContext::SetLookupName(const CWideString& name) {
    cityName = name;
    CollapseBlanks(*this, cityName);
    SetLookupKeys(cityName);
}

// Looks up cityName in up to three passes: the full query, the full query again with prefixPass
// set, and the query cut to lookupLen bytes. With 8 query bytes and lookupLen 4, the third pass
// searches 4 bytes and then ends, because lookupLen is no longer below w. Later passes can meet
// the same cities again; with useActiveSort, MergeDuplicateCities handles the repeats.
int32_t GeoContext::LookupCityName() {
    rangeStart = 0;
    rangeEnd = int32_t(std::min<uint32_t>(cityIndex.sorted.GetCount(), INT32_MAX));
    const bool sanitize = Geo_SanitizeCities() != 0;
    char name8[kVariantBytes + 1];
    const int32_t nameBytes = Narrow(cityName, name8, sizeof name8);
    char q[kQueryBytes + 1] = {};
    // The clamp keeps the terminator inside q whatever length the copy returns.
    int32_t w = std::clamp(Geo_CopyCityName(q, kQueryBytes, name8, nameBytes), 0, kQueryBytes);
    q[w] = 0;
    bool prefixPass = false;
    for (;;) {
        const int32_t queryChars = Chars(q, w);
        int32_t c = cityIndex.FindFirstPrefix(q, w, rangeStart, rangeEnd, sanitize);
        for (; c >= rangeStart && c < rangeEnd; ++c) {
            const uint8_t* entry = cityIndex.sorted.Seek(uint32_t(c));
            if (entry == nullptr) break;
            const uint32_t offset = RecordBytes::U32(entry + CitySortedName::kOffsetAt);
            const uint32_t cityNumber = RecordBytes::U32(entry + CitySortedName::kCityAt);
            uint32_t n = 0;
            const uint8_t* stored = cityIndex.names.GetName(offset, &n);
            if (stored == nullptr) break;
            char name[kNameWindowBytes + 1] = {};
            n = std::min<uint32_t>(n, kNameWindowBytes);
            std::memcpy(name, stored, n);
            char candidate[kQueryBytes + 1] = {};
            int32_t candidateBytes = 0;
            if (sanitize) {
                candidateBytes = Utf8ToNarrow(candidate, sizeof candidate, name, int32_t(n));
            } else {
                candidateBytes = std::min<int32_t>(int32_t(n), kQueryBytes);
                std::memcpy(candidate, name, size_t(candidateBytes));
            }
            // The count never exceeds the query's, so a longer stored name stays in the run: the
            // query "Spring" keeps "Springfield".
            const int32_t compareChars = prefixPass ? queryChars : Chars(candidate, candidateBytes);
            // Only a name that sorts after the query ends the run; one that compares lower still
            // goes on to be judged as a candidate.
            if (CompareUtf8Folded(candidate, q, std::min(compareChars, queryChars)) > 0) break;
            const uint8_t* read = cityIndex.cities.Seek(cityNumber);
            if (read == nullptr) break;
            uint8_t city[CityRecord::kBytes];
            std::memcpy(city, read, sizeof city);
            // Cut only after the comparison. UTF-16 never needs more units than UTF-8 has bytes,
            // so the name then fits the wide buffer in MakeCityCandidate.
            name[std::min<uint32_t>(n, kCandidateNameBytes)] = 0;
            CityCandidate made;
            if (MakeCityCandidate(&made, city, name, int32_t(RecordBytes::U32(city + CityRecord::kLongitudeAt)),
                                  int32_t(RecordBytes::U32(city + CityRecord::kLatitudeAt)),
                                  RecordBytes::U16(city + CityRecord::kSizeClassAt),
                                  RecordBytes::U16(city + CityRecord::kPlaceClassAt)))
                AddCityCandidate(made);
        }
        // Distance 0 or 1 is close enough to make a wider pass needless, and a query already no
        // longer than lookupLen cannot be shortened.
        if (bestDistance <= 1 || lookupLen >= w) break;
        if (!prefixPass) {
            prefixPass = true;
        } else if (lookupLen > 0) {
            w = lookupLen;
            q[w] = 0;
        } else {
            break;
        }
    }
    if (cities.Count() == 0 && sawClass800) searchFlags |= GeoFlags::kOnlyClass800;
    for (OwnedPtrArray<CityCandidate>* list : {&cities, &secondCities})
        for (uint32_t i = 0; i < list->Count(); ++i) {
            CityCandidate* c = list->GetAt(i);
            // Candidates are made with grid -1; it is worked out here for those still listed, not
            // for each one tried.
            c->grid = GridAt(c->x, c->y);
            c->sizeClassLow = int8_t(c->sizeClass & 7);
        }
    // lookupLength records the query bytes of the last pass; lookupLen, read above, is a separate
    // member that gives the shortened length.
    if (cities.Count() > 0) lookupLength = uint32_t(w);
    // An exact find is not filtered. The filter removes cities but leaves bestDistance, so later
    // variants still compete with the distance already reached.
    if (!exact) FilterCitiesByPostcode(postcodeText);
    return int32_t(cities.Count());
}

// Returns 0 for a city that fails the state or county of the query, or that has no SPLC in
// splcMode; out is then left untouched.
int GeoContext::MakeCityCandidate(CityCandidate* out, const uint8_t* cityRecord, const char* name, int32_t x,
                                  int32_t y, int32_t sizeClass, int32_t placeClass) {
    if (out == nullptr || cityRecord == nullptr) return 0;
    char state[kStateChars + 1] = {};
    CityStateText(cityRecord, state, sizeof state);
    if (!stateText.IsEmpty()) {
        char wanted[kQueryBytes + 1];
        Narrow(stateText, wanted, sizeof wanted);
        // The state must match as a whole and in the same letter case, unlike the postcode scan,
        // which compares its first three characters.
        if (std::strcmp(wanted, state) != 0) return 0;
    }
    char16_t county[kCountyChars + 1] = {};
    if (cityRecord[CityRecord::kCountyNameCountAt] != 0)
        CityFiles::GetCountyName(countyFiles, cityRecord, county, kCountyChars + 1, cityFiles.LanguageObject());
    if (!countyText.IsEmpty()) {
        const int32_t n = int32_t(countyText.GetLength());
        // A city without a county name fails once a county is given; otherwise the typed text only
        // has to match the beginning of the name.
        if (county[0] == 0 || int32_t(std::char_traits<char16_t>::length(county)) < n ||
            CompareWideFoldedN(county, countyText.GetBuffer(), n) != 0)
            return 0;
    }
    char postcode[kTextRecordTextBytes + 1] = {};
    auto recordText = [&postcode](RecordFile<16>& view, uint32_t index) {
        if (const uint8_t* r = view.Seek(index)) RecordText(r, postcode);
    };
    // A city carries one code: its SPLC in splcMode, else its entry in postcodeFile, else the one
    // in canadaPostcodeFile. Index 0 means it has none, and a failed read leaves the code empty.
    if (splcMode) {
        const uint32_t splc = RecordBytes::U32(cityRecord + CityRecord::kSplcAt);
        if (splc == 0) return 0;
        recordText(splcFile, splc);
    } else if (const uint32_t zip = RecordBytes::U32(cityRecord + CityRecord::kPostcodeAt); zip != 0) {
        recordText(postcodeFile, zip);
    } else if (const uint32_t post = RecordBytes::U32(cityRecord + CityRecord::kCanadaPostAt); post != 0) {
        recordText(canadaPostcodeFile, post);
    }
    char16_t wide[kCandidateNameBytes + 1] = {};
    NarrowToWide(name ? name : "", -1, wide, kCandidateNameBytes + 1);
    out->name.Assign(wide);
    out->state.AssignNarrow(state);
    out->county.Assign(county);
    out->postcode.AssignNarrow(postcode);
    out->x = x;
    out->y = y;
    out->sizeClass = sizeClass;
    out->sizeClassLow = int8_t(sizeClass & 7);
    out->reserved = 0;
    out->grid = -1;
    out->exactName = 0;
    // Later comparisons work on this mapped class, not on the stored number; a lower class is
    // preferred.
    out->placeClass = GeoPlaceClass::FromStored(uint16_t(placeClass));
    return 1;
}

// Places a candidate by how well its name fits cityName. With useActiveSort it keeps two tiers,
// cities at bestDistance and secondCities at secondDistance; otherwise it only separates full
// matches from the rest. Both lists receive copies, so the caller keeps its candidate.
void GeoContext::AddCityCandidate(const CityCandidate& candidate) {
    CityCandidate c = candidate;
    c.exactName = 0;
    CWideString nm = c.name;
    CollapseBlanks(*this, nm);
    if (Geo_SanitizeCities()) nm = LettersAndDigits(nm);
    char nm8[kVariantBytes + 1];
    char name8[kVariantBytes + 1];
    Narrow(nm, nm8, sizeof nm8);
    const int32_t nameBytes = Narrow(cityName, name8, sizeof name8);
    const int32_t nameChars = int32_t(cityName.GetLength());
    if (useActiveSort) {
        int32_t b = 0;
        // For the query "Spring", the stored "Spring" gets distance 0, "Springfield" gets 1, and a
        // name that does not begin with it gets the fuzzy distance.
        const bool begins = int32_t(nm.GetLength()) >= nameChars &&
                            CompareUtf8Folded(nm8, name8, Chars(name8, nameBytes)) == 0;
        if (!begins) {
            b = FuzzyDistance(nm);
        } else if (int32_t(nm.GetLength()) == nameChars) {
            c.exactName = 1;
            b = 0;
            // Two equal names of one class cancel each other. A first match of class 5 sets exact,
            // a second of class 5 clears it and sets exactTie, and after that only a lower class,
            // such as 3, can set exact again.
            if (!exactTie || c.placeClass < exactClass) {
                if (exact) {
                    if (c.placeClass == exactClass) {
                        exact = 0;
                        exactTie = 1;
                    } else if (c.placeClass < exactClass) {
                        exactTie = 0;
                        exactClass = c.placeClass;
                    }
                } else {
                    exact = 1;
                    exactClass = c.placeClass;
                }
            }
        } else {
            b = 1;
        }
        // The old best tier becomes the second one. Distances 4, 6, 2 in turn put 4 in cities, 6
        // in secondCities, and finally 2 in cities with 4 behind it; the 6 is dropped.
        if (b < bestDistance) {
            secondCities.Clear();
            AppendAll(secondCities, cities);
            cities.Clear();
            secondDistance = bestDistance;
            cities.AppendCopy(&c);
            bestDistance = b;
        } else if (b > bestDistance) {
            if (b < secondDistance) {
                secondCities.Clear();
                secondCities.AppendCopy(&c);
                secondDistance = b;
            } else if (b == secondDistance && secondCities.Count() < kTierLimit) {
                secondCities.AppendCopy(&c);
            }
        } else if (cities.Count() < kTierLimit || b == 0) {
            // A full tier takes no more cities, except those at distance 0, which are kept without
            // limit.
            cities.AppendCopy(&c);
        }
        return;
    }
    // In this mode a city with another name is still listed, behind the others and without a
    // distance.
    if (CompareUtf8Folded(nm8, name8, -1) != 0 || nm.GetLength() != cityName.GetLength()) {
        cities.AppendCopy(&c);
        return;
    }
    c.exactName = 1;
    const bool unnamed = c.placeClass == GeoPlaceClass::kUnnamed;
    if (unnamed) sawClass800 = 1;
    const int32_t codeChars = int32_t(postcodeText.GetLength());
    // A typed postcode need only match the beginning of the city's code. A city of the right name
    // but another code is kept at the end and does not make the search exact.
    if (codeChars > 0 && (int32_t(c.postcode.GetLength()) < codeChars ||
                          std::memcmp(c.postcode.GetBuffer(), postcodeText.GetBuffer(),
                                      size_t(codeChars) * sizeof(char16_t)) != 0)) {
        if (!unnamed) cities.AppendCopy(&c);
        return;
    }
    if (unnamed) return;
    // Ends the passes in LookupCityName after the current one.
    bestDistance = 0;
    const bool wasExact = exact != 0;
    exact = 1;
    if (wasExact) {
        cities.AppendCopy(&c);
    } else {
        // The first full match goes to the front, ahead of any weaker finds; later ones are
        // appended.
        CityCandidate* copy = HeapNew<CityCandidate>(c);
        if (copy != nullptr && cities.Insert(copy, 0) == CPtrArray::kFailed) HeapDelete(copy);
    }
}

// Narrows the list to the cities carrying the postcode if there are any. Otherwise it keeps them
// all and records in searchFlags whether the postcode is unknown or belongs elsewhere. Once
// kPostcodeNotFound is set, later calls return at once.
int32_t GeoContext::FilterCitiesByPostcode(const CWideString& postcode) {
    const int32_t n = int32_t(postcode.GetLength());
    if (n == 0 || (searchFlags & GeoFlags::kPostcodeNotFound)) return int32_t(cities.Count());
    auto carries = [&postcode, n](const CityCandidate& c) {
        return int32_t(c.postcode.GetLength()) >= n &&
               std::memcmp(c.postcode.GetBuffer(), postcode.GetBuffer(), size_t(n) * sizeof(char16_t)) == 0;
    };
    uint32_t selected = 0;
    for (uint32_t i = 0; i < cities.Count(); ++i)
        if (carries(*cities.GetAt(i))) ++selected;
    if (selected > 0) {
        // Runs backwards so that a removal does not shift the elements still to be tested.
        for (uint32_t i = cities.Count(); i-- > 0;)
            if (!carries(*cities.GetAt(i))) cities.RemoveAt(i);
    } else if (cities.Count() > 0) {
        RecordFile<16> index(GeoFiles::kCityPostcodes, m_sources.registry);
        char code[kQueryBytes + 1];
        const int32_t bytes = Narrow(postcode, code, sizeof code);
        const int32_t records = int32_t(std::min<uint32_t>(index.GetCount(), INT32_MAX));
        if (TextIndexFile::FindFirst(index, code, bytes, 0, records) >= 1)
            searchFlags |= GeoFlags::kPostcodeNotOfCity;
        else
            searchFlags |= GeoFlags::kPostcodeNotFound;
    }
    return int32_t(cities.Count());
}

// "Winston-Salem" adds "Winston Salem" and "WinstonSalem", and "New York" adds "NewYork". Only the
// first hyphen and the first blank are changed, each starting from the given name, and a leading
// one is ignored. The result is the size of the whole list, not the number added.
int32_t GeoContext::AddHyphenVariants(const CWideString& name) {
    const int32_t a = name.Find(u"-");
    if (a > 0) {
        CWideString blank = name;
        blank.SetAt(a, u' ');
        nameVariants.AppendCopy(&blank);
        CWideString joined = name;
        joined.DeleteAt(a);
        nameVariants.AppendCopy(&joined);
    }
    const int32_t b = name.Find(u" ");
    if (b > 0) {
        CWideString joined = name;
        joined.DeleteAt(b);
        nameVariants.AppendCopy(&joined);
    }
    return int32_t(nameVariants.Count());
}

// "Dallas Aprt" adds "Dallas Airport" and the reverse; a name with neither word adds nothing. The
// result again counts the whole list.
int32_t GeoContext::AddAirportVariants(const CWideString& name) {
    const struct {
        const char16_t* find;
        const char16_t* replace;
    } swaps[] = {{u"Aprt", u"Airport"}, {u"Airport", u"Aprt"}};
    for (const auto& s : swaps) {
        if (name.Find(s.find) < 0) continue;
        CWideString v = name;
        v.ReplaceAll(s.find, s.replace, kMaxReplacements);
        nameVariants.AppendCopy(&v);
    }
    return int32_t(nameVariants.Count());
}

// Removes the smallest places first: round 0 takes size class 0, round 1 also takes 1, and so on.
// Each round runs from the end, where the second tier lies, and stops as soon as kKeepCities
// remain. As sizeClassLow is at most 7, the rounds end by k = 7.
void GeoContext::PruneCities() {
    bool removable = true;
    for (int32_t k = 0; cities.Count() > kKeepCities && removable; ++k) {
        uint32_t staying = 0;
        for (uint32_t i = cities.Count(); i-- > 0 && cities.Count() > kKeepCities;) {
            const CityCandidate& c = *cities.GetAt(i);
            // Places up to class kCity are never removed, so the list can stay longer than
            // kKeepCities.
            if (c.placeClass <= GeoPlaceClass::kCity) continue;
            if (c.sizeClassLow <= k)
                cities.RemoveAt(i);
            else
                ++staying;
        }
        removable = staying > 0;
    }
}

// Rebuilds cities from a copy, keeping one entry for repeats of the same name, state and county,
// and then moves the names exactly as typed to the front. secondCities ends up holding the
// unmerged list and no longer the second tier.
void GeoContext::MergeDuplicateCities() {
    secondCities.Clear();
    AppendAll(secondCities, cities);
    cities.Clear();
    CDynArray<int32_t> scores(cities.Capacity() > 0 ? cities.Capacity() : 20);
    uint32_t exactNames = 0;
    for (uint32_t c = 0; c < secondCities.Count(); ++c) {
        const CityCandidate& p = *secondCities.GetAt(c);
        if (p.exactName) ++exactNames;
        const int32_t e = p.placeClass;
        bool keep = true;
        for (uint32_t j = 0; j < cities.Count(); ++j) {
            const CityCandidate& kept = *cities.GetAt(j);
            if (!kept.name.Equals(p.name) || !kept.state.Equals(p.state) || !kept.county.Equals(p.county)) continue;
            // A score is the class plus ten times the position: class 3 at position 12 gives 123,
            // and the last digit returns the 3. This needs classes below 10.
            const int32_t m = scores[j] % 10;
            // Two entries of the same class up to kCity are both kept, even with equal name, state
            // and county.
            if (m < e || (m == e && e > GeoPlaceClass::kCity)) {
                keep = false;
            } else if (e < m) {
                keep = false;
                scores[j] = p.placeClass + 10 * int32_t(c);
            }
            break;
        }
        if (!keep) continue;
        // The score is added only when the city was, because scores[j] must belong to the city at
        // index j.
        if (cities.AppendCopy(secondCities.GetAt(c)) != CPtrArray::kFailed) {
            const int32_t score = p.placeClass + 10 * int32_t(c);
            scores.Append(&score, 1);
        }
    }
    if (exactNames <= 1) return;
    // The cities named exactly as typed go first, in their order (pointers moved in place).
    void** items = cities.Items().Data();
    uint32_t front = 0;
    for (uint32_t i = 0; i < cities.Count(); ++i) {
        const CityCandidate& c = *static_cast<CityCandidate*>(items[i]);
        if (!c.exactName || c.name.Compare(cityGiven, true) != 0) continue;
        void* moved = items[i];
        // Shifts the entries between front and i by one place, so both groups keep their order: x,
        // y, E becomes E, x, y. The pointers only change places, so ownership stays with the list.
        std::memmove(items + front + 1, items + front, size_t(i - front) * sizeof(void*));
        items[front++] = moved;
    }
}
