/*
 * Forwards the trip code's questions about regions to the region tables held by reference,
 * adapting text and results on the way. Codes, rows and counts pass through unchanged. Text
 * crosses between the trip's 8-bit form and the tables' UTF-16 in fixed stack buffers, through
 * Narrow on the way out and NarrowToWide on the way in. The object keeps nothing between calls.
 */
#include "trip/TripRegionModuleTables.h"

#include <cstdio>

#include "dqorutil/EncodingConversion.h"
#include "region/RegionCodes.h"
#include "region/RegionTables.h"
#include "region/RegionText.h"

namespace {

// Room of a jurisdiction text in UTF-16, terminator included.
constexpr int32_t kTextUnits = 256;
// Room of a region code in 8-bit text.
constexpr int32_t kRegionCodeBytes = 16;
// Traffic keeps to the left in countries whose record says so.
constexpr char kLeftSide = 'L';

// The trip's list kinds are the region tables' code spaces of the same numbers.
static_assert(TripRegionTables::kCountryKind == region::kSpaceCountry, "country lists");
static_assert(TripRegionTables::kStateKind == region::kSpaceState, "state lists");

// False covers both a missing buffer and a text that came out empty, because the answer is read
// from the first byte written.
bool Narrow(const char16_t* text, char* buffer, size_t size) {
    if (buffer == nullptr || size == 0) return false;
    region::text::CopyOutNarrow(buffer, int32_t(size), text);
    return buffer[0] != 0;
}

} // namespace

// The acquire load lets a thread that sees a region code also see whatever was written before that
// code was stored with release order.
int32_t TripRegionModuleTables::InstalledRegionCode() const {
    return m_tables.currentRegion.load(std::memory_order_acquire);
}

bool TripRegionModuleTables::HasAccessRules() const {
    return m_tables.accessRules.Count() > 0;
}

int32_t TripRegionModuleTables::CountryCount() const {
    return m_tables.JurisdictionCount(region::kSpaceCountry);
}

int32_t TripRegionModuleTables::StateCount() const {
    return m_tables.JurisdictionCount(region::kSpaceState);
}

void TripRegionModuleTables::RegionShortText(char* buffer, size_t size) const {
    if (buffer == nullptr || size == 0) return;
    char code[kRegionCodeBytes] = {};
    // The call is told of 15 bytes of a zeroed array of 16, so the last byte stays zero and ends
    // the string for the print below, which cuts it to the caller's size.
    m_tables.GetCurrentRegionCode(code, kRegionCodeBytes - 1);
    std::snprintf(buffer, size, "%s", code);
}

bool TripRegionModuleTables::JurisdictionName(int32_t row, int32_t kind, char* buffer, size_t size) const {
    if (buffer && size) buffer[0] = 0;
    char16_t text[kTextUnits];
    // The row alone decides the result: an existing row whose text is empty still gives true with
    // an empty buffer.
    if (m_tables.JurisdictionCodeAt(row, kind) < 0) return false;
    m_tables.GetJurisdictionTextAt(row, kind, kind, text, kTextUnits);
    Narrow(text, buffer, size);
    return true;
}

int32_t TripRegionModuleTables::FindJurisdiction(const char* text, int32_t kind, int32_t fallbackKind) const {
    if (text == nullptr || text[0] == 0) return 0;
    char16_t wide[kTextUnits] = {};
    if (!NarrowToWide(text, -1, wide, kTextUnits)) return 0;
    const int32_t code = m_tables.FindJurisdiction(nullptr, wide, kind, kind);
    // Passing the same kind twice asks for a single search; a different fallback kind is tried
    // only after the first finds nothing.
    if (code != 0 || fallbackKind == kind) return code;
    return m_tables.FindJurisdiction(nullptr, wide, fallbackKind, fallbackKind);
}

int32_t TripRegionModuleTables::JurisdictionIndex(int32_t code, int32_t kind) const {
    return m_tables.GetJurisdictionIndex(code, kind);
}

bool TripRegionModuleTables::DrivesOnLeft(int32_t countryCode) const {
    const region::CountryRecord* country = m_tables.Country(countryCode);
    // A code without a country record counts as driving on the right.
    return country != nullptr && country->side == kLeftSide;
}

int32_t TripRegionModuleTables::TruckDefault(int32_t code, int32_t kind) const {
    return m_tables.GetTruckDefault(code, kind);
}

bool TripRegionModuleTables::JurisdictionText(int32_t code, int32_t kind, char* buffer, size_t size) const {
    if (buffer && size) buffer[0] = 0;
    char16_t text[kTextUnits];
    m_tables.GetJurisdictionText(nullptr, code, kind, region::kFormRegion, text, kTextUnits);
    // Here the text decides: a code with an empty text gives false, unlike JurisdictionName.
    return Narrow(text, buffer, size);
}
