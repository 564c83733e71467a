// The restrictions of the map that hold only at some times, for some vehicles or some loads: closures of
// one direction of a link ("Link SpecialRestr", "SpecRestr" and "Restriction Time" rows), forbidden
// turns and forbidden sequences of links ("Turn Data" rows). The link costing reads the clock once per
// level (ReadSearchClock) and asks these functions which rows apply now to the trip's vehicle and load;
// the search level keeps what applies (SearchLevel.h).
//
// Local time comes from a replaceable source (Trip_SetLocalTimeSource; the device's local time by
// default) so that a test can fix the hour; the settings "User Settings\ForceDays" and
// "User Settings\ForceHours" override the day of week and the hour when they are 0 or more. The
// decoding of a conditional restriction's value (weight limit, hazardous-load code) belongs to the
// Link module, which installs it (Trip_SetConditionalDecoder); without it no conditional restriction
// applies. Pure functions over rows; the sources are installed before routing starts and read from the
// route-calculation thread.
#pragma once

#include <cstdint>

#include "dqorutil/TimeHelpers.h"
#include "grid/GridRef.h"
#include "grid/LinkSpecialRestrRecord.h"
#include "grid/RestrictionTimeRecord.h"
#include "grid/SpecRestrRecord.h"
#include "grid/TurnDataRecord.h"

class CTrip;

// Vehicle types of the trip option VehicleType.
namespace RouteVehicle {
constexpr int32_t kAuto = 0;
constexpr int32_t kVan = 1;
constexpr int32_t kRV = 2;
constexpr int32_t kTruck = 3;
constexpr int32_t kBus = 4;
constexpr int32_t kTruckEdit = 5;
constexpr int32_t kMotorcycle = 6;
constexpr int32_t kBicycle = 7;
constexpr int32_t kWalking = 8;
constexpr int32_t kCrowFlies = 9;
constexpr int32_t kCarpool = 10;
constexpr int32_t kTaxi = 11;
constexpr int32_t kTypeCount = 12;
} // namespace RouteVehicle

// Vehicle bits of a restriction row naming every vehicle.
constexpr uint16_t kRestrictionAllVehicles = 0x313F;
// SpecRestr kinds.
constexpr uint8_t kSpecRestrClosure = 1;
constexpr uint8_t kSpecRestrConditionalClosure = 4;
constexpr uint8_t kSpecRestrConditional = 7;
// Penalty bit of a link whose restriction cannot be read as one direction.
constexpr uint8_t kRestrictionPenaltyBit = 4;

using TripLocalTimeFn = void (*)(CalendarTime* out);
// Null restores the device's local time.
void Trip_SetLocalTimeSource(TripLocalTimeFn fn);

// Decodes a conditional restriction value (the first two 32-bit words of its SpecRestr row): true with
// the weight limit and the hazardous-load code, false when it cannot be read.
using TripConditionalDecoder = bool (*)(uint32_t first, uint32_t second, int32_t* weightLimit, int32_t* flag,
                                        int32_t* hazmatCode);
void Trip_SetConditionalDecoder(TripConditionalDecoder fn);

// The clock of a level: local time, day of week and hour forced by the settings when set.
CalendarTime ReadSearchClock();

bool RestrictionVehicleMatch(uint16_t vehicleBits, int32_t vehicleType);
// A Restriction Time row (20 bytes) against the clock; a default (empty) row always matches.
bool RestrictionTime_Matches(const uint8_t* timeRow, const CalendarTime& clock);
// The conditional value's hazardous load prohibited for the trip's HazType, or the trip's Weight above
// its weight limit (false while Weight is -1).
bool ConditionalRestrictionApplies(uint32_t first, uint32_t second, const CTrip& trip);

// The views a grid's restrictions are read through.
struct RestrictionViews {
    TurnDataView turnData;
    SpecRestrView specRestr;
    RestrictionTimeView restrictionTime;
    LinkSpecialRestrView linkSpecialRestr;

    void Bind(const GridRef& grid);
};

// Whether a Turn Data row applies now; timed is set when single transitions are collected, clear for
// the rows of a multi-link sequence.
bool TurnRestrictionApplies(const RestrictionViews& views, int32_t vehicleType, int32_t row, const CTrip& trip,
                            bool timed, const CalendarTime& clock);
