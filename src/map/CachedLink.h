// What the link cache keeps of one road link (CachedLink) and of one grid (LinkCacheGrid): the link's
// point range in the grid's shape points, its class and drawing flags, whether it has a usable name,
// and the truck restriction mask the link-sign drawers turn into signs, worked out from the grid
// tables and the current trip's vehicle when the grid is loaded.
//
// Threads: built, written and read by the link cache; the drawers read them during a frame, while the
// frame holds the cache's lock.
#pragma once

#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "dqorutil/GeoMath.h"
#include "grid/LinkBaseRecord.h"
#include "grid/LinkInfoRecord.h"
#include "grid/LinkJurisdictionRecord.h"
#include "grid/LinkRoutingRecord.h"
#include "grid/LinkTruckRecord.h"
#include "grid/NameInfoRecord.h"
#include "grid/WeightPerAxleRecord.h"

class CTrip;
class Language;
class RouteShieldRecord;
namespace region {
class RegionTables;
}

// Bits of CachedLink::flags.
namespace CachedLinkFlag {
constexpr uint8_t kToll = 0x01;
constexpr uint8_t kNoTruckSignOrTruckOnly = 0x02;
constexpr uint8_t kBase08 = 0x10;
constexpr uint8_t kBase10 = 0x20;
constexpr uint8_t kFormThree = 0x40;
constexpr uint8_t kLeftHand = 0x80;
} // namespace CachedLinkFlag

// Bits of CachedLink::truckMask.
namespace TruckMask {
constexpr uint16_t kClosed = 0x0001;
constexpr uint16_t kNoSign = 0x0002;
constexpr uint16_t kOverWeight = 0x0010;
constexpr uint16_t kOverHeight = 0x0020;
constexpr uint16_t kOverLength = 0x0040;
constexpr uint16_t kOverWidth = 0x0080;
constexpr uint16_t kOverAxleWeight = 0x0100;
constexpr uint16_t kWithinWeight = 0x0200;
constexpr uint16_t kWithinHeight = 0x0400;
constexpr uint16_t kWithinLength = 0x0800;
constexpr uint16_t kWithinWidth = 0x1000;
constexpr uint16_t kWithinAxleWeight = 0x2000;
} // namespace TruckMask

// The vehicle the truck mask is worked out for, in the units the limit tests take.
struct TruckProfile {
    int32_t accessClass = 32; // the Link Routing access bit of the vehicle: 16 or 32
    int32_t lengthUnits = 0;  // whole units of 120 of the Length option, see TruckLengthUnits
    int32_t width = 0;        // Width / 10
    int32_t height = 0;       // Height / 10
    int32_t weight = 0;
    int32_t axleWeight = 0;

    // From a trip's options (the defaults without one).
    static TruckProfile FromTrip(const CTrip* trip);
    // The current trip's (TripManager::GetTrip(-1)).
    static TruckProfile Current();
    bool operator==(const TruckProfile&) const = default;
};

// length / 120 + 0.99 in double precision, truncated: 121 and 120 give 1, 1 gives 0.
int32_t TruckLengthUnits(int32_t length);

// Plain data: arrays hold it by value. The route record is a counted reference that LinkCacheGrid
// takes and drops (SetRoute, the grid's destructor).
struct CachedLink {
    RouteShieldRecord* route;
    int32_t firstShape;
    int32_t firstScreen;
    uint16_t shapeCount;
    uint16_t screenCount;
    uint8_t roadClass;
    uint8_t flags;
    uint8_t visible;
    uint8_t named;
    uint16_t truckMask;
    uint8_t hazmat;
    uint8_t truckFlags;

    // What the loader knows of the link besides its own rows.
    struct Context {
        const NameInfoView* names = nullptr;
        const Language* language = nullptr;
        const region::RegionTables* tables = nullptr;
        TruckProfile truck;
    };

    void Build(int32_t linkIndex, const LinkBaseRecord& base, const LinkRoutingRecord& routing,
               const LinkTruckRecord& truck, const LinkInfoRecord& info, const LinkJurisdictionRecord& jurisdiction,
               const WeightPerAxleRecord& weightPerAxle, bool leftHand, uint32_t pointCount, int32_t firstPoint,
               const Context& context);
    // The truck mask; may set kNoTruckSignOrTruckOnly in flags.
    uint16_t ComputeTruckMask(const LinkTruckRecord& truck, const LinkJurisdictionRecord& jurisdiction,
                              const LinkRoutingRecord& routing, const WeightPerAxleRecord& weightPerAxle,
                              const TruckProfile& vehicle, const region::RegionTables* tables);
};
static_assert(sizeof(CachedLink) <= 32, "a cached link stays small");
