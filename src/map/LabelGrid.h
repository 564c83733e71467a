// The label occupancy of a view: one bit per screen pixel, in 32-bit words, of the pixels labels have
// taken in the frame being drawn. The view resizes it when the screen size changes and clears it at
// the start of every full draw; the label drawers mark and test rectangles in it so that labels do
// not overlap. Used on the drawing thread only.
#pragma once

#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "dqorutil/Rect.h"

class LabelGrid {
public:
    static constexpr uint32_t kGrowBy = 64;

    // Sized to the rectangle (reallocated only when the size changed) and cleared; false without
    // memory, which leaves it empty.
    bool Reset(const Rect& screen);
    int32_t Width() const { return m_width; }
    int32_t Height() const { return m_height; }
    // Whether any pixel of the rectangle (clipped to the grid) is taken.
    bool IsTaken(const Rect& r) const;
    void Take(const Rect& r);

private:
    bool Clip(const Rect& r, Rect* out) const;

    int32_t m_width = 0;
    int32_t m_height = 0;
    uint32_t m_wordsPerRow = 0;
    CDynArray<uint32_t> m_bits{kGrowBy};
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
