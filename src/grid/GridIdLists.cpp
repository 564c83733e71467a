// Operations on lists of grid ids: expanding upper-level grids to the level-0 grids below them, the
// rectangle of a list, and the small list helpers the grid readers share.
#include "grid/GridIndex.h"
#include "grid/GridModule.h"

namespace {

// The largest value with no level or layer bits set; an id above it is taken out of the list and
// expanded.
constexpr uint32_t kLevel0Only = 0x0FFFFFFF;
constexpr uint32_t kScratchGrowBy = 16;

} // namespace

void ExpandGridToLevel0(const GridIndexSet& set, uint32_t gridId, CDynArray<uint32_t>& out) {
    const GridIndex* level = set.ForLevel(gridId);
    const GridIndex* level0 = set.ForLevel(0);
    GridRect cell;
    if (level == nullptr || level0 == nullptr || !level->GetGridRect(gridId, &cell)) return;
    // GridIdsInRect empties its output array first, so the ids pass through a scratch array to
    // keep what out already holds.
    CDynArray<uint32_t> found(kScratchGrowBy);
    level0->GridIdsInRect(cell.minX, cell.minY, cell.maxX, cell.maxY, found, 0);
    out.Append(found.Data(), found.Count());
}

void ExpandGridList(const GridIndexSet& set, CDynArray<uint32_t>& ids) {
    CDynArray<uint32_t> collected(kScratchGrowBy);
    // Going from the end lets an id be removed without skipping another, since only ids already
    // visited move down. The level-0 ids wait in collected until the loop is over: {5, 0x40000001,
    // 7} becomes 5, 7, then the grids below 0x40000001. An id that expands to nothing is removed
    // all the same.
    for (uint32_t i = ids.Count(); i-- > 0;) {
        const uint32_t id = ids[i];
        if (id <= kLevel0Only) continue;
        uint32_t* data = ids.Data();
        for (uint32_t j = i; j + 1 < ids.Count(); ++j)
            data[j] = data[j + 1];
        ids.SetCount(ids.Count() - 1);
        ExpandGridToLevel0(set, id, collected);
    }
    ids.Append(collected.Data(), collected.Count());
}

GridRect GetGridListRect(const GridIndexSet& set, const CDynArray<uint32_t>& ids) {
    GridRect all;
    bool any = false;
    for (uint32_t i = 0; i < ids.Count(); ++i) {
        const GridIndex* level = set.ForLevel(ids[i]);
        GridRect cell;
        if (level == nullptr || !level->GetGridRect(ids[i], &cell)) continue;
        // The first rectangle found is taken as it is, because a union with the initial value of
        // all could stretch the result.
        if (any)
            RectUnion(all, cell, &all);
        else
            all = cell;
        any = true;
    }
    return all;
}

void ExpandGridToLevel0(uint32_t gridId, CDynArray<uint32_t>& out) {
    if (GridIndexSet* set = GetGridIndexes()) ExpandGridToLevel0(*set, gridId, out);
}

void ExpandGridList(CDynArray<uint32_t>& ids) {
    if (GridIndexSet* set = GetGridIndexes()) ExpandGridList(*set, ids);
}

GridRect GetGridListRect(const CDynArray<uint32_t>& ids) {
    GridIndexSet* set = GetGridIndexes();
    return set ? GetGridListRect(*set, ids) : GridRect{};
}

int32_t AppendUniqueInt(CDynArray<uint32_t>& ids, uint32_t value) {
    // The answer -1 covers both a value already in the list and a failed append.
    if (ids.Find(value) >= 0) return -1;
    const uint32_t at = ids.Count();
    return ids.Append(value) == CDynArray<uint32_t>::kFailed ? -1 : int32_t(at);
}

int CompareUInt32(const void* a, const void* b) {
    if (a == nullptr || b == nullptr) return 0;
    const uint32_t x = *static_cast<const uint32_t*>(a);
    const uint32_t y = *static_cast<const uint32_t*>(b);
    // Compared rather than subtracted, as the difference of two unsigned ids may not fit an int.
    return x < y ? -1 : (x > y ? 1 : 0);
}
