// The road text and border remark of a maneuver, and the helpers every phrase shares.
#include <atomic>
#include <cstdio>

#include "dqorutil/EncodingConversion.h"
#include "language/LanguageModule.h"
#include "region/RegionCodes.h"
#include "region/RegionModule.h"
#include "trip/directions/DirectionsText.h"
#include "trip/directions/ManeuverList.h"
#include "trip/directions/PhraseText.h"

namespace {

using namespace phrasetext;

// Jurisdiction codes of the installed table whose names come first on roads of level 4.
constexpr int32_t kNameFirstJurisdiction = 223;
constexpr const char16_t* kNameFirstCountry = u"US";
// Road levels: from 5 on (ferries, ramps, local roads) the second name goes first, and from 4 on
// everywhere but in the name-first countries.
constexpr uint8_t kFerryLevel = 5;
constexpr uint8_t kMinorLevel = 4;
constexpr const char16_t* kCanada = u"Canada";
constexpr int32_t kRegionTextChars = 63;
constexpr int32_t kBorderWordBytes = 64;

// Holds the address only, so the tables must live as long as they are set here.
std::atomic<const region::RegionTables*> g_tables{nullptr};

// A key's words as UTF-8 for the 8-bit border remark.
void NarrowWord(Language* language, const char* key, char* out, int32_t size) {
    const Word word(language, key, kAsStored);
    WideToNarrow(word.Text(), -1, out, size);
}

void NarrowText(const CWideString& text, char* out, int32_t size) {
    WideToNarrow(text.GetBuffer(), -1, out, size);
}

} // namespace

// Appends at the terminator already in out, which must therefore hold a terminated text on entry.
// remaining counts characters without the terminator, so the buffer needs one unit more than the
// first limit: with 5 left, "ab" and then "cdef" give "abcde" in 6 units, and later texts add
// nothing. A null text adds nothing either.
void AppendBounded(char16_t* out, const char16_t* text, int32_t& remaining) {
    if (out == nullptr) return;
    int32_t end = 0;
    while (out[end] != 0)
        ++end;
    int32_t n = 0;
    for (; text != nullptr && text[n] != 0 && n < remaining; ++n)
        out[end + n] = text[n];
    out[end + n] = 0;
    remaining -= n;
}

// The release store pairs with the acquire load in the getter: a thread that sees the pointer also
// sees what was written to the tables before it was set. Setting null brings back the region
// module's own tables.
void Directions_SetRegionTables(const region::RegionTables* tables) {
    g_tables.store(tables, std::memory_order_release);
}

const region::RegionTables* Directions_GetRegionTables() {
    const region::RegionTables* tables = g_tables.load(std::memory_order_acquire);
    return tables != nullptr ? tables : GetRegionTables();
}

namespace phrasetext {

// chars excludes the terminator, hence the + 1 in both calls; the cap keeps that within m_text.
Word::Word(Language* language, const char* key, uint32_t flags, int32_t chars) {
    if (chars > kLongKeyChars) chars = kLongKeyChars;
    if (language != nullptr) {
        language->Translate(key, m_text, chars + 1, flags);
    } else {
        NarrowToWide(key, -1, m_text, chars + 1);
    }
}

Language* LanguageOf(const ManeuverList& list) {
    Language* language = list.LanguageObject();
    return language != nullptr ? language : GetLanguage();
}

int32_t LanguageId(const Language* language) {
    return language != nullptr ? language->CurrentLanguageId() : kLanguageUsEnglish;
}

bool IsSpecialConnector(uint8_t linkForm) {
    return linkForm == 2 || linkForm == 3;
}

bool IsRampLike(const Maneuver& m) {
    return m.roadClass == Maneuver::kRampClass || Maneuver::IsRoundaboutForm(m.linkForm);
}

// The buffer starts out zeroed, so without region tables the result is an empty text.
CWideString JurisdictionText(int32_t code, int32_t space, int32_t form) {
    char16_t text[kRegionTextChars + 1] = {};
    if (const region::RegionTables* tables = Directions_GetRegionTables())
        tables->GetJurisdictionText(nullptr, code, space, form, text, kRegionTextChars + 1);
    CWideString out;
    out.Assign(text);
    return out;
}

CWideString JurisdictionName(int32_t code, int32_t space, int32_t form) {
    char16_t text[kRegionTextChars + 1] = {};
    if (const region::RegionTables* tables = Directions_GetRegionTables())
        tables->GetJurisdictionName(nullptr, code, space, form, text, kRegionTextChars + 1);
    CWideString out;
    out.Assign(text);
    return out;
}

bool DrivesOnLeft(int32_t country) {
    const region::RegionTables* tables = Directions_GetRegionTables();
    const region::CountryRecord* record = tables != nullptr ? tables->Country(country) : nullptr;
    return record != nullptr && record->side == 'L';
}

// Two null pointers are equal, one null is not. The loop stops at the first difference or at the
// end of a, and the last comparison settles it: "ab" against "abc" compares 0 with 'c'.
bool SameText(const char16_t* a, const char16_t* b) {
    if (a == nullptr || b == nullptr) return a == b;
    for (; *a != 0 && *a == *b; ++a, ++b) {
    }
    return *a == *b;
}

} // namespace phrasetext

