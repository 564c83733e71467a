/*
 * Answers questions about single road links: whether a vehicle may use one, how sharply a route
 * turns from one onto another, which lane markings it has, and what truck weight a special
 * restriction carries. Each answer is worked out from records read through views of a GridRef; the
 * forms taking a grid id open the grid and hand over to these. Truck checks gather the link's
 * records once, then compare its limits with the vehicle's dimensions, or with the country's
 * defaults where a dimension is not given. Those defaults and the North America test depend on the
 * region tables, passed in or taken from the module. No state is kept here between calls.
 */
#include "link/LinkAttributes.h"

#include "data/DataFileRegistry.h"
#include "data/RecordFile.h"
#include "grid/LaneMarkerRecord.h"
#include "grid/LinkAngleRecord.h"
#include "grid/LinkBaseRecord.h"
#include "grid/LinkRoutingRecord.h"
#include "grid/NodeCoordsRecord.h"
#include "grid/WeightPerAxleRecord.h"
#include "link/LinkModule.h"
#include "region/RegionCodes.h"
#include "region/RegionModule.h"

namespace {

// Truck dimensions by their index among a country's truck defaults.
constexpr int32_t kDefaultLength = 0;
constexpr int32_t kDefaultWidth = 1;
constexpr int32_t kDefaultHeight = 2;
constexpr int32_t kDefaultWeight = 3;

// Link Angle stores headings in units of this many degrees.
constexpr int32_t kDegreesPerHeadingUnit = 2;
constexpr int32_t kHalfTurnDegrees = 180;
constexpr int32_t kFullTurnDegrees = 360;

constexpr uint8_t kRoutingFlagTested = 0x02;
constexpr int32_t kQueryRoutingFlag = 1;
constexpr int32_t kQueryRoutingFlagInCountry = 3;
constexpr uint8_t kRoutingFlagCountry = 223;

// Special-restriction kinds that carry a truck weight, and the fields of their value.
constexpr uint8_t kKindsWithWeight[] = {4, 5, 7};
constexpr uint16_t kWeightEntryMask = 0x7F;
constexpr uint16_t kWeightFlagBit = 0x80;
constexpr int kRouteTypeShift = 8;
constexpr uint32_t kTruckWeightBytes = 2;

// The region code of a link's country is compared with this one.
constexpr char16_t kNorthAmericaCode[] = u"NA";
constexpr int32_t kRegionCodeUnits = 3;

// Bit c set: truck route type forbids hazardous-material class c.
constexpr uint32_t kEveryClass = 0xFFu;
// Builds the mask by shifting, so a class must lie in 0 .. 31; for example the list {0, 2} gives 1
// | 4 = 5.
constexpr uint32_t Classes(std::initializer_list<int32_t> list) {
    uint32_t mask = 0;
    for (int32_t c : list)
        mask |= 1u << c;
    return mask;
}
// Indexed directly by the link's truck route type, so the position of a row is its meaning:
// inserting or removing one shifts all later types. A row of 0 forbids nothing.
constexpr uint32_t kRouteTypeClasses[32] = {
    0,
    0,
    0,
    0,
    kEveryClass,
    kEveryClass,
    Classes({HazClass::kHarmfulToWater}),
    0,
    0,
    0,
    kEveryClass,
    0,
    0,
    0,
    kEveryClass,
    kEveryClass,
    0,
    0,
    Classes({HazClass::kExplosive, HazClass::kRadioactive, HazClass::kCaustic, HazClass::kFlammable}),
    Classes({HazClass::kExplosive}),
    0,
    Classes({HazClass::kExplosive, HazClass::kFlammable}),
    0,
    0,
    Classes({HazClass::kExplosive, HazClass::kRadioactive}),
    Classes({HazClass::kRadioactive}),
    0,
    0,
    0,
    0,
    Classes({HazClass::kExplosive, HazClass::kRadioactive}),
    Classes({HazClass::kExplosive, HazClass::kRadioactive}),
};

const region::RegionTables* ModuleTables() {
    return GetRegionTables();
}

// True when the link's limit is lower than the vehicle's dimension; an equal limit lets it pass. A
// limit of 0 means none is posted. A dimension of 0 or less counts as not given and is replaced by
// the default for the link's country.
bool LimitBelow(uint32_t limit, int32_t value, const LinkJurisdictionRecord& j, int32_t dimension,
                const region::RegionTables* tables) {
    if (limit == 0) return false;
    if (value <= 0) value = tables ? tables->GetTruckDefault(j.country, dimension) : region::kNoTruckLimit;
    // Both sides are widened because the limit is unsigned and the value signed: compared as
    // 32-bit numbers, a negative value would turn into a huge one and appear to exceed the limit.
    return int64_t(limit) < int64_t(value);
}

// Asks the tables for the region of the link's country and compares its first two characters.
// Without tables the answer is false, so the rule for the rest of the world applies.
bool InNorthAmerica(const LinkJurisdictionRecord& j, const region::RegionTables* tables) {
    if (tables == nullptr) return false;
    char16_t code[kRegionCodeUnits] = {};
    tables->GetJurisdictionText(nullptr, j.country, region::kSpaceCountry, region::kFormRegion, code,
                                kRegionCodeUnits);
    return code[0] == kNorthAmericaCode[0] && code[1] == kNorthAmericaCode[1];
}

// In North America the caller's mask chooses which network bits count, and a mask of 0 puts every
// link off the network. Elsewhere the mask is ignored and either network bit is enough.
bool OffTruckNetwork(uint16_t access, bool northAmerica, int32_t mask) {
    return northAmerica ? (access & uint16_t(mask)) == 0 : LinkRouting_IsOffTruckNetwork(access);
}

// The records a truck decision needs, read once per link and passed on together.
struct LinkTruckData {
    LinkTruckRecord truck;
    LinkRoutingRecord routing;
    LinkJurisdictionRecord jurisdiction;
    bool northAmerica;
};

LinkTruckData ReadTruckData(const GridRef& grid, int32_t link, const region::RegionTables* tables) {
    LinkTruckData d;
    d.truck = LinkTruckView(grid).Get(link);
    d.routing = LinkRoutingView(grid).Get(link);
    d.jurisdiction = LinkJurisdictionView(grid).Get(link);
    // Must follow the jurisdiction read above, since the region is derived from its country.
    d.northAmerica = InNorthAmerica(d.jurisdiction, tables);
    return d;
}

// The first failing test in the chain gives the code, so a link both too short and too low for the
// truck reports the length. The order of the tests is therefore part of the result.
int TruckAccess(const GridRef& grid, const LinkTruckData& d, int32_t hazClass, const VehicleDims& dims,
                const region::RegionTables* tables) {
    const LinkTruckRecord& t = d.truck;
    int code = VehicleAccess::kAllowed;
    if (t.truckFlags & kTruckFlagClosed)
        code = VehicleAccess::kClosedToTrucks;
    else if (LinkTruck::TestLimitB(t, d.jurisdiction, dims.Length, tables))
        code = VehicleAccess::kLengthLimit;
    else if (LinkTruck::TestLimitC(t, d.jurisdiction, dims.Width, tables))
        code = VehicleAccess::kWidthLimit;
    else if (LinkTruck::TestLimitA(t, d.jurisdiction, dims.Height, tables))
        code = VehicleAccess::kHeightLimit;
    else if (LinkTruck::TestLimitD(t, d.jurisdiction, dims.Weight, tables))
        code = VehicleAccess::kWeightLimit;
    else if (dims.WeightPerAxle > 0) {
        // Reached only when all the earlier tests passed and the vehicle states an axle weight;
        // unlike the other dimensions, this one has no country default. A limit of 0 again means
        // none.
        const uint16_t limit = WeightPerAxleView(grid).Get(t.weightPerAxleRow).limit;
        if (limit != 0 && int32_t(limit) < dims.WeightPerAxle) code = VehicleAccess::kWeightLimit;
    }
    // A limit already found is the more specific answer, so being off the network is reported only
    // when nothing else stopped the truck.
    if (code == VehicleAccess::kAllowed &&
        OffTruckNetwork(d.routing.access, d.northAmerica, dims.truckNetworkMask))
        code = VehicleAccess::kOffTruckNetwork;
    // Runs last and without a condition, so a forbidden route type replaces whatever code was
    // found before, even a closed link.
    if (TruckRouteType_Forbids(t.truckRouteType, hazClass)) code = VehicleAccess::kRouteTypeForbids;
    return code;
}

// Looks only at whether the link has a restriction of its own, not at a vehicle's size, so country
// defaults play no part. In North America just the second network bit is tested here.
bool CarriesTruckRestriction(const LinkTruckData& d) {
    const LinkTruckRecord& t = d.truck;
    if (t.truckFlags & (kTruckFlagClosed | kTruckFlagsOther)) return true;
    if (t.lengthLimit || t.widthLimit || t.heightLimit || t.weightLimit) return true;
    return OffTruckNetwork(d.routing.access, d.northAmerica, kAccessTruckNetworkB);
}

int32_t Heading(uint8_t units) {
    return int32_t(units) * kDegreesPerHeadingUnit;
}
// The opposite direction, kept below 360: 135 units are 270 degrees, and 270 + 180 = 450 becomes
// 90.
int32_t Reversed(uint8_t units) {
    return (Heading(units) + kHalfTurnDegrees) % kFullTurnDegrees;
}

bool SameCoordinate(const NodeCoordsRecord& a, const NodeCoordsRecord& b) {
    return a.x == b.x && a.y == b.y;
}

// The slot of one marker row, or -1 when the row does not belong to the lanes asked for.
int32_t LaneSlot(const LaneMarkerRecord& row, bool reverse, uint8_t total, uint8_t side, bool split) {
    const uint8_t lane = uint8_t(row.Lane());
    const uint8_t other = uint8_t(total - side);
    if (row.AllLanes()) return split ? (reverse ? other : side) : 0;
    uint8_t slot;
    if (split) {
        if (reverse) {
            // With total 5 and side 3, other is 2, so lanes 3, 4, 5 land in slots 2, 1, 0.
            if (lane <= other) return -1;
            slot = uint8_t(total - lane);
        } else {
            if (lane > other) return -1;
            slot = uint8_t(lane - 1);
        }
        // Catches 8-bit wrap-around: lane 0 going forward, or lane 6 of 5 in reverse, both give
        // slot 255, which is above 6 and is rejected.
        if (slot > int32_t(total) + 1) return -1;
        return slot;
    }
    if (reverse) {
        if (lane > side) return -1;
        slot = uint8_t(side - lane + 1);
    } else {
        if (lane <= side) return -1;
        slot = uint8_t(lane - side);
    }
    return slot;
}

} // namespace

