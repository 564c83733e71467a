// The context record, its construction, the place-search entry points and the copying of results into
// StopRecords.
#include "geocode/GeoContext.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "config/ConfigStore.h"
#include "dqorutil/EncodingConversion.h"
#include "geocode/GeoModule.h"
#include "geocode/NameIndexReaders.h"
#include "geocode/address/StopSnap.h"
#include "geocode/address/SynonymTables.h"
#include "geocode/address/WordSynonyms.h"
#include "grid/GridIndex.h"
#include "link/LinkAddress.h"
#include "link/NearestLink.h"
#include "region/RegionCodes.h"
#include "region/RegionModule.h"
#include "region/RegionTables.h"

namespace {

constexpr double kDegreesPerMicro = 1e-6;
constexpr int32_t kRegionChars = 2;

// Tables handed in with the sources win over the region module's, so a context built on its own
// data never mixes the two.
const region::RegionTables* TablesOf(const GeoPlaceSources& sources) {
    return sources.links.tables ? sources.links.tables : GetRegionTables();
}

// The text, or the empty text for null.
CWideString Text(const char16_t* text) {
    CWideString s;
    s.Assign(text ? text : u"");
    return s;
}

// At most units - 1 units of the text into a StopRecord field of units units, terminated.
void CopyField(char16_t* field, int32_t units, const CWideString& text, int32_t maxChars) {
    const int32_t n = std::min<int32_t>({int32_t(text.GetLength()), maxChars, units - 1});
    if (n > 0) std::memcpy(field, text.GetBuffer(), size_t(n) * sizeof(char16_t));
    field[std::max(n, 0)] = 0;
}

} // namespace

// Only three stored values are translated (100 to 1, 700 to 2, 800 to 10); another value, say 300,
// passes through unchanged.
int32_t GeoPlaceClass::FromStored(uint16_t stored) {
    switch (stored) {
    case 100:
        return kCity;
    case 700:
        return kPostcodeCity;
    case 800:
        return kUnnamed;
    default:
        return stored;
    }
}

// Members are built in the order the class declares them, not the order written here. The street
// words and options therefore exist before the parser that takes their addresses, and m_sources
// comes last, which is why the initializers read the parameter instead.
GeoContext::GeoContext(const GeoPlaceSources& sources)
    : postcodeFile(GeoFiles::kCityPostcodes, sources.registry), splcFile(GeoFiles::kSplcs, sources.registry),
      canadaPostcodeFile(GeoFiles::kCanadaPosts, sources.registry), cityIndex(sources.registry),
      cityFiles(sources.registry, sources.language), countyFiles(sources.registry),
      streetWords(sources.names.lists ? std::make_unique<SynonymTables>(sources.names.lists) : nullptr),
      parser(&options, streetWords.get(), sources.links.tables), m_sources(sources) {
    InitSearchState();
    rankResultFlags = 0;
    options = 0;

    // NA stays in force when there are no region tables or they report an empty code.
    countryCode.Assign(u"NA");
    if (const region::RegionTables* tables = TablesOf(m_sources)) {
        char code[kCountryCodeChars + 1] = {};
        tables->GetCurrentRegionCode(code, kCountryCodeChars);
        // The last byte is forced to zero so that a code filling all 15 characters still ends.
        code[kCountryCodeChars] = 0;
        if (code[0] != 0) countryCode.AssignNarrow(code);
    }
    parser.SetRegion(countryCode.GetNarrowText());

    WordSynonyms* table = GeoModule::Instance().GetWordSynonyms();
    // An unloaded or empty table becomes null, so one pointer test tells later code whether there
    // are synonyms.
    synonyms = table != nullptr && table->Loaded() && table->RowCount() > 0 ? table : nullptr;
    ConfigStore* store = GetConfigStore();
    // These assignments override the header's initial values: without a settings store the look-up
    // length is 0, not 3, and active sort is off, not on.
    lookupLen = store ? store->GetInt(GeoModule::kSection, "LookupLen") : 0;
    useActiveSort = store ? uint8_t(store->GetInt(GeoModule::kSection, "UseActiveSort") != 0) : 0;
    snapLayer = searchMode = 0;
    placeOnly = 0;
    gatherFlags = 0;
    cityExact = rankMode = 0;
}

// The members release what they own in the reverse order of their declaration.
GeoContext::~GeoContext() = default;

