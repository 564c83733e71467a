/*
 * Puts plain functions over the shared RegionTables object, so that callers need not handle the
 * class. A typical call empties the caller's output, asks GetRegionTables for the tables, widens
 * 8-bit input in a WideText on the stack, runs one look-up and narrows its UTF-16 result into the
 * output. The output is emptied before the tables are tested, so it can be read even when there
 * are none. The county label comes from the translations and needs the tables merely to exist.
 * Nothing is kept here between calls.
 */
#include "region/RegionFunctions.h"

#include <cstring>

#include "dqorutil/EncodingConversion.h"
#include "language/Translation.h"
#include "region/RegionModule.h"
#include "region/RegionText.h"

using region::RegionTables;

namespace {

// Room of the UTF-16 forms of the texts the functions convert, terminator included.
constexpr int32_t kWideTextUnits = 256;
constexpr int32_t kJurisdictionTextUnits = 255;
constexpr int32_t kRegionCodeBytes = 64;
constexpr const char* kCountyKey = "County";
constexpr uint32_t kPlainTranslation = 0;

// Zeroes all size bytes, not just the first, so a caller's buffer must really have the fixed size
// its function names. A null buffer or a size of 0 or less is left alone.
void ClearNarrow(char* out, int32_t size) {
    if (out && size > 0) std::memset(out, 0, size_t(size));
}

// Copying a null text is how an output is emptied, here and in the look-ups of RegionTables.
void ClearWide(char16_t* out, int32_t size) {
    region::text::CopyOut(out, size, nullptr);
}

// An 8-bit text as UTF-16 on the stack.
class WideText {
public:
    // A null text leaves the zeroed units as they are, so Get() then gives an empty text, not
    // null.
    explicit WideText(const char* text) {
        if (text) NarrowToWide(text, -1, m_units, kWideTextUnits);
    }
    // Points into this object, so the WideText must outlive the look-up that reads it; hence the
    // named locals below.
    const char16_t* Get() const { return m_units; }

private:
    char16_t m_units[kWideTextUnits] = {};
};

} // namespace

// The W form is the one that takes 8-bit text; Region_FindJurisdiction takes UTF-16 and needs no
// conversion.
int32_t Region_FindJurisdictionW(const char* regionCode, const char* text, int32_t form, int32_t resultKind) {
    RegionTables* tables = GetRegionTables();
    if (tables == nullptr) return 0;
    WideText wide(text);
    return tables->FindJurisdiction(regionCode, wide.Get(), form, resultKind);
}

int32_t Region_FindJurisdiction(const char* regionCode, const char16_t* text, int32_t form,
                                int32_t resultKind) {
    RegionTables* tables = GetRegionTables();
    return tables ? tables->FindJurisdiction(regionCode, text, form, resultKind) : 0;
}

// The region code is dropped and null is passed on, so a state abbreviation is searched in the
// current region. With kFormAutomatic the answer is 0 even when out was filled.
int32_t Region_GetNameForText(const char*, const char* text, int32_t form, int32_t result, char* out) {
    ClearNarrow(out, kRegionNameForTextBytes);
    RegionTables* tables = GetRegionTables();
    if (tables == nullptr) return 0;
    WideText wide(text);
    char16_t name[kWideTextUnits];
    // name needs no initial value: GetNameForText empties it before any of its returns.
    int32_t found = tables->GetNameForText(nullptr, wide.Get(), form, result, name, kWideTextUnits);
    region::text::CopyOutNarrow(out, kRegionNameForTextBytes, name);
    return found;
}

int32_t Region_GetStateName(const char* regionCode, const char16_t* abbrev, int32_t, int32_t, char16_t* out) {
    ClearWide(out, kRegionStateNameUnits);
    RegionTables* tables = GetRegionTables();
    if (tables == nullptr) return 0;
    return tables->GetNameForText(regionCode, abbrev, region::kFormState, region::kSpaceState, out,
                                  kRegionStateNameUnits);
}

// An empty regionCode gives 0 here, as ConvertTextInRegion falls back on the current region for no
// result form but kFormRegion.
int32_t Region_GetStateCountryShortCode(const char* regionCode, const char16_t* abbrev, int32_t, int32_t,
                                        char16_t* out) {
    ClearWide(out, kRegionShortCodeUnits);
    RegionTables* tables = GetRegionTables();
    if (tables == nullptr) return 0;
    return tables->ConvertTextInRegion(regionCode, abbrev, region::kFormState, region::kFormShortCode, out,
                                       kRegionShortCodeUnits);
}

int32_t Region_GetStateCountryAbbrev(const char* regionCode, const char* abbrev, int32_t, int32_t,
                                     char* out) {
    ClearNarrow(out, kRegionCountryAbbrevBytes);
    RegionTables* tables = GetRegionTables();
    if (tables == nullptr) return 0;
    WideText wide(abbrev);
    char16_t text[kWideTextUnits];
    // The answer is that of the UTF-16 look-up, not of the narrow copy into the 4 bytes of out.
    int32_t n = tables->ConvertTextInRegion(regionCode, wide.Get(), region::kFormState, region::kFormAbbrev,
                                            text, kWideTextUnits);
    region::text::CopyOutNarrow(out, kRegionCountryAbbrevBytes, text);
    return n;
}

