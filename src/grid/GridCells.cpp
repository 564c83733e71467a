/*
 * Converts between points, cell ids and rectangles by descending from the world rectangle one
 * quadrant at a time. Both directions narrow the cell with GridCellQuadrant, so an id made from a
 * point leads back to a rectangle holding it.
 */
#include "grid/GridCells.h"

namespace {

uint32_t ClampDepth(uint32_t depth) {
    return depth > kGridCellMaxDepth ? kGridCellMaxDepth : depth;
}

} // namespace

uint32_t GridCellQuadrantOf(const GridCellRect& cell, int32_t x, int32_t y) {
    // A point on a midpoint goes east and south, as the edge rule demands: in the world cell, (0,
    // 0) gives 2 + 1 = 3.
    const bool east = x >= GridCellMidpoint(cell.minX, cell.maxX);
    const bool south = y <= GridCellMidpoint(cell.minY, cell.maxY);
    return (east ? kStepNorthEast : kStepNorthWest) + (south ? 1u : 0u);
}

GridCellRect GridCellQuadrant(const GridCellRect& cell, uint32_t quadrant) {
    const int32_t mx = GridCellMidpoint(cell.minX, cell.maxX);
    const int32_t my = GridCellMidpoint(cell.minY, cell.maxY);
    GridCellRect q = cell;
    if (quadrant & 2u)
        q.minX = mx; // east
    else
        q.maxX = mx;
    if (quadrant & 1u)
        q.maxY = my; // south
    else
        q.minY = my;
    return q;
}

uint32_t GridCellAtPoint(int32_t x, int32_t y, uint32_t depth, uint32_t levelBits,
                         const GridCellRect& world) {
    if (!GridCellHolds(world, x, y)) return kNoGridId;
    depth = ClampDepth(depth);
    // Cell bits are cleared because GridCellChild only ORs steps in: quadrants 3 then 2 give 3 +
    // (2 << 2) = 11.
    uint32_t id = levelBits & ~kGridCellMask;
    GridCellRect cell = world;
    for (uint32_t d = 0; d < depth; ++d) {
        const uint32_t q = GridCellQuadrantOf(cell, x, y);
        id = GridCellChild(id, d, q);
        cell = GridCellQuadrant(cell, q);
    }
    return id;
}

GridCellRect GridCellRectOf(uint32_t gridId, uint32_t depth, const GridCellRect& world) {
    depth = ClampDepth(depth);
    GridCellRect cell = world;
    for (uint32_t d = 0; d < depth; ++d)
        cell = GridCellQuadrant(cell, GridCellStepAt(gridId, d));
    return cell;
}
