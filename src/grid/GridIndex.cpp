/*
 * Answers which grids a level has, where they lie and what number each bears, from a hash table of
 * cell keys and a quadtree stored as pre-order bytes. Loading turns the bytes into an array of
 * node words, with the children of a node side by side, and gathers the leaf ids on the way.
 * Point, rectangle and count queries walk that array from node 0 and halve the set's world
 * rectangle at each step, so no node stores its own. Without a tree they use the list of extra
 * cells; without a hash table in memory, level 0 finds its numbers on disk through a locked cache.
 */
#include "grid/GridIndex.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "data/DataFileRegistry.h"
#include "data/RecordFile.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/FileFunctions.h"
#include "dqorutil/FileImage.h"
#include "dqorutil/MemoryBudget.h"
#include "grid/GridId.h"
#include "grid/GridMessages.h"

namespace {

// A node word keeps the file's byte in bits 24-31, whose low four bits flag the quadrants present,
// and the position of the first child in bits 0-23. The word 0x05000007 has quadrants 0 and 2, at
// positions 7 and 8.
constexpr uint32_t kNodeFlagsShift = 24;
constexpr uint32_t kChildFlagsMask = 0xF;
constexpr uint32_t kFirstChildMask = 0x00FFFFFF;
// A node word keeps the first child's position in 24 bits, so a tree has fewer nodes than that.
constexpr uint32_t kMaxTreeBytes = kFirstChildMask;
constexpr uint32_t kLevelBits[4] = {0x00000000, 0x40000000, 0x80000000, 0xC0000000};
constexpr uint32_t kPathBytes = 300;
// The tier assumed when the program has no memory budget object to ask.
constexpr int32_t kHighestTier = 4;
constexpr const char* kNodeTag = "GridIndex";
constexpr const char* kNodeMemoryMessage = "Error!  Out of memory!  (GridMgr 1)";
constexpr const char* kTreeRefusedMessage = "Grid index %08x refused: its quadtree is not well formed (%s)";

// The bits set in each 4-bit value, a nibble apiece: without a popcount instruction in the target,
// std::popcount is a library call on every step of every walk.
constexpr uint64_t kNibbleBits = 0x4332322132212110ull;

// How many of the four child flags are set.
uint32_t FlagCount(uint32_t flags) {
    // The flags select the nibble: 0xB (three bits set) shifts by 44 and leaves 3. They must be
    // below 16, or the shift would pass the width of the constant.
    return uint32_t((kNibbleBits >> (4 * flags)) & 0xF);
}

uint32_t ChildFlags(uint32_t word) {
    return (word >> kNodeFlagsShift) & kChildFlagsMask;
}

int32_t Mid(int32_t a, int32_t b) {
    // Summed in 64 bits because two large coordinates can overflow 32. The division rounds toward
    // zero, so the middle of -3 and 0 is -1.
    return int32_t((int64_t(a) + int64_t(b)) / 2);
}

// The rectangle of quadrant q of a cell, halved at the integer midpoints.
GridRect Quadrant(const GridRect& r, uint32_t q) {
    // Neighbouring quadrants share the midpoint as their edge, so an odd side leaves no gap: 0 to
    // 5 becomes 0 to 2 and 2 to 5. North is the side of greater y.
    const int32_t mx = Mid(r.minX, r.maxX);
    const int32_t my = Mid(r.minY, r.maxY);
    switch (q) {
    case kStepNorthWest:
        return {r.minX, my, mx, r.maxY};
    case kStepSouthWest:
        return {r.minX, r.minY, mx, my};
    case kStepNorthEast:
        return {mx, my, r.maxX, r.maxY};
    default:
        return {mx, r.minY, r.maxX, my};
    }
}

// The quadrant test of the point walk: west and south edges excluded on the y axis' low side, as the
// world rectangle's own test (x from min inclusive to max exclusive, y from min exclusive to max
// inclusive).
bool HoldsPoint(const GridRect& r, int32_t x, int32_t y) {
    // With one edge of each axis left out, a point on a dividing line belongs to one quadrant
    // only. In a cell from 0 to 8 on both axes, (4, 4) falls in the south-east.
    return r.minX <= x && x < r.maxX && r.minY < y && y <= r.maxY;
}

bool HoldsPointInclusive(const GridRect& r, int32_t x, int32_t y) {
    return r.minX <= x && x <= r.maxX && r.minY <= y && y <= r.maxY;
}

bool Contains(const GridRect& query, const GridRect& cell) {
    // Equal edges count as contained, so a query that is exactly a cell takes the whole cell.
    return query.minX <= cell.minX && query.minY <= cell.minY && query.maxX >= cell.maxX &&
           query.maxY >= cell.maxY;
}

bool OverlapsStrict(const GridRect& query, const GridRect& cell) {
    // Cells that only touch the query along an edge do not overlap it, which keeps the neighbours
    // of a queried cell out of the result.
    return query.minX < cell.maxX && query.maxX > cell.minX && query.maxY > cell.minY &&
           query.minY < cell.maxY;
}

bool MeetsInclusive(const GridRect& query, const GridRect& cell) {
    // Unlike the test used on the tree, a shared edge or corner is enough here; the extra cells
    // are matched this way.
    return query.minX <= cell.maxX && query.maxX >= cell.minX && query.maxY >= cell.minY &&
           query.minY <= cell.maxY;
}

// The folder as the index files are named from it: trailing spaces cut and a separator added.
void NormaliseDirectory(const char* directory, char* out, size_t size) {
    std::snprintf(out, size, "%s", directory ? directory : "");
    size_t n = std::strlen(out);
    if (n > 0 && (out[n - 1] == '\\' || out[n - 1] == '/')) return;
    while (n > 0 && out[n - 1] == ' ')
        out[--n] = 0;
    // The separator goes in only when it and the terminator both fit.
    if (n + 1 < size) {
        out[n] = '\\';
        out[n + 1] = 0;
    }
}

int32_t DeviceMemoryTier() {
    MemoryBudget* budget = DQorUtil::Instance().GetMemoryBudget();
    return budget ? budget->GetMemoryTier(nullptr) : kHighestTier;
}

bool DirectoryExists(const char* folder) {
    CFileSystem* fs = File_GetFileSystem();
    return fs && fs->IsDirectoryNarrow(folder);
}

// Parses the pre-order bytes into node words and the leaf list.
struct TreeParser {
    const uint8_t* bytes;
    uint32_t size;
    uint32_t* nodes;
    CDynArray<uint32_t>& leaves;
    // Bytes are consumed in pre-order while positions are handed out a row of siblings at a time,
    // so the two counters advance separately. The root has position 0, hence the first free one is
    // 1.
    uint32_t read = 0;
    uint32_t nextFree = 1;
    const char* fault = nullptr;

