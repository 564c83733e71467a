/*
 * Translates between the rows of settings lists and the options behind them. Each binding pairs a
 * widget name with a load function, which appends the values of the chosen rows, and in nearly
 * every case a save function, which reads such a list back. Most work on the current trip and
 * gather the change bits its setters return in the caller's mask; a few use the settings store or
 * the active profile instead and leave the mask alone. Row numbers are the contract between a load
 * and its save, and some of them depend on the data region.
 */
#include "app_windows/settings/RouteBindings.h"

#include "app/AppHub.h"
#include "app/UIHandlers.h"
#include "app_windows/settings/DeviceBindings.h"
#include "app_windows/settings/GuidanceBindings.h"
#include "app_windows/settings/LivePages.h"
#include "app_windows/settings/RoutingProfilePages.h"
#include "config/ConfigStore.h"
#include "dqorutil/Rounding.h"
#include "guidance/GuidanceModule.h"
#include "guidance/gpsmanager/GpsManager.h"
#include "region/RegionModule.h"
#include "region/RegionTables.h"
#include "trip/CTrip.h"
#include "trip/TripManager.h"
#include "trip/TripModule.h"
#include "trip/TripOptions.h"

namespace {

using Values = CDynArray<int32_t>;

constexpr const char* kUserSection = "User Settings";
constexpr const char* kSafetyViewSection = "SafetyView";
// Data regions whose check groups have more rows.
constexpr int32_t kRegionWithTruckRows = 4;
// In this region the truck list has just two rows, scenic route and trucks.
constexpr int32_t kRegionWithTruckLimit = 3;
// RVHeightRestr outside North America, and the vehicle types of the profile's speed tables.
constexpr int32_t kRVHeightDefault = 150;
constexpr int32_t kVehicleTypeLast = 11;
constexpr int32_t kHazTypeLast = 6;
constexpr int32_t kCongestionLast = 2;
// Speed steps: 5 mph, or 10 km/h; km/h per mph as the lists show them, and back.
constexpr int32_t kMphStep = 5;
constexpr int32_t kKmhStep = 10;
constexpr double kKmhPerMph = 1.6;
// The exact inverse of kKmhPerMph (1.6 * 0.625 = 1); the two must change together.
constexpr double kMphPerKmh = 0.625;
// A change of units puts the safety view back at this distance: tenths in the store, miles in guidance.
constexpr int32_t kSafetyViewTenths = 7;
// The same distance as kSafetyViewTenths in the other unit: 7 tenths are 0.7 miles.
constexpr double kSafetyViewMiles = 0.7;
constexpr int32_t kGuidanceModeView = 1;

using binding::Contains;
using binding::CurrentTrip;
using binding::First;
using binding::Metric;
using binding::Setting;
using binding::Trips;
using binding::ViewTrip;

// Without tables the region is 0, which matches neither truck region, so the region's extra rows
// are neither loaded nor saved by the functions that ask for it.
int32_t DataRegion() {
    region::RegionTables* tables = GetRegionTables();
    return tables != nullptr ? tables->currentRegion.load() : 0;
}

bool IsSet(const CTrip* trip, int32_t option) {
    return trip != nullptr && trip->GetOption(option) != 0;
}

// The bits are added with OR, so a save that sets several options reports all their changes.
// Without a current trip nothing is written and the mask stays as it was.
void SetOption(int32_t option, int32_t value, int32_t& mask) {
    if (CTrip* trip = CurrentTrip()) mask |= trip->SetOption(option, value);
}

void AppendIf(Values& values, bool condition, int32_t value) {
    if (condition) values.Append(value);
}

// The option's value, or the given value with no trip.
void LoadOption(Values& values, int32_t option) {
    const CTrip* trip = CurrentTrip();
    values.Append(trip != nullptr ? trip->GetOption(option) : 0);
}

// ---- trip options ----

void LoadVehicleType(Values& values) {
    LoadOption(values, TripOption::kVehicleType);
}
void SaveVehicleType(const Values& values, int32_t& mask) {
    const int32_t v = First(values);
    // A type outside 0 to 11 is dropped and the trip keeps its old one.
    if (v >= 0 && v <= kVehicleTypeLast) SetOption(TripOption::kVehicleType, v, mask);
}

// Outside region 4 the list shows the fixed default whatever the trip holds, and SaveRVHeight
// writes nothing there, so that default never reaches the trip.
void LoadRVHeight(Values& values) {
    if (DataRegion() != kRegionWithTruckRows) {
        values.Append(kRVHeightDefault);
        return;
    }
    LoadOption(values, TripOption::kRVHeightRestr);
}
void SaveRVHeight(const Values& values, int32_t& mask) {
    if (DataRegion() == kRegionWithTruckRows) SetOption(TripOption::kRVHeightRestr, First(values), mask);
}

void LoadRouteType(Values& values) {
    LoadOption(values, TripOption::kRouteType);
}
void SaveRouteType(const Values& values, int32_t& mask) {
    SetOption(TripOption::kRouteType, First(values), mask);
}

// Tolls: 1 avoided, 0 closed, 2 allowed.
void LoadTolls(Values& values) {
    const CTrip* trip = CurrentTrip();
    if (trip == nullptr) {
        values.Append(2);
        return;
    }
    // Avoidance is tested first: a trip with both options set reads as 1.
    values.Append(trip->GetOption(TripOption::kTollAvoid) == 1    ? 1
                  : trip->GetOption(TripOption::kTollClosed) == 1 ? 0
                                                                  : 2);
}
void SaveTolls(const Values& values, int32_t& mask) {
    const int32_t v = First(values);
    // Both options are written each time, so at most one ends up set: row 1 gives avoid 1 and
    // closed 0, row 0 gives avoid 0 and closed 1, row 2 clears both.
    SetOption(TripOption::kTollAvoid, v == 1 ? 1 : 0, mask);
    SetOption(TripOption::kTollClosed, v == 0 ? 1 : 0, mask);
}

// The list holds the numbers of the checked rows: a trip with ferries closed and borders open
// loads as 0 and 3. RoutingChecksSave must use the same numbers.
void LoadRoutingChecksRows(Values& values, bool regionRows) {
    const CTrip* trip = CurrentTrip();
    AppendIf(values, IsSet(trip, TripOption::kFerryClosed), 0);
    AppendIf(values, IsSet(trip, TripOption::kScenicRoute), 1);
    if (!regionRows) return;
    AppendIf(values, IsSet(trip, TripOption::kPropaneRestricted), 2);
    AppendIf(values, IsSet(trip, TripOption::kBordersOpen), 3);
}
void LoadRoutingChecks(Values& values) {
    LoadRoutingChecksRows(values, DataRegion() == kRegionWithTruckRows);
}
// This form and the one for "routingcheckboxes_eu" fix the set of rows; the plain form chooses it
// by the data region.
void LoadRoutingChecksNa(Values& values) {
    LoadRoutingChecksRows(values, true);
}
void LoadRoutingChecksEu(Values& values) {
    LoadRoutingChecksRows(values, false);
}

void LoadOptimize(Values& values) {
    AppendIf(values, CurrentTrip() != nullptr && CurrentTrip()->GetOption(TripOption::kSeqType) == 1, 0);
}
void SaveOptimize(const Values& values, int32_t& mask) {
    SetOption(TripOption::kSeqType, Contains(values, 0) ? 1 : 0, mask);
}

// The row is the reverse of the option: it is checked while kRestrTrucks is anything but 1, and
// also with no trip. TruckChecksSave matches this by writing 0 for a checked row and 1 for an
// unchecked one.
bool TrucksRestricted(const CTrip* trip) {
    return trip == nullptr || trip->GetOption(TripOption::kRestrTrucks) != 1;
}

// Row numbers belong to one list only: the scenic route is row 0 here but row 1 in the routing
// checks, and the trucks row is 3 here but 1 in the short truck list.
void LoadTruckChecksNa(Values& values) {
    const CTrip* trip = CurrentTrip();
    AppendIf(values, IsSet(trip, TripOption::kScenicRoute), 0);
    AppendIf(values, IsSet(trip, TripOption::kNationalNetwork), 1);
    AppendIf(values, IsSet(trip, TripOption::kFiftyThreeFootRouting), 2);
    AppendIf(values, TrucksRestricted(trip), 3);
    AppendIf(values, IsSet(trip, TripOption::kBordersOpen), 4);
}
void LoadTruckChecksEu(Values& values) {
    const CTrip* trip = CurrentTrip();
    AppendIf(values, IsSet(trip, TripOption::kScenicRoute), 0);
    AppendIf(values, TrucksRestricted(trip), 1);
}
void LoadTruckChecks(Values& values) {
    const int32_t region = DataRegion();
    if (region == kRegionWithTruckRows) {
        LoadTruckChecksNa(values);
    } else if (region == kRegionWithTruckLimit) {
        LoadTruckChecksEu(values);
    } else {
        // Other regions have the scenic row alone.
        AppendIf(values, IsSet(CurrentTrip(), TripOption::kScenicRoute), 0);
    }
}

// Hazardous material: types 0..6; another stored type shows no row.
void LoadHazmat(Values& values) {
    const CTrip* trip = CurrentTrip();
    if (trip == nullptr) {
        values.Append(0);
        return;
    }
    const int32_t type = trip->GetOption(TripOption::kHazType);
    AppendIf(values, type >= 0 && type <= kHazTypeLast, type);
}
void SaveHazmat(const Values& values, int32_t& mask) {
    SetOption(TripOption::kHazType, First(values), mask);
}

void LoadCongestion(Values& values) {
    const CTrip* trip = CurrentTrip();
    const int32_t v = trip != nullptr ? trip->GetOption(TripOption::kCongestionZonesOpen) : 0;
    // Any stored value but 0 and 1 shows as row 2, so a 5 would load as 2.
    values.Append(v == 0 || v == 1 ? v : 2);
}
void SaveCongestion(const Values& values, int32_t& mask) {
    const int32_t v = First(values);
    if (v >= 0 && v <= kCongestionLast) SetOption(TripOption::kCongestionZonesOpen, v, mask);
}

void LoadTakeBreak(Values& values) {
    AppendIf(values, IsSet(CurrentTrip(), TripOption::kTakeABreak), 0);
}
void SaveTakeBreak(const Values& values, int32_t& mask) {
    SetOption(TripOption::kTakeABreak, Contains(values, 0) ? 1 : 0, mask);
}

void LoadBreakEvery(Values& values) {
    LoadOption(values, TripOption::kBreakTime);
}
void SaveBreakEvery(const Values& values, int32_t& mask) {
    SetOption(TripOption::kBreakTime, First(values), mask);
}

void LoadBreakFor(Values& values) {
    LoadOption(values, TripOption::kBreakWaitTime);
}
void SaveBreakFor(const Values& values, int32_t& mask) {
    SetOption(TripOption::kBreakWaitTime, First(values), mask);
}

// ---- routing profiles ----

void LoadSkipConfirmProfile(Values& values) {
    AppendIf(values, Setting(kUserSection, "SkipConfirmProfile") != 0, 0);
}
// Kept in the user settings rather than on a trip, so there are no change bits to report.
void SaveSkipConfirmProfile(const Values& values, int32_t&) {
    Config_SetUserBool(kUserSection, "SkipConfirmProfile", Contains(values, 0));
}

void LoadProfileSpin(Values& values) {
    TripManager* trips = Trips();
    values.Append(trips != nullptr ? trips->GetActiveProfileIndex() : 0);
}
void SaveProfileSpin(const Values& values, int32_t&) {
    // Switches the active profile by its position, the same index LoadProfileSpin shows.
    if (TripManager* trips = Trips()) trips->SetActiveProfileAt(First(values));
}

// ---- road classes ----

// A profile write: the trip sends event 143 with the kind and discards the route.
void WriteRoadValue(int32_t kind, int32_t roadClass, int32_t value, int32_t& mask) {
    if (CTrip* trip = CurrentTrip()) mask |= trip->SetRoadSpeed(kind, roadClass, value);
}

int32_t RoadWeight(int32_t roadClass) {
    const CTrip* trip = CurrentTrip();
    return trip != nullptr ? trip->GetRoadSpeed(CTrip::kRoadWeightKind, roadClass) : 0;
}

// The road class is a template argument because the load and save signatures have no room for one;
// each class thus gets a function of its own to put in the table.
template <int32_t Class> void LoadWeight(Values& values) {
    values.Append(RoadWeight(Class));
}
template <int32_t Class> void SaveWeight(const Values& values, int32_t& mask) {
    WriteRoadValue(CTrip::kRoadWeightKind, Class, First(values), mask);
}
// Freeways are classes 1 and 2.
void SaveFreewayWeight(const Values& values, int32_t& mask) {
    // The list loads its weight from class 1 alone, so both classes are written with the same
    // value to keep them equal.
    WriteRoadValue(CTrip::kRoadWeightKind, 1, First(values), mask);
    WriteRoadValue(CTrip::kRoadWeightKind, 2, First(values), mask);
}

// Reads the second speed kind only; SaveSpeed writes the same speed to both kinds, so either would
// show what was last saved here.
template <int32_t Class> void LoadSpeed(Values& values) {
    const CTrip* trip = CurrentTrip();
    values.Append(SpeedIndexFromMph(trip != nullptr ? trip->GetRoadSpeed(CTrip::kRoadSpeed2Kind, Class) : 0));
}
template <int32_t Class> void SaveSpeed(const Values& values, int32_t& mask) {
    // Converted once, before the writes, so both kinds receive the same mph value.
    const int32_t mph = MphFromSpeedIndex(First(values));
    WriteRoadValue(CTrip::kRoadSpeed2Kind, Class, mph, mask);
    WriteRoadValue(CTrip::kRoadSpeed1Kind, Class, mph, mask);
}

// ---- distance units ----

void LoadUnits(Values& values) {
    values.Append(Metric() ? 1 : 0);
}
void SaveUnits(const Values& values, int32_t&) {
    ApplyDistanceUnits(First(values));
}

// A null save marks a binding that is only loaded, as "Profile_Select" is.
struct RouteBinding {
    const char16_t* name;
    SettingLoadFn load;
    SettingSaveFn save;
};

// In the table's registration order; the bindings of the other pages come between them there.
const RouteBinding kRouteBindings[] = {
    {u"vehicletype", LoadVehicleType, SaveVehicleType},
    {u"RVHeightRestriction", LoadRVHeight, SaveRVHeight},
    {u"routingtype", LoadRouteType, SaveRouteType},
    {u"routingtollroad", LoadTolls, SaveTolls},
    {u"routingcheckboxes", LoadRoutingChecks, RoutingChecksSave},
    {u"routingcheckboxes_na", LoadRoutingChecksNa, RoutingChecksSave},
    {u"routingcheckboxes_eu", LoadRoutingChecksEu, RoutingChecksSave},
    {u"optimize_check", LoadOptimize, SaveOptimize},
    {u"routingcheckboxes_laptoptruck", LoadTruckChecks, TruckChecksSave},
    {u"routingcheckboxes_truck_na", LoadTruckChecksNa, TruckChecksSave},
    {u"routingcheckboxes_truck_eu", LoadTruckChecksEu, TruckChecksSave},
    {u"hazmat", LoadHazmat, SaveHazmat},
    {u"hazmat_na", LoadHazmat, SaveHazmat},
    {u"hazmat_eu", LoadHazmat, SaveHazmat},
    {u"congestion", LoadCongestion, SaveCongestion},
    {u"take_break", LoadTakeBreak, SaveTakeBreak},
    {u"break_every", LoadBreakEvery, SaveBreakEvery},
    {u"break_for", LoadBreakFor, SaveBreakFor},
    {u"SkipConfirmProfile", LoadSkipConfirmProfile, SaveSkipConfirmProfile},
    {u"routing_profile_spin", LoadProfileSpin, SaveProfileSpin},
    {u"freeways", LoadWeight<1>, SaveFreewayWeight},
    {u"freeways_speed", LoadSpeed<1>, SaveSpeed<1>},
    {u"divided_highways", LoadWeight<3>, SaveWeight<3>},
    {u"divided_highways_speed", LoadSpeed<3>, SaveSpeed<3>},
    {u"primary_highways", LoadWeight<4>, SaveWeight<4>},
    {u"primary_highways_speed", LoadSpeed<4>, SaveSpeed<4>},
    {u"secondary_roads", LoadWeight<6>, SaveWeight<6>},
    {u"secondary_roads_speed", LoadSpeed<6>, SaveSpeed<6>},
    {u"local_streets", LoadWeight<8>, SaveWeight<8>},
    {u"local_streets_speed", LoadSpeed<8>, SaveSpeed<8>},
    {u"mapunits", LoadUnits, SaveUnits},
    {u"units", LoadUnits, SaveUnits},
    {u"Profile_Select", LoadProfileSpin, nullptr},
};

} // namespace

