// The address ranges of a link in 32-bit values; keyed by link.
// Decoded field by field, little-endian, from the record bytes a view hands out; fixed size, no allocation.
#pragma once

#include <cstdint>

#include "grid/GridBytes.h"
#include "grid/GridRef.h"
#include "grid/GridSchema.h"

struct LongLinkAddressRecord {
    static constexpr uint32_t kTableId = GridTableId::kLongLinkAddress;
    static constexpr uint32_t kSize = 20;
    static constexpr uint32_t kLinkValueAt = 0;
    static constexpr uint32_t kRangesAt = 4;

    int32_t linkValue; // 0: low 16 bits: the link (key)
    int32_t ranges[4]; // 4: the four range values of the address-range record

    static LongLinkAddressRecord Read(const uint8_t* p) {
        LongLinkAddressRecord r;
        r.linkValue = LoadI32(p + kLinkValueAt);
        for (uint32_t i = 0; i < 4; ++i)
            r.ranges[i] = LoadI32(p + kRangesAt + 4 * i);
        return r;
    }

    void Write(uint8_t* p) const {
        StoreI32(p + kLinkValueAt, linkValue);
        for (uint32_t i = 0; i < 4; ++i)
            StoreI32(p + kRangesAt + 4 * i, ranges[i]);
    }
};
static_assert(sizeof(LongLinkAddressRecord) == LongLinkAddressRecord::kSize,
              "a record struct has the stored size");

using LongLinkAddressView = GridTableViewOf<LongLinkAddressRecord>;
