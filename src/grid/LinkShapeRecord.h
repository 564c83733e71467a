// Where the intermediate shape points of a link lie; keyed by link.
// Decoded field by field, little-endian, from the record bytes a view hands out; fixed size, no allocation.
#pragma once

#include <cstdint>

#include "grid/GridBytes.h"
#include "grid/GridRef.h"
#include "grid/GridSchema.h"

struct LinkShapeRecord {
    static constexpr uint32_t kTableId = GridTableId::kLinkShape;
    static constexpr uint32_t kSize = 8;
    static constexpr uint32_t kLinkAt = 0;
    static constexpr uint32_t kPointCountAt = 2;
    static constexpr uint32_t kFirstPointAt = 4;

    uint16_t link;       // 0: the link (key)
    uint16_t pointCount; // 2: number of intermediate shape points
    int32_t firstPoint;  // 4: Shape Points row of the first of them

    static LinkShapeRecord Read(const uint8_t* p) {
        LinkShapeRecord r;
        r.link = LoadU16(p + kLinkAt);
        r.pointCount = LoadU16(p + kPointCountAt);
        r.firstPoint = LoadI32(p + kFirstPointAt);
        return r;
    }

    void Write(uint8_t* p) const {
        StoreU16(p + kLinkAt, link);
        StoreU16(p + kPointCountAt, pointCount);
        StoreI32(p + kFirstPointAt, firstPoint);
    }
};
static_assert(sizeof(LinkShapeRecord) == LinkShapeRecord::kSize, "a record struct has the stored size");

using LinkShapeView = GridTableViewOf<LinkShapeRecord>;
