// The scoring of one street reading over one grid: route numbers of the links and the street names of
// the grid are compared with the reading, and every link that matches becomes a MatchRecord with its
// name, type, prefix, suffix, address and postcode levels and its trust.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "config/ConfigStore.h"
#include "dqorutil/CaseMapping.h"
#include "dqorutil/EncodingConversion.h"
#include "dqorutil/Rounding.h"
#include "geocode/GeoContext.h"
#include "geocode/GeoModule.h"
#include "geocode/MatchRanker.h"
#include "geocode/NameIndexReaders.h"
#include "geocode/PhoneticKeys.h"
#include "grid/AdminLinkRangeRecord.h"
#include "grid/LinkInfoRecord.h"
#include "grid/LinkJurisdictionRecord.h"
#include "grid/LinkRouteNumRecord.h"
#include "grid/NameInfoRecord.h"
#include "grid/PostalCodeRecord.h"
#include "grid/RouteNumRecord.h"
#include "grid/StreetNamesRecord.h"
#include "link/LinkAddress.h"
#include "link/LinkListCache.h"
#include "link/LinkModule.h"
#include "link/StreetNames.h"
#include "platform/locale/CharClass.h"
#include "region/RouteCoder.h"

namespace {

// A sound key is read up to four characters or its first zero, whichever comes first; the fifth
// unit leaves room for the end mark.
constexpr int32_t kSoundexUnits = 5;
constexpr int32_t kSoundexChars = 4;
constexpr uint32_t kNameReferenceMask = 0xFFFFFF;
constexpr uint32_t kRouteTypeStep = 10000;
// The route hits and the street-name candidates one grid may give: well above a real grid's, far
// below the 65,535 links a damaged grid's rows can name (64,767 matches took seconds to rank).
constexpr uint32_t kMaxGridMatches = 4096;
constexpr int32_t kPostcodeChars = 9;
constexpr int32_t kFullNameBytes = 50;
// About 3 MB of cleaned names at most kept by one context.
constexpr size_t kMaxKeptNameRows = 65536;
// What a name no street of the place has within the typing tolerance costs: 100 becomes kWrongNameTrust.
constexpr int32_t kWrongNamePenalty = 100 - kWrongNameTrust;
// The trust of a street whose links do not hold the typed number (95 when no number was typed).
constexpr int32_t kNumberNotFoundTrust = 90;

// Letters as people type them: an umlaut is its letter and E ("Ä" = "AE", as German writes it without
// the dots), "ß" is "SS", any other accent of Latin-1 goes. Street names and typed text are folded
// alike, so either spelling finds the other. Indexed by the character less U+00C0; null keeps it.
constexpr char16_t kFirstFolded = 0xC0;
// Capitals and small letters share the same folds, so the table also raises the case. Its two null
// entries are the multiplication and division signs, which are no letters and stay as they are.
constexpr const char* kLatin1Folds[64] = {
    "A", "A", "A", "A", "AE", "A", "AE", "C",     "E", "E", "E", "E", "I",  "I", "I",  "I",
    "D", "N", "O", "O", "O",  "O", "OE", nullptr, "O", "U", "U", "U", "UE", "Y", "TH", "SS",
    "A", "A", "A", "A", "AE", "A", "AE", "C",     "E", "E", "E", "E", "I",  "I", "I",  "I",
    "D", "N", "O", "O", "O",  "O", "OE", nullptr, "O", "U", "U", "U", "UE", "Y", "TH", "Y"};
constexpr char16_t kLigatureOe = 0x152, kLigatureOeSmall = 0x153;

// Null means that the character stands for itself, not that it is to be dropped.
const char* FoldOf(char16_t c) {
    if (c >= kFirstFolded && c < kFirstFolded + 64) return kLatin1Folds[c - kFirstFolded];
    if (c == kLigatureOe || c == kLigatureOeSmall) return "OE";
    return nullptr;
}

// Appends c, folded, to out at *n while the fold fits below cap units. Most names are ASCII: their
// letters pass without a look-up (the cleaning runs over every name of every grid searched).
inline void AppendFolded(char16_t c, char16_t* out, int32_t* n, int32_t cap) {
    // The text at out gets no end mark here; callers either pass a zero-filled buffer with a unit
    // to spare or close it themselves.
    const char* fold = c < kFirstFolded ? nullptr : FoldOf(c);
    if (fold == nullptr) {
        if (*n < cap) out[(*n)++] = c;
        return;
    }
    const int32_t units = int32_t(std::strlen(fold));
    // A fold goes in whole or not at all: with one unit left, "AE" is dropped rather than cut to
    // "A", which would make it a different spelling.
    if (*n + units > cap) return;
    for (int32_t k = 0; k < units; ++k)
        out[(*n)++] = char16_t(fold[k]);
}

int32_t Length(const char16_t* s) {
    int32_t n = 0;
    while (s[n])
        ++n;
    return n;
}

// The edits (a letter added, dropped, changed, or two swapped) a typed name of this many letters may
// differ from a street's by and still be a spelling of it.
int32_t AllowedEdits(int32_t letters) {
    // Names of up to four letters must match exactly, because one edit in so short a word often
    // gives another real name. Eight letters allow one edit, nine to fourteen two, longer names
    // three.
    return letters <= 4 ? 0 : letters <= 8 ? 1 : letters <= 14 ? 2 : 3;
}

// Whether a and b (lengths la, lb) are at most limit edits apart (restricted Damerau-Levenshtein).
bool WithinEdits(const char16_t* a, int32_t la, const char16_t* b, int32_t lb, int32_t limit) {
    // One edit changes the length by one at most, so a greater difference in length settles the
    // answer without the table. The rows below have a fixed size, so lb must not exceed kUnits.
    if (std::abs(la - lb) > limit) return false;
    constexpr int32_t kUnits = MatchRanker::kMaxCandidateUnits + 2;
    // Three rows of the edit table are enough: a swap of two letters looks back two rows, every
    // other edit one. The row "before" holds nothing useful in the first round, and the test i > 1
    // keeps it from being read there.
    int32_t rows[3][kUnits + 1];
    int32_t* before = rows[0];
    int32_t* previous = rows[1];
    int32_t* current = rows[2];
    for (int32_t j = 0; j <= lb; ++j)
        previous[j] = j;
    for (int32_t i = 1; i <= la; ++i) {
        current[0] = i;
        int32_t rowBest = current[0];
        for (int32_t j = 1; j <= lb; ++j) {
            const int32_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            int32_t d = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + cost});
            // Two neighbouring letters in reverse order count as one edit: "AB" against "BA" costs
            // 1 here, where two changed letters would cost 2.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d = std::min(d, before[j - 2] + 1);
            current[j] = d;
            rowBest = std::min(rowBest, d);
        }
        // Once a whole row is over the limit, no later row can come back under it. That holds for
        // swaps too: the row before it is then at the limit or over, and the swap adds one.
        if (rowBest > limit) return false;
        std::swap(before, previous);
        std::swap(previous, current);
    }
    return previous[lb] <= limit;
}

