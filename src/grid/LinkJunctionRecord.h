// Ties a link of this grid to the link of another layer it stands for or continues in.
// Decoded field by field, little-endian, from the record bytes a view hands out; fixed size, no allocation.
#pragma once

#include <cstdint>

#include "grid/GridBytes.h"
#include "grid/GridRef.h"
#include "grid/GridSchema.h"

struct LinkJunctionRecord {
    static constexpr uint32_t kTableId = GridTableId::kLinkJunction;
    static constexpr uint32_t kSize = 12;
    static constexpr uint32_t kLinkAt = 0;
    static constexpr uint32_t kPositionAt = 2;
    static constexpr uint32_t kOtherGridAt = 4;
    static constexpr uint32_t kOtherLinkAt = 8;
    static constexpr uint32_t kOtherEntryAt = 10;

    uint16_t link;      // 0: the link in this grid
    uint16_t position;  // 2: position on that link
    uint32_t otherGrid; // 4: grid id of the other link; 0xFFFFFFFF for none
    uint16_t otherLink; // 8: the link in the other grid
    // 10: bit 0: the other link is entered against its stored direction; bits 1-15: the position on it
    uint16_t otherEntry;

    bool EntersAgainst() const { return (otherEntry & 1u) != 0; }
    uint32_t OtherPosition() const { return otherEntry >> 1; }

    static LinkJunctionRecord Read(const uint8_t* p) {
        LinkJunctionRecord r;
        r.link = LoadU16(p + kLinkAt);
        r.position = LoadU16(p + kPositionAt);
        r.otherGrid = LoadU32(p + kOtherGridAt);
        r.otherLink = LoadU16(p + kOtherLinkAt);
        r.otherEntry = LoadU16(p + kOtherEntryAt);
        return r;
    }

    void Write(uint8_t* p) const {
        StoreU16(p + kLinkAt, link);
        StoreU16(p + kPositionAt, position);
        StoreU32(p + kOtherGridAt, otherGrid);
        StoreU16(p + kOtherLinkAt, otherLink);
        StoreU16(p + kOtherEntryAt, otherEntry);
    }
};
static_assert(sizeof(LinkJunctionRecord) == LinkJunctionRecord::kSize, "a record struct has the stored size");

using LinkJunctionView = GridTableViewOf<LinkJunctionRecord>;