    // Reads one node into its reserved position, then its children. The bytes 05 00 00 on level 0
    // give the root word 0x05000001 and leaves at positions 1 and 2, with ids 0 and 2.
    bool Parse(uint32_t position, uint32_t id, uint32_t depth) {
        if (read >= size) return Fail("it ends inside the tree");
        const uint8_t b = bytes[read++];
        nodes[position] = uint32_t(b) << kNodeFlagsShift;
        if (b == 0)
            return leaves.Append(id) != CDynArray<uint32_t>::kFailed || Fail("no memory for the leaves");
        const uint32_t flags = b & kChildFlagsMask;
        // The walks take a node without child flags for a leaf, so a nonzero byte with none set is
        // refused rather than becoming a leaf missing from the list.
        if (flags == 0) return Fail("a node has neither children nor a grid");
        // The limit bounds the recursion and keeps the steps in bits 0-27 of the id, clear of the
        // layer bits.
        if (depth >= GridIndex::kMaxDepth) return Fail("it is deeper than 14 steps");
        // The places of all the children are reserved before any is parsed; otherwise
        // grandchildren would land between siblings and the first child's position would no longer
        // locate the rest.
        const uint32_t first = nextFree;
        nextFree += uint32_t(std::popcount(flags));
        // The node array has one word per byte of the file, so this check also keeps every
        // reserved position inside it.
        if (nextFree > size) return Fail("it names more nodes than it has bytes");
        nodes[position] |= first;
        uint32_t k = 0;
        for (uint32_t c = 0; c < 4; ++c) {
            if ((flags & (1u << c)) == 0) continue;
            if (!Parse(first + k++, id + (c << (kGridCellStepBits * depth)), depth + 1)) return false;
        }
        return true;
    }

