// The street type-ahead: the streets and numbered routes of one place (a city, a postcode area or a
// postcode point) whose names match what the user has typed so far. A job is a source of a
// CResultList: the list's preload worker runs Prepare once (every street and route of the place into
// the sorted candidate list `matches`), its search worker runs Search for every text (the prefix,
// mid-string, lead-word and route passes, then order, de-duplication and the cap), and the items reach
// the list through its listener. The job released last is kept in the Geo module, so that a second
// search of the same place starts from its candidates; lists of very large cities are also kept in
// ".sgn" files of LRSaveDir between runs (StreetListCache).
//
// Threads: Acquire, Destroy (the list's release), GetChoice and DropCached run on the caller's thread
// while the list's workers are stopped; Prepare on "TypeAheadPreloadThread", Search on
// "TypeAheadSearchThread", never both at once on one job. The job takes no lock; cancellation is read
// from the progress handle the workers share with it, between steps and inside every loop.
//
// Failures: a missing grid or table gives no candidates for that cell; missing synonym tables give no
// lead words, a missing route coder no route pass, a missing configuration store no results
// (maxResults 0) and no mid-string matching.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "dqorutil/CDynArray.h"
#include "dqorutil/CNarrowString.h"
#include "dqorutil/CResultEntry.h"
#include "dqorutil/OwnedPtrArray.h"
#include "dqorutil/StopRecord.h"
#include "dqorutil/TypeAheadSource.h"
#include "geocode/SearchAreas.h"
#include "geocode/StreetMatch.h"
#include "geocode/address/PlaceText.h"
#include "grid/GridIndex.h"
#include "grid/PostalCodeRecord.h"
#include "grid/RouteNumRecord.h"

#include "grid/StreetNamesRecord.h"

class SynonymTables;

namespace StreetSearch {
constexpr int32_t kJobKind = 5;
constexpr int32_t kItemKind = 4;
constexpr uint32_t kMatchesGrowBy = 1000;
constexpr uint32_t kResultsGrowBy = 50;
constexpr uint32_t kSmallGrowBy = 8;
constexpr int32_t kDefaultMaxResults = 50;
// Mid-string matching starts at this many typed characters (more than 3).
constexpr int32_t kMidStringMinChars = 4;
constexpr uint32_t kMidStringPrefixBytes = 7;
// Areas of fewer cells than this get mid-string matching under setting 1, as do these jurisdictions.
constexpr uint32_t kMidStringMaxCells = 25;
constexpr int32_t kMidStringJurisdictions[] = {102, 71, 198};
// Candidate lists above this many records go to the cache file.
constexpr uint32_t kCacheThreshold = 20000;
// Working texts of a search, names read for it.
constexpr int32_t kTextBytes = 127;
constexpr int32_t kNameBytes = 127;
constexpr int32_t kFoldedBytes = 96;
constexpr int32_t kCurrentRoadBytes = 95;
constexpr int32_t kCentreTextChars = 511;
// Squared micro-degrees: links nearer than this to a position count as near it.
constexpr double kNearLinkSquared = 5000000.0;
constexpr uint32_t kShadowLayerBits = 0x30000000u;
constexpr uint32_t kGlobalNameLimit = 0x800000u;
constexpr int32_t kNoResult = -1;
constexpr const char* kSecondName = "custom_current_road";
constexpr const char* kCityCentreKey = "<City Center>";
constexpr const char* kPostcodeCentreKey = "<Postcode Center>";
constexpr const char* kNeighbourKey = "geoneighboringarea";
} // namespace StreetSearch

namespace StreetSearch {
// Whether a search gets mid-string matching under the setting "Geocoding\MidStringGeocoding": never at
// 0 or below, always at 2 or more; at 1 for areas of fewer than 25 cells and in jurisdictions 102, 71
// and 198.
bool MidStringEnabled(int32_t setting, uint32_t cells, int32_t codeB);
// The first place a place line names, as a geocoder context finds it (the line read by the address
// parser): 1 with out filled, 0 when nothing matches.
int FindPlaceStop(const char* placeLine, const GeoPlaceSources& sources, StopRecord* out);
} // namespace StreetSearch

