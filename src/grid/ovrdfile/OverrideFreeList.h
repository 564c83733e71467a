// The released byte ranges of an override set's .ovr file, sorted by offset, so that a rewritten
// grid's block can reuse the room of blocks released before. Kept in memory only: a set closed and
// opened again starts with an empty list and appends until ranges are released anew.
//
// Not locked: the set that owns it changes it only under its own locks. A failed growth of the list
// leaves it as it was (the released range is then simply not reused).
#pragma once

#include <cstdint>

#include "dqorutil/CDynArray.h"

struct OverrideFreeRange {
    uint32_t offset;
    uint32_t size;
};

class OverrideFreeList {
public:
    static constexpr int32_t kNoRange = -1;

    // Best fit: the position of the range of at least size bytes with the smallest left-over, the
    // lowest offset on a tie; kNoRange when none is large enough.
    int32_t BestFit(uint32_t size) const;
    // Takes size bytes from the front of the range at the position; a range left empty goes.
    void TakeFront(int32_t position, uint32_t size);
    // Gives a range back: joined to a range that ends where it starts or, failing that, to one that
    // starts where it ends (only one neighbour is ever joined), else inserted in offset order.
    void Release(uint32_t offset, uint32_t size);
    void Clear() { m_ranges.SetCount(0); }

    uint32_t Count() const { return m_ranges.Count(); }
    OverrideFreeRange At(uint32_t position) const { return m_ranges[position]; }

private:
    CDynArray<OverrideFreeRange> m_ranges;
};
