// Which signpost leads from a link to the next; rows sorted by source link.
// Decoded field by field, little-endian, from the record bytes a view hands out; fixed size, no allocation.
#pragma once

#include <cstdint>

#include "grid/GridBytes.h"
#include "grid/GridRef.h"
#include "grid/GridSchema.h"

struct SignPostConnectivityRecord {
    static constexpr uint32_t kTableId = GridTableId::kSignPostConnectivity;
    static constexpr uint32_t kSize = 8;
    static constexpr uint32_t kSourceLinkAt = 0;
    static constexpr uint32_t kTargetLinkAt = 2;
    static constexpr uint32_t kTargetGridAt = 4;

    int16_t sourceLink;  // 0: the link in this grid
    uint16_t targetLink; // 2
    uint32_t targetGrid; // 4: grid id of the target link

    static SignPostConnectivityRecord Read(const uint8_t* p) {
        SignPostConnectivityRecord r;
        r.sourceLink = LoadI16(p + kSourceLinkAt);
        r.targetLink = LoadU16(p + kTargetLinkAt);
        r.targetGrid = LoadU32(p + kTargetGridAt);
        return r;
    }

    void Write(uint8_t* p) const {
        StoreI16(p + kSourceLinkAt, sourceLink);
        StoreU16(p + kTargetLinkAt, targetLink);
        StoreU32(p + kTargetGridAt, targetGrid);
    }
};
static_assert(sizeof(SignPostConnectivityRecord) == SignPostConnectivityRecord::kSize,
              "a record struct has the stored size");

using SignPostConnectivityView = GridTableViewOf<SignPostConnectivityRecord>;
