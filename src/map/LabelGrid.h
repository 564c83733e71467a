// The label occupancy of a view: one bit per screen pixel, row-major in 32-bit words, of the pixels
// labels, icons and signs have taken in the frame being drawn. The view resets it before the frame's
// first pass, so the drawer that draws first keeps its place. Rectangles are sampled sparsely (the
// first, middle and last rows in full, a few columns of the others) and marked the same way, which is
// enough to keep labels apart at a fraction of the cost. Used on the drawing thread only.
//
// Without its bit array (no memory, or a screen too large to count) every rectangle and line answers
// occupied and nothing is marked, so drawers place fewer labels rather than writing where no array is.
#pragma once

#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "dqorutil/Rect.h"

class LabelGrid {
public:
    static constexpr int32_t kBitsPerWord = 32;

    LabelGrid() = default;
    ~LabelGrid();
    LabelGrid(const LabelGrid&) = delete;
    LabelGrid& operator=(const LabelGrid&) = delete;

    // Covers the screen rectangle (reallocating only when its size or origin changed) and clears it;
    // false when the bit array could not be had, which leaves the grid answering occupied.
    bool Reset(const Rect& screen);

    // Screen coordinates. Without force: 1 and marked when every sampled cell is free; with force
    // marked untested. 0 when wholly outside or occupied.
    int TryMarkRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool force);
    // Grid-relative [x0, x1) x [y0, y1), clipped to the bounds; 0 outside or at an occupied cell (the
    // cells marked before it stay marked), else 1.
    int TestAndMarkRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool mark, bool skipTest);
    // Screen coordinates, clipped to the bounds: 0 when nothing remains; TestLine 1 when every cell
    // the walk visits is free, MarkLine marks them and answers 1.
    int TestLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    int MarkLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    // Grid-relative, in 26.6 steps along the longer axis; the start cell is not visited, the end is.
    // Cells off the grid are skipped.
    int WalkLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool mark, bool skipTest);
    // One cell by index (y * width + x); indexes outside the grid read as occupied and are not set.
    bool TestCell(int32_t index);
    void SetCell(int32_t index);

    int32_t Width() const { return m_width; }
    int32_t Height() const { return m_height; }
    int32_t OriginX() const { return m_originX; }
    int32_t OriginY() const { return m_originY; }
    bool HasBits() const { return m_bits != nullptr; }

private:
    // Points the cache at the cell's word and bit; false outside the grid or without the array.
    bool Address(int32_t index);
    int Clipped(int32_t* x0, int32_t* y0, int32_t* x1, int32_t* y1) const;
    void Free();

    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_originX = 0;
    int32_t m_originY = 0;
    uint32_t* m_bits = nullptr;
    int32_t m_cellCount = 0;
    int32_t m_wordCount = 0;
    int32_t m_lastCell = -1;
    int32_t m_lastBit = 0;
    int32_t m_lastWord = 0;
    Rect m_bounds = {0, 0, -1, -1};
    bool m_sized = false;
};

// The items the drawers drew in the frame, by key, for hit tests and labels; emptied at the start of
// every full draw.
class DrawnItemTable {
public:
    static constexpr const char* kTag = "HCH";
    static constexpr uint32_t kInitialCapacity = 8;

    void Clear() { m_keys.SetCount(0); }
    void Add(uint32_t key) { m_keys.Append(key); }
    uint32_t Count() const { return m_keys.Count(); }

private:
    CDynArray<uint32_t> m_keys{kInitialCapacity};
};
