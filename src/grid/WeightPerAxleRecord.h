// A weight-per-axle limit that Link Truck records refer to.
// Decoded field by field, little-endian, from the record bytes a view hands out; fixed size, no allocation.
#pragma once

#include <cstdint>

#include "grid/GridBytes.h"
#include "grid/GridRef.h"
#include "grid/GridSchema.h"

struct WeightPerAxleRecord {
    static constexpr uint32_t kTableId = GridTableId::kWeightPerAxle;
    static constexpr uint32_t kSize = 4;
    static constexpr uint32_t kSpareAt = 0;
    static constexpr uint32_t kLimitAt = 2;

    uint16_t spare; // 0: not read
    uint16_t limit; // 2: 0 none

    static WeightPerAxleRecord Read(const uint8_t* p) {
        WeightPerAxleRecord r;
        r.spare = LoadU16(p + kSpareAt);
        r.limit = LoadU16(p + kLimitAt);
        return r;
    }

    void Write(uint8_t* p) const {
        StoreU16(p + kSpareAt, spare);
        StoreU16(p + kLimitAt, limit);
    }
};
static_assert(sizeof(WeightPerAxleRecord) == WeightPerAxleRecord::kSize,
              "a record struct has the stored size");

using WeightPerAxleView = GridTableViewOf<WeightPerAxleRecord>;
