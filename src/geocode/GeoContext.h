// One geocoding search, known to callers only by its index in the registry (GeoContextList.h): the
// texts the caller typed, the candidate lists of the city and postcode search, the options read from
// the section "Geocoding" and the results waiting to be fetched.
//
// The search step (CitySearch.cpp) looks a postcode up in the postcode index of its kind (cities.zst,
// canposts.dat, splcs.dat, postcode.dat), giving ready StopRecords, or a city name in the sorted name
// index (cities.nst) with its variants, phonetic tiers, pruning and merging, giving city candidates
// that become StopRecords only when fetched (GeoContext.cpp).
//
// A context has no lock: each caller creates its own, uses it on its own thread and deletes it. It holds
// its own record views of the city files (each caches one record); the data streams beneath them are
// shared objects of the Data module. Every text a caller passes is cut to the capacities of the fields
// it lands in; nothing is read from a file beyond the bytes really read.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "data/CityFiles.h"
#include "data/RecordFile.h"
#include "dqorutil/CDynArray.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/OwnedPtrArray.h"
#include "dqorutil/StopRecord.h"
#include "geocode/MatchContainers.h"
#include "geocode/MatchRanker.h"
#include "geocode/SearchAreas.h"
#include "geocode/WordPairs.h"
#include "geocode/address/AddressParser.h"
#include "geocode/address/PlaceText.h"

class SynonymTables;
class WordSynonyms;
struct AddressParts;

namespace GeoFlags {
// statusFlags
constexpr uint32_t kNoPlaceGiven = 0x1;     // FindPlace had neither a postcode nor a city
constexpr uint32_t kStateWithoutCity = 0x2; // a state was recognised without a city
// searchFlags
constexpr uint32_t kPostcodeNotFound = 0x10;
constexpr uint32_t kNoCity = 0x20;
constexpr uint32_t kNoStateMatch = 0x40;
constexpr uint32_t kPostcodeNotOfCity = 0x80;
constexpr uint32_t kSnapNoLink = 0x400;
constexpr uint32_t kOnlyClass800 = 0x800;
// gatherFlags
constexpr uint32_t kNoPostcodeCollected = 0x200; // and no city-link search either
constexpr uint32_t kNoGridCollected = 0x400;
// The flags of a full-address search besides the parser's, status, search and gather bits.
constexpr uint32_t kNoPlaceText = 0x1;
constexpr uint32_t kPlaceAmbiguous = 0x100;
} // namespace GeoFlags

// searchMode
namespace GeoMode {
constexpr int32_t kCity = 1;
constexpr int32_t kPostcode = 2;
constexpr int32_t kCoordinate = 6;
constexpr int32_t kPostcodePoint = 8;
// ORed in once the street ranking of a full-address search found matches.
constexpr int32_t kStreetsRanked = 4;
} // namespace GeoMode

// The option bit of a full-address search whose place came from a postcode.
constexpr uint32_t kOptionPostcodePlace = 0x20;

// Place classes of a city candidate.
namespace GeoPlaceClass {
constexpr int32_t kCity = 1;        // stored 100
constexpr int32_t kPostcodeCity = 2; // stored 700
constexpr int32_t kCoordinate = 6;
constexpr int32_t kUnnamed = 10;    // stored 800
int32_t FromStored(uint16_t stored);
} // namespace GeoPlaceClass

class GeoContext {
public:
    static constexpr uint32_t kSoundexBytes = 5;
    // Tiers of the city search hold at most this many candidates (active sort).
    static constexpr uint32_t kTierLimit = 1000;
    // Pruning keeps this many cities; it starts when the last look-up left more than this.
    static constexpr uint32_t kKeepCities = 250;
    static constexpr int32_t kMaxPostcodePoints = 50;
    // Bytes of a name read from the index, of the query and of a variant.
    static constexpr int32_t kCandidateNameBytes = 127;
    static constexpr int32_t kQueryBytes = 139;
    static constexpr int32_t kVariantBytes = 255;
    static constexpr int32_t kCountryCodeChars = 15;
    static constexpr int32_t kMaxReplacements = 100;
    static constexpr int32_t kDefaultLookupLen = 3;