// The letters do not follow the order of the dimensions: A tests height, B length, C width and D
// weight. The forms without a tables argument use the module's region tables.
bool LinkTruck::TestLimitA(const LinkTruckRecord& t, const LinkJurisdictionRecord& j, int32_t v,
                           const region::RegionTables* tables) {
    return LimitBelow(t.heightLimit, v, j, kDefaultHeight, tables);
}
bool LinkTruck::TestLimitB(const LinkTruckRecord& t, const LinkJurisdictionRecord& j, int32_t v,
                           const region::RegionTables* tables) {
    return LimitBelow(t.lengthLimit, v, j, kDefaultLength, tables);
}
bool LinkTruck::TestLimitC(const LinkTruckRecord& t, const LinkJurisdictionRecord& j, int32_t v,
                           const region::RegionTables* tables) {
    return LimitBelow(t.widthLimit, v, j, kDefaultWidth, tables);
}
bool LinkTruck::TestLimitD(const LinkTruckRecord& t, const LinkJurisdictionRecord& j, int32_t v,
                           const region::RegionTables* tables) {
    return LimitBelow(t.weightLimit, v, j, kDefaultWeight, tables);
}
bool LinkTruck::TestLimitA(const LinkTruckRecord& t, const LinkJurisdictionRecord& j, int32_t v) {
    return TestLimitA(t, j, v, ModuleTables());
}
bool LinkTruck::TestLimitB(const LinkTruckRecord& t, const LinkJurisdictionRecord& j, int32_t v) {
    return TestLimitB(t, j, v, ModuleTables());
}
bool LinkTruck::TestLimitC(const LinkTruckRecord& t, const LinkJurisdictionRecord& j, int32_t v) {
    return TestLimitC(t, j, v, ModuleTables());
}
bool LinkTruck::TestLimitD(const LinkTruckRecord& t, const LinkJurisdictionRecord& j, int32_t v) {
    return TestLimitD(t, j, v, ModuleTables());
}

