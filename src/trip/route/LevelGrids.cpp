/*
 * Describes the grids of a search level and numbers their links in one continuous range.
 * LevelGridList::Init lists the grids with zero counts; FillFromGrids or SetGridCounts then
 * records the counts and running ends, which must happen before a look-up can succeed.
 * EntryOfIndex goes from a level-wide number to its entry, IndexOfLink from a grid and link to the
 * number. Remembered positions shorten these searches but are checked before use, so they do not
 * change an answer.
 */
#include "trip/route/LevelGrids.h"

#include <algorithm>

#include "grid/GridId.h"
#include "grid/LinkBaseRecord.h"
#include "grid/NodeCoordsRecord.h"
#include "grid/TurnDataRecord.h"

namespace {

constexpr uint32_t kLayer1 = 1;
constexpr uint32_t kLayer2 = 2;
// Turn Data rows whose second field exceeds this carry a type in its top four bits.
constexpr uint32_t kPlainTurnRowLimit = 4095;

// The first cell is copied instead of united: starting from the zeroed rectangle, a cell with
// negative longitudes would keep 0 as its maximum.
void UniteRect(int32_t* into, const int32_t* cell, bool first) {
    if (first) {
        std::copy(cell, cell + 4, into);
        return;
    }
    into[0] = std::min(into[0], cell[0]);
    into[1] = std::min(into[1], cell[1]);
    into[2] = std::max(into[2], cell[2]);
    into[3] = std::max(into[3], cell[3]);
}

} // namespace

uint32_t Layer1GridOf(uint32_t gridId) {
    if (GridLevel(gridId) == 0) return gridId;
    return (gridId & ~kGridLayerMask) | (kLayer1 << kGridLayerShift);
}

uint32_t Layer2GridOf(uint32_t gridId) {
    if (GridLevel(gridId) == 0) return gridId;
    // The layer field is cleared before it is set; OR-ing 2 onto layer 1 would give 3.
    return (gridId & ~kGridLayerMask) | (kLayer2 << kGridLayerShift);
}

int32_t CountConditionalTurnRows(const GridTableView& turnData) {
    int32_t n = 0;
    for (uint32_t r = 0; r < turnData.RecordCount(); ++r)
        if (TurnDataRecord::Read(turnData.GetItem(int32_t(r))).toLinkAndType > kPlainTurnRowLimit) ++n;
    return n;
}

// ---- LevelDescriptor ----

void LevelDescriptor::Init(const uint32_t* ids, uint32_t count, uint32_t levelGrid, bool reversed,
                           bool monument, bool pedestrian, TripGridRectSource rects) {
    levelFlags = uint8_t((reversed ? 0 : kLevelForward) | (monument ? kLevelMonument : 0) |
                         (pedestrian ? kLevelPedestrian : 0));
    // Emptying the list first lets a descriptor be initialised again. The loop below runs over the
    // stored ids, so a failed copy also leaves the rectangle at zero.
    gridIds.SetCount(0);
    if (count) gridIds.Append(ids, count);
    bool haveRect = false;
    std::fill(rect, rect + 4, 0);
    for (uint32_t i = 0; i < gridIds.Count(); ++i) {
        int32_t cell[4];
        if (!rects(gridIds[i], cell)) continue;
        // haveRect decides, not i == 0, because the first grids may have been skipped for want of
        // a rectangle.
        UniteRect(rect, cell, !haveRect);
        haveRect = true;
    }
    // Equals compares position by position, so sorting makes the same ids given in another order
    // compare equal.
    if (gridIds.Count() >= 2) std::sort(gridIds.Data(), gridIds.Data() + gridIds.Count());
    levelNumber = uint8_t(levelGrid >> kGridLevelShift);
    levelGridId = levelGrid;
}

bool LevelDescriptor::Equals(const LevelDescriptor& a, const LevelDescriptor& b) {
    if (a.levelFlags != b.levelFlags || a.gridIds.Count() != b.gridIds.Count()) return false;
    for (uint32_t i = 0; i < a.gridIds.Count(); ++i)
        if (a.gridIds[i] != b.gridIds[i]) return false;
    return true;
}

// ---- LevelGridList ----

void LevelGridList::Init(const uint32_t* ids, uint32_t count) {
    m_entries.ResetStorage();
    m_lastFound = kNone;
    m_countHint = 0;
    m_rising = true;
    // Strictly rising, so a repeated id clears the flag; a list of none or one keeps it set.
    for (uint32_t i = 1; i < count; ++i)
        m_rising = m_rising && ids[i - 1] < ids[i];
    // Entry 0 is the first of its grid in any list.
    m_linkHint.store(0, std::memory_order_relaxed);
    if (!count || !m_entries.SetCount(count)) return;
    for (uint32_t i = 0; i < count; ++i)
        m_entries.Data()[i] = LevelGrid{ids[i], 0, 0, 0, 0, 0, 0};
}

