// A node of the grid: its coordinate and how it meets neighbouring grids.
// Decoded field by field, little-endian, from the record bytes a view hands out; fixed size, no allocation.
#pragma once

#include <cstdint>

#include "grid/GridBytes.h"
#include "grid/GridRef.h"
#include "grid/GridSchema.h"

struct NodeCoordsRecord {
    static constexpr uint32_t kTableId = GridTableId::kNodeCoords;
    static constexpr uint32_t kSize = 12;
    static constexpr uint32_t kXAt = 0;
    static constexpr uint32_t kYAt = 4;
    static constexpr uint32_t kNodeKeyAt = 8;
    static constexpr uint32_t kBorderMarkAt = 10;
    static constexpr uint32_t kSpareAt = 11;

    int32_t x; // 0: micro-degrees of longitude
    int32_t y; // 4: micro-degrees of latitude
    // 8: tells apart nodes at one coordinate and names the same node in a neighbouring grid
    uint16_t nodeKey;
    // 10: nonzero when the node lies on the grid border and the road goes on in a neighbouring grid
    int8_t borderMark;
    uint8_t spare; // 11: not read

    static NodeCoordsRecord Read(const uint8_t* p) {
        NodeCoordsRecord r;
        r.x = LoadI32(p + kXAt);
        r.y = LoadI32(p + kYAt);
        r.nodeKey = LoadU16(p + kNodeKeyAt);
        r.borderMark = LoadI8(p + kBorderMarkAt);
        r.spare = LoadU8(p + kSpareAt);
        return r;
    }

    void Write(uint8_t* p) const {
        StoreI32(p + kXAt, x);
        StoreI32(p + kYAt, y);
        StoreU16(p + kNodeKeyAt, nodeKey);
        StoreU8(p + kBorderMarkAt, uint8_t(borderMark));
        StoreU8(p + kSpareAt, spare);
    }
};
static_assert(sizeof(NodeCoordsRecord) == NodeCoordsRecord::kSize, "a record struct has the stored size");

using NodeCoordsView = GridTableViewOf<NodeCoordsRecord>;

// The validity test of Node Coords records.
class NodeCoords {
public:
    static constexpr int32_t kMaxLongitude = 180000000; // micro-degrees
    static constexpr int32_t kMaxLatitude = 90000000;   // micro-degrees

    // kGridDone for the all-zero record and for a coordinate within the world with a border mark of 0
    // or 1; else kGridNotDone.
    static int IsValid(const uint8_t* record);
};
