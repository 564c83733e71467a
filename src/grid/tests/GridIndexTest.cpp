/*
 * Checks the index that maps points, rectangles and ids to grid cells. Tests write small tree
 * (.qd) and hash (.hsh) files by hand, or a whole data set through the folder, and then call Set,
 * which builds a fresh index set over what is on disk. The tree answers where a cell lies, and the
 * hash answers which grid number it has; each works without the other. Later tests cover cells
 * added at run time, lookups left on disk when memory is low, and the helpers for lists of ids.
 */
#include "grid/GridIndex.h"

#include <gtest/gtest.h>

#include <fstream>

#include "GridFilesTestSupport.h"
#include "GridTestSupport.h"

namespace {

using gridtest::GridFolder;
using gridtest::kWorldMaxX;
using gridtest::kWorldMaxY;

constexpr int32_t kHighTier = 4;
constexpr int32_t kLowTier = 2;

// The stream is a temporary that closes at the end of the statement, so the bytes are on file
// before an index is built. An existing file is replaced.
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Lays out each slot as a key followed by its grid number, eight bytes in all. The position in the
// list is the slot number, and an empty slot has key 0xFFFFFFFF.
std::vector<uint8_t> HashSlots(const std::vector<std::pair<uint32_t, int32_t>>& slots) {
    std::vector<uint8_t> bytes;
    for (auto [key, value] : slots) {
        gridtest::PutU32(bytes, key);
        gridtest::PutU32(bytes, uint32_t(value));
    }
    return bytes;
}

std::vector<uint32_t> Ids(const CDynArray<uint32_t>& a) {
    return std::vector<uint32_t>(a.Data(), a.Data() + a.Count());
}

class GridIndexTest : public ::testing::Test {
protected:
    // Files must be in place before this call. It replaces the previous set, so levels obtained
    // from an earlier call are dead.
    GridIndexSet& Set(int32_t tier = kHighTier) {
        GridIndexSources sources;
        sources.memoryTier = tier;
        sources.registry = &m_folder.Registry();
        m_set = std::make_unique<GridIndexSet>(GridFolder::kDeviceFolder, GridIndexSet::kWorld, sources);
        return *m_set;
    }
    void Put(const char* name, const std::vector<uint8_t>& bytes) { WriteFile(m_folder.Host(name), bytes); }

