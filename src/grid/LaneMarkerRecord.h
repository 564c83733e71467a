// A marker of one lane of a link. The table has no schema entry: its record length is its directory's.
// Decoded field by field, little-endian, from the record bytes a view hands out; fixed size, no allocation.
#pragma once

#include <cstdint>

#include "grid/GridBytes.h"
#include "grid/GridRef.h"
#include "grid/GridSchema.h"

struct LaneMarkerRecord {
    static constexpr uint32_t kTableId = GridTableId::kLaneMarker;
    static constexpr uint32_t kSize = 4;
    static constexpr uint32_t kValueAt = 0;

    // 0: bits 0-15 link, bits 16-23 lane number, bits 24-30 marker value, bit 31 marker of every lane
    uint32_t value;

    int16_t Link() const { return int16_t(value & 0xFFFFu); }
    uint32_t Lane() const { return (value >> 16) & 0xFFu; }
    uint32_t Marker() const { return (value >> 24) & 0x7Fu; }
    bool AllLanes() const { return (value & 0x80000000u) != 0; }

    static LaneMarkerRecord Read(const uint8_t* p) {
        LaneMarkerRecord r;
        r.value = LoadU32(p + kValueAt);
        return r;
    }

    void Write(uint8_t* p) const { StoreU32(p + kValueAt, value); }
};
static_assert(sizeof(LaneMarkerRecord) == LaneMarkerRecord::kSize, "a record struct has the stored size");

using LaneMarkerView = GridTableViewOf<LaneMarkerRecord>;
