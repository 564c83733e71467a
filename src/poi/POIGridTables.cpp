/*
 * Answers from the cell and group tables which cell and type an index belongs to, and which runs
 * of indexes a search has to walk. Locate works through the caller's cursors, so an index in the
 * cell and group found last needs no table read. CollectRuns takes one of three ways: areas go
 * through their cell summaries, no filter gives one run over the whole set, and codes without
 * areas sweep the tables. The runs of all three are then clipped and sorted.
 */
#include "poi/POIGridTables.h"

#include <algorithm>

#include "poi/POIGridInfo.h"

namespace {

// Records read a time when a lookup bisects the cells or walks a cell's groups, and when a search walks
// every cell.
constexpr uint32_t kCursorWindow = 20;
constexpr uint32_t kCellBlock = 512;

// Adjoining runs join.
void AppendRun(std::vector<POIRun>& runs, int32_t first, int32_t count) {
    if (count <= 0) return;
    // Looks at the run added last and no further, so runs join when appended in index order: {4,
    // 3} then {7, 2} become {4, 5}.
    if (!runs.empty() && runs.back().count != 0 && runs.back().first + runs.back().count == first) {
        runs.back().count += count;
        return;
    }
    runs.push_back(POIRun{first, count});
}

} // namespace

int32_t POIGridTables::Locate(int32_t i, POICellCursor& cell, POIGroupCursor& group, uint32_t* gridId,
                              uint16_t* typeCode) {
    if (gridId) *gridId = 0xFFFFFFFFu;
    if (typeCode) *typeCode = 0;
    const int64_t poi = i;
    // A default cursor has count 0, matches no index and so forces the search. The sum is taken in
    // 64 bits because table values can carry it past 32.
    if (poi < cell.firstPOI || poi >= int64_t(cell.firstPOI) + cell.poiCount) {
        uint32_t lo = 0, hi = cells.GetCount();
        bool found = false;
        POIGnxRecord record;
        while (lo < hi) {
            const uint32_t mid = lo + (hi - lo) / 2;
            if (cells.ReadAt(mid, record, kCursorWindow) != 1) break;
            if (record.firstPOI <= poi && poi < int64_t(record.firstPOI) + record.poiCount) {
                cell.firstPOI = record.firstPOI;
                cell.firstGroup = record.firstGroup;
                cell.poiCount = record.poiCount;
                cell.groupCount = record.groupCount;
                if (gridIdOf == nullptr || !gridIdOf(context, int32_t(mid), &cell.gridId))
                    cell.gridId = 0xFFFFFFFFu;
                // The old group belongs to the cell left behind; the default makes the walk below
                // start afresh.
                group = POIGroupCursor{};
                found = true;
                break;
            }
            // Cells without POIs repeat the running first index, so an equal first goes right.
            // With cells (first 0, 3 POIs), (3, 0), (3, 4) and index 3, mid 1 is the empty one, lo
            // becomes 2 and cell 2 holds the index.
            if (poi < record.firstPOI)
                hi = mid;
            else
                lo = mid + 1;
        }
        if (!found) {
            cell = POICellCursor{};
            return 0;
        }
    }
    if (poi < group.firstPOI || poi >= int64_t(group.firstPOI) + group.poiCount) {
        // The groups of a cell cover its POIs in order; a walk that does not reach the POI ends with
        // the cell's groups.
        int64_t last = int64_t(cell.firstPOI) - 1;
        bool found = false;
        const int64_t held = cell.firstGroup < 0 ? 0 : int64_t(groups.GetCount()) - cell.firstGroup;
        for (int32_t g = 0; g < cell.groupCount && g < held; ++g) {
            POIGnfRecord run;
            if (groups.ReadAt(uint32_t(cell.firstGroup) + uint32_t(g), run, kCursorWindow) != 1) break;
            // The index of the last POI covered so far. For a cell from 100 with groups of 4 and 3
            // and index 105 it goes 99, 103, 106: the second group holds the index and starts at
            // 106 - 3 + 1 = 104.
            last += run.poiCount;
            if (last >= poi) {
                group.typeCode = run.typeCode;
                group.poiCount = run.poiCount;
                group.firstPOI = int32_t(last - run.poiCount + 1);
                found = true;
                break;
            }
        }
        if (!found) {
            group = POIGroupCursor{};
            if (gridId) *gridId = cell.gridId;
            return 0;
        }
    }
    if (gridId) *gridId = cell.gridId;
    if (typeCode) *typeCode = group.typeCode;
    return 1;
}

