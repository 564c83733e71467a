/*
 * Records which screen pixels the frame's labels have taken, as one bit per cell, and answers
 * whether a rectangle or line is still free. Reset sizes and clears the array and has to run
 * before any test or mark. Screen coordinates are made relative to the origin in TryMarkRect and
 * Clipped, and everything then goes through TestCell and SetCell, which share the cached position
 * kept by Address. Because even a test moves that cache, one grid cannot be used by two threads at
 * once.
 */
#include "map/LabelGrid.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "dqorutil/CHeap.h"
#include "grfxengine/ClipGeometry.h"

LabelGrid::~LabelGrid() {
    Free();
}

void LabelGrid::Free() {
    // Dropping the cached cell along with the array keeps a later step from going on with a
    // position in the old one.
    if (m_bits) ProgramFree(m_bits);
    m_bits = nullptr;
    m_lastCell = -1;
}

bool LabelGrid::Reset(const Rect& screen) {
    // Taken in 64 bits, as the difference of two 32-bit edges may not fit in 32.
    const int64_t w = int64_t(screen.right) - screen.left, h = int64_t(screen.bottom) - screen.top;
    if (!m_sized || w != m_width || h != m_height || screen.left != m_originX || screen.top != m_originY) {
        Free();
        m_sized = true;
        m_originX = screen.left;
        m_originY = screen.top;
        const int64_t cells = w > 0 && h > 0 ? w * h : 0;
        // A size whose cell count does not fit is kept (so the next frame does not retry) but gets no array.
        m_width = int32_t(std::clamp<int64_t>(w, INT32_MIN, INT32_MAX));
        m_height = int32_t(std::clamp<int64_t>(h, INT32_MIN, INT32_MAX));
        m_bounds = {0, 0, m_width - 1, m_height - 1};
        m_cellCount = cells <= INT32_MAX ? int32_t(cells) : 0;
        // Rounds up to whole words: 33 cells need (33 + 31) / 32 = 2.
        m_wordCount = int32_t((int64_t(m_cellCount) + kBitsPerWord - 1) / kBitsPerWord);
        if (cells > INT32_MAX) return false;
        if (m_wordCount > 0) {
            m_bits = static_cast<uint32_t*>(AllocBlock(size_t(m_wordCount) * sizeof(uint32_t), "LGRD", true, false));
            // The sizes are already stored, so later frames with the same rectangle do not try to
            // allocate again and get false from the last line.
            if (m_bits == nullptr) return false;
        }
    }
    m_lastCell = -1;
    if (m_bits) std::memset(m_bits, 0, size_t(m_wordCount) * sizeof(uint32_t));
    return m_bits != nullptr || m_cellCount == 0;
}

bool LabelGrid::Address(int32_t index) {
    if (m_bits == nullptr || index < 0 || index >= m_cellCount) return false;
    // Walks and rows address consecutive cells; stepping the cached bit saves the division.
    if (m_lastCell >= 0 && index == m_lastCell + 1 && m_lastBit < kBitsPerWord - 1) {
        ++m_lastBit;
    } else {
        m_lastWord = index / kBitsPerWord;
        m_lastBit = index % kBitsPerWord;
    }
    m_lastCell = index;
    return true;
}

bool LabelGrid::TestCell(int32_t index) {
    if (!Address(index)) return true;
    return (m_bits[m_lastWord] >> m_lastBit) & 1u;
}

void LabelGrid::SetCell(int32_t index) {
    if (Address(index)) m_bits[m_lastWord] |= 1u << m_lastBit;
}

int LabelGrid::TestAndMarkRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool mark, bool skipTest) {
    if (m_bits == nullptr) return 0;
    if (x0 > m_bounds.right || x1 < m_bounds.left || y0 > m_bounds.bottom || y1 < m_bounds.top) return 0;
    x0 = std::max(x0, m_bounds.left);
    y0 = std::max(y0, m_bounds.top);
    x1 = std::min(x1, m_bounds.right);
    y1 = std::min(y1, m_bounds.bottom);
    const int32_t middle = y0 + std::abs(y1 - y0) / 2;
    // For columns 10 to 50 the step is 40 / 2 - 1 = 19, so the sparse rows sample 10, 29 and 48.
    // The minimum of 2 keeps narrow rectangles from a step of zero or less, which would never end
    // the row.
    const int32_t sparse = std::max(std::abs(x1 - x0) / 2 - 1, 2);
    for (int32_t y = y0; y < y1; ++y) {
        const int32_t step = (y == y0 || y == y1 - 1 || y == middle) ? 1 : sparse;
        const int32_t row = y * m_width;
        for (int32_t x = x0; x < x1; x += step) {
            if (!skipTest && TestCell(row + x)) return 0;
            if (mark) SetCell(row + x);
        }
    }
    return 1;
}

