// The map-set writer's files read back through the grid readers.
#include <gtest/gtest.h>

#include <filesystem>

#include "GridFilesTestSupport.h"
#include "grid/GridDataFiles.h"
#include "grid/GridId.h"
#include "grid/GridIndex.h"
#include "grid/GridPageHeap.h"

namespace {

using gridtest::Grid;
using gridtest::GridFolder;

// Copies a buffer of the heap into a vector, so it can be compared with the blob that was written.
std::vector<uint8_t> Bytes(const uint8_t* p, uint32_t n) {
    return std::vector<uint8_t>(p, p + n);
}

// Level 0: the north-west quadrant as one cell, the north-east split in four with one of them split
// again down to 14 steps on one branch; layers 1 and 2 on some cells. Level 2: the world.
std::vector<MapSetGrid> MixedGrids() {
    // The low 28 bits of an id are a path of two-bit steps, the first step lowest; bits 28-29 are
    // the layer and bits 30-31 the level. The second argument is the depth, the number of steps
    // that count. The first two grids are thus one cell in layers 0 and 1.
    std::vector<MapSetGrid> grids = {Grid(0x00000000, 1, 3, 500), Grid(0x10000000, 1, 2)};
    // First step 2, second step q, which gives the ids 0x2, 0x6 and 0xA. The fourth quarter is
    // left free for the deep branch, as cells may not overlap.
    for (uint32_t q = 0; q < 3; ++q)
        grids.push_back(Grid(0x2 | (q << 2), 2, 5, 2000 * q, q == 1));
    uint32_t deep = 0x2 | (3 << 2);
    // Steps 2 to 13 are all 3, which makes deep 0x0FFFFFFE and uses the whole 28 bits.
    for (uint32_t d = 2; d < 14; ++d)
        deep |= 3u << (2 * d);
    grids.push_back(Grid(deep, 14, 1));
    grids.push_back(Grid(0x20000000 | deep, 14, 1));
    // Depth 0 has no steps, so this one cell is the whole of level 2.
    grids.push_back(Grid(0x80000000, 0, 7, 100000));
    return grids;
}

class MapSetRoundTripTest : public ::testing::TestWithParam<MapSetStorage> {
protected:
    GridFolder m_folder;
};

TEST_P(MapSetRoundTripTest, EveryGridIsFoundWhereItLiesAndReadsAsWritten) {
    const std::vector<MapSetGrid> grids = MixedGrids();
    MapSetFileOptions options;
    options.storage = GetParam();
    MapSetFilesReport report;
    ASSERT_EQ(WriteMapSet(m_folder.Root(), grids, options, &report), MapSetResult::kOk);
    // The cells are the quadrant, three quarters and the deep cell. Two of them carry a second
    // layer, hence seven grids.
    EXPECT_EQ(report.cellsPerLevel[0], 5u);
    EXPECT_EQ(report.gridsPerLevel[0], 7u);
    EXPECT_EQ(report.cellsPerLevel[2], 1u);

    GridIndexSet set(GridFolder::kDeviceFolder, GridIndexSet::kWorld,
                     GridIndexSources{4, &m_folder.Registry()});
    GridDataFiles files(GridFolder::kDeviceFolder, m_folder.Sources(&set));
    std::vector<int32_t> numbers;
    for (const MapSetGrid& g : grids) {
        SCOPED_TRACE(g.gridId);
        GridIndex& level = *set.ForLevel(g.gridId);
        const int32_t number = set.FindGrid(g.gridId);
        ASSERT_GE(number, 0);
        EXPECT_EQ(set.FindGrid(GridWithoutLayer(g.gridId)), number) << "layers share the number";
        // Only layer 0 adds a number, as the other layers of a cell share it. Numbers are per
        // level, so level 2 is moved up by 2000 to keep it apart from level 0 in the check for
        // duplicates.
        if (GridLayer(g.gridId) == 0) numbers.push_back(number + int32_t(GridLevel(g.gridId)) * 1000);
        GridRect rect;
        ASSERT_EQ(level.GetGridRect(g.gridId, &rect), 1);
        const int32_t cx = int32_t((int64_t(rect.minX) + rect.maxX) / 2);
        const int32_t cy = int32_t((int64_t(rect.minY) + rect.maxY) / 2 + 1);
        // A point lookup knows cells and not layers, so it answers the id with the layer cleared.
        EXPECT_EQ(level.GridIdAtPoint(cx, cy), GridWithoutLayer(g.gridId));

        uint32_t plainSize = 0, inflatedSize = 0;
        uint8_t* plain = files.GetAGD(g.gridId, &plainSize);
        uint8_t* inflated = files.GetCGD(g.gridId, &inflatedSize);
        // A null buffer is the right answer when the storage under test writes no file of that
        // kind; only kBoth must give both.
        ASSERT_EQ(plain != nullptr, options.storage != MapSetStorage::kCompressed);
        ASSERT_EQ(inflated != nullptr, options.storage != MapSetStorage::kPlain);
        if (plain) {
            EXPECT_EQ(Bytes(plain, plainSize), g.blob);
        }
        if (inflated) {
            EXPECT_EQ(Bytes(inflated, inflatedSize), g.blob);
        }
        // Both buffers come from the heap of files and must go back to it. With a single storage
        // one of them is null, so Free is given null as well.
        files.Heap().Free(plain);
        files.Heap().Free(inflated);
    }
    // adjacent_find compares neighbours only, so equal numbers must be brought together first.
    std::sort(numbers.begin(), numbers.end());
    EXPECT_EQ(std::adjacent_find(numbers.begin(), numbers.end()), numbers.end()) << "one number per cell";
    // Quadrant 1 of level 0 holds no grid.
    EXPECT_EQ(set.FindGrid(0x00000001), -1);
    EXPECT_EQ(set.FindGrid(0x40000000), -1) << "a level without grids";
    CDynArray<uint32_t> all;
    // The rectangle is the whole world, yet the answer has five ids and not seven, because each
    // cell is listed once whatever its layers.
    set.ForLevel(0)->GridIdsInRect(-180000000, -90000000, 180000000, 90000000, all, 0);
    EXPECT_EQ(all.Count(), 5u);
}

// The name becomes part of the test's name, where gtest accepts only letters, digits and
// underscores and needs each one to be unique.
std::string StorageName(const ::testing::TestParamInfo<MapSetStorage>& info) {
    switch (info.param) {
    case MapSetStorage::kPlain:
        return "Plain";
    case MapSetStorage::kCompressed:
        return "Compressed";
    default:
        return "Both";
    }
}

INSTANTIATE_TEST_SUITE_P(Storages, MapSetRoundTripTest,
                         ::testing::Values(MapSetStorage::kPlain, MapSetStorage::kCompressed,
                                           MapSetStorage::kBoth),
                         StorageName);

TEST(MapSetFilesTest, TheWriterRefusesGridsAndOptionsItCannotStore) {
    struct Case {
        const char* what;
        std::vector<MapSetGrid> grids;
        MapSetFileOptions options;
        int result;
    };
    MapSetFileOptions compressed, badFill, badCode, dotCode;
    badFill.hashFillPercent = 95;
    badCode.regionCode = "N/A";
    dotCode.subfolder = "..";
    MapSetGrid empty = Grid(0x1, 1);
    empty.blob.clear();
    // 28 bits hold 14 steps, so depth 15 cannot be stored. Id 0x5 has a second step of 1 that
    // depth 1 does not cover. 0x1 | (2 << 2) is 0x9, a quarter of the cell 0x1 already given.
    // 0x10000001 is layer 1 of the path starting with 1, but at depth 2 where layer 0 has depth 1,
    // and the layers of a cell must agree on its extent.
    const Case cases[] = {
        {"depth 15", {Grid(0x1, 15)}, compressed, MapSetResult::kBadGrid},
        {"steps beyond the depth", {Grid(0x5, 1)}, compressed, MapSetResult::kBadGrid},
        {"no bytes", {empty}, compressed, MapSetResult::kBadGrid},
        {"twice", {Grid(0x1, 1), Grid(0x1, 1)}, compressed, MapSetResult::kDuplicateGrid},
        {"inside another", {Grid(0x1, 1), Grid(0x1 | (2 << 2), 2)}, compressed, MapSetResult::kCellConflict},
        {"the world and a quadrant", {Grid(0x0, 0), Grid(0x3, 1)}, compressed, MapSetResult::kCellConflict},
        {"one cell at two depths",
         {Grid(0x1, 1), Grid(0x10000001, 2)},
         compressed,
         MapSetResult::kCellConflict},
        {"no compressed file for nibble 7",
         {Grid(0x70000000, 0)},
         compressed,
         MapSetResult::kNoCompressedFile},
        {"fill", {Grid(0x1, 1)}, badFill, MapSetResult::kBadOptions},
        {"code", {Grid(0x1, 1)}, badCode, MapSetResult::kBadOptions},
        {"subfolder", {Grid(0x1, 1)}, dotCode, MapSetResult::kBadOptions},
    };
    for (const Case& c : cases) {
        // A new folder for each case keeps files of an earlier one from affecting the result.
        GridFolder folder;
        EXPECT_EQ(WriteMapSet(folder.Root(), c.grids, c.options), c.result) << c.what;
    }
}

TEST(MapSetFilesTest, NibblesWithoutACompressedFileArePlainWhenBothAreWritten) {
    GridFolder folder;
    MapSetFileOptions both;
    both.storage = MapSetStorage::kBoth;
    // Compressed storage alone refuses nibble 7; with both kinds the write succeeds and that grid
    // has just its plain file.
    ASSERT_EQ(folder.Write({Grid(0x70000000, 0), Grid(0x40000000, 0)}, both), MapSetResult::kOk);
    EXPECT_TRUE(std::filesystem::exists(folder.Host("70000000.agd")));
    EXPECT_FALSE(std::filesystem::exists(folder.Host("70000000.cgd")));
    EXPECT_TRUE(std::filesystem::exists(folder.Host("40000000.cgd")));
    EXPECT_TRUE(std::filesystem::exists(folder.Host("40000000.agd")));
}

TEST(MapSetFilesTest, HashFilesKeepFreeSlotsAsAsked) {
    std::vector<MapSetGrid> grids;
    // Three steps take six bits, so the ids 0 to 63 are all the cells of depth 3.
    for (uint32_t cell = 0; cell < 64; ++cell)
        grids.push_back(Grid(cell, 3, 1));
    for (int fill : {10, 50, 90}) {
        GridFolder folder;
        MapSetFileOptions options;
        options.hashFillPercent = fill;
        ASSERT_EQ(folder.Write(grids, options), MapSetResult::kOk);
        const uint64_t slots = std::filesystem::file_size(folder.Host("00000000.hsh")) / 8;
        // A slot takes 8 bytes. The product states slots >= 64 * 100 / fill without rounding: at
        // least 640 slots for 10 percent, 128 for 50 and 72 for 90.
        EXPECT_GE(slots * uint64_t(fill), 64u * 100u) << fill;
        EXPECT_GT(slots, 64u) << fill;
        GridIndexSet set(GridFolder::kDeviceFolder, GridIndexSet::kWorld,
                         GridIndexSources{4, &folder.Registry()});
        for (const MapSetGrid& g : grids)
            EXPECT_GE(set.FindGrid(g.gridId), 0);
        // Id 64 sets a fourth step, which no written grid has, so the search must end without a
        // match even in the fullest table.
        EXPECT_EQ(set.FindGrid(64), -1);
    }
}

} // namespace
