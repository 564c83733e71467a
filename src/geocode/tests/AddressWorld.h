// A small world for the address parser's tests and fuzz target: region tables of two regions, the
// countries their postcode and house-number rules need and a few states, stated in the region files'
// line layouts; and the alias-file line layout of the street-word tables.
#pragma once

#include <memory>
#include <string>

#include "region/RegionTables.h"
#include "region/tests/RegionTestFiles.h"

namespace addressworld {

// Country codes of the world. 223 is the jurisdiction whose abbreviation British-style postcodes take.
constexpr int32_t kCanada = 37;
constexpr int32_t kMexico = 138;
constexpr int32_t kUnitedKingdom = 223;
constexpr int32_t kUnitedStates = 224;
constexpr int32_t kLiechtenstein = 122;

// Regions EU (3) and NA (4, current); Canada, Mexico (house number after the street) and the United
// States in NA; the United Kingdom, Poland, Liechtenstein (number after the street), Monaco and the
// Netherlands in EU; Illinois and California, Jalisco in Mexico, and an "NX" province of Canada for
// the NL rule. Country abbreviations in their alpha-2 form.
inline std::unique_ptr<region::RegionTables> SmallAddressRegions() {
    using regiontest::CountryLine;
    using regiontest::RegionLine;
    using regiontest::StateLine;
    auto tables = std::make_unique<region::RegionTables>();
    const std::string regions =
        RegionLine("Europe", "EU", 3, 1, 0) + RegionLine("North America", "NA", 4, 1, 1);
    tables->AddRegionData(regions.data(), regions.size());
    const std::string countries =
        CountryLine("Canada", "CAN", 124, "CDN", kCanada, "CDN", "NA", 'R', 1, true, "CA", ' ', false) +
        CountryLine("Mexico", "MEX", 484, "MEX", kMexico, "MEX", "NA", 'R', 1, true, "MX", 'A', false) +
        CountryLine("United States", "USA", 840, "USA", kUnitedStates, "USA", "NA", 'R', 1, true, "US", ' ',
                    false) +
        CountryLine("United Kingdom", "GBR", 826, "GB", kUnitedKingdom, "UK", "EU", 'L', 1, true, "GB", ' ',
                    false) +
        CountryLine("Poland", "POL", 616, "PL", 171, "PL", "EU", 'R', 1, true, "PL", 'A', true) +
        CountryLine("Liechtenstein", "LIE", 438, "FL", kLiechtenstein, "FL", "EU", 'R', 1, true, "LI", 'A',
                    true) +
        CountryLine("Monaco", "MCO", 492, "MC", 140, "MC", "EU", 'R', 1, true, "MC", ' ', true) +
        CountryLine("Netherlands", "NLD", 528, "NL", 150, "NL", "EU", 'R', 1, true, "NL", 'A', true);
    tables->AddCountryData(countries.data(), countries.size());
    for (std::string line :
         {StateLine("Illinois", "IL", 14, kUnitedStates), StateLine("California", "CA", 5, kUnitedStates),
          StateLine("Jalisco", "JA", 70, kMexico), StateLine("Nix Province", "NX", 90, kCanada)}) {
        line.resize(line.find_first_of("\r\n"));
        tables->AddStateLine(line.c_str());
    }
    tables->abbrevForm = region::kFormIso2;
    tables->ComputeMembers();
    return tables;
}

// One line of synonym.typ or synonym.afx: the word as the lists spell it in 24 columns, then the alias.
inline std::string AliasLine(const std::string& canonical, const std::string& alias) {
    std::string line = canonical;
    line.resize(24, ' ');
    return line + alias + "\n";
}

} // namespace addressworld
