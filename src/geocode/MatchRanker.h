// The street ranking of a full-address search: one MatchRanker per geocoder context scores the readings
// of the street line (StreetVariant, address/AddressParser.h) against the road links of the search grids
// (MatchScoring.cpp), ranks the MatchRecords it made by their name, zip, affix and address levels
// (MatchRanking.cpp), writes the intermediate lists to text files when "Geocoding\DumpGeocodeLog" is set
// (MatchDumps.cpp), and assembles the GeoResults callers fetch by index (ResultAssembly.cpp).
//
// Everything it reads from the grids goes through bounded table views (GridRef.h): a row past a table
// reads its default record, a name is cut to its buffer. It lives inside its context and, like it, has
// no lock: one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

#include "dqorutil/CDynArray.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/StopRecord.h"
#include "geocode/MatchContainers.h"
#include "geocode/MatchRecord.h"
#include "grid/GridRef.h"
#include "grid/LinkBaseRecord.h"
#include "grid/LinkInfoRecord.h"
#include "grid/NameInfoRecord.h"
#include "grid/NodeCoordsRecord.h"
#include "grid/StreetNamesRecord.h"

class GeoContext;
class LinkListCache;
struct StreetVariant;

// The matches of one street that lie near each other, with the box (micro-degrees) a match's link must
// lie in to join them: the start node of the first match's link widened by the search margin.
struct CrossGroup {
    static constexpr uint32_t kGrowBy = 25;
    MatchArray matches{kGrowBy};
    int32_t minX = 0;
    int32_t minY = 0;
    int32_t maxX = 0;
    int32_t maxY = 0;
};

// The two street names joined by " & " into at most MatchRecord::kStreetTextBytes bytes of UTF-8 (out holds
// one more for the terminator): when they do not fit, the longer loses more, each cut name ending in
// "...", and no cut splits a character. The length of out.
int32_t JoinStreetTexts(const char* first, const char* second, char* out);

// Result flags of a ranking (resultFlags), ORed from the matches it takes.
namespace MatchFlags {
// Numbers on the link and none entered, or a number entered that the link does not hold.
constexpr int32_t kNoUsableNumber = 0x08;
constexpr int32_t kWrongParity = 0x10;    // the number is on the side of the other parity
constexpr int32_t kAffixDiffers = 0x20;   // prefix or suffix level above 1
constexpr int32_t kTypeDiffers = 0x40;
constexpr int32_t kNameNotExact = 0x80;  // also: the final filter took nothing
constexpr int32_t kNoStreetName = 0x100; // no name of any grid matched
constexpr int32_t kAmbiguous = 0x200;
constexpr int32_t kZipDiffers = 0x400;
// No street of the search area has the typed name within the matcher's typing tolerance (letters,
// phonetic keys, word equivalents): the match is another street, at most kWrongNameTrust.
constexpr int32_t kNameNotFound = 0x800;
// The match lies outside the typed place and postcode while a match inside them was found.
constexpr int32_t kOutsidePlace = 0x2000;
} // namespace MatchFlags

// The trust a wrong street name leaves at most, below the acceptance of a result (80).
constexpr uint16_t kWrongNameTrust = 75;
// The most a result outside the typed place and postcode keeps while one inside them was found.
constexpr uint16_t kOutsidePlaceTrust = 75;

// Bits of the context's option word the ranking reads.
namespace RankOptions {
constexpr uint32_t kPrefixHitsPlain = 0x1; // a name the input is a prefix of is not a prefix hit
constexpr uint32_t kKeepSearching = 0x4;   // score on after a perfect match
constexpr uint32_t kNoAddressPenalty = 0x8;
constexpr uint32_t kAlwaysKeepSearching = 0x200;
} // namespace RankOptions

// ORed into a grid id, addresses the grid of the shadow layer.
constexpr uint32_t kShadowLayer = 0x30000000u;

// The number texts and words of a result, as the address line is composed from them.
struct AddressParts {
    static constexpr int32_t kNumberBytes = 10;
    static constexpr int32_t kWordUnits = 25;
    static constexpr int32_t kStreetUnits = 51;
    static constexpr int32_t kZipBytes = 12;

    char minAddressText[kNumberBytes] = {};
    char houseNumberText[kNumberBytes] = {};
    char maxAddressText[kNumberBytes] = {};
    char16_t prefixWord[kWordUnits] = {};
    char16_t streetName[kStreetUnits] = {};
    char16_t typeWord[kWordUnits] = {};
    char16_t suffixWord[kWordUnits] = {};
    int32_t grid = 0;
    int32_t link = 0;
    int32_t position = 0;
    int32_t trust = 0;
    char16_t city[GeoResult::kCityUnits] = {};
    char16_t state[GeoResult::kStateUnits] = {};
    char16_t county[GeoResult::kCityUnits] = {};
    char zip[kZipBytes] = {};
    uint8_t prefixFlag = 0;
    uint8_t suffixFlag = 0;
    uint8_t typeFlag = 0;
    uint8_t typeFirst = 0;
    int32_t longitude = 0;
    int32_t latitude = 0;
};