    GridFolder m_folder;
    std::unique_ptr<GridIndexSet> m_set;
};

TEST_F(GridIndexTest, OneLeafIsTheWorldAndItsEdgesFollowTheHalfOpenRule) {
    // A tree is one byte per node, parents before children, with bit n set when child n exists. A
    // single 0 is a root without children, hence one leaf.
    Put("00000000.qd", {0});
    GridIndex& level = *Set().ForLevel(0);
    EXPECT_EQ(level.LeafCount(), 1u);
    struct Case {
        int32_t x, y;
        uint32_t id;
    };
    // Longitude includes its minimum and excludes its maximum, while latitude does the reverse, so
    // cells that share an edge never both claim a point on it.
    const Case cases[] = {
        {0, 0, 0},
        {kWorldMaxX, 0, GridIndex::kNoGrid},  // max longitude excluded
        {0, -kWorldMaxY, GridIndex::kNoGrid}, // min latitude excluded
        {-kWorldMaxX, kWorldMaxY, 0},         // min longitude and max latitude included
        {kWorldMaxX - 1, -kWorldMaxY + 1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(level.GridIdAtPoint(c.x, c.y), c.id) << c.x << "," << c.y;
    GridRect rect;
    ASSERT_EQ(level.GetGridRect(0, &rect), 1);
    EXPECT_EQ(rect, GridIndexSet::kWorld);
    // Cell 1 would be a child of the root, which has none here.
    EXPECT_EQ(level.GetGridRect(1, &rect), 0);
}

TEST_F(GridIndexTest, TheRootsFourChildrenSplitAtTheMidpoints) {
    // The same tree is tried at level 0 and level 3, where every id must carry the level in its
    // top bits.
    for (uint32_t levelBits : {0x00000000u, 0xC0000000u}) {
        SCOPED_TRACE(levelBits);
        char name[32];
        std::snprintf(name, sizeof name, "%08x.qd", levelBits);
        // Children are numbered north-west 0, south-west 1, north-east 2, south-east 3. The four
        // zeros after the root are their leaves.
        Put(name, {0x0F, 0, 0, 0, 0});
        GridIndex& level = *Set().ForLevel(levelBits);
        CDynArray<uint32_t> leaves;
        level.CollectGridIds(leaves, 0);
        EXPECT_EQ(Ids(leaves),
                  (std::vector<uint32_t>{levelBits, levelBits + 1, levelBits + 2, levelBits + 3}));
        // x = 0 lies in the eastern half, y = 0 in the southern one.
        EXPECT_EQ(level.GridIdAtPoint(-1, 1), levelBits + 0);
        EXPECT_EQ(level.GridIdAtPoint(-1, -1), levelBits + 1);
        EXPECT_EQ(level.GridIdAtPoint(0, 1), levelBits + 2);
        EXPECT_EQ(level.GridIdAtPoint(0, 0), levelBits + 3);
        GridRect rect;
        ASSERT_EQ(level.GetGridRect(levelBits + 3, &rect), 1);
        EXPECT_EQ(rect, (GridRect{0, -kWorldMaxY, kWorldMaxX, 0}));
        CDynArray<GridRect> path;
        ASSERT_EQ(level.GetGridRect(levelBits + 1, &rect, &path), 1);
        // The path runs from the root to the cell, both included.
        ASSERT_EQ(path.Count(), 2u);
        EXPECT_EQ(path[0], GridIndexSet::kWorld);
        EXPECT_EQ(path[1], (GridRect{-kWorldMaxX, -kWorldMaxY, 0, 0}));
    }
}

TEST_F(GridIndexTest, HashProbingPassesTakenSlotsAndStopsAtAnEmptyOne) {
    // Eight slots: key 29 took slot 5 (29 mod 8), so key 5 went on to slot 6; slot 7 is empty. Key 13
    // in slot 0 lies beyond that empty slot, where no insertion could have put it: a probe that went
    // on past the empty slot would find it.
    std::vector<std::pair<uint32_t, int32_t>> slots(8, {0xFFFFFFFF, -1});
    slots[5] = {29, 0};
    slots[6] = {5, 1};
    slots[0] = {13, 2};
    slots[2] = {10, 3};
    Put("00000000.hsh", HashSlots(slots));
    GridIndexSet& set = Set();
    // Slot 5 holds 29, so the probe moves to slot 6 and finds 5 there with number 1.
    EXPECT_EQ(set.FindGrid(5), 1);
    EXPECT_EQ(set.FindGrid(29), 0);
    EXPECT_EQ(set.FindGrid(13), -1) << "passes slots 5 and 6, ends at 7";
    EXPECT_EQ(set.FindGrid(0x30000005), 1) << "layers of a cell share its number";
    EXPECT_EQ(set.FindGrid(10), 3) << "found in its own slot";
    EXPECT_FALSE(set.IsDiskServed(5));
    EXPECT_EQ(set.FindGrid(0x40000005), -1) << "level 1 has no index files";
}

TEST_F(GridIndexTest, AFullHashEndsTheSearchAfterEverySlot) {
    // Three slots and none empty: 7 mod 3 = 1, so the probe visits slots 1, 2 and 0 and must then
    // stop by count, as no empty slot ends it.
    Put("00000000.hsh", HashSlots({{0, 0}, {1, 1}, {2, 2}}));
    EXPECT_EQ(Set().FindGrid(7), -1);
    EXPECT_EQ(m_set->FindGrid(2), 2);
}

TEST_F(GridIndexTest, MalformedTreesAreRefusedWhole) {
    const std::vector<std::vector<uint8_t>> trees = {
        {0x0F},                         // children promised, none there
        {0x03, 0x00},                   // the second child is missing
        {0x10},                         // upper bits only: neither leaf nor parent
        std::vector<uint8_t>(15, 0x01), // a chain of north-west steps deeper than 14
    };
    gridtest::RecordingSink sink;
    for (const auto& tree : trees) {
        Put("00000000.qd", tree);
        GridIndex& level = *Set().ForLevel(0);
        EXPECT_FALSE(level.HasNodes());
        EXPECT_EQ(level.LeafCount(), 0u);
        EXPECT_EQ(level.GridIdAtPoint(0, 0), GridIndex::kNoGrid);
    }
    // One log entry per refused tree and nothing fatal: a broken index file leaves the level
    // without nodes but usable.
    EXPECT_EQ(sink.logged.size(), trees.size());
    EXPECT_TRUE(sink.fatal.empty());
    // Fourteen steps are allowed.
    std::vector<uint8_t> deepest(14, 0x01);
    // Fourteen steps of two bits fill the 28 cell bits of an id, so a deeper node could not be
    // named. All steps here are north-west, which is 0, so the leaf's id is 0.
    deepest.push_back(0);
    Put("00000000.qd", deepest);
    EXPECT_EQ(Set().ForLevel(0)->GridIdAtPoint(-kWorldMaxX, kWorldMaxY), 0u);
}

// Root with children north-west (a leaf) and south-east (split into its north-east and south-east,
// its north-west and south-west missing). Leaves: 0, 3 + (2 << 2) = 11, 3 + (3 << 2) = 15.
class SparseTreeTest : public GridIndexTest {
protected:
    // 0x09 has bits 0 and 3 for the north-west and south-east children. The north-west's 0x00
    // follows, then the south-east's 0x0C with bits 2 and 3, then its two leaves.
    void SetUp() override { Put("00000000.qd", {0x09, 0x00, 0x0C, 0x00, 0x00}); }
};

// An answer alone does not tell a leaf from an inner node: 0 is both the root and its north-west
// leaf, so points in the north-west and in the missing south-west get the same id.
TEST_F(SparseTreeTest, PointsInMissingQuadrantsNameTheInnerNode) {
    GridIndex& level = *Set().ForLevel(0);
    EXPECT_EQ(level.GridIdAtPoint(-1, 1), 0u);
    EXPECT_EQ(level.GridIdAtPoint(kWorldMaxX - 1, -1), 11u);
    EXPECT_EQ(level.GridIdAtPoint(kWorldMaxX - 1, -kWorldMaxY + 1), 15u);
    EXPECT_EQ(level.GridIdAtPoint(-1, -1), 0u) << "south-west is missing: the root's id";
    EXPECT_EQ(level.GridIdAtPoint(1, -1), 3u) << "the south-east's north-west is missing";
}

TEST_F(SparseTreeTest, RectanglesFollowOnlyQuadrantsThatExist) {
    GridIndex& level = *Set().ForLevel(0);
    GridRect rect;
    // 15 is binary 1111, read from the low end as south-east and then south-east again: the right
    // half and then the lower half of that quadrant.
    ASSERT_EQ(level.GetGridRect(15, &rect), 1);
    EXPECT_EQ(rect, (GridRect{kWorldMaxX / 2, -kWorldMaxY, kWorldMaxX, -kWorldMaxY / 2}));
    // The inner node the point walk answers for its missing quadrants has its own rectangle.
    ASSERT_EQ(level.GetGridRect(3, &rect), 1);
    EXPECT_EQ(rect, (GridRect{0, -kWorldMaxY, kWorldMaxX, 0}));
    // An id through a missing quadrant, or below a leaf, names no cell.
    EXPECT_EQ(level.GetGridRect(1, &rect), 0);
    // 3 + (1 << 2) = 7 asks for the missing south-west of the south-east; the next id, 8, steps
    // north-east below the north-west leaf.
    EXPECT_EQ(level.GetGridRect(3 + (1 << 2), &rect), 0);
    EXPECT_EQ(level.GetGridRect(0 + (2 << 2), &rect), 0);
}

TEST_F(SparseTreeTest, RectangleQueriesAppendLeavesInTreeOrderWithTheLayer) {
    GridIndex& level = *Set().ForLevel(0);
    // One list serves all the cases and is compared whole each time, so a query must drop what the
    // list held before.
    CDynArray<uint32_t> found;
    struct Case {
        GridRect query;
        uint32_t layer;
        std::vector<uint32_t> ids;
    };
    // The second query has its corners swapped and must still match everything, with the layer
    // bits set in each id: 11 becomes 0x2000000B. Sharing an edge with a leaf is not enough to
    // match it.
    const Case cases[] = {
        {GridIndexSet::kWorld, 0, {0, 11, 15}},
        {{kWorldMaxX, kWorldMaxY, -kWorldMaxX, -kWorldMaxY},
         0x20000000,
         {0x20000000, 0x2000000B, 0x2000000F}},
        {{-10, -10, kWorldMaxX / 2 + 10, 10}, 0, {0, 11}},
        {{kWorldMaxX - 2, -kWorldMaxY + 1, kWorldMaxX - 1, -kWorldMaxY + 2}, 0, {15}},
        {{1, -kWorldMaxY + 1, 2, -kWorldMaxY + 2}, 0, {}}, // only the missing south-west of the south-east
        {{-kWorldMaxX, 0, 0, 0}, 0, {}},                   // touches edges only
    };
    for (const Case& c : cases) {
        EXPECT_EQ(level.GridIdsInRect(c.query.minX, c.query.minY, c.query.maxX, c.query.maxY, found, c.layer),
                  c.ids.size());
        EXPECT_EQ(Ids(found), c.ids);
        // The count alone walks the tree without the list and must answer the same.
        EXPECT_EQ(level.CountGridsInRect(c.query.minX, c.query.minY, c.query.maxX, c.query.maxY), c.ids.size());
        // With a bound it is exact up to the bound and above it past it.
        for (uint32_t atMost = 0; atMost <= c.ids.size(); ++atMost) {
            const uint32_t n =
                level.CountGridsInRect(c.query.minX, c.query.minY, c.query.maxX, c.query.maxY, atMost);
            if (c.ids.size() <= atMost)
                EXPECT_EQ(n, c.ids.size()) << atMost;
            else
                EXPECT_GT(n, atMost) << atMost;
        }
    }
}

TEST_F(SparseTreeTest, CollectingWithoutAMaskSharesTheLeafList) {
    GridIndex& level = *Set().ForLevel(0);
    CDynArray<uint32_t> shared;
    EXPECT_EQ(level.CollectGridIds(shared, 0), 3u);
    // The list points into the index's own leaf array, so it must not be used after the index set
    // is gone.
    EXPECT_FALSE(shared.OwnsStorage());
    CDynArray<uint32_t> again;
    level.CollectGridIds(again, 0);
    EXPECT_EQ(shared.Data(), again.Data());
    CDynArray<uint32_t> masked;
    masked.Append(7u);
    // With a mask the ids have to be changed, so they are appended to the caller's list after the
    // 7 it already had.
    EXPECT_EQ(level.CollectGridIds(masked, 0x10000000), 3u);
    EXPECT_EQ(Ids(masked), (std::vector<uint32_t>{7, 0x10000000, 0x1000000B, 0x1000000F}));
}

TEST_F(GridIndexTest, ExtraCellsAnswerWithoutATreeAndGrowTheWorld) {
    // Starts with an empty world rectangle and a folder that holds no index files, so the answers
    // come from the added cells alone.
    GridIndexSet set("\\NeverPutDataInThisDir", GridRect{},
                     GridIndexSources{kHighTier, &m_folder.Registry()});
    GridIndex& level = *set.ForLevel(0);
    level.AddExtraCell(0x11, {100, 100, 200, 200});
    level.AddExtraCell(0x22, {150, 150, 300, 300});
    // The empty starting rectangle is not merged in; otherwise the minimum would be 0 rather than
    // 100.
    EXPECT_EQ(set.GetWorldRect(), (GridRect{100, 100, 300, 300}));
    EXPECT_FALSE(set.IsDiskServed(0x11));
    EXPECT_EQ(level.GridIdAtPoint(160, 160), 0x22u) << "the last cell holding the point";
    EXPECT_EQ(level.GridIdAtPoint(100, 100), 0x11u) << "bounds inclusive";
    EXPECT_EQ(level.GridIdAtPoint(99, 100), GridIndex::kNoGrid);
    CDynArray<uint32_t> found;
    // The query touches 0x11 only at its corner (200, 200), which counts here, unlike in the tree.
    // The layer argument does not alter the ids.
    EXPECT_EQ(level.GridIdsInRect(200, 200, 400, 400, found, 0x10000000), 2u);
    EXPECT_EQ(Ids(found), (std::vector<uint32_t>{0x22, 0x11})) << "stored ids, last first";
    EXPECT_EQ(level.CountGridsInRect(200, 200, 400, 400), 2u);
    EXPECT_EQ(level.CountGridsInRect(250, 250, 400, 400), 1u);
    // Adding a known id replaces its rectangle, so there are still two cells. The world grows down
    // to 0 and keeps its maximum of 300.
    level.AddExtraCell(0x11, {0, 0, 10, 10});
    GridRect rect;
    ASSERT_EQ(level.GetGridRect(0x11, &rect), 1);
    EXPECT_EQ(rect, (GridRect{0, 0, 10, 10}));
    EXPECT_EQ(level.LeafCount(), 2u);
    EXPECT_EQ(set.GetWorldRect(), (GridRect{0, 0, 300, 300}));
}

TEST_F(GridIndexTest, LowMemoryKeepsLevelZerosHashOnDiskBehindACache) {
    // Level 0 and 1 written by the map-set writer; level 0 then read through the registry.
    ASSERT_EQ(m_folder.Write({gridtest::Grid(0x00000001, 1), gridtest::Grid(0x00000002, 1),
                              gridtest::Grid(0x10000002, 1), gridtest::Grid(0x40000000, 0)}),
              MapSetResult::kOk);
    GridIndexSet& set = Set(kLowTier);
    EXPECT_FALSE(set.ForLevel(0)->HasHashTable());
    EXPECT_TRUE(set.ForLevel(0x40000000)->HasHashTable()) << "only level 0 stays on disk";
    EXPECT_TRUE(set.IsDiskServed(0x00000002));
    EXPECT_FALSE(set.IsDiskServed(0x40000000));
    const int32_t number = set.FindGrid(0x00000002);
    // The number is chosen by the writer, so only its validity is checked, and then that another
    // layer of the cell gets the same one.
    EXPECT_GE(number, 0);
    EXPECT_EQ(set.FindGrid(0x10000002), number);
    EXPECT_EQ(set.FindGrid(0x00000003), -1);

    GridDiskEntry entry;
    // The grid number comes from the hash, shared by the layers, while the size and block range
    // belong to the grid of the layer asked for.
    ASSERT_EQ(set.ForLevel(0)->LookupOnDisk(0x10000002, &entry), 1);
    EXPECT_EQ(entry.gridNumber, number);
    EXPECT_EQ(entry.uncompressedSize, gridtest::Grid(0x10000002, 1).blob.size()) << "from 10000000.cix";
    EXPECT_GT(entry.blockEnd, entry.blockStart);
    // Taken after the first lookup, so an unchanged count shows that the second one read nothing
    // from the hash file.
    const int hashReads = m_folder.Script().ReadsOf("00000000.hsh");
    ASSERT_EQ(set.ForLevel(0)->LookupOnDisk(0x10000002, &entry), 1);
    EXPECT_EQ(m_folder.Script().ReadsOf("00000000.hsh"), hashReads) << "served from the cache";
}

TEST_F(GridIndexTest, IdListsExpandUpperLevelsToTheLevelZeroCellsBelow) {
    // Level 0: the four quadrants, the north-east one split in four; level 1: the north-east and
    // south-east quadrants as one cell each.
    std::vector<MapSetGrid> grids = {gridtest::Grid(0x0, 1), gridtest::Grid(0x1, 1), gridtest::Grid(0x3, 1)};
    for (uint32_t q = 0; q < 4; ++q)
        grids.push_back(gridtest::Grid(0x2 | (q << 2), 2));
    grids.push_back(gridtest::Grid(0x40000002, 1));
    grids.push_back(gridtest::Grid(0x40000003, 1));
    ASSERT_EQ(m_folder.Write(grids), MapSetResult::kOk);
    GridIndexSet& set = Set();
    CDynArray<uint32_t> ids;
    // A level 0 id is passed through as it stands, even though the index has no cell 0x12. The
    // level 1 id is replaced by the four cells below it.
    ids.Append(0x00000012u);
    ids.Append(0x40000002u);
    ExpandGridList(set, ids);
    EXPECT_EQ(Ids(ids), (std::vector<uint32_t>{0x12, 0x2, 0x6, 0xA, 0xE}));
    CDynArray<uint32_t> two;
    two.Append(0x40000002u);
    two.Append(0x00000001u);
    // The result is the rectangle around all cells: north-east and south-west together already
    // span the world.
    EXPECT_EQ(GetGridListRect(set, two), (GridRect{-kWorldMaxX, -kWorldMaxY, kWorldMaxX, kWorldMaxY}));
    CDynArray<uint32_t> none;
    none.Append(0x7u);
    // An id that names no cell adds nothing, so a list of such ids gives an empty rectangle.
    EXPECT_EQ(GetGridListRect(set, none), GridRect{});
    // Returns -1 when the value is already in the list, otherwise the position it was put at: 0x5
    // goes third, at index 2.
    EXPECT_EQ(AppendUniqueInt(two, 0x1u), -1);
    EXPECT_EQ(AppendUniqueInt(two, 0x5u), 2);
    const uint32_t a = 0x80000000, b = 1;
    // As signed numbers 0x80000000 would be negative and sort before 1. A null argument compares
    // as equal.
    EXPECT_GT(CompareUInt32(&a, &b), 0) << "unsigned";
    EXPECT_EQ(CompareUInt32(&a, nullptr), 0);
}

} // namespace
