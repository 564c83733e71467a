// Which lane of a link leads to which lane of the next link.
// Decoded field by field, little-endian, from the record bytes a view hands out; fixed size, no allocation.
#pragma once

#include <cstdint>

#include "grid/GridBytes.h"
#include "grid/GridRef.h"
#include "grid/GridSchema.h"

struct LaneConnectivityRecord {
    static constexpr uint32_t kTableId = GridTableId::kLaneConnectivity;
    static constexpr uint32_t kSize = 8;
    static constexpr uint32_t kSourceLaneAt = 0;
    static constexpr uint32_t kTargetLaneAt = 1;
    static constexpr uint32_t kTargetLinkAt = 2;
    static constexpr uint32_t kTargetGridAt = 4;

    uint8_t sourceLane;  // 0: lane number on this link
    uint8_t targetLane;  // 1: lane number on the target link
    uint16_t targetLink; // 2
    uint32_t targetGrid; // 4: grid id of the target link

    static LaneConnectivityRecord Read(const uint8_t* p) {
        LaneConnectivityRecord r;
        r.sourceLane = LoadU8(p + kSourceLaneAt);
        r.targetLane = LoadU8(p + kTargetLaneAt);
        r.targetLink = LoadU16(p + kTargetLinkAt);
        r.targetGrid = LoadU32(p + kTargetGridAt);
        return r;
    }

    void Write(uint8_t* p) const {
        StoreU8(p + kSourceLaneAt, sourceLane);
        StoreU8(p + kTargetLaneAt, targetLane);
        StoreU16(p + kTargetLinkAt, targetLink);
        StoreU32(p + kTargetGridAt, targetGrid);
    }
};
static_assert(sizeof(LaneConnectivityRecord) == LaneConnectivityRecord::kSize,
              "a record struct has the stored size");

using LaneConnectivityView = GridTableViewOf<LaneConnectivityRecord>;