// Where on the link the number nearest h is (0 its start, 10000 its end) and how far h is from it,
// over the ends of both sides' ranges (an end of 0 holds no number).
void NearestNumberedEnd(int32_t h, const LinkAddressRanges& r, int32_t* position, int32_t* gap) {
    const int32_t ends[2][2] = {{int32_t(r.side1From), int32_t(r.side1To)},
                                {int32_t(r.side2From), int32_t(r.side2To)}};
    // For a side from 100 to 198 and h = 210 the end 198 wins, with position 10000 and a gap of
    // 12. On equal distances the end met first stays. A side whose two ends are the same number
    // gives the middle, 5000, since neither end of the link is nearer to it.
    int64_t best = INT64_MAX;
    for (const auto& side : ends)
        for (int k = 0; k < 2; ++k) {
            if (side[k] <= 0) continue;
            const int64_t d = std::llabs(int64_t(h) - side[k]);
            if (d >= best) continue;
            best = d;
            *position = side[0] == side[1] ? 5000 : k == 0 ? 0 : 10000;
        }
    // The gap is at least 1, so 0 stays free for a match where none was measured. If no side has a
    // number, both outputs keep the caller's values.
    if (best != INT64_MAX) *gap = int32_t(std::min<int64_t>(std::max<int64_t>(best, 1), INT32_MAX));
}

// The postcode text of a Postal Code row, at most nine characters.
void PostcodeOfRow(const PostalCodeView& codes, int32_t row, char out[MatchRecord::kZipBytes]) {
    // The row's text is copied as nine raw characters, so the zeros laid down first are what ends
    // a nine-character postcode. Row 0 or less names no postcode and leaves the text empty.
    std::memset(out, 0, MatchRecord::kZipBytes);
    if (row <= 0) return;
    const PostalCodeRecord r = codes.Get(row);
    std::memcpy(out, r.text, kPostcodeChars);
}

// The decimal value of the leading digits (after blanks and a sign); negative values count as 0.
int32_t HouseNumberValue(const CWideString& text) {
    const char16_t* s = text.GetBuffer();
    while (*s == u' ')
        ++s;
    bool negative = false;
    if (*s == u'-' || *s == u'+') negative = *s++ == u'-';
    // The value is held at INT32_MAX after each digit, so the 64-bit product cannot overflow
    // however many digits are typed. "12B" and "12-14" both give 12, and text without leading
    // digits gives 0, which the scoring takes as no number typed.
    int64_t n = 0;
    for (; *s >= u'0' && *s <= u'9'; ++s)
        n = std::min<int64_t>(n * 10 + (*s - u'0'), INT32_MAX);
    return negative ? 0 : int32_t(n);
}

// The 8-bit text of a wide one (UTF-8), into size bytes.
void Narrow(const CWideString& text, char* out, int32_t size) {
    out[0] = 0;
    WideToNarrow(text.GetBuffer(), -1, out, size);
}

// The loop stops at the end of the shorter text, so the last comparison is true only when both
// ended together. The bytes go through uint8_t first, as a signed char above 127 would otherwise
// widen to a wrong character.
bool EqualNoCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (ToUpperChar(char16_t(uint8_t(*a))) != ToUpperChar(char16_t(uint8_t(*b)))) return false;
    return *a == *b;
}

// The entered postcode without its last two characters and surrounding blanks.
void PostcodeHead(const char* entered, char* out, int32_t size) {
    // " 12345 " gives "123". An entry of two characters or fewer gives an empty head, and the head
    // is cut to what out can hold with its end mark.
    while (*entered == ' ')
        ++entered;
    int32_t n = int32_t(std::strlen(entered));
    while (n > 0 && entered[n - 1] == ' ')
        --n;
    n = std::max(n - 2, 0);
    n = std::min(n, size - 1);
    std::memcpy(out, entered, size_t(n));
    out[n] = 0;
}

} // namespace

// ---- the context's inputs ----

bool MatchRanker::Intersection() const {
    // Two streets in the parsed text mean a crossing. BuildMatch then skips the postcode test, and
    // Trust takes nothing off for the house number.
    return context && context->parser.streetCount == 2;
}
bool MatchRanker::IgnoreType() const {
    return context && context->parser.noType;
}
bool MatchRanker::IgnorePrefix() const {
    return context && context->parser.noPrefix;
}
bool MatchRanker::IgnoreSuffix() const {
    return context && context->parser.noSuffix;
}
bool MatchRanker::IgnoreZip() const {
    return context && context->parser.noHouseNumber;
}
// May be null, so callers test it. The first place result serves two ends: its postcode decides
// between two sides of a link that fit equally well, and its grid marks matches that lie in the
// same one.
const StopRecord* MatchRanker::InputStop() const {
    return context ? context->placeResults.GetAt(0) : nullptr;
}
// In this mode FindStreetNames visits only the links of the context's areas, and ZipLevel compares
// postcodes even when the context has no list of them.
bool MatchRanker::CityLinkMode() const {
    return context && context->cityExact && UseCityLink();
}

bool MatchRanker::UseCityLink() const {
    // While a ranking runs, the kept setting is used instead of asking the context again for each
    // grid.
    if (m_ranking) return m_cityLinkSetting;
    return context && context->UseCityLinkSetting();
}

bool MatchRanker::UseFullStreetNames() const {
    if (context) return context->FullStreetNamesSetting();
    ConfigStore* store = GetConfigStore();
    return store && store->GetInt(GeoModule::kSection, "UseFullStreetNames") != 0;
}
LinkListCache* MatchRanker::Lists() const {
    return context ? context->Sources().names.Lists() : nullptr;
}

// ---- one grid ----

void MatchRanker::ScoreGrid(uint32_t gridId, const StreetVariant& item, uint8_t* foundOut) {
    if (context == nullptr) return;
    ScoreGrid(Link_OpenGrid(context->Sources().links, gridId), item, foundOut);
}

void MatchRanker::ScoreGrid(const GridRef& grid, const StreetVariant& item, uint8_t* foundOut) {
    // Routes are scored before names. foundOut is only ever raised to 1, never cleared, so the
    // caller sets it to 0 first and may pass the same flag for several grids.
    uint8_t gridFound = 0;
    if (context == nullptr || !grid.HasGrid()) return;
    const NameInfoView names(grid);
    if (names.RecordCount() == 0) return;

    // The list already holds the hits of earlier grids; this mark makes the scoring begin at the
    // ones this grid adds.
    const uint32_t routeStart = routeHits.Count();
    if (CollectRouteHits(grid, item) > 0) ScoreRouteHits(grid, item, routeStart, &gridFound);

    // Passed by address because a much better name empties the whole candidate list and moves the
    // mark back to 0. A mark kept by value would then point past the new candidates and they would
    // not be scored.
    uint32_t candidateStart = candidates.Count();
    FindStreetNames(grid, item, &candidateStart, CityLinkMode());
    if (candidates.Count() > candidateStart) ScoreLinkCandidates(grid, item, candidateStart, &gridFound);
    if (gridFound && foundOut) *foundOut = 1;
}