    bool Fail(const char* why) {
        fault = why;
        return false;
    }
};

} // namespace

GridRect GridRect::Ordered() const {
    return {minX < maxX ? minX : maxX, minY < maxY ? minY : maxY, minX < maxX ? maxX : minX,
            minY < maxY ? maxY : minY};
}

void RectUnion(const GridRect& a, const GridRect& b, GridRect* out) {
    // Built in a local because callers pass one of the inputs as out.
    GridRect u;
    u.minX = a.minX < b.minX ? a.minX : b.minX;
    u.minY = a.minY < b.minY ? a.minY : b.minY;
    u.maxX = a.maxX > b.maxX ? a.maxX : b.maxX;
    u.maxY = a.maxY > b.maxY ? a.maxY : b.maxY;
    *out = u;
}

// ---- GridIndex ----

GridIndex::GridIndex(GridIndexSet& set, const char* directory, uint32_t levelBits,
                     const GridIndexSources& sources)
    : m_set(set), m_levelBits(levelBits), m_registry(sources.registry) {
    LoadFiles(directory, sources);
}

GridIndex::~GridIndex() {
    FreeTree();
}

void GridIndex::LoadFiles(const char* directory, const GridIndexSources& sources) {
    char folder[kDirectoryChars + 1];
    NormaliseDirectory(directory, folder, sizeof folder);
    // A missing folder leaves the index empty and is not reported.
    if (!DirectoryExists(folder)) return;

    char path[kPathBytes];
    const int32_t tier =
        sources.memoryTier == GridIndexSources::kTierOfDevice ? DeviceMemoryTier() : sources.memoryTier;
    uint32_t leafStep = kLowMemoryLeafGrowBy;
    // Level 0 loads its hash table only on the higher memory tiers and otherwise answers from
    // disk; the upper levels try to load theirs on every tier.
    if (m_levelBits != 0 || tier >= kFirstHighMemoryTier) {
        std::snprintf(path, sizeof path, "%s%08x.hsh", folder, m_levelBits);
        m_hash.LoadFile(path);
        // Half the slot count serves as the first capacity of the leaf list, and the added 2 keeps
        // it at least 1 when no table was loaded.
        leafStep = (m_hash.Count() + 2) / 2;
    }
    m_leaves.SetCapacity(leafStep);

    std::snprintf(path, sizeof path, "%s%08x.qd", folder, m_levelBits);
    FileImage image;
    image.Load(path, 0);
    // The tree is copied into node words, so the file image can be released straight afterwards.
    if (image.bytes && image.size > 0) LoadTree(image.bytes, image.size);
    image.Free();
}