// Opens the layer-2 grid, while the entry keeps the id it was listed with. Link counts of 3, 5 and
// 2 give the ends 3, 8 and 10.
void LevelGridList::FillFromGrids(TripGridOpener opener) {
    int32_t nodeEnd = 0, linkEnd = 0;
    for (uint32_t k = 0; k < m_entries.Count(); ++k) {
        LevelGrid& e = m_entries.Data()[k];
        GridRef grid;
        opener(Layer2GridOf(e.gridId), grid);
        NodeCoordsView nodes;
        LinkBaseView links;
        TurnDataView turns;
        grid.BindTable(nodes);
        grid.BindTable(links);
        grid.BindTable(turns);
        e.nodeCount = int32_t(nodes.RecordCount());
        e.linkCount = int32_t(links.RecordCount());
        e.turnRows = int32_t(turns.RecordCount());
        e.conditionalRows = CountConditionalTurnRows(turns);
        nodeEnd += e.nodeCount;
        linkEnd += e.linkCount;
        e.nodeEnd = nodeEnd;
        e.linkEnd = linkEnd;
    }
}

int32_t LevelGridList::SetGridCounts(uint32_t gridId, int32_t nodes, int32_t links, int32_t turnRows,
                                     int32_t conditionalRows) {
    const uint32_t count = m_entries.Count();
    // The hint is used only in a rising list, since the first entry with the id must be answered.
    // In {5, 7, 5}, after 7 was counted the hint points at the last 5, but entry 0 is the right
    // one.
    const bool hinted = m_rising && m_countHint < count && m_entries[m_countHint].gridId == gridId;
    for (uint32_t k = hinted ? m_countHint : 0; k < count; ++k) {
        LevelGrid& e = m_entries.Data()[k];
        if (e.gridId != gridId) continue;
        m_countHint = k + 1;
        const LevelGrid* before = k ? &m_entries.Data()[k - 1] : nullptr;
        e.nodeCount = nodes;
        e.linkCount = links;
        e.turnRows = turnRows;
        e.conditionalRows = conditionalRows;
        // Later entries are not adjusted, so recording an earlier grid again with other counts
        // requires recording those after it too.
        e.nodeEnd = nodes + (before ? before->nodeEnd : 0);
        e.linkEnd = links + (before ? before->linkEnd : 0);
        return int32_t(k);
    }
    return kNone;
}

int32_t LevelGridList::EntryOfIndex(int32_t n) {
    const int32_t count = int32_t(m_entries.Count());
    const LevelGrid* e = m_entries.Data();
    if (count == 0 || n < 0 || n >= e[count - 1].linkEnd) return kNone;
    const int32_t k = m_lastFound;
    if (k >= 0 && k < count && n < e[k].linkEnd && (k == 0 || n >= e[k - 1].linkEnd)) return k;

    int32_t answer = kNone;
    int32_t lo = 0, hi = count;
    // Entry k holds the numbers from the previous linkEnd up to, not including, its own; an entry
    // without links holds none. With ends 3, 8 and 10, n = 8 tries entry 1, moves lo to 1 and
    // finds entry 2. hi is exclusive and never read. Reaching mid 0 means entry 0, as the later
    // entries have been ruled out.
    while (lo <= hi) {
        const int32_t mid = (lo + hi) / 2;
        if (mid == 0) {
            answer = 0;
            break;
        }
        if (n < e[mid].linkEnd && n >= e[mid - 1].linkEnd) {
            answer = mid;
            break;
        }
        // With one entry left, mid stays at lo and the loop would not end.
        if (lo == mid) break;
        if (n < e[mid].linkEnd)
            hi = mid;
        else
            lo = mid;
    }
    m_lastFound = answer;
    return answer;
}

bool LevelGridList::IndexOfLink(uint32_t gridId, int32_t link, int32_t* number) const {
    const uint32_t wanted = GridWithoutLayer(gridId);
    const uint32_t count = m_entries.Count();
    // Callers ask grid by grid (a hand-over reads one grid's rows in turn): the entry found last is
    // tried first. It is always the first entry of its grid, so the answer is the scan's.
    uint32_t k = m_linkHint.load(std::memory_order_relaxed);
    if (k >= count || GridWithoutLayer(m_entries[k].gridId) != wanted) {
        // An unlisted grid leaves the hint as it was. The link number itself is checked in
        // IndexOfLinkAt.
        const int32_t found = NumberingEntryOf(gridId);
        if (found < 0) return false;
        k = uint32_t(found);
        m_linkHint.store(k, std::memory_order_relaxed);
    }
    return IndexOfLinkAt(k, link, number);
}

int32_t LevelGridList::NumberingEntryOf(uint32_t gridId) const {
    const uint32_t wanted = GridWithoutLayer(gridId);
    for (uint32_t k = 0; k < m_entries.Count(); ++k)
        if (GridWithoutLayer(m_entries[k].gridId) == wanted) return int32_t(k);
    return -1;
}

// The last running end is the total, so it is right only once the last entry has been counted.
int32_t LevelGridList::LinkCount() const {
    return m_entries.Count() ? m_entries[m_entries.Count() - 1].linkEnd : 0;
}

int32_t LevelGridList::NodeCount() const {
    return m_entries.Count() ? m_entries[m_entries.Count() - 1].nodeEnd : 0;
}
