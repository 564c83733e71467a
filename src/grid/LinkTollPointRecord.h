// A toll point of a link; keyed by link. Only the key is interpreted by the grid store.
// Decoded field by field, little-endian, from the record bytes a view hands out; fixed size, no allocation.
#pragma once

#include <cstdint>

#include "grid/GridBytes.h"
#include "grid/GridRef.h"
#include "grid/GridSchema.h"

struct LinkTollPointRecord {
    static constexpr uint32_t kTableId = GridTableId::kLinkTollPoint;
    static constexpr uint32_t kSize = 8;
    static constexpr uint32_t kLinkAt = 0;
    static constexpr uint32_t kDataAt = 2;

    uint16_t link;   // 0: the link (key)
    uint8_t data[6]; // 2: not interpreted here

    static LinkTollPointRecord Read(const uint8_t* p) {
        LinkTollPointRecord r;
        r.link = LoadU16(p + kLinkAt);
        for (uint32_t i = 0; i < 6; ++i)
            r.data[i] = LoadU8(p + kDataAt + 1 * i);
        return r;
    }

    void Write(uint8_t* p) const {
        StoreU16(p + kLinkAt, link);
        for (uint32_t i = 0; i < 6; ++i)
            StoreU8(p + kDataAt + 1 * i, data[i]);
    }
};
static_assert(sizeof(LinkTollPointRecord) == LinkTollPointRecord::kSize,
              "a record struct has the stored size");

using LinkTollPointView = GridTableViewOf<LinkTollPointRecord>;
