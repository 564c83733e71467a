// The attribute queries of one road link (grid id, link row): who may drive it (vehicle access with
// the truck limit tests), its routing flag, the turn angle from one link into another, the markers of
// its lanes, and the truck weight of a special restriction.
//
// Every query opens its grid through the grid data manager (GridRef::Open), binds the views it needs
// and lets them go before it returns; the forms that take a GridRef read a grid the caller holds, and
// the forms that take RegionTables read those tables instead of the Region module's, so tests need no
// module set-up. A missing grid, table or row reads the table's default record, so no query fails:
// a link that does not exist is open to every vehicle on both truck networks.
//
// No state, no locks of their own: any thread may ask (the grid cache and the data files guard
// themselves; the region tables are read-only once loaded).
#pragma once

#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "grid/GridRef.h"
#include "grid/LinkJurisdictionRecord.h"
#include "grid/LinkTruckRecord.h"
#include "grid/SpecRestrRecord.h"

class DataFileRegistry;
namespace region {
class RegionTables;
}

// Vehicle types (the trip option VehicleType).
namespace VehicleType {
constexpr int32_t kAuto = 0;
constexpr int32_t kVan = 1;
constexpr int32_t kRv = 2;
constexpr int32_t kTruck = 3;
constexpr int32_t kBus = 4;
constexpr int32_t kTruckEdit = 5; // also the map's question "does the link carry a truck restriction"
constexpr int32_t kMotorcycle = 6;
constexpr int32_t kBicycle = 7;
constexpr int32_t kWalking = 8;
} // namespace VehicleType

// Hazardous-material classes (the trip option HazType).
namespace HazClass {
constexpr int32_t kNone = 0;
constexpr int32_t kGeneral = 1;
constexpr int32_t kExplosive = 2;
constexpr int32_t kInhalant = 3;
constexpr int32_t kRadioactive = 4;
constexpr int32_t kCaustic = 5;
constexpr int32_t kFlammable = 6;
constexpr int32_t kHarmfulToWater = 7;
} // namespace HazClass

// Answers of Link_GetVehicleAccess.
namespace VehicleAccess {
constexpr int kAllowed = 0;
constexpr int kNoDirection = 1;
constexpr int kClosed = 2;
constexpr int kRvRestricted = 3;
constexpr int kClosedToTrucks = 4;
constexpr int kLengthLimit = 5;
constexpr int kWidthLimit = 6;
constexpr int kHeightLimit = 7;
constexpr int kWeightLimit = 8;
constexpr int kOffTruckNetwork = 9;
constexpr int kRouteTypeForbids = 10;
constexpr int kTruckRestricted = 11;
} // namespace VehicleAccess

// The truck a route is planned for, in the trip options' units (a value of 0 or less: not given).
struct VehicleDims {
    int32_t Length = 0;
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t Weight = 0;
    int32_t WeightPerAxle = 0;
    // The Link Routing access bit of this truck's network: 0x0010 or 0x0020.
    int32_t truckNetworkMask = 0x0010;
};

// Link Routing access bits.
constexpr uint16_t kAccessCars = 0x0001;
constexpr uint16_t kAccessTruckNetworkA = 0x0010;
constexpr uint16_t kAccessTruckNetworkB = 0x0020;

// Truck flags of Link Truck byte 2.
constexpr uint8_t kTruckFlagClosed = 0x04;
constexpr uint8_t kTruckFlagRv = 0x20;
constexpr uint8_t kTruckFlagsOther = 0x01 | 0x02 | 0x08 | 0x10;

