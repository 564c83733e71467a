// Names and length of a link: a run of Name Info rows.
// Decoded field by field, little-endian, from the record bytes a view hands out; fixed size, no allocation.
#pragma once

#include <cstdint>

#include "grid/GridBytes.h"
#include "grid/GridRef.h"
#include "grid/GridSchema.h"

struct LinkInfoRecord {
    static constexpr uint32_t kTableId = GridTableId::kLinkInfo;
    static constexpr uint32_t kSize = 8;
    static constexpr uint32_t kFirstNameAt = 0;
    static constexpr uint32_t kNameCountAt = 2;
    static constexpr uint32_t kSpareAt = 3;
    static constexpr uint32_t kLengthAt = 4;

    uint16_t firstName; // 0: Name Info row of the first name
    uint8_t nameCount;  // 2: bits 0-4 number of names
    uint8_t spare;      // 3: not read
    uint32_t length;    // 4: bits 0-30 the link length in thousandths of a mile; bit 31 not read

    uint32_t NameCount() const { return nameCount & 0x1Fu; }
    uint32_t Length() const { return length & 0x7FFFFFFFu; }

    static LinkInfoRecord Read(const uint8_t* p) {
        LinkInfoRecord r;
        r.firstName = LoadU16(p + kFirstNameAt);
        r.nameCount = LoadU8(p + kNameCountAt);
        r.spare = LoadU8(p + kSpareAt);
        r.length = LoadU32(p + kLengthAt);
        return r;
    }

    void Write(uint8_t* p) const {
        StoreU16(p + kFirstNameAt, firstName);
        StoreU8(p + kNameCountAt, nameCount);
        StoreU8(p + kSpareAt, spare);
        StoreU32(p + kLengthAt, length);
    }
};
static_assert(sizeof(LinkInfoRecord) == LinkInfoRecord::kSize, "a record struct has the stored size");

using LinkInfoView = GridTableViewOf<LinkInfoRecord>;
