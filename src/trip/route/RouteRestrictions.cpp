/*
 * Decides whether a restriction row of the map holds for one vehicle, load and moment.
 * ReadSearchClock supplies the moment and the tests take it as an argument, so one reading can
 * serve many rows. TurnRestrictionApplies filters by vehicle first, then by time, and consults the
 * installed decoder only for conditional rows. Between calls the code keeps two atomic function
 * pointers and a per-thread copy of the forced day and hour.
 */
#include "trip/route/RouteRestrictions.h"

#include <atomic>

#include "config/ConfigStore.h"
#include "grid/GridBlob.h"
#include "trip/CTrip.h"
#include "trip/TripOptions.h"
#include "trip/route/LinkCosting.h"

namespace {

constexpr const char* kUserSettings = "User Settings";
constexpr const char* kForceDays = "ForceDays";
constexpr const char* kForceHours = "ForceHours";
constexpr int32_t kWeightUnset = -1;

std::atomic<TripLocalTimeFn> g_localTime{nullptr};
std::atomic<TripConditionalDecoder> g_decoder{nullptr};

// A truck has two bits, so a row naming either one covers it: 0x0010 & 0x0030 is not zero.
uint16_t VehicleBitsOf(int32_t vehicleType) {
    switch (vehicleType) {
    case RouteVehicle::kAuto: return 0x0001;
    case RouteVehicle::kTruck: return 0x0030;
    case RouteVehicle::kBus: return 0x0008;
    case RouteVehicle::kBicycle: return 0x2000;
    case RouteVehicle::kWalking: return 0x1000;
    case RouteVehicle::kCarpool: return 0x0002;
    case RouteVehicle::kTaxi: return 0x0004;
    default: return 0; // van, RV, truck edit, motorcycle, crow flies: no restriction names them
    }
}

bool TimeRowMatches(const RestrictionViews& views, int32_t row, const CalendarTime& clock) {
    return RestrictionTime_Matches(views.restrictionTime.GetItem(row), clock);
}

} // namespace

void Trip_SetLocalTimeSource(TripLocalTimeFn fn) {
    // Release pairs with the acquire load in ReadSearchClock, so data written before the
    // installation is visible to the function's caller.
    g_localTime.store(fn, std::memory_order_release);
}

void Trip_SetConditionalDecoder(TripConditionalDecoder fn) {
    g_decoder.store(fn, std::memory_order_release);
}

CalendarTime ReadSearchClock() {
    CalendarTime clock{};
    const TripLocalTimeFn source = g_localTime.load(std::memory_order_acquire);
    if (source)
        source(&clock);
    else
        GetLocalTimeFields(&clock);
    // A route reads the clock a few times, and the two lookups cost far more than the rest of it: each
    // thread keeps what it read with the store's stamp and looks up again only once the stamp moved.
    // The stamp is read before the values, so a change made meanwhile moves it past what is kept.
    struct ForcedClock {
        // Compared along with the stamp, because a different store could carry the same stamp
        // value.
        const ConfigStore* store = nullptr;
        uint64_t stamp = 0;
        int32_t days = 0;
        int32_t hours = 0;
    };
    thread_local ForcedClock forced;
    ConfigStore* store = GetConfigStore();
    if (store == nullptr) {
        forced = ForcedClock{};
    } else if (const uint64_t stamp = store->ChangeStamp(); forced.store != store || forced.stamp != stamp) {
        forced = {store, stamp, store->GetInt(kUserSettings, kForceDays), store->GetInt(kUserSettings, kForceHours)};
    }
    // Each override stands alone: days -1 with hours 8 keeps the weekday read above and sets the
    // hour to 8.
    if (forced.days >= 0) clock.dayOfWeek = uint16_t(forced.days);
    if (forced.hours >= 0) clock.hour = uint16_t(forced.hours);
    return clock;
}

bool RestrictionVehicleMatch(uint16_t vehicleBits, int32_t vehicleType) {
    return (vehicleBits & VehicleBitsOf(vehicleType)) != 0;
}

bool RestrictionTime_Matches(const uint8_t* timeRow, const CalendarTime& clock) {
    return RestrictionTime::AppliesAt(timeRow, &clock) == kGridDone;
}

bool ConditionalRestrictionApplies(uint32_t first, uint32_t second, const CTrip& trip) {
    const TripConditionalDecoder decode = g_decoder.load(std::memory_order_acquire);
    int32_t limit = 0, flag = 0, hazmat = 0;
    if (!decode || !decode(first, second, &limit, &flag, &hazmat)) return false;
    if (HazmatRestrictionTable::Lookup(hazmat, trip.GetOption(TripOption::kHazType))) return true;
    const int32_t weight = trip.GetOption(TripOption::kWeight);
    // The limit itself is still allowed: with a limit of 80, a weight of 80 passes and 81 is
    // restricted.
    return weight != kWeightUnset && weight > limit;
}

void RestrictionViews::Bind(const GridRef& grid) {
    grid.BindTable(turnData);
    grid.BindTable(specRestr);
    grid.BindTable(restrictionTime);
    grid.BindTable(linkSpecialRestr);
}

bool TurnRestrictionApplies(const RestrictionViews& views, int32_t vehicleType, int32_t row, const CTrip& trip,
                            bool timed, const CalendarTime& clock) {
    // A negative type gets past this check but maps to no vehicle bits, so the match below refuses
    // it.
    if (vehicleType >= RouteVehicle::kTypeCount) return false;
    const TurnDataRecord turn = views.turnData.Get(row);
    if (!RestrictionVehicleMatch(turn.condition, vehicleType)) return false;
    // For a truck, an untimed row with condition 0x0030 holds in either mode, while one with
    // 0x313F holds only when timed is clear.
    if (turn.specRestrRow == 0) {
        // An untimed row for every vehicle is the graph's own permanent restriction.
        if (turn.timeRow == 0) return !timed || turn.condition != kRestrictionAllVehicles;
        return TimeRowMatches(views, turn.timeRow, clock);
    }
    // The turn row stores the SpecRestr row plus one, which leaves 0 to mean none: a stored 3
    // reads row 2.
    const uint8_t* raw = views.specRestr.GetItem(int32_t(turn.specRestrRow) - 1);
    const SpecRestrRecord special = SpecRestrRecord::Read(raw);
    if (!TimeRowMatches(views, special.timeRow, clock)) return false;
    // Other kinds are settled by the time test alone; a conditional row must also have its first
    // eight bytes decoded and matched against the load.
    return special.kind != kSpecRestrConditional ||
           ConditionalRestrictionApplies(LoadU32(raw), LoadU32(raw + 4), trip);
}