uint32_t MatchRanker::CollectRouteHits(const GridRef& grid, const StreetVariant& item) {
    CDynArray<uint32_t> numbers(8);
    if (item.routeNumber) numbers.Append(item.routeNumber);
    for (uint32_t i = 0; i < item.extraRouteNumbers.Count(); ++i)
        if (const uint32_t* n = item.extraRouteNumbers.GetAt(i); n && *n) numbers.Append(*n);
    if (numbers.Count() == 0) return 0;
    // The coder reads the route synonyms the texts of these numbers are spelt with.
    if (region::RouteCoderSlot* slot = Link_GetRouteCoderSlot()) region::RouteCoder::Get(*slot);

    const LinkRouteNumView linkRoutes(grid);
    const RouteNumView routes(grid);
    // A row is a link's: rows past the Link Info rows name no link.
    const int32_t lastRow = std::min(linkRoutes.MaxIndex(), LinkInfoView(grid).MaxIndex());
    // The limit covers all the numbers together, and they are taken in order, so the reading's
    // main route number has the room first and the extra ones get what is left.
    uint32_t added = 0;
    for (uint32_t k = 0; k < numbers.Count() && added < kMaxGridMatches; ++k) {
        const uint16_t n = uint16_t(numbers[k]);
        for (int32_t row = 0; row <= lastRow && added < kMaxGridMatches; ++row) {
            const LinkRouteNumRecord r = linkRoutes.Get(row);
            bool hit = false;
            // A link gives one hit for a number even if several of its route rows carry it, but
            // one hit for each different number of the reading that it carries.
            for (uint16_t routeRow : r.routeRows) {
                // Only the low 16 bits of a code are compared. They hold a type in steps of 10000
                // and the number below it: a reading of 15 matches a row of 15 or 20015, while a
                // reading of 20015 names the type as well and matches 20015 alone.
                const uint16_t v = uint16_t(uint32_t(routes.Get(routeRow).code) & 0xFFFF);
                if (n >= kRouteTypeStep ? v == n : v % kRouteTypeStep == n) hit = true;
            }
            if (!hit) continue;
            RouteHit h;
            h.link = uint16_t(row);
            h.grid = int32_t(grid.GridId());
            h.flags = int32_t(item.flags);
            if (routeHits.Append(h) != CDynArray<RouteHit>::kFailed) ++added;
        }
    }
    return added;
}

uint16_t MatchRanker::ScoreRouteHits(const GridRef& grid, const StreetVariant& item, uint32_t start,
                                     uint8_t* foundOut) {
    uint16_t best = 0;
    // A match of perfect trust ends the loop, unless the options ask to keep searching. Hits left
    // over stay in the list unscored.
    for (uint32_t i = start;
         i < routeHits.Count() && (best < perfectTrust || (Options() & RankOptions::kKeepSearching)); ++i) {
        uint16_t trust = 0;
        // A route hit has no name row of its own, so the match takes the name, type and affixes of
        // the link's first name.
        const LinkInfoRecord info = LinkInfoView(grid).Get(routeHits[i].link);
        if (BuildMatch(grid, item, info.firstName, true, i, &trust) < 0) continue;
        best = std::max(best, trust);
        if (trust >= perfectTrust) *foundOut = 1;
    }
    return best;
}

uint16_t MatchRanker::ScoreLinkCandidates(const GridRef& grid, const StreetVariant& item, uint32_t start,
                                          uint8_t* foundOut) {
    uint16_t best = 0;
    for (uint32_t i = start;
         i < candidates.Count() && (best < perfectTrust || (Options() & RankOptions::kKeepSearching)); ++i) {
        uint16_t trust = 0;
        if (BuildMatch(grid, item, candidates[i].nameRow, false, i, &trust) < 0) {
            // The candidate was refused for its postcode. FindStreetNames had already moved both
            // bests for this grid's names, and leaving them there would measure the names of later
            // grids against a street that gave no match.
            bestSoundex = savedBestSoundex;
            bestLevel = savedBestLevel;
            continue;
        }
        best = std::max(best, trust);
        if (trust >= perfectTrust) *foundOut = 1;
    }
    return best;
}

// ---- street names ----

bool MatchRanker::WithinTypingTolerance(const char16_t* typed, int32_t typedLength, const char16_t* name,
                                        int32_t nameLength) {
    // The longer of the two lengths sets the allowance: eight letters typed for a name of nine may
    // be two edits away.
    return WithinEdits(typed, typedLength, name, nameLength, AllowedEdits(std::max(typedLength, nameLength)));
}

bool MatchRanker::SpellsName(const char16_t* input, int32_t inputLength, const NameHit& hit,
                             const char16_t* cleaned, int32_t length, const GridRef& grid) const {
    // An exact name needs no further test, and a typed beginning of a name is accepted as a
    // shortened form, although the missing rest would far exceed the typing tolerance.
    if (hit.level == 0 || hit.prefixHit) return true;
    if (WithinTypingTolerance(input, inputLength, cleaned, length)) return true;
    // The street's type word joined to its name, as a typed name may spell it ("Landstrassse").
    LinkListCache* lists = Lists();
    AffixRecord type;
    const NameInfoRecord info = NameInfoView(grid).Get(hit.nameRow);
    if (lists == nullptr || info.streetType == 0 || !lists->GetTypeRecord(info.streetType, &type))
        return false;
    // A cleaned name holds blanks only as padding when it is shorter than two units, so the copy
    // stops at the first one and the type word follows directly. For "LAND" and "STRASSE" the
    // typed "LANDSTRASSSE" is compared with "LANDSTRASSE": twelve letters allow two edits and one
    // is needed, where "LAND" alone would fail on its length.
    char16_t joined[kMaxCandidateUnits + 1] = {};
    int32_t n = 0;
    for (int32_t k = 0; k < length && cleaned[k] != u' ' && n < kMaxCandidateUnits; ++k)
        joined[n++] = cleaned[k];
    for (const char* w = type.fullForm; *w && n < kMaxCandidateUnits; ++w) {
        const char16_t ch = ToUpperChar(AnsiCodePageToWide(uint8_t(*w)));
        if ((ch >= u'A' && ch <= u'Z') || (ch >= u'0' && ch <= u'9'))
            joined[n++] = ch;
        else if (ch >= 0x80 && platform::IsAlnumChar(ch))
            AppendFolded(ch, joined, &n, kMaxCandidateUnits);
    }
    return WithinTypingTolerance(input, inputLength, joined, n);
}

