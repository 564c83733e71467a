// The route numbers of a link; keyed by link.
// Decoded field by field, little-endian, from the record bytes a view hands out; fixed size, no allocation.
#pragma once

#include <cstdint>

#include "grid/GridBytes.h"
#include "grid/GridRef.h"
#include "grid/GridSchema.h"

struct LinkRouteNumRecord {
    static constexpr uint32_t kTableId = GridTableId::kLinkRouteNum;
    static constexpr uint32_t kSize = 8;
    static constexpr uint32_t kLinkAt = 0;
    static constexpr uint32_t kRouteRowsAt = 2;

    uint16_t link; // 0: the link (key)
    // 2: Route Num rows of the three route numbers (a Route Num with code 0 is no route)
    uint16_t routeRows[3];

    static LinkRouteNumRecord Read(const uint8_t* p) {
        LinkRouteNumRecord r;
        r.link = LoadU16(p + kLinkAt);
        for (uint32_t i = 0; i < 3; ++i)
            r.routeRows[i] = LoadU16(p + kRouteRowsAt + 2 * i);
        return r;
    }

    void Write(uint8_t* p) const {
        StoreU16(p + kLinkAt, link);
        for (uint32_t i = 0; i < 3; ++i)
            StoreU16(p + kRouteRowsAt + 2 * i, routeRows[i]);
    }
};
static_assert(sizeof(LinkRouteNumRecord) == LinkRouteNumRecord::kSize, "a record struct has the stored size");

using LinkRouteNumView = GridTableViewOf<LinkRouteNumRecord>;
