// The program's description of the administrative geography of the installed map data: regions,
// countries, states and access rules, loaded once from region.dat, country.dat, jurisdiction.dat and
// accessrule.dat in the grid directory, and the look-ups every subsystem asks of them (the code of a
// name or abbreviation, the texts of a code, conversions between code spaces, per-country display
// conventions, truck defaults and access-rule values). The Region module owns the one object
// (GetRegionTables, RegionModule.h); the members are public because other subsystems read them.
//
// Locks and threads: the tables are filled before the object is published and are read without a lock
// from any thread afterwards. Only the state-name cache of FindJurisdiction has a lock of its own.
// SetCurrentRegion takes none: currentRegion is atomic, so a reader sees the old or the new number.
//
// Failures: a missing file leaves its table empty; a line that cannot be stored is skipped and logged;
// a missing record, a code outside its table, an empty text or an unknown form or code space gives 0
// (kNotFound where noted, kNoTruckLimit for truck defaults) and an empty, terminated output. Region
// files are rewritten through a temporary file renamed into place, so a failed write keeps the old
// file.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/CritSectionLock.h"
#include "dqorutil/OwnedPtrArray.h"
#include "region/RegionCodes.h"
#include "region/RegionRecords.h"

namespace region {

constexpr const char* kJurisdictionFile = "jurisdiction.dat";
constexpr const char* kCountryFile = "country.dat";
constexpr const char* kRegionFile = "region.dat";
constexpr const char* kAccessRuleFile = "accessrule.dat";

// Results of the writers and of SetCurrentRegion.
constexpr int32_t kWritten = 1;
constexpr int32_t kNotWritten = 0;

// Units of the look-up outputs with a fixed size.
constexpr int32_t kTextAndRegionUnits = 256;
constexpr int32_t kAbbrevForNameBytes = 3;

// What the load takes from the settings store, gathered in one place so that a test can state it.
struct RegionSettings {
    static constexpr size_t kDirectoryBytes = 259;
    static constexpr size_t kAbbrevTypeBytes = 32;

    // The grid directory with a trailing separator; empty when there is no settings store, and the
    // files are then looked for in the program directory (and never written).
    char gridDirectory[kDirectoryBytes] = {};
    int32_t abbrevForm = kFormShortCode;
    bool ignoreOcJurisdictions = false;
    // The region chosen when no region is present.
    int32_t otaDataRegion = 0;
    // False: region.dat is never written, the current region is chosen in memory only. The settings
    // store's autosave: a store that saves nothing (a tool that only reads the data set, the storage
    // with the data away) means nothing of the data set is written either.
    bool writeFiles = true;

    // From the settings store; the values named for a missing store when there is none.
    static RegionSettings FromConfigStore();
    // "ISO3" 3, "ISO2" 8, "EU" 5 (any letter case), any other text 4.
    static int32_t AbbrevFormFromText(const char* text);
};

class RegionTables {
public:
    static constexpr uint32_t kStatesGrowBy = 250;
    static constexpr uint32_t kCountriesGrowBy = 100;
    static constexpr uint32_t kRegionsGrowBy = 6;
    static constexpr uint32_t kAccessRulesGrowBy = 250;

    // A line that the load skipped (file name and line number in the text) goes to the log, or here
    // when a test installs a sink (null restores the log).
    using LogSink = void (*)(const char* text);
    static void SetLogSink(LogSink sink);

    // The one-entry cache of the state search: the last name searched in form 7, the result kind and
    // the resolved region it was asked for, and the answer (also 0).
    struct StateNameCache {
        CritSectionLock lock;
        CWideString name;
        int32_t kind = 0;
        int32_t region = 0;
        int32_t result = 0;
    };

    int32_t stateLineCount = 0;
    int32_t countryLineCount = 0;
    OwnedPtrArray<JurisdictionRecord> states{kStatesGrowBy};
    OwnedPtrArray<CountryRecord> countries{kCountriesGrowBy};
    OwnedPtrArray<RegionRecord> regions{kRegionsGrowBy};
    int32_t abbrevForm = kFormShortCode;
    int32_t accessRuleCount = 0;
    OwnedPtrArray<AccessRule> accessRules{kAccessRulesGrowBy};
    std::atomic<int32_t> currentRegion{kRegionNorthAmerica};
    bool ignoreOcJurisdictions = false;
    int32_t presentCountryCount = 0;
    int32_t presentRegionCount = 0;
    // The grids the last load's rebuild of the present flags read; 0 when it did not rebuild.
    int32_t rebuiltFromGrids = 0;
    mutable StateNameCache stateNameCache;

    // Empty tables, current region 4.
    RegionTables() = default;
    RegionTables(const RegionTables&) = delete;
    RegionTables& operator=(const RegionTables&) = delete;

