// The place lists of address entry as the user types: postcodes with the cities they belong to, and
// city names, optionally narrowed by a state (typed after a comma or a blank, or given) and a county.
// Both jobs are sources of a CResultList, beside the street job: the list's search worker runs
// Search with the text typed so far, the job delivers one PlaceResultItem a place, and the list
// shows them in the job's order (each item's score counts down from the batch's size).
//
// The city job reads the all-cities name index (cities.nst) and, when the state part names a state
// of the current country, that state's run of the per-state index (cities.sst, its runs in
// cities.six). A city's further postcodes (records of place class 700 beside it in the name order)
// merge into the city's item instead of standing alone.
//
// Threads: a job is made on the list owner's thread and searched on "TypeAheadSearchThread"; it takes
// no lock, reads cancellation from the progress handle between records, and keeps its own record
// views. Its candidates are blocks of the Geo module's entry pool, which locks itself.
//
// Failures: a missing file gives an empty list; an entry or record that cannot be read ends the walk
// over that index where it stands; a candidate that cannot be allocated is not listed.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "data/CityFiles.h"
#include "data/RecordFile.h"
#include "dqorutil/CDynArray.h"
#include "dqorutil/CNarrowString.h"
#include "dqorutil/CResultEntry.h"
#include "dqorutil/OwnedPtrArray.h"
#include "dqorutil/StopRecord.h"
#include "dqorutil/TypeAheadSource.h"
#include "geocode/MatchContainers.h"
#include "geocode/WordPairs.h"
#include "geocode/address/PlaceText.h"

namespace PlaceList {
constexpr int32_t kItemKind = 1;
constexpr int32_t kCityJobKind = 1;      // the full list
constexpr int32_t kShortCityJobKind = 2; // at most kShortListSize a variant
constexpr int32_t kStateCityJobKind = 3; // the state part required
constexpr int32_t kPostcodeJobKind = 4;
constexpr int32_t kShortListSize = 8;
constexpr int32_t kDefaultMaxResults = 50;
// The longest list "MaxTypeAhead" may ask for (an SDK client sets it): the walks multiply it.
constexpr int32_t kMostResults = 10000;
// Typed texts are read as at most this many bytes; a typed state part as at most kStateBytes.
constexpr int32_t kTextBytes = 63;
constexpr int32_t kStateBytes = 7;
// Texts of this many bytes or more may show twice maxResults items.
constexpr int32_t kLongPostcodeBytes = 4;
constexpr int32_t kLongCityBytes = 5;
// Postcodes walk up to maxResults times this without a state filter.
constexpr int32_t kUnfilteredFactor = 5;
// postcode.dat points are listed only for texts longer than this.
constexpr int32_t kPointMinBytes = 3;
// A postcode text is read for cities.zst only when one of its first bytes is a digit.
constexpr int32_t kDigitLookBytes = 5;
// Whole names compared for an exact match are copied into this many bytes.
constexpr int32_t kWholeNameBytes = 139;
// The state text shown with a city and a postcode.
constexpr int32_t kCityStateChars = 2;
constexpr int32_t kPostcodeStateChars = 3;
constexpr int32_t kCityChars = 31;
constexpr int32_t kZipChars = 11;
// Place classes of cities.dat records.
constexpr uint16_t kCityClass = 100;
constexpr uint16_t kPostcodeAliasClass = 700;
// A city's aliases, once merged, are skipped this many entries at a time.
constexpr int32_t kAliasSkip = 100;
constexpr uint16_t kGlyph = 2;
constexpr uint16_t kCityGlyph = 1;
constexpr uint16_t kCityType = 1;
constexpr uint16_t kPostcodeType = 2;
constexpr uint16_t kPostcodePointType = 8;
// The Arabic order of the display texts, under this current region.
constexpr int32_t kRightToLeftRegion = 2;
// The region whose state of this code always shows the postcode with a city.
constexpr int32_t kZipShownRegion = 3;
constexpr int32_t kZipShownJurisdiction = 71;
constexpr const char* kEuAbbrev = "EU";
constexpr const char* kPostcodeKey = "city0";
constexpr const char* kCityKeyPrefix = "city";
constexpr int32_t kEnd = -1;
// cities.sst and cities.six.
constexpr int32_t kStateSortedFile = 12;
constexpr int32_t kStateRunsFile = 13;
} // namespace PlaceList

// One place of a postcode or city list (kind 1). Equal to another place item when their records
// denote the same place (StopRecord_Compare).
class PlaceResultItem final : public CResultEntry {
public:
    PlaceResultItem(const CWideString& displayText, const CWideString& key, int32_t value, int32_t ownerKind,
                    const StopRecord& stop);
    int IsSameAs(const CResultEntry& other) const override;
    int32_t TypeCode() const { return PlaceList::kItemKind; }

    StopRecord stop;
    // The kind of the job that made it (1 to 4); the job itself may be gone.
    int32_t ownerKind;

private:
    ResultMatchInfo m_info;
};

// The item's stop when it is a place item (kind 1 of this class), else null.
const StopRecord* PlaceItemStop(const CResultEntry* entry);

// The bisection over one state's run of cities.sst: the lowest index whose name begins with the
// variant (its first characters compared folded; names reduced to 8-bit with sanitize); -1 for a
// state outside cities.six, an empty run, bounds past cities.sst or no such name.
int32_t CityStateRun_FindFirst(RecordFile<4>& runs, RecordFile<8>& sorted, RecordFile<80>& names,
                               int32_t state, const char* variant, int32_t variantBytes, bool sanitize);