// The four limit tests: true when the link's limit (0: none) is below the vehicle's value, a value of
// 0 or less standing for the default of the link's country (no limit without tables or record).
struct LinkTruck {
    static bool TestLimitA(const LinkTruckRecord& truck, const LinkJurisdictionRecord& j, int32_t height,
                           const region::RegionTables* tables);
    static bool TestLimitB(const LinkTruckRecord& truck, const LinkJurisdictionRecord& j, int32_t length,
                           const region::RegionTables* tables);
    static bool TestLimitC(const LinkTruckRecord& truck, const LinkJurisdictionRecord& j, int32_t width,
                           const region::RegionTables* tables);
    static bool TestLimitD(const LinkTruckRecord& truck, const LinkJurisdictionRecord& j, int32_t weight,
                           const region::RegionTables* tables);
    // With the Region module's tables.
    static bool TestLimitA(const LinkTruckRecord& t, const LinkJurisdictionRecord& j, int32_t v);
    static bool TestLimitB(const LinkTruckRecord& t, const LinkJurisdictionRecord& j, int32_t v);
    static bool TestLimitC(const LinkTruckRecord& t, const LinkJurisdictionRecord& j, int32_t v);
    static bool TestLimitD(const LinkTruckRecord& t, const LinkJurisdictionRecord& j, int32_t v);
};

bool LinkRouting_IsOffTruckNetwork(uint16_t access);

// Whether the truck route type (Link Truck byte 3) forbids a truck carrying the class.
bool TruckRouteType_Forbids(uint8_t routeType, int32_t hazClass);

// A VehicleAccess code. dims must be given for VehicleType::kTruck; other types do not read it (a
// truck without dims is treated as one with no dimensions given).
int Link_GetVehicleAccess(const GridRef& grid, int32_t link, int32_t vehicleType, int32_t hazClass,
                          const VehicleDims* dims, const region::RegionTables* tables);
int Link_GetVehicleAccess(uint32_t gridId, int32_t link, int32_t vehicleType, int32_t hazClass,
                          const VehicleDims* dims);

// Query 1: bit 0x02 of the routing flags; query 3: the same on a link of country 223; others false.
// A grid id of 0xFFFFFFFF answers false.
bool Link_TestRoutingFlag(const GridRef& grid, int32_t link, int32_t query);
bool Link_TestRoutingFlag(uint32_t gridId, int32_t link, int32_t query);

// The turn from the arriving link (driven from its from node to its to node when along is set) into
// the leaving one, in degrees within (-180, 180]; the headings are 0..358 degrees.
int16_t Link_GetTurnAngle(const GridRef& inGrid, int32_t inLink, int along, const GridRef& outGrid,
                          int32_t outLink, uint8_t* leavesFromStart, int16_t* inHeading, int16_t* outHeading);
int16_t Link_GetTurnAngle(uint32_t inGridId, int32_t inLink, int along, uint32_t outGridId, int32_t outLink,
                          uint8_t* leavesFromStart, int16_t* inHeading, int16_t* outHeading);

// Places the link's lane markers into the caller's slots (values' count); slots beyond it are
// dropped. 0.
int Link_GetLaneMarkers(const GridRef& grid, int32_t link, CDynArray<int32_t>& values, int reverse,
                        uint8_t totalLanes, uint8_t sideLanes, int split);
int Link_GetLaneMarkers(uint32_t gridId, int32_t link, CDynArray<int32_t>& values, int reverse,
                        uint8_t totalLanes, uint8_t sideLanes, int split);

// For restriction kinds 4, 5 and 7: the weight from "truckweights.dat" (0 when the entry is not
// there), the flag and the truck route type; true. Other kinds answer false and leave the outputs.
// The file comes from the registry given, or the Link module's.
bool SpecRestr_GetTruckWeight(const SpecRestrRecord& record, uint16_t* weight, uint8_t* flag,
                              uint8_t* routeType, DataFileRegistry* registry);
bool SpecRestr_GetTruckWeight(const SpecRestrRecord& record, uint16_t* weight, uint8_t* flag,
                              uint8_t* routeType);

// Whether the country of the link's jurisdiction lies in the region "NA" (false without tables).
bool Link_IsNorthAmerican(const LinkJurisdictionRecord& jurisdiction, const region::RegionTables* tables);
