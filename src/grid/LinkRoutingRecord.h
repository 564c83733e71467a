// Who may drive a link and its routing flags; keyed by link. A link without a record is open to every
// vehicle.
// Decoded field by field, little-endian, from the record bytes a view hands out; fixed size, no allocation.
#pragma once

#include <cstdint>

#include "grid/GridBytes.h"
#include "grid/GridRef.h"
#include "grid/GridSchema.h"

struct LinkRoutingRecord {
    static constexpr uint32_t kTableId = GridTableId::kLinkRouting;
    static constexpr uint32_t kSize = 6;
    static constexpr uint32_t kLinkAt = 0;
    static constexpr uint32_t kAccessAt = 2;
    static constexpr uint32_t kRoutingFlagsAt = 4;
    static constexpr uint32_t kSpareAt = 5;

    uint16_t link; // 0: the link (key)
    // 2: vehicle access bits: 0x0001 open to cars, 0x0010 and 0x0020 the two truck networks; 0x313F every
    // vehicle
    uint16_t access;
    uint8_t routingFlags; // 4: bit 0 toll; bit 1 the flag the link queries test
    uint8_t spare;        // 5: not read

    static constexpr uint16_t kAllVehicles = 0x313F;

    static LinkRoutingRecord Read(const uint8_t* p) {
        LinkRoutingRecord r;
        r.link = LoadU16(p + kLinkAt);
        r.access = LoadU16(p + kAccessAt);
        r.routingFlags = LoadU8(p + kRoutingFlagsAt);
        r.spare = LoadU8(p + kSpareAt);
        return r;
    }

    void Write(uint8_t* p) const {
        StoreU16(p + kLinkAt, link);
        StoreU16(p + kAccessAt, access);
        StoreU8(p + kRoutingFlagsAt, routingFlags);
        StoreU8(p + kSpareAt, spare);
    }
};
static_assert(sizeof(LinkRoutingRecord) == LinkRoutingRecord::kSize, "a record struct has the stored size");

using LinkRoutingView = GridTableViewOf<LinkRoutingRecord>;