struct StreetResultEntry {
    uint8_t strong = 0;
    uint8_t inArea = 0;
    int32_t match = StreetSearch::kNoResult; // -1: the centre pseudo-entry
    CNarrowString name;
    // The name upper-cased with accents folded, made for the result order.
    CNarrowString folded;
};

struct LeadWordEntry {
    static constexpr int32_t kPrefixWord = 0;
    static constexpr int32_t kTypeWord = 1;
    int32_t kind = kPrefixWord;
    int32_t code = 0;
    CNarrowString text;
};

// What the list shows for one result. Owned by the list once delivered.
class StreetResultItem final : public CResultEntry {
public:
    StreetResultItem(const CWideString& displayText, int32_t value, bool centre,
                     const StreetResultEntry& entry);
    // Another kind first by kind; then match index, name (an empty one first), then the strong match last.
    int IsSameAs(const CResultEntry& other) const override;
    int32_t TypeCode() const { return StreetSearch::kItemKind; }

    uint8_t strong;
    uint8_t inArea;
    int32_t match;
    CNarrowString streetName;

private:
    ResultMatchInfo m_info;
};

// The street chosen from a list, as the search session turns it into segments.
struct StreetSegment {
    StreetMatch match;
    uint32_t gridId = 0;
};
struct StreetChoice {
    CDynArray<StreetSegment> segments{StreetSearch::kSmallGrowBy};
    CDynArray<uint32_t> cityAreas{StreetSearch::kSmallGrowBy};
    CDynArray<PostcodeText> postcodes{StreetSearch::kSmallGrowBy};
    CNarrowString streetName;
    uint8_t jurisdiction = 0;
    uint8_t cityLink = 0;
    StopRecord stop{};
};

class StreetSearchJob final : public TypeAheadSource {
public:
    // The cached last job when it fits the query (same point and links, Type, flag, City, State and
    // County, same sources), else a new one; null when memory is exhausted.
    static StreetSearchJob* Acquire(const StopRecord& query, bool addCentreEntry,
                                    const GeoPlaceSources& sources = {});
    // Destroys the cached last job, if any.
    static void DropCached();
    static StreetSearchJob* Cached();

    // The list's release: the job becomes the cached last job and the one cached before goes.
    void Destroy() override;
    void Preload() override;
    void Search(const CWideString& text) override;

    void Release() { Destroy(); }
    void Reset();
    int32_t Prepare();
    // text: UTF-8.
    int32_t Search(const char* text);
    int GetChoice(const StreetResultItem* item, StreetChoice* out) const;
    void ReadCurrentRoad();

    // Gathering (StreetGather.cpp).
    void GatherCityLinks(const char* postcode);
    void GatherGrids(const GridRect* square);
    void AddRoute(uint32_t routeRow, const RouteNumView& routes, const StreetMatch& tmpl,
                  RouteNumberSet& set);

    // Matching (StreetMatching.cpp).
    void FindLeadWords(const char* text);
    void StripLeadWord(const char* text, char* out, int32_t outSize) const;
    int32_t LowerBound(const char* text);
    int AddIfPrefix(int32_t i, const char* text, bool noCheck);
    void PrefixPass(const char* text);
    void MidStringPass(const char* text);
    void LeadWordPass(const char* text);
    void RoutePass(const char* text);
    int BuildNameIds(const char* text);
    void MidStringAdd(const char* text, bool useLeadWords);
    void LeadWordRun(int32_t start, const LeadWordEntry& word, const char* rest, bool noCheck);
    bool HasInAreaResult() const;
    void DeleteOutOfAreaResults();
    CNarrowString GetDisplayText(uint32_t i) const;
    void MatchText(const char* text);

    // Names of candidate i: its base name and its full name (prefix, base, type, suffix), UTF-8.
    void BaseName(int32_t i, char* out, int32_t size);
    void FullName(int32_t i, char* out, int32_t size);
    bool Cancelled() const;
    // Drops the names read for the candidates and the area (the gatherers do, when they make new ones).
    void ForgetNames() {
        m_names.clear();
        m_namesRead.clear();
        m_areaNames.clear();
        m_areaNamesRead = false;
    }
    void ReadAreaNames();
    // The full grid id of a candidate.
    uint32_t GridIdOf(const StreetMatch& m) const;