bool MatchRanker::SameTypeWord(int32_t a, int32_t b) const {
    if (a == b) return true;
    LinkListCache* lists = Lists();
    AffixRecord first, second;
    if (lists == nullptr || !lists->GetTypeRecord(uint32_t(a), &first) ||
        !lists->GetTypeRecord(uint32_t(b), &second))
        return false;
    // The type codes differ, but the list may hold one word under several codes, so the full words
    // are cleaned in the same way as street names and compared.
    char16_t x[AffixRecord::kFullBytes + 2] = {}, y[AffixRecord::kFullBytes + 2] = {};
    auto clean = [](const char* word, char16_t* out) {
        char16_t wide[AffixRecord::kFullBytes + 1] = {};
        for (int32_t k = 0; word[k] && k < int32_t(AffixRecord::kFullBytes); ++k)
            wide[k] = AnsiCodePageToWide(uint8_t(word[k]));
        return CleanName(wide, out);
    };
    const int32_t nx = clean(first.fullForm, x), ny = clean(second.fullForm, y);
    // One word spelt two ways ("Gass", "Gasse"; "Allee", "Allée"): the shorter begins the longer, or
    // they are a slip apart.
    const int32_t shorter = std::min(nx, ny);
    // Three letters are the least that may count as the beginning of a longer word; otherwise a
    // one- or two-letter word, or the blanks that pad an empty one, could pass for many types. The
    // one edit is allowed whatever the length, unlike the tolerance for street names.
    return (shorter >= 3 && std::equal(x, x + shorter, y)) || WithinEdits(x, nx, y, ny, 1);
}

// Returns the length without the end mark, which is always at least 2. Blanks and punctuation go,
// so "St. John's" becomes "STJOHNS".
int32_t MatchRanker::CleanName(const char16_t* candidate, char16_t* cleaned) {
    int32_t c = 0;
    for (int32_t k = 0; candidate[k] && c < kMaxCandidateUnits; ++k) {
        const char16_t ch = candidate[k];
        if (ch < 0x80) {
            // ASCII, most of every name, classified in place.
            if (ch >= u'a' && ch <= u'z')
                cleaned[c++] = char16_t(ch - (u'a' - u'A'));
            else if ((ch >= u'A' && ch <= u'Z') || (ch >= u'0' && ch <= u'9'))
                cleaned[c++] = ch;
        } else if (platform::IsAlnumChar(ch)) {
            AppendFolded(ToUpperChar(ch), cleaned, &c, kMaxCandidateUnits);
        }
    }
    // Names are found by their first two units and need two equal units to match, so a shorter one
    // is padded with blanks: "A" becomes "A ".
    if (c == 0) cleaned[c++] = u' ';
    if (c == 1) cleaned[c++] = u' ';
    cleaned[c] = 0;
    return c;
}

bool MatchRanker::CompareStreetName(const char16_t* input, const char16_t* inputSoundex,
                                    const char16_t* candidate, int32_t* levelOut, int32_t* qOut,
                                    bool* prefixHitOut) const {
    char16_t cleaned[kMaxCandidateUnits + 2] = {};
    const int32_t c = CleanName(candidate, cleaned);
    // The empty key makes the comparison work out the sound key anew. FindStreetNames passes the
    // key kept with the name instead, so there it is worked out once.
    char16_t key[kSoundexUnits] = {};
    return CompareCleanedName(input, inputSoundex, cleaned, c, key, levelOut, qOut, prefixHitOut);
}

bool MatchRanker::CompareCleanedName(const char16_t* input, const char16_t* inputSoundex, const char16_t* cleaned,
                                     int32_t c, char16_t* key, int32_t* levelOut, int32_t* qOut,
                                     bool* prefixHitOut) const {
    *levelOut = 255;
    *qOut = 0;
    *prefixHitOut = false;

    const int32_t l = Length(input);
    int32_t i = 0;
    // The end marks are compared too, which is how equality shows: two equal names of five letters
    // give i = 6, beyond both lengths, while a name that merely begins with the other stops at the
    // shorter length. Both texts must therefore end in 0.
    while (i <= std::min(l, c) && input[i] == cleaned[i])
        ++i;
    if (i < 2) return false;

    // The key of a cleaned name starts with its first character, never 0.
    if (key[0] == 0) SoundexKeyWide(cleaned, c, key);
    // q counts the equal characters at the start of the two sound keys, from 0 for none to 4 for
    // the same sound.
    int32_t q = 0;
    while (q < kSoundexChars && key[q] && key[q] == inputSoundex[q])
        ++q;

    int32_t level;
    bool prefixHit = false;
    if (i > l && i > c) {
        level = 0;
    } else if (i == l && l < c && !(Options() & RankOptions::kPrefixHitsPlain)) {
        // The typed text is the beginning of a longer name. It gets a fixed level, however much is
        // missing, and is accepted whatever the bests so far.
        level = 1;
        prefixHit = true;
    } else {
        // Walks back from both ends over the units they share, stopping where the common beginning
        // starts so that no unit counts twice. Afterwards l - j - 1 is the length of the common
        // ending. The cases below are names that differ by a single extra unit: a blank is free
        // ("HIGH LAND" for "HIGHLAND"), a typed S costs one level ("KINGS" for "KING").
        int32_t j = l - 1;
        while (j >= i && j + c - l >= i && input[j] == cleaned[j + c - l])
            --j;
        if (c == l + 1 && j == i - 1 && cleaned[i] == u' ') {
            level = 0;
        } else if (l == c + 1 && j == i && input[i] == u' ') {
            level = 0;
        } else if (l == c + 1 && j == i && input[i] == u'S') {
            level = 1;
        } else {
            // The shared beginning counts for both names, the shared ending once. "MAPEL" against
            // "MAPLE" shares three units at the start and none at the end, so the share is 6/10.
            // With q = 4 the value is 1 + 3 * 0.4 = 2.2, level 2; with q = 2 it is 1 + 9 * 0.4 =
            // 4.6, level 5. A lower level is a better match.
            const float share = float((l - j - 1) + 2 * i) / float(l + c);
            const float value = 1.0f + float(15 - 3 * q) * (1.0f - share);
            level = RoundToInt(double(value));
        }
    }
    *levelOut = level;
    *qOut = q;
    *prefixHitOut = prefixHit;
    // The answer depends on what was found before: the name must sound closer than the best so
    // far, or as close with a level no worse. The same name can thus pass in one grid and fail in
    // a later one.
    return uint32_t(q) > bestSoundex || (uint32_t(q) == bestSoundex && level <= bestLevel) || prefixHit;
}

