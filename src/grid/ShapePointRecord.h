// One intermediate shape point of a link, as a step from the previous point.
// Decoded field by field, little-endian, from the record bytes a view hands out; fixed size, no allocation.
#pragma once

#include <cstdint>

#include "grid/GridBytes.h"
#include "grid/GridRef.h"
#include "grid/GridSchema.h"

struct ShapePointRecord {
    static constexpr uint32_t kTableId = GridTableId::kShapePoints;
    static constexpr uint32_t kSize = 4;
    static constexpr uint32_t kDxAt = 0;
    static constexpr uint32_t kDyAt = 2;

    int16_t dx; // 0: micro-degrees of longitude from the previous point
    int16_t dy; // 2: micro-degrees of latitude from the previous point

    static ShapePointRecord Read(const uint8_t* p) {
        ShapePointRecord r;
        r.dx = LoadI16(p + kDxAt);
        r.dy = LoadI16(p + kDyAt);
        return r;
    }

    void Write(uint8_t* p) const {
        StoreI16(p + kDxAt, dx);
        StoreI16(p + kDyAt, dy);
    }
};
static_assert(sizeof(ShapePointRecord) == ShapePointRecord::kSize, "a record struct has the stored size");

using ShapePointsView = GridTableViewOf<ShapePointRecord>;