bool LinkRouting_IsOffTruckNetwork(uint16_t access) {
    return (access & (kAccessTruckNetworkA | kAccessTruckNetworkB)) == 0;
}

// Route types past the end of the table forbid nothing. A type that forbids every class does so
// whatever hazClass is, even a negative one for a truck without such a load, which is why it is
// tested before the range check that protects the shift.
bool TruckRouteType_Forbids(uint8_t routeType, int32_t hazClass) {
    if (routeType >= std::size(kRouteTypeClasses)) return false;
    const uint32_t classes = kRouteTypeClasses[routeType];
    if (classes == kEveryClass) return true;
    return hazClass >= 0 && hazClass < 32 && (classes & (1u << hazClass)) != 0;
}

int Link_GetVehicleAccess(const GridRef& grid, int32_t link, int32_t vehicleType, int32_t hazClass,
                          const VehicleDims* dims, const region::RegionTables* tables) {
    const LinkBaseRecord base = LinkBaseView(grid).Get(link);
    // A link open in neither direction is refused before anything else is read, except for truck
    // editing and walking, which do not depend on direction here.
    if (base.Directions() == 0 && vehicleType != VehicleType::kTruckEdit &&
        vehicleType != VehicleType::kWalking)
        return VehicleAccess::kNoDirection;
    const LinkTruckData d = ReadTruckData(grid, link, tables);
    const bool carsOpen = (d.routing.access & kAccessCars) != 0;
    switch (vehicleType) {
    case VehicleType::kAuto:
    case VehicleType::kMotorcycle:
        return carsOpen ? VehicleAccess::kAllowed : VehicleAccess::kClosed;
    case VehicleType::kRv:
        if (!carsOpen) return VehicleAccess::kClosed;
        return (d.truck.truckFlags & kTruckFlagRv) ? VehicleAccess::kRvRestricted : VehicleAccess::kAllowed;
    // The car bit is not consulted for trucks. Null dims stand for a default VehicleDims.
    case VehicleType::kTruck: {
        const VehicleDims none;
        return TruckAccess(grid, d, hazClass, dims ? *dims : none, tables);
    }
    case VehicleType::kTruckEdit:
        return CarriesTruckRestriction(d) ? VehicleAccess::kTruckRestricted : VehicleAccess::kAllowed;
    default:
        return VehicleAccess::kAllowed;
    }
}