    // The whole load: settings, the four files of the grid directory, the computed counts, the choice
    // of the current region (which may write region.dat), the cache reset. A load replaces whatever an
    // earlier one read: the object then holds what a new object's load would.
    void Load(const RegionSettings& settings);

    // The pieces of the load, for the map-set writer, the tools and the fuzz targets. The first two
    // take a whole file image; the line forms take one terminated line. Each answers whether a line
    // had its present flag set.
    bool AddCountryData(const char* data, size_t size);
    bool AddRegionData(const char* data, size_t size);
    void AddStateLine(const char* line);
    void AddAccessRuleLine(const char* line);
    // Each country's regionNumber, stateCount and firstState and each region's countryCount and
    // firstCountry, from the records as they stand.
    void ComputeMembers();

    // The grid directory of the load ("" when unknown).
    const char* GridDirectory() const { return m_gridDirectory; }

    // The jurisdiction lists other subsystems key their tables by row: the countries (kind
    // kSpaceCountry) and the states (kind kSpaceState) that have a record, in code order, as
    // ComputeMembers last made them. Any other kind has no rows.
    int32_t JurisdictionCount(int32_t kind) const;
    // The row of a code in the list of the kind, -1 when absent.
    int32_t GetJurisdictionIndex(int32_t code, int32_t kind) const;
    // The code at a row of the list of the kind, -1 when there is no such row.
    int32_t JurisdictionCodeAt(int32_t row, int32_t kind) const;
    // The text of the jurisdiction at a row of the list of the kind, in a text form
    // (GetJurisdictionText without a region code); 0 and an empty text when there is no such row.
    int32_t GetJurisdictionTextAt(int32_t row, int32_t kind, int32_t form, char16_t* out, int32_t size) const;

    // The region that becomes current at load time (see docs/region.md); may write region.dat.
    int32_t SelectCurrentRegion();
    // Makes the region current and writes region.dat: kWritten, or kNotWritten when there is no such
    // region (currentRegion holds the number even so), when the load's settings forbid writing (the
    // flag moves in memory only) or the file could not be written. The current number itself answers
    // kWritten at once.
    int32_t SetCurrentRegion(int32_t number);
    // The data region a driver chose: 1 when it is current already or became current, 0 when it has no
    // record, the grid directory is unknown, or the region data read again from that directory do not
    // keep it current (a single region with data is chosen over any other). The tables are read again
    // only when "LRGridDir" names another directory than the one they came from: readers on other
    // threads never see records freed under them for a change of the current flag alone.
    int32_t SetDataRegion(int32_t number);
    // which 7: the states of country number (never countries of code 0 or less); which 2: the
    // countries whose regionCode equals text. *first gets the first one's code. A null text gives 0.
    int32_t CountMembers(const char16_t* text, int32_t number, int32_t which, int32_t* first) const;
    // Write region.dat / country.dat into the directory (with its trailing separator), one line per
    // record in index order, and recount presentRegionCount / presentCountryCount.
    int32_t WriteRegionFile(const char* directory);
    int32_t WriteCountryFile(const char* directory);

    // The present flags derived from the installed roads (RegionRebuild.cpp), which the load runs when
    // either file has no present line: the road grids of index level 2 mark their countries and
    // regions, a few small countries are probed at one point, and both files are written back (unless
    // the load may not write or knows no grid directory). No grid index or no grid: nothing changes.
    void RebuildFromMapData();
    // Clears every present and current flag, then sets them from the grids' Link Jurisdiction
    // records and the probes.
    void MarkPresentFromGrids(const uint32_t* ids, uint32_t count);
    // Marks the country present when it exists, is not present yet and HasRoadDataAt answers 1.
    void ProbeCountry(uint32_t levelBits, int32_t code, int32_t longitude, int32_t latitude);
    // 1 when the grid cell of the point at the level (the top two bits) holds road nodes.
    int32_t HasRoadDataAt(uint32_t levelBits, int32_t longitude, int32_t latitude) const;

    // Searches by text.
    int32_t FindJurisdiction(const char* regionCode, const char16_t* text, int32_t form,
                             int32_t resultKind) const;
    int32_t FindStateIndex(const char* regionCode, const char16_t* abbrev) const;
    int32_t FindCountryByName(const char* name) const;
    bool UsesCountryJurisdictions(const char* regionCode) const;

