// The special restrictions of a link, a run of SpecRestr rows; keyed by link.
// Decoded field by field, little-endian, from the record bytes a view hands out; fixed size, no allocation.
#pragma once

#include <cstdint>

#include "grid/GridBytes.h"
#include "grid/GridRef.h"
#include "grid/GridSchema.h"

struct LinkSpecialRestrRecord {
    static constexpr uint32_t kTableId = GridTableId::kLinkSpecialRestr;
    static constexpr uint32_t kSize = 6;
    static constexpr uint32_t kLinkAt = 0;
    static constexpr uint32_t kFirstSpecRestrAt = 2;
    static constexpr uint32_t kSpecRestrCountAt = 3;
    static constexpr uint32_t kSpareAt = 4;

    uint16_t link;          // 0: the link (key)
    uint8_t firstSpecRestr; // 2: SpecRestr row of the first restriction
    uint8_t specRestrCount; // 3: number of SpecRestr rows
    uint8_t spare[2];       // 4: not read

    static LinkSpecialRestrRecord Read(const uint8_t* p) {
        LinkSpecialRestrRecord r;
        r.link = LoadU16(p + kLinkAt);
        r.firstSpecRestr = LoadU8(p + kFirstSpecRestrAt);
        r.specRestrCount = LoadU8(p + kSpecRestrCountAt);
        for (uint32_t i = 0; i < 2; ++i)
            r.spare[i] = LoadU8(p + kSpareAt + 1 * i);
        return r;
    }

    void Write(uint8_t* p) const {
        StoreU16(p + kLinkAt, link);
        StoreU8(p + kFirstSpecRestrAt, firstSpecRestr);
        StoreU8(p + kSpecRestrCountAt, specRestrCount);
        for (uint32_t i = 0; i < 2; ++i)
            StoreU8(p + kSpareAt + 1 * i, spare[i]);
    }
};
static_assert(sizeof(LinkSpecialRestrRecord) == LinkSpecialRestrRecord::kSize,
              "a record struct has the stored size");

using LinkSpecialRestrView = GridTableViewOf<LinkSpecialRestrRecord>;
