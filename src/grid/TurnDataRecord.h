// A restricted turn from one link to the next, or the head or a member of a restricted sequence of links.
// Decoded field by field, little-endian, from the record bytes a view hands out; fixed size, no allocation.
#pragma once

#include <cstdint>

#include "grid/GridBytes.h"
#include "grid/GridRef.h"
#include "grid/GridSchema.h"

struct TurnDataRecord {
    static constexpr uint32_t kTableId = GridTableId::kTurnData;
    static constexpr uint32_t kSize = 12;
    static constexpr uint32_t kFromLinkAt = 0;
    static constexpr uint32_t kToLinkAndTypeAt = 2;
    static constexpr uint32_t kToGridAt = 4;
    static constexpr uint32_t kConditionAt = 8;
    static constexpr uint32_t kTimeRowAt = 10;
    static constexpr uint32_t kSpecRestrRowAt = 11;

    uint16_t fromLink; // 0: the first link, in this grid
    // 2: bits 0-11 the second link; bits 12-15 the type, the sequence length of a head row (0: a single
    // transition)
    uint16_t toLinkAndType;
    uint32_t toGrid;      // 4: grid id of the second link
    uint16_t condition;   // 8: vehicle bits; 0x313F every vehicle
    uint8_t timeRow;      // 10: Restriction Time index
    uint8_t specRestrRow; // 11: SpecRestr index

    static constexpr uint32_t kToLinkMask = 0x0FFF; // bits 0-11 of toLinkAndType

    uint32_t ToLink() const { return toLinkAndType & kToLinkMask; }
    uint32_t Type() const { return toLinkAndType >> 12; }

    static TurnDataRecord Read(const uint8_t* p) {
        TurnDataRecord r;
        r.fromLink = LoadU16(p + kFromLinkAt);
        r.toLinkAndType = LoadU16(p + kToLinkAndTypeAt);
        r.toGrid = LoadU32(p + kToGridAt);
        r.condition = LoadU16(p + kConditionAt);
        r.timeRow = LoadU8(p + kTimeRowAt);
        r.specRestrRow = LoadU8(p + kSpecRestrRowAt);
        return r;
    }

    void Write(uint8_t* p) const {
        StoreU16(p + kFromLinkAt, fromLink);
        StoreU16(p + kToLinkAndTypeAt, toLinkAndType);
        StoreU32(p + kToGridAt, toGrid);
        StoreU16(p + kConditionAt, condition);
        StoreU8(p + kTimeRowAt, timeRow);
        StoreU8(p + kSpecRestrRowAt, specRestrRow);
    }
};
static_assert(sizeof(TurnDataRecord) == TurnDataRecord::kSize, "a record struct has the stored size");

using TurnDataView = GridTableViewOf<TurnDataRecord>;