int GridIndex::LoadTree(const uint8_t* bytes, uint32_t size) {
    // The old tree goes first, so the index has no tree if the new bytes are refused.
    FreeTree();
    if (bytes == nullptr || size == 0) return 0;
    if (size > kMaxTreeBytes) {
        GridLogMessage(kTreeRefusedMessage, m_levelBits, "it has more nodes than a node word can place");
        return 0;
    }
    const size_t bytesNeeded = size_t(size) * sizeof(uint32_t);
    m_nodes = static_cast<uint32_t*>(AllocBlock(bytesNeeded, kNodeTag, true, false));
    if (m_nodes == nullptr) {
        GridFatalMessage("%s", kNodeMemoryMessage);
        return 0;
    }
    std::memset(m_nodes, 0, bytesNeeded);
    TreeParser parser{bytes, size, m_nodes, m_leaves};
    if (!parser.Parse(0, m_levelBits, 0)) {
        GridLogMessage(kTreeRefusedMessage, m_levelBits, parser.fault);
        // This also drops the leaves gathered before the fault, so a refused tree leaves nothing
        // half loaded.
        FreeTree();
        return 0;
    }
    // Each node took one byte, so the bytes read are the node count. Bytes after the end of the
    // tree are ignored.
    m_nodeCount = parser.read;
    return 1;
}

void GridIndex::FreeTree() {
    if (m_nodes) ProgramFree(m_nodes);
    m_nodes = nullptr;
    m_nodeCount = 0;
    m_leaves.SetCount(0);
}

int32_t GridIndex::FindInHash(uint32_t key) const {
    const uint32_t n = m_hash.Count();
    // Linear probing from the key's own slot, wrapping at the end: with 7 slots, key 20 tries slot
    // 6 and then slot 0. The table must not be empty, since n is the divisor. A negative value
    // ends the chain, and the probe limit ends the search in a full table.
    uint32_t s = key % n;
    for (uint32_t probes = 0; probes < n; ++probes) {
        const int32_t value = int32_t(m_hash.Second(s));
        if (m_hash.First(s) == key) return value < 0 ? -1 : value;
        if (value < 0) return -1;
        s = s + 1 == n ? 0 : s + 1;
    }
    return -1;
}

int32_t GridIndex::FindGrid(uint32_t gridId) {
    const uint32_t key = GridHashKey(gridId);
    if (m_hash.HasRecords()) return FindInHash(key);
    // Only level 0 has the disk look-up to fall back on.
    if (m_levelBits != 0) return -1;
    GridDiskEntry entry;
    // The result is not tested: the number is filled in as soon as the hash slot matches, even if
    // the block records then cannot be read.
    LookupOnDisk(key, &entry);
    return entry.gridNumber;
}

int GridIndex::LookupOnDisk(uint32_t key, GridDiskEntry* out) {
    *out = GridDiskEntry{};
    {
        // The shared lock is released before the file is read, so threads missing the same key may
        // each read it; emplace then keeps the first entry.
        std::shared_lock<std::shared_mutex> shared(m_diskLock);
        auto hit = m_diskCache.find(key);
        if (hit != m_diskCache.end()) {
            *out = hit->second;
            return 1;
        }
    }
    // Failures are not cached, so a key that is absent is searched on disk at each request.
    if (!ReadDiskEntry(key, out)) return 0;
    std::unique_lock<std::shared_mutex> exclusive(m_diskLock);
    // The cache is emptied whole once past the limit. Callers receive copies, so none is left with
    // a reference into it.
    if (m_diskCache.size() > kDiskCacheLimit) m_diskCache.clear();
    m_diskCache.emplace(key, *out);
    return 1;
}