// Returns either a kept entry or the caller's scratch, which must then outlive the result. Entries
// are held by pointer, so the reference stays good when the list is reordered, but a later call
// may drop the entry to make room.
MatchRanker::GridNames& MatchRanker::NamesOf(const GridRef& grid, bool reduce, bool fullNames,
                                              GridNames* scratch) {
    // A blob is never changed while held, and the kept names hold theirs: the same blob has the same
    // names. The last used stand last, so that the grids of other places go first.
    if (m_ranking)
        for (size_t k = 0; k < m_gridNames.size(); ++k) {
            const GridNames& kept = *m_gridNames[k];
            if (kept.grid.Blob() != grid.Blob() || kept.reduce != reduce || kept.fullNames != fullNames) continue;
            // Moves the entry to the end and keeps the order of the others, so that the front is
            // the one used longest ago.
            std::rotate(m_gridNames.begin() + ptrdiff_t(k), m_gridNames.begin() + ptrdiff_t(k) + 1,
                        m_gridNames.end());
            return *m_gridNames.back();
        }
    const NameInfoView names(grid);
    const int32_t count = std::max(names.MaxIndex() + 1, 0);
    GridNames* out = scratch;
    // Only as many names are kept as may be held without harm: the least recently used grids make room.
    if (m_ranking && size_t(count) <= kMaxKeptNameRows) {
        // m_gridNameRows is the sum of the rows of all kept entries. As count alone fits the
        // limit, the loop ends at the latest when every entry is dropped and the sum is 0.
        size_t drop = 0;
        while (m_gridNameRows + size_t(count) > kMaxKeptNameRows)
            m_gridNameRows -= m_gridNames[drop++]->rows.size();
        m_gridNames.erase(m_gridNames.begin(), m_gridNames.begin() + ptrdiff_t(drop));
        m_gridNames.push_back(std::make_unique<GridNames>());
        out = m_gridNames.back().get();
        m_gridNameRows += size_t(count);
    }
    out->grid = grid;
    out->reduce = reduce;
    out->fullNames = fullNames;
    // One row for each Name Info row, including those without a usable name, so that an index into
    // rows is also the name row that candidates and matches carry.
    out->rows.assign(size_t(count), GridNames::Row{});
    out->texts.clear();
    const StreetNamesView texts(grid);
    const StreetNameSources& sources = context->Sources().names;
    for (int32_t row = 0; row < count; ++row) {
        const NameInfoRecord info = names.Get(row);
        char raw[kNameBytes + 1] = {};
        // With full names the typed text is compared with prefix, name, type and suffix written as
        // one; otherwise with the bare name.
        if (fullNames) {
            StreetNameOptions all;
            Link_ComposeNameFromRef(info.prefix, info.NameReference(), info.streetType, info.suffix, texts,
                                    raw, kFullNameBytes, all, sources);
        } else {
            StreetName_GetText(info.NameReference(), texts, raw, kNameBytes, false, sources);
        }
        char reduced[kNameBytes + 1] = {};
        const char* text = raw;
        if (reduce) {
            Utf8ToNarrow(reduced, sizeof reduced, raw, -1);
            text = reduced;
        }
        char16_t name[kMaxCandidateUnits + 1] = {};
        NarrowToWide(text, -1, name, kMaxCandidateUnits + 1);
        if (name[0] == 0) continue;
        char16_t cleaned[kMaxCandidateUnits + 2] = {};
        const int32_t length = CleanName(name, cleaned);
        GridNames::Row& r = out->rows[size_t(row)];
        // An offset and not a pointer, because texts moves as it grows. The end mark is stored
        // along with the name, since the comparison reads it.
        r.start = uint32_t(out->texts.size());
        r.length = uint8_t(length);
        r.usable = 1;
        out->texts.insert(out->texts.end(), cleaned, cleaned + length + 1);
    }
    out->byLead.clear();
    for (size_t row = 0; row < out->rows.size(); ++row)
        if (out->rows[row].usable)
            out->byLead.emplace_back(GridNames::LeadKey(&out->texts[out->rows[row].start]), uint32_t(row));
    // Sorted by the first two units and then by row, so all names that can match a typed beginning
    // lie side by side and the search can stop at the first different key.
    std::sort(out->byLead.begin(), out->byLead.end());
    return *out;
}

void MatchRanker::FindStreetNames(const GridRef& grid, const StreetVariant& item, uint32_t* start,
                                  bool inAreas) {
    // Taken before anything can return, because ScoreLinkCandidates puts these values back when a
    // candidate is refused.
    savedBestSoundex = bestSoundex;
    savedBestLevel = bestLevel;
    *start = candidates.Count();
    const char16_t* display = item.displayName.GetBuffer();
    if (display[0] == 0) return;
    const char16_t limit = inAreas ? 256 : 127;
    bool reduce = true;
    for (const char16_t* p = display; *p; ++p)
        if (*p >= limit) reduce = false;
    const bool fullNames = inAreas && UseFullStreetNames();

    // The typed name is folded and raised like the street names, but its blanks and punctuation
    // stay in. That is why the comparison has a case for an extra typed blank.
    char16_t input[kMaxCandidateUnits + 1] = {};
    int32_t inputLength = 0;
    const char16_t* typed = item.searchName.GetBuffer();
    for (int32_t k = 0; typed[k] && inputLength < kMaxCandidateUnits; ++k)
        AppendFolded(ToUpperChar(typed[k]), input, &inputLength, kMaxCandidateUnits);
    char16_t inputKey[kSoundexUnits] = {};
    SoundexKeyWide(input, inputLength, inputKey);

    GridNames scratch;
    GridNames& cleanedNames = NamesOf(grid, reduce, fullNames, &scratch);
    CDynArray<NameHit> hits(16);
    int32_t gridLevel = 255;
    int32_t gridQ = 0;
    // A name that shares less than the first two units with the typed one never matches; a cleaned name
    // has two units at least, so a shorter typed name matches none.
    const uint32_t lead = inputLength >= 2 ? GridNames::LeadKey(input) : 0;
    // Row 0 is the smallest partner the key can have, so this finds the first name with that key.
    auto first = std::lower_bound(cleanedNames.byLead.begin(), cleanedNames.byLead.end(),
                                  std::pair<uint32_t, uint32_t>(lead, 0));
    for (auto at = first; inputLength >= 2 && at != cleanedNames.byLead.end() && at->first == lead; ++at) {
        const size_t row = at->second;
        GridNames::Row& r = cleanedNames.rows[row];
        int32_t level = 0, q = 0;
        bool prefixHit = false;
        if (!CompareCleanedName(input, inputKey, &cleanedNames.texts[r.start], r.length, r.key, &level, &q,
                                &prefixHit))
            continue;
        hits.Append(NameHit{int32_t(row), level, q, prefixHit ? 1 : 0});
        // gridLevel is the best level in this grid and gridQ the best sound count among the hits
        // of that level. A better level therefore replaces gridQ even by a smaller value.
        if (level < gridLevel) {
            gridLevel = level;
            gridQ = q;
        } else if (level == gridLevel && q > gridQ) {
            gridQ = q;
        }
    }
    // Only hits equal to both values remain, moved to the front in place. Of the pairs (level 3, q
    // 4), (level 2, q 3) and (level 2, q 2) the second alone survives.
    uint32_t kept = 0;
    for (uint32_t k = 0; k < hits.Count(); ++k)
        if (hits[k].q >= gridQ && hits[k].level <= gridLevel) hits[kept++] = hits[k];
    hits.SetCount(kept);
    if (kept == 0) return;
    // Only the names that survive are spelt out.
    for (uint32_t k = 0; k < kept; ++k) {
        const GridNames::Row& r = cleanedNames.rows[size_t(hits[k].nameRow)];
        hits[k].spelt =
            SpellsName(input, inputLength, hits[k], &cleanedNames.texts[r.start], r.length, grid) ? 1 : 0;
    }

    const LinkInfoView links(grid);
    // A link's names are NameCount() rows in sequence from firstName. Each surviving hit inside
    // that run gives a candidate, so a link with two matching names is added twice.
    auto visit = [&](int32_t link) {
        const LinkInfoRecord info = links.Get(link);
        const int32_t count = int32_t(info.NameCount());
        if (count == 0) return;
        const int32_t first = info.firstName;
        for (uint32_t k = 0; k < hits.Count(); ++k) {
            const NameHit& h = hits[k];
            if (h.nameRow < first || h.nameRow > first + count - 1) continue;
            // The candidate goes in before the bests are updated: AddLinkCandidate compares it
            // with the earlier bests to decide whether the old candidates are to be thrown out,
            // which it could not see afterwards.
            AddLinkCandidate(uint32_t(h.q), h.level, h.spelt != 0, start, h.nameRow, link, grid.GridId(),
                             item, grid);
            bestLevel = uint8_t(std::min<int32_t>(bestLevel, h.level));
            // A prefix hit leaves the best sound count alone, since it was accepted without regard
            // to its sound.
            if (!h.prefixHit) bestSoundex = std::max(bestSoundex, uint32_t(h.q));
        }
    };
    if (!inAreas) {
        for (int32_t link = 0; link <= links.MaxIndex(); ++link)
            visit(link);
        return;
    }
    // The admin rows and the city's area ids are both ascending: a merge of the two.
    const AdminLinkRangeView areas(grid);
    const CDynArray<int32_t>& ids = context->areaIds;
    uint32_t id = 0;
    for (int32_t row = 0; row <= areas.MaxIndex() && id < ids.Count();) {
        const AdminLinkRangeRecord r = areas.Get(row);
        const uint32_t want = uint32_t(ids[id]);
        if (r.areaId < want) {
            ++row;
        } else if (r.areaId > want) {
            ++id;
        } else {
            // The end is held to the grid's own links, whatever the row claims. After a match only
            // the row moves on, so further rows of the same area are visited too, and an area id
            // listed twice does not visit its links twice.
            const int32_t end = std::min<int32_t>(int32_t(r.firstLink) + r.linkCount, links.MaxIndex() + 1);
            for (int32_t link = r.firstLink; link < end; ++link)
                visit(link);
            ++row;
        }
    }
}

