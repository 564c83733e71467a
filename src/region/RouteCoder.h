// The route-number coder: the vocabulary of route numbers (route types, directions, suffixes and their
// synonyms from "routecod.syn" in the info directory), the decoding of a stored RouteNumber into its
// fields and its display text, and the reading of a road name into a value (TextToCode). One coder serves the
// program: the Link module owns the slot that holds it, and RouteCoder::Get builds it there on first use.
//
// Locks: the build runs under the slot's lock, with the slot tested before and after taking it; the
// coder is read-only afterwards and read without a lock from any thread.
//
// Failures: a missing synonym file leaves the built-in lists; a synonym line that names no key, has no
// colon or an empty synonym is skipped; out-of-range indexes of a value give empty pieces of text.
#pragma once

#include <atomic>
#include <cstdint>

#include "dqorutil/CNarrowString.h"
#include "dqorutil/CritSectionLock.h"
#include "dqorutil/OwnedPtrArray.h"
#include "region/RouteNumber.h"

namespace region {

class RegionTables;
class RouteCoder;

constexpr const char* kRouteSynonymFile = "routecod.syn";

// One entry of a token table: the word or words (upper case) that stand for a route type, direction or
// suffix, its short form (upper case), its index in the built-in list and the number of spaces in text.
struct RouteToken {
    CNarrowString text;
    CNarrowString shortText;
    int32_t index = 0;
    int32_t extraWords = 0;
};

using RouteTokenTable = OwnedPtrArray<RouteToken>;

// The row of a street-type word (0: none). Region does not link the Link module, which owns the
// street-type list; it hands its test in through the slot.
using StreetTypeTest = int32_t (*)(const char* word);

// Where the program's one coder lives; the Link module holds one and sets its street-type test.
struct RouteCoderSlot {
    std::atomic<RouteCoder*> coder{nullptr};
    CritSectionLock lock;
    StreetTypeTest streetTypeByWord = nullptr;
};

// One classified token of a road name: the route type, suffix and direction it stands for (0: none),
// the number it holds, and the token itself when it is short enough to be prefix text.
struct RouteTextToken {
    int32_t direction = 0;
    int32_t suffix = 0;
    int32_t type = 0;
    int32_t number = 0;
    bool isNumber = false;
    char text[kRoutePrefixBytes + 1] = {};
};

// The tokens of one road name (upper case), kept in a buffer of the call.
struct RouteTokenList {
    static constexpr int32_t kMaxTextChars = 255;
    // Every character may end a token, each with its terminating 0.
    static constexpr int32_t kMaxTokens = kMaxTextChars;
    static constexpr int32_t kBufferBytes = 2 * kMaxTextChars + 2;
    char buffer[kBufferBytes] = {};
    int32_t starts[kMaxTokens] = {};
    int32_t count = 0;
    const char* At(int32_t i) const { return i >= 0 && i < count ? buffer + starts[i] : ""; }
};

// What AssignFields counts over the classified tokens before it assigns them.
struct RouteTokenCounts {
    int32_t typeCount = 0;
    int32_t suffixCount = 0;
    int32_t numberCount = 0; // numbers below 10000
    int32_t numberPosition = -1;
    int32_t bigNumber = -1; // the last number of 10000 or more, -1 when none
};

class RouteCoder {
public:
    static constexpr uint32_t kTableGrowBy = 8;
    static constexpr int32_t kRouteTypeCount = 6;
    static constexpr int32_t kDirectionCount = 9;
    static constexpr int32_t kSuffixCount = 67;
    static constexpr int32_t kSynonymLineBytes = 1024;
    static constexpr int32_t kPathChars = 259;

    // The slot's coder, built on the first call (with the synonym file of the info directory). Null
    // when it could not be allocated; the next call tries again.
    static RouteCoder* Get(RouteCoderSlot& slot);
    // Deletes the slot's coder (its owner's shut-down).
    static void DeleteFromSlot(RouteCoderSlot& slot);