class PostcodeSearchJob final : public TypeAheadSource {
public:
    explicit PostcodeSearchJob(const CNarrowString& stateFilter, const GeoPlaceSources& sources = {});
    void Destroy() override;
    void Preload() override {}
    void Search(const CWideString& text) override;

    OwnedPtrArray<StopRecord> results{8};
    CDynArray<FlaggedStop> entries{8};
    int32_t maxResults = 0;
    CNarrowString stateFilter;

private:
    bool Cancelled() const { return progress.IsCancelled(); }
    void ScanIndex(const char* key, int32_t keyBytes, int32_t n);
    void Offer(const CWideString& text, int32_t limit);

    // What a postcode record's city gives its stop, read once while the job lives.
    struct CityPart {
        uint8_t record[CityRecord::kBytes];
        char16_t city[CityFiles::kWideCityChars + 1];
        char16_t county[StopRecord::kCountyUnits];
        char state[8];
    };
    const CityPart* CityOf(uint32_t city);

    GeoPlaceSources m_sources;
    RecordFile<16> m_index;
    CityFiles m_cities;
    CountyFiles m_county;
    std::unordered_map<uint32_t, CityPart> m_cityParts;
};

// A city found for the current text: its stop, a copy of its cities.dat record, the offset of its
// name in cities.nms, and whether a postcode alias at the same point has merged into it. One block
// of the Geo module's entry pool.
struct CityListCandidate {
    StopRecord stop;
    uint8_t record[CityRecord::kBytes];
    int32_t nameOffset;
    uint8_t merged;
};

class CitySearchJob final : public TypeAheadSource {
public:
    CitySearchJob(int32_t kind, const CNarrowString& stateText, const CNarrowString& countyFilter,
                  bool shortList, bool exactFirst, bool stateRequired, const GeoPlaceSources& sources = {});
    // The two lists without texts: the short one (kind 2, at most 8 a variant) and the full one (kind 1).
    static CitySearchJob* MakeShortList(const GeoPlaceSources& sources = {});
    static CitySearchJob* MakeFullList(const GeoPlaceSources& sources = {});
    ~CitySearchJob() override;

    void Destroy() override;
    void Preload() override {}
    void Search(const CWideString& text) override;

    // The candidates of the last search, in their order.
    uint32_t ResultCount() const { return m_results.Count(); }
    const CityListCandidate& ResultAt(uint32_t i) const { return *m_results.AtOrDefault(i); }

    CNarrowString stateText;
    CNarrowString countyFilter;
    uint8_t shortList = 0;
    uint8_t exactFirst = 0;
    uint8_t stateRequired = 0;
    int32_t maxResults = 0;
    int32_t shortListSize = PlaceList::kShortListSize;

private:
    struct Walk {
        const char* variant;
        int32_t variantBytes;
        int32_t variantChars;
        int32_t wordLength;
        bool split;
        int32_t state; // the recognised state code, 0 none
    };

    bool Cancelled() const { return progress.IsCancelled(); }
    int32_t RunSearch(const char* typed, bool split);
    void ClearResults();
    // Entry i of the index in use, one city at most added; the next index or kEnd.
    int32_t Step(const Walk& walk, int32_t i);
    // A postcode alias offered to the cities listed: whether it matched one; *next skips the aliases
    // of a city whose results are all merged.
    bool MergeAlias(const Walk& walk, const uint8_t* record, int32_t nameOffset, int32_t i, int32_t* next);
    bool BuildStop(CityListCandidate* c, const char* name, uint32_t nameBytes);
    void SortAndUnique();
    void FilterByState(const char* statePart);
    void Offer();
    CWideString DisplayText(uint32_t i, int32_t region, const CWideString& countyLabel,
                            bool rightToLeft) const;
    int32_t RecognisedState(const char* statePart) const;
    RecordFile<8>& Index(const Walk& walk) { return walk.state > 0 ? m_stateSorted : m_files.sorted; }
    int32_t IndexCount(const Walk& walk);
    // Entry i of the walk's index through a window of entries read at once (a walk reads them in
    // order); false when it cannot be read.
    bool EntryAt(const Walk& walk, int32_t i, uint32_t* offset, uint32_t* city);
    // The state text of a state code, read once a search.
    const char* StateText(uint16_t code);
    // A city record and a stored name (UTF-8), read once while the job lives: the next keystroke walks
    // mostly the same cities. False when they cannot be read.
    bool CityRecordAt(uint32_t city, uint8_t* out);
    bool StoredName(uint32_t offset, std::string* out);
    bool ZipText(uint32_t record, std::string* out);

    GeoPlaceSources m_sources;
    WordPairTable m_wordPairs;
    SearchVariants m_variants;
    CDynArray<CityListCandidate*> m_results{8};
    CityFileSet m_files;
    CountyFiles m_county;
    RecordFile<16> m_postcodes;
    RecordFile<8> m_stateSorted;
    RecordFile<4> m_stateRuns;
    static constexpr uint32_t kWindowEntries = 64;
    uint8_t m_window[kWindowEntries * CitySortedName::kBytes] = {};
    int64_t m_windowFirst = -1;
    uint32_t m_windowCount = 0;
    bool m_windowPerState = false;
    struct StateName {
        uint16_t code;
        char text[8];
    };
    std::vector<StateName> m_stateNames;
    // Bounded: emptied when it holds this many of a kind.
    static constexpr size_t kCachedItems = 4096;
    std::unordered_map<uint32_t, std::array<uint8_t, CityRecord::kBytes>> m_records;
    std::unordered_map<uint32_t, std::string> m_names;
    std::unordered_map<uint32_t, std::string> m_zips;
};