// limit excludes the terminator, so out needs limit + 1 units. Returns the length written, and 0
// for an index without a maneuver.
int32_t ManeuverList::GetDetourName(int32_t index, char16_t* out, int32_t limit, bool fullText) const {
    if (out == nullptr || limit < 0) return 0;
    out[0] = 0;
    const Maneuver* m = Get(index);
    if (m == nullptr) return 0;
    if (fullText) {
        GetRoadText(index, out, limit);
    } else {
        int32_t n = 0;
        // The bounds are tested before the name is read, so a name that fills its array without a
        // terminator is not overrun.
        for (; n < limit && n < Maneuver::kNameUnits && m->name[n] != 0; ++n)
            out[n] = m->name[n];
        out[n] = 0;
    }
    int32_t length = 0;
    while (length < limit && out[length] != 0)
        ++length;
    out[length] = 0;
    return length;
}

// Joins the maneuver's two names, the second one in brackets. With name A and street name B, a
// class 3 road reads "A (B)", and a class 4 road outside the name-first countries "B (A)". With
// brackets suppressed only the leading name is left: "A" and "B".
void ManeuverList::GetRoadText(int32_t index, char16_t* out, int32_t limit) const {
    Phrase text(out, limit);
    const Maneuver* m = Get(index);
    if (m == nullptr) return;
    const CWideString country =
        JurisdictionText(m->country, region::kSpaceCountryCode, region::kFormShortCode);
    const CWideString nameFirstCode =
        JurisdictionText(kNameFirstJurisdiction, region::kSpaceCountry, region::kFormAbbrev);
    // A country without a text counts as name-first, which is also the outcome for class 4 when
    // there are no region tables.
    const bool nameFirst = m->roadClass < kFerryLevel && !IsSpecialConnector(m->linkForm) &&
                           (m->roadClass < kMinorLevel || country.EqualsText(kNameFirstCountry) ||
                            country.IsEmpty() || country.Equals(nameFirstCode));
    const bool suppressed = bracketSuppression != 0;
    const bool hasSecond = m->streetName[0] != 0;
    const bool secondFirst = !nameFirst && hasSecond;
    if (secondFirst) {
        text << m->streetName;
        if (!suppressed) text << u" (";
    }
    if (!(secondFirst && suppressed)) {
        text << m->name;
        const region::RegionTables* tables = Directions_GetRegionTables();
        const int32_t northAmerica =
            tables != nullptr
                ? tables->FindJurisdiction(nullptr, u"NA", region::kFormRegion, region::kSpaceRegion)
                : 0;
        // The test against 0 keeps a lookup that found nothing from matching a current region of
        // 0.
        const bool installed =
            tables != nullptr && northAmerica != 0 && tables->currentRegion.load() == northAmerica;
        // The compass word belongs to the numbered route, so it follows the name directly and
        // falls inside the brackets when the street name leads.
        if (m->turnCode != 0 && m->routeNumber != 0 && installed) {
            Language* language = LanguageOf(*this);
            char16_t word[kShortKeyChars + 1] = {};
            if (language != nullptr)
                language->GetCompassWord(m->direction, word, kShortKeyChars + 1, kUpperLeadingSpace);
            text << word;
        }
    }
    if (secondFirst && !suppressed) text << u")";
    if (!suppressed && nameFirst && hasSecond) text << u" (" << m->streetName << u")";
}

// Describes the border between a maneuver and its successor, for example " (to OH/IN State Line)".
// Returns 0 with an empty text when there is no successor or no border.
int ManeuverList::GetBorderText(int32_t index, char* out, int32_t size) const {
    if (out != nullptr && size > 0) out[0] = 0;
    const Maneuver* m = Get(index);
    // Without the sign test an index of -1 would pick maneuver 0 as the successor.
    const Maneuver* next = index >= 0 ? Get(index + 1) : nullptr;
    if (m == nullptr || next == nullptr || out == nullptr || size <= 0) return 0;
    Language* language = LanguageOf(*this);
    char to[kBorderWordBytes];
    char line[kBorderWordBytes];
    char from[kBorderWordBytes];
    char into[kBorderWordBytes];
    NarrowWord(language, "to", to, kBorderWordBytes);
    // The successor carries the reason for the crossing. Country is tested first, so a border that
    // is both is reported as a country line.
    if (next->reasons & ManeuverReason::kCountry) {
        NarrowText(JurisdictionText(m->country, region::kSpaceCountry, region::kFormAbbrev), from,
                   kBorderWordBytes);
        NarrowText(JurisdictionText(next->country, region::kSpaceCountry, region::kFormAbbrev), into,
                   kBorderWordBytes);
        NarrowWord(language, "Country Line", line, kBorderWordBytes);
    } else if (next->reasons & ManeuverReason::kState) {
        std::snprintf(from, sizeof from, "%s", m->stateText);
        std::snprintf(into, sizeof into, "%s", next->stateText);
        const CWideString name = JurisdictionName(m->country, region::kSpaceCountry, region::kFormAbbrev);
        // The wording follows the country of the maneuver being left; the comparison gives 0 for a
        // match.
        const bool canada = directionstext::FoldedCompare(name.GetBuffer(), kCanada) == 0;
        NarrowWord(language, canada ? "Provincial Line" : "State Line", line, kBorderWordBytes);
    } else {
        return 0;
    }
    std::snprintf(out, size_t(size), " (%s %s/%s %s)", to, from, into, line);
    return 1;
}