int32_t GeoContext::SearchText(const char16_t* text) {
    cityExact = 0;
    CWideString line = Text(text);
    const int16_t kind = parser.Parse(line);
    statusFlags = parser.flags;
    // Any parser flag ends the search, even if a kind was recognised; the caller finds the reason
    // in statusFlags.
    if (statusFlags != 0) return 0;
    if (kind == AddressParser::kCoordinate) {
        const int32_t r = AddCoordinate(parser.coordinateA, parser.coordinateB);
        // Set after the call because AddCoordinate itself puts kCity into searchMode.
        if (r > 0) searchMode = GeoMode::kCoordinate;
        if (r == NearestLink::kNoLink) searchFlags = GeoFlags::kSnapNoLink;
        return r;
    }
    if (kind < 0) return 0;
    searchMode = kind == AddressParser::kPlace          ? GeoMode::kCity
                 : kind == AddressParser::kFullPostcode ? GeoMode::kPostcodePoint
                                                        : GeoMode::kPostcode;
    // Keeps the raw flag bit, not 0 or 1; CopyCityResult only tests it for non-zero.
    splcMode = parser.parseFlags & AddressParser::kSplcGiven;
    searchKind = kind;
    // Country and texts are the input of the search step and must be in place before it runs. Its
    // return value is not needed here, since the count comes from the result lists.
    SetCountry(countryCode);
    SetSearchTexts(parser.postcode, parser.place, parser.state, parser.extra);
    RunSearchStep();
    return int32_t(ResultCount());
}

// Takes longitude as x and latitude as y, in millionths of a degree, and turns the snapped road
// position into a single city candidate. A snap result of 0 or less is handed back before any
// search state changes, so earlier results survive a failure.
int32_t GeoContext::AddCoordinate(int32_t x, int32_t y) {
    StopRecord s;
    ResetStopRecord(&s);
    s.Type = GeoPlaceClass::kCoordinate;
    const int r = Geo_SnapStopToRoad(x, y, 0, &s, m_sources);
    if (r <= 0) return r;
    CityCandidate c;
    c.x = s.Longitude;
    c.y = s.Latitude;
    c.placeClass = GeoPlaceClass::kCoordinate;
    c.sizeClass = s.Size;
    // Keeps the low three bits: a size of 13 gives 5.
    c.sizeClassLow = int8_t(s.Size & 7);
    c.grid = s.Grid[0];
    c.name.Assign(s.City);
    c.state.Assign(s.State);
    c.county.Assign(s.County);
    c.postcode.Assign(s.Zip);
    c.exactName = 1;
    searchMode = GeoMode::kCity;
    cityExact = 0;
    // The reset must precede AppendCopy, or the new candidate would not be sure to stand alone at
    // index 0.
    ResetSearch();
    splcMode = 0;
    // Kind 0 makes GetResult read from the city list, where this candidate is.
    searchKind = 0;
    cities.AppendCopy(&c);
    // Together with exactName this lets IsUnique answer 1 whichever of its two branches is taken.
    exact = 1;
    return 1;
}

int32_t GeoContext::FindPostcode(const char16_t* postcode, const char16_t* state) {
    cityExact = 0;
    parser.Reset();
    CWideString code = Text(postcode);
    const int16_t kind = parser.ClassifyPostcode(code);
    if (kind < AddressParser::kUsZip) return 0;
    postcodeIn = code;
    // City and county are emptied so that texts left by an earlier FindPlace do not narrow this
    // search.
    cityIn.Assign(u"");
    countyIn.Assign(u"");
    stateIn = Text(state);
    searchMode = kind == AddressParser::kFullPostcode ? GeoMode::kPostcodePoint : GeoMode::kPostcode;
    splcMode = 0;
    searchKind = kind;
    SetCountry(countryCode);
    SetSearchTexts(postcodeIn, cityIn, stateIn.Trimmed(), countyIn);
    // A step that reports 0 counts as no result, whatever the lists hold.
    if (!RunSearchStep()) return 0;
    return int32_t(ResultCount());
}

