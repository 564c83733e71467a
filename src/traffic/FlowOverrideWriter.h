// Collects, while one flow answer is converted, the override records of the links it touches, one list
// per grid level, and writes them into the four flow override sets of the map data store. The Grid
// module drops the grids a batch touches from its cache, so every reader of link speeds sees the flow
// on its next read.
//
// Used by the flow-traffic worker while it converts an answer, and by the service's Start and Stop,
// which pause the worker first: it needs no lock of its own.
#pragma once

#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "grid/ovrdfile/OverrideRecordList.h"
#include "traffic/FlowGridSet.h"

class FlowOverrideWriter {
public:
    static constexpr int32_t kNoSet = -1;
    static constexpr uint32_t kHandlesGrowBy = 8;

    FlowOverrideWriter();
    ~FlowOverrideWriter() = default;
    FlowOverrideWriter(const FlowOverrideWriter&) = delete;
    FlowOverrideWriter& operator=(const FlowOverrideWriter&) = delete;

    // The override-set indexes of levels 0 to 3 (kNoSet for a set not open); the four lists are emptied.
    void Setup(const int32_t (&handles)[kFlowGridLevels]);
    // The list the conversion appends a link's record to, for the level of its grid (0..3; any other
    // level answers level 3's list, as the top two bits of a grid id can give no other).
    OverrideRecordList& LevelList(uint32_t level);
    // Levels 0 to 3 in order go to their sets; each list is emptied whatever the set answered. The
    // number of levels whose batch a set took.
    int Flush();

    int32_t Handle(uint32_t level) const;

private:
    CDynArray<int32_t> m_handles{kHandlesGrowBy};
    OverrideRecordList m_levelRecords[kFlowGridLevels];
};

// A TMC location code as the flow requests carry it: nine characters and a terminating zero.
struct FlowTmcCode {
    static constexpr uint32_t kBytes = 10;
    char text[kBytes];
};

// Sorts case-insensitively and keeps one code of each run of equal codes; no read beyond a code's ten
// bytes, terminated or not. Owned storage is shrunk to the codes kept.
void SortUniqueTmcCodes(CDynArray<FlowTmcCode>& codes);

// The same for records whose first 32-bit word is a grid id, compared unsigned; only that word is
// compared, and which record of a run stays is not defined.
template <class Record> void SortUniqueGridRecords(CDynArray<Record>& records);

#include "traffic/FlowOverrideWriter.inl"
