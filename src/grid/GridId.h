// Grid ids: the name of one cell of the road network's four-level quadtree on one of four layers.
// Pure functions on the 32-bit value; no state, no locks.
//
// Layout of a grid id (unsigned 32-bit): level bits 30-31, layer bits 28-29, cell bits 0-27.
// The cell is the path from the quadtree root, 2 bits a step with the first step in bits 0-1, at most
// 14 steps; a step is 0 north-west, 1 south-west, 2 north-east, 3 south-east.
#pragma once

#include <cstdint>

constexpr uint32_t kGridLevelShift = 30;
constexpr uint32_t kGridLayerShift = 28;
constexpr uint32_t kGridLevelMask = 0xC0000000; // bits 30-31
constexpr uint32_t kGridLayerMask = 0x30000000; // bits 28-29
constexpr uint32_t kGridCellMask = 0x0FFFFFFF;  // bits 0-27
constexpr uint32_t kGridLevelCount = 4;
constexpr uint32_t kGridLayerCount = 4;
constexpr uint32_t kGridCellStepBits = 2;
constexpr uint32_t kGridMaxCellSteps = 14;
// The "no grid" value callers store in grid slots.
constexpr uint32_t kNoGridId = 0xFFFFFFFF;

enum GridCellStep : uint32_t {
    kStepNorthWest = 0,
    kStepSouthWest = 1,
    kStepNorthEast = 2,
    kStepSouthEast = 3,
};

constexpr uint32_t GridLevel(uint32_t gridId) {
    return gridId >> kGridLevelShift;
}

constexpr uint32_t GridLayer(uint32_t gridId) {
    return (gridId & kGridLayerMask) >> kGridLayerShift;
}

constexpr uint32_t GridCell(uint32_t gridId) {
    return gridId & kGridCellMask;
}

// The id with every bit but the level's cleared: 0, 0x40000000, 0x80000000 or 0xC0000000. Level
// indexes and override sets are chosen by it.
constexpr uint32_t GridLevelBits(uint32_t gridId) {
    return gridId & kGridLevelMask;
}

// Level and layer (0-15), which select the per-nibble data files.
constexpr uint32_t GridFileNibble(uint32_t gridId) {
    return gridId >> kGridLayerShift;
}

// The key of the id in its level's index: layers of one cell share it.
constexpr uint32_t GridHashKey(uint32_t gridId) {
    return gridId & kGridCellMask;
}

constexpr uint32_t GridWithoutLayer(uint32_t gridId) {
    return gridId & ~kGridLayerMask;
}

constexpr uint32_t MakeGridId(uint32_t level, uint32_t layer, uint32_t cell) {
    return (level << kGridLevelShift) | ((layer << kGridLayerShift) & kGridLayerMask) |
           (cell & kGridCellMask);
}

// Step `depth` (0 = the first step from the root) of the id's cell path.
constexpr uint32_t GridCellStepAt(uint32_t gridId, uint32_t depth) {
    return (gridId >> (kGridCellStepBits * depth)) & 3u;
}
