// The route-number coder: the vocabulary of route numbers (route types, directions, suffixes and their
// synonyms from "routecod.syn" in the info directory), the decoding of a stored RouteNumber into its
// fields and its display text. One coder serves the program: the Link module owns the slot that holds
// it, and RouteCoder::Get builds it there on first use.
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

// Where the program's one coder lives; the Link module holds one.
struct RouteCoderSlot {
    std::atomic<RouteCoder*> coder{nullptr};
    CritSectionLock lock;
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

    // The route number a name spells in its plain forms: its last word of at most four letters, an
    // optional hyphen and at most four digits ("95", "A7", "E-45"): the prefix letters upper-cased and
    // the number as the code. The coder's full reading of names comes with its parser.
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

    const RegionTables* m_tables = nullptr;
};

} // namespace region
