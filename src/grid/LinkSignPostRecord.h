// The signpost of a link; keyed by link. A link without one reads exit numbers -1 and no entries.
// Decoded field by field, little-endian, from the record bytes a view hands out; fixed size, no allocation.
#pragma once

#include <cstdint>

#include "grid/GridBytes.h"
#include "grid/GridRef.h"
#include "grid/GridSchema.h"

struct LinkSignPostRecord {
    static constexpr uint32_t kTableId = GridTableId::kLinkSignPost;
    static constexpr uint32_t kSize = 12;
    static constexpr uint32_t kLinkAt = 0;
    static constexpr uint32_t kExitNumberAt = 2;
    static constexpr uint32_t kFormerExitNumberAt = 4;
    static constexpr uint32_t kSignPostFlagAt = 6;
    static constexpr uint32_t kEntryCountAt = 7;
    static constexpr uint32_t kDescriptionOffsetAt = 8;

    uint16_t link;             // 0: the link (key)
    int16_t exitNumber;        // 2
    int16_t formerExitNumber;  // 4: negative: none
    uint8_t signPostFlag;      // 6
    uint8_t entryCount;        // 7: number of SignPost Description entries
    int32_t descriptionOffset; // 8: byte offset of the entries in SignPost Description; 0xFFFFFFFF none

    static LinkSignPostRecord Read(const uint8_t* p) {
        LinkSignPostRecord r;
        r.link = LoadU16(p + kLinkAt);
        r.exitNumber = LoadI16(p + kExitNumberAt);
        r.formerExitNumber = LoadI16(p + kFormerExitNumberAt);
        r.signPostFlag = LoadU8(p + kSignPostFlagAt);
        r.entryCount = LoadU8(p + kEntryCountAt);
        r.descriptionOffset = LoadI32(p + kDescriptionOffsetAt);
        return r;
    }

    void Write(uint8_t* p) const {
        StoreU16(p + kLinkAt, link);
        StoreI16(p + kExitNumberAt, exitNumber);
        StoreI16(p + kFormerExitNumberAt, formerExitNumber);
        StoreU8(p + kSignPostFlagAt, signPostFlag);
        StoreU8(p + kEntryCountAt, entryCount);
        StoreI32(p + kDescriptionOffsetAt, descriptionOffset);
    }
};
static_assert(sizeof(LinkSignPostRecord) == LinkSignPostRecord::kSize, "a record struct has the stored size");

using LinkSignPostView = GridTableViewOf<LinkSignPostRecord>;
