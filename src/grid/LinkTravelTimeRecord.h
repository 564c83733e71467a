// Flow-traffic values of a link for both directions; keyed by link. Values A and B are compared, not
// interpreted, here.
// Decoded field by field, little-endian, from the record bytes a view hands out; fixed size, no allocation.
#pragma once

#include <cstdint>

#include "grid/GridBytes.h"
#include "grid/GridRef.h"
#include "grid/GridSchema.h"

struct LinkTravelTimeRecord {
    static constexpr uint32_t kTableId = GridTableId::kLinkTravelTime;
    static constexpr uint32_t kSize = 20;
    static constexpr uint32_t kLinkAt = 0;
    static constexpr uint32_t kB1At = 2;
    static constexpr uint32_t kA1At = 4;
    static constexpr uint32_t kZero6At = 6;
    static constexpr uint32_t kB0At = 8;
    static constexpr uint32_t kA0At = 10;
    static constexpr uint32_t kZero12At = 12;
    static constexpr uint32_t kMark14At = 14;
    static constexpr uint32_t kMark15At = 15;
    static constexpr uint32_t kZero16At = 16;

    uint16_t link;   // 0: the link (key)
    uint16_t b1;     // 2: value B of direction 1
    uint16_t a1;     // 4: value A of direction 1
    uint16_t zero6;  // 6: zero
    uint16_t b0;     // 8: value B of direction 0
    uint16_t a0;     // 10: value A of direction 0
    uint16_t zero12; // 12: zero
    uint8_t mark14;  // 14: 0xFF in records made for overrides
    uint8_t mark15;  // 15: 0xFF in records made for overrides
    uint32_t zero16; // 16: zero

    static LinkTravelTimeRecord Read(const uint8_t* p) {
        LinkTravelTimeRecord r;
        r.link = LoadU16(p + kLinkAt);
        r.b1 = LoadU16(p + kB1At);
        r.a1 = LoadU16(p + kA1At);
        r.zero6 = LoadU16(p + kZero6At);
        r.b0 = LoadU16(p + kB0At);
        r.a0 = LoadU16(p + kA0At);
        r.zero12 = LoadU16(p + kZero12At);
        r.mark14 = LoadU8(p + kMark14At);
        r.mark15 = LoadU8(p + kMark15At);
        r.zero16 = LoadU32(p + kZero16At);
        return r;
    }

    void Write(uint8_t* p) const {
        StoreU16(p + kLinkAt, link);
        StoreU16(p + kB1At, b1);
        StoreU16(p + kA1At, a1);
        StoreU16(p + kZero6At, zero6);
        StoreU16(p + kB0At, b0);
        StoreU16(p + kA0At, a0);
        StoreU16(p + kZero12At, zero12);
        StoreU8(p + kMark14At, mark14);
        StoreU8(p + kMark15At, mark15);
        StoreU32(p + kZero16At, zero16);
    }
};
static_assert(sizeof(LinkTravelTimeRecord) == LinkTravelTimeRecord::kSize,
              "a record struct has the stored size");

using LinkTravelTimeView = GridTableViewOf<LinkTravelTimeRecord>;

class OverrideRecordList;

// The flow-traffic accessors of Link TravelTime records. Direction 1 is asked for with a non-zero
// direction, direction 0 with 0.
class TravelTime {
public:
    static constexpr int32_t kNone = -1;
    static constexpr int32_t kMinimumB = 10;
    static constexpr uint32_t kValueScale = 10;
    // Flow classes by speed x 100 / reference: 0 closed, up to 35 heavy, up to 70 light, above free.
    static constexpr int32_t kClassClosed = 0;
    static constexpr int32_t kClassHeavy = 35;
    static constexpr int32_t kClassLight = 70;
    static constexpr int32_t kClassFree = 100;

    // True when any of A, B and the override mark bytes of either direction is not 0.
    static bool HasData(const uint8_t* record);
    // kGridDone and the direction's A and B (B at least kMinimumB), or kGridNotDone with both -1.
    static int GetSpeeds(const uint8_t* record, int direction, int32_t* a, int32_t* b);
    // kGridDone and the class of B x 100 / A (0, 35, 70 or 100), or kGridNotDone: -1 without data,
    // 100 when A is 0.
    static int GetFlowClass(const uint8_t* record, int direction, int32_t* flowClass);
    // Queues an override record that gives the link the new values (each taken x 10), keeping a
    // direction's old values when its new A is 0. kGridDone when a record was appended to the list.
    static int MakeOverride(const GridTableViewOf<LinkTravelTimeRecord>& view, uint32_t gridId,
                            uint32_t linkKey, int32_t a1, int32_t b1, int32_t a0, int32_t b0,
                            OverrideRecordList& list);
};
