// The records of the four region tables: one state (jurisdiction.dat), one country (country.dat), one
// region (region.dat) and one access rule (accessrule.dat). Each is stored in RegionTables at the index
// of its own code. Plain values: copied freely, touched by one thread while they are being filled and
// only read once the tables are published.
#pragma once

#include <cstdint>

#include "dqorutil/CWideString.h"
#include "region/RegionCodes.h"

namespace region {

// Units of the fixed code fields of a country: three characters and a terminator.
constexpr int32_t kCodeUnits = 4;
constexpr int32_t kCodeChars = kCodeUnits - 1;
constexpr int32_t kIso2Chars = 2;

// Codes read from the files index the tables, so each is bounded before it is used. Country codes are
// one byte in the link tables; jurisdiction codes must fit the 16-bit firstState of a country; region
// numbers are one digit, since the flags of region.dat follow the number at fixed columns.
constexpr int32_t kMaxCountryCode = 255;
constexpr int32_t kMaxJurisdictionCode = 32767;
constexpr int32_t kMaxRegionNumber = 9;
constexpr int32_t kMaxAccessRuleNumber = 32767;
constexpr int32_t kMaxNumericCode = 65535;

struct JurisdictionRecord {
    CWideString name;
    CWideString abbrev;
    int32_t code = 0;
    int32_t countryCode = 0;
};

struct CountryRecord {
    CWideString name;
    char16_t iso3Code[kCodeUnits] = {};
    char16_t shortCode[kCodeUnits] = {};
    char16_t euCode[kCodeUnits] = {};
    char16_t regionCode[kCodeUnits] = {};
    char16_t iso2Code[kCodeUnits] = {};
    uint16_t numericCode = 0;
    int16_t code = 0;
    // Computed after loading: the states of this country and the first of them (-1: none).
    uint16_t stateCount = 0;
    int16_t firstState = -1;
    // Computed: the number of the region whose code equals regionCode, 0 when none.
    int16_t regionNumber = 0;
    // Which side traffic drives on; guidance tests it for 'L'.
    char side = 0;
    bool present = false;
    bool showsRoutePrefix = true;
    // 'A' puts the house number after the street name.
    char addressOrder = ' ';
    int32_t truckDefault[kTruckDimensions] = {kNoTruckLimit, kNoTruckLimit, kNoTruckLimit, kNoTruckLimit};
    bool postcodeFirst = false;
};

struct RegionRecord {
    CWideString name;
    CWideString code;
    int32_t number = 0;
    // Computed after loading: the countries of this region and the first of them (-1: none).
    uint16_t countryCount = 0;
    int16_t firstCountry = -1;
    bool present = false;
    bool current = false;
};

struct AccessRule {
    CWideString code;
    int32_t number = 0;
    double value1 = 1.0;
    double value2 = 1.0;
    double value3 = 0.0;
};

// The truck limits a country's code gives it (its record's other fields are left alone).
void ApplyTruckDefaults(CountryRecord& country);

} // namespace region
