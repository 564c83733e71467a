/*
 * Turns typed place text into a kind and the fields postcode, place, state, extra and note, or
 * into a coordinate pair. Parse clears the fields, peels off the SPLC prefix and the note, and
 * hands the rest to SplitPlace, which settles the state before SplitPostcode looks at the text in
 * front of it. That order matters because the European rules read state and may replace it. The
 * classifiers shorten or respell the candidate they are given and record in m_postcodeTyped how
 * many typed characters it used, which is where the place begins.
 */
#include "geocode/address/AddressParser.h"

#include <cstring>
#include <strings.h>

#include "dqorutil/CoordinateText.h"
#include "dqorutil/EncodingConversion.h"
#include "geocode/GeoModule.h"
#include "geocode/address/ParserText.h"
#include "region/RegionModule.h"
#include "region/RegionTables.h"

using parsertext::At;
using parsertext::IsBlank;
using parsertext::IsDigit;
using parsertext::IsLetter;

namespace {

// The jurisdiction whose abbreviation a British-style postcode takes as its state.
constexpr int32_t kLetterPostcodeJurisdiction = 223;
// Counted without the terminator; the buffer and the size passed to GetJurisdictionText are one
// larger.
constexpr int32_t kCountryAbbrevChars = 7;
constexpr int32_t kRegionCodeBytes = 16;
constexpr int32_t kUsZipDigits = 5;
constexpr int32_t kUsZipPlusFourDigits = 9;
constexpr int32_t kShortestNumericPostcode = 4;
constexpr int32_t kLongestDashedPostcode = 6;

// Compares an upper-cased copy, so region keeps its own spelling and code has to be given in
// capitals.
bool RegionIs(const CWideString& region, const char16_t* code) {
    CWideString upper = region;
    upper.MakeUpper();
    return upper.EqualsText(code);
}

// True for "Calif." but not for "D.C.", whose first dot is not its last character. A lone "." has
// its dot at index 0 and fails too, so dropping the dot cannot empty the text.
bool EndsInItsOnlyDot(const CWideString& text) {
    const int32_t dot = text.Find(u".");
    return dot > 0 && dot + 1 == int32_t(text.GetLength());
}

int32_t LeadingDigits(const CWideString& text) {
    int32_t n = 0;
    while (n < int32_t(text.GetLength()) && IsDigit(text.GetBuffer()[n]))
        ++n;
    return n;
}

} // namespace

// The caller's option word is kept by address, so it must outlive the parser, and later changes to
// it take effect. Without one the parser points at its own flags, which are zero.
AddressParser::AddressParser(uint32_t* options, const SynonymTables* tables,
                             const region::RegionTables* regions)
    : options(options ? options : &m_ownOptions), m_tables(tables), m_regions(regions) {
    region.Assign(u"NA");
    Reset();
}

AddressParser::~AddressParser() {
    variants.Clear();
    crossVariants.Clear();
    tokens.Clear();
}

const SynonymTables* AddressParser::Tables() const {
    return m_tables ? m_tables : Geo_GetSynonymTables();
}

// The fallback is looked up at each call, not stored; the result can still be null, which callers
// test.
const region::RegionTables* AddressParser::Regions() const {
    return m_regions ? m_regions : GetRegionTables();
}

// The region outlives Reset, so it need not be set again before each Parse.
void AddressParser::SetRegion(const char* code) {
    region.AssignNarrow(code ? code : "");
}

// Clears the results of the previous text but leaves region, the options, the word tokens and the
// two variant arrays as they are.
void AddressParser::Reset() {
    postcode.Assign(u"");
    place.Assign(u"");
    state.Assign(u"");
    extra.Assign(u"");
    note.Assign(u"");
    coordinateA = coordinateB = 0;
    parseFlags = 0;
    flags = 0;
    streetFlags = 0;
    streetCount = 0;
    noType = noPrefix = noSuffix = noHouseNumber = 1;
    kind = kNothing;
    m_postcodeTyped = 0;
}