// The file reads of a look-up on disk, without the cache lock.
int GridIndex::ReadDiskEntry(uint32_t key, GridDiskEntry* out) {
    RecordFile<8> hash(DataFileId::kGridHash, m_registry);
    const uint32_t n = hash.GetCount();
    if (n == 0) return 0;
    // The hash table is keyed by the cell alone, while the layer bits of the key choose the block
    // file below. The key 0x20000005 looks up cell 5 and reads the block file of layer 2.
    const uint32_t cell = GridHashKey(key);
    uint32_t s = cell % n;
    for (uint32_t probes = 0; probes < n; ++probes, s = s + 1 == n ? 0 : s + 1) {
        const uint8_t* slot = hash.Seek(s);
        // A slot that cannot be read is passed over instead of ending the chain.
        if (slot == nullptr) continue;
        const int32_t value = int32_t(RecordBytes::U32(slot + 4));
        if (RecordBytes::U32(slot) != cell) {
            if (value < 0) return 0;
            continue;
        }
        if (value < 0) return 0;
        out->gridNumber = value;
        const uint32_t layer = key >> kGridLayerShift;
        const int32_t blockFile =
            DataFileId::kFirstBlockIndex + int32_t(layer >= 1 && layer <= 3 ? layer : 0);
        RecordFile<8> blocks(blockFile, m_registry);
        uint8_t entry[8], next[8];
        // A block ends where the next one starts, so number 41 needs records 41 and 42, and the
        // look-up fails if either cannot be read.
        if (!blocks.ReadOne(uint32_t(value), entry) || !blocks.ReadOne(uint32_t(value) + 1, next)) return 0;
        out->blockStart = RecordBytes::U32(entry);
        out->uncompressedSize = RecordBytes::U32(entry + 4);
        out->blockEnd = RecordBytes::U32(next);
        return 1;
    }
    return 0;
}

uint32_t GridIndex::ChildOf(uint32_t node, uint32_t quadrant) const {
    const uint32_t word = m_nodes[node];
    // Counts the present quadrants before this one. With flags 0xD and the first child at 10,
    // quadrant 3 has two before it and lies at 12. The quadrant itself must be present, or the
    // result is another node's position.
    const uint32_t before = ChildFlags(word) & ((1u << quadrant) - 1);
    return (word & kFirstChildMask) + FlagCount(before);
}

uint32_t GridIndex::GridIdAtPoint(int32_t x, int32_t y) const {
    if (m_nodes == nullptr) {
        // Searched from the end, so where cells share a border or overlap the one added last wins.
        for (uint32_t i = m_extraCells.Count(); i-- > 0;)
            if (HoldsPointInclusive(m_extraCells[i].rect, x, y)) return m_extraCells[i].gridId;
        return kNoGrid;
    }
    GridRect cell = m_set.GetWorldRect();
    if (!HoldsPoint(cell, x, y)) return kNoGrid;
    uint32_t node = 0;
    uint32_t id = m_levelBits;
    for (uint32_t depth = 0; depth < kMaxDepth; ++depth) {
        const uint32_t flags = ChildFlags(m_nodes[node]);
        bool entered = false;
        for (uint32_t q = 0; q < 4 && !entered; ++q) {
            if ((flags & (1u << q)) == 0) continue;
            const GridRect quadrant = Quadrant(cell, q);
            if (!HoldsPoint(quadrant, x, y)) continue;
            node = ChildOf(node, q);
            cell = quadrant;
            // The first step goes to the lowest bits: on level 1, quadrant 3 and then quadrant 1
            // give 0x40000007.
            id += q << (kGridCellStepBits * depth);
            entered = true;
        }
        // A point in an absent quadrant gets the id of the node reached, which need not be a leaf.
        if (!entered) break;
    }
    return id;
}

int GridIndex::GetGridRect(uint32_t gridId, GridRect* out, CDynArray<GridRect>* path) const {
    if (m_nodes == nullptr) {
        for (uint32_t i = m_extraCells.Count(); i-- > 0;) {
            if (m_extraCells[i].gridId != gridId) continue;
            *out = m_extraCells[i].rect;
            return 1;
        }
        return 0;
    }
    const uint32_t cellBits = GridCell(gridId);
    GridRect cell = m_set.GetWorldRect();
    uint32_t node = 0;
    uint32_t depth = 0;
    // The path starts with the world rectangle and gains one cell per step; it keeps them even
    // when the id turns out to be unknown.
    if (path) path->Append(cell);
    // An absent quadrant ends the walk: the id then names the node reached (as the point walk answers
    // for a point in a missing quadrant) or nothing.
    while (depth < kMaxDepth) {
        const uint32_t flags = ChildFlags(m_nodes[node]);
        const uint32_t q = GridCellStepAt(cellBits, depth);
        if (flags == 0 || (flags & (1u << q)) == 0) break;
        node = ChildOf(node, q);
        cell = Quadrant(cell, q);
        ++depth;
        if (path) path->Append(cell);
    }
    // Steps left over after the walk mean the id goes deeper than the tree: cell 7 stopped after
    // one step leaves 1 and is refused. Trailing north-west steps are zeros and cannot be told
    // from no steps, so they pass.
    if (depth < kMaxDepth && (cellBits >> (kGridCellStepBits * depth)) != 0) return 0;
    *out = cell.Ordered();
    return 1;
}