class MatchRanker {
public:
    static constexpr uint32_t kMatchGrowBy = 100;
    static constexpr uint32_t kLevelGrowBy = 50;
    static constexpr int32_t kMaxCandidateUnits = 50; // a name is compared in this many characters
    static constexpr int32_t kNameBytes = 255;        // a name is read into this many bytes

    // Reads the options of "Geocoding" once.
    MatchRanker(GeoContext* context, uint32_t* options);
    ~MatchRanker();
    MatchRanker(const MatchRanker&) = delete;
    MatchRanker& operator=(const MatchRanker&) = delete;

    // ---- ranking (MatchRanking.cpp) ----
    // Scores every reading over every grid of the context, ranks and assembles; the number of results.
    uint16_t Rank(const char* countryCode, const CWideString& stateText);
    uint32_t RankMatches();
    uint32_t FilterAndOrder(MatchPtrList& source, uint16_t* topTrust, uint8_t minZipLevel,
                            uint8_t* allowedLevels);
    int KeepMatch(const MatchRecord& best, uint16_t topTrust, uint8_t minZipLevel, uint8_t allowedLevels,
                  const MatchRecord& match);
    void CheckAmbiguity();

    // ---- scoring (MatchScoring.cpp) ----
    void ScoreGrid(uint32_t gridId, const StreetVariant& item, uint8_t* found);
    // The same over a grid already held (the id form opens it through the context's sources).
    void ScoreGrid(const GridRef& grid, const StreetVariant& item, uint8_t* found);
    // Whether the candidate name is accepted; level, Soundex agreement and prefix hit out. The input is
    // upper case; the candidate is cleaned to its letters and digits here.
    bool CompareStreetName(const char16_t* input, const char16_t* inputSoundex, const char16_t* candidate,
                           int32_t* level, int32_t* q, bool* prefixHit) const;
    // The candidate cleaned as CompareStreetName cleans it (its letters and digits, upper case, at least
    // two characters) into out (kMaxCandidateUnits + 2 units, terminated); its length.
    static int32_t CleanName(const char16_t* candidate, char16_t* out);
    // CompareStreetName over a cleaned name; key is its Soundex key (5 units), made here while key[0]
    // is 0.
    bool CompareCleanedName(const char16_t* input, const char16_t* inputSoundex, const char16_t* cleaned,
                            int32_t length, char16_t* key, int32_t* level, int32_t* q, bool* prefixHit) const;
    uint16_t Trust(const MatchRecord& match, bool ignoreZip, bool ignoreType, bool ignorePrefix,
                   bool ignoreSuffix) const;
    // Whether two cleaned names are no more edits apart (a letter added, dropped, changed, two
    // swapped) than a typing slip in names of their length: none up to 4 letters, 1 up to 8, 2 up to
    // 14, 3 beyond. The name levels measure how much of both agrees, which a long shared beginning
    // satisfies ("Landgasse" and "Landstrasse" agree at level 2).
    static bool WithinTypingTolerance(const char16_t* typed, int32_t typedLength, const char16_t* name,
                                      int32_t nameLength);
    // Level and position of a house number on both sides; out side: 0 left, 1 right.
    int32_t AddressLevel(int32_t h, int32_t leftFrom, int32_t leftTo, int32_t rightFrom, int32_t rightTo,
                         const char* zipLeft, const char* zipRight, int32_t* position, int32_t* side) const;
    static int32_t SideAddressLevel(int32_t h, int32_t from, int32_t to, int32_t* position);
    static void OrderRange(int32_t from, int32_t to, int32_t* low, int32_t* high);
    uint8_t ZipLevel(const char* zip) const;
    // The reason code 0..9 (the level through RefinedZipLevelOf).
    int16_t RefinedZipLevel(const char* zipLeft, const char* zipRight, int32_t side) const;
    static uint8_t RefinedZipLevelOf(int16_t reason);
    bool SameDirectionWord(int32_t prefixCode, int32_t suffixCode) const;

