// One road link a monument-to-monument connection runs over.
// Decoded field by field, little-endian, from the record bytes a view hands out; fixed size, no allocation.
#pragma once

#include <cstdint>

#include "grid/GridBytes.h"
#include "grid/GridRef.h"
#include "grid/GridSchema.h"

struct M2MCoreLinkRecord {
    static constexpr uint32_t kTableId = GridTableId::kM2MCoreLink;
    static constexpr uint32_t kSize = 8;
    static constexpr uint32_t kGridAt = 0;
    static constexpr uint32_t kLinkAt = 4;
    static constexpr uint32_t kDirectionAt = 6;
    static constexpr uint32_t kSpareAt = 7;

    uint32_t grid;     // 0: grid id of the road link
    uint16_t link;     // 4: the road link
    uint8_t direction; // 6: direction of travel on it
    uint8_t spare;     // 7: not read

    static M2MCoreLinkRecord Read(const uint8_t* p) {
        M2MCoreLinkRecord r;
        r.grid = LoadU32(p + kGridAt);
        r.link = LoadU16(p + kLinkAt);
        r.direction = LoadU8(p + kDirectionAt);
        r.spare = LoadU8(p + kSpareAt);
        return r;
    }

    void Write(uint8_t* p) const {
        StoreU32(p + kGridAt, grid);
        StoreU16(p + kLinkAt, link);
        StoreU8(p + kDirectionAt, direction);
        StoreU8(p + kSpareAt, spare);
    }
};
static_assert(sizeof(M2MCoreLinkRecord) == M2MCoreLinkRecord::kSize, "a record struct has the stored size");

using M2MCoreLinkView = GridTableViewOf<M2MCoreLinkRecord>;
