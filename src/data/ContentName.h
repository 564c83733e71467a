// Names of content packages and the small code tables that go with map data: a content file is named
// type_name_version.ext ("poi_Fuel_3.pds"), its type one of ten codes, each a bit of a type mask; the
// continents are numbered 1 to 8 with two-letter codes; a country set is 32 bytes, one bit per country
// code 0 to 255. Pure functions, no locks.
#pragma once

#include <cstdint>

#include "dqorutil/CWideString.h"

namespace ContentType {
constexpr uint32_t kDemo = 1;      // DMO
constexpr uint32_t kGrid = 2;      // GRD
constexpr uint32_t kInfo = 4;      // INF
constexpr uint32_t kLandmarks = 8; // LMK
constexpr uint32_t kLanguage = 16; // LNG
constexpr uint32_t kMap = 32;      // MAP
constexpr uint32_t kPolygons = 64; // PLY
constexpr uint32_t kPlaces = 128;  // POI
constexpr uint32_t kSkin = 256;    // SKN
constexpr uint32_t kVoice = 512;   // VCS
} // namespace ContentType

namespace ContentName {
// Takes the file name of path without its extension; with exactly three "_"-parts they go to type,
// name and version and the answer is true, otherwise the outs keep what they held. The bit of the code
// type then holds (compared in upper case) is added to typeBits; an unknown type adds none.
bool Parse(const CWideString& path, CWideString& type, CWideString& name, CWideString& version,
           uint32_t& typeBits);
// The second "-"-part of the second "."-part of text; empty when either is missing.
void MapVersion(CWideString& out, const CWideString& text);
} // namespace ContentName

namespace Continent {
constexpr int32_t kNone = 0;
constexpr int32_t kLast = 8;
} // namespace Continent

// 1 to 8 for a continent code (letter case ignored), else 0.
int32_t Continent_FromCode(const CWideString& code);
// The code ("EU") and the name ("Europe") of a continent number; empty texts for other numbers.
const char16_t* Continent_Code(int32_t number);
const char16_t* Continent_Name(int32_t number);

constexpr uint32_t kCountrySetBytes = 32;
// out = a OR b, out = a AND b, byte by byte; out may be a or b.
void CountrySet_Or(const uint8_t* a, uint8_t* out, const uint8_t* b);
void CountrySet_And(const uint8_t* a, uint8_t* out, const uint8_t* b);
