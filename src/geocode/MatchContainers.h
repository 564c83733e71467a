// The containers of the geocoder's matches and candidates and every sort order they are kept in:
// MatchArray (MatchRecords by value, growing by its step and then half again), the owning lists of match
// arrays, matches and name hits, the duplicate test of results, and the comparators of city candidates,
// stops, postcode and city lists. Comparators answer -1, 0 or 1 and are used through SortElements
// (dqorutil/SafeSort.h), which stays within the array whatever they answer. Owned by their caller; no
// locks.
#pragma once

#include <cstdint>

#include "dqorutil/CWideString.h"
#include "dqorutil/OwnedPtrArray.h"
#include "dqorutil/StopRecord.h"
#include "geocode/MatchRecord.h"

class MatchArray {
public:
    static constexpr uint32_t kFailed = 0xFFFFFFFFu;

    explicit MatchArray(uint32_t growBy = 100) : m_growBy(growBy ? growBy : 1) {}
    ~MatchArray();
    MatchArray(const MatchArray&) = delete;
    MatchArray& operator=(const MatchArray&) = delete;

    // Appends n records (which may lie in this array); the new count, or kFailed with nothing changed.
    uint32_t Append(const MatchRecord* source, uint32_t n);
    // New records are copies of the default record; 1, or 0 when memory ran out.
    int SetCount(uint32_t n);
    // Room for n more records.
    int Grow(uint32_t n);
    // Record i, or the spare copy of the default record for an index out of range.
    MatchRecord& At(uint32_t i);

    uint32_t Count() const { return m_count; }
    uint32_t Capacity() const { return m_capacity; }
    MatchRecord& DefaultRecord() { return m_default; }

private:
    bool Reserve(uint32_t capacity);

    MatchRecord* m_data = nullptr;
    uint32_t m_count = 0;
    uint32_t m_capacity = 0;
    uint32_t m_growBy;
    MatchRecord m_default;
    MatchRecord m_spare;
};

using MatchSetList = OwnedPtrArray<MatchArray>;
using MatchPtrList = OwnedPtrArray<MatchRecord>;

// A street-name hit of the scoring: name row, level, q and the prefix-hit flag.
struct NameHit {
    int32_t nameRow = 0;
    int32_t level = 0;
    int32_t q = 0;
    int32_t prefixHit = 0;
    int32_t spelt = 1; // the typed name is this name within the typing tolerance
};

class NameHitList : public OwnedPtrArray<NameHit> {
public:
    using OwnedPtrArray<NameHit>::OwnedPtrArray;
    // The new count, or kFailed.
    uint32_t AppendHit(NameHit* hit) { return AppendCopy(hit); }
};

class GeoResultList : public TypedPtrArray<GeoResult> {
public:
    using TypedPtrArray<GeoResult>::TypedPtrArray;
    ~GeoResultList() override { ClearFrom(0); }
    // The result itself, one of its match, or one whose match has its Grid, Link and Street Index.
    bool Contains(const GeoResult& result) const;

protected:
    void ReleaseElement(void* element, void**) override;
};

// A city candidate of the city search (GeoContext.h): a city record, or a snapped coordinate, with its
// texts. Copies share the four strings.
struct CityCandidate {
    int32_t reserved = 0;
    int8_t sizeClassLow = 0; // sizeClass & 7, what the order weighs
    int32_t x = 0;           // millionths of a degree
    int32_t y = 0;
    int32_t placeClass = 0;  // 100 -> 1, 700 -> 2, 800 -> 10, others as stored; 6 a coordinate
    int32_t sizeClass = 0;   // as stored
    int32_t grid = -1;       // the level-0 cell holding the position, -1 until known
    CWideString name;
    CWideString state;
    CWideString county;
    CWideString postcode;
    uint8_t exactName = 0;   // the name equals the looked-up text
};

// Exact name first; of size classes (sizeClassLow) that differ, one of 5 or more decides, the larger
// first; then state, name, place class, size (larger first), county and postcode.
bool CityCandidateLess(const CityCandidate& a, const CityCandidate& b);
int CompareCityCandidate(const CityCandidate* const* a, const CityCandidate* const* b);
// Latitude, longitude (their signed difference), then City, State, County, Zip by code units.
int32_t CompareStopIdentity(const StopRecord& a, const StopRecord& b);

struct FlaggedStop {
    StopRecord* stop;
    uint8_t flag;
};
int CompareFlaggedStop(const FlaggedStop* a, const FlaggedStop* b);
int CompareTypeAheadCity(const StopRecord* const* a, const StopRecord* const* b);
int CompareTypeAheadCityExact(const StopRecord* const* a, const StopRecord* const* b);
int CompareUnsigned32(const void* a, const void* b);