int32_t Region_GetJurisdictionText(const char* regionCode, int32_t code, int32_t space, int32_t form,
                                   char* out, int32_t size) {
    ClearNarrow(out, size);
    RegionTables* tables = GetRegionTables();
    if (tables == nullptr) return 0;
    char16_t text[kJurisdictionTextUnits];
    // The look-up's own answer is dropped in favour of the narrow copy's. For an unknown code it
    // copies a null text, which leaves text empty for the conversion.
    tables->GetJurisdictionText(regionCode, code, space, form, text, kJurisdictionTextUnits);
    return region::text::CopyOutNarrow(out, size, text);
}

int32_t Region_GetJurisdictionTextW(const char* regionCode, int32_t code, int32_t space, int32_t form,
                                    char16_t* out, int32_t size) {
    ClearWide(out, size);
    RegionTables* tables = GetRegionTables();
    return tables ? tables->GetJurisdictionText(regionCode, code, space, form, out, size) : 0;
}

int32_t Region_GetCountryName(const char* regionCode, int32_t countryCode, int32_t, int32_t, char* out) {
    ClearNarrow(out, kRegionCountryNameBytes);
    RegionTables* tables = GetRegionTables();
    if (tables == nullptr) return 0;
    char16_t name[kWideTextUnits];
    // For a country, every form but kFormRegion selects the country's own name; kFormRegion would
    // give its region's name.
    tables->GetJurisdictionName(regionCode, countryCode, region::kSpaceCountry, region::kFormAbbrev, name,
                                kWideTextUnits);
    return region::text::CopyOutNarrow(out, kRegionCountryNameBytes, name);
}

int32_t Region_GetTextAndRegion(int32_t code, int32_t space, int32_t form, char* out, int32_t size) {
    ClearNarrow(out, size);
    RegionTables* tables = GetRegionTables();
    if (tables == nullptr) return 0;
    char16_t text[region::kTextAndRegionUnits];
    int32_t number = tables->GetTextAndRegion(code, space, form, text, region::kTextAndRegionUnits);
    region::text::CopyOutNarrow(out, size, text);
    return number;
}

int32_t Region_GetLocalAbbrevW(int32_t jurisdictionCode, int32_t countryCode, char16_t* out) {
    ClearWide(out, kRegionLocalAbbrevUnits);
    RegionTables* tables = GetRegionTables();
    if (tables == nullptr) return 0;
    char code[kRegionCodeBytes];
    // GetCurrentRegionCode leaves out the terminator when the code fills the given length: 63
    // characters would take bytes 0 to 62. Passing one byte less than the buffer and setting the
    // last byte covers that case.
    tables->GetCurrentRegionCode(code, kRegionCodeBytes - 1);
    code[kRegionCodeBytes - 1] = 0;
    // A current code of NA, or none at all, takes the state branch; a code such as EU takes the
    // country branch.
    if (tables->UsesCountryJurisdictions(code))
        return tables->GetJurisdictionText(code, countryCode, region::kSpaceCountry, region::kFormAbbrev, out,
                                           kRegionLocalAbbrevUnits);
    return tables->GetJurisdictionText(code, jurisdictionCode, region::kSpaceState, region::kFormState, out,
                                       kRegionLocalAbbrevUnits);
}

int32_t Region_GetLocalAbbrev(int32_t jurisdictionCode, int32_t countryCode, char* out) {
    ClearNarrow(out, kRegionLocalAbbrevBytes);
    char16_t text[kRegionLocalAbbrevUnits];
    // text is read after a non-zero answer alone, and its size must stay the one
    // Region_GetLocalAbbrevW writes.
    if (!Region_GetLocalAbbrevW(jurisdictionCode, countryCode, text)) return 0;
    return region::text::CopyOutNarrow(out, kRegionLocalAbbrevBytes, text);
}

int32_t Region_GetCountyLabel(CWideString& out, int32_t kind) {
    out.SetLength(0);
    if (GetRegionTables() == nullptr) return 0;
    if (kind != 1 && kind != 3 && kind != 4 && kind != 6) return 0;
    out = TranslateString(kCountyKey, kPlainTranslation);
    return 1;
}

int32_t Region_GetCountySuffix(CWideString& out, int32_t countryCode) {
    CWideString label;
    out.SetLength(0);
    // The country code is handed on as the kind. An empty translation also ends here, so out never
    // holds a lone blank.
    if (!Region_GetCountyLabel(label, countryCode) || label.IsEmpty()) return 0;
    out.Assign(u" ");
    out.Append(label);
    return 1;
}

int32_t Region_FormatPlaceLine(CWideString& out, int32_t countryCode, const char16_t* city,
                               const char16_t* state, const char16_t* postcode) {
    out.SetLength(0);
    RegionTables* tables = GetRegionTables();
    if (tables == nullptr) return 0;
    // The answer is 1 even when all three texts are empty and the line with them.
    tables->FormatPlaceLine(out, countryCode, city, state, postcode);
    return 1;
}

int32_t Region_FormatPlaceLineA(CWideString& out, int32_t countryCode, const char* city, const char* state,
                                const char* postcode) {
    // Null texts become empty ones, which FormatPlaceLine leaves out together with their
    // separators.
    WideText wideCity(city), wideState(state), widePostcode(postcode);
    return Region_FormatPlaceLine(out, countryCode, wideCity.Get(), wideState.Get(), widePostcode.Get());
}
