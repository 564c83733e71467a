// The two small records of a search level that the search and guidance share: the LevelDescriptor
// (which grids, which way, which level) and the LevelGridList, which numbers the links of a level
// across its grids: link i of the k-th grid has the level-wide number (links of the grids before it)
// + i. Plain data with their operations; one owner on one thread; no lock.
//
// Failure: a list whose entries could not be allocated is empty, and every look-up in it fails (-1 or
// false); a descriptor whose id copy failed holds no ids.
#pragma once

#include <atomic>
#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "trip/TripGrid.h"

// Level and layer grids of a cell. At level 0 both are the grid itself; above it, the same cell with the
// layer field 1 (the level's own links) or 2 (its core links, which the route graph reads).
uint32_t Layer1GridOf(uint32_t gridId);
uint32_t Layer2GridOf(uint32_t gridId);

// Turn Data rows of a non-zero type (conditional restrictions) in a bound view.
int32_t CountConditionalTurnRows(const GridTableView& turnData);

// Bits of LevelDescriptor::levelFlags (and of the search level's flags).
constexpr uint8_t kLevelForward = 0x01;    // the graph follows the driving direction; clear: reversed
constexpr uint8_t kLevelMonument = 0x02;   // the level routes over the monument network
constexpr uint8_t kLevelPedestrian = 0x04; // one-way rules and turn restrictions are ignored

struct LevelDescriptor {
    static constexpr uint32_t kGridIdGrowBy = 8;

    CDynArray<uint32_t> gridIds{kGridIdGrowBy};
    uint8_t levelFlags = 0;
    uint8_t levelNumber = 0;
    uint32_t levelGridId = 0;
    // The union of the grids' cells: min longitude, min latitude, max longitude, max latitude.
    int32_t rect[4] = {};

    // Copies the ids (sorted ascending when there are two or more) and takes the rectangle from the
    // grid indexes (an id whose level has no index adds nothing).
    void Init(const uint32_t* ids, uint32_t count, uint32_t levelGrid, bool reversed, bool monument,
              bool pedestrian, TripGridRectSource rects = Trip_GridRect);
    // Same flags, same ids in the same order.
    static bool Equals(const LevelDescriptor& a, const LevelDescriptor& b);
};

// One grid of a level's list; every field a 32-bit word.
struct LevelGrid {
    uint32_t gridId;
    int32_t nodeCount;
    int32_t nodeEnd; // nodes of this and every earlier entry
    int32_t linkCount;
    int32_t linkEnd; // links of this and every earlier entry
    int32_t turnRows;
    int32_t conditionalRows; // Turn Data rows of a non-zero type (second 16-bit field above 4095)
};

class LevelGridList {
public:
    static constexpr int32_t kNone = -1;

    LevelGridList() = default;
    LevelGridList(const LevelGridList&) = delete;
    LevelGridList& operator=(const LevelGridList&) = delete;

    // One entry per id, counts 0; any old entries go.
    void Init(const uint32_t* ids, uint32_t count);
    // The counts of every entry from its grid's tables (the layer-2 grid above level 0), in list order.
    void FillFromGrids(TripGridOpener opener = Trip_OpenGrid);
    // Counts of the first entry with exactly this id; its running ends follow the entry before, so
    // grids are recorded in list order. The entry index, or -1.
    int32_t SetGridCounts(uint32_t gridId, int32_t nodes, int32_t links, int32_t turnRows,
                          int32_t conditionalRows);
    // The entry holding a level-wide link number, or -1 (the last entry found is tried first).
    int32_t EntryOfIndex(int32_t n);
    // The level-wide number of link i of the grid (layer fields ignored): false when the grid is not
    // listed or i is not below its link count.
    bool IndexOfLink(uint32_t gridId, int32_t link, int32_t* number) const;
    // The entry that numbers the grid's links (the first of its cell and level, layer fields
    // ignored), or -1.
    int32_t NumberingEntryOf(uint32_t gridId) const;
    // The level-wide numbers of one entry's links, for callers that number many links of one grid.
    struct LinkNumbers {
        int32_t first = 0;
        int32_t count = 0; // 0: no entry numbers the grid's links
        // The number of link i, or kNone when i is not below the count.
        int32_t Of(int32_t link) const { return link >= 0 && link < count ? first + link : kNone; }
    };
    // Entry k's links (none for k -1: a grid NumberingEntryOf did not find).
    LinkNumbers LinkNumbersOf(int32_t k) const {
        if (k < 0) return {};
        return {k ? m_entries[uint32_t(k) - 1].linkEnd : 0, m_entries[uint32_t(k)].linkCount};
    }
    // The same for link i of entry k, found by the caller (inline: a hand-over asks twice a junction row).
    bool IndexOfLinkAt(uint32_t k, int32_t link, int32_t* number) const {
        const int32_t n = LinkNumbersOf(int32_t(k)).Of(link);
        if (n == kNone) return false;
        *number = n;
        return true;
    }

    uint32_t Count() const { return m_entries.Count(); }
    const LevelGrid& Entry(uint32_t k) const { return m_entries[k]; }
    const LevelGrid* Entries() const { return m_entries.Data(); }
    // Links of the whole level (running link end of the last entry).
    int32_t LinkCount() const;
    int32_t NodeCount() const;

private:
    CDynArray<LevelGrid> m_entries;
    int32_t m_lastFound = kNone;
    // Ids strictly rising through the list (a level's are sorted): an id then names one entry, and the
    // entry after the one counted last is tried first, so that counting a level grid by grid does not
    // scan the list for each grid.
    bool m_rising = true;
    uint32_t m_countHint = 0;
    // The entry IndexOfLink answered last (relaxed: a hint, whichever thread left it).
    mutable std::atomic<uint32_t> m_linkHint{0};
};