    // ---- where streets meet (CrossStreets.cpp) ----
    // Two streets entered: each street's readings scored and ranked, then their crossings assembled.
    void SearchIntersection();
    // The crossings of the first street's matches with the second's, appended to matches and sorted.
    void IntersectStreets(MatchArray& first, MatchArray& second);
    // Where the links of two matches meet: 0 not (or already reported), 1 at a's start node, 2 at its end
    // node, 3 at both; a node reported is kept in nodeList.
    int SharedNode(const MatchRecord& a, const MatchRecord& b);
    // Address-less matches named "<street> & <cross street>" by a street meeting them.
    void NameByCrossStreet();
    // The matches replaced by one result for each street meeting them.
    void ListCrossStreets();
    // The (grid id, node) pairs already reported as crossings by SharedNode.
    std::unordered_set<uint64_t> nodeList;
    // A grid the cross-street operations read as it is held here, before looking it up by its id (a
    // grid not installed, as the fuzz target's).
    void HoldGrid(const GridRef& grid) { m_heldGrids.push_back(grid); }

    // ---- dumps (MatchDumps.cpp) ----
    // The file name and the list; nothing when the option is off or the file cannot be made.
    void DumpMatches(const char* fileName, MatchArray& list) const;
    void DumpMatches(const char* fileName, const MatchPtrList& list) const;

    // ---- results (ResultAssembly.cpp) ----
    void AssembleResults(const CWideString& enteredCity);
    // A street asked for without a number, or for a number it lacks, is one place: its results (one
    // per link) become one per street name and city at the rank of the best, the link holding the
    // number nearest the typed one, else the link nearest the middle of them. Results holding the
    // typed number stay as they are. The results left.
    uint32_t OneResultPerStreet();
    // Results that repeat an earlier one (the same text and number at the same point: two links of a
    // street named by the crossing where they meet) dropped; the results left.
    uint32_t DropRepeatedResults();
    // The trust of result i with its parts, point flag and stop; 0 for a missing output or an index out
    // of range (the outputs then as they were).
    int32_t GetResult(int32_t i, AddressParts* parts, int32_t* pointFlag, StopRecord* stop);
    MatchRecord* ResultMatch(int32_t i);
    uint32_t ResultCount() const { return results.Count(); }

    // The match lists and the options.
    MatchArray matches{kMatchGrowBy};
    GeoResultList results{10};
    uint8_t relaxZipMatch = 3;
    uint8_t relaxCityMatch = 2;
    uint8_t dumpLog = 0;
    uint8_t refinedZipLevels = 0;
    uint8_t shadowPass = 0;
    uint32_t perfectTrust = 100;
    uint32_t* contextOptions;
    GeoContext* context;
    CDynArray<LinkCandidate> candidates{kMatchGrowBy};
    CDynArray<RouteHit> routeHits{kMatchGrowBy};
    MatchPtrList levelFirst{kLevelGrowBy};
    MatchPtrList levelSecond{kLevelGrowBy};
    MatchPtrList levelThird{kLevelGrowBy};
    int32_t resultFlags = 0;
    uint8_t bestLevel = 255;
    uint32_t bestSoundex = 0;
    uint32_t savedBestSoundex = 0;
    uint8_t savedBestLevel = 255;
    uint8_t found = 0;
    uint8_t zipCheck = 1;

private:
    // The context's inputs as the ranking reads them.
    uint32_t Options() const { return contextOptions ? *contextOptions : 0; }
    bool Intersection() const;
    bool IgnoreType() const;
    bool IgnorePrefix() const;
    bool IgnoreSuffix() const;
    bool IgnoreZip() const;
    const StopRecord* InputStop() const;
    bool CityLinkMode() const;
    LinkListCache* Lists() const;

    // Scoring steps.
    uint32_t CollectRouteHits(const GridRef& grid, const StreetVariant& item);
    uint16_t ScoreRouteHits(const GridRef& grid, const StreetVariant& item, uint32_t start, uint8_t* found);
    uint16_t ScoreLinkCandidates(const GridRef& grid, const StreetVariant& item, uint32_t start,
                                 uint8_t* found);
    void FindStreetNames(const GridRef& grid, const StreetVariant& item, uint32_t* start, bool inAreas);
    void AddLinkCandidate(uint32_t q, int32_t level, bool spelt, uint32_t* start, int32_t nameRow,
                          int32_t link, uint32_t grid, const StreetVariant& item, const GridRef& ref);
    // Whether the typed name (cleaned) spells the hit's name (cleaned), alone or with its type word.
    bool SpellsName(const char16_t* input, int32_t inputLength, const NameHit& hit, const char16_t* cleaned,
                    int32_t length, const GridRef& grid) const;
    // Whether two street types are one word spelt two ways.
    bool SameTypeWord(int32_t a, int32_t b) const;
    // The trust of the match made (its trust), or -1 when the item was rejected.
    int32_t BuildMatch(const GridRef& grid, const StreetVariant& item, int32_t nameRow, bool routeHit,
                       uint32_t index, uint16_t* trustOut);
    void ResetRanking();

