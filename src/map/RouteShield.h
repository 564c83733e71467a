// Route shields: the shared record of the route numbers a road link carries (RouteShieldRecord), the
// link cache's table of them (RouteHash, a usage cache), the rule that decides which links carry a
// shield, and what a shield shows (ComposeShieldText: three texts, a shape kind and a style).
//
// Threads: records and the table are used on the map's drawing thread under the link cache's lock;
// Map_DrawRouteShield uses only a temporary record and may run on any thread.
#pragma once

#include <cstdint>

#include "dqorutil/PtrHashTable.h"
#include "dqorutil/Rect.h"

class StyleIndex;
namespace region {
struct RouteNumber;
}

// The four words that name a route combination: code and prefix of the first and second route, the
// prefixes as little-endian words of their four bytes.
struct RouteShieldKey {
    uint32_t codeA = 0;
    uint32_t prefixA = 0;
    uint32_t codeB = 0;
    uint32_t prefixB = 0;

    bool operator==(const RouteShieldKey&) const = default;
    // prefixA ^ rot16(codeB ^ prefixB) ^ codeA.
    uint32_t Hash() const;
};

// The prefix text's word (the bytes up to the first zero, at most four).
uint32_t RouteShield_PrefixWord(const char* prefix);

class RouteShieldRecord final : public PtrHashTable::Element {
public:
    static constexpr int32_t kPrefixBytes = 5; // four characters and the terminator

    // The usage header the route table keeps.
    int32_t useCount = 0;
    int32_t lastUse = 0;
    uint8_t inUse = 0;

    uint32_t codeA = 0;
    char prefixA[kPrefixBytes] = {};
    uint8_t numberFirstA = 0;
    int16_t numberA = 0;
    uint32_t codeB = 0;
    char prefixB[kPrefixBytes] = {};
    uint8_t numberFirstB = 0;
    int16_t numberB = 0;
    // Suffix words of the two routes, by their index in the route coder's list (0: none); the words
    // themselves come from that list and are never stored.
    uint8_t suffixIndexA = 0;
    uint8_t suffixIndexB = 0;
    uint8_t suffixAfterA = 0;
    uint8_t suffixAfterB = 0;
    uint8_t jurisdiction = 0; // 224 selects the US shield family
    uint8_t roadClass = 0;
    uint16_t routeClassA = 0;

    // A record with one reference (the caller's), or null without memory.
    static RouteShieldRecord* New();
    int32_t AddRef() { return ++m_refs; }
    // The last reference deletes the record.
    int32_t Release();
    int32_t RefCount() const { return m_refs; }

    // The key set from the two routes' codes and prefix texts (each read up to four bytes); every other
    // field zero.
    void InitKey(uint32_t codeA, const char* prefixA, uint32_t codeB, const char* prefixB);
    // Every field but the usage header and the reference count.
    void CopyFields(const RouteShieldRecord& source);
    RouteShieldKey Key() const;
    bool SameRoute(const RouteShieldRecord& other) const { return this == &other || Key() == other.Key(); }
    uint32_t HashKey() const override { return Key().Hash(); }
    const char* SuffixA() const;
    const char* SuffixB() const;

private:
    RouteShieldRecord() = default;
    ~RouteShieldRecord() override = default;

    int32_t m_refs = 1;
};

// The link cache's table of route records. It holds one reference on each record it stores.
class RouteHash final : public PtrHashTable {
public:
    static constexpr uint32_t kBuckets = 1013;
    static constexpr uint32_t kTrimAfterLookups = 300;
    static constexpr uint32_t kKeepInUse = 700;
    static constexpr uint32_t kKeepTotal = 700;
    static constexpr const char* kName = "routehash";

    RouteHash();
    ~RouteHash() override;

