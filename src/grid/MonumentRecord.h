// A monument: a point on a link that monument-level routing connects.
// Decoded field by field, little-endian, from the record bytes a view hands out; fixed size, no allocation.
#pragma once

#include <cstdint>

#include "grid/GridBytes.h"
#include "grid/GridRef.h"
#include "grid/GridSchema.h"

struct MonumentRecord {
    static constexpr uint32_t kTableId = GridTableId::kMonument;
    static constexpr uint32_t kSize = 16;
    static constexpr uint32_t kIdAt = 0;
    static constexpr uint32_t kGridAt = 4;
    static constexpr uint32_t kLinkAt = 8;
    static constexpr uint32_t kPositionAt = 10;
    static constexpr uint32_t kBorderFlagAt = 12;
    static constexpr uint32_t kSpareAt = 13;

    int32_t id;         // 0: monument id
    uint32_t grid;      // 4: grid id of the link it lies on
    uint16_t link;      // 8: the link
    uint16_t position;  // 10: position on the link in ten-thousandths
    uint8_t borderFlag; // 12
    uint8_t spare[3];   // 13: not read

    static MonumentRecord Read(const uint8_t* p) {
        MonumentRecord r;
        r.id = LoadI32(p + kIdAt);
        r.grid = LoadU32(p + kGridAt);
        r.link = LoadU16(p + kLinkAt);
        r.position = LoadU16(p + kPositionAt);
        r.borderFlag = LoadU8(p + kBorderFlagAt);
        for (uint32_t i = 0; i < 3; ++i)
            r.spare[i] = LoadU8(p + kSpareAt + 1 * i);
        return r;
    }

    void Write(uint8_t* p) const {
        StoreI32(p + kIdAt, id);
        StoreU32(p + kGridAt, grid);
        StoreU16(p + kLinkAt, link);
        StoreU16(p + kPositionAt, position);
        StoreU8(p + kBorderFlagAt, borderFlag);
        for (uint32_t i = 0; i < 3; ++i)
            StoreU8(p + kSpareAt + 1 * i, spare[i]);
    }
};
static_assert(sizeof(MonumentRecord) == MonumentRecord::kSize, "a record struct has the stored size");

using MonumentView = GridTableViewOf<MonumentRecord>;
