// A special restriction: for which vehicles, of which kind, when.
// Decoded field by field, little-endian, from the record bytes a view hands out; fixed size, no allocation.
#pragma once

#include <cstdint>

#include "grid/GridBytes.h"
#include "grid/GridRef.h"
#include "grid/GridSchema.h"

struct SpecRestrRecord {
    static constexpr uint32_t kTableId = GridTableId::kSpecRestr;
    static constexpr uint32_t kSize = 8;
    static constexpr uint32_t kVehicleBitsAt = 0;
    static constexpr uint32_t kKindAt = 2;
    static constexpr uint32_t kDirectionByteAt = 3;
    static constexpr uint32_t kValueAt = 4;
    static constexpr uint32_t kTimeRowAt = 6;

    uint16_t vehicleBits;  // 0: vehicles it applies to
    uint8_t kind;          // 2: 1 closure, 4 conditional closure, 5 and 7 conditional
    uint8_t directionByte; // 3
    // 4: direction (1 or 2) of a closure; for kinds 4, 5 and 7 bits 0-6 truck weight entry, bit 7 a flag,
    // bits 8-15 truck route type
    int16_t value;
    uint16_t timeRow; // 6: Restriction Time row

    static SpecRestrRecord Read(const uint8_t* p) {
        SpecRestrRecord r;
        r.vehicleBits = LoadU16(p + kVehicleBitsAt);
        r.kind = LoadU8(p + kKindAt);
        r.directionByte = LoadU8(p + kDirectionByteAt);
        r.value = LoadI16(p + kValueAt);
        r.timeRow = LoadU16(p + kTimeRowAt);
        return r;
    }

    void Write(uint8_t* p) const {
        StoreU16(p + kVehicleBitsAt, vehicleBits);
        StoreU8(p + kKindAt, kind);
        StoreU8(p + kDirectionByteAt, directionByte);
        StoreI16(p + kValueAt, value);
        StoreU16(p + kTimeRowAt, timeRow);
    }
};
static_assert(sizeof(SpecRestrRecord) == SpecRestrRecord::kSize, "a record struct has the stored size");

using SpecRestrView = GridTableViewOf<SpecRestrRecord>;