    // Fields, in the order the job keeps them.
    NameIdSet nameIds;
    char midStringPrefix[StreetSearch::kMidStringPrefixBytes + 1] = {};
    StopRecord query{};
    uint8_t addCentreEntry = 0;
    CNarrowString currentRoad;
    CDynArray<StreetMatch> matches{StreetSearch::kMatchesGrowBy};
    CDynArray<uint32_t> grids{StreetSearch::kSmallGrowBy};
    CDynArray<uint32_t> cityAreas{StreetSearch::kSmallGrowBy};
    CDynArray<PostcodeText> postcodes{StreetSearch::kSmallGrowBy};
    uint8_t midStringOn = 1;
    uint8_t useCache = 1;
    uint8_t cityLink = 0;
    uint8_t positionMode = 0;
    OwnedPtrArray<LeadWordEntry> leadWords{StreetSearch::kSmallGrowBy};
    CDynArray<int32_t> prefixWordMap{StreetSearch::kSmallGrowBy};
    CDynArray<int32_t> typeWordMap{StreetSearch::kSmallGrowBy};
    int32_t maxPrefixCode = 0;
    int32_t maxTypeCode = 0;
    OwnedPtrArray<StreetResultEntry> results{StreetSearch::kResultsGrowBy};
    int32_t maxResults = 0;
    // The jurisdiction codes of the query's State (state form and abbreviation form).
    int32_t codeA = 0;
    int32_t codeB = 0;
    // The street-word tables of the lead words; null: the Geo module's.
    SynonymTables* synonymTables = nullptr;

    const GeoPlaceSources& Sources() const { return m_sources; }

    // Made by Acquire and deleted through the cached-job slot; a list only ever calls Destroy.
    StreetSearchJob(const StopRecord& query, bool addCentreEntry, const GeoPlaceSources& sources);
    ~StreetSearchJob() override;

private:
    bool Fits(const StopRecord& query, bool addCentreEntry, const GeoPlaceSources& sources) const;
    void Deliver();
    void ShortenAttempts(char* t1, const char* t0);
    // The grid of a candidate's cell, opened once while the cell stays the same.
    const GridRef& GridOf(const StreetMatch& m);
    const StreetNamesView& NamesOf(const StreetMatch& m);

    GeoPlaceSources m_sources;
    // The query as the caller gave it: a postcode point's query is snapped to its road at once, and a
    // second search of the same point must still find this job.
    StopRecord m_asked;
    static constexpr uint32_t kBaseNameSlot = 0;
    static constexpr uint32_t kFullNameSlot = 1;
    static constexpr uint32_t kFoldedNameSlot = 2;
    struct NameSet {
        std::string texts[3];
    };
    const std::string& CachedName(int32_t i, uint32_t slot);
    // Names of the candidates as read so far (per candidate: base, full, folded full), and which.
    std::vector<NameSet> m_names;
    std::vector<uint8_t> m_namesRead;
    struct AreaName {
        uint32_t key;
        std::string folded;
    };
    std::vector<AreaName> m_areaNames;
    bool m_areaNamesRead = false;
    // Prepare ran to its end; a job cancelled in Prepare is prepared again when it is acquired again.
    std::atomic<bool> m_complete{false};
    // "Geocoding\DeleteOutOfCityMatches" when the job was made; the neighbouring-area text once needed.
    bool m_deleteOutOfCity = false;
    CNarrowString m_neighbourText;
    // The whole text the name set was last built for.
    std::string m_nameIdsText;
    uint32_t m_openGridId = 0xFFFFFFFFu;
    GridRef* m_openGrid = nullptr;
    StreetNamesView* m_openNames = nullptr;
};

// True when the squared distance in micro-degrees from the point to the link's shape is below 5000000.
bool Geo_IsLinkNearPoint(uint32_t gridId, int32_t link, int32_t x, int32_t y,
                         const NearestLinkSources& sources = {});
// True when the link has neither postcode, or the text begins with one of them (case ignored).
bool Geo_LinkPostcodeMatches(const char* text, const uint8_t* linkJurisdictionRow,
                             const PostalCodeView& codes);