    // With the region tables of the program and the setting "RouteCoder\BuildData".
    explicit RouteCoder(const char* synonymPath);
    // With given tables (or none) and build-data flag.
    RouteCoder(const char* synonymPath, const RegionTables* tables, bool buildData);
    RouteCoder(const RouteCoder&) = delete;
    RouteCoder& operator=(const RouteCoder&) = delete;

    // When set, a short text is taken as prefix text even when it is a street-type word.
    bool buildData = false;
    // Each sorted by text in byte order (an empty text first).
    RouteTokenTable routeTypes{kTableGrowBy};
    RouteTokenTable directions{kTableGrowBy};
    RouteTokenTable suffixes{kTableGrowBy};

    static void DecodeFields(RouteFields& out, const RouteNumber& value);
    // The value of the fields (DecodeFields' inverse); fields outside their ranges are cut to them.
    // Whether the code is not 0.
    static bool EncodeFields(RouteNumber& out, const RouteFields& fields);
    // 1 with the display text in out; 0 with an empty out for a value that means no route number.
    // extraText (may be null) is a text of the road that some countries show as its type.
    int32_t CodeToText(const RouteNumber& value, CNarrowString& out, int32_t countryCode,
                       const char* extraText) const;

    // The road name as a route number (I-95, US 1 Business, A 7, D 6007): 1 with the value in out, 0
    // with out empty when the text is no route number (no number, several, one of 10000 or more, words
    // that fit no field). requireType: in the USA a bare number is no route.
    int32_t TextToCode(RouteNumber& out, const char* text, int32_t countryCode, bool requireType) const;

    // The steps of TextToCode, each false when the text is refused there.
    static bool Tokenise(const char* text, RouteTokenList& tokens);
    // records must have room for tokens.count entries; count gets the number made.
    void ClassifyTokens(const RouteTokenList& tokens, int32_t countryCode, RouteTextToken* records,
                        int32_t& count) const;
    // The number a token holds (its leading decimal value, 10000 or more kept as "big"), unless the next
    // token makes it an ordinal (1 ST, 2 ND, 3 RD, 4 TH).
    static bool ParseNumber(const RouteTokenList& tokens, int32_t position, int32_t& number);
    bool AssignFields(const RouteTextToken* records, int32_t count, int32_t countryCode, bool requireType,
                      RouteFields& fields) const;
    static bool PackCode(const RouteFields& fields, RouteNumber& out);
    // The entry's text against the token at the cursor joined with its next extraWords tokens (when
    // there are that many): <0, 0 or >0 as strcmp; on 0 the cursor moves past the extra words.
    static int32_t MatchTokens(const RouteTokenList& tokens, int32_t& cursor, const RouteToken& entry);
    bool AcceptsPrefixText(int32_t countryCode, const RouteFields& fields, const RouteTokenCounts& counts,
                           const RouteTextToken& record) const;

    // The street-type test of AcceptsPrefixText (null: no word is a street type).
    StreetTypeTest streetTypeByWord = nullptr;

    // The route number a name spells in its plain forms: its last word of at most four letters, an
    // optional hyphen and at most four digits ("95", "A7", "E-45"): the prefix letters upper-cased and
    // the number as the code. Only the traffic decoder's road texts still read this way; names read
    // as the map stores them go through TextToCode.
    static bool ReadPlainRoute(const char* text, RouteNumber* out);

    // The display texts of the built-in lists; empty for an index outside them.
    static const char* RouteTypeText(int32_t type);
    static const char* DirectionText(int32_t direction);
    static const char* SuffixText(int32_t suffix);

private:
    struct SynonymKey;

    void FillBuiltInLists();
    void AddStateRouteTypes();
    void ReadSynonyms(const char* path);
    void AddSynonymLine(const char* line, const OwnedPtrArray<SynonymKey>& keys);
    bool ShowsPrefix(int32_t countryCode) const;
    const RouteToken* SearchTable(const RouteTokenTable& table, const RouteTokenList& tokens,
                                  int32_t& cursor) const;

    const RegionTables* m_tables = nullptr;
};

} // namespace region