namespace binding {

// A missing store reads as 0, which the callers here take as off, or as miles for the units.
int32_t Setting(const char* section, const char* key) {
    ConfigStore* store = GetConfigStore();
    return store != nullptr ? store->GetInt(section, key) : 0;
}

// Engines are asked only when running: asking starts them.
TripManager* Trips() {
    return TripModule::Instance().IsInitialised() ? Trip_GetManager() : nullptr;
}

CTrip* CurrentTrip() {
    TripManager* trips = Trips();
    return trips != nullptr ? trips->GetTrip(TripManager::kCurrentTrip) : nullptr;
}

// The trip of the hub's current view, which need not be the current trip that the options are read
// from and written to.
CTrip* ViewTrip() {
    AppHub* hub = PeekAppHub();
    HubCurrentView* view = hub != nullptr ? hub->GetCurrentView() : nullptr;
    TripManager* trips = Trips();
    return view != nullptr && trips != nullptr ? trips->GetTrip(view->tripId) : nullptr;
}

// Without a trip in the view the units count as miles, whatever the setting says; the speed lists
// then run in 5 mph steps.
bool Metric() {
    return ViewTrip() != nullptr && Setting(kUserSection, "DistUnits") == 1;
}

// For lists with a single choice: the caller must pass at least one value.
int32_t First(const CDynArray<int32_t>& values) {
    return values[0];
}

bool Contains(const CDynArray<int32_t>& values, int32_t v) {
    for (uint32_t i = 0; i < values.Count(); ++i)
        if (values[i] == v) return true;
    return false;
}

} // namespace binding

