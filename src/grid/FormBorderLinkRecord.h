// Ready-made route graph: a connection of a link across the grid border.
// Decoded field by field, little-endian, from the record bytes a view hands out; fixed size, no allocation.
#pragma once

#include <cstdint>

#include "grid/GridBytes.h"
#include "grid/GridRef.h"
#include "grid/GridSchema.h"

struct FormBorderLinkRecord {
    static constexpr uint32_t kTableId = GridTableId::kFormBorderLink;
    static constexpr uint32_t kSize = 12;
    static constexpr uint32_t kLinkAt = 0;
    static constexpr uint32_t kNeighbourLinkAt = 2;
    static constexpr uint32_t kNeighbourGridAt = 4;
    static constexpr uint32_t kEdgeKindAt = 8;
    static constexpr uint32_t kSpareAt = 9;

    uint16_t link;          // 0: the link in this grid
    uint16_t neighbourLink; // 2: the link in the neighbouring grid
    uint32_t neighbourGrid; // 4: grid id of the neighbouring grid
    uint8_t edgeKind;       // 8: edge kind of the connection
    uint8_t spare[3];       // 9: not read

    static FormBorderLinkRecord Read(const uint8_t* p) {
        FormBorderLinkRecord r;
        r.link = LoadU16(p + kLinkAt);
        r.neighbourLink = LoadU16(p + kNeighbourLinkAt);
        r.neighbourGrid = LoadU32(p + kNeighbourGridAt);
        r.edgeKind = LoadU8(p + kEdgeKindAt);
        for (uint32_t i = 0; i < 3; ++i)
            r.spare[i] = LoadU8(p + kSpareAt + 1 * i);
        return r;
    }

    void Write(uint8_t* p) const {
        StoreU16(p + kLinkAt, link);
        StoreU16(p + kNeighbourLinkAt, neighbourLink);
        StoreU32(p + kNeighbourGridAt, neighbourGrid);
        StoreU8(p + kEdgeKindAt, edgeKind);
        for (uint32_t i = 0; i < 3; ++i)
            StoreU8(p + kSpareAt + 1 * i, spare[i]);
    }
};
static_assert(sizeof(FormBorderLinkRecord) == FormBorderLinkRecord::kSize,
              "a record struct has the stored size");

using FormBorderLinkView = GridTableViewOf<FormBorderLinkRecord>;
