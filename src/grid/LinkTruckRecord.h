// Truck restrictions and limits of a link; keyed by link. A limit of 0 means none.
// Decoded field by field, little-endian, from the record bytes a view hands out; fixed size, no allocation.
#pragma once

#include <cstdint>

#include "grid/GridBytes.h"
#include "grid/GridRef.h"
#include "grid/GridSchema.h"

struct LinkTruckRecord {
    static constexpr uint32_t kTableId = GridTableId::kLinkTruck;
    static constexpr uint32_t kSize = 12;
    static constexpr uint32_t kLinkAt = 0;
    static constexpr uint32_t kTruckFlagsAt = 2;
    static constexpr uint32_t kTruckRouteTypeAt = 3;
    static constexpr uint32_t kSpareAt = 4;
    static constexpr uint32_t kLengthLimitAt = 5;
    static constexpr uint32_t kWidthLimitAt = 6;
    static constexpr uint32_t kHeightLimitAt = 7;
    static constexpr uint32_t kWeightPerAxleRowAt = 8;
    static constexpr uint32_t kWeightLimitAt = 10;

    uint16_t link; // 0: the link (key)
    // 2: 0x04 closed to trucks, 0x20 restricted for RVs; 0x01, 0x02, 0x08, 0x10 further truck restrictions
    uint8_t truckFlags;
    uint8_t truckRouteType;    // 3: truck route type (0 nothing, 4 prohibited, 10 tunnel, ...)
    uint8_t spare;             // 4: not read
    uint8_t lengthLimit;       // 5
    uint8_t widthLimit;        // 6
    uint8_t heightLimit;       // 7
    uint16_t weightPerAxleRow; // 8: Weight Per Axle row of the link
    uint16_t weightLimit;      // 10

    static LinkTruckRecord Read(const uint8_t* p) {
        LinkTruckRecord r;
        r.link = LoadU16(p + kLinkAt);
        r.truckFlags = LoadU8(p + kTruckFlagsAt);
        r.truckRouteType = LoadU8(p + kTruckRouteTypeAt);
        r.spare = LoadU8(p + kSpareAt);
        r.lengthLimit = LoadU8(p + kLengthLimitAt);
        r.widthLimit = LoadU8(p + kWidthLimitAt);
        r.heightLimit = LoadU8(p + kHeightLimitAt);
        r.weightPerAxleRow = LoadU16(p + kWeightPerAxleRowAt);
        r.weightLimit = LoadU16(p + kWeightLimitAt);
        return r;
    }

    void Write(uint8_t* p) const {
        StoreU16(p + kLinkAt, link);
        StoreU8(p + kTruckFlagsAt, truckFlags);
        StoreU8(p + kTruckRouteTypeAt, truckRouteType);
        StoreU8(p + kSpareAt, spare);
        StoreU8(p + kLengthLimitAt, lengthLimit);
        StoreU8(p + kWidthLimitAt, widthLimit);
        StoreU8(p + kHeightLimitAt, heightLimit);
        StoreU16(p + kWeightPerAxleRowAt, weightPerAxleRow);
        StoreU16(p + kWeightLimitAt, weightLimit);
    }
};
static_assert(sizeof(LinkTruckRecord) == LinkTruckRecord::kSize, "a record struct has the stored size");

using LinkTruckView = GridTableViewOf<LinkTruckRecord>;
