// What the trip subsystem asks of the region tables (jurisdictions, countries and states, the
// installed region, access rules), behind an interface of its own. The Trip module installs the Region
// module's tables here when it starts (Trip_InstallRegionTables, TripRegionModuleTables.h) and removes
// them before it stops; until then the trip code works as without region tables: no jurisdiction speed tables, no access rules, no
// country abbreviation setting, no first-run choice of units.
//
// Installing and reading the pointer is atomic; the tables themselves answer from any thread.
#pragma once

#include <cstddef>
#include <cstdint>

class TripRegionTables {
public:
    // Jurisdiction kinds of the lists.
    static constexpr int32_t kCountryKind = 2;
    static constexpr int32_t kStateKind = 7;
    // The installed region in which the country-abbreviation setting applies.
    static constexpr int32_t kAbbreviationRegion = 3;

    virtual ~TripRegionTables() = default;

    virtual int32_t InstalledRegionCode() const = 0;
    virtual bool HasAccessRules() const = 0;
    virtual int32_t CountryCount() const = 0;
    virtual int32_t StateCount() const = 0;
    // The installed region's short text ("EU", "OC", ...), at most size - 1 bytes; empty when none.
    virtual void RegionShortText(char* buffer, size_t size) const = 0;
    // The 8-bit text of the jurisdiction at a row of the list of a kind, cut to size - 1 bytes; false
    // when the row does not exist.
    virtual bool JurisdictionName(int32_t row, int32_t kind, char* buffer, size_t size) const = 0;
    // The jurisdiction code of a name or abbreviation of a kind (fallbackKind tried next); 0 when none.
    virtual int32_t FindJurisdiction(const char* text, int32_t kind, int32_t fallbackKind) const = 0;
    // The row of a code in the list of a kind, -1 when absent.
    virtual int32_t JurisdictionIndex(int32_t code, int32_t kind) const = 0;
    // True when the country of the code drives on the left.
    virtual bool DrivesOnLeft(int32_t countryCode) const = 0;
    // Kinds of TruckDefault: length (feet), width (inches), height (inches), weight (tens of pounds).
    static constexpr int32_t kTruckLength = 0;
    static constexpr int32_t kTruckWidth = 1;
    static constexpr int32_t kTruckHeight = 2;
    static constexpr int32_t kTruckWeight = 3;
    static constexpr int32_t kNoTruckDefault = 0x7FFFFFFF;
    // The jurisdiction's default truck dimension of a kind; kNoTruckDefault when it has none.
    virtual int32_t TruckDefault(int32_t code, int32_t kind) const {
        (void)code, (void)kind;
        return kNoTruckDefault;
    }
    // The 8-bit text of a jurisdiction code of a kind (kind 2: a country's region text, "NA", "EU"),
    // cut to size - 1 bytes; false (buffer empty) when it has none.
    virtual bool JurisdictionText(int32_t code, int32_t kind, char* buffer, size_t size) const {
        (void)code, (void)kind;
        if (buffer && size) buffer[0] = 0;
        return false;
    }
};

// The installed tables, or null. The caller keeps what it installs alive until it installs null.
void Trip_SetRegionTables(TripRegionTables* tables);
TripRegionTables* Trip_GetRegionTables();
// The Trip module's start and stop: installs the tables only when none are installed (a test or a tool
// may have its own), true when these are now; removes them only when they are still the ones
// installed.
bool Trip_InstallRegionTables(TripRegionTables* tables);
void Trip_RemoveRegionTables(TripRegionTables* tables);

struct StopRecord;
// The jurisdiction of a stop by the installed tables: from its Region text when countries count as
// states, else from its State text; 0 without tables or when the text names none.
int32_t Trip_StopJurisdiction(const StopRecord& stop, bool countries);
