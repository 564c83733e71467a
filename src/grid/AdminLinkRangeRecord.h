// A run of links of one administrative area; rows ascending by area id.
// Decoded field by field, little-endian, from the record bytes a view hands out; fixed size, no allocation.
#pragma once

#include <cstdint>

#include "grid/GridBytes.h"
#include "grid/GridRef.h"
#include "grid/GridSchema.h"

struct AdminLinkRangeRecord {
    static constexpr uint32_t kTableId = GridTableId::kAdminLinkRange;
    static constexpr uint32_t kSize = 8;
    static constexpr uint32_t kFirstLinkAt = 0;
    static constexpr uint32_t kLinkCountAt = 2;
    static constexpr uint32_t kAreaIdAt = 4;

    uint16_t firstLink; // 0
    uint16_t linkCount; // 2
    uint32_t areaId;    // 4

    static AdminLinkRangeRecord Read(const uint8_t* p) {
        AdminLinkRangeRecord r;
        r.firstLink = LoadU16(p + kFirstLinkAt);
        r.linkCount = LoadU16(p + kLinkCountAt);
        r.areaId = LoadU32(p + kAreaIdAt);
        return r;
    }

    void Write(uint8_t* p) const {
        StoreU16(p + kFirstLinkAt, firstLink);
        StoreU16(p + kLinkCountAt, linkCount);
        StoreU32(p + kAreaIdAt, areaId);
    }
};
static_assert(sizeof(AdminLinkRangeRecord) == AdminLinkRangeRecord::kSize,
              "a record struct has the stored size");

using AdminLinkRangeView = GridTableViewOf<AdminLinkRangeRecord>;
