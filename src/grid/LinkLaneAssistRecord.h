// Lane data of a link; keyed by link.
// Decoded field by field, little-endian, from the record bytes a view hands out; fixed size, no allocation.
#pragma once

#include <cstdint>

#include "grid/GridBytes.h"
#include "grid/GridRef.h"
#include "grid/GridSchema.h"

struct LinkLaneAssistRecord {
    static constexpr uint32_t kTableId = GridTableId::kLinkLaneAssist;
    static constexpr uint32_t kSize = 6;
    static constexpr uint32_t kLinkAt = 0;
    static constexpr uint32_t kLaneCountsAt = 2;
    static constexpr uint32_t kLaneFlagsAt = 3;
    static constexpr uint32_t kFirstConnectivityAt = 4;

    uint16_t link;      // 0: the link (key)
    uint8_t laneCounts; // 2: bits 4-7 lanes across the road, bits 0-3 lanes in the forward direction
    // 3: bit 7 the link has Lane Marker records; bits 0-6 number of Lane Connectivity records
    uint8_t laneFlags;
    uint16_t firstConnectivity; // 4: Lane Connectivity row of the first of them; 0xFFFF none

    static constexpr uint16_t kNoConnectivity = 0xFFFF;

    uint32_t TotalLanes() const { return laneCounts >> 4; }
    uint32_t ForwardLanes() const { return laneCounts & 0x0Fu; }
    bool HasMarkers() const { return (laneFlags & 0x80u) != 0; }
    uint32_t ConnectivityCount() const { return laneFlags & 0x7Fu; }

    static LinkLaneAssistRecord Read(const uint8_t* p) {
        LinkLaneAssistRecord r;
        r.link = LoadU16(p + kLinkAt);
        r.laneCounts = LoadU8(p + kLaneCountsAt);
        r.laneFlags = LoadU8(p + kLaneFlagsAt);
        r.firstConnectivity = LoadU16(p + kFirstConnectivityAt);
        return r;
    }

    void Write(uint8_t* p) const {
        StoreU16(p + kLinkAt, link);
        StoreU8(p + kLaneCountsAt, laneCounts);
        StoreU8(p + kLaneFlagsAt, laneFlags);
        StoreU16(p + kFirstConnectivityAt, firstConnectivity);
    }
};
static_assert(sizeof(LinkLaneAssistRecord) == LinkLaneAssistRecord::kSize,
              "a record struct has the stored size");

using LinkLaneAssistView = GridTableViewOf<LinkLaneAssistRecord>;