bool MatchRanker::SameDirectionWord(int32_t prefixCode, int32_t suffixCode) const {
    LinkListCache* lists = Lists();
    // Prefix and suffix codes come from separate lists and cannot be compared as numbers, so their
    // full words are. The prefix word has to begin with the whole suffix word.
    if (lists == nullptr || prefixCode <= 0 || suffixCode <= 0) return false;
    AffixRecord prefix, suffix;
    if (!lists->GetPrefixRecord(uint32_t(prefixCode), &prefix) ||
        !lists->GetSuffixRecord(uint32_t(suffixCode), &suffix))
        return false;
    const size_t n = std::strlen(suffix.fullForm);
    return std::strncmp(prefix.fullForm, suffix.fullForm, n) == 0;
}

void MatchRanker::AddLinkCandidate(uint32_t q, int32_t level, bool spelt, uint32_t* start, int32_t nameRow,
                                   int32_t link, uint32_t grid, const StreetVariant& item,
                                   const GridRef& ref) {
    const NameInfoRecord name = NameInfoView(ref).Get(nameRow);
    const int32_t p = item.prefixCode, s = item.suffixCode;
    const int32_t namePrefix = name.prefix, nameSuffix = name.suffix;
    // Levels of the prefix: 0 the same or absent in both, 1 typed in front but standing behind the
    // street's name, 2 present on the street but not typed, 3 typed but absent there, 4 a
    // different one. "North Main" against "Main North" gets 1 for the prefix and 2 for the untyped
    // suffix, so Trust takes off 3 unless told to ignore them.
    uint8_t prefixLevel;
    if (p <= 0)
        prefixLevel = namePrefix ? 2 : 0;
    else if (p == namePrefix)
        prefixLevel = 0;
    else if (nameSuffix && SameDirectionWord(p, nameSuffix))
        prefixLevel = 1;
    else if (!namePrefix)
        prefixLevel = 3;
    else
        prefixLevel = 4;
    // The same scale seen from the other end, with level 1 for a typed suffix that the street has
    // as its prefix.
    uint8_t suffixLevel;
    if (s <= 0)
        suffixLevel = nameSuffix ? 2 : 0;
    else if (s == nameSuffix)
        suffixLevel = 0;
    else if (namePrefix && SameDirectionWord(namePrefix, s))
        suffixLevel = 1;
    else if (!nameSuffix)
        suffixLevel = 3;
    else
        suffixLevel = 4;

    // A clearly closer name, or the first exact one, makes all earlier candidates worthless, those
    // of other grids included. The test for bestLevel 0 keeps a second exact name from throwing
    // out the first.
    if ((bestLevel > 1 && q > bestSoundex) || (q == 4 && level == 0 && bestLevel != 0)) {
        candidates.SetCount(0);
        *start = 0;
    }
    if (candidates.Count() - *start >= kMaxGridMatches) return;
    LinkCandidate c;
    c.link = uint16_t(link);
    c.grid = int32_t(grid);
    c.nameLevel = uint8_t(level);
    // Also set when just one of the two has a type. The stricter kNameNotFound below needs a type
    // on both sides.
    c.typeMismatch = uint8_t(int32_t(name.streetType) != int32_t(item.typeCode));
    c.prefixLevel = prefixLevel;
    c.suffixLevel = suffixLevel;
    c.nameRow = nameRow;
    c.flags = int32_t(item.flags);
    if (c.typeMismatch) c.flags |= MatchFlags::kTypeDiffers;
    if (prefixLevel > 1 || suffixLevel > 1) c.flags |= MatchFlags::kAffixDiffers;
    if (level != 0) c.flags |= MatchFlags::kNameNotExact;
    // A reading that leaves typed words out names another street ("Avenue des Pins" of "Avenue des
    // Pins Parasols"); so does a type typed that is not the street's ("Kirchweg", "Kirchstrasse"),
    // where a type left out only shortens the name.
    if (!spelt || (item.flags & StreetVariant::kWordsLeftOut) ||
        (c.typeMismatch && item.typeCode != 0 && name.streetType != 0 &&
         !SameTypeWord(item.typeCode, name.streetType)))
        c.flags |= MatchFlags::kNameNotFound;
    candidates.Append(c);
}

// ---- one match ----

void MatchRanker::OrderRange(int32_t from, int32_t to, int32_t* low, int32_t* high) {
    if (from == 0 && to == 0) {
        *low = *high = 0;
        return;
    }
    // An end of 0 is unknown, so the lowest number with the parity of the other end stands in: 0
    // to 98 becomes 2 to 98, and 0 to 99 becomes 1 to 99.
    if (from == 0) from = (to & 1) ? 1 : 2;
    if (to == 0) to = (from & 1) ? 1 : 2;
    *low = std::min(from, to);
    *high = std::max(from, to);
}

