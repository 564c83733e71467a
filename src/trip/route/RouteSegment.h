// The records of a computed route: one RouteSegment per road link driven, LinkRef naming a link (from
// link/LinkRef.h, shared with the link queries), and RoutePoint for shape points. Plain values, copied
// by the arrays that hold them (RecordArrays.h); RouteLeg.h owns them per leg.
//
// Units: positions along a link in ten-thousandths of its length from its stored start (0..10000),
// lengths in thousandths of a mile, times in thousandths of an hour.
#pragma once

#include <cstdint>
#include <type_traits>

#include "link/LinkRef.h"

// A grid id packs, from the top: level (2 bits), layer (2 bits), cell (28 bits).
struct RouteSegment {
    uint8_t complete;     // 1 once the leg's totals have counted it
    uint8_t m2m;          // 1 for an M2M link between two monuments
    uint8_t roadClass;    // high four bits of "Link Base" byte 4 (5 ferry, 7 ramp, 8 local)
    uint8_t oneWay;       // one-way code relative to the direction of travel
    uint8_t zoneFlag;     // bit 1 of "Link Routing" byte 4
    uint8_t jurisdiction; // "Link Jurisdiction" byte 0
    uint8_t forward;      // 1 when driven in the link's stored direction
    int32_t node;         // the link's number on the search level that produced the segment
    uint32_t gridId;
    uint16_t link;
    uint16_t linkCopy;
    uint16_t entryPosition;
    uint16_t exitPosition;
    uint16_t firstEntryPosition; // as read back, before the clean-up moved the two above
    uint16_t firstExitPosition;
    uint32_t linkLength;    // whole link, thousandths of a mile
    double linkTime;        // whole link, thousandths of an hour
    double travelTimeDelay; // link time minus the time at the profile's plain speed
    double savedDelay;      // copy of the delay kept before traffic changes it
    uint8_t turnCode;
    uint16_t shapeIndex; // first shape point of the segment in the leg's points
    uint8_t penalised;
};
static_assert(std::is_trivially_copyable_v<RouteSegment>, "segments are copied as plain data");

struct RoutePoint {
    int32_t x; // longitude, micro-degrees
    int32_t y; // latitude, micro-degrees
};