int LabelGrid::TryMarkRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool force) {
    const int32_t ox = m_originX, oy = m_originY;
    // Subtracts in 64 bits and clamps, so a coordinate far off the screen stays far off and does
    // not wrap into the grid.
    auto rel = [](int32_t v, int32_t o) { return int32_t(std::clamp<int64_t>(int64_t(v) - o, INT32_MIN, INT32_MAX)); };
    x0 = rel(x0, ox);
    x1 = rel(x1, ox);
    y0 = rel(y0, oy);
    y1 = rel(y1, oy);
    // Testing everything before marking anything leaves no partial marks behind when a label is
    // refused. Force skips only the test; a rectangle wholly outside still answers 0.
    if (!force && !TestAndMarkRect(x0, y0, x1, y1, false, false)) return 0;
    return TestAndMarkRect(x0, y0, x1, y1, true, true);
}

int LabelGrid::Clipped(int32_t* x0, int32_t* y0, int32_t* x1, int32_t* y1) const {
    if (m_bits == nullptr) return 0;
    *x0 -= m_originX;
    *x1 -= m_originX;
    *y0 -= m_originY;
    *y1 -= m_originY;
    // Bounds are inclusive, so the ends that come back are cells of the grid.
    return ClipSegmentToRect(x0, y0, x1, y1, m_bounds) ? 1 : 0;
}

int LabelGrid::TestLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    if (!Clipped(&x0, &y0, &x1, &y1)) return 0;
    return WalkLine(x0, y0, x1, y1, false, false);
}

int LabelGrid::MarkLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    if (!Clipped(&x0, &y0, &x1, &y1)) return 0;
    // The walk's own result is not needed: with the test skipped it has no occupied cell to stop
    // at.
    WalkLine(x0, y0, x1, y1, true, true);
    return 1;
}

int LabelGrid::WalkLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool mark, bool skipTest) {
    if (m_bits == nullptr) return 0;
    // Callers hand in clipped segments; ends far off any screen would only spin the walk (and could
    // overflow the fixed-point product), so they are refused.
    constexpr int32_t kFar = 1 << 20;
    for (int32_t v : {x0, y0, x1, y1})
        if (v < -kFar || v > kFar) return 0;
    const int64_t dx = int64_t(x1) - x0, dy = int64_t(y1) - y0;
    // Returns false only for an occupied cell, which ends the walk; a cell off the grid counts as
    // passed.
    auto visit = [&](int64_t x, int64_t y) {
        if (x < 0 || x >= m_width || y < 0 || y >= m_height) return true;
        const int32_t index = int32_t(y * m_width + x);
        if (!skipTest && TestCell(index)) return false;
        if (mark) SetCell(index);
        return true;
    };
    // The other coordinate is interpolated from the end point in 26.6 fixed point.
    if (std::abs(dy) < std::abs(dx)) {
        const int64_t s = dx > 0 ? 1 : -1;
        for (int64_t x = int64_t(x0) + s;; x += s) {
            // Measured back from the end point, so the last cell is exact. From (0, 0) to (4, 2),
            // x = 1 gives -96 + 128 = 32, which is row 0; x = 2 gives 64, row 1; x = 4 gives 128,
            // row 2.
            const int64_t y = ((x - x1) * 64 * dy * 64 / (dx * 64) + int64_t(y1) * 64) >> 6;
            if (!visit(x, y)) return 0;
            if (x == x1) break;
        }
    } else if (dy != 0) {
        // Exact diagonals are walked here too. When both ends are the same cell neither branch
        // runs, so nothing is visited and the answer is 1.
        const int64_t s = dy > 0 ? 1 : -1;
        for (int64_t y = int64_t(y0) + s;; y += s) {
            const int64_t x = ((y - y1) * 64 * dx * 64 / (dy * 64) + int64_t(x1) * 64) >> 6;
            if (!visit(x, y)) return 0;
            if (y == y1) break;
        }
    }
    return 1;
}
