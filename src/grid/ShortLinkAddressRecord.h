// The address ranges of a link in 16-bit values; keyed by link.
// Decoded field by field, little-endian, from the record bytes a view hands out; fixed size, no allocation.
#pragma once

#include <cstdint>

#include "grid/GridBytes.h"
#include "grid/GridRef.h"
#include "grid/GridSchema.h"

struct ShortLinkAddressRecord {
    static constexpr uint32_t kTableId = GridTableId::kShortLinkAddress;
    static constexpr uint32_t kSize = 10;
    static constexpr uint32_t kLinkAt = 0;
    static constexpr uint32_t kRangesAt = 2;

    uint16_t link;      // 0: the link (key)
    uint16_t ranges[4]; // 2: the four range values of the address-range record

    static ShortLinkAddressRecord Read(const uint8_t* p) {
        ShortLinkAddressRecord r;
        r.link = LoadU16(p + kLinkAt);
        for (uint32_t i = 0; i < 4; ++i)
            r.ranges[i] = LoadU16(p + kRangesAt + 2 * i);
        return r;
    }

    void Write(uint8_t* p) const {
        StoreU16(p + kLinkAt, link);
        for (uint32_t i = 0; i < 4; ++i)
            StoreU16(p + kRangesAt + 2 * i, ranges[i]);
    }
};
static_assert(sizeof(ShortLinkAddressRecord) == ShortLinkAddressRecord::kSize,
              "a record struct has the stored size");

using ShortLinkAddressView = GridTableViewOf<ShortLinkAddressRecord>;