int32_t MatchRanker::SideAddressLevel(int32_t h, int32_t from, int32_t to, int32_t* position) {
    *position = 5000;
    // The number's share of the way from one end to the other: 150 on a side from 100 to 198 is
    // 50/98 along, position 5102. Ranges that run downwards work alike, since both differences
    // change sign. A range of one number has no length to divide by and keeps the middle.
    if (from != to) {
        const double f = (double(h) - double(from)) / (double(to) - double(from));
        if (f >= 0 && f <= 1) *position = RoundToInt(f * 10000);
    }
    if (h >= std::min(from, to) && h <= std::max(from, to)) {
        const int64_t width = std::llabs(int64_t(from) - int64_t(to));
        // Ends of equal parity mean that the side holds only odd or only even numbers: 151 in 100
        // to 198 gives 1, wrong parity. Ends of different parity, as in 100 to 199, take every
        // number between them. A number outside gives 3; level 2 is left to BuildMatch.
        return (width % 2 == 0 && ((h ^ from) & 1)) ? 1 : 0;
    }
    *position = 5000;
    return 3;
}

int32_t MatchRanker::AddressLevel(int32_t h, int32_t leftFrom, int32_t leftTo, int32_t rightFrom,
                                  int32_t rightTo, const char* zipLeft, const char* zipRight,
                                  int32_t* position, int32_t* side) const {
    (void)zipRight;
    int32_t leftPosition = 5000, rightPosition = 5000;
    const int32_t left = SideAddressLevel(h, leftFrom, leftTo, &leftPosition);
    const int32_t right = SideAddressLevel(h, rightFrom, rightTo, &rightPosition);
    int32_t winner;
    // The side with the better level wins. On a tie the postcode decides: with none entered, the
    // left side if it has a postcode; otherwise the left side if its postcode is the entered one,
    // and the right side if not.
    if (left != right) {
        winner = left < right ? 0 : 1;
    } else {
        const StopRecord* input = InputStop();
        // One UTF-16 unit takes at most three bytes in UTF-8.
        char entered[StopRecord::kZipUnits * 3] = {};
        if (input) WideToNarrow(input->Zip, -1, entered, sizeof entered);
        if (entered[0] == 0)
            winner = zipLeft[0] ? 0 : 1;
        else
            winner = EqualNoCase(zipLeft, entered) ? 0 : 1;
    }
    const int32_t level = winner == 0 ? left : right;
    *side = winner;
    *position = winner == 0 ? leftPosition : rightPosition;
    // A number of the wrong parity is placed where the number before it lies: 151 on 100 to 198
    // gets the position of 150. It differs in parity from both ends and so lies strictly between
    // them, which keeps h - 1 inside the range.
    if (level == 1) {
        if (winner == 0)
            SideAddressLevel(h - 1, leftFrom, leftTo, position);
        else
            SideAddressLevel(h - 1, rightFrom, rightTo, position);
    }
    return level;
}

uint8_t MatchRanker::ZipLevel(const char* zip) const {
    // Levels: 0 fits or is not checked, 1 another postcode of the context's list, 2 nothing to
    // compare with, 3 a postcode that does not belong. BuildMatch drops a link whose level is
    // above relaxZipMatch.
    if (!zipCheck) return 0;
    if (context == nullptr) return 2;
    if (context->postcodes.Count() == 0 && !CityLinkMode()) return 2;
    if (zip[0] == 0) return 2;
    char entered[GeoContext::kQueryBytes + 1] = {};
    Narrow(context->postcodeIn, entered, sizeof entered);
    if (context->searchMode & GeoMode::kPostcodePoint) {
        char head[sizeof entered] = {};
        PostcodeHead(entered, head, sizeof head);
        return std::strncmp(zip, head, std::strlen(head)) == 0 ? 0 : 3;
    }
    if (entered[0] && std::strcmp(entered, zip) == 0) return 0;
    return context->HasPostcode(zip) ? 1 : 3;
}

int16_t MatchRanker::RefinedZipLevel(const char* zipLeft, const char* zipRight, int32_t side) const {
    if (!zipCheck) return 1;
    if (zipLeft[0] == 0 && zipRight[0] == 0) return 7;
    if (context == nullptr || context->postcodes.Count() == 0) return 6;
    auto isCandidate = [this](const char* z) { return context->HasPostcode(z) != 0; };
    const char* own = side == 1 ? zipRight : zipLeft;
    const char* other = side == 1 ? zipLeft : zipRight;
    // m is 1 when the postcode on the house's side is among the context's, 2 when that side has
    // none but the opposite one is among them, and 0 otherwise.
    int32_t m = 0;
    if (own[0])
        m = isCandidate(own) ? 1 : 0;
    else if (isCandidate(other))
        m = 2;
    char entered[GeoContext::kQueryBytes + 1] = {};
    Narrow(context->postcodeIn, entered, sizeof entered);
    if (entered[0] == 0) return m == 1 ? 2 : m == 2 ? 4 : 8;
    bool equal;
    if (context->searchMode & GeoMode::kPostcodePoint) {
        // In this mode the link's postcode loses its last two characters and the entered one must
        // begin with the rest: 12345 leaves "123", which 12399 fits.
        const size_t n = std::strlen(own) >= 2 ? std::strlen(own) - 2 : 0;
        equal = std::strncmp(own, entered, n) == 0;
    } else {
        equal = std::strcmp(own, entered) == 0;
    }
    if (equal) return 0;
    return m == 1 ? 3 : m == 2 ? 5 : 9;
}

uint8_t MatchRanker::RefinedZipLevelOf(int16_t reason) {
    // Reasons 0 and 1, equal or not checked, give level 0. Reasons 2 to 6 give 1: a postcode of
    // the list on either side, or no list to compare with. Reason 7, a link without postcodes,
    // gives 2. Reasons 8 and 9, and anything out of range, give 3.
    static constexpr uint8_t kLevels[] = {0, 0, 1, 1, 1, 1, 1, 2, 3, 3};
    return reason >= 0 && reason <= 9 ? kLevels[reason] : 3;
}