int Link_GetVehicleAccess(uint32_t gridId, int32_t link, int32_t vehicleType, int32_t hazClass,
                          const VehicleDims* dims) {
    GridRef grid;
    grid.Open(gridId);
    return Link_GetVehicleAccess(grid, link, vehicleType, hazClass, dims, ModuleTables());
}

// Query 1 returns the flag itself; query 3 also requires the link to lie in the one country named
// above; other queries give false. The jurisdiction is read only when the flag is set and the
// country matters.
bool Link_TestRoutingFlag(const GridRef& grid, int32_t link, int32_t query) {
    if (query != kQueryRoutingFlag && query != kQueryRoutingFlagInCountry) return false;
    const bool set = (LinkRoutingView(grid).Get(link).routingFlags & kRoutingFlagTested) != 0;
    if (query == kQueryRoutingFlag || !set) return set;
    return LinkJurisdictionView(grid).Get(link).country == kRoutingFlagCountry;
}

bool Link_TestRoutingFlag(uint32_t gridId, int32_t link, int32_t query) {
    if (gridId == GridRef::kNoGrid) return false;
    GridRef grid;
    grid.Open(gridId);
    return Link_TestRoutingFlag(grid, link, query);
}

// The turn is the incoming heading minus the outgoing one, both taken at the shared junction in
// the direction of travel. A non-zero along means the incoming link is travelled from its from
// node to its to node. The three output pointers may be null.
int16_t Link_GetTurnAngle(const GridRef& inGrid, int32_t inLink, int along, const GridRef& outGrid,
                          int32_t outLink, uint8_t* leavesFromStart, int16_t* inHeading,
                          int16_t* outHeading) {
    const LinkAngleRecord inAngle = LinkAngleView(inGrid).Get(inLink);
    const LinkAngleRecord outAngle = LinkAngleView(outGrid).Get(outLink);
    const int32_t in = along ? Heading(inAngle.toHeading) : Reversed(inAngle.fromHeading);
    const LinkBaseRecord inBase = LinkBaseView(inGrid).Get(inLink);
    const LinkBaseRecord outBase = LinkBaseView(outGrid).Get(outLink);
    const uint16_t junction = along ? inBase.toNode : inBase.fromNode;
    bool fromStart;
    // Node numbers can be compared only inside one grid; across grids the same junction is
    // recognised by equal coordinates. If the outgoing link's from node is not the junction, its
    // to node is assumed without a check, so the caller must pass links that really meet. A loop
    // with both ends there counts as leaving from its start.
    if (inGrid.Blob() == outGrid.Blob() || inGrid.GridId() == outGrid.GridId()) {
        fromStart = outBase.fromNode == junction;
    } else {
        fromStart = SameCoordinate(NodeCoordsView(inGrid).Get(junction),
                                   NodeCoordsView(outGrid).Get(outBase.fromNode));
    }
    const int32_t out = fromStart ? Heading(outAngle.fromHeading) : Reversed(outAngle.toHeading);
    int32_t turn = in - out;
    // Brings the difference into -179 .. 180: in 10 and out 350 give -340, which becomes 20; a
    // full reversal gives 180, never -180.
    if (turn <= -kHalfTurnDegrees) turn += kFullTurnDegrees;
    if (turn > kHalfTurnDegrees) turn -= kFullTurnDegrees;
    if (leavesFromStart) *leavesFromStart = fromStart ? 1 : 0;
    if (inHeading) *inHeading = int16_t(in);
    if (outHeading) *outHeading = int16_t(out);
    return int16_t(turn);
}

