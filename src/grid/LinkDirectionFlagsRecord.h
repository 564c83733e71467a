// Truck direction restrictions of a link; keyed by link.
// Decoded field by field, little-endian, from the record bytes a view hands out; fixed size, no allocation.
#pragma once

#include <cstdint>

#include "grid/GridBytes.h"
#include "grid/GridRef.h"
#include "grid/GridSchema.h"

struct LinkDirectionFlagsRecord {
    static constexpr uint32_t kTableId = GridTableId::kLinkDirectionFlags;
    static constexpr uint32_t kSize = 4;
    static constexpr uint32_t kLinkAt = 0;
    static constexpr uint32_t kFlagsAt = 2;
    static constexpr uint32_t kSpareAt = 3;

    int16_t link;  // 0: the link (key)
    uint8_t flags; // 2: bits 1-2 the restricted directions; bits 3-7 a truck limit row
    uint8_t spare; // 3: not read

    static LinkDirectionFlagsRecord Read(const uint8_t* p) {
        LinkDirectionFlagsRecord r;
        r.link = LoadI16(p + kLinkAt);
        r.flags = LoadU8(p + kFlagsAt);
        r.spare = LoadU8(p + kSpareAt);
        return r;
    }

    void Write(uint8_t* p) const {
        StoreI16(p + kLinkAt, link);
        StoreU8(p + kFlagsAt, flags);
        StoreU8(p + kSpareAt, spare);
    }
};
static_assert(sizeof(LinkDirectionFlagsRecord) == LinkDirectionFlagsRecord::kSize,
              "a record struct has the stored size");

using LinkDirectionFlagsView = GridTableViewOf<LinkDirectionFlagsRecord>;