uint16_t MatchRanker::Trust(const MatchRecord& m, bool ignoreZip, bool ignoreType, bool ignorePrefix,
                            bool ignoreSuffix) const {
    // When not strict, the house number costs nothing and every address level starts from 100.
    const bool strict = !(Options() & RankOptions::kNoAddressPenalty) && !Intersection();
    // A typed number the link does not hold (out of its ranges, or a link without numbers) places
    // the street, not the house.
    const bool numberNotFound = m.addressLevel >= 3 || (m.addressLevel == 2 && m.houseNumber > 0);
    int32_t t = m.addressLevel == 0   ? 100
                : m.addressLevel == 1 ? (strict ? 97 : 100)
                : numberNotFound      ? (strict ? kNumberNotFoundTrust : 100)
                                      : (strict ? 95 : 100);
    if (!ignoreZip) {
        if (m.zipLevel == 2)
            t -= 2;
        else if (m.zipLevel > 2)
            t -= 5;
    }
    // The wrong-name penalty replaces the one for the name level and is not added to it. An exact
    // house number, a fitting postcode, name level 1 and a different type give 100 - 5 - 2 = 93.
    if (m.flags & MatchFlags::kNameNotFound)
        t -= kWrongNamePenalty;
    else if (m.nameLevel == 1)
        t -= 5;
    else if (m.nameLevel >= 2)
        t -= 10;
    if (!ignoreType) t -= 2 * int32_t(m.typeLevel);
    if (!ignorePrefix) t -= m.prefixLevel;
    if (!ignoreSuffix) t -= m.suffixLevel;
    // The penalties can add up to more than the start value, and a negative number would turn into
    // a very high trust as an unsigned one.
    return uint16_t(std::max(t, 0));
}

int32_t MatchRanker::BuildMatch(const GridRef& grid, const StreetVariant& item, int32_t nameRow,
                                bool routeHit, uint32_t index, uint16_t* trustOut) {
    // index counts in routeHits or in candidates, depending on routeHit. The result is -1 for a
    // link refused by its postcode and the trust otherwise, even where no match is stored.
    const int32_t link = routeHit ? routeHits[index].link : candidates[index].link;
    LinkAddressRanges ranges;
    Link_GetAddressRanges(grid, link, &ranges);
    char zipLeft[MatchRecord::kZipBytes], zipRight[MatchRecord::kZipBytes];
    const LinkJurisdictionRecord j = LinkJurisdictionView(grid).Get(link);
    const PostalCodeView codes(grid);
    PostcodeOfRow(codes, j.postalCodeRow1, zipLeft);
    PostcodeOfRow(codes, j.postalCodeRow2, zipRight);
    const NameInfoRecord name = NameInfoView(grid).Get(nameRow);

    const int32_t h = HouseNumberValue(item.houseNumber);
    const bool numbered = ranges.side1From || ranges.side1To || ranges.side2From || ranges.side2To;
    // Level 2 stands when there is nothing to compare: no number typed, or a link without ranges.
    // Trust tells the two apart by the house number, giving 95 for the first and
    // kNumberNotFoundTrust for the second when strict.
    int32_t addressLevel = 2, addressFlag = 0, position = 5000, side = 0, numberGap = 0;
    if (numbered) {
        if (h == 0) {
            addressFlag = MatchFlags::kNoUsableNumber;
        } else {
            addressLevel = AddressLevel(h, ranges.side1From, ranges.side1To, ranges.side2From, ranges.side2To,
                                        zipLeft, zipRight, &position, &side);
            addressFlag = addressLevel == 1  ? MatchFlags::kWrongParity
                          : addressLevel > 1 ? MatchFlags::kNoUsableNumber
                                             : 0;
            // The number lies on neither side, so the middle of the link gives way to the end with
            // the nearest number, and the distance to it is recorded.
            if (addressLevel >= 3) NearestNumberedEnd(h, ranges, &position, &numberGap);
        }
    } else if (h > 0) {
        addressFlag = MatchFlags::kNoUsableNumber; // the street, not the house
    }
    // Without a placed number side is still 0, so the left postcode speaks for the link.
    const char* zip = side == 1 ? zipRight : zipLeft;
    uint8_t zipLevel;
    int16_t zipReason = -1;
    if (Intersection()) {
        zipLevel = 0;
    } else if (refinedZipLevels) {
        zipReason = RefinedZipLevel(zipLeft, zipRight, side);
        zipLevel = RefinedZipLevelOf(zipReason);
    } else {
        zipLevel = ZipLevel(zip);
    }
    // Refused before anything is appended, so the caller only has to undo the bests.
    if (!Intersection() && zipLevel > relaxZipMatch) return -1;

    MatchRecord m;
    m.position = position;
    m.numberGap = numberGap;
    // The low 24 bits are the name reference; the bits above them are cut off.
    m.nameIndex = int32_t(name.name & kNameReferenceMask);
    m.houseNumber = h;
    m.typeId = name.streetType;
    m.prefixId = name.prefix;
    m.suffixId = name.suffix;
    m.addressLevel = addressLevel;
    m.zipLevel = zipLevel;
    m.zipReason = zipReason;
    if (routeHit) {
        const RouteHit& r = routeHits[index];
        m.flags = r.flags | addressFlag;
        m.grid = r.grid;
        // A link found by its route number counts as fitting in name, type and affixes, so only
        // address and postcode can lower its trust.
        m.nameLevel = m.typeLevel = m.prefixLevel = m.suffixLevel = 0;
    } else {
        const LinkCandidate& c = candidates[index];
        m.flags = c.flags | addressFlag;
        m.grid = c.grid;
        m.nameLevel = c.nameLevel;
        m.typeLevel = c.typeMismatch;
        m.prefixLevel = c.prefixLevel;
        m.suffixLevel = c.suffixLevel;
    }
    if (zipLevel > 1 && zipCheck) m.flags |= MatchFlags::kZipDiffers;
    const StopRecord* input = InputStop();
    m.sameGridAsInput = uint8_t(input != nullptr && input->Grid[0] == m.grid);
    m.link = uint16_t(link);
    if (numbered) {
        m.hasRanges = 1;
        OrderRange(ranges.side1From, ranges.side1To, &m.minLeft, &m.maxLeft);
        OrderRange(ranges.side2From, ranges.side2To, &m.minRight, &m.maxRight);
        std::memcpy(m.zipLeft, zipLeft, sizeof zipLeft);
        std::memcpy(m.zipRight, zipRight, sizeof zipRight);
        uint32_t lowest = 0, highest = 0;
        bool ascending = false;
        Link_OverallAddressRange(ranges, &lowest, &highest, &ascending);
        m.minAddress = int32_t(lowest);
        m.maxAddress = int32_t(highest);
    } else {
        m.hasRanges = routeHit ? 1 : 0;
        // -1 marks a link without any ranges, as against the 0 and 0 of a side that has no numbers
        // on a link that has some.
        m.minLeft = m.maxLeft = m.minRight = m.maxRight = -1;
        m.minAddress = m.maxAddress = 0;
    }
    // Trust reads the levels, the flags and the house number from the record, so it comes after
    // all of them are filled in.
    m.trust = Trust(m, IgnoreZip(), IgnoreType(), IgnorePrefix(), IgnoreSuffix());
    m.shadow = uint8_t(m.grid > int32_t(kShadowLayer));
    *trustOut = m.trust;
    // A match from a grid above kShadowLayer is stored only at full trust. A lower one still
    // returns its trust, so it counts towards the caller's best and can end the loop there.
    if (m.shadow && m.trust < 100) return m.trust;
    matches.Append(&m, 1);
    return m.trust;
}
