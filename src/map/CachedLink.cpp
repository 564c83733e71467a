/*
 * Condenses a link's separate records into one compact cached entry, including how the current
 * truck fits its limits. A TruckProfile is first taken from a trip's options, in the units the
 * limit tests use, and reaches Build through its context. Build clears the entry, copies shape and
 * class, collects flags, resolves the name and finally calls ComputeTruckMask. The mask therefore
 * reflects the profile at build time and does not follow later changes to the trip.
 */
#include "map/CachedLink.h"

#include <cstring>

#include "language/Language.h"
#include "language/LanguageTable.h"
#include "link/LinkAttributes.h"
#include "link/StreetNames.h"
#include "region/RegionTables.h"
#include "trip/CTrip.h"
#include "trip/TripManager.h"
#include "trip/TripModule.h"
#include "trip/TripOptions.h"

namespace {

constexpr uint16_t kAccessClassA = 0x10;
constexpr uint16_t kAccessClassB = 0x20;
constexpr uint8_t kNoSignRoutingBit = 0x40;

} // namespace

// Rounds up, but ignores an excess of about a hundredth of a unit: 636 gives 5.3 + 0.99, cut to 6,
// while 121 still gives 1. Zero or negative lengths give 0.
int32_t TruckLengthUnits(int32_t length) {
    return length > 0 ? int32_t(double(length) / 120.0 + 0.99) : 0;
}

TruckProfile TruckProfile::FromTrip(const CTrip* trip) {
    TruckProfile p;
    // Without a trip the profile keeps its default values.
    if (trip == nullptr) return p;
    const int32_t length = trip->GetOption(TripOption::kLength);
    const int32_t width = trip->GetOption(TripOption::kWidth);
    const int32_t height = trip->GetOption(TripOption::kHeight);
    p.lengthUnits = TruckLengthUnits(length);
    // Integer division drops the remainder, so 1026 becomes 102; unset or negative sizes become 0.
    // The weights below are passed on unscaled.
    p.width = width > 0 ? width / 10 : 0;
    p.height = height > 0 ? height / 10 : 0;
    p.weight = trip->GetOption(TripOption::kWeight);
    p.axleWeight = trip->GetOption(TripOption::kWeightPerAxle);
    // The trip module has no access-class accessor yet; every vehicle counts as class 32 until it does.
    p.accessClass = 32;
    return p;
}

TruckProfile TruckProfile::Current() {
    TripManager* manager = Trip_PeekManager();
    return FromTrip(manager ? manager->GetTrip(-1) : nullptr);
}

