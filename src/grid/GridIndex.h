// The grid indexes: for each of the four levels, a hash file that turns a grid id into the grid's
// number in its level (where its bytes lie in the level's data files) and a quadtree file that says
// which cells exist, so that a point or a rectangle becomes grid ids and a grid id its rectangle.
// GridIndexSet holds the four levels and the world rectangle they share; the Grid module keeps the
// current set.
//
// Files, in the grid folder, L being the level bits printed "%08x" (00000000, 40000000, 80000000,
// c0000000):
//   L.hsh  N slots of 8 bytes {key = the id's low 28 bits, value = grid number, negative when empty};
//          a key is found by linear probing from key mod N, wrapping, up to its slot or an empty one.
//   L.qd   the level's quadtree in pre-order, one byte per node: bits 0-3 flag the children present
//          (quadrant 0 north-west, 1 south-west, 2 north-east, 3 south-east), 0 is a leaf (a grid
//          cell); each child's subtree follows in quadrant order. The root is the world rectangle; a
//          step halves a cell at the integer midpoints (rounded toward zero); at most 14 steps. A
//          node's id is the level bits plus, per step s from the root, its quadrant << 2s.
// On devices of a memory tier below 3 the level-0 hash stays on disk: look-ups read the hash and the
// block indexes through the data-file registry (ids 49 and 50-53), behind a cache of 1000 entries.
//
// Threads: everything read from the files is immutable once the set is built and is read by any
// thread without locks; look-ups allocate nothing (the on-disk path inserts into its cache). The
// on-disk cache has its own reader/writer lock, never held while a file is read. Extra cells (cells
// registered one by one for a store that receives grids in messages) are added by one thread before
// the set is made current.
//
// Failure: a missing folder or file leaves its level empty (no grid found, no cell found); a quadtree
// file that is not a well-formed tree is refused whole (logged); a node array that cannot be had is a
// fatal message.
#pragma once

#include <cstdint>
#include <shared_mutex>
#include <unordered_map>

#include "dqorutil/CDynArray.h"
#include "grid/RecordBuffer.h"

class DataFileRegistry;
class GridIndexSet;

// A rectangle of longitude (x) and latitude (y) in micro-degrees.
struct GridRect {
    int32_t minX = 0;
    int32_t minY = 0;
    int32_t maxX = 0;
    int32_t maxY = 0;

    bool operator==(const GridRect&) const = default;
    bool IsZero() const { return minX == 0 && minY == 0 && maxX == 0 && maxY == 0; }
    // Min and max of each axis in order.
    GridRect Ordered() const;
};

// The smallest rectangle holding both (RectUnion).
void RectUnion(const GridRect& a, const GridRect& b, GridRect* out);

// Where a level-0 hash kept on disk says a grid's block lies.
struct GridDiskEntry {
    int32_t gridNumber = -1;
    uint32_t blockStart = 0;
    uint32_t blockEnd = 0;
    uint32_t uncompressedSize = 0;
};

// How a set is built: the device's memory tier decides whether level 0's hash stays on disk.
struct GridIndexSources {
    static constexpr int32_t kTierOfDevice = -1;
    int32_t memoryTier = kTierOfDevice;
    // The registry that serves the on-disk hash and block indexes; null for the Data module's.
    DataFileRegistry* registry = nullptr;
};

class GridIndex {
public:
    static constexpr uint32_t kMaxDepth = 14;
    static constexpr uint32_t kDiskCacheLimit = 1000;
    static constexpr uint32_t kLowMemoryLeafGrowBy = 1000;
    static constexpr uint32_t kExtraCellsGrowBy = 8;
    // Tiers below this keep the level-0 hash on disk.
    static constexpr int32_t kFirstHighMemoryTier = 3;
    static constexpr uint32_t kDirectoryChars = 259;
    static constexpr uint32_t kNoGrid = 0xFFFFFFFF;

    GridIndex(GridIndexSet& set, const char* directory, uint32_t levelBits, const GridIndexSources& sources);
    ~GridIndex();
    GridIndex(const GridIndex&) = delete;
    GridIndex& operator=(const GridIndex&) = delete;