int16_t AddressParser::Parse(CWideString& text) {
    Reset();
    text = text.Trimmed();
    if (text.IsEmpty() || text.EqualsText(u",")) {
        flags |= kEmptyText;
        return kind = kNothing;
    }
    int32_t a = 0;
    int32_t b = 0;
    // Tried before the text is split; on success postcode, place and state stay as empty as Reset
    // left them.
    if (ParseTextPairW(text.GetBuffer(), &a, &b)) {
        coordinateA = a;
        coordinateB = b;
        return kind = kCoordinate;
    }
    // The prefix is matched in either case and cut from the caller's text. "splc 123456789" goes
    // on as "123456789", and kSplcGiven later keeps the nine digits from being cut to a five-digit
    // ZIP.
    CWideString lead = text.Mid(0, 4);
    lead.MakeUpper();
    if (lead.EqualsText(u"SPLC")) {
        parseFlags |= kSplcGiven;
        text = text.Mid(4).Trimmed();
    }
    // The note is taken off before the commas are looked at, so commas inside it cannot be read as
    // separators. A semicolon at index 0 has nothing in front of it and stays in the text.
    const int32_t semicolon = text.Find(u";");
    if (semicolon > 0) {
        note = text.Mid(semicolon + 1).Trimmed();
        text = text.Mid(0, semicolon);
    }
    kind = SplitPlace(text);
    // Nine digits typed without a hyphen come back whole as kUsZip: "085401234" is stored here as
    // "08540". The place was already split off by the typed length, so this cut does not move it.
    if (!(parseFlags & kSplcGiven) && kind == kUsZip && postcode.GetLength() > uint32_t(kUsZipDigits))
        postcode = postcode.Mid(0, kUsZipDigits);
    return kind;
}

// Compares the whole text, in either case: "nl" becomes "NX", while "NLD" stays. A second call on
// the result changes nothing, so SplitPlace and IsKnownState can both apply it.
void AddressParser::ApplyNlRule(CWideString& text) const {
    if (!(Options() & kOptionNlIsNx)) return;
    CWideString upper = text;
    upper.MakeUpper();
    if (upper.EqualsText(u"NL")) text.Assign(u"NX");
}

// Reads two forms. "Princeton, NJ, Mercer" is split at its commas into head, state and extra;
// without a comma, "Princeton NJ" gives its last two letters as the state. Both end in
// SplitPostcode, whose kind is returned.
int16_t AddressParser::SplitPlace(const CWideString& text) {
    const int32_t comma = text.Find(u",");
    const int32_t length = int32_t(text.GetLength());
    if (comma > 0 && comma < length) {
        const CWideString head = text.Mid(0, comma).Trimmed();
        const CWideString rest = text.Mid(comma + 1);
        const int32_t second = rest.Find(u",");
        if (second >= 0) {
            state = rest.Mid(0, second);
            extra = rest.Mid(second + 1).Trimmed();
        } else {
            state = rest;
        }
        state = state.Trimmed();
        // A comma with nothing after it leaves the state empty without raising kUnknownState.
        if (!state.IsEmpty()) {
            if (EndsInItsOnlyDot(state)) state.SetLength(int32_t(state.GetLength()) - 1);
            ApplyNlRule(state);
            if (!IsKnownState(state)) {
                state.Assign(u"");
                flags |= kUnknownState;
            }
        }
        return SplitPostcode(head);
    }
    CWideString whole = text;
    if (EndsInItsOnlyDot(whole)) whole.SetLength(int32_t(whole.GetLength()) - 1);
    const int32_t n = int32_t(whole.GetLength());
    // Fewer than three characters cannot hold a blank and a two-letter state, and index n - 3
    // would be negative. The empty head passed on yields kPlace with an empty place.
    if (n < 3) return SplitPostcode(CWideString());
    CWideString head = whole;
    state.Assign(u"");
    // In "Princeton NJ" n is 12 and index 9 is the blank, so the state is "NJ" and the head the
    // nine characters before it.
    if (IsBlank(whole.GetBuffer()[n - 3])) {
        state = whole.Mid(n - 2);
        ApplyNlRule(state);
        // An ending such as "Wien 12" is no state: the state is cleared and head keeps the whole
        // text.
        if (!IsLetter(state.GetBuffer()[0])) {
            state.Assign(u"");
        } else {
            head = whole.Mid(0, n - 3);
            if (!IsKnownState(state)) state.Assign(u"");
        }
    } else {
        extra.Assign(u"");
    }
    return SplitPostcode(head);
}