// An unchecked row is simply absent from the list, so each option is written as 0 or 1 rather than
// only set.
void RoutingChecksSave(const Values& values, int32_t& mask) {
    SetOption(TripOption::kFerryClosed, Contains(values, 0) ? 1 : 0, mask);
    SetOption(TripOption::kScenicRoute, Contains(values, 1) ? 1 : 0, mask);
    // Elsewhere rows 2 and 3 are not written, and the trip's propane and border options keep their
    // values.
    if (DataRegion() != kRegionWithTruckRows) return;
    SetOption(TripOption::kPropaneRestricted, Contains(values, 2) ? 1 : 0, mask);
    SetOption(TripOption::kBordersOpen, Contains(values, 3) ? 1 : 0, mask);
}

void TruckChecksSave(const Values& values, int32_t& mask) {
    SetOption(TripOption::kScenicRoute, Contains(values, 0) ? 1 : 0, mask);
    // The region must be known before row 1 can be read: it is the national network in region 4
    // and the trucks row in region 3.
    const int32_t region = DataRegion();
    if (region == kRegionWithTruckRows) {
        SetOption(TripOption::kNationalNetwork, Contains(values, 1) ? 1 : 0, mask);
        SetOption(TripOption::kFiftyThreeFootRouting, Contains(values, 2) ? 1 : 0, mask);
        SetOption(TripOption::kRestrTrucks, Contains(values, 3) ? 0 : 1, mask);
        SetOption(TripOption::kBordersOpen, Contains(values, 4) ? 1 : 0, mask);
    }
    if (region == kRegionWithTruckLimit)
        SetOption(TripOption::kRestrTrucks, Contains(values, 1) ? 0 : 1, mask);
}