void GridIndex::AppendLeavesBelow(uint32_t node, uint32_t id, uint32_t depth,
                                  CDynArray<uint32_t>& out) const {
    // Used once a cell is known to lie inside the query, so no rectangles are computed below it.
    const uint32_t flags = ChildFlags(m_nodes[node]);
    if (flags == 0) {
        out.Append(id);
        return;
    }
    // The present children follow the first one in quadrant order.
    uint32_t child = m_nodes[node] & kFirstChildMask;
    for (uint32_t q = 0; q < 4; ++q)
        if (flags & (1u << q))
            AppendLeavesBelow(child++, id + (q << (kGridCellStepBits * depth)), depth + 1, out);
}

void GridIndex::CollectInRect(uint32_t node, uint32_t id, uint32_t depth, const GridRect& cell,
                              const GridRect& query, CDynArray<uint32_t>& out) const {
    // Containment is tested first so that a covered subtree is taken without further geometry; a
    // leaf that is only partly covered is still reported below.
    if (Contains(query, cell)) {
        AppendLeavesBelow(node, id, depth, out);
        return;
    }
    if (!OverlapsStrict(query, cell)) return;
    const uint32_t flags = ChildFlags(m_nodes[node]);
    if (flags == 0) {
        out.Append(id);
        return;
    }
    uint32_t child = m_nodes[node] & kFirstChildMask;
    for (uint32_t q = 0; q < 4; ++q)
        if (flags & (1u << q))
            CollectInRect(child++, id + (q << (kGridCellStepBits * depth)), depth + 1, Quadrant(cell, q), query,
                          out);
}

uint32_t GridIndex::GridIdsInRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, CDynArray<uint32_t>& out,
                                  uint32_t layerBits) const {
    // The corners may be given in any order.
    const GridRect query = GridRect{x1, y1, x2, y2}.Ordered();
    out.SetCount(0);
    if (m_nodes) {
        // Only bits 28-29 of layerBits reach the ids. Extra cells are returned with the ids they
        // were added under, whatever layer is asked for.
        CollectInRect(0, m_levelBits | (layerBits & kGridLayerMask), 0, m_set.GetWorldRect(), query, out);
        return out.Count();
    }
    for (uint32_t i = m_extraCells.Count(); i-- > 0;)
        if (MeetsInclusive(query, m_extraCells[i].rect)) out.Append(m_extraCells[i].gridId);
    return out.Count();
}

// Both counts stop once they pass atMost; a child is given what is left of it.
uint32_t GridIndex::CountLeavesBelow(uint32_t node, uint32_t atMost) const {
    const uint32_t flags = ChildFlags(m_nodes[node]);
    if (flags == 0) return 1;
    // The node's children are the present quadrants' nodes, one after another.
    const uint32_t first = m_nodes[node] & kFirstChildMask;
    const uint32_t children = FlagCount(flags);
    uint32_t count = 0;
    // The loop condition also keeps atMost - count from wrapping below zero. The result is at most
    // one above atMost: with a limit of 3, an answer of 4 means more than 3.
    for (uint32_t c = 0; c < children && count <= atMost; ++c)
        count += CountLeavesBelow(first + c, atMost - count);
    return count;
}