    // The sources: the city files through the registry, the grids and region tables through the link
    // sources (null members: the modules').
    explicit GeoContext(const GeoPlaceSources& sources = {});
    ~GeoContext();
    GeoContext(const GeoContext&) = delete;
    GeoContext& operator=(const GeoContext&) = delete;

    // Entry points (GeoContext.cpp): counts of results (cities plus postcode results), 0 for none.
    int32_t SearchText(const char16_t* text);
    int32_t AddCoordinate(int32_t x, int32_t y);
    int32_t FindPostcode(const char16_t* postcode, const char16_t* state);
    int32_t FindPlace(const char16_t* postcode, const char16_t* city, const char16_t* state,
                      const char16_t* county);
    uint8_t IsUnique() const;
    void CopyCityResult(int32_t i, StopRecord* stop);
    void CopyPostcodeResult(int32_t i, StopRecord* stop);
    void FillRegionAndState(StopRecord* stop);
    // Result i (city or postcode by the search kind) with Region and State, into the stop as it is.
    void GetResult(int32_t i, StopRecord* stop);

    // The full-address search (AddressGeocoding.cpp): the street line ranked over the search area of
    // the place given (and of the other places, a postcode's several); the number of ranked matches.
    int32_t FindAddress(const char16_t* addressLine, const char16_t* city, const char16_t* state,
                        const char16_t* county, const char16_t* postcode, int8_t size, int32_t grid,
                        uint16_t type, int32_t latitude, int32_t longitude,
                        const std::vector<StopRecord>* otherPlaces = nullptr);
    // placeResults then holds a copy of the stop alone.
    void SetPlaceResult(const StopRecord& stop);
    // The grids (and postcodes or admin areas) the street line is looked for in; the number of grids.
    int32_t CollectStreetAreas();
    // 1 when the collected postcodes hold exactly this text.
    int HasPostcode(const char* text) const;
    // The address line of a result's parts into line (StopRecord::kAddressUnits units, terminated).
    // With clampNumber a number outside the link's range becomes the nearer end (and the parts'
    // position that end).
    static void ComposeAddressLine(AddressParts* parts, char16_t* line, int32_t pointFlag, bool clampNumber,
                                   bool numberAfterStreet);

    // The search step (CitySearch.cpp).
    void InitSearchState();
    void ResetSearch();
    void SetSearchTexts(const CWideString& postcode, const CWideString& city, const CWideString& state,
                        const CWideString& county);
    void SetCountry(const CWideString& code) { country = code; }
    int RunSearchStep();
    void ScanPostcodeIndex(RecordFile<16>& view, const char* text, int32_t length);
    void AddPostcodeAreaCentre(const CWideString& postcode);
    void SearchCity();
    void SetLookupName(const CWideString& name);
    int32_t LookupCityName();
    int MakeCityCandidate(CityCandidate* out, const uint8_t* cityRecord, const char* name, int32_t x, int32_t y,
                          int32_t sizeClass, int32_t placeClass);
    void AddCityCandidate(const CityCandidate& candidate);
    int32_t FilterCitiesByPostcode(const CWideString& postcode);
    int32_t AddHyphenVariants(const CWideString& name);
    int32_t AddAirportVariants(const CWideString& name);
    void PruneCities();
    void MergeDuplicateCities();

    // The keys of the name being looked up (PhoneticKeys.h): SoundexKey and ConsonantSkeleton of it.
    void SetLookupKeys(const CWideString& name);
    // 1 to 7: how alike the name sounds and looks to the name of the keys (1 alike, 7 another first
    // letter).
    int32_t FuzzyDistance(const CWideString& name) const;

    uint32_t ResultCount() const { return cities.Count() + postcodeResults.Count(); }