int32_t GeoContext::FindPlace(const char16_t* postcode, const char16_t* city, const char16_t* state,
                              const char16_t* county) {
    cityExact = 0;
    ResetSearch();
    if (postcode == nullptr && city == nullptr) {
        // Raised after ResetSearch so that the reset cannot wipe it. Only two null pointers lead
        // here; empty strings go on to the classification below.
        statusFlags |= GeoFlags::kNoPlaceGiven;
        return 0;
    }
    // The parser's flags are merged into statusFlags further down, so it starts afresh for each
    // call.
    parser.Reset();
    stateIn = Text(state).Trimmed();
    int stateKind = 0;
    if (!stateIn.IsEmpty()) stateKind = parser.IsKnownState(stateIn);
    postcodeIn = Text(postcode);
    const bool hasCity = city != nullptr && city[0] != 0;
    int16_t kind = 0;
    if (!postcodeIn.IsEmpty())
        kind = parser.ClassifyPostcode(postcodeIn);
    else
        kind = hasCity ? AddressParser::kPlace : AddressParser::kNothing;
    if (kind < 0) {
        if (stateKind != 0 && !hasCity) statusFlags |= GeoFlags::kStateWithoutCity;
        statusFlags |= parser.flags;
        return 0;
    }
    cityIn = Text(city);
    countyIn = Text(county);
    // A city name outranks any postcode except a full one: a ZIP with a city is searched by name,
    // with the ZIP still passed along, while a full postcode stays a postcode search even when a
    // city is given.
    if (kind != AddressParser::kFullPostcode && !cityIn.IsEmpty()) kind = AddressParser::kPlace;
    if (kind == AddressParser::kPlace)
        searchMode = GeoMode::kCity;
    else if (kind == AddressParser::kFullPostcode)
        searchMode = GeoMode::kPostcodePoint;
    else if (kind > AddressParser::kPlace)
        searchMode = GeoMode::kPostcode;
    splcMode = 0;
    searchKind = kind;
    SetCountry(countryCode);
    SetSearchTexts(postcodeIn, cityIn.Trimmed(), stateIn, countyIn.Trimmed());
    const int ran = RunSearchStep();
    statusFlags |= parser.flags;
    return ran ? int32_t(ResultCount()) : 0;
}

// Postcode searches answer from the search-wide exact flag, other searches from the first
// candidate alone; an empty city list gives 0.
uint8_t GeoContext::IsUnique() const {
    if (searchKind >= AddressParser::kUsZip) return exact;
    if (cities.Count() == 0) return 0;
    return cities.GetAt(0)->exactName;
}

int32_t GeoContext::GridAt(int32_t x, int32_t y) {
    GridIndexSet* set = Link_GridIndexes(m_sources.links);
    const GridIndex* level0 = set ? set->ForLevel(0) : nullptr;
    if (level0 == nullptr) return -1;
    const uint32_t id = level0->GridIdAtPoint(x, y);
    // The index's unsigned "no grid" value is mapped to -1, the value candidates and stops use for
    // an unknown grid.
    return id == GridIndex::kNoGrid ? -1 : int32_t(id);
}

void GeoContext::CopyCityResult(int32_t i, StopRecord* stop) {
    // The negative test comes before the cast, which would turn -1 into a huge unsigned index.
    if (stop == nullptr || i < 0 || uint32_t(i) >= cities.Count()) return;
    CityCandidate& c = *cities.GetAt(uint32_t(i));
    // The grid is looked up on first fetch and kept in the candidate, so later fetches skip the
    // work; if none is found, the next fetch tries again.
    if (c.grid == -1) c.grid = GridAt(c.x, c.y);
    if (c.placeClass == GeoPlaceClass::kCoordinate) {
        char text[64];
        // Latitude comes first and the letter carries the sign: y 41499320 and x -81694361 give
        // 41.499320N,81.694361W. The longest possible text has 25 characters, well within the
        // buffer.
        std::snprintf(text, sizeof text, "%0.6f%c,%0.6f%c", std::fabs(c.y * kDegreesPerMicro), c.y < 0 ? 'S' : 'N',
                      std::fabs(c.x * kDegreesPerMicro), c.x < 0 ? 'W' : 'E');
        NarrowToWide(text, -1, stop->City, StopRecord::kCityUnits);
    } else {
        CopyField(stop->City, StopRecord::kCityUnits, c.name, StopRecord::kCityUnits - 1);
    }
    CopyField(stop->State, StopRecord::kStateUnits, c.state, 3);
    CopyField(stop->Zip, StopRecord::kZipUnits, c.postcode, 11);
    CopyField(stop->County, StopRecord::kCountyUnits, c.county, 31);
    stop->Longitude = c.x;
    stop->Latitude = c.y;
    // In SPLC mode the type is 3 whatever the candidate's class.
    stop->Type = uint16_t(splcMode ? 3 : c.placeClass);
    stop->Size = int8_t(c.sizeClass);
    stop->Grid[0] = c.grid;
    // A link of -1 marks the stop as not yet snapped; FillRegionAndState tests for it.
    stop->Link[0] = -1;
    stop->Percent[0] = 0;
    stop->Glyph = 1;
}

void GeoContext::CopyPostcodeResult(int32_t i, StopRecord* stop) {
    if (stop == nullptr || i < 0 || uint32_t(i) >= postcodeResults.Count()) return;
    // The record assignment below overwrites the whole stop, so the caller's own name is saved
    // first and put back afterwards.
    char16_t name[StopRecord::kNameUnits];
    std::memcpy(name, stop->Name, sizeof name);
    name[StopRecord::kNameUnits - 1] = 0;
    *stop = *postcodeResults.GetAt(uint32_t(i));
    std::memcpy(stop->Name, name, sizeof name);
}

