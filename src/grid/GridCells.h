// Quadtree cells of the grid store: the world rectangle, which quadrant of a cell holds a point, the
// cell of a point at a depth and the rectangle of a cell given its id and depth. The grid indexes find
// grids with this arithmetic and the map-set writer cuts the road network with it, so both agree on
// every border. Pure functions on values: no state, no locks, nothing fails.
//
// A cell holds the points on its west and north edges, not those on its east and south edges:
// minX <= x < maxX and minY < y <= maxY. Each step splits a cell at its integer midpoints, rounded
// toward zero, into quadrants 0 north-west, 1 south-west, 2 north-east, 3 south-east. The id of a cell
// at depth d is the level bits plus, for each step s = 1..d, the quadrant shifted left by 2(s - 1).
#pragma once

#include <cstdint>

#include "grid/GridId.h"

// Micro-degrees; min and max in order.
struct GridCellRect {
    int32_t minX;
    int32_t minY;
    int32_t maxX;
    int32_t maxY;

    bool operator==(const GridCellRect&) const = default;
};

constexpr int32_t kGridWorldMinX = -180000000; // micro-degrees of longitude
constexpr int32_t kGridWorldMinY = -90000000;  // micro-degrees of latitude
constexpr int32_t kGridWorldMaxX = 180000000;
constexpr int32_t kGridWorldMaxY = 90000000;
constexpr GridCellRect kGridWorldRect = {kGridWorldMinX, kGridWorldMinY, kGridWorldMaxX, kGridWorldMaxY};

// Deepest cell: 14 steps of 2 bits fill the 28 cell bits of a grid id.
constexpr uint32_t kGridCellMaxDepth = kGridMaxCellSteps;

// (a + b) / 2 with the division rounded toward zero, without overflow.
constexpr int32_t GridCellMidpoint(int32_t a, int32_t b) {
    return int32_t((int64_t(a) + int64_t(b)) / 2);
}

// Whether the cell holds the point (west and north edges in, east and south edges out).
constexpr bool GridCellHolds(const GridCellRect& cell, int32_t x, int32_t y) {
    return cell.minX <= x && x < cell.maxX && cell.minY < y && y <= cell.maxY;
}

// The quadrant (GridCellStep) of a point the cell holds; for other points the quadrant of the side it
// lies on.
uint32_t GridCellQuadrantOf(const GridCellRect& cell, int32_t x, int32_t y);

// The rectangle of one quadrant (0..3) of a cell.
GridCellRect GridCellQuadrant(const GridCellRect& cell, uint32_t quadrant);

// The id, with the given level (and layer) bits, of the cell at a depth (0..14; more counts as 14)
// that holds the point; kNoGridId when the world does not hold it.
uint32_t GridCellAtPoint(int32_t x, int32_t y, uint32_t depth, uint32_t levelBits = 0,
                         const GridCellRect& world = kGridWorldRect);

// The rectangle of the cell of an id at a depth (0..14; more counts as 14); level and layer bits and
// cell bits beyond the depth play no part.
GridCellRect GridCellRectOf(uint32_t gridId, uint32_t depth, const GridCellRect& world = kGridWorldRect);

// The child in a quadrant of the cell of an id at a depth (below 14), and the parent of a cell at a
// depth (above 0); level and layer bits are kept.
constexpr uint32_t GridCellChild(uint32_t gridId, uint32_t depth, uint32_t quadrant) {
    return gridId | ((quadrant & 3u) << (kGridCellStepBits * depth));
}
constexpr uint32_t GridCellParent(uint32_t gridId, uint32_t depth) {
    return depth == 0 ? gridId : gridId & ~(3u << (kGridCellStepBits * (depth - 1)));
}

// The cell bits of an id at a depth with the deeper steps cleared.
constexpr uint32_t GridCellPathBits(uint32_t gridId, uint32_t depth) {
    return depth >= kGridCellMaxDepth ? GridCell(gridId)
                                      : GridCell(gridId) & ((1u << (kGridCellStepBits * depth)) - 1u);
}
