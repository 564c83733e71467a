/*
 * Keeps the released ranges in one array ordered by offset. A caller gets a position from BestFit,
 * hands it to TakeFront, and gives room back through Release. Positions are array indexes, so any
 * removal or insertion in between makes an earlier one stale.
 */
#include "grid/ovrdfile/OverrideFreeList.h"

#include <cstring>

int32_t OverrideFreeList::BestFit(uint32_t size) const {
    int32_t best = kNoRange;
    uint32_t bestLeftOver = 0;
    for (uint32_t i = 0; i < m_ranges.Count(); ++i) {
        const OverrideFreeRange& r = m_ranges[i];
        if (r.size < size) continue;
        const uint32_t leftOver = r.size - size;
        // The strict comparison lets the first, lowest range win a tie, as the scan runs upwards.
        if (best == kNoRange || leftOver < bestLeftOver) {
            best = int32_t(i);
            bestLeftOver = leftOver;
        }
    }
    return best;
}

void OverrideFreeList::TakeFront(int32_t position, uint32_t size) {
    if (position < 0 || uint32_t(position) >= m_ranges.Count()) return;
    OverrideFreeRange& r = m_ranges[uint32_t(position)];
    // Taking 30 bytes from {100, 50} leaves {130, 20}, still in order; an exact fit removes the
    // entry below.
    if (r.size > size) {
        r.offset += size;
        r.size -= size;
        return;
    }
    OverrideFreeRange* data = m_ranges.Data();
    const uint32_t after = m_ranges.Count() - uint32_t(position) - 1;
    std::memmove(data + position, data + position + 1, after * sizeof(OverrideFreeRange));
    m_ranges.SetCount(m_ranges.Count() - 1);
}

void OverrideFreeList::Release(uint32_t offset, uint32_t size) {
    if (size == 0) return;
    // Computed in 64 bits: a range ending at 4 GiB would otherwise wrap to 0 and seem to touch one
    // at offset 0.
    const uint64_t end = uint64_t(offset) + size;
    for (uint32_t i = 0; i < m_ranges.Count(); ++i) {
        OverrideFreeRange& r = m_ranges[i];
        if (uint64_t(r.offset) + r.size == offset) {
            r.size += size;
            return;
        }
        if (r.offset == end) {
            r.offset = offset;
            r.size += size;
            return;
        }
        if (r.offset > offset) {
            const OverrideFreeRange range{offset, size};
            m_ranges.Insert(&range, i, 1);
            return;
        }
    }
    m_ranges.Append(OverrideFreeRange{offset, size});
}