// Changes its argument: the text comes back in capitals and with the NL rule applied, and that is
// the form stored in state. Without region tables a state counts as unknown.
int AddressParser::IsKnownState(CWideString& text) {
    text.MakeUpper();
    ApplyNlRule(text);
    const region::RegionTables* tables = Regions();
    char code[kRegionCodeBytes] = {};
    WideToNarrow(region.GetBuffer(), -1, code, sizeof code);
    if (tables && tables->FindJurisdiction(code, text.GetBuffer(), region::kFormAutomatic,
                                           region::kSpaceAutomatic) >= 1)
        return 1;
    flags |= kUnknownState;
    return 0;
}

// Classifies the first characters of the head and takes the place from what follows them. Kinds
// above kPlace are postcodes; otherwise the head as a whole becomes the place and the kind is
// kPlace, even where the classifier said kNothing.
int16_t AddressParser::SplitPostcode(const CWideString& headText) {
    postcode.Assign(u"");
    CWideString head = headText;
    // A closing star is dropped when it is the first one, so "085*" is classified as "085".
    const int32_t star = head.Find(u"*");
    if (star >= 0 && star + 1 == int32_t(head.GetLength())) head.SetLength(star);
    const int32_t n = int32_t(head.GetLength());
    CWideString candidate = head.Mid(0, n < kPostcodeCandidateChars ? n : kPostcodeCandidateChars);
    int16_t result = ClassifyPostcode(candidate);
    if (result > kPlace) {
        postcode = candidate;
        // The place follows what the user typed as the postcode, whatever the rules made of it.
        const int32_t c = m_postcodeTyped;
        // A place needs at least three remaining characters, such as a blank and two letters. In
        // "08540-1234" the character after the five typed digits is the hyphen, so the rest of the
        // ZIP does not become a place. The length test stands first because c can lie past the end
        // of head.
        if (n - c > 2 && head.GetBuffer()[c] != u'-')
            place = head.Mid(c);
        else
            place.Assign(u"");
    } else {
        place = head;
        result = kPlace;
    }
    place = place.Trimmed();
    // A further part with a digit among its first two characters is dropped, as in "Princeton, NJ,
    // 08540"; the length test makes sure both characters exist.
    if (extra.GetLength() > 1 && (IsDigit(extra.GetBuffer()[0]) || IsDigit(extra.GetBuffer()[1])))
        extra.Assign(u"");
    return result;
}

// Trimming comes after the classifying, so m_postcodeTyped still counts blanks that were typed and
// the place offset stays right.
int16_t AddressParser::ClassifyPostcode(CWideString& candidate) {
    int16_t result = ClassifyByRegion(candidate);
    candidate = candidate.Trimmed();
    return result;
}

int16_t AddressParser::ClassifyByRegion(CWideString& candidate) {
    const int32_t length = int32_t(candidate.GetLength());
    m_postcodeTyped = length;
    if (length < 2 && !candidate.EqualsText(u"*")) return kNothing;
    if (RegionIs(region, u"NA")) return ClassifyNorthAmerican(candidate);
    if (RegionIs(region, u"EU") || RegionIs(region, u"AS") || RegionIs(region, u"AF"))
        return ClassifyEuropean(candidate);
    // Digits that fill the candidate are accepted from two upwards, but in front of other text
    // there must be four: "2000 Sydney" gives "2000", while "12 Foo" is left to be a place.
    const int32_t digits = LeadingDigits(candidate);
    if (digits == length) return kNumeric;
    candidate = candidate.Mid(0, digits);
    m_postcodeTyped = digits;
    return digits >= kShortestNumericPostcode ? kNumeric : kNothing;
}

