// The state of one step-by-step address search, which the address wizard's screens and the SDK's
// address search both drive: city (or place), street, house number or cross street, and the choice
// among several candidates. Each step fills one of eight result lists with its sources (started by
// the caller, or here with wait where a step reads the items itself) and turns the pick into the
// caller's working record.
//
// Layers: what the session reads above the geocoder (the POI module's nearby-place sources, the map's
// numbered points) comes through SearchSessionSources, which the application fills at start (tests
// and tools fill their own). The recent places come from the stop lists (StopList module, or the lists
// given).
//
// Threads: every call on the UI thread (the SDK dispatcher runs there too); the sources run on the
// lists' workers, and CancelSearch waits for them before a list is refilled.
#pragma once

#include <cstdint>
#include <memory>

#include "dqorutil/CResultList.h"
#include "dqorutil/StopRecord.h"
#include "geocode/address/AddressSearchState.h"
#include "geocode/address/PlaceText.h"

class StopList;
class NumberedPointSource;

namespace SearchSessionLists {
// The lists' event numbers, in the session's order of its lists.
constexpr uint32_t kCities = 91;
constexpr uint32_t kStreets = 92;
constexpr uint32_t kHouseNumbers = 94;
constexpr uint32_t kCrossStreets = 93;
constexpr uint32_t kCandidates = 95;
constexpr uint32_t kRecentCityPlaces = 96;
constexpr uint32_t kStreetEntry = 97;
constexpr uint32_t kContacts = 98;
constexpr uint32_t kListCount = 8;
// Answers of ApplyChoice and ApplyStreetEntry.
constexpr int32_t kNoRecord = 0;
constexpr int32_t kChosen = 1;
constexpr int32_t kNotResolved = 2;
constexpr int32_t kCentre = 3;
// Answers of ResolveAddress.
constexpr int32_t kResolvedExactly = 5;
constexpr int32_t kResolvedNearest = 2;
constexpr int32_t kResolvedPlace = 1;
constexpr int32_t kNotFound = 0;
// Answers of ParseStop: the first part of the address the user must give.
constexpr int32_t kParseCity = 0;
constexpr int32_t kParseStreet = 1;
constexpr int32_t kParseHouseNumber = 2;
constexpr int32_t kParseComplete = 5;
// The snap mode that keeps a record off the ramps.
constexpr int32_t kSnapMode = 7;
} // namespace SearchSessionLists

struct SearchSessionSources {
    GeoPlaceSources geo;
    // The nearby places of the street list (the POI module's category source, kind 10, and name
    // source, kind 9) for a point; null makers add nothing.
    TypeAheadSource* (*makeCategorySource)(int32_t longitude, int32_t latitude, void* context) = nullptr;
    TypeAheadSource* (*makeNameSource)(int32_t longitude, int32_t latitude, void* context) = nullptr;
    // Hands the candidates to the hub's map as its numbered points (null: clears them).
    void (*setNumberedPoints)(NumberedPointSource* source, void* context) = nullptr;
    void* context = nullptr;
    // The stop lists of the recent and favourite places; null: the StopList module's.
    StopList* recents = nullptr;
};

class SearchSession {
public:
    explicit SearchSession(const SearchSessionSources& sources = {});
    ~SearchSession();
    SearchSession(const SearchSession&) = delete;
    SearchSession& operator=(const SearchSession&) = delete;

    // The record the steps write into; the caller's, null until set.
    void SetTargetStop(StopRecord* stop) { m_target = stop; }
    StopRecord* TargetStop() const { return m_target; }

    // City step.
    void StartCitySearch(const CWideString& text);
    void StartCityTypeAhead(const CWideString& text);
    void StartPlaceNameSearch(const CWideString& text);
    int TakeCityResult(uint32_t i);
    int ResolveCityEntry(const CResultEntry* entry);

    // Street step.
    void StartStreetSearch(bool withStopLists, bool sortByMatch);
    void StartStreetSearchFor(const StopRecord& record);
    void SetChosenEntry(CResultEntry* entry);
    int32_t ApplyChoice(CResultEntry* entry);
    int32_t ApplyStreetEntry(CResultEntry* entry);

    // House-number, candidate and intersection steps.
    int StartHouseNumberSearch();
    int SelectResult(uint32_t i);
    void ShowCandidates();
    void StartIntersectionSearch();

    // A whole address without screens: 5 exact, 2 nearest number, 1 the place or street, 0 nothing.
    int32_t ResolveAddress(StopRecord* record);
    // A whole address that a screen goes on from, rewritten with what matched: 0 no place found, 1 the
    // street line matched no street (or there is none), 2 the line's number is not on the matched
    // street (or it has none), 5 complete.
    int32_t ParseStop(StopRecord* record);
    void CancelAll();
    // The candidate source (kind 7) among a list's sources, or null.
    static NumberedPointSource* FindCandidateSource(CResultList& list);

    // List n (1 to 8, as the session numbers them); null outside.
    CResultList* List(uint32_t n);
    CResultEntry* ChosenEntry() const { return m_chosen; }
    AddressSearchState* State() const { return m_state.get(); }

private:
    void Clear(CResultList& list);
    void Add(CResultList& list, TypeAheadSource* source);
    // The street job of list 2 or 7 whose results hold the item, or null.
    StreetSearchJob* JobOf(const StreetResultItem& item);
    // The chosen street as a street detail request: false without a chosen street item.
    bool ChosenRequest(StreetChoice* out);
    bool IsCentre(const CResultEntry& entry, const char* key) const;
    void Snap(StopRecord& record) const;
    void SetNumberedPoints(NumberedPointSource* source);

    SearchSessionSources m_sources;
    std::unique_ptr<CResultList> m_lists[SearchSessionLists::kListCount];
    std::unique_ptr<AddressSearchState> m_state;
    StopRecord* m_target = nullptr;
    CResultEntry* m_chosen = nullptr;
    StopRecord m_own{};
};

// The location record of a location item (kind 1: a place, a stop or a favourite), else null.
const StopRecord* SearchSession_LocationOf(const CResultEntry* entry);
