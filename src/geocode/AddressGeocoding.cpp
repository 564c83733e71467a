// The full-address search of a context, the confidence of its best result, the fetching of results with
// their address lines, and the geocoding of a stop in place.
#include "geocode/AddressGeocoding.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "dqorutil/CTextConverter.h"
#include "dqorutil/CaseMapping.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/EncodingConversion.h"
#include "dqorutil/GeoMath.h"
#include "geocode/GeoContext.h"
#include "geocode/GeoContextList.h"
#include "geocode/GeoModule.h"
#include "geocode/MatchRanker.h"
#include "geocode/NameIndexReaders.h"
#include "geocode/SearchAreas.h"
#include "geocode/address/StopSnap.h"
#include "language/Translation.h"
#include "link/NearestLink.h"
#include "region/RegionCodes.h"
#include "region/RegionModule.h"
#include "region/RegionTables.h"

namespace {

constexpr int32_t kCityChars = 31;
constexpr int32_t kStateChars = 3;
constexpr int32_t kZipChars = 11;
constexpr int32_t kAddressChars = 63;
constexpr int32_t kLineChars = 127;
constexpr int32_t kNumberChars = 31;
constexpr int32_t kWordChars = 63;
constexpr int32_t kNameChars = 255;
constexpr int32_t kPlacePostcodeChars = 9;
constexpr int32_t kCountryChars = 15;
constexpr int32_t kTextBytes = 256;
constexpr int32_t kFarEnd = 10000;
constexpr int32_t kMiddle = 5000;
constexpr int32_t kUnsetFlags = 0;
// Street lines longer than this are no address anyone types (pasted text, a damaged field): nothing
// is searched for them, rather than ranking the first words of a page.
constexpr size_t kMaxStreetLineUnits = 255;
// No house number has more digits; a longer one is no house (10^12 once read as the largest number of
// every range and placed the result at a street's end).
constexpr int32_t kMaxHouseNumberDigits = 9;
// No postcode of any country is longer; a longer text names no postcode, and the place it came with is
// not taken in its stead.
constexpr size_t kMaxPostcodeUnits = 16;
constexpr uint32_t kSnapLayers[] = {NearestLink::kLevel0, NearestLink::kLevel1, NearestLink::kLevel2,
                                    NearestLink::kLevel3};

// The fewest letters a word needs before digits glued to it are read as its house number ("A13",
// "E45" are roads).
constexpr size_t kGluedNameLetters = 3;

bool IsDigitUnit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

bool IsAsciiLetter(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// The line with a number glued to its last word split off ("Bodastrasse66b" -> "Bodastrasse 66b"),
// empty when its last word ends in no such number.
std::u16string SplitGluedNumber(const std::u16string& line) {
    size_t end = line.size();
    while (end > 0 && (line[end - 1] == u' ' || line[end - 1] == u','))
        --end;
    size_t digitsEnd = end;
    if (digitsEnd > 0 && IsAsciiLetter(line[digitsEnd - 1])) --digitsEnd;
    size_t digits = digitsEnd;
    while (digits > 0 && IsDigitUnit(line[digits - 1]))
        --digits;
    if (digits == digitsEnd || digitsEnd - digits > size_t(kMaxHouseNumberDigits)) return {};
    size_t word = digits;
    while (word > 0 && line[word - 1] != u' ' && line[word - 1] != u',' && !IsDigitUnit(line[word - 1]))
        --word;
    if (digits - word < kGluedNameLetters || (word > 0 && IsDigitUnit(line[word - 1]))) return {};
    return line.substr(0, digits) + u" " + line.substr(digits, end - digits);
}

bool Empty(const char16_t* text) {
    return text == nullptr || text[0] == 0;
}

// At most maxChars units of the text into a field of units units, terminated.
void CopyField(char16_t* field, int32_t units, const char16_t* text, int32_t maxChars) {
    int32_t n = 0;
    const int32_t limit = std::min(maxChars, units - 1);
    for (; text && n < limit && text[n]; ++n)
        field[n] = text[n];
    // A cut never leaves half a surrogate pair.
    if (n > 0 && text[n] != 0 && (field[n - 1] & 0xFC00) == 0xD800) --n;
    field[n] = 0;
}

std::string Utf8(const char16_t* text) {
    char out[kTextBytes] = {};
    if (text) WideToNarrow(text, -1, out, kTextBytes);
    return out;
}

const region::RegionTables* TablesOf(const GeoContext& context) {
    return context.Sources().links.tables ? context.Sources().links.tables : GetRegionTables();
}

// Whether the first characters of text are prefix, case and accents ignored.
bool StartsWithFolded(const char16_t* text, const char16_t* prefix) {
    const int32_t n = int32_t(std::char_traits<char16_t>::length(prefix));
    if (int32_t(std::char_traits<char16_t>::length(text)) < n) return false;
    if (const CTextConverter* converter = GetTextConverter()) return converter->CompareWideFoldedN(text, prefix, n) == 0;
    for (int32_t i = 0; i < n; ++i)
        if (FoldCharForSearch(text[i]) != FoldCharForSearch(prefix[i])) return false;
    return true;
}

bool SameFolded(const char16_t* a, const char16_t* b) {
    if (const CTextConverter* converter = GetTextConverter()) return converter->CompareFolded(a, b) == 0;
    return CompareFoldedText(a, b) == 0;
}

// The integer of a number text's leading digits, 0 when it starts with none.
int64_t LeadingNumber(const char* text) {
    int64_t value = 0;
    for (int32_t i = 0; text[i] >= '0' && text[i] <= '9' && i < AddressParts::kNumberBytes; ++i)
        value = value * 10 + (text[i] - '0');
    return value;
}

// Number texts of the parts: nine characters and their terminator (from may be another field).
void CopyNumber(char* to, const char* from) {
    char text[AddressParts::kNumberBytes] = {};
    std::strncpy(text, from, AddressParts::kNumberBytes - 1);
    std::memcpy(to, text, AddressParts::kNumberBytes);
}

void AppendWord(std::u16string& line, const char16_t* word, bool lowerFirst) {
    if (Empty(word)) return;
    std::u16string w(word, std::char_traits<char16_t>::length(word) > size_t(kWordChars)
                               ? size_t(kWordChars)
                               : std::char_traits<char16_t>::length(word));
    if (lowerFirst && !(line.size() > 0 && line.back() == u'-')) w[0] = ToLowerChar(w[0]);
    line += w;
}

} // namespace

int32_t Geo_ConfidenceBase(uint32_t flags) {
    int32_t base = (flags & GeoFlags::kPostcodeNotFound) ? 90 : 100;
    if (flags & GeoFlags::kNoCity)
        base -= 5;
    else if (flags & GeoFlags::kPostcodeNotOfCity)
        base -= 3;
    return base;
}

void GeoContext::SetPlaceResult(const StopRecord& stop) {
    placeResults.Clear();
    StopRecord copy = stop;
    placeResults.AppendCopy(&copy);
}

int GeoContext::HasPostcode(const char* text) const {
    if (text == nullptr) return 0;
    for (uint32_t i = 0; i < postcodes.Count(); ++i)
        if (std::strncmp(postcodes[i].text, text, PostcodeText::kBytes) == 0) return 1;
    return 0;
}

int32_t GeoContext::CollectStreetAreas() {
    const bool useCityLink = UseCityLinkSetting();
    grids.SetCount(0);
    areaIds.SetCount(0);
    postcodes.SetCount(0);
    gatherFlags = 0;
    char country[kCountryChars + 1] = {};
    WideToNarrow(countryCode.GetBuffer(), -1, country, sizeof country);
    const StopRecord* place = placeResults.Count() ? placeResults.GetAt(0) : nullptr;
    if (place == nullptr) {
        gatherFlags = GeoFlags::kNoPostcodeCollected | GeoFlags::kNoGridCollected;
        return 0;
    }
    int32_t jurisdiction = 0;
    if (const region::RegionTables* tables = TablesOf(*this)) {
        const int32_t form = tables->UsesCountryJurisdictions(country) ? region::kFormAbbrev : region::kFormState;
        jurisdiction = std::max(tables->FindJurisdiction(country, place->State, form, region::kSpaceState), 0);
    }
    const SearchAreaSources areas{Link_GridIndexes(m_sources.links), m_sources.registry};
    const bool cityLink = useCityLink && cityExact;
    if (place->Type != GeoMode::kPostcodePoint) {
        if (cityLink) {
            // The ranking compares the area ids as unsigned values of its own int32 list.
            CDynArray<uint32_t> found(8);
            Geo_FindCityAreas(jurisdiction, Utf8(cityIn.GetBuffer()).c_str(), Utf8(countyIn.GetBuffer()).c_str(),
                              found, m_sources.registry);
            for (uint32_t i = 0; i < found.Count(); ++i)
                areaIds.Append(int32_t(found[i]));
            Geo_AreasToGrids(found, grids, m_sources.registry);
        } else {
            Geo_CollectSearchGrids(placeResults, country, postcodes, grids, searchMode == GeoMode::kPostcode, areas);
        }
    } else {
        Geo_GridsNearPoint(placeLongitude, placeLatitude, grids, nullptr, areas);
        PostcodeText zip{};
        const std::string text = Utf8(place->Zip);
        std::strncpy(zip.text, text.c_str(), kPlacePostcodeChars);
        zip.text[kPlacePostcodeChars] = 0;
        postcodes.Append(zip);
    }
    if (postcodes.Count() == 0 && !cityLink) gatherFlags |= GeoFlags::kNoPostcodeCollected;
    if (grids.Count() == 0) gatherFlags |= GeoFlags::kNoGridCollected;
    return int32_t(grids.Count());
}

int32_t GeoContext::FindAddress(const char16_t* addressLine, const char16_t* city, const char16_t* state,
                                const char16_t* county, const char16_t* postcode, int8_t size, int32_t grid,
                                uint16_t type, int32_t latitude, int32_t longitude,
                                const std::vector<StopRecord>* otherPlaces) {
    if (searchMode == GeoMode::kPostcode || searchMode == GeoMode::kPostcodePoint)
        options |= kOptionPostcodePlace;
    else
        options &= ~kOptionPostcodePlace;
    StopRecord place;
    ResetStopRecord(&place);
    CopyField(place.Address, StopRecord::kAddressUnits, addressLine, kAddressChars);
    CopyField(place.City, StopRecord::kCityUnits, city, kCityChars);
    CopyField(place.State, StopRecord::kStateUnits, state, kStateChars);
    CopyField(place.County, StopRecord::kCountyUnits, county, kCityChars);
    CopyField(place.Zip, StopRecord::kZipUnits, postcode, kZipChars);
    place.Size = size;
    place.Type = type;
    place.Grid[0] = grid;
    SetPlaceResult(place);
    if (otherPlaces)
        for (const StopRecord& other : *otherPlaces) {
            StopRecord copy = other;
            placeResults.AppendCopy(&copy);
        }
    placeLatitude = latitude;
    placeLongitude = longitude;
    CollectStreetAreas();

    char country[kCountryChars + 1] = {};
    WideToNarrow(countryCode.GetBuffer(), -1, country, sizeof country);
    // Control characters (a tab between street and number, a pasted line end) count as blanks.
    std::u16string typed;
    for (const char16_t* c = addressLine; c && *c && typed.size() <= kMaxStreetLineUnits; ++c)
        typed += *c < u' ' || *c == 0x7F ? u' ' : *c;
    if (typed.size() > kMaxStreetLineUnits) typed.clear();
    CWideString stateText;
    stateText.Assign(state ? state : u"");
    const uint8_t exact = cityExact;
    auto rankLine = [&](const std::u16string& text) {
        if (cityExact != exact) {
            cityExact = exact;
            CollectStreetAreas();
        }
        CWideString line;
        line.Assign(text.c_str(), int32_t(text.size()));
        parser.ParseStreet(line, country, stateText);
        for (uint32_t i = 0; i < parser.variants.Count(); ++i) {
            const StreetVariant* v = parser.variants.GetAt(i);
            if (v == nullptr || v->houseNumber.GetLength() <= uint32_t(kMaxHouseNumberDigits)) continue;
            // Not a house: no reading of the line is searched.
            parser.variants.ClearFrom(0);
            break;
        }
        int32_t ranked = ranker.Rank(country, stateText);
        // A quarter or a village inside a municipality has no admin area of its own roads, and a
        // city's areas may leave out streets people place in it: what its areas do not hold (nothing,
        // or only other names) is looked for in the grids around the place, as for a city without
        // areas. (Two streets meeting are looked for where the areas hold them: a second search of
        // every crossing the areas miss cost a tenth more time.)
        const MatchRecord* best = ranked > 0 ? ranker.ResultMatch(0) : nullptr;
        const bool otherName = best && (best->flags & MatchFlags::kNameNotFound);
        if ((ranked <= 0 || otherName) && cityExact && parser.streetCount == 1 && UseCityLinkSetting()) {
            cityExact = 0;
            CollectStreetAreas();
            ranked = ranker.Rank(country, stateText);
        }
        return ranked;
    };
    // A number typed without its blank ("Bodastrasse66"): the line split is taken when it finds a
    // street of that name with numbers, else the line is read as typed.
    int32_t count = 0;
    bool split = false;
    if (const std::u16string glued = SplitGluedNumber(typed); !glued.empty()) {
        count = rankLine(glued);
        const MatchRecord* best = count > 0 ? ranker.ResultMatch(0) : nullptr;
        split = best && best->hasRanges && (best->minAddress > 0 || best->maxAddress > 0) &&
                !(best->flags & MatchFlags::kNameNotFound);
    }
    if (!split) count = rankLine(typed);
    // A listing of cross streets wants every link; two streets meeting are one place already.
    if (count > 1 && rankMode == 0 && parser.streetCount == 1) {
        ranker.OneResultPerStreet();
        count = int32_t(ranker.DropRepeatedResults());
    }
    if (count >= 1) searchMode |= GeoMode::kStreetsRanked;
    return count;
}

void GeoContext::ComposeAddressLine(AddressParts* parts, char16_t* line, int32_t pointFlag, bool clampNumber,
                                    bool numberAfterStreet) {
    if (parts == nullptr || line == nullptr) return;
    parts->minAddressText[AddressParts::kNumberBytes - 1] = 0;
    parts->houseNumberText[AddressParts::kNumberBytes - 1] = 0;
    parts->maxAddressText[AddressParts::kNumberBytes - 1] = 0;
    const int64_t start = LeadingNumber(parts->minAddressText);
    const int64_t number = LeadingNumber(parts->houseNumberText);
    const int64_t end = LeadingNumber(parts->maxAddressText);
    if (clampNumber) {
        if (pointFlag == 0) {
            CopyNumber(parts->minAddressText, "0");
            parts->position = kMiddle;
        } else if (number > end) {
            CopyNumber(parts->houseNumberText, parts->maxAddressText);
            parts->position = kFarEnd;
        } else if (start > number) {
            CopyNumber(parts->houseNumberText, parts->minAddressText);
            parts->position = 0;
        }
    }
    std::string numText;
    if (number != 0 && (clampNumber || (start <= number && number <= end)))
        numText = parts->houseNumberText;
    else if (std::strcmp(parts->minAddressText, "0") != 0 && std::strcmp(parts->maxAddressText, "0") != 0)
        numText = std::string(parts->minAddressText) + "-" + parts->maxAddressText;
    if (numText.size() > size_t(kNumberChars)) numText.resize(kNumberChars);
    std::u16string number16(numText.begin(), numText.end()); // digits and hyphens only

    parts->prefixWord[AddressParts::kWordUnits - 1] = 0;
    parts->typeWord[AddressParts::kWordUnits - 1] = 0;
    parts->suffixWord[AddressParts::kWordUnits - 1] = 0;
    parts->streetName[AddressParts::kStreetUnits - 1] = 0;
    std::u16string text;
    if (!numberAfterStreet) text = number16 + u" ";
    if (!Empty(parts->prefixWord)) {
        AppendWord(text, parts->prefixWord, false);
        if (!parts->prefixFlag) text += u' ';
    }
    const bool hasType = !Empty(parts->typeWord);
    if (parts->typeFirst && hasType) {
        AppendWord(text, parts->typeWord, false);
        if (!parts->typeFlag) text += u' ';
    }
    AppendWord(text, parts->streetName, false);
    if (hasType && !parts->typeFirst) {
        if (!parts->typeFlag) text += u' ';
        AppendWord(text, parts->typeWord, parts->typeFlag != 0);
    }
    if (!Empty(parts->suffixWord)) {
        const bool attached = parts->suffixFlag && !hasType;
        if (!attached) text += u' ';
        AppendWord(text, parts->suffixWord, attached);
    }
    if (numberAfterStreet) text += u" " + number16;
    if (text.size() > size_t(kLineChars)) text.resize(kLineChars);
    CopyField(line, StopRecord::kAddressUnits, text.c_str(), kAddressChars);
}

int32_t Geo_GeocodeAddress(int32_t index, const char16_t* postcode, const char16_t* city, const char16_t* state,
                           const char16_t* county, const char16_t* addressLine, int32_t /*unused*/,
                           int32_t* confidence, uint32_t* flagsOut, uint32_t* extraOut, uint8_t rankMode) {
    GeoContext* context = Geo_GetContext(index);
    if (context == nullptr) return 0;
    GeoContext& g = *context;
    const bool useCityLink = g.UseCityLinkSetting();
    g.rankMode = rankMode;
    // A new search: the result lists of an earlier one no longer answer.
    g.placeOnly = 0;
    g.searchMode &= ~GeoMode::kStreetsRanked;
    uint32_t flags = kUnsetFlags;
    uint32_t extra = 0;
    int32_t found = 0;
    bool single = false;
    int32_t placeCount = 0, postcodeCount = 0;
    StopRecord place;
    ResetStopRecord(&place);
    std::vector<StopRecord> otherPlaces;
    auto parseFlags = [&g] { return g.parser.flags | g.searchFlags | g.statusFlags; };
    if (postcode && std::char_traits<char16_t>::length(postcode) > kMaxPostcodeUnits) {
        if (confidence) *confidence = 0;
        if (flagsOut) *flagsOut = GeoFlags::kPostcodeNotFound;
        if (extraOut) *extraOut = 0;
        return 0;
    }

    // Outside North America an address often comes without a state: its city is still searched.
    const bool northAmerica = g.countryCode.GetLength() == 2 && g.countryCode.GetBuffer()[0] == u'N' &&
                              g.countryCode.GetBuffer()[1] == u'A';
    if (!Empty(state) || (!northAmerica && !Empty(city))) {
        placeCount = g.FindPlace(postcode, city, state ? state : u"", county);
        if (placeCount > 0) {
            if (g.IsUnique()) {
                g.GetResult(0, &place);
                found = 1;
                if (!Empty(city) && StartsWithFolded(place.City, city) &&
                    (postcode == nullptr || SameFolded(postcode, place.Zip)))
                    g.cityExact = 1;
            } else {
                flags = GeoFlags::kPlaceAmbiguous;
                if (placeCount == 1 && parseFlags() == 0) {
                    g.GetResult(0, &place);
                    found = 1;
                    single = true;
                } else {
                    placeCount = 0;
                }
            }
            flags |= parseFlags();
        } else {
            // Nothing found says why (a city of no such name): a failure is never reported as none.
            flags |= parseFlags();
        }
    }
    const bool postcodeSearch = (found == 0 && !Empty(postcode)) || single;
    if (postcodeSearch) {
        postcodeCount = g.FindPostcode(postcode, state);
        if (postcodeCount > 0) {
            if (g.IsUnique()) {
                g.GetResult(0, &place);
                found = 1;
            } else if (postcodeCount == 1 && !single) {
                g.GetResult(0, &place);
                found = 1;
                flags |= GeoFlags::kPlaceAmbiguous;
            } else if (postcodeCount == 1) {
                postcodeCount = 0; // the city found stays the place
                flags |= GeoFlags::kPlaceAmbiguous;
            } else {
                flags |= GeoFlags::kPlaceAmbiguous;
                // A postcode of several places and no city that tells them apart: the street is
                // looked for in all of them.
                if (!single) {
                    for (int32_t i = 0; i < postcodeCount; ++i) {
                        StopRecord other;
                        ResetStopRecord(&other);
                        g.GetResult(i, &other);
                        if (i == 0)
                            place = other;
                        else
                            otherPlaces.push_back(other);
                    }
                    found = 1;
                }
            }
        }
        flags |= parseFlags();
    }
    if (!postcodeSearch && city == nullptr && postcode == nullptr) flags |= GeoFlags::kNoPlaceText;
    const int32_t base = Geo_ConfidenceBase(flags);

    int32_t result = found;
    if (placeCount > 0 || postcodeCount > 0) {
        if (!Empty(addressLine)) {
            char16_t countyText[StopRecord::kCountyUnits] = {};
            CopyField(countyText, StopRecord::kCountyUnits, g.cityExact && useCityLink ? place.County : county,
                      kCityChars);
            const int32_t count =
                g.FindAddress(addressLine, place.City, place.State, countyText, place.Zip, place.Size,
                              place.Grid[0], place.Type, place.Latitude, place.Longitude, &otherPlaces);
            flags |= g.gatherFlags;
            extra = g.parser.streetFlags | uint32_t(g.rankResultFlags);
            if (count > 0) {
                if (const MatchRecord* best = g.ranker.ResultMatch(0)) {
                    if (confidence) *confidence = base + int32_t(best->trust) - 100;
                    extra = uint32_t(best->flags);
                }
            }
            result = count;
        } else {
            g.placeOnly = 1;
            if (confidence) *confidence = base;
            extra = 0;
        }
    } else {
        if (confidence) *confidence = 0;
        extra = 0;
    }
    if (flagsOut) *flagsOut = flags;
    if (extraOut) *extraOut = extra;
    return result;
}

int32_t Geo_GetResultAt(int32_t index, int32_t i, StopRecord* stop, bool clampNumber) {
    GeoContext* context = Geo_GetContext(index);
    if (context == nullptr || stop == nullptr) return 0;
    GeoContext& g = *context;
    if (g.placeOnly) {
        g.GetResult(i, stop);
        Link_GetNearestGridAndLink(*stop, NearestLink::kLevel0, GeoPlace::kSnapMode, false, 0, false,
                                   g.Sources().links);
        return 0;
    }
    if (g.ranker.ResultMatch(i) == nullptr) return 0;
    AddressParts parts;
    int32_t pointFlag = 1;
    const int32_t trust = g.ranker.GetResult(i, &parts, &pointFlag, stop);
    bool numberAfterStreet = false;
    if (const region::RegionTables* tables = TablesOf(g)) {
        char country[kCountryChars + 1] = {};
        WideToNarrow(g.countryCode.GetBuffer(), -1, country, sizeof country);
        const int32_t j = tables->FindJurisdiction(country, stop->State, region::kFormAutomatic, region::kSpaceCountry);
        if (j > 0) numberAfterStreet = tables->IsNumberAfterStreet(j) != 0;
    }
    GeoContext::ComposeAddressLine(&parts, stop->Address, pointFlag, clampNumber, numberAfterStreet);
    return trust;
}

int32_t Geo_GetBestResultSnapped(int32_t index, StopRecord* stop) {
    GeoContext* context = Geo_GetContext(index);
    if (context == nullptr || stop == nullptr) return 0;
    GeoContext& g = *context;
    if (g.searchMode & GeoMode::kStreetsRanked) {
        Geo_GetResultAt(index, 0, stop, true);
        return 0;
    }
    g.GetResult(0, stop);
    // From the layer the context starts at upwards, until a layer has a road near the place.
    const uint32_t* layer = std::find(std::begin(kSnapLayers), std::end(kSnapLayers), uint32_t(g.snapLayer));
    if (layer == std::end(kSnapLayers)) layer = std::begin(kSnapLayers);
    int r = 0;
    for (; layer != std::end(kSnapLayers); ++layer) {
        r = Link_GetNearestGridAndLink(*stop, *layer, GeoPlace::kSnapMode, false, 0, false, g.Sources().links);
        if (r > 0) break;
    }
    return r;
}

int32_t Geo_GeocodeStop(StopRecord* stop, int32_t* countOut, uint32_t* flagsOut, uint32_t* extraOut,
                        const GeoPlaceSources& sources) {
    if (stop == nullptr) return -1;
    stop->Region[0] = 0;
    GeoContextList* list = Geo_GetContextList();
    const int32_t index = list ? list->Create(sources) : GeoContextList::kNoContext;
    char16_t name[StopRecord::kNameUnits];
    CopyField(name, StopRecord::kNameUnits, stop->Name, kNameChars);
    StopRecord best;
    ResetStopRecord(&best);

    int32_t confidence = 0;
    const int32_t count = Geo_GeocodeAddress(index, stop->Zip, stop->City, stop->State, stop->County, stop->Address,
                                             0, &confidence, flagsOut, extraOut, 0);
    if (countOut) *countOut = count;
    const bool hasPosition = stop->Longitude != 0 || stop->Latitude != 0;
    bool accepted = false;
    if (count >= 1) {
        Geo_GetBestResultSnapped(index, &best);
        accepted = confidence >= GeoConfidence::kAccepted;
        if (accepted && hasPosition &&
            GeoDistance(best.Longitude, best.Latitude, stop->Longitude, stop->Latitude, kGeoUnitMiles) >
                GeoConfidence::kStopReachMiles)
            accepted = false;
        if (accepted) StopRecord_Copy(stop, &best);
    }
    if (!accepted && hasPosition) {
        StopRecord own = *stop;
        if (Empty(stop->Address)) accepted = Geo_SnapStopAndNameStreet(stop->Longitude, stop->Latitude, &own, sources) > 0;
        if (!accepted)
            accepted = Link_GetNearestGridAndLink(own, NearestLink::kLevel0, GeoPlace::kSnapMode, true, 0, false,
                                                  sources.links) > 0;
        if (accepted) {
            int32_t x = 0, y = 0;
            const bool placed =
                Geo_LinkPositionToLatLong(own.Grid[0], own.Link[0], own.Percent[0], &x, &y, sources) == 1;
            if (!placed ||
                GeoDistance(own.Longitude, own.Latitude, x, y, kGeoUnitMiles) > GeoConfidence::kRoadReachMiles)
                accepted = false;
        }
        if (accepted) StopRecord_Copy(stop, &own);
    }
    // A stop with coordinates of its own keeps them (and its attachment) when nothing confirmed them;
    // only a stop without any takes the rejected result.
    if (!accepted && count >= 1 && !hasPosition) {
        StopRecord_Copy(stop, &best);
        accepted = stop->Type == GeoMode::kPostcodePoint;
    }
    CopyField(stop->Name, StopRecord::kNameUnits, name, kNameChars);
    if (!accepted && confidence > 0 && confidence < GeoConfidence::kAccepted) {
        char word[kWordChars + 1] = {};
        TranslateToAnsi(GeoConfidence::kWordKey, word, kWordChars, 0);
        char16_t word16[kWordChars + 1] = {};
        NarrowToWide(word, -1, word16, kWordChars + 1);
        // "*<confidence>% <word>* <name>"
        std::u16string marked = u"*";
        const std::string figure = std::to_string(confidence);
        marked += std::u16string(figure.begin(), figure.end());
        marked += u"% ";
        marked += word16;
        marked += u"* ";
        marked += name;
        CopyField(stop->Name, StopRecord::kNameUnits, marked.c_str(), kNameChars);
    }
    if (list) list->Delete(index);
    return accepted ? 0 : -1;
}