int16_t AddressParser::ClassifyNorthAmerican(CWideString& candidate) {
    const int32_t length = int32_t(candidate.GetLength());
    const char16_t* c = candidate.GetBuffer();
    if (IsDigit(At(c, length, 0)) && IsDigit(At(c, length, 1))) {
        const int32_t digits = LeadingDigits(candidate);
        // Digits alone are accepted at other lengths too, so "085" is a partial ZIP. Followed by
        // other text they must number five or nine, which leaves "10 Downing" to be a place.
        if (digits == length) return kUsZip;
        if (digits != kUsZipDigits && digits != kUsZipPlusFourDigits) return kNothing;
        candidate = candidate.Mid(0, digits);
        m_postcodeTyped = digits;
        return kUsZip;
    }
    if (!IsDigit(At(c, length, 1)) || !IsLetter(At(c, length, 0))) return kNothing;
    if (length == 3) return IsLetter(c[2]) ? kCanadaPartial : kNothing;
    if (!IsLetter(At(c, length, 2))) return kNothing;
    // Runs after the last character test on its path, because c points into the buffer candidate
    // had before the assignment.
    auto cut = [&](int32_t n) {
        candidate = candidate.Mid(0, n);
        m_postcodeTyped = n;
    };
    const char16_t third = At(c, length, 3);
    // "K1A 0B1" is full at seven characters. A shorter match keeps what fits the pattern: "K1A 0"
    // stays at five, and "K1A Ottawa" is cut to "K1A".
    if (IsBlank(third)) {
        int16_t result = kCanadaPartial;
        if (IsDigit(At(c, length, 4))) {
            if (IsLetter(At(c, length, 5))) {
                if (IsDigit(At(c, length, 6))) {
                    cut(7);
                    result = kCanadaFull;
                } else {
                    cut(6);
                }
            } else {
                cut(5);
            }
        } else {
            cut(3);
        }
        return result;
    }
    if (!IsDigit(third)) return kNothing;
    int16_t result = kCanadaPartial;
    if (IsLetter(At(c, length, 4))) {
        if (IsDigit(At(c, length, 5))) {
            cut(6);
            result = kCanadaFull;
        } else {
            cut(5);
        }
    } else {
        cut(4);
    }
    // "K1A0B1" is stored as "K1A 0B1". The blank goes in after the cut, so m_postcodeTyped stays
    // at the six characters typed.
    candidate.Insert(3, u" ", 1);
    return result;
}