    // Cross streets: the tables of the grids met, held while an operation runs.
    struct CrossTables;
    const CrossTables* CrossTablesOf(int32_t gridId);
    std::vector<std::unique_ptr<CrossTables>> m_crossTables;
    std::vector<GridRef> m_heldGrids;
    // Whether the ranking names address-less matches by their cross streets.
    bool NamesCrossStreets() const;

    // Assembly steps.
    void ZipForMatch(MatchRecord& match, int32_t jurisdiction) const;
    void FillPlaceNames(GeoResult& result, int32_t jurisdiction, bool byStateByte, bool zipFromInput) const;

    CWideString m_stateText; // the state the last ranking was asked for

    // While Rank runs: the settings it reads once. The cleaned names of the grids compared, which the
    // later readings of the street line and the later rankings compare again. A grid whose blob no one
    // else holds any more (the grid data let it go: evicted, or its data set closed) is dropped as a
    // ranking begins, so the names never keep grids alive; the least recently used go too once
    // m_gridNameRows would pass its bound.
    struct GridNames;
    class RankScope;
    bool m_ranking = false;
    bool m_cityLinkSetting = false;
    std::vector<std::unique_ptr<GridNames>> m_gridNames;
    size_t m_gridNameRows = 0; // kept in m_gridNames
    // The cleaned names of the grid's name rows (into scratch when no ranking runs).
    GridNames& NamesOf(const GridRef& grid, bool reduce, bool fullNames, GridNames* scratch);
    void DropUnheldGridNames();
    bool UseCityLink() const;
    bool UseFullStreetNames() const;
};

// The cleaned names of one grid's name rows as one ranking compares them; a row whose name reads empty
// is not usable.
struct MatchRanker::GridNames {
    struct Row {
        uint32_t start = 0; // in texts
        uint8_t length = 0;
        uint8_t usable = 0;
        char16_t key[5] = {};
    };
    GridRef grid;
    bool reduce = false;
    bool fullNames = false;
    std::vector<Row> rows;
    std::vector<char16_t> texts; // each row's cleaned name, terminated
    // The usable rows by their first two units (LeadKey), rows ascending within a key: a name compares
    // only when it begins as the typed one does.
    std::vector<std::pair<uint32_t, uint32_t>> byLead; // key, row
    static uint32_t LeadKey(const char16_t* text) { return (uint32_t(text[0]) << 16) | text[1]; }
};

// The tables the cross-street operations read of one grid. A grid lacking one of them is not usable.
struct MatchRanker::CrossTables {
    explicit CrossTables(const GridRef& ref)
        : grid(ref), linkBase(ref), nodes(ref), linkInfo(ref), nameInfo(ref), streetNames(ref) {}
    GridRef grid;
    LinkBaseView linkBase;
    NodeCoordsView nodes;
    LinkInfoView linkInfo;
    NameInfoView nameInfo;
    StreetNamesView streetNames;
    bool Usable() const {
        return linkBase.MaxIndex() >= 0 && nodes.MaxIndex() >= 0 && linkInfo.MaxIndex() >= 0;
    }
    int32_t LinkCount() const { return linkBase.MaxIndex() + 1; }
    int32_t NodeCount() const { return nodes.MaxIndex() + 1; }
    // The link's Link Base row when the link is a row of the table and both its nodes are rows of Node
    // Coords (a damaged row may name nodes past them).
    bool Ends(int32_t link, LinkBaseRecord* out) const {
        if (link < 0 || link > linkBase.MaxIndex()) return false;
        *out = linkBase.Get(link);
        return int32_t(out->fromNode) <= nodes.MaxIndex() && int32_t(out->toNode) <= nodes.MaxIndex();
    }
};

// Texts compared after upper-casing every character: part occurs in text.
bool ContainsNoCase(const char16_t* text, const char16_t* part);

// Match orders (-1, 0, 1) over pointers to MatchRecord pointers.
int CompareMatchLevel(const MatchRecord& a, const MatchRecord& b);
int CompareMatchFinal(const MatchRecord& a, const MatchRecord& b);
int CompareMatchNoZip(const MatchRecord& a, const MatchRecord& b);
// Result orders over GeoResults.
int CompareResultByPlace(const GeoResult& a, const GeoResult& b);
int CompareResultByZip(const GeoResult& a, const GeoResult& b);
int CompareResultByDistance(const GeoResult& a, const GeoResult& b);
