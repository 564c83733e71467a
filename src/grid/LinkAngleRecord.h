// The headings at the two ends of a link, in units of 2 degrees.
// Decoded field by field, little-endian, from the record bytes a view hands out; fixed size, no allocation.
#pragma once

#include <cstdint>

#include "grid/GridBytes.h"
#include "grid/GridRef.h"
#include "grid/GridSchema.h"

struct LinkAngleRecord {
    static constexpr uint32_t kTableId = GridTableId::kLinkAngle;
    static constexpr uint32_t kSize = 2;
    static constexpr uint32_t kFromHeadingAt = 0;
    static constexpr uint32_t kToHeadingAt = 1;

    uint8_t fromHeading; // 0: heading in which the link leaves its from node
    uint8_t toHeading;   // 1: heading in which it arrives at its to node

    static LinkAngleRecord Read(const uint8_t* p) {
        LinkAngleRecord r;
        r.fromHeading = LoadU8(p + kFromHeadingAt);
        r.toHeading = LoadU8(p + kToHeadingAt);
        return r;
    }

    void Write(uint8_t* p) const {
        StoreU8(p + kFromHeadingAt, fromHeading);
        StoreU8(p + kToHeadingAt, toHeading);
    }
};
static_assert(sizeof(LinkAngleRecord) == LinkAngleRecord::kSize, "a record struct has the stored size");

using LinkAngleView = GridTableViewOf<LinkAngleRecord>;