int16_t Link_GetTurnAngle(uint32_t inGridId, int32_t inLink, int along, uint32_t outGridId, int32_t outLink,
                          uint8_t* leavesFromStart, int16_t* inHeading, int16_t* outHeading) {
    GridRef inGrid;
    inGrid.Open(inGridId);
    GridRef outGrid;
    // Copies the reference instead of opening the same grid twice.
    if (outGridId == inGridId)
        outGrid = inGrid;
    else
        outGrid.Open(outGridId);
    return Link_GetTurnAngle(inGrid, inLink, along, outGrid, outLink, leavesFromStart, inHeading, outHeading);
}

// Scans the whole marker table and writes only the slots that have a matching row. The caller must
// size the array and fill it beforehand, since untouched entries keep their old values, slots
// beyond its end are dropped, and of two rows for one slot the later wins.
int Link_GetLaneMarkers(const GridRef& grid, int32_t link, CDynArray<int32_t>& values, int reverse,
                        uint8_t totalLanes, uint8_t sideLanes, int split) {
    const LaneMarkerView markers(grid);
    // Only the rows really there: the table has no default record to stand for missing ones.
    for (uint32_t row = 0; row < markers.RecordCount(); ++row) {
        const LaneMarkerRecord marker = markers.Get(int32_t(row));
        // The link number is cut to 16 bits before the comparison.
        if (marker.Link() != int16_t(link)) continue;
        const int32_t slot = LaneSlot(marker, reverse != 0, totalLanes, sideLanes, split != 0);
        if (slot < 0 || uint32_t(slot) >= values.Count()) continue;
        values[uint32_t(slot)] = int32_t(marker.Marker());
    }
    return 0;
}

int Link_GetLaneMarkers(uint32_t gridId, int32_t link, CDynArray<int32_t>& values, int reverse,
                        uint8_t totalLanes, uint8_t sideLanes, int split) {
    GridRef grid;
    grid.Open(gridId);
    return Link_GetLaneMarkers(grid, link, values, reverse, totalLanes, sideLanes, split);
}

// Returns false, leaving the outputs untouched, for kinds that carry no weight. Otherwise the
// value splits into a table entry (bits 0 .. 6), a flag (bit 7) and a route type (bits 8 .. 15):
// 0x0A85 gives entry 5, flag 1 and route type 10.
bool SpecRestr_GetTruckWeight(const SpecRestrRecord& record, uint16_t* weight, uint8_t* flag,
                              uint8_t* routeType, DataFileRegistry* registry) {
    bool carries = false;
    for (uint8_t kind : kKindsWithWeight)
        carries = carries || record.kind == kind;
    if (!carries) return false;
    const uint16_t v = uint16_t(record.value);
    uint16_t found = 0;
    const uint32_t entry = v & kWeightEntryMask;
    RecordFile<kTruckWeightBytes> weights(DataFileId::kTruckWeights, registry);
    // An entry beyond the table, or one that cannot be read, leaves the weight at 0 while the
    // function still returns true, so callers must allow for a weight of 0.
    if (entry < weights.GetCount()) {
        if (const uint8_t* bytes = weights.Seek(entry)) found = RecordBytes::U16(bytes);
    }
    if (weight) *weight = found;
    if (flag) *flag = (v & kWeightFlagBit) ? 1 : 0;
    if (routeType) *routeType = uint8_t(v >> kRouteTypeShift);
    return true;
}

bool SpecRestr_GetTruckWeight(const SpecRestrRecord& record, uint16_t* weight, uint8_t* flag,
                              uint8_t* routeType) {
    return SpecRestr_GetTruckWeight(record, weight, flag, routeType, LinkModule::Instance().Registry());
}

bool Link_IsNorthAmerican(const LinkJurisdictionRecord& jurisdiction, const region::RegionTables* tables) {
    return InNorthAmerica(jurisdiction, tables);
}
