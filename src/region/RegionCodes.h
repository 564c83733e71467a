// The small integers every region look-up takes: text forms (which text of a jurisdiction is given or
// wanted), code spaces (what kind of number a code is), result kinds of FindJurisdiction (the code
// spaces again), and the region and country numbers the program tests by value. Constants only.
#pragma once

#include <cstdint>

namespace region {

// Text forms.
constexpr int32_t kFormAutomatic = 0; // states where the region uses states, else countries
constexpr int32_t kFormRegion = 1;    // region code (names: region name)
constexpr int32_t kFormAbbrev = 2;    // the configured country abbreviation (RegionTables::abbrevForm)
constexpr int32_t kFormIso3 = 3;      // iso3Code
constexpr int32_t kFormShortCode = 4; // shortCode
constexpr int32_t kFormEuCode = 5;    // euCode
constexpr int32_t kFormNone = 6;      // never matched
constexpr int32_t kFormState = 7;     // state abbreviation (names: state name)
constexpr int32_t kFormIso2 = 8;      // iso2Code
constexpr int32_t kLastForm = kFormIso2;

// Code spaces (and result kinds of RegionTables::FindJurisdiction).
constexpr int32_t kSpaceAutomatic = 0;
constexpr int32_t kSpaceRegion = 1;      // region number
constexpr int32_t kSpaceCountry = 2;     // country code
constexpr int32_t kSpaceNumeric = 3;     // numeric code of a country (texts and conversions)
constexpr int32_t kSpaceNumericName = 5; // numeric code of a country (names)
constexpr int32_t kSpaceCountryCode = 6; // country code
constexpr int32_t kSpaceState = 7;       // jurisdiction code

// Region numbers the program tests.
constexpr int32_t kRegionEurope = 3;
constexpr int32_t kRegionNorthAmerica = 4; // also the current region until one is chosen
constexpr int32_t kRegionOceania = 5;

// Country codes the program tests.
constexpr int32_t kCountryCanada = 37;
constexpr int32_t kCountryUsa = 224;
// Route-number texts of these countries are composed by rules of their own.
constexpr int32_t kCountryExtraTextIsType = 137;
constexpr int32_t kCountryLetteredRouteTypes = 173;
// Besides the USA, the country whose road names carry route-type words.
constexpr int32_t kCountryRouteTypeWords = 174;

// Results of the look-ups that name a missing record.
constexpr int32_t kNotFound = -1;
constexpr int32_t kNoTruckLimit = 2147483647;

// How many truck dimensions carry a country default (RegionTables::GetTruckDefault).
constexpr int32_t kTruckDimensions = 4;

} // namespace region