    // Texts and names of a code into out (size units, always terminated); each answers the units
    // written.
    int32_t GetJurisdictionText(const char* regionCode, int32_t code, int32_t space, int32_t form,
                                char16_t* out, int32_t size) const;
    int32_t GetJurisdictionName(const char* regionCode, int32_t code, int32_t space, int32_t form,
                                char16_t* out, int32_t size) const;
    int32_t GetNameForText(const char* regionCode, const char16_t* text, int32_t form, int32_t result,
                           char16_t* out, int32_t size) const;
    int32_t ConvertTextInRegion(const char* regionCode, const char16_t* text, int32_t form,
                                int32_t resultForm, char16_t* out, int32_t size) const;
    // At most two characters into out (kAbbrevForNameBytes bytes).
    void GetAbbrevForName(const char* name, int32_t space, int32_t form, char* out) const;
    int32_t GetNameAndRegion(int32_t code, int32_t space, char16_t* out, int32_t size) const;
    // out holds kTextAndRegionUnits units unless size says fewer.
    int32_t GetTextAndRegion(int32_t code, int32_t space, int32_t form, char16_t* out,
                             int32_t size = kTextAndRegionUnits) const;
    // The current region's code as 8-bit text into at most length bytes, terminated when shorter.
    int32_t GetCurrentRegionCode(char* out, int32_t length) const;
    // The text that names the current country to the look-ups by text (the current region's code, as
    // the data sets hold one country group each): at most size - 1 bytes, always terminated; its
    // length, 0 when there is none.
    int32_t GetCurrentCountryName(char* out, int32_t size) const;
    // 1 when an 8-bit text is one of a country's codes (ISO alpha-2 or alpha-3, short or EU code, any
    // letter case); "NA" (a region's code, not a country's) and the empty text give 0.
    int32_t IsKnownCountryCode(const char* text) const;

    // Conversions and checks of codes.
    int32_t ConvertCode(const char* regionCode, int32_t code, int32_t to, int32_t from) const;
    int32_t CheckCode(int32_t code, int32_t space) const;
    int32_t GetStateCountry(int32_t code) const;
    int32_t StateHasAbbrev(int32_t code) const;

    // Per-country conventions (the value in brackets without a record).
    int32_t ShowsRoutePrefix(int32_t country) const;    // (1)
    int32_t IsNumberAfterStreet(int32_t country) const; // (0)
    int32_t IsPostcodeFirst(int32_t country) const;     // (0)
    int32_t GetTruckDefault(int32_t country, int32_t index) const;

    // value1..3 (which 1 to 3) of the rule in thousandths, truncated; kNotFound without one, and 5000
    // for a result below -1.
    int32_t GetAccessRuleValue(int32_t rule, int32_t which) const;
    // City, state and postcode on one line in the country's order; empty parts leave out their
    // separators.
    void FormatPlaceLine(CWideString& out, int32_t country, const char16_t* city, const char16_t* state,
                         const char16_t* postcode) const;
    // The region number of a road link's country (Link_GetJurisdiction, then ConvertCode from country
    // code to region number); 0 when the country has no record.
    int32_t GetLinkRegion(uint32_t gridId, int32_t link) const;

    // Bounds-checked records; null for a code outside the table or an empty slot.
    const JurisdictionRecord* State(int32_t code) const;
    const CountryRecord* Country(int32_t code) const;
    const RegionRecord* Region(int32_t number) const;
    const AccessRule* Rule(int32_t number) const;

private:
    void ReadStates(const char* path);
    bool ReadCountries(const char* path);
    bool ReadRegions(const char* path);
    void ReadAccessRules(const char* path);
    void ResetStateNameCache();
    // Back to the state of a new object (the settings taken from the load stay until the next one).
    void Clear();
    bool ComposePath(const char* directory, const char* name, char* path, size_t size) const;
    int32_t WriteLines(const char* directory, const char* name, bool countriesFile);

    // Look-up helpers (RegionLookups.cpp).
    const char16_t* CountryText(const CountryRecord& country, int32_t form) const;
    const CountryRecord* CountryByNumericCode(int32_t numeric) const;
    // The text and the name of a code as GetJurisdictionText and GetJurisdictionName give them; null
    // for none. They point into the records, which live as long as the tables.
    const char16_t* TextOf(const char* regionCode, int32_t code, int32_t space, int32_t form) const;
    const char16_t* NameOf(const char* regionCode, int32_t code, int32_t space, int32_t form) const;
    bool CurrentRegionCode(char* out, size_t size, size_t maxChars) const;
    bool AutomaticMeansCountries(const char* regionCode, size_t givenChars, size_t currentChars) const;
    // The automatic code space made concrete (countries or states); any other space is kept.
    int32_t ResolveAutomaticSpace(const char* regionCode, int32_t space, size_t currentChars) const;
    int32_t WantedRegion(const char* regionCode) const;
    int32_t StateIndexInRegion(const char16_t* abbrev, int32_t wantedRegion) const;
    int32_t FindInStates(const char* regionCode, const char16_t* text, int32_t resultKind) const;
    int32_t FindInCountries(const char16_t* text, int32_t form, int32_t resultKind) const;

    char m_gridDirectory[RegionSettings::kDirectoryBytes] = {};
    int32_t m_otaDataRegion = 0;
    bool m_writeFiles = true;
    // The codes of the jurisdiction lists, ascending.
    CDynArray<int32_t> m_countryRows{kCountriesGrowBy};
    CDynArray<int32_t> m_stateRows{kStatesGrowBy};
};

} // namespace region