void GeoContext::FillRegionAndState(StopRecord* stop) {
    if (stop == nullptr) return;
    const char* region = countryCode.GetNarrowText();
    std::memset(stop->Region, 0, sizeof stop->Region);
    // At most two characters are copied into a zeroed field, which leaves the text terminated
    // although strncpy itself may not end it.
    std::strncpy(stop->Region, region ? region : "", std::min<size_t>(kRegionChars, sizeof stop->Region - 1));
    // Only types with bit 8 go on to have their state derived from the link. Class 10 has it;
    // classes 1, 2 and 6 and SPLC type 3 do not and keep the state already copied.
    if ((stop->Type & 0x8) == 0) return;
    if (stop->Link[0] == -1) Link_GetNearestGridAndLink(*stop, 0, GeoPlace::kSnapMode, true, 0, false, m_sources.links);
    // The region code of a link is the country byte of its Link Jurisdiction row: the grids keep no
    // table of their own for it, and that byte is what the link's region is made of.
    uint8_t row[4] = {};
    // If snapping found no link or the grid cannot be opened, the row stays zero and the state is
    // worked out from country byte 0.
    if (stop->Grid[0] != -1 && stop->Link[0] >= 0) {
        const GridRef grid = Link_OpenGrid(m_sources.links, uint32_t(stop->Grid[0]));
        if (grid.HasGrid()) Link_GetJurisdictionRecord(row, grid, stop->Link[0]);
    }
    const region::RegionTables* tables = TablesOf(m_sources);
    char code[kRegionChars + 1] = {};
    std::memcpy(code, stop->Region, kRegionChars);
    if (tables)
        tables->GetJurisdictionText(code, row[0], region::kSpaceCountry, region::kFormAutomatic, stop->State,
                                    StopRecord::kStateUnits);
    else
        stop->State[0] = 0;
}

int32_t Geo_FindCity(int32_t index, const char16_t* city, const char16_t* state) {
    GeoContext* context = Geo_GetContext(index);
    // Stops before the context is touched, so its previous results remain.
    if (context == nullptr || city == nullptr || city[0] == 0) return 0;
    return context->FindPlace(nullptr, city, state, nullptr);
}

void Geo_GetResult(int32_t index, StopRecord* stop) {
    if (stop == nullptr) return;
    // The reset comes before the context look-up, so an unknown index yields a blank stop, not
    // stale data.
    ResetStopRecord(stop);
    if (GeoContext* context = Geo_GetContext(index)) context->GetResult(0, stop);
}

void GeoContext::GetResult(int32_t i, StopRecord* stop) {
    if (searchKind == 0 || searchKind == 1)
        CopyCityResult(i, stop);
    else
        CopyPostcodeResult(i, stop);
    // Runs even when index i is out of range and nothing was copied, so the region is filled in
    // regardless.
    FillRegionAndState(stop);
}

// ---- the settings of a search ----

namespace {

bool SettingOn(ConfigStore* store, const char* key) {
    return store && store->GetInt(GeoModule::kSection, key) != 0;
}

} // namespace

// Refills the cache from a const method without a lock, which relies on one thread per context.
// The reference points to the member that the next call may overwrite.
const GeoContext::CachedSettings& GeoContext::Settings() const {
    ConfigStore* store = GetConfigStore();
    if (store == nullptr) {
        // The cleared copy is not valid, so the settings are read as soon as a store exists.
        m_settings = CachedSettings{};
        return m_settings;
    }
    const uint64_t stamp = store->ChangeStamp();
    // The valid flag is needed besides the stamp, because a fresh cache holds stamp 0, which a
    // store might also report.
    if (m_settings.valid && m_settings.stamp == stamp) return m_settings;
    // A change while the values are looked up moves the stamp past the one kept: they are looked up again.
    m_settings.cityLink = SettingOn(store, "UseCityLink");
    m_settings.fullStreetNames = SettingOn(store, "UseFullStreetNames");
    m_settings.findCrossStreets = SettingOn(store, "SDKFindCrossStreets");
    m_settings.stamp = stamp;
    m_settings.valid = true;
    return m_settings;
}

bool GeoContext::UseCityLinkSetting() const {
    // The registry is asked for the city-area file only when the setting is on.
    return Settings().cityLink && Geo_HasCityAreas(m_sources.registry);
}
bool GeoContext::FullStreetNamesSetting() const {
    return Settings().fullStreetNames;
}
bool GeoContext::FindCrossStreetsSetting() const {
    return Settings().findCrossStreets;
}