uint32_t GridIndex::CountInRect(uint32_t node, const GridRect& cell, const GridRect& query,
                                uint32_t atMost) const {
    if (Contains(query, cell)) return CountLeavesBelow(node, atMost);
    if (!OverlapsStrict(query, cell)) return 0;
    const uint32_t flags = ChildFlags(m_nodes[node]);
    if (flags == 0) return 1;
    uint32_t child = m_nodes[node] & kFirstChildMask;
    uint32_t count = 0;
    for (uint32_t q = 0; q < 4 && count <= atMost; ++q)
        if (flags & (1u << q)) count += CountInRect(child++, Quadrant(cell, q), query, atMost - count);
    return count;
}

uint32_t GridIndex::CountGridsInRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t atMost) const {
    const GridRect query = GridRect{x1, y1, x2, y2}.Ordered();
    if (m_nodes) return CountInRect(0, m_set.GetWorldRect(), query, atMost);
    // The extra cells are counted in full, without regard to atMost.
    uint32_t count = 0;
    for (uint32_t i = m_extraCells.Count(); i-- > 0;)
        if (MeetsInclusive(query, m_extraCells[i].rect)) ++count;
    return count;
}

uint32_t GridIndex::CollectGridIds(CDynArray<uint32_t>& out, uint32_t mask) const {
    const uint32_t count = m_leaves.Count();
    if (mask == 0) {
        // With no bits to add, out is attached to the index's own leaf array, so it must not be
        // written through or used after the leaves change. With a mask the ids are appended to
        // what out already holds.
        out.Attach(const_cast<uint32_t*>(m_leaves.Data()), count, false);
        return count;
    }
    for (uint32_t i = 0; i < count; ++i)
        out.Append(m_leaves[i] | mask);
    return count;
}

void GridIndex::AddExtraCell(uint32_t gridId, const GridRect& rect) {
    GridRect& world = m_set.WorldRect();
    world = world.Ordered();
    // An all-zero world counts as not set and starts at the cell's corner; growing it from zero
    // would stretch it to the origin.
    if (world.IsZero()) world = {rect.minX, rect.minY, rect.minX, rect.minY};
    // The two corners are joined as separate points, so a rectangle with swapped corners still
    // widens the world correctly.
    RectUnion(world, {rect.minX, rect.minY, rect.minX, rect.minY}, &world);
    RectUnion(world, {rect.maxX, rect.maxY, rect.maxX, rect.maxY}, &world);
    for (uint32_t i = 0; i < m_extraCells.Count(); ++i) {
        if (m_extraCells[i].gridId != gridId) continue;
        // A known id only gets its new rectangle, which keeps it once in the leaf list. The world
        // is not shrunk to match.
        m_extraCells[i].rect = rect;
        return;
    }
    m_extraCells.Append(ExtraCell{gridId, rect});
    m_leaves.Append(gridId);
}

// ---- GridIndexSet ----

GridIndexSet::GridIndexSet(const char* directory, const GridRect& world, const GridIndexSources& sources)
    : m_world(world) {
    // Each level keeps a reference to this set and reads the world rectangle at query time, so a
    // world widened through one level applies to all four.
    for (uint32_t l = 0; l < 4; ++l)
        m_levels[l] = HeapNew<GridIndex>(*this, directory, kLevelBits[l], sources);
}

GridIndexSet::~GridIndexSet() {
    for (GridIndex*& level : m_levels) {
        HeapDelete(level);
        level = nullptr;
    }
}

int32_t GridIndexSet::FindGrid(uint32_t gridId) const {
    GridIndex* level = ForLevel(gridId);
    // A level without an index answers like a grid that is not held.
    return level ? level->FindGrid(gridId) : -1;
}

bool GridIndexSet::IsDiskServed(uint32_t gridId) const {
    if (GridLevel(gridId) != 0) return false;
    GridIndex* level = ForLevel(gridId);
    // A hash table in memory or any extra cell means the level is not counted as served from disk.
    return level && !level->HasHashTable() && !level->HasExtraCells();
}