// Returns either the closed bit alone or one verdict per limit, each with the no-sign bit added
// where it applies. It can also set a bit in the entry's flags, so it must run after Build has
// cleared them.
uint16_t CachedLink::ComputeTruckMask(const LinkTruckRecord& truck, const LinkJurisdictionRecord& jurisdiction,
                                      const LinkRoutingRecord& routing, const WeightPerAxleRecord& weightPerAxle,
                                      const TruckProfile& v, const region::RegionTables* tables) {
    const uint16_t noSign = (routing.routingFlags & kNoSignRoutingBit) ? TruckMask::kNoSign : 0;
    const bool northAmerica = Link_IsNorthAmerican(jurisdiction, tables);
    // In North America the link must share an access bit with the vehicle's class; elsewhere
    // either of the two class bits opens it. For class 32, access 0x10 alone is closed in North
    // America and open elsewhere.
    const bool closed = northAmerica ? (routing.access & uint16_t(v.accessClass)) == 0
                                     : (routing.access & (kAccessClassA | kAccessClassB)) == 0;
    // A closed link carries no limit bits, as the tests below are not reached.
    if (closed) return uint16_t(TruckMask::kClosed | noSign);

    struct Limit {
        bool restricted;
        uint32_t limit;
        uint16_t over, within;
    };
    // The test functions decide whether the vehicle is restricted; the stored limit only tells
    // "within" from "no limit". A limit of 0 without a restriction sets neither bit.
    const Limit limits[] = {
        {LinkTruck::TestLimitB(truck, jurisdiction, v.lengthUnits, tables), truck.lengthLimit, TruckMask::kOverLength,
         TruckMask::kWithinLength},
        {LinkTruck::TestLimitC(truck, jurisdiction, v.width, tables), truck.widthLimit, TruckMask::kOverWidth,
         TruckMask::kWithinWidth},
        {LinkTruck::TestLimitA(truck, jurisdiction, v.height, tables), truck.heightLimit, TruckMask::kOverHeight,
         TruckMask::kWithinHeight},
        {LinkTruck::TestLimitD(truck, jurisdiction, v.weight, tables), truck.weightLimit, TruckMask::kOverWeight,
         TruckMask::kWithinWeight},
    };
    uint16_t mask = 0;
    bool anyRestricted = false, anySet = false;
    for (const Limit& l : limits) {
        anyRestricted |= l.restricted;
        anySet |= l.limit != 0;
        if (l.restricted)
            mask |= l.over;
        else if (l.limit != 0)
            mask |= l.within;
    }
    // The axle limit is compared directly. A weight equal to the limit, or an unknown weight of 0,
    // counts as within. It has no influence on the two summary booleans.
    const uint16_t axleLimit = weightPerAxle.limit;
    if (v.axleWeight > 0 && axleLimit > 0 && v.axleWeight > int32_t(axleLimit))
        mask |= TruckMask::kOverAxleWeight;
    else if (axleLimit > 0)
        mask |= TruckMask::kWithinAxleWeight;
    // Outside North America, a link open to the first class only, with none of the four limits set
    // or exceeded, gets the same flag that Build takes from the truck record.
    if (!northAmerica && (routing.access & kAccessClassA) && !(routing.access & kAccessClassB) && !anyRestricted &&
        !anySet)
        flags |= CachedLinkFlag::kNoTruckSignOrTruckOnly;
    return uint16_t(mask | noSign);
}

void CachedLink::Build(int32_t /*linkIndex*/, const LinkBaseRecord& base, const LinkRoutingRecord& routing,
                       const LinkTruckRecord& truck, const LinkInfoRecord& info,
                       const LinkJurisdictionRecord& jurisdiction, const WeightPerAxleRecord& weightPerAxle,
                       bool leftHand, uint32_t pointCount, int32_t firstPoint, const Context& context) {
    // Must come first: the flags below are only ever ORed in, so bits left from an earlier build
    // would survive.
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    firstShape = firstPoint;
    shapeCount = uint16_t(pointCount);
    roadClass = uint8_t(base.RoadClass());
    if (routing.routingFlags & 0x01) flags |= CachedLinkFlag::kToll;
    if (truck.truckFlags & 0x10) flags |= CachedLinkFlag::kNoTruckSignOrTruckOnly;
    if (base.flags & 0x08) flags |= CachedLinkFlag::kBase08;
    if (base.flags & 0x10) flags |= CachedLinkFlag::kBase10;
    // The top three bits are compared as one value, which must be 3. Flags of 0x68 match, but 0xE0
    // does not, although it contains both bits of 0x60.
    if ((base.flags & 0xE0) == 0x60) flags |= CachedLinkFlag::kFormThree;
    if (leftHand) flags |= CachedLinkFlag::kLeftHand;

    const uint32_t nameKind = info.NameCount();
    int32_t nameRow = info.firstName;
    // A language is looked up only when there is a choice; a single name uses its first row
    // directly. Without a language object, US English is wanted.
    if (nameKind > 1 && context.names) {
        const int32_t wanted = context.language ? context.language->CurrentLanguageId() : kLanguageUsEnglish;
        nameRow = Link_GetNameLanguage(info, *context.names, wanted, context.language);
    }
    const uint32_t nameRows = context.names ? context.names->RecordCount() : 0;
    // The sign is tested before the cast, since a negative row would turn into a huge unsigned
    // number. An entry counts as named only if its row lies inside the name table.
    named = nameRows > 0 && nameRow >= 0 && uint32_t(nameRow) < nameRows && nameKind != 0 ? 1 : 0;

    truckMask = ComputeTruckMask(truck, jurisdiction, routing, weightPerAxle, context.truck, context.tables);
    hazmat = truck.truckRouteType;
    // Keeps bits 0, 1 and 7 only; bit 0x10 has already been turned into a flag above.
    truckFlags = truck.truckFlags & 0x83;
}
