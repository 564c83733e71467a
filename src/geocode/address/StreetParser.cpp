// The street half of the address parser: the words of a street text and the readings built from them.

#include <algorithm>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "dqorutil/CHeap.h"
#include "dqorutil/CaseMapping.h"
#include "geocode/address/AddressParser.h"
#include "geocode/address/ParserText.h"
#include "geocode/address/SynonymTables.h"
#include "link/LinkModule.h"
#include "region/RegionTables.h"
#include "region/RouteCoder.h"

using parsertext::AnsiFromWide;
using parsertext::IsBlank;
using parsertext::IsDigit;
using parsertext::IsLetter;
using parsertext::WideFromAnsi;
using parsertext::WideText;

namespace {

// Limits the street name that MoveHouseNumberToFront puts behind the number; the number itself is
// moved whole.
constexpr int32_t kMovedNameChars = 100;
// Size of the name buffer in RewriteStateRoutes, in char16_t units, also passed to the lookup as
// its capacity.
constexpr int32_t kStateNameUnits = 255;
// RewriteStateRoutes takes up to this many characters of the state text and adds a hyphen: "NY"
// gives "NY-", "Ohio" gives "Ohi-".
constexpr int32_t kStateAbbrevChars = 3;
constexpr int32_t kRouteTypes = region::RouteCoder::kRouteTypeCount;
// A route number has at most four digits; the codes of larger numbers would name other routes.
constexpr uint32_t kLargestRouteNumber = region::kRouteTypeFactor - 1;
// AddNumberedRouteNames handles a street of exactly this many words, a word and then a number.
constexpr uint32_t kNumberedRouteWords = 2;
// The words after a house number that make another house of the same number ("4bis", "4 ter").
constexpr const char* kNumberSuffixWords[] = {"BIS", "TER", "QUATER"};

// Whether text[from, to) is a suffix a house number carries: one letter ("5b", "12B") or a word of
// kNumberSuffixWords, any case. Never a word of two letters, so "2nd" or "1er" stay words.
template <typename Char> bool IsNumberSuffix(const Char* text, int32_t from, int32_t to) {
    // Tests ASCII letters alone, so the result is the same for char and char16_t text, and an
    // accented letter is no suffix.
    auto letter = [](Char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (to - from == 1) return letter(text[from]);
    for (const char* word : kNumberSuffixWords) {
        const int32_t n = int32_t(std::strlen(word));
        if (n != to - from) continue;
        int32_t k = 0;
        // Clearing bit 0x20 turns an ASCII small letter into its capital ('b' 0x62 becomes 'B'
        // 0x42). Lengths were compared before, so the loop stays inside the text.
        while (k < n && (text[from + k] & ~0x20) == word[k])
            ++k;
        if (k == n) return true;
    }
    return false;
}

// Digits, a hyphen and digits: a range of houses ("71-75"), text[0, length).
template <typename Char> bool IsNumberRange(const Char* text, int32_t length) {
    int32_t k = 0;
    while (k < length && text[k] >= '0' && text[k] <= '9')
        ++k;
    // At least one digit must stand before the hyphen and one character after it: "-75" stops with
    // k = 0, and "71-" with k = 2 because k + 1 equals the length 3. A second hyphen fails the
    // loop below, so "71-75-77" is no range.
    if (k == 0 || k + 1 >= length || text[k] != '-') return false;
    for (int32_t j = k + 1; j < length; ++j)
        if (text[j] < '0' || text[j] > '9') return false;
    return true;
}

// Digits and a suffix of IsNumberSuffix: text[0, length).
template <typename Char> bool IsLetteredNumber(const Char* text, int32_t length) {
    int32_t digits = 0;
    while (digits < length && text[digits] >= '0' && text[digits] <= '9')
        ++digits;
    // Both bounds matter: "12" has no suffix left (digits equals length) and "b" has no digits.
    // "12b" and "4bis" pass, "12th" does not.
    return digits > 0 && digits < length && IsNumberSuffix(text, digits, length);
}

// Both sides of a comparison go through this, so texts that differ only in case, or in what the
// search folding levels out, compare equal.
char16_t Fold(char16_t c) {
    return FoldCharForSearch(ToUpperChar(c));
}

// An empty lead matches any text, so callers have to make sure that the lead holds something.
bool FoldedStartsWith(const CWideString& text, const CWideString& lead) {
    if (lead.GetLength() > text.GetLength()) return false;
    for (uint32_t i = 0; i < lead.GetLength(); ++i)
        if (Fold(text.GetBuffer()[i]) != Fold(lead.GetBuffer()[i])) return false;
    return true;
}

// The folding works unit by unit and the lengths must agree, so spellings of different length,
// such as "ß" and "ss", are not equal here.
bool FoldedEquals(const CWideString& a, const CWideString& b) {
    return a.GetLength() == b.GetLength() && FoldedStartsWith(a, b);
}

// Works on a copy. A text of nothing but blanks comes back empty.
CWideString WithoutTrailingBlanks(const CWideString& text) {
    CWideString out = text;
    int32_t n = int32_t(out.GetLength());
    while (n > 0 && IsBlank(out.GetBuffer()[n - 1]))
        --n;
    out.SetLength(n);
    return out;
}

// The route number a name spells in the jurisdiction's country (0: none, or no coder).
uint32_t RouteCodeOf(const CWideString& name, int32_t jurisdiction) {
    region::RouteCoderSlot* slot = Link_GetRouteCoderSlot();
    const region::RouteCoder* coder = slot ? region::RouteCoder::Get(*slot) : nullptr;
    if (coder == nullptr) return 0;
    constexpr uint32_t kNameChars = region::RouteTokenList::kMaxTextChars;
    char narrow[kNameChars + 1] = {};
    const uint32_t n = std::min(name.GetLength(), kNameChars);
    for (uint32_t i = 0; i < n; ++i) {
        // A character the code page lacks becomes '?', because a zero byte in the middle would end
        // the narrow text early and hide the rest of the name. Names longer than kNameChars are
        // cut, and the array keeps one more byte for the closing zero.
        const uint8_t b = WideToAnsiCodePage(name.GetBuffer()[i]);
        narrow[i] = b != 0 ? char(b) : '?';
    }
    constexpr int32_t kCountryBits = 0xFF;
    region::RouteNumber route;
    // The low byte of the jurisdiction is passed as the country. A failed conversion gives 0,
    // which callers read as "no route".
    return coder->TextToCode(route, narrow, jurisdiction & kCountryBits, true) ? route.code : 0;
}

void AppendCode(OwnedPtrArray<uint32_t>& codes, uint32_t code) {
    // The list takes over the copy when Append succeeds; otherwise it is freed here. If no memory
    // is to be had, the code is dropped and the caller is not told.
    uint32_t* copy = HeapNew<uint32_t>(code);
    if (copy && codes.Append(copy) == CPtrArray::kFailed) HeapDelete(copy);
}

// The codes from the route numbers the leading names spell.
void CodesFromLeadingNames(StreetVariant& variant, int32_t jurisdiction) {
    // A reading without leading names keeps the codes it has. The reading of AddRouteNumberVariant
    // depends on this: it carries codes but no names, and FinishRouteCodes passes over it too.
    if (variant.leadingNames.Count() == 0) return;
    // The old codes are dropped first, so a second run over the same reading does not list them
    // twice.
    variant.extraRouteNumbers.ClearFrom(0);
    for (uint32_t i = 0; i < variant.leadingNames.Count(); ++i) {
        CWideString* name = variant.leadingNames.GetAt(i);
        if (const uint32_t code = RouteCodeOf(*name, jurisdiction))
            AppendCode(variant.extraRouteNumbers, code);
        // The name is put in upper case after its route code was read, so the coder sees the
        // spelling as typed.
        name->MakeUpper();
    }
}

// The names in upper case, and their keys with them, so that a key stays the letters and digits of its
// name.
void UpperCaseNames(StreetVariant& variant) {
    // leadingNames is left out here because CodesFromLeadingNames raises those names itself. The
    // two are called together, this one first.
    variant.displayName.MakeUpper();
    variant.searchName.MakeUpper();
    for (uint32_t i = 0; i < variant.leadingKeys.Count(); ++i)
        variant.leadingKeys.GetAt(i)->MakeUpper();
}

void AppendWide(OwnedPtrArray<CWideString>& list, const CWideString& text) {
    CWideString* copy = HeapNew<CWideString>(text);
    if (copy && list.Append(copy) == CPtrArray::kFailed) HeapDelete(copy);
}

// A null country counts as not North America; the code matches in any case.
bool IsNorthAmerica(const char* country) {
    return country != nullptr && strcasecmp(country, "NA") == 0;
}

} // namespace

// Makes a deep copy: the lists own their elements, so the elements are duplicated instead of
// sharing pointers. The other reading must be a different object, since this one's lists are
// emptied before the other's are read.
void StreetVariant::CopyFrom(const StreetVariant& other) {
    houseNumber = other.houseNumber;
    displayName = other.displayName;
    searchName = other.searchName;
    prefixCode = other.prefixCode;
    typeCode = other.typeCode;
    suffixCode = other.suffixCode;
    for (int i = 0; i < 4; ++i)
        matchValues[i] = other.matchValues[i];
    routeNumber = other.routeNumber;
    flags = other.flags;
    leadingNames.ClearFrom(0);
    leadingKeys.ClearFrom(0);
    extraRouteNumbers.ClearFrom(0);
    for (uint32_t i = 0; i < other.leadingNames.Count(); ++i)
        AppendWide(leadingNames, *other.leadingNames.GetAt(i));
    for (uint32_t i = 0; i < other.leadingKeys.Count(); ++i)
        AppendWide(leadingKeys, *other.leadingKeys.GetAt(i));
    for (uint32_t i = 0; i < other.extraRouteNumbers.Count(); ++i)
        AppendCode(extraRouteNumbers, *other.extraRouteNumbers.GetAt(i));
    alwaysTry = other.alwaysTry;
}

// Keeps the letters and digits in their order and case: "St. John's" gives "StJohns".
// UpperCaseNames raises the case later.
CWideString MakeCompactKey(const CWideString& text) {
    CWideString key;
    for (uint32_t i = 0; i < text.GetLength(); ++i) {
        const char16_t c = text.GetBuffer()[i];
        if (platform::IsAlnumChar(c)) key.Append(&c, 1);
    }
    // A key has at least two units: "5" becomes "5 ", and a name without letters or digits becomes
    // two blanks.
    while (key.GetLength() < 2)
        key.Append(u" ", 1);
    return key;
}

// Gives 0 when there are no region tables, no state text or no match. Callers treat 0 as "unknown"
// and fall back on the country.
int32_t AddressParser::JurisdictionOf(const char* country, const CWideString& stateText) const {
    const region::RegionTables* tables = Regions();
    if (tables == nullptr || stateText.IsEmpty()) return 0;
    const int32_t form = tables->UsesCountryJurisdictions(country) ? region::kFormAbbrev : region::kFormState;
    // The house-number order is kept per country, so the jurisdiction is asked for as its country.
    const int32_t code =
        tables->FindJurisdiction(country, stateText.GetBuffer(), form, region::kSpaceCountry);
    return code > 0 ? code : 0;
}

// Runs the whole street parse: the text is cut into words, readings are built from the words, and
// then further readings and route codes are added. The result counts words, not readings, and
// includes the words of the rewritten text. An empty text gives 0, with the lists cleared.
int32_t AddressParser::ParseStreet(const CWideString& text, const char* country,
                                   const CWideString& stateText) {
    tokens.ClearFrom(0);
    variants.ClearFrom(0);
    crossVariants.ClearFrom(0);
    streetFlags = 0;
    // These flags start as "not there"; BuildVariants sets them again from the readings it finds.
    noType = noPrefix = noSuffix = noHouseNumber = 1;
    if (text.IsEmpty()) return 0;
    const int32_t amp = text.Find(u"&");
    const int32_t after = int32_t(text.GetLength()) - amp - 1;
    int32_t result = 0;
    // Both sides of the "&" must hold something and be short enough. In "Main & Elm" amp is 5 and
    // after is 10 - 5 - 1 = 4. If either test fails, as it does for -1 when there is no "&", the
    // text is parsed as one street.
    if (amp >= 1 && amp < kIntersectionChars && after >= 1 && after < kIntersectionChars) {
        const uint32_t saved = *options;
        *options |= kOptionIntersection;
        streetCount = 2;
        // The cross street goes first, so that the words and readings left in tokens and variants
        // at the end belong to the main street, which the later steps read. If the cross street
        // has no words, the main street is not parsed and the result stays 0.
        if (ParseStreetText(text.Mid(amp + 1), country, stateText, false) > 0) {
            for (uint32_t i = 0; i < variants.Count(); ++i)
                crossVariants.Append(variants.GetAt(i));
            // The pointers now belong to crossVariants. Ownership is switched off while variants
            // is emptied, or the clearing would delete the same objects, and is switched on again
            // before the main street adds its own.
            variants.SetOwnsElements(false);
            variants.ClearFrom(0);
            variants.SetOwnsElements(true);
            result = ParseStreetText(text.Mid(0, amp), country, stateText, false);
        }
        *options = saved;
    } else {
        streetCount = 1;
        result = ParseStreetText(text, country, stateText, false);
    }
    if (result <= 0) return result;
    CWideString rewritten;
    // RewriteStateRoutes reads the words of the parse just made. The second parse appends its
    // readings behind the first ones but replaces the words, so AddNumberedRouteNames then sees
    // the rewritten words.
    if (RewriteStateRoutes(country, stateText, rewritten) > 0)
        result += ParseStreetText(rewritten, country, stateText, true);
    // Comes before AddNumberedRouteNames, so the readings added there do not get the codes of the
    // other route types from this step.
    AddRouteTypeCodes();
    AddNumberedRouteNames(JurisdictionOf(country, stateText));
    return result;
}

// Cuts one street into words and builds its readings from the first word's kind. Returns the
// number of words. With append set, the readings already in the list keep their places.
int32_t AddressParser::ParseStreetText(const CWideString& text, const char* country,
                                       const CWideString& stateText, bool append) {
    CWideString street = WithoutTrailingBlanks(text);
    const int32_t jurisdiction = JurisdictionOf(country, stateText);
    const region::RegionTables* tables = Regions();
    // Without a known jurisdiction the country's own habit decides whether the number is looked
    // for after the street name.
    const bool numberAfter = tables && (jurisdiction > 0 ? tables->IsNumberAfterStreet(jurisdiction)
                                                         : tables->UsesCountryJurisdictions(country));
    if (numberAfter) street = MoveHouseNumberToFront(street);
    tokens.ClearFrom(0);
    // Quotation marks go before the words are cut, so "Main" in quotes is the same word as without
    // them.
    std::u16string unquoted(street.GetBuffer(), street.GetLength());
    unquoted.erase(std::remove(unquoted.begin(), unquoted.end(), u'"'), unquoted.end());
    CWideString rest;
    rest.Assign(unquoted.c_str(), int32_t(unquoted.size()));
    bool leading = false;
    // NextToken adds at most one word to tokens and returns what is left. The text beyond
    // kMaxStreetWords words is dropped. The flag leading is shared by the calls, so a prefix or
    // type from the tables is matched at the start of the remaining text until one has been found.
    while (!rest.IsEmpty() && tokens.Count() < uint32_t(kMaxStreetWords))
        rest = NextToken(rest, &leading);

    const int32_t n = int32_t(tokens.Count());
    const SynonymTables* words = Tables();
    if (IsNorthAmerica(country) && n > 2 && words) {
        // Two-word types such as "CUT OFF" are kept on the word before the last.
        CNarrowString joined = tokens.GetAt(n - 2)->text;
        joined.Append(" ");
        joined.Append(tokens.GetAt(n - 1)->text.GetBuffer());
        // strcmp tells capitals from small letters, so the joined words must be in upper case to
        // meet the table. With n > 2 at least one word stays in front as the name, and if several
        // entries match, the last one counts.
        joined.MakeUpper();
        for (uint32_t i = 0; i < words->TypeNames.Count(); ++i)
            if (std::strcmp(words->TypeNames.GetAt(i)->name.GetBuffer(), joined.GetBuffer()) == 0)
                tokens.GetAt(n - 2)->suffixTypeIndex = int16_t(i);
    }

    // New readings are inserted at this index, so within one parse the ones made later stand
    // before the ones made earlier.
    const uint32_t position = append ? variants.Count() : 0;
    const bool single = streetCount != 2;
    if (n < 1) {
        streetFlags |= kNoStreetWord;
    } else if (n == 1) {
        // A lone word is not taken for a house number. "66" is read as a street name and, by the
        // extra reading, as a route number.
        InsertTemplate(position, single);
        BuildVariants(0, position);
        AddRouteNumberVariant(WideFromAnsi(tokens.GetAt(0)->text.GetBuffer()), position);
    } else if (IsHouseNumber(0) || IsLetteredHouseNumber(0) ||
               (IsHyphenatedNumber(0) && IsDigit(char16_t(tokens.GetAt(0)->text.GetBuffer()[0])))) {
        noHouseNumber = 0;
        // "12-34 Main" gets two readings: number "1234" with the hyphen dropped, and "12" with the
        // number ended at the hyphen. The second is made later and so stands first.
        if (IsHyphenatedNumber(0)) {
            InsertTemplate(position, single);
            SetHouseNumber(0, position, true);
            BuildVariants(1, position);
        }
        InsertTemplate(position, single);
        SetHouseNumber(0, position, false);
        BuildVariants(1, position);
        const CNarrowString& second = tokens.GetAt(1)->text;
        // "5b Boulevard ..." (the words split where a letter follows the digits), "4bis", "4 ter": the
        // suffix belongs to the number, not to the street. A direction letter has its reading below.
        const bool direction =
            second.GetLength() == 1 && std::strchr("EWNSewns", second.GetBuffer()[0]) != nullptr;
        // With n > 2 a street word is left after the suffix: "4 bis Rue Haute" is read from word 2
        // with house number 4, beside the reading from word 1.
        if (n > 2 && !direction && IsNumberSuffix(second.GetBuffer(), 0, int32_t(second.GetLength()))) {
            InsertTemplate(position, single);
            SetHouseNumber(0, position, false);
            BuildVariants(2, position);
        }
        // "12 N Main" is also read as "Main" with the letter skipped. For "12 N" alone nothing is
        // left from word 2, so that reading becomes a house number without a street.
        if (second.GetLength() == 1 && std::strchr("EWNSewns", second.GetBuffer()[0]) != nullptr) {
            InsertTemplate(position, single);
            SetHouseNumber(0, position, false);
            BuildVariants(2, position);
        }
    } else {
        // The first word may still be a number that HouseNumberFromWord understands. The reading
        // it fills then serves as the template for the readings below, which get the house number
        // by being copied from it.
        StreetVariant* numbered = HeapNew<StreetVariant>();
        const bool spelt = numbered && !(Options() & kOptionNoHouseNumbers) &&
                           HouseNumberFromWord(WideFromAnsi(tokens.GetAt(0)->text.GetBuffer()), *numbered);
        if (spelt) {
            if (single) numbered->flags |= StreetVariant::kSingleStreet;
            // From here on the list owns the reading. If it can't be inserted, it is freed and the
            // parse ends without the route codes.
            if (variants.Insert(numbered, position) == CPtrArray::kFailed) {
                HeapDelete(numbered);
                return n;
            }
            BuildVariants(1, position);
            noHouseNumber = 0;
        } else {
            HeapDelete(numbered);
            InsertTemplate(position, single);
            BuildVariants(0, position);
        }
    }
    // Has to wait until the readings are built, because it reads their display names and then
    // changes their case.
    FinishRouteCodes(position, jurisdiction);
    return n;
}

// Starts at the first reading of the current parse, so an appended parse leaves the finished
// readings before it alone. The display name is looked up as typed, before UpperCaseNames changes
// it.
void AddressParser::FinishRouteCodes(uint32_t from, int32_t jurisdiction) {
    for (uint32_t i = from; i < variants.Count(); ++i) {
        StreetVariant* v = variants.GetAt(i);
        v->routeNumber = RouteCodeOf(v->displayName, jurisdiction);
        UpperCaseNames(*v);
        CodesFromLeadingNames(*v, jurisdiction);
    }
}

// "Hauptstrasse 12" becomes "12 Hauptstrasse", so the rest of the parser finds the number first in
// both orders. The text comes back unchanged if it starts with a digit, holds "&", or does not end
// in a number.
CWideString AddressParser::MoveHouseNumberToFront(const CWideString& text) const {
    const char16_t* p = text.GetBuffer();
    const int32_t n = int32_t(text.GetLength());
    int32_t first = 0;
    while (first < n && IsBlank(p[first]))
        ++first;
    if (first < n && IsDigit(p[first])) return text;
    if (text.Find(u"&") >= 0) return text;
    // The last blank or comma starts the candidate. A text of one word has none, and one that ends
    // in a comma has nothing after it; both stay as they are.
    const int32_t separator = text.ReverseFindOneOf(u" ,");
    if (separator < 0 || separator == n - 1) return text;
    // A number with a letter ("Im Rösle 12b") or a range of them ("Landstrasse 71-75") moves whole;
    // its number is read from its digits.
    if (!IsLetteredNumber(p + separator + 1, n - separator - 1) &&
        !IsNumberRange(p + separator + 1, n - separator - 1))
        for (int32_t i = separator + 1; i < n; ++i)
            if (!IsDigit(p[i])) return text;
    // The number as a decimal integer would give it, without its leading zeros, but kept as text so
    // that no length of digits can overflow.
    int32_t digits = separator + 1;
    // Stops at the last character, so "Elm 007" gives "7" and "Elm 000" still gives "0", not an
    // empty number.
    while (digits < n - 1 && p[digits] == u'0')
        ++digits;
    CWideString moved = text.Mid(digits);
    moved.Append(u" ", 1);
    moved.Append(text.Mid(0, separator < kMovedNameChars ? separator : kMovedNameChars));
    return WithoutTrailingBlanks(moved);
}

// Cuts the first word off the text, adds it to tokens and returns the rest. It drops at least one
// character at each call, which is what ends the loop in ParseStreetText.
CWideString AddressParser::NextToken(const CWideString& text, bool* leading) {
    const char16_t* p = text.GetBuffer();
    const int32_t n = int32_t(text.GetLength());
    const SynonymTables* words = Tables();
    int32_t start = 0;
    int32_t end = -1;
    uint8_t attached = 0;
    // Prefixes are tried before types, and a match sets the end of the word straight away, so the
    // separator rules below do not cut it. After the first match, later words are cut by those
    // rules alone.
    if (!*leading && words) {
        int32_t length = SynonymTables::MatchLeadingPrefix(p, *words, &attached);
        if (length <= 0) length = SynonymTables::MatchLeadingType(p, words->TypeNames, &attached);
        if (length > 0) {
            end = length;
            *leading = true;
        }
    }
    if (end < 0) {
        // The attached mark is kept just for a word matched in the tables.
        attached = 0;
        while (start < n && p[start] == u'#')
            ++start;
        end = start;
        while (end < n) {
            const char16_t c = p[end];
            if (c == u' ' || c == u',') break;
            // A period ends a word when text follows directly: "St.John" gives "St" and "John". In
            // "St. John" a blank follows, so the period stays with "St."; in "U.S." the second
            // period two places on keeps the letters together.
            if (c == u'.' && end + 2 < n && p[end + 1] != u' ' && p[end + 2] != u'.') break;
            // A letter right after a digit starts a new word: "5b Main" gives "5" and "b", "12bis"
            // gives "12" and "bis". "2nd" and "5th" stay whole because of their letter pair, and
            // so does "12b" at the very end of the text, where end reaches n - 1.
            if (end > 0 && end < n - 1 && IsLetter(c) && IsDigit(p[end - 1])) {
                const char16_t next = p[end + 1];
                if (IsBlank(next)) break;
                if (IsLetter(next)) {
                    const char16_t pair[3] = {ToUpperChar(c), ToUpperChar(next), 0};
                    const CWideString two = WideText(pair);
                    if (!two.EqualsText(u"ST") && !two.EqualsText(u"ND") && !two.EqualsText(u"RD") &&
                        !two.EqualsText(u"TH"))
                        break;
                }
            }
            ++end;
        }
        // Tried when the word runs to the end of the text, thus for the last word. The suffix list
        // stands in when there are no types.
        if (end == n && words) {
            // A type joined to the name ("Hauptstrasse") is split off as a word of its own.
            const AffixNameList& list = words->TypeNames.Count() ? words->TypeNames : words->SuffixNames;
            const CWideString word = text.Mid(start, end - start);
            for (uint32_t i = 0; i < list.Count(); ++i) {
                const AffixName* entry = list.GetAt(i);
                // The code page gives one unit a byte: the length is known before the text is made.
                if (!entry->attached) continue;
                const size_t bytes = std::strlen(entry->name.GetBuffer());
                // At least two characters must remain before the type. "Hauptstrasse" has 12 and
                // "strasse" 7, so 8 < 12 allows the split; on the next call the word "strasse"
                // itself fails with 8 >= 7 and is not split again.
                if (bytes == 0 || bytes + 1 >= word.GetLength()) continue;
                const CWideString name = WideFromAnsi(entry->name.GetBuffer());
                if (!FoldedEquals(word.Mid(int32_t(word.GetLength() - name.GetLength())), name)) continue;
                // Moving the end back leaves the type in the text, and the next call picks it up
                // as its own word. The first entry that fits wins, so the order of the table
                // counts.
                end -= int32_t(name.GetLength());
                break;
            }
        }
    }
    if (end > start) {
        // The delimiter is 0 when the word was cut without a separator, as in "5b" or a split-off
        // type. BuildName then joins the two words with nothing between them, which restores the
        // typed name.
        const char16_t after = end < n ? p[end] : 0;
        const char16_t delimiter = after == u' ' || after == u',' || after == u'.' ? after : 0;
        const CWideString word = text.Mid(start, end - start);
        StreetWord* token = HeapNew<StreetWord>();
        if (token) {
            token->Classify(word.GetBuffer(), delimiter, attached, words);
            if (tokens.Append(token) == CPtrArray::kFailed) HeapDelete(token);
        }
    }
    int32_t next = end > start ? end : start;
    while (next < n && (p[next] == u' ' || p[next] == u'#' || p[next] == u',' || p[next] == u'.'))
        ++next;
    if (next == 0) next = 1; // a text every rule left whole still loses a character
    return text.Mid(next);
}

// Digits alone, at least one. A missing word or an empty one is no number.
bool AddressParser::IsHouseNumber(int32_t word) const {
    const StreetWord* w = tokens.GetAt(uint32_t(word));
    if (w == nullptr || w->text.IsEmpty()) return false;
    for (const char* c = w->text.GetBuffer(); *c; ++c)
        if (*c < '0' || *c > '9') return false;
    return true;
}

bool AddressParser::IsLetteredHouseNumber(int32_t word) const {
    const StreetWord* w = tokens.GetAt(uint32_t(word));
    return w != nullptr && IsLetteredNumber(w->text.GetBuffer(), int32_t(w->text.GetLength()));
}

// True for up to three digits, a hyphen and, after it, one digit fewer than before it: "12-34" has
// k = 2, so one digit is checked. With k = 1 nothing after the hyphen is checked. With k = 0 a
// word starting with a hyphen passes, which is why the caller also asks for a leading digit.
bool AddressParser::IsHyphenatedNumber(int32_t word) const {
    const StreetWord* w = tokens.GetAt(uint32_t(word));
    if (w == nullptr) return false;
    const char* t = w->text.GetBuffer();
    int32_t k = 0;
    while (t[k] >= '0' && t[k] <= '9')
        ++k;
    if (k > 3 || t[k] != '-') return false;
    // The closing zero of the text is no digit, so a short word ends the test here before anything
    // behind it is read.
    for (int32_t j = 0; j < k - 1; ++j)
        if (t[k + 1 + j] < '0' || t[k + 1 + j] > '9') return false;
    return true;
}

// Copies the digits at the start of the word as text, so their number can't overflow. It stops at
// the first other character: "12b" gives "12". Nothing changes when house numbers are switched off
// or there is no reading at the position.
void AddressParser::SetHouseNumber(int32_t first, uint32_t position, bool dropHyphens) {
    if ((Options() & kOptionNoHouseNumbers) || tokens.Count() == 0 || position >= variants.Count()) return;
    const StreetWord* w = tokens.GetAt(uint32_t(first));
    if (w == nullptr) return;
    CWideString number;
    for (const char* c = w->text.GetBuffer(); *c; ++c) {
        if (*c >= '0' && *c <= '9') {
            const char16_t digit = char16_t(*c);
            number.Append(&digit, 1);
        } else if (!(*c == '-' && dropHyphens)) {
            break;
        }
    }
    variants.GetAt(position)->houseNumber = number;
}

// Puts an empty reading at the position as the template that BuildVariants copies and finally
// removes. The list owns it once the insert succeeds.
void AddressParser::InsertTemplate(uint32_t position, bool single) {
    StreetVariant* v = HeapNew<StreetVariant>();
    if (v == nullptr) return;
    if (single) v->flags |= StreetVariant::kSingleStreet;
    if (variants.Insert(v, position) == CPtrArray::kFailed) HeapDelete(v);
}

// The words from first up to, not including, end form the name; prefix, type and suffix are table
// indexes, or -1 for none. Without any of them there is no table entry to vary, so the plain name
// asks for no aliases.
void AddressParser::Reading(int32_t first, int32_t end, int32_t prefix, int32_t type, int32_t suffix,
                            uint32_t position, bool withAliases) {
    AddEquivalentVariants(first, end, first, prefix, type, suffix, position);
    if (withAliases)
        AddVariantWithAliases(first, end, prefix, type, suffix, position);
    else
        AddVariant(first, end, prefix, type, suffix, position);
}

// Tries the ways to divide the words from a onward into prefix, name, type and suffix. It needs a
// template at the position, whose house number and flags pass on to the readings. When no street
// word is left, the template itself stays as the reading.
void AddressParser::BuildVariants(int32_t a, uint32_t position) {
    if (variants.GetAt(position) == nullptr) return;
    m_streetStart = a;
    const int32_t c = int32_t(tokens.Count());
    if (a >= c) {
        variants.GetAt(position)->flags |= StreetVariant::kHouseNumberOnly;
    } else {
        // A name after a leading prefix or type starts at h. It then ends at o at the earliest, so
        // that it has at least one word.
        const int32_t h = a + 1;
        const int32_t o = a + 2;
        const int32_t g = tokens.GetAt(uint32_t(a))->prefixIndex;
        const int32_t l = tokens.GetAt(uint32_t(a))->prefixTypeIndex;
        auto suffixAt = [&](int32_t i) { return int32_t(tokens.GetAt(uint32_t(i))->suffixIndex); };
        auto typeAt = [&](int32_t i) { return int32_t(tokens.GetAt(uint32_t(i))->suffixTypeIndex); };
        constexpr int32_t kNone = -1;

        // Readings are inserted in front of earlier ones, so this plain one ends up behind the
        // more detailed ones. For "N Main St", with N a prefix and St a type, "Main" with both
        // comes before "N Main St" as a whole name.
        Reading(a, c, kNone, kNone, kNone, position, false);
        if (g >= 0 && h < c) {
            Reading(h, c, g, kNone, kNone, position, true);
            noPrefix = 0;
        }
        if (l >= 0 && h < c) {
            Reading(h, c, kNone, l, kNone, position, true);
            noType = 0;
        }
        for (int32_t i = h; i < c; ++i) {
            if (suffixAt(i) < 0) continue;
            Reading(a, i, kNone, kNone, suffixAt(i), position, true);
            noSuffix = 0;
        }
        for (int32_t i = h; i < c; ++i) {
            if (typeAt(i) < 0) continue;
            Reading(a, i, kNone, typeAt(i), kNone, position, true);
            noType = 0;
        }
        if (g >= 0)
            for (int32_t i = o; i < c; ++i)
                if (suffixAt(i) >= 0) Reading(h, i, g, kNone, suffixAt(i), position, true);
        // Unlike the loops around it, this one does not ask for a suffix: with a leading type a
        // name is tried at each end, and suffixAt may pass -1. Words left over are marked by
        // AddVariant with kWordsLeftOut.
        if (l >= 0)
            for (int32_t i = o; i < c; ++i)
                Reading(h, i, kNone, l, suffixAt(i), position, true);
        if (g >= 0)
            for (int32_t i = o; i < c; ++i)
                if (typeAt(i) >= 0) Reading(h, i, g, typeAt(i), kNone, position, true);
        // The suffix has to follow the type directly, as in "Main St N". The loop stops one word
        // early because it looks at i + 1.
        for (int32_t i = h; i < c - 1; ++i)
            if (typeAt(i) >= 0 && suffixAt(i + 1) >= 0)
                Reading(a, i, kNone, typeAt(i), suffixAt(i + 1), position, true);
        // Prefix, name, type and suffix need four words, as in "N Main St W", where a = 0 and c =
        // 4.
        if (g >= 0 && a + 3 < c)
            for (int32_t i = o; i < c - 1; ++i)
                if (typeAt(i) >= 0 && suffixAt(i + 1) >= 0)
                    Reading(h, i, g, typeAt(i), suffixAt(i + 1), position, true);
        // The template has done its work. Left in the list, it would count as an empty reading.
        variants.RemoveAt(position);
    }
    // Looks through the whole list, so a house number found by an earlier reading still counts
    // after a later call that had none.
    bool anyNumber = false;
    for (uint32_t i = 0; i < variants.Count() && !anyNumber; ++i)
        anyNumber = !variants.GetAt(i)->houseNumber.IsEmpty();
    noHouseNumber = anyNumber ? 0 : 1;
    // The reading at the front of the list decides these three flags, replacing what was set
    // above. A code of 0 means that it has no such part.
    if (const StreetVariant* first = variants.GetAt(0)) {
        noType = first->typeCode == 0 ? 1 : 0;
        noPrefix = first->prefixCode == 0 ? 1 : 0;
        noSuffix = first->suffixCode == 0 ? 1 : 0;
    }
}

// The value 0 stands for no index, no tables and no entry alike; which is 0 for prefixes, 1 for
// suffixes and anything else for types.
int16_t AddressParser::RecordIndex(int which, int32_t index) const {
    const SynonymTables* words = Tables();
    if (words == nullptr || index < 0) return 0;
    const AffixNameList& list = which == 0   ? words->PrefixNames
                                : which == 1 ? words->SuffixNames
                                             : words->TypeNames;
    const AffixName* entry = list.GetAt(uint32_t(index));
    return entry ? int16_t(entry->recordIndex) : 0;
}

// Fills the template at the position and leaves a fresh copy of it in its place. The filled
// reading moves to position + 1, so repeated calls at one position work and stack the newest
// first.
void AddressParser::AddVariant(int32_t first, int32_t end, int32_t prefix, int32_t type, int32_t suffix,
                               uint32_t position) {
    StreetVariant* reading = variants.GetAt(position);
    if (reading == nullptr) return;
    // The copy has to be made before the fields are filled, or the next reading would start with
    // this one's name and codes.
    StreetVariant* next = HeapNew<StreetVariant>(*reading);
    if (next == nullptr) return;
    // The copy that serves as the next template has this cleared; the reading filled below keeps
    // the value it came with.
    next->alwaysTry = 0;
    if (variants.Insert(next, position) == CPtrArray::kFailed) {
        HeapDelete(next);
        return;
    }
    reading->displayName = BuildName(first, end);
    reading->searchName = MakeCompactKey(reading->displayName);
    BuildLeadingNames(first, end, *reading);
    reading->prefixCode = RecordIndex(0, prefix);
    reading->suffixCode = RecordIndex(1, suffix);
    reading->typeCode = RecordIndex(2, type);
    // The words after the name a reading reads are its suffix and a type after the name (a type is
    // the leading one when the name starts after the first street word and that word is no prefix).
    // Any other word after the name is left out: such a reading ("Rue des" of "Rue des Licornes") is
    // not the typed name, and a name it begins is no spelling of it. Numbers and marks left over
    // ("76, 76a", "20'") are no words of a name.
    const bool typeAfterName = type >= 0 && (first == m_streetStart || prefix >= 0);
    const int32_t readAfter = (typeAfterName ? 1 : 0) + (suffix >= 0 ? 1 : 0);
    for (int32_t i = end + readAfter; i < int32_t(tokens.Count()); ++i) {
        const CNarrowString& word = tokens.GetAt(uint32_t(i))->text;
        if (word.GetLength() > 0 && IsLetter(AnsiCodePageToWide(uint8_t(word.GetBuffer()[0]))))
            reading->flags |= StreetVariant::kWordsLeftOut;
    }
    // A prefix of several words could also be read as its first words with the rest in the name;
    // every prefix word is a prefix entry of its own, so that reading never finds one.
}

// Varies one part at a time and holds the others. With two entries for the prefix and two for the
// type, this makes 1 + 1 + 1 = 3 readings, not the four combinations.
void AddressParser::AddVariantWithAliases(int32_t first, int32_t end, int32_t prefix, int32_t type,
                                          int32_t suffix, uint32_t position) {
    AddVariant(first, end, prefix, type, suffix, position);
    const SynonymTables* words = Tables();
    if (words == nullptr) return;
    // Entries of the same word that differ only in being attached.
    auto sameWord = [](const AffixNameList& list, int32_t index, auto add) {
        const AffixName* entry = list.GetAt(uint32_t(index));
        if (index < 0 || entry == nullptr) return;
        // Looks forward from the index and stops at the first different word, so it relies on
        // entries of the same word standing next to each other in the table.
        for (uint32_t j = uint32_t(index) + 1; j < list.Count(); ++j) {
            const AffixName* other = list.GetAt(j);
            if (other->isPrefix != entry->isPrefix || !other->name.Equals(entry->name)) break;
            add(int32_t(j));
        }
    };
    sameWord(words->PrefixNames, prefix,
             [&](int32_t j) { AddVariant(first, end, j, type, suffix, position); });
    sameWord(words->TypeNames, type, [&](int32_t j) { AddVariant(first, end, prefix, j, suffix, position); });
    sameWord(words->SuffixNames, suffix,
             [&](int32_t j) { AddVariant(first, end, prefix, type, j, position); });
}

// Joins the words with the separators they were typed with, so "St.John" comes back as "St.John"
// although it was cut into two words.
CWideString AddressParser::BuildName(int32_t first, int32_t end) const {
    CWideString name;
    for (int32_t i = first; i < end; ++i) {
        const StreetWord* w = tokens.GetAt(uint32_t(i));
        if (w == nullptr) break;
        // The separator belongs to the word before it, so the one after the last word of the name
        // is left out.
        if (!name.IsEmpty() && i > 0 && tokens.GetAt(uint32_t(i - 1))->delimiter != 0)
            name.Append(&tokens.GetAt(uint32_t(i - 1))->delimiter, 1);
        name.Append(WideFromAnsi(w->text.GetBuffer()));
    }
    return name;
}

// Lists the shorter beginnings of the name, longest first: "Old Mill Road" gives "Old Mill" and
// "Old". A name of one word has none. A name and its key share an index in the two lists.
void AddressParser::BuildLeadingNames(int32_t first, int32_t end, StreetVariant& variant) const {
    variant.leadingNames.ClearFrom(0);
    variant.leadingKeys.ClearFrom(0);
    for (int32_t last = end - 1; last > first; --last) {
        const CWideString name = BuildName(first, last);
        AppendWide(variant.leadingNames, name);
        AppendWide(variant.leadingKeys, MakeCompactKey(name));
    }
}

// Reads the digits at the start of the word as a route number: "66A" gives 66. A word without
// them, a zero or a number above the limit adds nothing.
int32_t AddressParser::AddRouteNumberVariant(const CWideString& word, uint32_t position) {
    uint32_t value = 0;
    // The loop ends as soon as the value passes the limit, so a long run of digits can't overflow
    // it.
    for (uint32_t i = 0; i < word.GetLength() && IsDigit(word.GetBuffer()[i]) && value <= kLargestRouteNumber;
         ++i)
        value = value * 10 + uint32_t(word.GetBuffer()[i] - u'0');
    if (value < 1 || value > kLargestRouteNumber) return 0;
    StreetVariant* v = HeapNew<StreetVariant>();
    if (v == nullptr) return 0;
    if (streetCount != 2) v->flags |= StreetVariant::kSingleStreet;
    // A bare number does not tell which type of route it means, so a code is made for each type as
    // number + type * kRouteTypeFactor.
    for (int32_t type = 0; type < kRouteTypes; ++type)
        AppendCode(v->extraRouteNumbers, value + uint32_t(type) * region::kRouteTypeFactor);
    if (variants.Insert(v, position) == CPtrArray::kFailed) {
        HeapDelete(v);
        return 0;
    }
    return kRouteTypes;
}

// Puts the word STATE in place of the state's name or text, so "NY-17" in NY becomes "STATE-17".
// The result is a sum of marks that differ by the rule applied; 0 means that nothing was replaced
// and out was not touched.
int32_t AddressParser::RewriteStateRoutes(const char* country, const CWideString& stateText,
                                          CWideString& out) {
    const region::RegionTables* tables = Regions();
    if (tables == nullptr || stateText.IsEmpty()) return 0;
    char16_t nameBuffer[kStateNameUnits] = {};
    tables->GetNameForText(country, stateText.GetBuffer(), region::kFormState, region::kSpaceState,
                           nameBuffer, kStateNameUnits);
    const CWideString name = WideText(nameBuffer);
    // The buffer starts out as zeros, so a state without a name ends here. An empty name would
    // otherwise give a bare hyphen as the lead to look for.
    if (name.IsEmpty()) return 0;
    const bool oneWord = name.Find(u" ") < 0;
    const int32_t stateChars = int32_t(stateText.GetLength());
    CWideString abbreviation =
        stateText.Mid(0, stateChars < kStateAbbrevChars ? stateChars : kStateAbbrevChars);
    abbreviation.Append(u"-", 1);
    CWideString nameDash = name;
    nameDash.Append(u"-", 1);
    std::vector<CWideString> words;
    for (uint32_t i = 0; i < tokens.Count(); ++i)
        words.push_back(WideFromAnsi(tokens.GetAt(i)->text.GetBuffer()));
    int32_t marks = 0;
    auto stateWith = [](const CWideString& rest) { return CWideString::ConcatText(u"STATE-", rest); };
    for (size_t i = 0; i < words.size(); ++i) {
        const CWideString word = words[i];
        // The state text itself is tried first, then its beginning with a hyphen, and the full
        // name last. One rule at most applies to a word.
        if (FoldedEquals(word, stateText)) {
            words[i].Assign(u"STATE");
            marks += 1;
        } else if (FoldedStartsWith(word, abbreviation)) {
            words[i] = stateWith(word.Mid(int32_t(abbreviation.GetLength())));
            marks += 2;
        } else if (oneWord) {
            if (FoldedEquals(word, name)) {
                words[i].Assign(u"STATE");
                marks += 3;
            } else if (FoldedStartsWith(word, nameDash)) {
                words[i] = stateWith(word.Mid(int32_t(nameDash.GetLength())));
                marks += 4;
            }
        } else if (i > 0) {
            CWideString joined = words[i - 1];
            joined.Append(u" ", 1);
            joined.Append(word);
            if (FoldedEquals(joined, name)) {
                // Drops the first half of the pair and steps back, so that i is the index of the
                // merged word: "New York 17" turns into "STATE 17", and the loop goes on with
                // "17".
                words.erase(words.begin() + long(i - 1));
                --i;
                words[i].Assign(u"STATE");
                marks += 5;
            } else if (FoldedStartsWith(joined, nameDash)) {
                words.erase(words.begin() + long(i - 1));
                --i;
                // What follows the hyphen is kept: "New York-17" becomes "STATE-17".
                words[i] = stateWith(joined.Mid(joined.Find(u"-") + 1));
                marks += 6;
            }
        }
    }
    if (marks == 0) return 0;
    out.Assign(u"");
    // The words are joined by single blanks; the separators typed between them are not carried
    // over.
    for (size_t i = 0; i < words.size(); ++i) {
        if (i > 0) out.Append(u" ", 1);
        out.Append(words[i]);
    }
    return marks;
}

// Gives a reading the same route number under the other route types, so a route can be found when
// its type was typed differently. Returns how many codes were made.
int32_t AddressParser::AddRouteTypeCodes() {
    int32_t added = 0;
    for (uint32_t v = 0; v < variants.Count(); ++v) {
        StreetVariant* variant = variants.GetAt(v);
        // The codes are gathered first because the loop below appends to extraRouteNumbers;
        // walking that list directly would take in its own additions.
        std::vector<uint32_t> codes;
        for (uint32_t i = 0; i < variant->extraRouteNumbers.Count(); ++i)
            codes.push_back(*variant->extraRouteNumbers.GetAt(i));
        if (variant->routeNumber != 0) codes.push_back(variant->routeNumber);
        for (uint32_t code : codes) {
            region::RouteNumber value;
            value.code = code;
            region::RouteFields fields;
            region::RouteCoder::DecodeFields(fields, value);
            for (int32_t type = 0; type < kRouteTypes; ++type) {
                if (type == fields.type) continue;
                region::RouteFields other = fields;
                other.type = type;
                region::RouteNumber encoded;
                // Fields that can't be encoded with the other type are passed over.
                if (!region::RouteCoder::EncodeFields(encoded, other)) continue;
                AppendCode(variant->extraRouteNumbers, encoded.code);
                ++added;
            }
        }
    }
    return added;
}

// For a street of a word and a number, adds readings with the number behind common route names.
// The word list is changed for the work and put back before returning.
int32_t AddressParser::AddNumberedRouteNames(int32_t jurisdiction) {
    if (tokens.Count() != kNumberedRouteWords || !IsHouseNumber(1)) return 0;
    StreetWord* number = tokens.GetAt(1);
    // The number is doubled, so there are two words from 1 up to 3: a place for the phrase and the
    // number. The blank set on word 1 is what BuildName puts between them.
    if (tokens.AppendCopy(number) == CPtrArray::kFailed) return 0;
    number = tokens.GetAt(1);
    number->delimiter = u' ';
    const bool wasEmpty = variants.Count() == 0;
    if (wasEmpty) InsertTemplate(0, streetCount != 2);
    if (variants.Count() == 0) {
        // Undoes both changes, the copy and the delimiter, before leaving.
        tokens.RemoveAt(2);
        number->delimiter = 0;
        return 0;
    }
    // The last reading serves as the template, so the new ones are added at the end of the list.
    const uint32_t position = variants.Count() - 1;
    constexpr int32_t kNone = -1;
    for (const char16_t* phrase : {u"Route", u"County Highway", u"US Highway"}) {
        const uint32_t before = variants.Count();
        AddVariantWithWord(1, 3, 1, kNone, kNone, kNone, 1, WideText(phrase), position);
        if (variants.Count() == before) continue;
        StreetVariant* reading = variants.GetAt(position + 1);
        // FinishRouteCodes ran before these readings existed, so its steps are repeated here in
        // the same order: code, upper case, leading names.
        reading->routeNumber = RouteCodeOf(reading->displayName, jurisdiction);
        UpperCaseNames(*reading);
        CodesFromLeadingNames(*reading, jurisdiction);
        // If the parse found a house number, the first word supplies it to this reading too.
        if (noHouseNumber == 0) SetHouseNumber(0, position + 1, false);
    }
    number->delimiter = 0;
    tokens.RemoveAt(2);
    // No empty reading is left behind when there was none to copy.
    if (wasEmpty) variants.RemoveAt(position);
    return 1;
}
