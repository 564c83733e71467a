// The locations of one TMC message: the walk from the far end of the message's extent to its primary
// location over tmcloccode.dat (TmcRecords.h), read through a one-record cache, and what the walk
// gives: the text of the road (the lowest road class among the locations' links names it), the text of
// the stretch ("Place (<RoadExit> 12A) > Place"), each location's reference point and place name.
//
// Sources: the record file comes from the given registry (the Data module's when null), grids from the
// given manager (the current one when null), names, place texts and the word for a junction from the
// given sources (the modules' own when null). One object per message being decoded, used by one thread.
//
// Failure: a missing or unreadable file makes every search answer -1; a grid that is not installed, or
// a link past its grid, gives no point and an empty place name for that location; nothing is read
// outside a record.
#pragma once

#include <cstdint>
#include <vector>

#include "data/RecordFile.h"
#include "geocode/address/PlaceText.h"
#include "link/StreetNames.h"
#include "qortmc/TmcRecords.h"

class DataFileRegistry;
class GridDataMgr;
class GridRef;
class Language;
struct StopRecord;

struct TmcTableSources {
    DataFileRegistry* registry = nullptr;
    GridDataMgr* grids = nullptr;
    StreetNameSources names;
    GeoPlaceSources places;
    Language* language = nullptr;
};

class TmcLocationTable {
public:
    static constexpr uint32_t kWalkGrowBy = 5;
    static constexpr int32_t kRoadTextBytes = 128;
    static constexpr int32_t kLocationTextChars = 256;
    static constexpr int32_t kExitWordChars = 128;
    // Country 13 stands for country 1 in tables 1 to 8.
    static constexpr int8_t kAliasCountry = 13;
    static constexpr int8_t kAliasedCountry = 1;
    static constexpr int16_t kAliasTables = 8;
    // The road class no link has: every real class is lower.
    static constexpr uint32_t kNoRoadClass = 100;

    explicit TmcLocationTable(const TmcTableSources& sources = {});
    ~TmcLocationTable();
    TmcLocationTable(const TmcLocationTable&) = delete;
    TmcLocationTable& operator=(const TmcLocationTable&) = delete;

    // Looks the primary location up (direction key 1 for direction bit 0) and the extent's locations
    // beyond it, far end first, the primary last; missing extent locations are skipped. True when the
    // primary location was found.
    bool Walk(int8_t country, int16_t table, int directionBit, uint16_t code, int extent);
    // The index of the first record of the key, or -1.
    int32_t FindLocation(int8_t country, int16_t table, int8_t directionKey, uint16_t code);
    // The road of the walk into out (kRoadTextBytes bytes, UTF-8).
    void GetRoadText(char* out);
    // "A > B" from the walk's first and last locations into out (kLocationTextChars characters).
    void GetLocationText(char16_t* out);
    // The reference point of walk position i: true with y (latitude) and x (longitude).
    bool GetPoint(uint32_t i, int32_t* y, int32_t* x);
    // The reference point of a record: the link's first node, or its second for a link driven only from
    // its to node. False without the record, its grid or the link.
    bool PointOf(int32_t record, int32_t* y, int32_t* x);
    // The nearest city and state of the record's link into a cleared stop; true when a city was found.
    bool GetPlaceName(int32_t record, StopRecord* out);

    const std::vector<int32_t>& WalkList() const { return m_walk; }
    // The record at index, read through the cache; false when it cannot be read.
    bool Record(int32_t index, TmcLocationRecord* out);

private:
    bool OpenGrid(uint32_t gridId, GridRef* grid) const;
    void AppendPart(const TmcLocationRecord& record, int32_t index, const char16_t* exitWord, char16_t* out,
                    int32_t* length);

    TmcTableSources m_sources;
    RecordFile<TmcLocationRecord::kBytes> m_file;
    std::vector<int32_t> m_walk;
};
