// The 60 options of a trip: every setting that influences its route, its directions or its cost
// report is a signed 32-bit value under an option id. A constant table gives each option its id, its
// name (also its key in trip files), its default and its change mask: what a change of the value
// invalidates (kChangeDirections: the directions are rebuilt; kChangeRoute: the route is calculated
// again). A trip holds its values in table order; look-ups go by id through the table, first entry
// first. The table is constant, so every function here may run on any thread.
#pragma once

#include <cstdint>

constexpr int32_t kTripOptionCount = 60;

// Change masks (bits of CTrip::Invalidate).
constexpr int32_t kChangeNone = 0;
constexpr int32_t kChangeDirections = 1;
constexpr int32_t kChangeRoute = 2;
constexpr int32_t kChangeGuidance = 4;

namespace TripOption {
constexpr int32_t kRouteType = 0;
constexpr int32_t kVehicleType = 1;
constexpr int32_t kRoundTrip = 2;
constexpr int32_t kHubRouting = 3;
constexpr int32_t kSeqType = 4;
constexpr int32_t kFavorAvoid = 5;
constexpr int32_t kDistUnits = 6;
constexpr int32_t kTakeABreak = 7;
constexpr int32_t kBreakTime = 8;
constexpr int32_t kBreakWaitTime = 9;
constexpr int32_t kBorderWaitTime = 10;
constexpr int32_t kRestrTrucks = 11;
constexpr int32_t kTranslateAlias = 12;
constexpr int32_t kStateOrder = 13;
constexpr int32_t kFerryMiles = 14;
constexpr int32_t kLoadedCost = 15;
constexpr int32_t kEmptyCost = 16;
constexpr int32_t kFirstStop = 17;
constexpr int32_t kHazType = 18;
constexpr int32_t kBordersOpen = 19;
constexpr int32_t kCongestionZonesOpen = 20;
constexpr int32_t kLowEmissionZonesOpen = 21;
constexpr int32_t kTollAvoid = 22;
constexpr int32_t kNationalNetwork = 23;
constexpr int32_t kFiftyThreeFootRouting = 24;
constexpr int32_t kAccessRule = 25;
constexpr int32_t kCountriesAsStates = 26;
constexpr int32_t kScenicRoute = 27;
constexpr int32_t kPropaneRestricted = 28;
constexpr int32_t kTollAdjust = 29;
constexpr int32_t kTollType = 30;
constexpr int32_t kTollDiscounts = 31;
constexpr int32_t kM2MRouting = 32;
constexpr int32_t kM2MTime = 33;
constexpr int32_t kLength = 34;
constexpr int32_t kWidth = 35;
constexpr int32_t kHeight = 36;
constexpr int32_t kWeight = 37;
constexpr int32_t kWeightPerAxle = 38;
constexpr int32_t kUseHighwayOnly = 39;
constexpr int32_t kTollClosed = 40;
constexpr int32_t kFerryClosed = 41;
constexpr int32_t kRVHeightRestr = 42;
constexpr int32_t kRptCurrency = 43;
constexpr int32_t kRptConvRate = 44;
constexpr int32_t kUnits = 45;
constexpr int32_t kOversizePermit = 46;
constexpr int32_t kNumAxles = 47;
constexpr int32_t kRestrTrucksOnly = 48;
constexpr int32_t kLCV = 49;
constexpr int32_t kCountryAbrev = 50;
constexpr int32_t kFuelUnit = 51;
constexpr int32_t kFuelCost = 52;
constexpr int32_t kMaintenenceCostLoaded = 53;
constexpr int32_t kMaintenenceCostEmpty = 54;
constexpr int32_t kCostTimeLoaded = 55;
constexpr int32_t kCostTimeEmpty = 56;
constexpr int32_t kGreenHouseGas = 57;
constexpr int32_t kMPGCostLoaded = 58;
constexpr int32_t kMPGCostEmpty = 59;
} // namespace TripOption

// Values of the option VehicleType, as stored.
namespace TripVehicle {
constexpr uint32_t kAuto = 0;
constexpr uint32_t kVan = 1;
constexpr uint32_t kRV = 2;
constexpr uint32_t kTruck = 3;
constexpr uint32_t kBus = 4;
constexpr uint32_t kTruckEdit = 5;
constexpr uint32_t kMotorcycle = 6;
constexpr uint32_t kBicycle = 7;
constexpr uint32_t kWalking = 8;
constexpr uint32_t kCrowFlies = 9;
constexpr uint32_t kCarpool = 10;
constexpr uint32_t kTaxi = 11;
} // namespace TripVehicle

// Values of the option RouteType.
namespace TripRouteType {
constexpr uint32_t kQuickest = 0;
constexpr uint32_t kShortest = 1;
constexpr uint32_t kAvoidMajorRoads = 2;
constexpr uint32_t kEconomic = 3;
} // namespace TripRouteType

struct TripOptionEntry {
    int32_t id;
    int32_t changeMask;
    int32_t defaultValue;
    const char16_t* name;
};

// In table order: id 48 sits at position 12.
extern const TripOptionEntry kTripOptionTable[kTripOptionCount];

// The table position of an id, or -1.
int32_t TripOptions_FindIndex(int32_t id);
// The entry of an id, or null.
const TripOptionEntry* TripOptions_FindEntry(int32_t id);
// The first entry whose name equals the first length units of text exactly (length below 0: the whole
// text); null when none.
const TripOptionEntry* TripOptions_FindEntryByName(const char16_t* text, int32_t length);
// The default of an id; 0 for an id the table does not know.
int32_t TripOptions_Default(int32_t id);
// Fills an array of kTripOptionCount values with the defaults, in table order.
void TripOptions_FillDefaults(int32_t* values);

// ---- value texts ----
// The text of a value; a value outside the list gives the text of the option's default.
const char16_t* RouteTypeName(int32_t value);
const char16_t* VehicleTypeName(int32_t value);
const char16_t* TollTypeName(int32_t value);
const char16_t* TimeOfDayName(int32_t value);
// The value of a text, case and accents folded; an unknown text gives the option's default. The
// lenient form of ParseRouteType (for the old key "RoutePreference") looks for the words in the text,
// letter case counting: "Quickest" or "Practical" 0, "Shortest" 1, "Avoid Major Roads" 2.
int32_t ParseRouteType(const char16_t* text, bool lenient = false);
int32_t ParseVehicleType(const char16_t* text);
int32_t ParseTollType(const char16_t* text);
int32_t ParseTimeOfDay(const char16_t* text);
// The decimal value of the first 16 characters; 10000 for an empty text.
int32_t ParseConvRate(const char16_t* text);
// "User Settings\DistUnits": 0 miles, 1 kilometres; 0 without a settings store.
int32_t GetDistUnitsSetting();
