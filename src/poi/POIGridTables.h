// The cell tables every grid-ordered set keeps: ".gnx" (one record per first-level grid index) and
// ".gnf" (the type groups of the cells). The lookups over them are shared by the sets that hold such
// tables (the main set, the landmark set): which cell and group hold an index, a cell's summary for a
// search, and the runs of indexes a search walks. Each set keeps its own cursors and grid ids and hands
// them in; these functions hold nothing between calls.
//
// No lock: the calling set's lock covers the tables and its cursors.
#pragma once

#include <cstdint>
#include <vector>

#include "dqorutil/CDynArray.h"
#include "poi/POIGnfRecord.h"
#include "poi/POIGnxRecord.h"
#include "poi/POISearch.h"
#include "poi/RecordArrayFile.h"

class GridInfoCacheOwner;
class GridInfoRecord;

// The cell and group a set's last lookup found, kept for the next one; the defaults are "none".
struct POICellCursor {
    int32_t firstPOI = -1;
    int32_t firstGroup = 0;
    int32_t poiCount = 0;
    int32_t groupCount = 0;
    uint32_t gridId = 0xFFFFFFFFu;
};
struct POIGroupCursor {
    uint16_t typeCode = 0;
    int32_t poiCount = 0;
    int32_t firstPOI = -1;
};

// The set's grid id of a first-level grid index (false when it has none), and the grid index of a grid
// id (-1 when none).
using POIGridIdOfIndex = bool (*)(void* context, int32_t gridIndex, uint32_t* gridId);
using POIGridIndexOfId = int32_t (*)(void* context, uint32_t gridId);

struct POIGridTables {
    RecordArrayFile<POIGnxRecord>& cells;
    RecordArrayFile<POIGnfRecord>& groups;
    void* context = nullptr;
    POIGridIdOfIndex gridIdOf = nullptr;
    POIGridIndexOfId indexOf = nullptr;

    // The cell (by bisection of the cells) and type code (by the cell's groups) of index i, through and
    // into the cursors. 0, grid id -1 and type 0 when no cell holds it (the grid id of the cell when only
    // its groups fall short).
    int32_t Locate(int32_t i, POICellCursor& cell, POIGroupCursor& group, uint32_t* gridId,
                   uint16_t* typeCode);
    // The summary of the cell of the grid index: the owner's cache's for the set id, else one of its own
    // (cached false) that the caller deletes; null for a negative index or an empty pool.
    GridInfoRecord* FetchGridInfo(int32_t setId, int32_t gridIndex, GridInfoCacheOwner* owner);
    // The runs of indexes of the areas (grid ids; none: every cell) and codes (none: every code), sorted
    // by first index and kept below count (the tables come from the medium and may disagree with it).
    void CollectRuns(std::vector<POIRun>& out, int32_t setId, uint32_t count,
                     const CDynArray<uint32_t>* areas, const CDynArray<uint16_t>* typeCodes,
                     GridInfoCacheOwner* owner);
};
