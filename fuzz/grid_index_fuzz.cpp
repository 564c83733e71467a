// Level index files come from the map data. Any quadtree bytes must be refused or make a tree whose
// walks stay inside it: every leaf has a rectangle, and the point walk from that rectangle's middle
// comes back to the leaf. Any hash bytes must answer every probe within the slots.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "GridReadAll.h"
#include "grid/GridIndex.h"

namespace {

constexpr size_t kMaxInput = 1 << 16;
constexpr uint32_t kProbes = 64;

void CheckTree(const GridIndex& level, const GridIndexSet& set) {
    CDynArray<uint32_t> leaves;
    level.CollectGridIds(leaves, 0);
    const GridRect world = set.GetWorldRect();
    for (uint32_t i = 0; i < leaves.Count(); ++i) {
        GridRect cell;
        if (!level.GetGridRect(leaves[i], &cell)) std::abort();
        const int32_t x = int32_t((int64_t(cell.minX) + cell.maxX) / 2);
        const int32_t y = int32_t((int64_t(cell.minY) + cell.maxY) / 2) + 1;
        if (level.GridIdAtPoint(x, y) != leaves[i]) std::abort();
    }
    CDynArray<uint32_t> found;
    if (level.GridIdsInRect(world.minX, world.minY, world.maxX, world.maxY, found, 0) != leaves.Count())
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = (gridfuzz::InstallQuietSink(), true);
    (void)ready;
    if (size < 2 || size > kMaxInput) return 0;
    // The first byte splits the input into the tree and the hash.
    const size_t treeBytes = (size - 1) * data[0] / 255;
    const uint8_t* tree = data + 1;
    const uint8_t* hash = tree + treeBytes;
    const size_t hashBytes = size - 1 - treeBytes;

    static GridIndexSet set("\\NoIndexFilesHere", GridIndexSet::kWorld, GridIndexSources{4, nullptr});
    GridIndex& level = *set.ForLevel(0);
    if (level.LoadTree(tree, uint32_t(treeBytes))) CheckTree(level, set);
    if (level.LoadHash(hash, uint32_t(hashBytes))) {
        for (uint32_t i = 0; i < kProbes && i * 4 + 4 <= hashBytes; ++i) {
            const uint32_t key = uint32_t(hash[i * 4]) | (uint32_t(hash[i * 4 + 1]) << 8);
            (void)level.FindGrid(key);
        }
        (void)level.FindGrid(0x0FFFFFFF);
    }
    return 0;
}