// Index 0 is one step, 5 mph or 10 km/h. In miles 55 gives (55 - 5) / 5 = 10, and 57 also gives
// 10, since the division drops the rest. In metric 55 mph becomes 88 km/h, rounds to 90 and gives
// index 8.
int32_t SpeedIndexFromMph(int32_t mph) {
    int32_t s = mph, step = kMphStep;
    if (Metric()) {
        s = RoundToInt(double(s) * kKmhPerMph);
        // Rounds to the nearest 10 km/h, halves upward: 84 becomes 80 and 85 becomes 90.
        s = ((s + kKmhStep / 2) / kKmhStep) * kKmhStep;
        step = kKmhStep;
    }
    const int32_t index = (s - step) / step;
    // Speeds below one step, 0 included, fall on the first row.
    return index < 0 ? 0 : index;
}

// The inverse of SpeedIndexFromMph, exact in miles for multiples of 5. In metric index 8 is 90
// km/h, or 56.25, stored as 56 mph: a speed of 55 comes back as 56, which maps to index 8 again
// and then stays put. A negative index counts as 0.
int32_t MphFromSpeedIndex(int32_t index) {
    const bool metric = Metric();
    const int32_t step = metric ? kKmhStep : kMphStep;
    // A stored index is at most a few dozen; anything far beyond would overflow the step product.
    const int64_t steps = index < 0 ? 1 : int64_t(index) + 1;
    const int64_t v = int64_t(step) * steps;
    // The product is formed in 64 bits and capped before narrowing, so a huge index gives the
    // largest int32_t value instead of wrapping.
    const int32_t clamped = v > INT32_MAX ? INT32_MAX : int32_t(v);
    return metric ? RoundToInt(double(clamped) * kMphPerKmh) : clamped;
}

