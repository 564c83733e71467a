// The look-ups of the region tables: searches by text, texts and names of codes, conversions between
// code spaces and the per-country conventions.
#include <cctype>
#include <cstring>

#include "dqorutil/EncodingConversion.h"
#include "dqorutil/Rounding.h"
#include "region/RegionTables.h"
#include "region/RegionText.h"

namespace region {

namespace {

// How many characters of a region code the automatic choice looks at: of the caller's code, and of
// the current region's code, for each kind of look-up.
constexpr size_t kGivenCodeChars = 3;
// Applies to the texts and names of codes, through TextOf and NameOf.
constexpr size_t kCurrentCodeChars = 2;
// Applies to ConvertCode with an automatic source space.
constexpr size_t kConvertCurrentCodeChars = 3;
// GetNameForText uses this one limit for the caller's code and the current one alike.
constexpr size_t kNameForTextCodeChars = 15;
constexpr size_t kCodeTextBytes = 64;
// A region code given as 8-bit text is compared in at most this many UTF-16 units (terminator
// included).
constexpr int32_t kWideRegionCodeUnits = 64;
// Stack room for one record name in 8 bits, terminator included.
constexpr size_t kNameBytes = 256;
// GetTextAndRegion copies at most this many units.
constexpr int32_t kTextAndRegionMaxCopy = kTextAndRegionUnits - 2;
// Access-rule values are given in thousandths; a result below -1 stands for this value.
constexpr double kRuleValueScale = 1000.0;
constexpr int32_t kRuleValueBelowRange = 5000;
// GetAbbrevForName shortens every code to this length, three-letter ones too.
constexpr int32_t kAbbrevForNameChars = 2;

// Both spaces number the same country records, so the look-ups treat them alike as a source.
bool IsCountrySpace(int32_t space) {
    return space == kSpaceCountry || space == kSpaceCountryCode;
}

// kFormAbbrev is not in the list: callers replace it with the configured abbrevForm before they
// ask.
bool IsCountryForm(int32_t form) {
    return form == kFormIso3 || form == kFormShortCode || form == kFormEuCode || form == kFormIso2;
}

// The record's name compared with an 8-bit text ignoring case. Converted on the stack: the records are
// shared by every thread, and a string's own 8-bit copy is built on first use.
bool NameEquals(const CWideString& name, const char* text) {
    char narrow[kNameBytes];
    WideToNarrow(name.GetBuffer(), -1, narrow, sizeof narrow);
    // The parameter named text does not hide the namespace here, as a name before :: is looked up
    // among namespaces and types.
    return text::NoCaseEquals(narrow, text);
}

} // namespace

// ---- helpers ----

const char16_t* RegionTables::CountryText(const CountryRecord& country, int32_t form) const {
    // Resolving the configured form here lets callers pass kFormAbbrev straight on. A form that is
    // no country code, such as kFormState, ends in null; otherwise the pointer leads into the
    // record itself and is not a copy.
    if (form == kFormAbbrev) form = abbrevForm;
    switch (form) {
    case kFormIso3:
        return country.iso3Code;
    case kFormShortCode:
        return country.shortCode;
    case kFormEuCode:
        return country.euCode;
    case kFormIso2:
        return country.iso2Code;
    default:
        return nullptr;
    }
}

// Numeric codes are not table indexes, so this scans the records, and the lowest index wins when
// two share a number. Numbers outside 0 to kMaxNumericCode are turned away without a scan.
const CountryRecord* RegionTables::CountryByNumericCode(int32_t numeric) const {
    if (numeric < 0 || numeric > kMaxNumericCode) return nullptr;
    for (uint32_t i = 0; i < countries.Count(); ++i) {
        const CountryRecord* country = countries.GetAt(i);
        if (country && country->numericCode == numeric) return country;
    }
    return nullptr;
}

// Gives at most maxChars characters of the current region's code and tells whether there is one.
// out must be a real buffer with room, as its first byte is read back unconditionally.
bool RegionTables::CurrentRegionCode(char* out, size_t size, size_t maxChars) const {
    // Zeroed so that a missing current region yields an empty code.
    char narrow[kCodeTextBytes] = {};
    if (const RegionRecord* current = Region(currentRegion.load(std::memory_order_acquire)))
        WideToNarrow(current->code.GetBuffer(), -1, narrow, sizeof narrow);
    text::CopyPrefix(out, size, narrow, maxChars);
    return out[0] != 0;
}

// Decides what an automatic form or space stands for: true for countries, false for states. The
// caller's code counts first and the current region's is the fallback. The cut comes before the
// comparison with NA and OC, so a current code NAX would count as NA when cut to 2 characters, but
// as a region of countries when cut to 3.
bool RegionTables::AutomaticMeansCountries(const char* regionCode, size_t givenChars,
                                           size_t currentChars) const {
    char code[kCodeTextBytes];
    if (!text::IsEmpty(regionCode))
        text::CopyPrefix(code, sizeof code, regionCode, givenChars);
    else
        CurrentRegionCode(code, sizeof code, currentChars);
    return code[0] != 0 && UsesCountryJurisdictions(code);
}

// Turns a region code into a region number, 0 when nothing matches; an empty code means the
// current region. Region codes are tried before country abbreviations, so a text that is both is
// taken as the region.
int32_t RegionTables::WantedRegion(const char* regionCode) const {
    if (text::IsEmpty(regionCode)) return currentRegion.load(std::memory_order_acquire);
    char16_t wide[kWideRegionCodeUnits];
    NarrowToWide(regionCode, -1, wide, kWideRegionCodeUnits);
    // The null region code is enough, as searches by region code or country code do not look at
    // it.
    int32_t region = FindJurisdiction(nullptr, wide, kFormRegion, kSpaceRegion);
    // A country abbreviation names its country's region too.
    if (region == 0) region = FindJurisdiction(nullptr, wide, kFormAbbrev, kSpaceRegion);
    return region;
}

// Finds the first state with this abbreviation whose country belongs to the wanted region, and
// answers its code or kNotFound. A state record holds no region of its own use here, so the region
// is reached through its country.
int32_t RegionTables::StateIndexInRegion(const char16_t* abbrev, int32_t wantedRegion) const {
    // States may lack an abbreviation (see StateHasAbbrev), and an empty text must not match one
    // of those.
    if (text::IsEmpty(abbrev)) return kNotFound;
    for (uint32_t i = 0; i < states.Count(); ++i) {
        const JurisdictionRecord* state = states.GetAt(i);
        if (state == nullptr || !text::FoldedEquals(state->abbrev.GetBuffer(), abbrev)) continue;
        if (ConvertCode(nullptr, state->countryCode, kSpaceRegion, kSpaceCountry) == wantedRegion)
            return state->code;
    }
    return kNotFound;
}

// The state search of FindJurisdiction, through its one-entry cache. The cache is keyed by the region
// the abbreviation was resolved in as well as the name and the result kind: the same abbreviation
// names different states in different regions.
int32_t RegionTables::FindInStates(const char* regionCode, const char16_t* text, int32_t resultKind) const {
    // Resolved on every call, before the cache is asked, so that a change of the current region
    // shows up as a different key. It also happens before the lock is taken, as it may scan two
    // tables.
    int32_t wanted = WantedRegion(regionCode);
    {
        // The lock covers just the comparison and is released before the search. Two threads may
        // then search for the same text at once; each stores key and result together, so the entry
        // stays consistent.
        CLockGuard guard(stateNameCache.lock);
        // An empty name marks an entry that has not been filled yet.
        if (stateNameCache.kind == resultKind && stateNameCache.region == wanted &&
            !stateNameCache.name.IsEmpty() && text::FoldedEquals(stateNameCache.name.GetBuffer(), text))
            return stateNameCache.result;
    }
    // A failed search is cached as 0 too, so repeating an unknown text costs no second scan of the
    // states.
    int32_t result = 0;
    // An abbreviation that was not found arrives as kNotFound, for which State is expected to give
    // null.
    if (const JurisdictionRecord* state = State(StateIndexInRegion(text, wanted))) {
        switch (resultKind) {
        case kSpaceAutomatic:
        case kSpaceState:
            result = state->code;
            break;
        case kSpaceRegion:
            result = ConvertCode(nullptr, state->countryCode, kSpaceRegion, kSpaceCountryCode);
            break;
        case kSpaceCountry:
        case kSpaceCountryCode:
            result = state->countryCode;
            break;
        case kSpaceNumeric:
            // Region and numeric code are properties of the country, so both conversions start
            // from the state's countryCode. ConvertCode offers no direct way from a state to a
            // numeric code.
            result = ConvertCode(nullptr, state->countryCode, kSpaceNumeric, kSpaceCountryCode);
            break;
        default:
            break;
        }
    }
    CLockGuard guard(stateNameCache.lock);
    // Skips the assignment when text already is the cached name's own buffer, which would
    // otherwise be copied onto itself.
    if (stateNameCache.name.GetBuffer() != text) stateNameCache.name.Assign(text);
    stateNameCache.kind = resultKind;
    stateNameCache.region = wanted;
    stateNameCache.result = result;
    return result;
}

// Answers the property of the matching country that resultKind names, or 0. form must already be
// resolved: CountryText would accept kFormAbbrev, but the comparisons with kFormIso3 below would
// then go wrong.
int32_t RegionTables::FindInCountries(const char16_t* text, int32_t form, int32_t resultKind) const {
    for (uint32_t i = 0; i < countries.Count(); ++i) {
        const CountryRecord* country = countries.GetAt(i);
        if (country == nullptr || !text::FoldedEquals(CountryText(*country, form), text)) continue;
        if (resultKind == kSpaceAutomatic || IsCountrySpace(resultKind)) return country->code;
        if (resultKind == kSpaceRegion) return country->regionNumber;
        // The numeric code goes by two result kinds, depending on the form searched. For a country
        // with iso3Code DEU and numericCode 276, kFormIso3 with kSpaceNumericName gives 276, while
        // kFormIso3 with kSpaceNumeric gives 0.
        if ((resultKind == kSpaceNumericName && form == kFormIso3) ||
            (resultKind == kSpaceNumeric && form != kFormIso3))
            return country->numericCode;
    }
    return 0;
}

// ---- searches by text ----

int32_t RegionTables::FindJurisdiction(const char* regionCode, const char16_t* text, int32_t form,
                                       int32_t resultKind) const {
    // 0 is the answer for bad input as well as for no match, unlike FindStateIndex, which answers
    // kNotFound.
    if (text::IsEmpty(text) || form < 0 || form > kLastForm) return 0;
    // A given region code settles the form outright. Without one, the states of the current region
    // are tried first and countries second: if that region has a state CA, the text CA gives the
    // state, and a country abbreviated CA is not reached.
    if (form == kFormAutomatic) {
        if (!text::IsEmpty(regionCode)) {
            form = UsesCountryJurisdictions(regionCode) ? abbrevForm : kFormState;
        } else {
            int32_t state = FindInStates(regionCode, text, resultKind);
            if (state != 0) return state;
            form = abbrevForm;
        }
    }
    // Must come before the tests below, which know concrete forms only.
    if (form == kFormAbbrev) form = abbrevForm;
    if (form == kFormRegion) {
        for (uint32_t i = 0; i < regions.Count(); ++i) {
            const RegionRecord* region = regions.GetAt(i);
            // A region code can be turned into a region number and nothing else; other result
            // kinds run through the table and give 0.
            if (region && resultKind == kSpaceRegion && text::FoldedEquals(region->code.GetBuffer(), text))
                return region->number;
        }
        return 0;
    }
    if (IsCountryForm(form)) return FindInCountries(text, form, resultKind);
    if (form == kFormState) return FindInStates(regionCode, text, resultKind);
    return 0;
}

// Same search as FindInStates, but past the cache, and with kNotFound instead of 0 for a miss.
int32_t RegionTables::FindStateIndex(const char* regionCode, const char16_t* abbrev) const {
    if (text::IsEmpty(abbrev)) return kNotFound;
    return StateIndexInRegion(abbrev, WantedRegion(regionCode));
}

// Scans the country names ignoring case; the first match wins and 0 means none.
int32_t RegionTables::FindCountryByName(const char* name) const {
    if (text::IsEmpty(name)) return 0;
    for (uint32_t i = 0; i < countries.Count(); ++i) {
        const CountryRecord* country = countries.GetAt(i);
        if (country && NameEquals(country->name, name)) return country->code;
    }
    return 0;
}

// Tells whether places of a region are identified by country (true) or by state (false). A null
// code and an empty one differ: null asks about the current region by number, an empty text counts
// as NA and gives false.
bool RegionTables::UsesCountryJurisdictions(const char* regionCode) const {
    if (regionCode == nullptr) {
        int32_t current = currentRegion.load(std::memory_order_acquire);
        if (current == kRegionNorthAmerica) return false;
        if (current != kRegionOceania) return true;
        // Oceania is the one region that depends on configuration: states by default, countries
        // when its jurisdictions are ignored.
        return ignoreOcJurisdictions;
    }
    // Any code other than NA and OC, known or not, counts as a region of countries: EU gives true
    // whatever the setting, OC gives true only with ignoreOcJurisdictions.
    if (regionCode[0] == 0 || text::NoCaseEquals(regionCode, "NA")) return false;
    if (ignoreOcJurisdictions) return true;
    return !text::NoCaseEquals(regionCode, "OC");
}

// ---- texts and names of a code ----

int32_t RegionTables::ResolveAutomaticSpace(const char* regionCode, int32_t space, size_t currentChars) const {
    // A concrete space passes through without a look at any region, which is why inner calls may
    // hand in a null region code.
    if (space != kSpaceAutomatic) return space;
    return AutomaticMeansCountries(regionCode, kGivenCodeChars, currentChars) ? kSpaceCountryCode : kSpaceState;
}

// Finds the short text of a code in the wanted form. The result points into the shared records;
// null stands for an unknown code or a form its space does not offer, and the copying callers turn
// it into an empty output.
const char16_t* RegionTables::TextOf(const char* regionCode, int32_t code, int32_t space,
                                     int32_t form) const {
    space = ResolveAutomaticSpace(regionCode, space, kCurrentCodeChars);
    if (space == kSpaceRegion) {
        const RegionRecord* region = Region(code);
        return region && form == kFormRegion ? region->code.GetBuffer() : nullptr;
    }
    if (IsCountrySpace(space)) {
        const CountryRecord* country = Country(code);
        if (country == nullptr) return nullptr;
        // The configured form may be kFormIso2. Asked for directly, kFormIso2 is not among the
        // forms accepted below and gives null.
        if (form == kFormAutomatic || form == kFormAbbrev) return CountryText(*country, abbrevForm);
        if (form == kFormRegion) return country->regionCode;
        if (form == kFormIso3 || form == kFormShortCode || form == kFormEuCode)
            return CountryText(*country, form);
        return nullptr;
    }
    if (space == kSpaceNumeric) {
        const CountryRecord* country = CountryByNumericCode(code);
        // The form is checked here, before the numeric code is swapped for the country's own code
        // and the country branch does the rest.
        if (country == nullptr || form < kFormAutomatic || form > kFormEuCode) return nullptr;
        return TextOf(regionCode, country->code, kSpaceCountryCode, form);
    }
    if (space == kSpaceState) {
        const JurisdictionRecord* state = State(code);
        if (state == nullptr) return nullptr;
        // By default a state shows its own abbreviation; kFormAbbrev asks for that of its country
        // instead.
        if (form == kFormAutomatic || form == kFormState) return state->abbrev.GetBuffer();
        if (form == kFormAbbrev)
            return TextOf(regionCode, state->countryCode, kSpaceCountryCode, kFormAbbrev);
    }
    return nullptr;
}

// The counterpart of TextOf for full names. Here form chooses whose name is meant rather than a
// spelling: kFormRegion on a country gives the region's name, and kFormAbbrev on a state gives the
// country's.
const char16_t* RegionTables::NameOf(const char* regionCode, int32_t code, int32_t space,
                                     int32_t form) const {
    space = ResolveAutomaticSpace(regionCode, space, kCurrentCodeChars);
    if (space == kSpaceRegion) {
        const RegionRecord* region = Region(code);
        return region && form == kFormRegion ? region->name.GetBuffer() : nullptr;
    }
    if (IsCountrySpace(space)) {
        const CountryRecord* country = Country(code);
        if (country == nullptr) return nullptr;
        if (form != kFormRegion) return country->name.GetBuffer();
        const RegionRecord* region = Region(country->regionNumber);
        return region ? region->name.GetBuffer() : nullptr;
    }
    // Numeric codes are taken under kSpaceNumericName here, whereas TextOf takes them under
    // kSpaceNumeric.
    if (space == kSpaceNumericName) {
        const CountryRecord* country = CountryByNumericCode(code);
        return country ? NameOf(regionCode, country->code, kSpaceCountryCode, form) : nullptr;
    }
    if (space == kSpaceState) {
        const JurisdictionRecord* state = State(code);
        if (state == nullptr) return nullptr;
        if (form != kFormAbbrev) return state->name.GetBuffer();
        const CountryRecord* country = Country(state->countryCode);
        return country ? country->name.GetBuffer() : nullptr;
    }
    return nullptr;
}

int32_t RegionTables::GetJurisdictionText(const char* regionCode, int32_t code, int32_t space, int32_t form,
                                          char16_t* out, int32_t size) const {
    return text::CopyOut(out, size, TextOf(regionCode, code, space, form));
}

int32_t RegionTables::GetJurisdictionName(const char* regionCode, int32_t code, int32_t space, int32_t form,
                                          char16_t* out, int32_t size) const {
    return text::CopyOut(out, size, NameOf(regionCode, code, space, form));
}

int32_t RegionTables::GetNameForText(const char* regionCode, const char16_t* text, int32_t form,
                                     int32_t result, char16_t* out, int32_t size) const {
    // Emptied first so that each early return leaves a valid empty text. For the same reason text
    // must not lie inside out.
    text::CopyOut(out, size, nullptr);
    if (text::IsEmpty(text)) return 0;
    if (form == kFormAutomatic) {
        bool countries = AutomaticMeansCountries(regionCode, kNameForTextCodeChars, kNameForTextCodeChars);
        int32_t chosen = countries ? kFormAbbrev : kFormState;
        // With result 0 the number of the chosen form doubles as the result kind, so this depends
        // on how the kForm and kSpace constants are numbered. The recursion ends after one step,
        // as chosen is never automatic.
        GetNameForText(regionCode, text, chosen, result ? result : chosen, out, size);
        // The automatic form fills the output but answers 0.
        return 0;
    }
    if (form == kFormAbbrev) form = abbrevForm;
    if (form == kFormRegion) {
        for (uint32_t i = 0; i < regions.Count(); ++i) {
            const RegionRecord* region = regions.GetAt(i);
            if (region == nullptr || !text::FoldedEquals(region->code.GetBuffer(), text)) continue;
            // The first region with this code decides; a result kind other than kSpaceRegion fails
            // even though the code is known.
            if (result != kSpaceRegion) return 0;
            text::CopyOut(out, size, region->name.GetBuffer());
            return 1;
        }
        return 0;
    }
    if (IsCountryForm(form)) {
        const CountryRecord* match = nullptr;
        for (uint32_t i = 0; i < countries.Count() && match == nullptr; ++i) {
            const CountryRecord* country = countries.GetAt(i);
            if (country && text::FoldedEquals(CountryText(*country, form), text)) match = country;
        }
        // From here on the answer is 1, because the text was recognised. With another result kind,
        // or no region record, out stays empty all the same.
        if (match == nullptr) return 0;
        if (result == kSpaceCountry) text::CopyOut(out, size, match->name.GetBuffer());
        if (result == kSpaceRegion) {
            const RegionRecord* region = Region(match->regionNumber);
            // For this form the region is found by the country's regionCode text instead of its
            // regionNumber. If no region carries that code, the number is not used as a fallback.
            if (form == kFormEuCode) {
                region = nullptr;
                for (uint32_t i = 0; i < regions.Count() && region == nullptr; ++i) {
                    const RegionRecord* candidate = regions.GetAt(i);
                    if (candidate && text::FoldedEquals(candidate->code.GetBuffer(), match->regionCode))
                        region = candidate;
                }
            }
            if (region) text::CopyOut(out, size, region->name.GetBuffer());
        }
        return 1;
    }
    if (form == kFormState) {
        const JurisdictionRecord* state = State(FindStateIndex(regionCode, text));
        if (state == nullptr) return 0;
        if (result == kSpaceState) text::CopyOut(out, size, state->name.GetBuffer());
        // kFormAbbrev makes NameOf give the name of the state's country.
        if (result == kSpaceCountry)
            text::CopyOut(out, size, NameOf(regionCode, state->code, kSpaceState, kFormAbbrev));
        return 1;
    }
    return 0;
}

int32_t RegionTables::ConvertTextInRegion(const char* regionCode, const char16_t* text, int32_t form,
                                          int32_t resultForm, char16_t* out, int32_t size) const {
    text::CopyOut(out, size, nullptr);
    // A region code is required to pick among countries or states, except when the region itself
    // is what is asked for.
    if (text::IsEmpty(text) || (text::IsEmpty(regionCode) && resultForm != kFormRegion)) return 0;
    if (form == kFormAbbrev) form = abbrevForm;
    if (IsCountryForm(form)) {
        // Resolved like form above, so that the two can be compared as concrete forms.
        int32_t wanted = resultForm == kFormAbbrev ? abbrevForm : resultForm;
        for (uint32_t i = 0; i < countries.Count(); ++i) {
            const CountryRecord* country = countries.GetAt(i);
            if (country == nullptr || !text::FoldedEquals(CountryText(*country, form), text)) continue;
            // Answered before the region is compared: the first country with this text gives its
            // region code.
            if (resultForm == kFormRegion) return text::CopyOut(out, size, country->regionCode);
            char code[kCodeTextBytes];
            WideToNarrow(country->regionCode, -1, code, sizeof code);
            // Several countries may share a text, so one from another region is passed over and
            // the scan goes on.
            if (!text::NoCaseEquals(code, regionCode)) continue;
            // Converting a form to itself counts as no conversion. If the configured form is
            // kFormIso2, going from kFormAbbrev to kFormIso2 gives 0 and an empty out.
            if (!IsCountryForm(wanted) || wanted == form) return 0;
            return text::CopyOut(out, size, CountryText(*country, wanted));
        }
        return 0;
    }
    if (form == kFormState) {
        const JurisdictionRecord* state = State(FindStateIndex(regionCode, text));
        if (state == nullptr) return 0;
        // A state's text converts to a code of its country only; other result forms give 0.
        if (resultForm == kFormAbbrev || resultForm == kFormShortCode)
            return text::CopyOut(out, size,
                                 TextOf(regionCode, state->countryCode, kSpaceCountryCode, resultForm));
    }
    return 0;
}

void RegionTables::GetAbbrevForName(const char* name, int32_t space, int32_t form, char* out) const {
    if (out == nullptr) return;
    // Clears the full kAbbrevForNameBytes, so out must have that room whatever the length of the
    // code.
    std::memset(out, 0, kAbbrevForNameBytes);
    if (text::IsEmpty(name)) return;
    const char16_t* found = nullptr;
    if (space == kSpaceRegion && form == kFormRegion) {
        for (uint32_t i = 0; i < regions.Count() && found == nullptr; ++i) {
            const RegionRecord* region = regions.GetAt(i);
            if (region && NameEquals(region->name, name)) found = region->code.GetBuffer();
        }
    } else if (space == kSpaceCountry) {
        for (uint32_t i = 0; i < countries.Count() && found == nullptr; ++i) {
            const CountryRecord* country = countries.GetAt(i);
            if (country == nullptr || !NameEquals(country->name, name)) continue;
            if (form == kFormAutomatic || form == kFormAbbrev)
                found = CountryText(*country, abbrevForm);
            else if (form == kFormIso3 || form == kFormShortCode || form == kFormEuCode)
                found = CountryText(*country, form);
            // The first country with this name ends the search even if the form has no text for
            // it.
            break;
        }
    } else if (space == kSpaceState) {
        // form plays no part for states, nor does the region: the first state of that name in the
        // table is taken.
        for (uint32_t i = 0; i < states.Count() && found == nullptr; ++i) {
            const JurisdictionRecord* state = states.GetAt(i);
            if (state && NameEquals(state->name, name)) found = state->abbrev.GetBuffer();
        }
    }
    if (found == nullptr) return;
    // Counts up to two units without reading past the terminator: DEU gives 2 and is written as
    // DE, a one-letter code gives 1.
    int32_t units = 0;
    while (units < kAbbrevForNameChars && found[units] != 0)
        ++units;
    WideToNarrow(found, units, out, kAbbrevForNameBytes);
}

// Answers the region number and puts the full name in out. Only concrete region, country and state
// spaces work; automatic and numeric ones give 0.
int32_t RegionTables::GetNameAndRegion(int32_t code, int32_t space, char16_t* out, int32_t size) const {
    text::CopyOut(out, size, nullptr);
    if (space == kSpaceRegion) {
        const RegionRecord* region = Region(code);
        if (region == nullptr) return 0;
        text::CopyOut(out, size, region->name.GetBuffer());
        return region->number;
    }
    if (IsCountrySpace(space)) {
        const CountryRecord* country = Country(code);
        if (country == nullptr) return 0;
        text::CopyOut(out, size, country->name.GetBuffer());
        return country->regionNumber;
    }
    if (space == kSpaceState) {
        const JurisdictionRecord* state = State(code);
        if (state == nullptr) return 0;
        text::CopyOut(out, size, state->name.GetBuffer());
        // Found through the state's country. Should that country be unknown, the number is 0 while
        // out keeps the state's name.
        return ConvertCode(nullptr, state->countryCode, kSpaceRegion, kSpaceCountry);
    }
    return 0;
}

int32_t RegionTables::GetTextAndRegion(int32_t code, int32_t space, int32_t form, char16_t* out,
                                       int32_t size) const {
    text::CopyOut(out, size, nullptr);
    // The smaller of the caller's size and kTextAndRegionUnits - 1, terminator included. A buffer
    // of kTextAndRegionUnits is thus never filled to its end, and a smaller one keeps its own
    // limit.
    int32_t copy = size < kTextAndRegionMaxCopy + 1 ? size : kTextAndRegionMaxCopy + 1;
    if (space == kSpaceRegion) {
        const RegionRecord* region = Region(code);
        if (region == nullptr) return 0;
        text::CopyOut(out, copy, region->code.GetBuffer());
        return region->number;
    }
    if (IsCountrySpace(space)) {
        const CountryRecord* country = Country(code);
        if (country == nullptr) return 0;
        const char16_t* text = form == kFormRegion ? country->regionCode : nullptr;
        if (form == kFormAutomatic || form == kFormAbbrev) text = CountryText(*country, abbrevForm);
        if (form == kFormIso3 || form == kFormShortCode || form == kFormEuCode)
            text = CountryText(*country, form);
        // A form that countries do not offer makes the whole call fail, region number included.
        if (text == nullptr) return 0;
        text::CopyOut(out, copy, text);
        return country->regionNumber;
    }
    if (space == kSpaceState) {
        const JurisdictionRecord* state = State(code);
        if (state == nullptr) return 0;
        const char16_t* text = nullptr;
        if (form == kFormState) text = state->abbrev.GetBuffer();
        if (form == kFormAbbrev) text = TextOf(nullptr, state->countryCode, kSpaceCountryCode, kFormAbbrev);
        if (form != kFormState && form != kFormAbbrev) return 0;
        text::CopyOut(out, copy, text);
        return ConvertCode(nullptr, state->countryCode, kSpaceRegion, kSpaceCountry);
    }
    return 0;
}

// Here length is plain room, with no place set aside for a terminator. For the code NA, length 2
// writes the two letters alone and length 3 adds the terminator, so callers must terminate the
// buffer themselves. The answer is 1 even when there is no current region and the text is empty.
int32_t RegionTables::GetCurrentRegionCode(char* out, int32_t length) const {
    if (out == nullptr || length <= 0) return 0;
    char code[kCodeTextBytes] = {};
    if (const RegionRecord* current = Region(currentRegion.load(std::memory_order_acquire)))
        WideToNarrow(current->code.GetBuffer(), -1, code, sizeof code);
    size_t n = std::strlen(code);
    size_t room = size_t(length);
    std::memcpy(out, code, n < room ? n : room);
    if (n < room) out[n] = 0;
    return 1;
}

int32_t RegionTables::GetCurrentCountryName(char* out, int32_t size) const {
    if (out == nullptr || size <= 0) return 0;
    out[0] = 0;
    // The text given is the current region's code, cut to leave room for the terminator; the
    // answer is its length in bytes.
    if (!CurrentRegionCode(out, size_t(size), size_t(size - 1))) return 0;
    return int32_t(std::strlen(out));
}

// Tells whether a text equals any of the four codes of some country, ignoring ASCII case. Compares
// in place, without converting or copying.
int32_t RegionTables::IsKnownCountryCode(const char* text) const {
    if (text == nullptr || text[0] == 0) return 0;
    const size_t length = std::strlen(text);
    // The records' codes have kCodeUnits units with their terminator, so a longer text cannot
    // match.
    if (length >= size_t(kCodeUnits)) return 0;
    // NA is the region code that UsesCountryJurisdictions tests, so it is refused in any case,
    // even if a country carries it. Setting bit 0x20 turns N into n and A into a.
    if (length == 2 && (text[0] | 0x20) == 'n' && (text[1] | 0x20) == 'a') return 0;
    auto same = [&](const char16_t* code) {
        size_t i = 0;
        for (; i < length && code[i]; ++i) {
            const char16_t a = code[i] < 0x80 ? char16_t(std::tolower(int(code[i]))) : code[i];
            // The cast to uint8_t keeps bytes above 0x7F from reaching tolower as negative
            // numbers, which it does not accept.
            if (a != char16_t(std::tolower(uint8_t(text[i])))) return false;
        }
        // Both texts must end together: DE against DEU stops at i = 2 with U still to come and
        // does not match. An empty code fails as well, since length is at least 1.
        return i == length && code[i] == 0;
    };
    for (uint32_t i = 0; i < countries.Count(); ++i) {
        const CountryRecord* c = countries.GetAt(i);
        if (c && (same(c->iso2Code) || same(c->iso3Code) || same(c->shortCode) || same(c->euCode))) return 1;
    }
    return 0;
}

// ---- conversions and checks ----

int32_t RegionTables::ConvertCode(const char* regionCode, int32_t code, int32_t to, int32_t from) const {
    // The target space comes before the source space in the parameters. regionCode matters only
    // when from is automatic. In every branch 0 stands for an unknown code or a pair of spaces
    // that is not offered.
    from = ResolveAutomaticSpace(regionCode, from, kConvertCurrentCodeChars);
    // A country does not convert to a country: from either country space, the targets are region
    // and numeric code.
    if (IsCountrySpace(from)) {
        const CountryRecord* country = Country(code);
        if (country == nullptr) return 0;
        if (to == kSpaceRegion) return country->regionNumber;
        if (to == kSpaceNumeric) return country->numericCode;
        return 0;
    }
    if (from == kSpaceNumeric) {
        const CountryRecord* country = CountryByNumericCode(code);
        if (country == nullptr) return 0;
        if (to == kSpaceRegion) return country->regionNumber;
        if (IsCountrySpace(to)) return country->code;
        return 0;
    }
    if (from == kSpaceState) {
        const JurisdictionRecord* state = State(code);
        if (state == nullptr) return 0;
        if (to == kSpaceRegion) return ConvertCode(nullptr, state->countryCode, kSpaceRegion, kSpaceCountry);
        if (IsCountrySpace(to)) return state->countryCode;
    }
    return 0;
}

// Answers the code when its table knows it, else kNotFound. Automatic goes by the current region's
// number alone: North America means states, every other region countries, with no regard to
// ignoreOcJurisdictions.
int32_t RegionTables::CheckCode(int32_t code, int32_t space) const {
    if (space == kSpaceAutomatic)
        space = currentRegion.load(std::memory_order_acquire) == kRegionNorthAmerica ? kSpaceState
                                                                                     : kSpaceCountry;
    if (space == kSpaceRegion) return Region(code) ? code : kNotFound;
    if (IsCountrySpace(space)) return Country(code) ? code : kNotFound;
    if (space == kSpaceState) return State(code) ? code : kNotFound;
    if (space == kSpaceNumeric) {
        const CountryRecord* country = CountryByNumericCode(code);
        // Here the answer is not the number passed in but the country's own code: numeric 276 of a
        // country with code 12 gives 12.
        return country ? country->code : kNotFound;
    }
    return kNotFound;
}

// An unknown state gives kNotFound, where ConvertCode would give 0.
int32_t RegionTables::GetStateCountry(int32_t code) const {
    const JurisdictionRecord* state = State(code);
    return state ? state->countryCode : kNotFound;
}

int32_t RegionTables::StateHasAbbrev(int32_t code) const {
    const JurisdictionRecord* state = State(code);
    return state && !state->abbrev.IsEmpty() ? 1 : 0;
}

// ---- per-country conventions ----

int32_t RegionTables::ShowsRoutePrefix(int32_t country) const {
    const CountryRecord* record = Country(country);
    // An unknown country shows the prefix; the two yes-or-no questions that follow default to 0
    // instead.
    return record ? (record->showsRoutePrefix ? 1 : 0) : 1;
}

int32_t RegionTables::IsNumberAfterStreet(int32_t country) const {
    const CountryRecord* record = Country(country);
    return record && record->addressOrder == 'A' ? 1 : 0;
}

int32_t RegionTables::IsPostcodeFirst(int32_t country) const {
    const CountryRecord* record = Country(country);
    return record && record->postcodeFirst ? 1 : 0;
}

int32_t RegionTables::GetTruckDefault(int32_t country, int32_t index) const {
    const CountryRecord* record = Country(country);
    // Both an unknown country and an index outside 0 to kTruckDimensions - 1 count as having no
    // limit.
    if (record == nullptr || index < 0 || index >= kTruckDimensions) return kNoTruckLimit;
    return record->truckDefault[index];
}

// ---- other ----

int32_t RegionTables::GetAccessRuleValue(int32_t rule, int32_t which) const {
    const AccessRule* record = Rule(rule);
    if (record == nullptr) return kNotFound;
    double value;
    switch (which) {
    case 1:
        value = record->value1;
        break;
    case 2:
        value = record->value2;
        break;
    case 3:
        value = record->value3;
        break;
    default:
        return kNotFound;
    }
    // A value of 2.5 becomes 2500; what is left behind the third decimal is dropped, not rounded.
    int32_t result = TruncateToInt(value * kRuleValueScale);
    // A value of -0.5 becomes -500, lies below -1 and is answered as 5000. Exactly -1 passes
    // through and looks the same as kNotFound.
    return result < kNotFound ? kRuleValueBelowRange : result;
}

void RegionTables::FormatPlaceLine(CWideString& out, int32_t country, const char16_t* city,
                                   const char16_t* state, const char16_t* postcode) const {
    // out is emptied before the texts are read, so none of them may point into it.
    out.SetLength(0);
    bool hasCity = !text::IsEmpty(city);
    bool hasState = !text::IsEmpty(state);
    bool hasPostcode = !text::IsEmpty(postcode);
    // With Berlin, BE and 10115 this order gives "10115 Berlin, BE" and the other one "Berlin, BE
    // 10115". Separators go only between texts that are present, so a postcode alone has no blank
    // on either side.
    if (IsPostcodeFirst(country)) {
        if (hasPostcode) out.Append(postcode);
        if (hasPostcode && (hasCity || hasState)) out.Append(u" ");
    }
    if (hasCity) out.Append(city);
    if (hasCity && hasState) out.Append(u", ");
    if (hasState) out.Append(state);
    if (!IsPostcodeFirst(country)) {
        if (hasPostcode && (hasCity || hasState)) out.Append(u" ");
        if (hasPostcode) out.Append(postcode);
    }
}

} // namespace region