    uint32_t LevelBits() const { return m_levelBits; }
    // The grid's number in the level, or -1.
    int32_t FindGrid(uint32_t gridId);
    // 1 when the on-disk hash holds the key and its block was read (cached then); the entry's number is
    // -1 when not found, and set without block data when the block index could not be read.
    int LookupOnDisk(uint32_t key, GridDiskEntry* out);
    // The deepest cell holding the point, kNoGrid outside the world rectangle (without a tree: the last
    // extra cell holding it, bounds inclusive).
    uint32_t GridIdAtPoint(int32_t x, int32_t y) const;
    // 1 and the cell's rectangle, or 0. With path, the rectangle of every cell passed on the way down
    // (the root first) is appended to it.
    int GetGridRect(uint32_t gridId, GridRect* out, CDynArray<GridRect>* path = nullptr) const;
    // Empties out and fills it with the leaves meeting the rectangle, in tree order, each with the
    // layer bits (bits 28-29 of layerBits) added. The count.
    uint32_t GridIdsInRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, CDynArray<uint32_t>& out,
                           uint32_t layerBits) const;
    // How many ids GridIdsInRect would answer, without making the list. With atMost, a count past it
    // ends the walk and some number above atMost is answered (a caller asking whether an area meets
    // few grids need not count the many).
    uint32_t CountGridsInRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                              uint32_t atMost = UINT32_MAX) const;
    // Mask 0: out borrows the leaf list (no copy; it must not outlive the index nor be changed).
    // Otherwise every leaf id or-ed with the mask is appended. The leaf count.
    uint32_t CollectGridIds(CDynArray<uint32_t>& out, uint32_t mask) const;
    // Registers or moves one cell by hand, growing the set's world rectangle to hold it.
    void AddExtraCell(uint32_t gridId, const GridRect& rect);

    bool HasHashTable() const { return m_hash.HasRecords(); }
    bool HasNodes() const { return m_nodes != nullptr; }
    bool HasExtraCells() const { return m_extraCells.Count() != 0; }
    uint32_t LeafCount() const { return m_leaves.Count(); }
    uint32_t NodeCount() const { return m_nodeCount; }

    // Builds the tree from the bytes of a .qd file (tests and fuzz targets feed bytes directly). 1 when
    // taken; 0 when refused (the level then has no tree).
    int LoadTree(const uint8_t* bytes, uint32_t size);
    // Takes the bytes of a .hsh file as the in-memory hash (tests and fuzz targets). 1 when taken.
    int LoadHash(const uint8_t* bytes, uint32_t size) { return m_hash.Assign(bytes, size); }

private:
    struct ExtraCell {
        uint32_t gridId;
        GridRect rect;
    };
    struct Walk;

    void LoadFiles(const char* directory, const GridIndexSources& sources);
    void FreeTree();
    int32_t FindInHash(uint32_t key) const;
    int ReadDiskEntry(uint32_t key, GridDiskEntry* out);
    void AppendLeavesBelow(uint32_t node, uint32_t id, uint32_t depth, CDynArray<uint32_t>& out) const;
    void CollectInRect(uint32_t node, uint32_t id, uint32_t depth, const GridRect& cell,
                       const GridRect& query, CDynArray<uint32_t>& out) const;
    uint32_t CountLeavesBelow(uint32_t node, uint32_t atMost) const;
    uint32_t CountInRect(uint32_t node, const GridRect& cell, const GridRect& query, uint32_t atMost) const;
    uint32_t ChildOf(uint32_t node, uint32_t quadrant) const;

    GridIndexSet& m_set;
    const uint32_t m_levelBits;
    DataFileRegistry* m_registry = nullptr;
    RecordBuffer m_hash;
    // One word per node, the root first: bits 24-27 the child flags, 28-31 the byte's upper bits, 0-23
    // the position of the first child (the present children follow it in quadrant order).
    uint32_t* m_nodes = nullptr;
    uint32_t m_nodeCount = 0;
    CDynArray<uint32_t> m_leaves;
    CDynArray<ExtraCell> m_extraCells{kExtraCellsGrowBy};
    // The on-disk look-ups, by the key the caller passed.
    std::shared_mutex m_diskLock;
    std::unordered_map<uint32_t, GridDiskEntry> m_diskCache;
};

class GridIndexSet {
public:
    static constexpr GridRect kWorld{-180000000, -90000000, 180000000, 90000000};

    // Makes the four levels over the folder (a device path).
    GridIndexSet(const char* directory, const GridRect& world, const GridIndexSources& sources = {});
    ~GridIndexSet();
    GridIndexSet(const GridIndexSet&) = delete;
    GridIndexSet& operator=(const GridIndexSet&) = delete;

    // The index of the id's level (its top two bits); null when that level could not be made.
    GridIndex* ForLevel(uint32_t gridId) const { return m_levels[gridId >> 30]; }
    int32_t FindGrid(uint32_t gridId) const;
    // True for level 0 when its index holds neither a hash table in memory nor extra cells: its grids
    // are then looked up on disk.
    bool IsDiskServed(uint32_t gridId) const;
    GridRect GetWorldRect() const { return m_world.Ordered(); }
    // The rectangle as stored (AddExtraCell grows it).
    GridRect& WorldRect() { return m_world; }

private:
    GridRect m_world;
    GridIndex* m_levels[4] = {};
};

// ---- lists of grid ids, over the current index set (GetGridIndexes) ----

// Appends the level-0 ids whose cells meet the id's cell.
void ExpandGridToLevel0(uint32_t gridId, CDynArray<uint32_t>& out);
void ExpandGridToLevel0(const GridIndexSet& set, uint32_t gridId, CDynArray<uint32_t>& out);
// Replaces every id above 0x0FFFFFFF (any level or layer bit) by its level-0 ids, appended at the end.
void ExpandGridList(CDynArray<uint32_t>& ids);
void ExpandGridList(const GridIndexSet& set, CDynArray<uint32_t>& ids);
// The union of the cells of the ids (all zero when none is known).
GridRect GetGridListRect(const CDynArray<uint32_t>& ids);
GridRect GetGridListRect(const GridIndexSet& set, const CDynArray<uint32_t>& ids);
// -1 when the value is already there, else the index it was appended at.
int32_t AppendUniqueInt(CDynArray<uint32_t>& ids, uint32_t value);
// Ascending, unsigned; 0 when either is null (a sort comparator).
int CompareUInt32(const void* a, const void* b);
