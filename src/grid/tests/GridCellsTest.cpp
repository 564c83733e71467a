#include "grid/GridCells.h"

#include <gtest/gtest.h>

#include <random>

namespace {

struct PointCase {
    int32_t x;
    int32_t y;
    uint32_t depth;
    uint32_t levelBits;
    uint32_t expected;
};

} // namespace

// x = 0 lies in the eastern half and y = 0 in the southern half; the east and south world edges are out.
TEST(GridCells, CellOfAPoint) {
    const PointCase cases[] = {
        {-1, 1, 1, 0, kStepNorthWest},
        {-1, -1, 1, 0, kStepSouthWest},
        {0, 1, 1, 0, kStepNorthEast},
        {0, 0, 1, 0x40000000, 0x40000000 | kStepSouthEast},
        {-180000000, 90000000, 1, 0, kStepNorthWest},
        {180000000, 0, 1, 0, kNoGridId},
        {0, -90000000, 1, 0, kNoGridId},
        {12345, 678, 0, 0x80000000, 0x80000000},
        // North-east, then its south-west quadrant: 2 + (1 << 2).
        {45000000, 22000000, 2, 0, 6},
        // Ids carry the layer bits they are given.
        {45000000, 22000000, 2, 0x60000000, 0x60000006},
    };
    for (const PointCase& c : cases)
        EXPECT_EQ(GridCellAtPoint(c.x, c.y, c.depth, c.levelBits), c.expected)
            << c.x << "," << c.y << " depth " << c.depth;
}

TEST(GridCells, RectangleOfACell) {
    EXPECT_EQ(GridCellRectOf(0x40000000, 0), kGridWorldRect);
    EXPECT_EQ(GridCellRectOf(6, 2), (GridCellRect{0, 0, 90000000, 45000000}));
    // Steps beyond the depth are not read.
    EXPECT_EQ(GridCellRectOf(0xFFFFFFF6, 2), (GridCellRect{0, 0, 90000000, 45000000}));
    EXPECT_EQ(GridCellRectOf(1, 1), (GridCellRect{-180000000, -90000000, 0, 0}));
}

// Midpoints round toward zero: (-7 + 4) / 2 is -1, so x = -1 is already east.
TEST(GridCells, MidpointsRoundTowardZero) {
    const GridCellRect world = {-7, -7, 4, 4};
    EXPECT_EQ(GridCellMidpoint(-7, 4), -1);
    EXPECT_EQ(GridCellAtPoint(-1, 3, 1, 0, world), uint32_t(kStepNorthEast));
    EXPECT_EQ(GridCellAtPoint(-2, -1, 1, 0, world), uint32_t(kStepSouthWest));
    EXPECT_EQ(GridCellQuadrant(world, kStepSouthEast), (GridCellRect{-1, -7, 4, -1}));
}

// Every point lies in the rectangle of its own cell, at every depth, and parents and children agree.
TEST(GridCells, PointsLieInTheirCells) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int32_t> lon(kGridWorldMinX, kGridWorldMaxX - 1);
    std::uniform_int_distribution<int32_t> lat(kGridWorldMinY + 1, kGridWorldMaxY);
    for (int i = 0; i < 2000; ++i) {
        const int32_t x = lon(random);
        const int32_t y = lat(random);
        const uint32_t depth = uint32_t(i % 15);
        const uint32_t id = GridCellAtPoint(x, y, depth);
        ASSERT_NE(id, kNoGridId);
        const GridCellRect cell = GridCellRectOf(id, depth);
        ASSERT_TRUE(GridCellHolds(cell, x, y)) << x << "," << y << " depth " << depth;
        if (depth == 0) continue;
        const uint32_t parent = GridCellParent(id, depth);
        EXPECT_EQ(parent, GridCellAtPoint(x, y, depth - 1));
        EXPECT_EQ(GridCellChild(parent, depth - 1, GridCellStepAt(id, depth - 1)), id);
        EXPECT_EQ(GridCellPathBits(id, depth - 1), parent);
    }
}
