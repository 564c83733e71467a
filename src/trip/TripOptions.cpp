#include "trip/TripOptions.h"

#include <string>

constexpr TripOptionEntry kTripOptionTable[kTripOptionCount] = {
    {TripOption::kRouteType, kChangeRoute, 0, u"RouteType"},
    {TripOption::kVehicleType, kChangeRoute, 0, u"VehicleType"},
    {TripOption::kRoundTrip, kChangeRoute, 0, u"RoundTrip"},
    {TripOption::kHubRouting, kChangeRoute, 0, u"HubRouting"},
    {TripOption::kSeqType, kChangeRoute, 0, u"SeqType"},
    {TripOption::kFavorAvoid, kChangeRoute, 1, u"FavorAvoid"},
    {TripOption::kDistUnits, kChangeDirections, 0, u"DistUnits"},
    {TripOption::kTakeABreak, kChangeDirections, 0, u"TakeABreak"},
    {TripOption::kBreakTime, kChangeDirections, 0, u"BreakTime"},
    {TripOption::kBreakWaitTime, kChangeDirections, 0, u"BreakWaitTime"},
    {TripOption::kBorderWaitTime, kChangeDirections, 0, u"BorderWaitTime"},
    {TripOption::kRestrTrucks, kChangeRoute, 1, u"RestrTrucks"},
    {TripOption::kRestrTrucksOnly, kChangeRoute, 0, u"RestrTrucksOnly"},
    {TripOption::kTranslateAlias, kChangeDirections, 0, u"TranslateAlias"},
    {TripOption::kStateOrder, kChangeDirections, 1, u"StateOrder"},
    {TripOption::kFerryMiles, kChangeDirections, 1, u"FerryMiles"},
    {TripOption::kLoadedCost, kChangeDirections, 13600, u"LoadedCost"},
    {TripOption::kEmptyCost, kChangeDirections, 13600, u"EmptyCost"},
    {TripOption::kFirstStop, kChangeDirections, 1, u"FirstStop"},
    {TripOption::kHazType, kChangeRoute, 0, u"HazType"},
    {TripOption::kBordersOpen, kChangeRoute, 1, u"BordersOpen"},
    {TripOption::kCongestionZonesOpen, kChangeRoute, 2, u"CongestionZonesOpen"},
    {TripOption::kLowEmissionZonesOpen, kChangeRoute, 1, u"LowEmissionZonesOpen"},
    {TripOption::kTollAvoid, kChangeRoute, 0, u"TollAvoid"},
    {TripOption::kNationalNetwork, kChangeRoute, 0, u"NationalNetwork"},
    {TripOption::kFiftyThreeFootRouting, kChangeRoute, 0, u"53FootRouting"},
    {TripOption::kAccessRule, kChangeRoute, 1, u"AccessRule"},
    {TripOption::kCountriesAsStates, kChangeRoute, 0, u"CountriesAsStates"},
    {TripOption::kScenicRoute, kChangeRoute, 0, u"ScenicRoute"},
    {TripOption::kPropaneRestricted, kChangeRoute, 0, u"PropaneRestricted"},
    {TripOption::kTollAdjust, kChangeRoute, 175, u"TollAdjust"},
    {TripOption::kTollType, kChangeDirections, 0, u"TollType"},
    {TripOption::kTollDiscounts, kChangeDirections, 0, u"TollDiscounts"},
    {TripOption::kM2MRouting, kChangeRoute, 0, u"M2MRouting"},
    {TripOption::kM2MTime, kChangeRoute, 0, u"M2MTime"},
    {TripOption::kLength, kChangeRoute, -1, u"Length"},
    {TripOption::kWidth, kChangeRoute, -1, u"Width"},
    {TripOption::kHeight, kChangeRoute, -1, u"Height"},
    {TripOption::kWeight, kChangeRoute, -1, u"Weight"},
    {TripOption::kWeightPerAxle, kChangeRoute, -1, u"WeightPerAxle"},
    {TripOption::kUseHighwayOnly, kChangeRoute, 0, u"UseHighwayOnly"},
    {TripOption::kTollClosed, kChangeRoute, 0, u"TollClosed"},
    {TripOption::kFerryClosed, kChangeRoute, 0, u"FerryClosed"},
    {TripOption::kRVHeightRestr, kChangeRoute, 150, u"RVHeightRestr"},
    {TripOption::kRptCurrency, kChangeDirections, 0, u"RptCurrency"},
    {TripOption::kRptConvRate, kChangeDirections, 10000, u"RptConvRate"},
    {TripOption::kUnits, kChangeRoute, 0, u"Units"},
    {TripOption::kOversizePermit, kChangeRoute, 0, u"OversizePermit"},
    {TripOption::kNumAxles, kChangeRoute, 5, u"NumAxles"},
    {TripOption::kLCV, kChangeRoute, 0, u"LCV"},
    {TripOption::kCountryAbrev, kChangeRoute, 4, u"CountryAbrev"},
    {TripOption::kFuelUnit, kChangeDirections, 0, u"FuelUnit"},
    {TripOption::kFuelCost, kChangeDirections, 27100, u"FuelCost"},
    {TripOption::kMaintenenceCostLoaded, kChangeDirections, 1200, u"MaintenenceCostLoaded"},
    {TripOption::kMaintenenceCostEmpty, kChangeDirections, 1200, u"MaintenenceCostEmpty"},
    {TripOption::kCostTimeLoaded, kChangeDirections, 401100, u"CostTimeLoaded"},
    {TripOption::kCostTimeEmpty, kChangeDirections, 401100, u"CostTimeEmpty"},
    {TripOption::kGreenHouseGas, kChangeDirections, 222000, u"GreenHouseGas"},
    {TripOption::kMPGCostLoaded, kChangeDirections, 60000, u"MPGCostLoaded"},
    {TripOption::kMPGCostEmpty, kChangeDirections, 60000, u"MPGCostEmpty"},
};

