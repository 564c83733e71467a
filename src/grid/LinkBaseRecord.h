// A road link: its two end nodes, road class, directions and form. A link is named by (grid id, row).
// Decoded field by field, little-endian, from the record bytes a view hands out; fixed size, no allocation.
#pragma once

#include <cstdint>

#include "grid/GridBytes.h"
#include "grid/GridRef.h"
#include "grid/GridSchema.h"

struct LinkBaseRecord {
    static constexpr uint32_t kTableId = GridTableId::kLinkBase;
    static constexpr uint32_t kSize = 6;
    static constexpr uint32_t kFromNodeAt = 0;
    static constexpr uint32_t kToNodeAt = 2;
    static constexpr uint32_t kKindAt = 4;
    static constexpr uint32_t kFlagsAt = 5;

    uint16_t fromNode; // 0: Node Coords row of the from node
    uint16_t toNode;   // 2: Node Coords row of the to node
    uint8_t kind;      // 4: bits 4-7 road class (5 ferry, 7 ramp); bits 0-3 not read
    // 5: bits 0-2 one-way code; bits 3-4 directions (0 none, 1 from-to, 2 to-from, 3 both); bits 5-7 form (1
    // and 4 roundabout)
    uint8_t flags;

    static constexpr uint32_t kDirectionsShift = 3;
    static constexpr uint32_t kDirectionsMask = 0x18; // bits 3-4 of flags
    static constexpr uint32_t kFormShift = 5;

    uint32_t RoadClass() const { return kind >> 4; }
    uint32_t Directions() const { return (flags & kDirectionsMask) >> kDirectionsShift; }
    uint32_t Form() const { return flags >> kFormShift; }

    static LinkBaseRecord Read(const uint8_t* p) {
        LinkBaseRecord r;
        r.fromNode = LoadU16(p + kFromNodeAt);
        r.toNode = LoadU16(p + kToNodeAt);
        r.kind = LoadU8(p + kKindAt);
        r.flags = LoadU8(p + kFlagsAt);
        return r;
    }

    void Write(uint8_t* p) const {
        StoreU16(p + kFromNodeAt, fromNode);
        StoreU16(p + kToNodeAt, toNode);
        StoreU8(p + kKindAt, kind);
        StoreU8(p + kFlagsAt, flags);
    }
};
static_assert(sizeof(LinkBaseRecord) == LinkBaseRecord::kSize, "a record struct has the stored size");

using LinkBaseView = GridTableViewOf<LinkBaseRecord>;
