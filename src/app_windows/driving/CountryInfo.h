// What the map data says of each of its countries, for the welcome popup at a border: the file
// "countryinfo.xml" of the info folder ("LRInfoDir"), read with libupnp's ixml.
//
// The file: the first element named "Countries"; among its descendants the elements "CountryInfo" in
// document order, each holding first the country's code in the region tables (the jurisdiction code
// of its roads) and then, as its next six siblings, the name, the driving side ("R" right, anything
// else left), the currency, the units ("1" kilometres, anything else miles), a fifth text (the ISO
// code as the map import writes it) and the speed-sign style ("NA" or "EU"). Each value is the text
// of its element. Other element names are not looked at.
//
// User-interface thread (the popup's show handler); the parser's relaxed mode is process-wide.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dqorutil/CWideString.h"

struct CountryInfo {
    CWideString name;
    CWideString drivingSide; // "right" or "left"
    CWideString currency;
    CWideString fifth;
    CWideString signStyle;
    CWideString units; // "km" or "miles"
};

// Files larger than this are no country list: nothing is read from them.
constexpr size_t kCountryInfoMaxBytes = size_t(1) << 20;

// The parser replaces invalid characters by 'X' instead of failing on them, for every later parse of
// the process. Once; the driving screen's registration calls it before the window runs.
void RelaxCountryInfoParser();

// The entry of the country code from the info folder's file: 1 when found and read (the values present
// overwrite the record's fields, the missing ones leave them), else 0 with the record unchanged. Code
// 0 is never found.
int32_t ReadCountryInfo(CountryInfo* record, int32_t code);
// The same over a document's bytes (any bytes: a zero byte ends the text there).
int32_t ReadCountryInfoText(const char* bytes, size_t size, CountryInfo* record, int32_t code);
