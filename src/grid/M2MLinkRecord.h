// A monument-to-monument connection and the road links it runs over.
// Decoded field by field, little-endian, from the record bytes a view hands out; fixed size, no allocation.
#pragma once

#include <cstdint>

#include "grid/GridBytes.h"
#include "grid/GridRef.h"
#include "grid/GridSchema.h"

struct M2MLinkRecord {
    static constexpr uint32_t kTableId = GridTableId::kM2MLink;
    static constexpr uint32_t kSize = 36;
    static constexpr uint32_t kFirstMonumentAt = 0;
    static constexpr uint32_t kSecondMonumentAt = 2;
    static constexpr uint32_t kDataAt = 4;
    static constexpr uint32_t kFirstCoreLinkAt = 28;
    static constexpr uint32_t kCoreLinkCountAt = 32;

    uint16_t firstMonument;  // 0: Monument row of its start
    uint16_t secondMonument; // 2: Monument row of its end
    uint8_t data[24];        // 4: not interpreted here
    uint32_t firstCoreLink;  // 28: M2M CoreLink row of the first piece
    uint32_t coreLinkCount;  // 32: number of M2M CoreLink rows

    static M2MLinkRecord Read(const uint8_t* p) {
        M2MLinkRecord r;
        r.firstMonument = LoadU16(p + kFirstMonumentAt);
        r.secondMonument = LoadU16(p + kSecondMonumentAt);
        for (uint32_t i = 0; i < 24; ++i)
            r.data[i] = LoadU8(p + kDataAt + 1 * i);
        r.firstCoreLink = LoadU32(p + kFirstCoreLinkAt);
        r.coreLinkCount = LoadU32(p + kCoreLinkCountAt);
        return r;
    }

    void Write(uint8_t* p) const {
        StoreU16(p + kFirstMonumentAt, firstMonument);
        StoreU16(p + kSecondMonumentAt, secondMonument);
        for (uint32_t i = 0; i < 24; ++i)
            StoreU8(p + kDataAt + 1 * i, data[i]);
        StoreU32(p + kFirstCoreLinkAt, firstCoreLink);
        StoreU32(p + kCoreLinkCountAt, coreLinkCount);
    }
};
static_assert(sizeof(M2MLinkRecord) == M2MLinkRecord::kSize, "a record struct has the stored size");

using M2MLinkView = GridTableViewOf<M2MLinkRecord>;
