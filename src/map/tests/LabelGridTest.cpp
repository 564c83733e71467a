/*
 * Checks claiming, line walking and resetting on a grid of occupied cells, through return values
 * and through a text picture of the cells. Nearly all checks lean on Picture, which reads the grid
 * back by cell index, or on MarkedCount, which counts the '#' in that picture. A case therefore
 * resets a grid, claims or walks something, and compares the result with cells worked out by hand.
 * Rectangles and lines are given in screen coordinates, while SetCell, TestCell and
 * TestAndMarkRect work relative to the grid.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "map/LabelGrid.h"

namespace {

// The grid's cells as rows of '.' and '#', read through TestCell.
std::vector<std::string> Picture(LabelGrid& grid) {
    std::vector<std::string> rows;
    for (int32_t y = 0; y < grid.Height(); ++y) {
        std::string row;
        // Cells are numbered row by row from 0, so in a grid 20 wide the cell at x 3, y 2 has
        // index 43.
        for (int32_t x = 0; x < grid.Width(); ++x) row += grid.TestCell(y * grid.Width() + x) ? '#' : '.';
        rows.push_back(row);
    }
    return rows;
}

int MarkedCount(LabelGrid& grid) {
    int n = 0;
    for (const std::string& row : Picture(grid))
        for (char c : row) n += c == '#';
    return n;
}

TEST(LabelGrid, MarkingSetsTheBorderAndMiddleRowsAndSampleColumnsOfTheOthers) {
    LabelGrid grid;
    ASSERT_TRUE(grid.Reset(Rect{0, 0, 64, 16}));
    ASSERT_EQ(grid.TryMarkRect(0, 0, 40, 9, false), 1);
    const std::vector<std::string> rows = Picture(grid);
    for (int32_t y = 0; y < 9; ++y) {
        for (int32_t x = 0; x < 64; ++x) {
            // The right and bottom edges are exclusive: a rectangle 40 by 9 fills columns 0 to 39
            // of rows 0, 4 and 8. The six rows between get just three cells each, so most of the
            // inside stays free.
            const bool full = y == 0 || y == 4 || y == 8;
            const bool expected = x < 40 && (full || x == 0 || x == 19 || x == 38);
            EXPECT_EQ(rows[y][x] == '#', expected) << "cell " << x << "," << y;
        }
    }
    EXPECT_EQ(rows[9], std::string(64, '.'));
    // Between the sampled columns of row 2 there is room, and the test samples only those columns.
    EXPECT_EQ(grid.TryMarkRect(5, 2, 8, 4, false), 1);
    // This one spans columns 17 to 20 and rows 2 and 3, where the first rectangle left a marked
    // cell in column 19.
    EXPECT_EQ(grid.TryMarkRect(17, 2, 21, 4, false), 0) << "covers column 19";
}

TEST(LabelGrid, RectanglesAtAndBeyondTheBounds) {
    struct Case {
        const char* what;
        Rect r;
        int result;
        int marked;
    };
    // A 20 x 10 grid: maxX 19, maxY 9; the clip stops at maxX and maxY themselves.
    const Case cases[] = {
        {"left edge at maxX", {19, 0, 25, 5}, 1, 0},
        {"left edge beyond maxX", {20, 0, 25, 5}, 0, 0},
        {"top edge beyond maxY", {0, 10, 5, 12}, 0, 0},
        {"right edge before minX", {-6, 0, -1, 5}, 0, 0},
        {"corners swapped", {10, 8, 2, 1}, 1, 0},
        {"far outside", {-100000, -100000, 100000, 100000}, 1, 19 * 3 + 3 * 6},
        {"hanging off the top left", {-5, -5, 3, 2}, 1, 3 + 3},
    };
    // A result of 1 does not imply that anything was marked: a rectangle that is empty after
    // clipping, or has swapped corners, also returns 1. The far-outside case clips to 19 columns
    // by 9 rows, giving three full rows of 19 and six rows with 3 sampled cells, 75 in all.
    for (const Case& c : cases) {
        LabelGrid grid;
        ASSERT_TRUE(grid.Reset(Rect{0, 0, 20, 10}));
        EXPECT_EQ(grid.TryMarkRect(c.r.left, c.r.top, c.r.right, c.r.bottom, false), c.result) << c.what;
        EXPECT_EQ(MarkedCount(grid), c.marked) << c.what;
    }
}

TEST(LabelGrid, AnOccupiedCellRefusesTheRectangleUnlessForced) {
    LabelGrid grid;
    ASSERT_TRUE(grid.Reset(Rect{0, 0, 32, 32}));
    ASSERT_EQ(grid.TryMarkRect(10, 10, 14, 14, false), 1);
    const int before = MarkedCount(grid);
    // Both rectangles cover cells 12 and 13 of row 13, which is the filled bottom row of the
    // first.
    EXPECT_EQ(grid.TryMarkRect(12, 12, 20, 20, false), 0);
    EXPECT_EQ(MarkedCount(grid), before) << "a refused claim marks nothing";
    EXPECT_EQ(grid.TryMarkRect(12, 12, 20, 20, true), 1);
    EXPECT_GT(MarkedCount(grid), before);
    // The grid-relative form keeps what it marked before meeting the occupied cell.
    LabelGrid other;
    ASSERT_TRUE(other.Reset(Rect{0, 0, 8, 4}));
    other.SetCell(5);
    // Cells 0 to 4 are marked before occupied cell 5 ends the walk, and cells 6 and 7 stay free. A
    // caller that needs all or nothing cannot rely on this form alone.
    EXPECT_EQ(other.TestAndMarkRect(0, 0, 8, 3, true, false), 0);
    EXPECT_EQ(Picture(other)[0], "######..");
}

TEST(LabelGrid, LinesAreClippedWalkedAndMarked) {
    LabelGrid grid;
    ASSERT_TRUE(grid.Reset(Rect{0, 0, 16, 16}));
    // An empty walk counts as success, whereas the segments below that lie wholly outside the grid
    // return 0.
    EXPECT_EQ(grid.TestLine(5, 5, 5, 5), 1);
    EXPECT_EQ(grid.MarkLine(5, 5, 5, 5), 1);
    EXPECT_EQ(MarkedCount(grid), 0) << "a zero-length segment visits nothing";
    EXPECT_EQ(grid.TestLine(20, 20, 40, 30), 0);
    EXPECT_EQ(grid.MarkLine(20, 20, 40, 30), 0);
    EXPECT_EQ(grid.MarkLine(-30, -30, -10, -2), 0);
    EXPECT_EQ(MarkedCount(grid), 0);

    // A shallow line: the start column is skipped, the end column visited, y follows the slope.
    ASSERT_EQ(grid.MarkLine(2, 3, 10, 7), 1);
    const std::vector<std::string> rows = Picture(grid);
    for (int32_t x = 3; x <= 10; ++x) {
        const int32_t y = 3 + (x - 2) / 2;
        EXPECT_EQ(rows[y][x], '#') << x;
    }
    EXPECT_EQ(rows[3][2], '.');
    EXPECT_EQ(MarkedCount(grid), 8);
    // Column 6 meets the shallow line at row 3 + (6 - 2) / 2 = 5.
    EXPECT_EQ(grid.TestLine(6, 0, 6, 15), 0) << "crosses the marked line";
    EXPECT_EQ(grid.TestLine(0, 12, 15, 12), 1);

    // A steep line walks rows.
    LabelGrid steep;
    ASSERT_TRUE(steep.Reset(Rect{0, 0, 8, 8}));
    ASSERT_EQ(steep.MarkLine(1, 1, 2, 6), 1);
    // Five rows separate the ends, so rows 2 to 6 get one cell each; the start cell is skipped
    // here too.
    EXPECT_EQ(MarkedCount(steep), 5);
    EXPECT_EQ(Picture(steep)[1][1], '.');
    EXPECT_EQ(Picture(steep)[6][2], '#');
}

TEST(LabelGrid, WalkingOffTheGridNeverWritesOutsideIt) {
    LabelGrid grid;
    ASSERT_TRUE(grid.Reset(Rect{0, 0, 8, 8}));
    // Of the 16 columns this line spans, the 8 inside the grid are marked, and the walk still
    // succeeds.
    EXPECT_EQ(grid.WalkLine(-4, 2, 12, 6, true, true), 1);
    EXPECT_EQ(MarkedCount(grid), 8);
    // The ends are 4,000,000,000 apart, more than a signed 32-bit difference can hold; the line is
    // refused and marks nothing.
    EXPECT_EQ(grid.WalkLine(-2000000000, 0, 2000000000, 5, true, true), 0);
    grid.SetCell(-1);
    grid.SetCell(64);
    EXPECT_EQ(MarkedCount(grid), 8);
    EXPECT_TRUE(grid.TestCell(64)) << "outside reads as occupied";
}

TEST(LabelGrid, ResetClearsAndReanchors) {
    LabelGrid grid;
    ASSERT_TRUE(grid.Reset(Rect{0, 0, 20, 10}));
    ASSERT_EQ(grid.TryMarkRect(0, 0, 4, 4, false), 1);
    ASSERT_TRUE(grid.Reset(Rect{0, 0, 20, 10}));
    EXPECT_EQ(MarkedCount(grid), 0);

    // Same size, another x origin: screen x 100 is now cell 0.
    ASSERT_TRUE(grid.Reset(Rect{100, 0, 120, 10}));
    EXPECT_EQ(grid.OriginX(), 100);
    EXPECT_EQ(grid.TryMarkRect(100, 0, 104, 4, false), 1);
    EXPECT_TRUE(grid.TestCell(0));
    EXPECT_EQ(grid.TryMarkRect(0, 0, 4, 4, false), 0) << "left of the new origin";
    EXPECT_EQ(grid.TestLine(98, 2, 110, 2), 0) << "runs through the marked square";
}

TEST(LabelGrid, WithoutItsBitArrayEverythingIsOccupied) {
    LabelGrid grid;
    // The product is 10,000,000,000 cells, beyond 32 bits. The failed Reset leaves the grid
    // without bits, and even a forced claim then returns 0.
    EXPECT_FALSE(grid.Reset(Rect{0, 0, 100000, 100000})) << "more cells than can be counted";
    EXPECT_FALSE(grid.HasBits());
    EXPECT_EQ(grid.TryMarkRect(0, 0, 10, 10, false), 0);
    EXPECT_EQ(grid.TryMarkRect(0, 0, 10, 10, true), 0);
    EXPECT_EQ(grid.TestLine(0, 0, 50, 50), 0);
    EXPECT_EQ(grid.MarkLine(0, 0, 50, 50), 0);
    EXPECT_TRUE(grid.TestCell(0));
    // A usable size afterwards brings the array back.
    EXPECT_TRUE(grid.Reset(Rect{0, 0, 10, 10}));
    EXPECT_EQ(grid.TryMarkRect(0, 0, 5, 5, false), 1);
}

} // namespace