    // Search state.
    uint32_t statusFlags = 0;
    uint32_t searchFlags = 0;
    int16_t searchKind = 0;
    CWideString country;
    CWideString cityName;
    CWideString cityGiven;
    CWideString stateText;
    CWideString countyText;
    CWideString postcodeText;
    int32_t bestDistance = INT32_MAX;
    int32_t secondDistance = INT32_MAX;
    uint8_t exact = 0;
    int32_t exactClass = 0;
    uint8_t exactTie = 0;
    uint8_t sawClass800 = 0;
    char soundexKey[kSoundexBytes] = {};
    CWideString skeletonKey;
    OwnedPtrArray<StopRecord> postcodeResults{10};
    OwnedPtrArray<CWideString> nameVariants{10};
    OwnedPtrArray<CityCandidate> cities{20};
    OwnedPtrArray<CityCandidate> secondCities{20};
    uint32_t lookupLength = 0;
    uint8_t splcMode = 0;
    int32_t rangeStart = 0;
    int32_t rangeEnd = 0;
    RecordFile<16> postcodeFile;
    RecordFile<16> splcFile;
    RecordFile<16> canadaPostcodeFile;
    CityFileSet cityIndex;
    CityFiles cityFiles;
    CountyFiles countyFiles;
    OwnedPtrArray<StopRecord> postcodePoints{8};
    GeoContext* owner = this;
    WordPairTable wordPairs;

    // Ranking block.
    uint32_t* rankOptions = &options;
    GeoContext* rankContext = this;
    MatchRanker ranker{this, &options};
    int32_t rankResultFlags = 0;

    // Options and inputs.
    uint32_t options = 0;
    OwnedPtrArray<StopRecord> placeResults{10};
    int32_t placeLatitude = 0;
    int32_t placeLongitude = 0;
    CWideString countryCode;
    CWideString postcodeIn;
    CWideString cityIn;
    CWideString stateIn;
    CWideString countyIn;
    uint8_t placeOnly = 0;
    CDynArray<int32_t> areaIds{8};
    int32_t searchMode = 0;
    uint8_t useActiveSort = 1;
    int32_t lookupLen = kDefaultLookupLen;
    int32_t snapLayer = 0;
    WordSynonyms* synonyms = nullptr;
    // The street words of the sources' word lists (null: the module's tables); before the parser,
    // which reads them.
    std::unique_ptr<SynonymTables> streetWords;
    AddressParser parser;
    CDynArray<PostcodeText> postcodes{8};
    CDynArray<uint32_t> grids{8};
    uint32_t gatherFlags = 0;
    uint8_t cityExact = 0;
    uint8_t rankMode = 0;

    // The geocoder's settings (Geocoding\UseCityLink, with the city-area file there; UseFullStreetNames;
    // SDKFindCrossStreets), looked up again only when the settings store's change stamp moved (a lookup
    // by text at each use was a good part of a search).
    bool UseCityLinkSetting() const;
    bool FullStreetNamesSetting() const;
    bool FindCrossStreetsSetting() const;

    const GeoPlaceSources& Sources() const { return m_sources; }

private:
    // The state text of a city record's jurisdiction codes, as the search compares it.
    void CityStateText(const uint8_t* cityRecord, char* out, int32_t size);
    int32_t GridAt(int32_t x, int32_t y);

    GeoPlaceSources m_sources;
    struct CachedSettings {
        bool valid = false;
        uint64_t stamp = 0; // the store's, taken before the values were looked up
        bool cityLink = false;
        bool fullStreetNames = false;
        bool findCrossStreets = false;
    };
    const CachedSettings& Settings() const;
    mutable CachedSettings m_settings;
};

// Entry points by context index (Geo_GetContext, GeoModule.h).
int32_t Geo_FindCity(int32_t index, const char16_t* city, const char16_t* state);
// Resets the stop, then the first result (city or postcode by the search kind) with Region and State.
void Geo_GetResult(int32_t index, StopRecord* stop);
