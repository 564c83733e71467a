// The flat region functions the search, address and directions code of other subsystems call with
// 8-bit texts. Each takes the tables from GetRegionTables and answers 0 with an empty output when there
// are none. 8-bit outputs are UTF-8, converted from UTF-16, cut at a character and always terminated.
// Outputs without a size argument have the fixed sizes named below. Threads: as RegionTables.
#pragma once

#include <cstdint>

#include "dqorutil/CWideString.h"

// Fixed output sizes.
constexpr int32_t kRegionNameForTextBytes = 64;
constexpr int32_t kRegionStateNameUnits = 255;
constexpr int32_t kRegionShortCodeUnits = 4;
constexpr int32_t kRegionCountryAbbrevBytes = 4;
constexpr int32_t kRegionCountryNameBytes = 63;
constexpr int32_t kRegionLocalAbbrevUnits = 15;
constexpr int32_t kRegionLocalAbbrevBytes = 8;

// FindJurisdiction of an 8-bit text.
int32_t Region_FindJurisdictionW(const char* regionCode, const char* text, int32_t form, int32_t resultKind);
int32_t Region_FindJurisdiction(const char* regionCode, const char16_t* text, int32_t form,
                                int32_t resultKind);
// GetNameForText without a region code into kRegionNameForTextBytes; its result.
int32_t Region_GetNameForText(const char* ignored, const char* text, int32_t form, int32_t result, char* out);
// The state's name (kRegionStateNameUnits).
int32_t Region_GetStateName(const char* regionCode, const char16_t* abbrev, int32_t ignored1,
                            int32_t ignored2, char16_t* out);
// The shortCode of the state's country (kRegionShortCodeUnits).
int32_t Region_GetStateCountryShortCode(const char* regionCode, const char16_t* abbrev, int32_t ignored1,
                                        int32_t ignored2, char16_t* out);
// The configured abbreviation of the state's country (kRegionCountryAbbrevBytes).
int32_t Region_GetStateCountryAbbrev(const char* regionCode, const char* abbrev, int32_t ignored1,
                                     int32_t ignored2, char* out);
int32_t Region_GetJurisdictionText(const char* regionCode, int32_t code, int32_t space, int32_t form,
                                   char* out, int32_t size);
int32_t Region_GetJurisdictionTextW(const char* regionCode, int32_t code, int32_t space, int32_t form,
                                    char16_t* out, int32_t size);
// The country's name (kRegionCountryNameBytes).
int32_t Region_GetCountryName(const char* regionCode, int32_t countryCode, int32_t ignored1, int32_t ignored2,
                              char* out);
// The region number; out gets the text.
int32_t Region_GetTextAndRegion(int32_t code, int32_t space, int32_t form, char* out, int32_t size);
// The abbreviation a place shows in the current region: its country's where the region uses countries,
// else its state's (kRegionLocalAbbrevUnits, kRegionLocalAbbrevBytes).
int32_t Region_GetLocalAbbrevW(int32_t jurisdictionCode, int32_t countryCode, char16_t* out);
int32_t Region_GetLocalAbbrev(int32_t jurisdictionCode, int32_t countryCode, char* out);
// The translated label "County" for the kinds of place that have counties (1, 3, 4 and 6), else an
// empty text; 1 when a label was given.
int32_t Region_GetCountyLabel(CWideString& out, int32_t kind);
// The label a county name takes after it for the current country: the county label of that country
// code (a blank and the translated "County" for 1, 3, 4 and 6), else empty; 1 when one was given.
int32_t Region_GetCountySuffix(CWideString& out, int32_t countryCode);
int32_t Region_FormatPlaceLine(CWideString& out, int32_t countryCode, const char16_t* city,
                               const char16_t* state, const char16_t* postcode);
int32_t Region_FormatPlaceLineA(CWideString& out, int32_t countryCode, const char* city, const char* state,
                                const char* postcode);