    // The record of the key, touched (in use, stamped, counted), or null. Every call counts as a
    // look-up and advances the stamp.
    RouteShieldRecord* FindAndTouch(const RouteShieldKey& key);
    // A copy of the record stored and touched; the table's copy, or null without memory.
    RouteShieldRecord* InsertCopy(const RouteShieldRecord& record);
    // Keeps the keepInUse most recently used records in use and the keepTotal most recent at all
    // (in use first, then by stamp, then by use count); resets the look-up count.
    void Trim(uint32_t keepInUse, uint32_t keepTotal);
    // Trims to the standing limits once more than kTrimAfterLookups look-ups were made since the last.
    void TrimIfDue();
    // Every record goes; the counts start again.
    void Empty();

    uint32_t Lookups() const { return m_lookups; }
    uint32_t InUseCount() const;
    int32_t Stamp() const { return m_stamp; }

protected:
    void ReleaseElement(Element* element) override;

private:
    void Touch(RouteShieldRecord& record);

    int32_t m_stamp = 0;
    uint32_t m_lookups = 0;
};

// The shield test on a link's road class and length (the 31-bit length of its Link Info record) for
// the grid level (the top two bits of the grid id).
bool RouteShield_LinkQualifies(uint32_t gridLevel, uint32_t roadClass, uint32_t length);

// What a shield shows.
struct ShieldText {
    static constexpr uint32_t kTextBytes = 16; // 15 characters and the terminator

    char text1[kTextBytes] = {};
    char text2[kTextBytes] = {};
    char text3[kTextBytes] = {};
    int32_t kind = 0;
    const char* style = ""; // the style name; the context looks its index up
};

// The level of Map_DrawRouteShield: every text shown.
constexpr int32_t kShieldFullLevel = 13;

// The texts, kind and style of a shield at a zoom level (1..12, or kShieldFullLevel).
ShieldText ComposeShieldText(const RouteShieldRecord& record, int32_t level);
// The abbreviation shown for a suffix word in the US shield family, or null.
const char* RouteShield_SuffixAbbreviation(const char* word);

// 0 when the two rectangles are equal, 1 otherwise.
int RectsDiffer(const Rect& a, const Rect& b);

class GridRef;
class LinkCacheGrid;

// Attaches the route records of a cached grid's shield-worthy links, once (the grid's routes-resolved
// flag): records are looked up in the table by key, or made and inserted; the table is trimmed when
// due. A grid without Route Num, Link RouteNum or Node Coords gets none. The number of links given a
// record.
uint32_t ResolveGridRoutes(LinkCacheGrid& grid, const GridRef& tables, RouteHash& table);

class GraphicsContext;
struct RouteNumRecord;
namespace region {
class RegionTables;
}

// The record of one "Route Num" route as the shield widget shows it: the code's number, class and
// suffix, the prefix when the jurisdiction shows prefixes (a jurisdiction the tables do not list does),
// route class 1 for an unclassed route in jurisdiction 224; no second route.
void RouteShield_FromRouteNum(RouteShieldRecord& out, const RouteNumRecord& route, uint8_t jurisdiction,
                              const region::RegionTables* tables);

// The shield primitive: point, kind, style index, three texts. The graphics context's
// DrawRouteShield is installed from the start; a test may install its own (null: shields are composed
// and not drawn).
using RouteShieldPainter = void (*)(GraphicsContext* context, int32_t x, int32_t y, int32_t kind, int32_t style,
                                    const char* text1, const char* text2, const char* text3);
void RouteShield_SetPainter(RouteShieldPainter painter);
// The painter installed from the start: the context's DrawRouteShield at normal font size.
void RouteShield_ContextPainter(GraphicsContext* context, int32_t x, int32_t y, int32_t kind, int32_t style,
                                const char* text1, const char* text2, const char* text3);

// One shield for a "Route Num" record at a screen point, composed at full level, its style looked up
// in the context's sheet (-1 when missing). The region tables are the Region module's.
void Map_DrawRouteShield(GraphicsContext* context, const RouteNumRecord& route, uint8_t jurisdiction, int32_t x,
                         int32_t y);
void Map_DrawRouteShield(GraphicsContext* context, const RouteNumRecord& route, uint8_t jurisdiction, int32_t x,
                         int32_t y, const region::RegionTables* tables);
