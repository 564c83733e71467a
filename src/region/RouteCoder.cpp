/*
 * Translates road names to packed route numbers and back. The constructor fills three token tables
 * (route types, directions, suffixes) from the built-in lists, the state abbreviations and the
 * synonym file, and sorts them last. TextToCode runs Tokenise, ClassifyTokens, AssignFields and
 * PackCode in that order and gives up as soon as a step refuses the text. CodeToText goes the
 * other way: it unpacks the fields and places their texts by a layout that the order bits of the
 * code select. Get publishes a coder through its slot only once its tables are complete.
 */
#include "region/RouteCoder.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "config/ConfigStore.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/FileFunctions.h"
#include "region/RegionModule.h"
#include "region/RegionTables.h"
#include "region/RegionText.h"

namespace region {

namespace {

constexpr const char* kSettingsSection = "RouteCoder";
constexpr const char* kBuildDataKey = "BuildData";
constexpr const char* kInfoDirectoryKey = "LRInfoDir";
constexpr size_t kDirectoryBytes = 512;
// A state abbreviation becomes a route type of at most this many bytes.
constexpr int32_t kStateTypeBytes = 7;
// The position of STATE in kRouteTypeKeys. The state abbreviations get this index and CodeToText
// tests for it, so it has to change together with that list.
constexpr int32_t kStateRouteType = 3;
constexpr const char* kStateRouteShortText = "Hwy";

// Route types: key, short form (also the display text in the USA).
constexpr const char* kRouteTypeKeys[RouteCoder::kRouteTypeCount] = {"",      "INTERSTATE", "US",
                                                                     "STATE", "COUNTY",     "LOCAL"};
// The position in this list is the type value stored in a code, so moving an entry changes the
// meaning of stored codes. Types 4 and 5 share the text "Route" and cannot be told apart once
// displayed.
constexpr const char* kRouteTypeShort[RouteCoder::kRouteTypeCount] = {"", "I", "US", "Hwy", "Route", "Route"};

// Directions: short form and long form (the display text, and upper-cased the key).
constexpr const char* kDirectionShort[RouteCoder::kDirectionCount] = {"",   "N",  "S",  "E", "W",
                                                                      "NW", "NE", "SW", "SE"};
constexpr const char* kDirectionLong[RouteCoder::kDirectionCount] = {
    "", "North", "South", "East", "West", "NorthWest", "NorthEast", "SouthWest", "SouthEast"};

// The position is the suffix value stored in a code, so "Business" is 3 and "A" is 30. The letters
// N, S, E and W are also short forms of directions; AssignFields decides which of the two meanings
// a record gets.
constexpr const char* kSuffixes[RouteCoder::kSuffixCount] = {
    "",       "Access", "Alternate", "Business", "Bypass", "City",  "Connector",   "Delta",    "Extension",
    "Farm",   "Fire",   "Forest",    "Frontage", "Indian", "Link",  "Logging",     "Loop",     "Old",
    "Parish", "Park",   "Private",   "Public",   "Ramp",   "Ranch", "Scenic",      "Service",  "Spur",
    "Truck",  "FM",     "Toll",      "A",        "B",      "C",     "D",           "E",        "F",
    "G",      "H",      "I",         "J",        "K",      "L",     "M",           "N",        "O",
    "P",      "Q",      "R",         "S",        "T",      "U",     "V",           "W",        "X",
    "Y",      "Z",      "Express",   "Carpool",  "Add",    "Bis",   "Diramazione", "Raccordo", "Raddoppiato",
    "Quater", "Tercer", "Traversa",  "Variante"};

// The text is composed in a buffer of this size.
constexpr int32_t kTextBufferBytes = 1024;
constexpr size_t kNumberBytes = 24;

// The number of blanks becomes a token's extraWords, that is, how many further words MatchTokens
// has to join before it compares: "BUS ROUTE" gives 1.
int32_t CountSpaces(const char* text) {
    int32_t n = 0;
    for (; text && *text; ++text)
        n += *text == ' ' ? 1 : 0;
    return n;
}

CNarrowString Upper(const char* text) {
    CNarrowString s;
    s.Assign(text);
    s.MakeUpper();
    return s;
}

bool TextLess(const RouteToken* a, const RouteToken* b) {
    return std::strcmp(a->text.GetBuffer(), b->text.GetBuffer()) < 0;
}

// The table holds the token only after a successful Append; otherwise it is freed here. When
// memory runs out the entry is simply missing and the caller is not told.
void Add(RouteTokenTable& table, const CNarrowString& text, const CNarrowString& shortText, int32_t index,
         int32_t extraWords) {
    RouteToken* token = HeapNew<RouteToken>();
    if (token == nullptr) return;
    token->text = text;
    token->shortText = shortText;
    token->index = index;
    token->extraWords = extraWords;
    if (table.Append(token) == CPtrArray::kFailed) HeapDelete(token);
}

// Sorts the pointers in place. TextLess reads both tokens without a null check, which holds
// because Add appends no null pointer. Entries with the same text keep the order in which they
// were added.
void SortByText(RouteTokenTable& table) {
    if (table.Count() < 2) return;
    auto** data = reinterpret_cast<RouteToken**>(table.Items().Data());
    std::stable_sort(data, data + table.Count(), TextLess);
}

// Compares all three parts, so the same text may still stand in the table under another index. The
// scan is linear because the tables are not sorted yet while synonyms are read.
bool HasToken(const RouteTokenTable& table, const CNarrowString& text, const CNarrowString& shortText,
              int32_t index) {
    for (uint32_t i = 0; i < table.Count(); ++i) {
        const RouteToken* token = table.GetAt(i);
        if (token && token->index == index && token->text.Equals(text) && token->shortText.Equals(shortText))
            return true;
    }
    return false;
}

// The composition of the display text: pieces in order, each added only when it is not empty and fits.
class TextComposer {
public:
    void Add(const char* piece, bool spaceAfter) {
        size_t n = std::strlen(piece);
        if (n == 0) return;
        size_t need = n + (spaceAfter ? 1 : 0);
        // One byte stays free for the terminator, so m_length stops at 1023 at the latest. A piece
        // that does not fit is left out whole, and a shorter one after it may still go in.
        if (m_length + need > size_t(kTextBufferBytes - 1)) return;
        std::memcpy(m_text + m_length, piece, n);
        m_length += n;
        if (spaceAfter) m_text[m_length++] = ' ';
        m_text[m_length] = 0;
    }
    const char* Text() const { return m_text; }

private:
    char m_text[kTextBufferBytes] = {};
    size_t m_length = 0;
};

// Piece names of the layouts; the last bit of each entry says a space follows.
enum Piece : uint8_t { kD, kS, kT, kP, kX, kN, kEnd };
struct LayoutPiece {
    Piece piece;
    bool spaceAfter;
};
constexpr int kLayoutCount = 8;
constexpr int kLayoutPieces = 7;
// PackCode sets the order bits at 25, 26 and 27, so this shift turns them into a row number of
// kLayouts.
constexpr uint32_t kLayoutShift = 25;
// The row number is the sum of 1 for a suffix, 2 for a prefix and 4 for a direction that follows
// the number. Row 5 therefore has type, separator and prefix before the number, and suffix and
// direction behind it. Changing a bit in PackCode or the order of the rows breaks this match.
constexpr LayoutPiece kLayouts[kLayoutCount][kLayoutPieces] = {
    {{kD, true}, {kS, true}, {kT, false}, {kP, false}, {kX, false}, {kN, false}, {kEnd, false}},
    {{kD, true}, {kT, false}, {kP, false}, {kX, false}, {kN, true}, {kS, false}, {kEnd, false}},
    {{kD, true}, {kS, true}, {kT, false}, {kP, false}, {kN, true}, {kX, false}, {kEnd, false}},
    {{kD, true}, {kT, false}, {kP, false}, {kN, true}, {kX, true}, {kS, false}, {kEnd, false}},
    {{kS, true}, {kT, false}, {kP, false}, {kX, false}, {kN, true}, {kD, false}, {kEnd, false}},
    {{kT, false}, {kP, false}, {kX, false}, {kN, true}, {kS, true}, {kD, false}, {kEnd, false}},
    {{kS, true}, {kT, false}, {kP, false}, {kN, true}, {kX, true}, {kD, false}, {kEnd, false}},
    {{kT, false}, {kP, false}, {kN, true}, {kX, true}, {kS, true}, {kD, false}, {kEnd, false}},
};

// Without a store the flag is off, and then AcceptsPrefixText asks streetTypeByWord about the
// words.
bool ReadBuildData() {
    ConfigStore* store = GetConfigStore();
    return store && store->GetInt(kSettingsSection, kBuildDataKey) != 0;
}

// The info directory's synonym file, or an empty path when there is no store or it does not fit.
void SynonymPath(char* path, size_t size) {
    path[0] = 0;
    ConfigStore* store = GetConfigStore();
    if (store == nullptr) return;
    char directory[kDirectoryBytes];
    store->GetDirectory(kInfoDirectoryKey, directory, sizeof directory, true);
    int n = std::snprintf(path, size, "%s%s", directory, kRouteSynonymFile);
    // snprintf returns the length it needed, so a result of size or more means that the path was
    // cut. A cut path could name another file; an empty one makes the constructor skip the
    // synonyms.
    if (n < 0 || size_t(n) >= size) path[0] = 0;
}

} // namespace

// A word that may stand before the colon in the synonym file, with a copy of its built-in entry
// and the table that its synonyms go into. It lives only as long as ReadSynonyms runs.
struct RouteCoder::SynonymKey {
    CNarrowString key;
    RouteToken entry;
    RouteTokenTable* table = nullptr;
};

// The first look takes no lock: its acquire pairs with the release store below, so a thread that
// sees the pointer also sees the filled tables. The second look, under the lock, keeps two threads
// that both found the slot empty from building two coders.
RouteCoder* RouteCoder::Get(RouteCoderSlot& slot) {
    if (RouteCoder* coder = slot.coder.load(std::memory_order_acquire)) return coder;
    CLockGuard guard(slot.lock);
    if (RouteCoder* coder = slot.coder.load(std::memory_order_acquire)) return coder;
    char path[kPathChars + 1];
    SynonymPath(path, sizeof path);
    RouteCoder* coder = HeapNew<RouteCoder>(path);
    // Has to be set before the store, because other threads can use the coder from then on.
    if (coder) coder->streetTypeByWord = slot.streetTypeByWord;
    // After a failed allocation this stores null again, so the next call makes another attempt.
    slot.coder.store(coder, std::memory_order_release);
    return coder;
}

// The lock keeps this from running in the middle of a build in Get. Pointers that Get returned
// earlier are invalid afterwards, so their users must have finished; a later Get builds a new
// coder.
void RouteCoder::DeleteFromSlot(RouteCoderSlot& slot) {
    CLockGuard guard(slot.lock);
    HeapDelete(slot.coder.exchange(nullptr, std::memory_order_acq_rel));
}

RouteCoder::RouteCoder(const char* synonymPath)
    : RouteCoder(synonymPath, GetRegionTables(), ReadBuildData()) {}

RouteCoder::RouteCoder(const char* synonymPath, const RegionTables* tables, bool buildDataFlag)
    : m_tables(tables) {
    FillBuiltInLists();
    AddStateRouteTypes();
    if (!text::IsEmpty(synonymPath)) ReadSynonyms(synonymPath);
    // Sorting has to come after all additions. ReadSynonyms finds the built-in entries by their
    // position, which sorting destroys, and SearchTable needs the complete directions and suffixes
    // in text order.
    SortByText(routeTypes);
    SortByText(directions);
    SortByText(suffixes);
    buildData = buildDataFlag;
}

// Runs on empty tables, so the entry with index i lands at position i, and ReadSynonyms counts on
// that. The long direction names follow the whole block of short ones: "NW" stands at position 5
// and "NORTHWEST" at 13, both with index 5. The second loop starts at 1 because the empty text is
// already there.
void RouteCoder::FillBuiltInLists() {
    for (int32_t i = 0; i < kRouteTypeCount; ++i)
        Add(routeTypes, Upper(kRouteTypeKeys[i]), Upper(kRouteTypeShort[i]), i,
            CountSpaces(kRouteTypeKeys[i]));
    for (int32_t i = 0; i < kDirectionCount; ++i)
        Add(directions, Upper(kDirectionShort[i]), Upper(kDirectionShort[i]), i, 0);
    for (int32_t i = 1; i < kDirectionCount; ++i)
        Add(directions, Upper(kDirectionLong[i]), Upper(kDirectionShort[i]), i,
            CountSpaces(kDirectionLong[i]));
    for (int32_t i = 0; i < kSuffixCount; ++i)
        Add(suffixes, Upper(kSuffixes[i]), Upper(kSuffixes[i]), i, CountSpaces(kSuffixes[i]));
}

// A state's abbreviation followed by a number reads as a state route in the USA.
void RouteCoder::AddStateRouteTypes() {
    if (m_tables == nullptr || m_tables->currentRegion.load(std::memory_order_acquire) != kRegionNorthAmerica)
        return;
    CNarrowString shortText = Upper(kStateRouteShortText);
    for (uint32_t code = 0; code < m_tables->states.Count(); ++code) {
        if (m_tables->GetStateCountry(int32_t(code)) != kCountryUsa) continue;
        char16_t wide[kTextAndRegionUnits];
        m_tables->GetTextAndRegion(int32_t(code), kSpaceState, kFormState, wide, kTextAndRegionUnits);
        char abbrev[kStateTypeBytes];
        // The size counts the terminator, so up to six bytes of the abbreviation remain.
        text::CopyOutNarrow(abbrev, kStateTypeBytes, wide);
        // An empty text would stand for "no route type".
        if (abbrev[0] == 0) continue;
        // An abbreviation "CA" would become an entry with the short text "HWY" and index 3, and
        // "CA 99" would then read as type 3 with number 99.
        Add(routeTypes, Upper(abbrev), shortText, kStateRouteType, 0);
    }
}

void RouteCoder::ReadSynonyms(const char* path) {
    OwnedPtrArray<SynonymKey> keys;
    struct Source {
        RouteTokenTable* table;
        int32_t count;
        const char* const* texts;
    };
    // Directions are looked up by their long names, although the entries at these positions hold
    // the short ones. Only the index and the short text of an entry are passed on to a synonym,
    // and these are the same for both forms.
    const Source sources[] = {{&routeTypes, kRouteTypeCount, kRouteTypeKeys},
                              {&directions, kDirectionCount, kDirectionLong},
                              {&suffixes, kSuffixCount, kSuffixes}};
    for (const Source& source : sources) {
        // Position 0 is the "none" entry with an empty text and takes no synonyms.
        for (int32_t i = 1; i < source.count; ++i) {
            const RouteToken* entry = source.table->GetAt(uint32_t(i));
            SynonymKey* key = HeapNew<SynonymKey>();
            if (key == nullptr || entry == nullptr) {
                HeapDelete(key);
                continue;
            }
            key->key = Upper(source.texts[i]);
            key->entry = *entry;
            key->table = source.table;
            if (keys.Append(key) == CPtrArray::kFailed) HeapDelete(key);
        }
    }
    // One sorted list serves all three tables, since no word occurs in two of the source lists.
    // The order must be that of strcmp, because AddSynonymLine searches with it.
    auto** data = reinterpret_cast<SynonymKey**>(keys.Items().Data());
    std::sort(data, data + keys.Count(), [](const SynonymKey* a, const SynonymKey* b) {
        return std::strcmp(a->key.GetBuffer(), b->key.GetBuffer()) < 0;
    });

    CFileStream* stream = File_OpenA(path, kOpenRead, kKindBinary);
    // A file that cannot be opened is no error: the coder then works with the built-in words and
    // the state abbreviations.
    if (stream == nullptr) return;
    char line[kSynonymLineBytes];
    while (File_ReadLine(stream, line, sizeof line))
        AddSynonymLine(line, keys);
    File_Close(stream);
}

// Takes a line such as "Business: Bus Route". It adds "BUS ROUTE" to the suffixes with index 3,
// the short text "BUSINESS" and one extra word. Empty lines, lines that start with '#', lines
// without a colon and lines with an unknown key are passed over.
void RouteCoder::AddSynonymLine(const char* line, const OwnedPtrArray<SynonymKey>& keys) {
    if (line[0] == 0 || line[0] == '#') return;
    CNarrowString upper;
    upper.Assign(line);
    upper.MakeUpper();
    int32_t colon = upper.FindOneOf(":");
    if (colon < 0) return;
    CNarrowString key = upper.Mid(0, colon).Trimmed();
    CNarrowString synonym = upper.Mid(colon + 1).Trimmed();
    if (synonym.IsEmpty()) return;

    SynonymKey* const* data = reinterpret_cast<SynonymKey* const*>(keys.Items().Data());
    SynonymKey* const* end = data + keys.Count();
    SynonymKey* const* found =
        std::lower_bound(data, end, key.GetBuffer(), [](const SynonymKey* entry, const char* text) {
            return std::strcmp(entry->key.GetBuffer(), text) < 0;
        });
    // lower_bound returns the first key that is not smaller, which need not be the one sought, so
    // equality is tested separately.
    if (found == end || std::strcmp((*found)->key.GetBuffer(), key.GetBuffer()) != 0) return;
    const SynonymKey& match = **found;
    // A line that repeats a known synonym adds nothing.
    if (HasToken(*match.table, synonym, match.entry.shortText, match.entry.index)) return;
    Add(*match.table, synonym, match.entry.shortText, match.entry.index, CountSpaces(synonym.GetBuffer()));
}

// A value outside the list gives an empty text here and in the two methods below. DecodeFields
// does not check ranges, and TextComposer skips empty pieces, so an unknown value just does not
// show.
const char* RouteCoder::RouteTypeText(int32_t type) {
    return type >= 0 && type < kRouteTypeCount ? kRouteTypeShort[type] : "";
}

const char* RouteCoder::DirectionText(int32_t direction) {
    return direction >= 0 && direction < kDirectionCount ? kDirectionLong[direction] : "";
}

const char* RouteCoder::SuffixText(int32_t suffix) {
    return suffix >= 0 && suffix < kSuffixCount ? kSuffixes[suffix] : "";
}

// Type and number share one field as type * kRouteTypeFactor + number, so division and remainder
// separate them again. The direction occupies the top bits and needs no mask after the shift.
void RouteCoder::DecodeFields(RouteFields& out, const RouteNumber& value) {
    uint32_t typeNumber = value.code & kRouteTypeNumberMask;
    out.type = int32_t(typeNumber / kRouteTypeFactor);
    out.number = int32_t(typeNumber % kRouteTypeFactor);
    out.suffix = int32_t((value.code >> kRouteSuffixShift) & kRouteSuffixMask);
    out.direction = int32_t(value.code >> kRouteDirectionShift);
    out.directionAfter = (value.code & kRouteDirectionAfterBit) ? 1 : 0;
    out.suffixAfter = (value.code & kRouteSuffixAfterBit) ? 1 : 0;
    out.prefixAfter = (value.code & kRoutePrefixAfterBit) ? 1 : 0;
    std::memcpy(out.prefix, value.prefix, kRoutePrefixBytes);
    // The packed prefix may use all its bytes without a terminator; fields.prefix has one byte
    // more for it.
    out.prefix[kRoutePrefixBytes] = 0;
}

// Limits values to their ranges, so a type of -1 becomes 0, whereas PackCode masks them. The
// result tells whether the code is non-zero; a prefix alone gives false, though out still receives
// it.
bool RouteCoder::EncodeFields(RouteNumber& out, const RouteFields& fields) {
    out = RouteNumber();
    const uint32_t type = uint32_t(std::clamp(fields.type, 0, kRouteTypeCount - 1));
    const uint32_t number = uint32_t(std::clamp(fields.number, 0, int32_t(kRouteTypeFactor) - 1));
    const uint32_t suffix = uint32_t(std::clamp(fields.suffix, 0, kSuffixCount - 1));
    const uint32_t direction = uint32_t(std::clamp(fields.direction, 0, kDirectionCount - 1));
    out.code = (type * kRouteTypeFactor + number) | (suffix << kRouteSuffixShift) |
               (direction << kRouteDirectionShift);
    if (fields.directionAfter) out.code |= kRouteDirectionAfterBit;
    if (fields.suffixAfter) out.code |= kRouteSuffixAfterBit;
    if (fields.prefixAfter) out.code |= kRoutePrefixAfterBit;
    std::memcpy(out.prefix, fields.prefix, kRoutePrefixBytes);
    return out.code != 0;
}

// Without region tables the prefix is shown.
bool RouteCoder::ShowsPrefix(int32_t countryCode) const {
    return m_tables == nullptr || m_tables->ShowsRoutePrefix(countryCode) != 0;
}

int32_t RouteCoder::CodeToText(const RouteNumber& value, CNarrowString& out, int32_t countryCode,
                               const char* extraText) const {
    out.SetLength(0);
    if (IsNoRouteNumber(value)) return 0;
    RouteFields fields;
    DecodeFields(fields, value);

    char number[kNumberBytes] = {};
    // In the USA a number of 0 is left out and the buffer stays empty; elsewhere "0" is written.
    if (!(countryCode == kCountryUsa && fields.number == 0))
        std::snprintf(number, sizeof number, "%lu", static_cast<unsigned long>(fields.number));
    const char* prefix = ShowsPrefix(countryCode) ? fields.prefix : "";
    const char* direction = DirectionText(fields.direction);
    const char* suffix = SuffixText(fields.suffix);
    const char* type = countryCode == kCountryUsa ? RouteTypeText(fields.type) : "";
    const char* separator = " ";
    // The extra text replaces the type in one country and, in the others, for state routes: type 3
    // and number 99 in the USA read "Hwy 99" without it and "CA-99" with "CA". For types 1 and 2
    // it only changes the separator, as in "I-80". The remaining types ignore it.
    if (!text::IsEmpty(extraText)) {
        if (countryCode == kCountryExtraTextIsType) {
            type = extraText;
            separator = "-";
        } else if (fields.type == 1 || fields.type == 2) {
            separator = "-";
        } else if (fields.type == kStateRouteType) {
            type = extraText;
            separator = "-";
        }
    }

    TextComposer text;
    uint32_t layout = (value.code & kRouteOrderMask) >> kLayoutShift;
    // This form is used only when no order bit is set. It writes prefix, letter and number and
    // leaves out direction and suffix.
    if (layout == 0 && countryCode == kCountryLetteredRouteTypes) {
        text.Add(prefix, false);
        if (std::strcmp(type, "US") == 0)
            text.Add("C ", false);
        else if (std::strcmp(type, "I") == 0)
            text.Add("P ", false);
        else
            text.Add("  ", false);
        text.Add(number, false);
    } else {
        for (const LayoutPiece& piece : kLayouts[layout]) {
            const char* p = "";
            switch (piece.piece) {
            case kD:
                p = direction;
                break;
            case kS:
                p = suffix;
                break;
            case kT:
                p = type;
                break;
            case kP:
                p = separator;
                break;
            case kX:
                p = prefix;
                break;
            case kN:
                p = number;
                break;
            case kEnd:
                break;
            }
            if (piece.piece == kEnd) break;
            text.Add(p, piece.spaceAfter);
        }
    }
    out.Assign(text.Text());
    // The separator is added even when there is no type, and a piece may leave its blank at the
    // end. Prefix "A" and number 8 without a type compose to " A8", which becomes "A8" here.
    out.CollapseSpaces();
    out = out.Trimmed();
    return 1;
}

// ---- reading road names ----

namespace {

// The remainder of a division by kRouteTypeFactor cannot hold this value, so numbers from here on
// cannot be packed.
constexpr int32_t kBigRouteNumber = int32_t(kRouteTypeFactor);
// Digits past this value leave a number as it is: it is big either way, and it cannot overflow.
constexpr int32_t kNumberCeiling = 99999999;
constexpr int32_t kDecimalBase = 10;

bool IsSeparator(char c) {
    return c == '(' || c == ')' || c == ' ' || c == '-';
}

bool IsDecimalDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsOrdinalEnding(const char* token) {
    for (const char* ending : {"ST", "ND", "RD", "TH"})
        if (std::strcmp(token, ending) == 0) return true;
    return false;
}

// Copies the whole array including its terminator, so from must point to at least
// kRoutePrefixBytes + 1 readable bytes.
void CopyText(char (&to)[kRoutePrefixBytes + 1], const char* from) {
    std::memcpy(to, from, kRoutePrefixBytes + 1);
}

} // namespace

// Splits the upper-cased text into terminated tokens that lie one after another in tokens.buffer:
// "US-101N" gives US, 101 and N. A text longer than kMaxTextChars is cut, but one with more than
// kMaxTokens tokens is refused.
bool RouteCoder::Tokenise(const char* text, RouteTokenList& tokens) {
    tokens.count = 0;
    if (text::IsEmpty(text)) return false;
    size_t n = 0;
    while (n < size_t(RouteTokenList::kMaxTextChars) && text[n] != 0)
        ++n;
    CNarrowString upper;
    upper.Assign(text, int32_t(n));
    upper.MakeUpper();
    const char* t = upper.GetBuffer();
    // Measured again after the case change, so that the loop stays within the text that the string
    // really holds.
    n = std::min<size_t>(n, t ? std::strlen(t) : 0);

    // A token ends at a separator and, where digits and other characters meet, at each change between
    // them: "A8" is A and 8.
    int32_t used = 0;
    bool open = false;
    bool digits = false;
    for (size_t i = 0; i < n; ++i) {
        const char c = t[i];
        if (IsSeparator(c)) {
            if (open) tokens.buffer[used++] = 0;
            open = false;
            continue;
        }
        const bool digit = IsDecimalDigit(c);
        if (open && digit != digits) {
            tokens.buffer[used++] = 0;
            open = false;
        }
        if (!open) {
            if (tokens.count >= RouteTokenList::kMaxTokens) return false;
            tokens.starts[tokens.count++] = used;
            open = true;
            digits = digit;
        }
        tokens.buffer[used++] = c;
    }
    if (open) tokens.buffer[used++] = 0;
    return tokens.count > 0;
}

// Joins the entry's number of words from the tokens with blanks and compares like strcmp: a
// negative result means that the entry sorts before the tokens. On a match the cursor moves to the
// last word used, not past it, because the loop in ClassifyTokens steps on by itself. When too few
// tokens are left, only one is compared.
int32_t RouteCoder::MatchTokens(const RouteTokenList& tokens, int32_t& cursor, const RouteToken& entry) {
    const int32_t k = entry.extraWords;
    char candidate[RouteTokenList::kBufferBytes] = {};
    size_t length = 0;
    const int32_t last = k > 0 && cursor + k < tokens.count ? cursor + k : cursor;
    for (int32_t i = cursor; i <= last; ++i) {
        const char* token = tokens.At(i);
        const size_t n = std::strlen(token);
        // Two spare bytes cover the blank before a word and the final terminator.
        if (length + n + 2 > sizeof candidate) break;
        if (i > cursor) candidate[length++] = ' ';
        std::memcpy(candidate + length, token, n);
        length += n;
    }
    candidate[length] = 0;
    const char* text = entry.text.GetBuffer();
    const int32_t result = std::strcmp(text ? text : "", candidate);
    if (result == 0 && last > cursor) cursor += k;
    return result;
}

// A binary search that relies on the order made by SortByText. The words to compare are joined
// anew for every entry tried, as their number depends on that entry. The cursor moves only on a
// hit.
const RouteToken* RouteCoder::SearchTable(const RouteTokenTable& table, const RouteTokenList& tokens,
                                          int32_t& cursor) const {
    int32_t low = 0;
    int32_t high = int32_t(table.Count());
    while (low < high) {
        const int32_t middle = low + (high - low) / 2;
        const RouteToken* entry = table.GetAt(uint32_t(middle));
        if (entry == nullptr) return nullptr;
        const int32_t result = MatchTokens(tokens, cursor, *entry);
        if (result == 0) return entry;
        if (result < 0)
            low = middle + 1;
        else
            high = middle;
    }
    return nullptr;
}

bool RouteCoder::ParseNumber(const RouteTokenList& tokens, int32_t position, int32_t& number) {
    number = 0;
    const char* token = tokens.At(position);
    bool any = false;
    for (const char* c = token; *c; ++c)
        any = any || IsDecimalDigit(*c);
    if (!any) return false;
    // "5th Avenue" arrives as 5, TH and AVENUE; the ending shows that the 5 is an ordinal and not
    // a route number.
    if (position + 1 < tokens.count && IsOrdinalEnding(tokens.At(position + 1))) return false;
    // The largest possible result is 99999999 * 10 + 9 = 999999999, which still fits into int32_t.
    for (const char* c = token; IsDecimalDigit(*c); ++c)
        if (number <= kNumberCeiling) number = number * kDecimalBase + (*c - '0');
    return true;
}

// Writes one record per token or matched group of words, so count stays within tokens.count. A
// record may carry a type, a suffix and a direction at once; AssignFields picks the one to use.
void RouteCoder::ClassifyTokens(const RouteTokenList& tokens, int32_t countryCode, RouteTextToken* records,
                                int32_t& count) const {
    count = 0;
    const bool typeWords = countryCode == kCountryRouteTypeWords || countryCode == kCountryUsa;
    for (int32_t cursor = 0; cursor < tokens.count; ++cursor) {
        const int32_t position = cursor;
        RouteTextToken record;
        if (typeWords) {
            // Several entries can match at the same place, so all are tried: the one with the most
            // words wins, then the one with the lower index. The probe copy keeps the cursor still
            // until the choice is made.
            const RouteToken* best = nullptr;
            for (uint32_t i = 0; i < routeTypes.Count(); ++i) {
                const RouteToken* entry = routeTypes.GetAt(i);
                if (entry == nullptr || entry->index == 0) continue;
                int32_t probe = cursor;
                if (MatchTokens(tokens, probe, *entry) != 0) continue;
                if (best == nullptr || entry->extraWords > best->extraWords ||
                    (entry->extraWords == best->extraWords && entry->index < best->index))
                    best = entry;
            }
            if (best) {
                record.type = best->index;
                if (best->extraWords > 0 && cursor + best->extraWords < tokens.count)
                    cursor += best->extraWords;
            }
        }
        // These searches start at the cursor as it stands now, which after a type of several words
        // is the last of them.
        if (const RouteToken* suffix = SearchTable(suffixes, tokens, cursor)) record.suffix = suffix->index;
        if (const RouteToken* direction = SearchTable(directions, tokens, cursor))
            record.direction = direction->index;
        record.isNumber = ParseNumber(tokens, cursor, record.number);
        const char* token = tokens.At(position);
        // The word is kept only if it is a single token short enough for a prefix. An empty
        // record.text later means that the record cannot serve as one.
        if (!record.isNumber && std::strlen(token) <= size_t(kRoutePrefixBytes) && cursor == position)
            std::memcpy(record.text, token, std::strlen(token) + 1);
        records[count++] = record;
    }
}

// Only one prefix is allowed, and unless buildData is set it may not be a street type word. In the
// USA the word must also have no type or suffix meaning, and if the name contains a type word,
// that type must already have been taken.
bool RouteCoder::AcceptsPrefixText(int32_t countryCode, const RouteFields& fields,
                                   const RouteTokenCounts& counts, const RouteTextToken& record) const {
    if (record.text[0] == 0 || fields.prefix[0] != 0) return false;
    if (!buildData && streetTypeByWord != nullptr && streetTypeByWord(record.text) != 0) return false;
    if (countryCode != kCountryUsa) return true;
    return record.type == 0 && record.suffix == 0 && (counts.typeCount == 0 || fields.type != 0);
}

// The first pass counts types, suffixes and numbers; the second gives every record other than the
// number a field or refuses the text. The caller passes cleared fields, since a field that is not
// 0 counts as taken.
bool RouteCoder::AssignFields(const RouteTextToken* records, int32_t count, int32_t countryCode,
                              bool requireType, RouteFields& fields) const {
    RouteTokenCounts counts;
    for (int32_t i = 0; i < count; ++i) {
        const RouteTextToken& r = records[i];
        counts.typeCount += r.type != 0 ? 1 : 0;
        counts.suffixCount += r.suffix != 0 ? 1 : 0;
        if (!r.isNumber) continue;
        if (r.number < kBigRouteNumber) {
            ++counts.numberCount;
            counts.numberPosition = i;
            fields.number = r.number;
        } else {
            counts.bigNumber = r.number;
        }
    }
    // Exactly one number that fits is needed, so "12 34" is refused. If the only number is too
    // big, the message is printed before the refusal.
    if (counts.numberCount != 1) {
        if (fields.number != 0) {
            fields.number = 0;
            return false;
        }
        if (counts.bigNumber >= 0)
            std::printf("Route Number %i is too big to encode. It will be stored as a road name\n",
                        counts.bigNumber);
        return false;
    }

    // Remembers which record supplied the direction, so that a second direction can move the first
    // one's text into the prefix.
    const RouteTextToken* directionRecord = nullptr;
    bool directionRecordAfter = false;
    const auto takeDirection = [&](const RouteTextToken& r, bool after) {
        fields.direction = r.direction;
        fields.directionAfter = after ? 1 : 0;
        directionRecord = &r;
        directionRecordAfter = after;
    };
    const auto takeSuffix = [&](const RouteTextToken& r, bool after) {
        fields.suffix = r.suffix;
        fields.suffixAfter = after ? 1 : 0;
    };
    const auto takePrefix = [&](const char(&text)[kRoutePrefixBytes + 1], bool after) {
        CopyText(fields.prefix, text);
        fields.prefixAfter = after ? 1 : 0;
    };

    for (int32_t i = 0; i < count; ++i) {
        const RouteTextToken& r = records[i];
        // The side of the number on which a word stands becomes its order bit, and so later
        // selects the layout for display.
        const bool after = i > counts.numberPosition;
        if (i == counts.numberPosition) {
            if (requireType && countryCode == kCountryUsa && counts.typeCount == 0) return false;
            continue;
        }
        // The first type wins; a further type word goes on to the tests for its other meanings.
        if (r.type != 0 && fields.type == 0) {
            fields.type = r.type;
            continue;
        }
        if (r.suffix != 0) {
            // Such a record, like the letter N, takes whichever of the two fields is free. If both
            // are, it is a direction after the number or beside a type word, as in "US 5 N", and
            // otherwise a suffix, as in "N5". If both are taken, it can only be the prefix.
            if (r.direction != 0) {
                const bool hasSuffix = fields.suffix != 0;
                const bool hasDirection = fields.direction != 0;
                if (hasSuffix && !hasDirection) {
                    takeDirection(r, after);
                } else if (hasDirection && !hasSuffix) {
                    takeSuffix(r, after);
                } else if (!hasSuffix && !hasDirection) {
                    if (after || counts.typeCount > 0)
                        takeDirection(r, after);
                    else
                        takeSuffix(r, after);
                } else {
                    if (fields.prefix[0] != 0) return false;
                    takePrefix(r.text, after);
                }
                continue;
            }
            // When a name has several suffix words, a single letter gives way to the longer ones.
            // Outside the USA "A 5 Business" thus gets the suffix Business, and A goes on to the
            // prefix test.
            if (fields.suffix == 0 && (counts.suffixCount == 1 || std::strlen(r.text) != 1)) {
                takeSuffix(r, after);
                continue;
            }
        }
        if (r.direction != 0) {
            if (fields.direction == 0) {
                takeDirection(r, after);
                continue;
            }
            // In "NW 5 NE" the later NE becomes the direction, and the text kept for NW moves to
            // the prefix with its own side of the number.
            if (fields.prefix[0] != 0 || directionRecord == nullptr) return false;
            takePrefix(directionRecord->text, directionRecordAfter);
            takeDirection(r, after);
            continue;
        }
        // No word may be dropped silently: one too long for a prefix, or a second number too big
        // to pack, makes the whole text fail.
        if (r.text[0] == 0) return false;
        if (!AcceptsPrefixText(countryCode, fields, counts, r)) return false;
        takePrefix(r.text, after);
    }
    return true;
}

// Expects fields from AssignFields; the masks only keep a value from spilling into its neighbours.
// The shifts 25, 26 and 27 have to agree with kLayoutShift and the rows of kLayouts.
bool RouteCoder::PackCode(const RouteFields& fields, RouteNumber& out) {
    out = RouteNumber();
    out.code = ((uint32_t(fields.type) * kRouteTypeFactor + uint32_t(fields.number)) & kRouteTypeNumberMask) |
               ((uint32_t(fields.suffix) & kRouteSuffixMask) << kRouteSuffixShift) |
               (uint32_t(fields.suffixAfter & 1) << 25) | (uint32_t(fields.prefixAfter & 1) << 26) |
               (uint32_t(fields.directionAfter & 1) << 27) |
               (uint32_t(fields.direction) << kRouteDirectionShift);
    std::memcpy(out.prefix, fields.prefix, kRoutePrefixBytes);
    // The number 0 by itself gives no route, but together with a prefix it is accepted even though
    // the code is 0.
    if (out.code == 0 && out.prefix[0] == 0) {
        out = RouteNumber();
        return false;
    }
    return true;
}

// Returns 1 on success and 0 otherwise, and out then holds an empty route number. In the USA "US
// 101 N" becomes type 2, number 101 and direction 1 after the number, and CodeToText turns it into
// "US 101 North".
int32_t RouteCoder::TextToCode(RouteNumber& out, const char* text, int32_t countryCode,
                               bool requireType) const {
    out = RouteNumber();
    RouteTokenList tokens;
    if (!Tokenise(text, tokens)) return 0;
    RouteTextToken records[RouteTokenList::kMaxTokens];
    int32_t count = 0;
    ClassifyTokens(tokens, countryCode, records, count);
    RouteFields fields;
    if (!AssignFields(records, count, countryCode, requireType, fields)) return 0;
    RouteNumber value;
    if (!PackCode(fields, value)) return 0;
    out = value;
    return 1;
}

// Works without the token tables and looks only at the last word: letters, an optional hyphen and
// one to four digits. "Road a-12" gives prefix "A" and code 12, with no type or order bits. The
// pointer out must be valid, and it is cleared even when the result is false.
bool RouteCoder::ReadPlainRoute(const char* text, RouteNumber* out) {
    *out = RouteNumber();
    const std::string t = text ? text : "";
    size_t end = t.size();
    while (end > 0 && t[end - 1] == ' ')
        --end;
    // The search starts at the last character that is not blank, so trailing blanks cannot hide
    // the word.
    const size_t blank = t.rfind(' ', end == 0 ? 0 : end - 1);
    const size_t start = blank == std::string::npos || end == 0 ? 0 : blank + 1;
    const std::string word = t.substr(start, end - start);
    size_t letters = 0;
    // The cast is needed because isalpha is undefined for negative char values, which bytes
    // outside ASCII can have.
    while (letters < word.size() && std::isalpha(uint8_t(word[letters])))
        ++letters;
    const size_t digitsAt = letters < word.size() && word[letters] == '-' ? letters + 1 : letters;
    size_t digits = digitsAt;
    while (digits < word.size() && std::isdigit(uint8_t(word[digits])))
        ++digits;
    constexpr size_t kRouteDigits = 4;
    // The digits must reach the end of the word, so "A12B" fails. The limits also protect the
    // steps below: the letters fit into the prefix, and stoul gets between one and four digits and
    // cannot throw.
    if (letters > size_t(kRoutePrefixBytes) || digits == digitsAt || digits != word.size() ||
        digits - digitsAt > kRouteDigits)
        return false;
    for (size_t i = 0; i < letters; ++i)
        out->prefix[i] = char(std::toupper(uint8_t(word[i])));
    out->code = uint32_t(std::stoul(word.substr(digitsAt)));
    return true;
}

} // namespace region