namespace {

// The table's index of every id, made at compile time: a route asks for options a few hundred times.
// Ids run from 0 up; the first row of an id wins, as a walk of the table would find it.
struct OptionIndex {
    int8_t of[kTripOptionCount];
};

constexpr OptionIndex MakeOptionIndex() {
    OptionIndex index{};
    for (int8_t& i : index.of)
        i = -1;
    for (int32_t i = kTripOptionCount - 1; i >= 0; --i) {
        const int32_t id = kTripOptionTable[i].id;
        // An id outside the index stops the build: the look-up below could not find it.
        if (id < 0 || id >= kTripOptionCount) throw "trip option id outside the index";
        index.of[id] = int8_t(i);
    }
    return index;
}

constexpr OptionIndex kOptionIndex = MakeOptionIndex();

} // namespace

int32_t TripOptions_FindIndex(int32_t id) {
    return id >= 0 && id < kTripOptionCount ? kOptionIndex.of[id] : -1;
}

const TripOptionEntry* TripOptions_FindEntry(int32_t id) {
    const int32_t i = TripOptions_FindIndex(id);
    return i < 0 ? nullptr : &kTripOptionTable[i];
}

const TripOptionEntry* TripOptions_FindEntryByName(const char16_t* text, int32_t length) {
    if (text == nullptr) return nullptr;
    const size_t n = length < 0 ? std::char_traits<char16_t>::length(text) : static_cast<size_t>(length);
    for (const TripOptionEntry& entry : kTripOptionTable) {
        const size_t nameLength = std::char_traits<char16_t>::length(entry.name);
        if (nameLength == n && std::char_traits<char16_t>::compare(entry.name, text, n) == 0) return &entry;
    }
    return nullptr;
}

int32_t TripOptions_Default(int32_t id) {
    const TripOptionEntry* entry = TripOptions_FindEntry(id);
    return entry ? entry->defaultValue : 0;
}

void TripOptions_FillDefaults(int32_t* values) {
    for (int32_t i = 0; i < kTripOptionCount; ++i)
        values[i] = kTripOptionTable[i].defaultValue;
}