GridInfoRecord* POIGridTables::FetchGridInfo(int32_t setId, int32_t gridIndex, GridInfoCacheOwner* owner) {
    if (gridIndex < 0) return nullptr;
    // Without an owner or a cache the record is the caller's own; its cached flag tells the two
    // cases apart.
    if (GridInfoCache* cache = owner ? owner->GetCache(setId) : nullptr)
        return cache->Get(uint32_t(gridIndex), &cells, &groups);
    GridInfoRecord* record = new GridInfoRecord(uint32_t(gridIndex), false, &cells, &groups);
    if (record) record->Load();
    return record;
}

void POIGridTables::CollectRuns(std::vector<POIRun>& out, int32_t setId, uint32_t count,
                                const CDynArray<uint32_t>* areas, const CDynArray<uint16_t>* typeCodes,
                                GridInfoCacheOwner* owner) {
    out.clear();
    const bool allCodes = typeCodes == nullptr || typeCodes->Count() == 0;
    if (areas && areas->Count() > 0) {
        for (uint32_t a = 0; a < areas->Count(); ++a) {
            GridInfoRecord* cell = FetchGridInfo(setId, indexOf ? indexOf(context, (*areas)[a]) : -1, owner);
            if (cell == nullptr) continue;
            if (cell->Total() > 0) {
                if (allCodes) {
                    AppendRun(out, cell->FirstPOI(), cell->Total());
                } else {
                    for (uint32_t k = 0; k < typeCodes->Count(); ++k) {
                        int32_t first = 0, n = 0;
                        if (cell->GetTypeRun((*typeCodes)[k], &first, &n) != 0) AppendRun(out, first, n);
                    }
                }
            }
            // A cached record stays with its cache, but must not be used past the next fetch,
            // which may purge it.
            if (!cell->cached) delete cell;
        }
    } else if (allCodes) {
        AppendRun(out, 0, int32_t(count));
    } else {
        std::vector<uint16_t> codes;
        for (uint32_t k = 0; k < typeCodes->Count(); ++k)
            codes.push_back((*typeCodes)[k]);
        std::sort(codes.begin(), codes.end());
        const uint32_t cellCount = cells.GetCount();
        const int64_t groupCount = groups.GetCount();
        for (uint32_t c = 0; c < cellCount; ++c) {
            POIGnxRecord cell;
            if (cells.ReadAt(c, cell, kCellBlock) != 1) break;
            int32_t offset = 0;
            size_t code = 0;
            // Both the groups and the codes ascend: one merge walk. Groups past the file hold nothing, and
            // tables from the medium may claim many: the walk ends with the file.
            const int64_t cellGroups = std::min<int64_t>(cell.groupCount, groupCount - cell.firstGroup);
            if (cell.firstGroup < 0) continue;
            for (uint32_t g = 0; int64_t(g) < cellGroups && code < codes.size();) {
                POIGnfRecord group;
                if (groups.ReadAt(uint32_t(cell.firstGroup) + g, group, kCellBlock) != 1) break;
                // The offset counts the POIs of the groups passed. Groups (1: 4 POIs), (2: 3), (5:
                // 2) and codes 2 and 5 give 3 POIs from first + 4, then 2 from first + 7, which
                // join to one run of 5.
                if (group.typeCode < codes[code]) {
                    offset += group.poiCount;
                    ++g;
                } else if (codes[code] < group.typeCode) {
                    ++code;
                } else {
                    AppendRun(out, cell.firstPOI + offset, group.poiCount);
                    offset += group.poiCount;
                    ++g;
                    ++code;
                }
            }
        }
    }
    // Tables from the medium may disagree: runs keep to the POIs the set holds.
    const int64_t held = count;
    std::vector<POIRun> kept;
    for (const POIRun& r : out) {
        // With 100 POIs held, a run of 10 from 95 keeps 5, a run of 5 from -3 keeps indexes 0 and
        // 1, and a run from 100 goes.
        const int64_t first = std::max<int64_t>(r.first, 0);
        const int64_t end = std::min<int64_t>(int64_t(r.first) + r.count, held);
        if (first < end) kept.push_back(POIRun{int32_t(first), int32_t(end - first)});
    }
    out.swap(kept);
    // Areas come in the caller's order, so their runs need sorting; runs that adjoin only now stay
    // separate.
    std::sort(out.begin(), out.end(), [](const POIRun& a, const POIRun& b) { return a.first < b.first; });
}
