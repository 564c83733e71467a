// One route number: prefix text and the coded number of the route-number coder.
// Decoded field by field, little-endian, from the record bytes a view hands out; fixed size, no allocation.
#pragma once

#include <cstdint>

#include "grid/GridBytes.h"
#include "grid/GridRef.h"
#include "grid/GridSchema.h"

struct RouteNumRecord {
    static constexpr uint32_t kTableId = GridTableId::kRouteNum;
    static constexpr uint32_t kSize = 8;
    static constexpr uint32_t kPrefixAt = 0;
    static constexpr uint32_t kCodeAt = 4;

    char prefix[4]; // 0: prefix text, zero-padded
    int32_t code;   // 4: type, number, suffix, direction and order flags

    static RouteNumRecord Read(const uint8_t* p) {
        RouteNumRecord r;
        LoadBytes(p + kPrefixAt, r.prefix, 4);
        r.code = LoadI32(p + kCodeAt);
        return r;
    }

    void Write(uint8_t* p) const {
        StoreBytes(p + kPrefixAt, prefix, 4);
        StoreI32(p + kCodeAt, code);
    }
};
static_assert(sizeof(RouteNumRecord) == RouteNumRecord::kSize, "a record struct has the stored size");

using RouteNumView = GridTableViewOf<RouteNumRecord>;