void ApplyDistanceUnits(int32_t units) {
    // Without a trip in the view the current units count as 0, as in Metric, so asking for 0 then
    // resets nothing.
    const int32_t current = ViewTrip() != nullptr ? Setting(kUserSection, "DistUnits") : 0;
    if (units != current) {
        Config_SetUserInt(kSafetyViewSection, "SafetyViewDist", kSafetyViewTenths);
        GpsManager* gps = GuidanceModule::Instance().IsInitialised() ? Guidance_GetGpsManager() : nullptr;
        if (gps != nullptr) gps->SetSafetyViewDistance(kSafetyViewMiles);
        CTrip* guided = nullptr;
        // In guidance mode 1 the trip to refresh is the one in the view; otherwise it is the one
        // the GPS manager follows. Either lookup may give none, hence the test before Invalidate.
        if (gps != nullptr && gps->GuidanceMode() == kGuidanceModeView) {
            guided = ViewTrip();
        } else if (TripManager* trips = Trips()) {
            guided = trips->GetTrip(gps != nullptr ? gps->TripId() : TripManager::kNoTrip);
        }
        // Its directions hold distances in the old units.
        if (guided != nullptr) guided->Invalidate(kChangeDirections);
    }
    // Written on every call, even with the units unchanged, and after the steps above, so Metric
    // answers with the old units until here. Any value but 1 is stored as 0.
    Config_SetUserInt(kUserSection, "DistUnits", units == 1 ? 1 : 0);
}

void RegisterRouteBindings(SettingBindingTable& table) {
    for (const RouteBinding& b : kRouteBindings)
        table.Insert(b.name, b.load, b.save);
}

// The one place where the groups of bindings come together: a new group is offered only once its
// register function is called here.
void RegisterSettingBindings(SettingBindingTable& table) {
    RegisterRouteBindings(table);
    RegisterGuidanceBindings(table);
    RegisterLiveBindings(table);
    RegisterRoutingProfileBindings(table);
    RegisterDeviceBindings(table);
}

void InstallSettingBindings() {
    // Hands over the function, not a filled table: the bindings go in when the registrar is run
    // with a table.
    SetSettingBindingRegistrar(&RegisterSettingBindings);
}