// Works on two copies: alt, with a blank supplied where none was typed, is used for testing letter
// postcodes, while candidate keeps the typed form. Text starting with a letter is matched against
// the British pattern, text starting with two digits is read character by character.
int16_t AddressParser::ClassifyEuropean(CWideString& candidate) {
    CWideString alt = candidate;
    int32_t blank = -1;
    for (int32_t i = 0; i < int32_t(candidate.GetLength()) && blank < 0; ++i)
        if (IsBlank(candidate.GetBuffer()[i])) blank = i;
    if (blank < 0 && candidate.GetLength() >= 5) {
        // The inward part is the last three characters, so "SW1A1AA" is tested as "SW1A 1AA".
        blank = int32_t(candidate.GetLength()) - 3;
        alt.Insert(blank, u" ", 1);
    }
    if (blank > 0 && blank < int32_t(candidate.GetLength())) {
        // Cuts at the second blank, where the place begins: "SW1A 1AA London" is reduced to "SW1A
        // 1AA". Both copies can be cut at the same index because a supplied blank occurs only when
        // candidate has none.
        for (int32_t i = blank + 1; i < int32_t(candidate.GetLength()); ++i) {
            if (!IsBlank(candidate.GetBuffer()[i])) continue;
            candidate = candidate.Mid(0, i);
            alt = alt.Mid(0, i);
            break;
        }
    }
    const CWideString saved = candidate;
    m_postcodeTyped = int32_t(saved.GetLength());
    const int32_t n = int32_t(alt.GetLength());
    const char16_t* a = alt.GetBuffer();
    if (IsLetter(At(a, n, 0)) && !IsBlank(At(a, n, 1)) && At(a, n, 1) != u'-') {
        char16_t country[kCountryAbbrevChars + 1] = {};
        if (const region::RegionTables* tables = Regions()) {
            char code[kRegionCodeBytes] = {};
            WideToNarrow(region.GetBuffer(), -1, code, sizeof code);
            tables->GetJurisdictionText(code, kLetterPostcodeJurisdiction, region::kSpaceCountry,
                                        region::kFormAbbrev, country, kCountryAbbrevChars + 1);
        }
        int16_t result = kNothing;
        bool withState = false;
        // The outward part of one, two or three letters and digits before the blank.
        int32_t outward = 0;
        for (int32_t w = 2; w <= 4 && outward == 0; ++w)
            if (n == w || IsBlank(At(a, n, w))) outward = w;
        if (outward != 0) {
            // The digit tells a postcode from a word. "London" was turned into "Lon don" and has
            // an outward part of three, but there is no digit around its blank, so it stays
            // kNothing.
            const bool digitSeen = IsDigit(At(a, n, outward - 1)) ||
                                   (outward > 2 && IsDigit(At(a, n, outward - 2))) ||
                                   (n > outward + 1 && IsDigit(At(a, n, outward + 1)));
            if (digitSeen) {
                // Counts what follows the outward part and its blank: "SW1A 1" is kNumeric, "SW1A
                // 1AA" is kFullPostcode, and both set the state. "SW1A" alone is kNumeric and
                // leaves the state as it was.
                if (n == outward + 2) {
                    result = kNumeric;
                    withState = true;
                } else if (n == outward + 3 && IsLetter(At(a, n, outward + 2))) {
                    result = kFullPostcode;
                    withState = true;
                } else if (n == outward + 4 && IsLetter(At(a, n, outward + 2)) &&
                           IsLetter(At(a, n, outward + 3))) {
                    result = kFullPostcode;
                    withState = true;
                } else if (n == outward || n == outward + 1) {
                    result = kNumeric;
                }
            }
        }
        // Overrides a state SplitPlace has already stored.
        if (withState) state.Assign(country);
        candidate = saved;
        return result;
    }
    const int32_t length = int32_t(candidate.GetLength());
    const char16_t* c = candidate.GetBuffer();
    if (IsDigit(At(c, length, 0)) && IsDigit(At(c, length, 1))) {
        int16_t result = kNumeric;
        CWideString out;
        int32_t i = 0;
        for (; i < length; ++i) {
            const char16_t ch = c[i];
            if (IsDigit(ch)) {
                out.Append(&ch, 1);
            } else if (ch == u'-' && length > 3 && IsDigit(c[3])) {
                // A hyphen after four digits ends the postcode when a digit follows, so "1234-567"
                // gives "1234". In "00-950" it stands at index 2 and is kept.
                if (i == 4 && length > 5 && IsDigit(c[5])) break;
                out.Append(&ch, 1);
            } else if (IsBlank(ch) && length > 4) {
                // "1234 AB" is stored as "1234AB" with its blank removed, while i ends at 7 so
                // that the typed length still includes the blank.
                if (i == 4 && length > 5 && IsLetter(c[5]) && LetterPairEndsWord(candidate)) {
                    out.Append(&c[5], 1);
                    result = kFullPostcode;
                    i = 6;
                    if (IsLetter(At(c, length, 6))) {
                        out.Append(&c[6], 1);
                        i = 7;
                    }
                    break;
                }
                // The blank in "123 45" is kept because the fifth character is a digit; the one in
                // "1010 Wien" is passed over but still counted in i. A blank kept at the end is
                // trimmed by ClassifyPostcode.
                if (IsDigit(c[4])) out.Append(&ch, 1);
            } else {
                break;
            }
        }
        m_postcodeTyped = i;
        if (!out.IsEmpty() && out.GetLength() < uint32_t(kLongestDashedPostcode) && RegionIs(region, u"EU")) {
            CWideString upperState = state;
            upperState.MakeUpper();
            // With the state PL, "00950" becomes "00-950". Index 2 exists because this branch
            // starts with two digits.
            if (upperState.EqualsText(u"PL") && LeadingDigits(out) == int32_t(out.GetLength()))
                out.Insert(2, u"-", 1);
        }
        if (!out.IsEmpty()) candidate = out;
        return result;
    }
    if (IsDigit(At(c, length, 0)) && IsBlank(At(c, length, 1))) {
        CWideString lower = candidate;
        lower.MakeLower();
        if (lower.Find(u"dublin") >= 0 || lower.Find(u"cork") >= 0) {
            // A Dublin or Cork district: the postcode is its leading digit, and the place starts one
            // character past the candidate.
            m_postcodeTyped = length + 1;
            candidate = candidate.Mid(0, 1);
            return kNumeric;
        }
    }
    return kNothing;
}

// The letters after "1234 " are a Dutch letter pair only when they end the text or a word:
// "9494 Schaan" is a postcode and a place.
bool AddressParser::LetterPairEndsWord(const CWideString& candidate) {
    const int32_t length = int32_t(candidate.GetLength());
    const char16_t* c = candidate.GetBuffer();
    // Index 5 is the first character after "1234 ". The scan stops at 7, so a third letter, as in
    // "1234 ABC", fails the test below.
    int32_t end = 5;
    while (end < 7 && IsLetter(At(c, length, end)))
        ++end;
    return end == length || IsBlank(At(c, length, end));
}
